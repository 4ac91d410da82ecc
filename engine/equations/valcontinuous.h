#ifndef VYN_EQUATIONS_VALCONTINUOUS_H
#define VYN_EQUATIONS_VALCONTINUOUS_H

#include "equations/mixgaussian.h"
#include "network/nodeval.h"

#include <utility>
#include <vector>

class VYN_network;

// The value of a continuous node of a hybrid network (distribution and
// continuous-equation nodes): its evidence, a single number, and the
// posterior the hybrid samplers leave after an update: weighted samples
// (value, weight) and a mixture of Gaussians fitted to them. It has no
// matrix. Evidence changes are neither reported to the network nor checked
// against the node's bounds.
class VYN_valcontinuous : public VYN_nodeValue {
 public:
  using VYN_nodeValue::GetEvidence;
  using VYN_nodeValue::SetEvidence;
  using VYN_nodeValue::SetPropagatedEvidence;
  using VYN_nodeValue::operator=;

  // No samples, a default posterior, no evidence (the evidence number reads
  // VYN_UNDEF).
  VYN_valcontinuous(int handle, VYN_network* network);
  // The base copy, then Clone.
  explicit VYN_valcontinuous(VYN_nodeValue& source);
  VYN_valcontinuous(const VYN_valcontinuous&) = delete;
  ~VYN_valcontinuous() override;

  // The same as Clone.
  int operator=(VYN_nodeValue& source) override;
  // -567 for a source that is not ready; 0 for this object. Takes over the
  // base part; from another continuous value also its samples, posterior and
  // evidence number; 0.
  int Clone(VYN_nodeValue& source) override;
  int GetType() const override;
  // Exchanges everything but the binding with other (VYN_nodeValue::SwapContents).
  int SwapContents(VYN_nodeValue& other) override;

  // The evidence number (that of the latest SetEvidence or
  // SetPropagatedEvidence); 0.
  int GetEvidence(double& out) const override;
  // Stores it with the evidence flag (propagated evidence cleared); 0.
  int SetEvidence(double number) override;
  // Stores it with the propagated-evidence flag (evidence cleared); 0.
  int SetPropagatedEvidence(double number) override;
  // Clear their flag; 0.
  int ClearEvidence() override;
  int ClearPropagatedEvidence() override;

  // The samplers' results: the weighted samples (their count follows) and
  // the fitted mixture. Validity is the caller's to mark. SetSamples: -42
  // when no room can be had (no samples then); 0.
  int SetSamples(const std::vector<std::pair<double, double>>& weighted);
  const std::vector<std::pair<double, double>>& GetSamples() const { return samples; }
  int GetSampleCount() const { return sampleCount; }
  void SetPosterior(const VYN_mixGaussian& mixture) { posterior = mixture; }
  const VYN_mixGaussian& GetPosterior() const { return posterior; }

 private:
  int sampleCount;
  std::vector<std::pair<double, double>> samples;
  double evidence;
  VYN_mixGaussian posterior;
};

#endif
