#ifndef VYN_NETWORK_NETWORK_H
#define VYN_NETWORK_NETWORK_H

#include "foundation/dmatrix.h"
#include "foundation/generalclases.h"
#include "foundation/intarray.h"
#include "foundation/vynobject.h"
#include "network/algparams.h"
#include "network/extradefinition.h"
#include "network/idindex.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class VYN_Dmatrix;
class VYN_caseManager;
class VYN_dbnImpl;
class VYN_definitionAside;
class VYN_errorStringHandler;
class VYN_fileFormat;
class VYN_idArray;
class VYN_node;
class VYN_nodeDefinition;
class VYN_nodeValue;
class VYN_submodelHandler;
struct VYN_SimpleGraphLayoutParams;
class VYN_simpleCase;
class VYN_valueOfInformation;
class VYN_handleSet;
class VYN_familyColumns;
enum class VYN_algorithmFamily;

// Bayesian-network algorithm ids (SetDefaultBNAlgorithm accepts 0 to 12).
constexpr int VYN_ALG_BN_CLUSTERING = 0;
constexpr int VYN_ALG_BN_HENRION = 1;
constexpr int VYN_ALG_BN_PEARL = 2;
constexpr int VYN_ALG_BN_LSAMPLING = 3;
constexpr int VYN_ALG_BN_SELF_IMPORTANCE = 4;
constexpr int VYN_ALG_BN_LSAMPLING_ALIAS = 5;
constexpr int VYN_ALG_BN_BKSAMPLING = 6;
constexpr int VYN_ALG_BN_AISSAMPLING = 7;
constexpr int VYN_ALG_BN_EPISSAMPLING = 8;
constexpr int VYN_ALG_BN_LBP = 9;
constexpr int VYN_ALG_BN_NEW_CLUSTERING = 10;
constexpr int VYN_ALG_BN_LINEAR_DECOMP = 11;
constexpr int VYN_ALG_BN_RECURSIVE_DECOMP = 12;
// Hybrid-network algorithm ids (13 to 16).
constexpr int VYN_ALG_HBN_HEPIS = 13;
constexpr int VYN_ALG_HBN_HLW = 14;
constexpr int VYN_ALG_HBN_HLBP = 15;
constexpr int VYN_ALG_HBN_HLOGIC = 16;
// Influence-diagram solver ids (0 and 1).
constexpr int VYN_ALG_ID_COOPER = 0;
constexpr int VYN_ALG_ID_SHACHTER = 1;

// Network flags.
constexpr int VYN_NET_RELEVANCE = 0x1;           // a change invalidates only what it affects
constexpr int VYN_NET_FUNCTION_DETERMINE = 0x2;  // forced evidence becomes propagated evidence
constexpr int VYN_NET_AUTO_UPDATE = 0x8;         // beliefs are updated after every acting change
// Refused setters log nothing: set on networks that the engine keeps for
// itself (the temporal extension's per-order nodes), whose refusals their
// owner reports under the user's node.
constexpr int VYN_NET_QUIET_REFUSALS = 0x10;

// Change codes; a notification acts only when its code shares a bit with the
// network's change mask.
constexpr int VYN_CHANGE_ARC_ADDED = 0x1;
constexpr int VYN_CHANGE_ARC_REMOVED = 0x2;
constexpr int VYN_CHANGE_EVIDENCE_SET = 0x4;
constexpr int VYN_CHANGE_EVIDENCE_CLEARED = 0x8;
constexpr int VYN_CHANGE_OUTCOMES = 0x40;
constexpr int VYN_CHANGE_PARAMETERS = 0x80;
constexpr int VYN_CHANGE_DEFINITION = 0x100;
constexpr int VYN_CHANGE_DEFAULT_MASK = 0x1CF;
// The code of an in-place edit of a definition or cost table
// (BeforeDirectChange/AfterDirectChange). It shares bits with the default mask
// but equals none of the outcome, parameter and definition codes, so relevance
// passes it through without invalidating anything.
constexpr int VYN_DIRECT_CHANGE = 0x1C0;

// Reading flags, set only while a file is read.
constexpr int VYN_READING_FILE = 0x1;
constexpr int VYN_SUPPRESS_ACYCLIC = 0x2;
constexpr int VYN_SUPPRESS_ID_IN_USE = 0x4;

// File format ids (ReadFile, WriteFile).
constexpr int VYN_FORMAT_BY_EXTENSION = 0;
constexpr int VYN_FORMAT_ERGO = 1;
constexpr int VYN_FORMAT_NETICA = 2;
constexpr int VYN_FORMAT_MICROSOFT = 3;
constexpr int VYN_FORMAT_VYN = 4;
constexpr int VYN_FORMAT_HUGIN = 5;
constexpr int VYN_FORMAT_XML = 6;
constexpr int VYN_FORMAT_KI = 7;
constexpr int VYN_FORMAT_XVYN = 8;
// Extension object of ReadFile/WriteFile that asks the network XML format
// for no extension section (null asks for the default one).
inline void* const VYN_NO_EXTENSION = reinterpret_cast<void*>(static_cast<std::intptr_t>(-1));
// Makes a speaker bound to the network, or null when no memory can be had.
using VYN_fileFormatMaker = VYN_fileFormat* (*)(VYN_network* network);

// Submodel handles: the slot index with bit 0x4000 set.
constexpr int VYN_MAIN_SUBMODEL = 0x4000;
constexpr int VYN_SUBMODEL_NO_PARENT = -8888;
constexpr int VYN_SUBMODEL_FREE_SLOT = -8889;

// Marks in VYN_nodeEntry::entryFlags. Only the target mark lasts between
// operations; every other bit belongs to one kind of walk.
constexpr int VYN_ENTRY_TARGET = 0x1;
constexpr int VYN_ENTRY_VISITED = 0x2;
constexpr int VYN_ENTRY_ANCESTOR = 0x4;
constexpr int VYN_ENTRY_DESCENDANT = 0x8;
constexpr int VYN_ENTRY_ORDERED = 0x10;
constexpr int VYN_ENTRY_ON_PATH = 0x20;
constexpr int VYN_ENTRY_LEAF = 0x40;
constexpr int VYN_ENTRY_FROM_CHILD = 0x80;
constexpr int VYN_ENTRY_FROM_PARENT = 0x100;
constexpr int VYN_ENTRY_EVIDENCE_CLEARED = 0x200;
constexpr int VYN_ENTRY_RELEVANT = 0x400;

// Temporal type of a node. The underlying type is int so that a query can
// answer VYN_OUT_OF_RANGE for a bad handle.
enum vyn_temporalType : int {
  VYN_TEMPORAL_NORMAL = 0,
  VYN_TEMPORAL_ANCHOR = 1,
  VYN_TEMPORAL_TERMINAL = 2,
  VYN_TEMPORAL_PLATE = 3
};

// Arc types; operations treat every value other than 1 as normal.
enum vyn_arcType : int { VYN_ARC_NORMAL = 0, VYN_ARC_OBSERVATION_COST = 1 };

// One slot of the node table: the node (null for a free slot; the network
// deletes it, the entry never does), its arc lists, temporal type and marks.
// `parents` is in the order of the node definition's dimensions, `children`
// in the order the arcs were added; the cost lists likewise for
// observation-cost arcs.
class VYN_nodeEntry : public VYN_object {
 public:
  VYN_nodeEntry();
  // Shares the source's node pointer (does not copy the node) and copies the
  // lists, marks and temporal type of a ready source.
  VYN_nodeEntry(const VYN_nodeEntry& source);
  // -567 for a source that is not ready; otherwise as the copy constructor; 0.
  int operator=(const VYN_nodeEntry& source);
  ~VYN_nodeEntry() override;

  // With deep set empties the four lists; always clears entryFlags and
  // improperTable.
  void CleanUp(int deep = 0) override;
  // Exchanges node pointer, temporal type, marks, improperTable and the
  // four lists.
  void Swap(VYN_nodeEntry& other);

  VYN_node* node = nullptr;
  VYN_intArray parents;
  VYN_intArray children;
  VYN_intArray costParents;
  VYN_intArray costChildren;
  vyn_temporalType temporalType = VYN_TEMPORAL_NORMAL;
  int entryFlags = 0;
  int depth = 0;
  // The node's probability table, set by a user or a file, has a column that
  // is not a distribution: it weighs its parents' configurations as soft
  // evidence would (VYN_network::NoteTableColumns keeps it).
  bool improperTable = false;
  // While the node's value holds propagated evidence: the node whose table
  // forced it (the node itself, or a child), or -1 when not known.
  int forcedBy = -1;
};

// The model that every other part of the engine works on. It keeps its nodes
// in a table of slots addressed by int handles (a handle is the slot index;
// handles of deleted nodes are reused), owns the nodes, the descriptive
// records and the algorithm settings, and offers the operations that build
// the graph and query it. Graph walks keep their marks in the table, so no
// two operations may run at once on one network.
//
// A setter that refuses its argument logs one message naming the node (or
// handle) and what was wrong (network/refusal.h) and changes nothing; while
// a file is read, or on a network with VYN_NET_QUIET_REFUSALS, the caller
// reports instead. Look-ups that find nothing answer without a message.
//
// No exception leaves a public call. A call that cannot have the memory it
// needs answers VYN_OUT_OF_MEMORY, logged as "Not enough memory to ..."
// (naming the node), and leaves the network as it was: a change is made on
// copies aside (of the definitions and tables it reshapes) that the parts
// take over whole at the end, without allocating, so that pointers a caller
// holds to them stay good; when the relevance reaction that ends a change
// runs out of memory, the change is given back. The calls that say
// otherwise below leave the network whole and consistent, and say what
// changed.
class VYN_network : public VYN_object {
 public:
  VYN_network();
  VYN_network(int capacity, int growStep);
  // Deep copy; a source that is not ready leaves this network empty.
  VYN_network(const VYN_network& other);
  // Fast copy for algorithms (no descriptive records); the flag is not used.
  VYN_network(VYN_network& other, bool fast);
  // Copy(other, false).
  int operator=(const VYN_network& other);
  ~VYN_network() override;

  // Empties the network and makes a table of `capacity` free slots (50 when
  // not positive) growing by `growStep` (50 when not positive), with a
  // fresh submodel tree; 0. Without memory for them: -42, logged as "Not
  // enough memory to re-create the network", with the network as it was.
  int ReCreate(int capacity, int growStep);

  // Nodes and the node table
  // Adds a node of definition type `type` (0: no definition and value) and
  // returns its handle. A null id gets a generated "Node<n>"; an id that a
  // node or a submodel already has is refused with VYN_DUPLICATED_IDENTIFIER
  // ("DUPLICATED IDENTIFIER", then "A new node cannot take the identifier
  // [<id>]: node [<id>] has it", or submodel); an id that is not a valid
  // identifier is replaced by a generated one (the header logs the refusal),
  // while the node's name keeps the given text. A failure to make the
  // definition or value is logged and leaves the node without them, except
  // for lack of memory: any part of the node that cannot be made for lack of
  // memory leaves no node, and the answer is VYN_OUT_OF_MEMORY (logged).
  int AddNode(int type, const char* id);
  // Removes the node's arcs one by one (telling the children's definitions),
  // then deletes it; -2 for a bad or free handle. The node's own definition
  // is not reshaped for each parent arc where nothing reads it meanwhile.
  // The children's definitions and cost tables let the node go on copies
  // first: -42 there leaves the network as it was. Should the relevance
  // reaction to one of the arcs run out of memory, the node is deleted
  // still, the arcs left go without a reaction, every belief loses
  // VYN_VALUE_VALID and all propagated evidence goes (the next change
  // derives it afresh): -42, logged as "Not enough memory to work out what
  // deleting node [<id>] changes: the node is deleted, ...".
  int DeleteNode(int handle);
  int DeleteAllNodes();
  int FindNode(const char* id) const;
  VYN_node* GetNode(int handle) const;
  int GetNumberOfNodes() const { return numberOfNodes; }
  // Ascending handle walk: GetFirstNode, then GetNextNode until -2.
  int GetFirstNode() const;
  int GetNextNode(int handle) const;
  int GetLastNode() const;
  int GetAllNodes(VYN_intArray& out) const;
  int GetAllNodeIds(VYN_idArray& out) const;
  // The lowest free slot by the table's rule, growing the table when full.
  int FindHole();
  // Grows the table once, so that `more` nodes beyond the present ones fit
  // without growing it step by step; -42 (logged) when it cannot. Handles do
  // not change.
  int Reserve(int more);
  int GetCapacity() const { return capacity; }
  int GetGrowStep() const { return growStep; }

  // Identifiers
  // 1 when another occupied slot than `except` has this identifier, or a
  // submodel has it (not while a file is read: see ReadFile); ids that
  // begin with "@" are never in use.
  int IsThisIdentifierInUse(const char* id, int except) const;
  // Writes the first free "Node<n>" (n counting up from the node count) into
  // out, bounded by size; -2 for a null buffer or one too small.
  int CreateUniqueNodeIdentifier(char* out, std::size_t size) const;
  // Asked by a node's header before its identifier changes: 1 allows, 0
  // refuses (an identifier in use, logged as "DUPLICATED IDENTIFIER" and
  // then "Node [<id>] cannot take the identifier [<new>]: node [<new>] has
  // it", or submodel).
  // Before allowing, every child's definition hears ParentIdChanged, and so
  // do the node's own definition and every coupled-equation definition.
  int OnNodeIdChanging(int handle, const char* oldId, const char* newId);

  // Whole network
  // Deep copy; -567 for a source that is not ready, -42 when memory runs out
  // (also for any part of a node, its definition, value, costs or diagnosis
  // extension, that cannot be copied whole), logged as "Not enough memory to
  // copy the network [<source id>]". A refused or failed copy leaves
  // this network as it was. The submodel
  // handler stays the same object and takes copies of the source's
  // submodels (text boxes too) and default aspects.
  int Copy(const VYN_network& other, bool dropTemporal);
  // Copy(other, false).
  int Clone(const VYN_network& other);
  // Quick copy for algorithms: nodes without information, the settings; not
  // the records. Nothing when other is this network; 0 or -42 (this network
  // then unchanged; logged as for Copy).
  int FastCopy(VYN_network& other);
  void CleanUp(int deep = 0) override;
  // Empties the network before a file is read; keeps records and settings.
  // 0, or -42 (logged) when no memory can be had for the new main submodel,
  // and then nothing has changed.
  int Flush();
  // Deletes every node that is not ready (with deep set, after the node has
  // re-checked itself); then the network is ready.
  void CheckReadiness(int deep = 0) override;
  // Logs the first inconsistent node under -568.
  void CheckConsistency(int deep = 0) override;
  // The next change derives the propagated evidence afresh from every
  // observation, and the walks no longer assume that no value is observed.
  void NoteObservedValue();
  // Called by the value of node `handle` when its flags change or it is
  // bound to this network, with its flags and the bits just raised: the
  // walks may no longer assume that no value is observed, that none has soft
  // evidence, or (VYN_VALUE_VALID among the raised bits) that no value a walk
  // could invalidate is valid. A handle that names no node stands for any
  // value.
  void NoteValueFlags(int handle, int valueFlags, int raised);
  // Called by the value of node `handle` when its evidence bit is raised or
  // lowered; the value tells of the change itself next. Evidence of another
  // node that changes meanwhile ends a run of walks (see walkRun).
  void NoteEvidenceChange(int handle);
  // While suspended (a computation's temporary nodes and evidence, put back
  // before it ends), no change is reported: nothing is derived, checked or
  // invalidated, as with relevance off in the change notifications of
  // earlier versions. Calls nest.
  void SuspendChanges() { ++changesSuspended; }
  void ResumeChanges() {
    if (changesSuspended > 0) --changesSuspended;
  }
  // The network's identifier, name and comment.
  // They are the main submodel's header. While the submodel table is gone
  // (after CleanUp, until ReCreate or Copy) a detached header answers.
  VYN_header& Header();
  const VYN_header& Header() const;
  // The tree of submodels; the network owns it.
  VYN_submodelHandler& Submodels() { return *submodels; }
  const VYN_submodelHandler& Submodels() const { return *submodels; }
  VYN_errorStringHandler* ErrorHandler() const;

  VYN_creation& Creation() { return creation; }
  VYN_userProperties& UserProperties() { return userProperties; }
  VYN_documentation& Documentation() { return documentation; }

  // Selection (the selection bit of the nodes' screen information)
  int GetSelectedNodes(VYN_intArray& out) const;
  int SelectAllNodes();
  int UnselectAllNodes();

  // Layout
  // Places the nodes in layers along the normal arcs (every node one layer
  // beyond its furthest-back parent) and writes each node's centre, and with
  // params->fixedSize its size, into its screen information. Null params
  // means the defaults. A graph that cannot be layered (a cycle or a pair of
  // opposite arcs, possible only in a network read without the cycle test)
  // places every node in the first cell. Without memory for the layering
  // every node stays where it was, and "Not enough memory to lay out the
  // network" is logged under -42.
  void SimpleGraphLayout(const VYN_SimpleGraphLayoutParams* params);

  // Entry marks of every slot, free slots too
  int SetFlag(int mask);
  int CleanFlag(int mask);
  int CleanFlag();
  // The marks of one slot; 0 for a handle outside the table.
  int GetEntryFlags(int handle) const;

  // Dynamic networks (the temporal extension, made on first use)
  // The extension, made first when there is none; null when no memory can be
  // had for it.
  VYN_dbnImpl* Dbn() const;
  // The extension when the network has one, else null.
  VYN_dbnImpl* FindDbn() const { return dbn.get(); }
  // VYN_OUT_OF_RANGE (as the enum's value) for a bad or free handle.
  vyn_temporalType GetTemporalType(int handle) const;
  // -2 for a bad or free handle; 0 when the node has the type already;
  // otherwise the extension's answer (-2 refused, -4 a type outside the
  // four). A change is stored and reported to the case manager with the old
  // type, and every belief loses VYN_VALUE_VALID (the unrolled network
  // changes with it, and a network without plate nodes is not unrolled).
  int SetTemporalType(int handle, vyn_temporalType type);
  // Runs change, a change of the node's temporal parts (its definitions of
  // the temporal orders, its evidence of later slices) with the temporal
  // extension kept aside: when the change runs out of memory (-42 or
  // std::bad_alloc), the extension goes back as it was and the answer is
  // -42, logged as "Not enough memory to <action> node [<id>]". Otherwise
  // the change's answer.
  template <class Change>
  int ChangeTemporalParts(int handle, const char* action, Change&& change) {
    // A function that holds a reference needs no memory of its own.
    return ChangeTemporalPartsOf(handle, action, std::function<int()>(std::ref(change)));
  }
  int ChangeTemporalPartsOf(int handle, const char* action, const std::function<int()>& change);
  // Runs change with the temporal extension (when the network has one) kept
  // aside whole: when the change runs out of memory (-42 or std::bad_alloc)
  // the copy takes the extension's place and the answer is -42, not logged;
  // also -42 when no copy can be had (nothing run). Otherwise the change's
  // answer. For the network's own edits that the extension follows; with
  // `onlyFor`, a node whose edit the extension follows only when it holds
  // something of it, the copy is made only then.
  int KeepTemporalAside(const std::function<int()>& change, int onlyFor = -1);
  // The number of time slices; 0 while the network has no temporal extension.
  int GetNumberOfSlices() const;
  // The extension's SetSliceCount (-4 below 1); on success every unobserved
  // value loses VYN_VALUE_VALID.
  int SetNumberOfSlices(int n);
  // The highest order of the temporal arcs: 0 without extension, -1 with one
  // but without arcs. With a handle: into that node (-2 unless a plate node).
  int GetMaxTemporalOrder() const;
  int GetMaxTemporalOrder(int handle) const;
  // Temporal arcs between plate nodes (see VYN_dbnImpl). -42 when no
  // extension can be had.
  int AddTemporalArc(int parent, int child, int order);
  int RemoveTemporalArc(int parent, int child, int order);
  bool TemporalArcExists(int parent, int child, int order) const;
  int GetTemporalParents(int handle, int order, VYN_intArray& out) const;
  int GetTemporalOrders(int handle, VYN_intArray& out) const;
  int GetTemporalChildren(int handle, std::vector<std::pair<int, int>>& out) const;
  // The parents of the node's copy in slice `limit` (without a limit: in a
  // slice after every order), as (node, order) pairs.
  int GetUnrolledParents(int handle, int limit, std::vector<std::pair<int, int>>& out) const;
  int GetUnrolledParents(int handle, std::vector<std::pair<int, int>>& out) const;
  // -2 without extension; else the extension unrolls into out (map: see
  // VYN_dbnImpl::Unroll) and its status is returned.
  int UnrollNetwork(VYN_network& out, std::vector<int>& map) const;

  // Cases (kept by the case manager, which the network owns)
  int GetNumberOfCases() const;
  // Null for a bad index, or when no case has exactly this name.
  VYN_simpleCase* GetCase(int index) const;
  VYN_simpleCase* GetCase(const std::string& name) const;
  // A new case owned by the network; null for an empty or taken name.
  VYN_simpleCase* AddCase(const std::string& name);
  // -2 for a bad index.
  int DeleteCase(int index);
  void DeleteAllCases();
  // While off, the cases no longer follow deleted nodes, outcome edits and
  // type changes.
  void EnableSyncCases(bool on);
  bool IsEnableSyncCases() const;

  // Files
  // A new speaker for `format` (1 to 8), owned by the caller. With format 0
  // the id is first taken from the name's extension and written back (-2
  // when it is none of the known ones). For any other id, or an id whose
  // format is not available, "Unknown File Format" is logged under -2 and
  // null returned.
  VYN_fileFormat* CreateFileFormat(const char* name, int& format);
  // Empties the network and reads the file into it; 0 or the speaker's
  // negative status (-2 when no speaker can be made, and the failures of the
  // speaker's ProbeFile: a file that cannot be opened, is empty or holds no
  // network; the network is then untouched). A read that fails later puts
  // back the network as it was before the call (kept aside before it is
  // emptied; -42 "Not enough memory to keep the network while <name> is
  // read; the read is refused" before anything changes when there is no
  // memory for that); the messages of the read stay logged. Everything the
  // caller held of the network (the submodel handler and each submodel, the
  // header, the records, nodes, cases and the temporal extension) is then
  // the same object as before, and whole. A reader that runs out of memory
  // fails with -42; no exception leaves the call. During the read
  // the reading flags are set and the change mask is 0; both are restored
  // afterwards. Only after a successful read the nodes that are not ready
  // are deleted and consistency is checked.
  // While the file is read, a node identifier is in use only when another
  // node has it: a node may repeat the network's identifier (the file's, or
  // "Sub0" of the emptied network) or a submodel's.
  // `extension` goes to the speaker when it is not null.
  int ReadFile(const char* name, int format, void* extension);
  // Writes the network; 0 or a negative status. The KI format is refused
  // with -2 ("Writing to KI file format not supported."). A write that runs
  // out of memory answers -42 ("Not enough memory to write <path>"), the
  // file as it was; no exception leaves it.
  int WriteFile(const char* name, int format, void* extension);
  // Sets the maker of a format id (1 to 8) in the speaker table, or removes
  // it with null; -2 for another id.
  static int RegisterFileFormat(int format, VYN_fileFormatMaker maker);
  // The maker of a format id; null for an id outside 1 to 8 or a format
  // that is not available.
  static VYN_fileFormatMaker FindFileFormat(int format);

  // Arcs
  // A child whose definition cannot take the parent for lack of memory: -42,
  // logged as "Arc rejected by child node [C]: its table would be too large"
  // when its table would hold more entries than a table can, else as "Not
  // enough memory to add an arc to node [C]".
  int AddArc(int parent, int child, vyn_arcType type = VYN_ARC_NORMAL);
  // -2 also for a repeated cost arc or one that closes a cycle of cost arcs.
  int AddObservCostArc(int parent, int child);
  int RemoveArc(int parent, int child, vyn_arcType type = VYN_ARC_NORMAL);
  int RemoveObservCostArc(int parent, int child);
  // Where nothing reads the node's definition while its parent arcs go, a
  // definition that can drop all its parents at once (RemoveAllParents) does
  // so, and the arcs then leave the lists one by one as RemoveArc takes them.
  // -42 (logged) when an arc cannot go for lack of memory: the arcs taken
  // before it are gone, each removal whole, and the rest stay (where the
  // definition dropped all its parents at once, they go without telling
  // anyone).
  int RemoveArcsFromParents(int node);
  // RemoveArc of every normal arc; -42 as for RemoveArcsFromParents.
  int RemoveAllArcs();
  // -2 for bad handles, a child that is not a child of node, or a node that
  // is not observed (Absorb) or is observed (Marginalize).
  int AbsorbEvidenceNode(int node, int child);
  int MarginalizeNode(int node, int child);
  int AbsorbObservCostArc(int parent, int child);
  // -2 for a bad handle or an order that is not a permutation of the parents;
  // otherwise the result of the definition's OrderOfParentsGetsChanged, and
  // when the definition refuses, the parent list keeps its old order.
  int ChangeOrderOfParents(int node, const VYN_intArray& order);

  // Parents and children
  // The entry's list itself; for a bad or free handle an empty list.
  VYN_intArray& GetParents(int node, vyn_arcType type = VYN_ARC_NORMAL);
  const VYN_intArray& GetParents(int node, vyn_arcType type = VYN_ARC_NORMAL) const;
  VYN_intArray& GetChildren(int node, vyn_arcType type = VYN_ARC_NORMAL);
  const VYN_intArray& GetChildren(int node, vyn_arcType type = VYN_ARC_NORMAL) const;
  int NumParents(int node, vyn_arcType type = VYN_ARC_NORMAL) const;
  int NumChildren(int node, vyn_arcType type = VYN_ARC_NORMAL) const;
  int IsThisGuyMyParent(int node, int other) const;
  int IsThisGuyMyChild(int node, int other, vyn_arcType type = VYN_ARC_NORMAL) const;
  // false for a bad or free handle.
  bool Related(int node, int other) const;
  // Empties out, then appends the discrete parents of that arc type; the
  // number added, or -2 for a bad or free handle.
  int GetDiscreteParents(int node, VYN_intArray& out, vyn_arcType type = VYN_ARC_NORMAL) const;
  int FilterByDefinitionFlag(const VYN_intArray& in, int bits, VYN_intArray& out) const;
  int InDegree() const;

  // Ancestors and descendants (-2 for a bad or free handle)
  int GetAncestors(int node, VYN_intArray& out);
  int GetDescendants(int node, VYN_intArray& out);
  int GetCostDescendants(int node, VYN_intArray& out);
  int GetNumOfAncestors(int node);
  int GetNumOfDescendants(int node);
  // Marking steps; they do not clear marks first.
  int MarkAncestors(int node);
  int MarkDescendants(int node);
  int MarkCostDescendants(int node);
  int RecursiveMarkRelevant(int node);

  // Cycle and shape tests
  int IsAcyclic();
  // 1 when the arc parent->child would close a directed cycle, 0 when not,
  // -2 for bad or equal handles or nodes already related.
  int BecomesAcyclic(int parent, int child);
  int IsPolyTree();

  // Orderings. A cycle (possible only in a network read with the cycle
  // test suppressed) is cut where the walk meets it, so every node still
  // appears once. Without memory for the list of every node the ordering is
  // empty (logged as -42); the calls below answer -42 then.
  const VYN_intArray& PartialOrdering();
  // The same for the engine's own computations, which run inside a public
  // call's guard: std::bad_alloc instead of an ordering that misses nodes.
  const VYN_intArray& WholeOrdering();
  // The order functions below answer -2 and leave `nodes` alone when it
  // names a bad or free handle.
  int OrderPartially(VYN_intArray& nodes);
  int TemporalOrder(VYN_intArray& out);
  int OrderTemporally(VYN_intArray& nodes);
  int CostPartialOrdering(VYN_intArray& out);
  int OrderPartiallyByCost(VYN_intArray& nodes);
  int GetDepthOfNet();

  // Targets
  int SetTarget(int node);
  int UnSetTarget(int node);
  int IsTarget(int node) const;
  int ClearAllTargets();
  int GetNumberOfTargets() const { return numberOfTargets; }

  bool IsGroupCost(int node) const;

  // Change notification and relevance-driven invalidation. Every public
  // call that can change a belief reports its change here, and one path
  // (ApplyChange) takes it: with VYN_NET_RELEVANCE it derives the evidence
  // that deterministic tables force (propagated evidence, with
  // VYN_NET_FUNCTION_DETERMINE) afresh where the change can alter it, so
  // that it always equals what a derivation from the current tables and
  // observations gives. A change of evidence or of a table's numbers clears
  // VYN_VALUE_VALID of exactly the values that the change, or a forced
  // outcome that it alters, can affect (d-separation, observed nodes
  // blocking); a change of structure (outcomes, a definition taken over
  // whole or of another kind, an arc, a temporal part) invalidates every
  // belief at once (InvalidateEveryBelief). Without VYN_NET_RELEVANCE
  // there is no propagated evidence and every change invalidates every
  // belief that is not observed. The definition, arc and evidence
  // notifications invalidate only when their code shares a bit with
  // changeMask. Every acting notification ends with UpdateBeliefs() when
  // VYN_NET_AUTO_UPDATE is set (its result is not looked at). A change of
  // networkFlags is taken at the next change or update.
  //
  // Codes VYN_CHANGE_OUTCOMES, VYN_CHANGE_PARAMETERS, VYN_CHANGE_DEFINITION
  // and VYN_DIRECT_CHANGE (an in-place edit closed by AfterDirectChange)
  // change the node's table; other codes invalidate nothing. 0, or -2 for a
  // bad handle.
  int RelevanceDefinitionChanged(int node, int code);
  // Sets the node's improperTable: whether its probability table, held or
  // derived from the weights of a canonical kind, has a column that is not
  // a distribution (VYN_TableWeighsParents), which weighs its parents as
  // soft evidence would. Decision, utility and equation nodes have no such
  // table. No walk and no notification; a
  // run of walks ends when the flag changes. The notifications of
  // definitions, arcs and types call it; a file read notes every node.
  void NoteTableColumns(int node);
  // For a table that takes new numbers without notification: raises the
  // node's improperTable when the new numbers have such a column, never
  // lowers it (a notification that follows walks with the flag of the old
  // numbers, then notes the new ones).
  void NoteTableNumbers(int node);
  // The child's table changed with the arc, called once the arc is in (out
  // of) the lists. After a removal, when the child is observed or above real
  // evidence, the former parent's side is invalidated as well: its beliefs
  // were conditioned on that evidence through the arc.
  int RelevanceArcAdded(int parent, int child);
  int RelevanceArcRemoved(int parent, int child);
  // Called by a value right after it stored hard evidence (in place of any
  // hard or soft evidence it held). A non-zero answer makes the value put
  // back what it held before, without telling the network, which has
  // changed nothing else: -2 (logged) for evidence that the node's table
  // makes impossible under its observed parents or that conflicts with
  // evidence entered (a forced outcome, soft evidence left no outcome),
  // -26 (logged) for evidence that conflicts through functional
  // determination; -2 for a bad handle.
  int RelevanceEvidenceSet(int node);
  // After a value lost its hard evidence.
  int RelevanceEvidenceCleared(int node);
  // Called by a value right after it stored soft evidence (in place of any
  // hard or soft evidence it held): -2 (LogSoftEvidenceConflict) when the
  // evidence entered leaves none of its outcomes of positive weight
  // possible; the value then puts back what it held. No mask test.
  int RelevanceSoftEvidenceSet(int node);
  // RelevanceSoftEvidenceSet from a value that knows whether the soft
  // evidence replaced hard evidence.
  int SoftEvidenceStored(int node, bool replacedHard);
  int RelevanceSoftEvidenceCleared(int node);
  // No invalidation (the value invalidated what the intervention reaches),
  // only the automatic update (no mask test); the next change derives the
  // propagated evidence afresh. 0.
  int RelevanceControlValue(int node);
  int RelevanceClearControlledValue(int node);
  // Never act; 0.
  int RelevanceEvidencePropagated(int node);
  int RelevancePropagatedEvidenceCleared(int node);
  // The reaction to a change of the node's table: as RelevanceDefinitionChanged
  // with VYN_CHANGE_DEFINITION, whatever the mask. 0 while relevance is off;
  // -2 for a bad or free handle.
  int NodeChanged(int node);
  // Derives the evidence that the node's observation forces on its children
  // (a table column of ones) and its parents (a single possible outcome) as
  // propagated evidence, following each newly forced node. Tables without
  // the shape of their node's parents and outcomes are passed over. -2 for a
  // bad or free handle or an unobserved node; -26 (logged) for evidence that
  // contradicts a forced outcome; -2 when a parent is forced into an outcome
  // that its own table makes impossible (logged as for impossible evidence,
  // then LogOutcomeConflict of the node and its outcome); -2
  // (LogOutcomeConflict of the node and its outcome) when a node is
  // forced into an outcome that its soft evidence gives no weight. Storing
  // propagated evidence drops soft evidence; on failure the soft evidence
  // dropped comes back (with the propagated evidence there cleared).
  int FunctionDetermine(int node);
  // One message of the invalidation walk into `node`, coming from a parent
  // (direction VYN_ENTRY_FROM_PARENT) or a child (VYN_ENTRY_FROM_CHILD), and
  // the whole depth-first walk that follows from it. Sets utilityTouched to
  // 1 when a utility node was invalidated. -2 for a bad or free handle or
  // another direction; else 0.
  int InvalidateControl(int node, int direction, int& utilityTouched);
  // A change of the temporal extension at the node (its temporal type, a
  // definition of a temporal order, a temporal arc into it, its evidence in
  // a later slice): a change of its table; on a network with plate nodes
  // every belief that is not observed goes. 0, or -2 for a bad handle.
  int TemporalChanged(int node);
  // Structural news for the cases and the temporal extension.
  int OnOutcomeAdded(int node, int position);
  int OnOutcomeDeleted(int node, int position);
  int OnReorderOutcomes(int node, const VYN_intArray& order);
  int OnTypeChanged(int node, int oldType);

  // Evidence over the whole network
  // Clears every node's evidence, hard, soft and propagated (no checks, one
  // change), then every belief loses VYN_VALUE_VALID when some evidence was
  // cleared; what a kind keeps as evidence is derived from afresh; the
  // automatic update. 0.
  int ClearAllEvidence();
  // Clears every value's propagated evidence; the next change derives it
  // afresh. 0.
  int ClearAllPropagatedEvidence();
  // Appends every observed node in ascending order; 0.
  int GetAllEvidenceNodes(VYN_intArray& out) const;
  // 1 when some node is observed, else 0.
  int IsThereAnyEvidence() const;
  // 1 when some decision node has a decision taken (is observed), else 0.
  int IsThereAnyDecision() const;
  // Every decision node's value clears its evidence; 0.
  int ClearAllDecision();
  // Every valid decision value loses VYN_VALUE_VALID; 0.
  int InvalidateDecisions();
  // Every value that is not observed loses VYN_VALUE_VALID.
  int InvalidateAllBeliefs();
  // Invalidates every belief at once, in constant time: a new belief
  // generation begins, and a value made valid in an earlier one is not valid
  // (VYN_nodeValue::IsValueValid) unless it holds its evidence as its value
  // (an observed node outside the temporal plate whose beliefs are its
  // evidence over its present outcomes). What a change of structure (a type,
  // outcomes, a definition taken over whole, an arc, a temporal type)
  // leaves.
  void InvalidateEveryBelief();
  // The present belief generation (see InvalidateEveryBelief), and the
  // place that holds it, which a value reads where its validity is asked.
  std::uint64_t BeliefGeneration() const { return beliefGeneration; }
  const std::uint64_t& BeliefGenerationOf() const { return beliefGeneration; }
  // -2 with "Outcome [o] of node [N] is impossible" when the node is
  // observed at an outcome that its table gives probability 0 under every
  // configuration its observed parents allow; else 0 (also for an unobserved
  // node or a table that does not fit).
  int CheckOutcomePossible(int node) const;
  // Logs "Outcome [o] of node [N] conflicts with the evidence already
  // entered" for evidence that the node's propagated evidence, forced by
  // the evidence elsewhere, leaves no room for, or that forces a node into
  // an outcome that its soft evidence gives no weight; -2.
  int LogOutcomeConflict(int node, int outcome) const;
  // Logs "Soft evidence on node [N] conflicts with the evidence already
  // entered" for soft evidence that gives the node's propagated evidence no
  // weight; -2.
  int LogSoftEvidenceConflict(int node) const;
  // Soft evidence with these weights (one per outcome) on the node is
  // possible when hard evidence at one of its outcomes of positive weight
  // would pass the checks of entered evidence: not against the node's
  // propagated evidence, nor impossible under its table, nor in conflict
  // through the outcomes it would force on other nodes. 0 when it is (or
  // while relevance or the evidence-set change is off, apart from the
  // propagated evidence); otherwise LogSoftEvidenceConflict. Changes
  // nothing.
  int CheckSoftEvidencePossible(int node, const std::vector<double>& weights);

  // Inference
  // Updates beliefs, expected utilities or equation results by what the
  // network holds: a plate node makes it a dynamic network, a decision or
  // utility node an influence diagram (-2, "Unable to handle hybrid networks
  // in influence diagrams." logged, when it also holds equation or hybrid
  // nodes), equation nodes an equation network, hybrid nodes a hybrid
  // network; any other goes to CallBNAlgorithm. An algorithm that is not
  // built into the engine answers -2 with a message naming it. -42 when
  // memory runs out: evidence, targets, flags and nodes are as before (the
  // temporary nodes of soft evidence are gone again), and every value the
  // update could not compute is not valid.
  int UpdateBeliefs();
  // Runs the default Bayesian-network algorithm with every soft evidence
  // turned into evidence on a temporary child "@" for the duration. The join
  // tree algorithms (ids 0, 11, 12) give 0 or -42 (logged); a node whose
  // beliefs cannot be computed (impossible evidence) stays not valid.
  int CallBNAlgorithm();
  // InitializeNodeValues(), then the default influence-diagram solver
  // (Cooper's or Shachter's) with this network; its status.
  int CallIDAlgorithm();
  int CallEqAlgorithm();
  int CallHBNAlgorithm();
  // The probability of the current hard evidence into p (-1 when it cannot
  // be computed, 0 for impossible evidence); true on success. Soft evidence
  // conditions it, as it conditions every belief update: with hard evidence
  // e and soft evidence s the result is P(e | s) (1 without hard evidence),
  // by either method; soft evidence of probability 0, and a network
  // without evidence whose tables leave no configuration possible, give 0
  // (a belief update fails on both with -2). The join tree method falls
  // back to the chain rule when it fails. Both see the tables as belief
  // updates do (VYN_tableNoise): a table that update refuses gives -1 and
  // false, with its -4 logged. Evidence at a number (a continuous or
  // equation node observed) has a density, not a probability: -1 and
  // false, logged under -51 with the node's name, by either method. A
  // controlled value is an intervention, not evidence: the result is the
  // probability of the other evidence with the controlled nodes set to
  // their values (1 with controls alone). Targets, evidence, network flags and change mask are as before after
  // every call, also one that runs out of memory: -1 and false, logged under
  // -42.
  bool CalcProbEvidence(double& p, bool useChainRule);
  // Over the join tree of the evidence's parents; with soft evidence, the
  // ratio of two such computations with the soft evidence as observed
  // temporary children: with and without the hard evidence.
  bool CalcProbEvidence_JoinTree(double& p);
  // P(e1) P(e2 | e1) ... over the evidence in partial order, the
  // observations taken in groups that double in size, each group's
  // probability given the observations before it from the join tree's
  // probabilities of the evidence up to and before it: about twice the work
  // of the join tree method, and a factor far below the smallest double
  // keeps its size. Evidence that earlier evidence forces counts 1.
  bool CalcProbEvidence_ChainRule(double& p);
  // Annealed MAP on a copy of this network (which stays as it is): the most
  // probable configuration of mapNodes given the (handle, outcome) evidence
  // pairs, searched by simulated annealing with the network's annealed MAP
  // parameters from the seed (0: time and clock). mapStates is emptied; on
  // 0 it holds the states in the order of mapNodes, p1 P(configuration |
  // evidence) and p2 P(evidence). On failure p1 and p2 are unchanged: -2
  // for a bad handle, outcome or repeated node, -26 for impossible evidence
  // or a MAP node whose beliefs cannot be computed, -42 when memory runs
  // out, or the failing belief update's status.
  int AnnealedMAP(const std::vector<std::pair<int, int>>& evidence, const std::vector<int>& mapNodes,
                  std::vector<int>& mapStates, double& p1, double& p2, int seed);
  // Prepares the values before an influence diagram is solved: every value
  // drops its indexing parents and holds one dimension of its node's outcome
  // count (1 for a node without outcomes), and loses VYN_VALUE_VALID.
  // Evidence stays. 0, or -42 when a table cannot be made.
  int InitializeNodeValues();
  // What observing the request's nodes before its informed decision is
  // worth, into the request's result (see VYN_valueOfInformation); this
  // network is not changed. 0; -567 for a request without network, -568 for
  // one whose handles do not fit it; -2 without utility table, or when the
  // two solves index the result differently; else the failing step's status.
  int ValueOfInformation(VYN_valueOfInformation& request);

  // Settings
  int GetDefaultBNAlgorithm() const { return defaultBNAlgorithm; }
  int GetDefaultHBNAlgorithm() const { return defaultHBNAlgorithm; }
  int GetDefaultIDAlgorithm() const { return defaultIDAlgorithm; }
  // Ids out of range are ignored, with a message that names the id.
  void SetDefaultBNAlgorithm(int id);
  void SetDefaultHBNAlgorithm(int id);
  void SetDefaultIDAlgorithm(int id);
  int GetNumberOfSamples() const { return numberOfSamples; }
  int GetNumberOfDiscretizationSamples() const { return numberOfDiscretizationSamples; }
  // Stored without a check; returns n.
  int SetNumberOfDiscretizationSamples(int n);
  bool IsZeroAvoidanceEnabled() const { return zeroAvoidance; }
  void EnableZeroAvoidance(bool on) { zeroAvoidance = on; }
  bool IsAutoDiscretizeEnabled() const { return autoDiscretize; }
  // A change invalidates the beliefs of every unobserved node first.
  void EnableAutoDiscretize(bool on);
  const VYN_EPISParams& GetEPISParams() const { return episParams; }
  const VYN_LBPParams& GetLBPParams() const { return lbpParams; }
  const VYN_AnnealedMAPParams& GetAnnealedMAPParams() const { return annealedMAPParams; }
  // -2 for a record that breaks its rules (logged with the first rule it
  // breaks); the network's record stays.
  int SetEPISParams(const VYN_EPISParams& params);
  int SetLBPParams(const VYN_LBPParams& params);
  int SetAnnealedMAPParams(const VYN_AnnealedMAPParams& params);
  int GetNetworkFlags() const { return networkFlags; }
  // Sets networkFlags and takes the change at once, as the change path
  // takes one made to the field directly at the next change or update:
  // without relevance or without determination the propagated evidence
  // goes, with both it is derived afresh. 0.
  int SetNetworkFlags(int flags);
  // How many changes so far could not be worked out for want of memory
  // (every belief then invalidated): a computation that reads what a change
  // invalidates sees from it that the answer is not what the change reaches.
  long ChangesNotWorkedOut() const { return changesNotWorkedOut; }
  int GetChangeMask() const { return changeMask; }
  int GetReadingFlags() const { return readingFlags; }
  int GetFaultNameFormat() const { return faultNameFormat; }
  bool IsNoisyMAXRelevance() const { return noisyMAXRelevance; }

  // Settings that the file formats and algorithms read and write directly.
  int numberOfSamples = 1000;
  int numberOfDiscretizationSamples = 10000;
  int networkFlags = VYN_NET_RELEVANCE | VYN_NET_FUNCTION_DETERMINE;
  int changeMask = VYN_CHANGE_DEFAULT_MASK;
  int readingFlags = 0;
  int faultNameFormat = VYN_SHOWAS_NODESTATE;
  bool noisyMAXRelevance = false;

 private:
  // The guard of the public calls gives back what they changed and then
  // has the network take it back (TakeBackChange).
  friend class VYN_memoryGuard;
  void TakeBackChange();
  void Construct();
  // ReCreate of a network just constructed, which has nothing to keep.
  int SetUp(int capacity, int growStep);
  bool IsOccupied(int handle) const {
    return handle >= 0 && handle < capacity && entries[handle].node != nullptr;
  }
  int Grow();
  // Moves the nodes into a table of `wanted` slots (at most INT_MAX); -42
  // (not logged) when it cannot.
  int GrowTo(long long wanted);
  // Deletes the node of an occupied slot and empties the slot, telling nobody.
  void EmptySlot(int handle);
  // AddNode and DeleteNode (of an occupied slot), run by them with the
  // answer -42 for a lack of memory.
  int PlaceNode(int type, const char* id);
  int DeleteOccupied(int handle);
  // Runs change on the temporal extension (made first when there is none)
  // with a whole copy of it kept aside, which takes its place when the change
  // runs out of memory: then -42, logged as "Not enough memory to <action>"
  // (naming the node of handle). Otherwise the change's answer.
  int ChangeTemporal(const char* action, int handle, const std::function<int(VYN_dbnImpl&)>& change);
  // A temporal arc edit of the child through ChangeTemporal, reported to the
  // change path.
  int TemporalArcEdit(int parent, int child, int order, bool add);
  // UpdateBeliefs and InitializeNodeValues, run by them with the answer -42
  // for a lack of memory.
  int UpdateByKind();
  int ResetValuesForDiagram();
  // The one road into every computation (the updates, the Call*Algorithm
  // entries, the probability of the evidence, annealed MAP, value of
  // information): the forced outcomes derived afresh (TakeForcedAfresh),
  // then work; the derivation's failure, or work's answer.
  int Derived(const std::function<int()>& work);
  // The algorithm of the family with its set-up: an influence diagram's
  // values reset (ResetValuesForDiagram), a Bayesian network's soft
  // evidence as temporary observed children; -2 for an algorithm that is
  // not there (logged). Derives nothing.
  int RunFamily(VYN_algorithmFamily family, int id);
  // A method of the probability of the evidence through Derived, answering
  // false with -1 in p (logged) when memory runs out; the evidence and the
  // validity of the values are as before whatever happens.
  // (Defined and used in networkinference.cpp only.)
  template <class Method>
  bool ProbEvidenceOrOutOfMemory(double& p, Method method);
  // AnnealedMAP within Derived.
  int SearchMAP(const std::vector<std::pair<int, int>>& evidence, const std::vector<int>& mapNodes,
                std::vector<int>& mapStates, double& p1, double& p2, int seed);
  void DeleteAllNodesQuietly();
  // The evidence walks' hints as a network without nodes has them.
  void ForgetEvidenceState();
  // The evidence walks' hints for values taken over whole (copied or moved
  // in): any of them may be observed, hold soft or propagated evidence, or
  // be valid.
  void AssumeAnyEvidenceState();
  // Builds this network's table from other's; fast selects the light node
  // copy. -42 (not logged) when memory runs out.
  int CopyTable(const VYN_network& other, bool fast, std::unique_ptr<VYN_nodeEntry[]>& table);
  // Copy, but for the message of a lack of memory (-42 is not logged).
  int CopyWhole(const VYN_network& other, bool dropTemporal);
  // The settings as Copy takes them (a parameter record only when it passes
  // its rule).
  void CopySettings(const VYN_network& other);
  // CopySettings, and the parameter records whatever they hold.
  void TakeSettings(const VYN_network& other);
  // Flush, but the submodel handler is left alone.
  void FlushAllButSubmodels();
  // What ReadFile sets aside to put back after a failed read: the temporal
  // extension as it is, and a network holding the rest (null for a network
  // that is not ready). The network goes first when both are dropped.
  struct KeptForRead {
    std::unique_ptr<VYN_dbnImpl> dbn;
    std::unique_ptr<VYN_network> net;
  };
  // ReadFile's keeping of the network. Everything that can fail comes first:
  // kept.net, a flushed submodel table, copies of the records and an empty
  // node table of the same size are made; 0 for a network that is not ready
  // (nothing kept but the temporal extension), else -42 (logged, naming the
  // file) with this network unchanged. Then the originals move into the keep
  // without a copy: the nodes with their table, the submodels with their
  // table and defaults, the cases, the records, the ordering and the
  // temporal extension, while this network takes the empty parts and the
  // copies of the records; the settings are noted. Afterwards this network
  // is as Flush leaves it; the objects it hands out (the submodel handler,
  // the case manager, the records) stay the same objects.
  int KeepForRead(const char* name, KeptForRead& kept);
  // After a failed read (kept.net not null): deletes what the read built and
  // moves the originals back from kept, so that every node, submodel, header,
  // case and record is again the very object it was; the settings return.
  // Allocates nothing and cannot fail.
  void RestoreAfterRead(KeptForRead& kept);
  VYN_intArray& ListOf(int node, vyn_arcType type, bool parentsList);
  const VYN_intArray& ListOf(int node, vyn_arcType type, bool parentsList) const;
  // Whether the node's definition type id has any of the bits; false for a
  // node without a definition.
  static bool HasTypeBits(const VYN_node* node, int bits);
  // Logs the first of the two handles that names no node; -2.
  int RefuseBadHandles(int first, int second) const;
  // Logs "<Node> cannot be <what> <child>: <why>" under code.
  int RefuseArcEdit(const char* what, int node, int child, const char* why, int code = VYN_OUT_OF_RANGE) const;
  // The arc calls behind AddArc, AddObservCostArc and RemoveObservCostArc,
  // run by them with the answer -42 for a lack of memory.
  int AddNormalArc(int parent, int child);
  int AddCostArc(int parent, int child);
  int RemoveCostArc(int parent, int child);
  // Logs "There is no arc from <parent> to <child> to remove"; -2.
  int RefuseMissingArc(int parent, int child) const;
  // The common end of every removal of a normal arc, once the child's
  // definition let the parent go on a copy aside, or in place
  // (changedInPlace): the temporal extension, the definition takes over the
  // copy, both arc lists, the change path. When the extension runs out of
  // memory the arc, the definition and the extension are as they were: -42
  // (logged). Else 0.
  int DetachArc(int parent, int child, VYN_definitionAside& definition, bool changedInPlace);
  // The child's definition edits the parent's arc away on a copy aside
  // (edit answers 0, -42, or a refusal it logged), then DetachArc.
  int EditArcAside(int parent, int child, const char* action,
                   const std::function<int(VYN_nodeDefinition&)>& edit);
  // Deletes the node's user property DIAG_TESTGROUPCOST when it is "True"
  // and the node has no cost child left.
  void DropGroupCost(int node);
  // Depth-first marking along one list kind with an explicit stack.
  void MarkAlong(int start, int mark, int listKind);
  // Marks the node's ancestors for the engine's own walks (std::bad_alloc
  // reaches the caller, which settles the walk).
  void MarkAncestorsAlong(int node);
  int CycleSearch();
  // Whether a path of cost arcs leads from `from` to `to`.
  bool CostPathExists(int from, int to) const;
  // BecomesAcyclic, IsPolyTree, TemporalOrder and GetDepthOfNet, run by them
  // with the answer -42 for a lack of memory.
  int ClosesCycle(int parent, int child);
  int PolyTreeWalk();
  int DecisionOrder(VYN_intArray& out);
  int DepthOfNet();
  // Appends every node to `out`, each after its parents of the list kind;
  // 0, or VYN_OUT_OF_MEMORY with `out` emptied.
  int OrderAlong(int listKind, VYN_intArray& out);
  int FilterByOrder(const VYN_intArray& order, VYN_intArray& nodes) const;
  bool AllOccupied(const VYN_intArray& nodes) const;
  bool IsObserved(int node) const;
  // UpdateBeliefs() when VYN_NET_AUTO_UPDATE is set; the result is dropped.
  void AutoUpdate();
  // RemoveArc of a normal arc; the child's definition hears RemoveParent
  // only with tellDefinition.
  int RemoveNormalArc(int parent, int child, bool tellDefinition);
  // Whether there is a normal arc from parent to child, looked up
  // in the shorter of the two lists that hold it; false for bad handles.
  bool IsArc(int parent, int child) const;
  // A trial of the evidence checks: the outcomes it assumes in place of what
  // the values hold (-1: not observed), read over those of the trial it
  // builds on, its visited nodes, the table that forced each
  // outcome it forced, and the refusals it noted instead of logging them.
  struct EvidenceTrial;
  class TrialScope;
  // One change, as the change path takes it (ApplyChange).
  struct Change {
    // Its VYN_CHANGE_* bits: it invalidates only when they share a bit with
    // changeMask; 0 always invalidates.
    int code = 0;
    // Nodes whose table changed (numbers, outcomes, parents).
    std::vector<int> tables;
    // Nodes whose hard evidence changed (set, replaced or cleared).
    std::vector<int> evidence;
    // Nodes whose soft evidence changed.
    std::vector<int> soft;
    // A normal arc removed: its two ends.
    int removedParent = -1;
    int removedChild = -1;
    // An evidence call to refuse, with nothing changed, when its evidence
    // cannot be: hard evidence at `checked`, or soft evidence there.
    enum class Check { kNone, kHard, kSoft };
    Check check = Check::kNone;
    int checked = -1;
    // Tables whose improperTable was set before the change: the walk goes
    // with the flag set (the beliefs were computed with the old table).
    std::vector<int> improperBefore;
    // A change of structure (outcomes, a definition, an arc, a temporal
    // part): every belief goes (InvalidateEveryBelief) in place of a walk.
    bool structural = false;
  };
  // The one path of every change: takes networkFlags as they stand; without
  // relevance drops all propagated evidence and invalidates every belief
  // that is not observed; with it derives the propagated evidence afresh
  // where the change can alter it (a trial first: an evidence call that
  // cannot be is refused with its status and messages, and nothing changes),
  // stores what the trial forced and cleared, then walks from the change
  // and from every node whose propagated evidence it altered; the automatic
  // update. 0 or the refusal.
  int ApplyChange(Change& change);
  // ApplyChange without its guard: may throw std::bad_alloc.
  int TakeChange(Change& change);
  // After an allocation failed while a change was taken: an evidence call
  // whose check had stored nothing answers -42 (logged; the value puts back
  // what it held); otherwise the change stands and nothing derived from it
  // is trusted: every propagated evidence goes (derived afresh at the next
  // change) and every belief is invalidated; 0.
  int ChangeOutOfMemory(const Change& change);
  // Appends the node to a list of the change; false when no memory can be
  // had for it.
  static bool Describe(std::vector<int>& list, int node, const Change& change);
  // The change of one node's table (code: its VYN_CHANGE_* bits); a change
  // of its outcomes or definition, or one said to be structural, invalidates
  // every belief.
  int TableChanged(int node, int code, bool structural = false);
  // The changes of an arc into `child` (normal or observation-cost).
  int ArcChanged(int parent, int child, bool normalArc, bool added);
  // Takes a change of networkFlags: without relevance or without
  // determination all propagated evidence goes; with both it is derived
  // afresh from every observation at the next change.
  void SyncFlags();
  // A call that changes the network without a notification of its own (a
  // node added, or deleted without arcs) takes a direct write of the
  // relevance or determination flags as a change does: forced outcomes
  // dropped or derived afresh, beliefs invalidated without relevance.
  void TakeFlagsWritten();
  // The tables whose derivation steps a change alters: its tables, and the
  // tables of each node whose evidence changed and of its children.
  void ChangedTables(const Change& change, std::vector<int>& out) const;
  // The derivation of a change, as a trial into `view` (the current trial):
  // the forced nodes whose forcing may read what changed are taken back
  // (assumed unobserved), then the derivation steps of every table that the
  // change or a node taken back touches run again, each newly forced node
  // followed. With `checks` the first refusal is answered (its messages in
  // the view); otherwise refusals are passed over (the view notes that it
  // met one). Without `retract` nothing is taken back (the view builds on a
  // derivation afresh).
  int Derive(const Change& change, EvidenceTrial& view, bool checks, bool retract);
  // Before hard evidence at the node is derived from: -2 (noted as
  // LogOutcomeConflict) when the evidence around it, without the node's own,
  // forces it into another outcome.
  int CheckForcedElsewhere(int node, EvidenceTrial& view);
  // The derivation afresh from every observation, as a trial into `view`.
  void DeriveEverything(EvidenceTrial& view);
  // The derivation steps of the node's table, in the current trial: upward
  // from the node when it is observed, downward into it from its observed
  // parents.
  int DeriveTable(int node, EvidenceTrial& view);
  // The forced nodes (VYN_VALUE_PROPAGATED_EVIDENCE) whose forcing may read
  // what the steps of the tables read: a forced node in the family (the
  // node and its parents) of such a table, forced by it (or by a table not
  // known), the former parent of a removed arc that its former child's
  // table forced, and, again, those whose forcing reads a node taken back.
  std::vector<int> CollectRetracted(const std::vector<int>& tables, int formerParent, int formerChild) const;
  // Stores the view's forced outcomes in the values (a node forced to
  // another outcome, or newly forced, drops its soft evidence; a node taken
  // back and not forced again loses its propagated evidence) and appends
  // every node whose propagated evidence changed.
  void CommitForced(const EvidenceTrial& view, std::vector<int>& changed);
  // CheckSoftEvidencePossible without its guard: may throw std::bad_alloc.
  int SoftEvidencePossible(int node, const std::vector<double>& weights);
  // The checks of an evidence call on the view's derivation.
  int CheckChange(const Change& change);
  // The invalidation walk of a change of evidence or of a table's numbers
  // (a change of structure invalidates every belief instead): from each
  // node whose hard evidence or propagated evidence changed (both ways),
  // into each node whose soft evidence changed (as from a child), and from
  // each changed table (as NodeChanged).
  void WalkChange(const Change& change, const std::vector<int>& forcedChanged);
  // Before an algorithm reads the evidence: takes networkFlags as they
  // stand and derives the propagated evidence afresh from every
  // observation (none without relevance and determination); where the
  // stored outcomes differ, the derivation's are stored and every belief is
  // invalidated, so that no answer reads a forced outcome that a call left
  // behind. 0, or -42 (logged) with no forced outcome and no belief trusted.
  int TakeForcedAfresh();
  // Clears every value's propagated evidence; with `rederive` the next
  // change derives it afresh.
  void DropAllForced(bool rederive);
  // A change told of the evidence of these nodes: evidence of another node
  // that changed untold ends the run of walks.
  void EvidenceAnnounced(const std::vector<int>& nodes);
  // Logs the refusal messages a trial noted, in order.
  static void LogNoted(const EvidenceTrial& view);
  // Moves the node's hard evidence to outcome(e) (clears it for -1) and
  // its soft evidence through weights (cleared when that answers false),
  // without telling anyone: the change of outcomes that follows does. 0, or
  // -42 with the evidence the node entered as it was.
  int FitEvidence(int node, const std::function<int(int)>& outcome,
                   const std::function<bool(std::vector<double>&)>& weights);
  // After a change of the node's table: evidence that no longer fits its
  // number of outcomes follows it as if outcomes were appended or removed
  // at the end (hard evidence past the last outcome goes; soft weights are
  // cut or take 0, and go when none is left positive). 1 when the evidence
  // changed, 0 when it fitted, -42 with it as it was.
  int FitEvidenceToOutcomes(int node);
  // Whether the node's value is controlled (an intervention).
  bool IsControlled(int node) const;
  // Whether the network has a node in the temporal plate: the walks, which
  // see no temporal arc, then invalidate every belief.
  bool HasPlateNodes() const;
  // The first parent of the node that is observed as the current trial
  // sees it, or -1; looks through the observed nodes instead of the parents
  // when they are fewer.
  int ObservedParent(int node);
  // Whether nothing reads the node's definition while every parent arc of
  // the node goes, one by one: no automatic update and no temporal
  // extension (the derivations pass over a table that does not fit its
  // parents).
  bool DefinitionUnreadWhileParentsGo(int node) const;
  // Whether the invalidation walk that starts at the node goes on to its
  // parents: an observed node that is not a decision, an ancestor of real
  // evidence or a node whose evidence is being cleared.
  bool ReachesParents(int node) const;
  // Steps 1 to 5 of one message of the invalidation walk into `node`. The
  // answer tells where the walk goes on from the node: kWalkChildren and/or
  // kWalkParents, or 0 to stop there.
  int InvalidateStep(int node, int direction, int& utilityTouched);
  // Sends messages from `node` to its children (from a parent) and then to
  // its parents (from a child), following each one depth-first.
  void InvalidateFrom(int node, bool toChildren, bool toParents, int& utilityTouched);
  // One level of the invalidation walk: messages still to send from `node`,
  // first to its children (when toChildren), then to its parents.
  struct WalkFrame {
    int node;
    bool toChildren;
    bool toParents;
    int next;
  };
  // Clears the marks of the invalidation walk and marks every ancestor of
  // real evidence (evidence that is not propagated), and every unobserved
  // node with soft evidence or an improper table and its ancestors, with
  // VYN_ENTRY_ANCESTOR. Answers how many values a walk could invalidate are
  // valid (WalkMayInvalidate), lowers maybeSoft when no value has soft
  // evidence and maybeImproper when no node has an improper table, and sets
  // walkDecisions.
  int MarkEvidenceAncestors();
  // Marks each parent of the node that is not marked yet, and its
  // ancestors, with VYN_ENTRY_ANCESTOR.
  void MarkParentsAncestors(int node);
  // TableWeighsParents: what NoteTableColumns sets improperTable to.
  bool TableWeighsParents(int node) const;
  void NoteAllTableColumns();
  // NoteTableColumns of the node when its improperTable is set, or of each
  // such child: a lost parent dimension or parent outcome, or a new parent
  // outcome (whose columns come uniform, all normalised), leaves no column
  // that was a distribution otherwise, so only set flags can change.
  void NoteImproperTable(int node);
  void NoteImproperChildren(int node);
  // The kind of change whose walks make up a run (see walkRun); kNone for
  // a walk of any other change.
  enum class WalkRun { kNone, kEntered, kCleared };
  // Prepares the marks for a walk of the kind that starts at the node: the
  // run of that kind goes on over the marks of its earlier walks, or the
  // marks are made afresh (MarkEvidenceAncestors) and a run of the kind
  // begins. With markStart the node is marked visited; without it the walk
  // starts at an observed child that the node's soft evidence stands for.
  void BeginWalk(WalkRun kind, int node, bool markStart = true);
  // One message into the node and the walk that follows from it.
  void SendWalkMessage(int node, int direction, int& utilityTouched);
  // After a walk: counts what it cleared against the values valid when the
  // run began; when none can be left, lowers maybeValid and ends the run.
  void EndWalk();
  void EndWalkRun() { walkRun = WalkRun::kNone; }
  // The columns of the node's table (VYN_familyColumns: its table, or a
  // large noisy-MAX's weights) when they have one dimension per parent of
  // that parent's outcome count and then the node's own outcomes; no
  // columns otherwise, and unbuilt ones for a table that could not be made
  // for lack of memory (the definition logged it).
  VYN_familyColumns FittingColumns(int node) const;
  // Whether the child's table reads the parent in another time slice than
  // the one its evidence belongs to: a terminal node sees the last slice of
  // a plate parent, whose own evidence is that of slice 0. Such a parent's
  // evidence and the child's say nothing of each other.
  bool ReadsOtherSlice(int parent, int child) const;
  // One coordinate per parent: its observed outcome, or -1 when it is not
  // observed (or read in another slice); then `last`. False when an observed
  // outcome or `last` lies outside its dimension of the table.
  bool ObservedCoordinates(int node, const VYN_familyColumns& table, int last,
                           std::vector<int>& coords) const;
  // Logs the conflicting-evidence message for the two nodes; -26.
  int LogConflict(int first, int second) const;
  // Logs the message under code; while a trial runs, notes it in the trial
  // instead. code.
  int Report(int code, const std::string& message) const;
  // Whether the node is observed as the evidence checks see it, with the
  // outcome: what a trial assumes for it (-1: not observed), else its value.
  bool ObservedAt(int node, int& outcome) const;
  // FunctionDetermine with the nodes already handled in `visited` (runs
  // that share it skip each other's nodes), without giving back the soft
  // evidence that it drops: each (node, weights) dropped is added to
  // `dropped`. In a trial the forced outcomes go into the trial instead of
  // the values, the trial keeps its own visited nodes, nothing is dropped
  // and nothing is logged.
  // A node entered takes three steps: downward into each child (its table
  // under the observed parents), upward to each parent (its own table), and
  // upward from each observed child to that child's other parents (whose
  // table reads the node's observation), so that every step whose
  // observations are known runs. `onlyChild`, `upward` and `coParents`
  // limit the steps of the start node; the nodes it forces take all three
  // in full.
  int DetermineFrom(int node, std::vector<std::pair<int, std::vector<double>>>& dropped,
                    VYN_handleSet& visited, int onlyChild = kAllChildren, bool upward = true,
                    bool coParents = true);
  static constexpr int kAllChildren = -1;
  static constexpr int kNoChildren = -2;
  // FunctionDetermine, its visited nodes kept in `visited`.
  int FunctionDetermine(int node, VYN_handleSet& visited);
  // Whether hard evidence at the outcome of the node would pass the checks
  // of entered evidence, with what `assumed` assumes (null: nothing) in
  // place of what the values say. A trial: logs nothing and changes nothing.
  bool EvidenceAllowed(int node, int outcome, const EvidenceTrial* assumed);
  // Whether EvidenceAllowed holds for some outcome of positive weight.
  bool SomeOutcomeAllowed(int node, const std::vector<double>& weights, const EvidenceTrial* assumed);
  // After hard evidence at the node has been stored and derived from (the
  // current trial, `view`): -2, noted as LogOutcomeConflict of the node,
  // when soft evidence on another node that left an outcome possible
  // without this evidence leaves none with it. Decided by trials, on the
  // soft evidence that SoftEvidenceReached names.
  int CheckSoftEvidenceKeepsRoom(int node, const EvidenceTrial& view);
  // The nodes but `node` with soft evidence whose trials may read an
  // observation that the evidence at `node` changes: the node itself and
  // those it forces (`forced`). Ascending.
  std::vector<int> SoftEvidenceReached(int node, const EvidenceTrial& forced) const;
  // The node's columns (FittingColumns) with coords for the part of them
  // where the parents observed outside `changed` have their outcomes (-1 for
  // every other dimension); no columns without a fitting table or when an
  // observed outcome lies outside it.
  VYN_familyColumns ObservedSlice(int node, const std::unordered_set<int>& changed, std::vector<int>& coords) const;
  // Whether that part of the node's table holds an entry equal to v;
  // coords is scratch space.
  bool ObservedSliceHolds(int node, double v, const std::unordered_set<int>& changed, std::vector<int>& coords) const;
  // Whether that part of the child's table, at some outcome of the child and
  // of its other parents, has a nonzero entry for one outcome of `parent`
  // alone (false for an observed parent); coords is scratch space.
  bool SlicePinsParent(int child, int parent, const std::unordered_set<int>& changed,
                       std::vector<int>& coords) const;
  // Whether an invalidation walk could take VYN_VALUE_VALID from the node's
  // value: it is valid and unobserved, or a valid decision.
  bool WalkMayInvalidate(int node) const;
  // Whether some value that a walk could invalidate may be valid; looks at
  // the values noted valid since it was last known that none is.
  bool SomeWalkableValueValid();
  // Clears VYN_VALUE_VALID of the value for the walk, counting it in
  // walkCleared when it was set.
  void WalkInvalidate(VYN_nodeValue* value);
  // The lowest occupied slot but `except` whose node has this identifier;
  // -2 when none.
  int LookUpId(const char* id, int except) const;
  // What has an identifier in use: "node [<id>]" of that node (but
  // `except`), else "submodel [<id>]".
  std::string HolderOf(const char* id, int except) const;
  // The identifier index: adds or drops the pair (id, handle); "" is never
  // indexed. RebuildIdIndex indexes every occupied slot afresh. When memory
  // runs out the index is given up (lookups scan) until it is rebuilt.
  void IndexId(const char* id, int handle);
  void UnindexId(const char* id, int handle);
  void RebuildIdIndex();
  // Visits every node below `from` along normal arcs once, depth first,
  // until visit answers false; whether it did.
  bool WalkDescendants(int from, const std::function<bool(int)>& visit) const;
  // Whether a path of normal arcs leads from `from` to `to`.
  bool ReachesAlongChildren(int from, int to) const;
  // Clears the marks of the invalidation walk on the node and everything
  // below it.
  void ClearWalkMarksBelow(int node);


  VYN_creation creation;
  VYN_userProperties userProperties;
  VYN_documentation documentation;
  std::unique_ptr<VYN_submodelHandler> submodels;
  // Header() while the submodel handler has no main submodel.
  VYN_header detachedHeader;
  std::unique_ptr<VYN_nodeEntry[]> entries;
  int capacity = 0;
  int numberOfNodes = 0;
  int growStep = 50;
  int numberOfTargets = 0;
  int defaultBNAlgorithm = VYN_ALG_BN_CLUSTERING;
  int defaultIDAlgorithm = VYN_ALG_ID_COOPER;
  int defaultHBNAlgorithm = VYN_ALG_HBN_HLW;
  bool autoDiscretize = false;
  bool zeroAvoidance = true;
  VYN_intArray partialOrdering;
  VYN_EPISParams episParams;
  VYN_LBPParams lbpParams;
  VYN_AnnealedMAPParams annealedMAPParams;
  // Answer of the list queries for a bad handle; emptied before each use.
  mutable VYN_intArray emptyList;
  // Never null once the network is constructed.
  std::unique_ptr<VYN_caseManager> caseManager;
  // The temporal extension; made by Dbn() (also on const paths).
  mutable std::unique_ptr<VYN_dbnImpl> dbn;
  // Node identifier (by its hash) -> handles of the nodes that have it (more
  // than one only while a read admits duplicates), so that FindNode and the
  // identifier tests take constant time; answers are checked against the
  // nodes' identifiers.
  VYN_idIndex idIndex;
  // Slots allocated behind `entries`: the table grows by growStep slots, but
  // its storage at least doubles, so adding nodes one by one stays linear.
  int allocatedSlots = 0;
  // True while the normal arcs are known to form no cycle; then a new arc
  // closes one exactly when its child reaches its parent.
  bool knownAcyclic = true;
  // False only while no value is observed: a change then has no propagated
  // evidence to derive and no ancestor of evidence to mark, and its walk
  // stays below the changed node. Values raise it; a derivation of every
  // observation that finds none lowers it.
  bool maybeObserved = false;
  // False only while no value has soft evidence: a hard observation then
  // leaves every soft evidence its room. Raised by the values
  // (NoteValueFlags); lowered by the passes over all values.
  bool maybeSoft = false;
  // False only while no node has improperTable set: a change then weighs no
  // parents of an unobserved node without observed descendants. Raised by
  // NoteTableColumns; lowered by MarkEvidenceAncestors.
  bool maybeImproper = false;
  // False only while no value that a walk could invalidate is valid, apart
  // from the values of the nodes in newlyValid (noted since, looked at
  // before the next walk): a walk would then change nothing. Lowered when
  // InvalidateAllBeliefs or an evidence walk leaves none valid.
  bool maybeValid = false;
  std::vector<int> newlyValid;
  // The values a walk has taken VYN_VALUE_VALID from.
  int walkCleared = 0;
  // See InvalidateEveryBelief.
  std::uint64_t beliefGeneration = 1;
  // The walks that follow evidence entered after an update one observation
  // after another, nothing else happening between (no other change, no
  // value made valid, no evidence changed untold, no propagated evidence,
  // no other use of the walk marks), make up a run; so do those that follow
  // evidence cleared one observation after another. Each walk of a run
  // keeps the marks of the earlier ones and stops where they went: with
  // evidence only entered (or only cleared) since, a trail that goes on
  // from there to a value either went on the same way then, or passes a
  // node whose evidence came (or went) later and whose own walk went on
  // from there. So a run costs about one walk over the network, and each
  // walk what it newly reaches.
  WalkRun walkRun = WalkRun::kNone;
  // The values a walk could invalidate that were valid when the run began,
  // less those its walks cleared (-1: not counted).
  int runValid = -1;
  // Whether the network had a decision node when the walk marks were last
  // made afresh.
  bool walkDecisions = false;
  // False only while no value holds propagated evidence: raised by the
  // values (NoteValueFlags), lowered where all of it is cleared.
  bool maybePropagated = false;
  // The relevance and determination bits of networkFlags as the change
  // path last took them (SyncFlags).
  int takenFlags = VYN_NET_RELEVANCE | VYN_NET_FUNCTION_DETERMINE;
  // True when the propagated evidence is to be derived afresh from every
  // observation at the next change (it may not be what the derivation
  // gives: values taken over whole, cleared or set by hand, an intervention,
  // a change of the flags).
  bool deriveEverything = false;
  long changesNotWorkedOut = 0;
  // True while the observations and tables contradict each other (the last
  // derivation passed over a conflict): every change then derives afresh
  // from every observation.
  bool forcedConflict = false;
  // The invalidation walk's stack, kept between walks (InvalidateFrom is
  // never entered again while it runs).
  std::vector<WalkFrame> walkStack;
  // Lists of the change path, kept between changes for their storage (a
  // change is never taken while another is).
  std::vector<int> changedScratch;
  std::vector<int> tableScratch;
  std::vector<int> walkSources;
  // The node whose soft evidence the change being taken enters (-1: none).
  int softEntered = -1;
  // Whether the change being taken has stored anything (ChangeOutOfMemory).
  bool changeStored = false;
  // SuspendChanges depth.
  int changesSuspended = 0;
  // The node whose evidence a value changed and has not told of yet (-1:
  // none; see NoteEvidenceChange).
  int unannouncedEvidence = -1;
  // The nodes that may be observed: every observed node while
  // observedListed; others are dropped when met.
  std::unordered_set<int> observedCandidates;
  bool observedListed = true;
  // Coordinate buffers of the derivation's frames, kept between derivations
  // (a long forced chain takes one per node).
  std::vector<std::vector<int>> coordsPool;
  // The innermost trial that runs; null outside a trial.
  EvidenceTrial* trial = nullptr;
};

// A request of VYN_network::ValueOfInformation: the value of observing
// `observedNodes` before `informedDecision`, assessed just before
// `decisionPoint`, which follows the decision before it in
// `decisionSequence` (if any). The assessment writes the result: one entry
// per combination of `resultIndexingParents` (row-major over their outcome
// counts, the last parent fastest, then a last dimension of size 1).
// Ready once it names a network; consistent when the decision point and the
// informed decision are decision nodes of that network and every other
// handle is one of its nodes. The network is not owned.
class VYN_valueOfInformation : public VYN_object {
 public:
  VYN_valueOfInformation();
  void CheckReadiness(int deep = 0) override;
  void CheckConsistency(int deep = 0) override;

  VYN_network* network = nullptr;
  VYN_intArray decisionSequence;
  VYN_intArray observedNodes;
  int informedDecision = -1;
  int decisionPoint = -1;
  VYN_intArray resultIndexingParents;
  VYN_Dmatrix resultTable;
};

#endif
