#include "network/network.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "network/dbnimpl.h"
#include "network/memoryguard.h"
#include "network/node.h"
#include "network/nodecost.h"
#include "network/nodedef.h"
#include "network/refusal.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

// The network's graph: normal and observation-cost arcs, parents and
// children, ancestors and descendants, cycle and shape tests, orderings.

namespace {

// What a change of one normal arc may change: the child's definition and
// the temporal extension; when the network cannot work out what the arc
// reaches, the arc stands and no belief is trusted.
constexpr int kArcParts = VYN_KEEP_DEFINITION | VYN_KEEP_TEMPORAL | VYN_CHANGE_STANDS;

// Whether an arc from one node to another is listed, looked up in the
// shorter of the two lists that hold it: `here` (of the one node, naming
// `there`) or `back` (of the other, naming `self`). A node with very many
// children or parents is then not searched arc by arc, and an arc list
// names each node once, so it is searched from both ends.
bool ListedAtShorterEnd(const VYN_intArray& here, int there, const VYN_intArray& back, int self) {
  return (here.NumItems() <= back.NumItems() ? here.FindDistinct(there) : back.FindDistinct(self)) >= 0;
}

// The four arc lists of an entry, as the graph walks name them.
enum ListKind { kParents, kChildren, kCostParents, kCostChildren };

const VYN_intArray& ListOfKind(const VYN_nodeEntry& entry, int kind) {
  switch (kind) {
    case kParents:
      return entry.parents;
    case kChildren:
      return entry.children;
    case kCostParents:
      return entry.costParents;
    default:
      return entry.costChildren;
  }
}

// One level of a depth-first walk kept on an explicit stack: the node and the
// index of the next list item to look at.
struct Frame {
  int node;
  int next;
};

const char kGroupCostProperty[] = "DIAG_TESTGROUPCOST";

void DropLast(VYN_intArray& list) { list.Delete(list.NumItems() - 1); }

// The actions named when an arc call runs out of memory.
const char* const kAddArc = "add an arc to";
const char* const kRemoveArc = "remove an arc to";

// Logs "<Kind> from node [P] to node [C] refused: <why>" under code.
int RefuseArc(const VYN_network* net, const char* kind, int parent, int child, int code, const std::string& why) {
  return VYN_Refuse(
      net, code,
      std::string(kind) + " from " + VYN_NodeRef(net, parent) + " to " + VYN_NodeRef(net, child) + " refused: " + why);
}

// Whether a table over the node's outcomes and its parents' would hold more
// entries than a table can.
bool TableBeyondLimit(const VYN_network& net, int node) {
  auto outcomes = [&net](int h) {
    const VYN_node* n = net.GetNode(h);
    const int k = n != nullptr && n->Definition() != nullptr ? n->Definition()->GetNumberOfOutcomes() : 1;
    return static_cast<long long>(k > 1 ? k : 1);
  };
  long long entries = outcomes(node);
  const VYN_intArray& parents = net.GetParents(node, VYN_ARC_NORMAL);
  for (int i = 0; i < parents.NumItems(); ++i) {
    entries *= outcomes(parents.Subscript(i));
    if (entries > VYN_Dmatrix::kMaxEntries) return true;
  }
  return entries > VYN_Dmatrix::kMaxEntries;
}

}  // namespace

int VYN_network::RefuseBadHandles(int first, int second) const {
  return VYN_RefuseHandle(this, IsOccupied(first) ? second : first);
}

int VYN_network::AddArc(int parent, int child, vyn_arcType type) {
  if (type == VYN_ARC_OBSERVATION_COST) return AddObservCostArc(parent, child);
  // The definition takes the parent on a copy aside, or in place where that
  // leaves nothing to give back; the temporal extension follows or the arc
  // goes again.
  return VYN_Guarded(this, child, kAddArc, kArcParts, kArcParts, [&] { return AddNormalArc(parent, child); });
}

// The child's definition takes the parent on a copy aside, taken over once
// the temporal extension has followed; when the relevance reaction runs out
// of memory the arc goes again and the definition gets back what it held.
int VYN_network::AddNormalArc(int parent, int child) {
  if (!IsOccupied(parent) || !IsOccupied(child)) return RefuseBadHandles(parent, child);
  const char* const kArc = "Arc";
  if (parent == child)
    return RefuseArc(this, kArc, parent, child, VYN_OUT_OF_RANGE, "it would join the node to itself");
  VYN_nodeEntry& from = entries[parent];
  VYN_nodeEntry& to = entries[child];
  if (Related(parent, child)) {
    return RefuseArc(this, kArc, parent, child, VYN_OUT_OF_RANGE, "an arc already joins the two nodes");
  }
  if ((readingFlags & VYN_SUPPRESS_ACYCLIC) == 0) {
    const int cycle = ClosesCycle(parent, child);
    if (cycle == VYN_OUT_OF_MEMORY) return VYN_RefuseOutOfMemory(this, kAddArc, child);
    if (cycle != 0) return RefuseArc(this, kArc, parent, child, VYN_OUT_OF_RANGE, "it would close a cycle");
  }
  // A terminal parent takes only terminal children, a plate parent only
  // terminal or plate ones.
  if (from.temporalType == VYN_TEMPORAL_TERMINAL && to.temporalType != VYN_TEMPORAL_TERMINAL) {
    return RefuseArc(this, kArc, parent, child, VYN_WRONG_NODE_TYPE, "a terminal node takes only terminal children");
  }
  if (from.temporalType == VYN_TEMPORAL_PLATE && to.temporalType != VYN_TEMPORAL_TERMINAL &&
      to.temporalType != VYN_TEMPORAL_PLATE) {
    return RefuseArc(this, kArc, parent, child, VYN_WRONG_NODE_TYPE,
                     "a plate node takes only plate or terminal children");
  }

  // The definition takes the parent on a copy aside, unless removing the
  // parent again gives back what it held: the canonical kinds take a
  // parent in time linear in the parents, which a copy would spoil. A CPT
  // builds its larger table aside itself and keeps its own when memory
  // runs out: where nothing after it can fail (no temporal extension), it
  // takes the parent in place.
  VYN_definitionAside definition;
  VYN_nodeDefinition* live = to.node->Definition();
  int res = VYN_NO_ERROR;
  const bool cptInPlace = live != nullptr && !dbn && live->GetType() == VYN_CPT;
  if (live != nullptr && !live->RemoveUndoesAddParent() && !cptInPlace) {
    res = definition.Start(live);
  } else {
    definition.InPlace(live);
  }
  if (res != VYN_NO_ERROR) return VYN_RefuseOutOfMemory(this, kAddArc, child);
  res = from.children.Add(child);
  if (res != VYN_NO_ERROR) return VYN_RefuseOutOfMemory(this, kAddArc, child);
  res = to.parents.Add(parent);
  if (res != VYN_NO_ERROR) {
    DropLast(from.children);
    return VYN_RefuseOutOfMemory(this, kAddArc, child);
  }
  VYN_nodeDefinition* target = definition.Target();
  int refused =
      target != nullptr ? VYN_StatusOrOutOfMemory([&] { return target->AddParent(parent); }) : VYN_NO_ERROR;
  if (refused != VYN_NO_ERROR) {
    // Looked at with the parent still listed.
    const bool beyondLimit = refused == VYN_OUT_OF_MEMORY && TableBeyondLimit(*this, child);
    DropLast(to.parents);
    DropLast(from.children);
    if (beyondLimit) {
      VYN_memoryGuard::Explained();
      const std::string message =
          std::string("Arc rejected by child node [") + to.node->GetId() + "]: its table would be too large";
      return ErrorH.LogError(VYN_OUT_OF_MEMORY, message.c_str());
    }
    if (refused == VYN_OUT_OF_MEMORY) return VYN_RefuseOutOfMemory(this, kAddArc, child);
    return ErrorH.LogError(VYN_WRONG_NODE_TYPE, "Arc rejected by child node");
  }
  if (dbn) {
    // The per-order definitions could not take the parent: the arc goes.
    res = dbn->OnAddStaticArc(parent, child);
    if (res != VYN_NO_ERROR) {
      if (!definition.Aside() && target != nullptr) target->RemoveParent(parent);
      DropLast(to.parents);
      DropLast(from.children);
      return res;
    }
  }
  definition.Commit();
  // An arc taken without the test may have closed a cycle.
  if ((readingFlags & VYN_SUPPRESS_ACYCLIC) != 0) knownAcyclic = false;
  RelevanceArcAdded(parent, child);
  return VYN_NO_ERROR;
}

int VYN_network::AddObservCostArc(int parent, int child) {
  return VYN_AnswerOutOfMemory(this, kAddArc, child, [&] { return AddCostArc(parent, child); });
}

int VYN_network::AddCostArc(int parent, int child) {
  if (!IsOccupied(parent) || !IsOccupied(child)) return RefuseBadHandles(parent, child);
  const char* const kArc = "Observation-cost arc";
  if (parent == child)
    return RefuseArc(this, kArc, parent, child, VYN_OUT_OF_RANGE, "it would join the node to itself");
  VYN_nodeEntry& from = entries[parent];
  VYN_nodeEntry& to = entries[child];
  // Cost arcs may neither repeat nor form a cycle: the cost orderings and
  // the cost tables rely on both.
  if (ListedAtShorterEnd(from.costChildren, child, to.costParents, parent)) {
    return RefuseArc(this, kArc, parent, child, VYN_OUT_OF_RANGE, "the arc is already there");
  }
  if (CostPathExists(child, parent)) {
    return RefuseArc(this, kArc, parent, child, VYN_OUT_OF_RANGE, "it would close a cycle of cost arcs");
  }

  VYN_costAside cost;
  int res = cost.Start(to.node->ObservCost());
  if (res != VYN_NO_ERROR) return VYN_RefuseOutOfMemory(this, kAddArc, child);
  res = from.costChildren.Add(child);
  if (res != VYN_NO_ERROR) return VYN_RefuseOutOfMemory(this, kAddArc, child);
  res = to.costParents.Add(parent);
  if (res != VYN_NO_ERROR) {
    DropLast(from.costChildren);
    return VYN_RefuseOutOfMemory(this, kAddArc, child);
  }
  res = cost.Target() != nullptr ? cost.Target()->AddParent(parent) : VYN_NO_ERROR;
  if (res != VYN_NO_ERROR) {
    DropLast(to.costParents);
    DropLast(from.costChildren);
    if (res == VYN_OUT_OF_MEMORY) return VYN_RefuseOutOfMemory(this, kAddArc, child);
    return ErrorH.LogError(VYN_OUT_OF_RANGE, "Arc cannot be added");
  }
  cost.Commit();
  ArcChanged(parent, child, false, true);
  return VYN_NO_ERROR;
}

bool VYN_network::CostPathExists(int from, int to) const {
  // Visits only what is reachable, so adding a long chain stays linear.
  std::vector<int> stack(1, from);
  std::unordered_set<int> seen(stack.begin(), stack.end());
  while (!stack.empty()) {
    int node = stack.back();
    stack.pop_back();
    if (node == to) return true;
    const VYN_intArray& children = entries[node].costChildren;
    for (int i = 0; i < children.NumItems(); ++i) {
      int child = children.Subscript(i);
      if (IsOccupied(child) && seen.insert(child).second) stack.push_back(child);
    }
  }
  return false;
}

int VYN_network::RemoveArc(int parent, int child, vyn_arcType type) {
  if (type == VYN_ARC_OBSERVATION_COST) return RemoveObservCostArc(parent, child);
  // The temporal extension's per-order definitions let the parent go too:
  // the extension is kept aside.
  return VYN_Guarded(this, child, kRemoveArc, kArcParts, VYN_KEEP_DEFINITION,
                     [&] { return RemoveNormalArc(parent, child, true); });
}

int VYN_network::RefuseMissingArc(int parent, int child) const {
  return VYN_Refuse(
      this, VYN_OUT_OF_RANGE,
      "There is no arc from " + VYN_NodeRef(this, parent) + " to " + VYN_NodeRef(this, child) + " to remove");
}

int VYN_network::RemoveNormalArc(int parent, int child, bool tellDefinition) {
  if (!IsOccupied(parent) || !IsOccupied(child)) return RefuseBadHandles(parent, child);
  if (parent == child || !IsArc(parent, child)) return RefuseMissingArc(parent, child);
  VYN_definitionAside definition;
  if (tellDefinition) {
    // A CPT drops the parent's dimension into a table built aside and keeps
    // its own when memory runs out: where nothing after it can fail (no
    // temporal extension), it lets the parent go in place, uncopied.
    VYN_nodeDefinition* live = entries[child].node->Definition();
    int res = VYN_NO_ERROR;
    if (live != nullptr && !dbn && live->GetType() == VYN_CPT) {
      definition.InPlace(live);
    } else {
      res = definition.Start(live);
    }
    if (res != VYN_NO_ERROR) return VYN_RefuseOutOfMemory(this, kRemoveArc, child);
    VYN_nodeDefinition* target = definition.Target();
    res = target != nullptr ? VYN_StatusOrOutOfMemory([&] { return target->RemoveParent(parent); }) : VYN_NO_ERROR;
    // A definition that cannot let the parent go for lack of memory keeps
    // the arc; any other failure is not looked at, and the definition
    // keeps what it held.
    if (res == VYN_OUT_OF_MEMORY) return VYN_RefuseOutOfMemory(this, kRemoveArc, child);
    if (res != VYN_NO_ERROR) definition.Drop();
    // A kind that cannot change aside let the parent go in place.
    if (res == VYN_NO_ERROR && target != nullptr && !definition.Aside()) {
      return DetachArc(parent, child, definition, true);
    }
  }
  return DetachArc(parent, child, definition, false);
}

bool VYN_network::IsArc(int parent, int child) const {
  if (!IsOccupied(parent) || !IsOccupied(child)) return false;
  return ListedAtShorterEnd(entries[parent].children, child, entries[child].parents, parent);
}

int VYN_network::DetachArc(int parent, int child, VYN_definitionAside& definition, bool changedInPlace) {
  VYN_intArray& children = entries[parent].children;
  VYN_intArray& parents = entries[child].parents;
  const int childAt = children.FindDistinct(child);
  const int parentAt = parents.FindDistinct(parent);
  // The per-order definitions lose the parent as the node's own does.
  if (dbn) {
    int res = VYN_StatusOrOutOfMemory([&] { return dbn->OnDeleteStaticArc(parent, child); });
    if (res != VYN_NO_ERROR) {
      if (changedInPlace) VYN_StatusOrOutOfMemory([&] { return definition.Target()->AddParent(parent); });
      return VYN_RefuseOutOfMemory(this, kRemoveArc, child);
    }
  }
  definition.Commit();
  // Arcs leave a hub's list one after another from either end in constant
  // time each; the order of the rest is kept.
  children.DeleteShorterSide(childAt);
  parents.DeleteShorterSide(parentAt);
  RelevanceArcRemoved(parent, child);
  return VYN_NO_ERROR;
}

int VYN_network::RemoveObservCostArc(int parent, int child) {
  return VYN_AnswerOutOfMemory(this, kRemoveArc, child, [&] { return RemoveCostArc(parent, child); });
}

int VYN_network::RemoveCostArc(int parent, int child) {
  if (!IsOccupied(parent) || !IsOccupied(child)) return RefuseBadHandles(parent, child);
  if (parent == child) {
    return VYN_Refuse(this, VYN_OUT_OF_RANGE,
                      "There is no observation-cost arc from " + VYN_NodeRef(this, parent) + " to itself to remove");
  }
  VYN_nodeEntry& from = entries[parent];
  VYN_nodeEntry& to = entries[child];
  VYN_costAside cost;
  if (cost.Start(to.node->ObservCost()) != VYN_NO_ERROR) return VYN_RefuseOutOfMemory(this, kRemoveArc, child);
  // Whether the table lets the parent go is not looked at, but for a lack
  // of memory.
  if (cost.Target() != nullptr && cost.Target()->RemoveParent(parent) == VYN_OUT_OF_MEMORY) {
    return VYN_RefuseOutOfMemory(this, kRemoveArc, child);
  }
  const int childAt = from.costChildren.FindDistinct(child);
  const int parentAt = to.costParents.FindDistinct(parent);
  cost.Commit();
  if (childAt >= 0) from.costChildren.DeleteShorterSide(childAt);
  if (parentAt >= 0) to.costParents.DeleteShorterSide(parentAt);
  ArcChanged(parent, child, false, false);
  DropGroupCost(parent);
  return VYN_NO_ERROR;
}

// A test group's cost is a property of its cost arcs: it goes with the last.
void VYN_network::DropGroupCost(int node) {
  VYN_nodeInfo* info = entries[node].node->Info();
  if (entries[node].costChildren.NumItems() != 0 || info == nullptr) return;
  int index = info->userProperties.FindProperty(kGroupCostProperty);
  if (index >= 0 && VYN_EqualNoCase(info->userProperties.GetPropertyValue(index), "True")) {
    info->userProperties.DeleteProperty(index);
  }
}

// A test group's cost stands in a user property of the group's node.
bool VYN_network::IsGroupCost(int node) const {
  if (!IsOccupied(node)) return false;
  return VYN_EqualNoCase(entries[node].node->GetUserProperty(kGroupCostProperty), "True");
}

int VYN_network::RemoveArcsFromParents(int node) {
  return VYN_AnswerOutOfMemory(this, kRemoveArc, node, [&] {
    if (!IsOccupied(node)) return VYN_RefuseHandle(this, node);
    VYN_intArray& parents = entries[node].parents;
    // Dropping the parents one by one from the first costs a canonical
    // definition its table each time; all at once it costs the table once.
    VYN_nodeDefinition* definition = entries[node].node->Definition();
    const bool dropped = definition != nullptr && parents.NumItems() > 1 && DefinitionUnreadWhileParentsGo(node) &&
                         definition->RemoveAllParents() == VYN_NO_ERROR;
    while (parents.NumItems() > 0) {
      int parent = parents.Subscript(0);
      int res = RemoveNormalArc(parent, node, !dropped);
      if (res == VYN_NO_ERROR) continue;
      // The definition that dropped every parent has no place for the
      // others: they go without telling anyone.
      if (res == VYN_OUT_OF_MEMORY && !dropped) return res;
      // An arc that goes untold leaves the walk marks behind.
      EndWalkRun();
      parents.DeleteShorterSide(0);
      if (IsOccupied(parent)) entries[parent].children.DeleteDistinct(node);
    }
    return VYN_NO_ERROR;
  });
}

int VYN_network::RemoveAllArcs() {
  return VYN_AnswerOutOfMemory(this, "remove every arc of the network", -1, [&] {
    // Arcs go parent by parent in ascending order, and for one parent in
    // ascending order of the child: the order of trying every pair.
    for (int parent = 0; parent < capacity; ++parent) {
      if (entries[parent].node == nullptr) continue;
      std::vector<int> children;
      const VYN_intArray& list = entries[parent].children;
      for (int i = 0; i < list.NumItems(); ++i) children.push_back(list.Subscript(i));
      std::sort(children.begin(), children.end());
      for (int child : children) {
        if (RemoveArc(parent, child, VYN_ARC_NORMAL) == VYN_OUT_OF_MEMORY) return VYN_OUT_OF_MEMORY;
      }
    }
    return VYN_NO_ERROR;
  });
}

int VYN_network::RefuseArcEdit(const char* what, int node, int child, const char* why, int code) const {
  return VYN_Refuse(this, code,
                    VYN_NodeSubject(this, node) + " cannot be " + what + " " + VYN_NodeRef(this, child) + ": " + why);
}

int VYN_network::AbsorbEvidenceNode(int node, int child) {
  return VYN_AnswerOutOfMemory(this, "absorb a parent into", child, [&] {
    if (!IsOccupied(node) || !IsOccupied(child)) return RefuseBadHandles(node, child);
    if (node == child || !IsArc(node, child)) {
      return RefuseArcEdit("absorbed into", node, child, "it is not a parent of that node");
    }
    if (!IsObserved(node)) return RefuseArcEdit("absorbed into", node, child, "it is not observed");
    // A definition that refuses keeps its data for the parent, so the arc
    // stays: the parent list and the definition's per-parent data must never
    // part.
    return EditArcAside(node, child, "absorb a parent into", [&](VYN_nodeDefinition& definition) {
      int res = definition.AbsorbEvidenceFromParent(node);
      if (res == VYN_OUT_OF_MEMORY || res == VYN_NO_ERROR) return res;
      return RefuseArcEdit("absorbed into", node, child, "the definition of that node refuses", res);
    });
  });
}

int VYN_network::MarginalizeNode(int node, int child) {
  return VYN_AnswerOutOfMemory(this, "marginalize a parent out of", child, [&] {
    if (!IsOccupied(node) || !IsOccupied(child)) return RefuseBadHandles(node, child);
    if (node == child || !IsArc(node, child)) {
      return RefuseArcEdit("marginalized out of", node, child, "it is not a parent of that node");
    }
    if (IsObserved(node)) return RefuseArcEdit("marginalized out of", node, child, "it is observed");
    return EditArcAside(node, child, "marginalize a parent out of", [&](VYN_nodeDefinition& definition) {
      int res = definition.MarginalizeParent(node);
      if (res == VYN_OUT_OF_MEMORY || res == VYN_NO_ERROR) return res;
      return RefuseArcEdit("marginalized out of", node, child, "the definition of that node refuses", res);
    });
  });
}

int VYN_network::EditArcAside(int parent, int child, const char* action,
                              const std::function<int(VYN_nodeDefinition&)>& edit) {
  VYN_definitionAside definition;
  int res = definition.Start(entries[child].node->Definition());
  if (res != VYN_NO_ERROR) return VYN_RefuseOutOfMemory(this, action, child);
  VYN_nodeDefinition* target = definition.Target();
  res = target != nullptr ? edit(*target) : VYN_NO_ERROR;
  if (res == VYN_OUT_OF_MEMORY) return VYN_RefuseOutOfMemory(this, action, child);
  if (res != VYN_NO_ERROR) return res;
  return DetachArc(parent, child, definition, false);
}

int VYN_network::AbsorbObservCostArc(int parent, int child) {
  const char* const kAbsorb = "absorb a cost parent into the observation cost of";
  return VYN_AnswerOutOfMemory(this, kAbsorb, child, [&] {
    if (!IsOccupied(parent) || !IsOccupied(child)) return RefuseBadHandles(parent, child);
    if (parent == child ||
        !ListedAtShorterEnd(entries[parent].costChildren, child, entries[child].costParents, parent)) {
      return RefuseArcEdit("absorbed into the observation cost of", parent, child,
                           "it is not a cost parent of that node");
    }
    if (!IsObserved(parent)) {
      return RefuseArcEdit("absorbed into the observation cost of", parent, child, "it is not observed");
    }
    VYN_intArray& children = entries[parent].costChildren;
    VYN_intArray& parents = entries[child].costParents;
    VYN_costAside cost;
    int res = cost.Start(entries[child].node->ObservCost());
    // Whether the table absorbs the parent is not looked at, but for a lack
    // of memory.
    if (res == VYN_NO_ERROR && cost.Target() != nullptr) {
      res = cost.Target()->AbsorbEvidenceFromParent(parent) == VYN_OUT_OF_MEMORY ? VYN_OUT_OF_MEMORY : VYN_NO_ERROR;
    }
    if (res != VYN_NO_ERROR) return VYN_RefuseOutOfMemory(this, kAbsorb, child);
    const int childAt = children.FindDistinct(child);
    const int parentAt = parents.FindDistinct(parent);
    cost.Commit();
    children.DeleteShorterSide(childAt);
    parents.DeleteShorterSide(parentAt);
    ArcChanged(parent, child, false, false);
    return VYN_NO_ERROR;
  });
}

int VYN_network::ChangeOrderOfParents(int node, const VYN_intArray& order) {
  const char* const kReorder = "change the order of the parents of";
  return VYN_AnswerOutOfMemory(this, kReorder, node, [&] {
    if (!IsOccupied(node)) return VYN_RefuseHandle(this, node);
    VYN_intArray& parents = entries[node].parents;
    const std::string refused = "The new order of the parents of " + VYN_NodeRef(this, node) + " is refused: ";
    if (order.NumItems() != parents.NumItems()) {
      return VYN_Refuse(this, VYN_OUT_OF_RANGE,
                        refused + "it has " + std::to_string(order.NumItems()) + " positions for " +
                            std::to_string(parents.NumItems()) + " parents");
    }
    VYN_intArray before;
    VYN_definitionAside definition;
    int res = before = parents;
    if (res == VYN_NO_ERROR) res = definition.Start(entries[node].node->Definition());
    if (res != VYN_NO_ERROR) return VYN_RefuseOutOfMemory(this, kReorder, node);
    res = parents.ChangeOrder(order);
    if (res == VYN_OUT_OF_RANGE) {
      return VYN_Refuse(this, res,
                        refused + "it is not a permutation of the positions 0 to " +
                            std::to_string(parents.NumItems() - 1));
    }
    if (res != VYN_NO_ERROR) return VYN_RefuseOutOfMemory(this, kReorder, node);
    VYN_nodeDefinition* target = definition.Target();
    if (target == nullptr) return VYN_NO_ERROR;
    res = VYN_StatusOrOutOfMemory([&] { return target->OrderOfParentsGetsChanged(order); });
    if (res == VYN_NO_ERROR) {
      // The table is permuted with the list: what it says stays the same.
      definition.Commit();
      return VYN_NO_ERROR;
    }
    // The list must keep the order of the definition's dimensions.
    parents.Swap(before);
    if (res == VYN_OUT_OF_MEMORY) return VYN_RefuseOutOfMemory(this, kReorder, node);
    return VYN_Refuse(this, res, refused + "the definition of the node cannot take it");
  });
}

// Parents and children

VYN_intArray& VYN_network::ListOf(int node, vyn_arcType type, bool parentsList) {
  if (!IsOccupied(node)) {
    emptyList.CleanUp();
    return emptyList;
  }
  VYN_nodeEntry& entry = entries[node];
  if (type == VYN_ARC_OBSERVATION_COST) return parentsList ? entry.costParents : entry.costChildren;
  return parentsList ? entry.parents : entry.children;
}

const VYN_intArray& VYN_network::ListOf(int node, vyn_arcType type, bool parentsList) const {
  return const_cast<VYN_network*>(this)->ListOf(node, type, parentsList);
}

VYN_intArray& VYN_network::GetParents(int node, vyn_arcType type) {
  return ListOf(node, type, true);
}

const VYN_intArray& VYN_network::GetParents(int node, vyn_arcType type) const {
  return ListOf(node, type, true);
}

VYN_intArray& VYN_network::GetChildren(int node, vyn_arcType type) {
  return ListOf(node, type, false);
}

const VYN_intArray& VYN_network::GetChildren(int node, vyn_arcType type) const {
  return ListOf(node, type, false);
}

int VYN_network::NumParents(int node, vyn_arcType type) const {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  return ListOf(node, type, true).NumItems();
}

int VYN_network::NumChildren(int node, vyn_arcType type) const {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  return ListOf(node, type, false).NumItems();
}

int VYN_network::IsThisGuyMyParent(int node, int other) const {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  return entries[node].parents.IsInList(other) ? 1 : 0;
}

int VYN_network::IsThisGuyMyChild(int node, int other, vyn_arcType type) const {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  if (type == VYN_ARC_NORMAL) return entries[node].children.IsInList(other) ? 1 : 0;
  if (type == VYN_ARC_OBSERVATION_COST) return entries[node].costChildren.IsInList(other) ? 1 : 0;
  return 0;
}

bool VYN_network::Related(int node, int other) const {
  if (!IsOccupied(node)) return false;
  const VYN_nodeEntry& a = entries[node];
  if (!IsOccupied(other)) return a.parents.IsInList(other) || a.children.IsInList(other);
  // An arc is listed at both of its ends.
  const VYN_nodeEntry& b = entries[other];
  return ListedAtShorterEnd(a.parents, other, b.children, node) ||
         ListedAtShorterEnd(a.children, other, b.parents, node);
}

int VYN_network::GetDiscreteParents(int node, VYN_intArray& out, vyn_arcType type) const {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  if (type != VYN_ARC_NORMAL && type != VYN_ARC_OBSERVATION_COST) return 0;
  const VYN_intArray& parents = ListOf(node, type, true);
  out.Flush();
  for (int i = 0; i < parents.NumItems(); ++i) {
    int parent = parents.Subscript(i);
    if (!HasTypeBits(GetNode(parent), VYN_TYPE_DISCRETE)) continue;
    int res = out.Add(parent);
    if (res != VYN_NO_ERROR) return res;
  }
  return out.NumItems();
}

int VYN_network::FilterByDefinitionFlag(const VYN_intArray& in, int bits, VYN_intArray& out) const {
  VYN_intArray source;
  int res = source = in;  // in and out may be the same array
  if (res != VYN_NO_ERROR) return res;
  out.Flush();
  for (int i = 0; i < source.NumItems(); ++i) {
    int handle = source.Subscript(i);
    if (!HasTypeBits(GetNode(handle), bits)) continue;
    res = out.Add(handle);
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_network::InDegree() const {
  int most = 0;
  for (int i = 0; i < capacity; ++i) {
    if (entries[i].node != nullptr && entries[i].parents.NumItems() > most) {
      most = entries[i].parents.NumItems();
    }
  }
  return most;
}

// Ancestors and descendants

void VYN_network::MarkAlong(int start, int mark, int listKind) {
  // The marking order is that of a recursion that marks each unmarked list
  // item and descends into it before looking at the next one.
  std::vector<Frame> stack;
  stack.push_back({start, 0});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const VYN_intArray& list = ListOfKind(entries[frame.node], listKind);
    if (frame.next >= list.NumItems()) {
      stack.pop_back();
      continue;
    }
    int next = list.Subscript(frame.next++);
    if (!IsOccupied(next) || (entries[next].entryFlags & mark) != 0) continue;
    entries[next].entryFlags |= mark;
    stack.push_back({next, 0});
  }
}

namespace {

int AppendMarked(const VYN_nodeEntry* entries, int capacity, int mark, VYN_intArray& out) {
  for (int i = 0; i < capacity; ++i) {
    if (entries[i].node == nullptr || (entries[i].entryFlags & mark) == 0) continue;
    int res = out.Add(i);
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int CountMarked(const VYN_nodeEntry* entries, int capacity, int mark) {
  int count = 0;
  for (int i = 0; i < capacity; ++i) {
    if (entries[i].node != nullptr && (entries[i].entryFlags & mark) != 0) ++count;
  }
  return count;
}

}  // namespace

// The walks of the queries below keep a stack that may run out of memory:
// they answer -42 (logged) then.
const char* const kWalk = "walk the graph from";

int VYN_network::GetAncestors(int node, VYN_intArray& out) {
  return VYN_AnswerOutOfMemory(this, kWalk, node, [&] {
    if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
    CleanFlag(VYN_ENTRY_ANCESTOR);
    MarkAncestorsAlong(node);
    return AppendMarked(entries.get(), capacity, VYN_ENTRY_ANCESTOR, out);
  });
}

int VYN_network::GetDescendants(int node, VYN_intArray& out) {
  return VYN_AnswerOutOfMemory(this, kWalk, node, [&] {
    if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
    CleanFlag(VYN_ENTRY_DESCENDANT);
    MarkAlong(node, VYN_ENTRY_DESCENDANT, kChildren);
    return AppendMarked(entries.get(), capacity, VYN_ENTRY_DESCENDANT, out);
  });
}

int VYN_network::GetCostDescendants(int node, VYN_intArray& out) {
  return VYN_AnswerOutOfMemory(this, kWalk, node, [&] {
    if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
    out.Flush();
    CleanFlag(VYN_ENTRY_DESCENDANT);
    MarkAlong(node, VYN_ENTRY_DESCENDANT, kCostChildren);
    return AppendMarked(entries.get(), capacity, VYN_ENTRY_DESCENDANT, out);
  });
}

int VYN_network::GetNumOfAncestors(int node) {
  return VYN_AnswerOutOfMemory(this, kWalk, node, [&] {
    if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
    CleanFlag(VYN_ENTRY_ANCESTOR);
    MarkAncestorsAlong(node);
    return CountMarked(entries.get(), capacity, VYN_ENTRY_ANCESTOR);
  });
}

int VYN_network::GetNumOfDescendants(int node) {
  return VYN_AnswerOutOfMemory(this, kWalk, node, [&] {
    if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
    CleanFlag(VYN_ENTRY_DESCENDANT);
    MarkAlong(node, VYN_ENTRY_DESCENDANT, kChildren);
    return CountMarked(entries.get(), capacity, VYN_ENTRY_DESCENDANT);
  });
}

void VYN_network::MarkAncestorsAlong(int node) {
  MarkAlong(node, VYN_ENTRY_ANCESTOR, kParents);
}

int VYN_network::MarkAncestors(int node) {
  return VYN_AnswerOutOfMemory(this, kWalk, node, [&] {
    if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
    MarkAlong(node, VYN_ENTRY_ANCESTOR, kParents);
    return VYN_NO_ERROR;
  });
}

int VYN_network::MarkDescendants(int node) {
  return VYN_AnswerOutOfMemory(this, kWalk, node, [&] {
    if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
    MarkAlong(node, VYN_ENTRY_DESCENDANT, kChildren);
    return VYN_NO_ERROR;
  });
}

int VYN_network::MarkCostDescendants(int node) {
  return VYN_AnswerOutOfMemory(this, kWalk, node, [&] {
    if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
    MarkAlong(node, VYN_ENTRY_DESCENDANT, kCostChildren);
    return VYN_NO_ERROR;
  });
}

int VYN_network::RecursiveMarkRelevant(int node) {
  return VYN_AnswerOutOfMemory(this, kWalk, node, [&] {
    if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
    // Children first, then parents, each descended into before the next.
    entries[node].entryFlags |= VYN_ENTRY_RELEVANT;
    std::vector<Frame> stack;
    stack.push_back({node, 0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const VYN_nodeEntry& entry = entries[frame.node];
      int numChildren = entry.children.NumItems();
      if (frame.next >= numChildren + entry.parents.NumItems()) {
        stack.pop_back();
        continue;
      }
      int index = frame.next++;
      int next = index < numChildren ? entry.children.Subscript(index)
                                     : entry.parents.Subscript(index - numChildren);
      if (!IsOccupied(next) || (entries[next].entryFlags & VYN_ENTRY_RELEVANT) != 0) continue;
      entries[next].entryFlags |= VYN_ENTRY_RELEVANT;
      stack.push_back({next, 0});
    }
    return VYN_NO_ERROR;
  });
}

// Cycle and shape tests

int VYN_network::CycleSearch() {
  CleanFlag(VYN_ENTRY_ON_PATH | VYN_ENTRY_VISITED | VYN_ENTRY_LEAF);
  std::vector<Frame> stack;
  for (int start = 0; start < capacity; ++start) {
    VYN_nodeEntry& first = entries[start];
    if (first.node == nullptr || (first.entryFlags & VYN_ENTRY_VISITED) != 0) continue;
    if (first.children.NumItems() == 0) {
      first.entryFlags |= VYN_ENTRY_LEAF;
      continue;
    }
    first.entryFlags |= VYN_ENTRY_ON_PATH;
    stack.push_back({start, 0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      VYN_nodeEntry& entry = entries[frame.node];
      if (frame.next >= entry.children.NumItems()) {
        entry.entryFlags = (entry.entryFlags | VYN_ENTRY_VISITED) & ~VYN_ENTRY_ON_PATH;
        stack.pop_back();
        continue;
      }
      int child = entry.children.Subscript(frame.next++);
      if (!IsOccupied(child)) continue;
      int& marks = entries[child].entryFlags;
      if (marks & VYN_ENTRY_ON_PATH) return 1;
      if (marks & VYN_ENTRY_VISITED) continue;
      if (entries[child].children.NumItems() == 0) {
        marks |= VYN_ENTRY_LEAF;
        continue;
      }
      marks |= VYN_ENTRY_ON_PATH;
      stack.push_back({child, 0});
    }
  }
  return 0;
}

int VYN_network::IsAcyclic() {
  return VYN_AnswerOutOfMemory(this, kWalk, -1, [&] {
    int cycle = CycleSearch();
    knownAcyclic = cycle == 0;
    return cycle ? 0 : 1;
  });
}

bool VYN_network::WalkDescendants(int from, const std::function<bool(int)>& visit) const {
  if (!IsOccupied(from) || entries[from].children.NumItems() == 0) return false;
  std::vector<int> stack{from};
  std::unordered_set<int> seen{from};
  while (!stack.empty()) {
    const VYN_intArray& children = entries[stack.back()].children;
    stack.pop_back();
    for (int k = 0; k < children.NumItems(); ++k) {
      int c = children.Subscript(k);
      if (!IsOccupied(c) || !seen.insert(c).second) continue;
      if (!visit(c)) return true;
      stack.push_back(c);
    }
  }
  return false;
}

bool VYN_network::ReachesAlongChildren(int from, int to) const {
  return WalkDescendants(from, [to](int c) { return c != to; });
}

int VYN_network::BecomesAcyclic(int parent, int child) {
  return VYN_AnswerOutOfMemory(this, kWalk, child, [&] { return ClosesCycle(parent, child); });
}

int VYN_network::ClosesCycle(int parent, int child) {
  if (!IsOccupied(parent) || !IsOccupied(child) || parent == child) return VYN_OUT_OF_RANGE;
  if (Related(parent, child)) return VYN_OUT_OF_RANGE;
  // In a graph without cycles the new arc closes one exactly when the child
  // already reaches the parent.
  if (knownAcyclic) return ReachesAlongChildren(child, parent) ? 1 : 0;
  VYN_intArray& children = entries[parent].children;
  VYN_intArray& parents = entries[child].parents;
  int res = children.Add(child);
  if (res != VYN_NO_ERROR) return res;
  res = parents.Add(parent);
  if (res != VYN_NO_ERROR) {
    DropLast(children);
    return res;
  }
  int cycle = VYN_StatusOrOutOfMemory([&] { return CycleSearch(); });
  DropLast(parents);
  DropLast(children);
  if (cycle == VYN_OUT_OF_MEMORY) return cycle;
  // No cycle even with the arc: none without it either.
  if (cycle == 0) knownAcyclic = true;
  return cycle;
}

int VYN_network::IsPolyTree() { return VYN_AnswerOutOfMemory(this, kWalk, -1, [&] { return PolyTreeWalk(); }); }

int VYN_network::PolyTreeWalk() {
  struct PolyFrame {
    int node;
    int from;
    int next;
  };
  CleanFlag(VYN_ENTRY_VISITED);
  std::vector<PolyFrame> stack;
  for (int start = 0; start < capacity; ++start) {
    if (entries[start].node == nullptr || (entries[start].entryFlags & VYN_ENTRY_VISITED)) continue;
    entries[start].entryFlags |= VYN_ENTRY_VISITED;
    stack.push_back({start, -1, 0});
    while (!stack.empty()) {
      PolyFrame& frame = stack.back();
      const VYN_nodeEntry& entry = entries[frame.node];
      int numParents = entry.parents.NumItems();
      if (frame.next >= numParents + entry.children.NumItems()) {
        stack.pop_back();
        continue;
      }
      int index = frame.next++;
      int next = index < numParents ? entry.parents.Subscript(index)
                                    : entry.children.Subscript(index - numParents);
      if (next == frame.from || !IsOccupied(next)) continue;
      if (entries[next].entryFlags & VYN_ENTRY_VISITED) return 0;
      entries[next].entryFlags |= VYN_ENTRY_VISITED;
      int from = frame.node;
      stack.push_back({next, from, 0});
    }
  }
  return 1;
}

// Orderings

int VYN_network::OrderAlong(int listKind, VYN_intArray& out) {
  // Depth-first post-order over the parents of the given kind: each node
  // after its unplaced parents, placed in list order. A parent still on the
  // current path closes a cycle and is passed over. An ordering that misses
  // a node is no ordering: without memory the list is emptied.
  CleanFlag(VYN_ENTRY_ORDERED | VYN_ENTRY_ON_PATH);
  std::vector<Frame> stack;
  try {
    stack.reserve(static_cast<std::size_t>(capacity > 0 ? capacity : 1));
  } catch (const std::bad_alloc&) {
    out.Flush();
    return VYN_OUT_OF_MEMORY;
  }
  for (int start = 0; start < capacity; ++start) {
    VYN_nodeEntry& first = entries[start];
    if (first.node == nullptr || (first.entryFlags & VYN_ENTRY_ORDERED) != 0) continue;
    first.entryFlags |= VYN_ENTRY_ON_PATH;
    stack.push_back({start, 0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      VYN_nodeEntry& entry = entries[frame.node];
      const VYN_intArray& list = ListOfKind(entry, listKind);
      if (frame.next >= list.NumItems()) {
        if (out.Add(frame.node) != VYN_NO_ERROR) {
          out.Flush();
          return VYN_OUT_OF_MEMORY;
        }
        entry.entryFlags = (entry.entryFlags | VYN_ENTRY_ORDERED) & ~VYN_ENTRY_ON_PATH;
        stack.pop_back();
        continue;
      }
      int parent = list.Subscript(frame.next++);
      if (!IsOccupied(parent)) continue;
      if (entries[parent].entryFlags & (VYN_ENTRY_ORDERED | VYN_ENTRY_ON_PATH)) continue;
      entries[parent].entryFlags |= VYN_ENTRY_ON_PATH;
      stack.push_back({parent, 0});
    }
  }
  return VYN_NO_ERROR;
}

bool VYN_network::AllOccupied(const VYN_intArray& nodes) const {
  for (int i = 0; i < nodes.NumItems(); ++i) {
    if (!IsOccupied(nodes.Subscript(i))) return false;
  }
  return true;
}

int VYN_network::FilterByOrder(const VYN_intArray& order, VYN_intArray& nodes) const {
  std::vector<char> wanted(static_cast<std::size_t>(capacity), 0);
  for (int i = 0; i < nodes.NumItems(); ++i) wanted[static_cast<std::size_t>(nodes.Subscript(i))] = 1;
  VYN_intArray result;
  for (int i = 0; i < order.NumItems(); ++i) {
    int handle = order.Subscript(i);
    if (handle < 0 || handle >= capacity || !wanted[static_cast<std::size_t>(handle)]) continue;
    wanted[static_cast<std::size_t>(handle)] = 0;
    int res = result.Add(handle);
    if (res != VYN_NO_ERROR) return res;
  }
  return nodes = result;
}

const VYN_intArray& VYN_network::PartialOrdering() {
  // Room for every node first, so that the walk's list cannot run short
  // half way; without that room the ordering stays empty, the lack of
  // memory is logged, and a caller that needs every node sees it from the
  // length.
  if (partialOrdering.RoomGuaranteed(numberOfNodes) != VYN_NO_ERROR ||
      OrderAlong(kParents, partialOrdering) != VYN_NO_ERROR) {
    partialOrdering.Flush();
    VYN_RefuseOutOfMemory(this, "order the nodes of the network", -1);
  }
  return partialOrdering;
}

const VYN_intArray& VYN_network::WholeOrdering() {
  const VYN_intArray& order = PartialOrdering();
  if (order.NumItems() != numberOfNodes) throw std::bad_alloc();
  return order;
}

int VYN_network::OrderPartially(VYN_intArray& nodes) {
  return VYN_AnswerOutOfMemory(this, kWalk, -1, [&] {
    if (!AllOccupied(nodes)) return VYN_OUT_OF_RANGE;
    const VYN_intArray& order = PartialOrdering();
    if (order.NumItems() != numberOfNodes) return VYN_OUT_OF_MEMORY;
    return FilterByOrder(order, nodes);
  });
}

int VYN_network::TemporalOrder(VYN_intArray& out) {
  return VYN_AnswerOutOfMemory(this, kWalk, -1, [&] { return DecisionOrder(out); });
}

int VYN_network::DecisionOrder(VYN_intArray& out) {
  out.Flush();
  const VYN_intArray& order = PartialOrdering();
  if (order.NumItems() != numberOfNodes) return VYN_OUT_OF_MEMORY;
  std::vector<char> placed(static_cast<std::size_t>(capacity), 0);
  auto place = [&](int handle) {
    if (placed[static_cast<std::size_t>(handle)]) return VYN_NO_ERROR;
    placed[static_cast<std::size_t>(handle)] = 1;
    return out.Add(handle);
  };
  // A decision's parents go in partial order: sorted by their positions in
  // it, so that each decision costs its parents, not the whole order.
  std::vector<int> position(static_cast<std::size_t>(capacity), -1);
  for (int i = 0; i < order.NumItems(); ++i) position[static_cast<std::size_t>(order.Subscript(i))] = i;
  std::vector<int> parentsInOrder;
  for (int d = 0; d < order.NumItems(); ++d) {
    int decision = order.Subscript(d);
    if (!HasTypeBits(entries[decision].node, VYN_TYPE_DECISION)) continue;
    const VYN_intArray& parents = entries[decision].parents;
    parentsInOrder.clear();
    for (int i = 0; i < parents.NumItems(); ++i) {
      int parent = parents.Subscript(i);
      if (IsOccupied(parent) && position[static_cast<std::size_t>(parent)] >= 0) parentsInOrder.push_back(parent);
    }
    std::sort(parentsInOrder.begin(), parentsInOrder.end(), [&position](int a, int b) {
      return position[static_cast<std::size_t>(a)] < position[static_cast<std::size_t>(b)];
    });
    for (int parent : parentsInOrder) {
      int res = place(parent);
      if (res != VYN_NO_ERROR) return res;
    }
    int res = place(decision);
    if (res != VYN_NO_ERROR) return res;
  }
  for (int i = 0; i < order.NumItems(); ++i) {
    int res = place(order.Subscript(i));
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_network::OrderTemporally(VYN_intArray& nodes) {
  return VYN_AnswerOutOfMemory(this, kWalk, -1, [&] {
    if (!AllOccupied(nodes)) return VYN_OUT_OF_RANGE;
    VYN_intArray order;
    int res = DecisionOrder(order);
    if (res != VYN_NO_ERROR) return res;
    return FilterByOrder(order, nodes);
  });
}

int VYN_network::CostPartialOrdering(VYN_intArray& out) {
  return VYN_AnswerOutOfMemory(this, kWalk, -1, [&] {
    out.Flush();
    return OrderAlong(kCostParents, out);
  });
}

int VYN_network::OrderPartiallyByCost(VYN_intArray& nodes) {
  return VYN_AnswerOutOfMemory(this, kWalk, -1, [&] {
    if (!AllOccupied(nodes)) return VYN_OUT_OF_RANGE;
    VYN_intArray order;
    int res = OrderAlong(kCostParents, order);
    if (res != VYN_NO_ERROR) return res;
    return FilterByOrder(order, nodes);
  });
}

int VYN_network::GetDepthOfNet() {
  return VYN_AnswerOutOfMemory(this, kWalk, -1, [&] { return DepthOfNet(); });
}

int VYN_network::DepthOfNet() {
  const VYN_intArray& order = PartialOrdering();
  if (order.NumItems() != numberOfNodes) return VYN_OUT_OF_MEMORY;
  for (int i = 0; i < capacity; ++i) entries[i].depth = 0;
  int deepest = 0;
  for (int k = order.NumItems() - 1; k >= 0; --k) {
    VYN_nodeEntry& entry = entries[order.Subscript(k)];
    int depth = 0;
    for (int i = 0; i < entry.children.NumItems(); ++i) {
      int child = entry.children.Subscript(i);
      if (IsOccupied(child) && entries[child].depth + 1 > depth) depth = entries[child].depth + 1;
    }
    entry.depth = depth;
    if (depth > deepest) deepest = depth;
  }
  return deepest;
}
