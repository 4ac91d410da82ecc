/*
 * Keeps two parallel per-outcome lists for a node, an int state and a double value, plus a mode.
 * Each change of the node's outcome list is followed so that both lists keep one entry per
 * outcome. Most changes build the new contents aside and swap them in, so a failure leaves the
 * record as it was.
 */
#include "network/sfodef.h"

#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/refusal.h"

#include <string>

VYN_sfoDefinition::VYN_sfoDefinition(VYN_network* net, int nodeHandle)
    : network(net), handle(nodeHandle), mode(2) {
  VYN_node* node = network != nullptr ? network->GetNode(handle) : nullptr;
  VYN_nodeDefinition* definition = node != nullptr ? node->Definition() : nullptr;
  // A handle that names no node, or a node without a definition, leaves both lists empty.
  if (definition == nullptr) return;
  // Utility nodes keep no per-outcome diagnosis data (as the extension).
  int type = definition->GetType();
  if (type == VYN_TABLE || type == VYN_MAU) return;
  int n = definition->GetNumberOfOutcomes();
  for (int i = 0; i < n; ++i) {
    // If either Add fails, both lists are flushed, so they never differ in length; the record is
    // then empty rather than partly filled.
    if (sfoStates.Add(0) != VYN_NO_ERROR || values.Add(0.0) != VYN_NO_ERROR) {
      sfoStates.Flush();
      values.Flush();
      return;
    }
  }
}

VYN_sfoDefinition::~VYN_sfoDefinition() = default;

int VYN_sfoDefinition::Clone(const VYN_sfoDefinition& source) {
  if (&source == this) return VYN_NO_ERROR;
  VYN_intArray states;
  // The array assignment answers a status. Copying into temporaries first means a failed second
  // copy leaves this object untouched.
  int res = states = source.sfoStates;
  if (res != VYN_NO_ERROR) return res;
  VYN_doubleArray numbers;
  res = numbers = source.values;
  if (res != VYN_NO_ERROR) return res;
  sfoStates.Swap(states);
  values.Swap(numbers);
  network = source.network;
  handle = source.handle;
  mode = source.mode;
  return VYN_NO_ERROR;
}

void VYN_sfoDefinition::SetNetworkAndHandle(VYN_network* net, int nodeHandle) {
  network = net;
  handle = nodeHandle;
}

int VYN_sfoDefinition::SetSFOStates(const VYN_intArray& states) {
  int n = states.Length();
  if (n != sfoStates.NumItems()) {
    return VYN_Refuse(network, VYN_OUT_OF_RANGE,
                      VYN_NodeSubject(network, handle) + " takes one single-fault state per outcome: " +
                          std::to_string(n) + " given for " + std::to_string(sfoStates.NumItems()) + " outcomes");
  }
  // Only the states change; the values keep their entries.
  for (int i = 0; i < n; ++i) sfoStates.Subscript(i) = states.Subscript(i);
  return VYN_NO_ERROR;
}

int VYN_sfoDefinition::NodeGetsBigger(int index) {
  // index may equal the count, which appends after the last outcome.
  if (index < 0 || index > sfoStates.NumItems()) return VYN_OUT_OF_RANGE;
  int res = sfoStates.Insert(index, 0);
  if (res != VYN_NO_ERROR) return res;
  res = values.Insert(index, 0.0);
  // Takes back the state just inserted, so both lists keep the same length.
  if (res != VYN_NO_ERROR) sfoStates.Delete(index);
  return res;
}

int VYN_sfoDefinition::NodeGetsSmaller(int index) {
  if (index < 0 || index >= sfoStates.NumItems()) return VYN_OUT_OF_RANGE;
  sfoStates.Delete(index);
  values.Delete(index);
  return VYN_NO_ERROR;
}

int VYN_sfoDefinition::NodeChangedOrderOfStates(const VYN_intArray& order) {
  if (order.NumItems() != sfoStates.NumItems()) return VYN_OUT_OF_RANGE;
  VYN_intArray states;
  int res = states = sfoStates;
  if (res != VYN_NO_ERROR) return res;
  res = states.ChangeOrder(order);
  if (res != VYN_NO_ERROR) return res;
  // values is reordered in place only after the state copy and its reordering succeeded; the
  // reordered states are then swapped in.
  res = values.ChangeOrder(order);
  if (res != VYN_NO_ERROR) return res;
  sfoStates.Swap(states);
  return VYN_NO_ERROR;
}

int VYN_sfoDefinition::FitTo(int count) {
  if (count < 0) return VYN_OUT_OF_RANGE;
  if (sfoStates.NumItems() == count && values.NumItems() == count) return VYN_NO_ERROR;
  VYN_intArray states;
  VYN_doubleArray numbers;
  for (int i = 0; i < count; ++i) {
    // Example: lists of 3 fitted to 5 keep entries 0 to 2 and gain two zeros; fitted to 2, they
    // keep entries 0 and 1.
    int res = states.Add(i < sfoStates.NumItems() ? sfoStates.Subscript(i) : 0);
    if (res == VYN_NO_ERROR) res = numbers.Add(i < values.NumItems() ? values.Subscript(i) : 0.0);
    if (res != VYN_NO_ERROR) return res;
  }
  sfoStates.Swap(states);
  values.Swap(numbers);
  return VYN_NO_ERROR;
}
