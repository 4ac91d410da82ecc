/*
 * Scoped helpers for one update. VYN_relevanceOff brackets its own lifetime with the network's
 * SuspendChanges and ResumeChanges. VYN_softEvidenceContext turns each node flagged with soft
 * evidence into hard evidence on a temporary child named "@" whose table weighs the parent's
 * outcomes, and Close deletes those children again. VYN_SoftEvidenceNodeOf maps such a child back
 * to its parent, and VYN_targetsKeeper restores the targets it found when built.
 */
#include "inference/updatescope.h"

#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "network/refusal.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace {

// The identifier of the temporary likelihood nodes; identifiers that begin
// with "@" are never in use, so no node of the caller's has it.
const char* const kLikelihoodId = "@";

}  // namespace

VYN_relevanceOff::VYN_relevanceOff(VYN_network& network) : net(network) { net.SuspendChanges(); }

VYN_relevanceOff::~VYN_relevanceOff() { net.ResumeChanges(); }

int VYN_softEvidenceContext::Open() {
  std::vector<int> soft;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    const VYN_nodeValue* v = net.GetNode(h)->Value();
    if (v != nullptr && (v->GetValueFlags() & VYN_VALUE_SOFT_EVIDENCE)) soft.push_back(h);
  }
  if (soft.empty()) return VYN_NO_ERROR;
  // Room for every temporary node first: one made is always listed, so that
  // Close finds it.
  temporary.reserve(temporary.size() + soft.size());
  VYN_relevanceOff off(net);
  for (int x : soft) {
    int res = AddLikelihoodNode(x);
    if (res != VYN_NO_ERROR) {
      // This deletes every temporary node made so far, including one whose setup failed after
      // AddNode.
      Close();
      return res;
    }
  }
  return VYN_NO_ERROR;
}

void VYN_softEvidenceContext::Close() {
  if (temporary.empty()) return;
  VYN_relevanceOff off(net);
  // Deleted newest first, the reverse of creation.
  for (auto it = temporary.rbegin(); it != temporary.rend(); ++it) net.DeleteNode(*it);
  temporary.clear();
}

int VYN_softEvidenceContext::AddLikelihoodNode(int x) {
  VYN_node* node = net.GetNode(x);
  std::vector<double> weights;
  int res = node->Value()->GetSoftEvidence(weights);
  int outcomes = node->Definition() != nullptr ? node->Definition()->GetNumberOfOutcomes() : 0;
  if (res != VYN_NO_ERROR || outcomes < 1 || weights.size() != static_cast<std::size_t>(outcomes)) {
    std::string message = std::string("Soft evidence of node [") + node->GetId() + "] does not fit its outcomes";
    return ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
  }
  int h = net.AddNode(VYN_CPT, kLikelihoodId);
  if (h < 0) return h;
  // Listed at once so Close removes it even if a later step fails.
  temporary.push_back(h);
  res = net.AddArc(x, h);
  if (res != VYN_NO_ERROR) return res;
  // The two failures below are not logged where they arise.
  const char* const weigh = "weigh the soft evidence of";
  VYN_doubleArray table;
  res = table.SetSize(2 * outcomes);
  if (res != VYN_NO_ERROR) return VYN_RefuseOutOfMemory(&net, weigh, x);
  // For weights {0.8, 0.2} the table is {0.8, 0.2, 0.2, 0.8}; the evidence on outcome 0 set at the
  // end weighs parent outcome j by weights[j].
  for (int j = 0; j < outcomes; ++j) {
    double w = weights[static_cast<std::size_t>(j)];
    table[2 * j] = w;
    table[2 * j + 1] = 1.0 - w;
  }
  VYN_node* likelihood = net.GetNode(h);
  if (likelihood->Definition() == nullptr || likelihood->Value() == nullptr) {
    return VYN_RefuseOutOfMemory(&net, weigh, x);
  }
  res = likelihood->Definition()->SetDefinition(table);
  if (res != VYN_NO_ERROR) return res;
  return likelihood->Value()->SetEvidence(0);
}

int VYN_SoftEvidenceNodeOf(const VYN_network& net, int h) {
  const VYN_node* node = net.GetNode(h);
  const char* id = node != nullptr ? node->GetId() : nullptr;
  // Only a node with the temporary identifier and exactly one parent counts; any other node
  // answers -1.
  if (id == nullptr || std::strcmp(id, kLikelihoodId) != 0 || net.NumParents(h) != 1) return -1;
  return net.GetParents(h).Subscript(0);
}

VYN_targetsKeeper::VYN_targetsKeeper(VYN_network& network) : net(network) {
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    if (net.IsTarget(h) == 1) targets.push_back(h);
  }
}

VYN_targetsKeeper::~VYN_targetsKeeper() {
  // Targets set in the meantime are dropped, and those found at construction are set again.
  net.ClearAllTargets();
  for (int h : targets) net.SetTarget(h);
}
