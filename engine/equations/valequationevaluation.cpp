/*
 * Keeps an equation node's evidence number and the solver's result, which is filled by the
 * sampling calls, SetComputedValue, SetSamples or SetDiscBeliefs. The sampling calls must come in
 * order: SamplingStart, AddSample once per draw, then SamplingEnd. Until SamplingEnd, mean and
 * stdDev hold the running sum and sum of squares. Reset is the common empty state, used by both
 * constructors and by a deep CleanUp. Clone starts from that state, so a source of another kind
 * leaves nothing of the old result.
 */
#include "equations/valequationevaluation.h"

#include "equations/defequation.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "network/network.h"
#include "network/node.h"
#include "network/refusal.h"

#include <cmath>
#include <cstddef>
#include <new>
#include <string>
#include <utility>

VYN_valEqEvaluation::VYN_valEqEvaluation(int nodeHandle, VYN_network* net) : VYN_nodeValue(nodeHandle, net) {
  Reset();
}

VYN_valEqEvaluation::VYN_valEqEvaluation(VYN_nodeValue& source) : VYN_nodeValue(source) {
  // Reset runs before Clone so that fields the source cannot supply have defined values.
  Reset();
  FinishCopy(Clone(source));
}

VYN_valEqEvaluation::~VYN_valEqEvaluation() = default;

void VYN_valEqEvaluation::Reset() {
  evidence = VYN_UNDEF;
  samples.clear();
  keepSamples = true;
  sampleCount = 0;
  mean = 0;
  stdDev = 0;
  discBeliefs.clear();
}

void VYN_valEqEvaluation::CleanUp(int deep) {
  VYN_nodeValue::CleanUp(deep);
  if (deep != 0) Reset();
}

int VYN_valEqEvaluation::operator=(VYN_nodeValue& source) { return Clone(source); }

int VYN_valEqEvaluation::Clone(VYN_nodeValue& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&source == this) return VYN_NO_ERROR;
  CleanUp(1);
  int res = VYN_nodeValue::Clone(source);
  if (res != VYN_NO_ERROR) return res;
  if (const auto* result = dynamic_cast<const VYN_valEqEvaluation*>(&source)) {
    const auto& other = *result;
    try {
      samples = other.samples;
      discBeliefs = other.discBeliefs;
    } catch (const std::bad_alloc&) {
      // Drops the partly copied vectors and sums, leaving the empty state, while the base part
      // keeps what it took from the source.
      Reset();
      return VYN_OUT_OF_MEMORY;
    }
    // When the source has no evidence flag, the number stays VYN_UNDEF from the CleanUp above.
    if ((other.GetValueFlags() & VYN_VALUE_EVIDENCE) != 0) evidence = other.evidence;
    mean = other.mean;
    stdDev = other.stdDev;
    sampleCount = other.sampleCount;
    keepSamples = other.keepSamples;
  }
  CheckReadiness(1);
  CheckConsistency(1);
  return VYN_NO_ERROR;
}

int VYN_valEqEvaluation::GetType() const { return VYN_VALEQEVALUATION; }

int VYN_valEqEvaluation::SwapContents(VYN_nodeValue& other) {
  if (!SwapBase(other)) return VYN_WRONG_NODE_TYPE;
  auto& o = static_cast<VYN_valEqEvaluation&>(other);
  std::swap(evidence, o.evidence);
  samples.swap(o.samples);
  std::swap(keepSamples, o.keepSamples);
  std::swap(sampleCount, o.sampleCount);
  std::swap(mean, o.mean);
  std::swap(stdDev, o.stdDev);
  discBeliefs.swap(o.discBeliefs);
  return VYN_NO_ERROR;
}
int VYN_valEqEvaluation::GetSize() const { return VYN_WRONG_NODE_TYPE; }
int VYN_valEqEvaluation::AddIndexingParent(int) { return VYN_WRONG_NODE_TYPE; }

int VYN_valEqEvaluation::GetEvidence(double& out) const {
  out = evidence;
  return VYN_NO_ERROR;
}

int VYN_valEqEvaluation::SetEvidence(double number) {
  evidence = number;
  SetValueFlag(VYN_VALUE_EVIDENCE | VYN_VALUE_VALID);
  ClearValueFlag(VYN_VALUE_PROPAGATED_EVIDENCE);
  return VYN_NO_ERROR;
}

int VYN_valEqEvaluation::SetPropagatedEvidence(double number) {
  evidence = number;
  SetValueFlag(VYN_VALUE_EVIDENCE | VYN_VALUE_VALID | VYN_VALUE_PROPAGATED_EVIDENCE);
  return VYN_NO_ERROR;
}

int VYN_valEqEvaluation::ClearEvidence() {
  if (!IsObserved()) return VYN_OUT_OF_RANGE;
  ClearValueFlag(VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE | VYN_VALUE_VALID);
  return VYN_NO_ERROR;
}

int VYN_valEqEvaluation::ClearPropagatedEvidence() {
  if (!HasFlag(VYN_VALUE_PROPAGATED_EVIDENCE)) return VYN_OUT_OF_RANGE;
  ClearValueFlag(VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE | VYN_VALUE_VALID);
  return VYN_NO_ERROR;
}

void VYN_valEqEvaluation::SamplingStart() {
  mean = 0;
  stdDev = 0;
  sampleCount = 0;
  samples.clear();
  discBeliefs.clear();
  ClearValueFlag(VYN_VALUE_VALID);
}

void VYN_valEqEvaluation::AddSample(double x) {
  // Each draw counts with weight 1; with keepSamples off, only the sums and the count grow.
  if (keepSamples) samples.emplace_back(x, 1.0);
  ++sampleCount;
  mean += x;
  stdDev += x * x;
}

void VYN_valEqEvaluation::SamplingEnd() {
  // With no draws, mean and deviation stay 0 and valid stays cleared from SamplingStart.
  if (sampleCount == 0) return;
  mean /= sampleCount;
  // The variance is the mean of squares minus the squared mean: draws 1, 2 and 3 give sums 6 and
  // 14, so mean 2, v = 14/3 - 4 ≈ 0.667 and deviation ≈ 0.816. Rounding can make v slightly
  // negative, which is read as 0.
  const double v = stdDev / sampleCount - mean * mean;
  stdDev = v > 0 ? std::sqrt(v) : 0;
  SetValueFlag(VYN_VALUE_VALID);
}

void VYN_valEqEvaluation::SetComputedValue(double value) {
  mean = value;
  stdDev = 0;
  SetValueFlag(VYN_VALUE_VALID);
}

void VYN_valEqEvaluation::SetSamples(const std::vector<std::pair<double, double>>& pairs) {
  samples = pairs;
  bool allZero = true;
  for (const auto& s : samples) allZero = allZero && s.second == 0;
  if (allZero) {
    for (auto& s : samples) s.second = 1.0;
  }
  double weighted = 0;
  double total = 0;
  for (const auto& s : samples) {
    weighted += s.first * s.second;
    total += s.second;
  }
  if (samples.empty()) {
    mean = 0;
    stdDev = 0;
  } else if (total == 0) {
    // Weights that cancel out.
    mean = samples.front().first;
    stdDev = 0;
  } else {
    // Pairs (2, 1) and (4, 3) give 14 / 4 = 3.5; no deviation is derived from weighted pairs.
    mean = weighted / total;
    stdDev = -1.0;
  }
  SetValueFlag(VYN_VALUE_VALID);
  discBeliefs.clear();
}

int VYN_valEqEvaluation::SetDiscBeliefs(const std::vector<double>& beliefs) {
  // The node's definition must be an equation with intervals; a missing network or node gets the
  // same refusal.
  const VYN_node* node = network != nullptr ? network->GetNode(handle) : nullptr;
  const VYN_equation* definition =
      node != nullptr ? dynamic_cast<const VYN_equation*>(node->Definition()) : nullptr;
  const std::string subject = VYN_NodeSubject(network, handle);
  if (definition == nullptr || definition->GetDiscIntervals().empty()) {
    return VYN_Refuse(network, VYN_WRONG_NODE_TYPE,
                      subject + " takes no discretised beliefs: it has no discretisation intervals");
  }
  const std::size_t count = definition->GetDiscIntervals().size();
  // A node with 3 intervals given 2 beliefs is refused with -2 and a message ending "takes 3
  // discretised beliefs, one per interval: 2 given".
  if (beliefs.size() != count) {
    return VYN_Refuse(network, VYN_OUT_OF_RANGE,
                      subject + " takes " + std::to_string(count) + " discretised beliefs, one per interval: " +
                          std::to_string(beliefs.size()) + " given");
  }
  discBeliefs = beliefs;
  SetValueFlag(VYN_VALUE_VALID);
  samples.clear();
  mean = -1.0;
  stdDev = -1.0;
  return VYN_NO_ERROR;
}
