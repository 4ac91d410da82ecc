/*
 * Keeps a node's probability table as a matrix with one dimension per accepted parent, in parent
 * order, and the node's own outcomes last, together with the outcome names and their count.
 * Rebuild resets the names to at least two, makes a uniform one-dimensional table and then asks
 * AddParent for a dimension per network parent, removing arcs it refuses. The parent hooks insert,
 * drop, grow, shrink, reorder or weigh out one parent dimension, while outcome edits run inside
 * EditOutcomes and change the own dimension and the names together. Readiness needs the name count
 * to match numberOfOutcomes. Consistency needs every column to be a distribution.
 */
#include "definitions/defcpt.h"

#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/dbnimpl.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodecost.h"
#include "network/nodeval.h"
#include "network/tablecolumns.h"
#include "network/refusal.h"

#include <cstring>
#include <string>
#include <utility>

namespace {

// Makes every column whose coordinate along `dim` is `at` sum to 1 (a column
// of zeros becomes uniform); the other columns keep their numbers.
void NormalizeColumnsAt(VYN_Dmatrix& table, int dim, int at) {
  // The last dimension is the node's own, so each run of its size is one column; dim must be a
  // parent dimension.
  const int last = table.GetNumberOfDimensions() - 1;
  if (dim < 0 || dim >= last) return;
  const int run = table.GetSizeOfDimension(last);
  const int stride = table.GetPreProd()[dim];
  const int size = table.GetSizeOfDimension(dim);
  // Each column start is tested for its coordinate along dim, read with that dimension's stride,
  // and only matching columns are normalized.
  for (int start = 0; start < table.GetSize(); start += run) {
    if ((start / stride) % size == at) table.Normalize(start);
  }
}

}  // namespace

VYN_cpt::VYN_cpt(int nodeHandle, VYN_network* net)
    : VYN_nodeDefinition(nodeHandle, net), numberOfOutcomes(0), names(false) {
  // Rebuild gives the node at least two outcomes, a uniform table and a dimension per accepted
  // parent; readiness and consistency are then checked deep.
  const int res = Rebuild();
  CheckReadiness(1);
  CheckConsistency(1);
  // Not ready when it could not be made for lack of memory.
  if (res == VYN_OUT_OF_MEMORY) ClearFlag(VYN_OBJECT_READY);
}

// A copy of a CPT is taken quietly: the source may belong to a network that
// is being copied, which must not hear of it or lose arcs.
VYN_cpt::VYN_cpt(VYN_nodeDefinition& source)
    : VYN_nodeDefinition(source), numberOfOutcomes(0), names(false) {
  VYN_cpt* other = dynamic_cast<VYN_cpt*>(&source);
  // Only a ready CPT source is copied field by field; any other source goes through TakeOver,
  // which converts it.
  if (other == nullptr || !other->IsReady()) {
    FinishCopy(TakeOver(source));
    return;
  }
  int res = names = other->names;
  if (res == VYN_NO_ERROR) res = table = other->table;
  if (res != VYN_NO_ERROR) {
    FinishCopy(res);
    return;
  }
  // The count is set only after names and table were both copied.
  numberOfOutcomes = other->numberOfOutcomes;
  CheckReadiness(1);
  CheckConsistency(1);
}

VYN_cpt::~VYN_cpt() { VYN_cpt::CleanUp(1); }

void VYN_cpt::CleanUp(int deep) {
  if (deep != 0) {
    names.CleanUp(0);
    table.CleanUp();
  }
  // Even a shallow clean-up zeroes the count; with the names kept, the readiness check below then
  // clears the flag unless the list is empty.
  numberOfOutcomes = 0;
  CheckReadiness(0);
}

void VYN_cpt::CheckReadiness(int deep) {
  if (deep != 0) names.CheckReadiness(deep);
  SetFlagTo(VYN_OBJECT_READY, names.IsReady() && numberOfOutcomes == names.NumItems());
}

void VYN_cpt::CheckConsistency(int deep) {
  if (deep != 0) names.CheckConsistency(deep);
  SetFlagTo(VYN_OBJECT_CONSISTENT, names.IsConsistent() && TableConsistent());
}

int VYN_cpt::GetType() const { return VYN_CPT; }
const char* VYN_cpt::GetTypeName() const { return "CPT"; }

// Helpers

bool VYN_cpt::TableConsistent() const { return VYN_ColumnsAreDistributions(table); }

std::string VYN_cpt::UniqueStateName() const {
  // Tries State<n> from the current outcome count upwards and returns the first id not in the
  // list: with State0 to State2 present it returns State3, and if State3 were already a name,
  // State4. The list is finite, so the loop ends.
  for (int n = numberOfOutcomes;; ++n) {
    std::string id = "State" + std::to_string(n);
    if (!names.IsInList(id.c_str())) return id;
  }
}

int VYN_cpt::TakeNames(const VYN_idArray* ids) {
  VYN_idArray fresh(false);
  // The source ids are repaired into a fresh list first, so a failure leaves the names as they
  // were; the count then follows the new list.
  int res = CopyRepairedIds(ids, "State", fresh);
  if (res != VYN_NO_ERROR) return res;
  res = names = fresh;
  if (res != VYN_NO_ERROR) return res;
  numberOfOutcomes = names.NumItems();
  return VYN_NO_ERROR;
}

// Rebuild

int VYN_cpt::Rebuild() {
  // Tops the list up to two outcomes with generated ids, each numbered by the count at the time it
  // is added.
  while (names.NumItems() < 2) {
    int res = names.CreateAndAddValidId("State", names.NumItems());
    if (res != VYN_NO_ERROR) return res;
  }
  numberOfOutcomes = names.NumItems();
  int n = numberOfOutcomes;
  // The table restarts as one column over the own outcomes, all zero and then normalized, so each
  // outcome starts at 1/n: 0.5 each for two outcomes.
  table.CleanUp();
  int res = table.Setup(&n, 1);
  if (res != VYN_NO_ERROR) return res;
  table.FillWith(0.0);
  table.Normalize();
  // Readiness is set here because AddParent refuses a definition that is not ready.
  CheckReadiness(0);
  if (network == nullptr) return VYN_NO_ERROR;

  // A refused parent would leave the later parents' positions off by one
  // against the table's dimensions, so its arc goes. It is removed while it
  // has no dimension yet, which its RemoveParent recognises.
  // Without memory for a parent's dimension the rebuild fails and the arc
  // stays.
  VYN_intArray parents;
  // A copy of the parent list, which the loop walks while refused arcs are being removed.
  res = parents = network->GetParents(handle, VYN_ARC_NORMAL);
  if (res != VYN_NO_ERROR) return res;
  for (int i = 0; i < parents.NumItems(); ++i) {
    int parent = parents.Subscript(i);
    res = AddParent(parent);
    if (res == VYN_NO_ERROR) continue;
    if (res == VYN_OUT_OF_MEMORY) return res;
    RemoveRefusedParent(parent, res);
  }
  return VYN_NO_ERROR;
}

int VYN_cpt::ReCreateFromNetworkStructure() { return Rebuild(); }

bool VYN_cpt::TakesGateParent(int type) const {
  // Gate parents are taken only by a node whose id starts with '@'; every other kind answers false
  // here and is left to AcceptsParentType.
  if (type != VYN_CAST && type != VYN_DEMORGAN) return false;
  const VYN_node* node = network != nullptr ? network->GetNode(handle) : nullptr;
  const char* id = node != nullptr ? node->GetId() : nullptr;
  return id != nullptr && id[0] == '@';
}

// Parents

int VYN_cpt::AddParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  VYN_nodeDefinition* def = DefinitionOf(parent);
  // Unknown parents, refused kinds and parents without a position in the parent list all give
  // VYN_OUT_OF_RANGE.
  if (def == nullptr || !(AcceptsParentType(def->GetType()) || TakesGateParent(def->GetType()))) {
    return VYN_OUT_OF_RANGE;
  }
  int pos = ParentPosition(parent);
  if (pos < 0) return VYN_OUT_OF_RANGE;
  // A parent without outcomes would leave the table one dimension short.
  int count = def->GetNumberOfOutcomes();
  if (count < 1) return VYN_OUT_OF_RANGE;
  // A definition without outcomes has no table to grow; giving it outcomes
  // rebuilds the table over every parent.
  if (OwnDimension() < 0) {
    CheckReadiness(0);
    return VYN_NO_ERROR;
  }
  // A new dimension may go at any position up to the own dimension, which it then pushes one place
  // on.
  if (pos > OwnDimension()) return VYN_OUT_OF_RANGE;
  // Each column is repeated for each outcome of the new parent and keeps
  // its numbers: a column that is not a distribution stays as it was set.
  int res = table.InsertDimension(pos, count);
  if (res != VYN_NO_ERROR) return res;
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

// The network takes the arc out whatever the answer, so the dimension goes
// whatever the parent's kind is now (it may have changed since it was added).
int VYN_cpt::RemoveParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  // Passes outcome 0 where AbsorbEvidenceFromParent passes the observed outcome.
  return DropParentDimension(table, parent, 0);
}

int VYN_cpt::AbsorbEvidenceFromParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  VYN_node* node = network != nullptr ? network->GetNode(parent) : nullptr;
  // Only an observed parent can be absorbed; its evidence outcome is handed to
  // DropParentDimension.
  if (node == nullptr || node->Value() == nullptr || !node->Value()->IsObserved()) {
    return VYN_OUT_OF_RANGE;
  }
  return DropParentDimension(table, parent, node->Value()->GetEvidence());
}

int VYN_cpt::MarginalizeParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  VYN_node* node = network != nullptr ? network->GetNode(parent) : nullptr;
  if (node == nullptr || node->Definition() == nullptr) return VYN_OUT_OF_RANGE;
  // An observed parent is refused here; AbsorbEvidenceFromParent handles that case.
  if (node->Value() != nullptr && node->Value()->IsObserved()) return VYN_OUT_OF_RANGE;
  int pos = ParentPosition(parent);
  if (pos < 0) return pos;
  int type = node->Definition()->GetType();
  // Only a root's table is its marginal; a decision has none.
  if (network->NumParents(parent, VYN_ARC_NORMAL) > 0 || type == VYN_LIST) {
    return VYN_OUT_OF_RANGE;
  }
  // A parent of a kind the table takes no dimension of passes with nothing to do only when no
  // dimension stands at its position; a table kind is always refused.
  bool hasDimension = pos < OwnDimension();
  if (!AcceptsParentType(type)) {
    if (type == VYN_TABLE || hasDimension) return VYN_OUT_OF_RANGE;
    CheckReadiness(0);
    return VYN_NO_ERROR;
  }
  // A root's own table serves as its distribution when its dimension is weighed out.
  return WeighOutParentDimension(table, pos, *node->Definition());
}

int VYN_cpt::DaddyGetsBigger(int parent, int outcome) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  bool grown = false;
  int res = GrowParentDimension(table, parent, outcome, grown);
  if (res != VYN_NO_ERROR) return res;
  // The new columns, all 0, become uniform; the others keep their numbers.
  if (grown) NormalizeColumnsAt(table, ParentDimensionIn(table, parent), outcome);
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_cpt::DaddyGetsSmaller(int parent, int outcome) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  int res = ShrinkParentDimension(table, parent, outcome);
  if (res != VYN_NO_ERROR) return res;
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_cpt::DaddyChangedOrderOfOutcomes(int parent, const VYN_intArray& order) {
  return ReorderParentDimension(table, parent, order);
}

int VYN_cpt::OrderOfParentsGetsChanged(const VYN_intArray& order) {
  return ReorderParentDimensions(table, order);
}

int VYN_cpt::CheckParentsStructure() { return RemoveRefusedParents(); }

// Copying

int VYN_cpt::GetSize() const { return table.GetSize(); }

int VYN_cpt::operator=(VYN_nodeDefinition& source) { return AssignAside(source); }

int VYN_cpt::SwapContents(VYN_nodeDefinition& other) {
  if (!SwapBase(other)) return VYN_WRONG_NODE_TYPE;
  auto& o = static_cast<VYN_cpt&>(other);
  std::swap(numberOfOutcomes, o.numberOfOutcomes);
  names.Swap(o.names);
  table.SwapContents(o.table);
  return VYN_NO_ERROR;
}

int VYN_cpt::ConvertFromUtilities(VYN_nodeDefinition& source) {
  // Starts from the rebuilt uniform table; when the source gives no matrix, or one of another
  // size, that uniform table is the result.
  int res = Rebuild();
  if (res != VYN_NO_ERROR) return res;
  VYN_Dmatrix* utilities = nullptr;
  if (source.GetDefinition(&utilities) != VYN_NO_ERROR || utilities == nullptr) {
    return VYN_NO_ERROR;
  }
  const VYN_doubleArray& u = utilities->GetItems();
  int columns = table.GetSize() / 2;
  // One utility per column; a table of another size keeps the uniform columns.
  if (u.GetSize() != columns || columns == 0) return VYN_NO_ERROR;
  // Utilities are scaled linearly onto [0, 1] for the first outcome of each column, the rest going
  // to the second: utilities 10, 20, 40 give lowest 10, range 30 and p = 0, 1/3, 1. Equal
  // utilities give range 1, so every p is 0.
  double lowest = u.Subscript(0);
  double highest = u.Subscript(0);
  for (int i = 1; i < columns; ++i) {
    if (u.Subscript(i) < lowest) lowest = u.Subscript(i);
    if (u.Subscript(i) > highest) highest = u.Subscript(i);
  }
  double range = highest - lowest;
  if (range == 0.0) range = 1.0;
  VYN_doubleArray& data = table.GetItems();
  for (int i = 0; i < columns; ++i) {
    double p = (u.Subscript(i) - lowest) / range;
    data.Subscript(2 * i) = p;
    data.Subscript(2 * i + 1) = 1.0 - p;
  }
  return VYN_NO_ERROR;
}

int VYN_cpt::Clone(VYN_nodeDefinition& source) {
  return CloneGuarded([&] { return TakeOver(source); });
}

int VYN_cpt::TakeOver(VYN_nodeDefinition& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&source == this) return VYN_NO_ERROR;
  int type = source.GetType();
  // Everything is cleared before the conversion, so each case below starts from no names and no
  // table; FinishClone gets the case's result.
  CleanUp(1);
  VYN_nodeDefinition::Clone(source);

  int res = VYN_NO_ERROR;
  switch (type) {
    // These kinds leave the definition empty.
    case VYN_NO_DEFINITION:
    case VYN_EQUATION:
    case VYN_EQUATION_SCC:
      break;
    case VYN_TABLE:
      res = ConvertFromUtilities(source);
      break;
    case VYN_LIST:
      // A decision's outcome names are kept, but its parent arcs are dropped before the rebuild.
      res = TakeNames(source.GetOutcomesNames());
      if (res == VYN_NO_ERROR) res = DropParentArcs();
      if (res == VYN_NO_ERROR) res = Rebuild();
      break;
    case VYN_CPT:
    case VYN_TRUTHTABLE:
    case VYN_NOISY_MAX:
    case VYN_NOISY_ADDER: {
      // The canonical kinds hand out their derived table here.
      res = TakeNames(source.GetOutcomesNames());
      if (res == VYN_NO_ERROR) res = Rebuild();
      VYN_Dmatrix* other = nullptr;
      // The source table is copied only when its shape fits the rebuilt one; otherwise the uniform
      // table stays.
      if (res == VYN_NO_ERROR && source.GetDefinition(&other) == VYN_NO_ERROR &&
          other != nullptr && other->CompatibleWith(table)) {
        res = table = *other;
      }
      break;
    }
    case VYN_CAST:
    case VYN_DEMORGAN: {
      // The gate's parents are gates, which a table takes no dimension of:
      // their arcs go, and the gate's table stands where it fits (a root's).
      res = names.Add("True");
      if (res == VYN_NO_ERROR) res = names.Add("False");
      if (res == VYN_NO_ERROR) res = Rebuild();
      VYN_Dmatrix* other = nullptr;
      if (res == VYN_NO_ERROR && source.GetDefinition(&other) == VYN_NO_ERROR && other != nullptr &&
          other->CompatibleWith(table)) {
        res = table = *other;
      }
      break;
    }
    case VYN_MAU:
      // A utility node gives only the default outcomes and a uniform table.
      res = Rebuild();
      break;
    default:
      // Any other kind cannot be converted.
      res = VYN_OUT_OF_RANGE;
      break;
  }
  return FinishClone(res);
}

int VYN_cpt::DoCopyParameters(VYN_nodeDefinition& target) const {
  VYN_cpt* other = dynamic_cast<VYN_cpt*>(&target);
  // The copy's status goes through NoteColumns, which tells the network whatever that status is; a
  // target of another kind, or this one, is left alone.
  return other != nullptr && other != this ? other->NoteColumns(other->table = table) : VYN_NO_ERROR;
}

// Outcomes

int VYN_cpt::AddOutcome(const char* id) { return AddState(id); }
int VYN_cpt::InsertOutcome(int position, const char* id) { return InsertState(position, id); }
int VYN_cpt::RemoveOutcome(int position) { return RemoveState(position); }
int VYN_cpt::GetNumberOfOutcomes() const { return numberOfOutcomes; }
int VYN_cpt::RenameOutcome(int position, const char* id) { return RenameState(position, id); }
int VYN_cpt::RenameOutcomes(const VYN_stringArray& ids) { return RenameStates(ids); }
VYN_idArray* VYN_cpt::GetOutcomesNames() { return &names; }
int VYN_cpt::SetNumberOfOutcomes(int n) { return SetNumberOfStates(n); }
int VYN_cpt::SetNumberOfOutcomes(const VYN_stringArray& ids) { return SetNumberOfStates(ids); }
int VYN_cpt::ChangeOrderOfOutcomes(const VYN_intArray& order) { return ChangeOrderOfStates(order); }

int VYN_cpt::SetNumberOfStates(int count) {
  return EditOutcomes([&] {
    // Refused while the node has children. The new ids are built before the clean-up, so a failure
    // there leaves the old outcomes.
    if (HasChildren()) return RefuseChildren();
    if (count < 1) return Refuse(VYN_OUT_OF_RANGE, "needs at least 1 outcome: " + std::to_string(count) + " given");
    VYN_idArray fresh(false);
    if (int res = fresh.AddNumberedIds("State", count); res != VYN_NO_ERROR) return res;
    CleanUp(1);
    if (int res = names = fresh; res != VYN_NO_ERROR) return res;
    numberOfOutcomes = names.NumItems();
    // NewOutcomeList rebuilds the table over the new outcomes.
    return NewOutcomeList();
  });
}

int VYN_cpt::SetNumberOfStates(const VYN_stringArray& ids) {
  return TakeOutcomeIds(
      ids, names, [this](int count) { return SetNumberOfStates(count); },
      [this] {
        numberOfOutcomes = names.NumItems();
        return NewOutcomeList();
      });
}

int VYN_cpt::NewOutcomeList() {
  // Rebuilds this definition, then the node's observation cost and extra definition, each only
  // after the step before succeeded; the network is told last.
  int res = ReCreateFromNetworkStructure();
  VYN_node* node = network != nullptr ? network->GetNode(handle) : nullptr;
  if (res == VYN_NO_ERROR && node != nullptr && node->ObservCost() != nullptr) {
    res = node->ObservCost()->ReCreateFromNetworkStructure();
  }
  if (res == VYN_NO_ERROR && node != nullptr && node->ExtraDefinition() != nullptr) {
    res = node->ExtraDefinition()->ReCreateFromNetworkStructure();
  }
  if (res == VYN_NO_ERROR) res = TellNetwork(VYN_CHANGE_DEFINITION);
  return res;
}

int VYN_cpt::AddState(const char* name) { return InsertState(numberOfOutcomes, name); }

int VYN_cpt::InsertState(int index, const char* name) {
  return EditOutcomes([&] {
    if (!IsReady()) return VYN_OBJECT_NOT_READY;
    int own = OwnDimension();
    if (own < 0) return RefuseNoOutcomes();
    if (index < 0 || index > numberOfOutcomes) return RefusePosition(index, numberOfOutcomes);
    // A null id, or one the list does not take, is replaced by the first free State<n> id.
    std::string id = (name != nullptr && names.ValidId(name)) ? std::string(name) : UniqueStateName();
    int res = table.IncreaseDimensionSize(own);
    if (res != VYN_NO_ERROR) return res;
    // The own dimension grows by one and the entries move up to open a zero slot at index; a
    // failed name insert undoes both table steps.
    res = table.ShiftDataUpwards(own, index, 0.0);
    if (res == VYN_NO_ERROR) res = names.Insert(index, id.c_str());
    if (res != VYN_NO_ERROR) {
      table.ShiftDataDownwards(own, index);
      table.DecreaseDimensionSize(own);
      return res;
    }
    ++numberOfOutcomes;
    return CommonInsertOutcome(index);
  });
}

int VYN_cpt::RemoveState(int index) {
  return EditOutcomes([&] {
    if (!IsReady()) return VYN_OBJECT_NOT_READY;
    int own = OwnDimension();
    if (own < 0) return RefuseNoOutcomes();
    if (index < 0 || index >= numberOfOutcomes) return RefusePosition(index, numberOfOutcomes);
    // At least two outcomes must remain, so removing from a node with two is refused.
    if (numberOfOutcomes < 3) return RefuseLastTwo();
    // Entries shift down over index before the dimension shrinks; the name is left to
    // CommonRemoveOutcome.
    int res = table.ShiftDataDownwards(own, index);
    if (res != VYN_NO_ERROR) return res;
    res = table.DecreaseDimensionSize(own);
    if (res != VYN_NO_ERROR) return res;
    --numberOfOutcomes;
    return CommonRemoveOutcome(index, names);
  });
}

int VYN_cpt::RenameState(int index, const char* name) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (index < 0 || index >= numberOfOutcomes) return RefusePosition(index, numberOfOutcomes);
  return RefuseRename(names.SetString(index, name), name, names, index);
}

int VYN_cpt::RenameStates(const VYN_stringArray& ids) {
  if (!IsReady() || !ids.IsReady()) return VYN_OBJECT_NOT_READY;
  // A longer list passes; RenameAside is given numberOfOutcomes as the count.
  if (ids.NumItems() < numberOfOutcomes) {
    return RefuseCount("outcome identifiers, one per outcome", numberOfOutcomes, ids.NumItems());
  }
  return RenameAside(names, ids, numberOfOutcomes);
}

int VYN_cpt::ChangeOrderOfStates(const VYN_intArray& order) {
  return EditOutcomes([&] {
    VYN_intArray perm;
    // The order is copied into perm and must be a permutation of the outcome count before the
    // table and then the names are reordered.
    int res = ItemsOf(order, perm);
    if (res != VYN_NO_ERROR) return res;
    int own = OwnDimension();
    if (own < 0) return RefuseNoOutcomes();
    if (!IsPermutation(perm, numberOfOutcomes)) return RefuseOrder(numberOfOutcomes);
    res = table.ChangeOrderWithinDimension(own, perm);
    if (res != VYN_NO_ERROR) return res;
    res = names.ChangeOrder(perm);
    if (res != VYN_NO_ERROR) return res;
    return CommonChangeOrderOfOutcomes(perm);
  });
}

int VYN_cpt::CreateUniqueStateName(char* buffer, std::size_t size) const {
  if (buffer == nullptr || size == 0) return VYN_OUT_OF_RANGE;
  std::string id = UniqueStateName();
  // The buffer must hold the id and its terminating null: State10 needs 8 bytes. A buffer too
  // small gets an empty string.
  if (id.size() + 1 > size) {
    buffer[0] = '\0';
    return VYN_OUT_OF_RANGE;
  }
  std::memcpy(buffer, id.c_str(), id.size() + 1);
  return VYN_NO_ERROR;
}

// Numbers

int VYN_cpt::GetDefinition(VYN_Dmatrix** out) {
  if (out == nullptr) return VYN_OUT_OF_RANGE;
  *out = &table;
  return VYN_NO_ERROR;
}

int VYN_cpt::GetDefinition(VYN_doubleArray** out) {
  if (out == nullptr) return VYN_OUT_OF_RANGE;
  *out = &table.GetItems();
  return VYN_NO_ERROR;
}

int VYN_cpt::SetDefinition(const VYN_doubleArray& numbers) {
  // The flat list must match the table's entry count; the write then goes through NoteColumns.
  if (numbers.Length() != table.GetSize()) return RefuseCount("probabilities", table.GetSize(), numbers.Length());
  return NoteColumns(table.GetItems().SetElements(numbers));
}

int VYN_cpt::SetDefinition(const VYN_Dmatrix& newTable) {
  // Only a table of the same shape is taken.
  if (!newTable.CompatibleWith(table)) return RefuseShape();
  return NoteColumns(table = newTable);
}

int VYN_cpt::NoteColumns(int res) {
  // Tells the network the table's numbers changed, whatever res is, and passes res back.
  if (network != nullptr) network->NoteTableNumbers(handle);
  return res;
}

int VYN_cpt::SetProbabilities(const VYN_doubleArray& values) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  int res = SetDefinition(values);
  if (res != VYN_NO_ERROR) return res;
  // After the write the flags are checked deep and the network hears of new parameters;
  // TellNetwork's result is not returned.
  CheckReadiness(1);
  CheckConsistency(1);
  TellNetwork(VYN_CHANGE_PARAMETERS);
  return VYN_NO_ERROR;
}

int VYN_cpt::GetProbability(const VYN_intArray& coordinates, double& value) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  int index = CellIndexOf(table, coordinates);
  if (index < 0) return index;
  value = table.GetItems().Subscript(index);
  return VYN_NO_ERROR;
}

int VYN_cpt::SetProbability(const VYN_intArray& coordinates, double value) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  // Written as a negated range test so that NaN is refused too.
  if (!(value >= 0.0 && value <= 1.0)) {
    return Refuse(VYN_OUT_OF_RANGE,
                  "cannot take the probability " + VYN_MessageNumber(value) + ": a probability lies in [0, 1]");
  }
  int index = CellIndexOf(table, coordinates);
  // A negative index means the coordinates name no cell.
  if (index < 0) return RefuseCell();
  table.GetItems().Subscript(index) = value;
  return VYN_NO_ERROR;
}

int VYN_cpt::PrevCoordinates(VYN_intArray& coordinates) const {
  return table.PrevCoordinates(coordinates);
}

int VYN_cpt::NextCoordinates(VYN_intArray& coordinates) const {
  return table.NextCoordinates(coordinates);
}

// Temporal

int VYN_cpt::SetTemporalProbabilities(int order, const VYN_doubleArray& values) {
  return VYN_AnswerOutOfMemory(network, "set the probabilities of", handle, [&] {
    // Only a temporal plate node has per-order tables; a missing order is refused before any
    // number is written.
    if (network == nullptr || network->GetTemporalType(handle) != VYN_TEMPORAL_PLATE) return RefuseNotPlate();
    VYN_Dmatrix* target = GetTemporalProbabilities(order);
    if (target == nullptr) return RefuseNoTemporalOrder(order);
    // The value count must fit the order's table; a failed SetElements is reported with both
    // counts.
    if (target->GetItems().SetElements(values) != VYN_NO_ERROR) {
      return Refuse(VYN_INVALID_VALUE, "takes " + std::to_string(target->GetSize()) +
                                           " probabilities for its table of temporal order " + std::to_string(order) +
                                           ": " + std::to_string(values.Length()) + " given");
    }
    return network->TemporalChanged(handle);
  });
}

int VYN_cpt::SetTemporalProbabilities(int order, const VYN_Dmatrix& newTable) {
  return VYN_AnswerOutOfMemory(network, "set the probabilities of", handle, [&] {
    if (network == nullptr || network->GetTemporalType(handle) != VYN_TEMPORAL_PLATE) return RefuseNotPlate();
    VYN_Dmatrix* target = GetTemporalProbabilities(order);
    if (target == nullptr) return RefuseNoTemporalOrder(order);
    if (!newTable.CompatibleWith(*target)) {
      return Refuse(VYN_INVALID_VALUE,
                    "cannot take a table of temporal order " + std::to_string(order) + " of another shape than its own");
    }
    // The network hears of the temporal change only after the copy succeeded.
    const int res = *target = newTable;
    return res != VYN_NO_ERROR ? res : network->TemporalChanged(handle);
  });
}

// Per-order tables live in the network's temporal extension; a per-order
// definition is of the node's own kind.
VYN_Dmatrix* VYN_cpt::GetTemporalProbabilities(int order) const {
  // The per-order definition must be a CPT for its table to be returned; anything else gives null.
  VYN_cpt* perOrder = dynamic_cast<VYN_cpt*>(VYN_dbnImpl::GetDef(this, order));
  return perOrder != nullptr ? &perOrder->table : nullptr;
}
