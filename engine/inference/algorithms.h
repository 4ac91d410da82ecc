#ifndef VYN_INFERENCE_ALGORITHMS_H
#define VYN_INFERENCE_ALGORITHMS_H

#include <vector>

class VYN_ciDefinition;
class VYN_Dmatrix;
class VYN_network;

// The kinds of problem that VYN_network::UpdateBeliefs tells apart; each has
// its own range of algorithm ids (the dynamic kind has one algorithm, id 0).
enum class VYN_algorithmFamily { kBayesian, kHybrid, kInfluenceDiagram, kEquation, kDynamic };

// The equation family: the equation algorithm (the one UpdateBeliefs runs)
// and the two roads it takes instead of the equation solver, the
// discretised solve and the conversion to a hybrid network.
constexpr int VYN_ALG_EQ_ENTRY = 0;
constexpr int VYN_ALG_EQ_DISCRETIZED = 1;
constexpr int VYN_ALG_EQ_HYBRID = 2;

// Runs one algorithm on the whole network; 0 or a negative status.
using VYN_algorithmRunner = int (*)(VYN_network& net);

// One row of the engine's table of algorithms. A row without a runner
// belongs to a part of the engine that is not built in: asking for it gives
// -2 and a message naming it.
struct VYN_inferenceAlgorithm {
  VYN_algorithmFamily family;
  int id;
  const char* name;
  VYN_algorithmRunner run;
};

// The runner of an algorithm, or null after logging why there is none (an
// unknown id: "Unknown <family> algorithm id <id>"; a row without a runner:
// "<name> is not available in this engine"), both under -2.
VYN_algorithmRunner VYN_FindAlgorithm(VYN_algorithmFamily family, int id);

// Tools that save tables as floats leave entries such as -1.1920929E-7 in
// rows that sum to 1: an entry at most this far below 0 is computed as 0.
constexpr double VYN_TABLE_NOISE = 1e-6;

// The probability tables of a network as the algorithms see them, for as
// long as it lives: Check refuses broken tables and puts 0 in place of
// every entry in [-VYN_TABLE_NOISE, 0); the stored values come back when it
// goes, so the network as stored (and written) does not change. Only the
// entries it zeroes are recorded; the tables must stay in place meanwhile.
class VYN_tableNoise {
 public:
  VYN_tableNoise() = default;
  VYN_tableNoise(const VYN_tableNoise&) = delete;
  VYN_tableNoise& operator=(const VYN_tableNoise&) = delete;
  ~VYN_tableNoise();

  // Every probability table (for canonical models their weights, from which
  // the CPT is then derived again; utility and decision nodes have none):
  // NaN, an infinity or an entry below -VYN_TABLE_NOISE gives -4 with a
  // message naming the node; else noise is zeroed and the answer is 0.
  int Check(VYN_network& net);

 private:
  struct Zeroed {
    VYN_Dmatrix* table;
    int index;
    double stored;
  };
  std::vector<Zeroed> zeroed;
  std::vector<VYN_ciDefinition*> rederived;  // canonical models with zeroed weights
};

// Checks before a belief update, with the tables as `noise` leaves them:
// noise.Check(net), then every observation must be possible under its
// node's table (else -2, logged as for impossible evidence entered
// directly); while relevance or functional determination is off (evidence
// was not vetted as it was entered), the evidence as a whole must have a
// probability above 0 (else -2). On failure every belief that is not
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
// when evidence is set, the first such node ("The evidence is impossible:
// ..."; no belief can be computed then, and every one that is not observed
// loses VYN_VALUE_VALID), and without evidence the node whose table makes
// the probability 0.
int VYN_CheckBeliefsComputed(VYN_network& net);

#endif
