#include "inference/exact/tsclustering.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/generalclases.h"
#include "foundation/intarray.h"
#include "inference/exact/r_node.h"
#include "inference/exact/relevance.h"
#include "inference/exact/tsadapter.h"
#include "inference/exact/tsancestorcache.h"
#include "inference/exact/tsjointree.h"
#include "inference/exact/tstriangulator.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const propNameTargetGrpSize = "VYN_REL_DECOMP_THRESHOLD";
const char* const propNameRecursiveThreshold = "VYN_REL_DECOMP_THRESHOLD2";
const char* const propNameLinearThreshold = "VYN_REL_DECOMP_THRESHOLD3";
const char* const propNameDisableFallback = "VYN_REL_DECOMP_DISABLE_FALLBACK";

constexpr int kDefaultGroupSize = 32;
constexpr int kDefaultRecursiveLimit = 65536;

// A flag per node handle, handed to the join tree as a plain bool array.
class HandleFlags {
 public:
  // n cleared flags; false when memory runs out (the flags are then empty).
  bool Reset(int n) {
    flags.reset(n > 0 ? new (std::nothrow) bool[static_cast<std::size_t>(n)]() : nullptr);
    size = flags ? n : 0;
    return n <= 0 || flags != nullptr;
  }
  int Size() const { return size; }
  bool Empty() const { return size == 0; }
  bool Get(int h) const { return h >= 0 && h < size && flags[static_cast<std::size_t>(h)]; }
  void Set(int h, bool on) {
    if (h >= 0 && h < size) flags[static_cast<std::size_t>(h)] = on;
  }
  bool* Data() { return flags.get(); }
  const bool* Data() const { return flags.get(); }

 private:
  std::unique_ptr<bool[]> flags;
  int size = 0;
};

// Why the last join tree of a run failed, for the one message of the entry
// point.
struct Failure {
  int reason = TS_FAIL_NONE;      // TS_FAIL_* of the join tree
  int reductionStatus = VYN_NO_ERROR;  // the reduction's code (already logged)
  std::uint64_t totalSize = 0;    // clique entries reached when it failed
  unsigned sizeLimit = 0;
};

// Whether smaller join trees (fewer targets) may succeed where this failed.
bool SmallerMayFit(const Failure& f) {
  return f.reductionStatus == VYN_NO_ERROR &&
         (f.reason == TS_FAIL_CLIQUE_NODES || f.reason == TS_FAIL_CLIQUE_SIZE ||
          f.reason == TS_FAIL_TOTAL_SIZE || f.reason == TS_FAIL_OUT_OF_MEMORY);
}

bool LogFailure(const Failure& f) {
  if (f.reductionStatus != VYN_NO_ERROR) return false;  // the reduction logged it
  char text[256];
  if (f.reason == TS_FAIL_TOTAL_SIZE) {
    std::snprintf(text, sizeof text,
                  "Exact inference failed: %s (more than %u entries, reached %llu)",
                  TsFailureText(f.reason), f.sizeLimit == 0 ? TsTriangulator::kDefaultSizeLimit : f.sizeLimit,
                  static_cast<unsigned long long>(f.totalSize));
  } else {
    std::snprintf(text, sizeof text, "Exact inference failed: %s", TsFailureText(f.reason));
  }
  ErrorH.LogError(VYN_OUT_OF_MEMORY, text);
  return false;
}

// The property as a positive int (values beyond the int range count as the
// largest int); the default when it is missing, unparsable, 0 or negative.
int GetPropValue(VYN_network* net, const char* key, int def) {
  VYN_userProperties& props = net->UserProperties();
  int i = props.FindProperty(key);
  if (i < 0) return def;
  const char* text = props.GetPropertyValue(i);
  if (text == nullptr) return def;
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text, &end, 10);
  if (end == text) return def;
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  if (*end != '\0' || value <= 0) return def;
  if (errno == ERANGE || value > INT_MAX) return INT_MAX;
  return static_cast<int>(value);
}

bool HasProperty(VYN_network* net, const char* key) { return net->UserProperties().FindProperty(key) >= 0; }

// Deletes the networks of the list from index `from` on, then the list.
void DeleteRest(VYN_rNetworkList* list, int from) {
  for (int k = from; k < list->size; ++k) {
    delete list->array[k];
    list->array[k] = nullptr;
  }
  DeleteRNetworkList(list);
}

// The nodes a group's reduction can keep, ascending, and beside each the
// sum that stands for it and its ancestors, or null (RelevantWithin).
struct Within {
  std::vector<int> handles;
  std::vector<VYN_rSum> sums;
};

// What a decomposition learns from its join trees: how many reduced networks
// were computed (each may clear pending flags), and by handle the least
// total clique size that any later group's join tree holding the node would
// reach (TotalSizeFloors).
struct GroupLog {
  std::uint64_t computed = 0;
  std::vector<std::uint64_t> floors;
};

// Notes, for the unobserved nodes of a reduced network whose join tree went
// beyond its total size, a floor on the total of any later tree that takes
// the node as a target. An observed network node whose only neighbour is
// its one unobserved parent X (a pendant: its evidence was clamped into its
// children, its other parents are observed) is simplicial from the start,
// so the triangulation takes it before any choice of its own: it makes a
// clique of X's outcome count, or X makes that clique with it when it is
// X's last neighbour, one clique per pendant. A later group with the node
// as a target holds the node, its parents and with each of them its
// observed children, still pendants (observed nodes and their ancestors
// are never barren, and a node with two children or more is summed into
// none), so the node's floor is what the pendants of it and of its parents
// take. A floor only decides how targets are grouped: every group's beliefs
// are exact.
void TotalSizeFloors(const VYN_rNetwork& rnet, std::vector<std::uint64_t>& floors) {
  const int n = rnet.GetNumberOfNodes();
  std::vector<std::uint64_t> pendants(static_cast<std::size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    const VYN_rNode* o = rnet.GetNode(i);
    if (o->evidence < 0 || o->node == nullptr || o->node->Value() == nullptr || !o->node->Value()->IsObserved() ||
        !o->children.Empty() || o->parents.Count() != 1) {
      continue;
    }
    const VYN_rNode* x = o->parents[0];
    if (x->evidence >= 0 || x->network != &rnet) continue;
    pendants[static_cast<std::size_t>(x->GetPosition())] += static_cast<std::uint64_t>(x->Get_Num_of_States());
  }
  for (int i = 0; i < n; ++i) {
    const VYN_rNode* t = rnet.GetNode(i);
    if (t->evidence >= 0 || t->node == nullptr) continue;
    std::uint64_t floor = pendants[static_cast<std::size_t>(i)];
    for (const VYN_rNode* x : t->parents) {
      if (x->network == &rnet) floor += pendants[static_cast<std::size_t>(x->GetPosition())];
    }
    const std::size_t h = static_cast<std::size_t>(t->node->Handle());
    if (h < floors.size()) floors[h] = std::max(floors[h], floor);
  }
}

// Reduces the network by relevance and runs one join tree on each reduced
// network. A null pending means targets only. `within`, when given, lists
// the nodes the reduction can keep; `log`, when given, hears of the work
// done and of total size failures.
bool DoClustering(VYN_network* net, HandleFlags* pending, unsigned sizeLimit, Failure& failure,
                  const Within* within = nullptr, GroupLog* log = nullptr) {
  failure = Failure();
  failure.sizeLimit = sizeLimit;
  int status = VYN_NO_ERROR;
  VYN_rNetworkList* list = within != nullptr ? RelevantWithin(net, within->handles, true, status, &within->sums)
                                             : Relevant(net, true, true, true, status);
  if (list == nullptr) {
    failure.reductionStatus = status;
    return status == VYN_NO_ERROR;  // nothing to compute
  }
  for (int k = 0; k < list->size; ++k) {
    VYN_rNetwork* rnet = list->array[k];
    if (rnet->GetNumberOfNodes() == 1) {
      VYN_rNode* only = rnet->GetNode(0);
      only->Set_Prior_Beliefs();
      if (pending != nullptr && only->node != nullptr) pending->Set(only->node->Handle(), false);
    } else if (rnet->GetNumberOfNodes() > 1) {
      TsAdapter adapter(*rnet);
      TsJoinTree tree(adapter);
      // A decomposition computes its pending nodes only: its other targets
      // are there to keep weighted nodes in the reduction.
      if (!tree.UpdateBeliefsEx(pending != nullptr ? pending->Data() : nullptr, sizeLimit, pending == nullptr)) {
        failure.reason = tree.GetFailure();
        failure.totalSize = tree.GetTotalSize();
        if (log != nullptr && failure.reason == TS_FAIL_TOTAL_SIZE) TotalSizeFloors(*rnet, log->floors);
        DeleteRest(list, k);
        return false;
      }
    }
    if (log != nullptr) ++log->computed;
    delete rnet;
    list->array[k] = nullptr;
  }
  DeleteRNetworkList(list);
  return true;
}

// Whether summing the node out leaves a weight that depends on its parents,
// or a weight of 0: its columns (the runs of its own outcomes) do not all
// have one positive sum. Dropping such a node as barren changes the beliefs
// of the rest; any other node sums to a constant. Sums that differ by the
// rounding of their additions count as one.
bool WeighsItsParents(VYN_network* net, int h) {
  VYN_nodeDefinition* def = net->GetNode(h)->Definition();
  if (def == nullptr || (def->GetType() & (VYN_TYPE_DECISION | VYN_TYPE_UTILITY)) != 0) return false;
  VYN_Dmatrix* table = nullptr;
  if (def->GetDefinition(&table) != VYN_NO_ERROR || table == nullptr) return false;
  const int size = table->GetSize();
  const int dims = table->GetNumberOfDimensions();
  const int run = dims > 0 ? table->GetSizeOfDimension(dims - 1) : size;
  if (run < 1 || size % run != 0) return false;
  double first = 0.0;
  for (int start = 0; start < size; start += run) {
    double sum = 0.0;
    for (int i = start; i < start + run; ++i) sum += table->Subscript(i);
    if (!(sum > 0.0)) return true;
    if (start == 0) {
      first = sum;
    } else if (std::fabs(sum - first) > 1e-12 * first) {
      return true;
    }
  }
  return false;
}

// The weighted nodes (WeighsItsParents) that the one join tree of the whole
// run (the network's targets, or every node) would keep. Each group of a
// decomposition keeps them as targets, so that it computes its beliefs under
// the same weight as that join tree: without them a group drops some as
// barren that the whole run keeps.
std::vector<int> KeptWeightedNodes(VYN_network* net) {
  std::vector<int> weighted;
  for (int h = net->GetFirstNode(); h >= 0; h = net->GetNextNode(h)) {
    if (WeighsItsParents(net, h)) weighted.push_back(h);
  }
  if (weighted.empty() || net->GetNumberOfTargets() == 0) return weighted;
  // What the reduction of the whole run keeps, nuisance roots included
  // (summing them into their child keeps their weight).
  int status = VYN_NO_ERROR;
  VYN_rNetworkList* list = Relevant(net, false, true, true, status);
  if (list == nullptr) return weighted;
  std::vector<char> kept(static_cast<std::size_t>(net->GetLastNode()) + 1, 0);
  for (int k = 0; k < list->size; ++k) {
    VYN_rNetwork* rnet = list->array[k];
    for (int i = 0; i < rnet->GetNumberOfNodes(); ++i) {
      const VYN_rNode* x = rnet->GetNode(i);
      if (x->node != nullptr) kept[static_cast<std::size_t>(x->node->Handle())] = 1;
    }
  }
  DeleteRest(list, 0);
  std::vector<int> out;
  for (int h : weighted) {
    if (kept[static_cast<std::size_t>(h)]) out.push_back(h);
  }
  return out;
}

// Takes the targets over as pending flags (every node when there are none),
// keeps a copy in saved and clears the network's targets. Observed nodes
// need no beliefs and are never pending. False when memory runs out
// (nothing changed).
bool StartDecomposition(VYN_network* net, HandleFlags& pending, HandleFlags& saved) {
  int last = net->GetLastNode();
  int size = last < 0 ? 0 : last + 1;
  if (!pending.Reset(size)) return false;
  const bool all = net->GetNumberOfTargets() == 0;
  if (!saved.Reset(all ? 0 : size)) return false;
  for (int h = net->GetFirstNode(); h >= 0; h = net->GetNextNode(h)) {
    const bool target = all || net->IsTarget(h) == 1;
    const VYN_nodeValue* v = net->GetNode(h)->Value();
    pending.Set(h, target && (v == nullptr || !v->IsObserved()));
    if (!all) saved.Set(h, target);
  }
  if (!all) net->ClearAllTargets();
  return true;
}

// Leaves the targets exactly as they were before StartDecomposition.
void EndDecomposition(VYN_network* net, const HandleFlags& saved) {
  net->ClearAllTargets();
  for (int h = 0; h < saved.Size(); ++h) {
    if (saved.Get(h)) net->SetTarget(h);
  }
}

// The size limit a join tree runs under (0 stands for the default).
std::uint64_t EffectiveLimit(unsigned sizeLimit) {
  return sizeLimit == 0 ? TsTriangulator::kDefaultSizeLimit : sizeLimit;
}

// The state of one decomposition: the pending flags, the targets of the
// group under way beside the weighted nodes that every group keeps, and the
// observed nodes. Each group reduces only the nodes it can need (its
// targets, the observed nodes and their ancestors), so a group costs what
// its part of the network holds, not the whole network; ancestors that
// earlier groups summed already are held as one node with their sum.
class Decomposition {
 public:
  explicit Decomposition(VYN_network* network) : net(network) {}
  Decomposition(const Decomposition&) = delete;
  Decomposition& operator=(const Decomposition&) = delete;
  ~Decomposition() {
    if (started) EndDecomposition(net, saved);
  }

  // Takes the targets over; false when memory runs out.
  bool Start() {
    weighted = KeptWeightedNodes(net);
    if (!StartDecomposition(net, pending, saved)) return false;
    started = true;
    ancestors = std::make_unique<TsAncestorCache>(*net, weighted);
    seen.assign(static_cast<std::size_t>(pending.Size()), 0);
    leafSeen.assign(seen.size(), 0);
    sumAt.assign(static_cast<std::size_t>(pending.Size()), VYN_rSum());
    log.floors.assign(static_cast<std::size_t>(pending.Size()), 0);
    for (int h = net->GetFirstNode(); h >= 0; h = net->GetNextNode(h)) {
      const VYN_nodeValue* v = net->GetNode(h)->Value();
      if (v != nullptr && v->IsObserved()) observed.push_back(h);
    }
    for (int h : weighted) net->SetTarget(h);
    return true;
  }
  bool IsPending(int h) const { return pending.Get(h); }

  // Whether a join tree of the group's pending handles is sure to go beyond
  // the size limit: one of them lies next to observed pendants whose cliques
  // alone went beyond it in an earlier tree (TotalSizeFloors). Splitting the
  // group then goes on without building the tree; failure says so.
  bool CannotFit(const int* handles, int count, unsigned sizeLimit, Failure& failure) const {
    const std::uint64_t limit = EffectiveLimit(sizeLimit);
    for (int i = 0; i < count; ++i) {
      const int h = handles[i];
      if (!pending.Get(h) || log.floors[static_cast<std::size_t>(h)] <= limit) continue;
      failure = Failure();
      failure.reason = TS_FAIL_TOTAL_SIZE;
      failure.totalSize = log.floors[static_cast<std::size_t>(h)];
      failure.sizeLimit = sizeLimit;
      return true;
    }
    return false;
  }

  // The limit of a widened tree for a single target (which itself runs
  // under the default limit) of a group that ran under groupLimit: that
  // limit, or twice the target's floor when that is larger (the tree then
  // holds little more than the target's own must).
  unsigned SingleWidenLimit(int h, unsigned groupLimit) const {
    const std::uint64_t floor = log.floors[static_cast<std::size_t>(h)];
    const std::uint64_t limit = std::max(EffectiveLimit(groupLimit), 2 * floor);
    return static_cast<unsigned>(std::min<std::uint64_t>(limit, TsTriangulator::kDefaultSizeLimit));
  }

  // One join tree for the given handles (those still pending) under the
  // size limit; false (failure says why) when it fails. While widening
  // holds, a first tree, under widenLimit (no larger than the size limit),
  // also computes every pending node among the ancestors the group needs
  // (instead of summing them out) and every pending node whose parents the
  // group needs (it adds one clique): a chain walked from its end, or a star
  // whose pending leaves hang on the part that every group holds, then
  // takes one tree instead of one per group. A widened tree that fails is
  // given up for the group alone, and later groups are widened only under a
  // larger limit; a tree that is the very one that failed last (same
  // targets and limit, nothing computed since) is not tried again.
  bool RunGroup(const int* handles, int count, unsigned sizeLimit, unsigned widenLimit, Failure& failure) {
    const std::size_t mark = added.size();
    bool any = false;
    for (int i = 0; i < count; ++i) {
      if (!pending.Get(handles[i])) continue;
      AddTarget(handles[i]);
      any = true;
    }
    if (!any) return true;
    const std::uint64_t limit = EffectiveLimit(sizeLimit);
    const std::uint64_t wideLimit = std::min(limit, EffectiveLimit(widenLimit));
    const bool widening = wideLimit > widenFailedAt;
    std::vector<int> leaves;
    const Within within = Needed(widening ? &leaves : nullptr);
    if (widening) {
      const std::size_t groupEnd = added.size();
      for (int h : within.handles) {
        if (pending.Get(h)) AddTarget(h);
      }
      for (int h : leaves) AddTarget(h);
      if (added.size() > groupEnd) {
        if (!SameAsLastFailure(wideLimit, failure) &&
            Run(static_cast<unsigned>(wideLimit), failure, leaves.empty() ? within : Widened(within, leaves))) {
          RemoveTargets(mark);
          return true;
        }
        widenFailedAt = wideLimit;
        RemoveTargets(groupEnd);
      }
    }
    const bool ok = !SameAsLastFailure(limit, failure) && Run(sizeLimit, failure, within);
    RemoveTargets(mark);
    return ok;
  }

 private:
  void AddTarget(int h) {
    if (net->IsTarget(h) == 0 && net->SetTarget(h) == VYN_NO_ERROR) added.push_back(h);
  }
  void RemoveTargets(std::size_t from) {
    while (added.size() > from) {
      net->UnSetTarget(added.back());
      added.pop_back();
    }
  }

  // One tree for the targets set now; a failure is remembered with them.
  bool Run(unsigned sizeLimit, Failure& failure, const Within& within) {
    if (DoClustering(net, &pending, sizeLimit, failure, &within, &log)) return true;
    lastFailure.targets = added;
    std::sort(lastFailure.targets.begin(), lastFailure.targets.end());
    lastFailure.limit = EffectiveLimit(sizeLimit);
    lastFailure.computed = log.computed;
    lastFailure.failure = failure;
    lastFailure.valid = true;
    return false;
  }
  // Whether the targets set now make the tree that failed last, under the
  // same limit and with nothing computed since: it would fail alike, and
  // failure is set to what that one answered.
  bool SameAsLastFailure(std::uint64_t limit, Failure& failure) const {
    if (!lastFailure.valid || lastFailure.computed != log.computed || limit != lastFailure.limit ||
        added.size() != lastFailure.targets.size()) {
      return false;
    }
    std::vector<int> now = added;
    std::sort(now.begin(), now.end());
    if (now != lastFailure.targets) return false;
    failure = lastFailure.failure;
    return true;
  }

  // The nodes of within and the leaves, ascending, the leaves standing for
  // themselves.
  static Within Widened(const Within& within, std::vector<int>& leaves) {
    std::sort(leaves.begin(), leaves.end());
    Within out;
    out.handles.reserve(within.handles.size() + leaves.size());
    out.sums.reserve(out.handles.capacity());
    std::size_t k = 0;
    for (std::size_t i = 0; i < within.handles.size(); ++i) {
      for (; k < leaves.size() && leaves[k] < within.handles[i]; ++k) {
        out.handles.push_back(leaves[k]);
        out.sums.push_back(VYN_rSum());
      }
      out.handles.push_back(within.handles[i]);
      out.sums.push_back(within.sums[i]);
    }
    for (; k < leaves.size(); ++k) {
      out.handles.push_back(leaves[k]);
      out.sums.push_back(VYN_rSum());
    }
    return out;
  }

  // The targets, the observed nodes and all their ancestors (a controlled
  // node has none), ascending; the walk stops at ancestors whose sum the
  // cache holds, which stand for theirs. With `leaves`, also the pending
  // nodes outside that set whose parents all lie in it, into leaves.
  Within Needed(std::vector<int>* leaves) {
    if (++walk == 0) {
      std::fill(seen.begin(), seen.end(), 0);
      std::fill(leafSeen.begin(), leafSeen.end(), 0);
      walk = 1;
    }
    ancestors->NewWalk();
    std::vector<int> stack;
    std::vector<int> out;
    auto visit = [&](int h, const VYN_rSum& sum) {
      seen[static_cast<std::size_t>(h)] = walk;
      sumAt[static_cast<std::size_t>(h)] = sum;
      out.push_back(h);
    };
    auto start = [&](int h) {
      if (seen[static_cast<std::size_t>(h)] == walk) return;
      visit(h, VYN_rSum());
      stack.push_back(h);
    };
    for (int h : weighted) start(h);
    for (int h : added) start(h);
    for (int h : observed) start(h);
    while (!stack.empty()) {
      const int h = stack.back();
      stack.pop_back();
      const VYN_nodeValue* v = net->GetNode(h)->Value();
      if (v != nullptr && (v->GetValueFlags() & VYN_VALUE_CONTROLLED) != 0) continue;
      const VYN_intArray& parents = net->GetParents(h);
      for (int k = 0; k < parents.NumItems(); ++k) {
        const int p = parents.Subscript(k);
        if (seen[static_cast<std::size_t>(p)] == walk) continue;
        VYN_rSum sum;
        if (ancestors->Frontier(p, pending.Data(), sum)) {
          visit(p, sum);
        } else {
          start(p);
        }
      }
    }
    if (leaves != nullptr) {
      // A leaf found once is marked with the walk's number too (after the
      // needed set is complete, so it never counts as needed itself).
      const std::size_t needed = out.size();
      for (std::size_t i = 0; i < needed; ++i) {
        const VYN_intArray& children = net->GetChildren(out[i]);
        for (int k = 0; k < children.NumItems(); ++k) {
          const int c = children.Subscript(k);
          if (seen[static_cast<std::size_t>(c)] == walk || !pending.Get(c) || IsLeafMarked(c)) continue;
          const VYN_intArray& cp = net->GetParents(c);
          bool inside = true;
          for (int j = 0; j < cp.NumItems() && inside; ++j) {
            inside = seen[static_cast<std::size_t>(cp.Subscript(j))] == walk;
          }
          if (!inside) continue;
          MarkLeaf(c);
          leaves->push_back(c);
        }
      }
    }
    // Ascending: a scan of the handles when they lie close together (a
    // chain's part), else a sort.
    Within within;
    if (out.empty()) return within;
    const auto range = std::minmax_element(out.begin(), out.end());
    const std::size_t span = static_cast<std::size_t>(*range.second - *range.first) + 1;
    if (span <= 4 * out.size()) {
      std::size_t k = 0;
      for (int h = *range.first; k < out.size(); ++h) {
        if (seen[static_cast<std::size_t>(h)] == walk) out[k++] = h;
      }
    } else {
      std::sort(out.begin(), out.end());
    }
    within.handles = std::move(out);
    within.sums.reserve(within.handles.size());
    for (int h : within.handles) within.sums.push_back(sumAt[static_cast<std::size_t>(h)]);
    return within;
  }
  bool IsLeafMarked(int h) const { return leafSeen[static_cast<std::size_t>(h)] == walk; }
  void MarkLeaf(int h) { leafSeen[static_cast<std::size_t>(h)] = walk; }

  VYN_network* net;
  HandleFlags pending;
  HandleFlags saved;
  bool started = false;
  // The largest limit under which a widened tree failed: later groups are
  // widened only under a larger one.
  std::uint64_t widenFailedAt = 0;
  std::vector<int> weighted;
  std::vector<int> observed;
  std::vector<int> added;  // targets set for the group under way
  std::unique_ptr<TsAncestorCache> ancestors;
  // By handle: the walk of Needed that met the node, and what stands for
  // it there; the walk that took it as a leaf.
  std::vector<unsigned> seen;
  std::vector<VYN_rSum> sumAt;
  std::vector<unsigned> leafSeen;
  unsigned walk = 0;
  GroupLog log;
  struct LastFailure {
    bool valid = false;
    std::vector<int> targets;  // sorted
    std::uint64_t limit = 0;
    std::uint64_t computed = 0;
    Failure failure;
  } lastFailure;
};

bool TsClusteringRecursiveHelper(Decomposition& d, const int* handles, int count, unsigned sizeLimit,
                                 Failure& failure) {
  if (count <= 0) return true;
  if (count == 1) return d.RunGroup(handles, 1, 0, d.SingleWidenLimit(handles[0], sizeLimit), failure);
  if (!d.CannotFit(handles, count, sizeLimit, failure)) {
    if (d.RunGroup(handles, count, sizeLimit, sizeLimit, failure)) return true;
    if (!SmallerMayFit(failure)) return false;
  }
  int half = count >> 1;
  return TsClusteringRecursiveHelper(d, handles + half, count - half, sizeLimit, failure) &&
         TsClusteringRecursiveHelper(d, handles, half, sizeLimit, failure);
}

bool TsClusteringLinearHelper(Decomposition& d, const std::vector<int>& group, unsigned groupLimit,
                              unsigned recursiveLimit, Failure& failure) {
  const int count = static_cast<int>(group.size());
  if (count == 1) return d.RunGroup(group.data(), 1, 0, d.SingleWidenLimit(group[0], groupLimit), failure);
  if (!d.CannotFit(group.data(), count, groupLimit, failure)) {
    if (d.RunGroup(group.data(), count, groupLimit, groupLimit, failure)) return true;
    if (!SmallerMayFit(failure)) return false;
  }
  const int half = count / 2;
  return TsClusteringRecursiveHelper(d, group.data() + half, count - half, recursiveLimit, failure) &&
         TsClusteringRecursiveHelper(d, group.data(), half, recursiveLimit, failure);
}

// The nodes of the partial order, last first.
std::vector<int> ReversePartialOrder(VYN_network* net) {
  const VYN_intArray& order = net->PartialOrdering();
  std::vector<int> out;
  out.reserve(static_cast<std::size_t>(order.NumItems()));
  for (int i = order.NumItems() - 1; i >= 0; --i) out.push_back(order.Subscript(i));
  return out;
}

bool LinearDecomp(VYN_network* net, Failure& failure) {
  const int groupSize = GetPropValue(net, propNameTargetGrpSize, kDefaultGroupSize);
  const int recursive = GetPropValue(net, propNameRecursiveThreshold, kDefaultRecursiveLimit);
  const int linear = GetPropValue(net, propNameLinearThreshold, 0);
  const unsigned groupLimit = static_cast<unsigned>(linear);
  const unsigned halvesLimit = static_cast<unsigned>(linear > 0 ? linear : recursive);

  Decomposition d(net);
  if (!d.Start()) {
    failure = Failure();
    failure.reason = TS_FAIL_OUT_OF_MEMORY;
    return false;
  }
  std::vector<int> group;
  for (int h : ReversePartialOrder(net)) {
    if (!d.IsPending(h)) continue;
    group.push_back(h);
    if (static_cast<int>(group.size()) < groupSize) continue;
    if (!TsClusteringLinearHelper(d, group, groupLimit, halvesLimit, failure)) return false;
    group.clear();
  }
  return group.empty() || TsClusteringLinearHelper(d, group, groupLimit, halvesLimit, failure);
}

bool RecursiveDecomp(VYN_network* net, Failure& failure) {
  const unsigned limit =
      static_cast<unsigned>(GetPropValue(net, propNameRecursiveThreshold, kDefaultRecursiveLimit));
  Decomposition d(net);
  if (!d.Start()) {
    failure = Failure();
    failure.reason = TS_FAIL_OUT_OF_MEMORY;
    return false;
  }
  std::vector<int> handles;
  for (int h : ReversePartialOrder(net)) {
    if (d.IsPending(h)) handles.push_back(h);
  }
  return TsClusteringRecursiveHelper(d, handles.data(), static_cast<int>(handles.size()), limit, failure);
}

// The node's table entry at its parents' observed outcomes and its own; false
// when a parent is not observed or the table does not have the node's shape.
bool ObservedCptEntry(VYN_network* net, int h, double& out) {
  VYN_node* node = net->GetNode(h);
  if (node == nullptr || node->Definition() == nullptr || node->Value() == nullptr) return false;
  VYN_Dmatrix* table = nullptr;
  if (node->Definition()->GetDefinition(&table) != VYN_NO_ERROR || table == nullptr) return false;
  const VYN_intArray& parents = net->GetParents(h);
  const int dims = parents.NumItems() + 1;
  if (table->GetNumberOfDimensions() != dims) return false;
  std::int64_t index = 0;
  for (int d = 0; d < dims; ++d) {
    VYN_node* x = d + 1 < dims ? net->GetNode(parents.Subscript(d)) : node;
    if (x == nullptr || x->Value() == nullptr || !x->Value()->IsObserved()) return false;
    int e = x->Value()->GetEvidence();
    int size = table->GetSizeOfDimension(d);
    if (e < 0 || e >= size) return false;
    index = index * size + e;
  }
  if (index >= table->GetSize()) return false;
  out = table->Subscript(static_cast<int>(index));
  return true;
}

}  // namespace

bool TsClustering(VYN_network* network) {
  if (network == nullptr) return false;
  Failure failure;
  if (DoClustering(network, nullptr, 0, failure)) return true;
  if (network->GetNumberOfTargets() == 1 || HasProperty(network, propNameDisableFallback) ||
      !SmallerMayFit(failure)) {
    return LogFailure(failure);
  }
  if (LinearDecomp(network, failure)) return true;
  return LogFailure(failure);
}

bool TsClusteringLinearDecomp(VYN_network* network) {
  if (network == nullptr) return false;
  Failure failure;
  return LinearDecomp(network, failure) || LogFailure(failure);
}

bool TsClusteringRecursiveDecomp(VYN_network* network) {
  if (network == nullptr) return false;
  Failure failure;
  return RecursiveDecomp(network, failure) || LogFailure(failure);
}

bool TsClusteringLogProbE(VYN_network* network, double& logP) {
  logP = 0.0;
  if (network == nullptr) return false;
  int status = VYN_NO_ERROR;
  // Noisy-MAX evidence stays whole here: its decomposition keeps beliefs
  // exact but changes the probability of the evidence by a constant factor.
  VYN_rNetworkList* list = Relevant(network, true, false, false, status);
  // Without nodes there is no evidence, whose probability is 1.
  if (list == nullptr) return status == VYN_NO_ERROR;

  int last = network->GetLastNode();
  std::vector<char> marked(static_cast<std::size_t>(last < 0 ? 0 : last + 1), 0);
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    VYN_nodeValue* v = network->GetNode(h)->Value();
    if (v != nullptr && (v->GetValueFlags() & VYN_VALUE_EVIDENCE)) marked[static_cast<std::size_t>(h)] = 1;
  }

  // The factors are added as logarithms, so that a probability below the
  // range of a double keeps its size.
  for (int k = 0; k < list->size; ++k) {
    VYN_rNetwork* rnet = list->array[k];
    for (int i = 0; i < rnet->GetNumberOfNodes(); ++i) {
      const VYN_rNode* x = rnet->GetNode(i);
      if (x != nullptr && x->node != nullptr) marked[static_cast<std::size_t>(x->node->Handle())] = 0;
    }
    if (rnet->GetNumberOfNodes() == 1) {
      // A node alone weighs in with its table's mass: 1 for a distribution.
      // Its beliefs are not written: this computes no belief.
      const double mass = rnet->GetNode(0)->Prior_Mass();
      if (mass < 0.0) {
        DeleteRest(list, k);
        return false;
      }
      logP += std::log(mass);
    } else if (rnet->GetNumberOfNodes() > 1) {
      TsAdapter adapter(*rnet);
      TsJoinTree tree(adapter);
      double factor = 0.0;
      if (!tree.CalcLogNormFactor(factor)) {
        DeleteRest(list, k);
        return false;
      }
      logP += factor;
    }
    delete rnet;
    list->array[k] = nullptr;
  }
  DeleteRNetworkList(list);

  // Observed nodes that no reduced network kept: lone observed roots and
  // observed nodes whose parents are all observed.
  for (int h = 0; h < static_cast<int>(marked.size()); ++h) {
    if (!marked[static_cast<std::size_t>(h)]) continue;
    double entry = 0.0;
    if (!ObservedCptEntry(network, h, entry)) return false;
    logP += std::log(entry);
    const VYN_intArray& parents = network->GetParents(h);
    for (int i = 0; i < parents.NumItems(); ++i) {
      int p = parents.Subscript(i);
      VYN_nodeValue* pv = network->GetNode(p)->Value();
      if (pv == nullptr || (pv->GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE) == 0) continue;
      // Skipped when one of the parent's own parents is not observed.
      if (ObservedCptEntry(network, p, entry)) logP += std::log(entry);
    }
  }
  // A factor of 0 makes the sum -inf; NaN would need an infinite factor.
  if (std::isnan(logP)) logP = -HUGE_VAL;
  return true;
}

double TsClusteringProbE(VYN_network* network) {
  double logP = 0.0;
  return TsClusteringLogProbE(network, logP) ? std::exp(logP) : -1.0;
}
