/*
 * Presents one reduced network to the samplers by node position: outcome counts, tables, evidence,
 * parents and children as positions, and the beliefs array inside each node's value. Settings that
 * belong to the whole network (sample count, EPIS parameters, depth) are reached through the first
 * reduced node that leads to a network. The depth can be kept in an int shared by several
 * adapters, so it is computed only once. CheckTables checks every node's table against its parents
 * and outcomes.
 */
#include "inference/sampling/samplingadapter.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "inference/exact/r_node.h"
#include "network/algparams.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"

#include <cstdio>

namespace {

// Position of a neighbour in the reduced network, -3 when it is not held
// there.
int PositionIn(const VYN_rNetwork& net, const VYN_rNode* n) {
  // A node counts only if it points to this network and its slot holds it; a neighbour in another
  // reduced network gives -3.
  int pos = n->GetPosition();
  return (n->network == &net && net.GetNode(pos) == n) ? pos : -3;
}

// Resizes out to the list's count first, answering VYN_OUT_OF_MEMORY when that fails; each entry
// may be -3.
template <int M>
int FillPositions(const VYN_rNetwork& net, const VYN_rNodeArray<M>& list, fastarray<int, 24, int>& out) {
  if (!out.SetCount(list.Count())) return VYN_OUT_OF_MEMORY;
  for (int k = 0; k < list.Count(); ++k) out[k] = PositionIn(net, list[k]);
  return VYN_NO_ERROR;
}

// snprintf cuts the message at 511 characters; the answer is what LogError gives for
// VYN_OUT_OF_RANGE.
int LogTableFault(const char* id, const char* what) {
  char message[512];
  std::snprintf(message, sizeof message, "Sampling: node '%s' %s", id, what);
  return ErrorH.LogError(VYN_OUT_OF_RANGE, message);
}

}  // namespace

SamplingAdapter::SamplingAdapter(VYN_rNetwork& network) : net(network) {}

// kept holds the depth shared across adapters; a negative value means it is not computed yet.
SamplingAdapter::SamplingAdapter(VYN_rNetwork& network, int* kept) : net(network), keptDepth(kept) {}

VYN_rNode* SamplingAdapter::Node(int i) const { return net.GetNode(i); }

// Without any reduced node that reaches a network, the answer is null, and the settings fall back
// to 0 samples and default EPIS parameters.
VYN_network* SamplingAdapter::Network() const {
  for (int i = 0; i < net.GetNumberOfNodes(); ++i) {
    VYN_rNode* r = net.GetNode(i);
    if (r != nullptr && r->node != nullptr && r->node->Network() != nullptr) return r->node->Network();
  }
  return nullptr;
}

int SamplingAdapter::GetNodeCount() const { return net.GetNumberOfNodes(); }

void SamplingAdapter::PartialOrdering() { net.Partial_Ordering(); }

int SamplingAdapter::GetStateCount(int i) const {
  VYN_rNode* r = Node(i);
  return r != nullptr ? r->Get_Num_of_States() : 0;
}

int SamplingAdapter::GetNumParents(int i) const {
  VYN_rNode* r = Node(i);
  return r != nullptr ? r->parents.Count() : 0;
}

int SamplingAdapter::GetNumChildren(int i) const {
  VYN_rNode* r = Node(i);
  return r != nullptr ? r->children.Count() : 0;
}

int SamplingAdapter::GetParents(int i, fastarray<int, 24, int>& out) const {
  VYN_rNode* r = Node(i);
  if (r == nullptr) return VYN_OUT_OF_RANGE;
  return FillPositions(net, r->parents, out);
}

int SamplingAdapter::GetChildren(int i, fastarray<int, 24, int>& out) const {
  VYN_rNode* r = Node(i);
  if (r == nullptr) return VYN_OUT_OF_RANGE;
  return FillPositions(net, r->children, out);
}

VYN_Dmatrix* SamplingAdapter::GetMatrix(int i) const {
  VYN_rNode* r = Node(i);
  return r != nullptr ? r->table : nullptr;
}

int SamplingAdapter::GetEvidence(int i) const {
  VYN_rNode* r = Node(i);
  return r != nullptr ? r->evidence : -1;
}

double* SamplingAdapter::GetBeliefs(int i) const {
  VYN_rNode* r = Node(i);
  if (r == nullptr || r->node == nullptr || r->node->Value() == nullptr) return nullptr;
  int n = r->Get_Num_of_States();
  // Sizes the node's beliefs to n first, so the check below fails only on a failed read or a
  // matrix still shorter than n.
  if (r->Expand_Beliefs(n) != VYN_NO_ERROR) return nullptr;
  VYN_Dmatrix* beliefs = nullptr;
  if (r->node->Value()->GetValue(&beliefs) != VYN_NO_ERROR || beliefs == nullptr || beliefs->GetSize() < n) {
    return nullptr;
  }
  // A pointer into the node value's own matrix: a sampler writing through it sets the beliefs
  // directly.
  return &beliefs->GetItems().Subscript(0);
}

void SamplingAdapter::SetValueValid(int i) const {
  VYN_rNode* r = Node(i);
  if (r != nullptr && r->node != nullptr && r->node->Value() != nullptr) {
    r->node->Value()->SetValueFlag(VYN_VALUE_VALID);
  }
}

int SamplingAdapter::GetNumberOfSamples() const {
  VYN_network* network = Network();
  return network != nullptr ? network->GetNumberOfSamples() : 0;
}

const VYN_EPISParams* SamplingAdapter::GetEPISParams() const {
  // Default parameters answer when no network is reachable, so callers never get null.
  static const VYN_EPISParams defaults;
  VYN_network* network = Network();
  return network != nullptr ? &network->GetEPISParams() : &defaults;
}

int SamplingAdapter::GetDepthOfNet() const {
  // Once stored, the depth is reused even if the network changes later.
  if (keptDepth != nullptr && *keptDepth >= 0) return *keptDepth;
  VYN_network* network = Network();
  if (network == nullptr) return 0;
  // A walk over the whole network: an update of many reduced networks
  // takes it once.
  const int depth = network->GetDepthOfNet();
  if (keptDepth != nullptr) *keptDepth = depth;
  return depth;
}

const char* SamplingAdapter::GetId(int i) const {
  VYN_node* node = GetNetworkNode(i);
  const char* id = node != nullptr ? node->GetId() : nullptr;
  return id != nullptr ? id : "";
}

VYN_node* SamplingAdapter::GetNetworkNode(int i) const {
  VYN_rNode* r = Node(i);
  return r != nullptr ? r->node : nullptr;
}

// Stops at the first fault and logs it, naming the node by id (empty when it has none).
int SamplingAdapter::CheckTables() const {
  for (int i = 0; i < net.GetNumberOfNodes(); ++i) {
    VYN_rNode* r = Node(i);
    if (r == nullptr) return ErrorH.LogError(VYN_OUT_OF_RANGE, "Sampling: the reduced network has an empty slot");
    int n = r->Get_Num_of_States();
    if (n < 1) return LogTableFault(GetId(i), "has no outcomes");
    if (r->evidence >= n) return LogTableFault(GetId(i), "has evidence outside its outcomes");
    const VYN_Dmatrix* t = r->table;
    int parents = r->parents.Count();
    // The table has one dimension per parent plus a last one for the node's outcomes: with parents
    // of 3 and 2 outcomes and 4 own outcomes it is 3x2x4.
    if (t == nullptr || t->GetNumberOfDimensions() != parents + 1 || t->GetSizeOfDimension(parents) != n) {
      return LogTableFault(GetId(i), "has no table over its parents and outcomes");
    }
    for (int k = 0; k < parents; ++k) {
      const VYN_rNode* p = r->parents[k];
      if (PositionIn(net, p) < 0) return LogTableFault(GetId(i), "has a parent outside its reduced network");
      if (t->GetSizeOfDimension(k) != p->Get_Num_of_States()) {
        return LogTableFault(GetId(i), "has a table that does not fit its parents");
      }
    }
    // Children are only checked for membership; their tables are checked on their own turn.
    for (const VYN_rNode* c : r->children) {
      if (PositionIn(net, c) < 0) return LogTableFault(GetId(i), "has a child outside its reduced network");
    }
  }
  return VYN_NO_ERROR;
}
