#ifndef VYN_NETWORK_NODE_H
#define VYN_NETWORK_NODE_H

#include "foundation/generalclases.h"
#include "foundation/vynobject.h"

#include <cstddef>
#include <memory>
#include <new>

class VYN_network;
class VYN_node;
class VYN_nodeDefinition;
class VYN_nodeValue;
class VYN_nodeCost;
class VYN_extraDefinition;
class VYN_intArray;

// What a node says about itself: header (identifier, name, comment), screen
// information, user properties and documentation. A node's header knows its
// node, so a change of identifier first goes to the network for approval.
class VYN_nodeInfo : public VYN_object {
 public:
  // Empty records; ready.
  VYN_nodeInfo();
  // Copies header, user properties and screen information of a ready source;
  // the documentation is not copied, and the header has no node yet.
  VYN_nodeInfo(const VYN_nodeInfo& source);
  // -567 for a source that is not ready; otherwise copies header (through its
  // SetId rules), user properties and screen information, not the
  // documentation; 0, or -42 when memory runs out, and then nothing has
  // changed.
  int operator=(const VYN_nodeInfo& source);
  ~VYN_nodeInfo() override;

  VYN_header header;
  VYN_screenInfo screenInfo;
  VYN_userProperties userProperties;
  VYN_documentation documentation;
};

// One kind of node for the factories: the definition class made for a
// definition type id and the value class that goes with it. A maker returns
// null when no memory can be had. A copy maker builds a copy from a source of
// its own class; a null copy maker means the class has no copy form.
struct VYN_nodeKind {
  int type;       // definition type id (VYN_CPT, ...)
  int valueType;  // value type id of the value class (VYN_BELIEFVECTOR, ...)
  VYN_nodeDefinition* (*newDefinition)(int handle, VYN_network* network);
  VYN_nodeValue* (*newValue)(int handle, VYN_network* network);
  VYN_nodeDefinition* (*copyDefinition)(VYN_nodeDefinition& source);
  VYN_nodeValue* (*copyValue)(VYN_nodeValue& source);
  // The name that NodeTypeFromName accepts for the kind; null when the kind
  // is not chosen by name.
  const char* name = nullptr;
};

// A copy of a part by its copy constructor (flags passed on); null when no
// memory can be had, and when the constructor could not copy a ready source
// whole, which leaves its copy not ready.
template <class Made, class Part, class... Flags>
Made* VYN_WholeCopy(Part& source, Flags... flags) {
  std::unique_ptr<Made> made;
  try {
    made.reset(new (std::nothrow) Made(source, flags...));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (made != nullptr && source.IsReady() && !made->IsReady()) return nullptr;
  return made.release();
}

// Makers of a kind's classes for its row: a new definition or value of the
// class, or a copy from a source of the class (VYN_WholeCopy); null when no
// memory can be had.
template <class Definition>
VYN_nodeDefinition* VYN_NewDefinition(int handle, VYN_network* network) {
  try {
    return new (std::nothrow) Definition(handle, network);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
template <class Definition>
VYN_nodeDefinition* VYN_CopyDefinition(VYN_nodeDefinition& source) {
  return VYN_WholeCopy<Definition>(source);
}
template <class Value>
VYN_nodeValue* VYN_NewValue(int handle, VYN_network* network) {
  try {
    return new (std::nothrow) Value(handle, network);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
template <class Value>
VYN_nodeValue* VYN_CopyValue(VYN_nodeValue& source) {
  return VYN_WholeCopy<Value>(source);
}

// The kinds built into the engine, one row each, listed with the definitions
// (definitions/nodekinds.cpp); the kind table starts from them, and they fix
// which value type id goes with each definition type id and which names
// NodeTypeFromName accepts. count receives the number of rows.
const VYN_nodeKind* VYN_BuiltInNodeKinds(size_t& count);

// One node of a network. It owns its information, definition, value,
// observation-cost table and diagnosis extension (any of them may be null),
// and knows its network, its handle and the handle of the submodel that holds
// it. Only the network makes and deletes nodes. A node made by the fast copy
// has no information at all: its identifier reads "" and it has no user
// properties, and readiness does not ask for the information then.
class VYN_node : public VYN_object {
 public:
  // With a null network the node stays empty and not ready. Otherwise a fresh
  // information in the main submodel, the definition and value of `type`
  // (0: none), an empty cost table; readiness re-evaluated.
  VYN_node(int type, int handle, VYN_network* network);
  // Full copy of a ready source (else empty and not ready): same network,
  // handle and submodel, a copy of every part; a part that cannot be copied
  // for lack of memory is missing.
  VYN_node(VYN_node& source);
  // Fast copy (FastCopy); the flag is not used.
  VYN_node(VYN_node& source, bool light);
  ~VYN_node() override;

  // -567 for a source that is not ready. Copies into the parts that this
  // node has: header, user properties and screen information (when both have
  // information and the source's is ready), then definition, value, costs and
  // diagnosis extension by their own assignment; takes over the submodel.
  // Network and handle stay, also in the parts. 0, or -42 when a part could
  // not be assigned for lack of memory (the others are).
  int operator=(VYN_node& source);

  VYN_nodeInfo* Info() const { return info; }
  VYN_nodeDefinition* Definition() const { return definition; }
  VYN_nodeValue* Value() const { return value; }
  VYN_nodeCost* ObservCost() const { return observCost; }
  VYN_extraDefinition* ExtraDefinition() const { return extraDefinition; }
  VYN_network* Network() const { return network; }
  int Handle() const { return handle; }
  int Submodel() const { return submodel; }

  // Factories. CreateDefinition(type)/CreateValue(type) replace the part by a
  // new one of the kind registered for the definition type id: type 0 only
  // releases it; an id with no kind answers -2 and changes nothing; -42 when
  // no memory can be had. A new definition brings a diagnosis extension when
  // the node has none, and fits the one it has to its outcomes
  // (VYN_extraDefinition::FitToOutcomes). They do not log.
  int CreateDefinition(int type);
  int CreateValue(int type);
  // Replace the part by a copy of source made by the copy form of its class
  // (by the source's type id) and bound to this node: -567 for a source that
  // is not ready, -2 for a class without copy form or an unknown id (nothing
  // changes then); source type 0 only releases the part. A diagnosis
  // extension the node has is fitted to the new outcomes.
  int CreateDefinition(VYN_nodeDefinition& source);
  int CreateValue(VYN_nodeValue& source);
  // Makes a diagnosis extension when the node has none; 0.
  int CreateExtraDefinition();

  // Gives the node a definition and value of another type, handing the old
  // ones to the new ones' Clone. 0 without change for the present type; -2
  // (logged, nothing changed) for type 0 or an id with no kind; a failed
  // factory's code, and -42 when the new parts could not take over the old
  // ones or fit the diagnosis extension for lack of memory (logged; the old
  // definition and value are back). The diagnosis extension keeps its
  // entries for the outcomes that remain, gets empty ones for new outcomes
  // and none for a utility kind. Afterwards the structure of the node and its
  // children is checked (arcs from parents the new kind refuses go, and
  // arcs to children whose kinds refuse the new one), then the network hears
  // of the dropped arcs and OnTypeChanged. A change that runs out of memory
  // on the way, the structure check included, gives back the old parts, the
  // arcs and the children's definitions, and the network has heard of
  // nothing: -42, logged as "Not enough memory to change the type of node
  // [<id>]".
  int ChangeType(int type);
  int ChangeType(const char* name);
  // The type id for a type name ("CPT", ...), or -2; "EQUATION" and
  // "EQUATION_SCC" are not accepted.
  static int NodeTypeFromName(const char* name);

  // The header's SetId (rules, then the network's approval; a refusal is
  // named after its message); -42, logged as "Not enough memory to change
  // the identifier of node [<id>]"; -2 with a message for a node without
  // information.
  int SetId(const char* id);
  // The identifier; "" when the node has no information or no identifier.
  const char* GetId() const;
  // The value of the user property `name`; null when there is none, also for
  // a node without information.
  const char* GetUserProperty(const char* name) const;

  // -2 for a negative handle or one that names no submodel; else stores it; 0.
  int SetSubmodel(int submodelHandle);
  // -2 for null; -30 when no submodel has it: "Unknown submodel" and then
  // "Node [N] cannot move to submodel [S]: there is no such submodel".
  int SetSubmodel(const char* identifier);
  // -2 for null, -567 for a network that is not ready; else the node and its
  // parts move to it; 0.
  int SetNetwork(VYN_network* net);
  // Fills the unset screen fields from the default node aspect; 0.
  int InheritAspect();
  // The network's lists of this node for normal arcs (an empty list for an
  // unbound node).
  const VYN_intArray& Parents() const;
  const VYN_intArray& Children() const;
  // The node's definition, and with `children` set every child's definition
  // (over a copy of the child list), run CheckParentsStructure; 0.
  int CheckNetworkStructure(int children);
  // Takes over network, handle and submodel and copies definition, value,
  // costs and a light diagnosis extension; no information. Sets the ready bit
  // without re-evaluation; 0, or the failure of a part that could not be
  // copied (-42, logged, when memory ran out): a node that had parts then
  // keeps them as they were; a fresh one misses the part.
  int FastCopy(VYN_node& source);

  // With deep set the parts clean up first; then all five are deleted.
  void CleanUp(int deep = 0) override;
  // Ready (consistent) exactly when information, definition and value exist
  // and are ready (consistent); a fast copy needs no information.
  void CheckReadiness(int deep = 0) override;
  void CheckConsistency(int deep = 0) override;

  // The kind table behind the factories, keyed by definition type id; it
  // starts from the built-in kinds. RegisterKind replaces an earlier kind of
  // the same id; -2 for an id that is not a definition type id, a value type
  // id that does not go with it, or a missing maker. UnregisterKind: -2 when
  // none is there.
  static int RegisterKind(const VYN_nodeKind& kind);
  static int UnregisterKind(int type);
  // The kind registered for a definition type id, or null.
  static const VYN_nodeKind* FindKind(int type);

 private:
  // Approves identifier changes of the node's header by asking the network,
  // and names the node when the header refuses an identifier.
  class IdOwner : public VYN_idOwner {
   public:
    explicit IdOwner(VYN_node* owner) : node(owner) {}
    int OnIdChanging(const char* oldId, const char* newId) override;
    void OnIdRefused(const VYN_header& header, const char* newId) override;

   private:
    VYN_node* node;
  };

  void Empty();
  void ReleaseParts();
  // The parts of the full copy; a part that cannot be made is left out.
  void CopyParts(VYN_node& source);
  // CreateDefinition(type) without the diagnosis extension.
  int ReplaceDefinition(int type);
  // ChangeType's change, which it runs under the memory guard.
  int TakeType(int type);
  // The definition and value of ChangeType, made and taking over the old
  // ones; 0, with the old pair handed to the caller where it asks for them
  // (else deleted); on a failure (its code) the old pair is back.
  int SwapKind(int type, std::unique_ptr<VYN_nodeDefinition>* keptDefinition = nullptr,
               std::unique_ptr<VYN_nodeValue>* keptValue = nullptr);
  // The node's arcs and its children's other parent arcs, counted.
  int NumberOfArcs() const;
  // Makes the diagnosis extension of a node with a definition, or fits the
  // one it has to its outcomes; 0, or -42.
  int FitExtraDefinition();
  // Binds every part to this node's network and handle.
  void BindParts();
  // FastCopy into this node, whose parts go first.
  int CopyLight(VYN_node& source);
  // Whether a part a factory just made for this node came out whole: its
  // constructor leaves it not ready when it ran out of memory (a part made
  // for a node outside its network's table is taken as it is).
  bool MadeWhole(const VYN_object& part) const;
  // Whether the node's parts satisfy the readiness (consistency) bit.
  bool PartsHave(int bit) const;

  VYN_nodeInfo* info;
  VYN_nodeDefinition* definition;
  VYN_nodeValue* value;
  VYN_nodeCost* observCost;
  VYN_extraDefinition* extraDefinition;
  VYN_network* network;
  int handle;
  int submodel;
  bool light;  // made by the fast copy: no information by design
  IdOwner idOwner;
};

#endif
