#ifndef VYN_INFERENCE_UPDATESCOPE_H
#define VYN_INFERENCE_UPDATESCOPE_H

#include <vector>

class VYN_network;

// Guards that change a network for the length of one computation and put it
// back when they go: the relevance switch, the soft evidence as observed
// likelihood nodes, and the targets. The network outlives each guard.

// Holds back the network's reactions to changes for its lifetime
// (VYN_network::SuspendChanges): nothing is derived, checked or invalidated.
class VYN_relevanceOff {
 public:
  explicit VYN_relevanceOff(VYN_network& network);
  ~VYN_relevanceOff();
  VYN_relevanceOff(const VYN_relevanceOff&) = delete;
  VYN_relevanceOff& operator=(const VYN_relevanceOff&) = delete;

 private:
  VYN_network& net;
};

// Turns soft evidence into ordinary evidence for one Bayesian-network
// update: each node X with soft evidence gets a temporary child "@" whose
// table holds, for outcome j of X, the weight w_j and 1 - w_j, observed in
// its first outcome. The temporary nodes are deleted, newest first, when the
// context closes (also after a failed opening). The soft evidence itself is
// never touched.
class VYN_softEvidenceContext {
 public:
  explicit VYN_softEvidenceContext(VYN_network& network) : net(network) {}
  ~VYN_softEvidenceContext() { Close(); }
  VYN_softEvidenceContext(const VYN_softEvidenceContext&) = delete;
  VYN_softEvidenceContext& operator=(const VYN_softEvidenceContext&) = delete;

  // 0, or the status of the step that failed (logged; the nodes made so far
  // are gone again).
  int Open();
  // The temporary nodes, in order of creation.
  const std::vector<int>& Temporary() const { return temporary; }
  void Close();

 private:
  int AddLikelihoodNode(int x);

  VYN_network& net;
  std::vector<int> temporary;
};

// The node whose soft evidence the node h stands for when h is a temporary
// likelihood node of an open context (identifier "@", one parent), else -1.
int VYN_SoftEvidenceNodeOf(const VYN_network& net, int h);

// Remembers the targets and puts exactly them back when it goes.
class VYN_targetsKeeper {
 public:
  explicit VYN_targetsKeeper(VYN_network& network);
  ~VYN_targetsKeeper();
  VYN_targetsKeeper(const VYN_targetsKeeper&) = delete;
  VYN_targetsKeeper& operator=(const VYN_targetsKeeper&) = delete;

 private:
  VYN_network& net;
  std::vector<int> targets;
};

#endif
