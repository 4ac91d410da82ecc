#ifndef VYN_INFERENCE_SAMPLING_NOSAMPLES_H
#define VYN_INFERENCE_SAMPLING_NOSAMPLES_H

#include <map>

class SamplingAdapter;

// The text every sampler logs with VYN_NO_USEFUL_SAMPLES; what stopped the
// samples, where it is known, follows it in the same message.
inline constexpr char kNoUsefulSamples[] = "No useful samples have been generated for some of nodes.";
// The refusal of hybrid logic sampling, which draws observed nodes like the
// others, for a network holding evidence; logged with VYN_NO_USEFUL_SAMPLES.
inline constexpr char kHybridLogicWithEvidence[] =
    "Hybrid logic sampling does not use evidence; use likelihood weighting.";

// Whether every one of the count values is 0 (a row of a table that no
// sample can be drawn from).
bool IsAllZero(const double* values, int count);

// What left a reduced network without useful samples at one node.
enum class NoSampleCause {
  kZeroRow,         // every sample that reached it met a row of zeros in its table
  kEvidence,        // no sample matched its evidence (weight 0 there)
  kStopped,         // no sample got past it (an outcome of probability 0)
  kLoopyEvidence,   // loopy propagation gives its evidence probability 0
  kLoopyNoOutcome,  // loopy propagation leaves it no outcome of positive probability
};

// The node (its position in the reduced network) that left a run without
// useful samples, and why; position -1 when no one node is known.
struct NoSampleWitness {
  int position = -1;
  NoSampleCause cause = NoSampleCause::kStopped;
};

// Where the failed samples of one run stopped. A stage is a step of the
// sampler's visiting order that is the same for every sample (a node
// position, or a backward step before the forward pass), so the samples
// that got past a stage are those that got past every earlier one.
class StopTally {
 public:
  // One sample stopped at the stage, at the node at `position`, for the
  // cause (kEvidence, kZeroRow or kStopped). Different causes at one stage
  // make it kStopped.
  void Add(long long stage, int position, NoSampleCause cause);
  // The first stage past which none of the `drawn` samples got: its node
  // and cause. Position -1 when some sample got past every stage (fewer
  // stopped than were drawn) or none was drawn.
  NoSampleWitness Witness(long long drawn) const;

 private:
  struct Stop {
    long long count = 0;
    NoSampleWitness witness;
  };
  std::map<long long, Stop> stops;
};

// Logs VYN_NO_USEFUL_SAMPLES with kNoUsefulSamples and, when the witness
// names a node of the network, a sentence on what stopped the samples there
// (a temporary likelihood node is named by the node whose soft evidence it
// carries). Answers VYN_NO_USEFUL_SAMPLES.
int LogNoUsefulSamples(const SamplingAdapter& adapter, const NoSampleWitness& witness);

#endif
