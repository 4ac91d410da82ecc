#ifndef VYN_DEFINITIONS_VALLISTOFDECISIONS_H
#define VYN_DEFINITIONS_VALLISTOFDECISIONS_H

#include "foundation/dmatrix.h"
#include "network/nodeval.h"

class VYN_network;

// The value of a decision node: the expected utility of every alternative
// (stored by the influence-diagram solvers, meaningful while VYN_VALUE_VALID
// is set; one dimension per indexing parent before the node's own) and the
// chosen alternative, which is the node's evidence. A decision set from
// outside (VYN_VALUE_EVIDENCE) may only confirm one the engine derived
// (VYN_VALUE_PROPAGATED_EVIDENCE); both are reported to the network. No soft
// evidence, no controlled values.
class VYN_listOfDecisions : public VYN_nodeValue {
 public:
  using VYN_nodeValue::GetEvidence;
  using VYN_nodeValue::SetEvidence;
  using VYN_nodeValue::SetPropagatedEvidence;
  using VYN_nodeValue::operator=;

  // With a node that has a definition: one expected utility per alternative.
  VYN_listOfDecisions(int handle, VYN_network* network);
  // A copy of a list of decisions is taken quietly (utilities, decision,
  // flags) without telling the network; any other value goes through Clone.
  explicit VYN_listOfDecisions(VYN_nodeValue& source);
  VYN_listOfDecisions(const VYN_listOfDecisions&) = delete;
  ~VYN_listOfDecisions() override;

  // With deep set also empties the utilities; the decision index becomes 0.
  void CleanUp(int deep = 0) override;
  // The same as Clone.
  int operator=(VYN_nodeValue& source) override;
  // Takes over another value: -567 for a source that is not ready. The
  // utilities of another list of decisions are copied and its set decision
  // set again through the network; from any other kind the utilities are
  // rebuilt and only the index of an observed outcome is kept (valid, but
  // not as a decision).
  int Clone(VYN_nodeValue& source) override;
  // Drops the decision quietly and sizes the utilities by the alternatives.
  int ReCreateFromNetworkStructure() override;
  int GetType() const override;
  // Exchanges everything but the binding with other (VYN_nodeValue::SwapContents).
  int SwapContents(VYN_nodeValue& other) override;

  // The decision (set or derived), else -2.
  int GetEvidence() const override;
  // Sets the decision: -2 for an alternative outside the node's or one that
  // contradicts a derived decision (nothing changes). An earlier decision is
  // cleared first through the network; when the network refuses the new one
  // it is withdrawn, the earlier one set again and the network's code
  // returned.
  int SetEvidence(int alternative) override;
  // -2 unless a decision is set.
  int ClearEvidence() override;
  // -2 unless a decision is derived.
  int ClearPropagatedEvidence() override;
  // -2 for an alternative outside the node's or a decision already there.
  int SetPropagatedEvidence(int alternative) override;
  // The utilities themselves (owned by this value).
  int GetValue(VYN_Dmatrix** out) override;
  // Copies the matrix, of any shape, without test.
  int SetValue(const VYN_Dmatrix& matrix) override;

  // Keeps the alternative and sets VYN_VALUE_VALID without telling anyone;
  // -2 outside the alternatives.
  int StoreEvidence(int alternative);
  // Clears only VYN_VALUE_VALID of a value with a decision; -2 without one.
  int CleanEvidence();

  int GetObservedOutcome() const { return observedOutcome; }

 protected:
  // Never: the expected utilities are computed also where a decision is
  // taken.
  bool EvidenceStandsAsValue() const override;

 private:
  // SetEvidence without its guard against running out of memory.
  int TakeDecision(int alternative);

  VYN_Dmatrix decisionMatrix;
  int observedOutcome;
};

#endif
