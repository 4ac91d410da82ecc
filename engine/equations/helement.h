#ifndef VYN_EQUATIONS_HELEMENT_H
#define VYN_EQUATIONS_HELEMENT_H

#include "equations/expression.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"

#include <map>
#include <string>
#include <vector>

class VYN_intArray;

// The elements of hybrid definitions: how a node behaves, for one
// configuration of its discrete parents, given the values of its continuous
// parents, which reach it as named variables (SetValue). Elements own their
// expressions and copy deeply (Clone); the element matrix of their
// definition owns them. Every operation a kind does not support answers
// VYN_WRONG_ELEMENT_TYPE (-52, or -52.0 for the probabilities). An element
// whose text did not parse holds no expression: it answers -2 to evaluation
// and draws and 0.0 to probabilities, and ignores SetValue. No element logs.
//
// The vector and softmax elements draw from one process-wide generator (seed
// 0 at load: the time XOR the processor clock); a draw of exactly 0 counts
// as 1e-7 and one of exactly 1 as 0.9999999.
class VYN_Helement {
 public:
  VYN_Helement() = default;
  VYN_Helement(const VYN_Helement&) = default;
  VYN_Helement& operator=(const VYN_Helement&) = delete;
  virtual ~VYN_Helement();

  // A new deep copy of the same class, owned by the caller; null when no
  // memory can be had.
  virtual VYN_Helement* Clone() const = 0;
  virtual bool IsEquationType() const;
  // Gives every variable of that name in the element's expressions the value.
  virtual void SetValue(const std::string& name, double value) = 0;
  virtual int GetApproximateGaussian(double& mean, double& variance) const;
  virtual int Evaluate(double& value) const;
  virtual int EvaluateFor(const std::string& name, double& value) const;
  virtual int Sample(int& state);
  virtual int Sample(double& value);
  virtual double GetCurrentProbability(int state);
  virtual double GetCurrentProbability(double x);
  virtual int Normalize();
};

// Seeds the generator of the vector and softmax elements (0: the time XOR
// the processor clock again).
void VYN_SeedHelementGenerator(int seed);

// A deterministic element: the node's value is an expression over its
// parents' identifiers; inverse expressions give a parent's value from the
// node's value (named "x" by the conversion of equation networks, the node's
// identifier) and the other parents.
class VYN_equationElement : public VYN_Helement {
 public:
  using VYN_Helement::GetCurrentProbability;
  using VYN_Helement::Sample;

  VYN_equationElement() = default;
  // The expression of text (parsed, one simplification pass); none when it
  // does not parse.
  explicit VYN_equationElement(const std::string& text);
  VYN_equationElement(const VYN_equationElement& other);

  VYN_Helement* Clone() const override;
  bool IsEquationType() const override;
  void SetValue(const std::string& name, double value) override;
  // -2 without an expression; else the expression's value; 0.
  int Evaluate(double& value) const override;
  // -2 without an inverse for name; else its value; 0.
  int EvaluateFor(const std::string& name, double& value) const override;

  void SetEquation(const std::string& text);
  const std::string& GetEquation() const { return text; }
  // Null when the text did not parse (owned by the element).
  const VYN_expression* GetExpression() const { return expression.get(); }
  // Replaces the inverse for name by the parsed text; a text that does not
  // parse leaves no inverse for name. 0, or -42 when memory runs out (the
  // inverses then as they were).
  int SetInvEquation(const std::string& name, const std::string& inverseText);
  // -2 without an inverse for name; else 0 with the element's own expression,
  // whose variables the caller may assign (its shape must stay).
  int GetInvEquation(const std::string& name, VYN_expression*& inverse) const;
  // The names that have an inverse, in order.
  std::vector<std::string> GetInverseNames() const;

 private:
  // Lists the variables of the expression and the inverses by name; done
  // by the first SetValue after a change of the trees.
  void IndexVariables();

  std::string text;
  VYN_expressionPtr expression;
  std::map<std::string, VYN_expressionPtr> inverses;
  // The variables of every tree by name, so that SetValue costs the
  // occurrences of one name rather than a walk of every tree (a node adding
  // n parents has n inverses of n terms each).
  std::map<std::string, std::vector<VYN_variable*>> variables;
  bool indexed = false;
};

// A continuous chance element: a distribution of the expression language
// whose parameters may name the parents. Draws come from the expression
// language's generator.
class VYN_distributionElement : public VYN_Helement {
 public:
  using VYN_Helement::GetCurrentProbability;
  using VYN_Helement::Sample;

  VYN_distributionElement() = default;
  // Holds a clone of distribution (none for null).
  explicit VYN_distributionElement(const VYN_distribution* distribution);
  // Holds the parsed text when it is a distribution call, else nothing.
  explicit VYN_distributionElement(const std::string& text);
  VYN_distributionElement(const VYN_distributionElement& other) = default;

  VYN_Helement* Clone() const override;
  void SetValue(const std::string& name, double value) override;
  // -2 without a distribution; else its mean and variance for the current
  // parameter values; 0.
  int GetApproximateGaussian(double& mean, double& variance) const override;
  // -2 without a distribution; else one draw (its sign applied); 0.
  int Sample(double& value) override;
  // The density at x; 0.0 without a distribution.
  double GetCurrentProbability(double x) override;

  // Null when there is none (owned by the element).
  const VYN_distribution* GetDistribution() const;

 private:
  VYN_expressionPtr distribution;
};

// A discrete element over n states: expression i (i < n - 1) gives the
// weight of state i relative to the last state, whose weight is 1; the
// probabilities are the weights over their sum, kept until the next
// SetValue. A state without an expression (the state count changed without
// them) weighs 1 like the last; expressions beyond n - 1 are ignored.
class VYN_softmaxElement : public VYN_Helement {
 public:
  using VYN_Helement::GetCurrentProbability;
  using VYN_Helement::Sample;

  VYN_softmaxElement();
  // One expression per text; n is their count plus one; uniform until the
  // first probability query.
  explicit VYN_softmaxElement(const std::vector<std::string>& texts);
  VYN_softmaxElement(const VYN_softmaxElement& other);

  VYN_Helement* Clone() const override;
  void SetValue(const std::string& name, double value) override;
  // The probability of state; 0.0 outside [0, n) or when a text did not
  // parse.
  double GetCurrentProbability(int state) override;
  // -2 without states, when a text did not parse or when the probabilities
  // have no positive sum (state kept); else a state drawn from the
  // probabilities divided by their sum; 0.
  int Sample(int& state) override;
  int Normalize() override;

  // State edits of the probabilities (the expressions stay as they are).
  // A refused edit (-2 for a bad index or order) changes nothing.
  int AddState();
  int InsertState(int i);
  int RemoveState(int i);
  int ChangeOrderOfStates(const VYN_intArray& order);
  // A new state count: the probabilities are set up again (all 0); -2 for a
  // count below 1.
  int SetNumStates(int count);

  int GetNumStates() const { return numStates; }
  const std::vector<std::string>& GetTexts() const { return texts; }
  const VYN_Dmatrix& GetProbabilities() const { return probabilities; }

 private:
  bool Broken() const;
  void UpdateProbabilities();

  int numStates;
  std::vector<std::string> texts;
  std::vector<VYN_expressionPtr> expressions;
  bool current;
  VYN_Dmatrix probabilities;
};

// A discrete element over n states given by thresholds on an expression of
// the continuous parents: with P ascending points, row r of the [P + 1, n]
// probabilities holds the distribution for values in interval r (row 0: at
// most the first point; row P: above the last; a value equal to a point
// belongs to the lower interval). The row of the current values is kept
// until the next SetValue or SetEvalPoints. Creators fill the rows through
// Probabilities().
class VYN_vectorElement : public VYN_Helement {
 public:
  using VYN_Helement::GetCurrentProbability;
  using VYN_Helement::Sample;

  VYN_vectorElement();
  // Every row uniform.
  VYN_vectorElement(const std::string& text, int numStates, const VYN_doubleArray& points);
  VYN_vectorElement(const VYN_vectorElement& other) = default;

  VYN_Helement* Clone() const override;
  void SetValue(const std::string& name, double value) override;
  // The probability of state in the row of the current values; 0.0 outside
  // [0, n) or when the text did not parse.
  double GetCurrentProbability(int state) override;
  // -2 when the text did not parse or the row has no positive sum (state
  // kept); else a state drawn from the row divided by its sum (a row that
  // does not sum to 1 is drawn by its shares); 0.
  int Sample(int& state) override;
  // Each row to sum 1 (a row of zeros becomes uniform); 0.
  int Normalize() override;

  // New points (ascending): the rows are set up again (all 0) when their
  // count changes.
  int SetEvalPoints(const VYN_doubleArray& points);
  // As for the softmax element, on the state dimension.
  int AddState();
  int InsertState(int i);
  int RemoveState(int i);
  int ChangeOrderOfStates(const VYN_intArray& order);
  int SetNumStates(int count);

  // The row of the current values: the number of leading points the
  // expression's value exceeds (0 without points); -2 when the text did not
  // parse.
  int GetIntervalIndex();
  int GetNumStates() const { return numStates; }
  const std::string& GetText() const { return text; }
  const VYN_doubleArray& GetEvalPoints() const { return points; }
  const VYN_Dmatrix& GetProbabilities() const { return probabilities; }
  VYN_Dmatrix& Probabilities() { return probabilities; }

 private:
  int PointCount() const { return points.NumItems(); }
  // Sets the rows up as [P + 1, n], all 0 (left alone when n is 0).
  int ShapeRows();

  int numStates;
  std::string text;
  VYN_expressionPtr expression;
  VYN_doubleArray points;
  int intervalIndex;
  VYN_Dmatrix probabilities;
};

// What the element matrix of a hybrid definition puts into the cells of a
// matrix that had none: an equation element of the text "0".
struct VYN_HBNmatrixPolicy {
  // Null when no memory can be had.
  static VYN_Helement* CreateDefault();
};

#endif
