/*
 * Holds what every causal-independence definition shares: the outcome identifiers, the rows-by-n
 * weight matrix and a cached derived CPT that the concrete class builds in CiToCpt. Every write of
 * the weights ends in MarkCptOutOfDate, which clears VYN_CI_CPT_CURRENT and rebuilds at once only
 * under VYN_CI_KEEP_SYNCHRONIZED. Readers (GetDefinition, GetSize) go through UpdateCpt, which
 * rebuilds only when the cache is stale and sends a failure through RefuseDerivedCpt to be logged.
 * Outcome edits run inside EditOutcomes and build a widened or narrowed copy of the weights before
 * touching the members. The file also checks weights, converts to and from cumulative form, and
 * reaches the per-order weights of temporal plate nodes.
 */
#include "definitions/cidefinition.h"

#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/dbnimpl.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodecost.h"
#include "network/refusal.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// Room for CheckConsistency's message, which is thrown away: only the status decides the flag.
constexpr int kConsistencyBuffer = 64;

// Equal dimension count and equal size in each dimension; for example 3x2 against 2x3 is false.
bool SameShape(const VYN_Dmatrix& a, const VYN_Dmatrix& b) {
  int dims = a.GetNumberOfDimensions();
  if (dims != b.GetNumberOfDimensions()) return false;
  for (int d = 0; d < dims; ++d) {
    if (a.GetSizeOfDimension(d) != b.GetSizeOfDimension(d)) return false;
  }
  return true;
}

// Rows by n columns with n >= 1.
bool IsRowsByColumns(const VYN_Dmatrix& m, int n) {
  // n >= 1 keeps a definition with no outcomes from passing; 4 rows of 3 columns with n = 3 is
  // true, a one-dimensional matrix never is.
  return n >= 1 && m.GetNumberOfDimensions() == 2 && m.GetSizeOfDimension(1) == n;
}

}  // namespace

// The ready flag comes from the still-empty outcomeIds; the qualified call names this class's
// version explicitly while the object is being built.
VYN_ciDefinition::VYN_ciDefinition(int nodeHandle, VYN_network* net)
    : VYN_nodeDefinition(nodeHandle, net), outcomeIds(false), ciFlags(0), weightsNormalised(false) {
  VYN_ciDefinition::CheckReadiness(0);
}

VYN_ciDefinition::VYN_ciDefinition(VYN_nodeDefinition& source)
    : VYN_nodeDefinition(source), outcomeIds(false), ciFlags(0), weightsNormalised(false) {
  VYN_ciDefinition::CheckReadiness(0);
}

// The qualified shallow CleanUp only clears flags; the members free their own storage in their
// destructors.
VYN_ciDefinition::~VYN_ciDefinition() {
  ciFlags = 0;
  VYN_ciDefinition::CleanUp(0);
}

// Swaps all five members; the object flags are not re-evaluated here, so the caller does that.
void VYN_ciDefinition::SwapCiMembers(VYN_ciDefinition& other) {
  outcomeIds.Swap(other.outcomeIds);
  derivedCpt.SwapContents(other.derivedCpt);
  ciWeights.SwapContents(other.ciWeights);
  std::swap(ciFlags, other.ciFlags);
  std::swap(weightsNormalised, other.weightsNormalised);
}

// Even a shallow clean-up clears ciFlags, so a kept CPT is no longer current and synchronization
// is switched off.
void VYN_ciDefinition::CleanUp(int deep) {
  if (deep != 0) {
    outcomeIds.CleanUp(0);
    derivedCpt.CleanUp();
    ciWeights.CleanUp();
  }
  ciFlags = 0;
  weightsNormalised = false;
  VYN_ciDefinition::CheckReadiness(0);
}

void VYN_ciDefinition::CheckReadiness(int deep) {
  if (deep != 0) outcomeIds.CheckReadiness(deep);
  SetFlagTo(VYN_OBJECT_READY, outcomeIds.IsReady());
}

// The weights must have one column per outcome before their rows are checked; the shape check
// inside CheckCiWeightsConsistency compares ciWeights with itself.
void VYN_ciDefinition::CheckConsistency(int deep) {
  if (deep != 0) outcomeIds.CheckConsistency(deep);
  bool consistent = outcomeIds.IsConsistent();
  if (consistent) {
    char message[kConsistencyBuffer];
    consistent = IsRowsByColumns(ciWeights, outcomeIds.NumItems()) &&
                 CheckCiWeightsConsistency(ciWeights, message, kConsistencyBuffer) == VYN_NO_ERROR;
  }
  SetFlagTo(VYN_OBJECT_CONSISTENT, consistent);
}

// Helpers

bool VYN_ciDefinition::IsParentKind(int type) {
  return type == VYN_LIST || type == VYN_CPT || type == VYN_TRUTHTABLE || type == VYN_NOISY_MAX ||
         type == VYN_NOISY_ADDER;
}

// Truncates to length - 1 bytes and always terminates: length 3 and "Ok!" gives "Ok".
void VYN_ciDefinition::WriteMessage(char* buffer, int length, const char* text) {
  if (buffer == nullptr || length < 1) return;
  std::size_t room = static_cast<std::size_t>(length) - 1;
  std::size_t n = std::strlen(text);
  if (n > room) n = room;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

// The block is reset first, so every early return leaves found false; a negative position from
// ParentPosition is passed on as the status.
int VYN_ciDefinition::FindParentBlock(int parent, bool refuseOtherKinds,
                                      ParentBlock& block) const {
  block = ParentBlock();
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  int type = TypeOf(parent);
  if (type == VYN_TABLE) return VYN_OUT_OF_RANGE;
  if (!IsParentKind(type)) return refuseOtherKinds ? VYN_OUT_OF_RANGE : VYN_NO_ERROR;
  block.position = ParentPosition(parent);
  if (block.position < 0) return block.position;
  return ParentBlockStart(block);
}

// The repaired copy is built aside, so a failure leaves outcomeIds untouched; the assignment's
// status is the answer.
int VYN_ciDefinition::TakeOutcomeIds(const VYN_idArray* ids) {
  VYN_idArray fresh(false);
  int res = CopyRepairedIds(ids, "State", fresh);
  if (res != VYN_NO_ERROR) return res;
  return outcomeIds = fresh;
}

// Fast path for the usual append: with parents [7, 9, 4], parent 4 and expected 2 answer 2 without
// a search; otherwise the full lookup.
int VYN_ciDefinition::ParentPositionFrom(int parent, int expected) const {
  if (network == nullptr) return VYN_OUT_OF_RANGE;
  const VYN_intArray& parents = network->GetParents(handle, VYN_ARC_NORMAL);
  if (expected >= 0 && expected < parents.NumItems() && parents.Subscript(expected) == parent) return expected;
  return ParentPosition(parent);
}

// Example: 3 rows (two parent rows and the leak), n = 2, at = 2, m = 2; the table grows to 5 rows,
// from = 4, shift = 4, moved = 2, so the leak row goes from entries 4-5 to 8-9 and entries 4-7
// become zeros.
int VYN_ciDefinition::OpenWeightRows(int at, int m) {
  if (ciWeights.GetNumberOfDimensions() != 2) return VYN_OUT_OF_RANGE;
  const int rows = ciWeights.GetSizeOfDimension(0);
  const int n = ciWeights.GetSizeOfDimension(1);
  if (n < 1 || at < 0 || at > rows || m < 1) return VYN_OUT_OF_RANGE;
  int res = ciWeights.GrowFirstDimension(m);
  if (res != VYN_NO_ERROR) return res;
  // Row-major, so the rows from `at` on are one run of the data: it moves m
  // rows down (for a block added before the leak, only the leak row moves).
  double* data = &ciWeights.GetItems().Subscript(0);
  const std::size_t from = static_cast<std::size_t>(at) * static_cast<std::size_t>(n);
  const std::size_t shift = static_cast<std::size_t>(m) * static_cast<std::size_t>(n);
  const std::size_t moved = (static_cast<std::size_t>(rows) - static_cast<std::size_t>(at)) * static_cast<std::size_t>(n);
  // The source and destination ranges overlap, hence memmove rather than memcpy.
  std::memmove(data + from + shift, data + from, moved * sizeof(double));
  std::fill(data + from, data + from + shift, 0.0);
  return VYN_NO_ERROR;
}

// When some row may be unnormalised the whole table is normalised; otherwise only the m new rows,
// each from its first flat index r * n.
void VYN_ciDefinition::NormaliseNewRows(int at, int m) {
  if (!weightsNormalised) {
    ciWeights.Normalize();
  } else {
    const int n = ciWeights.GetSizeOfDimension(1);
    for (int r = at; r < at + m; ++r) ciWeights.Normalize(r * n);
  }
  weightsNormalised = true;
}

// Any write may leave rows unnormalised, so the flag goes down; on a failed synchronized rebuild
// the CPT stays marked stale and the failure is answered.
int VYN_ciDefinition::MarkCptOutOfDate() {
  weightsNormalised = false;
  ciFlags &= ~VYN_CI_CPT_CURRENT;
  if ((ciFlags & VYN_CI_KEEP_SYNCHRONIZED) != 0) {
    int res = CiToCpt();
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

// Runs under the memory guard with the definition kept aside, so running out of memory gives the
// definition back as it was.
int VYN_ciDefinition::SetKeepSynchronized() {
  // The flag goes up once the table is built: a refusal leaves it down.
  return VYN_GuardedDefinition(*this, kBuildTable, VYN_KEEP_DEFINITION, VYN_KEEP_DEFINITION, [&] {
    const int res = CiToCpt();
    if (res != VYN_NO_ERROR) return RefuseDerivedCpt(res);
    ciFlags |= VYN_CI_KEEP_SYNCHRONIZED;
    return res;
  });
}

// Emptying the cache frees its memory; with the current bit down, the next UpdateCpt rebuilds it.
void VYN_ciDefinition::SetDontKeepSynchronized() {
  ciFlags &= ~(VYN_CI_KEEP_SYNCHRONIZED | VYN_CI_CPT_CURRENT);
  derivedCpt.CleanUp();
}

// Numbers

// The derived CPT is a cache of the weights: recomputing it does not change
// what the definition says.
int VYN_ciDefinition::GetSize() const {
  // The const_cast refreshes only the cache, which the definition's meaning does not depend on.
  int res = const_cast<VYN_ciDefinition*>(this)->UpdateCpt();
  if (res != VYN_NO_ERROR) return res;
  return derivedCpt.GetSize();
}

int VYN_ciDefinition::GetDefinition(VYN_Dmatrix** out) {
  if (out == nullptr) return VYN_OUT_OF_RANGE;
  int res = UpdateCpt();
  if (res != VYN_NO_ERROR) return res;
  *out = &derivedCpt;
  return VYN_NO_ERROR;
}

int VYN_ciDefinition::GetDefinition(VYN_doubleArray** out) {
  if (out == nullptr) return VYN_OUT_OF_RANGE;
  int res = UpdateCpt();
  if (res != VYN_NO_ERROR) return res;
  *out = &derivedCpt.GetItems();
  return VYN_NO_ERROR;
}

// Rebuilds only when the cache is stale; a failure goes through RefuseDerivedCpt so it is logged.
int VYN_ciDefinition::UpdateCpt() {
  if ((ciFlags & VYN_CI_CPT_CURRENT) != 0) return VYN_NO_ERROR;
  const int res = CiToCpt();
  return res != VYN_NO_ERROR ? RefuseDerivedCpt(res) : res;
}

// Sizes are one per parent plus the node's own outcomes: parents with 2 and 3 outcomes and a node
// with 4 give {2, 3, 4}, 24 entries.
long long VYN_ciDefinition::DerivedCptEntries() const {
  std::vector<int> sizes;
  try {
    if (DerivedCptSizes(sizes) != VYN_NO_ERROR) return -1;
    sizes.push_back(GetNumberOfOutcomes());
  } catch (const std::bad_alloc&) {
    return -1;  // the build then meets the shortage itself
  }
  return VYN_Dmatrix::CountEntries(sizes.data(), static_cast<int>(sizes.size()));
}

// Only a lack of memory is explained here: one message when the table would fit but could not be
// allocated, another with the entry count when it would exceed VYN_Dmatrix::kMaxEntries.
int VYN_ciDefinition::RefuseDerivedCpt(int res) const {
  if (res != VYN_OUT_OF_MEMORY) return res;
  const long long entries = DerivedCptEntries();
  if (entries <= VYN_Dmatrix::kMaxEntries) return Refuse(res, "cannot build its derived table: out of memory");
  VYN_memoryGuard::Explained();
  return Refuse(res, "cannot build its derived table: it would hold " + VYN_Dmatrix::EntriesOverLimit(entries));
}

// Both matrices are copied into locals first, so a failed copy leaves the target untouched; only a
// failure while writing the target leaves it half-changed.
int VYN_ciDefinition::DoCopyParameters(VYN_nodeDefinition& target) const {
  if (&target == this || target.GetType() != GetType()) return VYN_NO_ERROR;
  VYN_ciDefinition* other = dynamic_cast<VYN_ciDefinition*>(&target);
  if (other == nullptr) return VYN_NO_ERROR;
  VYN_Dmatrix weights;
  VYN_Dmatrix cpt;
  int res = weights = ciWeights;
  if (res == VYN_NO_ERROR) res = cpt = derivedCpt;
  if (res != VYN_NO_ERROR) return res;
  other->weightsNormalised = false;
  res = other->ciWeights = weights;
  if (res == VYN_NO_ERROR) res = other->derivedCpt = cpt;
  if (res != VYN_NO_ERROR) {
    // Out of memory half-way: the target's CPT can no longer be trusted.
    other->ciFlags &= ~VYN_CI_CPT_CURRENT;
    return res;
  }
  // The flags are copied only after both matrices are in place, so VYN_CI_CPT_CURRENT is never
  // claimed for a CPT that failed to copy.
  other->ciFlags = ciFlags;
  return VYN_NO_ERROR;
}

// Example with n = 3: a free row [0.2, 0.5, 0.3] passes; a row fixed at column 0 must read exactly
// [1, 0, 0], so [0.9, 0.1, 0] fails with the constraints message.
int VYN_ciDefinition::CheckCiWeightsConsistency(const VYN_Dmatrix& m, char* buffer,
                                                int length) const {
  if (!SameShape(m, ciWeights)) {
    WriteMessage(buffer, length, "Inappropirate Dmatrix size");
    return VYN_OUT_OF_RANGE;
  }
  // The column count is the size of the last dimension; an empty matrix gives 0 and fails as an
  // unnormalised row.
  int n = m.GetNumberOfDimensions() > 0 ? m.GetSizeOfDimension(m.GetNumberOfDimensions() - 1) : 0;
  if (n <= 0) {
    WriteMessage(buffer, length, "Probabilities don't sum up to 1");
    return VYN_INVALID_VALUE;
  }
  const VYN_doubleArray& data = m.GetItems();
  std::vector<int> fixed;
  FixedRows(data.GetSize() / n, n, fixed);
  for (int start = 0; start + n <= data.GetSize(); start += n) {
    // FixedRows yields one entry per row, indexed by the row number start / n.
    const int column = fixed[static_cast<std::size_t>(start / n)];
    double sum = 0.0;
    for (int i = start; i < start + n; ++i) {
      double p = data.Subscript(i);
      // Tiny noise entries count as 0, so they are neither negative nor break a fixed row.
      if (VYN_IsTableNoise(p)) p = 0.0;
      if (p < 0.0) {
        WriteMessage(buffer, length, "Probability less than 0");
        return VYN_INVALID_VALUE;
      }
      double required = i - start == column ? 1.0 : 0.0;
      if (column >= 0 && p != required) {
        WriteMessage(buffer, length, "Constraints violeted");
        return VYN_INVALID_VALUE;
      }
      sum += p;
    }
    // Written so that a sum that is not a number fails too.
    if (!(sum >= VYN_SUM_LOW && sum <= VYN_SUM_HIGH)) {
      WriteMessage(buffer, length, "Probabilities don't sum up to 1");
      return VYN_INVALID_VALUE;
    }
  }
  WriteMessage(buffer, length, "Ok");
  return VYN_NO_ERROR;
}

// Cumulative

int VYN_ciDefinition::ToCumulative(VYN_doubleArray& data, int n) {
  int size = data.GetSize();
  if (n < 1 || size % n != 0) return VYN_OUT_OF_RANGE;
  for (int start = 0; start < size; start += n) {
    double next = 0.0;
    for (int j = n - 1; j >= 0; --j) {
      double c = data.Subscript(start + j) + next;
      if (c < 0.0) c = 0.0;
      data.Subscript(start + j) = c;
      next = c;
    }
  }
  return VYN_NO_ERROR;
}

// Reverses ToCumulative: [1.0, 0.8, 0.3] gives back [0.2, 0.5, 0.3]; the last entry of each run is
// already its own probability and is left as is.
int VYN_ciDefinition::FromCumulative(VYN_doubleArray& data, int n) {
  int size = data.GetSize();
  if (n < 1 || size % n != 0) return VYN_OUT_OF_RANGE;
  for (int start = 0; start < size; start += n) {
    // Ascending, so C[j+1] is still unchanged when P[j] is formed.
    for (int j = 0; j < n - 1; ++j) {
      double p = data.Subscript(start + j) - data.Subscript(start + j + 1);
      data.Subscript(start + j) = p < 0.0 ? 0.0 : p;
    }
  }
  return VYN_NO_ERROR;
}

// The Ci forms demand the rows-by-n shape; the Cpt forms below only need n to divide the entry
// count.
int VYN_ciDefinition::CiToCumulativeCi(VYN_Dmatrix& m) const {
  int n = GetNumberOfOutcomes();
  if (!IsRowsByColumns(m, n)) return VYN_OUT_OF_RANGE;
  return ToCumulative(m.GetItems(), n);
}

int VYN_ciDefinition::CumulativeCiToCi(VYN_Dmatrix& m) const {
  int n = GetNumberOfOutcomes();
  if (!IsRowsByColumns(m, n)) return VYN_OUT_OF_RANGE;
  return FromCumulative(m.GetItems(), n);
}

int VYN_ciDefinition::CptToCumulativeCpt(VYN_Dmatrix& m) const {
  return ToCumulative(m.GetItems(), GetNumberOfOutcomes());
}

int VYN_ciDefinition::CumulativeCptToCpt(VYN_Dmatrix& m) const {
  return FromCumulative(m.GetItems(), GetNumberOfOutcomes());
}

// Structure

int VYN_ciDefinition::CheckParentsStructure() {
  // A parent of a kind that has no block of weights (a gate, a kind without
  // outcomes) goes: the parent reactions find no block of it.
  RemoveParentsIf([](int type) { return !IsParentKind(type); });
  return VYN_NO_ERROR;
}

// Outcomes

int VYN_ciDefinition::GetNumberOfOutcomes() const { return outcomeIds.NumItems(); }

VYN_idArray* VYN_ciDefinition::GetOutcomesNames() { return &outcomeIds; }

int VYN_ciDefinition::RefuseWeightsOutOfStep() const {
  return Refuse(VYN_OUT_OF_RANGE, "cannot change its outcomes: its weights do not have one column per outcome");
}

// Appending is inserting at position n.
int VYN_ciDefinition::AddOutcome(const char* id) {
  return InsertOutcome(GetNumberOfOutcomes(), id);
}

// Outcome edits run inside EditOutcomes; the widened copy of the weights is made before any member
// changes.
int VYN_ciDefinition::InsertOutcome(int position, const char* id) {
  return EditOutcomes([&] {
    if (!IsReady()) return VYN_OBJECT_NOT_READY;
    int n = GetNumberOfOutcomes();
    if (position < 0 || position > n) return RefusePosition(position, n);
    // The weights must already have one column per outcome to be widened.
    if (!IsRowsByColumns(ciWeights, n)) return RefuseWeightsOutOfStep();

    VYN_Dmatrix widened;
    int res = widened = ciWeights;
    if (res == VYN_NO_ERROR) res = widened.IncreaseDimensionSize(1);
    if (res == VYN_NO_ERROR) res = widened.ShiftDataUpwards(1, position, 0.0);
    if (res != VYN_NO_ERROR) return res;

    // An id that is not an identifier gets a generated one; a lack of
    // memory is a lack of memory.
    res = id != nullptr ? outcomeIds.Insert(position, id) : VYN_OUT_OF_RANGE;
    if (res == VYN_OUT_OF_MEMORY) return res;
    if (res != VYN_NO_ERROR) {
      res = outcomeIds.CreateAndInsertValidId("State", n, position);
      if (res != VYN_NO_ERROR) return res;
    }
    // When the weights cannot be stored, the inserted identifier is removed again so ids and
    // columns stay in step.
    res = ciWeights = widened;
    if (res != VYN_NO_ERROR) {
      outcomeIds.Delete(position);
      return res;
    }
    // Fixed entries are restored before MarkCptOutOfDate, so a synchronized rebuild sees them.
    RestoreConstrainedEntries();
    res = MarkCptOutOfDate();
    if (res != VYN_NO_ERROR) return res;
    return CommonInsertOutcome(position);
  });
}

// At least two outcomes must remain; the narrowed copy is built before ciWeights is replaced.
int VYN_ciDefinition::RemoveOutcome(int position) {
  return EditOutcomes([&] {
    if (!IsReady()) return VYN_OBJECT_NOT_READY;
    int n = GetNumberOfOutcomes();
    if (position < 0 || position >= n) return RefusePosition(position, n);
    if (n < 3) return RefuseLastTwo();
    if (!IsRowsByColumns(ciWeights, n)) return RefuseWeightsOutOfStep();

    VYN_Dmatrix narrowed;
    int res = narrowed = ciWeights;
    if (res == VYN_NO_ERROR) res = narrowed.ShiftDataDownwards(1, position);
    if (res == VYN_NO_ERROR) res = narrowed.DecreaseDimensionSize(1);
    if (res == VYN_NO_ERROR) res = ciWeights = narrowed;
    if (res != VYN_NO_ERROR) return res;
    RestoreConstrainedEntries();
    res = MarkCptOutOfDate();
    if (res != VYN_NO_ERROR) return res;
    return CommonRemoveOutcome(position, outcomeIds);
  });
}

int VYN_ciDefinition::RenameOutcome(int position, const char* id) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  // Range check first, so SetString never sees a bad position.
  if (position < 0 || position >= GetNumberOfOutcomes()) return RefusePosition(position, GetNumberOfOutcomes());
  return RefuseRename(outcomeIds.SetString(position, id), id, outcomeIds, position);
}

// The count must match exactly; RenameAside does the renaming and nothing is told.
int VYN_ciDefinition::RenameOutcomes(const VYN_stringArray& ids) {
  int n = GetNumberOfOutcomes();
  if (ids.NumItems() != n) return RefuseCount("outcome identifiers, one per outcome", n, ids.NumItems());
  return RenameAside(outcomeIds, ids, n);
}

// Children are refused because their own tables are sized by this node's outcomes.
int VYN_ciDefinition::SetNumberOfOutcomes(int count) {
  return EditOutcomes([&] {
    if (HasChildren()) return RefuseChildren();
    if (count < 2) return Refuse(VYN_OUT_OF_RANGE, "needs at least 2 outcomes: " + std::to_string(count) + " given");
    VYN_idArray fresh(false);
    // The fresh names are made before the deep CleanUp, so a lack of memory here leaves the
    // definition as it was.
    int res = fresh.AddNumberedIds("State", count);
    if (res != VYN_NO_ERROR) return res;
    CleanUp(1);
    res = outcomeIds = fresh;
    if (res != VYN_NO_ERROR) return res;
    CheckReadiness(0);

    // CleanUp(1) emptied the weights; the concrete class rebuilds them for the present parents,
    // then the cost table and extra definition follow the new outcome count.
    res = ReCreateFromNetworkStructure();
    if (res != VYN_NO_ERROR) return res;
    VYN_node* node = network != nullptr ? network->GetNode(handle) : nullptr;
    if (node != nullptr && node->ObservCost() != nullptr) {
      res = node->ObservCost()->ReCreateFromNetworkStructure();
      if (res != VYN_NO_ERROR) return res;
    }
    if (node != nullptr && node->ExtraDefinition() != nullptr) {
      res = node->ExtraDefinition()->ReCreateFromNetworkStructure();
      if (res != VYN_NO_ERROR) return res;
    }
    return TellNetwork(VYN_CHANGE_DEFINITION);
  });
}

int VYN_ciDefinition::SetNumberOfOutcomes(const VYN_stringArray& ids) {
  return EditOutcomes([&] {
    if (HasChildren()) return RefuseChildren();
    if (!ids.IsReady() || !ids.IsConsistent()) return VYN_OBJECT_NOT_READY;
    int res = SetNumberOfOutcomes(ids.NumItems());
    if (res != VYN_NO_ERROR) return res;
    return RenameOutcomes(ids);
  });
}

// Temporal

// Per-order definitions live in the network's temporal extension; they are
// of the node's own kind.
VYN_ciDefinition* VYN_ciDefinition::TemporalDefinition(int order) const {
  // The kind is checked before the cast, so a per-order definition of another kind answers null.
  VYN_nodeDefinition* perOrder = VYN_dbnImpl::GetDef(this, order);
  if (perOrder == nullptr || perOrder->GetType() != GetType()) return nullptr;
  return dynamic_cast<VYN_ciDefinition*>(perOrder);
}

VYN_Dmatrix* VYN_ciDefinition::GetTemporalCiWeights(int order) const {
  VYN_ciDefinition* def = TemporalDefinition(order);
  return def == nullptr ? nullptr : &def->ciWeights;
}

int VYN_ciDefinition::SetTemporalCiWeights(int order, const VYN_Dmatrix& m) {
  // The weights live in the temporal extension, which is kept aside.
  return VYN_Guarded(network, handle, "set the temporal weights of", VYN_KEEP_TEMPORAL, 0,
                     [&] { return TakeTemporalCiWeights(order, m); });
}

int VYN_ciDefinition::TakeTemporalCiWeights(int order, const VYN_Dmatrix& m) {
  // Only plate nodes have per-order definitions; the shape must match that order's present
  // weights.
  if (network == nullptr || network->GetTemporalType(handle) != VYN_TEMPORAL_PLATE) return RefuseNotPlate();
  VYN_ciDefinition* def = TemporalDefinition(order);
  if (def == nullptr) return RefuseNoTemporalOrder(order);
  if (!m.CompatibleWith(def->ciWeights)) {
    return Refuse(VYN_INVALID_VALUE,
                  "cannot take weights of temporal order " + std::to_string(order) + " of another shape than its own");
  }
  int res = def->ciWeights = m;
  if (res != VYN_NO_ERROR) return res;
  def->MarkCptOutOfDate();  // a failed recomputation leaves the CPT out of date
  return network->TemporalChanged(handle);
}

// Never builds the CPT: a stale cache falls back to the weights.
const VYN_Dmatrix* VYN_ciDefinition::ColumnsTable() {
  return (ciFlags & VYN_CI_CPT_CURRENT) != 0 ? &derivedCpt : &ciWeights;
}
