#ifndef VYN_EQUATIONS_EXPRESSION_H
#define VYN_EQUATIONS_EXPRESSION_H

#include <map>
#include <memory>
#include <string>
#include <vector>

// The expression language: trees of constants, variables, binary operators,
// the conditional and calls of the built-in functions and distributions.
// Every node is a heap object owned by exactly one parent slot (or by the
// caller holding the root); copies are deep (Clone). A node's value is its
// sign (+1 or -1) times its unsigned value DoEvaluate(); negation only flips
// the sign. An operation that may replace a node (Simplify, Transform) gets
// the pointer slot that holds it, stores the replacement there and deletes
// the old node.

// Expression node types (Type()).
constexpr int VYN_EXPR_VARIABLE = 0;
constexpr int VYN_EXPR_CONSTANT = 1;
constexpr int VYN_EXPR_FUNCTION = 2;
constexpr int VYN_EXPR_DISTRIBUTION = 3;
constexpr int VYN_EXPR_PLUS = 4;
constexpr int VYN_EXPR_MINUS = 5;
constexpr int VYN_EXPR_DIVIDE = 6;
constexpr int VYN_EXPR_MULTIPLY = 7;
constexpr int VYN_EXPR_EXP = 8;  // "^"
constexpr int VYN_EXPR_LT = 9;
constexpr int VYN_EXPR_GT = 10;
constexpr int VYN_EXPR_LE = 11;
constexpr int VYN_EXPR_GE = 12;
constexpr int VYN_EXPR_EQ = 13;  // "="
constexpr int VYN_EXPR_NE = 14;  // "<>"
constexpr int VYN_EXPR_CONDITIONAL = 15;

// The most parameters a function call takes.
constexpr int VYN_MAX_FUNCTION_PARAMS = 30;
// The deepest nesting the parser builds. A chain of binary operators on the
// left (a+b+c+..., a*b/c*..., a^b^c..., a<b=c...) takes one level whatever
// its length: the tree operations walk such a chain in a loop. Everything
// else nests: an operand on the right of an operator, a function's
// parameters, the parts of a conditional, and in the parser parentheses and
// unary minus. The tree operations recurse once per level, and a Java
// thread has a small stack.
constexpr int VYN_MAX_EXPRESSION_DEPTH = 256;
// Repeated simplification stops once the tree has more nodes than this, or
// nests deeper than VYN_MAX_EXPRESSION_DEPTH (or than twice what it had at
// the start, when that is more): products of sums expand exponentially.
constexpr long VYN_MAX_SIMPLIFIED_NODES = 200000;

class VYN_expression;
class VYN_variable;
class VYN_simplifyRun;

// Evaluated parameters handed to the routines of the built-in functions.
struct VYN_evalParams {
  double values[VYN_MAX_FUNCTION_PARAMS];
  int count;
};

// One row of the table of built-in functions. paramCount: 0 or more is a
// fixed count; a negative count marks a variadic function taking at least
// -paramCount (and at most 30) parameters. A distribution has a density and
// a Gaussian approximation; its evaluate routine draws one random value.
struct FunctionDescriptor {
  const char* name;
  int paramCount;
  double (*evaluate)(const VYN_evalParams& params);
  double (*density)(double x, const double* params);
  void (*approximateGaussian)(double& mean, double& variance, const double* params);
};

// The 46 rows, sorted by name without regard to case, and their count.
extern const FunctionDescriptor FunctionDescriptors[];
extern const int FunctionDescriptorCount;
// The descriptor of VYN_unknownFunction: no name, variadic, no routines.
extern const FunctionDescriptor unknownFunctionDescriptor;

// Seeds the generator the distributions draw from (0: the time XOR the
// processor clock, as when it is first used). One generator serves the whole
// process and is not synchronised.
void VYN_SeedExpressionGenerator(int seed);
// One uniform draw in [0, 1] from that generator.
double VYN_GenerateRandomNumber();

// Receives every variable of a tree (Accept walks depth first, left to
// right; function parameters in order).
class VYN_variableVisitor {
 public:
  virtual ~VYN_variableVisitor();
  virtual void Visit(VYN_variable& variable) = 0;
};

class VYN_expression {
 public:
  VYN_expression();
  VYN_expression(const VYN_expression& other);
  VYN_expression& operator=(const VYN_expression&) = delete;
  virtual ~VYN_expression();

  // A deep copy (sign included), owned by the caller; null when no memory
  // can be had.
  virtual VYN_expression* Clone() const = 0;
  virtual int Type() const = 0;
  virtual bool IsOperator() const;
  // Appends the owning slots of the distribution nodes of the subtree;
  // `slot` holds this node.
  virtual void GetDistributions(VYN_expression** slot, std::vector<VYN_expression**>& found);
  // False for a subtree that holds a distribution.
  virtual bool IsDeterministic() const;
  virtual void Accept(VYN_variableVisitor& visitor);
  // One step of solving `lhs = rhs` for var, called on the node held in
  // lhs: the operand holding var moves into lhs and rhs gets the inverse
  // operation; this node is deleted. False (nothing changed) for a node that
  // does not transform. A negated node negates rhs first.
  virtual bool Transform(const std::string& var, VYN_expression*& lhs, VYN_expression*& rhs);
  // The same step when the caller knows which child (numbered as Child
  // numbers them) holds the variable, so that nothing is searched: a solve
  // walks the path to its variable once instead of counting at every step.
  virtual bool TransformOperand(int child, VYN_expression*& lhs, VYN_expression*& rhs);
  // One rewriting pass on the node held in self (see the .cpp for the
  // rules); true when anything changed. The node may replace itself: it then
  // stores the replacement in self and deletes itself.
  // Whether a TransformOperand since the last call answered false for
  // lack of memory (not for an operand it cannot move); forgets it.
  static bool TakeTransformLack();
  virtual bool Simplify(VYN_expression*& self);
  // The unsigned value.
  virtual double DoEvaluate() const = 0;

  // sign times DoEvaluate(). An unassigned variable contributes VYN_UNDEF;
  // IEEE arithmetic decides the rest (infinities, NaN).
  double Evaluate() const { return sign * DoEvaluate(); }
  // The text for people: constants with "%g" (six digits).
  void Write(std::string& out) const;
  // The text to store or parse again: as Write, except that a constant that
  // "%g" does not give back exactly is written with the shortest "%.Ng" that
  // does, infinity as 1e999 and NaN as (0/0). Numbers are written in the C
  // locale whatever the process locale.
  void WriteExact(std::string& out) const;
  // Appends the node's text with its sign (Write appends to an emptied
  // string); exact selects the WriteExact form of the constants.
  void AppendText(std::string& out, bool exact) const;

  int GetSign() const { return sign; }
  // Whether the node is a VYN_binaryOperator (types VYN_EXPR_PLUS to
  // VYN_EXPR_NE), answered without a call: the walks of the tree follow
  // chains of them by it.
  bool IsBinaryOperator() const { return binaryOperator; }
  void SetSign(int s) {
    sign = s < 0 ? -1 : 1;
    Changed();
  }
  void Negate() {
    sign = -sign;
    Changed();
  }

  // Parses with a default VYN_expressionParser; null on error, with the
  // first error's position and message stored where the pointers are not
  // null. The caller owns the result.
  static VYN_expression* Parse(const std::string& text, int* errorPos, std::string* errorText);

  // Variables (names compare byte by byte)
  int Count(const std::string& name) const;
  // Appends every variable name not yet in names, in order of first
  // occurrence.
  void AppendVariables(std::vector<std::string>& names) const;
  void Assign(const std::string& name, double value);
  // Assign of every name of values, in one walk of the tree.
  void Assign(const std::map<std::string, double>& values);
  void RenameVariable(const std::string& from, const std::string& to);
  // Called on a root; returns the new root: the constant 0 gives way to a
  // variable of that name, anything else becomes root + name. Null (with the
  // root unchanged) when no memory can be had.
  VYN_expression* Append(const std::string& name);
  // No names: the constant 0; one: its variable; several: the left-nested
  // sum in the order given. Null when no memory can be had.
  static VYN_expression* Sum(const std::vector<std::string>& names);

  // Repeats Simplify on the root until a pass changes nothing or the tree
  // outgrows the bounds above (the value stays the same). Returns true when
  // anything changed. The result is that of the passes one after another,
  // but a pass does not walk again what earlier passes left as it stands,
  // so a long chain costs about its length plus the rewrites made.
  static bool SimplifyFully(VYN_expression*& root);
  // The number of nodes of the tree and its levels of nesting (as the parser
  // counts them for VYN_MAX_EXPRESSION_DEPTH: a chain of binary operators on
  // the left is one level), counted without recursion.
  void Measure(long& nodes, long& depth) const;

  // The children of a node, for walks that must not recurse; null slots are
  // skipped by the callers.
  virtual int NumChildren() const;
  virtual VYN_expression* Child(int i) const;

 protected:
  // Appends the node's text without its sign.
  virtual void DoWrite(std::string& out, bool exact) const = 0;
  // Every change of a node that simplification looks at calls this: it
  // drops what a running SimplifyFully noted about the node.
  void Changed() { simplifyMarks = 0; }

  int sign = 1;
  // Set by VYN_binaryOperator's constructors (IsBinaryOperator).
  bool binaryOperator = false;

 private:
  friend class VYN_simplifyRun;
  // What a running SimplifyFully knows about the node (VYN_simplifyRun);
  // it clears them on its tree before it starts, so they mean nothing
  // outside it. New nodes and copies start without marks.
  unsigned char simplifyMarks = 0;
};

// A number. The parser makes them non-negative; the sign carries negation.
class VYN_constant : public VYN_expression {
 public:
  explicit VYN_constant(double v) : value(v) {}
  // From text in the C locale; text that is not a number gives 0.
  explicit VYN_constant(const char* text);
  VYN_expression* Clone() const override;
  int Type() const override;
  double DoEvaluate() const override;
  double GetValue() const { return value; }
  void SetValue(double v) {
    value = v;
    Changed();
  }
  // A constant of value v: the magnitude of a negative v with sign -1,
  // otherwise v with sign +1. Null when no memory can be had.
  static VYN_constant* Make(double v);

 protected:
  void DoWrite(std::string& out, bool exact) const override;

 private:
  double value;
};

// A named variable; VYN_UNDEF until assigned.
class VYN_variable : public VYN_expression {
 public:
  explicit VYN_variable(const std::string& n);
  VYN_expression* Clone() const override;
  int Type() const override;
  void Accept(VYN_variableVisitor& visitor) override;
  double DoEvaluate() const override;
  const std::string& GetName() const { return name; }
  void SetName(const std::string& n) {
    name = n;
    Changed();
  }
  double GetValue() const { return value; }
  void SetValue(double v) { value = v; }

 protected:
  void DoWrite(std::string& out, bool exact) const override;

 private:
  std::string name;
  double value;
};

class VYN_operator : public VYN_expression {
 public:
  bool IsOperator() const override;
  virtual int Precedence() const = 0;

 protected:
  // The operand's text, in parentheses when it is an operator binding less
  // tightly than this one (or as tightly, for a right operand).
  void WriteOperand(const VYN_expression* operand, std::string& out, bool isRight, bool exact) const;
};

// An operator of two owned operands. Every walk of the tree (writing,
// copying, evaluating, deleting, visiting, simplifying) follows a chain of
// binary operators down their left operands in a loop, so a long sum or
// product costs no stack; it recurses into right operands only.
class VYN_binaryOperator : public VYN_operator {
 public:
  // Takes ownership of both operands.
  VYN_binaryOperator(VYN_expression* l, VYN_expression* r) : left(l), right(r) { binaryOperator = true; }
  VYN_binaryOperator(const VYN_binaryOperator& other);
  ~VYN_binaryOperator() override;

  virtual double Apply(double a, double b) const = 0;
  virtual const char* GetName() const = 0;

  // Apply(left, right); the right operand is evaluated before the left
  // (the order in which distributions in the two draw).
  double DoEvaluate() const override;
  bool IsDeterministic() const override;
  void Accept(VYN_variableVisitor& visitor) override;
  void GetDistributions(VYN_expression** slot, std::vector<VYN_expression**>& found) override;
  // The node's own rules (Rewrite), and when none applies one pass on the
  // left operand, then one on the right.
  bool Simplify(VYN_expression*& self) override;
  int NumChildren() const override;
  VYN_expression* Child(int i) const override;

  VYN_expression* GetLeft() const { return left; }
  VYN_expression* GetRight() const { return right; }
  // Hand an operand over to the caller, leaving the slot empty.
  VYN_expression* ReleaseLeft();
  VYN_expression* ReleaseRight();
  // The slots themselves, to store an operand in.
  VYN_expression*& LeftSlot() {
    Changed();
    return left;
  }
  VYN_expression*& RightSlot() {
    Changed();
    return right;
  }
  // Where var is (Where), then TransformOperand.
  bool Transform(const std::string& var, VYN_expression*& lhs, VYN_expression*& rhs) override;

  // A new operator of the given type (VYN_EXPR_PLUS to VYN_EXPR_NE) owning
  // both operands; null for another type (the operands are then deleted) or
  // when no memory can be had.
  static VYN_binaryOperator* Create(int type, VYN_expression* l, VYN_expression* r);

 protected:
  void DoWrite(std::string& out, bool exact) const override;
  // The unsigned value, following at most `links` operators of a chain on
  // the left by calls and the rest in EvaluateLoop.
  double EvaluateChain(int links) const;
  double EvaluateLoop() const;
  // Accept the same way.
  void AcceptChain(VYN_variableVisitor& visitor, int links);
  void AcceptLoop(VYN_variableVisitor& visitor);
  // What Rewrite answers: true (1) when a rule changed the node, false (0)
  // when it is to stay as it is, kDescend when no rule of its own applies
  // and the pass goes on into its operands.
  static constexpr int kDescend = 2;
  // The node's own rules of one Simplify pass: the first that fits is
  // applied (it may replace the node in self).
  virtual int Rewrite(VYN_expression*& self) = 0;
  // Folding: both operands constants: replaced by a constant of the node's
  // value (sign included). True when it applied.
  bool Fold(VYN_expression*& self);
  // Replaces this node in self by `replacement` and deletes this node; the
  // operands handed on must have been released first.
  bool ReplaceBy(VYN_expression*& self, VYN_expression* replacement);
  // Which operand holds var: 1 the left, 2 the right (when the left does
  // not), 0 neither.
  int Where(const std::string& var) const;
  // The end of a Transform step: lhs takes `moved`, rhs takes `side`, and
  // this node (held in lhs) is deleted; true.
  bool FinishTransform(VYN_expression*& lhs, VYN_expression*& rhs, VYN_expression* moved,
                       VYN_expression* side);
  // The Transform step of the four arithmetic operators: with the variable
  // in the left operand a (child 0), lhs = a and rhs = R inverseLeft b; in b
  // (child 1), lhs = b and rhs = R inverseRight a, or a inverseRight R when
  // rFirst is false.
  bool Invert(int child, VYN_expression*& lhs, VYN_expression*& rhs, int inverseLeft, int inverseRight,
              bool rFirst);

  VYN_expression* left;
  VYN_expression* right;
};

class VYN_operatorPlus : public VYN_binaryOperator {
 public:
  using VYN_binaryOperator::VYN_binaryOperator;
  VYN_expression* Clone() const override;
  int Type() const override;
  int Precedence() const override;
  double Apply(double a, double b) const override;
  const char* GetName() const override;
  int Rewrite(VYN_expression*& self) override;
  bool TransformOperand(int child, VYN_expression*& lhs, VYN_expression*& rhs) override;
};

class VYN_operatorMinus : public VYN_binaryOperator {
 public:
  using VYN_binaryOperator::VYN_binaryOperator;
  VYN_expression* Clone() const override;
  int Type() const override;
  int Precedence() const override;
  double Apply(double a, double b) const override;
  const char* GetName() const override;
  int Rewrite(VYN_expression*& self) override;
  bool TransformOperand(int child, VYN_expression*& lhs, VYN_expression*& rhs) override;
};

class VYN_operatorDivide : public VYN_binaryOperator {
 public:
  using VYN_binaryOperator::VYN_binaryOperator;
  VYN_expression* Clone() const override;
  int Type() const override;
  int Precedence() const override;
  double Apply(double a, double b) const override;
  const char* GetName() const override;
  int Rewrite(VYN_expression*& self) override;
  bool TransformOperand(int child, VYN_expression*& lhs, VYN_expression*& rhs) override;
};

class VYN_operatorMultiply : public VYN_binaryOperator {
 public:
  using VYN_binaryOperator::VYN_binaryOperator;
  VYN_expression* Clone() const override;
  int Type() const override;
  int Precedence() const override;
  double Apply(double a, double b) const override;
  const char* GetName() const override;
  int Rewrite(VYN_expression*& self) override;
  bool TransformOperand(int child, VYN_expression*& lhs, VYN_expression*& rhs) override;
};

class VYN_operatorExp : public VYN_binaryOperator {
 public:
  using VYN_binaryOperator::VYN_binaryOperator;
  VYN_expression* Clone() const override;
  int Type() const override;
  int Precedence() const override;
  double Apply(double a, double b) const override;
  const char* GetName() const override;
  int Rewrite(VYN_expression*& self) override;
  bool TransformOperand(int child, VYN_expression*& lhs, VYN_expression*& rhs) override;
};

// The comparisons give 1 or 0 and only fold when simplified. They are
// written in terms of < and > exactly as below, so a NaN operand makes "<",
// "<=" and "=" true and ">", ">=" and "<>" false.
class VYN_comparisonOperator : public VYN_binaryOperator {
 public:
  using VYN_binaryOperator::VYN_binaryOperator;
  int Rewrite(VYN_expression*& self) override;
};

class VYN_operatorLT : public VYN_comparisonOperator {
 public:
  using VYN_comparisonOperator::VYN_comparisonOperator;
  VYN_expression* Clone() const override;
  int Type() const override;
  int Precedence() const override;
  double Apply(double a, double b) const override;
  const char* GetName() const override;
};

class VYN_operatorGT : public VYN_comparisonOperator {
 public:
  using VYN_comparisonOperator::VYN_comparisonOperator;
  VYN_expression* Clone() const override;
  int Type() const override;
  int Precedence() const override;
  double Apply(double a, double b) const override;
  const char* GetName() const override;
};

class VYN_operatorLE : public VYN_comparisonOperator {
 public:
  using VYN_comparisonOperator::VYN_comparisonOperator;
  VYN_expression* Clone() const override;
  int Type() const override;
  int Precedence() const override;
  double Apply(double a, double b) const override;
  const char* GetName() const override;
};

class VYN_operatorGE : public VYN_comparisonOperator {
 public:
  using VYN_comparisonOperator::VYN_comparisonOperator;
  VYN_expression* Clone() const override;
  int Type() const override;
  int Precedence() const override;
  double Apply(double a, double b) const override;
  const char* GetName() const override;
};

class VYN_operatorEQ : public VYN_comparisonOperator {
 public:
  using VYN_comparisonOperator::VYN_comparisonOperator;
  VYN_expression* Clone() const override;
  int Type() const override;
  int Precedence() const override;
  double Apply(double a, double b) const override;
  const char* GetName() const override;
};

class VYN_operatorNE : public VYN_comparisonOperator {
 public:
  using VYN_comparisonOperator::VYN_comparisonOperator;
  VYN_expression* Clone() const override;
  int Type() const override;
  int Precedence() const override;
  double Apply(double a, double b) const override;
  const char* GetName() const override;
};

// condition ? ifTrue : ifFalse. Only the branch taken is evaluated; a
// condition of 0 or NaN takes the false branch.
class VYN_operatorConditional : public VYN_operator {
 public:
  // Takes ownership of the three parts.
  VYN_operatorConditional(VYN_expression* c, VYN_expression* t, VYN_expression* f)
      : condition(c), ifTrue(t), ifFalse(f) {}
  VYN_operatorConditional(const VYN_operatorConditional& other);
  ~VYN_operatorConditional() override;

  VYN_expression* Clone() const override;
  int Type() const override;
  int Precedence() const override;
  bool IsDeterministic() const override;
  void Accept(VYN_variableVisitor& visitor) override;
  void GetDistributions(VYN_expression** slot, std::vector<VYN_expression**>& found) override;
  bool Simplify(VYN_expression*& self) override;
  double DoEvaluate() const override;
  int NumChildren() const override;
  VYN_expression* Child(int i) const override;

  VYN_expression* GetCondition() const { return condition; }
  VYN_expression* GetIfTrue() const { return ifTrue; }
  VYN_expression* GetIfFalse() const { return ifFalse; }

 protected:
  void DoWrite(std::string& out, bool exact) const override;

 private:
  VYN_expression* condition;
  VYN_expression* ifTrue;
  VYN_expression* ifFalse;
};

// A call of a built-in function: the row of the table and 30 owned
// parameter slots (empty slots are null).
class VYN_function : public VYN_expression {
 public:
  explicit VYN_function(const FunctionDescriptor* d);
  VYN_function(const VYN_function& other);
  ~VYN_function() override;

  // A new call of the function named `name` (case ignored) with empty slots:
  // a VYN_distribution for a row with a density. Null for an unknown name,
  // and when no memory can be had.
  static VYN_function* Create(const char* name);
  // Whether `name` (case ignored) names a function or distribution.
  static bool IsFunctionName(const char* name);

  VYN_expression* Clone() const override;
  int Type() const override;
  bool IsDeterministic() const override;
  void Accept(VYN_variableVisitor& visitor) override;
  void GetDistributions(VYN_expression** slot, std::vector<VYN_expression**>& found) override;
  bool Simplify(VYN_expression*& self) override;
  // The one-parameter functions that have an inverse (child 0) and Log
  // (child 0 its value, child 1 its base).
  bool Transform(const std::string& var, VYN_expression*& lhs, VYN_expression*& rhs) override;
  bool TransformOperand(int child, VYN_expression*& lhs, VYN_expression*& rhs) override;
  // The routine on the evaluated parameters.
  double DoEvaluate() const override;
  int NumChildren() const override;
  VYN_expression* Child(int i) const override;

  virtual const char* GetName() const;
  // The fixed count, or for a variadic function the number of leading
  // non-null slots.
  int GetParamCount() const;
  // The descriptor's count when it is 0 or less (minus the least number of
  // parameters of a variadic function), else 0.
  int IsVarArg() const;
  // Stores p in slot i and owns it (an earlier parameter there is deleted);
  // returns the function. An index outside 0 to 29 stores nothing, and the
  // caller keeps p.
  VYN_function* SetParam(int i, VYN_expression* p);
  // Hands slot i over to the caller and empties it; null outside 0 to 29.
  VYN_expression* ReleaseParam(int i);
  VYN_expression* GetParam(int i) const;
  // Fills params with the values of the first GetParamCount() parameters (an
  // empty slot counts as VYN_UNDEF); returns the count.
  int EvaluateParams(VYN_evalParams& params) const;
  const FunctionDescriptor* GetDescriptor() const { return descriptor; }

 protected:
  void DoWrite(std::string& out, bool exact) const override;

  const FunctionDescriptor* descriptor;
  VYN_expression* params[VYN_MAX_FUNCTION_PARAMS];
};

// A call of a distribution: evaluating it draws a random value; it answers
// its density and its mean and variance for the current parameter values.
class VYN_distribution : public VYN_function {
 public:
  using VYN_function::VYN_function;
  VYN_expression* Clone() const override;
  int Type() const override;
  bool IsDeterministic() const override;
  // Appends the slot and does not descend into the parameters.
  void GetDistributions(VYN_expression** slot, std::vector<VYN_expression**>& found) override;
  double GetCurrentProbability(double x) const;
  void GetApproximateGaussian(double& mean, double& variance) const;
};

// A call of a function the table does not know, carried between parsing and
// translation by readers of foreign formats. It evaluates to VYN_UNDEF.
class VYN_unknownFunction : public VYN_function {
 public:
  explicit VYN_unknownFunction(const std::string& n);
  VYN_unknownFunction(const VYN_unknownFunction& other) = default;
  VYN_expression* Clone() const override;
  const char* GetName() const override;
  double DoEvaluate() const override;

 private:
  std::string name;
};

// An owning pointer to one tree (or null).
class VYN_expressionPtr {
 public:
  VYN_expressionPtr() = default;
  // Parses text without error reporting; with simplify set one Simplify
  // pass runs on the root. Null when the text does not parse.
  VYN_expressionPtr(const std::string& text, bool simplify);
  VYN_expressionPtr(const VYN_expressionPtr& other);
  VYN_expressionPtr& operator=(const VYN_expressionPtr& other);
  ~VYN_expressionPtr();

  VYN_expression* get() const { return tree; }
  VYN_expression* operator->() const { return tree; }
  explicit operator bool() const { return tree != nullptr; }
  // Takes ownership of t (the old tree is deleted).
  void reset(VYN_expression* t = nullptr);
  VYN_expression* release();
  VYN_expression*& Slot() { return tree; }

 private:
  VYN_expression* tree = nullptr;
};

#endif
