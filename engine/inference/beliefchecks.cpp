#include "inference/beliefchecks.h"

#include "definitions/valbeliefvector.h"
#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "inference/probevidence.h"
#include "inference/updatescope.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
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

VYN_nodeValue* ValueOf(VYN_network& net, int h) {
  VYN_node* node = net.GetNode(h);
  return node != nullptr ? node->Value() : nullptr;
}

bool IsObserved(VYN_network& net, int h) {
  const VYN_nodeValue* value = ValueOf(net, h);
  return value != nullptr && value->IsObserved();
}

// Entered evidence, not an outcome that evidence forces: in a part whose
// evidence is impossible a forced outcome is no belief either.
bool HoldsEvidence(VYN_network& net, int h) {
  const VYN_nodeValue* value = ValueOf(net, h);
  return value != nullptr && (value->GetValueFlags() & VYN_VALUE_EVIDENCE) != 0;
}

std::string Bracketed(VYN_network& net, int h) { return std::string("[") + net.GetNode(h)->GetId() + "]"; }

// The nodes of `nodes` and all their ancestors, ascending.
std::vector<int> WithAncestors(VYN_network& net, const std::vector<int>& nodes) {
  const int last = net.GetLastNode();
  std::vector<char> seen(static_cast<std::size_t>(last < 0 ? 0 : last + 1), 0);
  std::vector<int> stack(nodes.begin(), nodes.end());
  std::vector<int> out;
  for (int h : nodes) seen[static_cast<std::size_t>(h)] = 1;
  while (!stack.empty()) {
    const int h = stack.back();
    stack.pop_back();
    out.push_back(h);
    const VYN_intArray& parents = net.GetParents(h);
    for (int k = 0; k < parents.NumItems(); ++k) {
      const int p = parents.Subscript(k);
      if (seen[static_cast<std::size_t>(p)]) continue;
      seen[static_cast<std::size_t>(p)] = 1;
      stack.push_back(p);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

VYN_beliefRefusals::VYN_beliefRefusals(VYN_network& network, VYN_zeroSearch how)
    : net(network), search(how), parts(network) {
  const int last = net.GetLastNode();
  const bool targeted = net.GetNumberOfTargets() > 0;
  asked.assign(static_cast<std::size_t>(last < 0 ? 0 : last + 1), 0);
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    asked[static_cast<std::size_t>(h)] = !targeted || net.IsTarget(h) == 1;
  }
  refused.assign(static_cast<std::size_t>(parts.Count()), 0);
}

VYN_beliefRefusals::~VYN_beliefRefusals() = default;

int VYN_beliefRefusals::Before(const std::vector<int>& improper) {
  // Which parts can have probability 0 at all: those with evidence, or with
  // a table that has a column of zeros (every other column sums to more than
  // 0, so every other part weighs more than 0).
  std::vector<char> wanted(static_cast<std::size_t>(parts.Count()), 0);
  std::vector<char> holdsAsked(wanted.size(), 0);
  std::vector<char> allObserved(wanted.size(), 1);
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    const std::size_t p = static_cast<std::size_t>(parts.Of(h));
    VYN_nodeValue* value = ValueOf(net, h);
    const bool observed = value != nullptr && value->IsObserved();
    if (observed) wanted[p] = 1;
    if (!observed) allObserved[p] = 0;
    if (asked[static_cast<std::size_t>(h)]) holdsAsked[p] = 1;
  }
  for (int h : improper) {
    if (!VYN_HasZeroColumn(net, h)) continue;
    zeroColumns.push_back(h);
    wanted[static_cast<std::size_t>(parts.Of(h))] = 1;
  }
  bool any = false;
  for (std::size_t p = 0; p < wanted.size(); ++p) {
    wanted[p] = wanted[p] && holdsAsked[p];
    any = any || wanted[p];
  }
  if (!any) return AskImproper(improper, holdsAsked);
  // A part of observed nodes only has the product of their table entries;
  // no algorithm computes anything there to find it 0.
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    const std::size_t p = static_cast<std::size_t>(parts.Of(h));
    if (wanted[p] && allObserved[p] && VYN_ObservedEntryIsZero(net, h)) refused[p] = 1;
  }
  // Without targets every piece of the reduction holds a node asked for, and
  // the algorithm finds the rest itself.
  if (net.GetNumberOfTargets() > 0 || search == VYN_zeroSearch::kEverywhere) {
    std::vector<char> zero;
    int res = VYN_FindZeroParts(net, parts, asked, wanted, zeroColumns, search, zero);
    if (res != VYN_NO_ERROR) {
      net.InvalidateAllBeliefs();
      return res;
    }
    for (std::size_t p = 0; p < zero.size(); ++p) refused[p] = refused[p] || zero[p];
  }
  if (std::find(refused.begin(), refused.end(), 1) == refused.end()) return AskImproper(improper, holdsAsked);

  // The algorithm computes the other parts only: the targets are the nodes
  // asked for there.
  const bool targeted = net.GetNumberOfTargets() > 0;
  targets = std::make_unique<VYN_targetsKeeper>(net);
  computes = false;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    const bool keep = asked[static_cast<std::size_t>(h)] && !refused[static_cast<std::size_t>(parts.Of(h))];
    computes = computes || keep;
    if (keep && net.IsTarget(h) == 0) net.SetTarget(h);
    if (!keep && net.IsTarget(h) == 1) net.UnSetTarget(h);
  }
  return targeted ? AskImproper(improper, holdsAsked) : VYN_NO_ERROR;
}

int VYN_beliefRefusals::AskImproper(const std::vector<int>& improper, const std::vector<char>& holdsAsked) {
  // A table with a column that is not a distribution weighs its parents as
  // evidence below them would. Where targets are set, it is asked for too in
  // the parts computed, so that no algorithm leaves it out: every target's
  // belief is that of the whole product of tables, whichever nodes are
  // asked for.
  // A part that holds no node asked for is not computed: an algorithm that
  // writes beliefs there all the same leaves such a table out, and those
  // beliefs go again in After.
  if (net.GetNumberOfTargets() == 0) return VYN_NO_ERROR;
  for (int h : improper) {
    const std::size_t p = static_cast<std::size_t>(parts.Of(h));
    if (refused[p] || net.IsTarget(h) == 1) continue;
    if (!holdsAsked[p]) {
      unweighed.assign(refused.size(), 0);
      continue;
    }
    if (!targets) targets = std::make_unique<VYN_targetsKeeper>(net);
    net.SetTarget(h);
  }
  for (int h : improper) {
    const std::size_t p = static_cast<std::size_t>(parts.Of(h));
    if (!unweighed.empty() && !refused[p] && !holdsAsked[p]) unweighed[p] = 1;
  }
  return VYN_NO_ERROR;
}

void VYN_beliefRefusals::Refuse(int part) { refused[static_cast<std::size_t>(part)] = 1; }

int VYN_beliefRefusals::After(int status) {
  targets.reset();
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeValue* value = ValueOf(net, h);
    if (value == nullptr || value->GetType() != VYN_BELIEFVECTOR) continue;
    if (value->IsValueValid() && !IsDistribution(*value)) value->ClearValueFlag(VYN_VALUE_VALID);
    // What the algorithm could not compute: its part has probability 0.
    if (status == VYN_NO_ERROR && asked[static_cast<std::size_t>(h)] && !value->IsObserved() &&
        !value->IsValueValid()) {
      Refuse(parts.Of(h));
    }
  }
  // An observed node of a part computed has its outcome for beliefs, also
  // where an earlier refusal of its part took them (a forced outcome whose
  // node keeps unobserved parents is no node an algorithm writes).
  if (status == VYN_NO_ERROR) {
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
      auto* value = dynamic_cast<VYN_beliefVector*>(ValueOf(net, h));
      if (value == nullptr || !value->IsObserved() || value->IsValueValid() ||
          refused[static_cast<std::size_t>(parts.Of(h))]) {
        continue;
      }
      const int res = value->StoreEvidence(value->GetEvidence());
      if (res != VYN_NO_ERROR) return ErrorH.LogError(res);
    }
  }
  bool any = false;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    const std::size_t p = static_cast<std::size_t>(parts.Of(h));
    if (!unweighed.empty() && unweighed[p]) {
      VYN_nodeValue* value = ValueOf(net, h);
      if (value != nullptr && !value->IsObserved()) value->ClearValueFlag(VYN_VALUE_VALID);
    }
    if (!refused[p]) continue;
    any = true;
    VYN_nodeValue* value = ValueOf(net, h);
    if (value != nullptr && !HoldsEvidence(net, h)) value->ClearValueFlag(VYN_VALUE_VALID);
  }
  if (status != VYN_NO_ERROR || !any) return status;
  return LogRefusal();
}

int VYN_beliefRefusals::LogRefusal() {
  // The first node asked for in a refused part, one without entered
  // evidence when there is one.
  int named = -1;
  int observed = -1;
  for (int h = net.GetFirstNode(); h >= 0 && named < 0; h = net.GetNextNode(h)) {
    if (!asked[static_cast<std::size_t>(h)] || !refused[static_cast<std::size_t>(parts.Of(h))]) continue;
    if (!HoldsEvidence(net, h)) {
      named = h;
    } else if (observed < 0) {
      observed = h;
    }
  }
  if (named < 0) named = observed;
  const int part = parts.Of(named);
  const std::vector<int> nodes = parts.Nodes(part);
  // A table with a column of zeros may take the part's weight to 0 by
  // itself; else it is the evidence.
  std::vector<int> zeros;
  for (int h : zeroColumns) {
    if (parts.Of(h) == part) zeros.push_back(h);
  }
  const int culprit = zeros.empty() ? -1 : VYN_ZeroProbabilityNode(net, WithAncestors(net, zeros));
  const bool evidence = std::any_of(nodes.begin(), nodes.end(), [this](int h) { return IsObserved(net, h); });
  const std::string beliefs = "the beliefs of node " + Bracketed(net, named) + " cannot be computed";
  std::string message;
  if (culprit >= 0) {
    message = "The table of node " + Bracketed(net, culprit) + " makes the probability of the network 0: " +
              (culprit == named ? std::string("beliefs cannot be computed") : beliefs);
  } else if (evidence) {
    message = "The evidence is impossible: " + beliefs;
  } else {
    message = "The beliefs of node " + Bracketed(net, named) + " cannot be computed";
  }
  return ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
}
