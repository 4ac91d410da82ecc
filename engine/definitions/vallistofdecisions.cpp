/*
 * Keeps, for a decision node, a matrix of per-alternative utilities and one alternative index
 * whose meaning comes from the value flags. The index can be a decision taken from outside
 * (VYN_VALUE_EVIDENCE), one derived by the engine (VYN_VALUE_PROPAGATED_EVIDENCE), or only a valid
 * stored outcome. SetEvidence, ClearEvidence and the propagated-evidence calls change flags and
 * index and then tell the network; StoreEvidence and CleanEvidence change them quietly.
 * TakeDecision saves flags, stamp and index before the change and restores them when the network
 * refuses, so a refusal leaves the value as it was.
 */
#include "definitions/vallistofdecisions.h"

#include "foundation/errorstrings.h"
#include "network/memoryguard.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/refusal.h"

#include <cstdint>
#include <new>
#include <utility>

VYN_listOfDecisions::VYN_listOfDecisions(int nodeHandle, VYN_network* net)
    : VYN_nodeValue(nodeHandle, net), observedOutcome(0) {
  VYN_node* node = net != nullptr ? net->GetNode(nodeHandle) : nullptr;
  // Without a node or its definition the outcome count is unknown, so this returns without setting
  // VYN_OBJECT_READY.
  if (node == nullptr || node->Definition() == nullptr) return;
  int n = OwnOutcomeCount();
  // Not ready when the vector cannot be had.
  if (n > 0 && decisionMatrix.Setup(&n, 1) != VYN_NO_ERROR) {
    ClearFlag(VYN_OBJECT_READY);
    return;
  }
  // Every alternative's utility starts at 0.
  decisionMatrix.FillWith(0.0);
  SetFlag(VYN_OBJECT_READY);
}

VYN_listOfDecisions::VYN_listOfDecisions(VYN_nodeValue& source)
    : VYN_nodeValue(source), observedOutcome(0) {
  VYN_listOfDecisions* other = dynamic_cast<VYN_listOfDecisions*>(&source);
  // A list of decisions that is not ready also goes through Clone, which answers -567 for it, and
  // FinishCopy receives that code.
  if (other == nullptr || !other->IsReady()) {
    FinishCopy(Clone(source));
    return;
  }
  // The base copied binding, flags and indexing parents, or is not ready
  // when it could not.
  if (!IsReady()) return;
  int res = decisionMatrix = other->decisionMatrix;
  if (res != VYN_NO_ERROR) {
    FinishCopy(res);
    return;
  }
  observedOutcome = other->observedOutcome;
}

VYN_listOfDecisions::~VYN_listOfDecisions() { VYN_listOfDecisions::CleanUp(0); }

void VYN_listOfDecisions::CleanUp(int deep) {
  VYN_nodeValue::CleanUp(deep);
  if (deep != 0) decisionMatrix.CleanUp();
  observedOutcome = 0;
  CheckReadiness(0);
}

int VYN_listOfDecisions::operator=(VYN_nodeValue& source) { return Clone(source); }

int VYN_listOfDecisions::Clone(VYN_nodeValue& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&source == this) return VYN_NO_ERROR;
  CleanUp(1);
  int res = VYN_nodeValue::Clone(source);
  if (res != VYN_NO_ERROR) return res;
  int e = source.GetEvidence();

  if (source.GetType() == VYN_LISTOFDECISIONS) {
    VYN_Dmatrix* utilities = nullptr;
    if (source.GetValue(&utilities) == VYN_NO_ERROR && utilities != nullptr) {
      res = decisionMatrix = *utilities;
    }
  } else {
    // The rebuild drops the flags, so the index below is never a decision.
    res = ReCreateFromNetworkStructure();
  }
  if (res != VYN_NO_ERROR) return res;
  // HasFlag sees the flags that the base Clone copied; for other kinds of value, the rebuild has
  // already dropped them.
  if (e >= 0 && HasFlag(VYN_VALUE_EVIDENCE)) {
    // Set again through the network, which hears of the decision; a
    // decision it refuses is dropped, one it could not store for lack of
    // memory fails the copy.
    observedOutcome = e;
    res = SetEvidence(e);
    // On refusal, TakeDecision restores the copied flags, so the evidence flag is still up and is
    // cleared here, telling the network.
    if (res != VYN_NO_ERROR && HasFlag(VYN_VALUE_EVIDENCE)) ClearEvidence();
    if (res == VYN_OUT_OF_MEMORY) return res;
  } else if (e >= 0 && e < OwnOutcomeCount()) {
    SetValueFlag(VYN_VALUE_VALID);
    observedOutcome = e;
  } else {
    // A derived decision outside this node's alternatives does not hold.
    ClearValueFlag(VYN_VALUE_PROPAGATED_EVIDENCE);
  }
  CheckReadiness(1);
  CheckConsistency(1);
  return VYN_NO_ERROR;
}

int VYN_listOfDecisions::ReCreateFromNetworkStructure() { return ResetOutcomeVector(decisionMatrix); }

int VYN_listOfDecisions::GetType() const { return VYN_LISTOFDECISIONS; }

int VYN_listOfDecisions::SwapContents(VYN_nodeValue& other) {
  if (!SwapBase(other)) return VYN_WRONG_NODE_TYPE;
  auto& o = static_cast<VYN_listOfDecisions&>(other);
  decisionMatrix.SwapContents(o.decisionMatrix);
  std::swap(observedOutcome, o.observedOutcome);
  return VYN_NO_ERROR;
}

bool VYN_listOfDecisions::EvidenceStandsAsValue() const { return false; }

// Decisions

int VYN_listOfDecisions::GetEvidence() const {
  if (!IsObserved()) return VYN_OUT_OF_RANGE;
  return observedOutcome;
}

int VYN_listOfDecisions::SetEvidence(int alternative) {
  // Nothing changes until the checks that may allocate have passed; the
  // value is kept aside for the network's reaction.
  return VYN_Guarded(network, handle, "take a decision on", VYN_KEEP_VALUE, 0,
                     [&] { return TakeDecision(alternative); });
}

int VYN_listOfDecisions::TakeDecision(int alternative) {
  // Alternatives run from 0 to OwnOutcomeCount() - 1. With three alternatives, 3 or -1 is refused
  // before anything changes.
  if (alternative < 0 || alternative >= OwnOutcomeCount()) return VYN_RefuseOutcome(network, handle, alternative);
  // A decision may only confirm a derived one.
  if (HasFlag(VYN_VALUE_PROPAGATED_EVIDENCE) && alternative != observedOutcome) {
    // Without a network the conflict cannot be logged, and VYN_OUT_OF_RANGE alone is returned.
    return network != nullptr ? network->LogOutcomeConflict(handle, alternative) : VYN_OUT_OF_RANGE;
  }
  // What the network refuses leaves the value as it was.
  const int heldFlags = valueFlags;
  const std::uint64_t heldStamp = validStamp;
  const int heldOutcome = observedOutcome;
  observedOutcome = alternative;
  // The derived flag is lowered because a taken decision and a derived one never stand together;
  // past the check above, the two agree or there was none.
  SetValueFlag(VYN_VALUE_EVIDENCE | VYN_VALUE_VALID);
  ClearValueFlag(VYN_VALUE_PROPAGATED_EVIDENCE);
  // With no network there is nobody to refuse, so the decision holds.
  if (network == nullptr) return VYN_NO_ERROR;
  int res = network->RelevanceEvidenceSet(handle);
  if (res == VYN_NO_ERROR) return VYN_NO_ERROR;
  // Flags, stamp and index go back together, so a refused decision leaves no trace.
  valueFlags = heldFlags;
  validStamp = heldStamp;
  observedOutcome = heldOutcome;
  return res;
}

int VYN_listOfDecisions::ClearEvidence() {
  if (!HasFlag(VYN_VALUE_EVIDENCE)) return VYN_OUT_OF_RANGE;
  // Only the decision's flags drop; the index stays but no longer counts as a decision.
  ClearValueFlag(VYN_VALUE_EVIDENCE | VYN_VALUE_VALID);
  if (network != nullptr) network->RelevanceEvidenceCleared(handle);
  return VYN_NO_ERROR;
}

int VYN_listOfDecisions::SetPropagatedEvidence(int alternative) {
  // Refused when a decision is already set or derived, with the refusal logged through VYN_Refuse.
  if (IsObserved()) {
    return VYN_Refuse(
        network, VYN_OUT_OF_RANGE,
        "Propagated evidence on " + VYN_NodeRef(network, handle) + " is refused: the node is already observed");
  }
  if (alternative < 0 || alternative >= OwnOutcomeCount()) return VYN_RefuseOutcome(network, handle, alternative);
  observedOutcome = alternative;
  SetValueFlag(VYN_VALUE_VALID | VYN_VALUE_PROPAGATED_EVIDENCE);
  if (network != nullptr) network->RelevanceEvidencePropagated(handle);
  return VYN_NO_ERROR;
}

int VYN_listOfDecisions::ClearPropagatedEvidence() {
  if (!HasFlag(VYN_VALUE_PROPAGATED_EVIDENCE)) return VYN_OUT_OF_RANGE;
  ClearValueFlag(VYN_VALUE_VALID | VYN_VALUE_PROPAGATED_EVIDENCE);
  if (network != nullptr) network->RelevancePropagatedEvidenceCleared(handle);
  return VYN_NO_ERROR;
}

// Unlike SetEvidence, this touches neither the evidence flag nor the network, only validity and
// index.
int VYN_listOfDecisions::StoreEvidence(int alternative) {
  if (alternative < 0 || alternative >= OwnOutcomeCount()) return VYN_OUT_OF_RANGE;
  SetValueFlag(VYN_VALUE_VALID);
  observedOutcome = alternative;
  return VYN_NO_ERROR;
}

int VYN_listOfDecisions::CleanEvidence() {
  if (!IsObserved()) return VYN_OUT_OF_RANGE;
  // Only VYN_VALUE_VALID drops; the decision flags and the index stay.
  ClearValueFlag(VYN_VALUE_VALID);
  return VYN_NO_ERROR;
}

// Utilities

int VYN_listOfDecisions::GetValue(VYN_Dmatrix** out) {
  // The pointer reaches the live matrix owned by this value, so writes through it change the
  // utilities directly.
  if (out == nullptr) return VYN_OUT_OF_RANGE;
  *out = &decisionMatrix;
  return VYN_NO_ERROR;
}

int VYN_listOfDecisions::SetValue(const VYN_Dmatrix& matrix) { return decisionMatrix = matrix; }
