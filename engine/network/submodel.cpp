#include "network/submodel.h"

#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/node.h"
#include "network/refusal.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Slots must stay below the handle bit, or slot | 0x4000 would not give the
// slot back.
constexpr int kMaxSlots = VYN_MAIN_SUBMODEL;

// Appearance of a new main submodel and of the default aspects.
constexpr int kDefaultWidth = 76;
constexpr int kDefaultHeight = 36;
constexpr int kDefaultColor = 16250597;       // F7F6E5
constexpr int kDefaultSelColor = 12303291;    // BBBBBB
constexpr int kDefaultFont = 1;
constexpr int kDefaultFontColor = 0;
constexpr int kSubmodelBorder = 3;
constexpr int kNodeBorder = 1;
constexpr int kDefaultBorderColor = 12255232;  // BB0000
constexpr int kDefaultBackground = 16777215;   // FFFFFF

int SlotOf(int handle) { return handle & ~VYN_MAIN_SUBMODEL; }

// The result of a public listing form: the twin's negative code, or the
// number of items the twin appended, whose slots become handles when they
// name submodels.
int Appended(int res, VYN_intArray& out, int before, bool submodels) {
  if (res < 0) return res;
  if (submodels) {
    for (int i = before; i < out.NumItems(); ++i) out.Subscript(i) |= VYN_MAIN_SUBMODEL;
  }
  return out.NumItems() - before;
}

int AppendAll(const VYN_intArray& items, VYN_intArray& out) {
  for (int i = 0; i < items.NumItems(); ++i) {
    int res = out.Add(items.Subscript(i));
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

void SetAppearance(VYN_screenInfo& s, int border) {
  s.position.width = kDefaultWidth;
  s.position.height = kDefaultHeight;
  s.color = kDefaultColor;
  s.selColor = kDefaultSelColor;
  s.font = kDefaultFont;
  s.fontColor = kDefaultFontColor;
  s.borderThickness = border;
  s.borderColor = kDefaultBorderColor;
  s.flags = VYN_SCREEN_DEFAULT_FLAGS;
}

}  // namespace

// Submodel

VYN_submodel::VYN_submodel() : backgroundColor(VYN_SCREEN_UNSET) { SetFlag(VYN_OBJECT_READY); }

VYN_submodel::VYN_submodel(const VYN_submodel& source)
    : VYN_object(), backgroundColor(VYN_SCREEN_UNSET) {
  if (source.IsReady()) {
    header = source.header;
    screenInfo = source.screenInfo;
    window = source.window;
    backgroundColor = source.backgroundColor;
  }
  SetFlag(VYN_OBJECT_READY);
}

int VYN_submodel::operator=(const VYN_submodel& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&source == this) return VYN_NO_ERROR;
  header = source.header;
  screenInfo = source.screenInfo;
  window = source.window;
  backgroundColor = source.backgroundColor;
  return VYN_NO_ERROR;
}

VYN_submodel::~VYN_submodel() = default;

int VYN_submodel::CopyAppearance(const VYN_submodel& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  screenInfo = source.screenInfo;
  backgroundColor = source.backgroundColor;
  return VYN_NO_ERROR;
}

// Life cycle

VYN_submodelHandler::VYN_submodelHandler()
    : slotCount(0), network(nullptr), growStep(10) {
  slots.reset(new (std::nothrow) Slot[1]);
  if (slots) {
    slotCount = 1;
    CreateMainSubmodel();
  }
  CheckReadiness(0);
}

VYN_submodelHandler::~VYN_submodelHandler() { VYN_submodelHandler::CleanUp(0); }

int VYN_submodelHandler::operator=(const VYN_submodelHandler& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&source == this) return VYN_NO_ERROR;
  // Built aside first, so that running out of memory changes nothing.
  std::unique_ptr<Slot[]> table(new (std::nothrow) Slot[source.slotCount]);
  if (!table) return VYN_OUT_OF_MEMORY;
  for (int i = 0; i < source.slotCount; ++i) {
    const Slot& from = source.slots[i];
    if (from.submodel == nullptr) continue;
    table[i].submodel.reset(new (std::nothrow) VYN_submodel(*from.submodel));
    if (table[i].submodel == nullptr) return VYN_OUT_OF_MEMORY;
    table[i].submodel->header.AssociateWithNode(&headerOwner);
    table[i].parent = from.parent;
  }
  CleanUp(1);
  slots = std::move(table);
  slotCount = source.slotCount;
  growStep = source.growStep;
  defaultNodeAspect = source.defaultNodeAspect;
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_submodelHandler::ReCreate(VYN_network* net) {
  CleanUp(1);
  network = net;
  slots.reset(new (std::nothrow) Slot[1]);
  if (!slots) {
    CheckReadiness(0);
    return VYN_OUT_OF_MEMORY;
  }
  slotCount = 1;
  int res = CreateMainSubmodel();
  CheckReadiness(0);
  return res;
}

void VYN_submodelHandler::SetNetwork(VYN_network* net) {
  network = net;
  CheckReadiness(0);
}

int VYN_submodelHandler::Flush() {
  for (int i = 0; i < slotCount; ++i) {
    slots[i].submodel.reset();
    slots[i].parent = VYN_SUBMODEL_FREE_SLOT;
  }
  return CreateMainSubmodel();
}

void VYN_submodelHandler::CleanUp(int) {
  slots.reset();
  slotCount = 0;
  network = nullptr;
  growStep = 10;
  ClearFlag(VYN_OBJECT_READY);
}

void VYN_submodelHandler::CheckReadiness(int) {
  SetFlagTo(VYN_OBJECT_READY, slots != nullptr && network != nullptr);
}

void VYN_submodelHandler::Initialize() {
  slots.reset();
  slotCount = 0;
  network = nullptr;
  growStep = 10;
  ClearFlag(VYN_OBJECT_READY);
}

int VYN_submodelHandler::CreateMainSubmodel() {
  if (!slots || slotCount < 1) return VYN_OBJECT_NOT_READY;
  slots[0].submodel.reset(new (std::nothrow) VYN_submodel());
  if (slots[0].submodel == nullptr) return VYN_OUT_OF_MEMORY;
  slots[0].parent = VYN_SUBMODEL_NO_PARENT;
  slots[0].submodel->header.AssociateWithNode(&headerOwner);
  char id[32];
  int res = CreateUniqueSubmodelIdentifier(id, sizeof id, 0);
  if (res != VYN_NO_ERROR) return res;
  VYN_header& header = slots[0].submodel->header;
  res = header.SetId(id);
  if (res != VYN_NO_ERROR) return res;
  res = header.SetName(id);
  if (res != VYN_NO_ERROR) return res;
  SetDefaultAppearance();
  return VYN_NO_ERROR;
}

int VYN_submodelHandler::FillMainSubmodelDefaultValues() {
  if (!slots || slotCount < 1) return VYN_OBJECT_NOT_READY;
  SetDefaultAppearance();
  return VYN_NO_ERROR;
}

void VYN_submodelHandler::SetDefaultAppearance() {
  VYN_screenInfo fresh;
  SetAppearance(fresh, kSubmodelBorder);
  defaultSubmodelAspect = fresh;
  VYN_screenInfo node;
  SetAppearance(node, kNodeBorder);
  defaultNodeAspect = node;
  VYN_submodel* main = slots[0].submodel.get();
  if (main == nullptr) return;
  // The main submodel keeps its centre.
  SetAppearance(main->screenInfo, kSubmodelBorder);
  main->backgroundColor = kDefaultBackground;
}

int VYN_submodelHandler::Grow() {
  if (slotCount >= kMaxSlots) return VYN_OUT_OF_RANGE;
  long long wanted = static_cast<long long>(slotCount) + (growStep > 0 ? growStep : 10);
  int newCount = wanted > kMaxSlots ? kMaxSlots : static_cast<int>(wanted);
  std::unique_ptr<Slot[]> table(new (std::nothrow) Slot[newCount]);
  if (!table) return VYN_OUT_OF_MEMORY;
  for (int i = 0; i < slotCount; ++i) {
    table[i].submodel = std::move(slots[i].submodel);
    table[i].parent = slots[i].parent;
  }
  slots = std::move(table);
  slotCount = newCount;
  return VYN_NO_ERROR;
}

int VYN_submodelHandler::FindEmptySlot() const {
  for (int i = 0; i < slotCount; ++i) {
    if (slots[i].submodel == nullptr) return i;
  }
  return VYN_OUT_OF_RANGE;
}

// The tree

VYN_submodel* VYN_submodelHandler::GetSubmodel(int handle) const {
  return iGetSubmodel(SlotOf(handle));
}

VYN_submodel* VYN_submodelHandler::iGetSubmodel(int slot) const {
  return IsUsed(slot) ? slots[slot].submodel.get() : nullptr;
}

int VYN_submodelHandler::GetParent(int handle) const {
  int parent = iGetParent(SlotOf(handle));
  return parent >= 0 ? (parent | VYN_MAIN_SUBMODEL) : parent;
}

int VYN_submodelHandler::iGetParent(int slot) const {
  if (!IsUsed(slot)) return VYN_OUT_OF_RANGE;
  return slots[slot].parent;
}

int VYN_submodelHandler::GetFirstSubmodel() const {
  int slot = iGetFirstSubmodel();
  return slot >= 0 ? (slot | VYN_MAIN_SUBMODEL) : slot;
}

int VYN_submodelHandler::iGetFirstSubmodel() const {
  if (!IsReady()) return VYN_OUT_OF_RANGE;
  for (int i = 0; i < slotCount; ++i) {
    if (slots[i].submodel != nullptr) return i;
  }
  return VYN_OUT_OF_RANGE;
}

int VYN_submodelHandler::GetNextSubmodel(int handle) const {
  int slot = iGetNextSubmodel(SlotOf(handle));
  return slot >= 0 ? (slot | VYN_MAIN_SUBMODEL) : slot;
}

int VYN_submodelHandler::iGetNextSubmodel(int slot) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (!IsUsed(slot)) return VYN_OUT_OF_RANGE;
  for (int i = slot + 1; i < slotCount; ++i) {
    if (slots[i].submodel != nullptr) return i;
  }
  return VYN_OUT_OF_RANGE;
}

int VYN_submodelHandler::GetNumberOfSubmodels() const {
  int n = 0;
  for (int i = 0; i < slotCount; ++i) {
    if (slots[i].submodel != nullptr) ++n;
  }
  return n;
}

int VYN_submodelHandler::FindSubmodel(const char* id) const {
  int slot = iFindSubmodel(id);
  return slot >= 0 ? (slot | VYN_MAIN_SUBMODEL) : slot;
}

int VYN_submodelHandler::iFindSubmodel(const char* id) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (id == nullptr) return VYN_OUT_OF_RANGE;
  for (int i = 0; i < slotCount; ++i) {
    if (slots[i].submodel == nullptr) continue;
    const char* own = slots[i].submodel->header.GetId();
    if (own != nullptr && std::strcmp(own, id) == 0) return i;
  }
  return VYN_OUT_OF_RANGE;
}

int VYN_submodelHandler::IsThisIdentifierInUse(const char* id) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  return iFindSubmodel(id) >= 0 ? 1 : 0;
}

int VYN_submodelHandler::IsIncluded(int slot, int ancestor) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (!IsUsed(slot) || !IsUsed(ancestor)) return VYN_OUT_OF_RANGE;
  return slot != ancestor && IsSameOrInside(slot, ancestor) ? 1 : 0;
}

bool VYN_submodelHandler::IsSameOrInside(int slot, int ancestor) const {
  // The walk is bounded by the table size, so a damaged table cannot loop.
  for (int steps = 0; IsUsed(slot) && steps <= slotCount; ++steps) {
    if (slot == ancestor) return true;
    slot = slots[slot].parent;
  }
  return false;
}

int VYN_submodelHandler::BranchOf(int slot, int parent) const {
  for (int steps = 0; IsUsed(slot) && steps <= slotCount; ++steps) {
    int up = slots[slot].parent;
    if (up == parent) return slot;
    slot = up;
  }
  return -1;
}

bool VYN_submodelHandler::NodeExists(int node) const {
  return network != nullptr && network->GetNode(node) != nullptr;
}

int VYN_submodelHandler::SlotOfNode(int node) const {
  if (network == nullptr) return -1;
  const VYN_node* n = network->GetNode(node);
  if (n == nullptr) return -1;
  int slot = SlotOf(n->Submodel());
  return IsUsed(slot) ? slot : -1;
}

int VYN_submodelHandler::GetNodeSubmodel(int node) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  int slot = SlotOfNode(node);
  return slot >= 0 ? slot : VYN_OUT_OF_RANGE;
}

void VYN_submodelHandler::DeepNodes(int slot, VYN_intArray& out) const {
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    int own = SlotOfNode(h);
    if (own >= 0 && IsSameOrInside(own, slot)) out.Add(h);
  }
}

int VYN_submodelHandler::GetIncludedSubmodels(int handle, VYN_intArray& out) const {
  int before = out.NumItems();
  return Appended(iGetIncludedSubmodels(SlotOf(handle), out), out, before, true);
}

int VYN_submodelHandler::iGetIncludedSubmodels(int slot, VYN_intArray& out) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (!IsUsed(slot)) return VYN_OUT_OF_RANGE;
  for (int i = 0; i < slotCount; ++i) {
    if (slots[i].submodel == nullptr || slots[i].parent != slot) continue;
    int res = out.Add(i);
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_submodelHandler::GetDeepIncludedSubmodels(int handle, VYN_intArray& out) const {
  int before = out.NumItems();
  return Appended(iGetDeepIncludedSubmodels(SlotOf(handle), out), out, before, true);
}

int VYN_submodelHandler::iGetDeepIncludedSubmodels(int slot, VYN_intArray& out) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (!IsUsed(slot)) return VYN_OUT_OF_RANGE;
  for (int i = 0; i < slotCount; ++i) {
    if (i == slot || !IsUsed(i) || !IsSameOrInside(i, slot)) continue;
    int res = out.Add(i);
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_submodelHandler::GetIncludedNodes(int handle, VYN_intArray& out) const {
  int before = out.NumItems();
  return Appended(iGetIncludedNodes(SlotOf(handle), out), out, before, false);
}

int VYN_submodelHandler::iGetIncludedNodes(int slot, VYN_intArray& out) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (!IsUsed(slot)) return VYN_OUT_OF_RANGE;
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    if (SlotOfNode(h) != slot) continue;
    int res = out.Add(h);
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_submodelHandler::GetDeepIncludedNodes(int handle, VYN_intArray& out) const {
  int before = out.NumItems();
  return Appended(iGetDeepIncludedNodes(SlotOf(handle), out), out, before, false);
}

int VYN_submodelHandler::iGetDeepIncludedNodes(int slot, VYN_intArray& out) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (!IsUsed(slot)) return VYN_OUT_OF_RANGE;
  VYN_intArray found;
  DeepNodes(slot, found);
  return AppendAll(found, out);
}

int VYN_submodelHandler::GetSubmodelsOfManyNodes(const VYN_intArray& nodes,
                                                 VYN_intArray& out) const {
  int before = out.NumItems();
  return Appended(iGetSubmodelsOfManyNodes(nodes, out), out, before, true);
}

int VYN_submodelHandler::iGetSubmodelsOfManyNodes(const VYN_intArray& nodes,
                                                  VYN_intArray& out) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  VYN_intArray found;
  for (int i = 0; i < nodes.NumItems(); ++i) {
    int slot = SlotOfNode(nodes.Subscript(i));
    if (slot < 0) return VYN_OUT_OF_RANGE;
    if (!found.IsInList(slot)) found.Add(slot);
  }
  return AppendAll(found, out);
}

int VYN_submodelHandler::GetSelectedSubmodels(VYN_intArray& out) const {
  int before = out.NumItems();
  return Appended(iGetSelectedSubmodels(out), out, before, true);
}

int VYN_submodelHandler::iGetSelectedSubmodels(VYN_intArray& out) const {
  if (!IsReady()) return VYN_NO_ERROR;
  for (int i = 0; i < slotCount; ++i) {
    const VYN_submodel* s = slots[i].submodel.get();
    if (s == nullptr || (s->screenInfo.flags & VYN_SCREEN_SELECTED) == 0) continue;
    int res = out.Add(i);
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_submodelHandler::PartialOrdering(VYN_intArray& out) const {
  out.Flush();
  if (!IsUsed(0)) return VYN_NO_ERROR;
  if (!IsReady()) return out.Add(VYN_MAIN_SUBMODEL);
  // Breadth first: out itself is the queue (as slots until the end).
  int res = out.Add(0);
  for (int next = 0; res == VYN_NO_ERROR && next < out.NumItems(); ++next) {
    int parent = out.Subscript(next);
    for (int i = 0; i < slotCount && res == VYN_NO_ERROR; ++i) {
      if (slots[i].submodel != nullptr && slots[i].parent == parent) res = out.Add(i);
    }
  }
  for (int i = 0; i < out.NumItems(); ++i) out.Subscript(i) |= VYN_MAIN_SUBMODEL;
  return res;
}

// Changes

int VYN_submodelHandler::CreateSubmodel(int parent, const char* id) {
  if (IsReady() && !IsUsed(SlotOf(parent))) return RefuseHandle(parent);
  int slot = iCreateSubmodel(SlotOf(parent), id);
  return slot >= 0 ? (slot | VYN_MAIN_SUBMODEL) : slot;
}

std::string VYN_submodelHandler::SubmodelRef(int slot) const {
  if (!IsUsed(slot)) return "handle " + std::to_string(slot | VYN_MAIN_SUBMODEL) + ", which names no submodel";
  const char* id = slots[slot].submodel->header.GetId();
  return std::string("submodel [") + (id != nullptr ? id : "") + "]";
}

int VYN_submodelHandler::RefuseSlot(int slot) const { return RefuseHandle(slot | VYN_MAIN_SUBMODEL); }

int VYN_submodelHandler::RefuseHandle(int handle) const {
  return VYN_Refuse(network, VYN_OUT_OF_RANGE, "There is no submodel with handle " + std::to_string(handle));
}

void VYN_submodelHandler::HeaderOwner::OnIdRefused(const VYN_header& header, const char* newId) {
  std::string subject = "A new submodel";
  for (int i = 0; i < handler->slotCount; ++i) {
    const VYN_submodel* submodel = handler->slots[i].submodel.get();
    if (submodel == nullptr || &submodel->header != &header) continue;
    const char* id = header.GetId() != nullptr ? header.GetId() : "";
    subject = std::string(i == 0 ? "Network [" : "Submodel [") + id + "]";
    break;
  }
  VYN_RefuseIdentifier(handler->network, VYN_ILLEGAL_IDENTIFIER, subject, newId, VYN_IDENTIFIER_RULE);
}

int VYN_submodelHandler::iCreateSubmodel(int parentSlot, const char* id) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (!IsUsed(parentSlot)) return RefuseSlot(parentSlot);
  if (id != nullptr && iFindSubmodel(id) >= 0) {
    return VYN_Refuse(network, VYN_OUT_OF_RANGE, std::string("There is already a submodel [") + id + "]");
  }
  int slot = FindEmptySlot();
  if (slot < 0) {
    slot = slotCount;
    int res = Grow();
    if (res != VYN_NO_ERROR) return res;
  }
  std::unique_ptr<VYN_submodel> made(new (std::nothrow) VYN_submodel());
  if (made == nullptr) return VYN_OUT_OF_MEMORY;
  char generated[32];
  if (id == nullptr) {
    int res = CreateUniqueSubmodelIdentifier(generated, sizeof generated, slot);
    if (res != VYN_NO_ERROR) return res;
    id = generated;
  }
  // The slot is taken only once the header has accepted the identifier.
  int res = made->header.SetId(id);
  if (res == VYN_ILLEGAL_IDENTIFIER) {
    return VYN_RefuseIdentifier(network, res, "A new submodel in " + SubmodelRef(parentSlot), id, VYN_IDENTIFIER_RULE);
  }
  if (res != VYN_NO_ERROR) return res;
  made->header.AssociateWithNode(&headerOwner);
  res = made->header.SetName(id);
  if (res != VYN_NO_ERROR) return res;
  made->screenInfo = defaultSubmodelAspect;
  slots[slot].submodel = std::move(made);
  slots[slot].parent = parentSlot;
  return slot;
}

int VYN_submodelHandler::DeleteSubmodel(int handle) {
  if (IsReady() && !IsUsed(SlotOf(handle))) return RefuseHandle(handle);
  return iDeleteSubmodel(SlotOf(handle));
}

int VYN_submodelHandler::iDeleteSubmodel(int slot) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (!IsUsed(slot)) return RefuseSlot(slot);
  if (slot == 0) return VYN_Refuse(network, VYN_OUT_OF_RANGE, "The main submodel cannot be deleted");
  int up = slots[slot].parent;
  for (int i = 0; i < slotCount; ++i) {
    if (slots[i].submodel != nullptr && slots[i].parent == slot) slots[i].parent = up;
  }
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    if (SlotOfNode(h) == slot) network->GetNode(h)->SetSubmodel(up | VYN_MAIN_SUBMODEL);
  }
  slots[slot].submodel.reset();
  slots[slot].parent = VYN_SUBMODEL_FREE_SLOT;
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_submodelHandler::MoveSubmodel(int handle, int parent) {
  if (IsReady() && !IsUsed(SlotOf(handle))) return RefuseHandle(handle);
  if (IsReady() && !IsUsed(SlotOf(parent))) return RefuseHandle(parent);
  return iMoveSubmodel(SlotOf(handle), SlotOf(parent));
}

int VYN_submodelHandler::iMoveSubmodel(int slot, int parentSlot) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (!IsUsed(slot)) return RefuseSlot(slot);
  if (!IsUsed(parentSlot)) return RefuseSlot(parentSlot);
  if (slot == 0) return VYN_Refuse(network, VYN_OUT_OF_RANGE, "The main submodel cannot be moved");
  // Also refuses the submodel itself as its parent.
  if (IsSameOrInside(parentSlot, slot)) {
    return VYN_Refuse(network, VYN_OUT_OF_RANGE,
                      "Moving " + SubmodelRef(slot) + " into " + SubmodelRef(parentSlot) +
                          " is refused: the target is that submodel or lies inside it");
  }
  slots[slot].parent = parentSlot;
  return VYN_NO_ERROR;
}

int VYN_submodelHandler::CreateUniqueSubmodelIdentifier(char* buffer, std::size_t size,
                                                        int n) const {
  if (buffer == nullptr) return VYN_OUT_OF_RANGE;
  long long number = n;
  std::string candidate = "Sub" + std::to_string(number);
  // At most one number per used slot is taken, so the search ends.
  while (IsReady() && iFindSubmodel(candidate.c_str()) >= 0) {
    candidate = "Sub" + std::to_string(++number);
  }
  if (candidate.size() + 1 > size) return VYN_OUT_OF_RANGE;
  std::memcpy(buffer, candidate.c_str(), candidate.size() + 1);
  return VYN_NO_ERROR;
}

// Arcs

const VYN_intArray& VYN_submodelHandler::Relatives(int node, bool children,
                                                   vyn_arcType type) const {
  const VYN_network& net = *network;
  return children ? net.GetChildren(node, type) : net.GetParents(node, type);
}

int VYN_submodelHandler::NodesOfNode(int node, VYN_intArray& out, vyn_arcType type,
                                     bool children, bool outside) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (!NodeExists(node)) return VYN_OUT_OF_RANGE;
  int own = SlotOfNode(node);
  const VYN_intArray& list = Relatives(node, children, type);
  VYN_intArray found;
  for (int i = 0; i < list.NumItems(); ++i) {
    int other = list.Subscript(i);
    int where = SlotOfNode(other);
    bool inside = where >= 0 && own >= 0 && IsSameOrInside(where, own);
    bool take = outside ? !inside : (where >= 0 && where == own);
    if (take) found.Add(other);
  }
  return AppendAll(found, out);
}

int VYN_submodelHandler::NodesOfSubmodel(int slot, VYN_intArray& out, vyn_arcType type,
                                         bool children, bool outside) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (!IsUsed(slot)) return VYN_OUT_OF_RANGE;
  if (slot == 0) return VYN_NO_ERROR;
  int up = slots[slot].parent;
  VYN_intArray found;
  if (!outside) {
    // Nodes directly in the parent with an arc (normal) to or from inside.
    for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
      if (SlotOfNode(h) != up) continue;
      const VYN_intArray& list = Relatives(h, !children, VYN_ARC_NORMAL);
      for (int i = 0; i < list.NumItems(); ++i) {
        int where = SlotOfNode(list.Subscript(i));
        if (where >= 0 && IsSameOrInside(where, slot)) {
          found.Add(h);
          break;
        }
      }
    }
    return AppendAll(found, out);
  }
  VYN_intArray inner;
  DeepNodes(slot, inner);
  for (int k = 0; k < inner.NumItems(); ++k) {
    const VYN_intArray& list = Relatives(inner.Subscript(k), children, type);
    for (int i = 0; i < list.NumItems(); ++i) {
      int other = list.Subscript(i);
      if (SlotOfNode(other) != up && !found.IsInList(other)) found.Add(other);
    }
  }
  return AppendAll(found, out);
}

int VYN_submodelHandler::SubmodelsOfNode(int node, VYN_intArray& out, vyn_arcType type,
                                         bool children) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (!NodeExists(node)) return VYN_OUT_OF_RANGE;
  int own = SlotOfNode(node);
  if (own < 0) return VYN_NO_ERROR;
  std::vector<char> marked(static_cast<std::size_t>(slotCount), 0);
  const VYN_intArray& list = Relatives(node, children, type);
  for (int i = 0; i < list.NumItems(); ++i) {
    int branch = BranchOf(SlotOfNode(list.Subscript(i)), own);
    if (branch >= 0) marked[static_cast<std::size_t>(branch)] = 1;
  }
  for (int i = 0; i < slotCount; ++i) {
    if (!marked[static_cast<std::size_t>(i)]) continue;
    int res = out.Add(i);
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_submodelHandler::SubmodelsOfSubmodel(int slot, VYN_intArray& out, vyn_arcType type,
                                             bool children) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (!IsUsed(slot)) return VYN_OUT_OF_RANGE;
  if (slot == 0) return VYN_NO_ERROR;
  int up = slots[slot].parent;
  vyn_arcType along = children ? type : VYN_ARC_NORMAL;
  std::vector<char> marked(static_cast<std::size_t>(slotCount), 0);
  VYN_intArray inner;
  DeepNodes(slot, inner);
  for (int k = 0; k < inner.NumItems(); ++k) {
    const VYN_intArray& list = Relatives(inner.Subscript(k), children, along);
    for (int i = 0; i < list.NumItems(); ++i) {
      int branch = BranchOf(SlotOfNode(list.Subscript(i)), up);
      if (branch >= 0 && branch != slot) marked[static_cast<std::size_t>(branch)] = 1;
    }
  }
  for (int i = 0; i < slotCount; ++i) {
    if (!marked[static_cast<std::size_t>(i)]) continue;
    int res = out.Add(i);
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_submodelHandler::GetChildNodes(int handle, VYN_intArray& out, vyn_arcType type) const {
  if (handle >= 0 && (handle & VYN_MAIN_SUBMODEL) != 0) {
    return GetChildNodesOfSubmodel(handle, out, type);
  }
  return GetChildNodesOfNode(handle, out, type);
}

int VYN_submodelHandler::GetParentNodes(int handle, VYN_intArray& out, vyn_arcType type) const {
  if (handle >= 0 && (handle & VYN_MAIN_SUBMODEL) != 0) {
    return GetParentNodesOfSubmodel(handle, out, type);
  }
  return GetParentNodesOfNode(handle, out, type);
}

int VYN_submodelHandler::GetOutsideChildNodes(int handle, VYN_intArray& out,
                                              vyn_arcType type) const {
  if (handle >= 0 && (handle & VYN_MAIN_SUBMODEL) != 0) {
    return GetOutsideChildNodesOfSubmodel(handle, out, type);
  }
  return GetOutsideChildNodesOfNode(handle, out, type);
}

int VYN_submodelHandler::GetOutsideParentNodes(int handle, VYN_intArray& out,
                                               vyn_arcType type) const {
  if (handle >= 0 && (handle & VYN_MAIN_SUBMODEL) != 0) {
    return GetOutsideParentNodesOfSubmodel(handle, out, type);
  }
  return GetOutsideParentNodesOfNode(handle, out, type);
}

int VYN_submodelHandler::GetChildSubmodels(int handle, VYN_intArray& out,
                                           vyn_arcType type) const {
  if (handle >= 0 && (handle & VYN_MAIN_SUBMODEL) != 0) {
    return GetChildSubmodelsOfSubmodel(handle, out, type);
  }
  return GetChildSubmodelsOfNode(handle, out, type);
}

int VYN_submodelHandler::GetParentSubmodels(int handle, VYN_intArray& out,
                                            vyn_arcType type) const {
  if (handle >= 0 && (handle & VYN_MAIN_SUBMODEL) != 0) {
    return GetParentSubmodelsOfSubmodel(handle, out, type);
  }
  return GetParentSubmodelsOfNode(handle, out, type);
}

int VYN_submodelHandler::GetChildNodesOfNode(int node, VYN_intArray& out,
                                             vyn_arcType type) const {
  int before = out.NumItems();
  return Appended(iGetChildNodesOfNode(node, out, type), out, before, false);
}
int VYN_submodelHandler::iGetChildNodesOfNode(int node, VYN_intArray& out,
                                              vyn_arcType type) const {
  return NodesOfNode(node, out, type, true, false);
}
int VYN_submodelHandler::GetChildNodesOfSubmodel(int handle, VYN_intArray& out,
                                                 vyn_arcType type) const {
  int before = out.NumItems();
  return Appended(iGetChildNodesOfSubmodel(SlotOf(handle), out, type), out, before, false);
}
int VYN_submodelHandler::iGetChildNodesOfSubmodel(int slot, VYN_intArray& out,
                                                  vyn_arcType type) const {
  return NodesOfSubmodel(slot, out, type, true, false);
}

int VYN_submodelHandler::GetParentNodesOfNode(int node, VYN_intArray& out,
                                              vyn_arcType type) const {
  int before = out.NumItems();
  return Appended(iGetParentNodesOfNode(node, out, type), out, before, false);
}
int VYN_submodelHandler::iGetParentNodesOfNode(int node, VYN_intArray& out,
                                               vyn_arcType type) const {
  return NodesOfNode(node, out, type, false, false);
}
int VYN_submodelHandler::GetParentNodesOfSubmodel(int handle, VYN_intArray& out,
                                                  vyn_arcType type) const {
  int before = out.NumItems();
  return Appended(iGetParentNodesOfSubmodel(SlotOf(handle), out, type), out, before, false);
}
int VYN_submodelHandler::iGetParentNodesOfSubmodel(int slot, VYN_intArray& out,
                                                   vyn_arcType type) const {
  return NodesOfSubmodel(slot, out, type, false, false);
}

int VYN_submodelHandler::GetOutsideChildNodesOfNode(int node, VYN_intArray& out,
                                                    vyn_arcType type) const {
  int before = out.NumItems();
  return Appended(iGetOutsideChildNodesOfNode(node, out, type), out, before, false);
}
int VYN_submodelHandler::iGetOutsideChildNodesOfNode(int node, VYN_intArray& out,
                                                     vyn_arcType type) const {
  return NodesOfNode(node, out, type, true, true);
}
int VYN_submodelHandler::GetOutsideChildNodesOfSubmodel(int handle, VYN_intArray& out,
                                                        vyn_arcType type) const {
  int before = out.NumItems();
  return Appended(iGetOutsideChildNodesOfSubmodel(SlotOf(handle), out, type), out, before,
                  false);
}
int VYN_submodelHandler::iGetOutsideChildNodesOfSubmodel(int slot, VYN_intArray& out,
                                                         vyn_arcType type) const {
  return NodesOfSubmodel(slot, out, type, true, true);
}

int VYN_submodelHandler::GetOutsideParentNodesOfNode(int node, VYN_intArray& out,
                                                     vyn_arcType type) const {
  int before = out.NumItems();
  return Appended(iGetOutsideParentNodesOfNode(node, out, type), out, before, false);
}
int VYN_submodelHandler::iGetOutsideParentNodesOfNode(int node, VYN_intArray& out,
                                                      vyn_arcType type) const {
  return NodesOfNode(node, out, type, false, true);
}
int VYN_submodelHandler::GetOutsideParentNodesOfSubmodel(int handle, VYN_intArray& out,
                                                         vyn_arcType type) const {
  int before = out.NumItems();
  return Appended(iGetOutsideParentNodesOfSubmodel(SlotOf(handle), out, type), out, before,
                  false);
}
int VYN_submodelHandler::iGetOutsideParentNodesOfSubmodel(int slot, VYN_intArray& out,
                                                          vyn_arcType type) const {
  return NodesOfSubmodel(slot, out, type, false, true);
}

int VYN_submodelHandler::GetChildSubmodelsOfNode(int node, VYN_intArray& out,
                                                 vyn_arcType type) const {
  int before = out.NumItems();
  return Appended(iGetChildSubmodelsOfNode(node, out, type), out, before, true);
}
int VYN_submodelHandler::iGetChildSubmodelsOfNode(int node, VYN_intArray& out,
                                                  vyn_arcType type) const {
  return SubmodelsOfNode(node, out, type, true);
}
int VYN_submodelHandler::GetChildSubmodelsOfSubmodel(int handle, VYN_intArray& out,
                                                     vyn_arcType type) const {
  int before = out.NumItems();
  return Appended(iGetChildSubmodelsOfSubmodel(SlotOf(handle), out, type), out, before, true);
}
int VYN_submodelHandler::iGetChildSubmodelsOfSubmodel(int slot, VYN_intArray& out,
                                                      vyn_arcType type) const {
  return SubmodelsOfSubmodel(slot, out, type, true);
}

int VYN_submodelHandler::GetParentSubmodelsOfNode(int node, VYN_intArray& out,
                                                  vyn_arcType type) const {
  int before = out.NumItems();
  return Appended(iGetParentSubmodelsOfNode(node, out, type), out, before, true);
}
int VYN_submodelHandler::iGetParentSubmodelsOfNode(int node, VYN_intArray& out,
                                                   vyn_arcType type) const {
  return SubmodelsOfNode(node, out, type, false);
}
int VYN_submodelHandler::GetParentSubmodelsOfSubmodel(int handle, VYN_intArray& out,
                                                      vyn_arcType type) const {
  int before = out.NumItems();
  return Appended(iGetParentSubmodelsOfSubmodel(SlotOf(handle), out, type), out, before, true);
}
int VYN_submodelHandler::iGetParentSubmodelsOfSubmodel(int slot, VYN_intArray& out,
                                                       vyn_arcType type) const {
  return SubmodelsOfSubmodel(slot, out, type, false);
}

int VYN_submodelHandler::IdentifyArcs(int a, int b, vyn_arcType type, VYN_intArray& from,
                                      VYN_intArray& to) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  VYN_intArray groups[2];
  const int ends[2] = {a, b};
  for (int g = 0; g < 2; ++g) {
    int h = ends[g];
    if (h >= 0 && (h & VYN_MAIN_SUBMODEL) != 0) {
      if (!IsUsed(SlotOf(h))) return VYN_OUT_OF_RANGE;
      DeepNodes(SlotOf(h), groups[g]);
    } else {
      if (!NodeExists(h)) return VYN_OUT_OF_RANGE;
      groups[g].Add(h);
    }
  }
  int count = 0;
  for (int g = 0; g < 2; ++g) {
    const VYN_intArray& source = groups[g];
    const VYN_intArray& target = groups[1 - g];
    for (int k = 0; k < source.NumItems(); ++k) {
      int x = source.Subscript(k);
      const VYN_intArray& list = Relatives(x, true, type);
      for (int i = 0; i < list.NumItems(); ++i) {
        int y = list.Subscript(i);
        if (!target.IsInList(y)) continue;
        int res = from.Add(x);
        if (res == VYN_NO_ERROR) res = to.Add(y);
        if (res != VYN_NO_ERROR) return res;
        ++count;
      }
    }
  }
  return count;
}
