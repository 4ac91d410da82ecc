#ifndef VYN_DEFINITIONS_DEFTRUTHTABLE_H
#define VYN_DEFINITIONS_DEFTRUTHTABLE_H

#include "definitions/defcpt.h"

class VYN_Dmatrix;
class VYN_intArray;
class VYN_network;
class VYN_nodeDefinition;
class VYN_stringArray;

// The definition of a discrete deterministic node: a CPT whose every column
// (one configuration of the parents) holds 1.0 at one outcome, the resulting
// state, and 0.0 elsewhere. Table layout, outcomes and parent rules are the
// CPT's; columns are counted in table order (last parent fastest), so column
// c holds the entries c * outcomes ... c * outcomes + outcomes - 1.
//
// Consistent when every entry is exactly 0.0 or 1.0 and the CPT's rule holds.
class VYN_truthTable : public VYN_cpt {
 public:
  using VYN_cpt::GetDefinition;
  using VYN_cpt::SetDefinition;
  using VYN_cpt::operator=;

  // A CPT whose columns all point at the first outcome.
  VYN_truthTable(int handle, VYN_network* network);
  // The CPT's conversion (no columns made deterministic); used to copy a
  // truth table.
  explicit VYN_truthTable(VYN_nodeDefinition& source);
  VYN_truthTable(const VYN_truthTable&) = delete;
  ~VYN_truthTable() override;

  // Entries other than 0.0 and 1.0 make it inconsistent at once; otherwise
  // the CPT's rule.
  void CheckConsistency(int deep = 0) override;

  int GetType() const override;
  const char* GetTypeName() const override;

  // The CPT's reaction, but the new columns are made deterministic instead
  // of uniform, so they point at the last outcome.
  int DaddyGetsBigger(int parent, int outcome) override;
  // The CPT's rebuild (at least two outcomes, the accepted parents), then
  // every column points at the first outcome, as in a new truth table.
  int ReCreateFromNetworkStructure() override;
  // The CPT's conversion, then every column keeps only its last maximum. The
  // CPT's result is returned.
  int Clone(VYN_nodeDefinition& source) override;
  // The same as the list forms of SetResultingStates.
  int SetDefinition(const VYN_intArray& states) override;
  int SetDefinition(const VYN_stringArray& names) override;

  // Resulting states (-2 for a definition without outcomes)
  // Appends, per column, the first outcome whose entry is exactly 1.0 (0 for
  // a column without one). Readiness is not tested.
  int GetResultingStates(VYN_intArray& states) const;
  // The same as outcome names; -567 when names is not ready.
  int GetResultingStates(VYN_stringArray& names) const;
  // coordinates: one per parent, then one for the own outcome (in range, its
  // value does not matter). -2 for a wrong count of coordinates or one out of
  // range, or a column without resulting state; else that state. The
  // caller's own-outcome coordinate is set to 0.
  int GetResultingState(VYN_intArray& coordinates) const;
  // The own-outcome coordinate names the new resulting state of the column.
  // -567 when not ready, -2 for bad coordinates (as above); then the caller's
  // own-outcome coordinate is set to 0. Tells the network
  // VYN_CHANGE_PARAMETERS.
  int SetResultingState(VYN_intArray& coordinates);
  // SetResultingState; the value is ignored.
  int SetProbability(VYN_intArray& coordinates, double value);
  // One outcome index per column (states must hold that many). -2 for a null
  // list, an index outside the outcomes or a definition without outcomes,
  // before anything changes. Tells the network VYN_CHANGE_PARAMETERS.
  int SetResultingStates(const int* states);
  // -4 unless the number of columns equals the list's size or its item
  // count; then the form above.
  int SetResultingStates(const VYN_intArray& states);
  // Each name is looked up among the outcomes (an unknown name counts as
  // outcome 0); then the -4 rule and the form above.
  int SetResultingStates(const VYN_stringArray& names);
  // Every column keeps only its last maximum. -567 when not ready. A table
  // that changed tells the network VYN_CHANGE_PARAMETERS.
  int MakeConsistent();
  // Whether every column holds 1.0 at one outcome and 0.0 at the others, so
  // that its resulting states give the whole table back; true for a table
  // without columns or without outcomes.
  bool IsDeterministic() const;

  // Resulting states of the node's tables per temporal order
  // -51 unless the node is a plate node; -2 when there is no table for that
  // order; then as the forms above (the list form with its -4 rule).
  int SetTemporalResultingStates(int order, const int* states);
  int SetTemporalResultingStates(int order, const VYN_intArray& states);
  int GetTemporalResultingStates(int order, VYN_intArray& states) const;

 private:
  // Every column gets the resulting state 0.
  void PointAtFirstOutcome();
  // The per-order table, after the plate test (-51) and the look-up (-2).
  int TemporalTable(int order, VYN_Dmatrix** out) const;
  // The refusals of the setters, logged: a state list of another length
  // than the columns, and (0 when none) a state outside the run of outcomes
  // of target's columns.
  int RefuseStateCount(int columns, int given) const;
  int CheckStates(const VYN_Dmatrix& target, int run, const int* states) const;
 protected:
  // Clone's taking over of source, which Clone runs under the memory guard.
  int TakeOver(VYN_nodeDefinition& source);
  // ReCreateFromNetworkStructure's rebuilding, which it runs under the
  // memory guard.
  int TakeStructure();
};

#endif
