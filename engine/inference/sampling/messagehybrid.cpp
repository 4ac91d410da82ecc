/*
 * Implements the messages of hybrid loopy propagation. Every message draws from one generator
 * shared by the whole process and writes each draw through its pointer into the node's current
 * value. The base class answers VYN_WRONG_MESSAGE_TYPE to every operation a kind lacks. A discrete
 * message keeps one weight per outcome, while a continuous one collects weighted samples and fits
 * a Gaussian mixture to them only when a later draw or density needs it. The flags tie these calls
 * together: AddSample sets dirty, and Sample and the probability reads then normalise or refit.
 * Evidence makes a draw return the observed value unchanged.
 */
#include "inference/sampling/messagehybrid.h"

#include "foundation/errorstrings.h"
#include "foundation/randgen.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

namespace {

// The generator of every hybrid message, built when the library is loaded:
// its 15-bit draws for uniform values, its 52-bit uniforms for the draws of
// outcomes (15 bits would draw an outcome of probability below 1/32767
// about 1/32768 of the time).
VYN_randGenPair rGenerator(0);

}  // namespace

// Reseeds the shared generator, so the draws of every existing message change with it.
void VYN_SeedHybridMessageGenerator(int seed) {
  rGenerator.Init(seed);
}

// Base

VYN_hybridMessage::~VYN_hybridMessage() = default;
int VYN_hybridMessage::Clone(VYN_hybridMessage*) { return VYN_WRONG_MESSAGE_TYPE; }
int VYN_hybridMessage::NormalizeMessage() { return VYN_WRONG_MESSAGE_TYPE; }
int VYN_hybridMessage::SetEvidence(const double&) { return VYN_WRONG_MESSAGE_TYPE; }
int VYN_hybridMessage::SetEvidence(const int&) { return VYN_WRONG_MESSAGE_TYPE; }
int VYN_hybridMessage::GetCurrentState(double&) { return VYN_WRONG_MESSAGE_TYPE; }
int VYN_hybridMessage::GetCurrentState(int&) { return VYN_WRONG_MESSAGE_TYPE; }
int VYN_hybridMessage::SetCurrentState(const double&) { return VYN_WRONG_MESSAGE_TYPE; }
int VYN_hybridMessage::SetCurrentState(const int&) { return VYN_WRONG_MESSAGE_TYPE; }
int VYN_hybridMessage::SetMG(const VYN_mixGaussian&) { return VYN_WRONG_MESSAGE_TYPE; }
int VYN_hybridMessage::Sample() { return VYN_WRONG_MESSAGE_TYPE; }
int VYN_hybridMessage::Sample(double&) { return VYN_WRONG_MESSAGE_TYPE; }
int VYN_hybridMessage::Sample(int&) { return VYN_WRONG_MESSAGE_TYPE; }
int VYN_hybridMessage::AddSample(const double&) { return VYN_WRONG_MESSAGE_TYPE; }
int VYN_hybridMessage::AddSample(const double&, const double&) { return VYN_WRONG_MESSAGE_TYPE; }
int VYN_hybridMessage::AddSample(const int&, const double&) { return VYN_WRONG_MESSAGE_TYPE; }
// The int code converts to double, so callers see -53.0.
double VYN_hybridMessage::GetCurrentProbability(const int&) { return VYN_WRONG_MESSAGE_TYPE; }
double VYN_hybridMessage::GetCurrentProbability(const double&) { return VYN_WRONG_MESSAGE_TYPE; }
double VYN_hybridMessage::GetCurrentProbability() { return -1.0; }
double VYN_hybridMessage::GetDrawProbability() { return GetCurrentProbability(); }
void VYN_hybridMessage::Clear() {}

// Discrete

VYN_discreteMessage::VYN_discreteMessage(int& referenced, int n, bool uniform)
    : state(&referenced), count(n > 0 ? n : 0),
      probabilities(static_cast<std::size_t>(count), uniform && count > 0 ? 1.0 / count : 0.0), evidence(-1) {
  // Flags is a base-class member, so it is set in the body rather than in the initialiser list.
  flags = uniform ? VYN_MESSAGE_UNIFORM : 0;
}

VYN_discreteMessage::VYN_discreteMessage(const VYN_discreteMessage& other)
    : VYN_hybridMessage(other), state(other.state), count(other.count), probabilities(other.probabilities),
      evidence(other.evidence) {
  // The updated flag is left out, so a copy starts as not yet updated.
  flags = other.flags & (VYN_MESSAGE_UNIFORM | VYN_MESSAGE_DIRTY | VYN_MESSAGE_EVIDENCE);
}

VYN_discreteMessage::~VYN_discreteMessage() = default;

int VYN_discreteMessage::GetMessageType() const { return VYN_MESSAGE_DISCRETE; }

int VYN_discreteMessage::NormalizeMessage() {
  double sum = 0.0;
  for (double p : probabilities) sum += p;
  // For example, {2, 6} becomes {0.25, 0.75}. With a sum of 0 each entry becomes 1/count, and with
  // count 0 the vector is empty, so no division runs.
  for (double& p : probabilities) p = sum != 0.0 ? p / sum : 1.0 / count;
  ClearFlag(VYN_MESSAGE_UNIFORM | VYN_MESSAGE_DIRTY);
  return VYN_NO_ERROR;
}

int VYN_discreteMessage::SetEvidence(const int& outcome) {
  SetFlag(VYN_MESSAGE_EVIDENCE);
  ClearFlag(VYN_MESSAGE_UNIFORM);
  // The outcome is written into the node's state as well, because Sample then returns at once and
  // never sets it.
  evidence = outcome;
  *state = outcome;
  return VYN_NO_ERROR;
}

int VYN_discreteMessage::GetCurrentState(int& out) {
  out = *state;
  return VYN_NO_ERROR;
}

int VYN_discreteMessage::SetCurrentState(const int& in) {
  *state = in;
  return VYN_NO_ERROR;
}

int VYN_discreteMessage::Sample() {
  if (HasFlag(VYN_MESSAGE_EVIDENCE)) return VYN_NO_ERROR;
  // Normalising in place clears the dirty and uniform flags; the draw below divides by the row sum
  // in any case.
  if (HasFlag(VYN_MESSAGE_DIRTY)) NormalizeMessage();
  const double u = rGenerator.Fine().GetDouble();
  // Drawn by the entries' shares, so that a message whose entries do not
  // sum to 1 (an element's row taken as it is) is drawn as the
  // distribution it stands for.
  double sum = 0.0;
  const int drawn = VYN_WeightedDraw(probabilities.data(), probabilities.data(), count,
                                     VYN_RowSum(probabilities.data(), count), u, sum);
  // A message that gives no outcome weight says nothing (normalised, it
  // would be uniform): the outcome is drawn uniformly.
  if (drawn >= 0) {
    *state = drawn;
  } else if (count > 0) {
    *state = std::min(static_cast<int>(u * count), count - 1);
  }
  return VYN_NO_ERROR;
}

int VYN_discreteMessage::Sample(int& out) {
  Sample();
  out = *state;
  return VYN_NO_ERROR;
}

int VYN_discreteMessage::AddSample(const double& weight) { return AddSample(*state, weight); }

int VYN_discreteMessage::AddSample(const int& outcome, const double& weight) {
  // A uniform message keeps its entries: the first weight lands on top of
  // them.
  ClearFlag(VYN_MESSAGE_UNIFORM);
  SetFlag(VYN_MESSAGE_DIRTY);
  // An outcome outside 0..count-1 is dropped, yet the flags above have already changed.
  if (outcome >= 0 && outcome < count) probabilities[static_cast<std::size_t>(outcome)] += weight;
  return VYN_NO_ERROR;
}

double VYN_discreteMessage::GetCurrentProbability(const int& outcome) {
  if (outcome < 0 || outcome >= count) return 0.0;
  return probabilities[static_cast<std::size_t>(outcome)];
}

double VYN_discreteMessage::GetCurrentProbability() { return GetCurrentProbability(*state); }

double VYN_discreteMessage::GetDrawProbability() {
  if (HasFlag(VYN_MESSAGE_EVIDENCE)) return GetCurrentProbability();
  const double sum = VYN_RowSum(probabilities.data(), count);
  // The negated test also sends a NaN sum to the uniform share; for example, entries {0, 0, 0}
  // answer 1/3.
  if (!(sum > 0.0)) return count > 0 ? 1.0 / count : 0.0;  // drawn uniformly
  return GetCurrentProbability() / sum;
}

void VYN_discreteMessage::Clear() {
  for (double& p : probabilities) p = 0.0;
  // Evidence and the evidence flag survive a Clear, so an observed node stays fixed.
  ClearFlag(VYN_MESSAGE_UNIFORM | VYN_MESSAGE_DIRTY | VYN_MESSAGE_UPDATED);
}

// Continuous

VYN_continuousMessage::VYN_continuousMessage(double& value, double& low, double& high, bool uniform,
                                             int components, double tolerance, double regularizer)
    : state(&value), lower(&low), upper(&high), evidence(0.0), sampleCount(0),
      mixture(low, high, components, tolerance, regularizer) {
  flags = uniform ? VYN_MESSAGE_UNIFORM : 0;
}

VYN_continuousMessage::VYN_continuousMessage(const VYN_continuousMessage& other) = default;

VYN_continuousMessage::~VYN_continuousMessage() = default;

// Target is ignored and left unchanged.
int VYN_continuousMessage::Clone(VYN_hybridMessage*) { return VYN_NO_ERROR; }

int VYN_continuousMessage::GetMessageType() const { return VYN_MESSAGE_CONTINUOUS; }

int VYN_continuousMessage::NormalizeMessage() {
  int res = EstimateMG();
  if (res != VYN_NO_ERROR) return res;
  ClearFlag(VYN_MESSAGE_UNIFORM);
  return VYN_NO_ERROR;
}

int VYN_continuousMessage::EstimateMG() {
  double total = 0.0;
  for (const auto& s : samples) total += s.second;
  // Scaling makes the weights average 1: for example, three samples weighted 2 each have total 6
  // and scale 0.5, so each weight becomes 1. A total of 0 or less keeps the raw weights.
  const double scale = total > 0.0 ? static_cast<double>(samples.size()) / total : 1.0;
  int res = VYN_NO_ERROR;
  // A scale of exactly 1, or an infinite one from a vanishing total, fits the samples directly
  // without making a copy.
  if (std::isfinite(scale) && scale != 1.0) {
    std::vector<std::pair<double, double>> scaled;
    try {
      // The scaling works on a copy, so the stored weights stay as they were added.
      scaled = samples;
    } catch (const std::bad_alloc&) {
      return VYN_OUT_OF_MEMORY;
    }
    for (auto& s : scaled) s.second *= scale;
    res = mixture.estimate(scaled);
  } else {
    res = mixture.estimate(samples);
  }
  if (res != VYN_NO_ERROR) return res;
  // Dirty is cleared only after a successful fit, so a failed fit is retried on the next read.
  ClearFlag(VYN_MESSAGE_DIRTY);
  return VYN_NO_ERROR;
}

int VYN_continuousMessage::FitIfDirty() { return HasFlag(VYN_MESSAGE_DIRTY) ? EstimateMG() : VYN_NO_ERROR; }

int VYN_continuousMessage::SetEvidence(const double& value) {
  SetFlag(VYN_MESSAGE_EVIDENCE);
  evidence = value;
  *state = value;
  return VYN_NO_ERROR;
}

int VYN_continuousMessage::GetCurrentState(double& out) {
  out = *state;
  return VYN_NO_ERROR;
}

int VYN_continuousMessage::SetCurrentState(const double& in) {
  *state = in;
  return VYN_NO_ERROR;
}

int VYN_continuousMessage::SetMG(const VYN_mixGaussian& other) {
  // Self-assignment is skipped.
  if (&other == &mixture) return VYN_NO_ERROR;
  try {
    mixture = other;
  } catch (const std::bad_alloc&) {
    return VYN_OUT_OF_MEMORY;
  }
  return VYN_NO_ERROR;
}

int VYN_continuousMessage::Sample() {
  if (HasFlag(VYN_MESSAGE_EVIDENCE)) return VYN_NO_ERROR;
  double drawn = 0.0;
  return Sample(drawn);
}

int VYN_continuousMessage::Sample(double& out) {
  if (HasFlag(VYN_MESSAGE_EVIDENCE)) {
    out = evidence;
  } else if (HasFlag(VYN_MESSAGE_UNIFORM)) {
    // The range is read through the references, so it reflects the node's current bounds.
    out = *lower + rGenerator.Coarse().GetDouble() * (*upper - *lower);
  } else {
    int res = FitIfDirty();
    if (res != VYN_NO_ERROR) return res;
    out = mixture.sample();
  }
  *state = out;
  return VYN_NO_ERROR;
}

int VYN_continuousMessage::AddSample(const double& weight) { return AddSample(*state, weight); }

int VYN_continuousMessage::AddSample(const double& value, const double& weight) {
  try {
    samples.emplace_back(value, weight);
  } catch (const std::bad_alloc&) {
    return VYN_OUT_OF_MEMORY;
  }
  ++sampleCount;
  ClearFlag(VYN_MESSAGE_UNIFORM);
  SetFlag(VYN_MESSAGE_DIRTY);
  return VYN_NO_ERROR;
}

double VYN_continuousMessage::GetCurrentProbability(const double& value) {
  // An exact comparison: only the evidence value itself has probability 1.
  if (HasFlag(VYN_MESSAGE_EVIDENCE)) return value == evidence ? 1.0 : 0.0;
  if (HasFlag(VYN_MESSAGE_UNIFORM)) return 1.0 / (*upper - *lower);
  // A fit that runs out of memory leaves the mixture as it was.
  FitIfDirty();
  return mixture.GetCurrentProbability(value);
}

double VYN_continuousMessage::GetCurrentProbability() { return GetCurrentProbability(*state); }

double VYN_continuousMessage::GetDrawProbability() {
  // In these cases the drawing distribution is the message's own, so both densities agree.
  if (HasFlag(VYN_MESSAGE_EVIDENCE | VYN_MESSAGE_UNIFORM)) return GetCurrentProbability();
  FitIfDirty();
  return mixture.GetDrawProbability(*state);
}

void VYN_continuousMessage::Clear() {
  ClearFlag(VYN_MESSAGE_UNIFORM | VYN_MESSAGE_DIRTY | VYN_MESSAGE_UPDATED);
  // The mixture is kept, and with dirty cleared, reads use the old fit until new samples arrive.
  samples.clear();
  sampleCount = 0;
}
