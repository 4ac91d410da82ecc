#ifndef VYN_INFERENCE_EXACT_CLUSTERING_H
#define VYN_INFERENCE_EXACT_CLUSTERING_H

class VYN_intArray;
class VYN_network;
class VYN_rNetwork;

// Entry points of the second exact engine (Bayesian-network algorithm 10):
// Lauritzen-Spiegelhalter propagation on a JointTree per relevance
// subnetwork.

// Reduces the network by relevance and computes every subnetwork: a lone
// node gets its prior, any other a join tree. Beliefs go into the node
// values, marked VYN_VALUE_VALID; nodes whose beliefs cannot be computed
// (impossible evidence) are left not valid, which is no failure. A subnetwork
// whose join tree exceeds the limits (30 nodes or 2^30 entries in a cluster,
// 2^28 entries in all) stays not valid while the others are computed, and
// the call answers -42 after logging the first such failure
// ("Lauritzen-Spiegelhalter join tree failed: <reason>"). A failed
// reduction answers its status (logged by the reduction).
int VYN_new_Clustering(VYN_network* net);
// One subnetwork: builds its tree, enters the evidence, propagates and
// stores the beliefs. The number of potential entries of the tree, or a
// negative status (not logged).
int Infer_Lauritzen_Spiegelhalter(VYN_rNetwork* net);
// A most probable configuration of the subnetwork's nodes given its
// evidence: states gets one entry per node (observed nodes at their
// evidence) and the answer is its joint value P(x, e); a negative status
// (not logged) when no tree can be built.
double Infer_First_Map(VYN_rNetwork* net, VYN_intArray& states);

#endif
