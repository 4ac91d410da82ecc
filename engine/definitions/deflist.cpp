/*
 * Keeps a decision node's definition: the choice names in a VYN_idArray, a count mirrored from
 * them, and a separate list of numbers per choice. Construction and reshaping go through Rebuild,
 * which pads the names to two and offers each network parent to AddParent only so that refusals
 * are reported. NewChoiceList chains that with the rebuild of the node's cost table and extra
 * definition and a VYN_CHANGE_DEFINITION notice. The outcome calls of the interface forward to the
 * Choice forms, most of which run inside EditOutcomes. Apart from copying and clean-up, the values
 * change through the value operations, StoreValue's padding, and reordering when their count
 * matches the choices.
 */
#include "definitions/deflist.h"

#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodecost.h"
#include "network/refusal.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

// The first n elements of in as list items of out.
int CopyItems(const VYN_doubleArray& in, int n, VYN_doubleArray& out) {
  // Built in a fresh array first, so a failed SetSize leaves out as it was. The result is the
  // status of the final assignment.
  VYN_doubleArray fresh;
  int res = fresh.SetSize(n);
  if (res != VYN_NO_ERROR) return res;
  for (int i = 0; i < n; ++i) fresh.Add(in.Subscript(i));
  return out = fresh;
}

}  // namespace

// names starts empty, so Rebuild makes the two generated choices and offers the parents. Readiness
// and consistency are then recomputed deeply.
VYN_list::VYN_list(int nodeHandle, VYN_network* net)
    : VYN_nodeDefinition(nodeHandle, net), numberOfChoices(0), names(false) {
  const int res = Rebuild();
  CheckReadiness(1);
  CheckConsistency(1);
  // Not ready when it could not be made for lack of memory.
  if (res == VYN_OUT_OF_MEMORY) ClearFlag(VYN_OBJECT_READY);
}

// A copy of a decision list is taken quietly: the source may belong to a
// network that is being copied, which must not hear of it.
VYN_list::VYN_list(VYN_nodeDefinition& source)
    : VYN_nodeDefinition(source), numberOfChoices(0), names(false) {
  // A source that is not a ready decision list goes through TakeOver, the same conversion Clone
  // uses, and FinishCopy settles the result.
  VYN_list* other = dynamic_cast<VYN_list*>(&source);
  if (other == nullptr || !other->IsReady()) {
    FinishCopy(TakeOver(source));
    return;
  }
  // Names are copied, then values. The count is set only after both succeed, so a failed copy
  // leaves numberOfChoices at 0.
  int res = names = other->names;
  if (res == VYN_NO_ERROR) res = values = other->values;
  if (res != VYN_NO_ERROR) {
    FinishCopy(res);
    return;
  }
  numberOfChoices = other->numberOfChoices;
  CheckReadiness(1);
  CheckConsistency(1);
}

VYN_list::~VYN_list() { VYN_list::CleanUp(1); }

// A shallow clean-up keeps names and values but still zeroes the count. Readiness is then taken
// from the names as they stand.
void VYN_list::CleanUp(int deep) {
  if (deep != 0) {
    names.CleanUp(0);
    values.CleanUp();
  }
  numberOfChoices = 0;
  CheckReadiness(0);
}

// Readiness follows the names alone; the values and the count have no say in it.
void VYN_list::CheckReadiness(int deep) {
  if (deep != 0) names.CheckReadiness(0);
  SetFlagTo(VYN_OBJECT_READY, names.IsReady());
}

void VYN_list::CheckConsistency(int deep) {
  if (deep != 0) names.CheckConsistency(deep);
  SetFlagTo(VYN_OBJECT_CONSISTENT, names.IsConsistent());
}

int VYN_list::GetType() const { return VYN_LIST; }
const char* VYN_list::GetTypeName() const { return "LIST"; }

// Helpers

std::string VYN_list::UniqueChoiceName() const {
  // Counts up from the current count. With choices Choice0 and Choice2 (count 2), Choice2 is
  // taken, so Choice3 is returned.
  for (int n = numberOfChoices;; ++n) {
    std::string id = "Choice" + std::to_string(n);
    if (!names.IsInList(id.c_str())) return id;
  }
}

// The number parsed from the start of the name, else the index. "12 units" gives 12.0, while
// "High" at index 1 gives 1.0.
double VYN_list::NumericForm(int index) const {
  double number = 0.0;
  if (StringToDouble(names.Subscript(index), number) == VYN_NO_ERROR) return number;
  return static_cast<double>(index);
}

// Pads with 0.0. A list holding one item, given index 3, becomes [v0, 0, 0, value].
int VYN_list::StoreValue(int index, double value) {
  while (values.NumItems() <= index) {
    int res = values.Add(0.0);
    if (res != VYN_NO_ERROR) return res;
  }
  values.Subscript(index) = value;
  return VYN_NO_ERROR;
}

// The repaired copy is made aside, so a failed repair leaves the names and the count as they were.
int VYN_list::TakeNames(const VYN_idArray* ids) {
  VYN_idArray fresh(false);
  int res = CopyRepairedIds(ids, "Choice", fresh);
  if (res != VYN_NO_ERROR) return res;
  res = names = fresh;
  if (res != VYN_NO_ERROR) return res;
  numberOfChoices = names.NumItems();
  return VYN_NO_ERROR;
}

// Rebuild

int VYN_list::Rebuild() {
  // Pads to the two-choice minimum with generated names; a list that already has two or more names
  // is left alone.
  while (names.NumItems() < 2) {
    int res = names.CreateAndAddValidId("Choice", names.NumItems());
    if (res != VYN_NO_ERROR) return res;
  }
  numberOfChoices = names.NumItems();
  CheckReadiness(0);
  // Without a network there are no parents to offer.
  if (network == nullptr) return VYN_NO_ERROR;
  // No table hangs on the parents, so a refused one is only reported.
  VYN_intArray parents;
  int res = parents = network->GetParents(handle, VYN_ARC_NORMAL);
  if (res != VYN_NO_ERROR) return res;
  for (int i = 0; i < parents.NumItems(); ++i) {
    res = AddParent(parents.Subscript(i));
    // A lack of memory stops the loop part-way; the parents offered before it stay as they were.
    if (res == VYN_OUT_OF_MEMORY) return res;
    if (res != VYN_NO_ERROR) Refuse(res, "cannot take " + VYN_NodeRef(network, parents.Subscript(i)) + " as a parent");
  }
  return VYN_NO_ERROR;
}

int VYN_list::ReCreateFromNetworkStructure() { return Rebuild(); }

// The cost table and extra definition are sized by the choices, so each is rebuilt after this one.
// The first failure skips the later steps and the network notice, but consistency is still
// recomputed.
int VYN_list::NewChoiceList() {
  int res = ReCreateFromNetworkStructure();
  VYN_node* node = network != nullptr ? network->GetNode(handle) : nullptr;
  if (res == VYN_NO_ERROR && node != nullptr && node->ObservCost() != nullptr) {
    res = node->ObservCost()->ReCreateFromNetworkStructure();
  }
  if (res == VYN_NO_ERROR && node != nullptr && node->ExtraDefinition() != nullptr) {
    res = node->ExtraDefinition()->ReCreateFromNetworkStructure();
  }
  CheckConsistency(1);
  if (res == VYN_NO_ERROR) res = TellNetwork(VYN_CHANGE_DEFINITION);
  return res;
}

// Parents

int VYN_list::AddParent(int parent) {
  // Only checks. The parent must have a definition of a kind AcceptsParentType admits, and nothing
  // is recorded, since the list keeps no table.
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  VYN_nodeDefinition* def = DefinitionOf(parent);
  if (def == nullptr || !AcceptsParentType(def->GetType())) return VYN_OUT_OF_RANGE;
  return VYN_NO_ERROR;
}

// The parents' news changes nothing, because no table depends on them.
int VYN_list::RemoveParent(int) { return VYN_NO_ERROR; }
int VYN_list::DaddyGetsBigger(int, int) { return VYN_NO_ERROR; }
int VYN_list::DaddyGetsSmaller(int, int) { return VYN_NO_ERROR; }
int VYN_list::DaddyChangedOrderOfOutcomes(int, const VYN_intArray&) { return VYN_NO_ERROR; }

int VYN_list::CheckParentsStructure() {
  // Drops the arcs from parents whose type lacks the VYN_TYPE_DISCRETE bit.
  RemoveParentsIf([](int type) { return (type & VYN_TYPE_DISCRETE) == 0; });
  return VYN_NO_ERROR;
}

// Copying

int VYN_list::GetSize() const { return numberOfChoices; }

int VYN_list::operator=(VYN_nodeDefinition& source) { return AssignAside(source); }

int VYN_list::SwapContents(VYN_nodeDefinition& other) {
  // A false SwapBase refuses the swap before the static cast is made.
  if (!SwapBase(other)) return VYN_WRONG_NODE_TYPE;
  auto& o = static_cast<VYN_list&>(other);
  std::swap(numberOfChoices, o.numberOfChoices);
  names.Swap(o.names);
  values.Swap(o.values);
  return VYN_NO_ERROR;
}

int VYN_list::Clone(VYN_nodeDefinition& source) {
  return CloneGuarded([&] { return TakeOver(source); });
}

// Empties names, values and count before the switch. Because of that, the no-definition and
// equation kinds leave the list with no choices.
int VYN_list::TakeOver(VYN_nodeDefinition& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  // Cloning from itself must return before CleanUp, which would otherwise wipe the source as well.
  if (&source == this) return VYN_NO_ERROR;
  int type = source.GetType();
  CleanUp(1);
  VYN_nodeDefinition::Clone(source);

  int res = VYN_NO_ERROR;
  switch (type) {
    case VYN_NO_DEFINITION:
    case VYN_EQUATION:
    case VYN_EQUATION_SCC:
      break;
    // Utility kinds have no outcome names to hand over, so Rebuild makes Choice0 and Choice1.
    case VYN_TABLE:
    case VYN_MAU:
      res = Rebuild();
      break;
    case VYN_LIST: {
      // A copy keeps the values too: they exist nowhere else.
      res = TakeNames(source.GetOutcomesNames());
      VYN_doubleArray* other = nullptr;
      if (res == VYN_NO_ERROR && source.GetDefinition(&other) == VYN_NO_ERROR &&
          other != nullptr) {
        res = values = *other;
      }
      if (res == VYN_NO_ERROR) res = Rebuild();
      break;
    }
    // Chance kinds hand their outcome names over as choices. The arcs from the node's parents are
    // dropped before Rebuild offers whatever parents remain.
    case VYN_CPT:
    case VYN_TRUTHTABLE:
    case VYN_NOISY_MAX:
    case VYN_NOISY_ADDER:
    case VYN_CAST:
    case VYN_DEMORGAN:
      res = TakeNames(source.GetOutcomesNames());
      if (res == VYN_NO_ERROR) res = DropParentArcs();
      if (res == VYN_NO_ERROR) res = Rebuild();
      break;
    default:
      res = VYN_OUT_OF_RANGE;
      break;
  }
  return FinishClone(res);
}

// Outcomes

int VYN_list::AddOutcome(const char* id) { return AddChoice(id); }
int VYN_list::InsertOutcome(int position, const char* id) { return InsertChoice(position, id); }
int VYN_list::RemoveOutcome(int position) { return RemoveChoice(position); }
int VYN_list::GetNumberOfOutcomes() const { return numberOfChoices; }
int VYN_list::RenameOutcome(int position, const char* id) { return RenameChoice(position, id); }
int VYN_list::RenameOutcomes(const VYN_stringArray& ids) { return RenameChoices(ids); }
VYN_idArray* VYN_list::GetOutcomesNames() { return &names; }
int VYN_list::SetNumberOfOutcomes(int n) { return SetNumberOfChoices(n); }
int VYN_list::SetNumberOfOutcomes(const VYN_stringArray& ids) { return SetNumberOfChoices(ids); }
int VYN_list::ChangeOrderOfOutcomes(const VYN_intArray& order) {
  return ChangeOrderOfChoices(order);
}

// Counts below 2 are raised to 2: a count of 0 gives Choice0 and Choice1. The new names are built
// before CleanUp, so a failed build leaves the old list intact.
int VYN_list::SetNumberOfChoices(int count) {
  return EditOutcomes([&] {
    if (HasChildren()) return RefuseChildren();
    int n = count > 2 ? count : 2;
    VYN_idArray fresh(false);
    if (int res = fresh.AddNumberedIds("Choice", n); res != VYN_NO_ERROR) return res;
    CleanUp(1);
    if (int res = names = fresh; res != VYN_NO_ERROR) return res;
    numberOfChoices = names.NumItems();
    return NewChoiceList();
  });
}

int VYN_list::SetNumberOfChoices(const VYN_stringArray& ids) {
  // The first callback is the fallback for a list beyond repair (a fresh numbered list of its
  // count). The second one finishes a repaired list.
  return TakeOutcomeIds(
      ids, names, [this](int count) { return SetNumberOfChoices(count); },
      [this] {
        numberOfChoices = names.NumItems();
        return NewChoiceList();
      });
}

int VYN_list::AddChoice(const char* name) { return InsertChoice(numberOfChoices, name); }

int VYN_list::InsertChoice(int index, const char* name) {
  return EditOutcomes([&] {
    if (!IsReady()) return VYN_OBJECT_NOT_READY;
    // index may equal the count, which appends; AddChoice relies on that.
    if (index < 0 || index > numberOfChoices) return RefusePosition(index, numberOfChoices);
    // A null, invalid or already used name becomes the first free "Choice<n>".
    std::string id =
        (name != nullptr && names.ValidId(name)) ? std::string(name) : UniqueChoiceName();
    int res = names.Insert(index, id.c_str());
    if (res != VYN_NO_ERROR) return res;
    ++numberOfChoices;
    return CommonInsertOutcome(index);
  });
}

int VYN_list::RemoveChoice(int index) {
  return EditOutcomes([&] {
    if (!IsReady()) return VYN_OBJECT_NOT_READY;
    if (index < 0 || index >= numberOfChoices) return RefusePosition(index, numberOfChoices);
    // Two is the minimum number of choices, so a removal needs at least three.
    if (numberOfChoices < 3) return RefuseLastTwo();
    --numberOfChoices;
    return CommonRemoveOutcome(index, names);
  });
}

int VYN_list::RenameChoice(int index, const char* name) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (index < 0 || index >= numberOfChoices) return RefusePosition(index, numberOfChoices);
  // The name is set as given, and the value is left alone, unlike in iRenameChoice.
  return RefuseRename(names.SetString(index, name), name, names, index);
}

int VYN_list::iRenameChoice(int index, const char* name) {
  if (index < 0 || index >= numberOfChoices) return RefusePosition(index, numberOfChoices);
  int res = names.SetString(index, name);
  if (res != VYN_NO_ERROR) return RefuseRename(res, name, names, index);
  if (res != VYN_NO_ERROR || !IsReady()) return res;
  // Reached only after a successful rename of a ready definition. "3.5 kg" stores 3.5, and a name
  // with no leading number stores the index.
  return StoreValue(index, NumericForm(index));
}

int VYN_list::RenameChoices(const VYN_stringArray& ids) {
  if (!IsReady() || !ids.IsReady()) return VYN_OBJECT_NOT_READY;
  // Only the first numberOfChoices ids are used; a longer list is not refused.
  if (ids.NumItems() < numberOfChoices) {
    return RefuseCount("outcome identifiers, one per outcome", numberOfChoices, ids.NumItems());
  }
  return RenameAside(names, ids, numberOfChoices);
}

int VYN_list::ChangeOrderOfChoices(const VYN_intArray& order) {
  return EditOutcomes([&] {
    // The items are copied into perm for the permutation test. With order {2, 0, 1}, the new first
    // choice is old choice 2.
    int n = order.Length();
    VYN_intArray perm;
    int res = perm.SetSize(n);
    if (res != VYN_NO_ERROR) return res;
    for (int i = 0; i < n; ++i) perm.Add(order.Subscript(i));
    if (!IsPermutation(perm, numberOfChoices)) return RefuseOrder(numberOfChoices);
    res = names.ChangeOrder(perm);
    if (res != VYN_NO_ERROR) return res;
    // A values list of another length does not follow the choices.
    if (values.NumItems() == numberOfChoices) values.ChangeOrder(perm);
    return CommonChangeOrderOfOutcomes(perm);
  });
}

int VYN_list::CreateUniqueChoiceName(char* buffer, std::size_t size) const {
  if (buffer == nullptr || size == 0) return VYN_OUT_OF_RANGE;
  std::string id = UniqueChoiceName();
  // Needs room for the terminator: "Choice10" takes 8 characters, so it needs a buffer of 9. A
  // buffer that is too small is left holding an empty string.
  if (id.size() + 1 > size) {
    buffer[0] = '\0';
    return VYN_OUT_OF_RANGE;
  }
  std::memcpy(buffer, id.c_str(), id.size() + 1);
  return VYN_NO_ERROR;
}

// Numbers

int VYN_list::GetDefinition(VYN_doubleArray** out) {
  // The caller receives the live list, so changes made through it skip the checks of the value
  // operations.
  if (out == nullptr) return VYN_OUT_OF_RANGE;
  *out = &values;
  return VYN_NO_ERROR;
}

// The names list itself, seen as a string array.
int VYN_list::GetDefinition(VYN_stringArray** out) {
  if (out == nullptr) return VYN_OUT_OF_RANGE;
  *out = &names;
  return VYN_NO_ERROR;
}

// Any length is taken, and no readiness test or network notice follows.
int VYN_list::SetDefinition(const VYN_doubleArray& numbers) {
  return CopyItems(numbers, numbers.Length(), values);
}

int VYN_list::SetDefinition(const VYN_stringArray& texts) {
  if (HasChildren()) return RefuseChildren();
  if (!texts.IsReady()) return VYN_OBJECT_NOT_READY;
  VYN_idArray fresh(false);
  // texts pass through a VYN_idArray copy before names changes, so a failed copy leaves the old
  // names.
  int res = fresh = texts;
  if (res != VYN_NO_ERROR) return res;
  // Computed before names is replaced. With 3 choices and 3 texts only the names change. With 4
  // texts, or with any count while there were fewer than two choices, the NewChoiceList path is
  // taken.
  bool sameCount = fresh.NumItems() == numberOfChoices && numberOfChoices >= 2;
  res = names = fresh;
  if (res != VYN_NO_ERROR) return res;
  if (sameCount) {
    // Only the names change: the cost table and the diagnosis extension,
    // sized by the choices, keep what they hold.
    CheckReadiness(1);
    CheckConsistency(1);
    return VYN_NO_ERROR;
  }
  numberOfChoices = names.NumItems();
  return NewChoiceList();
}

int VYN_list::ChangeChoicesValues(const VYN_doubleArray& newValues) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  int n = newValues.Length();
  // More values than choices are kept whole; fewer are refused.
  if (n < numberOfChoices) return RefuseCount("values, one per choice", numberOfChoices, n);
  return CopyItems(newValues, n, values);
}

int VYN_list::ChangeChoiceValue(int index, double value) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (index < 0 || index >= numberOfChoices) return RefusePosition(index, numberOfChoices);
  return StoreValue(index, value);
}

int VYN_list::NumerizeChoice(int index) {
  return VYN_AnswerOutOfMemory(network, "give a number to a choice of", handle, [&] {
    if (!IsReady()) return VYN_OBJECT_NOT_READY;
    if (index < 0 || index >= numberOfChoices) return RefusePosition(index, numberOfChoices);
    // Unlike ChangeChoiceValue, this does not extend the values list, so an index past its end is
    // refused.
    if (index >= values.NumItems()) {
      return Refuse(VYN_OUT_OF_RANGE, "has no value for its choice at position " + std::to_string(index) + ": it has " +
                                          std::to_string(values.NumItems()) + " values");
    }
    values.Subscript(index) = NumericForm(index);
    return VYN_NO_ERROR;
  });
}

int VYN_list::StringToDouble(const char* text, double& value) {
  value = 0.0;
  if (text == nullptr) return VYN_OUT_OF_RANGE;
  char* end = nullptr;
  double number = VYN_ParseDouble(text, &end);
  // Success means at least one character was read. "2.5kg" gives 2.5, and text with no leading
  // number leaves value at 0.0.
  if (end == text) return VYN_OUT_OF_RANGE;
  value = number;
  return VYN_NO_ERROR;
}
