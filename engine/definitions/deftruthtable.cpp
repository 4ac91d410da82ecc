/*
 * Keeps a deterministic node's table, a CPT whose every column should hold a single 1.0 on the
 * resulting outcome and 0.0 elsewhere. The helpers in the anonymous namespace treat a table as
 * consecutive columns of `run` entries, one entry per outcome. Setting states always goes through
 * CheckStates, then WriteStates, then a consistency check and a VYN_CHANGE_PARAMETERS notice.
 * Construction, rebuilds, conversions and grown parents rely on the CPT's work and then force the
 * columns back to one-hot form. The temporal forms do the same on a plate node's per-order tables,
 * whose outcome count is their last dimension.
 */
#include "definitions/deftruthtable.h"

#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/network.h"
#include "network/refusal.h"

#include <cstddef>
#include <string>
#include <vector>

namespace {

// The number of whole columns of `run` entries; -2 without outcomes, so that
// nothing divides by zero.
int ColumnsOf(const VYN_Dmatrix& table, int run) {
  if (run < 1) return VYN_OUT_OF_RANGE;
  // Example: a table of 12 entries with run 3 has 4 columns.
  return table.GetSize() / run;
}

// The outcome count of a per-order table: its last dimension; -2 when empty.
int RunOf(const VYN_Dmatrix& table) {
  int dims = table.GetNumberOfDimensions();
  return dims > 0 ? table.GetSizeOfDimension(dims - 1) : VYN_OUT_OF_RANGE;
}

// In every column only the last entry holding the column's maximum keeps
// 1.0; the others become 0.0. The running best starts at 0.0, so a column of
// zeros points at its last outcome and one of negative entries at none.
// Answers whether an entry changed.
bool KeepLastMaximum(VYN_Dmatrix& table, int run) {
  int columns = ColumnsOf(table, run);
  if (columns <= 0) return false;
  VYN_doubleArray& data = table.GetItems();
  bool changed = false;
  for (int c = 0; c < columns; ++c) {
    int start = c * run;
    // Trace of [0.2, 0.5, 0.5]: index 0 takes 1.0, then loses it to index 1, which loses it to
    // index 2 because ties also win (>=), giving [0, 0, 1]. [-1, -2] ends as [0, 0].
    double best = 0.0;
    int bestIndex = -1;
    for (int i = start; i < start + run; ++i) {
      double v = data.Subscript(i);
      double next = 0.0;
      if (v >= best) {
        if (bestIndex >= 0) {
          data.Subscript(bestIndex) = 0.0;  // it was just set to 1.0
          changed = true;
        }
        best = v;
        bestIndex = i;
        next = 1.0;
      }
      // An entry counts as changed whenever the value written differs from the one read, including
      // 1.0 already in place being kept.
      if (v != next) changed = true;
      data.Subscript(i) = next;
    }
  }
  return changed;
}

// Appends the resulting state of every column (0 for a column without 1.0).
int AppendStates(const VYN_Dmatrix& table, int run, VYN_intArray& states) {
  int columns = ColumnsOf(table, run);
  // Columns of 0 append nothing; the list is appended to, never cleared first.
  if (columns < 0) return columns;
  const VYN_doubleArray& data = table.GetItems();
  for (int c = 0; c < columns; ++c) {
    int state = 0;
    for (int j = 0; j < run; ++j) {
      if (data.Subscript(c * run + j) == 1.0) {
        state = j;
        break;
      }
    }
    int res = states.Add(state);
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

// One state per column; all are checked before the table changes.
int WriteStates(VYN_Dmatrix& table, int run, const int* states) {
  int columns = ColumnsOf(table, run);
  if (columns < 0) return columns;
  if (columns > 0 && states == nullptr) return VYN_OUT_OF_RANGE;
  for (int c = 0; c < columns; ++c) {
    // A single bad state returns before FillWith, so the table stays untouched.
    if (states[c] < 0 || states[c] >= run) return VYN_OUT_OF_RANGE;
  }
  table.FillWith(0.0);
  VYN_doubleArray& data = table.GetItems();
  // Entry c*run + state: with run 3, state 2 in column 1 lands at index 5.
  for (int c = 0; c < columns; ++c) data.Subscript(c * run + states[c]) = 1.0;
  return VYN_NO_ERROR;
}

// The items of a list of states that has one state per column (by its size
// or its item count); -4 otherwise.
int StatesOfList(const VYN_intArray& list, int columns, std::vector<int>& out) {
  // A list matches when either its size or its item count equals the column count; exactly
  // `columns` entries are read.
  if (columns != list.GetSize() && columns != list.NumItems()) return VYN_INVALID_VALUE;
  out.clear();
  for (int c = 0; c < columns; ++c) out.push_back(list.Subscript(c));
  return VYN_NO_ERROR;
}

}  // namespace

VYN_truthTable::VYN_truthTable(int nodeHandle, VYN_network* net) : VYN_cpt(nodeHandle, net) {
  // The CPT's constructor leaves its own table; every column is pointed at outcome 0 before
  // consistency is judged.
  PointAtFirstOutcome();
  CheckConsistency(1);
}

VYN_truthTable::VYN_truthTable(VYN_nodeDefinition& source) : VYN_cpt(source) {
  // The CPT's constructor judged the table by the CPT's rule.
  CheckConsistency(1);
}

VYN_truthTable::~VYN_truthTable() = default;

void VYN_truthTable::CheckConsistency(int deep) {
  const VYN_doubleArray& data = table.GetItems();
  for (int i = 0; i < data.GetSize(); ++i) {
    double v = data.Subscript(i);
    // Any entry other than 0.0 or 1.0 marks the definition inconsistent without asking the CPT's
    // check.
    if (v != 0.0 && v != 1.0) {
      ClearFlag(VYN_OBJECT_CONSISTENT);
      return;
    }
  }
  VYN_cpt::CheckConsistency(deep);
}

int VYN_truthTable::GetType() const { return VYN_TRUTHTABLE; }
const char* VYN_truthTable::GetTypeName() const { return "TRUTHTABLE"; }

int VYN_truthTable::DaddyGetsBigger(int parent, int outcome) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  bool grown = false;
  int res = GrowParentDimension(table, parent, outcome, grown);
  if (res != VYN_NO_ERROR) return res;
  // The columns are made one-hot again only when the table actually grew.
  if (grown) KeepLastMaximum(table, numberOfOutcomes);
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

void VYN_truthTable::PointAtFirstOutcome() {
  int columns = ColumnsOf(table, numberOfOutcomes);
  if (columns <= 0) return;
  // One zero per column, so every column points at its first outcome.
  std::vector<int> first(static_cast<std::size_t>(columns), 0);
  WriteStates(table, numberOfOutcomes, first.data());
}

// The CPT's rebuild leaves uniform columns, which a deterministic node cannot
// have.
int VYN_truthTable::ReCreateFromNetworkStructure() {
  return RebuildGuarded([&] { return TakeStructure(); });
}

int VYN_truthTable::TakeStructure() {
  // The CPT's rebuild runs first; its columns are then overwritten with outcome 0.
  int res = VYN_cpt::ReCreateFromNetworkStructure();
  if (res != VYN_NO_ERROR) return res;
  PointAtFirstOutcome();
  CheckConsistency(0);
  return VYN_NO_ERROR;
}

int VYN_truthTable::Clone(VYN_nodeDefinition& source) {
  return CloneGuarded([&] { return TakeOver(source); });
}

int VYN_truthTable::TakeOver(VYN_nodeDefinition& source) {
  int res = VYN_cpt::TakeOver(source);
  // A failed takeover, or one from itself, is answered as it stands.
  if (res != VYN_NO_ERROR || &source == this) return res;
  // The network is told again only when KeepLastMaximum changed an entry, since the CPT's takeover
  // already reported its table.
  if (IsReady() && table.GetSize() > 0 && KeepLastMaximum(table, numberOfOutcomes)) {
    CheckConsistency(1);
    // The network heard of the CPT's table; tell it of the final one.
    TellNetwork(VYN_CHANGE_DEFINITION);
  }
  return VYN_NO_ERROR;
}

int VYN_truthTable::SetDefinition(const VYN_intArray& states) { return SetResultingStates(states); }

int VYN_truthTable::SetDefinition(const VYN_stringArray& ids) { return SetResultingStates(ids); }

// States

int VYN_truthTable::GetResultingStates(VYN_intArray& states) const {
  return AppendStates(table, numberOfOutcomes, states);
}

int VYN_truthTable::GetResultingStates(VYN_stringArray& out) const {
  if (!out.IsReady()) return VYN_OBJECT_NOT_READY;
  VYN_intArray states;
  int res = AppendStates(table, numberOfOutcomes, states);
  if (res != VYN_NO_ERROR) return res;
  for (int c = 0; c < states.NumItems(); ++c) {
    // Each state index is turned into its outcome name; a column without 1.0 reads as the first
    // name.
    res = out.Add(names.Subscript(states.Subscript(c)));
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_truthTable::GetResultingState(VYN_intArray& coordinates) const {
  int index = CellIndexOf(table, coordinates);
  if (index < 0) return index;
  int own = OwnDimension();
  int run = table.GetSizeOfDimension(own);
  // A column's outcomes are consecutive entries, so subtracting the own coordinate from the cell's
  // index gives the column's first entry. The caller's own coordinate is reset to 0.
  int start = index - coordinates.Subscript(own);
  coordinates.Subscript(own) = 0;
  const VYN_doubleArray& data = table.GetItems();
  for (int j = 0; j < run; ++j) {
    if (data.Subscript(start + j) == 1.0) return j;
  }
  // Reached when the column holds no 1.0.
  return VYN_OUT_OF_RANGE;
}

int VYN_truthTable::SetResultingState(VYN_intArray& coordinates) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  int index = CellIndexOf(table, coordinates);
  if (index < 0) return RefuseCell();
  int own = OwnDimension();
  int run = table.GetSizeOfDimension(own);
  // Example with 3 outcomes and coordinates (1, 2): index 5, start 3; entries 3 to 5 become 0.0,
  // then entry 5 becomes 1.0.
  int start = index - coordinates.Subscript(own);
  coordinates.Subscript(own) = 0;
  VYN_doubleArray& data = table.GetItems();
  for (int j = 0; j < run; ++j) data.Subscript(start + j) = 0.0;
  data.Subscript(index) = 1.0;
  CheckConsistency(0);
  return ParametersSet(VYN_NO_ERROR);
}

int VYN_truthTable::SetProbability(VYN_intArray& coordinates, double) {
  // The value is ignored: the named cell becomes its column's resulting state.
  return SetResultingState(coordinates);
}

int VYN_truthTable::CheckStates(const VYN_Dmatrix& target, int run, const int* states) const {
  int columns = ColumnsOf(target, run);
  // A negative column count means the table has no outcomes.
  if (columns < 0) return RefuseNoOutcomes();
  if (columns > 0 && states == nullptr) {
    return Refuse(VYN_OUT_OF_RANGE,
                  "takes " + std::to_string(columns) + " resulting states, one per column: none given");
  }
  for (int c = 0; c < columns; ++c) {
    if (states[c] < 0 || states[c] >= run) {
      return Refuse(VYN_OUT_OF_RANGE, "cannot take the resulting state " + std::to_string(states[c]) + " in column " +
                                          std::to_string(c) + ": it has " + std::to_string(run) + " outcomes");
    }
  }
  return VYN_NO_ERROR;
}

int VYN_truthTable::RefuseStateCount(int columns, int given) const {
  return Refuse(VYN_INVALID_VALUE, "takes " + std::to_string(columns) +
                                       " resulting states, one per column: " + std::to_string(given) + " given");
}

int VYN_truthTable::SetResultingStates(const int* states) {
  int res = CheckStates(table, numberOfOutcomes, states);
  if (res != VYN_NO_ERROR) return res;
  // WriteStates checks again, but after CheckStates has refused any bad state with a message.
  res = WriteStates(table, numberOfOutcomes, states);
  if (res != VYN_NO_ERROR) return res;
  CheckConsistency(0);
  TellNetwork(VYN_CHANGE_PARAMETERS);
  return VYN_NO_ERROR;
}

// The states are gathered before the table changes: running out of memory
// there leaves it as it was.
int VYN_truthTable::SetResultingStates(const VYN_intArray& states) {
  return VYN_AnswerOutOfMemory(network, "set the resulting states of", handle, [&] {
    int columns = ColumnsOf(table, numberOfOutcomes);
    if (columns < 0) return RefuseNoOutcomes();
    std::vector<int> items;
    int res = StatesOfList(states, columns, items);
    // Any mismatch between the list and the column count is reported as a wrong count of states.
    if (res != VYN_NO_ERROR) return RefuseStateCount(columns, states.NumItems());
    return SetResultingStates(items.data());
  });
}

int VYN_truthTable::SetResultingStates(const VYN_stringArray& ids) {
  return VYN_AnswerOutOfMemory(network, "set the resulting states of", handle, [&] {
    int columns = ColumnsOf(table, numberOfOutcomes);
    if (columns < 0) return RefuseNoOutcomes();
    if (columns != ids.GetSize() && columns != ids.NumItems()) return RefuseStateCount(columns, ids.NumItems());
    std::vector<int> items;
    for (int c = 0; c < columns; ++c) {
      int state = names.FindPosition(ids.Subscript(c));
      // An id that names no outcome becomes outcome 0 rather than a refusal.
      items.push_back(state >= 0 ? state : 0);
    }
    return SetResultingStates(items.data());
  });
}

int VYN_truthTable::MakeConsistent() {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  // The same tie rule as for grown parents: the last maximum in each column wins.
  const bool changed = KeepLastMaximum(table, numberOfOutcomes);
  CheckConsistency(0);
  // The network hears of it only when an entry changed.
  return changed ? ParametersSet(VYN_NO_ERROR) : VYN_NO_ERROR;
}

bool VYN_truthTable::IsDeterministic() const {
  // Without outcomes ColumnsOf gives -2, the loop does not run and the table counts as
  // deterministic.
  const int columns = ColumnsOf(table, numberOfOutcomes);
  const VYN_doubleArray& data = table.GetItems();
  for (int c = 0; c < columns; ++c) {
    int ones = 0;
    for (int i = c * numberOfOutcomes; i < (c + 1) * numberOfOutcomes; ++i) {
      const double v = data.Subscript(i);
      if (v == 1.0) {
        ++ones;
      } else if (v != 0.0) {
        return false;
      }
    }
    // A column needs exactly one 1.0; a column of zeros fails as well.
    if (ones != 1) return false;
  }
  return true;
}

// Temporal

int VYN_truthTable::TemporalTable(int order, VYN_Dmatrix** out) const {
  // Only plate nodes have per-order tables; any other node, or a missing network, gets
  // VYN_WRONG_NODE_TYPE.
  if (network == nullptr || network->GetTemporalType(handle) != VYN_TEMPORAL_PLATE) {
    return VYN_WRONG_NODE_TYPE;
  }
  *out = GetTemporalProbabilities(order);
  // A null table for the order answers -2.
  return *out != nullptr ? VYN_NO_ERROR : VYN_OUT_OF_RANGE;
}

int VYN_truthTable::SetTemporalResultingStates(int order, const int* states) {
  VYN_Dmatrix* perOrder = nullptr;
  int res = TemporalTable(order, &perOrder);
  if (res != VYN_NO_ERROR) return RefuseTemporalLookup(res, order);
  return network->ChangeTemporalParts(handle, "change the temporal resulting states of", [&] {
    // The run comes from the per-order table's last dimension, not from numberOfOutcomes.
    int changed = CheckStates(*perOrder, RunOf(*perOrder), states);
    if (changed != VYN_NO_ERROR) return changed;
    changed = WriteStates(*perOrder, RunOf(*perOrder), states);
    if (changed != VYN_NO_ERROR) return changed;
    TellNetwork(VYN_CHANGE_PARAMETERS);
    return VYN_NO_ERROR;
  });
}

int VYN_truthTable::SetTemporalResultingStates(int order, const VYN_intArray& states) {
  VYN_Dmatrix* perOrder = nullptr;
  int res = TemporalTable(order, &perOrder);
  if (res != VYN_NO_ERROR) return RefuseTemporalLookup(res, order);
  // The column count is fixed before the list is read, so the list is measured against the
  // per-order table.
  int columns = ColumnsOf(*perOrder, RunOf(*perOrder));
  if (columns < 0) return RefuseNoOutcomes();
  std::vector<int> items;
  // Reading the list changes nothing; the form above changes the table.
  res = VYN_AnswerOutOfMemory(network, "change the temporal resulting states of", handle,
                              [&] { return StatesOfList(states, columns, items); });
  // Running out of memory passes through; every other failure is refused as a wrong count of
  // states.
  if (res == VYN_OUT_OF_MEMORY) return res;
  if (res != VYN_NO_ERROR) return RefuseStateCount(columns, states.NumItems());
  return SetTemporalResultingStates(order, items.data());
}

int VYN_truthTable::GetTemporalResultingStates(int order, VYN_intArray& states) const {
  VYN_Dmatrix* perOrder = nullptr;
  int res = TemporalTable(order, &perOrder);
  if (res != VYN_NO_ERROR) return res;
  // Appends one state per column of that order's table.
  return AppendStates(*perOrder, RunOf(*perOrder), states);
}
