#include "network/memoryguard.h"

#include "foundation/errorstrings.h"
#include "network/dbnimpl.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodecost.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "network/refusal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Room for `more` items: grown geometrically, since a vector reserved to
// exactly one more item at each push copies itself every time (a hub keeps
// thousands of children's parts).
template <class T>
void RoomFor(std::vector<T>& items, std::size_t more) {
  if (items.capacity() - items.size() < more) items.reserve(std::max(items.size() + more, 2 * items.capacity()));
}

// The guards that run, innermost first (the engine runs one call at a
// time).
VYN_memoryGuard* innermost = nullptr;
// While a guard makes its copies aside: the copies' own making is no call
// of a user's, and keeps nothing.
int copying = 0;
// The quiet scopes that live (VYN_quietRefusals).
int quiet = 0;

// Counts a copy aside in the making while it lives.
class Copying {
 public:
  Copying() { ++copying; }
  ~Copying() { --copying; }
  Copying(const Copying&) = delete;
  Copying& operator=(const Copying&) = delete;
};

}  // namespace

// The guard links itself in at construction; `around` and `holder` are
// found through the chain.
VYN_memoryGuard::VYN_memoryGuard(VYN_network* net, int node, const char* what, int mayChange, int whole)
    : network(net), handle(node), action(what), changes(mayChange), declared(mayChange), previous(innermost),
      around(nullptr), holder(this) {
  Link(whole);
}

VYN_memoryGuard::VYN_memoryGuard(VYN_nodeDefinition& definition, const char* what, int mayChange, int whole)
    : network(definition.Network()), handle(definition.Handle()), action(what), changes(mayChange),
      declared(mayChange), previous(innermost), around(nullptr), holder(this) {
  const VYN_node* node = network != nullptr ? network->GetNode(handle) : nullptr;
  if (node == nullptr || node->Definition() != &definition) detached = &definition;
  Link(whole);
}

void VYN_memoryGuard::Link(int whole) {
  for (VYN_memoryGuard* g = previous; g != nullptr && network != nullptr; g = g->previous) {
    if (g->network == network) {
      around = g;
      break;
    }
  }
  if (around != nullptr && detached == nullptr && (around->holder->changes & VYN_KEEP_NESTED) != 0) {
    holder = around->holder;
  }
  // What the call keeps whole by itself is held only for a guard around
  // it, which may fail after the call succeeded.
  if (holder == this) changes &= ~whole;
  innermost = this;
}

VYN_memoryGuard::~VYN_memoryGuard() {
  innermost = previous;
  Drop();
}

VYN_memoryGuard* VYN_memoryGuard::Holding(const VYN_network* net) {
  for (VYN_memoryGuard* g = innermost; g != nullptr; g = g->previous) {
    if (g->network == net) return (g->holder->changes & VYN_KEEP_NESTED) != 0 ? g->holder : nullptr;
  }
  return nullptr;
}

bool VYN_memoryGuard::FailInside(const VYN_network* net) {
  for (VYN_memoryGuard* g = innermost; g != nullptr; g = g->previous) {
    if (g->network != net) continue;
    // A step of a call that gives back what its steps change fails that
    // call; a change of its own that stands, stands.
    if (g->holder != g && !g->holder->committed) {
      g->failedInside = true;
      return true;
    }
    if (g->declared == 0 || g->committed || (g->declared & VYN_CHANGE_STANDS) != 0) return false;
    g->failedInside = true;
    return true;
  }
  return false;
}

int VYN_memoryGuard::Start() {
  shortagesBefore = ErrorH.OutOfMemoryRecords();
  if (copying > 0) return VYN_NO_ERROR;
  if (detached != nullptr) {
    // A definition that is not its node's is held only where it has no
    // network (a user's own): a copy aside is dropped by its maker when a
    // change on it fails, and a copy in the making by its constructor.
    const bool keep = (changes & VYN_KEEP_DEFINITION) != 0 && network == nullptr && !detached->IsAside();
    return keep ? KeepDefinitionObject(nullptr, detached, handle) : VYN_NO_ERROR;
  }
  return holder->Hold(handle, changes);
}

int VYN_memoryGuard::Hold(int node, int parts) {
  if (parts == 0 || network == nullptr) return VYN_NO_ERROR;
  if (node < 0) parts &= VYN_KEEP_TEMPORAL | VYN_KEEP_EXTENSION;
  try {
    int res = VYN_NO_ERROR;
    if (parts & VYN_KEEP_DEFINITION) res = KeepDefinition(node);
    if (res == VYN_NO_ERROR && (parts & VYN_KEEP_VALUE)) res = KeepValue(node);
    if (res == VYN_NO_ERROR && (parts & VYN_KEEP_OUTCOME_READERS)) res = KeepOutcomeReaders(node);
    if (res == VYN_NO_ERROR && (parts & VYN_KEEP_ARCS) && !arcsHeld) {
      res = arcs.Keep(*network, node);
      arcsHeld = res == VYN_NO_ERROR;
    }
    if (res == VYN_NO_ERROR && (parts & (VYN_KEEP_TEMPORAL | VYN_KEEP_EXTENSION))) {
      res = KeepTemporal(node, (parts & VYN_KEEP_EXTENSION) != 0);
    }
    return res;
  } catch (const std::bad_alloc&) {
    return VYN_OUT_OF_MEMORY;
  }
}

bool VYN_memoryGuard::First(const void* part) {
  return part != nullptr && held.insert(part).second;
}

int VYN_memoryGuard::KeepDefinition(int node) {
  VYN_node* n = network->GetNode(node);
  return KeepDefinitionObject(n, n != nullptr ? n->Definition() : nullptr, node);
}

int VYN_memoryGuard::KeepDefinitionObject(VYN_node* n, VYN_nodeDefinition* live, int node) {
  if (live == nullptr || held.count(live) != 0) return VYN_NO_ERROR;
  std::unique_ptr<VYN_nodeDefinition> copy;
  const int res = [&] {
    Copying making;
    return live->CopyAside(copy, true);
  }();
  // A kind that cannot exchange contents keeps itself whole.
  if (res == VYN_WRONG_NODE_TYPE) return VYN_NO_ERROR;
  if (res != VYN_NO_ERROR) return res;
  RoomFor(definitions, 1);
  First(live);
  definitions.push_back({node, n, live, std::move(copy)});
  return VYN_NO_ERROR;
}

int VYN_memoryGuard::KeepValue(int node) {
  VYN_node* n = network->GetNode(node);
  VYN_nodeValue* live = n != nullptr ? n->Value() : nullptr;
  if (live == nullptr || held.count(live) != 0) return VYN_NO_ERROR;
  std::unique_ptr<VYN_nodeValue> copy;
  const int res = [&] {
    Copying making;
    return live->CopyAside(copy);
  }();
  if (res == VYN_WRONG_NODE_TYPE) return VYN_NO_ERROR;
  if (res != VYN_NO_ERROR) return res;
  RoomFor(values, 1);
  First(live);
  values.push_back({node, n, live, std::move(copy)});
  return VYN_NO_ERROR;
}

int VYN_memoryGuard::KeepOutcomeReaders(int node) {
  VYN_node* n = network->GetNode(node);
  if (n == nullptr) return VYN_NO_ERROR;
  const VYN_intArray& children = network->GetChildren(node, VYN_ARC_NORMAL);
  for (int i = 0; i < children.NumItems(); ++i) {
    const int res = KeepDefinition(children[i]);
    if (res != VYN_NO_ERROR) return res;
  }
  // The cost tables that read the node's outcomes: its own and its cost
  // children's.
  const VYN_intArray& costChildren = network->GetChildren(node, VYN_ARC_OBSERVATION_COST);
  for (int i = -1; i < costChildren.NumItems(); ++i) {
    VYN_node* reader = i < 0 ? n : network->GetNode(costChildren[i]);
    VYN_nodeCost* live = reader != nullptr ? reader->ObservCost() : nullptr;
    if (live == nullptr || held.count(live) != 0) continue;
    std::unique_ptr<VYN_nodeCost> copy(new (std::nothrow) VYN_nodeCost(*live));
    if (copy == nullptr || !copy->IsReady()) return VYN_OUT_OF_MEMORY;
    RoomFor(costs, 1);
    First(live);
    costs.push_back({reader, live, std::move(copy)});
  }
  VYN_extraDefinition* extra = n->ExtraDefinition();
  if (extra != nullptr && held.count(extra) == 0) {
    std::unique_ptr<VYN_extraDefinition> copy(VYN_WholeCopy<VYN_extraDefinition>(*extra));
    if (copy == nullptr) return VYN_OUT_OF_MEMORY;
    copy->SetNetworkAndHandle(network, node);
    RoomFor(extras, 1);
    First(extra);
    extras.push_back({n, extra, std::move(copy)});
  }
  return VYN_NO_ERROR;
}

int VYN_memoryGuard::KeepTemporal(int node, bool whole) {
  if (temporalHeld) return VYN_NO_ERROR;
  VYN_dbnImpl* live = network->FindDbn();
  if (live == nullptr) {
    // An extension the call makes goes again.
    temporalHeld = whole;
    return VYN_NO_ERROR;
  }
  if (!whole && node >= 0 && !live->Holds(node) && network->GetTemporalType(node) != VYN_TEMPORAL_PLATE) {
    return VYN_NO_ERROR;
  }
  std::unique_ptr<VYN_dbnImpl> copy(new (std::nothrow) VYN_dbnImpl(*network));
  if (copy == nullptr || copy->CopyWhole(*live) != VYN_NO_ERROR) return VYN_OUT_OF_MEMORY;
  temporal = std::move(copy);
  temporalHeld = true;
  return VYN_NO_ERROR;
}

int VYN_memoryGuard::Finish(int res) {
  // A call that kept its change answers what it answers.
  if (committed) return res;
  // A step that ran out of memory and said so, whose caller then answered
  // another failure (an algorithm that finds no table to read): the call
  // failed for the lack of memory.
  if (res < 0 && res != VYN_OUT_OF_MEMORY && ErrorH.OutOfMemoryRecords() != shortagesBefore) {
    res = VYN_OUT_OF_MEMORY;
  }
  const bool failed = res == VYN_OUT_OF_MEMORY || failedInside;
  if (!failed) return res;
  if (holder == this) GiveBack();
  // The call around this one says what could not be done.
  if (around != nullptr) {
    around->failedInside = true;
    return VYN_OUT_OF_MEMORY;
  }
  return Refuse();
}

bool VYN_memoryGuard::Failed(const VYN_network* net) {
  for (const VYN_memoryGuard* g = innermost; g != nullptr; g = g->previous) {
    if (g->network == net) return g->failedInside;
  }
  return false;
}

void VYN_memoryGuard::Explained() {
  for (VYN_memoryGuard* g = innermost; g != nullptr; g = g->previous) g->explained = true;
}

void VYN_memoryGuard::Commit(const VYN_network* net) {
  for (VYN_memoryGuard* g = innermost; g != nullptr; g = g->previous) {
    if (g->network != net) continue;
    g->committed = true;
    if (g->holder == g) g->Drop();
    return;
  }
}

const VYN_memoryGuard* VYN_memoryGuard::Innermost() { return innermost; }

bool VYN_memoryGuard::Running(const VYN_network* net) {
  for (const VYN_memoryGuard* g = innermost; g != nullptr; g = g->previous) {
    if (g->network == net) return true;
  }
  return false;
}

VYN_quietRefusals::VYN_quietRefusals() { ++quiet; }
VYN_quietRefusals::~VYN_quietRefusals() { --quiet; }
bool VYN_quietRefusals::Active() { return quiet > 0; }

int VYN_memoryGuard::Refuse() {
  // A table past the limits was refused with its own message; a quiet step
  // says itself what it could not do.
  if (explained || quiet > 0) return VYN_OUT_OF_MEMORY;
  // The message the call's own steps may have logged already is not
  // repeated.
  const char* last = ErrorH.GetLastErrorMessage();
  const VYN_node* node = network != nullptr ? network->GetNode(handle) : nullptr;
  if (ErrorH.GetLastError() == VYN_OUT_OF_MEMORY && std::strncmp(last, "Not enough memory to ", 21) == 0 &&
      std::strstr(last, action) == last + 21 &&
      (node == nullptr || std::strstr(last, node->GetId()) != nullptr)) {
    return VYN_OUT_OF_MEMORY;
  }
  return VYN_RefuseOutOfMemory(network, action, handle);
}

// Each part goes back into its own object, the last kept first; a part
// whose node or object went meanwhile is left.
void VYN_memoryGuard::GiveBack() {
  const bool given =
      !definitions.empty() || !values.empty() || !costs.empty() || !extras.empty() || temporalHeld || arcsHeld;
  // The arcs first: the definitions given back are shaped for them.
  if (arcsHeld && network != nullptr) arcs.PutBack(*network);
  for (auto k = definitions.rbegin(); k != definitions.rend(); ++k) {
    // A definition that is not its node's (held by its own call's guard
    // only) goes back as it is.
    if (k->node == nullptr) {
      k->live->SwapContents(*k->copy);
      continue;
    }
    if (network->GetNode(k->handle) != k->node || k->node->Definition() != k->live) continue;
    k->live->SwapContents(*k->copy);
    network->NoteTableColumns(k->handle);
  }
  if (network == nullptr) return;
  for (auto k = values.rbegin(); k != values.rend(); ++k) {
    if (network->GetNode(k->handle) != k->node || k->node->Value() != k->live) continue;
    k->live->SwapContents(*k->copy);
    network->NoteValueFlags(k->handle, k->live->GetValueFlags(), k->live->GetValueFlags());
  }
  for (auto k = costs.rbegin(); k != costs.rend(); ++k) {
    if (k->node->ObservCost() == k->live) k->live->SwapContents(*k->copy);
  }
  for (auto k = extras.rbegin(); k != extras.rend(); ++k) {
    if (k->node->ExtraDefinition() == k->live) k->live->SwapContents(*k->copy);
  }
  if (temporalHeld) network->dbn.swap(temporal);
  // A call that failed after the network took part of its change derives
  // again too.
  if (given || (failedInside && declared != 0)) network->TakeBackChange();
}

void VYN_memoryGuard::Drop() {
  arcs = VYN_arcListsAside();
  arcsHeld = false;
  definitions.clear();
  values.clear();
  costs.clear();
  extras.clear();
  temporal.reset();
  held.clear();
}

// What a call changed and a guard gave back: the forced outcomes stored in
// the values are derived again from the tables and evidence as they are
// again (where that cannot be had, none is kept: the next change or update
// derives them afresh), and the marks of a run of walks go.
void VYN_network::TakeBackChange() {
  EndWalkRun();
  if (changesSuspended > 0 || TakeForcedAfresh() == VYN_NO_ERROR) return;
  DropAllForced(true);
  InvalidateEveryBelief();
}

int VYN_arcListsAside::Keep(VYN_network& net, int handle) {
  try {
    const VYN_intArray& parents = net.GetParents(handle);
    const VYN_intArray& children = net.GetChildren(handle);
    // Room for every list at once: a hub keeps thousands, which a growing
    // vector would copy again and again.
    RoomFor(kept, 2 + static_cast<std::size_t>(parents.NumItems()) + static_cast<std::size_t>(children.NumItems()));
    int res = kept.emplace_back(Kept{handle, true, VYN_intArray()}).list = parents;
    if (res == VYN_NO_ERROR) res = kept.emplace_back(Kept{handle, false, VYN_intArray()}).list = children;
    for (int i = 0; i < parents.NumItems() && res == VYN_NO_ERROR; ++i) {
      res = kept.emplace_back(Kept{parents.Subscript(i), false, VYN_intArray()}).list =
          net.GetChildren(parents.Subscript(i));
    }
    for (int i = 0; i < children.NumItems() && res == VYN_NO_ERROR; ++i) {
      res = kept.emplace_back(Kept{children.Subscript(i), true, VYN_intArray()}).list =
          net.GetParents(children.Subscript(i));
    }
    return res;
  } catch (const std::bad_alloc&) {
    return VYN_OUT_OF_MEMORY;
  }
}

void VYN_arcListsAside::PutBack(VYN_network& net) {
  for (Kept& k : kept) {
    if (net.GetNode(k.node) == nullptr) continue;
    (k.parents ? net.GetParents(k.node) : net.GetChildren(k.node)).Swap(k.list);
  }
}
