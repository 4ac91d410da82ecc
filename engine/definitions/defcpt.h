#ifndef VYN_DEFINITIONS_DEFCPT_H
#define VYN_DEFINITIONS_DEFCPT_H

#include "foundation/dmatrix.h"
#include "foundation/idarray.h"
#include "network/nodedef.h"

#include <cstddef>
#include <string>

class VYN_doubleArray;
class VYN_intArray;
class VYN_network;
class VYN_stringArray;

// The definition of a discrete chance node: for every configuration of the
// node's parents a distribution over the node's outcomes. Owns the outcome
// names and the table; keeps the table in step with the parents' news.
//
// Table layout: one dimension per parent in parent-list order, of that
// parent's outcome count, then the node's own outcomes last. Row-major, so
// the own outcome varies fastest and the entry for parent outcomes
// (p0, ..., pk-1) and own outcome o is data[p0*preProd[0] + ... + o]. A run of
// the last dimension (a column) is one distribution; a node without parents
// has a one-dimensional table. Parents of the kinds VYN_LIST, VYN_CPT,
// VYN_TRUTHTABLE, VYN_NOISY_MAX and VYN_NOISY_ADDER are accepted; the
// dimension of a parent is its position in the parent list.
//
// Ready when the names are ready and the outcome count equals their count
// (an emptied definition is ready). Consistent when the names are valid and
// unique, no entry is below 0 or not a number (an entry in
// [-VYN_TABLE_NOISE, 0) counts as 0) and every column sums to a value in
// [0.999995, 1.000005].
class VYN_cpt : public VYN_nodeDefinition {
 public:
  using VYN_nodeDefinition::GetDefinition;
  using VYN_nodeDefinition::SetDefinition;
  using VYN_nodeDefinition::operator=;

  // Outcomes "State0" and "State1" and a uniform table over the accepted
  // parents.
  VYN_cpt(int handle, VYN_network* network);
  // A CPT source (a truth table too) is copied as it is (names, table),
  // telling nobody; any other source goes through Clone.
  explicit VYN_cpt(VYN_nodeDefinition& source);
  VYN_cpt(VYN_cpt& source) : VYN_cpt(static_cast<VYN_nodeDefinition&>(source)) {}
  ~VYN_cpt() override;

  // With deep set frees names and table; the outcome count becomes 0.
  void CleanUp(int deep = 0) override;
  // With deep set the names re-check themselves first.
  void CheckReadiness(int deep = 0) override;
  void CheckConsistency(int deep = 0) override;

  int GetType() const override;
  const char* GetTypeName() const override;

  // Parent reactions; all answer -567 when not ready. AddParent refuses with
  // -2 a parent of another kind (TakesGateParent excepted), without a node
  // or without outcomes.
  // RemoveParent drops the parent's dimension keeping its first outcome's
  // slice, AbsorbEvidenceFromParent keeps the slice of the observed outcome
  // (-2 unless the parent is observed). MarginalizeParent sums the dimension
  // out weighted by the parent's prior: -2 unless the parent is an
  // unobserved root node of a kind other than VYN_LIST.
  int AddParent(int parent) override;
  int RemoveParent(int parent) override;
  int AbsorbEvidenceFromParent(int parent) override;
  int MarginalizeParent(int parent) override;
  // New columns for a parent's new outcome are uniform; a removed outcome
  // takes its columns along.
  int DaddyGetsBigger(int parent, int outcome) override;
  int DaddyGetsSmaller(int parent, int outcome) override;
  int DaddyChangedOrderOfOutcomes(int parent, const VYN_intArray& order) override;
  // The own dimension stays last.
  int OrderOfParentsGetsChanged(const VYN_intArray& order) override;

  int GetSize() const override;
  // The same as Clone.
  int operator=(VYN_nodeDefinition& source) override;
  int SwapContents(VYN_nodeDefinition& other) override;
  int operator=(VYN_cpt& source) { return AssignAside(source); }
  // At least two outcomes, a uniform table, then AddParent for each parent.
  // A refused parent loses its arc (RemoveRefusedParent), so the table keeps
  // one dimension per parent; 0.
  int ReCreateFromNetworkStructure() override;
  // Conversion from a definition of another kind (type change): -567 for a
  // source that is not ready; -2 for a kind that cannot be converted (this
  // definition is then left without outcomes and with an empty table).
  // Success tells the network VYN_CHANGE_DEFINITION.
  int Clone(VYN_nodeDefinition& source) override;
  // Removes the arcs from parents whose kind the table cannot take; 0.
  int CheckParentsStructure() override;

  // The outcome operations of the interface, forwarded to the State forms.
  int AddOutcome(const char* id) override;
  int InsertOutcome(int position, const char* id) override;
  int RemoveOutcome(int position) override;
  int GetNumberOfOutcomes() const override;
  int RenameOutcome(int position, const char* id) override;
  int RenameOutcomes(const VYN_stringArray& ids) override;
  VYN_idArray* GetOutcomesNames() override;
  int SetNumberOfOutcomes(int n) override;
  int SetNumberOfOutcomes(const VYN_stringArray& ids) override;
  int ChangeOrderOfOutcomes(const VYN_intArray& order) override;

  // The table itself and its data (owned by this definition); -2 for null.
  int GetDefinition(VYN_Dmatrix** out) override;
  int GetDefinition(VYN_doubleArray** out) override;
  // Replace the numbers without test or notification; the network only notes
  // a column that is not a distribution (NoteTableNumbers). -2 unless the
  // length (item count, or size for an array without items) equals the
  // table size, or the matrix has the table's shape.
  int SetDefinition(const VYN_doubleArray& numbers) override;
  int SetDefinition(const VYN_Dmatrix& newTable) override;
  // Copies the table into target, which must be a VYN_cpt or derived from it.
  int DoCopyParameters(VYN_nodeDefinition& target) const override;

  // Outcomes
  // -19 while the node has children, -2 for a count below 1. Names "State0"
  // ... (a count of 1 ends with two), a rebuild, then the node's cost table
  // and diagnosis extension are rebuilt and the network told
  // VYN_CHANGE_DEFINITION. Returns the rebuild's result.
  int SetNumberOfStates(int count);
  // -19 while the node has children, -567 for a list that is not ready. The
  // names are repaired into valid unique identifiers; a list that cannot be
  // repaired gives SetNumberOfStates(its count).
  int SetNumberOfStates(const VYN_stringArray& ids);
  // A name that is invalid or taken is replaced by a free "State<n>". The
  // new outcome has probability 0 in every column. -567 when not ready;
  // InsertState: -2 for an index outside [0, count].
  int AddState(const char* name);
  int InsertState(int index, const char* name);
  // -567 when not ready; -2 for an index outside the outcomes or fewer than
  // three outcomes. Columns are not renormalised.
  int RemoveState(int index);
  // -567 when not ready; -2 for a bad index or a name that is invalid or taken.
  int RenameState(int index, const char* name);
  // The first names of ids, each made a valid free identifier. -567 when this
  // definition or ids is not ready; -2 when ids has fewer names than outcomes.
  int RenameStates(const VYN_stringArray& ids);
  // order lists, for each new position, the old outcome moved there; -2
  // unless it is a permutation of the outcomes.
  int ChangeOrderOfStates(const VYN_intArray& order);
  // Writes "State<n>" with the first n from the outcome count upwards that no
  // outcome uses; -2 for a null buffer or one too small (then "" when size
  // allows).
  int CreateUniqueStateName(char* buffer, std::size_t size) const;

  // Probabilities
  // -567 when not ready; -2 when the length differs from the table size.
  // Re-checks readiness and consistency and tells the network
  // VYN_CHANGE_PARAMETERS; the numbers themselves are not tested.
  int SetProbabilities(const VYN_doubleArray& values);
  // coordinates: one per dimension, own outcome last. -567 when not ready;
  // -2 for a wrong count of coordinates or one outside its dimension, and in
  // SetProbability for a value outside [0, 1]. SetProbability tells nobody.
  int GetProbability(const VYN_intArray& coordinates, double& value) const;
  int SetProbability(const VYN_intArray& coordinates, double value);
  // Odometer steps through the table.
  int PrevCoordinates(VYN_intArray& coordinates) const;
  int NextCoordinates(VYN_intArray& coordinates) const;

  // Tables of a dynamic network per temporal order
  // -51 unless the node is a plate node; -2 when there is no table for that
  // order; -4 when the length or shape differs from it.
  int SetTemporalProbabilities(int order, const VYN_doubleArray& values);
  int SetTemporalProbabilities(int order, const VYN_Dmatrix& newTable);
  // The table of the node's definition for that order, or null.
  VYN_Dmatrix* GetTemporalProbabilities(int order) const;

  const VYN_Dmatrix& Table() const { return table; }

 protected:
  // The own dimension's index; -1 for an empty table.
  int OwnDimension() const { return table.GetNumberOfDimensions() - 1; }
  // The dimension of a listed parent, or -2 when it has none.
  bool TableConsistent() const;
  std::string UniqueStateName() const;
  // Replaces the names by a repaired copy of ids (generated names when the
  // repair fails) and sets the count.
  int TakeNames(const VYN_idArray* ids);

  int numberOfOutcomes;
  VYN_idArray names;
  VYN_Dmatrix table;

 private:
  int Rebuild();
  // Whether a parent of this kind, refused by every table, is taken all the
  // same: a CAST or DeMorgan gate under a temporary node of the engine's own
  // (identifier beginning with "@"), the likelihood node that stands for
  // the gate's soft evidence during an update. Its two outcomes index the
  // table as any parent's do.
  bool TakesGateParent(int type) const;
  // The steps after a new outcome list: rebuild, the node's cost table and
  // diagnosis extension, the network's news.
  int NewOutcomeList();
  int ConvertFromUtilities(VYN_nodeDefinition& source);
  // Has the network note the new numbers' columns (NoteTableNumbers); res.
  int NoteColumns(int res);
 protected:
  // Clone's taking over of source, which Clone runs under the memory guard.
  int TakeOver(VYN_nodeDefinition& source);
};

#endif
