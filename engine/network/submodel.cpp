/*
 * Keeps a network's submodels in a table of slots, each holding a submodel, an identifier hook,
 * its parent's slot and the sorted slots of its children. Slot 0 is the main submodel, the root of
 * the tree. Public methods take handles, which are slots with VYN_MAIN_SUBMODEL set. They strip
 * that bit, call an i-prefixed twin that works on slots, and set the bit again on submodels they
 * return. An identifier index maps identifiers to slots and is kept current by the hooks as
 * headers change their identifiers. Copying and remaking build a whole table aside and take it
 * over only on success, so running out of memory leaves the handler as it was. Queries about nodes
 * and arcs combine the network's node lists and arcs with the submodel each node records.
 */
#include "network/submodel.h"

#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/node.h"
#include "network/refusal.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <utility>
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
// Border thickness is the only difference between the two default aspects: SetDefaultAppearance
// passes 3 for submodels and 1 for nodes to SetAppearance.
constexpr int kSubmodelBorder = 3;
constexpr int kNodeBorder = 1;
constexpr int kDefaultBorderColor = 12255232;  // BB0000
constexpr int kDefaultBackground = 16777215;   // FFFFFF

// Clears the handle bit. A slot passed without the bit comes back unchanged, and a negative handle
// stays negative, so the IsUsed checks that follow reject it.
int SlotOf(int handle) { return handle & ~VYN_MAIN_SUBMODEL; }

// The result of a public listing form: the twin's negative code, or the
// number of items the twin appended, whose slots become handles when they
// name submodels.
int Appended(int res, VYN_intArray& out, int before, bool submodels) {
  if (res < 0) return res;
  if (submodels) {
    // Only items from `before` on are marked, so entries the caller already had in `out` keep
    // their values.
    for (int i = before; i < out.NumItems(); ++i) out.Subscript(i) |= VYN_MAIN_SUBMODEL;
  }
  // For example, if `out` held 3 items and the twin added 2, the answer is 2.
  return out.NumItems() - before;
}

int AppendAll(const VYN_intArray& items, VYN_intArray& out) {
  // Stops at the first failed Add; items appended up to that point stay in `out`.
  for (int i = 0; i < items.NumItems(); ++i) {
    int res = out.Add(items.Subscript(i));
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

// Sets size, colours, font, border and flags but never center_X or center_Y, so a rectangle passed
// through here keeps its centre.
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
  // operator= answers with a code that a constructor cannot pass on. On any failure this submodel
  // keeps its fresh state, and a source that is not ready gives an empty submodel.
  if (source.IsReady()) operator=(source);
  SetFlag(VYN_OBJECT_READY);
}

int VYN_submodel::operator=(const VYN_submodel& source) {
  // Returns a status code rather than a reference, so callers must check it like any other engine
  // call.
  return VYN_AnswerOutOfMemory(nullptr, "copy a submodel", -1, [&] {
    if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
    if (&source == this) return VYN_NO_ERROR;
    // The text boxes are copied aside first and the header assignment changes
    // nothing when it fails, so a failure leaves this submodel as it was.
    VYN_textBoxList boxes;
    int res = (boxes = source.textBoxes);
    if (res == VYN_NO_ERROR) res = (header = source.header);
    if (res != VYN_NO_ERROR) return res;
    textBoxes.Swap(boxes);
    // The plain members are copied only after both copies that can fail have succeeded.
    screenInfo = source.screenInfo;
    window = source.window;
    backgroundColor = source.backgroundColor;
    return VYN_NO_ERROR;
  });
}

VYN_submodel::~VYN_submodel() = default;

// Only the screen info and background are taken; header, text boxes and window stay as they are.
int VYN_submodel::CopyAppearance(const VYN_submodel& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  screenInfo = source.screenInfo;
  backgroundColor = source.backgroundColor;
  return VYN_NO_ERROR;
}

// Life cycle

VYN_submodelHandler::VYN_submodelHandler()
    : slotCount(0), network(nullptr), growStep(10), usedCount(0), freeHint(0) {
  // Starts with a table of one slot that holds the main submodel. Running out of memory empties
  // the table, so slotCount is 0 and the handler cannot become ready.
  try {
    slots.resize(1);
    slotCount = 1;
    CreateMainSubmodel();
  } catch (const std::bad_alloc&) {
    slots.clear();
    slotCount = 0;
  }
  // The network is still null here, so the handler stays not ready until SetNetwork, ReCreate or
  // ReCreateFlushed gives it one.
  CheckReadiness(0);
}

// The qualified call runs this class's CleanUp without virtual dispatch.
VYN_submodelHandler::~VYN_submodelHandler() { VYN_submodelHandler::CleanUp(0); }

int VYN_submodelHandler::operator=(const VYN_submodelHandler& source) {
  return VYN_AnswerOutOfMemory(network, "copy the submodels of the network", -1, [&] {
    if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
    if (&source == this) return VYN_NO_ERROR;
    // Built aside first, so that running out of memory changes nothing.
    std::vector<Slot> table;
    try {
      // The copy gets the source's slot count. Free slots of the source stay free, at the same
      // indexes, so copied parent and child slots still line up.
      table.resize(static_cast<std::size_t>(source.slotCount));
      for (int i = 0; i < source.slotCount; ++i) {
        const Slot& from = source.slots[static_cast<std::size_t>(i)];
        if (from.submodel == nullptr) continue;
        Slot& to = table[static_cast<std::size_t>(i)];
        // new may throw bad_alloc, which the catch below turns into VYN_OUT_OF_MEMORY before
        // anything of this handler has changed.
        to.submodel.reset(new VYN_submodel());
        const int res = (*to.submodel = *from.submodel);
        if (res != VYN_NO_ERROR) return res;
        to.parent = from.parent;
        to.children = from.children;
        // Each new hook is bound to this handler and to the slot index it sits at.
        to.hook.reset(new IdHook(this, i));
      }
    } catch (const std::bad_alloc&) {
      return VYN_OUT_OF_MEMORY;
    }
    // Old slots are released only now that the whole copy exists.
    CleanUp(1);
    slots = std::move(table);
    slotCount = source.slotCount;
    growStep = source.growStep;
    defaultNodeAspect = source.defaultNodeAspect;
    defaultSubmodelAspect = source.defaultSubmodelAspect;
    usedCount = source.usedCount;
    // The free-slot search starts again from 0, so any free slot in the copied table can be found.
    freeHint = 0;
    for (Slot& slot : slots) {
      // From here on, identifier changes of the copied headers reach this handler's hooks rather
      // than the source's.
      if (slot.submodel != nullptr) slot.submodel->header.AssociateWithNode(slot.hook.get());
    }
    // The index is rebuilt from the copied identifiers, because CleanUp restarted it.
    RebuildIdIndex();
    CheckReadiness(0);
    return VYN_NO_ERROR;
  });
}

int VYN_submodelHandler::ReCreate(VYN_network* net) {
  // A fresh table of one slot holding only a main submodel, with a growth step of 10.
  return VYN_AnswerOutOfMemory(net, "make the submodels of the network", -1, [&] { return Remake(net, 1, 10); });
}

int VYN_submodelHandler::ReCreateFlushed(VYN_network* net, const VYN_submodelHandler& model) {
  return VYN_AnswerOutOfMemory(net, "make the submodels of the network", -1, [&] {
    // Takes only the model's slot count (at least 1) and growth step; none of its submodels.
    return Remake(net, model.slotCount > 1 ? model.slotCount : 1, model.growStep);
  });
}

int VYN_submodelHandler::Remake(VYN_network* net, int size, int step) {
  // Built aside and taken over whole, so that running out of memory changes
  // nothing.
  VYN_submodelHandler made;
  // That main submodel is discarded so the table can be sized as asked and the main submodel made
  // again for `net`.
  made.ReleaseAll();
  try {
    made.slots.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return VYN_OUT_OF_MEMORY;
  }
  // slotCount must be at least 1 before CreateMainSubmodel, which refuses an empty table.
  made.slotCount = size;
  made.growStep = step;
  made.network = net;
  const int res = made.CreateMainSubmodel();
  if (res != VYN_NO_ERROR) return res;
  // The old content goes into `made` and is destroyed when it goes out of scope.
  Swap(made);
  // Swap leaves each handler's network pointer in place, so the network is set here.
  network = net;
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

void VYN_submodelHandler::Swap(VYN_submodelHandler& other) noexcept {
  // Neither the network nor the readiness flag is exchanged; readiness is recomputed for both
  // sides below.
  std::swap(slotCount, other.slotCount);
  slots.swap(other.slots);
  std::swap(growStep, other.growStep);
  std::swap(defaultNodeAspect, other.defaultNodeAspect);
  std::swap(defaultSubmodelAspect, other.defaultSubmodelAspect);
  std::swap(usedCount, other.usedCount);
  std::swap(freeHint, other.freeHint);
  std::swap(idIndex, other.idIndex);
  // Hooks point back at their handler, so each one must follow its slot to the handler that now
  // owns it.
  for (Slot& slot : slots) {
    if (slot.hook != nullptr) slot.hook->MoveTo(this);
  }
  for (Slot& slot : other.slots) {
    if (slot.hook != nullptr) slot.hook->MoveTo(&other);
  }
  CheckReadiness(0);
  other.CheckReadiness(0);
}

void VYN_submodelHandler::SetNetwork(VYN_network* net) {
  network = net;
  CheckReadiness(0);
}

int VYN_submodelHandler::Flush() {
  return VYN_AnswerOutOfMemory(network, "empty the submodels of the network", -1, [&] {
    // Keeps the table size and growth step but drops every submodel; a fresh main submodel takes
    // slot 0.
    return Remake(network, slotCount > 1 ? slotCount : 1, growStep);
  });
}

// Keeps the table's size and slotCount; every slot becomes free and the identifier index starts
// empty.
void VYN_submodelHandler::ReleaseAll() {
  for (Slot& slot : slots) {
    slot.submodel.reset();
    slot.hook.reset();
    slot.parent = VYN_SUBMODEL_FREE_SLOT;
    slot.children.clear();
  }
  usedCount = 0;
  freeHint = 0;
  idIndex.Restart();
}

void VYN_submodelHandler::CleanUp(int) {
  ReleaseAll();
  // Swapping with an empty vector also frees the table's memory, which clear would keep.
  std::vector<Slot>().swap(slots);
  slotCount = 0;
  network = nullptr;
  growStep = 10;
  ClearFlag(VYN_OBJECT_READY);
}

void VYN_submodelHandler::CheckReadiness(int) {
  // Ready only with at least one slot and a network.
  SetFlagTo(VYN_OBJECT_READY, slotCount > 0 && network != nullptr);
}

void VYN_submodelHandler::Initialize() { CleanUp(0); }

// Builds the main submodel into slot 0, replacing any one already there. It gives it the first
// free identifier of the form Sub<n> as both identifier and name, then the default appearance.
int VYN_submodelHandler::CreateMainSubmodel() {
  if (slotCount < 1) return VYN_OBJECT_NOT_READY;
  std::unique_ptr<VYN_submodel> made(new (std::nothrow) VYN_submodel());
  std::unique_ptr<IdHook> hook(new (std::nothrow) IdHook(this, 0));
  // Both objects are obtained before slot 0 is touched, so a lack of memory leaves the old main
  // submodel in place.
  if (made == nullptr || hook == nullptr) return VYN_OUT_OF_MEMORY;
  if (IsUsed(0)) Release(0);
  Slot& main = slots[0];
  main.submodel = std::move(made);
  main.hook = std::move(hook);
  main.parent = VYN_SUBMODEL_NO_PARENT;
  ++usedCount;
  // Slot 0 is now used. A hint of 0 would point at it, so it moves to 1; a hint already past 0
  // stays.
  if (freeHint == 0) freeHint = 1;
  // The hook is attached before SetId below, so the identifier set on the header can reach this
  // handler's index.
  main.submodel->header.AssociateWithNode(main.hook.get());
  char id[32];
  // The search starts at 0: Sub0, or the first higher number that no submodel uses.
  int res = CreateUniqueSubmodelIdentifier(id, sizeof id, 0);
  if (res != VYN_NO_ERROR) return res;
  VYN_header& header = main.submodel->header;
  res = header.SetId(id);
  if (res != VYN_NO_ERROR) return res;
  res = header.SetName(id);
  if (res != VYN_NO_ERROR) return res;
  SetDefaultAppearance();
  return VYN_NO_ERROR;
}

int VYN_submodelHandler::FillMainSubmodelDefaultValues() {
  // Unlike CreateMainSubmodel, this keeps the main submodel's identifier and name and resets only
  // the appearance.
  if (slotCount < 1) return VYN_OBJECT_NOT_READY;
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
  // After ReleaseAll slot 0 can be empty; then only the default aspects are reset.
  VYN_submodel* main = slots[0].submodel.get();
  if (main == nullptr) return;
  // The main submodel keeps its centre.
  SetAppearance(main->screenInfo, kSubmodelBorder);
  main->backgroundColor = kDefaultBackground;
}

int VYN_submodelHandler::Grow() {
  // At the limit nothing grows. PlaceSubmodel turns this code into a message that names the limit.
  if (slotCount >= kMaxSlots) return VYN_OUT_OF_RANGE;
  // Summed in 64 bits so that a large step cannot overflow. A step that is not positive counts as
  // 10. For example, 15 slots with step 10 give 25; near the limit the count is held to kMaxSlots.
  long long wanted = static_cast<long long>(slotCount) + (growStep > 0 ? growStep : 10);
  int newCount = wanted > kMaxSlots ? kMaxSlots : static_cast<int>(wanted);
  // The count grows by the step; the vector's capacity grows geometrically,
  // so that filling the table one slot at a time stays linear.
  try {
    slots.resize(static_cast<std::size_t>(newCount));
  } catch (const std::bad_alloc&) {
    return VYN_OUT_OF_MEMORY;
  }
  slotCount = newCount;
  return VYN_NO_ERROR;
}

int VYN_submodelHandler::FindEmptySlot() const {
  // Every slot below freeHint is used. Release lowers the hint to any slot it frees, and
  // PlaceSubmodel moves it past a slot only when it took that very slot, so the scan can start at
  // the hint.
  for (int i = freeHint; i < slotCount; ++i) {
    if (slots[static_cast<std::size_t>(i)].submodel == nullptr) {
      freeHint = i;
      return i;
    }
  }
  // Nothing free: the hint points at the end, so after Grow the search starts with the first new
  // slot. For example, with slots 0 to 4 all used, the hint becomes 5 and the grown table is
  // searched from slot 5.
  freeHint = slotCount;
  return VYN_OUT_OF_RANGE;
}

// Identifier index

int VYN_submodelHandler::IdHook::OnIdChanging(const char* oldId, const char* newId) {
  // 1 accepts the change and 0 refuses it. A null new identifier is refused without touching the
  // index.
  if (newId == nullptr) return 0;
  // Setting the same identifier again is accepted and leaves the index as it is.
  if (oldId != nullptr && std::strcmp(oldId, newId) == 0) return 1;
  // Two submodels with one identifier could not be told apart, and no file
  // could hold them: the rule of CreateSubmodel holds for every identifier
  // set on a header (node identifiers are not compared).
  const int holder = handler->FindOtherSubmodel(newId, slot);
  if (holder >= 0) {
    ErrorH.LogError(VYN_DUPLICATED_IDENTIFIER);
    // The header answers the refusal with VYN_ILLEGAL_IDENTIFIER.
    VYN_RefuseIdentifier(handler->network, VYN_ILLEGAL_IDENTIFIER, handler->SubjectOf(slot, oldId), newId,
                         handler->SubmodelRef(holder) + " has it");
    return 0;
  }
  // The index moves from the old identifier to the new one only after the change is accepted.
  handler->UnindexSlot(oldId, slot);
  handler->IndexSlot(newId, slot);
  return 1;
}

void VYN_submodelHandler::IdHook::OnIdRefused(const VYN_header& header, const char* newId) {
  // Called when the header's own rules refuse the identifier; the refusal is logged with the rule
  // text.
  VYN_RefuseIdentifier(handler->network, VYN_ILLEGAL_IDENTIFIER, handler->SubjectOf(slot, header.GetId()), newId,
                       VYN_IDENTIFIER_RULE);
}

std::string VYN_submodelHandler::SubjectOf(int slot, const char* id) const {
  // The main submodel is reported as the network. For example, slot 0 with identifier Sub0 gives
  // "Network [Sub0]" and slot 3 gives "Submodel [...]".
  return std::string(slot == 0 ? "Network [" : "Submodel [") + (id != nullptr ? id : "") + "]";
}

void VYN_submodelHandler::IndexSlot(const char* id, int slot) {
  // Headers without an identifier are not indexed.
  if (id == nullptr) return;
  // When memory runs out look-ups scan the table until it is rebuilt.
  idIndex.Add(id, slot);
}

void VYN_submodelHandler::UnindexSlot(const char* id, int slot) {
  if (id == nullptr) return;
  idIndex.Remove(id, slot);
}

void VYN_submodelHandler::RebuildIdIndex() {
  idIndex.Restart();
  // Stops as soon as the index is no longer complete; FindOtherSubmodel then falls back to
  // scanning the table.
  for (int i = 0; i < slotCount && idIndex.IsComplete(); ++i) {
    if (IsUsed(i)) IndexSlot(slots[static_cast<std::size_t>(i)].submodel->header.GetId(), i);
  }
}

// Replaces any previous hook of the slot. On false the submodel is left without a hook, and
// PlaceSubmodel empties the slot again.
bool VYN_submodelHandler::Hook(int slot) {
  Slot& s = slots[static_cast<std::size_t>(slot)];
  s.hook.reset(new (std::nothrow) IdHook(this, slot));
  if (s.hook == nullptr) return false;
  s.submodel->header.AssociateWithNode(s.hook.get());
  IndexSlot(s.submodel->header.GetId(), slot);
  return true;
}

void VYN_submodelHandler::Release(int slot) {
  Slot& s = slots[static_cast<std::size_t>(slot)];
  // The slot must be used, since its header is read. It is unindexed before the submodel goes, and
  // its children list is left as it is, so DeleteSubmodel empties that list first.
  UnindexSlot(s.submodel->header.GetId(), slot);
  s.submodel.reset();
  s.hook.reset();
  s.parent = VYN_SUBMODEL_FREE_SLOT;
  --usedCount;
  // A lower freed slot becomes the new hint, keeping every slot below the hint used.
  if (slot < freeHint) freeHint = slot;
}

bool VYN_submodelHandler::MakeRoom(std::vector<int>& children) {
  // Room is reserved before any change, so the InsertChild that follows does not need new memory.
  // For example, a full list of 4 is given room for 8.
  if (children.size() < children.capacity()) return true;
  // Doubling, so that a long list of children is built in linear time.
  try {
    children.reserve(children.size() < 4 ? 4 : 2 * children.size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void VYN_submodelHandler::InsertChild(std::vector<int>& children, int slot) {
  // Keeps the list sorted by slot; callers insert a slot that is not yet in the list.
  children.insert(std::lower_bound(children.begin(), children.end(), slot), slot);
}

void VYN_submodelHandler::EraseChild(std::vector<int>& children, int slot) {
  // A slot not in the list is ignored.
  auto at = std::lower_bound(children.begin(), children.end(), slot);
  if (at != children.end() && *at == slot) children.erase(at);
}

// The tree

VYN_submodel* VYN_submodelHandler::GetSubmodel(int handle) const {
  // Null unless the handle's slot is in use.
  return iGetSubmodel(SlotOf(handle));
}

VYN_submodel* VYN_submodelHandler::iGetSubmodel(int slot) const {
  return IsUsed(slot) ? slots[static_cast<std::size_t>(slot)].submodel.get() : nullptr;
}

int VYN_submodelHandler::GetParent(int handle) const {
  int parent = iGetParent(SlotOf(handle));
  // A slot of 0 or more becomes a handle; any other answer, such as a code, passes unchanged.
  return parent >= 0 ? (parent | VYN_MAIN_SUBMODEL) : parent;
}

int VYN_submodelHandler::iGetParent(int slot) const {
  if (!IsUsed(slot)) return VYN_OUT_OF_RANGE;
  return slots[static_cast<std::size_t>(slot)].parent;
}

int VYN_submodelHandler::GetFirstSubmodel() const {
  int slot = iGetFirstSubmodel();
  return slot >= 0 ? (slot | VYN_MAIN_SUBMODEL) : slot;
}

int VYN_submodelHandler::iGetFirstSubmodel() const {
  // Normally slot 0, the main submodel, whenever it exists.
  if (!IsReady()) return VYN_OUT_OF_RANGE;
  for (int i = 0; i < slotCount; ++i) {
    if (IsUsed(i)) return i;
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
  // Slot order, not tree order: children can come before their parents.
  for (int i = slot + 1; i < slotCount; ++i) {
    if (IsUsed(i)) return i;
  }
  return VYN_OUT_OF_RANGE;
}

// Counts used slots, kept by CreateMainSubmodel, PlaceSubmodel and Release.
int VYN_submodelHandler::GetNumberOfSubmodels() const { return usedCount; }

int VYN_submodelHandler::FindSubmodel(const char* id) const {
  int slot = iFindSubmodel(id);
  return slot >= 0 ? (slot | VYN_MAIN_SUBMODEL) : slot;
}

int VYN_submodelHandler::iFindSubmodel(const char* id) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  return FindOtherSubmodel(id, -1);
}

int VYN_submodelHandler::FindOtherSubmodel(const char* id, int except) const {
  // `except` lets a hook look for a clash while ignoring its own slot; -1 excludes none.
  if (id == nullptr) return VYN_OUT_OF_RANGE;
  auto matches = [this, id, except](int i) {
    if (i == except || !IsUsed(i)) return false;
    const char* own = slots[static_cast<std::size_t>(i)].submodel->header.GetId();
    return own != nullptr && std::strcmp(own, id) == 0;
  };
  int found = VYN_OUT_OF_RANGE;
  if (idIndex.IsComplete()) {
    // Slots of one hash value may hold other identifiers, so each is compared by string. The
    // lowest matching slot is kept, giving the same answer as the scan below.
    idIndex.ForEach(VYN_idIndex::Hash(id), [&](int i) {
      if ((found < 0 || i < found) && matches(i)) found = i;
    });
    return found;
  }
  // Without a complete index: the first match in slot order.
  for (int i = 0; i < slotCount && found < 0; ++i) {
    if (matches(i)) found = i;
  }
  return found;
}

int VYN_submodelHandler::IsThisIdentifierInUse(const char* id) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  // 1 when some submodel has this identifier, else 0.
  return iFindSubmodel(id) >= 0 ? 1 : 0;
}

int VYN_submodelHandler::IsIncluded(int slot, int ancestor) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (!IsUsed(slot) || !IsUsed(ancestor)) return VYN_OUT_OF_RANGE;
  // 1 only when `ancestor` strictly contains `slot`; a submodel does not include itself.
  return slot != ancestor && IsSameOrInside(slot, ancestor) ? 1 : 0;
}

bool VYN_submodelHandler::IsSameOrInside(int slot, int ancestor) const {
  // The walk is bounded by the table size, so a damaged table cannot loop.
  for (int steps = 0; IsUsed(slot) && steps <= slotCount; ++steps) {
    if (slot == ancestor) return true;
    slot = slots[static_cast<std::size_t>(slot)].parent;
  }
  return false;
}

// Whether `slot` is `ancestor` or lies in its tree. It walks up from `slot` and breadth-first down
// from `ancestor` in step, one parent and one list of children per round, and stops at whichever
// finds the answer first. For example, a slot two levels under an ancestor with a thousand
// descendants is found by the upward walk in two rounds.
bool VYN_submodelHandler::IsSameOrInsideEitherWay(int slot, int ancestor) const {
  if (slot == ancestor) return IsUsed(slot);
  if (!IsUsed(slot) || !IsUsed(ancestor)) return false;
  // A submodel without children holds nothing: the common case of a file
  // that nests each new submodel at once.
  if (slots[static_cast<std::size_t>(ancestor)].children.empty()) return false;
  std::vector<int> below(1, ancestor);
  std::size_t next = 0;
  int up = slot;
  for (int steps = 0; steps <= slotCount; ++steps) {
    up = slots[static_cast<std::size_t>(up)].parent;
    if (up == ancestor) return true;
    if (!IsUsed(up)) return false;  // above the main submodel
    if (next == below.size()) return false;  // the whole tree of ancestor seen
    for (int child : slots[static_cast<std::size_t>(below[next++])].children) {
      if (child == slot) return true;
      below.push_back(child);
    }
  }
  return false;
}

std::vector<char> VYN_submodelHandler::MarkTree(int slot) const {
  // One mark per slot; for an unused slot every mark stays 0.
  std::vector<char> marks(static_cast<std::size_t>(slotCount), 0);
  if (!IsUsed(slot)) return marks;
  std::vector<int> pending(1, slot);
  marks[static_cast<std::size_t>(slot)] = 1;
  // Depth-first with an explicit stack; the marks stop a slot from being visited twice.
  while (!pending.empty()) {
    const int s = pending.back();
    pending.pop_back();
    for (int child : slots[static_cast<std::size_t>(s)].children) {
      if (marks[static_cast<std::size_t>(child)] != 0) continue;
      marks[static_cast<std::size_t>(child)] = 1;
      pending.push_back(child);
    }
  }
  return marks;
}

// The child of `parent` whose tree holds `slot`, or `slot` itself when it is such a child. For
// example, with 5 inside 3 and 3 inside 1, BranchOf(5, 1) is 3. The answer is -1 when `slot` does
// not lie below `parent`, including when it is `parent`.
int VYN_submodelHandler::BranchOf(int slot, int parent) const {
  for (int steps = 0; IsUsed(slot) && steps <= slotCount; ++steps) {
    int up = slots[static_cast<std::size_t>(slot)].parent;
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
  // The node's recorded submodel counts only while its slot is in use; otherwise the node belongs
  // to no submodel.
  int slot = SlotOf(n->Submodel());
  return IsUsed(slot) ? slot : -1;
}

int VYN_submodelHandler::GetNodeSubmodel(int node) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  int slot = SlotOfNode(node);
  // Answers the slot without the handle bit.
  return slot >= 0 ? slot : VYN_OUT_OF_RANGE;
}

void VYN_submodelHandler::DeepNodes(int slot, VYN_intArray& out) const {
  // One pass over all nodes against the marks of the tree, instead of one pass per submodel.
  const std::vector<char> inside = MarkTree(slot);
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    int own = SlotOfNode(h);
    if (own >= 0 && inside[static_cast<std::size_t>(own)] != 0) out.Add(h);
  }
}

int VYN_submodelHandler::GetIncludedSubmodels(int handle, VYN_intArray& out) const {
  int before = out.NumItems();
  // The handle is stripped to a slot, and the twin's new slots become handles.
  return Appended(iGetIncludedSubmodels(SlotOf(handle), out), out, before, true);
}

int VYN_submodelHandler::iGetIncludedSubmodels(int slot, VYN_intArray& out) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (!IsUsed(slot)) return VYN_OUT_OF_RANGE;
  // Direct children only, in slot order.
  for (int child : slots[static_cast<std::size_t>(slot)].children) {
    int res = out.Add(child);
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
  const std::vector<char> inside = MarkTree(slot);
  // All descendants in slot order, without the submodel itself.
  for (int i = 0; i < slotCount; ++i) {
    if (i == slot || inside[static_cast<std::size_t>(i)] == 0) continue;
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
  // Nodes directly in this submodel, in handle order.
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
  // Collected aside and then appended.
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
    // Any node without a used submodel fails the whole call, and `out` is left as it was.
    if (slot < 0) return VYN_OUT_OF_RANGE;
    // Each submodel is listed once, in the order its first node was met.
    if (!found.IsInList(slot)) found.Add(slot);
  }
  return AppendAll(found, out);
}

int VYN_submodelHandler::GetSelectedSubmodels(VYN_intArray& out) const {
  int before = out.NumItems();
  return Appended(iGetSelectedSubmodels(out), out, before, true);
}

int VYN_submodelHandler::iGetSelectedSubmodels(VYN_intArray& out) const {
  // A handler that is not ready lists nothing and still answers success.
  if (!IsReady()) return VYN_NO_ERROR;
  for (int i = 0; i < slotCount; ++i) {
    const VYN_submodel* s = slots[static_cast<std::size_t>(i)].submodel.get();
    if (s == nullptr || (s->screenInfo.flags & VYN_SCREEN_SELECTED) == 0) continue;
    int res = out.Add(i);
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_submodelHandler::PartialOrdering(VYN_intArray& out) const {
  // `out` is emptied first, unlike the other listings, which append.
  out.Flush();
  if (!IsUsed(0)) return VYN_NO_ERROR;
  if (!IsReady()) return out.Add(VYN_MAIN_SUBMODEL);
  // Breadth first: out itself is the queue (as slots until the end).
  int res = out.Add(0);
  // Breadth first from the main submodel, parents before children, with siblings in slot order.
  // For example, with main children 2 and 5 and 1 inside 5, the order is 0, 2, 5, 1.
  for (int next = 0; res == VYN_NO_ERROR && next < out.NumItems(); ++next) {
    const std::vector<int>& children = slots[static_cast<std::size_t>(out.Subscript(next))].children;
    for (std::size_t i = 0; i < children.size() && res == VYN_NO_ERROR; ++i) res = out.Add(children[i]);
  }
  // The slots become handles only at the end, because the loop reads them as slots.
  for (int i = 0; i < out.NumItems(); ++i) out.Subscript(i) |= VYN_MAIN_SUBMODEL;
  return res;
}

// Changes

int VYN_submodelHandler::CreateSubmodel(int parent, const char* id) {
  // When the handler is not ready the handle check is skipped, and PlaceSubmodel answers
  // VYN_OBJECT_NOT_READY.
  if (IsReady() && !IsUsed(SlotOf(parent))) return RefuseHandle(parent);
  int slot = iCreateSubmodel(SlotOf(parent), id);
  return slot >= 0 ? (slot | VYN_MAIN_SUBMODEL) : slot;
}

std::string VYN_submodelHandler::SubmodelRef(int slot) const {
  // For example "submodel [Sub3]", or a sentence saying that the handle names no submodel.
  if (!IsUsed(slot)) return "handle " + std::to_string(slot | VYN_MAIN_SUBMODEL) + ", which names no submodel";
  const char* id = slots[static_cast<std::size_t>(slot)].submodel->header.GetId();
  return std::string("submodel [") + (id != nullptr ? id : "") + "]";
}

int VYN_submodelHandler::RefuseSlot(int slot) const { return RefuseHandle(slot | VYN_MAIN_SUBMODEL); }

int VYN_submodelHandler::RefuseHandle(int handle) const {
  return VYN_Refuse(network, VYN_OUT_OF_RANGE, "There is no submodel with handle " + std::to_string(handle));
}


int VYN_submodelHandler::iCreateSubmodel(int parentSlot, const char* id) {
  const int res = VYN_StatusOrOutOfMemory([&] { return PlaceSubmodel(parentSlot, id); });
  // Any other answer is returned as it is; only a lack of memory gets a message here.
  if (res != VYN_OUT_OF_MEMORY) return res;
  if (id != nullptr) {
    // %.255s caps the copied identifier at 255 characters.
    return VYN_RefuseFormat(network, VYN_OUT_OF_MEMORY, "Not enough memory to create submodel [%.255s]", id);
  }
  // Building the text that names the parent may itself need memory; the fallback message is fixed
  // text.
  try {
    const std::string action = "create a submodel in " + SubmodelRef(parentSlot);
    return VYN_RefuseOutOfMemory(network, action.c_str(), -1);
  } catch (const std::bad_alloc&) {
    return VYN_RefuseOutOfMemory(network, "create a submodel", -1);
  }
}

int VYN_submodelHandler::PlaceSubmodel(int parentSlot, const char* id) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (!IsUsed(parentSlot)) return RefuseSlot(parentSlot);
  // A duplicate identifier is refused before any slot or memory is taken.
  if (id != nullptr && iFindSubmodel(id) >= 0) {
    return VYN_Refuse(network, VYN_OUT_OF_RANGE, std::string("There is already a submodel [") + id + "]");
  }
  int slot = FindEmptySlot();
  if (slot < 0) {
    // No free slot: the new one is the first slot of the grown part, i.e. the old slotCount.
    slot = slotCount;
    int res = Grow();
    if (res == VYN_OUT_OF_RANGE) {
      return VYN_Refuse(network, res,
                        "No submodel can be added: a network holds at most " + std::to_string(kMaxSlots) +
                            " submodels, the main one included");
    }
    if (res != VYN_NO_ERROR) return res;
  }
  std::unique_ptr<VYN_submodel> made(new (std::nothrow) VYN_submodel());
  if (made == nullptr) return VYN_OUT_OF_MEMORY;
  std::vector<int>& siblings = slots[static_cast<std::size_t>(parentSlot)].children;
  // Room among the siblings is made before the slot is taken, so InsertChild below cannot fail.
  if (!MakeRoom(siblings)) return VYN_OUT_OF_MEMORY;
  char generated[32];
  if (id == nullptr) {
    // The generated identifier starts from the slot number. For example, slot 7 gets Sub7, or the
    // next free number if Sub7 is taken.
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
  res = made->header.SetName(id);
  if (res != VYN_NO_ERROR) return res;
  made->screenInfo = defaultSubmodelAspect;
  Slot& taken = slots[static_cast<std::size_t>(slot)];
  taken.submodel = std::move(made);
  // Hook also indexes the identifier. On failure the slot is emptied again, and usedCount and
  // freeHint are still unchanged.
  if (!Hook(slot)) {
    taken.submodel.reset();
    return VYN_OUT_OF_MEMORY;
  }
  taken.parent = parentSlot;
  InsertChild(siblings, slot);
  ++usedCount;
  // Only taking the hint slot itself moves the hint, which keeps every slot below it used.
  if (slot == freeHint) freeHint = slot + 1;
  return slot;
}

int VYN_submodelHandler::DeleteSubmodel(int handle) {
  // As in CreateSubmodel, a handler that is not ready gets its code from the twin.
  if (IsReady() && !IsUsed(SlotOf(handle))) return RefuseHandle(handle);
  return iDeleteSubmodel(SlotOf(handle));
}

int VYN_submodelHandler::iDeleteSubmodel(int slot) {
  return VYN_AnswerOutOfMemory(network, "delete a submodel of the network", -1, [&] {
    if (!IsReady()) return VYN_OBJECT_NOT_READY;
    if (!IsUsed(slot)) return RefuseSlot(slot);
    // The main submodel is the root, and its parent slot cannot be used as an index.
    if (slot == 0) return VYN_Refuse(network, VYN_OUT_OF_RANGE, "The main submodel cannot be deleted");
    Slot& gone = slots[static_cast<std::size_t>(slot)];
    const int up = gone.parent;
    std::vector<int>& siblings = slots[static_cast<std::size_t>(up)].children;
    // The children join the parent's list, which stays in slot order.
    std::vector<int> merged;
    try {
      // The only allocation in the deletion, done before anything changes.
      merged.reserve(siblings.size() + gone.children.size());
    } catch (const std::bad_alloc&) {
      return VYN_OUT_OF_MEMORY;
    }
    // Both lists are sorted, so the merge is sorted. For example, parent children {2, 5} and
    // deleted 5's children {3, 8} merge to {2, 3, 5, 8}, and erasing 5 leaves {2, 3, 8}.
    std::merge(siblings.begin(), siblings.end(), gone.children.begin(), gone.children.end(),
               std::back_inserter(merged));
    EraseChild(merged, slot);
    siblings.swap(merged);
    for (int child : gone.children) slots[static_cast<std::size_t>(child)].parent = up;
    gone.children.clear();
    // Nodes of the deleted submodel move to its parent, given as a handle.
    for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
      if (SlotOfNode(h) == slot) network->GetNode(h)->SetSubmodel(up | VYN_MAIN_SUBMODEL);
    }
    // The children list is already empty and no node points at the slot when it is freed.
    Release(slot);
    CheckReadiness(0);
    return VYN_NO_ERROR;
  });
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
  if (IsSameOrInsideEitherWay(parentSlot, slot)) {
    return VYN_Refuse(network, VYN_OUT_OF_RANGE,
                      "Moving " + SubmodelRef(slot) + " into " + SubmodelRef(parentSlot) +
                          " is refused: the target is that submodel or lies inside it");
  }
  Slot& moved = slots[static_cast<std::size_t>(slot)];
  // Already there: nothing changes.
  if (moved.parent == parentSlot) return VYN_NO_ERROR;
  std::vector<int>& siblings = slots[static_cast<std::size_t>(parentSlot)].children;
  // Room in the new parent's list is made before the old list is changed, so a lack of memory
  // leaves the tree as it was.
  if (!MakeRoom(siblings)) return VYN_OUT_OF_MEMORY;
  EraseChild(slots[static_cast<std::size_t>(moved.parent)].children, slot);
  InsertChild(siblings, slot);
  // Nodes keep their submodel, so they move with it.
  moved.parent = parentSlot;
  return VYN_NO_ERROR;
}

int VYN_submodelHandler::CreateUniqueSubmodelIdentifier(char* buffer, std::size_t size,
                                                        int n) const {
  if (buffer == nullptr) return VYN_OUT_OF_RANGE;
  // Counted in 64 bits so that the numbers cannot overflow.
  long long number = n;
  std::string candidate = "Sub" + std::to_string(number);
  // At most one number per used slot is taken, so the search ends.
  while (IsReady() && iFindSubmodel(candidate.c_str()) >= 0) {
    candidate = "Sub" + std::to_string(++number);
  }
  // The buffer must hold the text and its terminating null. For example, "Sub12" needs 6 chars.
  if (candidate.size() + 1 > size) return VYN_OUT_OF_RANGE;
  std::memcpy(buffer, candidate.c_str(), candidate.size() + 1);
  return VYN_NO_ERROR;
}

// Arcs

const VYN_intArray& VYN_submodelHandler::Relatives(int node, bool children,
                                                   vyn_arcType type) const {
  // Needs a network; every caller checks IsReady first.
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
    // A relative is inside when its submodel is the node's own or lies within it. Nodes without a
    // submodel never count as inside.
    bool inside = where >= 0 && own >= 0 && IsSameOrInside(where, own);
    // The outside form takes relatives that are not inside. The plain form takes only those
    // directly in the node's own submodel. For example, for a node in slot 2, a child in slot 4
    // within 2 is neither; a child in slot 1 is outside.
    bool take = outside ? !inside : (where >= 0 && where == own);
    if (take) found.Add(other);
  }
  return AppendAll(found, out);
}

int VYN_submodelHandler::NodesOfSubmodel(int slot, VYN_intArray& out, vyn_arcType type,
                                         bool children, bool outside) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (!IsUsed(slot)) return VYN_OUT_OF_RANGE;
  // The main submodel has no parent, so it has no such nodes.
  if (slot == 0) return VYN_NO_ERROR;
  int up = slots[static_cast<std::size_t>(slot)].parent;
  VYN_intArray found;
  if (!outside) {
    // Nodes directly in the parent with an arc (normal) to or from inside.
    const std::vector<char> inside = MarkTree(slot);
    for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
      if (SlotOfNode(h) != up) continue;
      // Looks from the parent's node toward the submodel: for children of the submodel it reads
      // the node's parents, hence !children. Normal arcs only, whatever the type.
      const VYN_intArray& list = Relatives(h, !children, VYN_ARC_NORMAL);
      for (int i = 0; i < list.NumItems(); ++i) {
        int where = SlotOfNode(list.Subscript(i));
        if (where >= 0 && inside[static_cast<std::size_t>(where)] != 0) {
          found.Add(h);
          break;
        }
      }
    }
    return AppendAll(found, out);
  }
  VYN_intArray inner;
  DeepNodes(slot, inner);
  std::vector<char> seen;  // by node handle
  for (int k = 0; k < inner.NumItems(); ++k) {
    const VYN_intArray& list = Relatives(inner.Subscript(k), children, type);
    for (int i = 0; i < list.NumItems(); ++i) {
      int other = list.Subscript(i);
      // Each relative is taken once, except those lying directly in the parent submodel.
      if (other < 0 || SlotOfNode(other) == up) continue;
      const std::size_t at = static_cast<std::size_t>(other);
      // The marks grow on demand to the highest handle met.
      if (at >= seen.size()) seen.resize(at + 1, 0);
      if (seen[at] != 0) continue;
      seen[at] = 1;
      found.Add(other);
    }
  }
  return AppendAll(found, out);
}

int VYN_submodelHandler::SubmodelsOfNode(int node, VYN_intArray& out, vyn_arcType type,
                                         bool children) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (!NodeExists(node)) return VYN_OUT_OF_RANGE;
  int own = SlotOfNode(node);
  // A node outside every used submodel has none.
  if (own < 0) return VYN_NO_ERROR;
  std::vector<char> marked(static_cast<std::size_t>(slotCount), 0);
  const VYN_intArray& list = Relatives(node, children, type);
  for (int i = 0; i < list.NumItems(); ++i) {
    // Each relative counts for the child of the node's own submodel whose tree holds it; a
    // relative in the node's own submodel or elsewhere counts for none.
    int branch = BranchOf(SlotOfNode(list.Subscript(i)), own);
    if (branch >= 0) marked[static_cast<std::size_t>(branch)] = 1;
  }
  // Each submodel once, in slot order.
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
  int up = slots[static_cast<std::size_t>(slot)].parent;
  // The given type is used only toward children; toward parents, normal arcs.
  vyn_arcType along = children ? type : VYN_ARC_NORMAL;
  std::vector<char> marked(static_cast<std::size_t>(slotCount), 0);
  VYN_intArray inner;
  DeepNodes(slot, inner);
  for (int k = 0; k < inner.NumItems(); ++k) {
    const VYN_intArray& list = Relatives(inner.Subscript(k), children, along);
    for (int i = 0; i < list.NumItems(); ++i) {
      // Sibling submodels under the same parent whose trees hold relatives of any node inside this
      // one; the submodel itself is dropped.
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
  // A non-negative handle with the bit set names a submodel; any other handle is taken as a node.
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
    // Each end is a single node, or all nodes in a submodel's tree.
    if (h >= 0 && (h & VYN_MAIN_SUBMODEL) != 0) {
      if (!IsUsed(SlotOf(h))) return VYN_OUT_OF_RANGE;
      DeepNodes(SlotOf(h), groups[g]);
    } else {
      if (!NodeExists(h)) return VYN_OUT_OF_RANGE;
      groups[g].Add(h);
    }
  }
  // Membership of each group by node handle.
  std::vector<char> member[2];
  for (int g = 0; g < 2; ++g) {
    for (int k = 0; k < groups[g].NumItems(); ++k) {
      const std::size_t at = static_cast<std::size_t>(groups[g].Subscript(k));
      if (at >= member[g].size()) member[g].resize(at + 1, 0);
      member[g][at] = 1;
    }
  }
  int count = 0;
  // Arcs are gathered in both directions: from a group's nodes to children in the other group. For
  // example, with `a` a submodel holding 3 and 4, `b` node 7, and arcs 3 to 7 and 7 to 4, `from`
  // gets 3 and 7, `to` gets 7 and 4, and the answer is 2.
  for (int g = 0; g < 2; ++g) {
    const VYN_intArray& source = groups[g];
    const std::vector<char>& target = member[1 - g];
    for (int k = 0; k < source.NumItems(); ++k) {
      int x = source.Subscript(k);
      const VYN_intArray& list = Relatives(x, true, type);
      for (int i = 0; i < list.NumItems(); ++i) {
        int y = list.Subscript(i);
        if (y < 0 || static_cast<std::size_t>(y) >= target.size() || target[static_cast<std::size_t>(y)] == 0) {
          continue;
        }
        // `from` and `to` grow in step, one pair per arc; pairs added before a failed Add stay.
        int res = from.Add(x);
        if (res == VYN_NO_ERROR) res = to.Add(y);
        if (res != VYN_NO_ERROR) return res;
        ++count;
      }
    }
  }
  return count;
}
