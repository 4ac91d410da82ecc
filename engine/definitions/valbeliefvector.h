#ifndef VYN_DEFINITIONS_VALBELIEFVECTOR_H
#define VYN_DEFINITIONS_VALBELIEFVECTOR_H

#include "foundation/dmatrix.h"
#include "network/network.h"
#include "network/nodeval.h"

#include <cstdint>
#include <memory>
#include <vector>

class VYN_network;

// The value of a discrete node that carries probabilities: its beliefs
// (entry i is the probability of outcome i, meaningful while VYN_VALUE_VALID
// is set) and its observation: hard evidence, propagated evidence, soft
// evidence (one likelihood per outcome, kept normalised) or a controlled
// value. Every change of the observation is reported to the network.
// Evidence and propagated evidence never stand together; storing either drops
// soft evidence; VYN_VALUE_CONTROLLED comes only with VYN_VALUE_EVIDENCE.
class VYN_beliefVector : public VYN_nodeValue {
 public:
  using VYN_nodeValue::GetEvidence;
  using VYN_nodeValue::SetEvidence;
  using VYN_nodeValue::SetPropagatedEvidence;
  using VYN_nodeValue::operator=;

  // With a node that has a definition: one belief per outcome, all 0.
  VYN_beliefVector(int handle, VYN_network* network);
  // A copy of a belief vector is taken quietly (beliefs, observation, flags),
  // without telling the network; any other value goes through Clone.
  explicit VYN_beliefVector(VYN_nodeValue& source);
  VYN_beliefVector(VYN_beliefVector& source)
      : VYN_beliefVector(static_cast<VYN_nodeValue&>(source)) {}
  ~VYN_beliefVector() override;

  // With deep set also empties the beliefs; drops the observation and the
  // soft evidence.
  void CleanUp(int deep = 0) override;
  // The same as Clone.
  int operator=(VYN_nodeValue& source) override;
  int operator=(VYN_beliefVector& source) { return Clone(source); }
  // Takes over another value (also of another kind on a type change),
  // setting its evidence again through the network; -567 for a source that
  // is not ready.
  int Clone(VYN_nodeValue& source) override;
  // Drops the observation quietly and sizes the beliefs by the outcomes; 0.
  int ReCreateFromNetworkStructure() override;
  int GetType() const override;
  // Exchanges everything but the binding with other (VYN_nodeValue::SwapContents).
  int SwapContents(VYN_nodeValue& other) override;

  // The observed outcome under evidence or propagated evidence, else -2.
  int GetEvidence() const override;
  // Hard evidence. -2 for an outcome outside the node's outcomes, and -2
  // with "Outcome [o] of node [N] conflicts with the evidence already
  // entered" for one that contradicts propagated evidence (nothing changes;
  // also when the propagated evidence appears once earlier hard evidence of
  // the node is cleared: that evidence is set again). Earlier hard evidence
  // is cleared first through the network; when the network refuses the new
  // evidence (-2 impossible or in conflict with soft evidence elsewhere, -26
  // conflicting) it is withdrawn, the earlier evidence or the node's soft
  // evidence, which the hard evidence replaces, is set again and the
  // network's code returned.
  int SetEvidence(int outcome) override;
  // Clears hard evidence (and a control on it), else soft evidence, telling
  // the network; -2 when there is neither. Propagated evidence stays.
  int ClearEvidence() override;
  int ClearPropagatedEvidence() override;
  // -2 for an outcome outside the outcomes or a node already observed.
  int SetPropagatedEvidence(int outcome) override;
  int GetSoftEvidence(std::vector<double>& out) const override;
  // One non-negative weight per outcome with a positive finite sum, else -2
  // and nothing changes. Clears hard evidence first, stores the weights
  // scaled to sum 1 and returns the network's answer. Propagated evidence
  // stays, the soft evidence beside it. When the evidence already entered
  // rules out every outcome of positive weight as it would rule out hard
  // evidence there (the outcome that propagated evidence forces given no
  // weight, also once hard evidence is cleared; outcomes impossible under
  // the table or through what they would force elsewhere): -2 with "Soft
  // evidence on node [N] conflicts with the evidence already entered", and
  // nothing changes.
  int SetSoftEvidence(const std::vector<double>& weights) override;
  // The beliefs themselves (owned by this value).
  int GetValue(VYN_Dmatrix** out) override;
  // Copies the matrix, of any shape, without test.
  int SetValue(const VYN_Dmatrix& matrix) override;

  // Frees the soft evidence; the network hears of it when there was some.
  // 0.
  int ClearSoftEvidence();
  // Puts the one-hot beliefs of an outcome in place and sets VYN_VALUE_VALID;
  // -2 for an outcome outside the outcomes. Rebuilds the beliefs (dropping
  // the observation) when they are not one dimension of the outcome count.
  int StoreEvidence(int outcome);
  // False when a descendant holds evidence or propagated evidence that is not
  // controlled.
  bool IsControllable();
  // An intervention at the outcome: -2 for an outcome outside the outcomes
  // or a node that is not controllable (nothing changes); SetEvidence's code
  // when that refuses. Beliefs of the other unobserved nodes lose
  // VYN_VALUE_VALID and their propagated evidence. Returns the network's
  // answer.
  int ControlValue(int outcome);
  // Clears a controlled value with its evidence; the network's answer.
  int ClearControlledValue();

  int GetObservedOutcome() const { return observedOutcome; }

 protected:
  // Observed outside the plate, with the beliefs the one-hot vector of the
  // observed outcome over the node's present outcomes.
  bool EvidenceStandsAsValue() const override;

 private:
  // IsControllable as a status: 0, -2 for an observed descendant, -42 when
  // the descendants cannot be listed.
  int Controllable();
  // Copies beliefs, observation and soft evidence of another belief vector.
  int CopyQuietly(VYN_beliefVector& source);
  // The refusal of evidence on an outcome that propagated evidence leaves
  // no room for, logged by the network; -2.
  int RefuseConflict(int outcome) const;
  // Frees the soft evidence without telling anyone.
  void DropSoftEvidence();
  // The evidence calls without their guard against running out of memory;
  // with control the evidence is a controlled value (an intervention).
  int EnterEvidence(int outcome, bool control);
  int EnterSoftEvidence(const std::vector<double>& weights);
  int Control(int outcome);
  // What the value held before an evidence call: its flags, observed
  // outcome, soft evidence (moved out of the value) and valid beliefs
  // (copied, rows per slice of a plate node too).
  struct Held {
    int flags = 0;
    std::uint64_t stamp = 0;
    int outcome = 0;
    std::unique_ptr<std::vector<double>> soft;
    bool beliefsHeld = false;
    VYN_Dmatrix beliefs;
  };
  // Takes the soft evidence out of the value with the rest (the value then
  // has none). std::bad_alloc when the beliefs cannot be copied (nothing
  // changed).
  void Hold(Held& held);
  // Puts back what the value held before an evidence call that the network
  // refused, without telling the network (which changed nothing else),
  // the beliefs and their validity included. Where the beliefs no longer
  // have their old size and unless beliefsKept, the call overwrote the
  // beliefs of an unobserved value: they are no longer valid.
  void PutBack(Held& held, bool beliefsKept);

  VYN_Dmatrix beliefMatrix;
  int observedOutcome;
  std::unique_ptr<std::vector<double>> softEvidenceVector;
};

#endif
