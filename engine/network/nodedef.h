#ifndef VYN_NETWORK_NODEDEF_H
#define VYN_NETWORK_NODEDEF_H

#include "foundation/vynobject.h"

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>

class VYN_network;
class VYN_intArray;
class VYN_doubleArray;
class VYN_stringArray;
class VYN_idArray;
class VYN_Dmatrix;

// Definition type ids (GetType of a definition). Each id is a set of the type
// bits below; code tests bits as well as whole ids.
constexpr int VYN_NO_DEFINITION = 0;
constexpr int VYN_EQUATION = 4;
constexpr int VYN_TABLE = 8;
constexpr int VYN_LIST = 17;
constexpr int VYN_CPT = 18;
constexpr int VYN_TRUTHTABLE = 20;
constexpr int VYN_CAST = 50;
constexpr int VYN_DEMORGAN = 82;
constexpr int VYN_NOISY_MAX = 146;
constexpr int VYN_NOISY_ADDER = 274;
constexpr int VYN_MAU = 520;
constexpr int VYN_EQUATION_SCC = 1028;
constexpr int VYN_DCHILDHPARENT = 2064;
constexpr int VYN_DISTRIBUTION = 4098;
constexpr int VYN_HEQUATION = 4100;

// Definition type bits. The bits 0x20 to 0x800 only tell kinds apart.
constexpr int VYN_TYPE_DECISION = 0x1;
constexpr int VYN_TYPE_CHANCE = 0x2;
constexpr int VYN_TYPE_DETERMINISTIC = 0x4;
constexpr int VYN_TYPE_UTILITY = 0x8;
constexpr int VYN_TYPE_DISCRETE = 0x10;  // every node with outcomes
constexpr int VYN_TYPE_CONTINUOUS = 0x1000;

// Every distribution of a consistent probability table (a run of the node's
// outcomes under one configuration of its parents, or one row of a canonical
// model's weights) sums to a value in [VYN_SUM_LOW, VYN_SUM_HIGH].
constexpr double VYN_SUM_LOW = 0.999995;
constexpr double VYN_SUM_HIGH = 1.000005;

// Tools that save tables as floats leave entries such as -1.1920929E-7 in
// distributions that sum to 1: an entry at most this far below 0 counts as
// 0, for the consistency of a table as for the algorithms.
constexpr double VYN_TABLE_NOISE = 1e-6;
inline bool VYN_IsTableNoise(double x) { return x >= -VYN_TABLE_NOISE && x < 0.0; }

// Abstract base of every node definition: how a node depends on its parents.
// It keeps the node's network and handle (not owned). The network tells it
// about parent changes through the virtual interface; every operation that a
// kind does not implement answers VYN_WRONG_NODE_TYPE (-51), and the setters
// among them (outcome edits, SetDefinition) log so. A setter that refuses its
// argument logs why, naming the node. Ready exactly when the network is set
// and the handle names an occupied slot of it. A definition that cannot be
// made whole for lack of memory (a copy of a ready source, a new one of a
// node in its network) is left not ready, which the node factories refuse
// with -42. The assignment and the outcome edits of the kinds that can
// exchange contents (SwapContents) answer -42 (logged) with the network as
// it was when memory runs out, the network's relevance reaction included.
class VYN_nodeDefinition : public VYN_object {
 public:
  VYN_nodeDefinition(int handle, VYN_network* network);
  // Takes over the binding of a ready source that is not this object;
  // otherwise unbound (no network, handle -1).
  VYN_nodeDefinition(VYN_nodeDefinition& source);
  ~VYN_nodeDefinition() override;

  // Ready when the network is set and the handle names an occupied slot.
  void CheckReadiness(int deep = 0) override;

  virtual int GetType() const = 0;
  virtual const char* GetTypeName() const = 0;

  // Parent reactions. The network calls AddParent after entering the parent
  // in the node's parent list (a non-zero result undoes the arc) and
  // RemoveParent, AbsorbEvidenceFromParent and MarginalizeParent before the
  // arc leaves the lists.
  virtual int AddParent(int parent);
  virtual int RemoveParent(int parent);
  // Whether RemoveParent of a parent just added gives back exactly what the
  // definition held before AddParent, so that the network need not keep a
  // copy aside to undo an arc; false in the base.
  virtual bool RemoveUndoesAddParent() const;
  // All parents at once, before any arc leaves the lists: the definition
  // ends as RemoveParent of each parent from the first, the arc going after
  // each, would leave it; 0. VYN_WRONG_NODE_TYPE (the base) for a kind that
  // cannot, which is then told of each parent by RemoveParent.
  virtual int RemoveAllParents();
  virtual int AbsorbEvidenceFromParent(int parent);
  virtual int MarginalizeParent(int parent);
  // The parent gained an outcome at, or lost the outcome at, `outcome`.
  virtual int DaddyGetsBigger(int parent, int outcome);
  virtual int DaddyGetsSmaller(int parent, int outcome);
  // order lists, for each new position, the old position moved there.
  virtual int DaddyChangedOrderOfOutcomes(int parent, const VYN_intArray& order);
  virtual int OrderOfParentsGetsChanged(const VYN_intArray& order);
  // A parent is about to change its identifier; the base ignores it.
  virtual void ParentIdChanged(int parent, const char* oldId, const char* newId);

  // Brackets an in-place edit of the numbers. AfterDirectChange passes
  // VYN_DIRECT_CHANGE on to the network's relevance; any other code is ignored.
  virtual int BeforeDirectChange(int code);
  virtual int AfterDirectChange(int code);

  virtual int GetSize() const;
  // Copy from a definition of the same class. A subclass that does not
  // override it keeps it visible with `using VYN_nodeDefinition::operator=;`
  // (its implicit copy assignment would hide it).
  virtual int operator=(VYN_nodeDefinition& source);
  virtual int ReCreateFromNetworkStructure();
  // Takes over another definition, also one of another class (type change).
  // The base: -567 for a source that is not ready; otherwise takes over its
  // network and handle (nothing when source is this object); 0.
  virtual int Clone(VYN_nodeDefinition& source);
  virtual int CheckParentsStructure();
  // Exchanges everything but the binding (network and handle), readiness
  // included, with other, a definition of the same class, without
  // allocating: a change made on a copy is taken over, or a kept copy given
  // back, and pointers to this definition stay good. 0; -51 (nothing
  // exchanged) for another class and for a kind that cannot (the base).
  // With this definition itself it changes nothing and tells whether the
  // kind can.
  virtual int SwapContents(VYN_nodeDefinition& other);
  // Whether the definition's parts are objects of their own that callers
  // may hold (hybrid elements, MAU and equation expressions): such a kind
  // is changed in place, and a copy of it goes back (SwapContents) only
  // after a call that failed for memory, the parts then being copies. False
  // in the base.
  virtual bool KeepsObjects() const;
  // A whole copy of this definition into out, bound as this one is, that
  // tells the network nothing of its changes: a change is made on it and
  // then taken over with SwapContents. 0; -42 when memory runs out (logged);
  // -51 for a kind without copy form or whose copy cannot exchange contents
  // with this definition (out is then empty), and for a kind that
  // KeepsObjects unless objectsToo (a copy kept to go back after a failure).
  int CopyAside(std::unique_ptr<VYN_nodeDefinition>& out, bool objectsToo = false);

  // Outcomes.
  virtual int AddOutcome(const char* id);
  virtual int InsertOutcome(int position, const char* id);
  virtual int RemoveOutcome(int position);
  virtual int GetNumberOfOutcomes() const;
  virtual int RenameOutcome(int position, const char* id);
  virtual int RenameOutcomes(const VYN_stringArray& ids);
  // The outcome identifiers; null for kinds without outcomes.
  virtual VYN_idArray* GetOutcomesNames();
  virtual int SetNumberOfOutcomes(int n);
  virtual int SetNumberOfOutcomes(const VYN_stringArray& ids);
  virtual int ChangeOrderOfOutcomes(const VYN_intArray& order);
  // Edits the outcome list in one step: ids is the new list; map gives, per
  // new position, the current position of the outcome to stand there or -1
  // for a new outcome. The caller's map is not changed. -51 when the kind has
  // no outcomes; -567 when ids is not ready; -2, before any change, when the
  // counts of ids and map differ, for fewer than two ids, an id that is not a
  // valid identifier or is repeated, and a bad map; a step that still fails
  // (for want of memory) leaves the list as far as it got.
  virtual int ChangeOrderOfOutcomesWithAddAndRemove(const VYN_idArray& ids,
                                                    const VYN_intArray& map);

  // The parameters. The Get forms hand out the definition's own objects (not
  // copies; owned by the definition).
  virtual int GetDefinition(VYN_Dmatrix** out);
  // The table whose columns tell whether the definition weighs its parents
  // (a column that is not a distribution): its probability table here; a
  // kind that derives its table from parameters answers the derived table
  // where it is current, else the parameters. Null for none.
  virtual const VYN_Dmatrix* ColumnsTable();
  // Whether a new parent leaves every column as much a distribution as it
  // was (its own columns, or parameters, are distributions), so that an arc
  // change need not look at the columns again while none is flagged.
  virtual bool ParentKeepsColumns() const { return false; }
  virtual int GetDefinition(VYN_doubleArray** out);
  virtual int GetDefinition(VYN_intArray** out);
  virtual int GetDefinition(VYN_stringArray** out);
  virtual int SetDefinition(const VYN_doubleArray& numbers);
  virtual int SetDefinition(const VYN_intArray& numbers);
  virtual int SetDefinition(const VYN_stringArray& texts);
  virtual int SetDefinition(const VYN_Dmatrix& table);
  // Copies this definition's parameters into target, a definition of the
  // same kind; the base does nothing. 0, or -42 when target could not take
  // them all for lack of memory.
  virtual int DoCopyParameters(VYN_nodeDefinition& target) const;

  // Copies this definition's parameters into target (DoCopyParameters); its
  // answer.
  int CopyParameters(VYN_nodeDefinition& target) const;
  // -2 for null, -567 for a network that is not ready; else rebinds; 0.
  int SetNetwork(VYN_network* net);
  // Binds without a check.
  void SetNetworkAndHandle(VYN_network* net, int nodeHandle);
  VYN_network* Network() const { return network; }
  int Handle() const { return handle; }
  // Whether this is a copy made by CopyAside (which tells the network
  // nothing, and which its maker drops when a change on it fails).
  bool IsAside() const { return aside; }

  // The numbers of the node's definition for a temporal order, held by the
  // network's temporal extension; null when there is none.
  VYN_doubleArray* GetTemporalDefinition(int order) const;
  // -51 when the network has no temporal extension, -2 when the extension has
  // no definition of the node for that order; else SetDefinition on it.
  int SetTemporalDefinition(int order, const VYN_doubleArray& numbers);
  // SetTemporalDefinition's change, which it runs under the memory guard.
  int TakeTemporalDefinition(int order, const VYN_doubleArray& numbers);

  // The common part of the outcome operations. A definition calls
  // CommonInsertOutcome and CommonChangeOrderOfOutcomes after changing its own
  // outcome list, and CommonRemoveOutcome instead of deleting the identifier
  // from ids itself. They tell the children's definitions, the cost
  // children, the diagnosis extension, the network's relevance and then its
  // cases and temporal extension, and return the first failure of those
  // (changes made before it stay; EditOutcomes gives them back after a lack
  // of memory).
  int CommonInsertOutcome(int position);
  int CommonRemoveOutcome(int position, VYN_idArray& ids);
  int CommonChangeOrderOfOutcomes(const VYN_intArray& order);

 protected:
  // Refusals of the setters, each logged as "Node [<id>] <text>" under its
  // code (nothing while the network reads a file) and answered with it.
  int Refuse(int code, const std::string& text) const;
  // The same, written without allocating (a refusal made while no memory
  // can be had still says why).
  int RefuseText(int code, const char* text) const;
  // "has no outcome at position <p>: it has <n> outcomes"; -2.
  int RefusePosition(int position, int count) const;
  // Why names (the node's outcome identifiers, `except` the position being
  // renamed, -1 for none) cannot take id: not an identifier, or held by
  // another outcome; -2.
  int RefuseOutcomeId(const char* id, const VYN_idArray& names, int except) const;
  // The answer of a renaming that got res from the names: 0 for 0; for -42
  // "Not enough memory to rename an outcome of <node>"; else RefuseOutcomeId.
  int RefuseRename(int res, const char* id, const VYN_idArray& names, int except) const;
  // A new outcome list while the node has children; VYN_NODE_HAS_CHILDREN.
  int RefuseChildren() const;
  // "takes <want> <what>: <given> given"; -2.
  int RefuseCount(const char* what, int want, int given) const;
  // An outcome order that is not a permutation of the n outcomes; -2.
  int RefuseOrder(int n) const;
  // A table of another shape than the node's; -2.
  int RefuseShape() const;
  // "has no parent at position <p>: it has <n> parents"; -2.
  int RefuseParentPosition(int position, int count) const;
  // An outcome edit of a node without outcomes (or table); -2.
  int RefuseNoOutcomes() const;
  // Removing one of the last two outcomes; -2.
  int RefuseLastTwo() const;
  // Coordinates that name no cell of the table; -2.
  int RefuseCell() const;
  // A temporal setter on a node outside the temporal plate; -51.
  int RefuseNotPlate() const;
  // No per-order definition of that order; -2.
  int RefuseNoTemporalOrder(int order) const;
  // A failed look-up of the definition of a temporal order: RefuseNotPlate
  // when it answered -51, else RefuseNoTemporalOrder.
  int RefuseTemporalLookup(int res, int order) const;
  // A setter that the kind does not implement: "is of kind <name>, which
  // has no <what>"; -51.
  int RefuseKind(const char* what) const;

  // True when the node has children or observation-cost children: a new
  // outcome list would leave their tables out of step, so it is refused.
  bool HasChildren() const;
  // The parent's position in this node's normal parent list, or -2.
  int ParentPosition(int parent) const;
  // The definition of a node of the network; null without one (or a node).
  VYN_nodeDefinition* DefinitionOf(int node) const;
  // The definition type of a node, 0 without one (or without a node).
  int TypeOf(int node) const;
  // The outcome count of a node's definition, or -2 without one.
  int OutcomeCountOf(int node) const;
  // Fills fresh, an empty list, with a copy of ids (nothing for null) made
  // consistent; ids beyond repair give as many generated ones: stem0, stem1...
  static int CopyRepairedIds(const VYN_idArray* ids, const char* stem, VYN_idArray& fresh);
  // The kinds whose outcomes can index a table dimension.
  static bool AcceptsParentType(int type);
  // The Clone of every kind: take(), its taking over of the source, under
  // the memory guard with this definition kept aside (VYN_GuardedDefinition):
  // when memory runs out the definition is given back as it was and bound
  // as it was; -42, logged as "Not enough memory to take over another
  // definition into node [<id>]". A kind that cannot exchange contents
  // keeps itself whole.
  int CloneGuarded(const std::function<int()>& take);
  // The ReCreateFromNetworkStructure of a kind that rebuilds in place:
  // rebuild() under the memory guard with this definition kept aside; -42
  // (logged) with the definition as it was when memory runs out.
  int RebuildGuarded(const std::function<int()>& rebuild);
  // The end of a Clone that got res: on a failure the definition is emptied
  // (CleanUp(1)) and res returned; else readiness and consistency are checked
  // deep and the network's relevance hears of the new definition; 0, or -42
  // when that runs out of memory.
  int FinishClone(int res);
  // The operator= of every kind: Clone(source) made on a copy aside, which
  // this definition takes over whole only when it succeeded and the network
  // could hear of it. It keeps its own binding: a source of another node
  // (or network) is cloned as a quiet copy bound to this node, so that the
  // result fits this node's parents, and the change is reported as this
  // node's. A definition of a node takes only a result of its shape
  // (ShapedAlike; else -2, logged). A failure leaves this definition as it
  // was: -42 (logged) when memory runs out, or the failure of the Clone.
  int AssignAside(VYN_nodeDefinition& source);
  // AssignAside's assignment, which it runs under the memory guard.
  int AssignWhole(VYN_nodeDefinition& source);
  // Whether other fits this definition's node: a chance table (where both
  // have one) shaped for the same parents, and as many outcomes where the
  // node's children's tables are shaped by them.
  bool ShapedAlike(VYN_nodeDefinition& other);
  // Whether other's chance table (where both this definition and other are
  // of chance kinds and have one) has this one's parent dimensions.
  bool TableShapedAlike(VYN_nodeDefinition& other);
  // Tells the network's relevance that the definition changed (code as for
  // RelevanceDefinitionChanged) and answers what it answers (-42 when it
  // runs out of memory); nothing and 0 for a copy made aside or a
  // definition without network.
  int TellNetwork(int code);
  // The end of a setter of the parameters a table derives from: on success
  // (res 0) the network hears that the table changed. Answers res.
  int ParametersSet(int res);
  // Runs edit(), an outcome edit of this definition, with everything it may
  // change kept aside: this definition, its node's cost table and diagnosis
  // extension, and the children's definitions and cost tables. An edit that
  // runs out of memory (answers -42, or std::bad_alloc) gives each of them
  // back and answers -42 (logged): the network is as it was. Otherwise the
  // edit's answer. An edit inside an edit runs as it is; so does the edit of
  // a kind that cannot be kept aside (SwapContents), without the give-back.
  template <class Edit>
  int EditOutcomes(Edit&& edit) {
    try {
      return RunOutcomeEdit(std::function<int()>(std::forward<Edit>(edit)));
    } catch (const std::bad_alloc&) {
      return RefuseOutcomeEdit();
    }
  }
  // RenameOutcomes of a kind that keeps its outcome names in `names`: the
  // first `count` of ids, made valid identifiers aside and exchanged whole
  // (readiness checked again). 0, an identifier's refusal, or -42 (logged,
  // naming the node) with the names as they were.
  int RenameAside(VYN_idArray& names, const VYN_stringArray& ids, int count);
  // SetNumberOfOutcomes(ids) of a kind that keeps its outcome names in
  // `names`, as an outcome edit: -19 while the node has children, -567 for
  // a list that is not ready; names repaired into valid unique identifiers,
  // or byCount(their count) where they cannot be; then the definition is
  // emptied, takes the names and is rebuilt by rebuild(), whose answer it
  // gives.
  int TakeOutcomeIds(const VYN_stringArray& ids, VYN_idArray& names, const std::function<int(int)>& byCount,
                     const std::function<int()>& rebuild);
  // The end of a copy constructor whose copying got res: on a failure the
  // copy is emptied (CleanUp(1)) and left not ready, which the copy maker
  // (VYN_CopyDefinition) refuses.
  void FinishCopy(int res);
  // Removes the arc from a parent that this definition cannot take, logging
  // "Node [C] cannot take node [P] as a parent: the arc is removed" under
  // code (quiet while a type change runs, which names the arcs it removed).
  // A copy made aside leaves the network alone: it then does not fit the
  // node, whose own definition refuses it.
  void RemoveRefusedParent(int parent, int code);
  // Removes every normal parent for whose definition type refuse is true.
  void RemoveParentsIf(bool (*refuse)(int type));
  // The arcs from every parent go (a kind that takes no parents of a
  // decision's); 0, or -42 when memory runs out (the arcs removed so far
  // are gone). Nothing for a copy made aside.
  int DropParentArcs();
  // The part of SwapContents that every kind shares: whether other is of
  // this definition's class (false: nothing exchanged), and then the
  // exchange of the readiness bits. The members' own swaps leave an object
  // swapped with itself as it is.
  bool SwapBase(VYN_nodeDefinition& other);
  // Removes every parent whose kind AcceptsParentType refuses; 0.
  int RemoveRefusedParents();

  // The index of the cell at coordinates, exactly one per dimension of table
  // (item count, else size) and each within its size; else -2.
  static int CellIndexOf(const VYN_Dmatrix& table, const VYN_intArray& coordinates);
  // Parent edits of a table whose dimensions are the parents' in list order
  // followed by the node's own (none while the table is empty).
  // The parent's dimension, or -2 when it has none.
  int ParentDimensionIn(const VYN_Dmatrix& table, int parent) const;
  // Drops the parent's dimension keeping slice `keep`, then CheckReadiness(0);
  // the parent's position when it is not listed.
  int DropParentDimension(VYN_Dmatrix& table, int parent, int keep);
  // Weighs out the dimension at pos, when there is one, with the prior of the
  // root parent defined by parentDefinition, then CheckReadiness(0). -2 when
  // the prior is not one vector as long as that dimension.
  int WeighOutParentDimension(VYN_Dmatrix& table, int pos, VYN_nodeDefinition& parentDefinition);
  // The parent gained or lost the outcome at `outcome`: its dimension grows
  // (the new slice 0) or shrinks. -2 for a TABLE parent or a listed one
  // without a dimension; `changed` tells whether the table was edited.
  int GrowParentDimension(VYN_Dmatrix& table, int parent, int outcome, bool& changed);
  int ShrinkParentDimension(VYN_Dmatrix& table, int parent, int outcome);
  // The DaddyChangedOrderOfOutcomes and OrderOfParentsGetsChanged edits,
  // the first for a ready definition only.
  int ReorderParentDimension(VYN_Dmatrix& table, int parent, const VYN_intArray& order);
  int ReorderParentDimensions(VYN_Dmatrix& table, const VYN_intArray& order);

  VYN_network* network;
  int handle;
  // A copy made by CopyAside: it tells the network nothing.
  bool aside = false;
  // An EditOutcomes runs.
  bool editingOutcomes = false;

  int RunOutcomeEdit(const std::function<int()>& edit);
  // Logs "Not enough memory to edit the outcomes of <node>"; -42.
  int RefuseOutcomeEdit() const;
};

// A node's definition changed on a copy aside (CopyAside), which the
// definition takes over at Commit by exchanging contents, so that a change
// that fails before it leaves the definition as it was. A kind that cannot be copied aside is changed in place (Aside()
// false); without a definition there is no target.
class VYN_definitionAside {
 public:
  // 0, or -42 when no memory can be had for the copy.
  int Start(VYN_nodeDefinition* definition);
  // The definition is to be changed in place.
  void InPlace(VYN_nodeDefinition* definition) {
    live = definition;
    copy.reset();
  }
  VYN_nodeDefinition* Target() const { return copy != nullptr ? copy.get() : live; }
  bool Aside() const { return copy != nullptr; }
  // The change on the copy is not to be taken over.
  void Drop() { copy.reset(); }
  void Commit();

 private:
  VYN_nodeDefinition* live = nullptr;
  std::unique_ptr<VYN_nodeDefinition> copy;
};

#endif
