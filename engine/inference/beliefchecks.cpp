#include "inference/beliefchecks.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "inference/exact/tsclustering.h"
#include "inference/probevidence.h"
#include "inference/tablenoise.h"
#include "inference/updatescope.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"

#include <cmath>
#include <string>

namespace {

// Whether a value's numbers can be beliefs: finite and non-negative, every
// run of the node's outcomes with a positive sum.
bool IsDistribution(VYN_nodeValue& value) {
  VYN_Dmatrix* beliefs = nullptr;
  if (value.GetValue(&beliefs) != VYN_NO_ERROR || beliefs == nullptr) return false;
  const int size = beliefs->GetSize();
  const int dims = beliefs->GetNumberOfDimensions();
  const int run = dims > 0 ? beliefs->GetSizeOfDimension(dims - 1) : 0;
  if (size < 1 || run < 1) return false;
  double sum = 0.0;
  for (int i = 0; i < size; ++i) {
    const double x = beliefs->Subscript(i);
    if (!(x >= 0.0) || !std::isfinite(x)) return false;
    sum += x;
    if ((i + 1) % run != 0) continue;
    if (!(sum > 0.0)) return false;
    sum = 0.0;
  }
  return true;
}

bool IsObserved(VYN_network& net, int h) {
  VYN_node* node = net.GetNode(h);
  return node != nullptr && node->Value() != nullptr && node->Value()->IsObserved();
}

bool ParentsObserved(VYN_network& net, int h) {
  const VYN_intArray& parents = net.GetParents(h);
  for (int k = 0; k < parents.NumItems(); ++k) {
    if (!IsObserved(net, parents.Subscript(k))) return false;
  }
  return true;
}

// Names the observation at which the evidence became impossible (-2).
int LogImpossibleEvidence(VYN_network& net) {
  const int culprit = VYN_FirstImpossibleObservation(net);
  if (culprit < 0) return ErrorH.LogError(VYN_OUT_OF_RANGE, "The evidence is impossible: its probability is 0");
  const int soft = VYN_SoftEvidenceNodeOf(net, culprit);
  const std::string what = soft >= 0
                               ? std::string("the soft evidence on node [") + net.GetNode(soft)->GetId() + "]"
                               : std::string("the evidence on node [") + net.GetNode(culprit)->GetId() + "]";
  const std::string message = "The evidence is impossible: " + what +
                              " has probability 0 given the evidence on the nodes before it";
  return ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
}

}  // namespace

int VYN_CheckBeliefInputs(VYN_network& net, VYN_tableNoise& noise, bool sampling) {
  int res = noise.Check(net);
  for (int h = net.GetFirstNode(); h >= 0 && res == VYN_NO_ERROR; h = net.GetNextNode(h)) {
    if (IsObserved(net, h) && (!sampling || ParentsObserved(net, h))) res = net.CheckOutcomePossible(h);
  }
  // Evidence is vetted as it is entered only while relevance and functional
  // determination are on; otherwise a combination of probability 0 is
  // looked for here (by a join tree, so not for the samplers) in what the
  // evidence reaches: an improper table elsewhere fails the update only
  // where it computes that table's node.
  const int vetting = VYN_NET_RELEVANCE | VYN_NET_FUNCTION_DETERMINE;
  double logP = 0.0;
  if (res == VYN_NO_ERROR && !sampling && (net.networkFlags & vetting) != vetting &&
      net.IsThereAnyEvidence() == 1 && VYN_LogProbEvidenceOfObserved(net, {}, logP) && logP == -HUGE_VAL) {
    res = LogImpossibleEvidence(net);
  }
  if (res != VYN_NO_ERROR) net.InvalidateAllBeliefs();
  return res;
}

int VYN_CheckBeliefsComputed(VYN_network& net, bool sampling) {
  const bool targetsOnly = net.GetNumberOfTargets() > 0;
  int failed = -1;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_node* node = net.GetNode(h);
    VYN_nodeValue* value = node != nullptr ? node->Value() : nullptr;
    if (value == nullptr || value->GetType() != VYN_BELIEFVECTOR) continue;
    if (value->IsValueValid() && !IsDistribution(*value)) value->ClearValueFlag(VYN_VALUE_VALID);
    if (failed < 0 && !value->IsValueValid() && (!targetsOnly || net.IsTarget(h) == 1)) failed = h;
  }
  if (failed < 0) return VYN_NO_ERROR;
  const std::string node = std::string("[") + net.GetNode(failed)->GetId() + "]";
  std::string message;
  if (net.IsThereAnyEvidence() == 1) {
    // The exact algorithms name the node that the default join tree leaves
    // without beliefs, so that all of them name the same one.
    const int uncomputable = sampling ? -1 : TsClusteringFirstUncomputable(&net);
    const std::string named =
        uncomputable >= 0 ? std::string("[") + net.GetNode(uncomputable)->GetId() + "]" : node;
    message = "The evidence is impossible: the beliefs of node " + named + " cannot be computed";
    // Beliefs written before the computation showed it (evidence that the
    // relevance reduction instantiated) go too.
    net.InvalidateAllBeliefs();
  } else if (const int culprit = VYN_ZeroProbabilityNode(net); culprit >= 0) {
    message = std::string("The table of node [") + net.GetNode(culprit)->GetId() +
              "] makes the probability of the network 0: beliefs cannot be computed";
  } else {
    message = "The beliefs of node " + node + " cannot be computed";
  }
  return ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
}
