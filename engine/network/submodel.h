#ifndef VYN_NETWORK_SUBMODEL_H
#define VYN_NETWORK_SUBMODEL_H

#include "foundation/generalclases.h"
#include "foundation/vynobject.h"
#include "network/idindex.h"
#include "network/network.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class VYN_intArray;

// One submodel: its header, its icon in the parent's view (screen
// information), the rectangle of its own window, the background colour of
// that window (VYN_SCREEN_UNSET until set) and the text boxes shown in it.
// Fields are read and written directly. A new submodel is ready.
class VYN_submodel : public VYN_object {
 public:
  VYN_submodel();
  // Copies header, screen information, window, background colour and text
  // boxes of a ready source; a source that is not ready gives a fresh
  // submodel.
  VYN_submodel(const VYN_submodel& source);
  // -567 for a source that is not ready; otherwise as the copy constructor;
  // 0, or -42 when memory runs out, and then nothing has changed.
  int operator=(const VYN_submodel& source);
  ~VYN_submodel() override;

  // -567 for a source that is not ready; copies screen information and
  // background colour; 0.
  int CopyAppearance(const VYN_submodel& source);

  VYN_header header;
  VYN_screenInfo screenInfo;
  VYN_rectangle window;
  int backgroundColor;
  VYN_textBoxList textBoxes;
};

// The network's tree of submodels, kept in a table of slots. A submodel's
// handle is its slot index with bit VYN_MAIN_SUBMODEL (0x4000) set; the main
// submodel is always slot 0 (handle 0x4000), its parent is
// VYN_SUBMODEL_NO_PARENT and the parent of a free slot is
// VYN_SUBMODEL_FREE_SLOT. Parents are stored as slots. Nodes keep the handle
// of their submodel themselves; the handler reads it from them. The handler
// owns the submodels, not the network. It is ready exactly when it has a
// table and a network.
//
// Most operations come in two forms: the public one takes and gives handles
// and returns the number of elements it appended to its output list; its
// twin with the prefix "i" takes and gives slots and returns 0 on success.
// Output lists are appended to, never cleared (except by PartialOrdering).
// The handler keeps each submodel's children and an index of identifiers
// (kept in step through the headers), so that creating, finding, moving and
// listing cost no pass over the whole table.
// Unless said otherwise an operation answers -567 for a handler that is not
// ready and -2 for a handle or slot that is negative, beyond the table or
// free. Nothing is logged, except by the header for a refused identifier
// and for a lack of memory ("Not enough memory to ...", with -42).
class VYN_submodelHandler : public VYN_object {
 public:
  // Grow step 10 and a table of one slot holding the main submodel; no
  // network, so not ready until ReCreate.
  VYN_submodelHandler();
  ~VYN_submodelHandler() override;
  VYN_submodelHandler(const VYN_submodelHandler&) = delete;
  // -567 for a source that is not ready. Copies the slot table (every used
  // slot's submodel by copy, with its parent), the grow step and both
  // default aspects; no network is bound afterwards. -42 (nothing changed)
  // when memory runs out. 0.
  int operator=(const VYN_submodelHandler& source);
  // Exchanges everything but the network with other: the table with its
  // submodels (the same objects, now answered by the other handler), the
  // grow step and both default aspects. Nothing is copied or allocated.
  void Swap(VYN_submodelHandler& other) noexcept;

  // Empties the handler, binds the network and makes a table of one slot with
  // a new main submodel; readiness re-evaluated. -42 (nothing changed), or
  // the result of CreateMainSubmodel.
  int ReCreate(VYN_network* network);
  // Empties the handler, binds the network and makes it what `model` is after
  // its Flush: a table of model's size and grow step whose only used slot
  // holds a new main submodel. -42 (nothing changed), or the result of
  // CreateMainSubmodel.
  int ReCreateFlushed(VYN_network* network, const VYN_submodelHandler& model);
  // Binds the network (after a copy) and re-evaluates readiness.
  void SetNetwork(VYN_network* network);
  VYN_network* Network() const { return network; }
  // Deletes every submodel and frees every slot, keeping the table size and
  // the network, then makes the main submodel again; -42 (nothing changed)
  // when memory runs out.
  int Flush();
  // Deletes every submodel and the table; no network; not ready.
  void CleanUp(int deep = 0) override;
  // Ready exactly when the handler has a table and a network.
  void CheckReadiness(int deep = 0) override;
  // Forgets the table and the network: slot count 0, grow step 10.
  void Initialize();

  // Puts a new main submodel in slot 0 (identifier and name "Sub0", or the
  // next free "Sub<n>") and sets the default appearance on it and on both
  // default aspects. -567 without a table; a refusal of the header.
  int CreateMainSubmodel();
  // Sets only the default appearance (main submodel and both aspects); -567
  // without a table.
  int FillMainSubmodelDefaultValues();
  // Enlarges the table by the grow step, the new slots free. -42 when no
  // memory can be had; -2 when the table would outgrow the handle space
  // (slots must stay below 0x4000).
  int Grow();
  // The first free slot, or -2.
  int FindEmptySlot() const;
  int GetSlotCount() const { return slotCount; }
  int GetGrowStep() const { return growStep; }

  // The template from which new nodes fill their unset screen fields.
  VYN_screenInfo& DefaultNodeAspect() { return defaultNodeAspect; }
  const VYN_screenInfo& DefaultNodeAspect() const { return defaultNodeAspect; }
  // The screen information every new submodel gets.
  VYN_screenInfo& DefaultSubmodelAspect() { return defaultSubmodelAspect; }
  const VYN_screenInfo& DefaultSubmodelAspect() const { return defaultSubmodelAspect; }

  // The tree
  // The submodel of a used slot, else null; readiness is not looked at.
  VYN_submodel* GetSubmodel(int handle) const;
  VYN_submodel* iGetSubmodel(int slot) const;
  // The parent's handle (slot), VYN_SUBMODEL_NO_PARENT for the main submodel,
  // -2 for a bad or free handle; readiness is not looked at.
  int GetParent(int handle) const;
  int iGetParent(int slot) const;
  // The first used handle (0x4000 while the main submodel exists); -2 when
  // there is none or the handler is not ready.
  int GetFirstSubmodel() const;
  int iGetFirstSubmodel() const;
  // The next used handle after it in slot order; -2 at the end or for a bad
  // or free handle.
  int GetNextSubmodel(int handle) const;
  int iGetNextSubmodel(int slot) const;
  // The number of used slots; readiness is not looked at.
  int GetNumberOfSubmodels() const;
  // The first used slot whose identifier equals id exactly; -2 for null or
  // when none matches.
  int FindSubmodel(const char* id) const;
  int iFindSubmodel(const char* id) const;
  // 1 when a submodel has this identifier, else 0.
  int IsThisIdentifierInUse(const char* id) const;
  // Takes slots: 1 when `ancestor` is a proper ancestor of `slot`, else 0.
  int IsIncluded(int slot, int ancestor) const;
  // The slot (not the handle) of the submodel that holds the node; -2 when
  // the handle names no node or the node's submodel is not a used slot.
  int GetNodeSubmodel(int node) const;

  // Submodels whose parent is this one, in slot order.
  int GetIncludedSubmodels(int handle, VYN_intArray& out) const;
  int iGetIncludedSubmodels(int slot, VYN_intArray& out) const;
  // Submodels nested in this one at any depth, in slot order.
  int GetDeepIncludedSubmodels(int handle, VYN_intArray& out) const;
  int iGetDeepIncludedSubmodels(int slot, VYN_intArray& out) const;
  // Nodes whose submodel is this one, in node-handle order.
  int GetIncludedNodes(int handle, VYN_intArray& out) const;
  int iGetIncludedNodes(int slot, VYN_intArray& out) const;
  // Nodes whose submodel is this one or nested in it, in node-handle order.
  int GetDeepIncludedNodes(int handle, VYN_intArray& out) const;
  int iGetDeepIncludedNodes(int slot, VYN_intArray& out) const;
  // The submodel of each listed node, each once, in first-seen order; -2 (and
  // nothing added) when a handle names no node.
  int GetSubmodelsOfManyNodes(const VYN_intArray& nodes, VYN_intArray& out) const;
  int iGetSubmodelsOfManyNodes(const VYN_intArray& nodes, VYN_intArray& out) const;
  // Submodels whose screen information has VYN_SCREEN_SELECTED, in slot
  // order; a handler that is not ready adds nothing and answers 0.
  int GetSelectedSubmodels(VYN_intArray& out) const;
  int iGetSelectedSubmodels(VYN_intArray& out) const;
  // Empties out, then lists every submodel handle breadth first from the main
  // submodel (children in slot order), so parents come before children. A
  // handler that is not ready lists only the main submodel. 0.
  int PartialOrdering(VYN_intArray& out) const;

  // Changes of the tree
  // Makes a submodel inside `parent` in the first free slot (the table grows
  // when full) and returns its handle. A null id gets "Sub<slot>" (or the next
  // free number). -2 (logged, as every refusal of the changes below) for a
  // bad or free parent, an identifier that another submodel has (node
  // identifiers are not compared) or a full table (0x4000 submodels, the
  // main one included); -30 when the header refuses the identifier
  // ("Illegal identifier", then "A new submodel in submodel [P] cannot take
  // the identifier [<id>]: ..."); -42, logged as "Not enough memory to
  // create submodel [<id>]" ("... to create a submodel in submodel [P]"
  // without id), with the tree as it was. The public forms name a bad handle
  // as the caller gave it.
  int CreateSubmodel(int parent, const char* id);
  int iCreateSubmodel(int parentSlot, const char* id);
  // Moves the submodel's children and its own nodes to its parent (nodes of
  // deeper submodels stay), then frees the slot. -2 for the main submodel.
  int DeleteSubmodel(int handle);
  int iDeleteSubmodel(int slot);
  // The submodel gets a new parent; its nodes stay. -2 for the main
  // submodel, for the submodel itself as parent or a parent inside it.
  int MoveSubmodel(int handle, int parent);
  int iMoveSubmodel(int slot, int parentSlot);
  // Writes "Sub<n>" into buffer (bounded by size); while a used submodel has
  // that identifier n grows by one. A handler that is not ready does not
  // look for clashes. -2 for a null buffer or one too small; else 0.
  int CreateUniqueSubmodelIdentifier(char* buffer, std::size_t size, int n) const;

  // Arcs for a view of one submodel. `handle` is a node handle (no bit
  // 0x4000) or a submodel handle; the forms below dispatch on the bit.
  // For a node N in submodel S:
  //   ChildNodes: children of N whose submodel is S;
  //   OutsideChildNodes: children of N whose submodel is neither S nor nested
  //     in S;
  //   ChildSubmodels: submodels directly inside S that hold, at any depth, a
  //     child of N, each once, in slot order.
  // For a submodel M with parent P (nothing for the main submodel):
  //   ChildNodes: nodes directly in P that are children, by normal arcs, of a
  //     node inside M at any depth (node-handle order);
  //   OutsideChildNodes: children of the nodes inside M at any depth whose
  //     submodel is not P itself, each once;
  //   ChildSubmodels: submodels directly inside P other than M that hold, at
  //     any depth, a child of a node inside M, each once, in slot order.
  // The Parent forms are the same with parents; ParentNodes and
  // ParentSubmodels of a submodel follow normal arcs. -2 for a node handle
  // that names no node.
  int GetChildNodes(int handle, VYN_intArray& out, vyn_arcType type) const;
  int GetParentNodes(int handle, VYN_intArray& out, vyn_arcType type) const;
  int GetOutsideChildNodes(int handle, VYN_intArray& out, vyn_arcType type) const;
  int GetOutsideParentNodes(int handle, VYN_intArray& out, vyn_arcType type) const;
  int GetChildSubmodels(int handle, VYN_intArray& out, vyn_arcType type) const;
  int GetParentSubmodels(int handle, VYN_intArray& out, vyn_arcType type) const;

  int GetChildNodesOfNode(int node, VYN_intArray& out, vyn_arcType type) const;
  int iGetChildNodesOfNode(int node, VYN_intArray& out, vyn_arcType type) const;
  int GetChildNodesOfSubmodel(int handle, VYN_intArray& out, vyn_arcType type) const;
  int iGetChildNodesOfSubmodel(int slot, VYN_intArray& out, vyn_arcType type) const;
  int GetParentNodesOfNode(int node, VYN_intArray& out, vyn_arcType type) const;
  int iGetParentNodesOfNode(int node, VYN_intArray& out, vyn_arcType type) const;
  int GetParentNodesOfSubmodel(int handle, VYN_intArray& out, vyn_arcType type) const;
  int iGetParentNodesOfSubmodel(int slot, VYN_intArray& out, vyn_arcType type) const;
  int GetOutsideChildNodesOfNode(int node, VYN_intArray& out, vyn_arcType type) const;
  int iGetOutsideChildNodesOfNode(int node, VYN_intArray& out, vyn_arcType type) const;
  int GetOutsideChildNodesOfSubmodel(int handle, VYN_intArray& out, vyn_arcType type) const;
  int iGetOutsideChildNodesOfSubmodel(int slot, VYN_intArray& out, vyn_arcType type) const;
  int GetOutsideParentNodesOfNode(int node, VYN_intArray& out, vyn_arcType type) const;
  int iGetOutsideParentNodesOfNode(int node, VYN_intArray& out, vyn_arcType type) const;
  int GetOutsideParentNodesOfSubmodel(int handle, VYN_intArray& out, vyn_arcType type) const;
  int iGetOutsideParentNodesOfSubmodel(int slot, VYN_intArray& out, vyn_arcType type) const;
  int GetChildSubmodelsOfNode(int node, VYN_intArray& out, vyn_arcType type) const;
  int iGetChildSubmodelsOfNode(int node, VYN_intArray& out, vyn_arcType type) const;
  int GetChildSubmodelsOfSubmodel(int handle, VYN_intArray& out, vyn_arcType type) const;
  int iGetChildSubmodelsOfSubmodel(int slot, VYN_intArray& out, vyn_arcType type) const;
  int GetParentSubmodelsOfNode(int node, VYN_intArray& out, vyn_arcType type) const;
  int iGetParentSubmodelsOfNode(int node, VYN_intArray& out, vyn_arcType type) const;
  int GetParentSubmodelsOfSubmodel(int handle, VYN_intArray& out, vyn_arcType type) const;
  int iGetParentSubmodelsOfSubmodel(int slot, VYN_intArray& out, vyn_arcType type) const;

  // The arcs (of `type`) between two groups: a node handle is the node, a
  // submodel handle every node inside it at any depth. For each node x of
  // group a in order and each child y of x in child-list order that lies in
  // group b, x goes to `from` and y to `to`; then the same from b to a.
  // Returns the number of arcs appended.
  int IdentifyArcs(int a, int b, vyn_arcType type, VYN_intArray& from, VYN_intArray& to) const;

 private:
  // Keeps the identifier index in step with one slot's header: the header
  // asks it before its identifier changes, and it refuses an identifier that
  // another submodel has ("DUPLICATED IDENTIFIER", then "Submodel [<id>]
  // cannot take the identifier [<new>]: submodel [<new>] has it", the
  // network for the main one); names the submodel when the header refuses
  // an identifier by the rules.
  class IdHook : public VYN_idOwner {
   public:
    IdHook(VYN_submodelHandler* owner, int slotIndex) : handler(owner), slot(slotIndex) {}
    // The handler that holds the slot now (after Swap).
    void MoveTo(VYN_submodelHandler* owner) { handler = owner; }
    int OnIdChanging(const char* oldId, const char* newId) override;
    void OnIdRefused(const VYN_header& header, const char* newId) override;

   private:
    VYN_submodelHandler* handler;
    int slot;
  };

  struct Slot {
    std::unique_ptr<VYN_submodel> submodel;
    int parent = VYN_SUBMODEL_FREE_SLOT;
    // The used slots whose parent this slot is, ascending.
    std::vector<int> children;
    // Set on the submodel's header while the slot is used.
    std::unique_ptr<IdHook> hook;
  };

  // "submodel [<id>]" of a used slot, else a text naming the handle.
  std::string SubmodelRef(int slot) const;
  // iCreateSubmodel without the message of a lack of memory.
  int PlaceSubmodel(int parentSlot, const char* id);
  // "Network [<id>]" for the main slot, "Submodel [<id>]" for another: the
  // subject of a message about the slot's identifier.
  std::string SubjectOf(int slot, const char* id) const;
  // The first used slot but `except` whose identifier equals id exactly (the
  // index gives candidates by hash); -2 for null or when none matches.
  int FindOtherSubmodel(const char* id, int except) const;
  // Logs that no submodel has the slot's handle; -2.
  int RefuseSlot(int slot) const;
  // Logs that no submodel has the handle, as given; -2.
  int RefuseHandle(int handle) const;

  bool IsUsed(int slot) const {
    return slot >= 0 && slot < slotCount && slots[static_cast<std::size_t>(slot)].submodel != nullptr;
  }
  // The slot of a node's submodel, or -1 when the node does not exist or its
  // submodel is not a used slot.
  int SlotOfNode(int node) const;
  bool NodeExists(int node) const;
  // Whether `slot` is `ancestor` or lies inside it, walking up from `slot`.
  bool IsSameOrInside(int slot, int ancestor) const;
  // The same, walking up from `slot` and down from `ancestor` in turn, so that
  // the cost is that of the shorter walk (a deep chain, or a large tree).
  bool IsSameOrInsideEitherWay(int slot, int ancestor) const;
  // One mark per slot: 1 for `slot` and every submodel inside it.
  std::vector<char> MarkTree(int slot) const;
  // Nodes inside the slot at any depth, in node-handle order.
  void DeepNodes(int slot, VYN_intArray& out) const;
  // The node's child (parent) list of that arc type.
  const VYN_intArray& Relatives(int node, bool children, vyn_arcType type) const;
  // The three kinds of node queries and the submodel query, for a node or a
  // submodel slot, children or parents.
  int NodesOfNode(int node, VYN_intArray& out, vyn_arcType type, bool children,
                  bool outside) const;
  int NodesOfSubmodel(int slot, VYN_intArray& out, vyn_arcType type, bool children,
                      bool outside) const;
  int SubmodelsOfNode(int node, VYN_intArray& out, vyn_arcType type, bool children) const;
  int SubmodelsOfSubmodel(int slot, VYN_intArray& out, vyn_arcType type, bool children) const;
  // The submodel directly inside `parent` that is `slot` or holds it at any
  // depth; -1 when `slot` does not lie inside `parent`.
  int BranchOf(int slot, int parent) const;
  // Sets the table defaults on the main submodel and both aspects.
  void SetDefaultAppearance();

  // Child lists: MakeRoom reserves room for one more child (false when
  // memory runs out), so that InsertChild does not allocate.
  static bool MakeRoom(std::vector<int>& children);
  static void InsertChild(std::vector<int>& children, int slot);
  static void EraseChild(std::vector<int>& children, int slot);
  // Identifier index: entries of the used slots' identifiers. While it is
  // off (memory ran out) look-ups scan the table.
  void IndexSlot(const char* id, int slot);
  void UnindexSlot(const char* id, int slot);
  void RebuildIdIndex();
  // Hooks the slot's header to the index; false when memory runs out.
  bool Hook(int slot);
  // Frees a used slot: its hook, its index entry and its submodel.
  void Release(int slot);
  // Frees every slot and forgets the index; the table keeps its size.
  void ReleaseAll();
  // A fresh table of `size` slots and grow step `step` bound to net, whose
  // only used slot holds a new main submodel, built aside and taken over;
  // -42 (nothing changed), or the result of CreateMainSubmodel.
  int Remake(VYN_network* net, int size, int step);

  int slotCount;  // slots.size(): 0 without a table
  std::vector<Slot> slots;
  VYN_network* network;
  int growStep;
  VYN_screenInfo defaultNodeAspect;
  VYN_screenInfo defaultSubmodelAspect;
  int usedCount;               // used slots
  mutable int freeHint;        // every slot below it is used
  VYN_idIndex idIndex;         // (hash of identifier, slot) of the used slots
};

#endif
