#include "definitions/valbeliefvector.h"

#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/intarray.h"
#include "network/memoryguard.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/refusal.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <new>
#include <utility>

namespace {

// Runs an evidence call under the memory guard: the call changes nothing
// until it has checked and stored what it can without allocating, and puts
// back what the value held when the network cannot check the evidence, so
// that running out of memory answers -42 (naming the node) with the value
// as it was. Evidence the network took but cannot work out the reach of
// stands, every belief to be computed again (VYN_CHANGE_STANDS).
template <typename Call>
int GuardMemory(VYN_network* network, int handle, Call call) {
  return VYN_Guarded(network, handle, "enter evidence on", VYN_KEEP_VALUE | VYN_CHANGE_STANDS, VYN_KEEP_VALUE,
                     call);
}

// A control sets the evidence and then cuts the node from its parents: the
// value is kept aside for when the second step finds no memory.
template <typename Call>
int GuardControl(VYN_network* network, int handle, Call call) {
  return VYN_Guarded(network, handle, "control the value of", VYN_KEEP_VALUE, 0, call);
}

// The network's answer to evidence the value stored: -42 (unlogged) when
// memory runs out while it is taken.
template <typename Call>
int TellOrOutOfMemory(Call call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return VYN_OUT_OF_MEMORY;
  }
}

}  // namespace

VYN_beliefVector::VYN_beliefVector(int nodeHandle, VYN_network* net)
    : VYN_nodeValue(nodeHandle, net), observedOutcome(0) {
  VYN_node* node = net != nullptr ? net->GetNode(nodeHandle) : nullptr;
  if (node == nullptr || node->Definition() == nullptr) return;
  int n = OwnOutcomeCount();
  // Not ready when the vector cannot be had.
  if (n > 0 && beliefMatrix.Setup(&n, 1) != VYN_NO_ERROR) {
    ClearFlag(VYN_OBJECT_READY);
    return;
  }
  beliefMatrix.FillWith(0.0);
  SetFlag(VYN_OBJECT_READY);
}

VYN_beliefVector::VYN_beliefVector(VYN_nodeValue& source)
    : VYN_nodeValue(source), observedOutcome(0) {
  VYN_beliefVector* other = dynamic_cast<VYN_beliefVector*>(&source);
  if (other == nullptr || !other->IsReady()) {
    FinishCopy(Clone(source));
    return;
  }
  // The base copied binding, flags and indexing parents, or is not ready
  // when it could not.
  if (!IsReady()) return;
  FinishCopy(CopyQuietly(*other));
}

VYN_beliefVector::~VYN_beliefVector() { VYN_beliefVector::CleanUp(0); }

int VYN_beliefVector::CopyQuietly(VYN_beliefVector& source) {
  std::unique_ptr<std::vector<double>> soft;
  if (source.softEvidenceVector != nullptr) {
    try {
      soft = std::make_unique<std::vector<double>>(*source.softEvidenceVector);
    } catch (const std::bad_alloc&) {
      return VYN_OUT_OF_MEMORY;
    }
  }
  int res = beliefMatrix = source.beliefMatrix;
  if (res != VYN_NO_ERROR) return res;
  observedOutcome = source.observedOutcome;
  softEvidenceVector = std::move(soft);
  if (softEvidenceVector == nullptr) ClearValueFlag(VYN_VALUE_SOFT_EVIDENCE);
  return VYN_NO_ERROR;
}

void VYN_beliefVector::CleanUp(int deep) {
  VYN_nodeValue::CleanUp(deep);
  if (deep != 0) beliefMatrix.CleanUp();
  observedOutcome = 0;
  softEvidenceVector.reset();
  CheckReadiness(0);
}

int VYN_beliefVector::operator=(VYN_nodeValue& source) { return Clone(source); }

int VYN_beliefVector::Clone(VYN_nodeValue& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&source == this) return VYN_NO_ERROR;
  CleanUp(1);
  int res = VYN_nodeValue::Clone(source);
  if (res != VYN_NO_ERROR) return res;
  int e = source.GetEvidence();
  bool controlled = (source.GetValueFlags() & VYN_VALUE_CONTROLLED) != 0;

  if (source.GetType() == VYN_BELIEFVECTOR) {
    VYN_Dmatrix* beliefs = nullptr;
    if (source.GetValue(&beliefs) == VYN_NO_ERROR && beliefs != nullptr) {
      res = beliefMatrix = *beliefs;
      if (res != VYN_NO_ERROR) return res;
    }
    if (e >= 0 && HasFlag(VYN_VALUE_EVIDENCE)) {
      // Set again through the network, which may refuse it under this
      // node's definition.
      observedOutcome = e;
      res = SetEvidence(e);
      if (res == VYN_NO_ERROR && controlled) SetValueFlag(VYN_VALUE_CONTROLLED);
      if (res != VYN_NO_ERROR && HasFlag(VYN_VALUE_EVIDENCE)) ClearEvidence();
    } else if (e >= 0) {
      res = StoreEvidence(e);
      if (res == VYN_NO_ERROR) {
        SetValueFlag(VYN_VALUE_PROPAGATED_EVIDENCE);
        // Soft evidence beside the forced outcome comes along where it fits
        // the outcomes; the flag never stands without its weights.
        ClearValueFlag(VYN_VALUE_SOFT_EVIDENCE);
        try {
          std::vector<double> weights;
          if ((source.GetValueFlags() & VYN_VALUE_SOFT_EVIDENCE) != 0 &&
              source.GetSoftEvidence(weights) == VYN_NO_ERROR &&
              weights.size() == static_cast<std::size_t>(OwnOutcomeCount())) {
            softEvidenceVector = std::make_unique<std::vector<double>>(std::move(weights));
            SetValueFlag(VYN_VALUE_SOFT_EVIDENCE);
          }
        } catch (const std::bad_alloc&) {
          return VYN_OUT_OF_MEMORY;
        }
      } else {
        ClearValueFlag(VYN_VALUE_PROPAGATED_EVIDENCE | VYN_VALUE_VALID | VYN_VALUE_SOFT_EVIDENCE);
      }
    } else if (HasFlag(VYN_VALUE_SOFT_EVIDENCE)) {
      ClearValueFlag(VYN_VALUE_SOFT_EVIDENCE);  // set again with the weights
      try {
        std::vector<double> weights;
        if (source.GetSoftEvidence(weights) == VYN_NO_ERROR) res = SetSoftEvidence(weights);
      } catch (const std::bad_alloc&) {
        res = VYN_OUT_OF_MEMORY;
      }
    }
    // Evidence the network refuses under this node's definition is dropped;
    // evidence that could not be stored for lack of memory fails the copy.
    if (res == VYN_OUT_OF_MEMORY) return res;
  } else {
    res = ReCreateFromNetworkStructure();
    if (res != VYN_NO_ERROR) return res;
    if (e >= 0) SetEvidence(e);
  }
  CheckReadiness(1);
  CheckConsistency(1);
  return VYN_NO_ERROR;
}

int VYN_beliefVector::ReCreateFromNetworkStructure() { return ResetOutcomeVector(beliefMatrix); }

int VYN_beliefVector::GetType() const { return VYN_BELIEFVECTOR; }

int VYN_beliefVector::SwapContents(VYN_nodeValue& other) {
  if (!SwapBase(other)) return VYN_WRONG_NODE_TYPE;
  auto& o = static_cast<VYN_beliefVector&>(other);
  beliefMatrix.SwapContents(o.beliefMatrix);
  std::swap(observedOutcome, o.observedOutcome);
  softEvidenceVector.swap(o.softEvidenceVector);
  return VYN_NO_ERROR;
}

bool VYN_beliefVector::EvidenceStandsAsValue() const {
  if (!VYN_nodeValue::EvidenceStandsAsValue()) return false;
  const int n = OwnOutcomeCount();
  return beliefMatrix.GetNumberOfDimensions() == 1 && beliefMatrix.GetSize() == n && observedOutcome >= 0 &&
         observedOutcome < n && beliefMatrix.GetItems()[observedOutcome] == 1.0;
}

// Evidence

int VYN_beliefVector::GetEvidence() const {
  if (!IsObserved()) return VYN_OUT_OF_RANGE;
  return observedOutcome;
}

int VYN_beliefVector::StoreEvidence(int outcome) {
  int n = OwnOutcomeCount();
  if (outcome < 0 || outcome >= n) return VYN_OUT_OF_RANGE;
  if (beliefMatrix.GetNumberOfDimensions() != 1 || beliefMatrix.GetSize() != n) {
    int res = ReCreateFromNetworkStructure();
    if (res != VYN_NO_ERROR) return res;
  }
  SetValueFlag(VYN_VALUE_VALID);
  observedOutcome = outcome;
  beliefMatrix.FillWith(0.0);
  beliefMatrix.Subscript(outcome) = 1.0;
  return VYN_NO_ERROR;
}

// Everything that can refuse the outcome is checked before the earlier
// evidence is touched; what the network refuses leaves the value as it was.
int VYN_beliefVector::SetEvidence(int outcome) {
  return GuardMemory(network, handle, [&] { return EnterEvidence(outcome, false); });
}

int VYN_beliefVector::EnterEvidence(int outcome, bool control) {
  if (outcome < 0 || outcome >= OwnOutcomeCount()) return VYN_RefuseOutcome(network, handle, outcome);
  // An observation may only confirm propagated evidence; a control replaces
  // it (what forced it lies above, and is cut off).
  if (!control && HasFlag(VYN_VALUE_PROPAGATED_EVIDENCE) && outcome != observedOutcome) return RefuseConflict(outcome);
  // The hard evidence replaces any soft evidence.
  Held held;
  Hold(held);
  int res = TellOrOutOfMemory([&] { return StoreEvidence(outcome); });
  if (res != VYN_NO_ERROR) {
    PutBack(held, false);
    return res == VYN_OUT_OF_MEMORY ? VYN_RefuseOutOfMemory(network, "enter evidence on", handle) : res;
  }
  // A control is checked as the intervention it is: the network reads
  // neither its table nor its parents.
  SetValueFlag(VYN_VALUE_EVIDENCE | (control ? VYN_VALUE_CONTROLLED : 0));
  ClearValueFlag(VYN_VALUE_PROPAGATED_EVIDENCE | (control ? 0 : VYN_VALUE_CONTROLLED));
  const int logged = VYN_LoggedCount();
  res = network != nullptr ? TellOrOutOfMemory([&] { return network->RelevanceEvidenceSet(handle); }) : VYN_NO_ERROR;
  if (res != VYN_NO_ERROR) PutBack(held, false);
  // Memory that ran out before the network could say so.
  if (res == VYN_OUT_OF_MEMORY && VYN_LoggedCount() == logged) {
    return VYN_RefuseOutOfMemory(network, "enter evidence on", handle);
  }
  return res;
}

void VYN_beliefVector::Hold(Held& held) {
  // Valid beliefs are copied first (a copy that cannot be made changes
  // nothing): an update's, or an observed plate node's rows per slice.
  if (HasFlag(VYN_VALUE_VALID)) {
    if ((held.beliefs = beliefMatrix) != VYN_NO_ERROR) throw std::bad_alloc();
    held.beliefsHeld = true;
  }
  held.flags = valueFlags;
  held.stamp = validStamp;
  held.outcome = observedOutcome;
  held.soft = std::move(softEvidenceVector);
  DropSoftEvidence();
}

void VYN_beliefVector::PutBack(Held& held, bool beliefsKept) {
  constexpr int kObserved = VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE;
  int restored = held.flags;
  const int n = beliefMatrix.GetSize();
  if (held.beliefsHeld) {
    // The beliefs as they were, shape and all, valid where they were.
    beliefMatrix.SwapContents(held.beliefs);
  } else if ((restored & kObserved) != 0 && held.outcome >= 0 && held.outcome < n && beliefMatrix.GetNumberOfDimensions() == 1) {
    beliefMatrix.FillWith(0.0);
    beliefMatrix.Subscript(held.outcome) = 1.0;
  } else if (!beliefsKept) {
    restored &= ~VYN_VALUE_VALID;
  }
  valueFlags = restored;
  validStamp = held.stamp;
  observedOutcome = held.outcome;
  softEvidenceVector = std::move(held.soft);
}

int VYN_beliefVector::RefuseConflict(int outcome) const {
  return network != nullptr ? network->LogOutcomeConflict(handle, outcome) : VYN_OUT_OF_RANGE;
}

int VYN_beliefVector::ClearEvidence() {
  if (HasFlag(VYN_VALUE_EVIDENCE)) {
    ClearValueFlag(VYN_VALUE_EVIDENCE | VYN_VALUE_VALID | VYN_VALUE_CONTROLLED);
    if (network != nullptr) network->RelevanceEvidenceCleared(handle);
    return VYN_NO_ERROR;
  }
  if (HasFlag(VYN_VALUE_SOFT_EVIDENCE)) {
    DropSoftEvidence();
    if (network != nullptr) network->RelevanceSoftEvidenceCleared(handle);
    return VYN_NO_ERROR;
  }
  return VYN_OUT_OF_RANGE;
}

int VYN_beliefVector::ClearPropagatedEvidence() {
  if (!HasFlag(VYN_VALUE_PROPAGATED_EVIDENCE)) return VYN_OUT_OF_RANGE;
  ClearValueFlag(VYN_VALUE_VALID | VYN_VALUE_PROPAGATED_EVIDENCE);
  if (network != nullptr) network->RelevancePropagatedEvidenceCleared(handle);
  return VYN_NO_ERROR;
}

int VYN_beliefVector::SetPropagatedEvidence(int outcome) {
  if (outcome < 0 || outcome >= OwnOutcomeCount()) return VYN_RefuseOutcome(network, handle, outcome);
  if (IsObserved()) {
    return VYN_Refuse(
        network, VYN_OUT_OF_RANGE,
        "Propagated evidence on " + VYN_NodeRef(network, handle) + " is refused: the node is already observed");
  }
  if (HasFlag(VYN_VALUE_SOFT_EVIDENCE)) DropSoftEvidence();
  int res = StoreEvidence(outcome);
  if (res != VYN_NO_ERROR) return res;
  SetValueFlag(VYN_VALUE_PROPAGATED_EVIDENCE);
  if (network != nullptr) network->RelevanceEvidencePropagated(handle);
  return VYN_NO_ERROR;
}

int VYN_beliefVector::GetSoftEvidence(std::vector<double>& out) const {
  if (!HasFlag(VYN_VALUE_SOFT_EVIDENCE) || softEvidenceVector == nullptr) return VYN_OUT_OF_RANGE;
  out = *softEvidenceVector;
  return VYN_NO_ERROR;
}

int VYN_beliefVector::SetSoftEvidence(const std::vector<double>& weights) {
  return GuardMemory(network, handle, [&] { return EnterSoftEvidence(weights); });
}

int VYN_beliefVector::EnterSoftEvidence(const std::vector<double>& weights) {
  // Finite non-negative weights, one per outcome, not all 0, whose ratios
  // survive the scaling below.
  int res = VYN_CheckSoftEvidence(network, handle, weights);
  if (res != VYN_NO_ERROR) return res;
  double sum = 0.0;
  double largest = 0.0;
  for (double w : weights) {
    sum += w;
    largest = std::max(largest, w);
  }
  std::unique_ptr<std::vector<double>> stored;
  try {
    stored = std::make_unique<std::vector<double>>(weights);
  } catch (const std::bad_alloc&) {
    return VYN_RefuseOutOfMemory(network, "enter evidence on", handle);
  }
  if (!(std::fabs(sum - 1.0) <= VYN_SOFT_SUM_TOLERANCE)) {
    // Scaled by the largest weight first, the weights sum to between 1 and
    // their count: a sum too small to invert (or too large to hold) still
    // gives a finite distribution, and each ratio to the largest is a
    // double to full precision (VYN_CheckSoftEvidence).
    double scaled = 0.0;
    for (double& w : *stored) scaled += (w /= largest);
    // Made to sum to 1, a weight may fall below the smallest normal double
    // and lose digits (or fall to 0): the weights then keep the largest at
    // 1 (their ratios are what weighs).
    std::vector<double> summed = *stored;
    bool kept = true;
    for (std::size_t i = 0; i < summed.size(); ++i) {
      summed[i] /= scaled;
      kept = kept && ((*stored)[i] == 0.0 || summed[i] >= DBL_MIN);
    }
    if (kept) stored->swap(summed);
  }
  // The soft evidence replaces hard evidence. Soft evidence whose every
  // outcome of positive weight the evidence entered rules out (as it would
  // rule out hard evidence there) makes the evidence impossible: the
  // network refuses it, and the value keeps what it held.
  Held held;
  Hold(held);
  const bool hadHard = HasFlag(VYN_VALUE_EVIDENCE);
  if (hadHard) ClearValueFlag(VYN_VALUE_EVIDENCE | VYN_VALUE_VALID | VYN_VALUE_CONTROLLED);
  softEvidenceVector = std::move(stored);
  SetValueFlag(VYN_VALUE_SOFT_EVIDENCE);
  const int logged = VYN_LoggedCount();
  res = network != nullptr ? TellOrOutOfMemory([&] { return network->SoftEvidenceStored(handle, hadHard); })
                           : VYN_NO_ERROR;
  if (res != VYN_NO_ERROR) PutBack(held, true);
  if (res == VYN_OUT_OF_MEMORY && VYN_LoggedCount() == logged) {
    return VYN_RefuseOutOfMemory(network, "enter evidence on", handle);
  }
  return res;
}

int VYN_beliefVector::ClearSoftEvidence() {
  const bool had = HasFlag(VYN_VALUE_SOFT_EVIDENCE);
  DropSoftEvidence();
  if (had && network != nullptr) network->RelevanceSoftEvidenceCleared(handle);
  return VYN_NO_ERROR;
}

void VYN_beliefVector::DropSoftEvidence() {
  softEvidenceVector.reset();
  ClearValueFlag(VYN_VALUE_SOFT_EVIDENCE);
}

// Control

bool VYN_beliefVector::IsControllable() {
  return Controllable() == VYN_NO_ERROR;
}

int VYN_beliefVector::Controllable() {
  if (network == nullptr) return VYN_NO_ERROR;
  VYN_intArray descendants;
  const int listed = network->GetDescendants(handle, descendants);
  // Without memory to list them, whether one is observed is not known.
  if (listed == VYN_OUT_OF_MEMORY) return listed;
  if (listed < 0) return VYN_NO_ERROR;
  for (int i = 0; i < descendants.NumItems(); ++i) {
    int d = descendants.Subscript(i);
    if (d == handle) continue;
    VYN_node* node = network->GetNode(d);
    if (node == nullptr || node->Value() == nullptr) continue;
    int bits = node->Value()->GetValueFlags();
    if ((bits & (VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE)) != 0 &&
        (bits & VYN_VALUE_CONTROLLED) == 0) {
      return VYN_OUT_OF_RANGE;
    }
  }
  return VYN_NO_ERROR;
}

int VYN_beliefVector::ControlValue(int outcome) {
  return GuardControl(network, handle, [&] { return Control(outcome); });
}

int VYN_beliefVector::Control(int outcome) {
  if (outcome < 0 || outcome >= OwnOutcomeCount()) return VYN_RefuseOutcome(network, handle, outcome);
  const int controllable = Controllable();
  if (controllable == VYN_OUT_OF_MEMORY) return controllable;
  if (controllable != VYN_NO_ERROR) {
    return VYN_Refuse(
        network, VYN_OUT_OF_RANGE,
        "The value of " + VYN_NodeRef(network, handle) + " cannot be controlled: a descendant is observed");
  }
  // The new evidence replaces what the value held (controlled or not); a
  // refusal leaves it as it was.
  int res = EnterEvidence(outcome, true);
  if (res != VYN_NO_ERROR) return res;
  if (network == nullptr) return VYN_NO_ERROR;
  // An intervention changes what every unobserved node may believe; their
  // propagated evidence no longer holds either.
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    if (h == handle) continue;
    VYN_node* node = network->GetNode(h);
    VYN_nodeValue* value = node != nullptr ? node->Value() : nullptr;
    if (value == nullptr || (value->GetValueFlags() & VYN_VALUE_EVIDENCE) != 0) continue;
    value->ClearValueFlag(VYN_VALUE_VALID | VYN_VALUE_PROPAGATED_EVIDENCE);
  }
  return network->RelevanceControlValue(handle);
}

int VYN_beliefVector::ClearControlledValue() {
  if (HasFlag(VYN_VALUE_CONTROLLED)) {
    ClearValueFlag(VYN_VALUE_CONTROLLED);
    ClearEvidence();
  }
  return network != nullptr ? network->RelevanceClearControlledValue(handle) : VYN_NO_ERROR;
}

// Beliefs

int VYN_beliefVector::GetValue(VYN_Dmatrix** out) {
  if (out == nullptr) return VYN_OUT_OF_RANGE;
  *out = &beliefMatrix;
  return VYN_NO_ERROR;
}

int VYN_beliefVector::SetValue(const VYN_Dmatrix& matrix) { return beliefMatrix = matrix; }
