#ifndef VYN_INFERENCE_ALGORITHMS_H
#define VYN_INFERENCE_ALGORITHMS_H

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

#endif
