#include "definitions/deftable.h"

#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/intarray.h"
#include "network/memoryguard.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"

#include <utility>

namespace {

const char* const kSetUtilities = "set the utilities of";

VYN_node* NodeOf(VYN_network* network, int node) {
  return network == nullptr ? nullptr : network->GetNode(node);
}

}  // namespace

VYN_table::VYN_table(int nodeHandle, VYN_network* net) : VYN_nodeDefinition(nodeHandle, net) {
  // Ready before the parents are offered, which test it; not ready when it
  // could not be made for lack of memory.
  SetFlag(VYN_OBJECT_READY);
  if (Rebuild() == VYN_OUT_OF_MEMORY) ClearFlag(VYN_OBJECT_READY);
}

// A copy of a utility table is taken quietly: the source may belong to a
// network that is being copied, which must not hear of it or lose arcs.
VYN_table::VYN_table(VYN_nodeDefinition& source) : VYN_nodeDefinition(source) {
  SetFlag(VYN_OBJECT_READY);
  VYN_table* other = dynamic_cast<VYN_table*>(&source);
  if (other == nullptr || !other->IsReady()) {
    FinishCopy(TakeOver(source));
    return;
  }
  FinishCopy(table = other->table);
}

VYN_table::~VYN_table() { VYN_table::CleanUp(1); }

void VYN_table::CleanUp(int deep) {
  if (deep != 0) table.CleanUp();
  CheckReadiness(0);
}

void VYN_table::CheckReadiness(int) { SetFlag(VYN_OBJECT_READY); }

int VYN_table::GetType() const { return VYN_TABLE; }
const char* VYN_table::GetTypeName() const { return "TABLE"; }

// Helpers

// Rebuild

int VYN_table::Rebuild() {
  table.CleanUp();
  int res = table.SetupSingleZero();
  if (res != VYN_NO_ERROR) return res;
  if (network == nullptr) return VYN_NO_ERROR;

  // A refused parent would leave the later parents' positions off by one
  // against the table's dimensions, so its arc goes. It is removed while it
  // has no dimension yet, which RemoveParent recognises.
  // Without memory for a parent's dimension the rebuild fails and the arc
  // stays.
  VYN_intArray parents;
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

int VYN_table::ReCreateFromNetworkStructure() { return Rebuild(); }

// Parents

int VYN_table::AddParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  VYN_node* node = NodeOf(network, parent);
  if (node == nullptr || node->Definition() == nullptr ||
      !AcceptsParentType(node->Definition()->GetType())) {
    return VYN_OUT_OF_RANGE;
  }
  int pos = ParentPosition(parent);
  if (pos < 0) return pos;
  // A parent without outcomes would leave the table one dimension short.
  int count = node->Definition()->GetNumberOfOutcomes();
  if (count < 1) return VYN_OUT_OF_RANGE;
  // An emptied table has nothing to grow; a rebuild covers every parent.
  if (ParentDimensions() < 0) return VYN_NO_ERROR;
  if (pos > ParentDimensions()) return VYN_OUT_OF_RANGE;
  int res = table.InsertDimension(pos, count);
  if (res != VYN_NO_ERROR) return res;
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

// The network takes the arc out whatever the answer, so the dimension goes
// whatever the parent's kind is now (it may have changed since it was added).
int VYN_table::RemoveParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  return DropParentDimension(table, parent, 0);
}

int VYN_table::AbsorbEvidenceFromParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  VYN_node* node = NodeOf(network, parent);
  if (node == nullptr || node->Value() == nullptr || !node->Value()->IsObserved()) {
    return VYN_OUT_OF_RANGE;
  }
  if (TypeOf(parent) == VYN_TABLE) return VYN_OUT_OF_RANGE;
  return DropParentDimension(table, parent, node->Value()->GetEvidence());
}

int VYN_table::MarginalizeParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  VYN_node* node = NodeOf(network, parent);
  if (node == nullptr || node->Definition() == nullptr) return VYN_OUT_OF_RANGE;
  if (node->Value() != nullptr && node->Value()->IsObserved()) return VYN_OUT_OF_RANGE;
  int pos = ParentPosition(parent);
  if (pos < 0) return pos;
  int type = node->Definition()->GetType();
  bool hasDimension = pos < ParentDimensions();
  if (!AcceptsParentType(type)) {
    if (type == VYN_TABLE || hasDimension) return VYN_OUT_OF_RANGE;
    CheckReadiness(0);
    return VYN_NO_ERROR;
  }
  // A decision has no distribution; only a root's table is its marginal.
  if (type == VYN_LIST || network->NumParents(parent, VYN_ARC_NORMAL) > 0) {
    return VYN_OUT_OF_RANGE;
  }
  return WeighOutParentDimension(table, pos, *node->Definition());
}

int VYN_table::DaddyGetsBigger(int parent, int outcome) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  bool grown = false;
  int res = GrowParentDimension(table, parent, outcome, grown);
  if (res != VYN_NO_ERROR) return res;
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

// No readiness test: the parent has lost the outcome already, so its slice must go regardless.
int VYN_table::DaddyGetsSmaller(int parent, int outcome) {
  int res = ShrinkParentDimension(table, parent, outcome);
  if (res != VYN_NO_ERROR) return res;
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_table::DaddyChangedOrderOfOutcomes(int parent, const VYN_intArray& order) {
  return ReorderParentDimension(table, parent, order);
}

int VYN_table::OrderOfParentsGetsChanged(const VYN_intArray& order) {
  return ReorderParentDimensions(table, order);
}

int VYN_table::CheckParentsStructure() { return RemoveRefusedParents(); }

// Copying

int VYN_table::GetSize() const { return table.GetSize(); }

int VYN_table::operator=(VYN_nodeDefinition& source) { return AssignAside(source); }

int VYN_table::SwapContents(VYN_nodeDefinition& other) {
  if (!SwapBase(other)) return VYN_WRONG_NODE_TYPE;
  table.SwapContents(static_cast<VYN_table&>(other).table);
  return VYN_NO_ERROR;
}

int VYN_table::Clone(VYN_nodeDefinition& source) {
  return CloneGuarded([&] { return TakeOver(source); });
}

int VYN_table::TakeOver(VYN_nodeDefinition& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&source == this) return VYN_NO_ERROR;
  int type = source.GetType();
  VYN_nodeDefinition::Clone(source);
  CleanUp(1);

  int res = VYN_NO_ERROR;
  switch (type) {
    case VYN_NO_DEFINITION:
    case VYN_EQUATION:
    case VYN_EQUATION_SCC:
      break;
    case VYN_TABLE:
    case VYN_CPT:
    case VYN_TRUTHTABLE:
    case VYN_NOISY_MAX:
    case VYN_NOISY_ADDER:
    case VYN_CAST:
    case VYN_DEMORGAN: {
      res = Rebuild();
      // Only a table of this very shape can stand for the utilities; a
      // probability table (two or more outcomes) never has it.
      VYN_Dmatrix* other = nullptr;
      if (res == VYN_NO_ERROR && source.GetDefinition(&other) == VYN_NO_ERROR &&
          other != nullptr && other->CompatibleWith(table)) {
        res = table = *other;
      }
      break;
    }
    case VYN_LIST:
    case VYN_MAU:
      res = DropParentArcs();
      if (res == VYN_NO_ERROR) res = Rebuild();
      break;
    default:
      res = VYN_OUT_OF_RANGE;
      break;
  }
  return FinishClone(res);
}

// Utilities

int VYN_table::GetDefinition(VYN_Dmatrix** out) {
  if (out == nullptr) return VYN_OUT_OF_RANGE;
  *out = &table;
  return VYN_NO_ERROR;
}

int VYN_table::GetDefinition(VYN_doubleArray** out) {
  if (out == nullptr) return VYN_OUT_OF_RANGE;
  *out = &table.GetItems();
  return VYN_NO_ERROR;
}

// The utilities are written in place: when the network cannot work out
// what they reach, they stand and every belief is to be computed again.
int VYN_table::SetDefinition(const VYN_doubleArray& numbers) {
  return VYN_GuardedDefinition(*this, kSetUtilities, VYN_CHANGE_STANDS, 0, [&] {
    VYN_doubleArray& data = table.GetItems();
    int n = numbers.Length();
    if (n > data.GetSize()) n = data.GetSize();
    for (int i = 0; i < n; ++i) data.Subscript(i) = numbers.Subscript(i);
    return ParametersSet(VYN_NO_ERROR);
  });
}

int VYN_table::SetDefinition(const VYN_Dmatrix& newTable) {
  return VYN_GuardedDefinition(*this, kSetUtilities, VYN_CHANGE_STANDS, 0, [&] {
    if (!newTable.CompatibleWith(table)) return RefuseShape();
    return ParametersSet(table = newTable);
  });
}

int VYN_table::DoCopyParameters(VYN_nodeDefinition& target) const {
  VYN_table* other = dynamic_cast<VYN_table*>(&target);
  return other != nullptr && other != this ? (other->table = table) : VYN_NO_ERROR;
}

int VYN_table::SetUtilities(const VYN_doubleArray& utilities) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (utilities.Length() != table.GetSize()) return RefuseCount("utilities", table.GetSize(), utilities.Length());
  int res = table.GetItems().SetElements(utilities);
  if (res != VYN_NO_ERROR) return res;
  CheckReadiness(1);
  CheckConsistency(1);
  TellNetwork(VYN_CHANGE_PARAMETERS);
  return VYN_NO_ERROR;
}

int VYN_table::GetUtility(const VYN_intArray& coordinates, double& utility) const {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  int index = CellIndexOf(table, coordinates);
  if (index < 0) return index;
  utility = table.GetItems().Subscript(index);
  return VYN_NO_ERROR;
}

int VYN_table::SetUtility(const VYN_intArray& coordinates, double utility) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  int index = CellIndexOf(table, coordinates);
  if (index < 0) return RefuseCell();
  table.GetItems().Subscript(index) = utility;
  return ParametersSet(VYN_NO_ERROR);
}

double VYN_table::GetMaximumUtility() const {
  const VYN_doubleArray& data = table.GetItems();
  if (data.GetSize() == 0) return VYN_UNDEF;
  double best = data.Subscript(0);
  for (int i = 1; i < data.GetSize(); ++i) {
    if (data.Subscript(i) > best) best = data.Subscript(i);
  }
  return best;
}

double VYN_table::GetMinimumUtility() const {
  const VYN_doubleArray& data = table.GetItems();
  if (data.GetSize() == 0) return VYN_UNDEF;
  double best = data.Subscript(0);
  for (int i = 1; i < data.GetSize(); ++i) {
    if (data.Subscript(i) < best) best = data.Subscript(i);
  }
  return best;
}

int VYN_table::NormalizeExpectedUtilities(double lowerBound, double upperBound, double newLow,
                                          double newHigh) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  VYN_doubleArray& data = table.GetItems();
  if (data.GetSize() == 0) return VYN_OUT_OF_RANGE;
  // Undefined entries count with their numeric value here.
  double lo = GetMinimumUtility();
  double hi = GetMaximumUtility();
  if (lowerBound != upperBound) {
    if (lowerBound < lo) lo = lowerBound;
    if (upperBound >= hi) hi = upperBound;
  }
  if (lo == hi || newLow == newHigh) {
    data.FillWith(newHigh);
  } else if (lo == newLow && hi == newHigh) {
    return VYN_NO_ERROR;
  } else {
    for (int i = 0; i < data.GetSize(); ++i) {
      double t = data.Subscript(i);
      if (t == VYN_UNDEF) continue;
      data.Subscript(i) = newLow + (t - lo) * (newHigh - newLow) / (hi - lo);
    }
  }
  TellNetwork(VYN_CHANGE_PARAMETERS);
  return VYN_NO_ERROR;
}
