#ifndef VYN_INFERENCE_EXACT_ZEROPARTS_H
#define VYN_INFERENCE_EXACT_ZEROPARTS_H

#include <vector>

class VYN_network;

// The parts of a network and which of them have probability 0. A part is a
// connected component of the network: its nodes joined by arcs in either
// direction, but for the arcs into a controlled node (an intervention, which
// its parents do not reach). The probability of a part is the sum over its configurations
// of the product of its tables, its evidence held (observations, and soft
// evidence through the observed likelihood nodes of an update); the parts
// of a network are independent, so each has its own.

// The parts of a network as it is now, numbered 0 to Count() - 1 in the
// order of their first nodes (ascending handles).
class VYN_networkParts {
 public:
  explicit VYN_networkParts(const VYN_network& net);
  // The part of a node; -1 for a handle that holds no node.
  int Of(int handle) const;
  int Count() const { return count; }
  // The nodes of a part, ascending.
  std::vector<int> Nodes(int part) const;

 private:
  std::vector<int> part;  // by handle
  int count = 0;
};

// Whether a node that is not controlled has a table with a column (the run of its outcomes under one
// configuration of its parents) that sums to 0: summing the node out can
// then leave a weight of 0 where its parents take that configuration.
bool VYN_HasZeroColumn(VYN_network& net, int handle);

// Whether a node that is not controlled and all its parents are observed
// and its table is 0 at their outcomes and its own (read as every algorithm
// reads the table).
bool VYN_ObservedEntryIsZero(VYN_network& net, int handle);

// How much the search for parts of probability 0 computes.
enum class VYN_zeroSearch {
  // What the relevance reduction of a belief update finds by itself: an
  // observed node left alone with a table entry of 0 at its outcome, a
  // node alone whose table holds only zeros; and the probability of the
  // pieces that hold a node with a zero column that no target needs
  // (which the algorithm leaves out as barren, so that it cannot find the
  // weight of 0 that the node takes).
  kLoneNodes,
  // That, and the probability of the pieces of a part that the reduction
  // cuts off from every target (a join tree each). The other pieces that
  // hold a target are left to the algorithm that computes their beliefs.
  kUntargeted,
  // That, and the probability of every piece.
  kEverywhere,
};

// For the parts flagged in `wanted` (by part), whether their probability is
// 0, found on the pieces into which the beliefs reduction of the default
// join tree (with the network's targets, every node when none is set)
// cuts the network. `asked` flags (by handle, sized to the last handle + 1)
// the nodes whose beliefs are asked for: the targets, every node when none
// is set. Nodes with a zero column (VYN_HasZeroColumn) that are
// not targets are kept in the reduction meanwhile, with their ancestors, so
// that the weight they take is seen. A piece is settled by one
// configuration of positive weight where a quick search finds one (or
// finds a node that no configuration can give an outcome), else by a join
// tree; one whose join tree goes beyond the default size limit is taken to
// be possible. The flags of the parts found with probability 0 are set in
// `zero` (sized to the parts). 0, or the
// reduction's failure (logged). Writes what the reduction writes (the
// beliefs of the nodes it instantiates; those of a part it finds
// impossible lose VYN_VALUE_VALID); the targets are as before afterwards.
int VYN_FindZeroParts(VYN_network& net, const VYN_networkParts& parts, const std::vector<char>& asked,
                      const std::vector<char>& wanted, const std::vector<int>& zeroColumns, VYN_zeroSearch search,
                      std::vector<char>& zero);

#endif
