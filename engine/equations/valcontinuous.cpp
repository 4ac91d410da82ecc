/*
 * Holds a continuous node's evidence number and the samplers' posterior, and copies or swaps them
 * with another value. Clone copies the base part first and the derived fields only from a source
 * of the same kind. SwapContents exchanges the derived fields once SwapBase has accepted the other
 * value. The two evidence setters share one number and keep their two flags exclusive; the clear
 * calls drop only a flag.
 */
#include "equations/valcontinuous.h"

#include "foundation/errorstrings.h"
#include "foundation/general.h"

#include <new>
#include <utility>

VYN_valcontinuous::VYN_valcontinuous(int nodeHandle, VYN_network* net)
    : VYN_nodeValue(nodeHandle, net), sampleCount(0), evidence(VYN_UNDEF) {}

VYN_valcontinuous::VYN_valcontinuous(VYN_nodeValue& source)
    : VYN_nodeValue(source), sampleCount(0), evidence(VYN_UNDEF) {
  // Clone's result goes to FinishCopy; when the source is not ready, the fields keep the values
  // the initialiser list gave them.
  FinishCopy(Clone(source));
}

VYN_valcontinuous::~VYN_valcontinuous() = default;

int VYN_valcontinuous::operator=(VYN_nodeValue& source) { return Clone(source); }

int VYN_valcontinuous::Clone(VYN_nodeValue& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&source == this) return VYN_NO_ERROR;
  int res = VYN_nodeValue::Clone(source);
  if (res != VYN_NO_ERROR) return res;
  // A value of another kind gives only the base part.
  const auto* other = dynamic_cast<const VYN_valcontinuous*>(&source);
  if (other == nullptr) return VYN_NO_ERROR;
  try {
    samples = other->samples;
    posterior = other->posterior;
  } catch (const std::bad_alloc&) {
    // Empties the samples and zeroes the count so the two still agree; on this path neither count
    // nor evidence is taken from the source.
    samples.clear();
    sampleCount = 0;
    return VYN_OUT_OF_MEMORY;
  }
  sampleCount = other->sampleCount;
  evidence = other->evidence;
  return VYN_NO_ERROR;
}

int VYN_valcontinuous::GetType() const { return VYN_VALCONTINUOUS; }

int VYN_valcontinuous::SwapContents(VYN_nodeValue& other) {
  if (!SwapBase(other)) return VYN_WRONG_NODE_TYPE;
  // The cast relies on SwapBase having accepted other; when it refuses, the derived fields are
  // left alone.
  auto& o = static_cast<VYN_valcontinuous&>(other);
  std::swap(sampleCount, o.sampleCount);
  samples.swap(o.samples);
  std::swap(evidence, o.evidence);
  std::swap(posterior, o.posterior);
  return VYN_NO_ERROR;
}

int VYN_valcontinuous::GetEvidence(double& out) const {
  out = evidence;
  return VYN_NO_ERROR;
}

int VYN_valcontinuous::SetEvidence(double number) {
  evidence = number;
  SetValueFlag(VYN_VALUE_EVIDENCE);
  ClearValueFlag(VYN_VALUE_PROPAGATED_EVIDENCE);
  return VYN_NO_ERROR;
}

int VYN_valcontinuous::SetPropagatedEvidence(double number) {
  evidence = number;
  SetValueFlag(VYN_VALUE_PROPAGATED_EVIDENCE);
  ClearValueFlag(VYN_VALUE_EVIDENCE);
  return VYN_NO_ERROR;
}

// Only the flag goes: GetEvidence still reads the stored number.
int VYN_valcontinuous::ClearEvidence() {
  ClearValueFlag(VYN_VALUE_EVIDENCE);
  return VYN_NO_ERROR;
}

int VYN_valcontinuous::ClearPropagatedEvidence() {
  ClearValueFlag(VYN_VALUE_PROPAGATED_EVIDENCE);
  return VYN_NO_ERROR;
}

int VYN_valcontinuous::SetSamples(const std::vector<std::pair<double, double>>& weighted) {
  int res = VYN_NO_ERROR;
  try {
    samples = weighted;
  } catch (const std::bad_alloc&) {
    samples.clear();
    res = VYN_OUT_OF_MEMORY;
  }
  // The count is taken from the vector after the attempt, so a failed copy gives 0 and a copy of
  // three pairs gives 3.
  sampleCount = static_cast<int>(samples.size());
  return res;
}
