/*
 * Keeps a node's observation-cost table in step with its network. The table has one dimension for
 * each cost parent, in the order of the network's observation-cost parent list, followed by one
 * last dimension that belongs to no parent. The network's parent and outcome hooks (AddParent,
 * RemoveParent, the Daddy* calls, evidence absorption and marginalization) grow, shrink, reorder
 * or collapse those dimensions as parents change. ReCreateFromNetworkStructure rebuilds the whole
 * table from the parent list. VYN_costAside holds a copy of a table taken at Start, which Commit
 * swaps back into the live table.
 */
#include "network/nodecost.h"

#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "network/refusal.h"

#include <memory>
#include <new>
#include <utility>

namespace {

// Kinds whose outcomes give a cost parent a dimension of the table.
bool IsCostCapable(int type) {
  // Only these five kinds qualify; CanTakeDimension also needs at least one outcome.
  return type == VYN_LIST || type == VYN_CPT || type == VYN_TRUTHTABLE || type == VYN_NOISY_MAX ||
         type == VYN_NOISY_ADDER;
}

int OutcomesOf(VYN_network* network, int node) {
  // Gives 0 for a null network, an unknown handle or a node without a definition, so
  // CanTakeDimension refuses such a parent.
  VYN_node* n = network != nullptr ? network->GetNode(node) : nullptr;
  if (n == nullptr || n->Definition() == nullptr) return 0;
  return n->Definition()->GetNumberOfOutcomes();
}

// Whether a parent can have a dimension of a cost table.
bool CanTakeDimension(int type, int outcomes) { return IsCostCapable(type) && outcomes >= 1; }

}  // namespace

// Marked ready before the rebuild, because AddParent refuses a table that is not ready; the
// rebuild's return code is dropped.
VYN_nodeCost::VYN_nodeCost(int nodeHandle, VYN_network* net) : network(net), handle(nodeHandle) {
  SetFlag(VYN_OBJECT_READY);
  ReCreateFromNetworkStructure();
}

// Network stays null and handle -1 unless the copy succeeds; a not-ready source gives a ready,
// empty, unbound table.
VYN_nodeCost::VYN_nodeCost(VYN_nodeCost& source) : VYN_object(), network(nullptr), handle(-1) {
  SetFlag(VYN_OBJECT_READY);
  if (!source.IsReady() || &source == this) return;
  if ((costs = source.costs) != VYN_NO_ERROR) {
    // Not ready: the copy could not be made.
    ClearFlag(VYN_OBJECT_READY);
    return;
  }
  network = source.network;
  handle = source.handle;
}

VYN_nodeCost::~VYN_nodeCost() = default;

// Returns Clone's code rather than a reference.
int VYN_nodeCost::operator=(VYN_nodeCost& source) { return Clone(source); }

int VYN_nodeCost::Clone(VYN_nodeCost& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&source == this) return VYN_NO_ERROR;
  // The assignment replaces the whole table and leaves it as it was when it
  // fails, so no separate clean-up is needed.
  int res = (costs = source.costs);
  if (res != VYN_NO_ERROR) return res;
  network = source.network;
  handle = source.handle;
  // CheckReadiness always sets the ready bit, so a successful clone is always ready.
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

// Swaps only the table and the flags; each object keeps its own network and handle.
void VYN_nodeCost::SwapContents(VYN_nodeCost& other) {
  costs.SwapContents(other.costs);
  std::swap(flags, other.flags);
}

// A null cost keeps nothing and succeeds. A copy that comes out not ready counts as out of memory,
// and no copy is kept.
int VYN_costAside::Start(VYN_nodeCost* cost) {
  live = cost;
  copy.reset();
  if (live == nullptr) return VYN_NO_ERROR;
  copy.reset(new (std::nothrow) VYN_nodeCost(*live));
  if (copy != nullptr && copy->IsReady()) return VYN_NO_ERROR;
  copy.reset();
  return VYN_OUT_OF_MEMORY;
}

void VYN_costAside::Commit() {
  // After the swap, the live table holds what it held at Start and the copy holds the later state.
  // Without a copy (null cost or failed Start), nothing happens.
  if (copy != nullptr) live->SwapContents(*copy);
}

void VYN_nodeCost::CleanUp(int deep) {
  // Only a deep clean-up empties the table; the ready bit is set either way.
  if (deep != 0) costs.CleanUp();
  CheckReadiness(0);
}

// Any table, empty ones included, counts as ready.
void VYN_nodeCost::CheckReadiness(int) { SetFlag(VYN_OBJECT_READY); }

int VYN_nodeCost::BeforeDirectChange(int) { return VYN_NO_ERROR; }

// No belief reads an observation cost: the edit changes none.
int VYN_nodeCost::AfterDirectChange(int) { return VYN_NO_ERROR; }

void VYN_nodeCost::SetNetworkAndHandle(VYN_network* net, int nodeHandle) {
  // Binds without the null and readiness checks that SetNetwork makes.
  network = net;
  handle = nodeHandle;
}

int VYN_nodeCost::SetNetwork(VYN_network* net) {
  if (net == nullptr) return VYN_OUT_OF_RANGE;
  if (!net->IsReady()) return VYN_OBJECT_NOT_READY;
  // The handle is kept; only the network changes.
  network = net;
  return VYN_NO_ERROR;
}

int VYN_nodeCost::PositionOf(int parent) const {
  if (network == nullptr) return VYN_OUT_OF_RANGE;
  // The parent's place in the cost-parent list is its dimension index; callers pass a negative
  // result on as their error.
  return network->GetParents(handle, VYN_ARC_OBSERVATION_COST).FindPosition(parent);
}

int VYN_nodeCost::TypeOf(int node) const {
  // VYN_NO_DEFINITION for no network, an unknown node or a node without a definition.
  if (network == nullptr) return VYN_NO_DEFINITION;
  VYN_node* n = network->GetNode(node);
  if (n == nullptr || n->Definition() == nullptr) return VYN_NO_DEFINITION;
  return n->Definition()->GetType();
}

bool VYN_nodeCost::InStep() const {
  if (network == nullptr) return false;
  int parents = network->GetParents(handle, VYN_ARC_OBSERVATION_COST).NumItems();
  // For example, 2 cost parents are in step with a 3-dimension table.
  return costs.GetNumberOfDimensions() == parents + 1;
}

bool VYN_nodeCost::HasDimension(int parent, int position) const {
  // The last dimension belongs to no parent, so a position is valid only below dims-1.
  if (position < 0 || position >= costs.GetNumberOfDimensions() - 1) return false;
  // In step, every cost parent has its dimension, whatever its kind is now;
  // otherwise only a parent that could take one may have it.
  return InStep() || CanTakeDimension(TypeOf(parent), OutcomesOf(network, parent));
}

// Values

int VYN_nodeCost::FullCoordinates(const VYN_intArray& coordinates, VYN_intArray& out) const {
  int dims = costs.GetNumberOfDimensions();
  int n = coordinates.Length();
  // One per cost parent, or one per dimension (the last one then 0).
  if (dims == 0 || (n != dims - 1 && n != dims)) return VYN_OUT_OF_RANGE;
  int res = out.SetSize(dims);
  if (res != VYN_NO_ERROR) return res;
  // For example, with 3 dimensions, {1,2} becomes {1,2,0}, and {1,2,0} stays as it is.
  for (int i = 0; i < dims; i++) out.Subscript(i) = i < n ? coordinates.Subscript(i) : 0;
  // Each coordinate must lie within its dimension's size.
  return costs.Ok(out) ? VYN_NO_ERROR : VYN_OUT_OF_RANGE;
}

int VYN_nodeCost::SetCost(const VYN_intArray& coordinates, double cost) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  VYN_intArray full;
  int res = FullCoordinates(coordinates, full);
  if (res == VYN_OUT_OF_RANGE) {
    return VYN_Refuse(network, res,
                      "The observation cost of " + VYN_NodeRef(network, handle) +
                          " has no cell at these coordinates: it needs one outcome of each of its " +
                          std::to_string(costs.GetNumberOfDimensions() - 1) + " cost parents");
  }
  if (res != VYN_NO_ERROR) return res;
  int index = costs.CoordinatesToIndex(full);
  // A negative index from CoordinatesToIndex is passed on as the error.
  if (index < 0) return index;
  costs.Subscript(index) = cost;
  return VYN_NO_ERROR;
}

int VYN_nodeCost::GetCost(const VYN_intArray& coordinates, double& cost) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  VYN_intArray full;
  int res = FullCoordinates(coordinates, full);
  if (res != VYN_NO_ERROR) return res;
  int index = costs.CoordinatesToIndex(full);
  if (index < 0) return index;
  cost = costs.Subscript(index);
  return VYN_NO_ERROR;
}

int VYN_nodeCost::SetCosts(const VYN_doubleArray& values) {
  int n = values.Length();
  // The count must equal the number of cells; for example, a 2x3x1 table needs 6 values.
  if (n != costs.GetSize()) {
    return VYN_Refuse(network, VYN_OUT_OF_RANGE,
                      "The observation cost of " + VYN_NodeRef(network, handle) + " has " +
                          std::to_string(costs.GetSize()) + " cells: " + std::to_string(n) + " values given");
  }
  VYN_doubleArray& data = costs.GetItems();
  for (int i = 0; i < n; i++) data.Subscript(i) = values.Subscript(i);
  CheckReadiness(1);
  CheckConsistency(1);
  return VYN_NO_ERROR;
}

double VYN_nodeCost::GetMaximumCost() const {
  int n = costs.GetSize();
  // An empty table answers 0 for both the minimum and the maximum.
  if (n == 0) return 0.0;
  double best = costs.Subscript(0);
  for (int i = 1; i < n; i++) {
    if (costs.Subscript(i) > best) best = costs.Subscript(i);
  }
  return best;
}

double VYN_nodeCost::GetMinimumCost() const {
  int n = costs.GetSize();
  if (n == 0) return 0.0;
  double best = costs.Subscript(0);
  for (int i = 1; i < n; i++) {
    if (costs.Subscript(i) < best) best = costs.Subscript(i);
  }
  return best;
}

int VYN_nodeCost::NormalizeExpectedCosts(double low, double high, double newLow, double newHigh) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  double min = GetMinimumCost();
  double max = GetMaximumCost();
  // A distinct [low, high] widens the table's own range and never narrows it. For example, table
  // 2..8 with low 0 and high 10 gives 0..10.
  if (low != high) {
    if (low <= min) min = low;
    if (high >= max) max = high;
  }
  VYN_doubleArray& data = costs.GetItems();
  int n = costs.GetSize();
  // A degenerate source or target range sets every cell, undefined ones included, to newHigh.
  if (min == max || newLow == newHigh) {
    data.FillWith(newHigh);
    return VYN_NO_ERROR;
  }
  if (min == newLow && max == newHigh) return VYN_NO_ERROR;
  // Linear map: with 0..10 onto 0..1, scale is 0.1, so a cost of 5 becomes 0.5. VYN_UNDEF cells
  // keep their value.
  double scale = (newHigh - newLow) / (max - min);
  for (int i = 0; i < n; i++) {
    double& x = data.Subscript(i);
    if (x != VYN_UNDEF) x = newLow + (x - min) * scale;
  }
  return VYN_NO_ERROR;
}

// Parents

int VYN_nodeCost::AddParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  // A parent without a dimension would shift every later parent off its
  // own, so it is refused rather than skipped.
  if (!CanTakeDimension(TypeOf(parent), OutcomesOf(network, parent))) return VYN_OUT_OF_RANGE;
  // The parent must already be in the cost-parent list; its place there becomes the index of the
  // new dimension.
  int position = PositionOf(parent);
  if (position < 0) return position;
  // The new dimension's size is the parent's number of outcomes.
  int res = costs.InsertDimension(position, OutcomesOf(network, parent));
  CheckReadiness(0);
  return res;
}

int VYN_nodeCost::RemoveParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  int position = PositionOf(parent);
  if (position < 0) return position;
  // A parent with a dimension loses it. A VYN_TABLE parent without one is refused; other parents
  // without one leave the table unchanged.
  if (HasDimension(parent, position)) {
    int res = costs.RemoveDimension(position);
    if (res != VYN_NO_ERROR) return res;
  } else if (TypeOf(parent) == VYN_TABLE) {
    return VYN_OUT_OF_RANGE;
  }
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_nodeCost::DaddyGetsBigger(int parent, int outcome) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  int type = TypeOf(parent);
  // Kinds that are neither VYN_TABLE nor cost-capable succeed without touching the table.
  if (type == VYN_TABLE) return VYN_OUT_OF_RANGE;
  if (IsCostCapable(type)) {
    int position = PositionOf(parent);
    if (position < 0) return position;
    // Checked before the table grows, so a refusal changes nothing.
    if (!HasDimension(parent, position) || outcome < 0 ||
        outcome > costs.GetSizeOfDimension(position)) {
      return VYN_OUT_OF_RANGE;
    }
    int res = costs.IncreaseDimensionSize(position);
    if (res != VYN_NO_ERROR) return res;
    res = costs.ShiftDataUpwards(position, outcome, 0.0);
    if (res != VYN_NO_ERROR) return res;
  }
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_nodeCost::DaddyGetsSmaller(int parent, int outcome) {
  // Unlike the other hooks, there is no readiness check here.
  int type = TypeOf(parent);
  if (type == VYN_TABLE) return VYN_OUT_OF_RANGE;
  if (IsCostCapable(type)) {
    int position = PositionOf(parent);
    if (position < 0) return position;
    if (!HasDimension(parent, position) || outcome < 0 ||
        outcome >= costs.GetSizeOfDimension(position) || costs.GetSizeOfDimension(position) < 2) {
      return VYN_OUT_OF_RANGE;
    }
    // The removed outcome's cells go first, then the dimension shrinks by one.
    int res = costs.ShiftDataDownwards(position, outcome);
    if (res != VYN_NO_ERROR) return res;
    res = costs.DecreaseDimensionSize(position);
    if (res != VYN_NO_ERROR) return res;
  }
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_nodeCost::DaddyChangedOrderOfOutcomes(int parent, const VYN_intArray& order) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  int position = PositionOf(parent);
  if (position < 0) return position;
  if (!HasDimension(parent, position)) return VYN_OUT_OF_RANGE;
  // The order is handed to ChangeOrderWithinDimension unchecked here.
  return costs.ChangeOrderWithinDimension(position, order);
}

int VYN_nodeCost::AbsorbEvidenceFromParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  VYN_node* node = network != nullptr ? network->GetNode(parent) : nullptr;
  // Only an observed parent can be absorbed.
  if (node == nullptr || node->Value() == nullptr || !node->Value()->IsObserved()) {
    return VYN_OUT_OF_RANGE;
  }
  int position = PositionOf(parent);
  if (position < 0) return position;
  if (HasDimension(parent, position)) {
    // The observed outcome is passed to RemoveDimension along with the position.
    int res = costs.RemoveDimension(position, node->Value()->GetEvidence());
    if (res != VYN_NO_ERROR) return res;
  } else if (TypeOf(parent) == VYN_TABLE) {
    return VYN_OUT_OF_RANGE;
  }
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_nodeCost::MarginalizeParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  VYN_node* node = network != nullptr ? network->GetNode(parent) : nullptr;
  if (node == nullptr) return VYN_OUT_OF_RANGE;
  // An observed parent is refused here; AbsorbEvidenceFromParent handles that case.
  if (node->Value() != nullptr && node->Value()->IsObserved()) return VYN_OUT_OF_RANGE;
  int type = TypeOf(parent);
  if (type == VYN_TABLE || type == VYN_LIST) return VYN_OUT_OF_RANGE;
  if (type != VYN_CPT && type != VYN_TRUTHTABLE && type != VYN_NOISY_MAX &&
      type != VYN_NOISY_ADDER) {
    // Parents of other kinds succeed without touching the table.
    CheckReadiness(0);
    return VYN_NO_ERROR;
  }
  int position = PositionOf(parent);
  if (position < 0) return position;
  if (!HasDimension(parent, position)) return VYN_OUT_OF_RANGE;
  // Only a root's table is its distribution; any other table holds one
  // distribution per configuration of its own parents.
  if (network->NumParents(parent, VYN_ARC_NORMAL) != 0) return VYN_OUT_OF_RANGE;
  VYN_Dmatrix* table = nullptr;
  // The root's table must have one entry per outcome of the dimension; it is then passed to
  // RemoveDimension.
  int res = node->Definition()->GetDefinition(&table);
  if (res != VYN_NO_ERROR) return res;
  if (table == nullptr || table->GetSize() != costs.GetSizeOfDimension(position)) {
    return VYN_OUT_OF_RANGE;
  }
  res = costs.RemoveDimension(position, table->GetItems());
  if (res != VYN_NO_ERROR) return res;
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_nodeCost::CheckParentsStructure() {
  if (network == nullptr) return VYN_NO_ERROR;
  // Collected first: each removal changes the cost-parent list.
  const VYN_intArray& parents = network->GetParents(handle, VYN_ARC_OBSERVATION_COST);
  VYN_intArray drop;
  for (int i = 0; i < parents.NumItems(); i++) {
    // A parent whose type lacks the VYN_TYPE_DISCRETE bit, including one without a definition,
    // loses its cost arc.
    if ((TypeOf(parents[i]) & VYN_TYPE_DISCRETE) == 0) drop.Add(parents[i]);
  }
  for (int i = 0; i < drop.NumItems(); i++) {
    network->RemoveArc(drop[i], handle, VYN_ARC_OBSERVATION_COST);
  }
  return VYN_NO_ERROR;
}

int VYN_nodeCost::ReCreateFromNetworkStructure() {
  // The rebuild starts from a single zero cell and adds the parents' dimensions to it.
  costs.CleanUp();
  int res = costs.SetupSingleZero();
  if (res != VYN_NO_ERROR) return res;
  if (network == nullptr) return VYN_NO_ERROR;
  // Parents that cannot take a dimension lose their cost arc before the
  // others are added, so that list positions and dimensions match.
  VYN_intArray parents;
  // A copy of the list is taken, because RemoveObservCostArc changes the network's list during the
  // loop.
  res = parents = network->GetParents(handle, VYN_ARC_OBSERVATION_COST);
  if (res != VYN_NO_ERROR) return res;
  VYN_intArray keep;
  for (int i = 0; i < parents.NumItems(); i++) {
    int parent = parents[i];
    if (CanTakeDimension(TypeOf(parent), OutcomesOf(network, parent))) {
      res = keep.Add(parent);
      if (res != VYN_NO_ERROR) return res;
      continue;
    }
    // Each dropped parent is logged before its arc goes.
    ErrorH.LogError(VYN_OUT_OF_RANGE, "Parent could not be added");
    network->RemoveObservCostArc(parent, handle);
  }
  for (int i = 0; i < keep.NumItems(); i++) {
    res = AddParent(keep[i]);
    // Only running out of memory stops the rebuild. Other failures are logged and the parent is
    // skipped, so the table can fall out of step with the list.
    if (res == VYN_OUT_OF_MEMORY) return res;
    if (res != VYN_NO_ERROR) ErrorH.LogError(res, "Parent could not be added");
  }
  return VYN_NO_ERROR;
}
