#ifndef VYN_INFERENCE_BELIEFCHECKS_H
#define VYN_INFERENCE_BELIEFCHECKS_H

class VYN_network;
class VYN_tableNoise;

// Checks before a belief update, with the tables as `noise` leaves them:
// noise.Check(net), then every observation must be possible under its
// node's table (else -2, logged as for impossible evidence entered
// directly); while relevance or functional determination is off (evidence
// was not vetted as it was entered), the evidence as a whole must have a
// probability above 0 (else -2, naming the first observation, in handle
// order, at which it falls to 0). On failure every belief that is not
// observed loses VYN_VALUE_VALID.
// `sampling` narrows the evidence checks to what no sampler draws: the
// observations whose parents are all observed, which the relevance
// reduction leaves alone. Evidence of probability 0 that is drawn leaves a
// sampler without useful samples (-5, its own answer), evidence that the
// reduction instantiates it checks itself, and weighing the evidence as a
// whole would take the join tree that sampling is run to do without.
int VYN_CheckBeliefInputs(VYN_network& net, VYN_tableNoise& noise, bool sampling);
// After a belief update that succeeded: beliefs that are not a distribution
// (an entry NaN, infinite or negative, or no positive sum) lose
// VYN_VALUE_VALID, and every node whose beliefs were asked for (the
// targets, or all nodes without targets) must have valid beliefs; else the
// network with its evidence has probability 0: -2 with a message naming,
// when evidence is set, a node whose beliefs cannot be computed ("The
// evidence is impossible: ..."; no belief can be computed then, and every
// one that is not observed loses VYN_VALUE_VALID), and without evidence the
// node whose table makes the probability 0. The node named with evidence is
// the first such node of the default join tree (TsClusteringFirstUncomputable),
// whichever exact algorithm ran; for the samplers (`sampling`), the first
// without valid beliefs.
int VYN_CheckBeliefsComputed(VYN_network& net, bool sampling = false);

#endif
