#ifndef VYN_INFERENCE_SAMPLING_MESSAGEHYBRID_H
#define VYN_INFERENCE_SAMPLING_MESSAGEHYBRID_H

#include "equations/mixgaussian.h"

#include <utility>
#include <vector>

// Message type ids (GetMessageType).
constexpr int VYN_MESSAGE_CONTINUOUS = 0;
constexpr int VYN_MESSAGE_DISCRETE = 1;

// Message flags.
constexpr int VYN_MESSAGE_UNIFORM = 0x1;   // no information yet: behaves as uniform
constexpr int VYN_MESSAGE_DIRTY = 0x2;     // weights added since the last normalisation or fit
constexpr int VYN_MESSAGE_EVIDENCE = 0x4;  // a point mass at the node's evidence
constexpr int VYN_MESSAGE_UPDATED = 0x8;   // a new version was normalised (set by the sample nodes)

// A message of hybrid loopy propagation: a distribution over the values of
// one node of the hybrid sample network, holding a reference to that node's
// current value, so that drawing from the message sets the value and the
// probability forms without an argument read it. The node must outlive the
// message. Every operation a kind does not support answers
// VYN_WRONG_MESSAGE_TYPE (-53, or -53.0 for the probabilities;
// GetCurrentProbability() answers -1.0).
class VYN_hybridMessage {
 public:
  VYN_hybridMessage() = default;
  VYN_hybridMessage(const VYN_hybridMessage&) = default;
  VYN_hybridMessage& operator=(const VYN_hybridMessage&) = delete;
  virtual ~VYN_hybridMessage();

  virtual int Clone(VYN_hybridMessage* target);
  virtual int GetMessageType() const = 0;
  virtual int NormalizeMessage();
  virtual int SetEvidence(const double& value);
  virtual int SetEvidence(const int& state);
  virtual int GetCurrentState(double& value);
  virtual int GetCurrentState(int& state);
  virtual int SetCurrentState(const double& value);
  virtual int SetCurrentState(const int& state);
  virtual int SetMG(const VYN_mixGaussian& mixture);
  // Draws and sets the referenced value (evidence: nothing changes).
  virtual int Sample();
  // The same, the drawn value also into the argument.
  virtual int Sample(double& value);
  virtual int Sample(int& state);
  // A weight for the referenced value; a value (or outcome) and a weight.
  virtual int AddSample(const double& weight);
  virtual int AddSample(const double& value, const double& weight);
  virtual int AddSample(const int& state, const double& weight);
  virtual double GetCurrentProbability(const int& state);
  virtual double GetCurrentProbability(const double& value);
  // The probability (density) of the referenced value.
  virtual double GetCurrentProbability();
  // The probability (density) with which Sample() draws the referenced
  // value: what an importance weight of that draw divides by. The base
  // answers GetCurrentProbability().
  virtual double GetDrawProbability();
  // Empties the distribution and clears the uniform, dirty and updated
  // flags.
  virtual void Clear();

  int GetFlags() const { return flags; }
  bool HasFlag(int bits) const { return (flags & bits) != 0; }
  void SetFlag(int bits) { flags |= bits; }
  void ClearFlag(int bits) { flags &= ~bits; }

 protected:
  int flags = 0;
};

// A probability vector over the outcomes of a discrete node; entries are
// used as they are (no normalisation when read) until NormalizeMessage.
class VYN_discreteMessage : public VYN_hybridMessage {
 public:
  using VYN_hybridMessage::AddSample;
  using VYN_hybridMessage::GetCurrentProbability;
  using VYN_hybridMessage::GetCurrentState;
  using VYN_hybridMessage::Sample;
  using VYN_hybridMessage::SetCurrentState;
  using VYN_hybridMessage::SetEvidence;

  // count outcomes of the referenced state: 1/count each when uniform (with
  // the uniform flag), else zeros; no evidence.
  VYN_discreteMessage(int& state, int count, bool uniform);
  // The reference, the count, the evidence, the uniform, dirty and evidence
  // flags (not updated) and the entries.
  VYN_discreteMessage(const VYN_discreteMessage& other);
  ~VYN_discreteMessage() override;

  int GetMessageType() const override;
  // The entries divided by their sum (uniform when it is 0); clears the
  // uniform and dirty flags. 0.
  int NormalizeMessage() override;
  // A point mass: the referenced state becomes the outcome. 0.
  int SetEvidence(const int& state) override;
  int GetCurrentState(int& state) override;
  int SetCurrentState(const int& state) override;
  // An outcome drawn with the message generator's uniform from the entries
  // divided by their sum (VYN_WeightedDraw), uniformly when no entry is
  // positive. Normalises a dirty message first. 0.
  int Sample() override;
  int Sample(int& state) override;
  // The weight goes to the entry of the referenced state (of state); the
  // first weight added to a uniform message lands on its 1/count entries.
  // Sets the dirty flag. 0.
  int AddSample(const double& weight) override;
  int AddSample(const int& state, const double& weight) override;
  // The entry of the outcome (0.0 outside the outcomes).
  double GetCurrentProbability(const int& state) override;
  double GetCurrentProbability() override;
  // The drawn state's share of the entries (1/count when none is
  // positive); with evidence, its entry.
  double GetDrawProbability() override;
  void Clear() override;

  int GetCount() const { return count; }
  int GetEvidence() const { return evidence; }
  const std::vector<double>& GetProbabilities() const { return probabilities; }

 private:
  int* state;
  int count;
  std::vector<double> probabilities;
  int evidence;
};

// Weighted samples of a continuous node over its range [lower, upper],
// summarised by a mixture of Gaussians fitted by EM; the range is read
// through references into the node, the mixture's range is taken at
// construction.
class VYN_continuousMessage : public VYN_hybridMessage {
 public:
  using VYN_hybridMessage::AddSample;
  using VYN_hybridMessage::GetCurrentProbability;
  using VYN_hybridMessage::GetCurrentState;
  using VYN_hybridMessage::Sample;
  using VYN_hybridMessage::SetCurrentState;
  using VYN_hybridMessage::SetEvidence;

  // No samples, evidence 0, a mixture of components zero components over
  // [lower, upper] with the EM tolerance and variance regulariser.
  VYN_continuousMessage(double& value, double& lower, double& upper, bool uniform, int components,
                        double tolerance, double regularizer);
  // Everything, all flags included.
  VYN_continuousMessage(const VYN_continuousMessage& other);
  ~VYN_continuousMessage() override;

  // Makes no copy and hands nothing out: nothing in the engine needs one.
  // 0.
  int Clone(VYN_hybridMessage* target) override;
  int GetMessageType() const override;
  // Fits the mixture to the samples; clears the uniform and dirty flags. 0,
  // or VYN_OUT_OF_MEMORY (nothing changed). A message means the same at
  // any scale of its weights, and so does its fit: the weights are fitted
  // as if they averaged 1 (the mixture's variance regulariser counts
  // against the number of samples, not against the sum of their weights).
  int NormalizeMessage() override;
  // A point mass at value, which the referenced value takes. 0.
  int SetEvidence(const double& value) override;
  int GetCurrentState(double& value) override;
  int SetCurrentState(const double& value) override;
  // The mixture becomes a copy of the argument. 0.
  int SetMG(const VYN_mixGaussian& mixture) override;
  // Evidence: the evidence; uniform: a uniform draw over the range; else a
  // draw from the mixture (fitted first when dirty). The referenced value
  // takes it. 0, or VYN_OUT_OF_MEMORY from a fit.
  int Sample() override;
  int Sample(double& value) override;
  // Appends (referenced value, weight) or (value, weight); clears the
  // uniform flag, sets the dirty one. 0, or VYN_OUT_OF_MEMORY.
  int AddSample(const double& weight) override;
  int AddSample(const double& value, const double& weight) override;
  // Evidence: 1 at the evidence exactly, else 0; uniform: 1 / (upper -
  // lower); else the mixture's density (fitted first when dirty).
  double GetCurrentProbability(const double& value) override;
  double GetCurrentProbability() override;
  // As GetCurrentProbability(), with the density of the mixture's draws
  // (VYN_mixGaussian::GetDrawProbability) in place of its density.
  double GetDrawProbability() override;
  // Empties the samples; the mixture stays.
  void Clear() override;

  // Fits the mixture to the samples (weighed as NormalizeMessage says) and
  // clears the dirty flag. 0, or VYN_OUT_OF_MEMORY.
  int EstimateMG();

  double GetEvidence() const { return evidence; }
  int GetSampleCount() const { return sampleCount; }
  const std::vector<std::pair<double, double>>& GetSamples() const { return samples; }
  const VYN_mixGaussian& GetMixture() const { return mixture; }
  VYN_mixGaussian& Mixture() { return mixture; }

 private:
  // A fit when the samples changed since the last one.
  int FitIfDirty();

  double* state;
  double* lower;
  double* upper;
  double evidence;
  int sampleCount;
  std::vector<std::pair<double, double>> samples;
  VYN_mixGaussian mixture;
};

// Seeds the generator that every hybrid message draws from (0: the time XOR
// the processor clock, as at load).
void VYN_SeedHybridMessageGenerator(int seed);

#endif
