#include "network/extradefinition.h"

#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"

VYN_extraDefinition::VYN_extraDefinition(int nodeHandle, VYN_network* net)
    : network(net),
      handle(nodeHandle),
      defaultOutcome(0),
      trouble(VYN_TROUBLE_AUXILIARY),
      ranked(false),
      mandatory(false),
      setAsDefault(false),
      showAs(VYN_SHOWAS_INHERIT) {
  ReCreateFromNetworkStructure();
  SetFlag(VYN_OBJECT_READY);
}

VYN_extraDefinition::VYN_extraDefinition(VYN_extraDefinition& source)
    : VYN_extraDefinition(-1, nullptr) {
  Clone(source);
}

VYN_extraDefinition::VYN_extraDefinition(VYN_extraDefinition& source, bool)
    : VYN_extraDefinition(-1, nullptr) {
  FastCopy(source);
}

VYN_extraDefinition::~VYN_extraDefinition() = default;

void VYN_extraDefinition::CopyCommon(const VYN_extraDefinition& source) {
  network = source.network;
  handle = source.handle;
  faultStates = source.faultStates;
  defaultOutcome = source.defaultOutcome;
  trouble = source.trouble;
  ranked = source.ranked;
  mandatory = source.mandatory;
  setAsDefault = source.setAsDefault;
  showAs = source.showAs;
}

int VYN_extraDefinition::Clone(VYN_extraDefinition& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&source == this) return VYN_NO_ERROR;
  CleanUp(1);
  CopyCommon(source);
  question = source.question;
  return VYN_NO_ERROR;
}

int VYN_extraDefinition::operator=(VYN_extraDefinition& source) { return Clone(source); }

int VYN_extraDefinition::FastCopy(VYN_extraDefinition& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&source == this) return VYN_NO_ERROR;
  CleanUp(1);
  CopyCommon(source);
  question.clear();
  return VYN_NO_ERROR;
}

void VYN_extraDefinition::CleanUp(int deep) {
  if (deep != 0) faultStates.CleanUp();
  CheckReadiness(0);
}

void VYN_extraDefinition::CheckReadiness(int) { SetFlag(VYN_OBJECT_READY); }

void VYN_extraDefinition::SetNetworkAndHandle(VYN_network* net, int nodeHandle) {
  network = net;
  handle = nodeHandle;
}

int VYN_extraDefinition::SetNetwork(VYN_network* net) {
  if (net == nullptr) return VYN_OUT_OF_RANGE;
  if (!net->IsReady()) return VYN_OBJECT_NOT_READY;
  network = net;
  return VYN_NO_ERROR;
}

int VYN_extraDefinition::NumberOfOutcomes() const {
  VYN_node* node = network != nullptr ? network->GetNode(handle) : nullptr;
  if (node == nullptr || node->Definition() == nullptr) return 0;
  int type = node->Definition()->GetType();
  if (type == VYN_TABLE || type == VYN_MAU) return 0;
  int n = node->Definition()->GetNumberOfOutcomes();
  return n > 0 ? n : 0;
}

int VYN_extraDefinition::IsFaultState(int index) const {
  if (index < 0 || index >= faultStates.NumItems()) return 0;
  return faultStates[index] != 0 ? 1 : 0;
}

int VYN_extraDefinition::SetFaultState(int index, int flag) {
  if (index < 0 || index >= faultStates.NumItems()) return VYN_OUT_OF_RANGE;
  faultStates[index] = flag != 0 ? 1 : 0;
  return VYN_NO_ERROR;
}

int VYN_extraDefinition::SetFaultStates(const VYN_intArray& states) {
  if (states.NumItems() != faultStates.NumItems()) return VYN_OUT_OF_RANGE;
  for (int i = 0; i < states.NumItems(); i++) faultStates[i] = states[i] != 0 ? 1 : 0;
  return VYN_NO_ERROR;
}

int VYN_extraDefinition::SetDefaultOutcome(int outcome) {
  if (outcome < 0 || outcome >= NumberOfOutcomes()) {
    defaultOutcome = 0;
    return VYN_OUT_OF_RANGE;
  }
  defaultOutcome = outcome;
  return VYN_NO_ERROR;
}

int VYN_extraDefinition::NodeGetsBigger(int index) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  int res = faultStates.Insert(index, 0);
  if (res != VYN_NO_ERROR) return res;
  if (defaultOutcome >= index) defaultOutcome++;
  return VYN_NO_ERROR;
}

int VYN_extraDefinition::NodeGetsSmaller(int index) {
  if (index < 0 || index >= faultStates.NumItems()) return VYN_OUT_OF_RANGE;
  if (defaultOutcome == index) defaultOutcome = 0;
  faultStates.Delete(index);
  if (defaultOutcome > index) defaultOutcome--;
  return VYN_NO_ERROR;
}

int VYN_extraDefinition::NodeChangedOrderOfStates(const VYN_intArray& order) {
  int res = faultStates.ChangeOrder(order);
  if (res != VYN_NO_ERROR) return res;
  int moved = order.FindPosition(defaultOutcome);
  if (moved >= 0) defaultOutcome = moved;
  return VYN_NO_ERROR;
}

int VYN_extraDefinition::ReCreateFromNetworkStructure() {
  int n = NumberOfOutcomes();
  faultStates.Flush();
  for (int i = 0; i < n; i++) {
    int res = faultStates.Add(0);
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}
