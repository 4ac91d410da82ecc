/*
 * Implements a noisy-MAX node definition. Its parameters live in ciWeights: one block of rows per
 * parent, with one row per strength position, and a final leak row. The last row of each block is
 * fixed at 0 ... 0, 1, the distinguished outcome, which is always the last column. strengthOrders
 * maps each parent's strength positions to its outcome indexes, and blockStarts caches where each
 * block begins. The full table is derived, not stored as parameters: the leak row and one row per
 * parent are put in right-to-left cumulative form, multiplied column by column, and differenced
 * back. The result is cached in derivedCpt under the VYN_CI_CPT_CURRENT flag. Structure and
 * parameter edits rebuild the row blocks and then mark that cache out of date, while Henrion,
 * legacy and fitting methods re-express or search the same weights.
 */
#include "definitions/defnoisymax.h"

#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// Used by CheckHenrionConsistency. An entry's cumulative Henrion value may exceed the leak's
// cumulative value in the same column by at most 5e-6 before the leak is reported inconsistent.
constexpr double kLeakTolerance = -5e-6;
// The smallest step FitWeights lets its search go on with. The start step 1/n is halved until it
// is no longer above this. For n = 2 the search stops after at most 13 halvings, since 0.5 / 8192
// is about 6.1e-5, and sooner if the distance reaches 0.
constexpr double kFitThreshold = 0.0001;

// The identity order 0 .. m-1 as list items.
int IdentityOrder(int m, VYN_intArray& out) {
  int res = out.SetSize(m);
  if (res != VYN_NO_ERROR) return res;
  for (int i = 0; i < m; ++i) out.Add(i);
  return VYN_NO_ERROR;
}

// A null network gives a null node, so callers test a single pointer for both cases.
VYN_node* NodeOf(VYN_network* network, int node) {
  return network == nullptr ? nullptr : network->GetNode(node);
}

// Gives 0 for a matrix that is not two-dimensional, so the callers' n < 1 tests also catch weights
// that were never set up.
int ColumnsOf(const VYN_Dmatrix& w) {
  return w.GetNumberOfDimensions() == 2 ? w.GetSizeOfDimension(1) : 0;
}

int RowsOf(const VYN_Dmatrix& w) {
  return w.GetNumberOfDimensions() == 2 ? w.GetSizeOfDimension(0) : 0;
}

// Writes the fixed row 0 ... 0, 1 into row `row` of a row-major matrix n wide. Its cumulative form
// is 1 in every column, so such a row leaves the products in CiToCpt unchanged.
void SetRowFixed(VYN_doubleArray& data, int row, int n) {
  for (int j = 0; j < n; ++j) data.Subscript(row * n + j) = (j == n - 1) ? 1.0 : 0.0;
}

// out becomes a rows-by-n matrix whose row i is row from[i] of w, or
// 0 ... 0, 1 when from[i] is negative; out is unchanged on failure.
int BuildRows(const VYN_Dmatrix& w, int n, const std::vector<int>& from, VYN_Dmatrix& out) {
  int sizes[2] = {static_cast<int>(from.size()), n};
  // Building into a separate matrix and assigning only at the end lets out be the very matrix w,
  // as DropBlock and RemoveAllParents pass ciWeights for both. Every source row is read before
  // anything is overwritten.
  VYN_Dmatrix built;
  int res = built.Setup(sizes, 2);
  if (res != VYN_NO_ERROR) return res;
  VYN_doubleArray& dst = built.GetItems();
  const VYN_doubleArray& src = w.GetItems();
  for (int i = 0; i < sizes[0]; ++i) {
    int r = from[static_cast<std::size_t>(i)];
    if (r < 0) {
      SetRowFixed(dst, i, n);
    } else {
      for (int j = 0; j < n; ++j) dst.Subscript(i * n + j) = src.Subscript(r * n + j);
    }
  }
  // Matrix assignment here yields a status code, which becomes the result, so out changes only
  // when everything before it succeeded.
  return out = built;
}

// The cumulative form of the row of n entries starting at start (the
// arithmetic of VYN_ciDefinition's conversion, negatives stored as 0).
void CumulativeRow(const VYN_doubleArray& data, int start, int n, std::vector<double>& out) {
  // Runs from the last column down, so out[j] is the sum of entries j ... n-1. For example, the
  // row 0.2, 0.3, 0.5 becomes 1.0, 0.8, 0.5. A running sum below 0 is stored, and carried on, as
  // 0.
  out.assign(static_cast<std::size_t>(n), 0.0);
  double next = 0.0;
  for (int j = n - 1; j >= 0; --j) {
    double c = data.Subscript(start + j) + next;
    if (c < 0.0) c = 0.0;
    out[static_cast<std::size_t>(j)] = c;
    next = c;
  }
}

// to becomes a copy of from: 0, or VYN_OUT_OF_MEMORY with to as it was.
int CopyOrders(const std::vector<VYN_intArray>& from, std::vector<VYN_intArray>& to) {
  std::vector<VYN_intArray> copy;
  try {
    // Filling a fresh vector and swapping only at the end leaves `to` untouched on any failure.
    // Each element assignment yields a status of its own, checked in turn.
    copy.resize(from.size());
  } catch (const std::bad_alloc&) {
    return VYN_OUT_OF_MEMORY;
  }
  for (std::size_t i = 0; i < from.size(); ++i) {
    int res = copy[i] = from[i];
    if (res != VYN_NO_ERROR) return res;
  }
  to.swap(copy);
  return VYN_NO_ERROR;
}

}  // namespace

VYN_noisyMAX::VYN_noisyMAX(int nodeHandle, VYN_network* net) : VYN_ciDefinition(nodeHandle, net) {
  const int res = TakeStructure();
  CheckReadiness(1);
  CheckConsistency(1);
  // Not ready when it could not be made for lack of memory.
  if (res == VYN_OUT_OF_MEMORY) ClearFlag(VYN_OBJECT_READY);
}

// A copy of a noisy-MAX is taken quietly: the source may belong to a network
// that is being copied, which must not hear of it or lose arcs.
VYN_noisyMAX::VYN_noisyMAX(VYN_nodeDefinition& source) : VYN_ciDefinition(source) {
  // A source that is not a ready noisy-MAX goes through TakeOver, which converts it by its type. A
  // ready one has its members copied one by one, and the first failed assignment stops the chain.
  VYN_noisyMAX* other = dynamic_cast<VYN_noisyMAX*>(&source);
  if (other == nullptr || !other->IsReady()) {
    FinishCopy(TakeOver(source));
    return;
  }
  int res = outcomeIds = other->outcomeIds;
  if (res == VYN_NO_ERROR) res = ciWeights = other->ciWeights;
  if (res == VYN_NO_ERROR) res = derivedCpt = other->derivedCpt;
  if (res == VYN_NO_ERROR) res = CopyOrders(other->strengthOrders, strengthOrders);
  if (res != VYN_NO_ERROR) {
    FinishCopy(res);
    return;
  }
  // The flags, including whether the derived CPT is current, match the derivedCpt copied just
  // above.
  ciFlags = other->ciFlags;
  // The same weights: normalised as the source's are.
  weightsNormalised = other->weightsNormalised;
  CheckReadiness(1);
  CheckConsistency(1);
}

VYN_noisyMAX::~VYN_noisyMAX() = default;

void VYN_noisyMAX::CleanUp(int deep) {
  // Only a deep clean drops the strength orders. It is followed by OrdersResized, as every change
  // to the number of orders in this file is.
  if (deep != 0) {
    strengthOrders.clear();
    OrdersResized();
  }
  VYN_ciDefinition::CleanUp(deep);
}

int VYN_noisyMAX::GetType() const { return VYN_NOISY_MAX; }
const char* VYN_noisyMAX::GetTypeName() const { return "NOISY_MAX"; }

// Helpers

void VYN_noisyMAX::KnowBlockStarts() const {
  // blockStarts[p] is the first weight row of parent p's block, and its last entry is the number
  // of block rows; for block lengths 3 and 2 it is 0, 3, 5. The cache is rebuilt only when its
  // length is not the number of orders plus one. A change to one block's length alone is therefore
  // not noticed here, so the methods that make one call OrdersResized.
  if (blockStarts.size() == strengthOrders.size() + 1) return;
  blockStarts.assign(1, 0);
  for (const VYN_intArray& order : strengthOrders) blockStarts.push_back(blockStarts.back() + order.NumItems());
}

int VYN_noisyMAX::StartRow(int position) const {
  KnowBlockStarts();
  // Positions are clamped: 0 or below gives row 0, and any position at or past the parent count
  // gives the leak row's index. With block lengths 3 and 2, StartRow(1) is 3, and StartRow(2) and
  // StartRow(9) are both 5.
  if (position <= 0) return 0;
  int parents = static_cast<int>(strengthOrders.size());
  return blockStarts[static_cast<std::size_t>(position < parents ? position : parents)];
}

// The number of block rows. Well-formed weights have exactly one row more, the leak, which the
// callers' RowsOf checks compare against.
int VYN_noisyMAX::TotalRows() const { return StartRow(static_cast<int>(strengthOrders.size())); }

void VYN_noisyMAX::FixConstrainedRows(VYN_Dmatrix& w) const {
  // Restores 0 ... 0, 1 in the last row of each non-empty block. A block whose last row falls past
  // the matrix's rows is skipped.
  int n = ColumnsOf(w);
  if (n < 1) return;
  int rows = RowsOf(w);
  int start = 0;
  for (const VYN_intArray& order : strengthOrders) {
    start += order.NumItems();
    if (order.NumItems() > 0 && start - 1 < rows) SetRowFixed(w.GetItems(), start - 1, n);
  }
}

// A parent without a block, or weights that do not match the strength
// orders, leave nothing a reaction can change safely: -2.
int VYN_noisyMAX::ParentBlockStart(ParentBlock& block) const {
  if (block.position >= static_cast<int>(strengthOrders.size())) return VYN_OUT_OF_RANGE;
  if (ColumnsOf(ciWeights) < 1 || RowsOf(ciWeights) != TotalRows() + 1) return VYN_OUT_OF_RANGE;
  block.start = StartRow(block.position);
  block.found = true;
  return VYN_NO_ERROR;
}

int VYN_noisyMAX::DropBlock(int position) {
  // Keeps every row outside [start, start + length), the leak included. The order is erased only
  // after the rows were rebuilt, so a failed rebuild leaves weights and orders still matching. The
  // position must be below the number of orders.
  int n = ColumnsOf(ciWeights);
  int rows = RowsOf(ciWeights);
  int start = StartRow(position);
  int length = strengthOrders[static_cast<std::size_t>(position)].NumItems();
  std::vector<int> from;
  for (int r = 0; r < rows; ++r) {
    if (r < start || r >= start + length) from.push_back(r);
  }
  int res = BuildRows(ciWeights, n, from, ciWeights);
  if (res != VYN_NO_ERROR) return res;
  strengthOrders.erase(strengthOrders.begin() + position);
  OrdersResized();
  return VYN_NO_ERROR;
}

int VYN_noisyMAX::FoldIntoLeak(int position, const std::vector<double>& factors) {
  // Multiplies the leak's cumulative row by factors column by column, then drops the parent's
  // block; factors is the cumulative contribution that parent will no longer make. Example with n
  // = 2: leak 0.1, 0.9 is 1.0, 0.9 cumulative, and factors 1.0, 0.6 give 1.0, 0.54, so the leak
  // becomes 0.46, 0.54.
  int n = ColumnsOf(ciWeights);
  int leak = RowsOf(ciWeights) - 1;
  VYN_doubleArray& data = ciWeights.GetItems();
  std::vector<double> cumulative;
  CumulativeRow(data, leak * n, n, cumulative);
  for (int j = 0; j < n; ++j) {
    double c = cumulative[static_cast<std::size_t>(j)] * factors[static_cast<std::size_t>(j)];
    cumulative[static_cast<std::size_t>(j)] = c;
  }
  VYN_Dmatrix saved;
  // The weights are saved before the leak row is overwritten, so a failed DropBlock can put them
  // back. A failed save returns before anything changed.
  int res = saved = ciWeights;
  if (res != VYN_NO_ERROR) return res;
  // Back to the point form, negative differences stored as 0.
  for (int j = 0; j < n; ++j) {
    double p = cumulative[static_cast<std::size_t>(j)];
    if (j < n - 1) p -= cumulative[static_cast<std::size_t>(j) + 1];
    data.Subscript(leak * n + j) = p < 0.0 ? 0.0 : p;
  }
  res = DropBlock(position);
  if (res != VYN_NO_ERROR) ciWeights = saved;
  return res;
}

// Row r is the last row of a block when some block that is not empty ends
// at r + 1: the first block end not below r + 1 is r + 1, and its block
// starts before it.
bool VYN_noisyMAX::CiIndexConstrained(const VYN_Dmatrix& m, int index) const {
  int n = ColumnsOf(m);
  if (n < 1 || index < 0) return false;
  // end is one past the entry's row. With blocks starting at 0, 3, 5 and n = 2, entry 4 lies in
  // row 2, and end 3 matches the end of the first block, so it is fixed. Entry 10 lies in the leak
  // row 5, and end 6 matches no block end, so it is free.
  int end = index / n + 1;
  KnowBlockStarts();
  auto it = std::lower_bound(blockStarts.begin() + 1, blockStarts.end(), end);
  return it != blockStarts.end() && *it == end && *(it - 1) < end;
}

void VYN_noisyMAX::FixedRows(int rows, int columns, std::vector<int>& fixed) const {
  // fixed[r] is the column holding the 1 of a fixed row (columns - 1), and -1 for a free row. A
  // block ending past rows is left out.
  fixed.assign(static_cast<std::size_t>(rows > 0 ? rows : 0), -1);
  int start = 0;
  for (const VYN_intArray& order : strengthOrders) {
    start += order.NumItems();
    if (order.NumItems() > 0 && start - 1 < rows) fixed[static_cast<std::size_t>(start - 1)] = columns - 1;
  }
}

void VYN_noisyMAX::RestoreConstrainedEntries() { FixConstrainedRows(ciWeights); }

// CPT

int VYN_noisyMAX::CiToCpt(const VYN_Dmatrix& weights, VYN_Dmatrix& cpt) const {
  int n = ColumnsOf(weights);
  int parents = static_cast<int>(strengthOrders.size());
  // The weights must have the block rows the orders describe plus the leak row, and every parent
  // must have at least one outcome. The table then gets one dimension per parent, sized by its
  // order, and a last dimension of n.
  if (n < 1 || RowsOf(weights) != TotalRows() + 1) return VYN_OUT_OF_RANGE;

  std::vector<int> sizes;
  for (const VYN_intArray& order : strengthOrders) {
    if (order.NumItems() < 1) return VYN_OUT_OF_RANGE;
    sizes.push_back(order.NumItems());
  }
  sizes.push_back(n);
  VYN_Dmatrix built;
  int res = built.Setup(sizes.data(), static_cast<int>(sizes.size()));
  if (res != VYN_NO_ERROR) return res;

  VYN_Dmatrix cumulative;
  res = cumulative = weights;
  if (res != VYN_NO_ERROR) return res;
  // Every row in cumulative form, so the leak and one row per parent multiply column by column
  // into the cumulative column of the table.
  res = ToCumulative(cumulative.GetItems(), n);
  if (res != VYN_NO_ERROR) return res;
  const VYN_doubleArray& w = cumulative.GetItems();
  int leak = (RowsOf(weights) - 1) * n;

  std::vector<int> starts;
  for (int p = 0; p < parents; ++p) starts.push_back(StartRow(p));

  // Coordinates are strength positions here; the last parent varies fastest,
  // as in the CPT's layout.
  VYN_doubleArray& c = built.GetItems();
  // x is an odometer of strength positions, one per parent, and configurations is the product of
  // the parent sizes.
  std::vector<int> x(static_cast<std::size_t>(parents), 0);
  int configurations = built.GetSize() / n;
  for (int config = 0; config < configurations; ++config) {
    for (int j = n - 1; j >= 0; --j) {
      // For column j, the leak's cumulative entry is multiplied by the cumulative entry of the row
      // at each parent's current strength position.
      double v = w.Subscript(leak + j);
      for (int p = 0; p < parents; ++p) {
        std::size_t sp = static_cast<std::size_t>(p);
        v *= w.Subscript((starts[sp] + x[sp]) * n + j);
      }
      c.Subscript(config * n + j) = v;
    }
    // Advances the odometer. The last parent steps first and carries into the one before it,
    // matching the layout in which the last parent varies fastest.
    for (int p = parents - 1; p >= 0; --p) {
      std::size_t sp = static_cast<std::size_t>(p);
      if (++x[sp] < sizes[sp]) break;
      x[sp] = 0;
    }
  }
  // Differences of neighbouring cumulative entries give each column's point probabilities.
  res = FromCumulative(c, n);
  if (res != VYN_NO_ERROR) return res;

  // Strength positions to outcome indexes: the entry for parent outcome o is
  // the one computed from its position v[o] in the strength order.
  for (int p = 0; p < parents; ++p) {
    const VYN_intArray& order = strengthOrders[static_cast<std::size_t>(p)];
    int m = order.NumItems();
    VYN_intArray inverse;
    res = inverse.SetSize(m);
    if (res != VYN_NO_ERROR) return res;
    // inverse maps an outcome index to its strength position. An order that is the identity needs
    // no reordering, and an entry outside 0 .. m-1 fails the whole conversion.
    bool identity = true;
    for (int k = 0; k < m; ++k) {
      int o = order.Subscript(k);
      if (o < 0 || o >= m) return VYN_OUT_OF_RANGE;
      inverse.Subscript(o) = k;
      identity = identity && o == k;
    }
    if (identity) continue;
    VYN_intArray perm;
    res = ItemsOf(inverse, perm);
    if (res == VYN_NO_ERROR) res = built.ChangeOrderWithinDimension(p, perm);
    if (res != VYN_NO_ERROR) return res;
  }
  // cpt is assigned only after every step succeeded, so a failure leaves it as it was.
  return cpt = built;
}

int VYN_noisyMAX::CiToCpt() {
  // A table past the engine's limits is refused by the callers, which say
  // so. The derived table is a cache of the weights: one built part way is
  // not current, and the definition says what it said.
  if (!DerivedCptFits()) return VYN_OUT_OF_MEMORY;
  return VYN_GuardedDefinition(*this, kBuildTable, VYN_KEEP_DEFINITION, VYN_KEEP_DEFINITION, [&] {
    const int res = CiToCpt(ciWeights, derivedCpt);
    if (res == VYN_NO_ERROR) ciFlags |= VYN_CI_CPT_CURRENT;
    return res;
  });
}

// Lists only the parent dimensions, in parent order, without the node's own dimension of n
// outcomes. A parent with an empty order makes the call refuse.
int VYN_noisyMAX::DerivedCptSizes(std::vector<int>& sizes) const {
  sizes.clear();
  for (const VYN_intArray& order : strengthOrders) {
    if (order.NumItems() < 1) return VYN_OUT_OF_RANGE;
    sizes.push_back(order.NumItems());
  }
  return VYN_NO_ERROR;
}

VYN_Dmatrix* VYN_noisyMAX::GetCpt() {
  // The table is rebuilt on demand whenever the current flag is clear.
  if ((ciFlags & VYN_CI_CPT_CURRENT) == 0) CiToCpt();
  return &derivedCpt;
}

int VYN_noisyMAX::CalculateCptColumn(const VYN_intArray& outcomes, VYN_doubleArray& column) const {
  // outcomes holds one outcome index per parent, turned into a strength position by FindPosition.
  // The column is the leak's cumulative row times each parent's, differenced back without building
  // the table. Example: with n = 2, leak 0.1, 0.9 and one parent row 0.4, 0.6, the cumulative
  // forms 1.0, 0.9 and 1.0, 0.6 give 1.0, 0.54, so the column is 0.46, 0.54.
  int n = ColumnsOf(ciWeights);
  int parents = static_cast<int>(strengthOrders.size());
  if (n < 1 || RowsOf(ciWeights) != TotalRows() + 1) return VYN_OUT_OF_RANGE;
  if (outcomes.Length() != parents) return VYN_OUT_OF_RANGE;

  const VYN_doubleArray& w = ciWeights.GetItems();
  std::vector<double> product;
  CumulativeRow(w, (RowsOf(ciWeights) - 1) * n, n, product);
  std::vector<double> row;
  for (int p = 0; p < parents; ++p) {
    int position = strengthOrders[static_cast<std::size_t>(p)].FindPosition(outcomes.Subscript(p));
    if (position < 0) return VYN_OUT_OF_RANGE;
    CumulativeRow(w, (StartRow(p) + position) * n, n, row);
    for (int j = 0; j < n; ++j) product[static_cast<std::size_t>(j)] *= row[static_cast<std::size_t>(j)];
  }
  int res = column.SetSize(n);
  if (res != VYN_NO_ERROR) return res;
  for (int j = 0; j < n; ++j) {
    double p = product[static_cast<std::size_t>(j)];
    if (j < n - 1) p -= product[static_cast<std::size_t>(j) + 1];
    column.Subscript(j) = p;
  }
  return VYN_NO_ERROR;
}

// Numbers

int VYN_noisyMAX::SetDefinition(const VYN_doubleArray& numbers) {
  // The numbers are taken in the matrix's flat row-major order, row r and column j at r * n + j.
  // Only their count is checked here; CheckReadiness sees the values.
  if (numbers.Length() != ciWeights.GetSize()) return RefuseCount("weights", ciWeights.GetSize(), numbers.Length());
  int res = ciWeights.GetItems().SetElements(numbers);
  if (res != VYN_NO_ERROR) return res;
  res = MarkCptOutOfDate();
  CheckReadiness(0);
  return ParametersSet(res);
}

int VYN_noisyMAX::SetDefinition(const VYN_Dmatrix& weights) {
  // The weights must be compatible with the present matrix, so a set never changes the block
  // layout the orders describe.
  if (!weights.CompatibleWith(ciWeights)) return RefuseShape();
  int res = ciWeights = weights;
  if (res != VYN_NO_ERROR) return res;
  res = MarkCptOutOfDate();
  CheckReadiness(0);
  return ParametersSet(res);
}

int VYN_noisyMAX::DoCopyParameters(VYN_nodeDefinition& target) const {
  // The base class copies the shared members first. The orders go only to another noisy-MAX, never
  // onto this one itself, and OrdersResized then brings the target's cached starts in step.
  int res = VYN_ciDefinition::DoCopyParameters(target);
  VYN_noisyMAX* other = dynamic_cast<VYN_noisyMAX*>(&target);
  if (res != VYN_NO_ERROR || other == nullptr || other == this) return res;
  res = CopyOrders(strengthOrders, other->strengthOrders);
  if (res == VYN_NO_ERROR) other->OrdersResized();
  return res;
}

const VYN_intArray* VYN_noisyMAX::GetParentOutcomeStrengths(int position) const {
  if (position < 0 || position >= static_cast<int>(strengthOrders.size())) return nullptr;
  return &strengthOrders[static_cast<std::size_t>(position)];
}

int VYN_noisyMAX::GetParentStartingPosition(int position) const {
  if (position < 0 || position >= static_cast<int>(strengthOrders.size())) return VYN_OUT_OF_RANGE;
  return StartRow(position);
}

int VYN_noisyMAX::RefuseStrengths(int position, int count) const {
  return Refuse(VYN_OUT_OF_RANGE, "cannot take that strength order of the outcomes of its parent at position " +
                                      std::to_string(position) + ": it is not a permutation of the parent's " +
                                      std::to_string(count) + " outcomes");
}

int VYN_noisyMAX::SetParentOutcomeStrengths(int position, const VYN_intArray& order) {
  return ChangeKeptAside("set the outcome strengths of", [&] { return TakeParentOutcomeStrengths(position, order); });
}

int VYN_noisyMAX::TakeParentOutcomeStrengths(int position, const VYN_intArray& order) {
  // order must be a permutation of the parent's outcome indexes. Only which outcome each strength
  // position names changes; the weight rows stay where they are.
  const int parents = static_cast<int>(strengthOrders.size());
  if (position < 0 || position >= parents) return RefuseParentPosition(position, parents);
  VYN_intArray fresh;
  int res = ItemsOf(order, fresh);
  if (res != VYN_NO_ERROR) return res;
  VYN_intArray& current = strengthOrders[static_cast<std::size_t>(position)];
  if (!IsPermutation(fresh, current.NumItems())) return RefuseStrengths(position, current.NumItems());
  res = current = fresh;
  if (res != VYN_NO_ERROR) return res;
  return ParametersSet(MarkCptOutOfDate());
}

int VYN_noisyMAX::ChangeOrderOfStrengths(int position, const VYN_intArray& perm) {
  return ChangeKeptAside("reorder the outcome strengths of", [&] { return TakeOrderOfStrengths(position, perm); });
}

int VYN_noisyMAX::TakeOrderOfStrengths(int position, const VYN_intArray& perm) {
  // New strength position k takes old position items[k]: both its weight row and, through
  // ChangeOrder, the outcome it names. Example: order 0, 1, 2 and perm 1, 0, 2 swap the block's
  // first two rows, and the order becomes 1, 0, 2.
  const int parents = static_cast<int>(strengthOrders.size());
  if (position < 0 || position >= parents) return RefuseParentPosition(position, parents);
  VYN_intArray items;
  int res = ItemsOf(perm, items);
  if (res != VYN_NO_ERROR) return res;
  VYN_intArray& order = strengthOrders[static_cast<std::size_t>(position)];
  int m = order.NumItems();
  if (!IsPermutation(items, m)) return RefuseStrengths(position, m);
  int n = ColumnsOf(ciWeights);
  int rows = RowsOf(ciWeights);
  if (n < 1 || rows != TotalRows() + 1) return RefuseWeightsOutOfStep();

  // Only the block's rows move, through a copy of the block.
  int start = StartRow(position);
  VYN_doubleArray block;
  res = block.SetSize(m * n);
  if (res != VYN_NO_ERROR) return res;
  VYN_doubleArray& data = ciWeights.GetItems();
  // The block is copied first because rows are written back in place, and a later row may need to
  // be read from one already overwritten.
  for (int i = 0; i < m * n; ++i) block.Subscript(i) = data.Subscript(start * n + i);
  VYN_intArray reordered;
  res = reordered = order;
  if (res == VYN_NO_ERROR) res = reordered.ChangeOrder(items);
  if (res != VYN_NO_ERROR) return res;
  for (int k = 0; k < m; ++k) {
    int old = items.Subscript(k);
    for (int j = 0; j < n; ++j) data.Subscript((start + k) * n + j) = block.Subscript(old * n + j);
  }
  // Whatever row lands last, the last strength position is the distinguished one and keeps 0 ...
  // 0, 1.
  SetRowFixed(data, start + m - 1, n);  // the block's last row is fixed
  order.Swap(reordered);
  return ParametersSet(MarkCptOutOfDate());
}

int VYN_noisyMAX::SetInitialParameters(int position) {
  return ChangeKeptAside("set the initial parameters of", [&] { return TakeInitialParameters(position); });
}

int VYN_noisyMAX::TakeInitialParameters(int position) {
  const int parents = static_cast<int>(strengthOrders.size());
  if (position < 0 || position >= parents) return RefuseParentPosition(position, parents);
  int n = ColumnsOf(ciWeights);
  // Only the last row of the parent's block, StartRow(position + 1) - 1, is rewritten; the block's
  // other rows keep their values.
  int row = StartRow(position + 1) - 1;
  if (n < 1 || row < 0 || row >= RowsOf(ciWeights)) return RefuseWeightsOutOfStep();
  SetRowFixed(ciWeights.GetItems(), row, n);
  return ParametersSet(MarkCptOutOfDate());
}

// Henrion

int VYN_noisyMAX::GetHenrionProbabilities(VYN_Dmatrix& m) const {
  int n = ColumnsOf(ciWeights);
  // In cumulative form, each free entry of a block row is multiplied by the leak's cumulative
  // entry in its column. Fixed rows and the leak row stay as they are. Example with n = 2: leak
  // 0.1, 0.9 and row 0.4, 0.6 are 1.0, 0.9 and 1.0, 0.6 cumulative; their product 1.0, 0.54
  // differences to 0.46, 0.54.
  int rows = RowsOf(ciWeights);
  if (n < 1 || rows != TotalRows() + 1) return VYN_OUT_OF_RANGE;
  VYN_Dmatrix h;
  int res = h = ciWeights;
  if (res == VYN_NO_ERROR) res = ToCumulative(h.GetItems(), n);
  if (res != VYN_NO_ERROR) return res;
  VYN_doubleArray& d = h.GetItems();
  int leak = (rows - 1) * n;
  for (int i = 0; i < leak; ++i) {
    if (!CiIndexConstrained(h, i)) d.Subscript(i) *= d.Subscript(leak + i % n);
  }
  res = FromCumulative(d, n);
  if (res != VYN_NO_ERROR) return res;
  return m = h;
}

int VYN_noisyMAX::SetHenrionProbabilities(const VYN_Dmatrix& m) {
  return ChangeKeptAside("set the Henrion probabilities of", [&] { return TakeHenrionProbabilities(m); });
}

int VYN_noisyMAX::TakeHenrionProbabilities(const VYN_Dmatrix& m) {
  // Works as the inverse of GetHenrionProbabilities. Fixed entries must be given exactly as 0 or
  // 1, then each free cumulative entry is divided by the leak's cumulative entry in its column.
  // ciWeights changes only at the final assignment.
  int n = ColumnsOf(ciWeights);
  int rows = RowsOf(ciWeights);
  if (n < 1 || rows != TotalRows() + 1) return RefuseWeightsOutOfStep();
  if (!m.CompatibleWith(ciWeights)) return RefuseShape();
  const VYN_doubleArray& given = m.GetItems();
  for (int i = 0; i < given.GetSize(); ++i) {
    if (!CiIndexConstrained(m, i)) continue;
    double required = (i % n == n - 1) ? 1.0 : 0.0;
    if (given.Subscript(i) != required) {
      return Refuse(VYN_OUT_OF_RANGE, "cannot take " + VYN_MessageNumber(given.Subscript(i)) + " at entry " +
                                          std::to_string(i) + " of its Henrion probabilities: that entry is fixed at " +
                                          VYN_MessageNumber(required));
    }
  }
  VYN_Dmatrix w;
  int res = w = m;
  if (res == VYN_NO_ERROR) res = ToCumulative(w.GetItems(), n);
  if (res != VYN_NO_ERROR) return res;
  VYN_doubleArray& d = w.GetItems();
  int leak = (rows - 1) * n;
  for (int i = 0; i < leak; ++i) {
    if (CiIndexConstrained(w, i)) continue;
    // Where the leak's cumulative value is 0 the Henrion entry carries no
    // information about the weight; 0 keeps the row a distribution.
    double l = d.Subscript(leak + i % n);
    d.Subscript(i) = l == 0.0 ? 0.0 : d.Subscript(i) / l;
  }
  res = FromCumulative(d, n);
  if (res == VYN_NO_ERROR) res = ciWeights = w;
  if (res != VYN_NO_ERROR) return res;
  return ParametersSet(MarkCptOutOfDate());
}

int VYN_noisyMAX::GetLegacyNoisyOrProbabilities(VYN_doubleArray& a) const {
  // Gives the Henrion matrix with the fixed rows' entries left out, in row-major order. The leak
  // row stays in, being free.
  VYN_Dmatrix h;
  int res = GetHenrionProbabilities(h);
  if (res != VYN_NO_ERROR) return res;
  VYN_doubleArray out;
  const VYN_doubleArray& d = h.GetItems();
  for (int i = 0; i < d.GetSize(); ++i) {
    if (CiIndexConstrained(h, i)) continue;
    res = out.Add(d.Subscript(i));
    if (res != VYN_NO_ERROR) return res;
  }
  return a = out;
}

int VYN_noisyMAX::SetLegacyNoisyOrProbabilities(const VYN_doubleArray& a) {
  int n = ColumnsOf(ciWeights);
  // There is one free row per strength position except each parent's last, plus the leak, so n *
  // (rows - parents) numbers. With block lengths 3 and 2 and n = 2, that is 2 * (6 - 2) = 8.
  int needed = n * (RowsOf(ciWeights) - static_cast<int>(strengthOrders.size()));
  if (n < 1) return RefuseWeightsOutOfStep();
  if (a.Length() != needed) return RefuseCount("noisy-OR probabilities", needed, a.Length());
  VYN_Dmatrix h;
  int res = GetHenrionProbabilities(h);
  if (res != VYN_NO_ERROR) return res;
  VYN_doubleArray& d = h.GetItems();
  int next = 0;
  // The current Henrion matrix supplies the fixed entries. Only free entries are read from a, in
  // the same order GetLegacyNoisyOrProbabilities writes them.
  for (int i = 0; i < d.GetSize(); ++i) {
    if (!CiIndexConstrained(h, i)) d.Subscript(i) = a.Subscript(next++);
  }
  return SetHenrionProbabilities(h);
}

int VYN_noisyMAX::CheckHenrionConsistency(const VYN_Dmatrix& m, char* buffer, int length,
                                          int& column, int& row, bool& flag) const {
  // flag is set only for a leak inconsistency, together with the column and row of the first
  // offending entry. Errors found by CheckCiWeightsConsistency return with flag false.
  flag = false;
  int res = CheckCiWeightsConsistency(m, buffer, length);
  if (res != VYN_NO_ERROR) return res;
  int n = ColumnsOf(m);
  VYN_Dmatrix c;
  res = c = m;
  if (res == VYN_NO_ERROR) res = ToCumulative(c.GetItems(), n);
  if (res != VYN_NO_ERROR) return res;
  const VYN_doubleArray& d = c.GetItems();
  int leak = (RowsOf(c) - 1) * n;
  for (int i = 0; i < leak; ++i) {
    if (CiIndexConstrained(c, i)) continue;
    // In cumulative form, a block row's entry may not exceed the leak's entry in its column by
    // more than the tolerance. If it did, the weight recovered by dividing by the leak would be
    // above 1.
    if (d.Subscript(leak + i % n) - d.Subscript(i) < kLeakTolerance) {
      WriteMessage(buffer, length, "Leak inconsistent");
      column = i % n;
      row = i / n;
      flag = true;
      return VYN_INVALID_VALUE;
    }
  }
  return VYN_NO_ERROR;
}

// Structure

int VYN_noisyMAX::ReCreateFromNetworkStructure() {
  return RebuildGuarded([&] { return TakeStructure(); });
}

int VYN_noisyMAX::TakeStructure() {
  // Rebuilds from nothing: at least two outcomes, a single uniform leak row and no orders, then
  // one block per parent the network lists, in that list's order. Ids made from the name State and
  // the current count are added until there are two.
  while (outcomeIds.NumItems() < 2) {
    int res = outcomeIds.CreateAndAddValidId("State", outcomeIds.NumItems());
    if (res != VYN_NO_ERROR) return res;
  }
  int n = outcomeIds.NumItems();
  derivedCpt.CleanUp();
  ciWeights.CleanUp();
  strengthOrders.clear();
  OrdersResized();
  ciFlags &= ~VYN_CI_CPT_CURRENT;
  int sizes[2] = {1, n};
  int res = ciWeights.Setup(sizes, 2);
  if (res != VYN_NO_ERROR) return res;
  ciWeights.FillWith(0.0);
  ciWeights.Normalize();  // the uniform leak
  weightsNormalised = true;
  CheckReadiness(0);

  if (network != nullptr) {
    VYN_intArray parents;
    res = parents = network->GetParents(handle, VYN_ARC_NORMAL);
    if (res != VYN_NO_ERROR) return res;
    for (int i = 0; i < parents.NumItems(); ++i) {
      int parent = parents.Subscript(i);
      // A parent refused for lack of memory stops the rebuild. Any other refusal takes that
      // parent's arc out, so the weights and the network's parents agree.
      res = AddParent(parent);
      if (res == VYN_NO_ERROR) continue;
      if (res == VYN_OUT_OF_MEMORY) return res;
      // Without its arc the parent cannot shift the blocks of the parents after it.
      RemoveRefusedParent(parent, res);
    }
  }
  return (ciFlags & VYN_CI_KEEP_SYNCHRONIZED) != 0 ? CiToCpt() : VYN_NO_ERROR;
}

// Costs the new block's rows, not the table's: the weights grow in place
// with room to spare and only the new rows are normalised (the rest were at
// an earlier parent), so n parents added one by one cost time linear in n.
int VYN_noisyMAX::AddParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  VYN_node* node = NodeOf(network, parent);
  if (node == nullptr || node->Definition() == nullptr) return VYN_OUT_OF_RANGE;
  if (!IsParentKind(node->Definition()->GetType())) return VYN_OUT_OF_RANGE;
  const int parents = static_cast<int>(strengthOrders.size());
  // ParentPositionFrom gives the parent's place in the parent list, or a negative status returned
  // as it is. A place past the existing blocks is refused below; a place equal to the count
  // appends.
  int position = ParentPositionFrom(parent, parents);
  if (position < 0) return position;
  int m = node->Definition()->GetNumberOfOutcomes();
  // A parent without outcomes has no block; keeping it would shift the
  // blocks of the parents after it.
  if (m < 1) return VYN_OUT_OF_RANGE;
  int n = ColumnsOf(ciWeights);
  if (position > parents || n < 1 || RowsOf(ciWeights) != TotalRows() + 1) return VYN_OUT_OF_RANGE;

  VYN_intArray order;
  int res = IdentityOrder(m, order);
  if (res != VYN_NO_ERROR) return res;
  // Kept synchronized, the CPT is computed at the end and may fail: the
  // network then undoes the arc, and the weights must be as they were.
  const bool wasNormalised = weightsNormalised;
  VYN_Dmatrix saved;
  if ((ciFlags & VYN_CI_KEEP_SYNCHRONIZED) != 0 && (res = saved = ciWeights) != VYN_NO_ERROR) return res;
  // Room for the parent's order and block first, so that nothing after the
  // rows' change runs out of memory: the network undoes a refused arc by
  // RemoveParent.
  VYN_RoomForOneMore(strengthOrders);
  VYN_RoomForOneMore(blockStarts);
  int start = StartRow(position);
  // The new rows start as zeros, which normalising makes uniform; the last
  // one (the distinguished outcome) is fixed.
  res = OpenWeightRows(start, m);
  if (res != VYN_NO_ERROR) return res;
  SetRowFixed(ciWeights.GetItems(), start + m - 1, n);
  NormaliseNewRows(start, m);
  strengthOrders.insert(strengthOrders.begin() + position, VYN_intArray());
  strengthOrders[static_cast<std::size_t>(position)].Swap(order);
  // Appending extends the cached starts by one entry. An insertion elsewhere shifts all later
  // starts, so it is left to OrdersResized.
  if (position == parents) {
    blockStarts.push_back(blockStarts.back() + m);
  } else {
    OrdersResized();
  }
  res = MarkCptOutOfDate();  // fails only for a CPT kept current, with saved taken
  if (res != VYN_NO_ERROR) {
    strengthOrders.erase(strengthOrders.begin() + position);
    OrdersResized();
    ciWeights = saved;
    weightsNormalised = wasNormalised;
    return res;
  }
  weightsNormalised = true;  // the new rows were all that changed
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

// The block of a listed parent goes whatever the parent's kind is now: the
// network takes the arc out regardless, and a block left behind would shift
// the blocks of the parents after it.
int VYN_noisyMAX::RemoveParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  // A listed parent past the blocks has nothing to drop. A CPT kept synchronized loses that
  // parent's dimension in place only while it has more than position + 1 dimensions, so the node's
  // own last dimension always stays.
  int position = ParentPosition(parent);
  if (position < 0) return position;
  if (position >= static_cast<int>(strengthOrders.size())) return VYN_NO_ERROR;
  int res = DropBlock(position);
  if (res != VYN_NO_ERROR) return res;
  ciFlags &= ~VYN_CI_CPT_CURRENT;
  if ((ciFlags & VYN_CI_KEEP_SYNCHRONIZED) != 0 &&
      derivedCpt.GetNumberOfDimensions() > position + 1) {
    res = derivedCpt.RemoveDimension(position);
    if (res != VYN_NO_ERROR) return res;
  }
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

// RemoveParent of each listed parent from the first finds it first in the
// list and drops the first block while there is one: the first
// min(parents, blocks) blocks go, and a CPT kept current loses its first
// dimension as often.
int VYN_noisyMAX::RemoveAllParents() {
  if (!IsReady() || network == nullptr) return VYN_NO_ERROR;  // each would change nothing
  const int listed = network->GetParents(handle, VYN_ARC_NORMAL).NumItems();
  const int drops = std::min(listed, static_cast<int>(strengthOrders.size()));
  if (drops == 0) return VYN_NO_ERROR;
  const int n = ColumnsOf(ciWeights);
  const int rows = RowsOf(ciWeights);
  KnowBlockStarts();
  // Example: with block lengths 3 and 2, 6 weight rows and two listed parents, drops is 2 and gone
  // is 5, so only row 5, the leak, is kept. gone reaching rows would leave no leak row, and is
  // refused.
  const int gone = blockStarts[static_cast<std::size_t>(drops)];
  if (n < 1 || gone >= rows) return VYN_OUT_OF_RANGE;
  std::vector<int> from;
  for (int r = gone; r < rows; ++r) from.push_back(r);
  int res = BuildRows(ciWeights, n, from, ciWeights);
  if (res != VYN_NO_ERROR) return res;  // nothing changed
  strengthOrders.erase(strengthOrders.begin(), strengthOrders.begin() + drops);
  OrdersResized();
  ciFlags &= ~VYN_CI_CPT_CURRENT;
  if ((ciFlags & VYN_CI_KEEP_SYNCHRONIZED) != 0) {
    for (int i = 0; i < drops && derivedCpt.GetNumberOfDimensions() > 1; ++i) derivedCpt.RemoveDimension(0);
  }
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_noisyMAX::AbsorbEvidenceFromParent(int parent) {
  // The observed outcome's strength position picks the parent's row. Its cumulative form, a factor
  // every configuration now shares, goes into the leak, and the parent's block is dropped. A
  // parent without a block changes nothing.
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  VYN_node* node = NodeOf(network, parent);
  if (node == nullptr || node->Value() == nullptr || !node->Value()->IsObserved()) {
    return VYN_OUT_OF_RANGE;
  }
  int position = ParentPosition(parent);
  if (position < 0) return position;
  if (position >= static_cast<int>(strengthOrders.size())) return VYN_NO_ERROR;
  int n = ColumnsOf(ciWeights);
  if (n < 1 || RowsOf(ciWeights) != TotalRows() + 1) return VYN_OUT_OF_RANGE;
  int strength = strengthOrders[static_cast<std::size_t>(position)].FindPosition(
      node->Value()->GetEvidence());
  if (strength < 0) return VYN_OUT_OF_RANGE;

  std::vector<double> factors;
  CumulativeRow(ciWeights.GetItems(), (StartRow(position) + strength) * n, n, factors);
  int res = FoldIntoLeak(position, factors);
  if (res != VYN_NO_ERROR) return res;
  res = MarkCptOutOfDate();
  CheckReadiness(0);
  return res;
}

int VYN_noisyMAX::MarginalizeParent(int parent) {
  // factors[j] is the expectation, under the root parent's own table, of its rows' cumulative
  // entry in column j. Example: with prior 0.3, 0.7, order 0, 1, a free row 0.4, 0.6 and the fixed
  // row, factors is 1.0, 0.3 * 0.6 + 0.7 * 1 = 0.88. Folded into the leak, this stands for the
  // parent summed out.
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  VYN_node* node = NodeOf(network, parent);
  if (node == nullptr) return VYN_OUT_OF_RANGE;
  if (node->Value() != nullptr && node->Value()->IsObserved()) return VYN_OUT_OF_RANGE;
  int position = ParentPosition(parent);
  if (position < 0) return position;
  if (position >= static_cast<int>(strengthOrders.size())) return VYN_NO_ERROR;
  int type = TypeOf(parent);
  // A decision (or any kind without a distribution) cannot be summed out.
  if (type != VYN_CPT && type != VYN_TRUTHTABLE && type != VYN_NOISY_MAX &&
      type != VYN_NOISY_ADDER) {
    return VYN_WRONG_NODE_TYPE;
  }
  // Only a root's table is its marginal distribution.
  if (network->NumParents(parent, VYN_ARC_NORMAL) > 0) return VYN_OUT_OF_RANGE;
  int n = ColumnsOf(ciWeights);
  if (n < 1 || RowsOf(ciWeights) != TotalRows() + 1) return VYN_OUT_OF_RANGE;
  VYN_Dmatrix* prior = nullptr;
  const VYN_intArray& order = strengthOrders[static_cast<std::size_t>(position)];
  int m = order.NumItems();
  if (node->Definition()->GetDefinition(&prior) != VYN_NO_ERROR || prior == nullptr ||
      prior->GetSize() < m) {
    return VYN_OUT_OF_RANGE;
  }

  int start = StartRow(position);
  std::vector<double> factors(static_cast<std::size_t>(n), 0.0);
  std::vector<double> row;
  for (int k = 0; k < m; ++k) {
    double p = prior->GetItems().Subscript(order.Subscript(k));
    CumulativeRow(ciWeights.GetItems(), (start + k) * n, n, row);
    for (int j = 0; j < n; ++j) factors[static_cast<std::size_t>(j)] += p * row[static_cast<std::size_t>(j)];
  }
  int res = FoldIntoLeak(position, factors);
  if (res != VYN_NO_ERROR) return res;
  res = MarkCptOutOfDate();
  CheckReadiness(0);
  return res;
}

int VYN_noisyMAX::DaddyGetsBigger(int parent, int outcome) {
  // m is the parent's new outcome count and outcome the index the new outcome takes; old outcomes
  // from that index on move up by one. The new outcome gets the strength position just below the
  // distinguished one. For example, order 0, 1, 2 with outcome 1 becomes 0, 2, 1, 3, and its row
  // starts as 0 ... 0, 1 before the whole matrix is normalised.
  ParentBlock block;
  int res = FindParentBlock(parent, false, block);
  if (res != VYN_NO_ERROR || !block.found) return res;
  int n = ColumnsOf(ciWeights);
  int rows = RowsOf(ciWeights);
  VYN_intArray& order = strengthOrders[static_cast<std::size_t>(block.position)];
  int m = order.NumItems() + 1;
  if (outcome < 0 || outcome >= m) return VYN_OUT_OF_RANGE;

  // The new row goes just above the distinguished outcome's row.
  int at = block.start + m - 2;
  std::vector<int> from;
  for (int r = 0; r < rows; ++r) {
    if (r == at) from.push_back(-1);
    from.push_back(r);
  }
  VYN_Dmatrix weights;
  res = BuildRows(ciWeights, n, from, weights);
  if (res != VYN_NO_ERROR) return res;
  weights.Normalize();
  VYN_intArray fresh;
  for (int k = 0; k < m - 1; ++k) {
    int o = order.Subscript(k);
    res = fresh.Add(o >= outcome ? o + 1 : o);
    if (res != VYN_NO_ERROR) return res;
  }
  res = fresh.Insert(m - 2, outcome);
  if (res != VYN_NO_ERROR) return res;
  res = ciWeights = weights;
  if (res != VYN_NO_ERROR) return res;
  order.Swap(fresh);
  OrdersResized();
  res = MarkCptOutOfDate();
  CheckReadiness(0);
  return res;
}

int VYN_noisyMAX::DaddyGetsSmaller(int parent, int outcome) {
  // The row of the removed outcome's strength position goes. The block's new last row, start + m -
  // 2 after the removal, is forced to 0 ... 0, 1. Example: order 2, 0, 1 losing outcome 0 drops
  // strength position 1 and becomes 1, 0, with outcomes above 0 renumbered down.
  ParentBlock block;
  int res = FindParentBlock(parent, true, block);
  if (res != VYN_NO_ERROR || !block.found) return res;
  int n = ColumnsOf(ciWeights);
  int rows = RowsOf(ciWeights);
  VYN_intArray& order = strengthOrders[static_cast<std::size_t>(block.position)];
  int m = order.NumItems();
  if (m < 2 || outcome < 0 || outcome >= m) return VYN_OUT_OF_RANGE;
  int strength = order.FindPosition(outcome);
  if (strength < 0) return VYN_OUT_OF_RANGE;

  int start = block.start;
  std::vector<int> from;
  for (int r = 0; r < rows; ++r) {
    if (r != start + strength) from.push_back(r);
  }
  from[static_cast<std::size_t>(start + m - 2)] = -1;  // the block's new last row
  VYN_Dmatrix weights;
  res = BuildRows(ciWeights, n, from, weights);
  if (res != VYN_NO_ERROR) return res;
  VYN_intArray fresh;
  for (int k = 0; k < m; ++k) {
    if (k == strength) continue;
    int o = order.Subscript(k);
    res = fresh.Add(o > outcome ? o - 1 : o);
    if (res != VYN_NO_ERROR) return res;
  }
  res = ciWeights = weights;
  if (res != VYN_NO_ERROR) return res;
  order.Swap(fresh);
  OrdersResized();
  res = MarkCptOutOfDate();
  CheckReadiness(0);
  return res;
}

// New parent outcome i is old outcome order[i], so old outcome o is now
// inverse[o]; each row keeps its parameters and only the outcome it names is
// renumbered.
int VYN_noisyMAX::DaddyChangedOrderOfOutcomes(int parent, const VYN_intArray& order) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  int position = ParentPosition(parent);
  if (position < 0) return position;
  if (position >= static_cast<int>(strengthOrders.size())) return VYN_NO_ERROR;
  VYN_intArray perm;
  int res = ItemsOf(order, perm);
  if (res != VYN_NO_ERROR) return res;
  VYN_intArray& strengths = strengthOrders[static_cast<std::size_t>(position)];
  int m = strengths.NumItems();
  if (!IsPermutation(perm, m)) return VYN_OUT_OF_RANGE;
  // With perm 2, 0, 1, old outcome 2 is now 0, old 0 is now 1 and old 1 is now 2, so the strengths
  // 0, 1, 2 become 1, 2, 0.
  std::vector<int> inverse(static_cast<std::size_t>(m), 0);
  for (int i = 0; i < m; ++i) inverse[static_cast<std::size_t>(perm.Subscript(i))] = i;
  for (int k = 0; k < m; ++k) {
    strengths.Subscript(k) = inverse[static_cast<std::size_t>(strengths.Subscript(k))];
  }
  res = MarkCptOutOfDate();
  CheckReadiness(0);
  return res;
}

int VYN_noisyMAX::OrderOfParentsGetsChanged(const VYN_intArray& order) {
  // New parent i is old parent perm[i]. Its block rows and its order are gathered in that
  // sequence, and the leak row is appended last. Example: with blocks of 3 and 2 rows and perm 1,
  // 0, the rows come from 3, 4, 0, 1, 2, 5.
  VYN_intArray perm;
  int res = ItemsOf(order, perm);
  if (res != VYN_NO_ERROR) return res;
  int parents = static_cast<int>(strengthOrders.size());
  if (!IsPermutation(perm, parents)) return VYN_OUT_OF_RANGE;
  int n = ColumnsOf(ciWeights);
  int rows = RowsOf(ciWeights);
  if (n < 1 || rows != TotalRows() + 1) return VYN_OUT_OF_RANGE;

  std::vector<int> from;
  std::vector<VYN_intArray> orders;
  for (int i = 0; i < parents; ++i) {
    int old = perm.Subscript(i);
    int start = StartRow(old);
    const VYN_intArray& block = strengthOrders[static_cast<std::size_t>(old)];
    for (int k = 0; k < block.NumItems(); ++k) from.push_back(start + k);
    orders.push_back(block);
  }
  from.push_back(rows - 1);
  VYN_Dmatrix weights;
  res = BuildRows(ciWeights, n, from, weights);
  if (res != VYN_NO_ERROR) return res;
  // A current CPT follows the parents, so it stays current.
  VYN_Dmatrix cpt;
  bool keepCpt = (ciFlags & VYN_CI_CPT_CURRENT) != 0 &&
                 derivedCpt.GetNumberOfDimensions() == parents + 1;
  if (keepCpt) {
    VYN_intArray dims;
    res = ItemsOf(perm, dims);
    // dims moves the parent dimensions the same way and keeps the node's outcome dimension last.
    if (res == VYN_NO_ERROR) res = dims.Add(parents);
    if (res == VYN_NO_ERROR) res = cpt = derivedCpt;
    if (res == VYN_NO_ERROR) res = cpt.ChangeOrderOfDimensions(dims);
    keepCpt = res == VYN_NO_ERROR;
  }
  res = ciWeights = weights;
  if (res != VYN_NO_ERROR) return res;
  strengthOrders.swap(orders);
  OrdersResized();
  // If the reordered CPT cannot be stored, the CPT is marked out of date instead.
  if (keepCpt && (derivedCpt = cpt) == VYN_NO_ERROR) return VYN_NO_ERROR;
  return MarkCptOutOfDate();
}

int VYN_noisyMAX::ChangeOrderOfOutcomes(const VYN_intArray& order) {
  // The columns are permuted in a copy. Because the distinguished outcome is the last column
  // whatever moved there, the fixed rows are rewritten afterwards. CommonChangeOrderOfOutcomes
  // runs only once the weights, ids and the CPT mark have all succeeded.
  return EditOutcomes([&] {
    VYN_intArray perm;
    int res = ItemsOf(order, perm);
    if (res != VYN_NO_ERROR) return res;
    int n = GetNumberOfOutcomes();
    if (!IsPermutation(perm, n)) return RefuseOrder(n);
    if (ColumnsOf(ciWeights) != n) return RefuseWeightsOutOfStep();
    VYN_Dmatrix weights;
    res = weights = ciWeights;
    if (res == VYN_NO_ERROR) res = weights.ChangeOrderWithinDimension(1, perm);
    if (res != VYN_NO_ERROR) return res;
    // The distinguished outcome is always the last one.
    FixConstrainedRows(weights);
    VYN_idArray ids(false);
    res = ids = outcomeIds;
    if (res == VYN_NO_ERROR) res = ids.ChangeOrder(perm);
    if (res == VYN_NO_ERROR) res = ciWeights = weights;
    if (res == VYN_NO_ERROR) res = outcomeIds = ids;
    if (res != VYN_NO_ERROR) return res;
    res = MarkCptOutOfDate();
    if (res != VYN_NO_ERROR) return res;
    return CommonChangeOrderOfOutcomes(perm);
  });
}

// Conversion

int VYN_noisyMAX::operator=(VYN_nodeDefinition& source) { return AssignAside(source); }

int VYN_noisyMAX::SwapContents(VYN_nodeDefinition& other) {
  // SwapBase refuses other kinds before the cast to a noisy-MAX is made. The cached starts travel
  // with the orders, so each still matches its own.
  if (!SwapBase(other)) return VYN_WRONG_NODE_TYPE;
  auto& o = static_cast<VYN_noisyMAX&>(other);
  SwapCiMembers(o);
  strengthOrders.swap(o.strengthOrders);
  blockStarts.swap(o.blockStarts);
  return VYN_NO_ERROR;
}

int VYN_noisyMAX::ConvertFrom(VYN_nodeDefinition& source, int type) {
  // What of the source survives depends on its kind. No definition and equations leave this
  // definition as it is, and an unknown kind is refused.
  int res = VYN_NO_ERROR;
  switch (type) {
    case VYN_NO_DEFINITION:
    case VYN_EQUATION:
    case VYN_EQUATION_SCC:
      return VYN_NO_ERROR;
    case VYN_TABLE: {
      res = TakeStructure();
      if (res != VYN_NO_ERROR) return res;
      // Kept beside the weights only: the CPT stays out of date, so readers
      // see the CPT of the (uniform) weights, never utilities.
      VYN_Dmatrix* utilities = nullptr;
      if (source.GetDefinition(&utilities) == VYN_NO_ERROR && utilities != nullptr) {
        VYN_Dmatrix shape;
        // The utilities are kept only when they have as many entries as the CPT these weights
        // give.
        if (CiToCpt(ciWeights, shape) == VYN_NO_ERROR && utilities->GetSize() == shape.GetSize()) {
          derivedCpt = *utilities;
        }
      }
      return VYN_NO_ERROR;
    }
    case VYN_LIST:
      // A list takes the source's outcome names and calls DropParentArcs before the rebuild.
      res = TakeOutcomeIds(source.GetOutcomesNames());
      if (res != VYN_NO_ERROR) return res;
      res = DropParentArcs();
      if (res != VYN_NO_ERROR) return res;
      return TakeStructure();
    case VYN_MAU:
      return TakeStructure();
    case VYN_CPT:
    case VYN_TRUTHTABLE:
    case VYN_NOISY_ADDER:
    case VYN_CAST:
    case VYN_DEMORGAN: {
      res = TakeOutcomeIds(source.GetOutcomesNames());
      if (res == VYN_NO_ERROR) res = TakeStructure();
      if (res != VYN_NO_ERROR) return res;
      VYN_Dmatrix* table = nullptr;
      if (source.GetDefinition(&table) != VYN_NO_ERROR || table == nullptr) return VYN_NO_ERROR;
      // The source's table becomes derivedCpt, which FitWeights reads as its target.
      res = derivedCpt = *table;
      if (res != VYN_NO_ERROR) return res;
      // A table that does not fit the parents leaves the rebuilt weights;
      // a fit that runs out of memory fails the conversion.
      res = FitWeights();
      return res == VYN_OUT_OF_MEMORY ? res : VYN_NO_ERROR;
    }
    case VYN_NOISY_MAX: {
      VYN_noisyMAX* other = dynamic_cast<VYN_noisyMAX*>(&source);
      if (other == nullptr) return VYN_OUT_OF_RANGE;
      res = TakeOutcomeIds(&other->outcomeIds);
      if (res != VYN_NO_ERROR) return res;
      ciFlags = other->ciFlags & ~VYN_CI_CPT_CURRENT;
      res = TakeStructure();
      if (res != VYN_NO_ERROR) return res;
      // The parameters come along only where they fit the rebuilt structure.
      bool fits = other->strengthOrders.size() == strengthOrders.size();
      for (std::size_t p = 0; fits && p < strengthOrders.size(); ++p) {
        fits = other->strengthOrders[p].NumItems() == strengthOrders[p].NumItems();
      }
      // Weights and orders come over together or not at all, so they always describe the same
      // blocks.
      if (other->ciWeights.GetSize() == ciWeights.GetSize() && fits) {
        res = ciWeights = other->ciWeights;
        if (res == VYN_NO_ERROR) res = CopyOrders(other->strengthOrders, strengthOrders);
        if (res != VYN_NO_ERROR) return res;
        OrdersResized();
      }
      return MarkCptOutOfDate();
    }
    default:
      return VYN_OUT_OF_RANGE;
  }
}

int VYN_noisyMAX::Clone(VYN_nodeDefinition& source) {
  return CloneGuarded([&] { return TakeOver(source); });
}

int VYN_noisyMAX::TakeOver(VYN_nodeDefinition& source) {
  // A source that is this definition changes nothing. Otherwise everything is cleaned, the base
  // members are cloned, and ConvertFrom picks what to take by the source's type.
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&source == this) return VYN_NO_ERROR;
  int type = source.GetType();
  CleanUp(1);
  VYN_nodeDefinition::Clone(source);
  int res = ConvertFrom(source, type);
  // Running out of memory gives back the definition it had instead.
  if (res == VYN_OUT_OF_MEMORY) return res;
  return FinishClone(res);
}

// Temporal

VYN_noisyMAX* VYN_noisyMAX::TemporalNoisyMAX(int order) const {
  return dynamic_cast<VYN_noisyMAX*>(TemporalDefinition(order));
}

int VYN_noisyMAX::SetTemporalParentOutcomeStrengths(int order,
                                                    const std::vector<VYN_intArray>& orders) {
  // Every order is checked before any is stored, so the plate's definition for that temporal order
  // gets all of them or none. The whole change runs inside ChangeTemporalParts.
  if (network == nullptr || network->GetTemporalType(handle) != VYN_TEMPORAL_PLATE) return RefuseNotPlate();
  return network->ChangeTemporalParts(handle, "change the temporal strength orders of", [&] {
    VYN_noisyMAX* def = TemporalNoisyMAX(order);
    if (def == nullptr) return RefuseNoTemporalOrder(order);
    if (orders.size() != def->strengthOrders.size()) {
      return Refuse(VYN_INVALID_VALUE, "takes " + std::to_string(def->strengthOrders.size()) +
                                           " strength orders, one per parent, for temporal order " +
                                           std::to_string(order) + ": " + std::to_string(orders.size()) + " given");
    }
    // As SetParentOutcomeStrengths: each a permutation of its parent's outcomes.
    std::vector<VYN_intArray> fresh(orders.size());
    for (std::size_t p = 0; p < orders.size(); ++p) {
      int res = ItemsOf(orders[p], fresh[p]);
      if (res != VYN_NO_ERROR) return res;
      if (!IsPermutation(fresh[p], def->strengthOrders[p].NumItems())) {
        return RefuseStrengths(static_cast<int>(p), def->strengthOrders[p].NumItems());
      }
    }
    def->strengthOrders.swap(fresh);
    def->OrdersResized();
    def->MarkCptOutOfDate();
    return network->TemporalChanged(handle);
  });
}

int VYN_noisyMAX::GetTemporalParentOutcomeStrengths(int order,
                                                    std::vector<VYN_intArray>& orders) const {
  if (network == nullptr || network->GetTemporalType(handle) != VYN_TEMPORAL_PLATE) {
    return VYN_WRONG_NODE_TYPE;
  }
  VYN_noisyMAX* def = TemporalNoisyMAX(order);
  if (def == nullptr) return VYN_OUT_OF_RANGE;
  orders = def->strengthOrders;
  return VYN_NO_ERROR;
}

// Fitting

double VYN_noisyMAX::SquareDistance(const VYN_Dmatrix& a, const VYN_Dmatrix& b) const {
  // Sums the squared differences entry by entry. -1 marks matrices of different sizes, a value no
  // real distance can take.
  if (a.GetSize() != b.GetSize()) return -1.0;
  double sum = 0.0;
  for (int i = 0; i < a.GetSize(); ++i) {
    double d = a.GetItems().Subscript(i) - b.GetItems().Subscript(i);
    sum += d * d;
  }
  return sum;
}

// Terms with a[j] = 0 count 0 (the limit of x ln x).
double VYN_noisyMAX::KLDistance(const VYN_Dmatrix& a, const VYN_Dmatrix& b) const {
  // The fits pass the table computed from the weights as a and the target as b. FitKL refuses a
  // target with any zero entry, so the division always has a nonzero divisor.
  if (a.GetSize() != b.GetSize()) return -1.0;
  double sum = 0.0;
  for (int i = 0; i < a.GetSize(); ++i) {
    double x = a.GetItems().Subscript(i);
    if (x != 0.0) sum += x * std::log(x / b.GetItems().Subscript(i));
  }
  return sum;
}

bool VYN_noisyMAX::IsNonZero(const VYN_Dmatrix& m) const {
  for (int i = 0; i < m.GetSize(); ++i) {
    if (m.GetItems().Subscript(i) == 0.0) return false;
  }
  return true;
}

void VYN_noisyMAX::ApplyMove(VYN_Dmatrix& w, int index, double change) const {
  // Moves the entry at index by change and rescales the other entries of its row by 1 - change /
  // (1 - x), so a row summing to 1 still does. For example, 0.2, 0.3, 0.5 with +0.1 at entry 0
  // gives 0.3, 0.2625, 0.4375. When x is 1 the others share -change equally: with n = 3 and change
  // -0.2, each gains 0.1.
  int n = ColumnsOf(w);
  int start = (index / n) * n;
  VYN_doubleArray& d = w.GetItems();
  double x = d.Subscript(index);
  d.Subscript(index) = x + change;
  for (int i = start; i < start + n; ++i) {
    if (i == index) continue;
    // The other entries absorb the change, keeping the row's sum.
    if (x != 1.0) {
      d.Subscript(i) += change * d.Subscript(i) / (x - 1.0);
    } else {
      d.Subscript(i) -= change / (n - 1);
    }
  }
}

double VYN_noisyMAX::SquareCiToCptSingleStep(VYN_Dmatrix& w, const VYN_Dmatrix& t, int index, double change,
                                             int& status) const {
  // Tries a move on w's row only: the row is saved, moved, turned into a table and put back, so w
  // leaves as it came. status gets CiToCpt's result, and -1 is returned on any failure.
  int n = ColumnsOf(w);
  if (n < 1 || index < 0 || index >= w.GetSize()) return -1.0;
  int start = (index / n) * n;
  std::vector<double> saved;
  for (int i = start; i < start + n; ++i) saved.push_back(w.GetItems().Subscript(i));
  ApplyMove(w, index, change);
  VYN_Dmatrix e;
  int res = CiToCpt(w, e);
  for (int i = 0; i < n; ++i) w.GetItems().Subscript(start + i) = saved[static_cast<std::size_t>(i)];
  status = res;
  if (res != VYN_NO_ERROR) return -1.0;
  return SquareDistance(e, t);
}

double VYN_noisyMAX::KLCiToCptSingleStep(VYN_Dmatrix& w, const VYN_Dmatrix& t, int index, double change,
                                         bool restore, int& status) const {
  // Works as the square version, except that with restore false the move stays in w. FitKL uses
  // that to commit a move it has already tried.
  int n = ColumnsOf(w);
  if (n < 1 || index < 0 || index >= w.GetSize()) return -1.0;
  int start = (index / n) * n;
  std::vector<double> saved;
  for (int i = start; i < start + n; ++i) saved.push_back(w.GetItems().Subscript(i));
  ApplyMove(w, index, change);
  VYN_Dmatrix e;
  int res = CiToCpt(w, e);
  if (restore) {
    for (int i = 0; i < n; ++i) w.GetItems().Subscript(start + i) = saved[static_cast<std::size_t>(i)];
  }
  status = res;
  if (res != VYN_NO_ERROR) return -1.0;
  return KLDistance(e, t);
}

// The starting point of both searches: w rebuilt from t, one row per strength
// position with the fixed rows 0 ... 0, 1. Row s(p)+k takes t's column with
// parent p in outcome strengthOrders[p][k] and the other parents in outcome
// 0; the leak takes the column with every parent distinguished.
int VYN_noisyMAX::StartFit(const VYN_Dmatrix& t, VYN_Dmatrix& w) const {
  // t and w may not be the same matrix, since w is assigned from a matrix built out of t. t must
  // have one dimension per parent, sized by its order, and a last dimension of outcomes.
  if (&t == &w) return VYN_OUT_OF_RANGE;
  int parents = static_cast<int>(strengthOrders.size());
  if (t.GetNumberOfDimensions() != parents + 1) return VYN_OUT_OF_RANGE;
  for (int p = 0; p < parents; ++p) {
    if (t.GetSizeOfDimension(p) != strengthOrders[static_cast<std::size_t>(p)].NumItems()) {
      return VYN_OUT_OF_RANGE;
    }
  }
  int n = t.GetSizeOfDimension(parents);
  int rows = TotalRows() + 1;
  std::vector<int> from(static_cast<std::size_t>(rows), -1);
  VYN_Dmatrix built;
  int res = BuildRows(t, n, from, built);  // every row 0 ... 0, 1
  if (res != VYN_NO_ERROR) return res;
  VYN_doubleArray& d = built.GetItems();
  const VYN_doubleArray& target = t.GetItems();
  const VYN_intArray& stride = t.GetPreProd();

  for (int p = 0; p < parents; ++p) {
    const VYN_intArray& order = strengthOrders[static_cast<std::size_t>(p)];
    int start = StartRow(p);
    // The row of the last strength position stays fixed. column is the offset of the run of n
    // entries for parent p in outcome order[k], with every other parent at coordinate 0.
    for (int k = 0; k + 1 < order.NumItems(); ++k) {
      int column = order.Subscript(k) * stride.Subscript(p);
      for (int j = 0; j < n; ++j) d.Subscript((start + k) * n + j) = target.Subscript(column + j);
    }
  }
  // The leak's run has each parent in the outcome of its last strength position.
  int column = 0;
  for (int p = 0; p < parents; ++p) {
    const VYN_intArray& order = strengthOrders[static_cast<std::size_t>(p)];
    column += order.Subscript(order.NumItems() - 1) * stride.Subscript(p);
  }
  for (int j = 0; j < n; ++j) d.Subscript((rows - 1) * n + j) = target.Subscript(column + j);
  return w = built;
}

int VYN_noisyMAX::SquareCptToCi(const VYN_Dmatrix& t, VYN_Dmatrix& w, double step, double threshold) {
  return ChangeKeptAside("fit the weights of", [&] { return FitSquare(t, w, step, threshold); });
}

int VYN_noisyMAX::FitSquare(const VYN_Dmatrix& t, VYN_Dmatrix& w, double step, double threshold) {
  // A greedy search. Each pass tries +step and -step on every free entry that stays within 0 and
  // 1, and applies the single move that lowers the squared distance most. When no move does, the
  // step is halved. It stops once the step is not above threshold or the distance is 0. A step
  // that is not positive, or a threshold that is negative or NaN, is refused.
  if (!(step > 0.0) || !(threshold >= 0.0)) return VYN_OUT_OF_RANGE;
  int res = StartFit(t, w);
  if (res != VYN_NO_ERROR) return res;
  if (&w == &ciWeights) weightsNormalised = false;
  double change = 0.0;
  double dist = 0.0;
  do {
    VYN_Dmatrix e;
    res = CiToCpt(w, e);
    if (res != VYN_NO_ERROR) return res;
    dist = SquareDistance(e, t);
    int best = -1;
    for (int i = 0; i < w.GetSize(); ++i) {
      if (CiIndexConstrained(w, i)) continue;
      double x = w.GetItems().Subscript(i);
      if (x + step <= 1.0) {
        double trial = SquareCiToCptSingleStep(w, t, i, step, res);
        if (res == VYN_OUT_OF_MEMORY) return res;
        // A failed trial returns -1 and so never counts as better. Only running out of memory ends
        // the search early.
        if (trial >= 0.0 && trial < dist) {
          best = i;
          change = step;
          dist = trial;
        }
      }
      if (x - step >= 0.0) {
        double trial = SquareCiToCptSingleStep(w, t, i, -step, res);
        if (res == VYN_OUT_OF_MEMORY) return res;
        if (trial >= 0.0 && trial < dist) {
          best = i;
          change = -step;
          dist = trial;
        }
      }
    }
    if (best < 0) {
      step /= 2.0;
    } else {
      ApplyMove(w, best, change);
    }
  } while (step > threshold && dist > 0.0);
  ciFlags &= ~VYN_CI_CPT_CURRENT;
  return VYN_NO_ERROR;
}

int VYN_noisyMAX::KLCptToCi(const VYN_Dmatrix& t, VYN_Dmatrix& w, double step, double threshold) {
  return ChangeKeptAside("fit the weights of", [&] { return FitKL(t, w, step, threshold); });
}

int VYN_noisyMAX::FitKL(const VYN_Dmatrix& t, VYN_Dmatrix& w, double step, double threshold) {
  // Unlike FitSquare, only upward moves are tried, and each improving move is applied at once, in
  // entry order, with dist updated each time. The step halves after a pass with no move.
  if (!IsNonZero(t)) return VYN_OUT_OF_RANGE;
  if (!(step > 0.0) || !(threshold >= 0.0)) return VYN_OUT_OF_RANGE;
  int res = StartFit(t, w);
  if (res != VYN_NO_ERROR) return res;
  if (&w == &ciWeights) weightsNormalised = false;
  double dist = 0.0;
  do {
    VYN_Dmatrix e;
    res = CiToCpt(w, e);
    if (res != VYN_NO_ERROR) return res;
    dist = KLDistance(e, t);
    bool moved = false;
    for (int i = 0; i < w.GetSize(); ++i) {
      if (CiIndexConstrained(w, i)) continue;
      // The move must keep the entry strictly below 1.
      if (!(w.GetItems().Subscript(i) + step < 1.0)) continue;
      double trial = KLCiToCptSingleStep(w, t, i, step, true, res);
      if (res == VYN_OUT_OF_MEMORY) return res;
      if (trial < dist) {
        dist = KLCiToCptSingleStep(w, t, i, step, false, res);
        if (res == VYN_OUT_OF_MEMORY) return res;
        moved = true;
      }
    }
    if (!moved) step /= 2.0;
  } while (step > threshold && dist > 0.0);
  ciFlags &= ~VYN_CI_CPT_CURRENT;
  return VYN_NO_ERROR;
}

int VYN_noisyMAX::CptToCi() {
  return ChangeKeptAside("fit the weights of", [this] { return FitWeights(); });
}

namespace {

// Each column of the table (a run of its last dimension) becomes the
// distribution it stands for: negative entries, NaN and infinities count as
// 0, and a column without positive weight becomes uniform.
void NormaliseColumns(VYN_Dmatrix& table) {
  const int dims = table.GetNumberOfDimensions();
  if (dims < 1) return;
  const int run = table.GetSizeOfDimension(dims - 1);
  VYN_doubleArray& items = table.GetItems();
  const int size = items.GetSize();
  if (run < 1) return;
  for (int start = 0; start + run <= size; start += run) {
    double sum = 0.0;
    bool usable = true;
    for (int i = start; i < start + run; ++i) {
      const double p = items.Subscript(i);
      usable = usable && p >= 0.0 && std::isfinite(p);
      sum += p;
    }
    // A distribution stays exactly as it is.
    if (usable && std::fabs(sum - 1.0) <= 1e-12) continue;
    // Negative, NaN and infinite entries become 0 before the rest are scaled. For example, 2, -1,
    // 2 becomes 0.5, 0, 0.5, and a run of 0, 0 becomes 0.5, 0.5.
    sum = 0.0;
    for (int i = start; i < start + run; ++i) {
      double& p = items.Subscript(i);
      if (!(p > 0.0) || !std::isfinite(p)) p = 0.0;
      sum += p;
    }
    for (int i = start; i < start + run; ++i) {
      double& p = items.Subscript(i);
      p = std::isfinite(sum) && sum > 0.0 ? p / sum : 1.0 / run;
    }
  }
}

}  // namespace

int VYN_noisyMAX::FitWeights() {
  // Fits weights to derivedCpt, the table ConvertFrom stores as the target. The target is
  // normalised and searched from a step of 1 / n down to kFitThreshold, and the fit is swapped
  // into ciWeights. On failure the flags are put back, and ciWeights is untouched because the
  // search wrote into a separate matrix.
  int n = GetNumberOfOutcomes();
  if (n < 1) return RefuseNoOutcomes();
  // The search keeps each row a distribution only from a start that is one,
  // and the rows start as columns of the target.
  VYN_Dmatrix target;
  int res = target = derivedCpt;
  if (res != VYN_NO_ERROR) return res;
  NormaliseColumns(target);
  const int savedFlags = ciFlags;
  VYN_Dmatrix fitted;
  res = FitSquare(target, fitted, 1.0 / n, kFitThreshold);
  if (res != VYN_NO_ERROR) {
    ciFlags = savedFlags;
    return res;
  }
  // Rounding of the moves is taken out of every row.
  NormaliseColumns(fitted);
  ciWeights.SwapContents(fitted);
  weightsNormalised = false;
  // derivedCpt held the target, not the CPT of these weights, so it is marked out of date.
  return MarkCptOutOfDate();
}
