/*
 * The base of every node definition: its defaults answer VYN_WRONG_NODE_TYPE, or refuse with a
 * message naming the kind, and it holds the helpers the kinds share. An outcome edit runs through
 * RunOutcomeEdit and the Common*Outcome methods, which pass the change on to the children's
 * definitions, the cost children's tables, the node's diagnosis extension and the network's
 * OnOutcome hooks. The parent-dimension helpers reshape a kind's table whose last dimension is the
 * node's own. CopyAside, VYN_definitionAside and AssignWhole build a quiet copy flagged aside,
 * change it, and swap it in. The network and handle are bound, not owned, and readiness means the
 * handle names a node of the network.
 */
#include "network/nodedef.h"

#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "network/dbnimpl.h"
#include "network/extradefinition.h"
#include "network/memoryguard.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodecost.h"
#include "network/nodeval.h"
#include "network/refusal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// A copy of the node's child list (normal arcs), taken before any child
// reacts, so that a reaction that edits arcs cannot disturb the walk.
int CollectChildren(VYN_network* network, int handle, VYN_intArray& out) {
  // VYN_intArray's assignment answers a status code, which is passed back as is; on a failure the
  // caller has no list to walk and returns at once.
  return out = network->GetChildren(handle, VYN_ARC_NORMAL);
}

}  // namespace

VYN_nodeDefinition::VYN_nodeDefinition(int nodeHandle, VYN_network* net)
    : network(net), handle(nodeHandle) {
  // The qualified call makes the base's rule explicit: ready only when the network is set and the
  // handle names one of its nodes.
  VYN_nodeDefinition::CheckReadiness(0);
}

// Only a ready source other than this object gives its binding; otherwise the copy stays unbound
// (null network, handle -1) and therefore not ready.
VYN_nodeDefinition::VYN_nodeDefinition(VYN_nodeDefinition& source)
    : VYN_object(), network(nullptr), handle(-1) {
  if (source.IsReady() && &source != this) {
    network = source.network;
    handle = source.handle;
  }
  VYN_nodeDefinition::CheckReadiness(0);
}

VYN_nodeDefinition::~VYN_nodeDefinition() = default;

void VYN_nodeDefinition::CheckReadiness(int) {
  SetFlagTo(VYN_OBJECT_READY, network != nullptr && network->GetNode(handle) != nullptr);
}

// The parent reactions answer VYN_WRONG_NODE_TYPE without a logged message; a kind that has
// parents overrides them.
int VYN_nodeDefinition::AddParent(int) { return VYN_WRONG_NODE_TYPE; }
int VYN_nodeDefinition::RemoveParent(int) { return VYN_WRONG_NODE_TYPE; }
int VYN_nodeDefinition::RemoveAllParents() { return VYN_WRONG_NODE_TYPE; }
bool VYN_nodeDefinition::RemoveUndoesAddParent() const { return false; }
int VYN_nodeDefinition::AbsorbEvidenceFromParent(int) { return VYN_WRONG_NODE_TYPE; }
int VYN_nodeDefinition::MarginalizeParent(int) { return VYN_WRONG_NODE_TYPE; }
int VYN_nodeDefinition::DaddyGetsBigger(int, int) { return VYN_WRONG_NODE_TYPE; }
int VYN_nodeDefinition::DaddyGetsSmaller(int, int) { return VYN_WRONG_NODE_TYPE; }

int VYN_nodeDefinition::DaddyChangedOrderOfOutcomes(int, const VYN_intArray&) {
  return VYN_WRONG_NODE_TYPE;
}

int VYN_nodeDefinition::OrderOfParentsGetsChanged(const VYN_intArray&) {
  return VYN_WRONG_NODE_TYPE;
}

// A kind that shows nothing of its parents' identifiers has nothing to follow, so a renamed parent
// is ignored.
void VYN_nodeDefinition::ParentIdChanged(int, const char*, const char*) {}

int VYN_nodeDefinition::BeforeDirectChange(int) { return VYN_NO_ERROR; }

int VYN_nodeDefinition::AfterDirectChange(int code) {
  // Only the direct-change code itself is passed on as a change code.
  if (code == VYN_DIRECT_CHANGE && network != nullptr) {
    TellNetwork(code);
  }
  return VYN_NO_ERROR;
}

int VYN_nodeDefinition::GetSize() const { return VYN_WRONG_NODE_TYPE; }
int VYN_nodeDefinition::operator=(VYN_nodeDefinition&) { return VYN_WRONG_NODE_TYPE; }
int VYN_nodeDefinition::ReCreateFromNetworkStructure() { return VYN_WRONG_NODE_TYPE; }

// Only the binding is copied at this level; the kinds copy their own contents, and the ready flag
// is left as it was.
int VYN_nodeDefinition::Clone(VYN_nodeDefinition& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&source != this) {
    network = source.network;
    handle = source.handle;
  }
  return VYN_NO_ERROR;
}

int VYN_nodeDefinition::CheckParentsStructure() { return VYN_WRONG_NODE_TYPE; }

// The default refusal doubles as a probe: RunOutcomeEdit and CopyAside call SwapContents(*this),
// and only a kind that answers VYN_NO_ERROR is treated as one that can be swapped.
int VYN_nodeDefinition::SwapContents(VYN_nodeDefinition&) { return VYN_WRONG_NODE_TYPE; }

bool VYN_nodeDefinition::KeepsObjects() const { return false; }

// Only definitions of the same dynamic type exchange their flags; for any other pair nothing is
// swapped and false tells the caller so.
bool VYN_nodeDefinition::SwapBase(VYN_nodeDefinition& other) {
  if (typeid(other) != typeid(*this)) return false;
  std::swap(flags, other.flags);
  return true;
}

// The setters that a kind does not implement say so; the other defaults
// answer the engine itself.
int VYN_nodeDefinition::RefuseKind(const char* what) const {
  // snprintf cuts a message that would overflow the 256 bytes instead of writing past them.
  char text[256];
  std::snprintf(text, sizeof text, "is of kind %s, which has no %s", GetTypeName(), what);
  return RefuseText(VYN_WRONG_NODE_TYPE, text);
}

// The identifiers go into a fresh list that is swapped into names only once all were taken, so a
// refused or failing identifier leaves the current names untouched.
int VYN_nodeDefinition::RenameAside(VYN_idArray& names, const VYN_stringArray& ids, int count) {
  return VYN_AnswerOutOfMemory(network, "rename the outcomes of", handle, [&] {
    VYN_idArray fresh(false);
    int res = fresh.AddValidIds(ids, count);
    if (res != VYN_NO_ERROR) return res;
    names.Swap(fresh);
    CheckReadiness(0);
    return VYN_NO_ERROR;
  });
}

// Null for a kind whose definition is no matrix, as well as for a matrix kind that answers null.
const VYN_Dmatrix* VYN_nodeDefinition::ColumnsTable() {
  VYN_Dmatrix* table = nullptr;
  return GetDefinition(&table) == VYN_NO_ERROR ? table : nullptr;
}

// Outcome editing is refused with a message; the count alone answers VYN_WRONG_NODE_TYPE quietly,
// as it is also used as a query.
int VYN_nodeDefinition::AddOutcome(const char*) { return RefuseKind("outcomes to edit"); }
int VYN_nodeDefinition::InsertOutcome(int, const char*) { return RefuseKind("outcomes to edit"); }
int VYN_nodeDefinition::RemoveOutcome(int) { return RefuseKind("outcomes to edit"); }
int VYN_nodeDefinition::GetNumberOfOutcomes() const { return VYN_WRONG_NODE_TYPE; }
int VYN_nodeDefinition::RenameOutcome(int, const char*) { return RefuseKind("outcomes to edit"); }
int VYN_nodeDefinition::RenameOutcomes(const VYN_stringArray&) { return RefuseKind("outcomes to edit"); }
VYN_idArray* VYN_nodeDefinition::GetOutcomesNames() { return nullptr; }
int VYN_nodeDefinition::SetNumberOfOutcomes(int) { return RefuseKind("outcomes to edit"); }
int VYN_nodeDefinition::SetNumberOfOutcomes(const VYN_stringArray&) { return RefuseKind("outcomes to edit"); }
int VYN_nodeDefinition::ChangeOrderOfOutcomes(const VYN_intArray&) { return RefuseKind("outcomes to edit"); }

int VYN_nodeDefinition::ChangeOrderOfOutcomesWithAddAndRemove(const VYN_idArray& ids,
                                                              const VYN_intArray& newMap) {
  return EditOutcomes([&] {
    int count = GetNumberOfOutcomes();
    // A kind without outcomes is refused with a message; any other negative count is passed back
    // as it came.
    if (count < 0) return count == VYN_WRONG_NODE_TYPE ? RefuseKind("outcomes to edit") : count;
    if (!ids.IsReady()) return VYN_OBJECT_NOT_READY;
    int n = newMap.NumItems();
    // newMap has one entry per identifier: the old position to keep under that identifier, or -1
    // for a new outcome.
    if (n != ids.NumItems()) return RefuseCount("map entries, one per identifier", ids.NumItems(), n);
    // Checked before any change: a definition keeps at least two outcomes (the
    // temporary ones could not go again), and the final renaming must not fail
    // once the list has been edited.
    if (n < 2) return Refuse(VYN_OUT_OF_RANGE, "needs at least 2 outcomes: " + std::to_string(n) + " given");
    // Each identifier is checked before any edit, so a bad one refuses the whole call with the
    // outcome list unchanged.
    for (int i = 0; i < n; ++i) {
      const char* id = ids.Subscript(i);
      if (!VYN_idArray::IsValidIdentifier(id) || !ids.ValidId(id, i)) return RefuseOutcomeId(id, ids, i);
    }

    // Every entry must be -1 or name a current outcome at most once; a bad entry
    // would otherwise be found only after outcomes were removed.
    VYN_intArray named;
    // named marks each old outcome that survives; kept counts them. Example: 3 outcomes A, B, C
    // and newMap [2, -1, 0] give named [1, 0, 1] and kept 2.
    int res = named.SetSize(count);
    if (res != VYN_NO_ERROR) return res;
    named.FillWith(0);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
      int old = newMap[i];
      if (old == -1) continue;
      if (old < 0 || old >= count || named[old] != 0) {
        return Refuse(VYN_OUT_OF_RANGE, "cannot take that outcome map: entry " + std::to_string(i) +
                                            " names no outcome of its " + std::to_string(count) +
                                            " outcomes, or one named before");
      }
      named[old] = 1;
      ++kept;
    }

    // A working copy, because the entries move down as outcomes below them are removed.
    VYN_intArray map;
    res = map = newMap;
    if (res != VYN_NO_ERROR) return res;

    // Temporary outcomes keep at least two outcomes while the others go.
    static const char* const kTemporary[] = {"tmpStateUI0", "tmpStateUI00"};
    // Example: newMap [-1, -1] keeps none, so two temporaries are added first and the three old
    // outcomes can all go while two remain.
    int temporary = kept < 2 ? 2 - kept : 0;
    for (int t = 0; t < temporary; ++t) {
      res = AddOutcome(kTemporary[t]);
      if (res != VYN_NO_ERROR) return res;
    }

    // Removing from the highest position down keeps the lower positions valid. In the example A,
    // B, C with map [2, -1, 0], B at 1 goes and the map becomes [1, -1, 0].
    for (int pos = count - 1; pos >= 0; --pos) {
      if (named[pos] != 0) continue;
      res = RemoveOutcome(pos);
      if (res != VYN_NO_ERROR) return res;
      for (int i = 0; i < n; ++i) {
        if (map[i] > pos) --map[i];
      }
    }

    // New outcomes are appended after the survivors (and after any temporaries). The example's X
    // is added as the third outcome and the map becomes [1, 2, 0].
    int next = kept;
    for (int i = 0; i < n; ++i) {
      if (map[i] != -1) continue;
      res = AddOutcome(ids.Subscript(i));
      if (res != VYN_NO_ERROR) return res;
      map[i] = next++;
    }

    // The temporary outcomes now stand right after the kept ones.
    for (int t = 0; t < temporary; ++t) {
      // With the temporaries at kept and kept+1, removing twice at kept drops both and moves the
      // new outcomes down to start at kept, where map put them.
      res = RemoveOutcome(kept);
      if (res != VYN_NO_ERROR) return res;
    }

    // Only a map that is not the identity asks for a reorder, made once. The example's [1, 2, 0]
    // orders A, C, X into C, X, A.
    for (int i = 0; i < n; ++i) {
      if (map[i] == i) continue;
      res = ChangeOrderOfOutcomes(map);
      if (res != VYN_NO_ERROR) return res;
      break;
    }
    // The identifiers are given last, so a kept outcome may also end with a new name; the earlier
    // check means this renaming fits the list.
    return RenameOutcomes(ids);
  });
}

int VYN_nodeDefinition::GetDefinition(VYN_Dmatrix**) { return VYN_WRONG_NODE_TYPE; }
int VYN_nodeDefinition::GetDefinition(VYN_doubleArray**) { return VYN_WRONG_NODE_TYPE; }
int VYN_nodeDefinition::GetDefinition(VYN_intArray**) { return VYN_WRONG_NODE_TYPE; }
int VYN_nodeDefinition::GetDefinition(VYN_stringArray**) { return VYN_WRONG_NODE_TYPE; }
int VYN_nodeDefinition::SetDefinition(const VYN_doubleArray&) { return RefuseKind("definition as a list of numbers"); }
int VYN_nodeDefinition::SetDefinition(const VYN_intArray&) { return RefuseKind("definition as a list of integers"); }
int VYN_nodeDefinition::SetDefinition(const VYN_stringArray&) { return RefuseKind("definition as a list of texts"); }
int VYN_nodeDefinition::SetDefinition(const VYN_Dmatrix&) { return RefuseKind("definition as a table"); }
// A kind without parameters of its own has nothing to copy, and the copy counts as made.
int VYN_nodeDefinition::DoCopyParameters(VYN_nodeDefinition&) const { return VYN_NO_ERROR; }

int VYN_nodeDefinition::CopyParameters(VYN_nodeDefinition& target) const {
  // The target's definition is passed as the part to keep (VYN_KEEP_DEFINITION) while the kind's
  // DoCopyParameters writes into it.
  return VYN_GuardedDefinition(target, "take the parameters of another definition into", VYN_KEEP_DEFINITION, 0,
                               [&] { return DoCopyParameters(target); });
}

// Only the network is replaced; the handle stays, and readiness is not rechecked here.
int VYN_nodeDefinition::SetNetwork(VYN_network* net) {
  if (net == nullptr) return VYN_OUT_OF_RANGE;
  if (!net->IsReady()) return VYN_OBJECT_NOT_READY;
  network = net;
  return VYN_NO_ERROR;
}

// Neither the network's state nor the handle is checked, and the ready flag is not updated.
void VYN_nodeDefinition::SetNetworkAndHandle(VYN_network* net, int nodeHandle) {
  network = net;
  handle = nodeHandle;
}

// Per-order definitions live in the network's temporal extension.
VYN_doubleArray* VYN_nodeDefinition::GetTemporalDefinition(int order) const {
  // Null when the order has no definition of its own or that definition is not a list of numbers.
  VYN_nodeDefinition* perOrder = VYN_dbnImpl::GetDef(this, order);
  VYN_doubleArray* numbers = nullptr;
  if (perOrder == nullptr || perOrder->GetDefinition(&numbers) != VYN_NO_ERROR) return nullptr;
  return numbers;
}

int VYN_nodeDefinition::SetTemporalDefinition(int order, const VYN_doubleArray& numbers) {
  // The per-order definitions live in the temporal extension, which is kept
  // aside.
  return VYN_Guarded(network, handle, "set a temporal definition of", VYN_KEEP_TEMPORAL, 0,
                     [&] { return TakeTemporalDefinition(order, numbers); });
}

int VYN_nodeDefinition::TakeTemporalDefinition(int order, const VYN_doubleArray& numbers) {
  // Unbound definitions and networks without a dynamic part are both refused with the same
  // message.
  if (network == nullptr || network->FindDbn() == nullptr) {
    return Refuse(VYN_WRONG_NODE_TYPE, "has no definitions per temporal order: the network is not dynamic");
  }
  VYN_nodeDefinition* perOrder = VYN_dbnImpl::GetDef(this, order);
  if (perOrder == nullptr) return RefuseNoTemporalOrder(order);
  int res = perOrder->SetDefinition(numbers);
  // Success is reported to the network through TemporalChanged, whose answer becomes the result.
  if (res == VYN_NO_ERROR) return network->TemporalChanged(handle);
  // Lack of memory is passed on without a message here; every other failure is logged with the
  // number of values and the order.
  if (res == VYN_OUT_OF_MEMORY) return res;
  return Refuse(res, "cannot take these " + std::to_string(numbers.Length()) +
                         " numbers for its definition of temporal order " + std::to_string(order));
}

namespace {

// The cost tables of the node's cost children, over a copy of the cost-child
// list.
int CollectCostTables(VYN_network* network, int handle, std::vector<VYN_nodeCost*>& out) {
  VYN_intArray children;
  // The list is copied before any table reacts, as for the normal children; a cost child without a
  // cost table is skipped.
  int res = children = network->GetChildren(handle, VYN_ARC_OBSERVATION_COST);
  if (res != VYN_NO_ERROR) return res;
  for (int i = 0; i < children.NumItems(); ++i) {
    VYN_node* child = network->GetNode(children[i]);
    if (child != nullptr && child->ObservCost() != nullptr) out.push_back(child->ObservCost());
  }
  return VYN_NO_ERROR;
}

VYN_extraDefinition* ExtensionOf(VYN_network* network, int node) {
  VYN_node* n = network->GetNode(node);
  // Null for an unknown handle as well as for a node without a diagnosis extension.
  return n == nullptr ? nullptr : n->ExtraDefinition();
}

}  // namespace

// Success passes through, lack of memory gets its own message, and every other code becomes the
// identifier refusal with its reason.
int VYN_nodeDefinition::RefuseRename(int res, const char* id, const VYN_idArray& names, int except) const {
  if (res == VYN_NO_ERROR) return res;
  if (res == VYN_OUT_OF_MEMORY) return VYN_RefuseOutOfMemory(network, "rename an outcome of", handle);
  return RefuseOutcomeId(id, names, except);
}

int VYN_nodeDefinition::DropParentArcs() {
  // An aside copy and an unbound definition remove no arcs; of the network's answers only lack of
  // memory is reported, any other becomes VYN_NO_ERROR.
  if (aside || network == nullptr) return VYN_NO_ERROR;
  return network->RemoveArcsFromParents(handle) == VYN_OUT_OF_MEMORY ? VYN_OUT_OF_MEMORY : VYN_NO_ERROR;
}

int VYN_nodeDefinition::RefuseOutcomeEdit() const {
  return VYN_RefuseOutOfMemory(network, "edit the outcomes of", handle);
}

int VYN_nodeDefinition::RunOutcomeEdit(const std::function<int()>& edit) {
  // A nested edit, or one on a definition not bound to a live node, runs the edit directly; only
  // the outermost edit runs under the guard.
  if (editingOutcomes || network == nullptr || network->GetNode(handle) == nullptr) return edit();
  // Without this definition kept (a kind that cannot), nothing is kept.
  const int parts = SwapContents(*this) == VYN_NO_ERROR
                        ? VYN_KEEP_DEFINITION | VYN_KEEP_VALUE | VYN_KEEP_OUTCOME_READERS | VYN_KEEP_TEMPORAL
                        : 0;
  editingOutcomes = true;
  // editingOutcomes is set around the guarded edit so that outcome calls made inside it take the
  // direct path above.
  const int res = VYN_Guarded(network, handle, "edit the outcomes of", parts, 0, edit);
  editingOutcomes = false;
  return res;
}

// The children's definitions, the cost children's tables and the node's
// diagnosis extension follow an outcome edit here; then the temporal
// extension, the node's evidence and the cases, through the network's
// OnOutcome* hooks; last the network's relevance hears of the change.
int VYN_nodeDefinition::CommonInsertOutcome(int position) {
  if (network == nullptr) return VYN_NO_ERROR;
  VYN_intArray children;
  int res = CollectChildren(network, handle, children);
  if (res != VYN_NO_ERROR) return res;
  // The walk stops at the first child that fails; the cost tables are told only when every child
  // followed.
  for (int i = 0; i < children.NumItems() && res == VYN_NO_ERROR; ++i) {
    VYN_nodeDefinition* def = DefinitionOf(children[i]);
    if (def != nullptr) res = def->DaddyGetsBigger(handle, position);
  }
  std::vector<VYN_nodeCost*> costTables;
  if (res == VYN_NO_ERROR) res = CollectCostTables(network, handle, costTables);
  for (size_t i = 0; i < costTables.size() && res == VYN_NO_ERROR; ++i) {
    res = costTables[i]->DaddyGetsBigger(handle, position);
  }
  // The node's own diagnosis data follows its outcome list, which keeps the
  // new outcome whatever the children answered.
  VYN_extraDefinition* extra = ExtensionOf(network, handle);
  // The extension is told even after a failure, and its own answer counts only when everything
  // before it succeeded.
  int extraRes = extra != nullptr ? extra->NodeGetsBigger(position) : VYN_NO_ERROR;
  if (res == VYN_NO_ERROR) res = extraRes;
  // Lack of memory ends the edit before the evidence moves; any other failure still lets the
  // evidence follow the new outcome.
  if (res == VYN_OUT_OF_MEMORY) return res;
  // The evidence moves with the outcomes before the network hears of the
  // change, which derives from the evidence as it then stands.
  const int moved = network->OnOutcomeAdded(handle, position);
  if (moved == VYN_OUT_OF_MEMORY) return moved;
  // Readiness and the relevance notice come only after a fully successful edit; the notice's
  // answer becomes the result.
  if (res == VYN_NO_ERROR) {
    CheckReadiness(0);
    res = TellNetwork(VYN_CHANGE_OUTCOMES);
  }
  return res;
}

int VYN_nodeDefinition::CommonRemoveOutcome(int position, VYN_idArray& ids) {
  // The identifier goes first; if that fails, nothing else is told and the list is as it was.
  int res = ids.Delete(position);
  if (res != VYN_NO_ERROR) return res;
  if (network == nullptr) return VYN_NO_ERROR;
  VYN_intArray children;
  res = CollectChildren(network, handle, children);
  if (res != VYN_NO_ERROR) return res;
  for (int i = 0; i < children.NumItems() && res == VYN_NO_ERROR; ++i) {
    VYN_nodeDefinition* def = DefinitionOf(children[i]);
    if (def != nullptr) res = def->DaddyGetsSmaller(handle, position);
  }
  std::vector<VYN_nodeCost*> costTables;
  if (res == VYN_NO_ERROR) res = CollectCostTables(network, handle, costTables);
  for (size_t i = 0; i < costTables.size() && res == VYN_NO_ERROR; ++i) {
    res = costTables[i]->DaddyGetsSmaller(handle, position);
  }
  // As for an insert: the outcome is gone whatever the children answered.
  VYN_extraDefinition* extra = ExtensionOf(network, handle);
  int extraRes = extra != nullptr ? extra->NodeGetsSmaller(position) : VYN_NO_ERROR;
  if (res == VYN_NO_ERROR) res = extraRes;
  // Same order as for an insert: lack of memory returns before the evidence moves, other failures
  // still let it follow.
  if (res == VYN_OUT_OF_MEMORY) return res;
  // As for an insert: the evidence first, then the change.
  const int moved = network->OnOutcomeDeleted(handle, position);
  if (moved == VYN_OUT_OF_MEMORY) return moved;
  if (res == VYN_NO_ERROR) {
    CheckReadiness(0);
    res = TellNetwork(VYN_CHANGE_OUTCOMES);
  }
  return res;
}

// Unlike insert and remove, a reorder tells the diagnosis extension first and
// makes no relevance notification.
int VYN_nodeDefinition::CommonChangeOrderOfOutcomes(const VYN_intArray& order) {
  if (network == nullptr) return VYN_NO_ERROR;
  VYN_extraDefinition* extra = ExtensionOf(network, handle);
  int res = extra != nullptr ? extra->NodeChangedOrderOfStates(order) : VYN_NO_ERROR;
  // Each step returns at the first failure: the extension, then each child, then each cost table,
  // and last the network's reorder hook, whose answer is the result.
  if (res != VYN_NO_ERROR) return res;
  VYN_intArray children;
  res = CollectChildren(network, handle, children);
  if (res != VYN_NO_ERROR) return res;
  for (int i = 0; i < children.NumItems(); ++i) {
    VYN_nodeDefinition* def = DefinitionOf(children[i]);
    if (def == nullptr) continue;
    res = def->DaddyChangedOrderOfOutcomes(handle, order);
    if (res != VYN_NO_ERROR) return res;
  }
  std::vector<VYN_nodeCost*> costTables;
  res = CollectCostTables(network, handle, costTables);
  if (res != VYN_NO_ERROR) return res;
  for (VYN_nodeCost* cost : costTables) {
    res = cost->DaddyChangedOrderOfOutcomes(handle, order);
    if (res != VYN_NO_ERROR) return res;
  }
  return network->OnReorderOutcomes(handle, order);
}

int VYN_nodeDefinition::Refuse(int code, const std::string& text) const { return RefuseText(code, text.c_str()); }

int VYN_nodeDefinition::RefuseText(int code, const char* text) const {
  char subject[300];
  // The message is the node's subject followed by the text, built into a 300-byte buffer by
  // VYN_NodeSubjectInto.
  return VYN_RefuseFormat(network, code, "%s %s", VYN_NodeSubjectInto(subject, sizeof subject, network, handle), text);
}

int VYN_nodeDefinition::RefusePosition(int position, int count) const {
  char text[128];
  // The noun follows the count: 1 outcome, 2 outcomes.
  std::snprintf(text, sizeof text, "has no outcome at position %d: it has %d %s", position, count,
                count == 1 ? "outcome" : "outcomes");
  return RefuseText(VYN_OUT_OF_RANGE, text);
}

int VYN_nodeDefinition::RefuseOutcomeId(const char* id, const VYN_idArray& names, int except) const {
  // The default reason stays when the identifier is valid and no other outcome has it; the first
  // duplicate found, skipping except, names its position.
  char why[64] = "the outcome list refuses it";
  if (!VYN_idArray::IsValidIdentifier(id)) {
    std::snprintf(why, sizeof why, "%s", "it is not a letter followed by letters, digits and \"_\"");
  } else {
    for (int i = 0; i < names.NumItems(); ++i) {
      const char* other = names.Subscript(i);
      if (i != except && other != nullptr && std::strcmp(other, id) == 0) {
        std::snprintf(why, sizeof why, "outcome %d has it", i);
        break;
      }
    }
  }
  char text[400];
  // %.255s keeps an overly long identifier within the 400-byte text; a null identifier shows as
  // empty brackets.
  std::snprintf(text, sizeof text, "cannot take the outcome identifier [%.255s]: %s", id != nullptr ? id : "", why);
  return RefuseText(VYN_OUT_OF_RANGE, text);
}

int VYN_nodeDefinition::RefuseChildren() const {
  return RefuseText(VYN_NODE_HAS_CHILDREN, "cannot take a new outcome list: it has children");
}

int VYN_nodeDefinition::RefuseCount(const char* what, int want, int given) const {
  char text[256];
  std::snprintf(text, sizeof text, "takes %d %s: %d given", want, what, given);
  return RefuseText(VYN_OUT_OF_RANGE, text);
}

int VYN_nodeDefinition::RefuseOrder(int n) const {
  char text[128];
  std::snprintf(text, sizeof text,
                "cannot take that order of its outcomes: it is not a permutation of the %d positions", n);
  return RefuseText(VYN_OUT_OF_RANGE, text);
}

int VYN_nodeDefinition::RefuseShape() const {
  return RefuseText(VYN_OUT_OF_RANGE, "cannot take a table of another shape than its own");
}

int VYN_nodeDefinition::RefuseParentPosition(int position, int count) const {
  char text[128];
  std::snprintf(text, sizeof text, "has no parent at position %d: it has %d %s", position, count,
                count == 1 ? "parent" : "parents");
  return RefuseText(VYN_OUT_OF_RANGE, text);
}

int VYN_nodeDefinition::RefuseNoOutcomes() const { return RefuseText(VYN_OUT_OF_RANGE, "has no outcomes"); }

int VYN_nodeDefinition::RefuseLastTwo() const {
  return RefuseText(VYN_OUT_OF_RANGE, "cannot lose an outcome: it keeps at least 2");
}

int VYN_nodeDefinition::RefuseCell() const {
  return RefuseText(VYN_OUT_OF_RANGE, "has no table cell at these coordinates");
}

int VYN_nodeDefinition::RefuseNotPlate() const {
  return RefuseText(VYN_WRONG_NODE_TYPE, "is not in the temporal plate: it has no definitions per temporal order");
}

int VYN_nodeDefinition::RefuseNoTemporalOrder(int order) const {
  char text[160];
  std::snprintf(text, sizeof text,
                "has no definition of temporal order %d: no temporal arc of that order comes into it", order);
  return RefuseText(VYN_OUT_OF_RANGE, text);
}

int VYN_nodeDefinition::RefuseTemporalLookup(int res, int order) const {
  return res == VYN_WRONG_NODE_TYPE ? RefuseNotPlate() : RefuseNoTemporalOrder(order);
}

bool VYN_nodeDefinition::HasChildren() const {
  // Both normal and observation-cost children count, since either kind of child has tables shaped
  // by this node's outcomes.
  return network != nullptr && (network->NumChildren(handle, VYN_ARC_NORMAL) > 0 ||
                                network->NumChildren(handle, VYN_ARC_OBSERVATION_COST) > 0);
}

int VYN_nodeDefinition::ParentPosition(int parent) const {
  if (network == nullptr) return VYN_OUT_OF_RANGE;
  // Unbound definitions answer VYN_OUT_OF_RANGE; otherwise FindPosition's answer on the
  // normal-parent list is passed through.
  return network->GetParents(handle, VYN_ARC_NORMAL).FindPosition(parent);
}

VYN_nodeDefinition* VYN_nodeDefinition::DefinitionOf(int node) const {
  if (network == nullptr) return nullptr;
  VYN_node* n = network->GetNode(node);
  return n == nullptr ? nullptr : n->Definition();
}

int VYN_nodeDefinition::TypeOf(int node) const {
  VYN_nodeDefinition* def = DefinitionOf(node);
  // A node without a definition, or an unknown handle, gives VYN_NO_DEFINITION, which no accepting
  // check matches.
  return def == nullptr ? VYN_NO_DEFINITION : def->GetType();
}

int VYN_nodeDefinition::OutcomeCountOf(int node) const {
  VYN_nodeDefinition* def = DefinitionOf(node);
  return def == nullptr ? VYN_OUT_OF_RANGE : def->GetNumberOfOutcomes();
}

int VYN_nodeDefinition::CopyRepairedIds(const VYN_idArray* ids, const char* stem,
                                        VYN_idArray& fresh) {
  // A null list leaves fresh as it is. A copy that cannot be made consistent is replaced by as
  // many numbered identifiers built on stem.
  if (ids == nullptr) return VYN_NO_ERROR;
  int res = fresh = *ids;
  if (res != VYN_NO_ERROR) return res;
  fresh.CheckConsistency(0);
  if (!fresh.IsConsistent() && fresh.MakeConsistent() != VYN_NO_ERROR) {
    fresh.CleanUp(0);
    return fresh.AddNumberedIds(stem, ids->NumItems());
  }
  return VYN_NO_ERROR;
}

bool VYN_nodeDefinition::AcceptsParentType(int type) {
  // The same five kinds the cost table accepts as cost parents.
  return type == VYN_LIST || type == VYN_CPT || type == VYN_TRUTHTABLE || type == VYN_NOISY_MAX ||
         type == VYN_NOISY_ADDER;
}

void VYN_nodeDefinition::RemoveRefusedParent(int parent, int code) {
  // Aside copies and unbound definitions log nothing and keep the arc; otherwise the refusal is
  // logged before the normal arc is removed.
  if (aside || network == nullptr) return;
  Refuse(code, "cannot take " + VYN_NodeRef(network, parent) + " as a parent: the arc is removed");
  network->RemoveArc(parent, handle, VYN_ARC_NORMAL);
}

void VYN_nodeDefinition::RemoveParentsIf(bool (*refuse)(int type)) {
  if (aside || network == nullptr) return;
  // Collected first: each removal edits the parent list.
  VYN_intArray drop;
  const VYN_intArray& parents = network->GetParents(handle, VYN_ARC_NORMAL);
  for (int i = 0; i < parents.NumItems(); ++i) {
    // Parents without a definition are passed to refuse as VYN_NO_DEFINITION.
    if (refuse(TypeOf(parents.Subscript(i)))) drop.Add(parents.Subscript(i));
  }
  for (int i = 0; i < drop.NumItems(); ++i) RemoveRefusedParent(drop.Subscript(i), VYN_OUT_OF_RANGE);
}

int VYN_nodeDefinition::RemoveRefusedParents() {
  RemoveParentsIf([](int type) { return !AcceptsParentType(type); });
  return VYN_NO_ERROR;
}

int VYN_nodeDefinition::CellIndexOf(const VYN_Dmatrix& table, const VYN_intArray& coordinates) {
  int length = coordinates.Length();
  // One coordinate per dimension, the node's own last dimension included: a 2 by 3 table takes two
  // coordinates, and one or three are refused.
  if (length != table.GetNumberOfDimensions()) return VYN_OUT_OF_RANGE;
  return table.CoordinatesToIndex(coordinates);
}

int VYN_nodeDefinition::ParentDimensionIn(const VYN_Dmatrix& table, int parent) const {
  int pos = ParentPosition(parent);
  if (pos < 0) return pos;
  // The last dimension is the node's own. With parents A and B and a three-dimensional table, A
  // maps to 0 and B to 1, and a position of 2 or more is out of range.
  return pos < table.GetNumberOfDimensions() - 1 ? pos : VYN_OUT_OF_RANGE;
}

int VYN_nodeDefinition::DropParentDimension(VYN_Dmatrix& table, int parent, int keep) {
  int pos = ParentPosition(parent);
  if (pos < 0) return pos;
  // A parent with no dimension in the table leaves it unchanged; in both cases readiness is
  // rechecked.
  if (pos < table.GetNumberOfDimensions() - 1) {
    int res = table.RemoveDimension(pos, keep);
    if (res != VYN_NO_ERROR) return res;
  }
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_nodeDefinition::WeighOutParentDimension(VYN_Dmatrix& table, int pos,
                                                VYN_nodeDefinition& parentDefinition) {
  if (pos < table.GetNumberOfDimensions() - 1) {
    VYN_Dmatrix* prior = nullptr;
    int res = parentDefinition.GetDefinition(&prior);
    if (res != VYN_NO_ERROR) return res;
    // The parent's table must be one-dimensional, with one weight per cell of the dimension being
    // summed out.
    if (prior == nullptr || prior->GetNumberOfDimensions() != 1 ||
        prior->GetSize() != table.GetSizeOfDimension(pos)) {
      return VYN_OUT_OF_RANGE;
    }
    // The prior made to sum to 1: a root's table of large weights would
    // carry the table's entries past the largest double, and the beliefs
    // read only the ratios.
    VYN_doubleArray weights;
    res = weights = prior->GetItems();
    if (res != VYN_NO_ERROR) return res;
    // Scaled by the largest first, the weights sum to at most their count.
    double largest = 0.0;
    // Example: weights 2 and 6 scale to 1/3 and 1, sum 4/3, and end as 0.25 and 0.75. With all
    // weights 0, or a largest that is not finite, they are used as given.
    for (int i = 0; i < weights.GetSize(); ++i) largest = std::max(largest, weights[i]);
    if (largest > 0.0 && std::isfinite(largest)) {
      double sum = 0.0;
      for (int i = 0; i < weights.GetSize(); ++i) sum += (weights[i] /= largest);
      for (int i = 0; i < weights.GetSize(); ++i) weights[i] /= sum;
    }
    res = table.RemoveDimension(pos, weights);
    if (res != VYN_NO_ERROR) return res;
  }
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_nodeDefinition::GrowParentDimension(VYN_Dmatrix& table, int parent, int outcome,
                                            bool& changed) {
  changed = false;
  int type = TypeOf(parent);
  // A VYN_TABLE parent is refused, while another kind that is not accepted, or a table without
  // dimensions, returns success with changed still false.
  if (type == VYN_TABLE) return VYN_OUT_OF_RANGE;
  if (!AcceptsParentType(type) || table.GetNumberOfDimensions() < 1) return VYN_NO_ERROR;
  int dim = ParentDimensionIn(table, parent);
  if (dim < 0) return VYN_OUT_OF_RANGE;
  // outcome may equal the size, which appends the new outcome; the cells shifted in at outcome are
  // set to 0.
  if (outcome < 0 || outcome > table.GetSizeOfDimension(dim)) return VYN_OUT_OF_RANGE;
  int res = table.IncreaseDimensionSize(dim);
  if (res != VYN_NO_ERROR) return res;
  res = table.ShiftDataUpwards(dim, outcome, 0.0);
  if (res != VYN_NO_ERROR) return res;
  changed = true;
  return VYN_NO_ERROR;
}

int VYN_nodeDefinition::ShrinkParentDimension(VYN_Dmatrix& table, int parent, int outcome) {
  int type = TypeOf(parent);
  if (type == VYN_TABLE) return VYN_OUT_OF_RANGE;
  if (!AcceptsParentType(type) || table.GetNumberOfDimensions() < 1) return VYN_NO_ERROR;
  int dim = ParentDimensionIn(table, parent);
  if (dim < 0) return VYN_OUT_OF_RANGE;
  int size = table.GetSizeOfDimension(dim);
  // A dimension of one outcome cannot shrink further, and outcome must name an existing cell.
  if (outcome < 0 || outcome >= size || size < 2) return VYN_OUT_OF_RANGE;
  int res = table.ShiftDataDownwards(dim, outcome);
  if (res != VYN_NO_ERROR) return res;
  return table.DecreaseDimensionSize(dim);
}

int VYN_nodeDefinition::ReorderParentDimension(VYN_Dmatrix& table, int parent,
                                               const VYN_intArray& order) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (table.GetNumberOfDimensions() < 1) return VYN_NO_ERROR;
  int dim = ParentDimensionIn(table, parent);
  if (dim < 0) return VYN_OUT_OF_RANGE;
  VYN_intArray perm;
  // The permutation is taken from order's items through ItemsOf before the table is reordered
  // along the parent's dimension.
  int res = ItemsOf(order, perm);
  if (res != VYN_NO_ERROR) return res;
  res = table.ChangeOrderWithinDimension(dim, perm);
  if (res != VYN_NO_ERROR) return res;
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_nodeDefinition::ReorderParentDimensions(VYN_Dmatrix& table, const VYN_intArray& order) {
  int own = table.GetNumberOfDimensions() - 1;
  if (own < 0) return VYN_NO_ERROR;
  VYN_intArray perm;
  int res = ItemsOf(order, perm);
  if (res != VYN_NO_ERROR) return res;
  // order covers the parents only; the node's own dimension is appended so it stays last. Example:
  // two parents and order [1, 0] give [1, 0, 2].
  if (perm.NumItems() != own) return VYN_OUT_OF_RANGE;
  res = perm.Add(own);
  if (res != VYN_NO_ERROR) return res;
  return table.ChangeOrderOfDimensions(perm);
}

void VYN_nodeDefinition::FinishCopy(int res) {
  // A failed copy is emptied deeply and left not ready, so it is never read as a partial
  // definition.
  if (res == VYN_NO_ERROR) return;
  CleanUp(1);
  ClearFlag(VYN_OBJECT_READY);
}

int VYN_nodeDefinition::CloneGuarded(const std::function<int()>& take) {
  VYN_network* const ownNetwork = network;
  const int ownHandle = handle;
  const int res = VYN_GuardedDefinition(*this, "take over another definition into", VYN_KEEP_DEFINITION, 0, take);
  // After lack of memory the binding saved before take is restored, since take may have bound this
  // object to the source's node.
  if (res == VYN_OUT_OF_MEMORY) SetNetworkAndHandle(ownNetwork, ownHandle);
  return res;
}

int VYN_nodeDefinition::RebuildGuarded(const std::function<int()>& rebuild) {
  return VYN_GuardedDefinition(*this, "rebuild the definition of", VYN_KEEP_DEFINITION, 0, rebuild);
}

int VYN_nodeDefinition::FinishClone(int res) {
  if (res != VYN_NO_ERROR) {
    CleanUp(1);
    return res;
  }
  CheckReadiness(1);
  CheckConsistency(1);
  // Only lack of memory from the notice changes the result; any other answer counts as success.
  return TellNetwork(VYN_CHANGE_DEFINITION) == VYN_OUT_OF_MEMORY ? VYN_OUT_OF_MEMORY : VYN_NO_ERROR;
}

int VYN_nodeDefinition::TellNetwork(int code) {
  // Aside copies and unbound definitions stay quiet, so a copy edited aside tells the network
  // nothing until it is swapped in.
  if (aside || network == nullptr) return VYN_NO_ERROR;
  return VYN_StatusOrOutOfMemory([&] { return network->RelevanceDefinitionChanged(handle, code); });
}

int VYN_nodeDefinition::TakeOutcomeIds(const VYN_stringArray& ids, VYN_idArray& names,
                                       const std::function<int(int)>& byCount, const std::function<int()>& rebuild) {
  return EditOutcomes([&] {
    if (HasChildren()) return RefuseChildren();
    if (!ids.IsReady()) return VYN_OBJECT_NOT_READY;
    VYN_idArray fresh(false);
    int res = fresh = ids;
    if (res != VYN_NO_ERROR) return res;
    fresh.CheckConsistency(0);
    // Identifiers that cannot be made consistent are given to byCount with their number, which
    // decides the outcome list instead.
    if (!fresh.IsConsistent() && fresh.MakeConsistent() != VYN_NO_ERROR) return byCount(ids.NumItems());
    // The old contents are cleaned before the new names go in, and rebuild then makes the kind's
    // table for them.
    CleanUp(1);
    res = names = fresh;
    if (res != VYN_NO_ERROR) return res;
    return rebuild();
  });
}

int VYN_nodeDefinition::ParametersSet(int res) {
  // The notice is sent only on success, and its own answer is ignored; the caller's code is passed
  // back unchanged.
  if (res == VYN_NO_ERROR) TellNetwork(VYN_CHANGE_PARAMETERS);
  return res;
}

int VYN_nodeDefinition::CopyAside(std::unique_ptr<VYN_nodeDefinition>& out, bool objectsToo) {
  // out is emptied first, so every failure leaves it null.
  out.reset();
  // A kind that cannot swap contents, or that keeps objects when objectsToo is false, is not
  // copied aside.
  if (SwapContents(*this) != VYN_NO_ERROR || (KeepsObjects() && !objectsToo)) return VYN_WRONG_NODE_TYPE;
  const VYN_nodeKind* kind = VYN_node::FindKind(GetType());
  if (kind == nullptr || kind->copyDefinition == nullptr) return VYN_WRONG_NODE_TYPE;
  std::unique_ptr<VYN_nodeDefinition> copy(kind->copyDefinition(*this));
  // A guarded call says itself what it lacked memory for.
  if (copy == nullptr && VYN_memoryGuard::Running(network)) return VYN_OUT_OF_MEMORY;
  if (copy == nullptr) return VYN_RefuseOutOfMemory(network, "copy aside the definition of", handle);
  const VYN_nodeDefinition& made = *copy;
  // The copy must be of the same dynamic type, or SwapBase would refuse to exchange with it.
  if (typeid(made) != typeid(*this)) return VYN_WRONG_NODE_TYPE;
  copy->SetNetworkAndHandle(network, handle);
  // Flagged aside, the copy sends no notices and removes no arcs while it is edited.
  copy->aside = true;
  out = std::move(copy);
  return VYN_NO_ERROR;
}

int VYN_definitionAside::Start(VYN_nodeDefinition* definition) {
  live = definition;
  copy.reset();
  if (live == nullptr) return VYN_NO_ERROR;
  int res = live->CopyAside(copy);
  // Only lack of memory is reported; any other refusal leaves no copy, and Commit then does
  // nothing.
  return res == VYN_OUT_OF_MEMORY ? res : VYN_NO_ERROR;
}

void VYN_definitionAside::Commit() {
  // The copy's contents become the live definition's; without a copy the live one keeps its own
  // contents.
  if (copy != nullptr) live->SwapContents(*copy);
}

int VYN_nodeDefinition::AssignAside(VYN_nodeDefinition& source) {
  // A kind that can be copied aside takes the result whole; one whose parts
  // are objects of their own is changed in place, and kept by the guard.
  return VYN_GuardedDefinition(*this, "assign the definition of", VYN_KEEP_DEFINITION,
                               KeepsObjects() ? 0 : VYN_KEEP_DEFINITION, [&] { return AssignWhole(source); });
}

// Assigning the object to itself is a plain Clone.
int VYN_nodeDefinition::AssignWhole(VYN_nodeDefinition& source) {
  if (&source == this) return Clone(source);
  // The definition stays the one of its own node: the clone is built for
  // that node's parents and reports to it, whichever node the source
  // belongs to.
  VYN_network* const ownNetwork = network;
  const int ownHandle = handle;
  // elsewhere tells whether the source belongs to another network or node than this one.
  const bool elsewhere = source.Network() != ownNetwork || source.Handle() != ownHandle;
  std::unique_ptr<VYN_nodeDefinition> copy;
  int res = VYN_StatusOrOutOfMemory([&] { return CopyAside(copy); });
  // A kind that cannot be copied aside clones in place; when the source was another node's, the
  // binding is restored and the change reported.
  if (res == VYN_WRONG_NODE_TYPE) {
    // A kind that cannot be copied aside takes the source in place.
    res = Clone(source);
    if (res != VYN_NO_ERROR || !elsewhere) return res;
    SetNetworkAndHandle(ownNetwork, ownHandle);
    CheckReadiness(1);
    if (TellNetwork(VYN_CHANGE_DEFINITION) != VYN_OUT_OF_MEMORY) return VYN_NO_ERROR;
    return VYN_RefuseOutOfMemory(network, "assign the definition of", handle);
  }
  // The source seen from this node: a quiet copy of it bound here.
  std::unique_ptr<VYN_nodeDefinition> bound;
  VYN_nodeDefinition* from = &source;
  // The source is copied aside and rebound to this node so the clone is made as seen from here; a
  // source that cannot be copied is used directly.
  if (res == VYN_NO_ERROR && elsewhere && source.IsReady()) {
    res = VYN_StatusOrOutOfMemory([&] { return source.CopyAside(bound); });
    if (res == VYN_NO_ERROR) {
      bound->SetNetworkAndHandle(ownNetwork, ownHandle);
      from = bound.get();
    } else if (res == VYN_WRONG_NODE_TYPE) {
      res = VYN_NO_ERROR;
    }
  }
  if (res == VYN_NO_ERROR) res = VYN_StatusOrOutOfMemory([&] { return copy->Clone(*from); });
  if (res == VYN_OUT_OF_MEMORY) return VYN_RefuseOutOfMemory(network, "assign the definition of", handle);
  if (res != VYN_NO_ERROR) return res;
  copy->SetNetworkAndHandle(ownNetwork, ownHandle);
  copy->CheckReadiness(1);
  // A definition of a node takes only numbers that fit it: a table for its
  // parents, and its number of outcomes where its children's tables read
  // them.
  const VYN_node* own = ownNetwork != nullptr ? ownNetwork->GetNode(ownHandle) : nullptr;
  const bool ofNode = own != nullptr && own->Definition() == this;
  // The clone is built for the node's parents; the source's own table
  // tells whether its numbers are shaped for them.
  if (ofNode && (!ShapedAlike(*copy) || !TableShapedAlike(source))) {
    return Refuse(VYN_OUT_OF_RANGE, std::string("cannot take the definition of ") +
                                        VYN_NodeRef(source.network, source.handle) +
                                        ": its outcomes or its table do not fit the node's");
  }
  const int outcomesBefore = GetNumberOfOutcomes();
  // copy now holds the old contents, which the swap back below restores if the network cannot be
  // told.
  SwapContents(*copy);
  // The node's cost table and diagnosis data follow a new number of
  // outcomes, as they do a new outcome list (the evidence follows in the
  // network).
  VYN_node* node = ofNode ? ownNetwork->GetNode(ownHandle) : nullptr;
  // A changed number of outcomes makes the cost table and diagnosis data rebuild from the
  // network's structure, losing their earlier values.
  if (node != nullptr && GetNumberOfOutcomes() != outcomesBefore) {
    if (node->ObservCost() != nullptr) node->ObservCost()->ReCreateFromNetworkStructure();
    if (node->ExtraDefinition() != nullptr) node->ExtraDefinition()->ReCreateFromNetworkStructure();
  }
  res = TellNetwork(VYN_CHANGE_DEFINITION);
  if (res != VYN_OUT_OF_MEMORY) return VYN_NO_ERROR;
  SwapContents(*copy);
  return VYN_RefuseOutOfMemory(network, "assign the definition of", handle);
}

bool VYN_nodeDefinition::ShapedAlike(VYN_nodeDefinition& other) {
  // The number of outcomes may change only where no child's table, cost
  // table or diagnosis data is shaped by it (the evidence follows).
  if (network->NumChildren(handle) > 0 && GetNumberOfOutcomes() != other.GetNumberOfOutcomes()) return false;
  return TableShapedAlike(other);
}

bool VYN_nodeDefinition::TableShapedAlike(VYN_nodeDefinition& other) {
  // A chance or truth table is shaped for the node's parents: those
  // dimensions must agree (a decision's choices do not read its parents,
  // nor are a utility table's numbers probabilities to be taken over).
  auto shapedByParents = [](int type) {
    return (type & VYN_TYPE_DISCRETE) != 0 && (type & (VYN_TYPE_CHANCE | VYN_TYPE_DETERMINISTIC)) != 0;
  };
  // Unless both definitions are discrete chance or deterministic kinds, their shapes are not
  // compared.
  if (!shapedByParents(GetType()) || !shapedByParents(other.GetType())) return true;
  VYN_Dmatrix* own = nullptr;
  VYN_Dmatrix* theirs = nullptr;
  const bool ownTable = GetDefinition(&own) == VYN_NO_ERROR && own != nullptr;
  const bool otherTable = other.GetDefinition(&theirs) == VYN_NO_ERROR && theirs != nullptr;
  if (!ownTable || !otherTable) return true;
  const int dims = own->GetNumberOfDimensions();
  if (dims != theirs->GetNumberOfDimensions()) return false;
  // All dimensions but the last are compared. Example: 2x3x2 against 2x3x4 agree, as the last is
  // the node's own outcomes; 2x3x2 against 3x3x2, or against a table with another number of
  // dimensions, do not.
  for (int i = 0; i + 1 < dims; ++i) {
    if (own->GetSizeOfDimension(i) != theirs->GetSizeOfDimension(i)) return false;
  }
  return true;
}
