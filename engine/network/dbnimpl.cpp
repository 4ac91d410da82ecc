/*
 * Holds the dynamic part of a network: temporal arcs of order 1 and above between plate nodes,
 * evidence per time slice, the slice count and the plate's screen layout. Temporal arcs live in a
 * private network. Each (plate node, order) pair in perOrder maps to a private node whose parents
 * come in a fixed sequence: first the static parents, then the temporal parents of each lower
 * order, and last its own order's. The parents are flat nodes: private copies of owner nodes,
 * listed in flatNodes, while origin maps every private node back to its owner. The owning network
 * calls the On… methods on each structural change, which keeps the private nodes and evidence in
 * step. Unroll builds a flat network with one copy of each plate node per later slice, and
 * UpdateUnrolled writes each slice's beliefs back.
 */
#include "network/dbnimpl.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "network/refusal.h"
#include "network/submodel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>

namespace {

// Makes in `target` a node like `source`: the same definition type and
// outcome count, with the outcome names when asked. A null id lets the
// network generate one. The new handle, or a negative status (nothing made;
// -2 for a source without definition).
int CopyBaseNode(VYN_network& target, const VYN_node& source, bool names, const char* id) {
  // A missing definition on either side gives -2 (VYN_OUT_OF_RANGE). A node that was added but
  // cannot be completed is deleted again, so a failure leaves the target unchanged.
  VYN_nodeDefinition* from = source.Definition();
  if (from == nullptr) return VYN_OUT_OF_RANGE;
  int h = target.AddNode(from->GetType(), id);
  if (h < 0) return h;
  VYN_nodeDefinition* made = target.GetNode(h)->Definition();
  if (made == nullptr) {
    target.DeleteNode(h);
    return VYN_OUT_OF_RANGE;
  }
  // Zero or a negative count leaves the new node with whatever outcomes its kind starts with.
  int n = from->GetNumberOfOutcomes();
  int res = VYN_NO_ERROR;
  if (n > 0) {
    VYN_idArray* ids = names ? from->GetOutcomesNames() : nullptr;
    // A kind of fixed outcomes (a gate) has them already, and takes no
    // others.
    auto sameNames = [&] {
      VYN_idArray* own = made->GetOutcomesNames();
      if (own == nullptr || own->NumItems() != ids->NumItems()) return false;
      for (int i = 0; i < ids->NumItems(); ++i) {
        const char* mine = own->Subscript(i);
        const char* theirs = ids->Subscript(i);
        if (mine == nullptr || theirs == nullptr || std::strcmp(mine, theirs) != 0) return false;
      }
      return true;
    };
    // With names: when the new node already carries the same names in the same order, nothing is
    // set. Without names, only the count is adjusted, and only when it differs.
    if (ids != nullptr && !sameNames()) {
      res = made->SetNumberOfOutcomes(*ids);
    } else if (ids == nullptr && made->GetNumberOfOutcomes() != n) {
      res = made->SetNumberOfOutcomes(n);
    }
    // A kind that kept a different count despite the call makes the copy fail with -2, and the
    // node is deleted below.
    if (res == VYN_NO_ERROR && made->GetNumberOfOutcomes() != n) res = VYN_OUT_OF_RANGE;
  }
  if (res != VYN_NO_ERROR) {
    target.DeleteNode(h);
    return res;
  }
  return h;
}

// Copies one definition's parameters into another of the same kind; 0, or
// -42 when the other could not take them for lack of memory.
int CopyParameters(const VYN_nodeDefinition* from, VYN_nodeDefinition* to) {
  // When either side is null, nothing is copied and the result is success.
  return from != nullptr && to != nullptr ? from->CopyParameters(*to) : VYN_NO_ERROR;
}

// Kinds whose parameters name their parents; their copies cannot be made by
// copying parameters.
bool NamesItsParents(int type) {
  return type == VYN_EQUATION || type == VYN_EQUATION_SCC || type == VYN_DCHILDHPARENT ||
         type == VYN_DISTRIBUTION || type == VYN_HEQUATION || type == VYN_MAU;
}

int OutOfMemory() { return ErrorH.LogError(VYN_OUT_OF_MEMORY); }

// The number of messages the error log holds (0 while it is redirected).
int LoggedMessages() {
  // Asks for message 0, 1, 2 and so on until the log answers null. For example, 3 messages give 3.
  int n = 0;
  while (ErrorH.GetErrorMessage(n) != nullptr) ++n;
  return n;
}

// Removes every entry of one node from a map keyed by (node, slice).
template <class Map>
void EraseNode(Map& map, int node) {
  // (node, INT_MIN) through (node, INT_MAX) brackets every slice of one node, whatever other nodes
  // the map holds.
  map.erase(map.lower_bound(std::make_pair(node, INT_MIN)), map.upper_bound(std::make_pair(node, INT_MAX)));
}

// The permutation that moves the last of n items to position `to`.
int MoveLastTo(int n, int to, VYN_intArray& order) {
  // Entry i names the old position that new position i takes. For n = 4 and to = 1, the result is
  // [0, 3, 1, 2]: the last item moves to position 1 and the ones behind it shift back by one.
  for (int i = 0; i < n; ++i) {
    int res = order.Add(i < to ? i : (i == to ? n - 1 : i - 1));
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

}  // namespace

// Construction and copy

VYN_dbnImpl::VYN_dbnImpl(const VYN_network& owner) : network(&owner) {
  // The plate starts as a 600 by 300 rectangle centred at (320, 170), with both side widths at
  // their initial values, until SetPlatePosition or a copy replaces it.
  platePosition.center_X = 320;
  platePosition.center_Y = 170;
  platePosition.width = 600;
  platePosition.height = 300;
  // Private nodes only hold parameters: no relevance work there, and their
  // refusals are reported under the owner's node.
  privateNet.networkFlags = VYN_NET_QUIET_REFUSALS;
}

VYN_dbnImpl::VYN_dbnImpl(const VYN_network& owner, const VYN_dbnImpl& source) : VYN_dbnImpl(owner) {
  CopyFrom(source);
}

VYN_dbnImpl::~VYN_dbnImpl() = default;

int VYN_dbnImpl::CopyFrom(const VYN_dbnImpl& source) {
  if (&source == this) return VYN_NO_ERROR;
  try {
    std::map<int, int> origins = source.origin;
    std::set<Key> flats = source.flatNodes;
    PerOrderMap orders = source.perOrder;
    int res = privateNet.Copy(source.privateNet, false);
    if (res != VYN_NO_ERROR) return res;
    // The three maps are copied into locals first and swapped in only after the private network
    // copied. A bad_alloc or a failed copy therefore leaves them as they were.
    origin.swap(origins);
    flatNodes.swap(flats);
    perOrder.swap(orders);
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
  // A copied network starts without the evidence of later slices.
  evidence.clear();
  softEvidence.clear();
  sliceCount = source.sliceCount;
  maxOrder = source.maxOrder;
  platePosition = source.platePosition;
  leftWidth = source.leftWidth;
  rightWidth = source.rightWidth;
  return VYN_NO_ERROR;
}

int VYN_dbnImpl::CopyWhole(const VYN_dbnImpl& source) {
  int res = CopyFrom(source);
  // Copying from itself returns right after CopyFrom's early exit, so this extension's own
  // evidence stays.
  if (res != VYN_NO_ERROR || &source == this) return res;
  try {
    evidence = source.evidence;
    softEvidence = source.softEvidence;
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
  return VYN_NO_ERROR;
}

// Small queries

VYN_dbnImpl::PerOrderMap::const_iterator VYN_dbnImpl::FirstOf(int node) const {
  // FirstOf and EndOf bracket one node's entries in key order, which is ascending order. The
  // INT_MAX test in EndOf keeps node + 1 from overflowing.
  return perOrder.lower_bound(Key(node, INT_MIN));
}

VYN_dbnImpl::PerOrderMap::const_iterator VYN_dbnImpl::EndOf(int node) const {
  return node == INT_MAX ? perOrder.end() : perOrder.lower_bound(Key(node + 1, INT_MIN));
}

std::vector<int> VYN_dbnImpl::PerOrderNodes(int node, int from) const {
  std::vector<int> out;
  // `from` skips the orders below it; callers pass INT_MIN for every order, or an order to get it
  // and all higher ones.
  for (auto it = perOrder.lower_bound(Key(node, from)); it != EndOf(node); ++it) {
    out.push_back(it->second);
  }
  return out;
}

std::vector<int> VYN_dbnImpl::FlatNodesOf(int node) const {
  std::vector<int> out;
  // Every flat node of `node`, in ascending handle order, since the set is keyed (owner, flat).
  for (auto it = flatNodes.lower_bound(Key(node, INT_MIN)); it != flatNodes.end() && it->first == node; ++it) {
    out.push_back(it->second);
  }
  return out;
}

bool VYN_dbnImpl::IsPlate(int node) const {
  return network->GetTemporalType(node) == VYN_TEMPORAL_PLATE;
}

// No node, no definition, or a negative count all read as 0 outcomes, which makes every outcome
// index out of range.
int VYN_dbnImpl::OutcomeCount(int node) const {
  const VYN_node* n = network->GetNode(node);
  if (n == nullptr || n->Definition() == nullptr) return 0;
  int count = n->Definition()->GetNumberOfOutcomes();
  return count > 0 ? count : 0;
}

// True when the node has any per-order definition, any flat copy, or any slice evidence.
// PrepareNodeDeletion uses this to skip nodes the extension does not hold.
bool VYN_dbnImpl::Holds(int node) const {
  const auto flats = flatNodes.lower_bound(Key(node, INT_MIN));
  return FirstOf(node) != EndOf(node) || (flats != flatNodes.end() && flats->first == node) || HasEvidence(node);
}

// Only normal and plate nodes count as static parents of a per-order definition; anchor and
// terminal parents are left out.
bool VYN_dbnImpl::IsStaticParent(int node) const {
  vyn_temporalType type = network->GetTemporalType(node);
  return type == VYN_TEMPORAL_NORMAL || type == VYN_TEMPORAL_PLATE;
}

int VYN_dbnImpl::GetStaticParentCount(int node) const {
  const VYN_intArray& parents = network->GetParents(node);
  int count = 0;
  for (int i = 0; i < parents.NumItems(); ++i) {
    if (IsStaticParent(parents.Subscript(i))) ++count;
  }
  return count;
}

bool VYN_dbnImpl::FindType(const VYN_intArray& nodes, vyn_temporalType a, vyn_temporalType b) const {
  for (int i = 0; i < nodes.NumItems(); ++i) {
    vyn_temporalType type = network->GetTemporalType(nodes.Subscript(i));
    if (type == a || type == b) return true;
  }
  return false;
}

int VYN_dbnImpl::GetOrigNode(int privateNode) const {
  auto it = origin.find(privateNode);
  return it != origin.end() ? it->second : VYN_OUT_OF_RANGE;
}

// Gives the private node of the nearest existing order below `order`, or -1 when there is none.
// The order itself need not exist: with orders 1 and 3, order 2 or 3 both yield the order-1 node.
int VYN_dbnImpl::GetPrevFlatChild(int node, int order) const {
  auto it = perOrder.lower_bound(Key(node, order));
  if (it == FirstOf(node)) return -1;
  --it;
  return it->first.first == node ? it->second : -1;
}

// Positions before the result are inherited parents. With 2 static parents and an order-1 node of
// 3 parents, order 3's own parents start at 3; for order 1 they start at 2. Returns -2 when the
// order has no definition.
int VYN_dbnImpl::GetStartParentPos(int node, int order) const {
  if (perOrder.find(Key(node, order)) == perOrder.end()) return VYN_OUT_OF_RANGE;
  int previous = GetPrevFlatChild(node, order);
  return previous >= 0 ? privateNet.NumParents(previous) : GetStaticParentCount(node);
}

// Only raises the cached value, so callers first reset it to -1 ("unknown"); GetMaxOrder
// recomputes it on demand.
void VYN_dbnImpl::UpdateMaxOrder() const {
  for (const auto& entry : perOrder) maxOrder = std::max(maxOrder, entry.first.second);
}

// Temporal arcs

int VYN_dbnImpl::FindParentPos(int parent, int child, int order) const {
  // The search starts at this order's own parents. A parent that the order inherits from a lower
  // order, or holds as a static parent, is not found here, so the same owner can hold temporal
  // arcs of several orders.
  auto it = perOrder.find(Key(child, order));
  if (it == perOrder.end()) return -1;
  const VYN_intArray& parents = privateNet.GetParents(it->second);
  int start = std::max(GetStartParentPos(child, order), 0);
  for (int i = start; i < parents.NumItems(); ++i) {
    if (GetOrigNode(parents.Subscript(i)) == parent) return i;
  }
  return -1;
}

bool VYN_dbnImpl::ArcExists(int parent, int child, int order) const {
  // Order 0 and non-plate ends never have temporal arcs, so they answer false without a search.
  if (order < 1 || !IsPlate(parent) || !IsPlate(child)) return false;
  return FindParentPos(parent, child, order) >= 0;
}

int VYN_dbnImpl::AddFlatNode(int node) {
  const VYN_node* owner = network->GetNode(node);
  if (owner == nullptr) return VYN_OUT_OF_RANGE;
  // A flat node copies only the owner's kind and outcome count; origin records which owner it
  // stands for.
  int h = CopyBaseNode(privateNet, *owner, false, nullptr);
  if (h < 0) return h;
  origin[h] = node;
  return h;
}

int VYN_dbnImpl::AddFlatArc(int owner, int perOrderNode, int position) {
  const VYN_intArray& parents = privateNet.GetParents(perOrderNode);
  // A private node cannot hold two arcs from one flat node. A flat node of the owner not yet among
  // this node's parents is reused, and a new one is made only when all are taken.
  int flat = -1;
  for (int candidate : FlatNodesOf(owner)) {
    if (!parents.IsInList(candidate)) {
      flat = candidate;
      break;
    }
  }
  bool made = false;
  if (flat < 0) {
    flat = AddFlatNode(owner);
    if (flat < 0) return flat;
    flatNodes.insert(Key(owner, flat));
    made = true;
  }
  int res = privateNet.AddArc(flat, perOrderNode);
  if (res == VYN_NO_ERROR) {
    int last = privateNet.NumParents(perOrderNode) - 1;
    // The arc was appended. When `position` lies before the end, the permutation moves it there; a
    // position at or past the end, or negative, leaves it last.
    if (position >= 0 && position < last) {
      VYN_intArray order;
      res = MoveLastTo(last + 1, position, order);
      if (res == VYN_NO_ERROR) res = privateNet.ChangeOrderOfParents(perOrderNode, order);
      // If the reordering fails, the arc is removed again, so the parent list keeps its earlier
      // shape.
      if (res != VYN_NO_ERROR) privateNet.RemoveArc(flat, perOrderNode);
    }
  }
  // A flat node made for this call alone is deleted on failure, so no childless flat node stays.
  if (res != VYN_NO_ERROR && made) {
    DeletePrivateNode(flat);
    flatNodes.erase(Key(owner, flat));
  }
  return res;
}

// Looks only at the first `limit` parents, normally the static part, so temporal arcs from the
// same owner are untouched. Removes the first match only. `status` is written only when a match
// was found, and the return value tells whether one was.
bool VYN_dbnImpl::RemoveFlatArc(int owner, int perOrderNode, int limit, int* status) {
  const VYN_intArray& parents = privateNet.GetParents(perOrderNode);
  int end = std::min(limit, parents.NumItems());
  for (int i = 0; i < end; ++i) {
    int flat = parents.Subscript(i);
    if (GetOrigNode(flat) != owner) continue;
    const int res = privateNet.RemoveArc(flat, perOrderNode);
    if (status != nullptr) *status = res;
    return true;
  }
  return false;
}

int VYN_dbnImpl::DeletePrivateNode(int privateNode) {
  const int res = privateNet.DeleteNode(privateNode);
  // The origin entry is dropped only when the private node really went.
  if (res == VYN_NO_ERROR) origin.erase(privateNode);
  return res;
}

int VYN_dbnImpl::DeleteUnusedNodes(int removed) {
  int status = VYN_NO_ERROR;
  // A per-order node is idle when it has no more parents than the one before
  // it (for the lowest order: than the node's static parents).
  int owner = INT_MIN;
  // `expected` holds the parent count the next definition must exceed to be kept. It starts at the
  // owner's static parents and then takes each kept definition's count.
  int expected = 0;
  for (auto it = perOrder.begin(); it != perOrder.end();) {
    int node = it->first.first;
    int privateNode = it->second;
    if (node != owner) {
      owner = node;
      expected = GetStaticParentCount(node);
      // `removed` is still listed among the network's parents but already absent from the private
      // nodes, so it is subtracted. For example, with static count 3 minus 1, an order-1 node of 2
      // parents is idle.
      if (removed >= 0 && IsStaticParent(removed) && network->GetParents(node).IsInList(removed)) {
        --expected;
      }
    }
    // Idle example: 2 static parents, order 1 with 3 parents, order 2 with 3 parents. Order 2 adds
    // nothing of its own and is deleted, and `expected` stays 3 for the next order.
    int count = privateNet.NumParents(privateNode);
    if (count == expected) {
      if (DeletePrivateNode(privateNode) != VYN_NO_ERROR) status = VYN_OUT_OF_MEMORY;
      it = perOrder.erase(it);
      continue;
    }
    expected = count;
    ++it;
  }
  // Flat nodes that no per-order definition uses any more are deleted.
  for (auto it = flatNodes.begin(); it != flatNodes.end();) {
    if (privateNet.NumChildren(it->second) == 0) {
      if (DeletePrivateNode(it->second) != VYN_NO_ERROR) status = VYN_OUT_OF_MEMORY;
      it = flatNodes.erase(it);
    } else {
      ++it;
    }
  }
  // Orders may have vanished, so the cached maximum becomes unknown. The status is -42 when any
  // private deletion failed, though the entries are dropped either way.
  maxOrder = -1;
  return status;
}

int VYN_dbnImpl::CopyWithoutAnchors(int owner, int perOrderNode) {
  // The owner's definition is built again in a scratch network over copies
  // of all its parents; removing the anchor parents there reduces the
  // parameters the way the kind drops a parent (a CPT keeps the slice of the
  // anchor's first outcome).
  VYN_network scratch;
  // The scratch network is local and goes away on every return. Parent copies are made and linked
  // in the owner's parent order, so copied parameters line up with the owner's.
  scratch.networkFlags = 0;
  const VYN_node* node = network->GetNode(owner);
  int copy = CopyBaseNode(scratch, *node, false, nullptr);
  if (copy < 0) return copy;
  const VYN_intArray& parents = network->GetParents(owner);
  std::vector<int> parentCopies;
  for (int i = 0; i < parents.NumItems(); ++i) {
    int c = CopyBaseNode(scratch, *network->GetNode(parents.Subscript(i)), false, nullptr);
    if (c < 0) return c;
    parentCopies.push_back(c);
  }
  for (int c : parentCopies) {
    int res = scratch.AddArc(c, copy);
    if (res != VYN_NO_ERROR) return res;
  }
  VYN_nodeDefinition* scratchDefinition = scratch.GetNode(copy)->Definition();
  int res = CopyParameters(node->Definition(), scratchDefinition);
  // Every parent that is not static (not normal or plate) is removed from the copy, walking from
  // the last parent down to the first.
  for (int i = parents.NumItems() - 1; i >= 0 && res == VYN_NO_ERROR; --i) {
    if (!IsStaticParent(parents.Subscript(i))) {
      res = scratch.RemoveArc(parentCopies[static_cast<std::size_t>(i)], copy);
    }
  }
  if (res != VYN_NO_ERROR) return res;
  return CopyParameters(scratchDefinition, privateNet.GetNode(perOrderNode)->Definition());
}

int VYN_dbnImpl::EnsureChildExists(int node, int order) {
  // Returns the existing private node of (node, order) when there is one. Otherwise order must be
  // 1 or more and the node must exist.
  auto found = perOrder.find(Key(node, order));
  if (found != perOrder.end()) return found->second;
  const VYN_node* owner = network->GetNode(node);
  // The new node is registered in origin and perOrder before it is built, so the failure path
  // below can remove it by its key.
  if (owner == nullptr || order < 1) return VYN_OUT_OF_RANGE;
  int made = CopyBaseNode(privateNet, *owner, false, nullptr);
  if (made < 0) return made;
  origin[made] = node;
  perOrder[Key(node, order)] = made;
  maxOrder = -1;

  int res = VYN_NO_ERROR;
  // With a lower order present, the new order starts as an exact copy of it: the same parents in
  // the same sequence and the same parameters. The positions that GetStartParentPos reports
  // therefore carry over.
  int model = GetPrevFlatChild(node, order);
  if (model >= 0) {
    // The next lower order's definition with its parents.
    VYN_intArray parents(privateNet.GetParents(model));
    for (int i = 0; i < parents.NumItems() && res == VYN_NO_ERROR; ++i) {
      res = privateNet.AddArc(parents.Subscript(i), made);
    }
    if (res == VYN_NO_ERROR) {
      res = CopyParameters(privateNet.GetNode(model)->Definition(), privateNet.GetNode(made)->Definition());
    }
  } else {
    // For the lowest order, the parents are one flat copy of each static parent, in the network's
    // parent order, made when none exists yet. Anchor parents are skipped and their effect is
    // taken out of the parameters.
    const VYN_intArray& parents = network->GetParents(node);
    bool anchors = false;
    for (int i = 0; i < parents.NumItems() && res == VYN_NO_ERROR; ++i) {
      int g = parents.Subscript(i);
      if (!IsStaticParent(g)) {
        anchors = true;
        continue;
      }
      const std::vector<int> flats = FlatNodesOf(g);
      int f = -1;
      if (!flats.empty()) {
        f = flats.front();
      } else {
        f = AddFlatNode(g);
        if (f < 0) {
          res = f;
          break;
        }
        flatNodes.insert(Key(g, f));
      }
      res = privateNet.AddArc(f, made);
    }
    if (res == VYN_NO_ERROR) {
      if (anchors) {
        res = CopyWithoutAnchors(node, made);
      } else {
        res = CopyParameters(owner->Definition(), privateNet.GetNode(made)->Definition());
      }
    }
  }
  // On failure the node and its key go, and DeleteUnusedNodes removes any flat node made here that
  // now has no child.
  if (res != VYN_NO_ERROR) {
    DeletePrivateNode(made);
    perOrder.erase(Key(node, order));
    DeleteUnusedNodes(-1);
    return res;
  }
  return made;
}

int VYN_dbnImpl::RefuseArc(int parent, int child, int order, const std::string& why) const {
  // A bad handle is reported as such before any arc wording.
  if (network->GetNode(parent) == nullptr) return VYN_RefuseHandle(network, parent);
  if (network->GetNode(child) == nullptr) return VYN_RefuseHandle(network, child);
  return VYN_Refuse(network, VYN_OUT_OF_RANGE,
                    "Temporal arc of order " + std::to_string(order) + " from " + VYN_NodeRef(network, parent) +
                        " to " + VYN_NodeRef(network, child) + " refused: " + why);
}

int VYN_dbnImpl::CheckArcEnds(int parent, int child, int order) const {
  // The empty reason is never shown: with a missing end, RefuseArc reports the handle instead.
  if (network->GetNode(parent) == nullptr || network->GetNode(child) == nullptr) {
    return RefuseArc(parent, child, order, "");
  }
  if (order < 1) return RefuseArc(parent, child, order, "the order must be 1 or more");
  if (!IsPlate(parent) || !IsPlate(child)) return RefuseArc(parent, child, order, "both nodes must be plate nodes");
  return VYN_NO_ERROR;
}

int VYN_dbnImpl::AddArc(int parent, int child, int order) {
  // Order below 1 or a non-plate end is refused with -2, and a duplicate arc likewise, before
  // anything changes.
  int refused = CheckArcEnds(parent, child, order);
  if (refused != VYN_NO_ERROR) return refused;
  if (FindParentPos(parent, child, order) >= 0) return RefuseArc(parent, child, order, "the arc is already there");
  try {
    // Creates the per-order definition of this order if it is missing; a negative result is a
    // failure status.
    int made = EnsureChildExists(child, order);
    if (made < 0) return made;
    // Behind the parents of the orders up to this one, in this per-order
    // definition and every higher one.
    int position = privateNet.NumParents(made);
    // `position` is where this order's own parents end. Higher orders take the new parent at the
    // same position, before their own. Example: 2 static parents, order 1 with 3 parents, order 2
    // with 4. An order-1 arc lands at 3 in both nodes, and order 2's own parent moves to 4.
    std::vector<int> joined;
    for (int perOrderNode : PerOrderNodes(child, order)) {
      int res = AddFlatArc(parent, perOrderNode, position);
      if (res != VYN_NO_ERROR) {
        // Undo for the definitions already joined: each drops the parent at `position`, which is
        // the one just added.
        for (int done : joined) {
          const VYN_intArray& parents = privateNet.GetParents(done);
          if (position < parents.NumItems()) privateNet.RemoveArc(parents.Subscript(position), done);
        }
        DeleteUnusedNodes(-1);
        return res;
      }
      joined.push_back(perOrderNode);
    }
    maxOrder = -1;
    return VYN_NO_ERROR;
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

int VYN_dbnImpl::DeleteArc(int parent, int child, int order) {
  int refused = CheckArcEnds(parent, child, order);
  if (refused != VYN_NO_ERROR) return refused;
  // The arc's position in this order's definition is the same in every higher one, since they
  // inherit the lower parents in the same sequence.
  int position = FindParentPos(parent, child, order);
  if (position < 0) {
    return VYN_Refuse(network, VYN_OUT_OF_RANGE,
                      "There is no temporal arc of order " + std::to_string(order) + " from " +
                          VYN_NodeRef(network, parent) + " to " + VYN_NodeRef(network, child) + " to remove");
  }
  maxOrder = -1;
  // A removal that runs out of memory fails the deletion; the network keeps
  // a copy of this extension to put back then.
  for (int perOrderNode : PerOrderNodes(child, order)) {
    const VYN_intArray& parents = privateNet.GetParents(perOrderNode);
    // A higher definition with fewer parents than `position` is skipped rather than failed.
    if (position >= parents.NumItems()) continue;
    int res = privateNet.RemoveArc(parents.Subscript(position), perOrderNode);
    if (res != VYN_NO_ERROR) return res;
  }
  DeleteUnusedNodes(-1);
  return VYN_NO_ERROR;
}

int VYN_dbnImpl::GetParents(int node, int order, VYN_intArray& parents) const {
  // The output is emptied first, so a non-plate node (-2) or an order without definition (success)
  // both leave it empty. Only the order's own parents are listed, as owner handles.
  parents.Flush();
  if (!IsPlate(node)) return VYN_OUT_OF_RANGE;
  auto it = perOrder.find(Key(node, order));
  if (it == perOrder.end()) return VYN_NO_ERROR;
  const VYN_intArray& list = privateNet.GetParents(it->second);
  for (int i = std::max(GetStartParentPos(node, order), 0); i < list.NumItems(); ++i) {
    int res = parents.Add(GetOrigNode(list.Subscript(i)));
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_dbnImpl::GetOrders(int node, VYN_intArray& orders) const {
  // Orders come out ascending, since perOrder is sorted by (node, order).
  if (!IsPlate(node)) return VYN_OUT_OF_RANGE;
  orders.Flush();
  for (auto it = FirstOf(node); it != EndOf(node); ++it) {
    int res = orders.Add(it->first.second);
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_dbnImpl::GetChildren(int node, std::vector<std::pair<int, int>>& children) const {
  if (!IsPlate(node)) return VYN_OUT_OF_RANGE;
  try {
    children.clear();
    // Every private node that uses a flat copy of `node` belongs to a child; origin gives its
    // owner.
    for (int flat : FlatNodesOf(node)) {
      const VYN_intArray& users = privateNet.GetChildren(flat);
      for (int i = 0; i < users.NumItems(); ++i) {
        int perOrderNode = users.Subscript(i);
        int owner = GetOrigNode(perOrderNode);
        for (auto it = FirstOf(owner); it != EndOf(owner); ++it) {
          if (it->second != perOrderNode) continue;
          // Only the arc of the definition's own order: lower orders and the
          // static parents are there by inheritance.
          int position = privateNet.GetParents(perOrderNode).FindPosition(flat);
          // A flat node among the inherited or static parents does not count; a child is listed
          // only for the order in which it holds `node` as its own temporal parent.
          if (position >= GetStartParentPos(owner, it->first.second)) {
            children.emplace_back(owner, it->first.second);
          }
          break;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
  return VYN_NO_ERROR;
}

int VYN_dbnImpl::GetMaxOrder(int node) const {
  if (!IsPlate(node)) return VYN_OUT_OF_RANGE;
  auto end = EndOf(node);
  // A plate node without temporal parents answers 0; a non-plate node answers -2.
  if (FirstOf(node) == end) return 0;
  --end;
  return end->first.second;
}

int VYN_dbnImpl::GetMaxOrder() const {
  // -1 marks the cache as unknown; it is rebuilt from perOrder on the next read.
  if (maxOrder == -1) UpdateMaxOrder();
  return maxOrder;
}

// Per-order definitions

VYN_nodeDefinition* VYN_dbnImpl::GetDefinition(int node, int order) const {
  // Null when the node has no definition of exactly this order; lower orders are not searched.
  auto it = perOrder.find(Key(node, order));
  if (it == perOrder.end()) return nullptr;
  VYN_node* privateNode = privateNet.GetNode(it->second);
  return privateNode != nullptr ? privateNode->Definition() : nullptr;
}

VYN_nodeDefinition* VYN_dbnImpl::GetDef(const VYN_nodeDefinition* definition, int order) {
  // Reaches the extension through the definition's network. Null when there is no network, no
  // extension, or no definition of that order.
  if (definition == nullptr || definition->Network() == nullptr) return nullptr;
  const VYN_dbnImpl* extension = definition->Network()->FindDbn();
  return extension != nullptr ? extension->GetDefinition(definition->Handle(), order) : nullptr;
}

// Temporal types

int VYN_dbnImpl::ChangeTemporalType(int node, vyn_temporalType type) {
  // A plate node with temporal arcs keeps its type. The parent and child types are then checked
  // against the new type before anything changes.
  if (network->GetNode(node) == nullptr) return VYN_RefuseHandle(network, node);
  const vyn_temporalType current = network->GetTemporalType(node);
  const std::string subject = VYN_NodeSubject(network, node);
  // Every refusal carries status -2 and names the node and the reason.
  auto refuse = [this, &subject](const char* why) {
    return VYN_Refuse(network, VYN_OUT_OF_RANGE, subject + " cannot change its temporal type: " + why);
  };
  if (current == VYN_TEMPORAL_PLATE) {
    // A plate node involved in temporal arcs keeps its type.
    if (FirstOf(node) != EndOf(node)) return refuse("temporal arcs come into it");
    for (int flat : FlatNodesOf(node)) {
      const VYN_intArray& users = privateNet.GetChildren(flat);
      for (int i = 0; i < users.NumItems(); ++i) {
        int user = users.Subscript(i);
        int position = privateNet.GetParents(user).FindPosition(flat);
        // A flat copy at or past the static parents of the user's owner stands for a temporal arc
        // out of this node.
        if (position >= GetStaticParentCount(GetOrigNode(user))) return refuse("temporal arcs go out of it");
      }
    }
  }
  const VYN_intArray& parents = network->GetParents(node);
  const VYN_intArray& children = network->GetChildren(node);
  // The checks allow normal and anchor nodes only non-plate, non-terminal parents; terminal nodes
  // only terminal children; plate nodes no terminal parent and no normal or anchor child.
  switch (type) {
    case VYN_TEMPORAL_NORMAL:
    case VYN_TEMPORAL_ANCHOR:
      if (FindType(parents, VYN_TEMPORAL_PLATE, VYN_TEMPORAL_TERMINAL)) {
        return refuse(type == VYN_TEMPORAL_NORMAL ? "a normal node takes no plate or terminal parent"
                                                  : "an anchor node takes no plate or terminal parent");
      }
      break;
    case VYN_TEMPORAL_TERMINAL:
      if (FindType(children, VYN_TEMPORAL_PLATE, VYN_TEMPORAL_NORMAL) ||
          FindType(children, VYN_TEMPORAL_ANCHOR, VYN_TEMPORAL_ANCHOR)) {
        return refuse("a terminal node takes only terminal children");
      }
      break;
    case VYN_TEMPORAL_PLATE:
      if (FindType(parents, VYN_TEMPORAL_TERMINAL, VYN_TEMPORAL_TERMINAL)) {
        return refuse("a plate node takes no terminal parent");
      }
      if (FindType(children, VYN_TEMPORAL_NORMAL, VYN_TEMPORAL_ANCHOR)) {
        return refuse("a plate node takes only plate or terminal children");
      }
      break;
    default:
      // Any value other than the four types is refused with the invalid-value status.
      return VYN_Refuse(network, VYN_INVALID_VALUE,
                        subject + " cannot take the temporal type " + std::to_string(type) + ": the types are 0 to 3");
  }
  try {
    // A node becoming terminal has only terminal children by the check above, so no per-order
    // definition can hold it and nothing in the private network changes.
    int res = VYN_NO_ERROR;
    if (type == VYN_TEMPORAL_ANCHOR) {
      res = TransitionToAnchor(node);
    } else if (type != VYN_TEMPORAL_TERMINAL) {
      // Returns at once unless the node is currently an anchor, since only an anchor is missing
      // from its children's per-order definitions.
      res = TransitionFromAnchor(node);
    }
    if (res != VYN_NO_ERROR) return res;
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
  // Evidence of later slices belongs to plate nodes only; it would come back
  // stale if the node became a plate node again.
  if (current == VYN_TEMPORAL_PLATE) {
    // Runs only after the private network has changed successfully.
    EraseNode(evidence, node);
    EraseNode(softEvidence, node);
  }
  return VYN_NO_ERROR;
}

int VYN_dbnImpl::TransitionToAnchor(int node) {
  // An anchor is a parent of slice 0 only: it leaves the per-order
  // definitions of its children.
  bool removed = false;
  // The child list is copied because the loop changes private nodes while it reads the list.
  VYN_intArray children(network->GetChildren(node));
  for (int i = 0; i < children.NumItems(); ++i) {
    int child = children.Subscript(i);
    if (!IsPlate(child)) continue;
    // The node is still among the static parents at this point, so `statics` covers its place.
    int statics = GetStaticParentCount(child);
    for (int perOrderNode : PerOrderNodes(child, INT_MIN)) {
      if (RemoveFlatArc(node, perOrderNode, statics)) removed = true;
    }
  }
  // The node is still listed as a static parent in the network, so it is passed as removed for the
  // idle test.
  if (removed) DeleteUnusedNodes(node);
  return VYN_NO_ERROR;
}

int VYN_dbnImpl::TransitionFromAnchor(int node) {
  if (network->GetTemporalType(node) != VYN_TEMPORAL_ANCHOR) return VYN_NO_ERROR;
  // The former anchor joins its children's per-order definitions at its
  // place among their other static parents.
  std::vector<std::pair<int, int>> joined;  // (per-order node, position)
  // Each pair records where an arc went, so a failure can remove exactly these again.
  VYN_intArray children(network->GetChildren(node));
  for (int i = 0; i < children.NumItems(); ++i) {
    int child = children.Subscript(i);
    if (!IsPlate(child)) continue;
    const VYN_intArray& parents = network->GetParents(child);
    // `position` counts the non-anchor parents before the node. With parents [P, anchor Q, node,
    // R], it is 1.
    int position = 0;
    for (int k = 0; k < parents.NumItems() && parents.Subscript(k) != node; ++k) {
      if (network->GetTemporalType(parents.Subscript(k)) != VYN_TEMPORAL_ANCHOR) ++position;
    }
    for (int perOrderNode : PerOrderNodes(child, INT_MIN)) {
      // The same position in every order, since each order starts with the static parents in the
      // same sequence.
      int res = AddFlatArc(node, perOrderNode, position);
      if (res != VYN_NO_ERROR) {
        for (const auto& done : joined) {
          const VYN_intArray& list = privateNet.GetParents(done.first);
          if (done.second < list.NumItems()) privateNet.RemoveArc(list.Subscript(done.second), done.first);
        }
        DeleteUnusedNodes(-1);
        return res;
      }
      joined.emplace_back(perOrderNode, position);
    }
  }
  return VYN_NO_ERROR;
}

// Evidence of the slices

int VYN_dbnImpl::RefuseSlice(int node, int slice) const {
  // The message gives the valid count, with "slice" or "slices" to match.
  return VYN_Refuse(network, VYN_OUT_OF_RANGE,
                    "Time slice " + std::to_string(slice) + " of " + VYN_NodeRef(network, node) +
                        " does not exist: the network has " + std::to_string(sliceCount) +
                        (sliceCount == 1 ? " slice" : " slices"));
}

int VYN_dbnImpl::SetEvidence(int node, int slice, int outcome) {
  if (network->GetNode(node) == nullptr) return VYN_RefuseHandle(network, node);
  // Slices run from 0 to sliceCount - 1.
  if (slice < 0 || slice >= sliceCount) return RefuseSlice(node, slice);
  // The outcome must lie below the node's current outcome count; a node without outcomes takes
  // none.
  if (outcome < 0 || outcome >= OutcomeCount(node)) return VYN_RefuseOutcome(network, node, outcome);
  try {
    evidence[Key(node, slice)] = outcome;
  } catch (const std::bad_alloc&) {
    return VYN_OUT_OF_MEMORY;
  }
  return VYN_NO_ERROR;
}

int VYN_dbnImpl::SetSoftEvidence(int node, int slice, const std::vector<double>& weights) {
  if (network->GetNode(node) == nullptr) return VYN_RefuseHandle(network, node);
  if (slice < 0 || slice >= sliceCount) return RefuseSlice(node, slice);
  // After the shared soft-evidence check, the weights must also have a finite sum. For example,
  // two weights near the largest double overflow to infinity and are refused.
  int res = VYN_CheckSoftEvidence(network, node, weights);
  if (res != VYN_NO_ERROR) return res;
  double sum = 0.0;
  for (double w : weights) sum += w;
  if (!std::isfinite(sum)) {
    return VYN_Refuse(network, VYN_OUT_OF_RANGE,
                      "Soft evidence on " + VYN_NodeRef(network, node) + " has weights whose sum is not finite");
  }
  try {
    softEvidence[Key(node, slice)] = weights;
  } catch (const std::bad_alloc&) {
    return VYN_OUT_OF_MEMORY;
  }
  return VYN_NO_ERROR;
}

int VYN_dbnImpl::GetEvidence(int node, int slice) const {
  auto it = evidence.find(Key(node, slice));
  // -2 when the node has no hard evidence in that slice; soft evidence is not consulted.
  return it != evidence.end() ? it->second : VYN_OUT_OF_RANGE;
}

int VYN_dbnImpl::GetSoftEvidence(int node, int slice, std::vector<double>& weights) const {
  auto it = softEvidence.find(Key(node, slice));
  if (it == softEvidence.end()) return VYN_OUT_OF_RANGE;
  try {
    weights = it->second;
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
  return VYN_NO_ERROR;
}

void VYN_dbnImpl::ClearEvidence(int node, int slice) {
  // Both kinds are dropped, so afterwards the slice holds neither.
  evidence.erase(Key(node, slice));
  softEvidence.erase(Key(node, slice));
}

bool VYN_dbnImpl::HasEvidence(int node) const {
  auto hard = evidence.lower_bound(Key(node, INT_MIN));
  if (hard != evidence.end() && hard->first.first == node) return true;
  auto soft = softEvidence.lower_bound(Key(node, INT_MIN));
  return soft != softEvidence.end() && soft->first.first == node;
}

bool VYN_dbnImpl::HasEvidence(int node, int slice) const {
  // True when the slice holds either kind of evidence.
  return evidence.count(Key(node, slice)) > 0 || softEvidence.count(Key(node, slice)) > 0;
}

void VYN_dbnImpl::ClearAllEvidence() {
  evidence.clear();
  softEvidence.clear();
}

int VYN_dbnImpl::SetSliceCount(int count) {
  // Fewer than 1 slice is refused, and the count stays as it was.
  if (count < 1) {
    return VYN_Refuse(network, VYN_INVALID_VALUE,
                      "A dynamic network needs at least 1 time slice: " + std::to_string(count) + " given");
  }
  sliceCount = count;
  // Hard evidence of slices that no longer exist goes. With a new count of 3, slices 3 and up are
  // erased.
  for (auto it = evidence.begin(); it != evidence.end();) {
    if (it->first.second >= count) {
      it = evidence.erase(it);
    } else {
      ++it;
    }
  }
  return VYN_NO_ERROR;
}

// Plate on screen

void VYN_dbnImpl::GetPlatePosition(VYN_rectangle& rectangle, int& left, int& right) const {
  rectangle = platePosition;
  left = leftWidth;
  right = rightWidth;
}

void VYN_dbnImpl::SetPlatePosition(const VYN_rectangle& rectangle, int left, int right) {
  platePosition = rectangle;
  leftWidth = left;
  rightWidth = right;
}

// News from the network

int VYN_dbnImpl::OnAddStaticArc(int parent, int child) {
  // Only a static parent of a plate child with per-order definitions matters; other arcs leave the
  // extension unchanged.
  if (!IsPlate(child) || !IsStaticParent(parent)) return VYN_NO_ERROR;
  // All orders of the child take the new parent.
  std::vector<int> nodes = PerOrderNodes(child, INT_MIN);
  if (nodes.empty()) return VYN_NO_ERROR;
  // The new parent is the last of the child's static parents.
  int position = GetStaticParentCount(child) - 1;
  try {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      int res = AddFlatArc(parent, nodes[i], position);
      if (res == VYN_NO_ERROR) continue;
      // Undo for the definitions already joined: the parent at `position` in each is the one just
      // added.
      for (std::size_t k = 0; k < i; ++k) {
        const VYN_intArray& list = privateNet.GetParents(nodes[k]);
        if (position < list.NumItems()) privateNet.RemoveArc(list.Subscript(position), nodes[k]);
      }
      DeleteUnusedNodes(-1);
      return res;
    }
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
  return VYN_NO_ERROR;
}

int VYN_dbnImpl::OnDeleteStaticArc(int parent, int child) {
  // A child without per-order definitions has nothing to change.
  if (FirstOf(child) == EndOf(child)) return VYN_NO_ERROR;
  int statics = GetStaticParentCount(child);
  for (int perOrderNode : PerOrderNodes(child, INT_MIN)) {
    int res = VYN_NO_ERROR;
    // Only the static part is searched. A failed removal stops the loop with its status; an absent
    // parent is not an error.
    RemoveFlatArc(parent, perOrderNode, statics, &res);
    if (res != VYN_NO_ERROR) return res;
  }
  // The parent is passed as removed, since the network may still list it while the private nodes
  // no longer hold it.
  return DeleteUnusedNodes(parent);
}

void VYN_dbnImpl::OnNodeDeleted(int node) {
  // Erasing while iterating is kept valid by taking the iterator that erase returns.
  for (auto it = FirstOf(node); it != EndOf(node);) {
    DeletePrivateNode(it->second);
    it = perOrder.erase(it);
  }
  for (int flat : FlatNodesOf(node)) {
    DeletePrivateNode(flat);
    flatNodes.erase(Key(node, flat));
  }
  // A node that takes the handle later starts without evidence.
  EraseNode(evidence, node);
  EraseNode(softEvidence, node);
  // Removing the node's flat copies can leave other definitions idle, and DeleteUnusedNodes
  // deletes them.
  DeleteUnusedNodes(-1);
}

int VYN_dbnImpl::PrepareNodeDeletion(int node, std::unique_ptr<VYN_dbnImpl>& next) const {
  // A node that the extension knows nothing of goes without a copy (and
  // without memory).
  bool concerned = Holds(node);
  // The node matters here when it holds anything itself, or when one of its children has a
  // per-order definition that may list it.
  const VYN_intArray& children = network->GetChildren(node);
  for (int i = 0; i < children.NumItems() && !concerned; ++i) {
    concerned = FirstOf(children.Subscript(i)) != EndOf(children.Subscript(i));
  }
  // `next` stays untouched when the node is not concerned or when any step fails; each failure is
  // reported as -42.
  if (!concerned) return VYN_NO_ERROR;
  // Everything is done on a copy, so this extension is unchanged until the caller takes `next`.
  std::unique_ptr<VYN_dbnImpl> made(new VYN_dbnImpl(*network));
  int res = made->CopyWhole(*this);
  if (res != VYN_NO_ERROR) return VYN_OUT_OF_MEMORY;
  // The network does not change meanwhile: the node stays among its
  // children's parents, and counts as removed in every clean-up.
  for (int i = 0; i < children.NumItems(); ++i) {
    // The network still lists the node among each child's parents, so the static counts here
    // include it.
    const int child = children.Subscript(i);
    const int statics = GetStaticParentCount(child);
    for (int perOrderNode : made->PerOrderNodes(child, INT_MIN)) {
      res = VYN_NO_ERROR;
      made->RemoveFlatArc(node, perOrderNode, statics, &res);
      if (res != VYN_NO_ERROR) return VYN_OUT_OF_MEMORY;
    }
  }
  // What OnNodeDeleted does, each step checked.
  for (int perOrderNode : made->PerOrderNodes(node, INT_MIN)) {
    if (made->DeletePrivateNode(perOrderNode) != VYN_NO_ERROR) return VYN_OUT_OF_MEMORY;
  }
  // Each private node was deleted above; here their keys go from the copy's perOrder.
  made->perOrder.erase(made->FirstOf(node), made->EndOf(node));
  for (int flat : made->FlatNodesOf(node)) {
    if (made->DeletePrivateNode(flat) != VYN_NO_ERROR) return VYN_OUT_OF_MEMORY;
    made->flatNodes.erase(Key(node, flat));
  }
  EraseNode(made->evidence, node);
  EraseNode(made->softEvidence, node);
  // The node counts as removed, because the network still lists it among its children's static
  // parents.
  if (made->DeleteUnusedNodes(node) != VYN_NO_ERROR) return VYN_OUT_OF_MEMORY;
  // Set only after every step succeeded.
  next = std::move(made);
  return VYN_NO_ERROR;
}

int VYN_dbnImpl::OnDeleteOutcome(int node, int outcome) {
  // Only a lack of memory fails the deletion; other statuses of RemoveOutcome are ignored.
  for (int perOrderNode : PerOrderNodes(node, INT_MIN)) {
    if (privateNet.GetNode(perOrderNode)->Definition()->RemoveOutcome(outcome) == VYN_OUT_OF_MEMORY) {
      return VYN_OUT_OF_MEMORY;
    }
  }
  for (int flat : FlatNodesOf(node)) {
    if (privateNet.GetNode(flat)->Definition()->RemoveOutcome(outcome) == VYN_OUT_OF_MEMORY) return VYN_OUT_OF_MEMORY;
  }
  // Evidence on the removed outcome goes and higher outcomes move down. With outcome 1 deleted,
  // evidence 1 is erased and evidence 2 becomes 1.
  for (auto it = evidence.lower_bound(Key(node, INT_MIN)); it != evidence.end() && it->first.first == node;) {
    if (it->second == outcome) {
      it = evidence.erase(it);
      continue;
    }
    // The erase branch has already advanced the iterator, so only this branch steps forward.
    if (it->second > outcome) --it->second;
    ++it;
  }
  EraseNode(softEvidence, node);
  return VYN_NO_ERROR;
}

int VYN_dbnImpl::OnInsertOutcome(int node, int outcome) {
  // The node already has the new outcome: at the end, the private nodes
  // append one, else they insert one; they name it themselves.
  const bool append = outcome == OutcomeCount(node) - 1;
  // For a node that now has 4 outcomes, an insertion at 3 appends and one at 1 inserts at 1.
  auto grow = [&](int privateNode) {
    VYN_nodeDefinition* definition = privateNet.GetNode(privateNode)->Definition();
    return append ? definition->AddOutcome(nullptr) : definition->InsertOutcome(outcome, nullptr);
  };
  // Flat copies first, then the per-order definitions; only -42 stops the loop.
  for (int flat : FlatNodesOf(node)) {
    if (grow(flat) == VYN_OUT_OF_MEMORY) return VYN_OUT_OF_MEMORY;
  }
  for (int perOrderNode : PerOrderNodes(node, INT_MIN)) {
    if (grow(perOrderNode) == VYN_OUT_OF_MEMORY) return VYN_OUT_OF_MEMORY;
  }
  // Evidence at or above the new index moves up by one: with an insertion at 1, evidence 1 becomes
  // 2 and evidence 0 stays.
  for (auto it = evidence.lower_bound(Key(node, INT_MIN)); it != evidence.end() && it->first.first == node;
       ++it) {
    if (it->second >= outcome) ++it->second;
  }
  EraseNode(softEvidence, node);
  return VYN_NO_ERROR;
}

int VYN_dbnImpl::OnReorderOutcomes(int node, const VYN_intArray& order) {
  // A per-order definition that cannot follow for lack of memory fails the
  // reorder (the caller gives the extension back).
  for (int perOrderNode : PerOrderNodes(node, INT_MIN)) {
    // As with the other outcome news, only -42 counts as a failure here.
    const int res = privateNet.GetNode(perOrderNode)->Definition()->ChangeOrderOfOutcomes(order);
    if (res == VYN_OUT_OF_MEMORY) return res;
  }
  for (int flat : FlatNodesOf(node)) {
    const int res = privateNet.GetNode(flat)->Definition()->ChangeOrderOfOutcomes(order);
    if (res == VYN_OUT_OF_MEMORY) return res;
  }
  // New outcome i is old outcome order[i].
  for (auto it = evidence.lower_bound(Key(node, INT_MIN)); it != evidence.end() && it->first.first == node;) {
    // The new index of an old outcome is its position in `order`. With order [2, 0, 1], evidence 0
    // becomes 1 and evidence 2 becomes 0; an outcome missing from `order` loses its evidence.
    int moved = order.FindPosition(it->second);
    if (moved < 0) {
      it = evidence.erase(it);
      continue;
    }
    it->second = moved;
    ++it;
  }
  for (auto it = softEvidence.lower_bound(Key(node, INT_MIN));
       it != softEvidence.end() && it->first.first == node;) {
    std::vector<double>& weights = it->second;
    // Weights whose count differs from the order's length are dropped rather than reordered.
    if (static_cast<int>(weights.size()) != order.NumItems()) {
      it = softEvidence.erase(it);
      continue;
    }
    // New weight i is old weight order[i]. With order [2, 0, 1], weights [a, b, c] become [c, a,
    // b]. An index outside the order's range gives 0.
    std::vector<double> old = weights;
    for (int i = 0; i < order.NumItems(); ++i) {
      int from = order.Subscript(i);
      weights[static_cast<std::size_t>(i)] =
          from >= 0 && from < order.NumItems() ? old[static_cast<std::size_t>(from)] : 0.0;
    }
    ++it;
  }
  return VYN_NO_ERROR;
}

int VYN_dbnImpl::OnChangeType(int node) {
  // A node without definition has no kind to follow, so nothing changes.
  const VYN_node* owner = network->GetNode(node);
  if (owner == nullptr || owner->Definition() == nullptr) return VYN_NO_ERROR;
  const int type = owner->Definition()->GetType();
  try {
    // The temporal arcs that the new kinds may drop: those into the node and
    // those out of it. For each, the flat parent that stands for it in every
    // per-order node from its order on.
    struct ArcRecord {
      std::vector<std::pair<int, int>> flats;  // (per-order node, flat node)
    };
    // The node itself, for arcs into it, and every owner of a definition that uses one of its flat
    // copies, for arcs out of it.
    std::set<int> affected = {node};
    for (int flat : FlatNodesOf(node)) {
      const VYN_intArray& users = privateNet.GetChildren(flat);
      for (int i = 0; i < users.NumItems(); ++i) affected.insert(GetOrigNode(users.Subscript(i)));
    }
    std::vector<ArcRecord> arcs;
    // The positions are recorded before the change of kind, since the kind may then remove parents
    // and shift later positions.
    for (int child : affected) {
      for (auto it = FirstOf(child); it != EndOf(child); ++it) {
        const int count = privateNet.NumParents(it->second);
        // One record per own temporal parent of each order. It lists that position's flat node in
        // this order's definition and every higher one.
        for (int position = std::max(GetStartParentPos(child, it->first.second), 0); position < count;
             ++position) {
          ArcRecord record;
          for (int perOrderNode : PerOrderNodes(child, it->first.second)) {
            const VYN_intArray& parents = privateNet.GetParents(perOrderNode);
            if (position < parents.NumItems()) {
              record.flats.emplace_back(perOrderNode, parents.Subscript(position));
            }
          }
          arcs.push_back(record);
        }
      }
    }

    // All private copies of the node take the new kind.
    for (int flat : FlatNodesOf(node)) {
      if (privateNet.GetNode(flat)->ChangeType(type) == VYN_OUT_OF_MEMORY) return VYN_OUT_OF_MEMORY;
    }
    for (int perOrderNode : PerOrderNodes(node, INT_MIN)) {
      if (privateNet.GetNode(perOrderNode)->ChangeType(type) == VYN_OUT_OF_MEMORY) return VYN_OUT_OF_MEMORY;
    }

    // A kind that refuses parents (CAST, DeMorgan) has dropped some: the
    // temporal arc goes from every per-order node, so that the parent lists
    // keep the shape that the positions above count on.
    bool dropped = false;
    for (const ArcRecord& record : arcs) {
      if (record.flats.empty()) continue;
      const auto& first = record.flats.front();
      // The test looks at the arc's own order only. If the first definition still has its flat
      // parent, the kind kept the arc, and the record is passed over.
      if (privateNet.GetParents(first.first).IsInList(first.second)) continue;
      dropped = true;
      for (const auto& entry : record.flats) {
        if (privateNet.GetParents(entry.first).IsInList(entry.second) &&
            privateNet.RemoveArc(entry.second, entry.first) == VYN_OUT_OF_MEMORY) {
          return VYN_OUT_OF_MEMORY;
        }
      }
    }
    // Removing arcs can leave definitions or flat nodes unused.
    if (dropped && DeleteUnusedNodes(-1) != VYN_NO_ERROR) return VYN_OUT_OF_MEMORY;
  } catch (const std::bad_alloc&) {
    return VYN_OUT_OF_MEMORY;
  }
  // Orders may have vanished, so the cached maximum becomes unknown.
  maxOrder = -1;
  return VYN_NO_ERROR;
}

// Unrolling

int VYN_dbnImpl::InitUnrollMap(std::vector<int>& map) const {
  // Row 0 of the map holds the plate handles in the order the network lists them. Slice s, plate j
  // lives at s * plates + j. CopyIn searches row 0 by binary search.
  map.clear();
  // Only plate nodes are copied into later slices; every other node keeps one instance, shared by
  // all slices.
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    if (IsPlate(h)) map.push_back(h);
  }
  const int plates = static_cast<int>(map.size());
  // Every copy takes a handle of the unrolled network's node table: counted
  // in 64 bits before anything is built.
  const std::int64_t copies = static_cast<std::int64_t>(plates) * (sliceCount - 1);
  // Example: 100 plates over 10 slices need 900 copies. That count plus the current capacity and
  // grow step must not exceed INT_MAX.
  const std::int64_t handles = copies + network->GetCapacity() + network->GetGrowStep();
  if (handles > INT_MAX) {
    std::string message = "Unrolling over " + std::to_string(sliceCount) + " slices needs " +
                          std::to_string(copies) + " node copies, more than a network can hold";
    return ErrorH.LogError(VYN_OUT_OF_MEMORY, message.c_str());
  }
  // Rows 1 and up start at 0 and are filled with copy handles by UnrollSlices.
  map.resize(static_cast<std::size_t>(plates) * static_cast<std::size_t>(sliceCount), 0);
  return plates;
}

int VYN_dbnImpl::CopyIn(int node, int slice, const std::vector<int>& map, int plates) const {
  // A non-plate node keeps its own handle, since the flat network starts as a copy of the network.
  if (!IsPlate(node)) return node;
  auto begin = map.begin();
  auto end = map.begin() + plates;
  // With 3 plates and the node at index 2 of row 0, slice 4 gives map[4 * 3 + 2] = map[14]. An
  // unknown node or a bad slice gives -2.
  auto it = std::lower_bound(begin, end, node);
  if (it == end || *it != node || slice < 0 || slice >= sliceCount) return VYN_OUT_OF_RANGE;
  return map[static_cast<std::size_t>(slice) * static_cast<std::size_t>(plates) +
             static_cast<std::size_t>(it - begin)];
}

int VYN_dbnImpl::GetUnrolledParents(int node, int slice, std::vector<std::pair<int, int>>& parents,
                                    int& perOrderNode) const {
  // Only slices from 1 up have inherited temporal definitions; slice 0 uses the network's own
  // arcs.
  perOrderNode = -1;
  if (slice < 1 || !IsPlate(node)) return VYN_OUT_OF_RANGE;
  try {
    parents.clear();
    const auto end = EndOf(node);
    auto it = FirstOf(node);
    // When the lowest order exceeds the slice, the list is empty and perOrderNode stays -1, so the
    // copy uses the node's own definition.
    if (it == end || it->first.second > slice) return VYN_NO_ERROR;
    // The static parents from the lowest order's definition, then each
    // visited definition's own temporal parents.
    int from = std::min(GetStaticParentCount(node), privateNet.NumParents(it->second));
    // The static part is capped by what the lowest definition actually holds, in case its kind
    // kept fewer parents.
    const VYN_intArray& lowest = privateNet.GetParents(it->second);
    for (int i = 0; i < from; ++i) parents.emplace_back(GetOrigNode(lowest.Subscript(i)), 0);
    // Static parents [A, B], order 1 with [A, B, C], order 2 with [A, B, C, D]. Slice 1 yields
    // (A,0) (B,0) (C,1); slice 5 adds (D,2). perOrderNode ends at the highest order not above the
    // slice.
    for (; it != end && it->first.second <= slice; ++it) {
      perOrderNode = it->second;
      const VYN_intArray& list = privateNet.GetParents(it->second);
      for (int i = from; i < list.NumItems(); ++i) {
        parents.emplace_back(GetOrigNode(list.Subscript(i)), it->first.second);
      }
      // `from` moves past each visited definition's parents, so the next one contributes only its
      // own.
      from = std::max(from, list.NumItems());
    }
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
  return VYN_NO_ERROR;
}

void VYN_dbnImpl::DeleteIncomingTerminalArcs(VYN_network& flat) const {
  // Terminal nodes with a plate parent lose all their arcs in the copy. They are reconnected later
  // to the copies of the last slice.
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    if (network->GetTemporalType(h) != VYN_TEMPORAL_TERMINAL) continue;
    if (!FindType(network->GetParents(h), VYN_TEMPORAL_PLATE, VYN_TEMPORAL_PLATE)) continue;
    // Removes the last parent each time, and stops on any failure rather than looping forever.
    while (flat.NumParents(h) > 0) {
      const VYN_intArray& parents = flat.GetParents(h);
      if (flat.RemoveArc(parents.Subscript(parents.NumItems() - 1), h) != VYN_NO_ERROR) break;
    }
  }
}

int VYN_dbnImpl::RestoreIncomingTerminalArcs(VYN_network& flat, const std::vector<int>& map) const {
  const int plates = static_cast<int>(map.size() / static_cast<std::size_t>(sliceCount));
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    // Only terminal nodes left without parents are rebuilt; terminal nodes whose arcs were not cut
    // keep them as copied.
    if (network->GetTemporalType(h) != VYN_TEMPORAL_TERMINAL || flat.NumParents(h) > 0) continue;
    // A terminal node sees the last slice.
    const VYN_intArray& parents = network->GetParents(h);
    for (int i = 0; i < parents.NumItems(); ++i) {
      // Plate parents map to their copy in the last slice; other parents keep their handle.
      int res = flat.AddArc(CopyIn(parents.Subscript(i), sliceCount - 1, map, plates), h);
      if (res != VYN_NO_ERROR) return res;
    }
    // The parameters are copied again, in the network's parent order, since removing the parents
    // changed them.
    if (parents.NumItems() > 0) {
      int res = CopyParameters(network->GetNode(h)->Definition(), flat.GetNode(h)->Definition());
      if (res != VYN_NO_ERROR) return res;
    }
  }
  return VYN_NO_ERROR;
}

void VYN_dbnImpl::CreateUnrolledId(std::string& id, const VYN_network& flat,
                                   const std::unordered_set<std::string>& used, int node,
                                   int slice) const {
  // For example, node "X" in slice 2 asks for "X_2". A name already taken is cleared, and
  // CopyBaseNode then lets the flat network choose one.
  id = std::string(network->GetNode(node)->GetId()) + "_" + std::to_string(slice);
  if (used.count(id) > 0 || flat.Submodels().IsThisIdentifierInUse(id.c_str()) == 1) id.clear();
}

int VYN_dbnImpl::AddSliceArcs(VYN_network& flat, const std::vector<int>& map, int plates, int slice,
                              int index) const {
  // `index` is the plate's column; `node` is its original handle and `copy` its handle in this
  // slice.
  const std::size_t at = static_cast<std::size_t>(index);
  const int node = map[at];
  const int copy = map[static_cast<std::size_t>(slice) * static_cast<std::size_t>(plates) + at];
  std::vector<std::pair<int, int>> parents;
  int perOrderNode = -1;
  int res = GetUnrolledParents(node, slice, parents, perOrderNode);
  if (res != VYN_NO_ERROR) return res;
  VYN_nodeDefinition* definition = flat.GetNode(copy)->Definition();
  // No per-order definition applies to this slice. The copy takes the node's own parents, mapped
  // to the same slice, and its own parameters.
  if (perOrderNode < 0) {
    // The node's own definition, without its anchor parents.
    VYN_intArray own(flat.GetParents(node));
    for (int i = 0; i < own.NumItems(); ++i) {
      res = flat.AddArc(CopyIn(own.Subscript(i), slice, map, plates), copy);
      if (res != VYN_NO_ERROR) return res;
    }
    res = CopyParameters(network->GetNode(node)->Definition(), definition);
    // Anchor parents feed slice 0 only. Their arcs are removed after the parameters were copied,
    // so the kind reduces them as it does for a dropped parent.
    for (int i = own.NumItems() - 1; i >= 0 && res == VYN_NO_ERROR; --i) {
      if (network->GetTemporalType(own.Subscript(i)) == VYN_TEMPORAL_ANCHOR) {
        res = flat.RemoveArc(own.Subscript(i), copy);
      }
    }
    if (res != VYN_NO_ERROR) return res;
  } else {
    for (const std::pair<int, int>& parent : parents) {
      // A parent of order k attaches to its copy in slice - k, and a static parent (order 0) to
      // the same slice. At slice 3, (C, 1) links to C's copy in slice 2.
      res = flat.AddArc(CopyIn(parent.first, slice - parent.second, map, plates), copy);
      if (res != VYN_NO_ERROR) return res;
    }
    // The applicable per-order definition's parameters match these parents in number and sequence.
    res = CopyParameters(privateNet.GetNode(perOrderNode)->Definition(), definition);
    if (res != VYN_NO_ERROR) return res;
  }
  // Hard evidence of the slice wins over soft evidence.
  VYN_nodeValue* value = flat.GetNode(copy)->Value();
  if (value == nullptr) return VYN_NO_ERROR;
  // Evidence the copy cannot take for lack of memory fails the unrolling;
  // other refusals leave the copy without it.
  auto hard = evidence.find(Key(node, slice));
  if (hard != evidence.end()) {
    res = value->SetEvidence(hard->second);
  } else {
    auto soft = softEvidence.find(Key(node, slice));
    if (soft != softEvidence.end()) res = value->SetSoftEvidence(soft->second);
  }
  // Only a lack of memory fails; any other refusal is dropped and the copy stays unobserved.
  return res == VYN_OUT_OF_MEMORY ? res : VYN_NO_ERROR;
}

int VYN_dbnImpl::UnrollSlices(VYN_network& flat, std::vector<int>& map, int plates) const {
  // The identifiers in use, so that each copy's is tested at once.
  std::unordered_set<std::string> used;
  // Filled once, then grown with each copy's name, so every test of a new name is a set lookup.
  for (int h = flat.GetFirstNode(); h >= 0; h = flat.GetNextNode(h)) used.insert(flat.GetNode(h)->GetId());
  for (int slice = 1; slice < sliceCount; ++slice) {
    // All copies of a slice are made before any of its arcs, so arcs within the slice find both
    // ends.
    for (int j = 0; j < plates; ++j) {
      const int node = map[static_cast<std::size_t>(j)];
      const VYN_node* source = network->GetNode(node);
      std::string id;
      CreateUnrolledId(id, flat, used, node, slice);
      int copy = CopyBaseNode(flat, *source, true, id.empty() ? nullptr : id.c_str());
      if (copy < 0) return copy;
      used.insert(flat.GetNode(copy)->GetId());
      map[static_cast<std::size_t>(slice) * static_cast<std::size_t>(plates) + static_cast<std::size_t>(j)] = copy;
      // A target plate node makes every one of its copies a target.
      if (network->IsTarget(node) == 1) flat.SetTarget(copy);
    }
    // Slices are built in increasing order, so the copies of earlier slices that temporal arcs
    // reach already exist.
    for (int j = 0; j < plates; ++j) {
      int res = AddSliceArcs(flat, map, plates, slice, j);
      if (res != VYN_NO_ERROR) return res;
    }
  }
  return VYN_NO_ERROR;
}

int VYN_dbnImpl::Unroll(VYN_network& flat, std::vector<int>& map) const {
  // Refuses, before anything is built, any plate node without a definition or of a kind whose
  // parameters name its parents.
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    const VYN_node* node = network->GetNode(h);
    if (!IsPlate(h)) continue;
    if (node->Definition() == nullptr) {
      std::string message = std::string("Node [") + node->GetId() + "] has no definition to copy into time slices";
      return ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
    }
    if (NamesItsParents(node->Definition()->GetType())) {
      std::string message = std::string("Node [") + node->GetId() + "] of type " +
                            node->Definition()->GetTypeName() +
                            " cannot be copied into time slices: its parameters name its parents";
      return ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
    }
  }
  int plates = 0;
  try {
    plates = InitUnrollMap(map);
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
  if (plates < 0) return plates;
  // The flat network starts as a copy of the network, so original handles stay valid in it as
  // slice 0.
  int res = flat.Copy(*network, true);
  // The product fits in an int, since InitUnrollMap checked the total against INT_MAX.
  if (res == VYN_NO_ERROR) res = flat.Reserve(plates * (sliceCount - 1));
  if (res != VYN_NO_ERROR) return res;
  // Reactions are held back until ResumeChanges below, which runs on every path once the copy has
  // succeeded.
  flat.SuspendChanges();
  // The copies get free identifiers and arcs that close no cycle by
  // construction: the network's own tests are skipped while they are made.
  flat.readingFlags = VYN_SUPPRESS_ID_IN_USE | VYN_SUPPRESS_ACYCLIC;
  try {
    DeleteIncomingTerminalArcs(flat);
    res = UnrollSlices(flat, map, plates);
    if (res == VYN_NO_ERROR) res = RestoreIncomingTerminalArcs(flat, map);
  } catch (const std::bad_alloc&) {
    res = OutOfMemory();
  }
  // The test switches are turned off again even when unrolling failed.
  flat.readingFlags = 0;
  flat.ResumeChanges();
  return res;
}

int VYN_dbnImpl::UpdateBeliefs() const {
  // The count taken before the update shows whether a failing step logged a message of its own.
  const int logged = LoggedMessages();
  const int res = VYN_StatusOrOutOfMemory([&] { return UpdateUnrolled(); });
  // A lack of memory is always reported: a step that answered -42 without a
  // message gets the network's.
  if (res == VYN_OUT_OF_MEMORY && LoggedMessages() == logged) {
    return VYN_RefuseOutOfMemory(network, "update the beliefs of the network", -1);
  }
  // Other statuses pass through unchanged.
  return res;
}

int VYN_dbnImpl::UpdateUnrolled() const {
  VYN_network flat;
  std::vector<int> map;
  // A failure from unrolling that is -42 gets the network's own message about unrolling.
  int res = Unroll(flat, map);
  if (res == VYN_OUT_OF_MEMORY) return VYN_RefuseOutOfMemory(network, "unroll the network", -1);
  if (res != VYN_NO_ERROR) return res;
  // Copied values carry the rows of an earlier update: all are computed
  // afresh. An observed copy holds its observation as its beliefs.
  flat.InvalidateAllBeliefs();
  flat.SuspendChanges();
  for (int h = flat.GetFirstNode(); h >= 0; h = flat.GetNextNode(h)) {
    VYN_nodeValue* value = flat.GetNode(h)->Value();
    // Only observed copies whose beliefs the invalidation cleared are entered again; unobserved
    // and still-valid values are left alone.
    if (value == nullptr || !value->IsObserved() || value->IsValueValid()) continue;
    const int e = value->GetEvidence();
    // A controlled copy stays an intervention: entering its outcome again
    // as an observation would send its parents what it is set to.
    const bool controlled = (value->GetValueFlags() & VYN_VALUE_CONTROLLED) != 0;
    // The controlled flag is read before the evidence is entered, and set again only after a
    // successful entry.
    if (e >= 0 && value->SetEvidence(e) == VYN_NO_ERROR && controlled) value->SetValueFlag(VYN_VALUE_CONTROLLED);
  }
  flat.ResumeChanges();
  // Changes are resumed first, so the update sees the evidence entered above.
  res = flat.UpdateBeliefs();
  // A refusal (a part of the unrolled network of probability 0) leaves the
  // other parts computed: they are written back as after success, and no
  // earlier belief of the refused parts stays valid.
  const int refused = res == VYN_OUT_OF_RANGE ? res : VYN_NO_ERROR;
  // -2 counts as a partial result and goes on to the write-back; any other failure returns with
  // the network's values untouched.
  if (res != VYN_NO_ERROR && refused == VYN_NO_ERROR) return res;

  // The number of plates comes back from the map's length, which is plates times slices.
  const int plates = static_cast<int>(map.size() / static_cast<std::size_t>(sliceCount));
  // One record per network node with a value: where to write, whether the result is usable, and
  // the beliefs.
  struct Result {
    VYN_nodeValue* value;
    bool valid;
    VYN_Dmatrix matrix;
  };
  std::vector<Result> results;
  results.reserve(static_cast<std::size_t>(network->GetNumberOfNodes()));
  int plateIndex = 0;
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    const bool plate = IsPlate(h);
    // Plates are counted in the same walk order as InitUnrollMap, so `index` is this node's column
    // in the map.
    const int index = plate ? plateIndex++ : -1;
    VYN_nodeValue* value = network->GetNode(h)->Value();
    if (value == nullptr) continue;
    results.push_back(Result{value, false, VYN_Dmatrix()});
    Result& result = results.back();
    const int m = OutcomeCount(h);
    if (plate && m > 0) {
      // One row of beliefs per slice, read only from a valid copy whose
      // value holds at least the m beliefs.
      const int sizes[2] = {sliceCount, m};
      // Example: 3 slices of a node with 2 outcomes give a 3 by 2 matrix. Slice 2's beliefs go to
      // entries 4 and 5.
      res = result.matrix.Setup(sizes, 2);
      if (res != VYN_NO_ERROR) return res;
      result.valid = true;
      // One slice copy without valid beliefs makes the whole node's result invalid and ends the
      // loop.
      for (int s = 0; s < sliceCount && result.valid; ++s) {
        int copy = map[static_cast<std::size_t>(s) * static_cast<std::size_t>(plates) +
                       static_cast<std::size_t>(index)];
        VYN_nodeValue* copyValue = flat.GetNode(copy)->Value();
        VYN_Dmatrix* beliefs = nullptr;
        result.valid = copyValue != nullptr && copyValue->IsValueValid() &&
                       copyValue->GetValue(&beliefs) == VYN_NO_ERROR && beliefs != nullptr &&
                       beliefs->GetSize() >= m;
        for (int k = 0; result.valid && k < m; ++k) {
          result.matrix.Subscript(s * m + k) = beliefs->Subscript(k);
        }
      }
    } else {
      // A non-plate node has the same handle in the flat network.
      VYN_nodeValue* flatValue = flat.GetNode(h)->Value();
      VYN_Dmatrix* beliefs = nullptr;
      result.valid = flatValue != nullptr && flatValue->IsValueValid() &&
                     flatValue->GetValue(&beliefs) == VYN_NO_ERROR && beliefs != nullptr;
      if (result.valid) {
        // The matrix copy reports its own status, and a failure stops before anything is written
        // back.
        res = result.matrix = *beliefs;
        if (res != VYN_NO_ERROR) return res;
      }
    }
  }
  // The write-back starts only after every result was gathered, so an earlier failure leaves all
  // values of the network unchanged.
  for (Result& result : results) {
    if (!result.valid) {
      result.value->InvalidateBeliefs();
      continue;
    }
    res = result.value->SetValue(result.matrix);
    if (res != VYN_NO_ERROR) return res;
    result.value->SetValueFlag(VYN_VALUE_VALID);
  }
  // 0 after a full update, or -2 when some part was refused, with the other parts written back.
  return refused;
}
