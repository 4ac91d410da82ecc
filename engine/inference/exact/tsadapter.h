#ifndef VYN_INFERENCE_EXACT_TSADAPTER_H
#define VYN_INFERENCE_EXACT_TSADAPTER_H

#include <vector>

class VYN_Dmatrix;
class VYN_rNetwork;

// The view of one reduced network that the default join-tree engine works
// through: node positions are indices into the network's node list, and the
// adapter answers outcome counts, evidence, parents and tables by position and
// writes beliefs into the network nodes' values. It keeps a reference to the
// network and owns nothing.
class TsAdapter {
 public:
  explicit TsAdapter(VYN_rNetwork& net);

  VYN_rNetwork& GetNetwork() const { return net; }
  int GetNodeCount() const;
  // The node's outcome count.
  int GetStateCount(int i) const;
  // The observed outcome, -1 when none.
  int GetEvidence(int i) const;
  // Replaces out by the parent positions in parent order; a parent that this
  // network does not hold gives VYN_NOT_FOUND in its place. Returns the count.
  int GetParents(int i, std::vector<int>& out) const;
  // The node's conditional table (its parents' dimensions in order, its own
  // outcomes last), null when it has none.
  const VYN_Dmatrix* GetMatrix(int i) const;
  // Makes the node value's beliefs one dimension of the outcome count and
  // answers their first entry; null for a node without a network node or
  // when the beliefs cannot be sized.
  double* GetBeliefs(int i);
  // Sets VYN_VALUE_VALID on the node's value, or clears it: beliefs that
  // cannot be computed are not left to an earlier update's.
  void SetValueValid(int i, bool valid = true);
  // The network node's handle, -1 for a node made by the reduction.
  int GetNodeHandle(int i) const;
  // The network node's identifier ("" for a node made by the reduction).
  const char* GetNodeId(int i) const;
  // True when the network has no targets, else whether the node is one; a
  // node made by the reduction is no target.
  bool IsTarget(int i) const;

 private:
  VYN_rNetwork& net;
};

#endif
