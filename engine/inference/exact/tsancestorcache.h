#ifndef VYN_INFERENCE_EXACT_TSANCESTORCACHE_H
#define VYN_INFERENCE_EXACT_TSANCESTORCACHE_H

#include <memory>
#include <vector>

class VYN_doubleArray;
class VYN_network;
struct VYN_rSum;

// The tables that the relevance reduction of a decomposition's groups gives
// a node by summing all of its ancestors into it, kept across the groups of
// one decomposition, so that a group holds such a node alone instead of the
// ancestors that earlier groups summed already. It lives for one update,
// during which no table, arc or evidence changes.
//
// A node is sealed when it is unobserved, not controlled, not one of the
// nodes every group keeps as targets, no longer pending, has a table of its
// family's shape and exactly one child, and every parent is sealed. Pending
// flags are only ever cleared, so a sealed node stays sealed and its sum
// never goes stale. No group makes an ancestor of a sealed node a target or
// reaches it but through the node, so a reduction that holds the node sums
// all those ancestors into it as nuisance roots, each node's parents in the
// order in which its loop reaches them. The sum here follows that order,
// and the reduction carries the node on where its loop would have completed
// it (VYN_rSum's key): the node held with its sum and no parents reduces
// to the very numbers of the node with all its ancestors. It may stand for
// them only when its child's table never forces one outcome on it, since
// the reduction would then instantiate the ancestors too.
class TsAncestorCache {
 public:
  // `weighted`: the handles every group keeps as targets.
  TsAncestorCache(VYN_network& net, const std::vector<int>& weighted);
  TsAncestorCache(const TsAncestorCache&) = delete;
  TsAncestorCache& operator=(const TsAncestorCache&) = delete;
  ~TsAncestorCache();

  // Starts a walk over the network: what pending flags decided in the last
  // one is forgotten. The flags must not change during a walk.
  void NewWalk();
  // The sum that may stand for the node and all its ancestors in a
  // reduction, or false when the node must be held as itself. `pending` is
  // indexed by handle. The table stays owned, and unchanged, until a later
  // walk seals the node's child.
  bool Frontier(int h, const bool* pending, VYN_rSum& out);

 private:
  struct Entry;

  // Whether h is sealed, its sum made when it was not yet.
  bool Seal(int h, const bool* pending);
  // The checks that do not depend on pending flags, once per node.
  bool StaticallySealable(int h);
  // The sum of h from its parents' sums; false when a table does not fit.
  bool Sum(int h);
  // Whether the table of h's only child lets two outcomes of h or more
  // through at each of its outcomes and at each configuration of its other
  // parents, so that no evidence can force an outcome on h.
  bool NeverForced(int h);

  VYN_network& net;
  std::vector<Entry> entries;
  unsigned walk = 1;
  // Sum's work space, kept between calls.
  std::vector<int> dims;
  std::vector<int> order;
  std::unique_ptr<VYN_doubleArray> weights;
};

#endif
