/*
 * Defines a DeMorgan node definition, a node with the two outcomes True and False whose table is
 * computed from a prior belief and a role and weight per parent. Only parents that are themselves
 * DeMorgan nodes are kept; the arcs from parents of any other kind are dropped. The role and
 * weight arrays run parallel to the network's parent list, and the table has one size-2 dimension
 * per entry plus the node's own dimension last. The setters and parent reactions refill the table
 * through UpdateTable, which computes each column from the current arrays. Structural changes
 * build new arrays aside and swap them in only after the table has been reshaped, so a failed step
 * leaves the old state.
 */
#include "definitions/defdemorgan.h"

#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/idarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/refusal.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace {

// The outcome names of every DeMorgan definition, built on first use (whole,
// or again at the next use when memory ran out); a list of its own, apart
// from the CAST gate's.
VYN_idArray& DemorganOutcomeNames() {
  // The names are built into a local list and swapped in only when both were added, so a failed
  // build leaves the shared list empty and the next call tries again.
  static VYN_idArray names(false);
  if (names.NumItems() == 0) {
    VYN_idArray built(false);
    if (built.Add("True") == VYN_NO_ERROR && built.Add("False") == VYN_NO_ERROR) names.Swap(built);
  }
  return names;
}

bool IsWeight(double w) { return w >= 0.0 && w <= 1.0; }  // false for NaN

// The parents of any other kind are dropped from a DeMorgan node.
bool IsForeign(int type) { return type != VYN_DEMORGAN; }

// A table of k parent dimensions of size 2 and the own one of size 2; the
// matrix is unchanged when it cannot be made.
int ShapeTable(VYN_Dmatrix& table, int parents) {
  // Example: two parents give sizes {2, 2, 2}, a table of 8 entries with strides 4, 2 and 1.
  std::vector<int> sizes(static_cast<std::size_t>(parents) + 1, 2);
  return table.Setup(sizes.data(), parents + 1);
}

}  // namespace

VYN_demorgan::VYN_demorgan(int nodeHandle, VYN_network* net)
    : VYN_nodeDefinition(nodeHandle, net), priorBelief(0.5) {
  // Every normal-arc parent starts as a cause; TakeStructure then keeps only the DeMorgan parents,
  // each with weight 1.0.
  int count = network != nullptr ? network->NumParents(handle, VYN_ARC_NORMAL) : 0;
  int res = VYN_NO_ERROR;
  for (int i = 0; i < count && res == VYN_NO_ERROR; ++i) res = parentTypes.Add(VYN_DEMORGAN_CAUSE);
  if (res == VYN_NO_ERROR) res = VYN_demorgan::TakeStructure();
  // On an error other than lack of memory, the table is still shaped for whatever weights were
  // taken and then filled, so the definition stays usable.
  if (res != VYN_NO_ERROR && res != VYN_OUT_OF_MEMORY) {
    res = ShapeTable(table, parentWeights.NumItems());
    UpdateTable();
  }
  // Not ready when it could not be made for lack of memory.
  SetFlagTo(VYN_OBJECT_READY, res != VYN_OUT_OF_MEMORY);
}

VYN_demorgan::VYN_demorgan(VYN_nodeDefinition& source)
    : VYN_nodeDefinition(source), priorBelief(0.5) {
  // This is a one-dimensional table of the own outcomes filled from the prior, [0.5, 0.5], so the
  // definition is ready before TakeOver replaces it with the source's contents.
  ShapeTable(table, 0);
  UpdateTable();
  SetFlag(VYN_OBJECT_READY);
  FinishCopy(TakeOver(source));
}

VYN_demorgan::~VYN_demorgan() = default;

void VYN_demorgan::CleanUp(int deep) {
  // Only a deep clean frees the arrays; the prior belief is kept.
  if (deep == 0) return;
  table.CleanUp();
  parentWeights.CleanUp();
  parentTypes.CleanUp();
}

// The definition has no parts that can be missing, so it is always marked ready.
void VYN_demorgan::CheckReadiness(int) { SetFlag(VYN_OBJECT_READY); }

int VYN_demorgan::GetType() const { return VYN_DEMORGAN; }
const char* VYN_demorgan::GetTypeName() const { return "DEMORGAN"; }

// Table

int VYN_demorgan::UpdateTable() {
  // Each column is an adjacent pair (True, False), so the loop visits the even indices; the result
  // for each column is not checked.
  for (int index = 0; index < table.GetSize(); index += 2) UpdateTableColumn(index);
  return VYN_NO_ERROR;
}

int VYN_demorgan::UpdateTableColumn(int index) {
  // The index must be the True entry of a column: even, with its False entry inside the table.
  if (index < 0 || index % 2 != 0 || index + 1 >= table.GetSize()) return VYN_OUT_OF_RANGE;
  // The table's parent dimensions, which follow the weights.
  int parents = table.GetNumberOfDimensions() - 1;
  // Roles and weights must cover every parent dimension, as they do when the table is shaped from
  // parentWeights.
  if (parents > parentWeights.NumItems() || parents > parentTypes.NumItems()) {
    return VYN_OUT_OF_RANGE;
  }
  const VYN_intArray& strides = table.GetPreProd();
  double q = priorBelief;
  // Every promoting parent acts before every inhibiting one.
  for (int i = 0; i < parents; ++i) {
    // This is the parent's outcome in this column: 0 for True, 1 for False. Example with two
    // parents and strides 4 and 2: index 6 gives (6/4)%2 = 1 and (6/2)%2 = 1.
    int coordinate = (index / strides.Subscript(i)) % 2;
    int type = parentTypes.Subscript(i);
    if ((type == VYN_DEMORGAN_CAUSE && coordinate == 0) ||
        (type == VYN_DEMORGAN_BARRIER && coordinate == 1)) {
      // This is a noisy-or step: a cause that is True, or a barrier that is False, moves q toward
      // 1 by its weight.
      q += (1.0 - q) * parentWeights.Subscript(i);
    }
  }
  for (int i = 0; i < parents; ++i) {
    int coordinate = (index / strides.Subscript(i)) % 2;
    int type = parentTypes.Subscript(i);
    if ((type == VYN_DEMORGAN_INHIBITOR && coordinate == 0) ||
        (type == VYN_DEMORGAN_REQUIREMENT && coordinate == 1)) {
      // An inhibitor that is True, or a requirement that is False, scales q down by 1 - weight.
      // Example: with prior 0.5, a True cause of weight 0.6 gives 0.8, then a True inhibitor of
      // weight 0.5 gives 0.4, so the column is (0.4, 0.6).
      q *= 1.0 - parentWeights.Subscript(i);
    }
  }
  VYN_doubleArray& data = table.GetItems();
  data.Subscript(index) = q;
  data.Subscript(index + 1) = 1.0 - q;
  return VYN_NO_ERROR;
}

int VYN_demorgan::ResizeTable() {
  // The table is reshaped for the current weight count through VYN_AnswerOutOfMemory, which is
  // handed a description of the step and this node's handle.
  return VYN_AnswerOutOfMemory(network, "shape the table of", handle,
                               [&] { return ShapeTable(table, parentWeights.NumItems()); });
}

// Parameters

int VYN_demorgan::GetParentType(int parentIndex) const {
  // A result of -1 marks a position outside the parents.
  if (parentIndex < 0 || parentIndex >= parentTypes.NumItems()) return -1;
  return parentTypes.Subscript(parentIndex);
}

double VYN_demorgan::GetParentWeight(int parentIndex) const {
  if (parentIndex < 0 || parentIndex >= parentWeights.NumItems()) return -1.0;
  return parentWeights.Subscript(parentIndex);
}

int VYN_demorgan::RefuseWeight(const char* what, int parentIndex, double weight) const {
  // A parentIndex of -1 leaves the position out of the message, as for the prior belief.
  std::string text = std::string("cannot take the ") + what + " " + VYN_MessageNumber(weight);
  if (parentIndex >= 0) text += " for its parent at position " + std::to_string(parentIndex);
  return Refuse(VYN_OUT_OF_RANGE, text + ": it lies in [0, 1]");
}

int VYN_demorgan::SetParentType(int parentIndex, int type) {
  if (parentIndex < 0 || parentIndex >= parentTypes.NumItems()) {
    return RefuseParentPosition(parentIndex, parentTypes.NumItems());
  }
  // Only the position is checked; the role is stored as given and the table is recomputed.
  parentTypes.Subscript(parentIndex) = type;
  return ParametersSet(UpdateTable());
}

int VYN_demorgan::SetParentTypes(const VYN_intArray& types) {
  // The whole list is copied aside and then swapped in, so a failed copy leaves the old roles.
  if (types.NumItems() != parentTypes.NumItems()) {
    return RefuseCount("parent types, one per parent", parentTypes.NumItems(), types.NumItems());
  }
  VYN_intArray copy;
  int res = copy = types;
  if (res != VYN_NO_ERROR) return res;
  parentTypes.Swap(copy);
  return ParametersSet(UpdateTable());
}

int VYN_demorgan::SetParentWeight(int parentIndex, double weight) {
  if (parentIndex < 0 || parentIndex >= parentWeights.NumItems()) {
    return RefuseParentPosition(parentIndex, parentWeights.NumItems());
  }
  if (!IsWeight(weight)) return RefuseWeight("weight", parentIndex, weight);
  parentWeights.Subscript(parentIndex) = weight;
  return ParametersSet(UpdateTable());
}

int VYN_demorgan::SetParentWeights(const VYN_doubleArray& weights) {
  if (weights.NumItems() != parentWeights.NumItems()) {
    return RefuseCount("weights, one per parent", parentWeights.NumItems(), weights.NumItems());
  }
  // Every weight is checked before any is stored, so one bad value leaves all the weights
  // unchanged.
  for (int i = 0; i < weights.NumItems(); ++i) {
    if (!IsWeight(weights.Subscript(i))) return RefuseWeight("weight", i, weights.Subscript(i));
  }
  VYN_doubleArray copy;
  int res = copy = weights;
  if (res != VYN_NO_ERROR) return res;
  parentWeights.Swap(copy);
  return ParametersSet(UpdateTable());
}

int VYN_demorgan::SetPriorBelief(double prior) {
  // The prior is q before any parent acts: the True probability when no parent changes it.
  if (!IsWeight(prior)) return RefuseWeight("prior belief", -1, prior);
  priorBelief = prior;
  return ParametersSet(UpdateTable());
}

// Parents

int VYN_demorgan::AddParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  // Only DeMorgan parents are taken. The arc must already be in the network's list, and its
  // position there decides where the role and weight go.
  if (network == nullptr || network->GetNode(parent) == nullptr) return VYN_OUT_OF_RANGE;
  if (TypeOf(parent) != VYN_DEMORGAN) return VYN_WRONG_NODE_TYPE;
  int pos = network->GetParents(handle, VYN_ARC_NORMAL).FindPosition(parent);
  if (pos < 0) return pos;
  if (pos > parentTypes.NumItems() || pos > parentWeights.NumItems()) return VYN_OUT_OF_RANGE;
  VYN_intArray types;
  VYN_doubleArray weights;
  int res = types = parentTypes;
  if (res == VYN_NO_ERROR) res = weights = parentWeights;
  // A new parent enters as a cause of weight 0.0, which leaves every column the same for both of
  // its outcomes.
  if (res == VYN_NO_ERROR) res = types.Insert(pos, VYN_DEMORGAN_CAUSE);
  if (res == VYN_NO_ERROR) res = weights.Insert(pos, 0.0);
  // The table is shaped before the swap; if shaping fails, the roles, weights and table stay as
  // they were.
  if (res == VYN_NO_ERROR) res = ShapeTable(table, weights.NumItems());
  if (res != VYN_NO_ERROR) return res;
  parentTypes.Swap(types);
  parentWeights.Swap(weights);
  UpdateTable();
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_demorgan::RemoveParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (network == nullptr) return VYN_OUT_OF_RANGE;
  int pos = network->GetParents(handle, VYN_ARC_NORMAL).FindPosition(parent);
  if (pos < 0) return pos;
  // A parent without role and weight (one that the rebuild is dropping) has
  // nothing to take along.
  if (pos < parentTypes.NumItems() && pos < parentWeights.NumItems()) {
    VYN_intArray types;
    VYN_doubleArray weights;
    int res = types = parentTypes;
    if (res == VYN_NO_ERROR) res = weights = parentWeights;
    if (res == VYN_NO_ERROR) res = types.Delete(pos);
    if (res == VYN_NO_ERROR) res = weights.Delete(pos);
    if (res == VYN_NO_ERROR) res = ShapeTable(table, weights.NumItems());
    if (res != VYN_NO_ERROR) return res;
    parentTypes.Swap(types);
    parentWeights.Swap(weights);
    UpdateTable();
  }
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_demorgan::OrderOfParentsGetsChanged(const VYN_intArray& order) {
  // All dimensions have size 2, so reordering changes no shape: the roles and weights follow the
  // new order and the columns are recomputed. Readiness is not checked here.
  VYN_intArray types;
  VYN_doubleArray weights;
  int res = types = parentTypes;
  if (res == VYN_NO_ERROR) res = weights = parentWeights;
  if (res == VYN_NO_ERROR) res = types.ChangeOrder(order);
  if (res == VYN_NO_ERROR) res = weights.ChangeOrder(order);
  if (res != VYN_NO_ERROR) return res;
  parentTypes.Swap(types);
  parentWeights.Swap(weights);
  return UpdateTable();
}

int VYN_demorgan::ReCreateFromNetworkStructure() {
  // TakeStructure runs under RebuildGuarded.
  return RebuildGuarded([&] { return TakeStructure(); });
}

int VYN_demorgan::TakeStructure() {
  VYN_intArray types;
  VYN_doubleArray weights;
  if (network != nullptr) {
    // Roles by position; a parent beyond the roles counts as a cause.
    const VYN_intArray& parents = network->GetParents(handle, VYN_ARC_NORMAL);
    for (int i = 0; i < parents.NumItems(); ++i) {
      // Roles are taken by position. A role above VYN_DEMORGAN_BARRIER stops the rebuild with
      // VYN_OUT_OF_RANGE before anything is changed.
      int type = i < parentTypes.NumItems() ? parentTypes.Subscript(i) : VYN_DEMORGAN_CAUSE;
      if (type > VYN_DEMORGAN_BARRIER) return VYN_OUT_OF_RANGE;
      // A foreign parent gets no role or weight here; RemoveParentsIf drops its arc below.
      if (TypeOf(parents.Subscript(i)) != VYN_DEMORGAN) continue;
      int res = types.Add(type);
      // Every kept parent gets weight 1.0, whatever weight it had before.
      if (res == VYN_NO_ERROR) res = weights.Add(1.0);
      if (res != VYN_NO_ERROR) return res;
    }
  }
  // The removals reach RemoveParent, which reshapes the table; it gets its
  // final shape afterwards.
  RemoveParentsIf(IsForeign);
  parentTypes.Swap(types);
  parentWeights.Swap(weights);
  int res = ShapeTable(table, parentWeights.NumItems());
  if (res != VYN_NO_ERROR) return res;
  return UpdateTable();
}

int VYN_demorgan::CheckParentsStructure() {
  RemoveParentsIf(IsForeign);
  return VYN_NO_ERROR;
}

// Copying

int VYN_demorgan::GetSize() const { return table.GetSize(); }

int VYN_demorgan::operator=(VYN_nodeDefinition& source) { return AssignAside(source); }

int VYN_demorgan::SwapContents(VYN_nodeDefinition& other) {
  // SwapBase decides whether the two definitions can be swapped; only after it agrees is other
  // treated as a DeMorgan definition.
  if (!SwapBase(other)) return VYN_WRONG_NODE_TYPE;
  auto& o = static_cast<VYN_demorgan&>(other);
  table.SwapContents(o.table);
  parentTypes.Swap(o.parentTypes);
  parentWeights.Swap(o.parentWeights);
  std::swap(priorBelief, o.priorBelief);
  return VYN_NO_ERROR;
}

int VYN_demorgan::Clone(VYN_nodeDefinition& source) {
  return CloneGuarded([&] { return TakeOver(source); });
}

int VYN_demorgan::TakeOver(VYN_nodeDefinition& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  // Taking over from itself changes nothing.
  if (&source == this) return VYN_NO_ERROR;
  const VYN_demorgan* other =
      source.GetType() == VYN_DEMORGAN ? dynamic_cast<VYN_demorgan*>(&source) : nullptr;
  if (other == nullptr) return VYN_WRONG_NODE_TYPE;
  // Copied aside first, so that a failure leaves this definition as it was.
  VYN_intArray types;
  VYN_doubleArray weights;
  int res = types = other->parentTypes;
  if (res == VYN_NO_ERROR) res = weights = other->parentWeights;
  // The table is assigned directly, while the roles and weights wait aside until the base has
  // taken over the source.
  if (res == VYN_NO_ERROR) res = table = other->table;
  if (res != VYN_NO_ERROR) return res;
  VYN_nodeDefinition::Clone(source);
  parentTypes.Swap(types);
  parentWeights.Swap(weights);
  priorBelief = other->priorBelief;
  return VYN_NO_ERROR;
}

int VYN_demorgan::DoCopyParameters(VYN_nodeDefinition& target) const {
  VYN_demorgan* other = dynamic_cast<VYN_demorgan*>(&target);
  // A target of another kind, or this definition itself, is left alone and the call reports
  // success.
  if (other == nullptr || other == this) return VYN_NO_ERROR;
  other->priorBelief = priorBelief;
  // Copying stops at the first failure, with the prior already copied.
  int res = other->parentTypes = parentTypes;
  if (res == VYN_NO_ERROR) res = other->parentWeights = parentWeights;
  if (res == VYN_NO_ERROR) res = other->table = table;
  return res;
}

// Outcomes

int VYN_demorgan::GetNumberOfOutcomes() const { return 2; }

// Returns the shared list, the same object for every DeMorgan definition; it is empty if it could
// not yet be built.
VYN_idArray* VYN_demorgan::GetOutcomesNames() { return &DemorganOutcomeNames(); }

int VYN_demorgan::GetDefinition(VYN_Dmatrix** out) {
  // Hands out the owned table itself, not a copy; the next UpdateTable overwrites anything written
  // through it.
  if (out == nullptr) return VYN_OUT_OF_RANGE;
  *out = &table;
  return VYN_NO_ERROR;
}

int VYN_demorgan::GetDefinition(VYN_doubleArray** out) {
  if (out == nullptr) return VYN_OUT_OF_RANGE;
  *out = &table.GetItems();
  return VYN_NO_ERROR;
}
