#include "inference/probevidence.h"

#include "foundation/dmatrix.h"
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
#include <utility>
#include <vector>

namespace {

// The evidence of one value as the user left it.
struct ValueEvidence {
  int handle;
  int flags;    // VYN_VALUE_EVIDENCE, VYN_VALUE_PROPAGATED_EVIDENCE, VYN_VALUE_CONTROLLED
  int outcome;  // the observed outcome
  std::vector<double> soft;  // the soft evidence; empty without
};

constexpr int kEvidenceBits = VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE | VYN_VALUE_CONTROLLED;

// Makes every value's evidence, propagated evidence and soft evidence what
// `saved` holds (values absent from it end without evidence or propagated
// evidence), with relevance off so that nothing is refused or derived. Soft
// evidence that propagated evidence dropped meanwhile comes back. True when
// some value had to change.
bool RestoreEvidence(VYN_network& net, const std::vector<ValueEvidence>& saved) {
  VYN_relevanceOff off(net);
  bool changed = false;
  std::size_t next = 0;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeValue* v = net.GetNode(h)->Value();
    if (v == nullptr) continue;
    ValueEvidence want{h, 0, -1, {}};
    if (next < saved.size() && saved[next].handle == h) want = saved[next++];
    int have = v->GetValueFlags() & kEvidenceBits;
    int outcome = v->IsObserved() ? v->GetEvidence() : -1;
    if (have != want.flags || outcome != want.outcome) {
      changed = true;
      if (have & VYN_VALUE_EVIDENCE) v->ClearEvidence();
      if (v->GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE) v->ClearPropagatedEvidence();
      if (want.flags & VYN_VALUE_EVIDENCE) {
        v->SetEvidence(want.outcome);
      } else if (want.flags & VYN_VALUE_PROPAGATED_EVIDENCE) {
        v->SetPropagatedEvidence(want.outcome);
      }
      if (want.flags & VYN_VALUE_CONTROLLED) {
        v->SetValueFlag(VYN_VALUE_CONTROLLED);
      } else {
        v->ClearValueFlag(VYN_VALUE_CONTROLLED);
      }
    }
    if (!want.soft.empty() && (v->GetValueFlags() & VYN_VALUE_SOFT_EVIDENCE) == 0) {
      changed = true;
      v->SetSoftEvidence(want.soft);
    }
  }
  return changed;
}

// The node's current belief in one outcome; false when its beliefs are not
// valid or the outcome lies outside them.
bool ValidBelief(VYN_network& net, int h, int outcome, double& out) {
  VYN_nodeValue* v = net.GetNode(h)->Value();
  VYN_Dmatrix* beliefs = nullptr;
  if (v == nullptr || !v->IsValueValid() || v->GetValue(&beliefs) != VYN_NO_ERROR || beliefs == nullptr) {
    return false;
  }
  if (outcome < 0 || outcome >= beliefs->GetSize()) return false;
  out = beliefs->Subscript(outcome);
  return true;
}

bool AnySoftEvidence(const VYN_network& net) {
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    const VYN_nodeValue* v = net.GetNode(h)->Value();
    if (v != nullptr && (v->GetValueFlags() & VYN_VALUE_SOFT_EVIDENCE) != 0) return true;
  }
  return false;
}

// The logarithm of the probability of the soft evidence alone (observed
// through temporary likelihood nodes, as in every belief update), or
// without any of the network itself: the hard evidence is hidden meanwhile.
// `whole` as for VYN_LogProbEvidenceOfObserved. False when it cannot be
// computed. Evidence and the validity of the values are as before
// afterwards.
bool LogProbabilityWithoutHardEvidence(VYN_network& net, const std::vector<int>& whole, double& logP) {
  std::vector<std::pair<int, int>> hidden;
  std::vector<int> invalid;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeValue* v = net.GetNode(h)->Value();
    if (v == nullptr) continue;
    if (!v->IsValueValid()) invalid.push_back(h);
    const int bits = v->GetValueFlags() & (VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE);
    if (bits == 0) continue;
    hidden.emplace_back(h, bits);
    v->ClearValueFlag(bits);
  }
  bool ok = false;
  {
    VYN_softEvidenceContext context(net);
    if (context.Open() == VYN_NO_ERROR) ok = VYN_LogProbEvidenceOfObserved(net, whole, logP);
  }
  for (const auto& h : hidden) net.GetNode(h.first)->Value()->SetValueFlag(h.second);
  // Nodes left alone by the reduction get their beliefs written on the way.
  for (int h : invalid) net.GetNode(h)->Value()->ClearValueFlag(VYN_VALUE_VALID);
  return ok;
}

// The handles of the values that are not valid: a reduction writes beliefs
// on its way, and these must be made not valid again afterwards.
std::vector<int> InvalidValues(VYN_network& net) {
  std::vector<int> invalid;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    const VYN_nodeValue* v = net.GetNode(h)->Value();
    if (v != nullptr && !v->IsValueValid()) invalid.push_back(h);
  }
  return invalid;
}

void Invalidate(VYN_network& net, const std::vector<int>& handles) {
  for (int h : handles) net.GetNode(h)->Value()->ClearValueFlag(VYN_VALUE_VALID);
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
    const VYN_nodeValue* v = net.GetNode(h)->Value();
    if (v == nullptr || (v->GetValueFlags() & VYN_VALUE_EVIDENCE) == 0) continue;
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
  const VYN_intArray& order = net.PartialOrdering();
  std::vector<int> nodes;
  for (int i = 0; i < order.NumItems(); ++i) {
    if (inside[static_cast<std::size_t>(order.Subscript(i))]) nodes.push_back(order.Subscript(i));
  }
  const std::vector<int> invalid = InvalidValues(net);
  std::vector<std::pair<int, int>> hidden;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeValue* v = net.GetNode(h)->Value();
    const int bits = v != nullptr ? v->GetValueFlags() & (VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE) : 0;
    if (bits == 0) continue;
    hidden.emplace_back(h, bits);
    v->ClearValueFlag(bits);
  }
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
  for (const auto& h : hidden) net.GetNode(h.first)->Value()->SetValueFlag(h.second);
  Invalidate(net, invalid);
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

bool ChainRuleMethod(VYN_network& net, double& logP) {
  VYN_tableNoise noise;
  if (noise.Check(net) != VYN_NO_ERROR) return false;
  VYN_targetsKeeper targets(net);
  const int savedMask = net.changeMask;
  const int savedFlags = net.networkFlags;
  std::vector<ValueEvidence> saved;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    const VYN_nodeValue* v = net.GetNode(h)->Value();
    if (v == nullptr) continue;
    std::vector<double> soft;
    if (v->GetSoftEvidence(soft) != VYN_NO_ERROR) soft.clear();
    if (!v->IsObserved() && soft.empty()) continue;
    saved.push_back({h, v->GetValueFlags() & kEvidenceBits, v->IsObserved() ? v->GetEvidence() : -1, soft});
  }

  // Take all evidence away quietly, remembering the real evidence in partial
  // order; propagated evidence is derived again as evidence comes back.
  net.networkFlags &= ~VYN_NET_RELEVANCE;
  std::vector<std::pair<int, int>> recorded;
  const VYN_intArray& order = net.PartialOrdering();
  for (int i = 0; i < order.NumItems(); ++i) {
    VYN_nodeValue* v = net.GetNode(order.Subscript(i))->Value();
    if (v == nullptr || !v->IsObserved()) continue;
    if (v->GetValueFlags() & VYN_VALUE_EVIDENCE) recorded.emplace_back(order.Subscript(i), v->GetEvidence());
    v->ClearValueFlag(VYN_VALUE_EVIDENCE | VYN_VALUE_VALID | VYN_VALUE_PROPAGATED_EVIDENCE);
  }
  net.ClearAllTargets();
  // The updates below see neither a network that no configuration satisfies
  // when no hard evidence is recorded, nor soft evidence of probability 0
  // (every update fails on it): both are impossible evidence, as for the
  // join tree method. Each update computes what its target needs; the rest
  // of the network weighs 1 only without improper tables (and so never
  // weighs 0: the tables are normalised meanwhile). With them, the
  // updates compute their nodes as well and divide by the weight of the
  // network (with the soft evidence), so the product is the probability of
  // the evidence in the network so divided, as for the join tree method.
  const std::vector<int>& whole = noise.ImproperNodes();
  logP = 0.0;
  bool failed = false;
  double logMass = 0.0;
  if ((AnySoftEvidence(net) || !whole.empty()) && LogProbabilityWithoutHardEvidence(net, whole, logMass) &&
      logMass == -HUGE_VAL) {
    logP = -HUGE_VAL;
  }
  for (int h : whole) net.SetTarget(h);
  // Relevance derives the evidence that earlier evidence forces. Updating
  // after every re-entered observation would compute nothing used here.
  net.networkFlags |= VYN_NET_RELEVANCE;
  net.networkFlags &= ~VYN_NET_AUTO_UPDATE;

  int previous = -1;
  for (const auto& entry : recorded) {
    if (logP == -HUGE_VAL) break;
    const int h = entry.first;
    const int outcome = entry.second;
    VYN_nodeValue* v = net.GetNode(h)->Value();
    if (v->GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE) {
      // Forced by the evidence so far: probability 1, or 0 when it forces
      // another outcome.
      if (v->GetEvidence() != outcome) {
        logP = -HUGE_VAL;
        break;
      }
      continue;
    }
    if (previous >= 0 && std::find(whole.begin(), whole.end(), previous) == whole.end()) net.UnSetTarget(previous);
    if (net.IsTarget(h) == 0) net.SetTarget(h);
    previous = h;
    net.InvalidateAllBeliefs();
    double belief = 0.0;
    if (net.UpdateBeliefs() != VYN_NO_ERROR || !ValidBelief(net, h, outcome, belief)) {
      failed = true;
      break;
    }
    logP += std::log(belief);
    if (logP == -HUGE_VAL) break;  // impossible evidence; nothing later changes that
    if (v->SetEvidence(outcome) != VYN_NO_ERROR) {
      failed = true;
      break;
    }
  }

  // Whatever happened, the user's evidence, flags and mask come back.
  net.ClearAllTargets();
  net.networkFlags = savedFlags;
  net.changeMask = savedMask;
  if (RestoreEvidence(net, saved)) net.InvalidateAllBeliefs();
  return !failed;
}

// The probability of a method's logarithm, into p: -1 and false when the
// method failed, or when the probability is above 0 but below the smallest
// double of full precision (2.2e-308), which is logged. A probability that
// rounding took past 1 (an answer of 1 without evidence, say, from sums of
// products over a large network) is brought back to 1.
bool AsProbability(bool ok, double logP, double& p) {
  p = -1.0;
  if (!ok) return false;
  if (logP > -HUGE_VAL && logP < std::log(DBL_MIN)) {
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
  const bool ok = ChainRuleMethod(net, logP);
  return AsProbability(ok, logP, p);
}

bool VYN_ProbEvidence(VYN_network& net, double& p, bool useChainRule) {
  for (int h = net.GetFirstNode(); net.FindDbn() != nullptr && h >= 0; h = net.GetNextNode(h)) {
    if (net.GetTemporalType(h) != VYN_TEMPORAL_PLATE) continue;
    // A dynamic network answers for its unrolled network.
    VYN_network flat;
    std::vector<int> map;
    if (net.UnrollNetwork(flat, map) != VYN_NO_ERROR) {
      p = -1.0;
      return false;
    }
    return VYN_ProbEvidence(flat, p, useChainRule);
  }
  // Both methods see the tables as every belief update does.
  VYN_tableNoise noise;
  if (noise.Check(net) != VYN_NO_ERROR) {
    p = -1.0;
    return false;
  }
  VYN_targetsKeeper targets(net);
  double logP = 0.0;
  // The chain rule stands in for a join tree that cannot be built.
  bool ok = !useChainRule && JoinTreeMethod(net, logP);
  if (!ok) ok = ChainRuleMethod(net, logP);
  return AsProbability(ok, logP, p);
}
