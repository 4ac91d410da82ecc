/*
 * Keeps a two-outcome gate node's per-parent weight pairs and baseline, and derives its
 * probability table from them. Parent changes and whole-list weight changes build new weight lists
 * aside, reshape the table to one size-2 dimension per parent plus its own, swap the lists in and
 * then recompute every column with UpdateTableColumn, so a failure part-way leaves the old state.
 * Arcs from parents of any other node kind are removed before the structure is taken. Copying goes
 * through TakeOver, which also copies aside first, and the outcome names come from one static list
 * shared by every instance.
 */
#include "definitions/defcast.h"

#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/refusal.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace {

// The outcome names of every CAST definition, built on first use (whole,
// or again at the next use when memory ran out).
VYN_idArray& CastOutcomeNames() {
  // Starts empty. The check below fills it, and only a fully built list is swapped in, so a failed
  // Add leaves it empty to be tried again at the next call.
  static VYN_idArray names(false);
  if (names.NumItems() == 0) {
    VYN_idArray built(false);
    if (built.Add("True") == VYN_NO_ERROR && built.Add("False") == VYN_NO_ERROR) names.Swap(built);
  }
  return names;
}

bool IsWeight(double w) { return w >= -1.0 && w <= 1.0; }  // false for NaN

// The parents of any other kind are dropped from a CAST node.
bool IsForeign(int type) { return type != VYN_CAST; }

// A table of k parent dimensions of size 2 and the own one of size 2; the
// matrix is unchanged when it cannot be made.
int ShapeTable(VYN_Dmatrix& table, int parents) {
  // One entry per parent plus one for the node itself, all 2: for 2 parents the table gets 3
  // dimensions and 2 * 2 * 2 = 8 entries.
  std::vector<int> sizes(static_cast<std::size_t>(parents) + 1, 2);
  return table.Setup(sizes.data(), parents + 1);
}

}  // namespace

VYN_cast::VYN_cast(int nodeHandle, VYN_network* net)
    : VYN_nodeDefinition(nodeHandle, net), baseline(0.5) {
  // Not ready when it could not be made for lack of memory.
  SetFlagTo(VYN_OBJECT_READY, VYN_cast::TakeStructure() != VYN_OUT_OF_MEMORY);
}

VYN_cast::VYN_cast(VYN_nodeDefinition& source) : VYN_nodeDefinition(source), baseline(0.5) {
  // Starts as a parent-less table whose single column holds the baseline, and is marked ready, so
  // that TakeOver can then replace it; FinishCopy gets TakeOver's result.
  ShapeTable(table, 0);
  UpdateTable();
  SetFlag(VYN_OBJECT_READY);
  FinishCopy(TakeOver(source));
}

VYN_cast::~VYN_cast() = default;

void VYN_cast::CleanUp(int deep) {
  // Without deep nothing is freed; the baseline is kept either way.
  if (deep == 0) return;
  table.CleanUp();
  positiveWeights.CleanUp();
  negativeWeights.CleanUp();
}

void VYN_cast::CheckReadiness(int) { SetFlag(VYN_OBJECT_READY); }

int VYN_cast::GetType() const { return VYN_CAST; }
const char* VYN_cast::GetTypeName() const { return "CAST"; }

// Table

int VYN_cast::UpdateTable() {
  // Each column holds the two entries True and False, so stepping by 2 visits each column start
  // once; the column results are not checked.
  for (int index = 0; index < table.GetSize(); index += 2) UpdateTableColumn(index);
  return VYN_NO_ERROR;
}

int VYN_cast::UpdateTableColumn(int index) {
  // The index must be the even True entry of a column with its False entry after it, and both
  // weight lists need an entry for every parent dimension, since the loop reads them by dimension.
  if (index < 0 || index % 2 != 0 || index + 1 >= table.GetSize()) return VYN_OUT_OF_RANGE;
  // The table's parent dimensions, which follow the weights.
  int parents = table.GetNumberOfDimensions() - 1;
  if (parents > positiveWeights.NumItems() || parents > negativeWeights.NumItems()) {
    return VYN_OUT_OF_RANGE;
  }
  const VYN_intArray& strides = table.GetPreProd();
  double c = 1.0;  // product of (1 - w) over the weights pushing towards "True"
  double b = 1.0;  // product of (1 + w) over the weights pushing towards "False"
  for (int i = 0; i < parents; ++i) {
    // The parent's outcome in this column, read from the index with the dimension's stride: 0 is
    // True and selects the positive weight, 1 is False and selects the negative one.
    int coordinate = (index / strides.Subscript(i)) % 2;
    double w = coordinate == 0 ? positiveWeights.Subscript(i) : negativeWeights.Subscript(i);
    // A non-negative weight shrinks c and a negative one shrinks b; with weights in [-1, 1] each
    // factor lies in [0, 1], so c and b do too.
    if (w >= 0.0) {
      c *= 1.0 - w;
    } else {
      b *= 1.0 + w;
    }
  }
  double a = 0.0;
  // The side with the smaller product wins, giving a in [-1, 1]; both products 0 give a = 0.
  // Example: one parent in True with positive weight 0.6 gives c = 0.4, b = 1, so a = 1 - 0.4 =
  // 0.6; in False with negative weight -0.6 it gives b = 0.4, c = 1, so a = 0.4 - 1 = -0.6.
  if (b + c == 0.0) {
    a = 0.0;
  } else if (b > c) {
    a = 1.0 - c / b;
  } else {
    a = b / c - 1.0;
  }
  // A positive a moves the baseline towards 1 and a negative one towards 0, in proportion: with
  // baseline 0.5, a = 0.6 gives 0.5 + 0.6 * 0.5 = 0.8 and a = -0.6 gives 0.5 - 0.6 * 0.5 = 0.2.
  double pTrue = a >= 0.0 ? baseline + a * (1.0 - baseline) : baseline + a * baseline;
  VYN_doubleArray& data = table.GetItems();
  data.Subscript(index) = pTrue;
  data.Subscript(index + 1) = 1.0 - pTrue;
  return VYN_NO_ERROR;
}

int VYN_cast::ResizeTable() {
  // The number of parent dimensions follows the positive weight list.
  return VYN_AnswerOutOfMemory(network, "shape the table of", handle,
                               [&] { return ShapeTable(table, positiveWeights.NumItems()); });
}

// Parameters

int VYN_cast::RefuseWeight(int parentIndex, double weight) const {
  return Refuse(VYN_OUT_OF_RANGE, "cannot take the weight " + VYN_MessageNumber(weight) +
                                      " for its parent at position " + std::to_string(parentIndex) +
                                      ": a weight lies in [-1, 1]");
}

int VYN_cast::SetWeights(VYN_doubleArray& target, const VYN_doubleArray& weights) {
  // The count must match the current one held in the target, and every weight is checked before
  // anything changes.
  if (weights.NumItems() != target.NumItems()) {
    return RefuseCount("weights, one per parent", target.NumItems(), weights.NumItems());
  }
  for (int i = 0; i < weights.NumItems(); ++i) {
    if (!IsWeight(weights.Subscript(i))) return RefuseWeight(i, weights.Subscript(i));
  }
  // Copied aside and swapped in, so a failed copy leaves the old weights; ParametersSet gets the
  // result of recomputing the table.
  VYN_doubleArray copy;
  int res = copy = weights;
  if (res != VYN_NO_ERROR) return res;
  target.Swap(copy);
  return ParametersSet(UpdateTable());
}

int VYN_cast::SetPositiveWeights(const VYN_doubleArray& weights) {
  return SetWeights(positiveWeights, weights);
}

int VYN_cast::SetNegativeWeights(const VYN_doubleArray& weights) {
  return SetWeights(negativeWeights, weights);
}

int VYN_cast::SetWeight(int parentIndex, bool positive, double weight) {
  VYN_doubleArray& target = positive ? positiveWeights : negativeWeights;
  if (parentIndex < 0 || parentIndex >= target.NumItems()) return RefuseParentPosition(parentIndex, target.NumItems());
  if (!IsWeight(weight)) return RefuseWeight(parentIndex, weight);
  // Written in place: the two checks above are the only refusals.
  target.Subscript(parentIndex) = weight;
  return ParametersSet(UpdateTable());
}

double VYN_cast::GetWeight(int parentIndex, bool positive) const {
  const VYN_doubleArray& source = positive ? positiveWeights : negativeWeights;
  if (parentIndex < 0 || parentIndex >= source.NumItems()) return -1.0;
  return source.Subscript(parentIndex);
}

int VYN_cast::SetBaseline(double value) {
  // Written as a negated range test so that NaN, for which both comparisons fail, is refused too.
  if (!(value >= 0.0 && value <= 1.0)) {
    return Refuse(VYN_OUT_OF_RANGE,
                  "cannot take the baseline " + VYN_MessageNumber(value) + ": a baseline lies in [0, 1]");
  }
  baseline = value;
  return ParametersSet(UpdateTable());
}

// Parents

int VYN_cast::AddParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  // The parent must exist and itself be a CAST node. Its position comes from the network's parent
  // list, which must already hold it, and a negative position is returned as the error.
  if (network == nullptr || network->GetNode(parent) == nullptr) return VYN_OUT_OF_RANGE;
  if (TypeOf(parent) != VYN_CAST) return VYN_WRONG_NODE_TYPE;
  int pos = network->GetParents(handle, VYN_ARC_NORMAL).FindPosition(parent);
  if (pos < 0) return pos;
  // The new weights are inserted at that position, so it may be at most the current count.
  if (pos > positiveWeights.NumItems() || pos > negativeWeights.NumItems()) {
    return VYN_OUT_OF_RANGE;
  }
  VYN_doubleArray positive;
  VYN_doubleArray negative;
  int res = positive = positiveWeights;
  if (res == VYN_NO_ERROR) res = negative = negativeWeights;
  // Zero weights leave both products at 1, so a = 0 and every column keeps the baseline until
  // weights are set. The table is reshaped last, before the swaps, so a failure leaves the weights
  // as they were.
  if (res == VYN_NO_ERROR) res = positive.Insert(pos, 0.0);
  if (res == VYN_NO_ERROR) res = negative.Insert(pos, 0.0);
  if (res == VYN_NO_ERROR) res = ShapeTable(table, positive.NumItems());
  if (res != VYN_NO_ERROR) return res;
  positiveWeights.Swap(positive);
  negativeWeights.Swap(negative);
  UpdateTable();
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_cast::RemoveParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (network == nullptr) return VYN_OUT_OF_RANGE;
  // The network's list must still hold the parent for its weights to be found.
  int pos = network->GetParents(handle, VYN_ARC_NORMAL).FindPosition(parent);
  if (pos < 0) return pos;
  // A parent without weights (one that the rebuild is dropping) has nothing
  // to take along.
  if (pos < positiveWeights.NumItems() && pos < negativeWeights.NumItems()) {
    VYN_doubleArray positive;
    VYN_doubleArray negative;
    int res = positive = positiveWeights;
    if (res == VYN_NO_ERROR) res = negative = negativeWeights;
    if (res == VYN_NO_ERROR) res = positive.Delete(pos);
    if (res == VYN_NO_ERROR) res = negative.Delete(pos);
    if (res == VYN_NO_ERROR) res = ShapeTable(table, positive.NumItems());
    if (res != VYN_NO_ERROR) return res;
    positiveWeights.Swap(positive);
    negativeWeights.Swap(negative);
    UpdateTable();
  }
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_cast::OrderOfParentsGetsChanged(const VYN_intArray& order) {
  VYN_doubleArray positive;
  VYN_doubleArray negative;
  int res = positive = positiveWeights;
  if (res == VYN_NO_ERROR) res = negative = negativeWeights;
  // Every parent dimension has size 2, so only the weights move and the table is recomputed in its
  // current shape.
  if (res == VYN_NO_ERROR) res = positive.ChangeOrder(order);
  if (res == VYN_NO_ERROR) res = negative.ChangeOrder(order);
  if (res != VYN_NO_ERROR) return res;
  positiveWeights.Swap(positive);
  negativeWeights.Swap(negative);
  return UpdateTable();
}

int VYN_cast::ReCreateFromNetworkStructure() {
  return RebuildGuarded([&] { return TakeStructure(); });
}

int VYN_cast::TakeStructure() {
  RemoveParentsIf(IsForeign);
  // Counted after the removal above, so only CAST parents get a zero weight pair; a negative count
  // from the network is taken as no parents.
  int count = network != nullptr ? network->NumParents(handle, VYN_ARC_NORMAL) : 0;
  if (count < 0) count = 0;
  VYN_doubleArray positive;
  VYN_doubleArray negative;
  int res = VYN_NO_ERROR;
  for (int i = 0; i < count && res == VYN_NO_ERROR; ++i) {
    res = positive.Add(0.0);
    if (res == VYN_NO_ERROR) res = negative.Add(0.0);
  }
  if (res == VYN_NO_ERROR) res = ShapeTable(table, count);
  if (res != VYN_NO_ERROR) return res;
  positiveWeights.Swap(positive);
  negativeWeights.Swap(negative);
  return UpdateTable();
}

int VYN_cast::CheckParentsStructure() {
  RemoveParentsIf(IsForeign);
  return VYN_NO_ERROR;
}

// Copying

int VYN_cast::GetSize() const { return table.GetSize(); }

int VYN_cast::operator=(VYN_nodeDefinition& source) { return AssignAside(source); }

int VYN_cast::SwapContents(VYN_nodeDefinition& other) {
  // Only after SwapBase agrees is other treated as a VYN_cast.
  if (!SwapBase(other)) return VYN_WRONG_NODE_TYPE;
  auto& o = static_cast<VYN_cast&>(other);
  table.SwapContents(o.table);
  positiveWeights.Swap(o.positiveWeights);
  negativeWeights.Swap(o.negativeWeights);
  std::swap(baseline, o.baseline);
  return VYN_NO_ERROR;
}

int VYN_cast::Clone(VYN_nodeDefinition& source) {
  return CloneGuarded([&] { return TakeOver(source); });
}

int VYN_cast::TakeOver(VYN_nodeDefinition& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&source == this) return VYN_NO_ERROR;
  // The type code is checked before the dynamic_cast, and either mismatch gives
  // VYN_WRONG_NODE_TYPE.
  const VYN_cast* other = source.GetType() == VYN_CAST ? dynamic_cast<VYN_cast*>(&source) : nullptr;
  if (other == nullptr) return VYN_WRONG_NODE_TYPE;
  // Copied aside first, so that a failure leaves this definition as it was.
  VYN_doubleArray positive;
  VYN_doubleArray negative;
  int res = positive = other->positiveWeights;
  if (res == VYN_NO_ERROR) res = negative = other->negativeWeights;
  if (res == VYN_NO_ERROR) res = table = other->table;
  if (res != VYN_NO_ERROR) return res;
  // Reached only when all three copies succeeded; the copied table is already in place when the
  // base part is cloned and the weights are swapped in.
  VYN_nodeDefinition::Clone(source);
  positiveWeights.Swap(positive);
  negativeWeights.Swap(negative);
  baseline = other->baseline;
  return VYN_NO_ERROR;
}

int VYN_cast::DoCopyParameters(VYN_nodeDefinition& target) const {
  VYN_cast* other = dynamic_cast<VYN_cast*>(&target);
  // A target of another kind, or this definition itself, is left alone with success. Otherwise the
  // copies stop at the first failure.
  if (other == nullptr || other == this) return VYN_NO_ERROR;
  other->baseline = baseline;
  int res = other->positiveWeights = positiveWeights;
  if (res == VYN_NO_ERROR) res = other->negativeWeights = negativeWeights;
  if (res == VYN_NO_ERROR) res = other->table = table;
  return res;
}

// Outcomes

int VYN_cast::GetNumberOfOutcomes() const { return 2; }

// Every CAST definition returns the address of the same shared list.
VYN_idArray* VYN_cast::GetOutcomesNames() { return &CastOutcomeNames(); }

int VYN_cast::GetDefinition(VYN_Dmatrix** out) {
  if (out == nullptr) return VYN_OUT_OF_RANGE;
  *out = &table;
  return VYN_NO_ERROR;
}

int VYN_cast::GetDefinition(VYN_doubleArray** out) {
  if (out == nullptr) return VYN_OUT_OF_RANGE;
  *out = &table.GetItems();
  return VYN_NO_ERROR;
}
