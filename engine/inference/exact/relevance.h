#ifndef VYN_INFERENCE_EXACT_RELEVANCE_H
#define VYN_INFERENCE_EXACT_RELEVANCE_H

#include "inference/exact/r_node.h"

#include <utility>
#include <vector>

class VYN_network;

// Relevance reduction: turns a network with its evidence and targets into the
// smallest disjoint reduced networks on which the targets' beliefs can be
// computed exactly. Barren nodes are removed, evidence forced by
// deterministic tables may be instantiated, evidence is clamped into the
// children's tables, nuisance roots may be summed out, parts connected to no
// target are dropped and the rest is split into connected components. Every
// walk runs on explicit stacks, so chains of any length are handled.
//
// The result holds reduced networks of one unobserved node (a one-dimensional
// table: use Set_Prior_Beliefs) and networks of two or more nodes. Observed
// nodes left alone already have their beliefs written. A network without
// targets counts every node as a target during the call and ends without
// targets. Side effects on the network: beliefs and VYN_VALUE_VALID of the
// nodes that the reduction instantiates or leaves alone with evidence.
//
// When the evidence is used fully and, once clamped, leaves an observed (or
// instantiated) node alone whose table is 0 at its outcome, the evidence of
// that node's part (its connected component in the network the reduction
// started from) has probability 0: nothing of that part is computed, its
// beliefs that are not observed lose VYN_VALUE_VALID (those that
// instantiation wrote too), so the update that follows reports the part,
// and the other parts are reduced as usual (nothing logged). The probability-of-evidence
// reduction (useEvidenceFully false) leaves that to its caller, which weighs
// every node left alone itself.

// The caller owns the list (DeleteRNetworkList). Null when the network has no
// nodes or no target, and also when the reduction fails (logged). Noisy-MAX
// evidence is decomposed only when useEvidenceFully is set (the beliefs
// reduction): the decomposition changes the probability of the evidence by
// a constant factor, so the probability-of-evidence reduction
// (useEvidenceFully false) keeps noisy-MAX nodes whole.
VYN_rNetworkList* Relevant(VYN_network* net, bool deletePolyNuisance, bool useEvidenceFully);
// The same with the decomposition allowed explicitly (it still needs the
// network's setting) and the outcome in status: 0 with a list, or with null
// when there is nothing to compute; a negative code (logged) on failure.
VYN_rNetworkList* Relevant(VYN_network* net, bool deletePolyNuisance, bool useEvidenceFully,
                           bool allowNoisyMaxDecomposition, int& status);

// The reduction of `part`, one reduced network of a beliefs reduction
// (Relevant with the evidence used fully), for some of its nodes: the nodes
// at the listed positions (ascending) are copied with part's tables
// borrowed (part must outlive the result); a node with a table in `alone`
// takes that one instead and no parents (see VYN_rNetwork). Every
// unobserved root that `keep` (one entry per listed node) does not hold
// and that has one child is summed into it, and so on down, and the
// connected parts that hold a kept node are returned. Nothing is
// instantiated, clamped or dropped as barren: part is reduced already, the
// list must hold every parent of each listed node that does not stand
// alone, and each listed node must be kept, observed or the parent of a
// listed node. Null with status 0 when nothing is kept; null with the code
// (logged) when the copy, a table operation or memory fails.
VYN_rNetworkList* RelevantGroup(const VYN_rNetwork& part, const std::vector<int>& positions,
                                const std::vector<char>& keep, int& status,
                                const std::vector<VYN_Dmatrix*>* alone = nullptr);

// The beliefs reduction of Relevant(net, true, true, true, status), keeping
// the components that hold no target too (they carry the evidence cut off
// from the targets), for the checks of a belief update. `impossible`
// receives a network node of each part whose evidence the reduction finds
// impossible (the list holds nothing of those parts). Null for a network
// without nodes, or on failure (status, logged).
VYN_rNetworkList* RelevantPieces(VYN_network* net, std::vector<int>& impossible, int& status);

// The connected components of a reduced network as it was made, before the
// reduction cuts it (for one made from a whole network, the parts of that
// network), kept for the nodes it held then, so that they outlive the cuts.
class VYN_rComponents {
 public:
  explicit VYN_rComponents(const VYN_rNetwork& net);
  // The component of a node the network held when this was made; -1 for
  // any other node.
  int Of(const VYN_rNode* v) const;
  int Count() const { return count; }
  // The network nodes of the components flagged in `which` (by component),
  // in the order the network held them.
  std::vector<int> Handles(const std::vector<char>& which) const;

 private:
  std::vector<std::pair<const VYN_rNode*, int>> byNode;  // sorted by node
  std::vector<int> component;  // by position when made
  std::vector<int> handle;     // by position when made; -1 without a network node
  int count = 0;
};

// The components of `components` (flagged by component; empty when there is
// none) that hold an observed node left alone, once the evidence is
// clamped, whose table is 0 at its outcome: the evidence of such a
// component has probability 0.
std::vector<char> ImpossibleComponents(const VYN_rNetwork& net, const VYN_rComponents& components);

// The steps. The whole-network steps are linear in the size of the graph.
// Marks barren v (no evidence, not a target, no children) with 20, unlinks it
// from its parents and goes on to them.
void Mark_Barren(VYN_rNode* v);
// Mark_Barren on every node, in order.
void Mark_All_Barren(VYN_rNetwork* net);
void Delete_All_Barren(VYN_rNetwork* net);
// Instantiates the evidence that v's evidence forces on its children
// (a column of ones) and parents (a single possible outcome), following each
// newly observed node; marks the nodes it visits 2. Impossible evidence is
// left alone. Answers the last step's status, which callers ignore.
int Instantiate_Evidence(VYN_rNode* v);
// Instantiate_Evidence on every observed node with mark 0.
void Propagate_Evidence(VYN_rNetwork* net);
// Clamps every observed node's evidence into its children's tables and cuts
// the arcs to them; observed nodes keep their parents. 0, or the first
// failing table operation's status (the rest is still clamped).
int Clamp_All_Evidences(VYN_rNetwork* net);
// Sums out v when it is an unobserved non-target root with exactly one
// child, marking it 10, and goes on to that child.
void Mark_Poly_Nuisance_Nodes(VYN_rNode* v);
void Delete_Poly_Nuisance_Nodes(VYN_rNetwork* net);
// Marks every node connected to v (over parents and children) with `mark`.
void Mark_Relevant_Nodes(VYN_rNode* v, int mark);
// Numbers the components that hold a target 1 to n in the marks, deletes
// every other node and answers n.
int Relevant_Network(VYN_rNetwork* net);
// Splits net (marked 1 to n) into n networks; networks of one observed node
// are dropped after their beliefs are written. The nodes pass to the new
// networks; net keeps its (now stale) list, so the caller calls ReleaseNodes
// on it. Null when memory runs out (the nodes then stay in net).
VYN_rNetworkList* Disjoint_Networks(VYN_rNetwork* net, int n);

// A variant that the engine does not use: it makes the first unobserved
// target (or, in a network without targets, the first unobserved node, which
// stays a target) the start, reduces as Relevant does and marks the nuisance
// parts of each resulting network with Identify_Nuisance_Nodes. Null when
// there is no such node or the reduction fails.
VYN_rNetworkList* Relevant_advanced(VYN_network* net);
// Marks 10 the nodes of the parts that hang off the relevant set (targets,
// observed nodes and their descendants) through a single node and hold no
// relevant node; every other node gets 0.
void Identify_Nuisance_Nodes(VYN_rNetwork* net);

#endif
