#ifndef VYN_EQUATIONS_DEFDCHILDHPARENT_H
#define VYN_EQUATIONS_DEFDCHILDHPARENT_H

#include "equations/defhybrid.h"
#include "foundation/idarray.h"

#include <cstddef>

class VYN_network;

// The definition of a discrete node with continuous parents (and discrete
// children of continuous parents as discrete parents): named states beside
// the elements, which are vector or softmax elements over those states once
// the creator installs them (a new definition holds the default equation
// element). The outcome slots are its state slots. State edits reach every
// element: vector and softmax elements follow them; any other element
// becomes a uniform vector element over the new states. Its value is a belief
// vector. Ready when its names are and number the states. A refused state
// edit is logged, naming the node.
class VYN_defDchildHparent : public VYN_defHybrid {
 public:
  using VYN_defHybrid::operator=;

  // The states "state0" and "state1".
  VYN_defDchildHparent(int handle, VYN_network* network);
  // A copy of a source of this kind (Clone, without telling the network).
  explicit VYN_defDchildHparent(VYN_nodeDefinition& source);

  int GetType() const override;
  const char* GetTypeName() const override;
  void CheckReadiness(int deep = 0) override;
  void CheckConsistency(int deep = 0) override;
  // -567 for a source that is not ready, 0 for this object, -2 for a source
  // of another kind; otherwise names, states and elements are copied,
  // readiness and consistency re-checked and the network's relevance told;
  // 0.
  int Clone(VYN_nodeDefinition& source) override;
  // Exchanges everything but the binding with other
  // (VYN_nodeDefinition::SwapContents).
  int SwapContents(VYN_nodeDefinition& other) override;

  int GetNumberOfStates() const override;
  // -2 unless name is a valid identifier no other state has.
  int RenameState(int i, const char* name) override;
  // -2 for fewer names than states; otherwise each state takes its name,
  // made valid and unique where needed; 0.
  int RenameStates(const VYN_stringArray& names) override;
  // A name that is invalid or taken gives way to a generated "State<n>".
  // The children and the node's other records follow (their first failure
  // is returned).
  int AddState(const char* name) override;
  int InsertState(int i, const char* name) override;
  // -567 when not ready; -2 for a bad index and when two states or fewer
  // are left.
  int RemoveState(int i) override;
  // -2 unless order is a permutation of the states.
  int ChangeOrderOfStates(const VYN_intArray& order) override;
  // A new state list ("State0", "State1"... or the given names, made valid
  // and unique, else generated ones): -19 while the node has children (their
  // matrices index these states), -2 for no state, -567 for names not
  // ready. The elements keep their places and take the new state count; the
  // cost table and the diagnosis extension are rebuilt.
  int SetNumberOfStates(int n) override;
  int SetNumberOfStates(const VYN_stringArray& names) override;
  int CreateUniqueStateName(char* out, std::size_t size) const override;

  // The outcome slots: the state slots of the same meaning.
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

 private:
  // Clone without telling the network (the copy constructor's path).
  int CopyFrom(VYN_nodeDefinition& source);
  // Logs that a new state list needs a state (given were given); -2.
  int RefuseNoStates(int given) const;
  // Takes fresh as the state list and rebuilds what depends on it.
  int NewStateList(VYN_idArray& fresh);
  // Applies a state edit to every element (see the class comment); count
  // is the number of states after it.
  template <class Edit>
  int EditStates(int count, Edit edit);

  int numStates;
  VYN_idArray names;
 protected:
  // Clone's taking over of source, which Clone runs under the memory guard.
  int TakeOver(VYN_nodeDefinition& source);
};

#endif
