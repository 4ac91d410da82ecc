#ifndef VYN_INFERENCE_EXACT_TSCLUSTERING_H
#define VYN_INFERENCE_EXACT_TSCLUSTERING_H

class VYN_network;

// Entry points of the default exact algorithm: the network is reduced by
// relevance and one join tree runs on each reduced network. Beliefs go into
// the node values, which are marked VYN_VALUE_VALID; nodes whose beliefs
// cannot be computed (impossible evidence) stay not valid, which is no
// failure. Targets are left as found.
//
// The network user properties read (base-10 integers; a missing, unparsable,
// zero or negative value means the default):
//   "VYN_REL_DECOMP_THRESHOLD"   targets per group of the linear decomposition (32)
//   "VYN_REL_DECOMP_THRESHOLD2"  size limit of the recursive decomposition and of
//                                the halves of a failed linear group (65536)
//   "VYN_REL_DECOMP_THRESHOLD3"  when positive, the size limit of the linear
//                                groups and of their halves alike
//   "VYN_REL_DECOMP_DISABLE_FALLBACK"  present: TsClustering does not fall back
// A size limit counts the entries of all clique tables of one join tree.
//
// A failed call logs one message under VYN_OUT_OF_MEMORY (the code the
// network's dispatch returns for it) naming the reason, except when the
// relevance reduction failed: that failure is logged by the reduction.

// One join tree per reduced network. When one fails for its size, the
// linear decomposition takes over that reduced network, unless the network
// has exactly one target or the property "VYN_REL_DECOMP_DISABLE_FALLBACK".
// True on success.
bool TsClustering(VYN_network* network);
// The decompositions start from the relevance reduction of TsClustering, so
// they compute, refuse and write the nodes it does, and compute each of its
// reduced networks a group of targets (every node when none is set;
// observed nodes need none) at a time, each group in the reduction of that
// network to the group, the observed nodes, the nodes whose weight depends
// on their parents and their ancestors. Evidence that one group's tree
// finds impossible leaves no belief of its reduced network valid, as its
// one join tree would. Every tree computes all the targets it holds, a
// group's first tree also the ones among its ancestors and below it while
// such trees fit, and ancestors that earlier groups computed enter as one
// node with their sum. A single target that exceeds its group's limit runs
// under the join tree's default limit, in trees that also take the targets
// after it while they stay within four times the largest tree a single
// target has needed (or the group's limit).
//
// Linear: the reduced network's own tree under the groups' limit, then
// groups taken from the end of the network's partial order; a group whose
// join tree fails is split in halves down to single targets.
bool TsClusteringLinearDecomp(VYN_network* network);
// All targets at once under the size limit, then halves, recursively, down to
// single targets.
bool TsClusteringRecursiveDecomp(VYN_network* network);
// The probability of the network's hard evidence over the relevance-reduced
// network; the caller makes the parents of the observed nodes targets first.
// It is the total mass of the tables the reduction keeps: without evidence,
// that of the targets and their ancestors (1 while every row of their tables
// sums to 1). 1 for a network without nodes, 0 for impossible evidence; -1 when it
// cannot be computed (a join tree above the size cap, a failed reduction or
// a table that does not fit its node). A probability below the range of a
// double comes out as 0: TsClusteringLogProbE keeps it. Logs nothing.
double TsClusteringProbE(VYN_network* network);
// The natural logarithm of that probability into logP (-inf for impossible
// evidence); false when it cannot be computed.
bool TsClusteringLogProbE(VYN_network* network, double& logP);

#endif
