#ifndef VYN_DEFINITIONS_DEFLIST_H
#define VYN_DEFINITIONS_DEFLIST_H

#include "foundation/doublearray.h"
#include "foundation/idarray.h"
#include "network/nodedef.h"

#include <cstddef>
#include <string>

class VYN_intArray;
class VYN_network;
class VYN_stringArray;

// The definition of a decision node: an ordered list of choices (the node's
// outcomes, valid unique identifiers) and beside it a numeric value per
// choice. It keeps no table: the parents of a decision are the information
// known when it is taken, read from the network by the solvers. The values
// list is set only by the value operations and reordered with the names; it
// may hold fewer or more entries than there are choices.
//
// Ready when the names are ready; consistent when they are valid and unique.
// Parents of the kinds VYN_LIST, VYN_CPT, VYN_TRUTHTABLE, VYN_NOISY_MAX and
// VYN_NOISY_ADDER are accepted.
class VYN_list : public VYN_nodeDefinition {
 public:
  using VYN_nodeDefinition::GetDefinition;
  using VYN_nodeDefinition::SetDefinition;
  using VYN_nodeDefinition::operator=;

  // Two choices, "Choice0" and "Choice1", and no values.
  VYN_list(int handle, VYN_network* network);
  // A decision list is copied whole (choices and values) without telling the
  // network; any other source goes through Clone.
  explicit VYN_list(VYN_nodeDefinition& source);
  VYN_list(const VYN_list&) = delete;
  ~VYN_list() override;

  // With deep set frees names and values; the count becomes 0.
  void CleanUp(int deep = 0) override;
  void CheckReadiness(int deep = 0) override;
  void CheckConsistency(int deep = 0) override;

  int GetType() const override;
  const char* GetTypeName() const override;

  // -567 when not ready; -2 for a bad handle, a slot without a node or a kind
  // that is not accepted. Nothing is stored.
  int AddParent(int parent) override;
  // The parents' other news change nothing here; 0.
  int RemoveParent(int parent) override;
  int DaddyGetsBigger(int parent, int outcome) override;
  int DaddyGetsSmaller(int parent, int outcome) override;
  int DaddyChangedOrderOfOutcomes(int parent, const VYN_intArray& order) override;

  // The number of choices.
  int GetSize() const override;
  // The same as Clone.
  int operator=(VYN_nodeDefinition& source) override;
  int SwapContents(VYN_nodeDefinition& other) override;
  // At least two choices, then every parent is offered to AddParent; a
  // refused one keeps its arc and is logged ("Node [D] cannot take node [P]
  // as a parent"; quiet while a type change runs). Values untouched; 0.
  int ReCreateFromNetworkStructure() override;
  // Conversion from another kind (type change): -567 for a source that is
  // not ready, -2 for a kind that cannot be converted (this definition is
  // then left without choices and the network is not told). From a chance
  // kind the outcome names become the choices and the arcs from the node's
  // parents are removed. Success tells the network VYN_CHANGE_DEFINITION.
  int Clone(VYN_nodeDefinition& source) override;
  // Removes the arcs from parents whose kind is not discrete; 0.
  int CheckParentsStructure() override;

  // The outcome operations of the interface, forwarded to the Choice forms.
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

  // The values list and the names list themselves (owned here); -2 for null.
  int GetDefinition(VYN_doubleArray** out) override;
  int GetDefinition(VYN_stringArray** out) override;
  // The values become a copy of the numbers (item count, or size for an
  // array without items), without any test; 0.
  int SetDefinition(const VYN_doubleArray& numbers) override;
  // The names become a copy of texts (no identifier repair); -19 while the
  // node has children, -567 for texts that are not ready. A new count is
  // taken over as SetNumberOfChoices does (rebuild, cost table, diagnosis
  // extension, VYN_CHANGE_DEFINITION). The values stay.
  int SetDefinition(const VYN_stringArray& texts) override;

  // Choices
  // -19 while the node has children. Names "Choice0" ... for the larger of
  // count and 2, values dropped, a rebuild, then the node's cost table and
  // diagnosis extension are rebuilt and the network told
  // VYN_CHANGE_DEFINITION. Returns the rebuild's result.
  int SetNumberOfChoices(int count);
  // -19 while the node has children, -567 for a list that is not ready. The
  // names are repaired into valid unique identifiers; a list beyond repair
  // gives SetNumberOfChoices(its count).
  int SetNumberOfChoices(const VYN_stringArray& ids);
  // A name that is invalid or taken is replaced by a free "Choice<n>".
  // -567 when not ready; InsertChoice: -2 for an index outside [0, count].
  int AddChoice(const char* name);
  int InsertChoice(int index, const char* name);
  // -567 when not ready; -2 for an index outside the choices or fewer than
  // three choices.
  int RemoveChoice(int index);
  // -567 when not ready; -2 for a bad index or a name invalid or taken. The
  // value is not touched.
  int RenameChoice(int index, const char* name);
  // As RenameChoice without the readiness test; on success, and when ready,
  // the choice's value becomes the numeric form of the new name.
  int iRenameChoice(int index, const char* name);
  // The first names of ids, each made a valid free identifier. -567 when
  // this definition or ids is not ready; -2 when ids has fewer names than
  // there are choices.
  int RenameChoices(const VYN_stringArray& ids);
  // order lists, for each new position, the old choice moved there; -2
  // unless it is a permutation of the choices. The values follow when the
  // list has one per choice.
  int ChangeOrderOfChoices(const VYN_intArray& order);
  // Writes "Choice<n>" with the first n from the count upwards that no
  // choice uses; -2 for a null buffer or one too small (then "").
  int CreateUniqueChoiceName(char* buffer, std::size_t size) const;

  // Values of the choices
  // -567 when not ready; -2 when values has fewer items than there are
  // choices; the values become a copy.
  int ChangeChoicesValues(const VYN_doubleArray& values);
  // -567 when not ready; -2 outside [0, count). A values list too short for
  // the index is first extended with 0.0.
  int ChangeChoiceValue(int index, double value);
  // -567 when not ready; -2 when the index lies outside the values list or
  // the choices. The value becomes the numeric form of the choice's name:
  // the decimal number at its start (read as in the C locale), else the index.
  int NumerizeChoice(int index);
  // The decimal number at the start of text, whatever the process locale:
  // 0 and the number, or -2 and 0.0 when nothing is read (or text is null).
  static int StringToDouble(const char* text, double& value);

  const VYN_doubleArray& Values() const { return values; }

 private:
  int Rebuild();
  // The steps after a new choice list: rebuild, the node's cost table and
  // diagnosis extension, the network's news.
  int NewChoiceList();
  std::string UniqueChoiceName() const;
  // The numeric form of the name of a choice.
  double NumericForm(int index) const;
  // Sets value index, extending the list with 0.0 up to it.
  int StoreValue(int index, double value);
  // Replaces the names by a repaired copy of ids and sets the count.
  int TakeNames(const VYN_idArray* ids);

  int numberOfChoices;
  VYN_idArray names;
  VYN_doubleArray values;
 protected:
  // Clone's taking over of source, which Clone runs under the memory guard.
  int TakeOver(VYN_nodeDefinition& source);
};

#endif
