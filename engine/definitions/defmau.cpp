/*
 * Defines a multi-attribute utility node. It has a weights matrix with one dimension per decision
 * parent (sized by its choices) and, last, one dimension holding a weight per utility parent.
 * Beside it is an optional matrix of expressions shaped by the decision parents alone. Rebuild
 * derives the shape from the network's normal parents and drops arcs from parents it cannot place.
 * AddParent, RemoveParent and the Daddy calls then keep both matrices in step by building an index
 * map of the expression cells and reshaping through Consolidate. Expressions may name only utility
 * or MAU nodes that are neither this node nor its descendants, and installing them rewrites the
 * utility arcs to match the names used.
 */
#include "definitions/defmau.h"

#include "equations/expression.h"
#include "equations/exprparse.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/memoryguard.h"
#include "network/refusal.h"
#include "network/network.h"
#include "network/node.h"

#include <algorithm>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Phrases passed to VYN_GuardedDefinition to describe the operation being guarded.
const char* const kSetWeights = "set the weights of";
const char* const kSetExpressions = "set the expressions of";
// What new expressions change: the definition, the arcs from the nodes they
// name, and what those arcs' steps change.
constexpr int kExpressionParts = VYN_KEEP_DEFINITION | VYN_KEEP_ARCS | VYN_KEEP_NESTED;

// The kinds that may be utility parents: utility tables and MAU nodes.
bool IsUtilityKind(int type) { return type == VYN_TABLE || type == VYN_MAU; }

// An expression holds a distribution when it is not deterministic.
bool ContainsDistributions(const VYN_expression& expression) {
  return !expression.IsDeterministic();
}

// Returns an empty string for a missing network, node or identifier, so callers can always build a
// std::string from the result.
const char* IdOf(VYN_network* network, int node) {
  const VYN_node* n = network != nullptr ? network->GetNode(node) : nullptr;
  return n != nullptr && n->GetId() != nullptr ? n->GetId() : "";
}

// Splits handles into the decision parents and the others, keeping the order.
void SplitParents(VYN_network* network, const VYN_intArray& handles, VYN_intArray& decisions,
                  VYN_intArray& others) {
  for (int i = 0; i < handles.NumItems(); ++i) {
    int h = handles.Subscript(i);
    const VYN_node* n = network->GetNode(h);
    // A decision parent is one whose definition is a VYN_LIST; a node without a definition counts
    // as an other.
    bool decision =
        n != nullptr && n->Definition() != nullptr && n->Definition()->GetType() == VYN_LIST;
    (decision ? decisions : others).Add(h);
  }
}

// For each handle of second, its position in first.
void OrderParents(const VYN_intArray& first, const VYN_intArray& second, VYN_intArray& out) {
  // Each handle's old index: first {A, B, C} and second {C, A, B} give {2, 0, 1}.
  for (int i = 0; i < second.NumItems(); ++i) out.Add(first.FindPosition(second.Subscript(i)));
}

// The identifiers a MAU node's expressions may use: every node, in handle
// order, of a utility kind that is neither the node nor one of its
// descendants.
class MauVarValidator {
 public:
  MauVarValidator(VYN_network* net, int nodeHandle) : network(net), handle(nodeHandle) {
    if (network == nullptr) return;
    VYN_intArray descendants;
    network->GetDescendants(handle, descendants);
    for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
      // The node itself and everything below it are skipped, which keeps expressions from naming a
      // node whose value depends on this one.
      if (h == handle || descendants.IsInList(h)) continue;
      const VYN_node* n = network->GetNode(h);
      if (n == nullptr || n->Definition() == nullptr || !IsUtilityKind(n->Definition()->GetType()))
        continue;
      allowed.insert(IdOf(network, h));
    }
  }

  // True for an allowed name; otherwise the reason.
  bool Check(const std::string& name, std::string& reason) const {
    // A refused name gets a reason that tells a self-reference, a node of the wrong kind or place,
    // and an unknown name apart.
    if (allowed.count(name) > 0) return true;
    int found = network != nullptr ? network->FindNode(name.c_str()) : VYN_NOT_FOUND;
    if (found >= 0 && found == handle) {
      reason = "self-references not allowed";
    } else if (found >= 0) {
      reason = "only non-descendant utility/ALU/MAU nodes are allowed";
    } else {
      reason = "unknown identifier";
    }
    return false;
  }

 private:
  VYN_network* network;
  int handle;
  std::set<std::string> allowed;
};

// The parser of MAU expressions: only allowed identifiers, no distributions.
class MauExprParser : public VYN_expressionParser {
 public:
  explicit MauExprParser(const MauVarValidator& v) : validator(v) {}

  bool IsValidVariable(const std::string& name, std::string& reason) override {
    return validator.Check(name, reason);
  }

  VYN_expression* TranslateFunction(VYN_function* fn, std::string& reason) override {
    // Functions other than distributions pass through unchanged. A distribution is deleted here
    // and answered with null and a reason.
    if (fn == nullptr || fn->Type() != VYN_EXPR_DISTRIBUTION) return fn;
    reason = std::string("Function '") + fn->GetName() +
             "' is a distribution - not allowed in MAU expressions";
    delete fn;
    return nullptr;
  }

 private:
  const MauVarValidator& validator;
};

// Collects the identifiers of expressions (ordered, unique) and, with a
// validator, keeps the reason of the first identifier it refuses.
class MauVarVisitor : public VYN_variableVisitor {
 public:
  explicit MauVarVisitor(const MauVarValidator* v) : validator(v) {}

  void Visit(VYN_variable& variable) override {
    // Only the first refusal is kept, but names are collected from every variable, so the set is
    // complete even after an error.
    if (validator != nullptr && error.empty()) validator->Check(variable.GetName(), error);
    names.insert(variable.GetName());
  }

  std::string error;
  std::set<std::string> names;

 private:
  const MauVarValidator* validator;
};

// The identifiers an expression names, without `without`, in identifier
// order.
std::vector<std::string> OtherNames(const VYN_expression& expression, const std::string& without) {
  // What an expression becomes when one parent goes: a+b+c without b gives the names a and c,
  // which RemoveParent sums anew.
  std::vector<std::string> names;
  expression.AppendVariables(names);
  names.erase(std::remove(names.begin(), names.end(), without), names.end());
  std::sort(names.begin(), names.end());
  return names;
}

// Item-by-item equality of two size lists, used to compare matrix shapes.
bool SameSizes(const VYN_intArray& a, const VYN_intArray& b) {
  if (a.NumItems() != b.NumItems()) return false;
  for (int i = 0; i < a.NumItems(); ++i) {
    if (a.Subscript(i) != b.Subscript(i)) return false;
  }
  return true;
}

// The sizes of a matrix's dimensions as items.
void SizesOf(const VYN_Dmatrix& m, VYN_intArray& out) {
  for (int d = 0; d < m.GetNumberOfDimensions(); ++d) out.Add(m.GetSizeOfDimension(d));
}

}  // namespace

// New expression cells default to the constant 0.
VYN_expression* VYN_EmatrixPolicy::CreateDefault() { return VYN_constant::Make(0.0); }

VYN_mau::VYN_mau(int nodeHandle, VYN_network* net)
    : VYN_nodeDefinition(nodeHandle, net), expressions(nullptr), placeless(-1) {
  // Ready is set before Rebuild because RemoveParent, which answers Rebuild's arc removals,
  // returns early on a definition that is not ready.
  SetFlag(VYN_OBJECT_READY);
  // Not ready when it could not be made for lack of memory.
  if (Rebuild() == VYN_OUT_OF_MEMORY) ClearFlag(VYN_OBJECT_READY);
}

// A copy of a MAU is taken quietly: the source may belong to a network that
// is being copied, which must not hear of it or lose arcs.
VYN_mau::VYN_mau(VYN_nodeDefinition& source)
    : VYN_nodeDefinition(source), expressions(nullptr), placeless(-1) {
  // Set first for the same reason as in the other constructor, since TakeOver may run Rebuild.
  SetFlag(VYN_OBJECT_READY);
  VYN_mau* other = dynamic_cast<VYN_mau*>(&source);
  if (other == nullptr || !other->IsReady()) {
    FinishCopy(TakeOver(source));
    return;
  }
  // Weights are copied first. Expressions are copied only when the source has them, into a fresh
  // matrix that is installed only on success.
  int res = weights = other->weights;
  if (res != VYN_NO_ERROR || other->expressions == nullptr) {
    FinishCopy(res);
    return;
  }
  std::unique_ptr<VYN_expressionMatrix> copy(new (std::nothrow) VYN_expressionMatrix);
  res = copy != nullptr ? (*copy = *other->expressions) : VYN_OUT_OF_MEMORY;
  if (res == VYN_NO_ERROR) expressions = copy.release();
  FinishCopy(res);
}

VYN_mau::~VYN_mau() { DeleteExpressions(); }

void VYN_mau::CleanUp(int deep) {
  if (deep != 0) weights.CleanUp();
  DeleteExpressions();
  CheckReadiness(0);
}

// Always ready, whatever the weights or expressions hold.
void VYN_mau::CheckReadiness(int) { SetFlag(VYN_OBJECT_READY); }

int VYN_mau::GetType() const { return VYN_MAU; }
const char* VYN_mau::GetTypeName() const { return "MAU"; }

void VYN_mau::DeleteExpressions() {
  delete expressions;
  expressions = nullptr;
}

// Shape

void VYN_mau::GetDecisionParentsHelper(VYN_intArray& result, bool decisions) const {
  // Without a network result is left as passed in.
  if (network == nullptr) return;
  VYN_intArray decisionList;
  VYN_intArray others;
  SplitParents(network, network->GetParents(handle, VYN_ARC_NORMAL), decisionList, others);
  const VYN_intArray& chosen = decisions ? decisionList : others;
  for (int i = 0; i < chosen.NumItems(); ++i) result.Add(chosen.Subscript(i));
}

// One dimension per decision parent, sized by its outcome count, in parent order. With no decision
// parent the shape is [1], a single expression. Utility parents never add a dimension here.
int VYN_mau::ExpressionShape(VYN_intArray& sizes) const {
  VYN_intArray decisions;
  GetDecisionParentsHelper(decisions, true);
  for (int i = 0; i < decisions.NumItems(); ++i) {
    int res = sizes.Add(OutcomeCountOf(decisions.Subscript(i)));
    if (res != VYN_NO_ERROR) return res;
  }
  return decisions.NumItems() == 0 ? sizes.Add(1) : VYN_NO_ERROR;
}

// The expected weights are the decisions' sizes and then the number of utility parents. Decisions
// of 3 and 2 choices with 4 utility parents give [3, 2, 4]; with no parents the weights must have
// no dimensions.
bool VYN_mau::ShapeFits() const {
  VYN_intArray expected;
  VYN_intArray others;
  GetDecisionParentsHelper(others, false);
  VYN_intArray decisions;
  GetDecisionParentsHelper(decisions, true);
  for (int i = 0; i < decisions.NumItems(); ++i)
    expected.Add(OutcomeCountOf(decisions.Subscript(i)));
  if (others.NumItems() > 0) expected.Add(others.NumItems());
  VYN_intArray actual;
  SizesOf(weights, actual);
  if (!SameSizes(expected, actual)) return false;
  // With no expressions, only the weights need to match.
  if (expressions == nullptr) return true;
  VYN_intArray shape;
  ExpressionShape(shape);
  return SameSizes(shape, expressions->GetDimensions());
}

int VYN_mau::ReshapeExpressions(const VYN_Dmatrix& map) {
  // The map's entries name old cells; Consolidate builds the new cells from them.
  if (expressions == nullptr) return VYN_NO_ERROR;
  return expressions->Consolidate(map);
}

template <class Make>
int VYN_mau::RebuildExpressions(Make make) {
  // Any null result for a non-null expression counts as a lack of memory.
  if (expressions == nullptr) return VYN_NO_ERROR;
  const int count = expressions->GetSize();
  std::vector<VYN_expression*> made;
  try {
    made.assign(static_cast<size_t>(count), nullptr);
  } catch (const std::bad_alloc&) {
    return VYN_OUT_OF_MEMORY;
  }
  // Built aside: a failure leaves every expression as it was. A maker that
  // keeps an expression answers the expression itself.
  for (int i = 0; i < count; ++i) {
    VYN_expression* old = expressions->GetElement(i);
    made[static_cast<size_t>(i)] = old != nullptr ? make(*old) : nullptr;
    // Only made expressions are deleted. An entry equal to the old expression is still the
    // matrix's own.
    if (old != nullptr && made[static_cast<size_t>(i)] == nullptr) {
      for (int j = 0; j < i; ++j) {
        if (made[static_cast<size_t>(j)] != expressions->GetElement(j))
          delete made[static_cast<size_t>(j)];
      }
      return VYN_OUT_OF_MEMORY;
    }
  }
  for (int i = 0; i < count; ++i) {
    VYN_expression* fresh = made[static_cast<size_t>(i)];
    // Kept expressions are skipped, so no cell is set to the expression it already holds.
    if (fresh != nullptr && fresh != expressions->GetElement(i)) expressions->SetElement(i, fresh);
  }
  return VYN_NO_ERROR;
}

// Rebuild

int VYN_mau::Rebuild() {
  // Starts from nothing: any weights and expressions set before are lost.
  weights.CleanUp();
  DeleteExpressions();
  if (network == nullptr) return VYN_NO_ERROR;

  // A parent this definition cannot take would leave the later parents
  // without their place (in expression mode their utilities would go to the
  // wrong identifiers), so its arc goes; RemoveParent knows it has no place.
  const VYN_intArray parents(network->GetParents(handle, VYN_ARC_NORMAL));
  for (int i = 0; i < parents.NumItems(); ++i) {
    int parent = parents.Subscript(i);
    int type = TypeOf(parent);
    // A decision parent needs at least one choice; any other parent must be of a utility kind.
    bool takes = type == VYN_LIST ? OutcomeCountOf(parent) >= 1 : IsUtilityKind(type);
    if (takes) continue;
    // Marks the parent so that RemoveParent, reached through the arc removal, skips it.
    placeless = parent;
    RemoveRefusedParent(parent, VYN_OUT_OF_RANGE);
    // Reset, so that a later RemoveParent for this handle is handled normally.
    placeless = -1;
  }

  // What adding the parents one by one gives: the decisions' dimensions and
  // one weight per utility parent, every weight 1.0.
  VYN_intArray sizes;
  VYN_intArray decisions;
  VYN_intArray others;
  GetDecisionParentsHelper(decisions, true);
  GetDecisionParentsHelper(others, false);
  for (int i = 0; i < decisions.NumItems(); ++i) sizes.Add(OutcomeCountOf(decisions.Subscript(i)));
  if (others.NumItems() > 0) sizes.Add(others.NumItems());
  // With no placeable parent the weights stay without dimensions.
  if (sizes.NumItems() == 0) return VYN_NO_ERROR;
  int res = weights.Setup(sizes);
  if (res != VYN_NO_ERROR) return res;
  // Decisions of 2 and 3 choices with 2 utility parents give a 2×3×2 matrix of 1.0.
  weights.FillWith(1.0);
  return VYN_NO_ERROR;
}

int VYN_mau::ReCreateFromNetworkStructure() { return Rebuild(); }

// Parents

// The expressions are reshaped before the weights: both steps check their
// arguments first, so only a failed allocation can leave the two apart, and
// the value's computation refuses such a definition.
int VYN_mau::AddParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  // ParentPosition's negative code is passed back as the result.
  int pos = ParentPosition(parent);
  if (pos < 0) return pos;
  int type = TypeOf(parent);

  if (type == VYN_LIST) {
    int count = OutcomeCountOf(parent);
    // A decision with no choices has no dimension to add.
    if (count < 1) return VYN_OUT_OF_RANGE;
    VYN_intArray decisions;
    GetDecisionParentsHelper(decisions, true);
    // The parent's rank among the network's decision parents, which is where its dimension goes.
    int p = decisions.FindPosition(parent);
    // A rank past the weights' dimension count cannot be placed.
    if (p > weights.GetNumberOfDimensions()) return VYN_OUT_OF_RANGE;
    if (expressions != nullptr) {
      VYN_Dmatrix map;
      int res = VYN_NO_ERROR;
      if (decisions.NumItems() == 1) {
        // The single cell of [1] goes to every outcome.
        res = map.Setup(&count, 1);
        if (res == VYN_NO_ERROR) map.FillWith(0.0);
      } else {
        // Every existing cell keeps its index, and the new dimension repeats it. With [2] cells
        // {0, 1} and a new dimension of 3, each outcome gets copies of both expressions.
        res = expressions->BuildIndexMap(map);
        if (res == VYN_NO_ERROR) res = map.InsertDimension(p, count);
      }
      if (res == VYN_NO_ERROR) res = ReshapeExpressions(map);
      if (res != VYN_NO_ERROR) return res;
    }
    int res = weights.InsertDimension(p, count);
    if (res != VYN_NO_ERROR) return res;
    // When the decision is the only dimension, it is filled with 1.0, as Rebuild would do.
    if (weights.GetNumberOfDimensions() == 1) weights.FillWith(1.0);
    CheckReadiness(0);
    return VYN_NO_ERROR;
  }

  if (!IsUtilityKind(type)) return VYN_OUT_OF_RANGE;
  VYN_intArray others;
  GetDecisionParentsHelper(others, false);
  int p = others.FindPosition(parent);
  int last = weights.GetNumberOfDimensions() - 1;
  // The rank must not exceed the size of the last dimension. With a single utility parent that
  // dimension does not exist yet, so no test is made.
  if (others.NumItems() > 1 && (last < 0 || p > weights.GetSizeOfDimension(last))) {
    return VYN_OUT_OF_RANGE;
  }
  const std::string id = IdOf(network, parent);
  // Each expression gains the new identifier through Append. The copies are built aside, so a
  // failure keeps the old expressions.
  int res = RebuildExpressions([&id](const VYN_expression& e) -> VYN_expression* {
    VYN_expression* copy = e.Clone();
    if (copy == nullptr) return nullptr;
    VYN_expression* sum = copy->Append(id);
    if (sum == nullptr) delete copy;
    return sum;
  });
  if (res != VYN_NO_ERROR) return res;
  // The first utility parent creates a last dimension of size 1 and refills every weight with 1.0.
  // Later ones widen that dimension and put 1.0 at the parent's rank: [2, 3] with a new parent at
  // rank 1 becomes [2, 4].
  if (others.NumItems() == 1) {
    res = weights.AddDimension(1);
    if (res != VYN_NO_ERROR) return res;
    weights.FillWith(1.0);
  } else {
    res = weights.IncreaseDimensionSize(last);
    if (res == VYN_NO_ERROR) res = weights.ShiftDataUpwards(last, p, 1.0);
    if (res != VYN_NO_ERROR) return res;
  }
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_mau::RemoveParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  // The handle Rebuild is dropping had no place in the matrices, so there is nothing to remove.
  if (parent == placeless) return VYN_NO_ERROR;
  int pos = ParentPosition(parent);
  if (pos < 0) return pos;

  if (TypeOf(parent) == VYN_LIST) {
    VYN_intArray decisions;
    GetDecisionParentsHelper(decisions, true);
    int p = decisions.FindPosition(parent);
    if (expressions != nullptr) {
      VYN_Dmatrix map;
      int res = VYN_NO_ERROR;
      if (decisions.NumItems() == 1) {
        // [1] holding the expression of the decision's first outcome.
        res = map.SetupSingleZero();
      } else {
        res = expressions->BuildIndexMap(map);
        if (res == VYN_NO_ERROR) res = map.RemoveDimension(p, 0);
      }
      if (res == VYN_NO_ERROR) res = ReshapeExpressions(map);
      if (res != VYN_NO_ERROR) return res;
    }
    // The 0 keeps the slice of the first outcome, matching what the map kept for the expressions.
    int res = weights.RemoveDimension(p, 0);
    if (res != VYN_NO_ERROR) return res;
    // The kept cells may no longer name some utility parents; the arcs of those parents are
    // removed.
    AfterExpressionMatrixShrink();
    CheckReadiness(0);
    return VYN_NO_ERROR;
  }

  VYN_intArray others;
  GetDecisionParentsHelper(others, false);
  int p = others.FindPosition(parent);
  int last = weights.GetNumberOfDimensions() - 1;
  // A utility parent with no weights dimension has no slot to remove.
  if (last < 0) return VYN_OUT_OF_RANGE;
  const std::string id = IdOf(network, parent);
  int res = RebuildExpressions([&id](const VYN_expression& e) -> VYN_expression* {
    // Expressions that do not name the parent are kept as they are. The others become the sum of
    // their remaining identifiers, so a+b+c without b becomes the sum of a and c.
    if (e.Count(id) == 0) return const_cast<VYN_expression*>(&e);
    return VYN_expression::Sum(OtherNames(e, id));
  });
  if (res != VYN_NO_ERROR) return res;
  // The last utility parent takes the whole last dimension with it. Otherwise its slot is shifted
  // out and the dimension shrinks by one.
  if (others.NumItems() == 1) {
    res = weights.RemoveDimension(last, 0);
  } else {
    res = weights.ShiftDataDownwards(last, p);
    if (res == VYN_NO_ERROR) res = weights.DecreaseDimensionSize(last);
  }
  if (res != VYN_NO_ERROR) return res;
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

template <class Edit>
int VYN_mau::EditDecisionDimension(int parent, Edit edit) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  // Only decision parents shape the matrices; other kinds and unknown parents are accepted with no
  // change.
  if (TypeOf(parent) != VYN_LIST) return VYN_NO_ERROR;
  VYN_intArray decisions;
  GetDecisionParentsHelper(decisions, true);
  int p = decisions.FindPosition(parent);
  if (p < 0) return VYN_NO_ERROR;
  if (expressions != nullptr) {
    // New cells name cell 0: they take copies of the first expression.
    VYN_Dmatrix map;
    int res = expressions->BuildIndexMap(map);
    // The same edit runs on the map with fill 0 and then on the weights with fill 1.0, so both
    // follow one change to the dimension.
    if (res == VYN_NO_ERROR) res = edit(map, p, 0.0);
    if (res == VYN_NO_ERROR) res = ReshapeExpressions(map);
    if (res != VYN_NO_ERROR) return res;
  }
  int res = edit(weights, p, 1.0);
  if (res != VYN_NO_ERROR) return res;
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_mau::DaddyGetsBigger(int parent, int outcome) {
  // Opens the new outcome's slot at its index: a dimension of 3 with outcome 1 added becomes 4,
  // and old outcomes 1 and 2 move to 2 and 3.
  return EditDecisionDimension(parent, [outcome](VYN_Dmatrix& table, int p, double fill) {
    int res = table.IncreaseDimensionSize(p);
    return res != VYN_NO_ERROR ? res : table.ShiftDataUpwards(p, outcome, fill);
  });
}

int VYN_mau::DaddyGetsSmaller(int parent, int outcome) {
  int res = EditDecisionDimension(parent, [outcome](VYN_Dmatrix& table, int p, double) {
    int shifted = table.ShiftDataDownwards(p, outcome);
    return shifted != VYN_NO_ERROR ? shifted : table.DecreaseDimensionSize(p);
  });
  // A removed outcome may take with it the only cells naming some utility parents, so their arcs
  // are pruned.
  if (res == VYN_NO_ERROR) AfterExpressionMatrixShrink();
  return res;
}

int VYN_mau::DaddyChangedOrderOfOutcomes(int parent, const VYN_intArray& order) {
  VYN_intArray perm;
  int res = ItemsOf(order, perm);
  if (res != VYN_NO_ERROR) return res;
  // The map is checked first: a bad order changes nothing.
  return EditDecisionDimension(parent, [&perm](VYN_Dmatrix& table, int p, double) {
    return table.ChangeOrderWithinDimension(p, perm);
  });
}

int VYN_mau::OrderOfParentsGetsChanged(const VYN_intArray& order) {
  if (network == nullptr) return VYN_OUT_OF_RANGE;
  VYN_intArray perm;
  int res = ItemsOf(order, perm);
  if (res != VYN_NO_ERROR) return res;
  const VYN_intArray& now = network->GetParents(handle, VYN_ARC_NORMAL);
  const int n = now.NumItems();
  // The order must be a permutation of all the node's normal parents.
  if (!IsPermutation(perm, n)) return VYN_OUT_OF_RANGE;
  // The list is already in the new order: new parent i = old parent perm[i].
  VYN_intArray before;
  res = before.SetSize(n);
  if (res != VYN_NO_ERROR) return res;
  // Inverts the order. perm {2, 0, 1} with now {C, A, B} sets old parents 2, 0 and 1 to C, A and
  // B, giving {A, B, C}.
  for (int i = 0; i < n; ++i) before.Subscript(perm.Subscript(i)) = now.Subscript(i);
  VYN_intArray oldList;
  for (int i = 0; i < n; ++i) oldList.Add(before.Subscript(i));

  VYN_intArray oldDecisions, oldOthers, newDecisions, newOthers;
  SplitParents(network, oldList, oldDecisions, oldOthers);
  SplitParents(network, now, newDecisions, newOthers);
  VYN_intArray decisionOrder, otherOrder;
  // Each order lists, per new rank, the old rank within the decisions or within the utility
  // parents.
  OrderParents(oldDecisions, newDecisions, decisionOrder);
  OrderParents(oldOthers, newOthers, otherOrder);

  // Built aside and checked by the matrix operations before anything moves.
  VYN_Dmatrix moved;
  // The weights are reordered on a copy; only the final assignment changes them.
  res = moved = weights;
  if (res != VYN_NO_ERROR) return res;
  if (newDecisions.NumItems() > 0) {
    VYN_intArray dims;
    for (int i = 0; i < decisionOrder.NumItems(); ++i) dims.Add(decisionOrder.Subscript(i));
    // The utility dimension stays last.
    if (newOthers.NumItems() > 0) dims.Add(newDecisions.NumItems());
    res = moved.ChangeOrderOfDimensions(dims);
    if (res != VYN_NO_ERROR) return res;
  }
  if (newOthers.NumItems() > 0) {
    // Utility parents are slots in the last dimension, so they are reordered within it.
    res = moved.ChangeOrderWithinDimension(moved.GetNumberOfDimensions() - 1, otherOrder);
    if (res != VYN_NO_ERROR) return res;
  }
  if (expressions != nullptr && newDecisions.NumItems() > 0) {
    VYN_Dmatrix map;
    res = expressions->BuildIndexMap(map);
    // The expressions have only decision dimensions, so decisionOrder alone applies.
    if (res == VYN_NO_ERROR) res = map.ChangeOrderOfDimensions(decisionOrder);
    if (res == VYN_NO_ERROR) res = ReshapeExpressions(map);
    if (res != VYN_NO_ERROR) return res;
  }
  // Returns the copy's assignment status.
  return weights = moved;
}

void VYN_mau::ParentIdChanged(int, const char* oldId, const char* newId) {
  // A rename of any parent is applied to the identifiers of every cell.
  if (expressions == nullptr || oldId == nullptr || newId == nullptr) return;
  for (int i = 0; i < expressions->GetSize(); ++i) {
    VYN_expression* e = expressions->GetElement(i);
    if (e != nullptr) e->RenameVariable(oldId, newId);
  }
}

int VYN_mau::CheckParentsStructure() {
  // Arcs from discrete parents other than decisions go; parents that are not discrete stay.
  RemoveParentsIf([](int type) { return (type & VYN_TYPE_DISCRETE) != 0 && type != VYN_LIST; });
  // A parent that changed between decision and utility kind keeps its arc
  // but no longer matches its place in the weights.
  if (!ShapeFits()) Rebuild();
  return VYN_NO_ERROR;
}

// Copying

int VYN_mau::GetSize() const { return weights.GetSize(); }

int VYN_mau::operator=(VYN_nodeDefinition& source) { return AssignAside(source); }

int VYN_mau::Clone(VYN_nodeDefinition& source) {
  return CloneGuarded([&] { return TakeOver(source); });
}

int VYN_mau::TakeOver(VYN_nodeDefinition& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&source == this) return VYN_NO_ERROR;
  // The kind is read first; the base part is cloned before CleanUp empties the weights and
  // expressions.
  int type = source.GetType();
  VYN_nodeDefinition::Clone(source);
  CleanUp(1);

  int res = VYN_NO_ERROR;
  switch (type) {
    case VYN_NO_DEFINITION:
    case VYN_EQUATION:
    case VYN_EQUATION_SCC:
      break;
    // From a decision, the arcs from the node's parents go before Rebuild.
    case VYN_LIST:
      res = DropParentArcs();
      if (res == VYN_NO_ERROR) res = Rebuild();
      break;
    // These kinds keep their arcs. Rebuild drops those it cannot place and sets every weight to
    // 1.0.
    case VYN_TABLE:
    case VYN_CPT:
    case VYN_TRUTHTABLE:
    case VYN_NOISY_MAX:
    case VYN_NOISY_ADDER:
    case VYN_CAST:
    case VYN_DEMORGAN:
      res = Rebuild();
      break;
    case VYN_MAU: {
      res = Rebuild();
      VYN_mau* other = dynamic_cast<VYN_mau*>(&source);
      // A source reporting VYN_MAU that is no VYN_mau keeps what Rebuild made.
      if (res != VYN_NO_ERROR || other == nullptr) break;
      res = weights = other->weights;
      if (res != VYN_NO_ERROR || other->expressions == nullptr) break;
      std::unique_ptr<VYN_expressionMatrix> copy(new (std::nothrow) VYN_expressionMatrix);
      if (copy == nullptr) {
        res = VYN_OUT_OF_MEMORY;
        break;
      }
      res = *copy = *other->expressions;
      if (res == VYN_NO_ERROR) expressions = copy.release();
      break;
    }
    default:
      res = VYN_OUT_OF_RANGE;
      break;
  }
  return FinishClone(res);
}

// Weights

int VYN_mau::GetDefinition(VYN_Dmatrix** out) {
  if (out == nullptr) return VYN_OUT_OF_RANGE;
  *out = &weights;
  return VYN_NO_ERROR;
}

int VYN_mau::GetDefinition(VYN_doubleArray** out) {
  if (out == nullptr) return VYN_OUT_OF_RANGE;
  *out = &weights.GetItems();
  return VYN_NO_ERROR;
}

// A list of another length would leave some weights from before or drop
// numbers, and the shapes decide which weight goes with which parent.
// The weights are written in place: when the network cannot work out what
// they reach, they stand and every belief is to be computed again.
int VYN_mau::SetDefinition(const VYN_doubleArray& numbers) {
  return VYN_GuardedDefinition(*this, kSetWeights, VYN_CHANGE_STANDS, 0, [&] {
    // The count must match exactly: weights [2, 3] take six numbers.
    if (numbers.Length() != weights.GetSize()) return RefuseCount("weights", weights.GetSize(), numbers.Length());
    return ParametersSet(weights.GetItems().SetElements(numbers));
  });
}

int VYN_mau::SetDefinition(const VYN_Dmatrix& matrix) {
  return VYN_GuardedDefinition(*this, kSetWeights, VYN_CHANGE_STANDS, 0, [&] {
    // CompatibleWith decides whether the matrix may replace the weights.
    if (!matrix.CompatibleWith(weights)) return RefuseShape();
    return ParametersSet(weights = matrix);
  });
}

int VYN_mau::SetWeights(const VYN_Dmatrix& matrix) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (!matrix.CompatibleWith(weights)) return RefuseShape();
  int res = weights = matrix;
  if (res != VYN_NO_ERROR) return res;
  CheckReadiness(1);
  CheckConsistency(1);
  // Without the guard used by SetDefinition; returns 0 whatever the notice answers.
  TellNetwork(VYN_CHANGE_PARAMETERS);
  return VYN_NO_ERROR;
}

// Expressions

int VYN_mau::InitExpressionMatrix(VYN_expressionMatrix* matrix) const {
  if (matrix == nullptr) return VYN_OUT_OF_RANGE;
  VYN_intArray sizes;
  int res = ExpressionShape(sizes);
  if (res != VYN_NO_ERROR) return res;
  VYN_Dmatrix map;
  res = map.Setup(sizes);
  if (res != VYN_NO_ERROR) return res;
  // A matrix without cells takes a constant 0 for every cell of the map.
  VYN_expressionMatrix fresh;
  res = fresh.Consolidate(map);
  if (res != VYN_NO_ERROR) return res;
  // Built in fresh and swapped in, so a failure leaves matrix as it was; its old content goes with
  // fresh.
  matrix->Swap(fresh);
  return VYN_NO_ERROR;
}

int VYN_mau::RefuseExpressions(std::string& reason, int code, const std::string& why) const {
  // The reason goes to the caller's message, and the refusal is logged.
  reason = why;
  return Refuse(code, "cannot take these expressions: " + why);
}

// The expressions, the arcs they bring and the arcs' steps are kept aside:
// a lack of memory anywhere gives back the expressions and parents the node
// had.
int VYN_mau::SetExpressions(const VYN_expressionMatrix* matrix, std::string* message) {
  return VYN_GuardedDefinition(*this, kSetExpressions, kExpressionParts, 0,
                               [&] { return TakeExpressions(matrix, message); });
}

int VYN_mau::TakeExpressions(const VYN_expressionMatrix* matrix, std::string* message) {
  std::string dummy;
  std::string& reason = message != nullptr ? *message : dummy;
  if (matrix == nullptr) {
    // A null matrix removes any expressions; the arcs are not touched.
    if (expressions == nullptr) return VYN_NO_ERROR;
    DeleteExpressions();
    TellNetwork(VYN_CHANGE_PARAMETERS);
    return VYN_NO_ERROR;
  }

  VYN_intArray shape;
  // The expected shape is that of the installed matrix, else the one the decision parents give.
  if (expressions != nullptr) {
    shape = expressions->GetDimensions();
  } else {
    int res = ExpressionShape(shape);
    if (res != VYN_NO_ERROR) return res;
  }
  if (!SameSizes(shape, matrix->GetDimensions())) {
    return RefuseExpressions(reason, VYN_OUT_OF_RANGE, "Wrong matrix dimensions");
  }

  MauVarValidator validator(network, handle);
  MauVarVisitor visitor(&validator);
  // Every cell is checked before anything changes. A null cell, a distribution or a disallowed
  // identifier stops the call and names the cell's index.
  for (int i = 0; i < matrix->GetSize(); ++i) {
    VYN_expression* e = matrix->GetElement(i);
    if (e == nullptr) {
      visitor.error = "no expression";
    } else if (ContainsDistributions(*e)) {
      visitor.error = "Distributions not allowed";
    } else {
      e->Accept(visitor);
    }
    if (!visitor.error.empty()) {
      return RefuseExpressions(reason, VYN_FAILED,
                               "Invalid expression at index " + std::to_string(i) + ": " + visitor.error);
    }
  }

  // Copied before the current expressions go: matrix may be this
  // definition's own.
  std::unique_ptr<VYN_expressionMatrix> copy(new (std::nothrow) VYN_expressionMatrix);
  if (copy == nullptr) return VYN_OUT_OF_MEMORY;
  int res = *copy = *matrix;
  if (res != VYN_NO_ERROR) return res;
  DeleteExpressions();

  // The utility parents become the identifiers used, in identifier order.
  // With no expressions installed the weights follow the arcs.
  int outcome = VYN_NO_ERROR;
  if (network != nullptr) {
    VYN_intArray others;
    GetDecisionParentsHelper(others, false);
    // All utility arcs are removed, then one is added per identifier named. The first failed arc
    // is reported, but the rest are still tried, and the expressions are installed either way.
    for (int i = 0; i < others.NumItems(); ++i)
      network->RemoveArc(others.Subscript(i), handle, VYN_ARC_NORMAL);
    for (const std::string& name : visitor.names) {
      res = network->AddArc(network->FindNode(name.c_str()), handle, VYN_ARC_NORMAL);
      if (res != VYN_NO_ERROR && outcome == VYN_NO_ERROR) {
        outcome = res;
        reason = "Parent " + name + " could not be added";
      }
    }
  }
  expressions = copy.release();
  TellNetwork(VYN_CHANGE_PARAMETERS);
  return outcome;
}

int VYN_mau::SetExpressions(const std::vector<std::string>& texts, std::string* message) {
  return VYN_GuardedDefinition(*this, kSetExpressions, kExpressionParts, 0,
                               [&] { return ParseExpressions(texts, message); });
}

int VYN_mau::ParseExpressions(const std::vector<std::string>& texts, std::string* message) {
  // An empty list removes the expressions.
  if (texts.empty()) return TakeExpressions(nullptr, message);
  std::string dummy;
  std::string& reason = message != nullptr ? *message : dummy;
  VYN_intArray shape;
  int res = ExpressionShape(shape);
  if (res != VYN_NO_ERROR) return res;
  VYN_expressionMatrix matrix(shape);
  // A matrix that got no dimensions is taken as a failed allocation.
  if (matrix.GetNumberOfDimensions() == 0) return VYN_OUT_OF_MEMORY;
  // One text per cell: six for decisions of 2 and 3 choices.
  if (texts.size() != static_cast<size_t>(matrix.GetSize())) {
    return RefuseExpressions(reason, VYN_OUT_OF_RANGE, "Wrong vector size");
  }
  for (int i = 0; i < matrix.GetSize(); ++i) {
    int position = 0;
    std::string error;
    VYN_expression* e = VYN_expression::Parse(texts[static_cast<size_t>(i)], &position, &error);
    // The parser's out-of-memory message is told apart from a syntax error.
    if (e == nullptr && error == VYN_PARSE_OUT_OF_MEMORY) return VYN_OUT_OF_MEMORY;
    if (e == nullptr) {
      return RefuseExpressions(reason, VYN_OUT_OF_RANGE,
                               "Can't parse expression at index " + std::to_string(i) + ", error at position " +
                                   std::to_string(position) + ": " + error);
    }
    matrix.SetElement(i, e);
  }
  return TakeExpressions(&matrix, message);
}

int VYN_mau::GetExpressions(std::vector<std::string>& texts) const {
  // Without expressions: VYN_WRONG_NODE_TYPE, and texts is left untouched.
  if (expressions == nullptr) return VYN_WRONG_NODE_TYPE;
  try {
    texts.assign(static_cast<size_t>(expressions->GetSize()), std::string());
    for (int i = 0; i < expressions->GetSize(); ++i) {
      const VYN_expression* e = expressions->GetElement(i);
      // A null cell leaves its text empty.
      if (e != nullptr) e->WriteExact(texts[static_cast<size_t>(i)]);
    }
  } catch (const std::bad_alloc&) {
    return VYN_OUT_OF_MEMORY;
  }
  return VYN_NO_ERROR;
}

bool VYN_mau::ValidateExpression(const std::string& text, std::string& message, int* position) {
  return VYN_AnswerOutOfMemory(network, "check an expression for", handle, [&] {
           MauVarValidator validator(network, handle);
           // MauExprParser applies the same identifier rules and the same ban on distributions as
           // installed expressions; position gets the error offset only on a refusal.
           MauExprParser parser(validator);
           int pos = 0;
           std::unique_ptr<VYN_expression> parsed(parser.Parse(text, message, pos));
           if (parsed != nullptr) return VYN_NO_ERROR;
           if (message == VYN_PARSE_OUT_OF_MEMORY) return VYN_OUT_OF_MEMORY;
           if (position != nullptr) *position = pos;
           return VYN_OUT_OF_RANGE;
         }) == VYN_NO_ERROR;
}

void VYN_mau::AfterExpressionMatrixShrink() {
  if (expressions == nullptr || network == nullptr) return;
  // Collects the identifiers still named by any cell, then removes the arcs of utility parents
  // that none of them names.
  MauVarVisitor visitor(nullptr);
  for (int i = 0; i < expressions->GetSize(); ++i) {
    VYN_expression* e = expressions->GetElement(i);
    if (e != nullptr) e->Accept(visitor);
  }
  VYN_intArray others;
  GetDecisionParentsHelper(others, false);
  for (int i = 0; i < others.NumItems(); ++i) {
    int parent = others.Subscript(i);
    if (visitor.names.count(IdOf(network, parent)) == 0)
      network->RemoveArc(parent, handle, VYN_ARC_NORMAL);
  }
}

int VYN_mau::SwapContents(VYN_nodeDefinition& other) {
  // SwapBase refuses another kind before the cast.
  if (!SwapBase(other)) return VYN_WRONG_NODE_TYPE;
  auto& o = static_cast<VYN_mau&>(other);
  weights.SwapContents(o.weights);
  std::swap(expressions, o.expressions);
  std::swap(placeless, o.placeless);
  return VYN_NO_ERROR;
}

bool VYN_mau::KeepsObjects() const { return true; }
