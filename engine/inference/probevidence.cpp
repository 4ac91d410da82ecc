#include "inference/probevidence.h"

#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "inference/tablenoise.h"
#include "inference/exact/tsclustering.h"
#include "inference/updatescope.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

bool IsControlled(const VYN_network& net, int h) {
  const VYN_nodeValue* v = net.GetNode(h)->Value();
  return v != nullptr && (v->GetValueFlags() & VYN_VALUE_CONTROLLED) != 0;
}

// Whether a node holds entered evidence: an observation, not a controlled
// value (an intervention, which the probability of the evidence takes as set).
bool HoldsObservation(const VYN_network& net, int h) {
  const VYN_nodeValue* v = net.GetNode(h)->Value();
  return v != nullptr && (v->GetValueFlags() & VYN_VALUE_EVIDENCE) != 0 && !IsControlled(net, h);
}

bool AnySoftEvidence(const VYN_network& net) {
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    const VYN_nodeValue* v = net.GetNode(h)->Value();
    if (v != nullptr && (v->GetValueFlags() & VYN_VALUE_SOFT_EVIDENCE) != 0) return true;
  }
  return false;
}

// The values that are not valid, made not valid again when it goes: a
// reduction writes beliefs on its way, with the evidence hidden.
class InvalidAgain {
 public:
  explicit InvalidAgain(VYN_network& network) : net(network) {
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
      const VYN_nodeValue* v = net.GetNode(h)->Value();
      if (v != nullptr && !v->IsValueValid()) invalid.push_back(h);
    }
  }
  ~InvalidAgain() {
    for (int h : invalid) net.GetNode(h)->Value()->ClearValueFlag(VYN_VALUE_VALID);
  }
  InvalidAgain(const InvalidAgain&) = delete;
  InvalidAgain& operator=(const InvalidAgain&) = delete;

 private:
  VYN_network& net;
  std::vector<int> invalid;
};

// Evidence flags taken off values (Hide), raised again when it goes (or at
// Show), also when memory runs out on the way: the flags are listed before
// any is taken off. Raising a flag cannot fail; should the network run out
// of memory noting the change, every belief is made not valid, so that no
// later walk relies on a note it lacks.
class HiddenEvidence {
 public:
  explicit HiddenEvidence(VYN_network& network) : net(network) {}
  ~HiddenEvidence() { Show(); }
  HiddenEvidence(const HiddenEvidence&) = delete;
  HiddenEvidence& operator=(const HiddenEvidence&) = delete;

  // Takes the bits of mask off every value that has them, but for the
  // controlled ones: an intervention is no evidence, and stays set.
  void HideAll(int mask) {
    std::vector<int> handles;
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
      if (!IsControlled(net, h)) handles.push_back(h);
    }
    Hide(handles, mask);
  }
  // Takes the bits of mask off the values of these nodes.
  void Hide(const std::vector<int>& handles, int mask) {
    const std::size_t first = hidden.size();
    for (int h : handles) {
      const VYN_nodeValue* v = net.GetNode(h)->Value();
      const int bits = v != nullptr ? v->GetValueFlags() & mask : 0;
      if (bits != 0) hidden.emplace_back(h, bits);
    }
    for (std::size_t i = first; i < hidden.size(); ++i) Change(hidden[i], false);
  }
  void Show() {
    for (const auto& h : hidden) Change(h, true);
    hidden.clear();
  }

 private:
  void Change(const std::pair<int, int>& h, bool raise) {
    VYN_nodeValue* v = net.GetNode(h.first)->Value();
    // A flag shown on the way is not raised again.
    if (raise && (v->GetValueFlags() & h.second) == h.second) return;
    try {
      if (raise) {
        v->SetValueFlag(h.second);
      } else {
        v->ClearValueFlag(h.second);
      }
    } catch (const std::bad_alloc&) {
      net.InvalidateAllBeliefs();
    }
  }

  VYN_network& net;
  std::vector<std::pair<int, int>> hidden;
};

// The logarithm of the probability of the soft evidence alone (observed
// through temporary likelihood nodes, as in every belief update), or
// without any of the network itself: the hard evidence is hidden meanwhile.
// `whole` as for VYN_LogProbEvidenceOfObserved. False when it cannot be
// computed. Evidence and the validity of the values are as before
// afterwards.
bool LogProbabilityWithoutHardEvidence(VYN_network& net, const std::vector<int>& whole, double& logP) {
  // Nodes left alone by the reduction get their beliefs written on the way.
  InvalidAgain invalid(net);
  HiddenEvidence hidden(net);
  hidden.HideAll(VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE);
  VYN_softEvidenceContext context(net);
  return context.Open() == VYN_NO_ERROR && VYN_LogProbEvidenceOfObserved(net, whole, logP);
}

// The length of the shortest prefix of `count` items whose probability is 0,
// found by bisection; 0 when the whole has a probability above 0 or when a
// step cannot be computed. `zero(k)` answers 1 when the first k items have
// probability 0, 0 when not, -1 when that cannot be computed; once 0, the
// probability stays 0 for every longer prefix.
template <typename Zero>
std::size_t ShortestZeroPrefix(std::size_t count, Zero zero) {
  if (count == 0 || zero(count) != 1) return 0;
  std::size_t possible = 0;
  std::size_t impossible = count;
  while (impossible - possible > 1) {
    const std::size_t middle = possible + (impossible - possible) / 2;
    const int z = zero(middle);
    if (z < 0) return 0;
    if (z == 1) {
      impossible = middle;
    } else {
      possible = middle;
    }
  }
  return impossible;
}

}  // namespace

bool VYN_LogProbEvidenceOfObserved(VYN_network& net, const std::vector<int>& whole, double& logP) {
  VYN_targetsKeeper targets(net);
  net.ClearAllTargets();
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    if (!HoldsObservation(net, h)) continue;
    const VYN_intArray& parents = net.GetParents(h);
    for (int i = 0; i < parents.NumItems(); ++i) {
      if (net.IsTarget(parents.Subscript(i)) == 0) net.SetTarget(parents.Subscript(i));
    }
  }
  for (int h : whole) {
    if (net.IsTarget(h) == 0) net.SetTarget(h);
  }
  return TsClusteringLogProbE(&net, logP);
}

int VYN_ZeroProbabilityNode(VYN_network& net, const std::vector<int>& within) {
  VYN_targetsKeeper targets(net);
  std::vector<char> inside(static_cast<std::size_t>(net.GetLastNode() + 1), 0);
  for (int h : within) inside[static_cast<std::size_t>(h)] = 1;
  const VYN_intArray& order = net.WholeOrdering();
  std::vector<int> nodes;
  for (int i = 0; i < order.NumItems(); ++i) {
    if (inside[static_cast<std::size_t>(order.Subscript(i))]) nodes.push_back(order.Subscript(i));
  }
  InvalidAgain invalid(net);
  HiddenEvidence hidden(net);
  hidden.HideAll(VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE);
  // The probability of the first k nodes: a prefix of the partial order
  // within the set holds its nodes' ancestors, so the reduction keeps
  // exactly them.
  const std::size_t k = ShortestZeroPrefix(nodes.size(), [&](std::size_t n) {
    net.ClearAllTargets();
    for (std::size_t i = 0; i < n; ++i) net.SetTarget(nodes[i]);
    double logP = 0.0;
    if (!TsClusteringLogProbE(&net, logP)) return -1;
    return logP == -HUGE_VAL ? 1 : 0;
  });
  return k > 0 ? nodes[k - 1] : -1;
}

namespace {

// The methods work with the logarithm of the probability, so that one below
// the range of a double keeps its size; -inf stands for 0.

bool JoinTreeMethod(VYN_network& net, double& logP) {
  VYN_tableNoise noise;
  if (noise.Check(net) != VYN_NO_ERROR) return false;
  VYN_targetsKeeper targets(net);
  const std::vector<int>& whole = noise.ImproperNodes();
  if (!AnySoftEvidence(net)) {
    if (!VYN_LogProbEvidenceOfObserved(net, whole, logP)) return false;
    if (whole.empty()) return true;
    // A table that is no distribution leaves the network a weight other than
    // 1; the beliefs are those of the network divided by it, and so is the
    // probability of the evidence (1 without evidence). A network of weight
    // 0 has no configuration: its evidence has probability 0.
    double logMass = 0.0;
    if (!LogProbabilityWithoutHardEvidence(net, whole, logMass)) return false;
    logP = logMass > -HUGE_VAL ? logP - logMass : -HUGE_VAL;
    return true;
  }

  // Soft evidence conditions, as in every belief update: P(e | s) =
  // P(e, s) / P(s), with s the observations of the temporary likelihood
  // nodes.
  double logJoint = 0.0;
  {
    VYN_softEvidenceContext context(net);
    if (context.Open() != VYN_NO_ERROR) return false;
    if (!VYN_LogProbEvidenceOfObserved(net, whole, logJoint)) return false;
  }
  double logSoft = 0.0;
  if (!LogProbabilityWithoutHardEvidence(net, whole, logSoft)) return false;
  // Soft evidence of probability 0 is impossible evidence: a belief update
  // fails on it as on impossible hard evidence.
  logP = logSoft > -HUGE_VAL ? logJoint - logSoft : -HUGE_VAL;
  return true;
}

// Sets *failure to res where the caller wants the cause of a failure.
void NoteFailure(int* failure, int res) {
  if (failure != nullptr) *failure = res;
}

// Logs that the probability of the evidence up to the node (-1: of no
// observation) cannot be computed; false.
bool CannotCompute(VYN_network& net, int upTo) {
  const std::string what = upTo >= 0 ? std::string("the evidence up to node [") + net.GetNode(upTo)->GetId() + "]"
                                      : std::string("the network without its observations");
  const std::string message = "The probability of the evidence cannot be computed: no join tree of " + what +
                              " can be built";
  ErrorH.LogError(VYN_OUT_OF_MEMORY, message.c_str());
  return false;
}

// The chain rule over the observations in partial order, taken in groups
// that double in size: the probability of each group given the
// observations before it is the ratio of the join tree's probabilities of
// the evidence up to the group's end and before it, so the groups cost
// about twice one computation over all the evidence, and each factor
// keeps its size however small it is. Evidence that the observations
// force (propagated evidence) is hidden with them and derived again by
// every computation from the observations shown; soft evidence conditions
// every factor, and the weight of a network with improper tables divides
// the first, as for the join tree method. The first group of probability
// 0 ends the product. A failure notes its cause in *failure (-42 where a
// join tree cannot be built).
bool ChainRuleMethod(VYN_network& net, double& logP, int* failure) {
  VYN_tableNoise noise;
  int res = noise.Check(net);
  NoteFailure(failure, res);
  if (res != VYN_NO_ERROR) return false;
  VYN_targetsKeeper targets(net);
  const std::vector<int>& whole = noise.ImproperNodes();
  std::vector<int> observed;
  const VYN_intArray& order = net.WholeOrdering();
  for (int i = 0; i < order.NumItems(); ++i) {
    if (HoldsObservation(net, order.Subscript(i))) observed.push_back(order.Subscript(i));
  }
  // The probability of no observation: 1, or that of the soft evidence
  // (of the network's weight with improper tables). Without observations
  // the answer is 1 unless it is 0, also where it cannot be computed.
  double before = 0.0;
  const bool weighed =
      (!AnySoftEvidence(net) && whole.empty()) || LogProbabilityWithoutHardEvidence(net, whole, before);
  logP = weighed && before == -HUGE_VAL ? -HUGE_VAL : 0.0;
  if (logP == -HUGE_VAL || observed.empty()) return true;
  NoteFailure(failure, VYN_OUT_OF_MEMORY);
  if (!weighed) return CannotCompute(net, -1);

  // Nodes that a reduction instantiated get their beliefs written; every
  // flag taken off comes back, however the computation ends.
  InvalidAgain invalid(net);
  HiddenEvidence derived(net);
  derived.HideAll(VYN_VALUE_PROPAGATED_EVIDENCE);
  HiddenEvidence hidden(net);
  hidden.Hide(observed, VYN_VALUE_EVIDENCE);
  std::size_t shown = 0;
  bool ok = true;
  VYN_softEvidenceContext context(net);
  res = context.Open();
  if (res != VYN_NO_ERROR) NoteFailure(failure, res);
  ok = res == VYN_NO_ERROR;
  for (std::size_t end = 1; ok; end = std::min(2 * end, observed.size())) {
    for (; shown < end; ++shown) net.GetNode(observed[shown])->Value()->SetValueFlag(VYN_VALUE_EVIDENCE);
    double upToEnd = 0.0;
    ok = VYN_LogProbEvidenceOfObserved(net, whole, upToEnd);
    if (!ok) {
      CannotCompute(net, observed[end - 1]);
      break;
    }
    if (upToEnd == -HUGE_VAL) {
      logP = -HUGE_VAL;  // nothing later changes that
      break;
    }
    logP += upToEnd - before;
    before = upToEnd;
    if (end == observed.size()) break;
  }
  // The temporary nodes go before the evidence comes back.
  context.Close();
  hidden.Show();
  derived.Show();
  return ok;
}

// The probability of a method's logarithm, into p: -1 and false when the
// method failed, or when the probability is above 0 but below the smallest
// double of full precision (2.2e-308), which is logged. A probability that
// rounding took past 1 (an answer of 1 without evidence, say, from sums of
// products over a large network) is brought back to 1.
bool AsProbability(bool ok, double logP, double& p, int* failure = nullptr) {
  p = -1.0;
  if (!ok) return false;
  if (logP > -HUGE_VAL && logP < std::log(DBL_MIN)) {
    NoteFailure(failure, VYN_OUT_OF_RANGE);
    char text[160];
    std::snprintf(text, sizeof text,
                  "The probability of the evidence, about 1e%.0f, is below the smallest representable number",
                  std::floor(logP / std::log(10.0)));
    ErrorH.LogError(VYN_OUT_OF_RANGE, text);
    return false;
  }
  p = std::clamp(std::exp(logP), 0.0, 1.0);
  return true;
}

}  // namespace

bool VYN_ProbEvidenceJoinTree(VYN_network& net, double& p) {
  double logP = 0.0;
  const bool ok = JoinTreeMethod(net, logP);
  return AsProbability(ok, logP, p);
}

bool VYN_ProbEvidenceChainRule(VYN_network& net, double& p) {
  double logP = 0.0;
  const bool ok = ChainRuleMethod(net, logP, nullptr);
  return AsProbability(ok, logP, p);
}

bool VYN_ProbEvidence(VYN_network& net, double& p, bool useChainRule, int* failure) {
  for (int h = net.GetFirstNode(); net.FindDbn() != nullptr && h >= 0; h = net.GetNextNode(h)) {
    if (net.GetTemporalType(h) != VYN_TEMPORAL_PLATE) continue;
    // A dynamic network answers for its unrolled network.
    VYN_network flat;
    std::vector<int> map;
    const int res = net.UnrollNetwork(flat, map);
    if (res != VYN_NO_ERROR) {
      NoteFailure(failure, res);
      p = -1.0;
      return false;
    }
    return VYN_ProbEvidence(flat, p, useChainRule, failure);
  }
  // Both methods see the tables as every belief update does.
  VYN_tableNoise noise;
  const int res = noise.Check(net);
  if (res != VYN_NO_ERROR) {
    NoteFailure(failure, res);
    p = -1.0;
    return false;
  }
  VYN_targetsKeeper targets(net);
  double logP = 0.0;
  // The chain rule stands in for a join tree that cannot be built.
  bool ok = !useChainRule && JoinTreeMethod(net, logP);
  if (!ok) ok = ChainRuleMethod(net, logP, failure);
  return AsProbability(ok, logP, p, failure);
}
