#include "network/nodecost.h"

#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

namespace {

// Kinds whose outcomes give a cost parent a dimension of the table.
bool IsCostCapable(int type) {
  return type == VYN_LIST || type == VYN_CPT || type == VYN_TRUTHTABLE || type == VYN_NOISY_MAX ||
         type == VYN_NOISY_ADDER;
}

}  // namespace

VYN_nodeCost::VYN_nodeCost(int nodeHandle, VYN_network* net) : network(net), handle(nodeHandle) {
  SetFlag(VYN_OBJECT_READY);
  ReCreateFromNetworkStructure();
}

VYN_nodeCost::VYN_nodeCost(VYN_nodeCost& source) : VYN_object(), network(nullptr), handle(-1) {
  if (source.IsReady() && &source != this) {
    costs = source.costs;
    network = source.network;
    handle = source.handle;
  }
  SetFlag(VYN_OBJECT_READY);
}

VYN_nodeCost::~VYN_nodeCost() = default;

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
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

void VYN_nodeCost::CleanUp(int deep) {
  if (deep != 0) costs.CleanUp();
  CheckReadiness(0);
}

void VYN_nodeCost::CheckReadiness(int) { SetFlag(VYN_OBJECT_READY); }

int VYN_nodeCost::BeforeDirectChange(int) { return VYN_NO_ERROR; }

int VYN_nodeCost::AfterDirectChange(int code) {
  if (code == VYN_DIRECT_CHANGE && network != nullptr) {
    network->RelevanceDefinitionChanged(handle, code);
  }
  return VYN_NO_ERROR;
}

void VYN_nodeCost::SetNetworkAndHandle(VYN_network* net, int nodeHandle) {
  network = net;
  handle = nodeHandle;
}

int VYN_nodeCost::SetNetwork(VYN_network* net) {
  if (net == nullptr) return VYN_OUT_OF_RANGE;
  if (!net->IsReady()) return VYN_OBJECT_NOT_READY;
  network = net;
  return VYN_NO_ERROR;
}

int VYN_nodeCost::PositionOf(int parent) const {
  if (network == nullptr) return VYN_OUT_OF_RANGE;
  return network->GetParents(handle, VYN_ARC_OBSERVATION_COST).FindPosition(parent);
}

int VYN_nodeCost::TypeOf(int node) const {
  if (network == nullptr) return VYN_NO_DEFINITION;
  VYN_node* n = network->GetNode(node);
  if (n == nullptr || n->Definition() == nullptr) return VYN_NO_DEFINITION;
  return n->Definition()->GetType();
}

namespace {

int OutcomesOf(VYN_network* network, int node) {
  VYN_node* n = network != nullptr ? network->GetNode(node) : nullptr;
  if (n == nullptr || n->Definition() == nullptr) return 0;
  return n->Definition()->GetNumberOfOutcomes();
}

}  // namespace

int VYN_nodeCost::AddParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (!IsCostCapable(TypeOf(parent))) return VYN_OUT_OF_RANGE;
  int position = PositionOf(parent);
  if (position < 0) return position;
  int outcomes = OutcomesOf(network, parent);
  if (outcomes < 1) return VYN_NO_ERROR;
  int res = costs.InsertDimension(position, outcomes);
  CheckReadiness(0);
  return res;
}

int VYN_nodeCost::RemoveParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  int type = TypeOf(parent);
  if (type == VYN_TABLE) return VYN_OUT_OF_RANGE;
  // A parent without outcomes never got a dimension (AddParent).
  if (IsCostCapable(type) && OutcomesOf(network, parent) >= 1) {
    int position = PositionOf(parent);
    if (position < 0) return position;
    int res = costs.RemoveDimension(position);
    if (res != VYN_NO_ERROR) return res;
  }
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_nodeCost::DaddyGetsBigger(int parent, int outcome) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  int type = TypeOf(parent);
  if (type == VYN_TABLE) return VYN_OUT_OF_RANGE;
  if (IsCostCapable(type)) {
    int position = PositionOf(parent);
    if (position < 0) return position;
    // Checked before the table grows, so a refusal changes nothing.
    if (position >= costs.GetNumberOfDimensions() || outcome < 0 ||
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
  int type = TypeOf(parent);
  if (type == VYN_TABLE) return VYN_OUT_OF_RANGE;
  if (IsCostCapable(type)) {
    int position = PositionOf(parent);
    if (position < 0) return position;
    if (position >= costs.GetNumberOfDimensions() || outcome < 0 ||
        outcome >= costs.GetSizeOfDimension(position) || costs.GetSizeOfDimension(position) < 2) {
      return VYN_OUT_OF_RANGE;
    }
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
  return costs.ChangeOrderWithinDimension(position, order);
}

int VYN_nodeCost::AbsorbEvidenceFromParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  VYN_node* node = network != nullptr ? network->GetNode(parent) : nullptr;
  if (node == nullptr || node->Value() == nullptr || !node->Value()->IsObserved()) {
    return VYN_OUT_OF_RANGE;
  }
  int type = TypeOf(parent);
  if (type == VYN_TABLE) return VYN_OUT_OF_RANGE;
  if (IsCostCapable(type)) {
    int position = PositionOf(parent);
    if (position < 0) return position;
    int res = costs.RemoveDimension(position, node->Value()->GetEvidence());
    if (res != VYN_NO_ERROR) return res;
  }
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_nodeCost::CheckParentsStructure() {
  if (network == nullptr) return VYN_NO_ERROR;
  // Collected first: each removal changes the cost-parent list.
  const VYN_intArray& parents = network->GetParents(handle, VYN_ARC_OBSERVATION_COST);
  VYN_intArray drop;
  for (int i = 0; i < parents.NumItems(); i++) {
    if ((TypeOf(parents[i]) & VYN_TYPE_DISCRETE) == 0) drop.Add(parents[i]);
  }
  for (int i = 0; i < drop.NumItems(); i++) {
    network->RemoveArc(drop[i], handle, VYN_ARC_OBSERVATION_COST);
  }
  return VYN_NO_ERROR;
}

int VYN_nodeCost::ReCreateFromNetworkStructure() {
  costs.CleanUp();
  const int one = 1;
  int res = costs.Setup(&one, 1);
  if (res != VYN_NO_ERROR) return res;
  costs.FillWith(0.0);
  if (network == nullptr) return VYN_NO_ERROR;
  VYN_intArray parents(network->GetParents(handle, VYN_ARC_OBSERVATION_COST));
  for (int i = 0; i < parents.NumItems(); i++) {
    res = AddParent(parents[i]);
    if (res != VYN_NO_ERROR) ErrorH.LogError(res, "Parent could not be added");
  }
  return VYN_NO_ERROR;
}
