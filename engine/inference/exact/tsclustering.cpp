#include "inference/exact/tsclustering.h"

#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/generalclases.h"
#include "foundation/intarray.h"
#include "inference/exact/r_node.h"
#include "inference/exact/relevance.h"
#include "inference/exact/tsadapter.h"
#include "inference/exact/tsclique.h"
#include "inference/exact/tsjointree.h"
#include "inference/exact/tstriangulator.h"
#include "network/memoryguard.h"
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
#include <iterator>
#include <memory>
#include <new>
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
  // A tree past the size limits is said to be, not a lack of memory.
  if (f.reason == TS_FAIL_CLIQUE_NODES || f.reason == TS_FAIL_CLIQUE_SIZE || f.reason == TS_FAIL_TOTAL_SIZE) {
    VYN_memoryGuard::Explained();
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

// A list of reduced networks owned by its holder, deleted with the
// networks it still holds however the holder ends (a lack of memory leaves
// it as std::bad_alloc); a network already deleted is set to null in it.
struct ListDeleter {
  void operator()(VYN_rNetworkList* list) const { DeleteRNetworkList(list); }
};
using OwnedList = std::unique_ptr<VYN_rNetworkList, ListDeleter>;

// The size limit a join tree runs under (0 stands for the default).
std::uint64_t EffectiveLimit(unsigned sizeLimit) {
  return sizeLimit == 0 ? TsTriangulator::kDefaultSizeLimit : sizeLimit;
}

// A single target whose join tree exceeds its group's size limit runs under
// the join tree's default limit (0x10000000). The trees that compute it,
// taking the pending nodes that follow it too, may hold up to this many
// times the entries of the largest tree that a single target has needed or
// been computed in (and of the group's limit).
constexpr std::uint64_t kSingleGrowth = 4;

// The decompositions' settings, from the network's properties.
struct Settings {
  int groupSize = kDefaultGroupSize;
  unsigned groupLimit = 0;  // the linear groups (0: the join tree's default)
  unsigned halvesLimit = kDefaultRecursiveLimit;  // the halves of a linear group that failed
  unsigned recursiveLimit = kDefaultRecursiveLimit;
};

Settings ReadSettings(VYN_network* net) {
  Settings s;
  s.groupSize = GetPropValue(net, propNameTargetGrpSize, kDefaultGroupSize);
  const int recursive = GetPropValue(net, propNameRecursiveThreshold, kDefaultRecursiveLimit);
  const int linear = GetPropValue(net, propNameLinearThreshold, 0);
  s.groupLimit = static_cast<unsigned>(linear);
  s.halvesLimit = static_cast<unsigned>(linear > 0 ? linear : recursive);
  s.recursiveLimit = static_cast<unsigned>(recursive);
  return s;
}

// Whether summing the node out leaves a weight that depends on its parents,
// or a weight of 0: the runs of its own outcomes in its table do not all
// have one positive sum. Dropping such a node as barren changes the beliefs
// of the rest; any other node sums to a constant. Sums that differ by the
// rounding of their additions count as one.
bool WeighsItsParents(const VYN_Dmatrix* table) {
  if (table == nullptr) return false;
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

// The nodes a decomposition takes one by one, in the order of the network's
// partial order (parents before children): rank[handle].
std::vector<int> PartialOrderRanks(VYN_network* net) {
  const VYN_intArray& order = net->WholeOrdering();
  const int last = net->GetLastNode();
  std::vector<int> rank(static_cast<std::size_t>(last < 0 ? 0 : last + 1), 0);
  for (int i = 0; i < order.NumItems(); ++i) {
    const int h = order.Subscript(i);
    if (h >= 0 && h <= last) rank[static_cast<std::size_t>(h)] = i;
  }
  return rank;
}

// The decomposition of one reduced network of the whole run's relevance
// reduction (a part). Its pending nodes, the ones the part's own join tree
// would compute (unobserved targets, every unobserved node without
// targets), are computed a group at a time, each group in the reduction of
// the part to the group, the nodes every group needs (the observed nodes
// and the nodes that weigh their parents, WeighsItsParents) and all their
// ancestors (RelevantGroup). The whole run's reduction alone decides which
// nodes are computed, refused or written, as for the join tree; and when a
// group's tree finds the evidence impossible (a belief of sum 0), no belief
// that the part's trees write stays valid, as none would from the part's
// one tree.
//
// Every join tree computes all pending nodes it holds (the join tree clears
// their flags), and a group's first tree also takes the pending nodes among
// its ancestors and those whose parents it holds while such trees fit, so
// one tree often serves many groups. Ancestors that earlier groups have
// computed enter a group as one node with their sum where the group would
// sum them anyway (Seal), so a group lower down a chain does not reduce the
// whole chain above it again.
class PartDecomposition {
 public:
  // `pending` holds the part's pending nodes (by handle); `rank` is
  // PartialOrderRanks. `recursive`: the order in which the recursive
  // decomposition reaches single targets (parents first) instead of the
  // linear one's (children first).
  PartDecomposition(VYN_network* network, VYN_rNetwork& reduced, HandleFlags& pendingFlags,
                    const std::vector<int>& rank, bool recursive)
      : net(network), part(reduced), pending(pendingFlags) {
    const int m = part.GetNumberOfNodes();
    for (int i = 0; i < m; ++i) {
      if (IsPending(i)) handles.push_back(i);
    }
    // Children first: the partial order walked from its last node.
    std::sort(handles.begin(), handles.end(), [this, &rank](int a, int b) {
      return rank[static_cast<std::size_t>(HandleOf(a))] > rank[static_cast<std::size_t>(HandleOf(b))];
    });
    for (int i : handles) started.push_back(HandleOf(i));
    // The recursive decomposition splits the list above in halves and runs
    // the second half first, so it reaches single targets in reverse.
    sequence = handles;
    if (recursive) std::reverse(sequence.begin(), sequence.end());
    sequenceIndex.assign(static_cast<std::size_t>(m), -1);
    for (std::size_t k = 0; k < sequence.size(); ++k) {
      sequenceIndex[static_cast<std::size_t>(sequence[k])] = static_cast<int>(k);
    }
  }
  PartDecomposition(const PartDecomposition&) = delete;
  PartDecomposition& operator=(const PartDecomposition&) = delete;

  // The part's own join tree under the limit.
  bool Whole(unsigned sizeLimit, Failure& failure) {
    if (impossible) return true;
    if (Compute(part, sizeLimit, failure)) return true;
    if (EffectiveLimit(sizeLimit) == TsTriangulator::kDefaultSizeLimit) wholeFailed = true;
    // The widened tree of a first group may be this one, and a group that
    // needs every node of the part makes a tree of this one's size.
    FailedTree tree;
    for (int i = 0; i < part.GetNumberOfNodes(); ++i) {
      tree.positions.push_back(i);
      if (IsPending(i)) tree.kept.push_back(i);
    }
    NoteFailure(std::move(tree), EffectiveLimit(sizeLimit), failure);
    return false;
  }
  // The part's own tree failed under the default limit (the join tree's
  // attempt before it falls back).
  void NoteWholeFailed() { wholeFailed = true; }

  // Groups of groupSize pending nodes taken from the end of the partial
  // order; a group whose tree fails is split in halves down to single
  // targets. With `wholeFirst`, the part's own tree under the groups' limit
  // comes first.
  bool Linear(const Settings& s, bool wholeFirst, Failure& failure) {
    if (wholeFirst) {
      if (Whole(s.groupLimit, failure)) return true;
      if (!SmallerMayFit(failure)) return false;
    }
    std::vector<int> group;
    for (int i : handles) {
      if (impossible) return true;
      if (!IsPending(i)) continue;
      group.push_back(i);
      if (static_cast<int>(group.size()) < s.groupSize) continue;
      if (!LinearHelper(group, s, failure)) return false;
      group.clear();
    }
    return group.empty() || LinearHelper(group, s, failure);
  }

  // All pending nodes under the limit (the part's own tree), then halves,
  // recursively, down to single targets.
  bool Recursive(unsigned sizeLimit, Failure& failure) {
    const int count = static_cast<int>(handles.size());
    if (count == 1) return RunSingle(handles[0], sizeLimit, failure);
    if (count == 0 || Whole(sizeLimit, failure)) return true;
    if (!SmallerMayFit(failure)) return false;
    return Halves(handles.data(), count, sizeLimit, failure);
  }

  // When a tree found the evidence impossible, every node pending at the
  // start loses VYN_VALUE_VALID.
  void Finish() {
    if (!impossible) return;
    for (int h : started) ValueOf(h)->ClearValueFlag(VYN_VALUE_VALID);
  }

 private:
  // Positions of the part, ascending, and beside each the table that
  // stands for the node and all its ancestors, or null (RelevantGroup).
  struct Subset {
    std::vector<int> positions;
    std::vector<VYN_Dmatrix*> alone;
  };
  // A tree that failed: the positions of its reduction and the nodes it
  // kept (ascending), its limit and why it failed.
  struct FailedTree {
    std::vector<int> positions;
    std::vector<int> kept;
    std::uint64_t limit = 0;
    Failure failure;
  };

  int HandleOf(int i) const {
    const VYN_rNode* x = part.GetNode(i);
    return x != nullptr && x->node != nullptr ? x->node->Handle() : -1;
  }
  bool IsPending(int i) const {
    const int h = HandleOf(i);
    return h >= 0 && pending.Get(h);
  }
  VYN_nodeValue* ValueOf(int h) const { return net->GetNode(h)->Value(); }
  std::size_t At(int i) const { return static_cast<std::size_t>(i); }

  bool LinearHelper(const std::vector<int>& group, const Settings& s, Failure& failure) {
    const int count = static_cast<int>(group.size());
    if (count == 1) return RunSingle(group[0], s.groupLimit, failure);
    if (RunGroup(group.data(), count, s.groupLimit, failure)) return true;
    if (!SmallerMayFit(failure)) return false;
    const int half = count / 2;
    return RecursiveHelper(group.data() + half, count - half, s.halvesLimit, failure) &&
           RecursiveHelper(group.data(), half, s.halvesLimit, failure);
  }
  bool RecursiveHelper(const int* group, int count, unsigned sizeLimit, Failure& failure) {
    if (count <= 0) return true;
    if (count == 1) return RunSingle(group[0], sizeLimit, failure);
    if (RunGroup(group, count, sizeLimit, failure)) return true;
    if (!SmallerMayFit(failure)) return false;
    return Halves(group, count, sizeLimit, failure);
  }
  // The second half, then the first.
  bool Halves(const int* group, int count, unsigned sizeLimit, Failure& failure) {
    const int half = count >> 1;
    return RecursiveHelper(group + half, count - half, sizeLimit, failure) &&
           RecursiveHelper(group, half, sizeLimit, failure);
  }

  // One group under the limit; false (failure says why) when its tree
  // fails or is sure to exceed the limit (CannotFit). While widening holds, a
  // first tree under the same limit also computes the pending nodes among
  // the ancestors the group needs and those whose parents it holds (each
  // adds one clique): a chain walked from its end, or a star whose pending
  // leaves hang on the part every group holds, then takes one tree instead
  // of one per group. A widened tree that fails is given up for the group
  // alone, and later groups are widened only under a larger limit.
  bool RunGroup(const int* group, int count, unsigned sizeLimit, Failure& failure) {
    if (impossible) return true;
    std::vector<int> targets;
    for (int i = 0; i < count; ++i) {
      if (IsPending(group[i])) targets.push_back(group[i]);
    }
    if (targets.empty()) return true;
    const std::uint64_t limit = EffectiveLimit(sizeLimit);
    if (CannotFit(targets, limit, failure)) return false;
    if (!RunWidened(targets, limit, failure)) return false;
    if (AllDone(targets)) return true;
    const Subset needed = Needed(targets, nullptr);
    return TryTree(needed, Flags(needed.positions, targets), limit, failure);
  }

  // A single target: first widened as a group under the group's limit.
  // Then, as it runs under the join tree's default limit, in trees that may
  // grow to kSingleGrowth times the largest of its own, the group's limit
  // and the trees single targets were computed in before, each also taking
  // the pending nodes that follow in the order the decomposition reaches
  // them (Chain); at last alone. A target whose own tree exceeds the default
  // limit leaves the part's own tree (the join tree's) as the last resort.
  bool RunSingle(int target, unsigned groupLimit, Failure& failure) {
    if (impossible || !IsPending(target)) return true;
    const std::vector<int> one{target};
    Failure ignored;
    if (!CannotFit(one, EffectiveLimit(groupLimit), ignored) &&
        !RunWidened(one, EffectiveLimit(groupLimit), failure)) {
      return false;
    }
    if (AllDone(one)) return true;
    const Subset needed = Needed(one, nullptr);
    const std::vector<char> keep = Flags(needed.positions, one);
    // With nothing after it, the target's own tree is the only one to build.
    if (NextPending(target) < 0) {
      return TryTree(needed, keep, TsTriangulator::kDefaultSizeLimit, failure) ||
             (SmallerMayFit(failure) && PartAsLastResort());
    }
    std::uint64_t own = 0;
    std::size_t nodes = 0;
    if (!Measure(needed, keep, own, nodes, failure)) return SmallerMayFit(failure) && PartAsLastResort();
    singleBase = std::max(singleBase, own);
    if (extendSpan == SIZE_MAX && nodes > 0) {
      // The first extended tree takes as many nodes as the room its limit
      // leaves would hold at the entries per node of the target's own tree.
      const std::uint64_t room = kSingleGrowth * std::max(singleBase, EffectiveLimit(groupLimit)) - own;
      extendSpan = static_cast<std::size_t>(std::max<std::uint64_t>(1, room / std::max<std::uint64_t>(1, own / nodes)));
    }
    if (!Chain(target, EffectiveLimit(groupLimit), failure)) return false;
    if (AllDone(one)) return true;
    if (TryTree(needed, keep, TsTriangulator::kDefaultSizeLimit, failure)) return true;
    return SmallerMayFit(failure) && PartAsLastResort();
  }

  // Extended trees (Extend) from the target on and, after each one that
  // fits, from the next pending node, the base of the limit growing to the
  // tree just built and to that node's own: nodes that a decomposition
  // would reach one by one, each needing all the nodes above it (a ladder
  // walked down), take a few trees that grow with them instead of one
  // each. Ends when no extended tree fits (its first node then still
  // pending) or nothing follows.
  bool Chain(int target, std::uint64_t groupLimit, Failure& failure) {
    int t = target;
    while (!impossible) {
      if (!Extend(t, std::max(singleBase, groupLimit), failure)) return false;
      if (IsPending(t)) return true;
      singleBase = std::max(singleBase, builtSize);
      t = NextPending(t);
      if (t < 0) return true;
      const std::vector<int> one{t};
      const Subset needed = Needed(one, nullptr);
      std::uint64_t own = 0;
      Failure ignored;
      // A node too large for the default limit is left to the decomposition.
      std::size_t nodes = 0;
      if (!Measure(needed, Flags(needed.positions, one), own, nodes, ignored)) return true;
      singleBase = std::max(singleBase, own);
    }
    return true;
  }

  // The first pending node after t in the order single targets are
  // reached, or -1.
  int NextPending(int t) const {
    for (std::size_t k = static_cast<std::size_t>(sequenceIndex[At(t)]) + 1; k < sequence.size(); ++k) {
      if (IsPending(sequence[k])) return sequence[k];
    }
    return -1;
  }

  // The widened tree of RunGroup, when widening holds and it holds more
  // than the targets. True also when it failed for its size (the group
  // then runs alone); false when it failed otherwise.
  bool RunWidened(const std::vector<int>& targets, std::uint64_t limit, Failure& failure) {
    if (limit <= widenFailedAt) return true;
    std::vector<int> leaves;
    Subset wide = Needed(targets, &leaves);
    if (!leaves.empty()) wide = WithLeaves(wide, leaves);
    const std::vector<char> keep = PendingFlags(wide.positions);
    std::vector<int> kept;
    for (std::size_t i = 0; i < keep.size(); ++i) {
      if (keep[i]) kept.push_back(wide.positions[i]);
    }
    Failure ignored;
    if (kept.size() <= targets.size() || CannotFit(kept, limit, ignored)) return true;
    if (TryTree(wide, keep, limit, failure)) return true;
    widenFailedAt = limit;
    return SmallerMayFit(failure);
  }

  // The tree of the target and the next pending nodes in the order single
  // targets are reached, as many as fit under kSingleGrowth times `base`:
  // first twice as many as the last tree that fit took (for the first, as
  // many as RunSingle estimates), then half as many, and so on. True also
  // when none fit.
  bool Extend(int target, std::uint64_t base, Failure& failure) {
    const std::uint64_t limit = std::min(kSingleGrowth * base, std::uint64_t{TsTriangulator::kDefaultSizeLimit});
    std::size_t span = extendSpan;
    while (span > 0 && !impossible) {
      std::vector<int> group{target};
      const int at = sequenceIndex[At(target)];
      for (std::size_t k = static_cast<std::size_t>(at) + 1; k < sequence.size() && group.size() <= span; ++k) {
        if (IsPending(sequence[k])) group.push_back(sequence[k]);
      }
      if (group.size() == 1) return true;  // nothing follows
      span = group.size() - 1;
      if (!CannotFit(group, limit, failure)) {
        std::sort(group.begin(), group.end());
        const Subset needed = Needed(group, nullptr);
        if (TryTree(needed, PendingFlags(needed.positions), limit, failure)) {
          extendSpan = span < SIZE_MAX / 2 ? 2 * span : SIZE_MAX;
          return true;
        }
        if (!SmallerMayFit(failure)) return false;
      }
      span /= 2;
      extendSpan = std::max<std::size_t>(span, 1);
    }
    return true;
  }

  // The part's own tree under the default limit, once: what the join tree
  // computes. The failure of the target that needed it is the one to tell.
  bool PartAsLastResort() {
    if (wholeFailed) return false;
    Failure whole;
    return Whole(0, whole);
  }

  bool AllDone(const std::vector<int>& targets) const {
    if (impossible) return true;
    for (int t : targets) {
      if (IsPending(t)) return false;
    }
    return true;
  }

  // What a group's reduction starts from: the targets, the nodes every
  // group needs and all their ancestors, ascending, where a sealed
  // ancestor (Seal) stands alone for itself and its ancestors. With
  // `leaves`, also the pending nodes outside that set whose parents all lie
  // in it, into leaves (ascending).
  Subset Needed(const std::vector<int>& targets, std::vector<int>* leaves) {
    Prepare();
    if (++walk == 0) {
      std::fill(seen.begin(), seen.end(), 0);
      std::fill(blocked.begin(), blocked.end(), 0);
      walk = 1;
    }
    std::vector<int> out;
    std::vector<int> stack;
    auto enter = [&](int i) {
      if (seen[At(i)] == walk) return;
      seen[At(i)] = walk;
      out.push_back(i);
      if (!Seal(i)) stack.push_back(i);
    };
    for (int t : targets) enter(t);
    for (int s : seeds) enter(s);
    while (!stack.empty()) {
      const VYN_rNode* x = part.GetNode(stack.back());
      stack.pop_back();
      for (const VYN_rNode* p : x->parents) enter(p->GetPosition());
    }
    auto inside = [this](int i) { return seen[At(i)] == walk; };
    // Ascending: a scan of the positions when they lie close together,
    // else a sort.
    if (!out.empty()) {
      const auto range = std::minmax_element(out.begin(), out.end());
      const std::size_t span = static_cast<std::size_t>(*range.second - *range.first) + 1;
      if (span <= 4 * out.size()) {
        std::size_t k = 0;
        for (int i = *range.first; k < out.size(); ++i) {
          if (inside(i)) out[k++] = i;
        }
      } else {
        std::sort(out.begin(), out.end());
      }
    }
    Subset subset;
    subset.alone.reserve(out.size());
    for (int i : out) subset.alone.push_back(sealState[At(i)] == kSealed ? sums[At(i)].get() : nullptr);
    subset.positions = std::move(out);
    if (leaves == nullptr) return subset;
    for (int i : subset.positions) {
      for (const VYN_rNode* c : part.GetNode(i)->children) {
        const int ci = c->GetPosition();
        if (inside(ci) || !IsPending(ci)) continue;
        bool all = true;
        for (const VYN_rNode* p : c->parents) all = all && inside(p->GetPosition());
        if (!all) continue;
        seen[At(ci)] = walk;  // taken once
        leaves->push_back(ci);
      }
    }
    std::sort(leaves->begin(), leaves->end());
    return subset;
  }

  static Subset WithLeaves(const Subset& subset, const std::vector<int>& leaves) {
    Subset out;
    out.positions.reserve(subset.positions.size() + leaves.size());
    out.alone.reserve(out.positions.capacity());
    std::size_t k = 0;
    for (std::size_t i = 0; i <= subset.positions.size(); ++i) {
      for (; k < leaves.size() && (i == subset.positions.size() || leaves[k] < subset.positions[i]); ++k) {
        out.positions.push_back(leaves[k]);
        out.alone.push_back(nullptr);
      }
      if (i == subset.positions.size()) break;
      out.positions.push_back(subset.positions[i]);
      out.alone.push_back(subset.alone[i]);
    }
    return out;
  }

  // The work arrays, the nodes every group needs and the entries of
  // observed pendants (Floor), made on first use.
  void Prepare() {
    if (prepared) return;
    prepared = true;
    const int m = part.GetNumberOfNodes();
    seen.assign(At(m), 0);
    blocked.assign(At(m), 0);
    sealState.assign(At(m), kUnknown);
    sums.resize(At(m));
    pendants.assign(At(m), 0);
    for (int i = 0; i < m; ++i) {
      const VYN_rNode* x = part.GetNode(i);
      if (x->evidence >= 0 || WeighsItsParents(x->table)) {
        seeds.push_back(i);
        sealState[At(i)] = kNever;
      }
      // An observed node whose only neighbour is its one unobserved
      // parent: a clique of that parent's outcomes in any tree with it.
      if (x->evidence < 0 || !x->children.Empty() || x->parents.Count() != 1) continue;
      const VYN_rNode* p = x->parents[0];
      if (p->evidence < 0) pendants[At(p->GetPosition())] += static_cast<std::uint64_t>(p->Get_Num_of_States());
    }
  }

  // Whether the tree of any group that takes one of `nodes` as a target is
  // sure to exceed the limit: such a tree holds the node, its parents and
  // their observed pendants, each pendant one clique of its parent's
  // outcomes. failure then says so, and splitting goes on without the tree.
  bool CannotFit(const std::vector<int>& nodes, std::uint64_t limit, Failure& failure) {
    Prepare();
    for (int t : nodes) {
      std::uint64_t floor = pendants[At(t)];
      for (const VYN_rNode* p : part.GetNode(t)->parents) floor += pendants[At(p->GetPosition())];
      if (floor <= limit) continue;
      failure = Failure();
      failure.reason = TS_FAIL_TOTAL_SIZE;
      failure.totalSize = floor;
      failure.sizeLimit = static_cast<unsigned>(limit);
      return true;
    }
    return false;
  }

  // Whether the node may stand alone for itself and all its ancestors with
  // their sum, which is then made if it was not yet: it is unobserved,
  // weighs nothing, is not pending, has one child, all its parents are
  // sealed and the sum keeps every digit. No group keeps such nodes (only
  // pending nodes are kept), so a group that holds one sums its ancestors
  // into it from the roots down as nuisance roots anyway, where that sum
  // keeps every digit; and pending flags are only ever cleared, so a
  // sealed node stays sealed.
  bool Seal(int start) {
    if (sealState[At(start)] == kSealed) return true;
    if (sealState[At(start)] == kNever || blocked[At(start)] == walk) return false;
    // Post-order over the ancestors on an explicit stack: a node is summed
    // once every parent is.
    std::vector<std::pair<int, int>> stack;  // node, next parent to look at
    auto enter = [&](int i) {
      const VYN_rNode* x = part.GetNode(i);
      if (sealState[At(i)] == kNever || x->evidence >= 0 || x->children.Count() != 1 || x->table == nullptr ||
          x->table->GetNumberOfDimensions() != x->parents.Count() + 1) {
        sealState[At(i)] = kNever;
        return false;
      }
      if (IsPending(i)) {
        blocked[At(i)] = walk;
        return false;
      }
      stack.emplace_back(i, 0);
      return true;
    };
    // Every node on the stack waits for the one that failed: for good when
    // that one can never be sealed, else for this walk.
    auto fail = [&](bool forGood) {
      for (const auto& f : stack) {
        if (forGood) {
          sealState[At(f.first)] = kNever;
        } else {
          blocked[At(f.first)] = walk;
        }
      }
      return false;
    };
    if (!enter(start)) return false;
    while (!stack.empty()) {
      const int i = stack.back().first;
      const VYN_rNode* x = part.GetNode(i);
      if (stack.back().second < x->parents.Count()) {
        const int p = x->parents[stack.back().second++]->GetPosition();
        if (sealState[At(p)] == kSealed) continue;
        if (sealState[At(p)] == kNever) return fail(true);
        if (blocked[At(p)] == walk) return fail(false);
        if (!enter(p)) return fail(sealState[At(p)] == kNever);
        continue;
      }
      if (!Sum(i)) return fail(true);
      sealState[At(i)] = kSealed;
      stack.pop_back();
    }
    return true;
  }

  // The node's table with each parent summed out, weighted by the parent's
  // sum; false when a table does not fit or a product of the sum falls
  // below the range of a double (VYN_WeightsKeepDigits).
  bool Sum(int i) {
    const VYN_rNode* x = part.GetNode(i);
    auto sum = std::make_unique<VYN_Dmatrix>();
    const int n = x->parents.Count();
    if (n == 0 && (*sum = *x->table) != VYN_NO_ERROR) return false;
    VYN_doubleArray weights;
    // The last parent first, so the dimensions before it keep their places.
    for (int k = n - 1; k >= 0; --k) {
      const VYN_Dmatrix* w = sums[At(x->parents[k]->GetPosition())].get();
      const VYN_Dmatrix& from = k == n - 1 ? *x->table : *sum;
      const int size = from.GetSizeOfDimension(k);
      if (w == nullptr || size < 1 || w->GetSize() != size || weights.SetSize(size) != VYN_NO_ERROR) return false;
      for (int s = 0; s < size; ++s) weights.Subscript(s) = w->Subscript(s);
      // A sum that loses digits is left to the group's reduction, which
      // holds such ancestors as themselves.
      if (!VYN_WeightsKeepDigits(from, &weights.Subscript(0), size)) return false;
      const int res = k == n - 1 ? x->table->RemoveDimension(k, weights, *sum) : sum->RemoveDimension(k, weights);
      if (res != VYN_NO_ERROR) return false;
    }
    sums[At(i)] = std::move(sum);
    // The parents are reached through this node only, which now stops
    // every walk: their sums are no longer asked for.
    for (const VYN_rNode* p : x->parents) sums[At(p->GetPosition())].reset();
    return true;
  }

  // One flag per position: whether it is one of the targets.
  std::vector<char> Flags(const std::vector<int>& positions, const std::vector<int>& targets) const {
    std::vector<int> sorted = targets;
    std::sort(sorted.begin(), sorted.end());
    std::vector<char> out(positions.size(), 0);
    for (std::size_t i = 0; i < positions.size(); ++i) {
      out[i] = std::binary_search(sorted.begin(), sorted.end(), positions[i]) ? 1 : 0;
    }
    return out;
  }
  std::vector<char> PendingFlags(const std::vector<int>& positions) const {
    std::vector<char> out(positions.size(), 0);
    for (std::size_t i = 0; i < positions.size(); ++i) out[i] = IsPending(positions[i]) ? 1 : 0;
    return out;
  }

  // The trees of the reduction to the subset keeping `keep` under the
  // limit, unless trees that failed since the last tree computed anything
  // answer for them: failure then says what that one answered. So do the
  // very same trees (same kept nodes and limit), and trees too large for a
  // limit no smaller over the same nodes: trees over those nodes differ
  // only in the roots summed out and the pieces left out for holding no
  // kept node, and are taken to be too large as well. Halves that need as
  // many nodes as the group they split (all the evidence lies below every
  // target, say) are then not triangulated again only to fail; their
  // targets go on to be split, down to single targets, as before.
  bool TryTree(const Subset& subset, const std::vector<char>& keep, std::uint64_t limit, Failure& failure) {
    FailedTree tree;
    for (std::size_t i = 0; i < subset.positions.size(); ++i) {
      if (keep[i]) tree.kept.push_back(subset.positions[i]);
    }
    if (failedAt == computed) {
      for (const FailedTree& f : failed) {
        const bool same = f.limit == limit && f.kept == tree.kept;
        const bool tooLarge = IsSizeFailure(f.failure) && limit <= f.limit && f.positions == subset.positions;
        if (!same && !tooLarge) continue;
        failure = f.failure;
        return false;
      }
    }
    if (RunTrees(subset, keep, static_cast<unsigned>(limit), failure)) return true;
    tree.positions = subset.positions;
    NoteFailure(std::move(tree), limit, failure);
    return false;
  }

  static bool IsSizeFailure(const Failure& f) {
    return f.reductionStatus == VYN_NO_ERROR &&
           (f.reason == TS_FAIL_TOTAL_SIZE || f.reason == TS_FAIL_CLIQUE_NODES || f.reason == TS_FAIL_CLIQUE_SIZE);
  }

  // Remembers a failed tree until the next tree computes anything.
  void NoteFailure(FailedTree tree, std::uint64_t limit, const Failure& failure) {
    if (failedAt != computed) failed.clear();
    failedAt = computed;
    tree.limit = limit;
    tree.failure = failure;
    failed.push_back(std::move(tree));
  }

  bool RunTrees(const Subset& subset, const std::vector<char>& keep, unsigned sizeLimit, Failure& failure) {
    builtSize = 0;
    int status = VYN_NO_ERROR;
    OwnedList list(RelevantGroup(part, subset.positions, keep, status, &subset.alone));
    if (list == nullptr) {
      if (status == VYN_NO_ERROR) return true;
      failure = Failure();
      failure.reductionStatus = status;
      return false;
    }
    for (int k = 0; k < list->size; ++k) {
      if (!Compute(*list->array[k], sizeLimit, failure)) return false;
      delete list->array[k];
      list->array[k] = nullptr;
    }
    return true;
  }

  // The size of the join trees of the reduction to the subset keeping
  // `keep` under the default limit, without building them, and the nodes
  // they hold.
  bool Measure(const Subset& subset, const std::vector<char>& keep, std::uint64_t& own, std::size_t& nodes,
               Failure& failure) {
    own = 0;
    nodes = 0;
    int status = VYN_NO_ERROR;
    OwnedList list(RelevantGroup(part, subset.positions, keep, status, &subset.alone));
    if (list == nullptr) {
      failure = Failure();
      failure.reductionStatus = status;
      return status == VYN_NO_ERROR;
    }
    bool ok = true;
    for (int k = 0; k < list->size && ok; ++k) {
      VYN_rNetwork& rnet = *list->array[k];
      if (rnet.GetNumberOfNodes() < 2) continue;
      TsAdapter adapter(rnet);
      TsClique::Pool pool(rnet.GetNumberOfNodes());
      std::vector<TsClique*> cliques;
      TsTriangulator triangulator(adapter, pool, cliques);
      ok = triangulator.Measure(0);
      own += triangulator.GetTotalSize();
      nodes += static_cast<std::size_t>(rnet.GetNumberOfNodes());
      if (!ok) {
        failure = Failure();
        failure.reason = triangulator.GetFailure();
        failure.totalSize = triangulator.GetTotalSize();
      }
    }
    return ok;
  }

  // The beliefs of the pending nodes of one reduced network (the part, or
  // one of a group's) under the limit. A belief of sum 0 marks the evidence
  // impossible.
  bool Compute(VYN_rNetwork& rnet, unsigned sizeLimit, Failure& failure) {
    std::vector<int> due;
    std::vector<int> wasValid;
    for (int i = 0; i < rnet.GetNumberOfNodes(); ++i) {
      const VYN_rNode* x = rnet.GetNode(i);
      if (x->node == nullptr || !pending.Get(x->node->Handle())) continue;
      const int h = x->node->Handle();
      due.push_back(h);
      // Cleared first, so that a node left without beliefs shows.
      VYN_nodeValue* v = ValueOf(h);
      if (v->IsValueValid()) wasValid.push_back(h);
      v->ClearValueFlag(VYN_VALUE_VALID);
    }
    if (due.empty()) return true;
    if (rnet.GetNumberOfNodes() == 1) {
      rnet.GetNode(0)->Set_Prior_Beliefs();
      pending.Set(due[0], false);
    } else {
      TsAdapter adapter(rnet);
      TsJoinTree tree(adapter);
      const bool built = tree.UpdateBeliefsEx(pending.Data(), sizeLimit, false);
      builtSize += tree.GetTotalSize();
      if (!built) {
        failure = Failure();
        failure.reason = tree.GetFailure();
        failure.totalSize = tree.GetTotalSize();
        failure.sizeLimit = sizeLimit;
        for (int h : wasValid) ValueOf(h)->SetValueFlag(VYN_VALUE_VALID);
        return false;
      }
    }
    ++computed;
    for (int h : due) {
      if (!pending.Get(h) && !ValueOf(h)->IsValueValid()) impossible = true;
    }
    return true;
  }

  enum : signed char { kUnknown, kNever, kSealed };

  VYN_network* net;
  VYN_rNetwork& part;
  HandleFlags& pending;
  std::vector<int> handles;   // pending positions at the start, children first
  std::vector<int> started;   // their handles
  std::vector<int> sequence;  // the order in which single targets are reached
  std::vector<int> sequenceIndex;
  std::size_t extendSpan = SIZE_MAX;
  // The largest tree that a single target has needed on its own or been
  // computed in (Chain).
  std::uint64_t singleBase = 0;
  std::uint64_t builtSize = 0;  // the clique entries of the trees of the last RunTrees
  bool prepared = false;
  std::vector<int> seeds;  // observed nodes and nodes that weigh their parents
  std::vector<std::uint64_t> pendants;
  // By position: the walk of Needed that met the node, the walk in which a
  // pending ancestor kept it from being sealed, its seal and its sum.
  std::vector<unsigned> seen;
  std::vector<unsigned> blocked;
  unsigned walk = 0;
  std::vector<signed char> sealState;
  std::vector<std::unique_ptr<VYN_Dmatrix>> sums;
  std::uint64_t widenFailedAt = 0;
  bool wholeFailed = false;
  bool impossible = false;
  std::uint64_t computed = 0;  // trees run: each may clear pending flags
  // The trees that failed since `computed` last changed (FailedTree), and
  // the value it had then.
  std::vector<FailedTree> failed;
  std::uint64_t failedAt = 0;
};

enum class Mode { kJoinTree, kLinear, kRecursive };

// Sets the pending flags of the part's nodes: those its own join tree
// computes. False when memory runs out.
bool MarkPending(VYN_network* net, const VYN_rNetwork& part, HandleFlags& pending) {
  if (pending.Empty() && !pending.Reset(net->GetLastNode() + 1)) return false;
  const bool all = net->GetNumberOfTargets() == 0;
  for (int i = 0; i < part.GetNumberOfNodes(); ++i) {
    const VYN_rNode* x = part.GetNode(i);
    if (x->node == nullptr || x->evidence >= 0) continue;
    const int h = x->node->Handle();
    pending.Set(h, all || net->IsTarget(h) == 1);
  }
  return true;
}

bool UpdatePart(VYN_network* net, VYN_rNetwork& part, Mode mode, const Settings& settings, HandleFlags& pending,
                std::vector<int>& rank, Failure& failure) {
  if (mode == Mode::kJoinTree) {
    TsAdapter adapter(part);
    TsJoinTree tree(adapter);
    if (tree.UpdateBeliefsEx(nullptr, 0)) return true;
    failure = Failure();
    failure.reason = tree.GetFailure();
    failure.totalSize = tree.GetTotalSize();
    if (net->GetNumberOfTargets() == 1 || HasProperty(net, propNameDisableFallback) || !SmallerMayFit(failure)) {
      return false;
    }
  }
  if (!MarkPending(net, part, pending)) {
    failure = Failure();
    failure.reason = TS_FAIL_OUT_OF_MEMORY;
    return false;
  }
  if (rank.empty()) rank = PartialOrderRanks(net);
  PartDecomposition d(net, part, pending, rank, mode == Mode::kRecursive);
  bool ok = false;
  if (mode == Mode::kRecursive) {
    ok = d.Recursive(settings.recursiveLimit, failure);
  } else if (mode == Mode::kLinear) {
    ok = d.Linear(settings, true, failure);
  } else {
    d.NoteWholeFailed();
    ok = d.Linear(settings, false, failure);
  }
  d.Finish();
  return ok;
}

// Reduces the network by relevance and computes each reduced network: by
// one join tree (the join tree, which falls back to the linear
// decomposition for a network whose tree fails), or by a decomposition.
bool Update(VYN_network* net, Mode mode, Failure& failure) {
  failure = Failure();
  int status = VYN_NO_ERROR;
  OwnedList list(Relevant(net, true, true, true, status));
  if (list == nullptr) {
    failure.reductionStatus = status;
    return status == VYN_NO_ERROR;  // nothing to compute
  }
  const Settings settings = ReadSettings(net);
  HandleFlags pending;
  std::vector<int> rank;
  for (int k = 0; k < list->size; ++k) {
    VYN_rNetwork* rnet = list->array[k];
    if (rnet->GetNumberOfNodes() == 1) {
      rnet->GetNode(0)->Set_Prior_Beliefs();
    } else if (rnet->GetNumberOfNodes() > 1 && !UpdatePart(net, *rnet, mode, settings, pending, rank, failure)) {
      return false;
    }
    delete rnet;
    list->array[k] = nullptr;
  }
  return true;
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
  return Update(network, Mode::kJoinTree, failure) || LogFailure(failure);
}

bool TsClusteringLinearDecomp(VYN_network* network) {
  if (network == nullptr) return false;
  Failure failure;
  return Update(network, Mode::kLinear, failure) || LogFailure(failure);
}

bool TsClusteringRecursiveDecomp(VYN_network* network) {
  if (network == nullptr) return false;
  Failure failure;
  return Update(network, Mode::kRecursive, failure) || LogFailure(failure);
}

bool TsClusteringLogProbE(VYN_network* network, double& logP) {
  logP = 0.0;
  if (network == nullptr) return false;
  int status = VYN_NO_ERROR;
  // Noisy-MAX evidence stays whole here: its decomposition keeps beliefs
  // exact but changes the probability of the evidence by a constant factor.
  OwnedList list(Relevant(network, true, false, false, status));
  // Without nodes there is no evidence, whose probability is 1.
  if (list == nullptr) return status == VYN_NO_ERROR;

  int last = network->GetLastNode();
  std::vector<char> marked(static_cast<std::size_t>(last < 0 ? 0 : last + 1), 0);
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    // A controlled node is no evidence: it is set to its value, and weighs 1.
    VYN_nodeValue* v = network->GetNode(h)->Value();
    const int bits = v != nullptr ? v->GetValueFlags() : 0;
    if ((bits & VYN_VALUE_EVIDENCE) != 0 && (bits & VYN_VALUE_CONTROLLED) == 0) marked[static_cast<std::size_t>(h)] = 1;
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
      if (mass < 0.0) return false;
      logP += std::log(mass);
    } else if (rnet->GetNumberOfNodes() > 1) {
      TsAdapter adapter(*rnet);
      TsJoinTree tree(adapter);
      double factor = 0.0;
      if (!tree.CalcLogNormFactor(factor)) {
        // Said as for an update: a lack of memory, or a tree past the limits.
        Failure failure;
        failure.reason = tree.GetFailure();
        failure.totalSize = tree.GetTotalSize();
        failure.sizeLimit = TsJoinTree::kProbEvidenceSizeLimit;
        return SmallerMayFit(failure) ? LogFailure(failure) : false;
      }
      logP += factor;
    }
    delete rnet;
    list->array[k] = nullptr;
  }
  list.reset();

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
