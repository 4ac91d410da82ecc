#include "equations/expression.h"

#include "equations/exprparse.h"
#include "foundation/general.h"
#include "foundation/randgen.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

bool IsConstant(const VYN_expression* e) { return e != nullptr && e->Type() == VYN_EXPR_CONSTANT; }

// Whether e is a constant whose value (sign included) is v.
bool IsConstantOf(const VYN_expression* e, double v) { return IsConstant(e) && e->Evaluate() == v; }

bool IsSumOrDifference(const VYN_expression* e) {
  return e != nullptr && (e->Type() == VYN_EXPR_PLUS || e->Type() == VYN_EXPR_MINUS);
}

double ValueOf(const VYN_expression* e) { return e != nullptr ? e->Evaluate() : VYN_UNDEF; }

// A copy made by T's copy constructor, or null when it or a copy of one of
// the children could not be made.
template <class T>
VYN_expression* CloneChecked(const T& self) {
  T* copy = new (std::nothrow) T(self);
  if (copy == nullptr) return nullptr;
  for (int i = 0; i < self.NumChildren(); ++i) {
    if (self.Child(i) != nullptr && copy->Child(i) == nullptr) {
      delete copy;
      return nullptr;
    }
  }
  return copy;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The binary operators, whose walks loop along chains of left operands.
bool IsBinary(const VYN_expression* e) { return e != nullptr && e->IsBinaryOperator(); }

// How many links of a chain on the left the hot walks (evaluation, visits)
// follow by plain calls before they walk the rest in a loop: short chains,
// the common case, need no stack of their own.
constexpr int kCalledLinks = 8;

// A stack for the walks along a chain: the first N entries in place (most
// chains are short), the rest in blocks on the heap, so that a long chain
// is neither copied nor needs one large block.
template <class T, int N = 16>
class SpineStack {
 public:
  SpineStack() = default;
  SpineStack(const SpineStack&) = delete;
  SpineStack& operator=(const SpineStack&) = delete;
  void Push(T v) {
    if (count < N) {
      local[count] = v;
    } else {
      if (!more) more = std::make_unique<std::deque<T>>();
      more->push_back(v);
    }
    ++count;
  }
  T& operator[](int i) { return i < N ? local[i] : (*more)[static_cast<size_t>(i - N)]; }
  T& Last() { return count <= N ? local[count - 1] : more->back(); }
  int Size() const { return count; }
  // Calls f on every entry, the last pushed first.
  template <class F>
  void Unwind(F f) {
    if (more) {
      for (auto it = more->rbegin(); it != more->rend(); ++it) f(*it);
    }
    for (int i = std::min(count, N) - 1; i >= 0; --i) f(local[i]);
  }

 private:
  T local[N];
  std::unique_ptr<std::deque<T>> more;
  int count = 0;
};

// A constant's text. The exact form gives back the same double when parsed
// in the C locale.
void AppendNumber(std::string& out, double v, bool exact) {
  if (!exact) {
    out += VYN_FormatNumber("%g", v);
    return;
  }
  if (v != v) {
    out += "(0/0)";
    return;
  }
  if (v == HUGE_VAL || v == -HUGE_VAL) {
    out += v < 0 ? "-1e999" : "1e999";
    return;
  }
  for (int digits = 6; digits < 17; ++digits) {
    std::string text = VYN_FormatNumber("%.*g", digits, v);
    if (SameBits(VYN_ParseDouble(text.c_str(), nullptr), v)) {
      out += text;
      return;
    }
  }
  out += VYN_FormatNumber("%.17g", v);
}

// Tells the variables of a tree to a function object.
template <class F>
class LambdaVisitor : public VYN_variableVisitor {
 public:
  explicit LambdaVisitor(F f) : fn(std::move(f)) {}
  void Visit(VYN_variable& variable) override { fn(variable); }

 private:
  F fn;
};

template <class F>
LambdaVisitor<F> MakeVisitor(F f) {
  return LambdaVisitor<F>(std::move(f));
}

// A binary node with empty operands, made before anything is handed to it
// so that a failure changes nothing; null when no memory can be had.
template <class T>
T* NewOperator() {
  return new (std::nothrow) T(nullptr, nullptr);
}

// Set when a transformation found no memory for its new nodes (it then
// changed nothing), for the solver to tell that from an operand that cannot
// be moved.
bool transformLacked = false;

bool LackedMemory() {
  transformLacked = true;
  return false;
}

// The right side a Transform step starts from: R, or 0 - R for a negated
// node. The negation is made beforehand, so that a failure changes nothing.
class TransformSide {
 public:
  explicit TransformSide(int sign) {
    if (sign >= 0) return;
    VYN_constant* zero = new (std::nothrow) VYN_constant(0.0);
    if (zero == nullptr) return;
    negation.reset(new (std::nothrow) VYN_operatorMinus(zero, nullptr));
    if (negation == nullptr) delete zero;
    negate = true;
  }
  bool Ok() const { return !negate || negation != nullptr; }
  VYN_expression* Take(VYN_expression* r) {
    if (!negate) return r;
    negation->RightSlot() = r;
    return negation.release();
  }

 private:
  std::unique_ptr<VYN_binaryOperator> negation;
  bool negate = false;
};

}  // namespace

// Root

namespace {

// Nodes made and nodes alive in this thread: repeated simplification
// follows its tree's size and a bound on its depth from them instead of
// walking the tree after every pass.
thread_local long madeNodes = 0;
thread_local long liveNodes = 0;

}  // namespace

VYN_variableVisitor::~VYN_variableVisitor() = default;

VYN_expression::VYN_expression() {
  ++madeNodes;
  ++liveNodes;
}

VYN_expression::VYN_expression(const VYN_expression& other) : sign(other.sign) {
  ++madeNodes;
  ++liveNodes;
}

VYN_expression::~VYN_expression() { --liveNodes; }

bool VYN_expression::IsOperator() const { return false; }
void VYN_expression::GetDistributions(VYN_expression**, std::vector<VYN_expression**>&) {}
bool VYN_expression::IsDeterministic() const { return true; }
void VYN_expression::Accept(VYN_variableVisitor&) {}
bool VYN_expression::Transform(const std::string&, VYN_expression*&, VYN_expression*&) { return false; }
bool VYN_expression::TransformOperand(int, VYN_expression*&, VYN_expression*&) { return false; }
bool VYN_expression::Simplify(VYN_expression*&) { return false; }
int VYN_expression::NumChildren() const { return 0; }
VYN_expression* VYN_expression::Child(int) const { return nullptr; }

void VYN_expression::Write(std::string& out) const {
  out.clear();
  AppendText(out, false);
}

void VYN_expression::WriteExact(std::string& out) const {
  out.clear();
  AppendText(out, true);
}

void VYN_expression::AppendText(std::string& out, bool exact) const {
  if (sign >= 0) {
    DoWrite(out, exact);
    return;
  }
  out += '-';
  if (IsOperator()) {
    out += '(';
    DoWrite(out, exact);
    out += ')';
  } else {
    DoWrite(out, exact);
  }
}

VYN_expression* VYN_expression::Parse(const std::string& text, int* errorPos, std::string* errorText) {
  VYN_expressionParser parser;
  std::string message;
  int position = 0;
  VYN_expression* tree = parser.Parse(text, message, position);
  if (tree == nullptr) {
    if (errorPos != nullptr) *errorPos = position;
    if (errorText != nullptr) *errorText = message;
  }
  return tree;
}

int VYN_expression::Count(const std::string& name) const {
  int count = 0;
  auto visitor = MakeVisitor([&](VYN_variable& v) {
    if (v.GetName() == name) ++count;
  });
  const_cast<VYN_expression*>(this)->Accept(visitor);
  return count;
}

void VYN_expression::AppendVariables(std::vector<std::string>& names) const {
  // Past a few names they are also kept in a set, so that a sum of thousands
  // of parents is not searched name by name.
  constexpr size_t kListedNames = 32;
  std::unordered_set<std::string> listed;
  auto visitor = MakeVisitor([&](VYN_variable& v) {
    const std::string& name = v.GetName();
    if (!listed.empty()) {
      if (listed.insert(name).second) names.push_back(name);
      return;
    }
    if (std::find(names.begin(), names.end(), name) != names.end()) return;
    names.push_back(name);
    if (names.size() >= kListedNames) listed.insert(names.begin(), names.end());
  });
  const_cast<VYN_expression*>(this)->Accept(visitor);
}

void VYN_expression::Assign(const std::string& name, double value) {
  auto visitor = MakeVisitor([&](VYN_variable& v) {
    if (v.GetName() == name) v.SetValue(value);
  });
  Accept(visitor);
}

void VYN_expression::Assign(const std::map<std::string, double>& values) {
  if (values.empty()) return;
  auto visitor = MakeVisitor([&](VYN_variable& v) {
    const auto found = values.find(v.GetName());
    if (found != values.end()) v.SetValue(found->second);
  });
  Accept(visitor);
}

void VYN_expression::RenameVariable(const std::string& from, const std::string& to) {
  auto visitor = MakeVisitor([&](VYN_variable& v) {
    if (v.GetName() == from) v.SetName(to);
  });
  Accept(visitor);
}

VYN_expression* VYN_expression::Append(const std::string& name) {
  VYN_variable* variable = new (std::nothrow) VYN_variable(name);
  if (variable == nullptr) return nullptr;
  if (IsConstantOf(this, 0.0)) {
    delete this;
    return variable;
  }
  VYN_expression* sum = new (std::nothrow) VYN_operatorPlus(this, variable);
  if (sum == nullptr) delete variable;
  return sum;
}

VYN_expression* VYN_expression::Sum(const std::vector<std::string>& names) {
  if (names.empty()) return new (std::nothrow) VYN_constant(0.0);
  VYN_expression* root = new (std::nothrow) VYN_variable(names[0]);
  for (size_t i = 1; i < names.size() && root != nullptr; ++i) {
    VYN_expression* next = root->Append(names[i]);
    if (next == nullptr) {
      delete root;
      return nullptr;
    }
    root = next;
  }
  return root;
}

namespace {

// The nodes of a tree, the nodes on its longest path and its levels of
// nesting (a chain of binary operators on the left counted once), without
// recursion. Each node is shown to `see` as it is counted.
template <class See>
void MeasureTree(const VYN_expression* root, long& nodes, long& depth, long& nesting, See see) {
  struct Entry {
    const VYN_expression* e;
    long depth;
    long nesting;
  };
  nodes = 0;
  depth = 0;
  nesting = 0;
  // Variables and constants are counted where they are met; a chain on the
  // left is followed in place.
  auto isLeaf = [](const VYN_expression* e) {
    return e->Type() == VYN_EXPR_VARIABLE || e->Type() == VYN_EXPR_CONSTANT;
  };
  std::vector<Entry> stack{{root, 1, 1}};
  while (!stack.empty()) {
    Entry at = stack.back();
    stack.pop_back();
    for (;;) {
      see(at.e);
      ++nodes;
      depth = std::max(depth, at.depth);
      nesting = std::max(nesting, at.nesting);
      const VYN_expression* next = nullptr;
      for (int i = 0; i < at.e->NumChildren(); ++i) {
        const VYN_expression* child = at.e->Child(i);
        if (child == nullptr) continue;
        if (i == 0 && IsBinary(at.e) && IsBinary(child)) {
          next = child;
        } else if (isLeaf(child)) {
          see(child);
          ++nodes;
          depth = std::max(depth, at.depth + 1);
          nesting = std::max(nesting, at.nesting + 1);
        } else {
          stack.push_back({child, at.depth + 1, at.nesting + 1});
        }
      }
      if (next == nullptr) break;
      at = {next, at.depth + 1, at.nesting};
    }
  }
}

void MeasureTree(const VYN_expression* root, long& nodes, long& depth, long& nesting) {
  MeasureTree(root, nodes, depth, nesting, [](const VYN_expression*) {});
}

}  // namespace

// What a running SimplifyFully knows of its tree, so that a pass does not
// walk again what earlier passes left as it stands; without it a long chain
// whose rewrites move down one link a pass costs passes times length. A
// pass on a node depends on the node's subtree alone, so:
// - a node marked simplified, whose pass changed nothing, would change
//   nothing again until it changes itself (which clears its marks, see
//   Changed) or something below it does, which only a pass through it can
//   do;
// - a binary operator's own rules look no further than its operands and,
//   for a sum or difference, its left operand's operands. In a chain of
//   left operands (the top at depth 0), a change at depth j (a rule applied
//   to the link there, or the end of the chain changed) can only give the
//   links at depths j - 1 and j - 2 a rule to apply, and a change of the
//   right operand of the link at depth i only the links at i and i - 1. The
//   links above those find no rule again and their right operands are
//   simplified: the next pass would walk through them without effect, so
//   the run keeps them for the chain's top (marked resumable) and the next
//   pass down the chain resumes below them. It drops them when the top
//   changes, or when a pass from above walks the chain as part of a longer
//   one (whose top then keeps its own).
// Only the walk changes: the passes apply the same rules to the same nodes
// in the same order as passes without a run.
class VYN_simplifyRun {
 public:
  static constexpr unsigned char kSimplified = 1;
  static constexpr unsigned char kResumable = 2;
  // Fewer links than this are walked from the top again rather than kept.
  static constexpr int kMinResume = 16;

  // Clears the marks of the tree and makes the run the thread's active one.
  explicit VYN_simplifyRun(const VYN_expression* root, long& nodes, long& depth, long& nesting)
      : previous(active) {
    MeasureTree(root, nodes, depth, nesting,
                [](const VYN_expression* e) { const_cast<VYN_expression*>(e)->simplifyMarks = 0; });
    active = this;
  }
  ~VYN_simplifyRun() { active = previous; }
  VYN_simplifyRun(const VYN_simplifyRun&) = delete;
  VYN_simplifyRun& operator=(const VYN_simplifyRun&) = delete;

  // The run of this thread; null outside SimplifyFully.
  static VYN_simplifyRun* Active() { return active; }

  static bool IsSimplified(const VYN_expression* e) { return (e->simplifyMarks & kSimplified) != 0; }
  static void MarkSimplified(VYN_expression* e) { e->simplifyMarks |= kSimplified; }
  // For the passes of nodes without rules of their own: whether a run
  // knows that the pass on e changes nothing, and noting what it changed
  // (returned as given).
  static bool Skips(const VYN_expression* e) { return active != nullptr && IsSimplified(e); }
  static bool Note(VYN_expression* e, bool changed) {
    if (active != nullptr && !changed) MarkSimplified(e);
    return changed;
  }
  // A link walked as part of a longer chain: what was kept for it as a top
  // no longer holds.
  static void ForgetResume(VYN_expression* e) { e->simplifyMarks &= static_cast<unsigned char>(~kResumable); }

  // Moves the links kept for the chain topped by `top` into `links` (empty
  // when none are) and forgets them.
  void TakeResume(VYN_binaryOperator* top, std::vector<VYN_binaryOperator*>& links) {
    if ((top->simplifyMarks & kResumable) == 0) return;
    ForgetResume(top);
    const auto found = resume.find(top);
    if (found == resume.end()) return;
    links = std::move(found->second);
    resume.erase(found);
  }
  // Keeps the top links of the chain whose top is links[0].
  void KeepResume(std::vector<VYN_binaryOperator*>&& links) {
    VYN_binaryOperator* top = links[0];
    resume[top] = std::move(links);
    top->simplifyMarks |= kResumable;
  }

 private:
  static thread_local VYN_simplifyRun* active;
  VYN_simplifyRun* previous;
  // Keyed by the chain's top; an entry counts only while its top is marked
  // resumable (a new node at a freed address is not).
  std::unordered_map<const VYN_expression*, std::vector<VYN_binaryOperator*>> resume;
};

thread_local VYN_simplifyRun* VYN_simplifyRun::active = nullptr;

bool VYN_expression::SimplifyFully(VYN_expression*& root) {
  if (root == nullptr) return false;
  long nodes = 0;
  long depth = 0;
  long nesting = 0;
  VYN_simplifyRun run(root, nodes, depth, nesting);
  const long maxNodes = std::max(VYN_MAX_SIMPLIFIED_NODES, 2 * nodes);
  const long maxDepth = std::max(static_cast<long>(VYN_MAX_EXPRESSION_DEPTH), 2 * depth);
  const long maxNesting = std::max(static_cast<long>(VYN_MAX_EXPRESSION_DEPTH), 2 * nesting);
  // A pass changes only this tree, so its size follows the live count. A
  // pass deepens a path by at most the nodes it makes on it, so the tree is
  // measured again only when the nodes made since the last measurement could
  // have taken its depth beyond that bound; its nesting, never more than its
  // depth, is checked then too (a long chain leaves room for many passes
  // between measurements).
  const long otherNodes = liveNodes - nodes;
  long madeAtMeasure = madeNodes;
  bool changed = false;
  while (root->Simplify(root)) {
    changed = true;
    if (liveNodes - otherNodes > maxNodes) break;
    if (depth + (madeNodes - madeAtMeasure) > maxDepth) {
      MeasureTree(root, nodes, depth, nesting);
      madeAtMeasure = madeNodes;
      if (depth > maxDepth || nesting > maxNesting) break;
    }
  }
  return changed;
}

void VYN_expression::Measure(long& nodes, long& depth) const {
  long treeDepth = 0;
  MeasureTree(this, nodes, treeDepth, depth);
}

// Constants and variables

VYN_constant::VYN_constant(const char* text) : value(0.0) {
  if (text != nullptr) value = VYN_ParseDouble(text, nullptr);
}

VYN_constant* VYN_constant::Make(double v) {
  VYN_constant* c = new (std::nothrow) VYN_constant(v < 0 ? -v : v);
  if (c != nullptr && v < 0) c->SetSign(-1);
  return c;
}

VYN_expression* VYN_constant::Clone() const { return new (std::nothrow) VYN_constant(*this); }
int VYN_constant::Type() const { return VYN_EXPR_CONSTANT; }
double VYN_constant::DoEvaluate() const { return value; }
void VYN_constant::DoWrite(std::string& out, bool exact) const { AppendNumber(out, value, exact); }

VYN_variable::VYN_variable(const std::string& n) : name(n), value(VYN_UNDEF) {}
VYN_expression* VYN_variable::Clone() const { return new (std::nothrow) VYN_variable(*this); }
int VYN_variable::Type() const { return VYN_EXPR_VARIABLE; }
void VYN_variable::Accept(VYN_variableVisitor& visitor) { visitor.Visit(*this); }
double VYN_variable::DoEvaluate() const { return value; }
void VYN_variable::DoWrite(std::string& out, bool) const { out += name; }

// Operators

bool VYN_operator::IsOperator() const { return true; }

void VYN_operator::WriteOperand(const VYN_expression* operand, std::string& out, bool isRight,
                                bool exact) const {
  if (operand == nullptr) return;
  bool wrap = false;
  if (operand->IsOperator()) {
    int p = static_cast<const VYN_operator*>(operand)->Precedence();
    wrap = isRight ? p <= Precedence() : p < Precedence();
  }
  if (wrap) out += '(';
  operand->AppendText(out, exact);
  if (wrap) out += ')';
}

VYN_binaryOperator::VYN_binaryOperator(const VYN_binaryOperator& other)
    : VYN_operator(other), left(nullptr), right(other.right != nullptr ? other.right->Clone() : nullptr) {
  binaryOperator = true;
  // The chain on the left is copied link by link. A copy that fails leaves
  // the left operand empty, which CloneChecked reports.
  VYN_binaryOperator* into = this;
  const VYN_expression* from = other.left;
  bool failed = false;
  while (IsBinary(from)) {
    const auto* b = static_cast<const VYN_binaryOperator*>(from);
    VYN_expression* r = b->right != nullptr ? b->right->Clone() : nullptr;
    VYN_binaryOperator* link = b->right != nullptr && r == nullptr ? nullptr : Create(b->Type(), nullptr, r);
    if (link == nullptr) {
      failed = true;
      break;
    }
    link->sign = b->sign;
    into->left = link;
    into = link;
    from = b->left;
  }
  if (!failed && from != nullptr) {
    into->left = from->Clone();
    failed = into->left == nullptr;
  }
  if (failed) {
    delete left;
    left = nullptr;
  }
}

VYN_binaryOperator::~VYN_binaryOperator() {
  delete right;
  // The chain on the left is taken apart link by link.
  VYN_expression* next = left;
  while (IsBinary(next)) {
    auto* b = static_cast<VYN_binaryOperator*>(next);
    next = b->left;
    b->left = nullptr;
    delete b;
  }
  delete next;
}

double VYN_binaryOperator::DoEvaluate() const { return EvaluateChain(kCalledLinks); }

double VYN_binaryOperator::EvaluateChain(int links) const {
  // Apply(left, right) with its right argument evaluated first.
  const double r = ValueOf(right);
  double l = 0;
  if (!IsBinary(left)) {
    l = ValueOf(left);
  } else {
    const auto* b = static_cast<const VYN_binaryOperator*>(left);
    l = b->sign * (links > 0 ? b->EvaluateChain(links - 1) : b->EvaluateLoop());
  }
  return Apply(l, r);
}

double VYN_binaryOperator::EvaluateLoop() const {
  // The right operands top down, then the end of the chain, then the
  // operators bottom up: the order of the calls.
  struct Link {
    const VYN_binaryOperator* op;
    double right;
  };
  SpineStack<Link> chain;
  const VYN_expression* e = this;
  while (IsBinary(e)) {
    const auto* b = static_cast<const VYN_binaryOperator*>(e);
    chain.Push({b, ValueOf(b->right)});
    e = b->left;
  }
  double value = ValueOf(e);
  // Every link but the first, this node, which gives the unsigned value.
  int below = chain.Size() - 1;
  chain.Unwind([&value, &below](const Link& link) {
    if (below-- > 0) value = link.op->sign * link.op->Apply(value, link.right);
  });
  return Apply(value, chain[0].right);
}

bool VYN_binaryOperator::IsDeterministic() const {
  const VYN_expression* e = this;
  while (IsBinary(e)) {
    const auto* b = static_cast<const VYN_binaryOperator*>(e);
    if (b->right != nullptr && !b->right->IsDeterministic()) return false;
    e = b->left;
  }
  return e == nullptr || e->IsDeterministic();
}

namespace {

// The chain of binary operators that starts at top, top first.
template <class Stack>
void CollectChain(VYN_binaryOperator* top, Stack& chain) {
  for (VYN_expression* e = top; IsBinary(e); e = static_cast<VYN_binaryOperator*>(e)->GetLeft()) {
    chain.Push(static_cast<VYN_binaryOperator*>(e));
  }
}

}  // namespace

void VYN_binaryOperator::Accept(VYN_variableVisitor& visitor) { AcceptChain(visitor, kCalledLinks); }

void VYN_binaryOperator::AcceptChain(VYN_variableVisitor& visitor, int links) {
  if (!IsBinary(left)) {
    if (left != nullptr) left->Accept(visitor);
  } else if (links > 0) {
    static_cast<VYN_binaryOperator*>(left)->AcceptChain(visitor, links - 1);
  } else {
    AcceptLoop(visitor);
    return;
  }
  if (right != nullptr) right->Accept(visitor);
}

void VYN_binaryOperator::AcceptLoop(VYN_variableVisitor& visitor) {
  // Left before right: the end of the chain, then the right operands
  // bottom up.
  SpineStack<VYN_binaryOperator*> chain;
  CollectChain(this, chain);
  VYN_binaryOperator* end = chain.Last();
  if (end->left != nullptr) end->left->Accept(visitor);
  chain.Unwind([&visitor](VYN_binaryOperator* b) {
    if (b->right != nullptr) b->right->Accept(visitor);
  });
}

void VYN_binaryOperator::GetDistributions(VYN_expression**, std::vector<VYN_expression**>& found) {
  SpineStack<VYN_binaryOperator*> chain;
  CollectChain(this, chain);
  VYN_binaryOperator* end = chain.Last();
  if (end->left != nullptr) end->left->GetDistributions(&end->left, found);
  chain.Unwind([&found](VYN_binaryOperator* b) {
    if (b->right != nullptr) b->right->GetDistributions(&b->right, found);
  });
}

bool VYN_binaryOperator::Simplify(VYN_expression*& self) {
  // Down the chain while no rule of a node's own applies; then one pass on
  // the operand where that stopped, and on the right operands bottom up.
  // Within a SimplifyFully run the walk skips what earlier passes left as it
  // stands (VYN_simplifyRun): it starts below the links kept for this chain.
  VYN_simplifyRun* run = VYN_simplifyRun::Active();
  std::vector<VYN_binaryOperator*> kept;
  if (run != nullptr) {
    if (VYN_simplifyRun::IsSimplified(this)) return false;
    run->TakeResume(this, kept);
  }
  if (kept.empty()) {
    // This node's own rules first: most passes of a long simplification
    // end here.
    const int first = Rewrite(self);
    if (first != kDescend) return first != 0;
  }
  const int base = static_cast<int>(kept.size());
  SpineStack<VYN_binaryOperator*> walked;
  auto link = [&kept, &walked, base](int i) { return i < base ? kept[static_cast<size_t>(i)] : walked[i - base]; };
  VYN_expression** slot = &left;
  int depth = 1;
  if (base == 0) {
    walked.Push(this);
  } else {
    slot = &kept.back()->left;
    depth = base;
  }
  bool changed = false;
  // The links at depths below this one stand as they are after this pass.
  int settled = INT_MAX;
  for (;;) {
    VYN_expression* e = *slot;
    if (!IsBinary(e)) {
      if (e != nullptr && e->Simplify(*slot)) {
        changed = true;
        settled = depth - 2;
      }
      break;
    }
    auto* b = static_cast<VYN_binaryOperator*>(e);
    if (run != nullptr) {
      if (VYN_simplifyRun::IsSimplified(b)) break;
      VYN_simplifyRun::ForgetResume(b);
    }
    const int r = b->Rewrite(*slot);
    if (r != kDescend) {
      if (r != 0) {
        changed = true;
        settled = depth - 2;
      }
      break;
    }
    walked.Push(b);
    slot = &b->left;
    ++depth;
  }
  for (int i = depth - 1; i >= base; --i) {
    VYN_binaryOperator* b = link(i);
    if (b->right->Simplify(b->right)) {
      changed = true;
      settled = std::min(settled, i - 1);
    } else if (run != nullptr && !changed) {
      VYN_simplifyRun::MarkSimplified(b);
    }
  }
  if (run == nullptr) return changed;
  if (!changed) {
    for (VYN_binaryOperator* b : kept) VYN_simplifyRun::MarkSimplified(b);
    return false;
  }
  // The links that stand (the top among them) are kept when they are many.
  if (settled >= VYN_simplifyRun::kMinResume) {
    kept.resize(static_cast<size_t>(std::min(settled, base)));
    for (int i = base; i < settled; ++i) kept.push_back(walked[i - base]);
    run->KeepResume(std::move(kept));
  }
  return true;
}

int VYN_binaryOperator::NumChildren() const { return 2; }
VYN_expression* VYN_binaryOperator::Child(int i) const { return i == 0 ? left : i == 1 ? right : nullptr; }

VYN_expression* VYN_binaryOperator::ReleaseLeft() {
  Changed();
  VYN_expression* e = left;
  left = nullptr;
  return e;
}

VYN_expression* VYN_binaryOperator::ReleaseRight() {
  Changed();
  VYN_expression* e = right;
  right = nullptr;
  return e;
}

void VYN_binaryOperator::DoWrite(std::string& out, bool exact) const {
  // The chain's openings top down (each link is the left operand of the one
  // above it), the end of the chain, then operator, right operand and
  // closings bottom up: what writing each left operand in turn gives.
  SpineStack<const VYN_binaryOperator*> chain;
  for (const VYN_expression* e = this; IsBinary(e); e = static_cast<const VYN_binaryOperator*>(e)->left) {
    chain.Push(static_cast<const VYN_binaryOperator*>(e));
  }
  const int last = chain.Size() - 1;
  for (int i = 1; i <= last; ++i) {
    if (chain[i]->Precedence() < chain[i - 1]->Precedence()) out += '(';
    if (chain[i]->sign < 0) out += "-(";
  }
  chain[last]->WriteOperand(chain[last]->left, out, false, exact);
  for (int i = last; i >= 0; --i) {
    const VYN_binaryOperator* b = chain[i];
    out += b->GetName();
    b->WriteOperand(b->right, out, true, exact);
    if (i == 0) break;
    if (b->sign < 0) out += ')';
    if (b->Precedence() < chain[i - 1]->Precedence()) out += ')';
  }
}

VYN_binaryOperator* VYN_binaryOperator::Create(int type, VYN_expression* l, VYN_expression* r) {
  VYN_binaryOperator* op = nullptr;
  switch (type) {
    case VYN_EXPR_PLUS: op = new (std::nothrow) VYN_operatorPlus(l, r); break;
    case VYN_EXPR_MINUS: op = new (std::nothrow) VYN_operatorMinus(l, r); break;
    case VYN_EXPR_DIVIDE: op = new (std::nothrow) VYN_operatorDivide(l, r); break;
    case VYN_EXPR_MULTIPLY: op = new (std::nothrow) VYN_operatorMultiply(l, r); break;
    case VYN_EXPR_EXP: op = new (std::nothrow) VYN_operatorExp(l, r); break;
    case VYN_EXPR_LT: op = new (std::nothrow) VYN_operatorLT(l, r); break;
    case VYN_EXPR_GT: op = new (std::nothrow) VYN_operatorGT(l, r); break;
    case VYN_EXPR_LE: op = new (std::nothrow) VYN_operatorLE(l, r); break;
    case VYN_EXPR_GE: op = new (std::nothrow) VYN_operatorGE(l, r); break;
    case VYN_EXPR_EQ: op = new (std::nothrow) VYN_operatorEQ(l, r); break;
    case VYN_EXPR_NE: op = new (std::nothrow) VYN_operatorNE(l, r); break;
    default: break;
  }
  if (op == nullptr) {
    delete l;
    delete r;
  }
  return op;
}

bool VYN_binaryOperator::ReplaceBy(VYN_expression*& self, VYN_expression* replacement) {
  self = replacement;
  delete this;
  return true;
}

bool VYN_binaryOperator::Fold(VYN_expression*& self) {
  if (!IsConstant(left) || !IsConstant(right)) return false;
  VYN_constant* c = VYN_constant::Make(Evaluate());
  if (c == nullptr) return LackedMemory();
  return ReplaceBy(self, c);
}

// a + b

VYN_expression* VYN_operatorPlus::Clone() const { return CloneChecked(*this); }
int VYN_operatorPlus::Type() const { return VYN_EXPR_PLUS; }
int VYN_operatorPlus::Precedence() const { return 2; }
double VYN_operatorPlus::Apply(double a, double b) const { return a + b; }
const char* VYN_operatorPlus::GetName() const { return "+"; }

int VYN_operatorPlus::Rewrite(VYN_expression*& self) {
  if (left == nullptr || right == nullptr) return false;
  if (sign < 0) {
    left->Negate();
    right->Negate();
    sign = 1;
    return true;
  }
  if (Fold(self)) return true;
  const bool aConst = IsConstant(left);
  const bool bConst = IsConstant(right);
  if (aConst && !bConst && left->Evaluate() == 0) return ReplaceBy(self, ReleaseRight());
  if (bConst && !aConst && right->Evaluate() == 0) return ReplaceBy(self, ReleaseLeft());
  if (!aConst && bConst && right->GetSign() < 0) {
    VYN_operatorMinus* difference = NewOperator<VYN_operatorMinus>();
    if (difference == nullptr) return LackedMemory();
    right->SetSign(1);
    difference->LeftSlot() = ReleaseLeft();
    difference->RightSlot() = ReleaseRight();
    return ReplaceBy(self, difference);
  }
  if (aConst && !bConst) {
    std::swap(left, right);
    return true;
  }
  if (bConst && IsSumOrDifference(left) && left->GetSign() > 0) {
    auto* a = static_cast<VYN_binaryOperator*>(left);
    if (!IsConstant(a->GetLeft()) && IsConstant(a->GetRight())) {
      const double c1 = a->GetRight()->Evaluate();
      const double b = right->Evaluate();
      if (a->Type() == VYN_EXPR_PLUS) {
        // (x + c1) + b is x + (c1 + b).
        VYN_constant* c = VYN_constant::Make(c1 + b);
        if (c == nullptr) return LackedMemory();
        delete a->ReleaseRight();
        a->RightSlot() = c;
        return ReplaceBy(self, ReleaseLeft());
      }
      // (x - c1) + b is x + (b - c1).
      VYN_constant* c = VYN_constant::Make(b - c1);
      VYN_operatorPlus* sum = NewOperator<VYN_operatorPlus>();
      if (c == nullptr || sum == nullptr) {
        delete c;
        delete sum;
        return false;
      }
      sum->LeftSlot() = a->ReleaseLeft();
      sum->RightSlot() = c;
      return ReplaceBy(self, sum);
    }
  }
  return kDescend;
}

bool VYN_operatorPlus::TransformOperand(int child, VYN_expression*& lhs, VYN_expression*& rhs) {
  // a + b = R: a = R - b, b = R - a.
  return Invert(child, lhs, rhs, VYN_EXPR_MINUS, VYN_EXPR_MINUS, true);
}

int VYN_binaryOperator::Where(const std::string& var) const {
  if (left == nullptr || right == nullptr) return 0;
  if (left->Count(var) > 0) return 1;
  return right->Count(var) > 0 ? 2 : 0;
}

bool VYN_binaryOperator::Transform(const std::string& var, VYN_expression*& lhs, VYN_expression*& rhs) {
  const int where = Where(var);
  return where != 0 && TransformOperand(where - 1, lhs, rhs);
}

bool VYN_binaryOperator::Invert(int child, VYN_expression*& lhs, VYN_expression*& rhs, int inverseLeft,
                                int inverseRight, bool rFirst) {
  if (left == nullptr || right == nullptr || (child != 0 && child != 1)) return false;
  const int where = child + 1;
  TransformSide start(sign);
  std::unique_ptr<VYN_binaryOperator> side(Create(where == 1 ? inverseLeft : inverseRight, nullptr, nullptr));
  if (!start.Ok() || side == nullptr) return LackedMemory();
  VYN_expression* other = where == 1 ? ReleaseRight() : ReleaseLeft();
  VYN_expression* moved = where == 1 ? ReleaseLeft() : ReleaseRight();
  if (where == 1 || rFirst) {
    side->LeftSlot() = start.Take(rhs);
    side->RightSlot() = other;
  } else {
    side->LeftSlot() = other;
    side->RightSlot() = start.Take(rhs);
  }
  return FinishTransform(lhs, rhs, moved, side.release());
}

bool VYN_binaryOperator::FinishTransform(VYN_expression*& lhs, VYN_expression*& rhs, VYN_expression* moved,
                                         VYN_expression* side) {
  lhs = moved;
  rhs = side;
  delete this;
  return true;
}

// A - b

VYN_expression* VYN_operatorMinus::Clone() const { return CloneChecked(*this); }
int VYN_operatorMinus::Type() const { return VYN_EXPR_MINUS; }
int VYN_operatorMinus::Precedence() const { return 2; }
double VYN_operatorMinus::Apply(double a, double b) const { return a - b; }
const char* VYN_operatorMinus::GetName() const { return "-"; }

int VYN_operatorMinus::Rewrite(VYN_expression*& self) {
  if (left == nullptr || right == nullptr) return false;
  if (sign < 0) {
    std::swap(left, right);
    sign = 1;
    return true;
  }
  if (Fold(self)) return true;
  const bool aConst = IsConstant(left);
  const bool bConst = IsConstant(right);
  if (aConst && !bConst && left->Evaluate() == 0) {
    VYN_expression* b = ReleaseRight();
    b->Negate();
    return ReplaceBy(self, b);
  }
  if (bConst && !aConst && right->Evaluate() == 0) return ReplaceBy(self, ReleaseLeft());
  if (right->GetSign() < 0 && ((!aConst && bConst) || (aConst && !bConst))) {
    // a - (-b) is a + b.
    VYN_operatorPlus* sum = NewOperator<VYN_operatorPlus>();
    if (sum == nullptr) return LackedMemory();
    right->SetSign(1);
    sum->LeftSlot() = ReleaseLeft();
    sum->RightSlot() = ReleaseRight();
    return ReplaceBy(self, sum);
  }
  if (bConst && IsSumOrDifference(left) && left->GetSign() > 0) {
    auto* a = static_cast<VYN_binaryOperator*>(left);
    if (!IsConstant(a->GetLeft()) && IsConstant(a->GetRight())) {
      // (x + c1) - b is x + (c1 - b); (x - c1) - b is x - (c1 + b).
      const double c1 = a->GetRight()->Evaluate();
      const double b = right->Evaluate();
      VYN_constant* c = VYN_constant::Make(a->Type() == VYN_EXPR_PLUS ? c1 - b : c1 + b);
      if (c == nullptr) return LackedMemory();
      delete a->ReleaseRight();
      a->RightSlot() = c;
      return ReplaceBy(self, ReleaseLeft());
    }
  }
  return kDescend;
}

bool VYN_operatorMinus::TransformOperand(int child, VYN_expression*& lhs, VYN_expression*& rhs) {
  // a - b = R: a = R + b, b = a - R.
  return Invert(child, lhs, rhs, VYN_EXPR_PLUS, VYN_EXPR_MINUS, false);
}

// a * b

VYN_expression* VYN_operatorMultiply::Clone() const { return CloneChecked(*this); }
int VYN_operatorMultiply::Type() const { return VYN_EXPR_MULTIPLY; }
int VYN_operatorMultiply::Precedence() const { return 3; }
double VYN_operatorMultiply::Apply(double a, double b) const { return a * b; }
const char* VYN_operatorMultiply::GetName() const { return "*"; }

namespace {

// Distributes a factor over a sum or difference: the node s = s1 ± s2
// becomes (f * s1) ± (f' * s2), or (s1 * f) ± (s2 * f') with factorLeft
// false; f' is a clone of f. The node keeps its sign. False (nothing
// changed, f still the caller's) when no memory can be had.
bool Distribute(VYN_binaryOperator& s, VYN_expression* f, bool factorLeft) {
  std::unique_ptr<VYN_expression> copy(f->Clone());
  std::unique_ptr<VYN_binaryOperator> first(NewOperator<VYN_operatorMultiply>());
  std::unique_ptr<VYN_binaryOperator> second(NewOperator<VYN_operatorMultiply>());
  if (copy == nullptr || first == nullptr || second == nullptr) return LackedMemory();
  if (factorLeft) {
    first->LeftSlot() = f;
    first->RightSlot() = s.ReleaseLeft();
    second->LeftSlot() = copy.release();
    second->RightSlot() = s.ReleaseRight();
  } else {
    first->LeftSlot() = s.ReleaseLeft();
    first->RightSlot() = f;
    second->LeftSlot() = s.ReleaseRight();
    second->RightSlot() = copy.release();
  }
  s.LeftSlot() = first.release();
  s.RightSlot() = second.release();
  return true;
}

}  // namespace

int VYN_operatorMultiply::Rewrite(VYN_expression*& self) {
  if (left == nullptr || right == nullptr) return false;
  if (sign < 0) {
    left->Negate();
    sign = 1;
    return true;
  }
  if (Fold(self)) return true;
  const bool aConst = IsConstant(left);
  const bool bConst = IsConstant(right);
  if (IsConstantOf(left, 0.0) || IsConstantOf(right, 0.0)) {
    VYN_constant* zero = VYN_constant::Make(0.0);
    if (zero == nullptr) return LackedMemory();
    return ReplaceBy(self, zero);
  }
  if (aConst && !bConst && left->Evaluate() == 1) return ReplaceBy(self, ReleaseRight());
  if (bConst && !aConst && right->Evaluate() == 1) return ReplaceBy(self, ReleaseLeft());
  if (aConst && !bConst && left->Evaluate() == -1) {
    VYN_expression* b = ReleaseRight();
    b->Negate();
    return ReplaceBy(self, b);
  }
  if (bConst && !aConst && right->Evaluate() == -1) {
    VYN_expression* a = ReleaseLeft();
    a->Negate();
    return ReplaceBy(self, a);
  }
  if (bConst && !aConst) {
    std::swap(left, right);
    return true;
  }
  if (!left->IsOperator() && IsSumOrDifference(right)) {
    auto* b = static_cast<VYN_binaryOperator*>(right);
    if (!Distribute(*b, left, true)) return false;
    left = nullptr;
    return ReplaceBy(self, ReleaseRight());
  }
  if (!right->IsOperator() && IsSumOrDifference(left)) {
    auto* a = static_cast<VYN_binaryOperator*>(left);
    if (!Distribute(*a, right, false)) return false;
    right = nullptr;
    return ReplaceBy(self, ReleaseLeft());
  }
  if (IsSumOrDifference(left) && IsSumOrDifference(right) && left->GetSign() > 0 && right->GetSign() > 0) {
    // (a1 opa a2) * (b1 opb b2) is ((a1*b1 opb a1*b2) opa a2*b1) op a2*b2,
    // op being "+" when opa and opb are the same operator, else "-".
    auto* a = static_cast<VYN_binaryOperator*>(left);
    auto* b = static_cast<VYN_binaryOperator*>(right);
    std::unique_ptr<VYN_expression> a1c(a->GetLeft()->Clone());
    std::unique_ptr<VYN_expression> a2c(a->GetRight()->Clone());
    std::unique_ptr<VYN_expression> b1c(b->GetLeft()->Clone());
    std::unique_ptr<VYN_expression> b2c(b->GetRight()->Clone());
    std::unique_ptr<VYN_binaryOperator> p1(NewOperator<VYN_operatorMultiply>());
    std::unique_ptr<VYN_binaryOperator> p2(NewOperator<VYN_operatorMultiply>());
    std::unique_ptr<VYN_binaryOperator> p3(NewOperator<VYN_operatorMultiply>());
    std::unique_ptr<VYN_binaryOperator> p4(NewOperator<VYN_operatorMultiply>());
    std::unique_ptr<VYN_binaryOperator> root;
    if (a->Type() == b->Type()) {
      root.reset(NewOperator<VYN_operatorPlus>());
    } else {
      root.reset(NewOperator<VYN_operatorMinus>());
    }
    if (a1c == nullptr || a2c == nullptr || b1c == nullptr || b2c == nullptr || p1 == nullptr ||
        p2 == nullptr || p3 == nullptr || p4 == nullptr || root == nullptr) {
      return false;
    }
    VYN_expression* a1 = a->ReleaseLeft();
    VYN_expression* a2 = a->ReleaseRight();
    p1->LeftSlot() = a1;
    p1->RightSlot() = b->ReleaseLeft();
    p2->LeftSlot() = a1c.release();
    p2->RightSlot() = b->ReleaseRight();
    b->LeftSlot() = p1.release();
    b->RightSlot() = p2.release();
    p3->LeftSlot() = a2;
    p3->RightSlot() = b1c.release();
    a->LeftSlot() = ReleaseRight();
    a->RightSlot() = p3.release();
    p4->LeftSlot() = a2c.release();
    p4->RightSlot() = b2c.release();
    root->LeftSlot() = ReleaseLeft();
    root->RightSlot() = p4.release();
    return ReplaceBy(self, root.release());
  }
  return kDescend;
}

bool VYN_operatorMultiply::TransformOperand(int child, VYN_expression*& lhs, VYN_expression*& rhs) {
  // a * b = R: a = R / b, b = R / a.
  return Invert(child, lhs, rhs, VYN_EXPR_DIVIDE, VYN_EXPR_DIVIDE, true);
}

// a / b

VYN_expression* VYN_operatorDivide::Clone() const { return CloneChecked(*this); }
int VYN_operatorDivide::Type() const { return VYN_EXPR_DIVIDE; }
int VYN_operatorDivide::Precedence() const { return 3; }
double VYN_operatorDivide::Apply(double a, double b) const { return a / b; }
const char* VYN_operatorDivide::GetName() const { return "/"; }

int VYN_operatorDivide::Rewrite(VYN_expression*& self) {
  if (left == nullptr || right == nullptr) return false;
  if (sign < 0) {
    left->Negate();
    sign = 1;
    return true;
  }
  if (Fold(self)) return true;
  const bool aConst = IsConstant(left);
  const bool bConst = IsConstant(right);
  if (aConst && !bConst && left->Evaluate() == 0) return ReplaceBy(self, ReleaseLeft());
  if (bConst && !aConst && right->Evaluate() == 1) return ReplaceBy(self, ReleaseLeft());
  if (bConst && !aConst) {
    // a / b is (1/b) * a; the new constant keeps sign +1 whatever its value.
    VYN_constant* c = new (std::nothrow) VYN_constant(1.0 / right->Evaluate());
    VYN_operatorMultiply* product = NewOperator<VYN_operatorMultiply>();
    if (c == nullptr || product == nullptr) {
      delete c;
      delete product;
      return false;
    }
    product->LeftSlot() = c;
    product->RightSlot() = ReleaseLeft();
    return ReplaceBy(self, product);
  }
  if (!right->IsOperator() && IsSumOrDifference(left)) {
    // (a1 ± a2) / b is a1/b ± a2/b'.
    auto* a = static_cast<VYN_binaryOperator*>(left);
    std::unique_ptr<VYN_expression> copy(right->Clone());
    std::unique_ptr<VYN_binaryOperator> first(NewOperator<VYN_operatorDivide>());
    std::unique_ptr<VYN_binaryOperator> second(NewOperator<VYN_operatorDivide>());
    if (copy == nullptr || first == nullptr || second == nullptr) return LackedMemory();
    first->LeftSlot() = a->ReleaseLeft();
    first->RightSlot() = ReleaseRight();
    second->LeftSlot() = a->ReleaseRight();
    second->RightSlot() = copy.release();
    a->LeftSlot() = first.release();
    a->RightSlot() = second.release();
    return ReplaceBy(self, ReleaseLeft());
  }
  if (left->Type() == VYN_EXPR_VARIABLE && right->Type() == VYN_EXPR_VARIABLE &&
      left->GetSign() == right->GetSign() &&
      static_cast<VYN_variable*>(left)->GetName() == static_cast<VYN_variable*>(right)->GetName()) {
    VYN_constant* one = VYN_constant::Make(1.0);
    if (one == nullptr) return LackedMemory();
    return ReplaceBy(self, one);
  }
  return kDescend;
}

bool VYN_operatorDivide::TransformOperand(int child, VYN_expression*& lhs, VYN_expression*& rhs) {
  // a / b = R: a = R * b, b = a / R.
  return Invert(child, lhs, rhs, VYN_EXPR_MULTIPLY, VYN_EXPR_DIVIDE, false);
}

// a ^ b

VYN_expression* VYN_operatorExp::Clone() const { return CloneChecked(*this); }
int VYN_operatorExp::Type() const { return VYN_EXPR_EXP; }
int VYN_operatorExp::Precedence() const { return 4; }
double VYN_operatorExp::Apply(double a, double b) const { return std::pow(a, b); }
const char* VYN_operatorExp::GetName() const { return "^"; }

int VYN_operatorExp::Rewrite(VYN_expression*& self) {
  if (left == nullptr || right == nullptr) return false;
  if (Fold(self)) return true;
  if (IsConstantOf(right, 0.0) && !IsConstant(left)) {
    VYN_constant* one = VYN_constant::Make(sign);
    if (one == nullptr) return LackedMemory();
    return ReplaceBy(self, one);
  }
  return kDescend;
}

bool VYN_operatorExp::TransformOperand(int child, VYN_expression*& lhs, VYN_expression*& rhs) {
  if (left == nullptr || right == nullptr || (child != 0 && child != 1)) return false;
  const int where = child + 1;
  TransformSide start(sign);
  if (where == 1) {
    // a ^ b = R: a = R ^ (1 / b).
    std::unique_ptr<VYN_binaryOperator> side(NewOperator<VYN_operatorExp>());
    std::unique_ptr<VYN_binaryOperator> inverse(NewOperator<VYN_operatorDivide>());
    std::unique_ptr<VYN_constant> one(new (std::nothrow) VYN_constant(1.0));
    if (!start.Ok() || side == nullptr || inverse == nullptr || one == nullptr) return LackedMemory();
    inverse->LeftSlot() = one.release();
    inverse->RightSlot() = ReleaseRight();
    side->LeftSlot() = start.Take(rhs);
    side->RightSlot() = inverse.release();
    return FinishTransform(lhs, rhs, ReleaseLeft(), side.release());
  }
  // a ^ b = R: b = Ln(R) / Ln(a).
  std::unique_ptr<VYN_binaryOperator> side(NewOperator<VYN_operatorDivide>());
  std::unique_ptr<VYN_function> lnR(VYN_function::Create("Ln"));
  std::unique_ptr<VYN_function> lnA(VYN_function::Create("Ln"));
  if (!start.Ok() || side == nullptr || lnR == nullptr || lnA == nullptr) return LackedMemory();
  lnR->SetParam(0, start.Take(rhs));
  lnA->SetParam(0, ReleaseLeft());
  side->LeftSlot() = lnR.release();
  side->RightSlot() = lnA.release();
  return FinishTransform(lhs, rhs, ReleaseRight(), side.release());
}

// Comparisons

int VYN_comparisonOperator::Rewrite(VYN_expression*& self) { return Fold(self); }

VYN_expression* VYN_operatorLT::Clone() const { return CloneChecked(*this); }
int VYN_operatorLT::Type() const { return VYN_EXPR_LT; }
int VYN_operatorLT::Precedence() const { return 1; }
double VYN_operatorLT::Apply(double a, double b) const { return a >= b ? 0 : 1; }
const char* VYN_operatorLT::GetName() const { return "<"; }

VYN_expression* VYN_operatorGT::Clone() const { return CloneChecked(*this); }
int VYN_operatorGT::Type() const { return VYN_EXPR_GT; }
int VYN_operatorGT::Precedence() const { return 1; }
double VYN_operatorGT::Apply(double a, double b) const { return a > b ? 1 : 0; }
const char* VYN_operatorGT::GetName() const { return ">"; }

VYN_expression* VYN_operatorLE::Clone() const { return CloneChecked(*this); }
int VYN_operatorLE::Type() const { return VYN_EXPR_LE; }
int VYN_operatorLE::Precedence() const { return 1; }
double VYN_operatorLE::Apply(double a, double b) const { return a > b ? 0 : 1; }
const char* VYN_operatorLE::GetName() const { return "<="; }

VYN_expression* VYN_operatorGE::Clone() const { return CloneChecked(*this); }
int VYN_operatorGE::Type() const { return VYN_EXPR_GE; }
int VYN_operatorGE::Precedence() const { return 1; }
double VYN_operatorGE::Apply(double a, double b) const { return a >= b ? 1 : 0; }
const char* VYN_operatorGE::GetName() const { return ">="; }

VYN_expression* VYN_operatorEQ::Clone() const { return CloneChecked(*this); }
int VYN_operatorEQ::Type() const { return VYN_EXPR_EQ; }
int VYN_operatorEQ::Precedence() const { return 0; }
double VYN_operatorEQ::Apply(double a, double b) const { return a < b || a > b ? 0 : 1; }
const char* VYN_operatorEQ::GetName() const { return "="; }

VYN_expression* VYN_operatorNE::Clone() const { return CloneChecked(*this); }
int VYN_operatorNE::Type() const { return VYN_EXPR_NE; }
int VYN_operatorNE::Precedence() const { return 0; }
double VYN_operatorNE::Apply(double a, double b) const { return a < b || a > b ? 1 : 0; }
const char* VYN_operatorNE::GetName() const { return "<>"; }

// c ? a : b

VYN_operatorConditional::VYN_operatorConditional(const VYN_operatorConditional& other)
    : VYN_operator(other),
      condition(other.condition != nullptr ? other.condition->Clone() : nullptr),
      ifTrue(other.ifTrue != nullptr ? other.ifTrue->Clone() : nullptr),
      ifFalse(other.ifFalse != nullptr ? other.ifFalse->Clone() : nullptr) {}

VYN_operatorConditional::~VYN_operatorConditional() {
  delete condition;
  delete ifTrue;
  delete ifFalse;
}

VYN_expression* VYN_operatorConditional::Clone() const { return CloneChecked(*this); }
int VYN_operatorConditional::Type() const { return VYN_EXPR_CONDITIONAL; }
int VYN_operatorConditional::Precedence() const { return -1; }

bool VYN_operatorConditional::IsDeterministic() const {
  for (int i = 0; i < 3; ++i) {
    if (Child(i) != nullptr && !Child(i)->IsDeterministic()) return false;
  }
  return true;
}

void VYN_operatorConditional::Accept(VYN_variableVisitor& visitor) {
  for (int i = 0; i < 3; ++i) {
    if (Child(i) != nullptr) Child(i)->Accept(visitor);
  }
}

void VYN_operatorConditional::GetDistributions(VYN_expression**, std::vector<VYN_expression**>& found) {
  if (condition != nullptr) condition->GetDistributions(&condition, found);
  if (ifTrue != nullptr) ifTrue->GetDistributions(&ifTrue, found);
  if (ifFalse != nullptr) ifFalse->GetDistributions(&ifFalse, found);
}

bool VYN_operatorConditional::Simplify(VYN_expression*&) {
  if (VYN_simplifyRun::Skips(this)) return false;
  bool changed = false;
  if (condition != nullptr && condition->Simplify(condition)) changed = true;
  if (ifTrue != nullptr && ifTrue->Simplify(ifTrue)) changed = true;
  if (ifFalse != nullptr && ifFalse->Simplify(ifFalse)) changed = true;
  return VYN_simplifyRun::Note(this, changed);
}

double VYN_operatorConditional::DoEvaluate() const {
  const double c = ValueOf(condition);
  return c < 0 || c > 0 ? ValueOf(ifTrue) : ValueOf(ifFalse);
}

int VYN_operatorConditional::NumChildren() const { return 3; }

VYN_expression* VYN_operatorConditional::Child(int i) const {
  switch (i) {
    case 0: return condition;
    case 1: return ifTrue;
    case 2: return ifFalse;
    default: return nullptr;
  }
}

void VYN_operatorConditional::DoWrite(std::string& out, bool exact) const {
  WriteOperand(condition, out, true, exact);
  out += " ? ";
  if (ifTrue != nullptr) ifTrue->AppendText(out, exact);
  out += " : ";
  if (ifFalse != nullptr) ifFalse->AppendText(out, exact);
}

// Functions

VYN_function::VYN_function(const FunctionDescriptor* d) : descriptor(d) {
  for (VYN_expression*& p : params) p = nullptr;
}

VYN_function::VYN_function(const VYN_function& other) : VYN_expression(other), descriptor(other.descriptor) {
  for (int i = 0; i < VYN_MAX_FUNCTION_PARAMS; ++i) {
    params[i] = other.params[i] != nullptr ? other.params[i]->Clone() : nullptr;
  }
}

VYN_function::~VYN_function() {
  for (VYN_expression* p : params) delete p;
}

VYN_expression* VYN_function::Clone() const { return CloneChecked(*this); }
int VYN_function::Type() const { return VYN_EXPR_FUNCTION; }
const char* VYN_function::GetName() const { return descriptor->name != nullptr ? descriptor->name : ""; }

int VYN_function::GetParamCount() const {
  if (descriptor->paramCount >= 0) return std::min(descriptor->paramCount, VYN_MAX_FUNCTION_PARAMS);
  int n = 0;
  while (n < VYN_MAX_FUNCTION_PARAMS && params[n] != nullptr) ++n;
  return n;
}

int VYN_function::IsVarArg() const { return descriptor->paramCount <= 0 ? descriptor->paramCount : 0; }

VYN_function* VYN_function::SetParam(int i, VYN_expression* p) {
  if (i < 0 || i >= VYN_MAX_FUNCTION_PARAMS) return this;
  Changed();
  if (params[i] != p) delete params[i];
  params[i] = p;
  return this;
}

VYN_expression* VYN_function::ReleaseParam(int i) {
  if (i < 0 || i >= VYN_MAX_FUNCTION_PARAMS) return nullptr;
  Changed();
  VYN_expression* p = params[i];
  params[i] = nullptr;
  return p;
}

VYN_expression* VYN_function::GetParam(int i) const {
  return i >= 0 && i < VYN_MAX_FUNCTION_PARAMS ? params[i] : nullptr;
}

int VYN_function::EvaluateParams(VYN_evalParams& values) const {
  values.count = GetParamCount();
  for (int i = 0; i < values.count; ++i) values.values[i] = ValueOf(params[i]);
  return values.count;
}

double VYN_function::DoEvaluate() const {
  if (descriptor->evaluate == nullptr) return VYN_UNDEF;
  VYN_evalParams values;
  EvaluateParams(values);
  return descriptor->evaluate(values);
}

bool VYN_function::IsDeterministic() const {
  const int n = GetParamCount();
  for (int i = 0; i < n; ++i) {
    if (params[i] != nullptr && !params[i]->IsDeterministic()) return false;
  }
  return true;
}

void VYN_function::Accept(VYN_variableVisitor& visitor) {
  const int n = GetParamCount();
  for (int i = 0; i < n; ++i) {
    if (params[i] != nullptr) params[i]->Accept(visitor);
  }
}

void VYN_function::GetDistributions(VYN_expression**, std::vector<VYN_expression**>& found) {
  const int n = GetParamCount();
  for (int i = 0; i < n; ++i) {
    if (params[i] != nullptr) params[i]->GetDistributions(&params[i], found);
  }
}

bool VYN_function::Simplify(VYN_expression*&) {
  if (VYN_simplifyRun::Skips(this)) return false;
  bool changed = false;
  const int n = GetParamCount();
  for (int i = 0; i < n; ++i) {
    if (params[i] != nullptr && params[i]->Simplify(params[i])) changed = true;
  }
  return VYN_simplifyRun::Note(this, changed);
}

int VYN_function::NumChildren() const { return VYN_MAX_FUNCTION_PARAMS; }
VYN_expression* VYN_function::Child(int i) const { return GetParam(i); }

void VYN_function::DoWrite(std::string& out, bool exact) const {
  out += GetName();
  out += '(';
  const int n = GetParamCount();
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += ',';
    if (params[i] != nullptr) params[i]->AppendText(out, exact);
  }
  out += ')';
}

VYN_expression* VYN_distribution::Clone() const { return CloneChecked(*this); }
int VYN_distribution::Type() const { return VYN_EXPR_DISTRIBUTION; }
bool VYN_distribution::IsDeterministic() const { return false; }

void VYN_distribution::GetDistributions(VYN_expression** slot, std::vector<VYN_expression**>& found) {
  found.push_back(slot);
}

double VYN_distribution::GetCurrentProbability(double x) const {
  if (descriptor->density == nullptr) return VYN_UNDEF;
  VYN_evalParams values;
  EvaluateParams(values);
  return descriptor->density(x, values.values);
}

void VYN_distribution::GetApproximateGaussian(double& mean, double& variance) const {
  if (descriptor->approximateGaussian == nullptr) {
    mean = VYN_UNDEF;
    variance = VYN_UNDEF;
    return;
  }
  VYN_evalParams values;
  EvaluateParams(values);
  descriptor->approximateGaussian(mean, variance, values.values);
}

VYN_unknownFunction::VYN_unknownFunction(const std::string& n)
    : VYN_function(&unknownFunctionDescriptor), name(n) {}
VYN_expression* VYN_unknownFunction::Clone() const { return CloneChecked(*this); }
const char* VYN_unknownFunction::GetName() const { return name.c_str(); }
double VYN_unknownFunction::DoEvaluate() const { return VYN_UNDEF; }

// Owning pointer

VYN_expressionPtr::VYN_expressionPtr(const std::string& text, bool simplify)
    : tree(VYN_expression::Parse(text, nullptr, nullptr)) {
  if (tree != nullptr && simplify) tree->Simplify(tree);
}

VYN_expressionPtr::VYN_expressionPtr(const VYN_expressionPtr& other)
    : tree(other.tree != nullptr ? other.tree->Clone() : nullptr) {}

VYN_expressionPtr& VYN_expressionPtr::operator=(const VYN_expressionPtr& other) {
  if (&other != this) reset(other.tree != nullptr ? other.tree->Clone() : nullptr);
  return *this;
}

VYN_expressionPtr::~VYN_expressionPtr() { delete tree; }

void VYN_expressionPtr::reset(VYN_expression* t) {
  if (t == tree) return;
  delete tree;
  tree = t;
}

VYN_expression* VYN_expressionPtr::release() {
  VYN_expression* t = tree;
  tree = nullptr;
  return t;
}

// The built-in functions and distributions

namespace {

constexpr double kPi = 3.141592653589793;

// int(...) of the table: truncation toward zero to a 32-bit int; NaN and
// values outside the int range give INT_MIN, as the x86 conversion does.
int ToInt(double x) {
  if (!(x > -2147483649.0 && x < 2147483648.0)) return std::numeric_limits<int>::min();
  return static_cast<int>(x);
}

bool NonZero(double v) { return v < 0 || v > 0; }

// n! in floating point: 0 for a negative n, 1 for 0 and 1; the product
// stops once it is infinite.
double Fact(long long n) {
  if (n < 0) return 0;
  double f = 1;
  for (long long i = 2; i <= n && f != HUGE_VAL; ++i) f *= static_cast<double>(i);
  return f;
}

long long Gcd(long long a, long long b) {
  while (b != 0) {
    long long t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// |int(|x|)| in 64 bits, so that INT_MIN does not overflow.
long long AbsInt(double x) { return std::llabs(static_cast<long long>(ToInt(std::fabs(x)))); }

double sqr(double x) { return x * x; }

// The expression language's own random generator

// Built on first use. The discrete distributions take its 52-bit uniforms:
// its own 15 bits would give a success of probability below 1/32767 about
// 1/32768 of the time.
VYN_randGenPair& Generators() {
  static VYN_randGenPair generators(0);
  return generators;
}

VYN_randGen& Generator() { return Generators().Coarse(); }
VYN_fineRandGen& SuccessGenerator() { return Generators().Fine(); }

// A uniform draw kept inside (0, 1) for logarithms.
double ClampedDraw() {
  double u = VYN_GenerateRandomNumber();
  if (u <= 0) return 1e-7;
  if (u >= 1) return 0.9999999;
  return u;
}

double GenerateNormal(double mean, double sd) {
  double z = 0;
  for (int i = 0; i < 12; ++i) z += VYN_GenerateRandomNumber();
  return mean + sd * (z - 6);
}

double gammln(double x) {
  static const double cof[6] = {76.18009172947146,  -86.50532032941678,   24.01409824083091,
                                -1.231739572450155, 0.001208650973866179, -5.395239384953e-06};
  double y = x;
  double t = x + 5.5;
  t -= (x + 0.5) * std::log(t);
  double ser = 1.000000000190015;
  for (double c : cof) ser += c / ++y;
  return -t + std::log(2.5066282746310007 * ser / x);
}

double betaFunction(double a, double b) { return std::exp(gammln(a) + gammln(b) - gammln(a + b)); }

double betapdf(double x, double a, double b) {
  return std::pow(x, a - 1) * std::pow(1 - x, b - 1) / betaFunction(a, b);
}

// Plain functions

double FnAbs(const VYN_evalParams& p) { return std::fabs(p.values[0]); }
double FnAcos(const VYN_evalParams& p) { return std::atan2(std::sqrt(1 - sqr(p.values[0])), p.values[0]); }
double FnAsin(const VYN_evalParams& p) { return std::atan2(p.values[0], std::sqrt(1 - sqr(p.values[0]))); }
double FnAtan(const VYN_evalParams& p) { return std::atan2(p.values[0], 1); }
double FnAtan2(const VYN_evalParams& p) { return std::atan2(p.values[0], p.values[1]); }
double FnCos(const VYN_evalParams& p) { return std::cos(p.values[0]); }
double FnCosh(const VYN_evalParams& p) { return (std::exp(p.values[0]) + std::exp(-p.values[0])) / 2; }
double FnExp(const VYN_evalParams& p) { return std::exp(p.values[0]); }
double FnLn(const VYN_evalParams& p) { return std::log(p.values[0]); }
double FnLog(const VYN_evalParams& p) { return std::log(p.values[0]) / std::log(p.values[1]); }
double FnLog10(const VYN_evalParams& p) { return std::log10(p.values[0]); }
double FnPi(const VYN_evalParams&) { return kPi; }
double FnPow10(const VYN_evalParams& p) { return std::pow(10.0, p.values[0]); }
double FnSin(const VYN_evalParams& p) { return std::sin(p.values[0]); }
double FnSinh(const VYN_evalParams& p) { return (std::exp(p.values[0]) - std::exp(-p.values[0])) / 2; }
double FnSqr(const VYN_evalParams& p) { return sqr(p.values[0]); }
double FnSqrt(const VYN_evalParams& p) { return std::sqrt(p.values[0]); }
double FnSqrtPi(const VYN_evalParams& p) { return std::sqrt(p.values[0] * kPi); }
double FnTan(const VYN_evalParams& p) { return std::tan(p.values[0]); }
double FnTanh(const VYN_evalParams& p) { return std::tanh(p.values[0]); }

double FnAnd(const VYN_evalParams& p) {
  for (int i = 0; i < p.count; ++i) {
    if (!NonZero(p.values[i])) return 0;
  }
  return 1;
}

double FnOr(const VYN_evalParams& p) {
  for (int i = 0; i < p.count; ++i) {
    if (NonZero(p.values[i])) return 1;
  }
  return 0;
}

double FnXor(const VYN_evalParams& p) {
  int n = 0;
  for (int i = 0; i < p.count; ++i) {
    if (NonZero(p.values[i])) ++n;
  }
  return n % 2 == 1 ? 1 : 0;
}

double FnCombin(const VYN_evalParams& p) {
  const long long n = AbsInt(p.values[0]);
  const long long k = AbsInt(p.values[1]);
  return Fact(n) / (Fact(k) * Fact(n - k));
}

double FnFact(const VYN_evalParams& p) { return Fact(ToInt(p.values[0])); }

double FnFactDouble(const VYN_evalParams& p) {
  const int n = ToInt(p.values[0]);
  if (n < 0) return 0;
  double f = 1;
  for (long long i = n; i > 1 && f != HUGE_VAL; i -= 2) f *= static_cast<double>(i);
  return f;
}

double FnGCD(const VYN_evalParams& p) {
  return static_cast<double>(Gcd(AbsInt(p.values[0]), AbsInt(p.values[1])));
}

double FnLCM(const VYN_evalParams& p) {
  const long long a = AbsInt(p.values[0]);
  const long long b = AbsInt(p.values[1]);
  if (a == 0 || b == 0) return 0;
  // Both are at most 2^31, so the product fits in 64 bits.
  return static_cast<double>(a / Gcd(a, b) * b);
}

double FnIf(const VYN_evalParams& p) { return NonZero(p.values[0]) ? p.values[1] : p.values[2]; }

double FnMax(const VYN_evalParams& p) {
  double m = p.values[0];
  for (int i = 1; i < p.count; ++i) {
    if (p.values[i] > m) m = p.values[i];
  }
  return m;
}

double FnMin(const VYN_evalParams& p) {
  double m = p.values[0];
  for (int i = 1; i < p.count; ++i) {
    if (!(m <= p.values[i])) m = p.values[i];
  }
  return m;
}

double FnMultinomial(const VYN_evalParams& p) {
  long long total = 0;
  double divisor = 1;
  for (int i = 0; i < p.count; ++i) {
    const int n = ToInt(p.values[i]);
    total += n;
    divisor *= Fact(n);
  }
  return Fact(total) / divisor;
}

double FnSign(const VYN_evalParams& p) {
  if (p.values[0] > 0) return 1;
  if (p.values[0] == 0) return 0;
  return -1;
}

double FnSum(const VYN_evalParams& p) {
  double s = 0;
  for (int i = 0; i < p.count; ++i) s += p.values[i];
  return s;
}

double FnSumSq(const VYN_evalParams& p) {
  double s = 0;
  for (int i = 0; i < p.count; ++i) s += sqr(p.values[i]);
  return s;
}

double FnSwitch(const VYN_evalParams& p) {
  int i = ToInt(p.values[0]);
  if (i < 1) i = 1;
  if (i > p.count - 1) i = p.count - 1;
  return p.values[i];
}

double FnTrim(const VYN_evalParams& p) {
  if (p.values[1] > p.values[0]) return p.values[1];
  if (p.values[0] > p.values[2]) return p.values[2];
  return p.values[0];
}

// Distributions: sampler, density, mean and variance

double SampleBernoulli(const VYN_evalParams& p) { return SuccessGenerator().GetDouble() < p.values[0] ? 1 : 0; }

double DensityBernoulli(double x, const double* p) {
  if (x == 1) return p[0];
  if (x == 0) return 1 - p[0];
  return 0;
}

void GaussianBernoulli(double& mean, double& variance, const double* p) {
  mean = p[0];
  variance = p[0] * (1 - p[0]);
}

// Cheng's algorithm BA: exact for every a, b > 0, a few draws on average.
// The bound on the rounds only matters for the 15-bit uniforms at extreme
// parameters; the last candidate is then taken.
double SampleBeta(const VYN_evalParams& p) {
  const double a = p.values[0];
  const double b = p.values[1];
  if (!(a > 0) || !(b > 0) || a == HUGE_VAL || b == HUGE_VAL) return std::nan("");
  const double alpha = a + b;
  const double m = std::min(a, b);
  const double beta = m <= 1 ? 1 / m : std::sqrt((alpha - 2) / (2 * a * b - alpha));
  const double gamma = a + 1 / beta;
  double x = a / alpha;
  for (int round = 0; round < 1000; ++round) {
    const double u1 = ClampedDraw();
    const double u2 = ClampedDraw();
    const double v = beta * std::log(u1 / (1 - u1));
    // w = a e^v, kept in logarithms so that it cannot overflow.
    const double logW = std::log(a) + v;
    const double logBW = logW > std::log(b) ? logW + std::log1p(b * std::exp(-logW))
                                            : std::log(b) + std::log1p(std::exp(logW - std::log(b)));
    x = std::exp(logW - logBW);
    if (alpha * (std::log(alpha) - logBW) + gamma * v - std::log(4.0) >= std::log(u1 * u1 * u2)) break;
  }
  return x;
}

double DensityBeta(double x, const double* p) {
  const double a = p[0];
  const double b = p[1];
  if (!(x >= 0 && x <= 1)) return 0;
  const double f = betapdf(x, a, b);
  // Scaled to 1 at the mode where the mode is a finite maximum inside [0, 1].
  const double mode = (a - 1) / (a + b - 2);
  if (a >= 1 && b >= 1 && mode >= 0 && mode <= 1) {
    const double top = betapdf(mode, a, b);
    if (top > 0 && top != HUGE_VAL) return f / top;
  }
  return f;
}

void GaussianBeta(double& mean, double& variance, const double* p) {
  const double s = p[0] + p[1];
  mean = p[0] / s;
  variance = p[0] * p[1] / (s * s * (s + 1));
}

// The number of trials the sampler makes: one per step of a counter that
// starts at n and falls by 1 while it is above 0.
double BinomialTrials(double n) { return n > 0 ? std::ceil(n) : 0; }

// Beyond this many trials the count comes from the normal approximation,
// so that a huge n cannot keep the sampler busy for hours.
constexpr double kMaxBinomialTrials = 16777216.0;

double SampleBinomial(const VYN_evalParams& p) {
  const double n = p.values[0];
  const double prob = p.values[1];
  if (!std::isfinite(n)) return std::nan("");
  const double trials = BinomialTrials(n);
  if (trials > kMaxBinomialTrials) {
    const double q = std::min(1.0, std::max(0.0, prob));
    const double k = std::round(GenerateNormal(trials * q, std::sqrt(trials * q * (1 - q))));
    return std::min(trials, std::max(0.0, k));
  }
  double count = 0;
  VYN_fineRandGen& fine = SuccessGenerator();
  for (double c = n; c > 0; c -= 1) {
    if (fine.GetDouble() < prob) count += 1;
  }
  return count;
}

// The probability of x successes in the sampler's trials.
double DensityBinomial(double x, const double* p) {
  const double trials = BinomialTrials(p[0]);
  const double prob = p[1];
  if (!std::isfinite(trials) || x < 0 || x > trials || x != std::floor(x)) return 0;
  if (prob <= 0) return x == 0 ? 1 : 0;
  if (prob >= 1) return x == trials ? 1 : 0;
  const double logC = std::lgamma(trials + 1) - std::lgamma(x + 1) - std::lgamma(trials - x + 1);
  return std::exp(logC + x * std::log(prob) + (trials - x) * std::log1p(-prob));
}

void GaussianBinomial(double& mean, double& variance, const double* p) {
  mean = p[0] * p[1];
  variance = p[0] * p[1] * (1 - p[1]);
}

double SampleExponential(const VYN_evalParams& p) { return -std::log(ClampedDraw()) / p.values[0]; }

double DensityExponential(double x, const double* p) { return x >= 0 ? std::exp(-p[0] * x) : 0; }

void GaussianExponential(double& mean, double& variance, const double* p) {
  mean = 1 / p[0];
  variance = 1 / (p[0] * p[0]);
}

double LognormalPdf(double x, double mu, double sigma) {
  return std::exp(-sqr(std::log(x) - mu) / (2 * sigma * sigma)) / (x * sigma * std::sqrt(2 * kPi));
}

double SampleLognormal(const VYN_evalParams& p) { return std::exp(GenerateNormal(p.values[0], p.values[1])); }

double DensityLognormal(double x, const double* p) {
  if (!(x > 0)) return 0;
  const double mode = std::exp(p[0] - p[1] * p[1]);
  const double top = LognormalPdf(mode, p[0], p[1]);
  const double f = LognormalPdf(x, p[0], p[1]);
  return top > 0 && top != HUGE_VAL ? f / top : f;
}

void GaussianLognormal(double& mean, double& variance, const double* p) {
  const double s2 = p[1] * p[1];
  mean = std::exp(p[0] + s2 / 2);
  variance = (std::exp(s2) - 1) * std::exp(2 * p[0] + s2);
}

double SampleNormal(const VYN_evalParams& p) { return GenerateNormal(p.values[0], p.values[1]); }

double DensityNormal(double x, const double* p) {
  return std::exp(-sqr(x - p[0]) / (2 * p[1] * p[1])) / (p[1] * std::sqrt(2 * kPi));
}

void GaussianNormal(double& mean, double& variance, const double* p) {
  mean = p[0];
  variance = p[1] * p[1];
}

double SampleTriangular(const VYN_evalParams& p) {
  const double lo = p.values[0];
  const double mode = p.values[1];
  const double hi = p.values[2];
  const double u = VYN_GenerateRandomNumber();
  const double f = (mode - lo) / (hi - lo);
  if (u <= f) return lo + std::sqrt(u * (mode - lo) * (hi - lo));
  return hi - std::sqrt((1 - u) * (hi - lo) * (hi - mode));
}

// Minimum p1, mode p2, maximum p3; 1 at the mode, 0 outside.
double DensityTriangular(double x, const double* p) {
  const double lo = p[0];
  const double mode = p[1];
  const double hi = p[2];
  if (!(x >= lo && x <= hi)) return 0;
  if (x == mode) return 1;
  if (x < mode) return (x - lo) / (mode - lo);
  return (hi - x) / (hi - mode);
}

void GaussianTriangular(double& mean, double& variance, const double* p) {
  mean = (p[0] + p[1] + p[2]) / 3;
  variance = (p[0] * p[0] + p[1] * p[1] + p[2] * p[2] - p[0] * p[1] - p[0] * p[2] - p[1] * p[2]) / 18;
}

double SampleUniform(const VYN_evalParams& p) {
  return p.values[0] + VYN_GenerateRandomNumber() * (p.values[1] - p.values[0]);
}

double DensityUniform(double x, const double* p) { return x >= p[0] && x <= p[1] ? 1 / (p[1] - p[0]) : 0; }

void GaussianUniform(double& mean, double& variance, const double* p) {
  mean = (p[0] + p[1]) / 2;
  variance = sqr(p[1] - p[0]) / 12;
}

double WeibullPdf(double x, double lambda, double k) {
  return (k / lambda) * std::pow(x / lambda, k - 1) * std::exp(-std::pow(x / lambda, k));
}

double SampleWeibull(const VYN_evalParams& p) {
  return p.values[0] * std::pow(-std::log(ClampedDraw()), 1 / p.values[1]);
}

double DensityWeibull(double x, const double* p) {
  const double lambda = p[0];
  const double k = p[1];
  if (!(x >= 0)) return 0;
  const double f = WeibullPdf(x, lambda, k);
  // For k < 1 the density has no finite maximum: the plain density.
  if (k >= 1) {
    const double top = WeibullPdf(lambda * std::pow((k - 1) / k, 1 / k), lambda, k);
    if (top > 0 && top != HUGE_VAL) return f / top;
  }
  return f;
}

void GaussianWeibull(double& mean, double& variance, const double* p) {
  mean = p[0] * std::exp(gammln(1 + 1 / p[1]));
  variance = p[0] * p[0] * std::exp(gammln(1 + 2 / p[1])) - mean * mean;
}

}  // namespace

const FunctionDescriptor FunctionDescriptors[] = {
    {"Abs", 1, FnAbs, nullptr, nullptr},
    {"Acos", 1, FnAcos, nullptr, nullptr},
    {"And", -2, FnAnd, nullptr, nullptr},
    {"Asin", 1, FnAsin, nullptr, nullptr},
    {"Atan", 1, FnAtan, nullptr, nullptr},
    {"Atan2", 2, FnAtan2, nullptr, nullptr},
    {"Bernoulli", 1, SampleBernoulli, DensityBernoulli, GaussianBernoulli},
    {"Beta", 2, SampleBeta, DensityBeta, GaussianBeta},
    {"Binomial", 2, SampleBinomial, DensityBinomial, GaussianBinomial},
    {"Combin", 2, FnCombin, nullptr, nullptr},
    {"Cos", 1, FnCos, nullptr, nullptr},
    {"Cosh", 1, FnCosh, nullptr, nullptr},
    {"Exp", 1, FnExp, nullptr, nullptr},
    {"Exponential", 1, SampleExponential, DensityExponential, GaussianExponential},
    {"Fact", 1, FnFact, nullptr, nullptr},
    {"FactDouble", 1, FnFactDouble, nullptr, nullptr},
    {"GCD", 2, FnGCD, nullptr, nullptr},
    {"If", 3, FnIf, nullptr, nullptr},
    {"LCM", 2, FnLCM, nullptr, nullptr},
    {"Ln", 1, FnLn, nullptr, nullptr},
    {"Log", 2, FnLog, nullptr, nullptr},
    {"Log10", 1, FnLog10, nullptr, nullptr},
    {"Lognormal", 2, SampleLognormal, DensityLognormal, GaussianLognormal},
    {"Max", -2, FnMax, nullptr, nullptr},
    {"Min", -2, FnMin, nullptr, nullptr},
    {"Multinomial", -2, FnMultinomial, nullptr, nullptr},
    {"Normal", 2, SampleNormal, DensityNormal, GaussianNormal},
    {"Or", -2, FnOr, nullptr, nullptr},
    {"Pi", 0, FnPi, nullptr, nullptr},
    {"Pow10", 1, FnPow10, nullptr, nullptr},
    {"Sign", 1, FnSign, nullptr, nullptr},
    {"Sin", 1, FnSin, nullptr, nullptr},
    {"Sinh", 1, FnSinh, nullptr, nullptr},
    {"Sqr", 1, FnSqr, nullptr, nullptr},
    {"Sqrt", 1, FnSqrt, nullptr, nullptr},
    {"SqrtPi", 1, FnSqrtPi, nullptr, nullptr},
    {"Sum", -2, FnSum, nullptr, nullptr},
    {"SumSq", -2, FnSumSq, nullptr, nullptr},
    {"Switch", -3, FnSwitch, nullptr, nullptr},
    {"Tan", 1, FnTan, nullptr, nullptr},
    {"Tanh", 1, FnTanh, nullptr, nullptr},
    {"Triangular", 3, SampleTriangular, DensityTriangular, GaussianTriangular},
    {"Trim", 3, FnTrim, nullptr, nullptr},
    {"Uniform", 2, SampleUniform, DensityUniform, GaussianUniform},
    {"Weibull", 2, SampleWeibull, DensityWeibull, GaussianWeibull},
    {"Xor", -2, FnXor, nullptr, nullptr},
};

const int FunctionDescriptorCount =
    static_cast<int>(sizeof FunctionDescriptors / sizeof FunctionDescriptors[0]);

const FunctionDescriptor unknownFunctionDescriptor = {nullptr, -VYN_MAX_FUNCTION_PARAMS, nullptr, nullptr,
                                                      nullptr};

namespace {

// Pairs of routines that undo each other: entries 2k and 2k+1.
using Routine = double (*)(const VYN_evalParams&);
const Routine unaryInverses[] = {FnSin, FnAsin, FnCos, FnAcos, FnTan,   FnAtan,
                                 FnExp, FnLn,   FnSqr, FnSqrt, FnPow10, FnLog10};

// The row whose routine is r; null when none is.
const FunctionDescriptor* RowOf(Routine r) {
  for (int i = 0; i < FunctionDescriptorCount; ++i) {
    if (FunctionDescriptors[i].evaluate == r) return &FunctionDescriptors[i];
  }
  return nullptr;
}

// The row of the inverse of a one-parameter function; null when it has none.
const FunctionDescriptor* InverseRow(const FunctionDescriptor* d) {
  if (d->paramCount != 1) return nullptr;
  const int n = static_cast<int>(sizeof unaryInverses / sizeof unaryInverses[0]);
  for (int i = 0; i < n; ++i) {
    if (unaryInverses[i] == d->evaluate) return RowOf(unaryInverses[i ^ 1]);
  }
  return nullptr;
}

}  // namespace

void VYN_SeedExpressionGenerator(int seed) {
  Generators().Init(seed);
}

double VYN_GenerateRandomNumber() { return Generator().GetDouble(); }

namespace {

// The row of the function named `name` (case ignored), or null.
const FunctionDescriptor* FindFunctionDescriptor(const char* name) {
  if (name == nullptr) return nullptr;
  int lo = 0;
  int hi = FunctionDescriptorCount - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = strcasecmp(name, FunctionDescriptors[mid].name);
    if (c == 0) return &FunctionDescriptors[mid];
    if (c < 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return nullptr;
}

}  // namespace

VYN_function* VYN_function::Create(const char* name) {
  const FunctionDescriptor* d = FindFunctionDescriptor(name);
  if (d == nullptr) return nullptr;
  if (d->density != nullptr) return new (std::nothrow) VYN_distribution(d);
  return new (std::nothrow) VYN_function(d);
}

bool VYN_function::IsFunctionName(const char* name) { return FindFunctionDescriptor(name) != nullptr; }

bool VYN_function::Transform(const std::string& var, VYN_expression*& lhs, VYN_expression*& rhs) {
  if (Type() != VYN_EXPR_FUNCTION) return false;
  if (InverseRow(descriptor) == nullptr && descriptor->evaluate != FnLog) return false;
  // The first of the two parameters a step can undo that holds var.
  for (int i = 0; i < 2; ++i) {
    if (params[i] != nullptr && params[i]->Count(var) > 0) return TransformOperand(i, lhs, rhs);
  }
  return false;
}

bool VYN_function::TransformOperand(int child, VYN_expression*& lhs, VYN_expression*& rhs) {
  if (Type() != VYN_EXPR_FUNCTION) return false;
  const FunctionDescriptor* inverse = InverseRow(descriptor);
  if (inverse != nullptr) {
    // f(x) = R: x = f^-1(R).
    if (child != 0 || params[0] == nullptr) return false;
    TransformSide start(sign);
    std::unique_ptr<VYN_function> side(new (std::nothrow) VYN_function(inverse));
    if (!start.Ok() || side == nullptr) return LackedMemory();
    side->SetParam(0, start.Take(rhs));
    lhs = ReleaseParam(0);
    rhs = side.release();
    delete this;
    return true;
  }
  if (descriptor->evaluate != FnLog || params[0] == nullptr || params[1] == nullptr) return false;
  if (child != 0 && child != 1) return false;
  // Log(x, base) = R: x = base ^ R, base = x ^ (1 / R).
  const bool inValue = child == 0;
  TransformSide start(sign);
  std::unique_ptr<VYN_binaryOperator> side(NewOperator<VYN_operatorExp>());
  std::unique_ptr<VYN_binaryOperator> inverseR(inValue ? nullptr : NewOperator<VYN_operatorDivide>());
  std::unique_ptr<VYN_constant> one(inValue ? nullptr : new (std::nothrow) VYN_constant(1.0));
  if (!start.Ok() || side == nullptr || (!inValue && (inverseR == nullptr || one == nullptr))) return LackedMemory();
  if (inValue) {
    side->LeftSlot() = ReleaseParam(1);
    side->RightSlot() = start.Take(rhs);
    lhs = ReleaseParam(0);
  } else {
    inverseR->LeftSlot() = one.release();
    inverseR->RightSlot() = start.Take(rhs);
    side->LeftSlot() = ReleaseParam(0);
    side->RightSlot() = inverseR.release();
    lhs = ReleaseParam(1);
  }
  rhs = side.release();
  delete this;
  return true;
}

bool VYN_expression::TakeTransformLack() {
  const bool lacked = transformLacked;
  transformLacked = false;
  return lacked;
}
