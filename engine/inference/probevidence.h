#ifndef VYN_INFERENCE_PROBEVIDENCE_H
#define VYN_INFERENCE_PROBEVIDENCE_H

#include <vector>

class VYN_network;

// The probability of the evidence, behind VYN_network::CalcProbEvidence and
// its two methods (see there): each sets p (-1 when it cannot be computed)
// and answers true on success. A probability above 0 but below 2.2e-308
// (the smallest double of full precision) cannot be answered: -1 and false,
// with a message under VYN_OUT_OF_RANGE. Targets, evidence, network flags
// and change mask are as before after every call. Both see the tables as
// every belief update does (VYN_tableNoise). On failure *failure, when given,
// takes its cause: -42 when memory ran out (a join tree that cannot be
// built), else the status of the failed step.
bool VYN_ProbEvidence(VYN_network& net, double& p, bool useChainRule, int* failure = nullptr);
bool VYN_ProbEvidenceJoinTree(VYN_network& net, double& p);
bool VYN_ProbEvidenceChainRule(VYN_network& net, double& p);

// The natural logarithm (-inf for 0) of the join tree's probability of the
// evidence the values carry now (soft evidence counts only through observed
// likelihood nodes), with the parents of the observed nodes and the nodes of
// `whole` as targets meanwhile; false when it cannot be computed. The
// targets are as before afterwards. The computation leaves out what no
// target needs, which weighs 1 unless it holds an improper table: with the
// improper nodes in `whole` (VYN_tableNoise::ImproperNodes) the probability
// is that of the whole network.
bool VYN_LogProbEvidenceOfObserved(VYN_network& net, const std::vector<int>& whole, double& logP);

// For a set of nodes that holds its nodes' ancestors and whose probability
// without evidence is 0: the node whose table makes it 0, that is the first
// node of the partial order within the set at which the probability of the
// set's nodes up to it falls to 0 (its table is 0 over every configuration
// of its parents that those nodes leave possible). -1 when the probability
// is not 0 or cannot be computed exactly. Evidence is set aside meanwhile;
// the evidence, the targets and the validity of the values are as before
// afterwards.
int VYN_ZeroProbabilityNode(VYN_network& net, const std::vector<int>& within);

#endif
