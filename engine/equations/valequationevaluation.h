#ifndef VYN_EQUATIONS_VALEQUATIONEVALUATION_H
#define VYN_EQUATIONS_VALEQUATIONEVALUATION_H

#include "network/nodeval.h"

#include <utility>
#include <vector>

class VYN_network;

// The value of an equation or coupled-equation node: the continuous result
// of the equation solvers in one of three forms (a computed value with
// deviation 0; weighted samples with their mean and, from the solver's own
// sampling, their deviation; discretised beliefs, one per interval of the
// node's equation) and the node's evidence, a single number. A deviation of
// -1 means none is available. Evidence changes are not reported to the
// network: the equation algorithm reads them when it runs.
class VYN_valEqEvaluation : public VYN_nodeValue {
 public:
  using VYN_nodeValue::GetEvidence;
  using VYN_nodeValue::SetEvidence;
  using VYN_nodeValue::SetPropagatedEvidence;
  using VYN_nodeValue::operator=;

  // No samples, count 0, mean 0, deviation 0, samples kept, no evidence
  // (the evidence number reads VYN_UNDEF).
  VYN_valEqEvaluation(int handle, VYN_network* network);
  // The base copy, then Clone.
  explicit VYN_valEqEvaluation(VYN_nodeValue& source);
  VYN_valEqEvaluation(const VYN_valEqEvaluation&) = delete;
  ~VYN_valEqEvaluation() override;

  // With deep set also drops samples, beliefs, sums and evidence number.
  void CleanUp(int deep = 0) override;
  // The same as Clone.
  int operator=(VYN_nodeValue& source) override;
  // -567 for a source that is not ready. Takes over the base part; from
  // another value of this kind also its evidence number (when observed),
  // samples, mean, deviation, beliefs, count and keep-samples switch; 0.
  int Clone(VYN_nodeValue& source) override;
  int GetType() const override;
  // Exchanges everything but the binding with other (VYN_nodeValue::SwapContents).
  int SwapContents(VYN_nodeValue& other) override;
  // -51: the value has no matrix and no indexing parents.
  int GetSize() const override;
  int AddIndexingParent(int parent) override;

  // The evidence number, whatever the flags; 0.
  int GetEvidence(double& out) const override;
  // Stores it: evidence and valid set, propagated evidence cleared; 0.
  int SetEvidence(double number) override;
  // Stores it: evidence, valid and propagated evidence set; 0.
  int SetPropagatedEvidence(double number) override;
  // -2 without evidence or propagated evidence; else clears both and valid.
  int ClearEvidence() override;
  // -2 without propagated evidence; else clears both evidence flags and
  // valid.
  int ClearPropagatedEvidence() override;

  // The solver's sampling: SamplingStart empties the result (evidence
  // stays) and clears valid; AddSample accumulates x (kept as a sample of
  // weight 1 while samples are kept); SamplingEnd turns the sums into mean
  // and deviation and sets valid, unless no sample came.
  void SamplingStart();
  void AddSample(double x);
  void SamplingEnd();
  // The result of the exact solver: the value with deviation 0, valid.
  // Samples, beliefs and evidence are left alone.
  void SetComputedValue(double value);
  // Weighted samples (value, weight): all-zero weights count as 1; mean
  // weighted, deviation -1, valid; beliefs dropped. No samples: mean and
  // deviation 0. The sample count is not changed.
  void SetSamples(const std::vector<std::pair<double, double>>& samples);
  // Discretised beliefs, one per interval of the node's equation: -51 when
  // it has none, -2 for another length (both logged, naming the node;
  // nothing changes); else stored, valid, samples dropped, mean and
  // deviation -1; 0.
  int SetDiscBeliefs(const std::vector<double>& beliefs);

  void SetKeepSamples(bool keep) { keepSamples = keep; }
  bool GetKeepSamples() const { return keepSamples; }
  double GetMean() const { return mean; }
  double GetStdDev() const { return stdDev; }
  int GetSampleCount() const { return sampleCount; }
  const std::vector<std::pair<double, double>>& GetSamples() const { return samples; }
  const std::vector<double>& GetDiscBeliefs() const { return discBeliefs; }

 private:
  void Reset();

  double evidence;
  std::vector<std::pair<double, double>> samples;
  bool keepSamples;
  int sampleCount;
  double mean;    // the running sum while sampling
  double stdDev;  // the running sum of squares while sampling
  std::vector<double> discBeliefs;
};

#endif
