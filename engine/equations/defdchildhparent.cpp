/*
 * Keeps a discrete node's named states (names) and their count (numStates) beside the hybrid
 * base's elements, and keeps the two in step with the elements on every state edit. The
 * constructors either make two default states or copy a source through CopyFrom; Clone runs
 * TakeOver under CloneGuarded and then tells the network. Each state edit runs inside
 * EditOutcomes: it changes names and numStates, pushes the same edit into every element through
 * EditStates, and then calls a Common*Outcome helper for the node's other records.
 * SetNumberOfStates replaces the whole list through NewStateList, which rebuilds whatever depends
 * on the state count. Readiness holds only while names counts exactly numStates.
 */
#include "equations/defdchildhparent.h"

#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodecost.h"

#include <climits>
#include <new>
#include <string>
#include <utility>

VYN_defDchildHparent::VYN_defDchildHparent(int nodeHandle, VYN_network* net)
    : VYN_defHybrid(nodeHandle, net), numStates(0) {
  // numStates becomes 2 only when both names were added; after a partial failure it stays 0.
  int res = ReCreateFromNetworkStructure();
  if (res == VYN_NO_ERROR) res = names.Add("state0");
  if (res == VYN_NO_ERROR) res = names.Add("state1");
  if (res == VYN_NO_ERROR) numStates = 2;
  // With a partial build, names and numStates disagree (for example one name and numStates 0), so
  // this check clears the ready flag.
  CheckReadiness(0);
  // Not ready when it could not be made for lack of memory.
  if (res == VYN_OUT_OF_MEMORY) ClearFlag(VYN_OBJECT_READY);
}

// numStates starts at 0 until CopyFrom sets it; CopyFrom's status goes to FinishCopy.
VYN_defDchildHparent::VYN_defDchildHparent(VYN_nodeDefinition& source) : VYN_defHybrid(source), numStates(0) {
  FinishCopy(CopyFrom(source));
}

int VYN_defDchildHparent::GetType() const { return VYN_DCHILDHPARENT; }
const char* VYN_defDchildHparent::GetTypeName() const { return "DCHILDHPARENT"; }

void VYN_defDchildHparent::CheckReadiness(int deep) {
  if (deep != 0) names.CheckReadiness(deep);
  // Example: 3 names with numStates 2 is not ready, even when the names themselves are ready.
  SetFlagTo(VYN_OBJECT_READY, names.IsReady() && names.NumItems() == numStates);
}

void VYN_defDchildHparent::CheckConsistency(int deep) {
  if (deep != 0) names.CheckConsistency(deep);
  SetFlagTo(VYN_OBJECT_CONSISTENT, names.IsConsistent());
}

int VYN_defDchildHparent::Clone(VYN_nodeDefinition& source) {
  return CloneGuarded([&] { return TakeOver(source); });
}

int VYN_defDchildHparent::TakeOver(VYN_nodeDefinition& source) {
  // A self-clone only reports readiness: -567 when not ready, 0 otherwise; nothing is copied.
  if (&source == this) return source.IsReady() ? VYN_NO_ERROR : VYN_OBJECT_NOT_READY;
  int res = CopyFrom(source);
  if (res != VYN_NO_ERROR) return res;
  TellNetwork(VYN_CHANGE_DEFINITION);
  return VYN_NO_ERROR;
}

int VYN_defDchildHparent::CopyFrom(VYN_nodeDefinition& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&source == this) return VYN_NO_ERROR;
  // Both the dynamic type and GetType must match, so a subclass that reports another type is
  // refused with -2.
  if (dynamic_cast<const VYN_defDchildHparent*>(&source) == nullptr || source.GetType() != VYN_DCHILDHPARENT) {
    return VYN_OUT_OF_RANGE;
  }
  // The source's names are copied into fresh first, so a memory failure at this step returns
  // before this object changes.
  VYN_idArray fresh(false);
  const VYN_idArray* sourceNames = source.GetOutcomesNames();
  if (sourceNames == nullptr) return VYN_OUT_OF_RANGE;
  int res = fresh = *sourceNames;
  if (res != VYN_NO_ERROR) return res;
  res = VYN_defHybrid::TakeOver(source);
  if (res != VYN_NO_ERROR) return res;
  res = names = fresh;
  if (res != VYN_NO_ERROR) return res;
  // numStates is taken from the copied names, which keeps the readiness invariant.
  numStates = names.NumItems();
  CheckReadiness(1);
  CheckConsistency(1);
  return VYN_NO_ERROR;
}

// Vector and softmax elements take the edit; any other element gives way to
// a uniform vector element. The first failure is returned; the elements
// before it keep the change.
template <class Edit>
int VYN_defDchildHparent::EditStates(int count, Edit edit) {
  int first = VYN_NO_ERROR;
  for (int i = 0; i < elements.GetSize(); ++i) {
    VYN_Helement* element = elements.GetElement(i);
    int res = VYN_NO_ERROR;
    if (auto* vector = dynamic_cast<VYN_vectorElement*>(element)) {
      res = edit(*vector);
    } else if (auto* softmax = dynamic_cast<VYN_softmaxElement*>(element)) {
      res = edit(*softmax);
    } else {
      VYN_Helement* uniform = nullptr;
      try {
        // new (std::nothrow) gives null instead of throwing; the catch also covers a bad_alloc
        // raised inside the element's constructor.
        uniform = new (std::nothrow) VYN_vectorElement("0", count, VYN_doubleArray());
      } catch (const std::bad_alloc&) {
        uniform = nullptr;
      }
      // When allocation fails, this element's status is -42 and the loop goes on to the next
      // element.
      res = uniform != nullptr ? elements.SetElement(i, uniform) : VYN_OUT_OF_MEMORY;
    }
    // Only the first failure is kept, but the loop still reaches every element.
    if (first == VYN_NO_ERROR) first = res;
  }
  return first;
}

// States

int VYN_defDchildHparent::GetNumberOfStates() const { return numStates; }

int VYN_defDchildHparent::RenameState(int i, const char* name) {
  // Valid indices are 0 to numStates-1; any other index is passed to RefusePosition.
  if (i < 0 || i >= numStates) return RefusePosition(i, numStates);
  return RefuseRename(names.SetString(i, name), name, names, i);
}

int VYN_defDchildHparent::RenameStates(const VYN_stringArray& given) {
  // Fewer names than states is refused; a longer list is accepted.
  if (given.NumItems() < numStates) {
    return RefuseCount("outcome identifiers, one per outcome", numStates, given.NumItems());
  }
  return RenameAside(names, given, numStates);
}

int VYN_defDchildHparent::AddState(const char* name) { return InsertState(numStates, name); }

int VYN_defDchildHparent::InsertState(int i, const char* name) {
  return EditOutcomes([&] {
    // i may equal numStates, which appends; AddState uses exactly that position.
    if (i < 0 || i > numStates) return RefusePosition(i, numStates);
    // A null, invalid or duplicate name skips Insert and gets -2 here.
    int res = name != nullptr && names.ValidId(name) ? names.Insert(i, name) : VYN_OUT_OF_RANGE;
    if (res == VYN_OUT_OF_MEMORY) return res;
    // Any failure other than memory falls back to a generated "State" identifier inserted at i.
    if (res != VYN_NO_ERROR) res = names.CreateAndInsertValidId("State", numStates, i);
    if (res != VYN_NO_ERROR) return res;
    // numStates is raised before the element edit, so elements receive the new count; for example,
    // inserting at 1 into 2 states passes 3.
    ++numStates;
    int edited = EditStates(numStates, [i](auto& element) { return element.InsertState(i); });
    res = CommonInsertOutcome(i);
    // Both steps always run; the element edit's failure is returned in preference to
    // CommonInsertOutcome's.
    return edited != VYN_NO_ERROR ? edited : res;
  });
}

int VYN_defDchildHparent::RemoveState(int i) {
  return EditOutcomes([&] {
    if (!IsReady()) return VYN_OBJECT_NOT_READY;
    if (i < 0 || i >= numStates) return RefusePosition(i, numStates);
    // A discrete child keeps two states at least.
    if (numStates <= 2) return RefuseLastTwo();
    // Elements are edited before numStates and names, so a failed element edit leaves the count
    // and the names unchanged.
    int res = EditStates(numStates - 1, [i](auto& element) { return element.RemoveState(i); });
    if (res != VYN_NO_ERROR) return res;
    --numStates;
    return CommonRemoveOutcome(i, names);
  });
}

int VYN_defDchildHparent::ChangeOrderOfStates(const VYN_intArray& order) {
  return EditOutcomes([&] {
    VYN_intArray perm;
    // order is copied into perm; with 3 states, {2,0,1} passes the check and {0,0,1} is refused.
    int res = ItemsOf(order, perm);
    if (res != VYN_NO_ERROR) return res;
    if (!IsPermutation(perm, numStates)) return RefuseOrder(numStates);
    // The order of steps is elements, then names, then the node's other records; the first failure
    // stops the sequence.
    res = EditStates(numStates, [&perm](auto& element) { return element.ChangeOrderOfStates(perm); });
    if (res != VYN_NO_ERROR) return res;
    res = names.ChangeOrder(perm);
    if (res != VYN_NO_ERROR) return res;
    return CommonChangeOrderOfOutcomes(perm);
  });
}

int VYN_defDchildHparent::SetNumberOfStates(int n) {
  return EditOutcomes([&] {
    if (n <= 0) return RefuseNoStates(n);
    // Every refusal comes before CleanUp, so a refused call leaves the definition untouched.
    if (HasChildren()) return RefuseChildren();
    CleanUp(1);
    VYN_idArray fresh(false);
    int res = fresh.AddNumberedIds("State", n);
    if (res != VYN_NO_ERROR) return res;
    return NewStateList(fresh);
  });
}

int VYN_defDchildHparent::SetNumberOfStates(const VYN_stringArray& given) {
  return EditOutcomes([&] {
    if (!given.IsReady()) return VYN_OBJECT_NOT_READY;
    if (given.NumItems() <= 0) return RefuseNoStates(given.NumItems());
    if (HasChildren()) return RefuseChildren();
    CleanUp(1);
    VYN_idArray fresh(false);
    int res = fresh = given;
    if (res != VYN_NO_ERROR) return res;
    fresh.CheckConsistency(1);
    // When the given names cannot be made valid and unique, the call falls back to generated names
    // of the same count.
    if (fresh.IsConsistent() || fresh.MakeConsistent() == VYN_NO_ERROR) return NewStateList(fresh);
    return SetNumberOfStates(given.NumItems());
  });
}

int VYN_defDchildHparent::RefuseNoStates(int given) const {
  return Refuse(VYN_OUT_OF_RANGE, "needs at least 1 outcome: " + std::to_string(given) + " given");
}

int VYN_defDchildHparent::NewStateList(VYN_idArray& fresh) {
  int res = names = fresh;
  if (res != VYN_NO_ERROR) return res;
  // numStates follows the new names, keeping readiness consistent.
  numStates = names.NumItems();
  // The elements keep their places (the parents did not change) and take
  // the new state count.
  res = EditStates(numStates, [this](auto& element) { return element.SetNumStates(numStates); });
  // Every rebuild runs even after a failure, but only the first failure is returned.
  int rebuilt = ReCreateFromNetworkStructure();
  if (res == VYN_NO_ERROR) res = rebuilt;
  // The cost table and the extra definition are rebuilt, but only when the node and each of them
  // exist.
  VYN_node* node = network != nullptr ? network->GetNode(handle) : nullptr;
  if (node != nullptr && node->ObservCost() != nullptr) {
    rebuilt = node->ObservCost()->ReCreateFromNetworkStructure();
    if (res == VYN_NO_ERROR) res = rebuilt;
  }
  if (node != nullptr && node->ExtraDefinition() != nullptr) {
    rebuilt = node->ExtraDefinition()->ReCreateFromNetworkStructure();
    if (res == VYN_NO_ERROR) res = rebuilt;
  }
  CheckReadiness(1);
  CheckConsistency(1);
  // The network is told only when every step succeeded.
  if (res == VYN_NO_ERROR && network != nullptr) {
    TellNetwork(VYN_CHANGE_DEFINITION);
  }
  return res;
}

int VYN_defDchildHparent::CreateUniqueStateName(char* out, std::size_t size) const {
  // The size is clamped to INT_MAX because CreateValidId takes an int.
  if (size > static_cast<std::size_t>(INT_MAX)) size = static_cast<std::size_t>(INT_MAX);
  return names.CreateValidId("State", numStates, out, static_cast<int>(size));
}

// Outcomes

int VYN_defDchildHparent::AddOutcome(const char* id) { return AddState(id); }
int VYN_defDchildHparent::InsertOutcome(int position, const char* id) { return InsertState(position, id); }
int VYN_defDchildHparent::RemoveOutcome(int position) { return RemoveState(position); }
int VYN_defDchildHparent::GetNumberOfOutcomes() const { return GetNumberOfStates(); }
int VYN_defDchildHparent::RenameOutcome(int position, const char* id) { return RenameState(position, id); }
int VYN_defDchildHparent::RenameOutcomes(const VYN_stringArray& ids) { return RenameStates(ids); }
VYN_idArray* VYN_defDchildHparent::GetOutcomesNames() { return &names; }
int VYN_defDchildHparent::SetNumberOfOutcomes(int n) { return SetNumberOfStates(n); }
int VYN_defDchildHparent::SetNumberOfOutcomes(const VYN_stringArray& ids) { return SetNumberOfStates(ids); }
int VYN_defDchildHparent::ChangeOrderOfOutcomes(const VYN_intArray& order) { return ChangeOrderOfStates(order); }

int VYN_defDchildHparent::SwapContents(VYN_nodeDefinition& other) {
  const int res = VYN_defHybrid::SwapContents(other);
  // A failed base swap or a self-swap stops here; otherwise other is treated as this kind and the
  // state fields are exchanged.
  if (res != VYN_NO_ERROR || &other == this) return res;
  auto& o = static_cast<VYN_defDchildHparent&>(other);
  std::swap(numStates, o.numStates);
  names.Swap(o.names);
  return VYN_NO_ERROR;
}
