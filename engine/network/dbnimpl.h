#ifndef VYN_NETWORK_DBNIMPL_H
#define VYN_NETWORK_DBNIMPL_H

#include "foundation/rectanglearray.h"
#include "network/network.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

class VYN_intArray;
class VYN_node;
class VYN_nodeDefinition;

// The temporal extension of a network: it turns the network into a dynamic
// Bayesian network. It keeps the temporal arcs between plate nodes with their
// orders, the per-order definitions of every plate node that has temporal
// parents, the evidence of the time slices after the first, the slice count
// and the position of the plate on screen, and it unrolls the network into an
// ordinary one for inference. The owning network keeps the temporal type of
// each node and asks the extension before it changes one.
//
// The per-order definitions live as nodes of a private network owned by the
// extension. A per-order node holds the definition of one plate node B for
// one order k: a definition of B's kind over B's static parents (parents of
// temporal type normal or plate, in B's parent order) followed by all its
// temporal parents of orders up to k, grouped by ascending order. A flat node
// stands for a node of the owning network in the role of a parent of
// per-order nodes (one flat node serves a per-order node at most once).
// Per-order nodes exist only while they have a temporal parent of their own
// order, flat nodes only while they have children.
class VYN_dbnImpl {
 public:
  // An empty extension of `network`: 10 slices, the plate at (320, 170) with
  // size 600 by 300, both side widths 120.
  explicit VYN_dbnImpl(const VYN_network& network);
  // The extension of a copied network: the temporal arcs, the per-order
  // definitions, the slice count and the plate; no evidence of later slices.
  // A copy that runs out of memory is left empty (see CopyFrom).
  VYN_dbnImpl(const VYN_network& network, const VYN_dbnImpl& source);
  VYN_dbnImpl(const VYN_dbnImpl&) = delete;
  VYN_dbnImpl& operator=(const VYN_dbnImpl&) = delete;
  ~VYN_dbnImpl();

  // What the copy constructor takes over, for a caller that needs the status:
  // 0, or -42 with this extension left as a new one.
  int CopyFrom(const VYN_dbnImpl& source);
  // CopyFrom, and the evidence of the later slices too: a copy that can take
  // the source's place in its network. 0, or -42 as for CopyFrom.
  int CopyWhole(const VYN_dbnImpl& source);

  // Temporal types
  // Whether the node may take the type: -2 when refused (a plate node that
  // has temporal arcs keeps its type; the parents and children must allow
  // the new type), -4 for a type outside 0 to 3; otherwise the per-order
  // definitions follow (an anchor leaves them, a former anchor joins them)
  // and 0. The caller stores the type.
  int ChangeTemporalType(int node, vyn_temporalType type);

  // Temporal arcs. All -2 unless both handles name plate nodes and the
  // order is at least 1. Refusals of the setters are logged.
  // -2 also for an arc that exists; -42 when memory runs out (nothing added).
  int AddArc(int parent, int child, int order);
  // -2 also for an arc that does not exist.
  int DeleteArc(int parent, int child, int order);
  bool ArcExists(int parent, int child, int order) const;
  // Empties parents and fills it with the temporal parents of exactly that
  // order, in their order within the per-order definition; 0 (-2 for a bad
  // node).
  int GetParents(int node, int order, VYN_intArray& parents) const;
  // -2 unless the node is a plate node; the orders of its per-order
  // definitions, ascending.
  int GetOrders(int node, VYN_intArray& orders) const;
  // -2 unless the node is a plate node; a (child, order) pair for every
  // temporal arc out of the node.
  int GetChildren(int node, std::vector<std::pair<int, int>>& children) const;
  // -2 unless the node is a plate node; its highest order, 0 without one.
  int GetMaxOrder(int node) const;
  // The highest order of all temporal arcs, -1 without any.
  int GetMaxOrder() const;
  // The position of the parent among the parents of the per-order node
  // (child, order), counted from the start of its parent list; -1 when the
  // arc does not exist.
  int FindParentPos(int parent, int child, int order) const;

  // Per-order definitions
  // The definition of the node for the order, or null.
  VYN_nodeDefinition* GetDefinition(int node, int order) const;
  // The same for the node of a definition, through its network's extension;
  // null when the network has none.
  static VYN_nodeDefinition* GetDef(const VYN_nodeDefinition* definition, int order);
  // The private handle of the per-order node (node, order), made when it is
  // missing (from the next lower order's definition, or from the node's own
  // definition without its anchor parents); a negative status on failure.
  int EnsureChildExists(int node, int order);

  // Evidence of the slices (slice 0 is the node value itself)
  // -2 (logged, naming the node) for a handle without node, a node without
  // that outcome or a slice outside [0, slice count); soft evidence needs
  // one weight per outcome, none negative, a positive finite sum. A stored
  // entry is replaced; -42 (not logged: the caller names its call) when
  // memory runs out.
  int SetEvidence(int node, int slice, int outcome);
  int SetSoftEvidence(int node, int slice, const std::vector<double>& weights);
  // The stored outcome, or -2.
  int GetEvidence(int node, int slice) const;
  // Copies the stored weights; -2 when there are none.
  int GetSoftEvidence(int node, int slice, std::vector<double>& weights) const;
  // Removes the hard and the soft evidence of the node in the slice.
  void ClearEvidence(int node, int slice);
  // Any evidence, hard or soft, of the node in any (in that) slice.
  bool HasEvidence(int node) const;
  bool HasEvidence(int node, int slice) const;
  bool HasAnyEvidence() const { return !evidence.empty() || !softEvidence.empty(); }
  // Removes all evidence of every node and slice, hard and soft.
  void ClearAllEvidence();
  // -4 (logged) below 1; otherwise the new count, and hard evidence of the slices from
  // count on is removed (soft evidence stays); 0.
  int SetSliceCount(int count);
  int GetSliceCount() const { return sliceCount; }

  // Plate on screen
  void GetPlatePosition(VYN_rectangle& rectangle, int& left, int& right) const;
  void SetPlatePosition(const VYN_rectangle& rectangle, int left, int right);

  // News from the network
  // A static arc was added (parent already last of the child's parents); the
  // child's per-order definitions take the parent too. 0 or a failure (the
  // definitions then as before).
  int OnAddStaticArc(int parent, int child);
  // A static arc is about to go (the parent still listed): the child's
  // per-order definitions let the parent go. 0, or the first failure (-42
  // when memory runs out; the definitions let go of the parent as far as
  // they got, which the caller gives back).
  int OnDeleteStaticArc(int parent, int child);
  // The node has been deleted: its per-order definitions, flat nodes and
  // evidence go.
  void OnNodeDeleted(int node);
  // Makes in `next` this extension as it is to be once the node is deleted
  // (the node still in the network): the node's arcs to its children leave
  // their per-order definitions, then OnNodeDeleted. The network takes it
  // in place of this one when it deletes the node, so that a lack of memory
  // here leaves everything as it was. 0, or -42 (not logged; std::bad_alloc
  // may leave it too) with `next` unchanged. `next` stays null when the
  // extension knows nothing of the node (nothing to change).
  int PrepareNodeDeletion(int node, std::unique_ptr<VYN_dbnImpl>& next) const;
  // The node lost or gained the outcome (its definition already changed).
  // The per-order definitions follow; stored outcomes move with the
  // outcomes, evidence on a deleted outcome goes, and the node's soft
  // evidence of later slices goes (its weights no longer fit). 0, or -42
  // (not logged) when a definition could not follow for lack of memory:
  // the extension is then partly changed, and the network puts back the
  // copy it kept aside (VYN_network::KeepTemporalAside).
  int OnDeleteOutcome(int node, int outcome);
  int OnInsertOutcome(int node, int outcome);
  // The node's outcomes were reordered (new outcome i is old order[i]).
  // 0, or -42 when a per-order definition cannot follow for lack of
  // memory (the definitions and evidence then as far as they got).
  int OnReorderOutcomes(int node, const VYN_intArray& order);
  // The node's definition type changed. Temporal arcs whose flat parents the
  // new kinds dropped are deleted. 0, or -42 (not logged) when memory ran
  // out: the extension is then partly changed, and the node, which keeps
  // it aside while it changes its type, puts back its copy.
  int OnChangeType(int node);

  // Helpers
  // Whether the extension holds anything of the node: per-order
  // definitions, flat nodes or evidence of later slices.
  bool Holds(int node) const;
  int GetStaticParentCount(int node) const;
  // Normal and plate nodes are static parents; false for a bad handle.
  bool IsStaticParent(int node) const;
  bool FindType(const VYN_intArray& nodes, vyn_temporalType a, vyn_temporalType b) const;
  // The owner of a private node, or -2.
  int GetOrigNode(int privateNode) const;
  // The parent position where the own temporal parents of the per-order node
  // (node, order) begin; -2 when there is none.
  int GetStartParentPos(int node, int order) const;
  // The per-order node of the next lower order of the node, or -1.
  int GetPrevFlatChild(int node, int order) const;
  void UpdateMaxOrder() const;
  // A flat node for the owner, recorded in the origin map only; its private
  // handle or a negative status.
  int AddFlatNode(int node);
  void Validate() const {}

  // Unrolling
  // Empties the map, lists the plate nodes in ascending order and fills the
  // rest of the P * S entries with zeros; P. -42 when the map cannot be had.
  int InitUnrollMap(std::vector<int>& map) const;
  // Replaces flat by the network unrolled over the slices (every plate node
  // copied into every slice) and fills the map: entry s * P + j is the
  // handle of the copy in slice s of the j-th plate node. -2 (logged) for a
  // plate node of a kind whose parameters name their parents (equation,
  // coupled equation, hybrid, multi-attribute utility); -42 (logged) when
  // the copies would not fit the node table's int handles or memory runs
  // out; flat is then unspecified. The network is not changed.
  int Unroll(VYN_network& flat, std::vector<int>& map) const;
  // The parents of the node's copy in the slice as (node, order) pairs,
  // order 0 meaning the same slice, and the per-order node that applies
  // (-1: the node's own definition). -2 unless slice >= 1 and the node is a
  // plate node.
  int GetUnrolledParents(int node, int slice, std::vector<std::pair<int, int>>& parents,
                         int& perOrderNode) const;
  // Unrolls, updates the unrolled network and writes the beliefs back: a
  // plate node's value gets one row per slice; a value whose beliefs were
  // not all computed keeps its content and is invalidated (InvalidateBeliefs).
  // The status of the unrolling or of the update. A refusal (-2: a part of
  // the unrolled network has probability 0) writes back all the same, so
  // that the other parts are answered and no earlier belief of the refused
  // ones stays valid; on any other failure no value changes.
  // -42 is always logged ("Not enough memory to update the beliefs of the
  // network" when no step said more).
  int UpdateBeliefs() const;
  void DeleteIncomingTerminalArcs(VYN_network& flat) const;
  int RestoreIncomingTerminalArcs(VYN_network& flat, const std::vector<int>& map) const;
  // The identifier of the node's copy in the slice (its identifier followed
  // by "_<slice>"), or "" when a node (listed in used) or a submodel of the
  // flat network has it.
  void CreateUnrolledId(std::string& id, const VYN_network& flat,
                        const std::unordered_set<std::string>& used, int node, int slice) const;

 private:
  using Key = std::pair<int, int>;
  using PerOrderMap = std::map<Key, int>;

  // The entries of one node in the per-order map.
  PerOrderMap::const_iterator FirstOf(int node) const;
  PerOrderMap::const_iterator EndOf(int node) const;
  // The private handles of the node's per-order nodes of orders >= from, in
  // ascending order.
  std::vector<int> PerOrderNodes(int node, int from) const;
  // The private handles of the owner's flat nodes, ascending.
  std::vector<int> FlatNodesOf(int node) const;
  bool IsPlate(int node) const;
  // The node's outcome count, 0 for one without outcomes.
  int OutcomeCount(int node) const;
  // Logs that the node has no such time slice; -2.
  int RefuseSlice(int node, int slice) const;
  // Logs the refusal of a temporal arc (a handle that names no node first);
  // -2.
  int RefuseArc(int parent, int child, int order, const std::string& why) const;
  // The checks of both ends and the order of a temporal arc: 0, or the
  // refusal logged.
  int CheckArcEnds(int parent, int child, int order) const;
  // Joins a flat node of the owner into the per-order node at position; 0 or
  // a failure (nothing added then).
  int AddFlatArc(int owner, int perOrderNode, int position);
  // Removes the first parent among the first `limit` ones of the per-order
  // node whose owner is `owner`; whether one went. With `status`, the
  // removal's answer goes there (-42 for a lack of memory).
  bool RemoveFlatArc(int owner, int perOrderNode, int limit, int* status = nullptr);
  // Deletes per-order nodes without temporal parents of their own order and
  // flat nodes without children. `removed` is a static parent whose arc is
  // about to go (-1 for none): it no longer counts among the static parents.
  // 0, or -42 when a deletion ran out of memory (the walk goes on).
  int DeleteUnusedNodes(int removed);
  // Deletes a private node and its origin entry; the private network's
  // answer (the origin entry stays when the node does).
  int DeletePrivateNode(int privateNode);
  // Makes the private per-order node take the owner's definition without its
  // anchor parents.
  int CopyWithoutAnchors(int owner, int perOrderNode);
  int TransitionToAnchor(int node);
  int TransitionFromAnchor(int node);
  // The copy in slice `slice` of a node (the node itself unless a plate node).
  int CopyIn(int node, int slice, const std::vector<int>& map, int plates) const;
  int UnrollSlices(VYN_network& flat, std::vector<int>& map, int plates) const;
  // The work of UpdateBeliefs; a lack of memory in writing back is answered
  // -42 without a message, and std::bad_alloc may leave it.
  int UpdateUnrolled() const;
  int AddSliceArcs(VYN_network& flat, const std::vector<int>& map, int plates, int slice,
                   int index) const;

  std::map<int, int> origin;
  std::set<Key> flatNodes;
  PerOrderMap perOrder;
  std::map<Key, int> evidence;
  std::map<Key, std::vector<double>> softEvidence;
  const VYN_network* network;
  VYN_network privateNet;
  int sliceCount = 10;
  mutable int maxOrder = -1;
  VYN_rectangle platePosition;
  int leftWidth = 120;
  int rightWidth = 120;
};

#endif
