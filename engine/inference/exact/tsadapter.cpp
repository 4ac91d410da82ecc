/*
 * Answers the join-tree engine's questions about a reduced network by node position, passing each
 * one to the reduced node or to the network node behind it. Every method looks the position up
 * through the network and answers a neutral value (0, -1, null, "" or false) when no node is
 * there. GetBeliefs and SetValueValid are the only members that change anything: they size and
 * expose the network node's belief table and set or clear its validity flag.
 */
#include "inference/exact/tsadapter.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "inference/exact/r_node.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"

TsAdapter::TsAdapter(VYN_rNetwork& network) : net(network) {}

int TsAdapter::GetNodeCount() const { return net.GetNumberOfNodes(); }

int TsAdapter::GetStateCount(int i) const {
  const VYN_rNode* n = net.GetNode(i);
  return n == nullptr ? 0 : n->Get_Num_of_States();
}

int TsAdapter::GetEvidence(int i) const {
  const VYN_rNode* n = net.GetNode(i);
  return n == nullptr ? -1 : n->evidence;
}

int TsAdapter::GetParents(int i, std::vector<int>& out) const {
  out.clear();
  const VYN_rNode* n = net.GetNode(i);
  if (n == nullptr) return 0;
  for (const VYN_rNode* p : n->parents) {
    int pos = p->GetPosition();
    // A parent counts as held only when it belongs to this network and its position maps back to
    // it. Otherwise its position could name a different node of this network.
    bool held = p->network == &net && net.GetNode(pos) == p;
    out.push_back(held ? pos : VYN_NOT_FOUND);
  }
  return static_cast<int>(out.size());
}

const VYN_Dmatrix* TsAdapter::GetMatrix(int i) const {
  const VYN_rNode* n = net.GetNode(i);
  return n == nullptr ? nullptr : n->table;
}

double* TsAdapter::GetBeliefs(int i) {
  VYN_rNode* n = net.GetNode(i);
  if (n == nullptr || n->node == nullptr || n->node->Value() == nullptr) return nullptr;
  int states = n->Get_Num_of_States();
  // The beliefs are sized to the outcome count before they are read back. For example, a node with
  // 3 outcomes then offers at least 3 writable entries from the returned pointer.
  if (states < 1 || n->Expand_Beliefs(states) != VYN_NO_ERROR) return nullptr;
  VYN_Dmatrix* beliefs = nullptr;
  if (n->node->Value()->GetValue(&beliefs) != VYN_NO_ERROR || beliefs == nullptr) return nullptr;
  // The caller gets a bare pointer and writes one entry per outcome, so a table with fewer entries
  // than outcomes is refused here.
  if (beliefs->GetSize() < states) return nullptr;
  return &beliefs->GetItems().Subscript(0);
}

void TsAdapter::SetValueValid(int i, bool valid) {
  VYN_rNode* n = net.GetNode(i);
  if (n == nullptr || n->node == nullptr || n->node->Value() == nullptr) return;
  if (valid) {
    n->node->Value()->SetValueFlag(VYN_VALUE_VALID);
  } else {
    n->node->Value()->ClearValueFlag(VYN_VALUE_VALID);
  }
}

int TsAdapter::GetNodeHandle(int i) const {
  const VYN_rNode* n = net.GetNode(i);
  return (n == nullptr || n->node == nullptr) ? -1 : n->node->Handle();
}

const char* TsAdapter::GetNodeId(int i) const {
  const VYN_rNode* n = net.GetNode(i);
  return (n == nullptr || n->node == nullptr) ? "" : n->node->GetId();
}

bool TsAdapter::IsTarget(int i) const {
  const VYN_rNode* n = net.GetNode(i);
  if (n == nullptr || n->node == nullptr || n->node->Network() == nullptr) return false;
  const VYN_network* owner = n->node->Network();
  if (owner->GetNumberOfTargets() == 0) return true;
  return owner->IsTarget(n->node->Handle()) != 0;
}
