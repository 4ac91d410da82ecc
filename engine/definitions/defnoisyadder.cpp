#include "definitions/defnoisyadder.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/idarray.h"
#include "foundation/stringarray.h"
#include "network/dbnimpl.h"
#include "network/network.h"
#include "network/refusal.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

// The entries of order when they are a permutation of 0..n-1.
bool ReadPermutation(const VYN_intArray& order, int n, std::vector<int>& out) {
  // Rejects a negative n or a length mismatch before out is touched, so out is then left as it
  // was.
  if (n < 0 || order.Length() != n) return false;
  out.assign(static_cast<std::size_t>(n), -1);
  std::vector<char> seen(static_cast<std::size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    int k = order.Subscript(i);
    // Each entry must lie in 0..n-1 and appear once: for n=3, {2,0,1} passes and gives out =
    // {2,0,1}, while {0,0,1} fails at the second 0 and {0,1,3} fails at the 3; on failure out may
    // be partly filled.
    if (k < 0 || k >= n || seen[static_cast<std::size_t>(k)] != 0) return false;
    seen[static_cast<std::size_t>(k)] = 1;
    out[static_cast<std::size_t>(i)] = k;
  }
  return true;
}

// The vector as list items, the form the reorderings read.
int ToItems(const std::vector<int>& v, VYN_intArray& out) {
  // Sizes the list first, then appends each entry in order; the first error code from either step
  // is returned and the remaining entries are skipped.
  int res = out.SetSize(static_cast<int>(v.size()));
  if (res != VYN_NO_ERROR) return res;
  for (int k : v) {
    res = out.Add(k);
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

// NaN, infinities, zero and negative weights all fail; since the leak weight is always in the
// averaging denominator, this keeps that denominator above zero.
bool ValidWeight(double w) { return std::isfinite(w) && w > 0.0; }

// The index of value among the first n entries of perm (n when absent).
int IndexIn(const std::vector<int>& perm, int value) {
  // Linear scan: with perm {2,0,1} the value 0 is found at index 1, which is where an outcome
  // formerly at 0 stands after the reorder; a value not in perm gives perm.size().
  for (std::size_t i = 0; i < perm.size(); ++i) {
    if (perm[i] == value) return static_cast<int>(i);
  }
  return static_cast<int>(perm.size());
}

}  // namespace

VYN_noisyAdder::VYN_noisyAdder(int nodeHandle, VYN_network* net)
    : VYN_ciDefinition(nodeHandle, net),
      distinguishedState(1),
      function(VYN_NOISY_ADDER_AVERAGE) {
  // TakeStructure sets up the outcomes, the leak row and a block for each current parent before
  // the readiness and consistency checks run.
  const int res = TakeStructure();
  CheckReadiness(1);
  CheckConsistency(1);
  // Not ready when it could not be made for lack of memory.
  if (res == VYN_OUT_OF_MEMORY) ClearFlag(VYN_OBJECT_READY);
}

VYN_noisyAdder::VYN_noisyAdder(VYN_nodeDefinition& source)
    : VYN_ciDefinition(source), distinguishedState(1), function(VYN_NOISY_ADDER_AVERAGE) {
  // Only a ready noisy adder is copied member by member; any other definition, including an
  // unready noisy adder, goes through the conversion path of TakeOver.
  VYN_noisyAdder* other = dynamic_cast<VYN_noisyAdder*>(&source);
  if (other == nullptr || !other->IsReady()) {
    FinishCopy(TakeOver(source));
    return;
  }
  // On a failed copy FinishCopy receives the error code and the remaining steps are skipped.
  int res = TakeAll(*other);
  if (res != VYN_NO_ERROR) {
    FinishCopy(res);
    return;
  }
  // The same weights: normalised as the source's are.
  weightsNormalised = other->weightsNormalised;
  CheckReadiness(1);
  CheckConsistency(1);
}

// The qualified call names this class's CleanUp directly; with deep 0 the two parent arrays are
// not cleared here.
VYN_noisyAdder::~VYN_noisyAdder() { VYN_noisyAdder::CleanUp(0); }

void VYN_noisyAdder::CleanUp(int deep) {
  // Only a deep clean-up empties the per-parent distinguished outcomes and weights; both depths
  // signal a parent change and then run the base clean-up.
  if (deep != 0) {
    parentDistinguishedStates.CleanUp();
    parentWeights.CleanUp();
  }
  ParentsChanged();
  VYN_ciDefinition::CleanUp(deep);
}

int VYN_noisyAdder::GetType() const { return VYN_NOISY_ADDER; }
const char* VYN_noisyAdder::GetTypeName() const { return "NOISY_ADDER"; }

// Helpers

bool VYN_noisyAdder::ParentsInStep() const {
  // Without a network there are no parents, so the definition is in step only when it holds no
  // distinguished parent outcomes.
  const int parents = network != nullptr ? network->GetParents(handle, VYN_ARC_NORMAL).NumItems() : 0;
  return parentDistinguishedStates.NumItems() == parents;
}

int VYN_noisyAdder::ParentOutcomeCounts(std::vector<int>& counts) const {
  counts.clear();
  // With no network the list stays empty and success is returned, which callers read as a node
  // without parents.
  if (network == nullptr) return VYN_NO_ERROR;
  const VYN_intArray& parents = network->GetParents(handle, VYN_ARC_NORMAL);
  for (int i = 0; i < parents.NumItems(); ++i) {
    int m = OutcomeCountOf(parents.Subscript(i));
    // A parent reporting fewer than one outcome would have an empty block and shift every later
    // block, so the whole count list is refused.
    if (m < 1) return VYN_OUT_OF_RANGE;
    counts.push_back(m);
  }
  return VYN_NO_ERROR;
}

bool VYN_noisyAdder::ShapeFits(const VYN_Dmatrix& weights, const std::vector<int>& counts) const {
  int parents = static_cast<int>(counts.size());
  // The weights fit when they have two dimensions, one column per own outcome, one distinguished
  // outcome per parent, one weight per parent plus the leak, every distinguished outcome within
  // its parent's count, and rows = 1 + sum of counts. For example, counts {2,3} need 6 rows:
  // blocks at rows 0-1 and 2-4, with the leak at row 5.
  if (weights.GetNumberOfDimensions() != 2) return false;
  int n = weights.GetSizeOfDimension(1);
  if (n < 1 || n != GetNumberOfOutcomes()) return false;
  if (parentDistinguishedStates.NumItems() != parents) return false;
  if (parentWeights.NumItems() != parents + 1) return false;
  // Summed in long long so that a large sum of counts cannot overflow before the comparison.
  long long rows = 1;
  for (int p = 0; p < parents; ++p) {
    int d = parentDistinguishedStates.Subscript(p);
    if (d < 0 || d >= counts[static_cast<std::size_t>(p)]) return false;
    rows += counts[static_cast<std::size_t>(p)];
  }
  return rows == weights.GetSizeOfDimension(0);
}

int VYN_noisyAdder::StartOf(int position, int& start) const {
  // start is zeroed first, so a caller reading it after a failure sees 0.
  start = 0;
  if (network == nullptr) return VYN_OUT_OF_RANGE;
  const VYN_intArray& parents = network->GetParents(handle, VYN_ARC_NORMAL);
  if (position < 0 || position >= parents.NumItems()) return VYN_OUT_OF_RANGE;
  long long sum = 0;
  // The block start is the sum of the outcome counts of the parents before position: with counts
  // {2,3}, position 1 starts at row 2.
  for (int q = 0; q < position; ++q) {
    int m = OutcomeCountOf(parents.Subscript(q));
    if (m < 1) return VYN_OUT_OF_RANGE;
    sum += m;
  }
  // A start past the matrix's rows means the weights lag the parent list; this check also keeps
  // the narrowing cast below in range.
  if (sum > Rows()) return VYN_OUT_OF_RANGE;
  start = static_cast<int>(sum);
  return VYN_NO_ERROR;
}

bool VYN_noisyAdder::KnowBlockStarts() const {
  // The cache is read as current whenever it holds one entry per block plus one, without checking
  // the parent list, so whoever changes the blocks must drop or extend it.
  const int parents = parentDistinguishedStates.NumItems();
  if (blockStarts.size() == static_cast<std::size_t>(parents) + 1) return true;
  blockStarts.clear();
  if (network == nullptr) return false;
  // Only the first parents entries of the network list are walked, so a parent already in the list
  // but without a block yet, as in AddParent, is ignored.
  const VYN_intArray& list = network->GetParents(handle, VYN_ARC_NORMAL);
  if (list.NumItems() < parents) return false;
  // Prefix sums starting at 0: counts {2,3} give {0,2,5}, whose last entry is the index of the
  // leak row.
  std::vector<int> starts(1, 0);
  for (int p = 0; p < parents; ++p) {
    int m = OutcomeCountOf(list.Subscript(p));
    // Refuses a parent without outcomes and any sum that would pass INT_MAX; the cache is then
    // left empty.
    if (m < 1 || starts.back() > INT_MAX - m) return false;
    starts.push_back(starts.back() + m);
  }
  // Swapped in only when complete, so a failure leaves an empty cache rather than a partial one.
  blockStarts.swap(starts);
  return true;
}

bool VYN_noisyAdder::KnownBlock(int position, int& start, int& count) const {
  const int parents = parentDistinguishedStates.NumItems();
  // This is the fast path for one parent. It answers only when the network list, the weight
  // arrays, the column count and the cached starts all agree, and when the parent's current
  // outcome count equals its cached block size; a false result sends callers to the full checks.
  if (network == nullptr || position < 0 || position >= parents) return false;
  const VYN_intArray& list = network->GetParents(handle, VYN_ARC_NORMAL);
  if (list.NumItems() != parents || parentWeights.NumItems() != parents + 1) return false;
  if (Columns() < 1 || Columns() != GetNumberOfOutcomes() || !KnowBlockStarts()) return false;
  // The cached starts must end exactly at the leak row, which is the last row.
  if (Rows() != blockStarts.back() + 1) return false;
  start = blockStarts[static_cast<std::size_t>(position)];
  count = blockStarts[static_cast<std::size_t>(position) + 1] - start;
  return OutcomeCountOf(list.Subscript(position)) == count;
}

// Parents refused while rebuilding, and every parent of a definition without
// outcomes, have no block.
int VYN_noisyAdder::ParentBlockStart(ParentBlock& block) const {
  // A position past the blocks, or weights without columns, leaves found false and returns
  // success, so the caller changes nothing.
  if (block.position >= parentDistinguishedStates.NumItems() || Columns() < 1) {
    return VYN_NO_ERROR;
  }
  int res = StartOf(block.position, block.start);
  if (res != VYN_NO_ERROR) return res;
  block.found = true;
  return VYN_NO_ERROR;
}

int VYN_noisyAdder::Rows() const {
  // Rows and Columns give 0 for weights that are not two-dimensional, as after a clean-up, so size
  // checks on them fail instead of reading a missing dimension.
  return ciWeights.GetNumberOfDimensions() == 2 ? ciWeights.GetSizeOfDimension(0) : 0;
}

int VYN_noisyAdder::Columns() const {
  return ciWeights.GetNumberOfDimensions() == 2 ? ciWeights.GetSizeOfDimension(1) : 0;
}

void VYN_noisyAdder::SetFixedRow(VYN_Dmatrix& m, int row, int column) {
  // Storage is row-major, so entry (row, j) is at row*n + j; the row becomes certainty of column,
  // so with n=3 and column 1 it reads 0,1,0.
  int n = m.GetSizeOfDimension(1);
  VYN_doubleArray& data = m.GetItems();
  for (int j = 0; j < n; ++j) data.Subscript(row * n + j) = j == column ? 1.0 : 0.0;
}

void VYN_noisyAdder::FixParentRows() {
  std::vector<int> counts;
  // Does nothing unless the weights fit the current parents, so it never writes into rows that are
  // not the blocks it expects.
  if (ParentOutcomeCounts(counts) != VYN_NO_ERROR || !ShapeFits(ciWeights, counts)) return;
  int start = 0;
  for (std::size_t p = 0; p < counts.size(); ++p) {
    // Walks the blocks by a running start: with counts {2,3} and distinguished parent outcomes
    // {1,0}, rows 1 and 2 are set to certainty of the node's distinguished outcome.
    SetFixedRow(ciWeights, start + parentDistinguishedStates.Subscript(static_cast<int>(p)),
                distinguishedState);
    start += counts[p];
  }
}

// Builds a new matrix whose row i is a copy of ciWeights row source[i], or zeros when source[i] is
// negative; ciWeights itself is untouched, so callers assign the result only once it is complete.
// Each reshaping of the blocks is expressed as such a source list.
int VYN_noisyAdder::BuildRows(const std::vector<int>& source, VYN_Dmatrix& out) const {
  int n = Columns();
  int rows = Rows();
  // An empty source or weights without columns are refused, so a built result always has at least
  // one row.
  if (n < 1 || source.empty()) return VYN_OUT_OF_RANGE;
  int sizes[2] = {static_cast<int>(source.size()), n};
  int res = out.Setup(sizes, 2);
  if (res != VYN_NO_ERROR) return res;
  const VYN_doubleArray& from = ciWeights.GetItems();
  VYN_doubleArray& to = out.GetItems();
  for (std::size_t i = 0; i < source.size(); ++i) {
    int r = source[i];
    // A source row past the end stops the build with out partly filled; callers discard out in
    // that case.
    if (r >= rows) return VYN_OUT_OF_RANGE;
    int target = static_cast<int>(i) * n;
    for (int j = 0; j < n; ++j) to.Subscript(target + j) = r < 0 ? 0.0 : from.Subscript(r * n + j);
  }
  return VYN_NO_ERROR;
}

// CPT

int VYN_noisyAdder::Derive(const VYN_Dmatrix& weights, VYN_Dmatrix& cpt, bool average) const {
  // Checks the parent count, the weights' shape and, for averaging, every weight before the table
  // is allocated; the single-fault rule reads no weights.
  if (!ParentsInStep()) return VYN_OUT_OF_RANGE;
  std::vector<int> counts;
  int res = ParentOutcomeCounts(counts);
  if (res != VYN_NO_ERROR) return res;
  if (!ShapeFits(weights, counts)) return VYN_OUT_OF_RANGE;
  int parents = static_cast<int>(counts.size());
  if (average) {
    for (int i = 0; i <= parents; ++i) {
      if (!ValidWeight(parentWeights.Subscript(i))) return VYN_OUT_OF_RANGE;
    }
  }
  int n = weights.GetSizeOfDimension(1);
  // start[p] is the first row of parent p's block, the prefix sums of the counts: {2,3} gives
  // {0,2}.
  std::vector<int> start(counts.size(), 0);
  for (int p = 1; p < parents; ++p) {
    start[static_cast<std::size_t>(p)] =
        start[static_cast<std::size_t>(p - 1)] + counts[static_cast<std::size_t>(p - 1)];
  }

  // The table has one dimension per parent in parent order and the own outcomes last: counts {2,3}
  // with n=2 give a 2x3x2 table of 12 entries, six columns of two.
  std::vector<int> sizes(counts);
  sizes.push_back(n);
  VYN_Dmatrix out;
  res = out.Setup(sizes.data(), static_cast<int>(sizes.size()));
  if (res != VYN_NO_ERROR) return res;

  const VYN_doubleArray& w = weights.GetItems();
  VYN_doubleArray& c = out.GetItems();
  // The leak is the last weight row, and leak holds its flat offset.
  int leak = (weights.GetSizeOfDimension(0) - 1) * n;
  double leakWeight = parentWeights.Subscript(parents);
  std::vector<int> x(counts.size(), 0);  // the configuration, last parent fastest
  // Each column is one parent configuration; x tracks that configuration and is advanced at the
  // end of the loop body.
  int columns = out.GetSize() / n;
  for (int col = 0; col < columns; ++col) {
    int base = col * n;
    if (average) {
      // Averaging makes the column the weighted mean of the leak row and the rows of every parent
      // not at its distinguished outcome. Example: leak weight 1 with row (0.5,0.5) and one away
      // parent of weight 3 with row (0.9,0.1) give (1*0.5+3*0.9)/4 and (1*0.5+3*0.1)/4, that is
      // (0.8,0.2).
      double denominator = leakWeight;
      for (int j = 0; j < n; ++j) c.Subscript(base + j) = leakWeight * w.Subscript(leak + j);
      for (int p = 0; p < parents; ++p) {
        int xp = x[static_cast<std::size_t>(p)];
        // A parent at its distinguished outcome adds neither its row nor its weight.
        if (xp == parentDistinguishedStates.Subscript(p)) continue;
        double wp = parentWeights.Subscript(p);
        int row = (start[static_cast<std::size_t>(p)] + xp) * n;
        for (int j = 0; j < n; ++j) c.Subscript(base + j) += wp * w.Subscript(row + j);
        denominator += wp;
      }
      for (int j = 0; j < n; ++j) c.Subscript(base + j) /= denominator;
    } else {
      // Single fault copies the row of the one parent away from its distinguished outcome; with no
      // parent away, or two or more, the leak row is used. Example: with distinguished {1,2} and
      // configuration (1,0), only parent 1 is away, so row start[1]+0 = 2 is copied.
      int away = 0;
      int row = leak;
      for (int p = 0; p < parents; ++p) {
        int xp = x[static_cast<std::size_t>(p)];
        if (xp == parentDistinguishedStates.Subscript(p)) continue;
        ++away;
        row = (start[static_cast<std::size_t>(p)] + xp) * n;
      }
      if (away != 1) row = leak;
      for (int j = 0; j < n; ++j) c.Subscript(base + j) = w.Subscript(row + j);
    }
    // Odometer step with the last parent fastest: counts {2,3} run (0,0),(0,1),(0,2),(1,0) and so
    // on, matching the table's layout; after the last column x wraps to all zeros.
    for (int p = parents - 1; p >= 0; --p) {
      std::size_t k = static_cast<std::size_t>(p);
      if (++x[k] < counts[k]) break;
      x[k] = 0;
    }
  }
  // The table is built in a local and assigned to cpt only when complete; the result code of that
  // assignment is returned.
  return cpt = out;
}

int VYN_noisyAdder::CiToCpt(const VYN_Dmatrix& weights, VYN_Dmatrix& cpt) const {
  // Any value other than the two functions derives nothing.
  switch (function) {
    case VYN_NOISY_ADDER_AVERAGE:
      return CiToCptAverage(weights, cpt);
    case VYN_NOISY_ADDER_SINGLEFAULT:
      return CiToCptSingleFault(weights, cpt);
  }
  return VYN_OUT_OF_RANGE;
}

int VYN_noisyAdder::CiToCptAverage(const VYN_Dmatrix& weights, VYN_Dmatrix& cpt) const {
  return Derive(weights, cpt, true);
}

int VYN_noisyAdder::CiToCptSingleFault(const VYN_Dmatrix& weights, VYN_Dmatrix& cpt) const {
  return Derive(weights, cpt, false);
}

int VYN_noisyAdder::CiToCpt() {
  // A table past the engine's limits is refused by the callers, which say
  // so. The derived table is a cache of the weights: one built part way is
  // not current, and the definition says what it said.
  if (!DerivedCptFits()) return VYN_OUT_OF_MEMORY;
  // The current flag is set only when the derivation succeeds.
  return VYN_GuardedDefinition(*this, kBuildTable, VYN_KEEP_DEFINITION, VYN_KEEP_DEFINITION, [&] {
    const int res = CiToCpt(ciWeights, derivedCpt);
    if (res == VYN_NO_ERROR) ciFlags |= VYN_CI_CPT_CURRENT;
    return res;
  });
}

int VYN_noisyAdder::DerivedCptSizes(std::vector<int>& sizes) const {
  // Weights out of step with the parents (every parent dropped at once while
  // the arcs go one by one) derive no table: the parents are not walked.
  if (!ParentsInStep()) return VYN_OUT_OF_RANGE;
  // The sizes are the parents' outcome counts in parent order, the same counts Derive uses.
  return ParentOutcomeCounts(sizes);
}

int VYN_noisyAdder::CptToCi() {
  // Always refuses: the weights are never taken back from a table.
  return VYN_GuardedDefinition(*this, "fit the weights of", 0, 0, [&] {
    return Refuse(VYN_OUT_OF_RANGE, "cannot take its weights from a table: a noisy-adder has no fitting");
  });
}

VYN_Dmatrix* VYN_noisyAdder::GetCpt() {
  // Derives only when the current flag is clear; the derivation's result code is not passed on,
  // and the address of the stored table is returned either way.
  if ((ciFlags & VYN_CI_CPT_CURRENT) == 0) CiToCpt();
  return &derivedCpt;
}

// Parameters

int VYN_noisyAdder::RefuseFunction(int f) const {
  return Refuse(VYN_OUT_OF_RANGE,
                "cannot take the function " + std::to_string(f) + ": it is the average or the single fault");
}

int VYN_noisyAdder::RefuseWeight(int index, double weight) const {
  return Refuse(VYN_OUT_OF_RANGE, "cannot take the weight " + VYN_MessageNumber(weight) + " at position " +
                                      std::to_string(index) + ": a weight is finite and above 0");
}

int VYN_noisyAdder::RefuseParentOutcome(int position, int outcome, int count) const {
  return Refuse(VYN_OUT_OF_RANGE, "cannot distinguish outcome " + std::to_string(outcome) +
                                      " of its parent at position " + std::to_string(position) + ": it has " +
                                      std::to_string(count) + " outcomes");
}

int VYN_noisyAdder::SetFunction(Function f) {
  // Only the two functions are accepted; a change marks the table out of date and reports through
  // ParametersSet.
  if (f != VYN_NOISY_ADDER_AVERAGE && f != VYN_NOISY_ADDER_SINGLEFAULT) return RefuseFunction(f);
  function = f;
  return ParametersSet(MarkCptOutOfDate());
}

int VYN_noisyAdder::SetDistinguishedState(int outcome) {
  return ChangeKeptAside("set the distinguished outcome of", [&] { return TakeDistinguishedState(outcome); });
}

int VYN_noisyAdder::TakeDistinguishedState(int outcome) {
  // The outcome must be an own outcome and have a weight column; choosing the same outcome again
  // changes nothing and reports nothing.
  if (outcome < 0 || outcome >= GetNumberOfOutcomes()) return RefusePosition(outcome, GetNumberOfOutcomes());
  if (outcome >= Columns()) return RefuseWeightsOutOfStep();
  if (outcome == distinguishedState) return VYN_NO_ERROR;
  distinguishedState = outcome;
  // Every parent's distinguished row is rewritten to certainty of the new outcome, so the fixed
  // rows keep pointing at the distinguished column.
  FixParentRows();
  return ParametersSet(MarkCptOutOfDate());
}

int VYN_noisyAdder::SetParentDistinguishedState(int position, int outcome) {
  return VYN_AnswerOutOfMemory(network, "set a distinguished outcome of", handle, [&] {
    int start = 0;
    int count = 0;
    // This is the fast path through the cached block starts, so checking one parent costs constant
    // time instead of a walk over all parents.
    if (KnownBlock(position, start, count)) {
      if (outcome < 0 || outcome >= count) return RefuseParentOutcome(position, outcome, count);
      if (outcome == parentDistinguishedStates.Subscript(position)) return VYN_NO_ERROR;
      // The new distinguished row becomes fixed; the row of the previous distinguished outcome
      // keeps the values it had, the fixed pattern included.
      SetFixedRow(ciWeights, start + outcome, distinguishedState);
      parentDistinguishedStates.Subscript(position) = outcome;
      return ParametersSet(MarkCptOutOfDate());
    }
    // Weights out of step with the parents, or a bad position: the full checks.
    std::vector<int> counts;
    int res = ParentOutcomeCounts(counts);
    if (res != VYN_NO_ERROR) return res;
    if (!ShapeFits(ciWeights, counts)) return RefuseWeightsOutOfStep();
    if (position < 0 || position >= static_cast<int>(counts.size())) {
      return RefuseParentPosition(position, static_cast<int>(counts.size()));
    }
    if (outcome < 0 || outcome >= counts[static_cast<std::size_t>(position)]) {
      return RefuseParentOutcome(position, outcome, counts[static_cast<std::size_t>(position)]);
    }
    if (outcome == parentDistinguishedStates.Subscript(position)) return VYN_NO_ERROR;
    // StartOf walks the parents before this one to find the block's first row.
    res = StartOf(position, start);
    if (res != VYN_NO_ERROR) return res;
    SetFixedRow(ciWeights, start + outcome, distinguishedState);
    parentDistinguishedStates.Subscript(position) = outcome;
    return ParametersSet(MarkCptOutOfDate());
  });
}

int VYN_noisyAdder::SetParentWeight(int index, double weight) {
  // Valid indexes run from 0 to the parent count, the last being the leak: with two parents, index
  // 2 is the leak weight.
  if (index < 0 || index >= parentWeights.NumItems()) {
    return Refuse(VYN_OUT_OF_RANGE, "has no weight at position " + std::to_string(index) + ": it has " +
                                        std::to_string(parentWeights.NumItems()) +
                                        ", one per parent and one for the leak");
  }
  if (!ValidWeight(weight)) return RefuseWeight(index, weight);
  parentWeights.Subscript(index) = weight;
  return ParametersSet(MarkCptOutOfDate());
}

int VYN_noisyAdder::SetParentWeights(const VYN_doubleArray& weights) {
  int count = parentWeights.NumItems();
  if (count < 1 || weights.Length() != count) {
    return RefuseCount("weights, one per parent and one for the leak", count, weights.Length());
  }
  // Every weight is checked before any is written, so a refusal leaves all of them as they were.
  for (int i = 0; i < count; ++i) {
    if (!ValidWeight(weights.Subscript(i))) return RefuseWeight(i, weights.Subscript(i));
  }
  for (int i = 0; i < count; ++i) parentWeights.Subscript(i) = weights.Subscript(i);
  return ParametersSet(MarkCptOutOfDate());
}

int VYN_noisyAdder::GetParentStartingPosition(int position) const {
  int start = 0;
  int res = StartOf(position, start);
  // Returns StartOf's error code in place of a start when it fails.
  return res != VYN_NO_ERROR ? res : start;
}

int VYN_noisyAdder::SetInitialParameters(int position) {
  // Rewrites one parent's distinguished row to the fixed pattern; that row must lie before the
  // leak row, and the distinguished outcome must have a column.
  if (position < 0 || position >= parentDistinguishedStates.NumItems()) {
    return RefuseParentPosition(position, parentDistinguishedStates.NumItems());
  }
  int start = 0;
  int res = StartOf(position, start);
  if (res != VYN_NO_ERROR) return RefuseWeightsOutOfStep();
  int row = start + parentDistinguishedStates.Subscript(position);
  if (row >= Rows() - 1 || distinguishedState >= Columns()) return RefuseWeightsOutOfStep();
  SetFixedRow(ciWeights, row, distinguishedState);
  return ParametersSet(MarkCptOutOfDate());
}

bool VYN_noisyAdder::CiIndexConstrained(const VYN_Dmatrix&, int index) const {
  // index is a flat position in the row-major weights, and row = index / n. Example: n=2, counts
  // {2,3} and distinguished {1,2} fix rows 1 and 4, so index 9 (row 4) is constrained and index 6
  // (row 3) is not.
  int n = GetNumberOfOutcomes();
  if (n < 1 || index < 0) return false;
  int row = index / n;
  std::vector<int> counts;
  if (ParentOutcomeCounts(counts) != VYN_NO_ERROR) return false;
  int parents = static_cast<int>(counts.size());
  // Only parents that already have a distinguished outcome are checked, so a parent in the list
  // without a block yet constrains nothing.
  if (parentDistinguishedStates.NumItems() < parents) parents = parentDistinguishedStates.NumItems();
  int start = 0;
  for (int p = 0; p < parents; ++p) {
    if (row == start + parentDistinguishedStates.Subscript(p)) return true;
    start += counts[static_cast<std::size_t>(p)];
  }
  return false;
}

// The rows that CiIndexConstrained names, worked out once for the matrix.
void VYN_noisyAdder::FixedRows(int rows, int, std::vector<int>& fixed) const {
  // fixed[r] is -1 for a free row, or the column that row is certain of; all rows start free, and
  // with the example given for CiIndexConstrained rows 1 and 4 are marked.
  fixed.assign(static_cast<std::size_t>(rows > 0 ? rows : 0), -1);
  std::vector<int> counts;
  if (ParentOutcomeCounts(counts) != VYN_NO_ERROR) return;
  int parents = static_cast<int>(counts.size());
  if (parentDistinguishedStates.NumItems() < parents) parents = parentDistinguishedStates.NumItems();
  long long start = 0;
  for (int p = 0; p < parents; ++p) {
    long long row = start + parentDistinguishedStates.Subscript(p);
    // Rows outside the matrix are skipped, so a parent list that runs ahead of the weights cannot
    // write past fixed.
    if (row >= 0 && row < rows) fixed[static_cast<std::size_t>(row)] = distinguishedState;
    start += counts[static_cast<std::size_t>(p)];
  }
}

int VYN_noisyAdder::SetDefinition(const VYN_doubleArray& numbers) {
  // Weights that have not been set up take nothing; the count must equal the full size of the
  // weights, rows times columns.
  if (ciWeights.GetSize() == 0) return RefuseWeightsOutOfStep();
  if (numbers.Length() != ciWeights.GetSize()) return RefuseCount("weights", ciWeights.GetSize(), numbers.Length());
  // The numbers are taken as given; the fixed parent rows are not re-imposed here.
  int res = ciWeights.GetItems().SetElements(numbers);
  if (res != VYN_NO_ERROR) return res;
  res = MarkCptOutOfDate();
  CheckReadiness(0);
  return ParametersSet(res);
}

int VYN_noisyAdder::SetDefinition(const VYN_Dmatrix& weights) {
  if (ciWeights.GetSize() == 0) return RefuseWeightsOutOfStep();
  // The matrix must be compatible with the current weights, as CompatibleWith decides, and then it
  // replaces them whole.
  if (!weights.CompatibleWith(ciWeights)) return RefuseShape();
  int res = ciWeights = weights;
  if (res != VYN_NO_ERROR) return res;
  res = MarkCptOutOfDate();
  CheckReadiness(0);
  return ParametersSet(res);
}

int VYN_noisyAdder::DoCopyParameters(VYN_nodeDefinition& target) const {
  VYN_noisyAdder* other = dynamic_cast<VYN_noisyAdder*>(&target);
  // Copies nothing to a definition of another kind or to itself.
  if (other == nullptr || other == this) return VYN_NO_ERROR;
  int res = VYN_ciDefinition::DoCopyParameters(target);
  // The function and the distinguished outcome are copied even when the base copy failed; the two
  // parent arrays are copied only after success, and each failure stops the chain.
  other->function = function;
  other->distinguishedState = distinguishedState;
  if (res == VYN_NO_ERROR) res = other->parentDistinguishedStates = parentDistinguishedStates;
  if (res == VYN_NO_ERROR) res = other->parentWeights = parentWeights;
  other->ParentsChanged();
  return res;
}

// Parents

// Costs the new block's rows, not the table's: the weights grow in place
// with room to spare, only the new rows are normalised (the rest were at an
// earlier parent), and an appended parent's block start is known without
// walking the parents, so n parents added one by one cost time linear in n.
int VYN_noisyAdder::AddParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (network == nullptr || network->GetNode(parent) == nullptr) return VYN_OUT_OF_RANGE;
  if (!IsParentKind(TypeOf(parent))) return VYN_OUT_OF_RANGE;
  const int parents = parentDistinguishedStates.NumItems();
  // position is where the parent goes among the blocks; a negative value is an error code and is
  // passed on.
  int position = ParentPositionFrom(parent, parents);
  if (position < 0) return position;
  // A parent without outcomes would have no block, and every later block
  // would be read at the wrong rows.
  int m = OutcomeCountOf(parent);
  if (m < 1) return VYN_OUT_OF_RANGE;
  if (Columns() < 1) return VYN_NO_ERROR;  // no outcomes: the next rebuild adds the parent
  // Only parents before this one may have blocks already.
  if (position > parents) return VYN_OUT_OF_RANGE;
  // The appended fast path needs the parent to go at the end and the cached starts to end at the
  // leak row; the new block then starts at the leak row's index and pushes the leak down.
  const int rows = Rows();
  int start = 0;
  const bool appended = position == parents && KnowBlockStarts() && blockStarts.back() == rows - 1;
  if (appended) {
    start = rows - 1;
  } else {
    // Otherwise the start is summed from the parents before this one, and it must not pass the
    // leak row.
    int res = StartOf(position, start);
    if (res != VYN_NO_ERROR) return res;
    if (start > rows - 1) return VYN_OUT_OF_RANGE;
  }

  // Kept synchronized, the CPT is computed at the end and may fail: the
  // network then undoes the arc, and the definition must be as it was.
  const bool wasNormalised = weightsNormalised;
  VYN_Dmatrix saved;
  int res = VYN_NO_ERROR;
  // The weights are saved only when the table is kept synchronized, since only that case can fail
  // after the rows change.
  if ((ciFlags & VYN_CI_KEEP_SYNCHRONIZED) != 0 && (res = saved = ciWeights) != VYN_NO_ERROR) return res;
  // Room for the block first: nothing after the rows' change runs out of
  // memory, so the network can undo a refused arc by RemoveParent.
  if (appended) VYN_RoomForOneMore(blockStarts);
  // The new parent's distinguished outcome is its last: with m=3 it is 2, so row start+2 is the
  // row fixed below.
  if ((res = parentDistinguishedStates.Insert(position, m - 1)) != VYN_NO_ERROR) return res;
  if ((res = parentWeights.Insert(position, 1.0)) != VYN_NO_ERROR ||
      (res = OpenWeightRows(start, m)) != VYN_NO_ERROR) {
    // Undoes whichever inserts succeeded: the weight array holds parents+2 entries only if its
    // insert went through.
    if (parentWeights.NumItems() == parents + 2) parentWeights.Delete(position);
    parentDistinguishedStates.Delete(position);
    return res;
  }
  // The new rows start as zeros, which normalising makes uniform; the
  // distinguished one is fixed.
  SetFixedRow(ciWeights, start + m - 1, distinguishedState);
  NormaliseNewRows(start, m);
  // An appended block extends the cache by one start; an insert anywhere else shifts the later
  // starts, so a parent change is signalled instead.
  if (appended) {
    blockStarts.push_back(start + m);
  } else {
    ParentsChanged();
  }
  res = MarkCptOutOfDate();  // fails only for a CPT kept current, with saved taken
  if (res != VYN_NO_ERROR) {
    // Restores the saved weights and the normalised flag and removes the two inserted entries,
    // leaving the definition as before the call.
    ciWeights = saved;
    weightsNormalised = wasNormalised;
    parentDistinguishedStates.Delete(position);
    parentWeights.Delete(position);
    ParentsChanged();
    return res;
  }
  weightsNormalised = true;  // the new rows were all that changed
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_noisyAdder::RemoveParent(int parent) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  // Found by its place whatever its kind now (a parent whose type changed
  // loses its arc with its block); a parent without a block (refused while
  // rebuilding) leaves the weights alone.
  ParentBlock block;
  // ParentPosition gives the place in the parent list; a negative value is an error code.
  block.position = ParentPosition(parent);
  if (block.position < 0) return block.position;
  int res = ParentBlockStart(block);
  if (res != VYN_NO_ERROR) return res;
  // Without a block the weights stay as they are; readiness is still rechecked.
  if (!block.found) {
    CheckReadiness(0);
    return VYN_NO_ERROR;
  }
  int position = block.position;
  int start = block.start;
  int rows = Rows();
  // The block holds the rows the other blocks and the leak leave: a parent
  // whose type changed may have another number of outcomes, or none, by now.
  const VYN_intArray& parents = network->GetParents(handle, VYN_ARC_NORMAL);
  // The block's size is taken from the rows rather than from the parent's current count, as rows -
  // 1 - others. Example: with 6 rows, removing position 1 while parent 0 has 2 outcomes gives
  // 6-1-2 = 3 rows, held from row 2.
  long long others = 0;
  for (int q = 0; q < parentDistinguishedStates.NumItems() && q < parents.NumItems(); ++q) {
    if (q == position) continue;
    const int count = OutcomeCountOf(parents.Subscript(q));
    if (count < 1) return VYN_OUT_OF_RANGE;
    others += count;
  }
  const long long held = static_cast<long long>(rows) - 1 - others;
  // A block of no rows, or one that would run into the leak row, is refused.
  if (held < 1 || start + held > rows - 1) return VYN_OUT_OF_RANGE;
  const int m = static_cast<int>(held);

  std::vector<int> source;
  // Keeps every row outside the block, the leak included.
  for (int r = 0; r < rows; ++r) {
    if (r < start || r >= start + m) source.push_back(r);
  }
  VYN_Dmatrix weights;
  res = BuildRows(source, weights);
  if (res != VYN_NO_ERROR) return res;
  // The weights are replaced before the arrays shrink; a failed assignment returns before the
  // arrays change.
  if ((res = ciWeights = weights) != VYN_NO_ERROR) return res;
  int kept = parentDistinguishedStates.Subscript(position);
  int parentsBefore = parentDistinguishedStates.NumItems();
  parentDistinguishedStates.Delete(position);
  parentWeights.Delete(position);
  ParentsChanged();
  // The current flag is cleared even when the synchronized table is edited below.
  ciFlags &= ~VYN_CI_CPT_CURRENT;
  // Without the parent the CPT is its slice at the parent's distinguished
  // outcome, where the parent contributes nothing.
  if ((ciFlags & VYN_CI_KEEP_SYNCHRONIZED) != 0 &&
      derivedCpt.GetNumberOfDimensions() == parentsBefore + 1) {
    // Edited only when the table still has one dimension per former parent plus the own outcomes;
    // RemoveDimension's result is what gets returned.
    res = derivedCpt.RemoveDimension(position, kept);
  }
  CheckReadiness(0);
  return res;
}

// RemoveParent of each listed parent from the first finds it first in the
// list: a parent of the parent kinds drops the first block while there is
// one that its outcomes fit (the leak row stays), with its distinguished
// outcome and weight, and a CPT kept current keeps its slice at that
// outcome; any other parent changes nothing.
int VYN_noisyAdder::RemoveAllParents() {
  if (!IsReady() || network == nullptr) return VYN_NO_ERROR;  // each would change nothing
  const VYN_intArray& parents = network->GetParents(handle, VYN_ARC_NORMAL);
  const int rows = Rows();
  const int blocks = parentDistinguishedStates.NumItems();
  int gone = 0;
  std::vector<int> kept;  // the distinguished outcomes of the blocks dropped, in turn
  for (int i = 0; i < parents.NumItems(); ++i) {
    const int parent = parents.Subscript(i);
    const int type = TypeOf(parent);
    // Tables and kinds other than the parent kinds are skipped, and so is every parent once the
    // blocks run out or when there are no columns.
    if (type == VYN_TABLE || !IsParentKind(type)) continue;
    if (static_cast<int>(kept.size()) >= blocks || Columns() < 1) continue;
    const int m = OutcomeCountOf(parent);
    // A parent is taken only if its count fits the rows still left before the leak: with counts
    // {2,3} and 6 rows, 2 fits (2 <= 5) and then 3 fits (3 <= 6-2-1).
    if (m < 1 || m > rows - gone - 1) continue;
    // Blocks are dropped from the first: the j-th parent taken drops block j, whose distinguished
    // outcome is kept for slicing the table.
    kept.push_back(parentDistinguishedStates.Subscript(static_cast<int>(kept.size())));
    gone += m;
  }
  const int drops = static_cast<int>(kept.size());
  if (drops == 0) return VYN_NO_ERROR;
  std::vector<int> source;
  // The rows kept are the later blocks and the leak, copied from row gone on; in the example only
  // row 5, the leak, is left.
  for (int r = gone; r < rows; ++r) source.push_back(r);
  VYN_Dmatrix weights;
  VYN_intArray states;
  VYN_doubleArray parentWeightsLeft;
  int res = BuildRows(source, weights);
  // The new arrays keep the entries after the dropped ones, so the leak weight stays last.
  for (int p = drops; p < blocks && res == VYN_NO_ERROR; ++p) res = states.Add(parentDistinguishedStates.Subscript(p));
  for (int p = drops; p < parentWeights.NumItems() && res == VYN_NO_ERROR; ++p) {
    res = parentWeightsLeft.Add(parentWeights.Subscript(p));
  }
  // All new contents are built before ciWeights changes, so any failure leaves the definition as
  // it was.
  if (res == VYN_NO_ERROR) res = ciWeights = weights;
  if (res != VYN_NO_ERROR) return res;  // nothing changed
  parentDistinguishedStates.Swap(states);
  parentWeights.Swap(parentWeightsLeft);
  ParentsChanged();
  ciFlags &= ~VYN_CI_CPT_CURRENT;
  if ((ciFlags & VYN_CI_KEEP_SYNCHRONIZED) != 0) {
    for (int j = 0; j < drops; ++j) {
      // Each drop removes the table's first dimension at the kept outcome, but only while the
      // table's dimension count matches the blocks left plus one.
      if (derivedCpt.GetNumberOfDimensions() == blocks - j + 1) {
        derivedCpt.RemoveDimension(0, kept[static_cast<std::size_t>(j)]);
      }
    }
  }
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_noisyAdder::DaddyGetsBigger(int parent, int outcome) {
  ParentBlock block;
  int res = FindParentBlock(parent, false, block);
  // A parent without a block changes nothing.
  if (res != VYN_NO_ERROR || !block.found) return res;
  int position = block.position;
  int start = block.start;
  // old is the count before the new outcome was added.
  int old = OutcomeCountOf(parent) - 1;  // the parent reports its new count
  int rows = Rows();
  // outcome may equal old, which appends the new row at the block's end; the old block must end
  // before the leak row.
  if (old < 1 || outcome < 0 || outcome > old || start + old > rows - 1) return VYN_OUT_OF_RANGE;

  std::vector<int> source;
  // A zero row is inserted at start+outcome, ahead of the row there. Example: start 2, old 3 and
  // outcome 1 give source {0,1,2,-1,3,4,5}, so the new row is at index 3.
  for (int r = 0; r < rows; ++r) {
    if (r == start + outcome) source.push_back(-1);
    source.push_back(r);
  }
  VYN_Dmatrix weights;
  res = BuildRows(source, weights);
  if (res != VYN_NO_ERROR) return res;
  // The new row takes the fixed pattern instead of staying zero.
  SetFixedRow(weights, start + outcome, distinguishedState);
  if ((res = ciWeights = weights) != VYN_NO_ERROR) return res;
  int& d = parentDistinguishedStates.Subscript(position);
  // The distinguished outcome moves up by one when the new outcome is inserted at or before it.
  if (d >= outcome) ++d;
  ParentsChanged();
  res = MarkCptOutOfDate();
  CheckReadiness(0);
  return res;
}

int VYN_noisyAdder::DaddyGetsSmaller(int parent, int outcome) {
  ParentBlock block;
  int res = FindParentBlock(parent, false, block);
  if (res != VYN_NO_ERROR || !block.found) return res;
  int position = block.position;
  int start = block.start;
  int now = OutcomeCountOf(parent);  // the parent reports its new count
  int rows = Rows();
  // now counts the outcomes after the removal, so outcome runs from 0 to now, and the old block of
  // now+1 rows must end before the leak row.
  if (now < 1 || outcome < 0 || outcome > now || start + now + 1 > rows - 1) {
    return VYN_OUT_OF_RANGE;
  }

  std::vector<int> source;
  for (int r = 0; r < rows; ++r) {
    // Drops the removed outcome's row; the rows after it move up by one.
    if (r != start + outcome) source.push_back(r);
  }
  VYN_Dmatrix weights;
  res = BuildRows(source, weights);
  if (res != VYN_NO_ERROR) return res;
  int d = parentDistinguishedStates.Subscript(position);
  // A distinguished outcome after the removed one moves down; if the removed outcome was
  // distinguished, outcome 0 takes its place and its row, now at start, is fixed.
  if (outcome < d) {
    --d;
  } else if (outcome == d) {
    d = 0;
    SetFixedRow(weights, start, distinguishedState);
  }
  // The distinguished outcome is stored only after the new weights are in place.
  if ((res = ciWeights = weights) != VYN_NO_ERROR) return res;
  parentDistinguishedStates.Subscript(position) = d;
  ParentsChanged();
  res = MarkCptOutOfDate();
  CheckReadiness(0);
  return res;
}

int VYN_noisyAdder::DaddyChangedOrderOfOutcomes(int parent, const VYN_intArray& order) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  int position = ParentPosition(parent);
  if (position < 0) return position;
  // A parent without a block, or weights without columns, change nothing.
  if (position >= parentDistinguishedStates.NumItems() || Columns() < 1) return VYN_NO_ERROR;
  int start = 0;
  int res = StartOf(position, start);
  if (res != VYN_NO_ERROR) return res;
  int m = OutcomeCountOf(parent);
  std::vector<int> perm;
  // order must be a permutation of the parent's current outcomes, and the block must end before
  // the leak row.
  if (m < 1 || !ReadPermutation(order, m, perm) || start + m > Rows() - 1) return VYN_OUT_OF_RANGE;

  std::vector<int> source;
  for (int r = 0; r < Rows(); ++r) {
    bool inBlock = r >= start && r < start + m;
    // New row start+i takes old row start+perm[i], and the other rows stay: perm {2,0,1} fills the
    // block from old rows start+2, start and start+1.
    source.push_back(inBlock ? start + perm[static_cast<std::size_t>(r - start)] : r);
  }
  VYN_Dmatrix weights;
  res = BuildRows(source, weights);
  if (res != VYN_NO_ERROR) return res;
  if ((res = ciWeights = weights) != VYN_NO_ERROR) return res;
  int& d = parentDistinguishedStates.Subscript(position);
  // The distinguished outcome d now stands where perm holds d: with perm {2,0,1}, d=0 becomes 1.
  d = IndexIn(perm, d);
  ParentsChanged();
  res = MarkCptOutOfDate();
  CheckReadiness(0);
  return res;
}

int VYN_noisyAdder::OrderOfParentsGetsChanged(const VYN_intArray& order) {
  int parents = parentDistinguishedStates.NumItems();
  std::vector<int> perm;
  // The permutation is checked even when there is nothing to move.
  if (!ReadPermutation(order, parents, perm)) return VYN_OUT_OF_RANGE;
  if (parents == 0 || Columns() < 1) return VYN_NO_ERROR;
  if (network == nullptr) return VYN_OUT_OF_RANGE;
  // The list is already in the new order: old parent q stands at the new
  // position i with perm[i] == q.
  const VYN_intArray& list = network->GetParents(handle, VYN_ARC_NORMAL);
  if (list.NumItems() != parents) return VYN_OUT_OF_RANGE;
  std::vector<int> oldCount(static_cast<std::size_t>(parents), 0);
  for (int i = 0; i < parents; ++i) {
    int m = OutcomeCountOf(list.Subscript(i));
    if (m < 1) return VYN_OUT_OF_RANGE;
    // oldCount is indexed by old position: the parent now at position i was at old position
    // perm[i].
    oldCount[static_cast<std::size_t>(perm[static_cast<std::size_t>(i)])] = m;
  }
  std::vector<int> oldStart(static_cast<std::size_t>(parents), 0);
  long long total = 0;
  for (int q = 0; q < parents; ++q) {
    oldStart[static_cast<std::size_t>(q)] = static_cast<int>(total);
    total += oldCount[static_cast<std::size_t>(q)];
  }
  // The old blocks plus the leak must cover every row exactly.
  if (total + 1 != Rows()) return VYN_OUT_OF_RANGE;

  std::vector<int> source;
  // The new blocks are laid out in the new order, each copied whole from its old place, then the
  // leak. Example: old counts {2,3} with perm {1,0} give source {2,3,4,0,1,5}.
  for (int i = 0; i < parents; ++i) {
    std::size_t q = static_cast<std::size_t>(perm[static_cast<std::size_t>(i)]);
    for (int k = 0; k < oldCount[q]; ++k) source.push_back(oldStart[q] + k);
  }
  source.push_back(Rows() - 1);
  VYN_Dmatrix weights;
  int res = BuildRows(source, weights);
  if (res != VYN_NO_ERROR) return res;
  VYN_intArray states(parentDistinguishedStates);
  VYN_doubleArray parentW(parentWeights);
  // New position i takes old entry perm[i] for both distinguished outcomes and weights; the leak
  // weight at the end is carried over by the copy.
  for (int i = 0; i < parents; ++i) {
    int q = perm[static_cast<std::size_t>(i)];
    states.Subscript(i) = parentDistinguishedStates.Subscript(q);
    parentW.Subscript(i) = parentWeights.Subscript(q);
  }
  if ((res = ciWeights = weights) != VYN_NO_ERROR) return res;
  parentDistinguishedStates.Swap(states);
  parentWeights.Swap(parentW);
  ParentsChanged();

  // The CPT's dimensions follow the parent order: a current CPT is reordered
  // with the parents, the own outcomes staying last.
  if ((ciFlags & VYN_CI_CPT_CURRENT) != 0) {
    // The new dimension order is the parents' new order followed by the own outcomes, for example
    // {1,0,2}.
    std::vector<int> dims(perm);
    dims.push_back(parents);
    VYN_intArray dimOrder;
    // A table that cannot be reordered is marked out of date instead, and that result is returned.
    if (derivedCpt.GetNumberOfDimensions() != parents + 1 || ToItems(dims, dimOrder) != 0 ||
        derivedCpt.ChangeOrderOfDimensions(dimOrder) != VYN_NO_ERROR) {
      return MarkCptOutOfDate();
    }
  }
  return VYN_NO_ERROR;
}

// Rebuild and conversion

int VYN_noisyAdder::ReCreateFromNetworkStructure() {
  return RebuildGuarded([&] { return TakeStructure(); });
}

int VYN_noisyAdder::TakeStructure() {
  // A rebuild resets the function to average and the node's distinguished outcome to 1.
  function = VYN_NOISY_ADDER_AVERAGE;
  // A node without outcomes gets three; otherwise it is filled up to at least two, so outcome 1
  // always exists.
  int wanted = outcomeIds.NumItems() == 0 ? 3 : 2;
  while (outcomeIds.NumItems() < wanted) {
    int res = outcomeIds.CreateAndAddValidId("State", outcomeIds.NumItems());
    if (res != VYN_NO_ERROR) return res;
  }
  derivedCpt.CleanUp();
  ciWeights.CleanUp();
  parentDistinguishedStates.CleanUp();
  parentWeights.CleanUp();
  ParentsChanged();
  distinguishedState = 1;
  ciFlags &= ~VYN_CI_CPT_CURRENT;
  // The leak weight 1 and a single leak row come first, with the leak row fixed at outcome 1.
  int res = parentWeights.Add(1.0);
  if (res != VYN_NO_ERROR) return res;
  int sizes[2] = {1, outcomeIds.NumItems()};
  res = ciWeights.Setup(sizes, 2);
  if (res != VYN_NO_ERROR) return res;
  SetFixedRow(ciWeights, 0, distinguishedState);
  weightsNormalised = true;  // the leak, a fixed row
  CheckReadiness(0);

  if (network != nullptr) {
    // A copy: the arc of a refused parent is removed on the way.
    VYN_intArray parents;
    // Copied because RemoveRefusedParent removes arcs from the network's list while this loop
    // walks it.
    res = parents = network->GetParents(handle, VYN_ARC_NORMAL);
    if (res != VYN_NO_ERROR) return res;
    for (int i = 0; i < parents.NumItems(); ++i) {
      int parent = parents.Subscript(i);
      // Each parent goes through AddParent, so its block gets its last outcome as distinguished
      // and a weight of 1; out of memory stops the rebuild, and any other refusal removes that
      // parent's arc before going on.
      res = AddParent(parent);
      if (res == VYN_NO_ERROR) continue;
      if (res == VYN_OUT_OF_MEMORY) return res;
      RemoveRefusedParent(parent, res);
    }
  }
  // A synchronized table is derived at once; otherwise derivation waits for GetCpt.
  return (ciFlags & VYN_CI_KEEP_SYNCHRONIZED) != 0 ? CiToCpt() : VYN_NO_ERROR;
}

int VYN_noisyAdder::operator=(VYN_nodeDefinition& source) { return AssignAside(source); }

int VYN_noisyAdder::SwapContents(VYN_nodeDefinition& other) {
  // SwapBase decides whether other is of this kind, and the cast relies on it; blockStarts is
  // swapped with the blocks, so each cache stays with the blocks it describes.
  if (!SwapBase(other)) return VYN_WRONG_NODE_TYPE;
  auto& o = static_cast<VYN_noisyAdder&>(other);
  SwapCiMembers(o);
  std::swap(distinguishedState, o.distinguishedState);
  parentDistinguishedStates.Swap(o.parentDistinguishedStates);
  parentWeights.Swap(o.parentWeights);
  std::swap(function, o.function);
  blockStarts.swap(o.blockStarts);
  return VYN_NO_ERROR;
}

int VYN_noisyAdder::TakeAll(const VYN_noisyAdder& source) {
  // Stops at the first failed copy; the flags and scalar members are set only after all arrays are
  // copied.
  int res = outcomeIds = source.outcomeIds;
  if (res == VYN_NO_ERROR) res = ciWeights = source.ciWeights;
  if (res == VYN_NO_ERROR) res = derivedCpt = source.derivedCpt;
  if (res == VYN_NO_ERROR) res = parentDistinguishedStates = source.parentDistinguishedStates;
  if (res == VYN_NO_ERROR) res = parentWeights = source.parentWeights;
  if (res != VYN_NO_ERROR) return res;
  ciFlags = source.ciFlags;
  distinguishedState = source.distinguishedState;
  function = source.function;
  ParentsChanged();
  return VYN_NO_ERROR;
}

int VYN_noisyAdder::Clone(VYN_nodeDefinition& source) {
  return CloneGuarded([&] { return TakeOver(source); });
}

int VYN_noisyAdder::TakeOver(VYN_nodeDefinition& source) {
  // source must be ready, and taking over itself does nothing.
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&source == this) return VYN_NO_ERROR;
  int type = source.GetType();
  // Clears this definition deeply, then the base clone takes the common parts before the
  // kind-specific rebuild below.
  CleanUp(1);
  VYN_nodeDefinition::Clone(source);

  int res = VYN_NO_ERROR;
  switch (type) {
    // These kinds leave the definition as the base clone left it.
    case VYN_NO_DEFINITION:
    case VYN_EQUATION:
    case VYN_EQUATION_SCC:
      break;
    case VYN_TABLE:
    case VYN_MAU:
      // Utilities are no probabilities: only the two outcomes, and the CPT
      // follows the rebuilt weights.
      res = outcomeIds.Add("State0");
      if (res == VYN_NO_ERROR) res = outcomeIds.Add("State1");
      if (res == VYN_NO_ERROR) res = TakeStructure();
      break;
    case VYN_LIST:
      // A list definition's outcome names are taken and its parent arcs dropped before the
      // rebuild.
      res = TakeOutcomeIds(source.GetOutcomesNames());
      if (res == VYN_NO_ERROR) res = DropParentArcs();
      if (res == VYN_NO_ERROR) res = TakeStructure();
      break;
    case VYN_CPT:
    case VYN_TRUTHTABLE:
    case VYN_NOISY_MAX:
    case VYN_CAST:
    case VYN_DEMORGAN:
      // For these kinds only the outcome names carry over, and the weights are rebuilt from the
      // network's structure.
      res = TakeOutcomeIds(source.GetOutcomesNames());
      if (res == VYN_NO_ERROR) res = TakeStructure();
      break;
    case VYN_NOISY_ADDER: {
      res = TakeOutcomeIds(source.GetOutcomesNames());
      if (res == VYN_NO_ERROR) res = TakeStructure();
      VYN_noisyAdder* other = dynamic_cast<VYN_noisyAdder*>(&source);
      // The parameters go together, and only when they fit the rebuilt shape.
      if (res == VYN_NO_ERROR && other != nullptr &&
          other->ciWeights.GetSize() == ciWeights.GetSize() &&
          other->parentDistinguishedStates.NumItems() == parentDistinguishedStates.NumItems() &&
          other->parentWeights.NumItems() == parentWeights.NumItems() &&
          other->distinguishedState < GetNumberOfOutcomes()) {
        res = ciWeights = other->ciWeights;
        // The derived table is copied only from a synchronized source.
        if (res == VYN_NO_ERROR && (other->ciFlags & VYN_CI_KEEP_SYNCHRONIZED) != 0) {
          res = derivedCpt = other->derivedCpt;
        }
        if (res == VYN_NO_ERROR) res = parentDistinguishedStates = other->parentDistinguishedStates;
        if (res == VYN_NO_ERROR) res = parentWeights = other->parentWeights;
        ParentsChanged();
        distinguishedState = other->distinguishedState;
        function = other->function;
      }
      break;
    }
    default:
      res = VYN_OUT_OF_RANGE;
      break;
  }
  // FinishClone receives the result code of whichever branch ran.
  return FinishClone(res);
}

// Outcomes

int VYN_noisyAdder::AddOutcome(const char* id) { return InsertOutcome(GetNumberOfOutcomes(), id); }

// The distinguished outcome follows the weights' columns, also when a later
// step of the base operation (telling the children) fails.
int VYN_noisyAdder::InsertOutcome(int position, const char* id) {
  return EditOutcomes([&] {
    // The shift happens only when the base insert actually added a column. Example: with
    // distinguished outcome 1, an insert at 0 moves it to 2, while an insert at 2 leaves it at 1.
    int before = Columns();
    int res = VYN_ciDefinition::InsertOutcome(position, id);
    if (before > 0 && Columns() == before + 1 && distinguishedState >= position) {
      ++distinguishedState;
    }
    return res;
  });
}

int VYN_noisyAdder::RemoveOutcome(int position) {
  return EditOutcomes([&] {
    int before = Columns();
    int res = VYN_ciDefinition::RemoveOutcome(position);
    // Nothing more happens when no column was removed.
    if (before < 1 || Columns() != before - 1) return res;
    if (position < distinguishedState) {
      --distinguishedState;
    } else if (position == distinguishedState) {
      // Removing the distinguished outcome makes outcome 0 distinguished and refixes every parent
      // row; an error from marking the table out of date is returned only when the base removal
      // succeeded.
      distinguishedState = 0;
      FixParentRows();
      int protocol = MarkCptOutOfDate();
      if (res == VYN_NO_ERROR) res = protocol;
    }
    return res;
  });
}

int VYN_noisyAdder::DistinguishLastOutcome() {
  int n = Columns();
  int rows = Rows();
  // Weights without rows or columns are left alone.
  if (n < 1 || rows < 1) return VYN_NO_ERROR;
  // The last outcome becomes distinguished: with n=4 it is outcome 3.
  distinguishedState = n - 1;
  // The rebuilt leak is certain of the distinguished outcome.
  SetFixedRow(ciWeights, rows - 1, distinguishedState);
  FixParentRows();
  int res = MarkCptOutOfDate();
  CheckConsistency(0);
  return res;
}

int VYN_noisyAdder::SetNumberOfOutcomes(int n) {
  return EditOutcomes([&] {
    int res = VYN_ciDefinition::SetNumberOfOutcomes(n);
    if (res != VYN_NO_ERROR) return res;
    // The network heard of the new outcomes before the leak was rebuilt:
    // it hears of the table the node ends with too.
    return ParametersSet(DistinguishLastOutcome());
  });
}

int VYN_noisyAdder::SetNumberOfOutcomes(const VYN_stringArray& ids) {
  return EditOutcomes([&] {
    int res = VYN_ciDefinition::SetNumberOfOutcomes(ids);
    if (res != VYN_NO_ERROR) return res;
    // The network heard of the new outcomes before the leak was rebuilt:
    // it hears of the table the node ends with too.
    return ParametersSet(DistinguishLastOutcome());
  });
}

int VYN_noisyAdder::ChangeOrderOfOutcomes(const VYN_intArray& order) {
  return EditOutcomes([&] {
    if (!IsReady()) return VYN_OBJECT_NOT_READY;
    int n = GetNumberOfOutcomes();
    std::vector<int> perm;
    // The weight columns must match the outcome count before anything is reordered.
    if (n != Columns()) return RefuseWeightsOutOfStep();
    if (!ReadPermutation(order, n, perm)) return RefuseOrder(n);
    VYN_intArray items;
    int res = ToItems(perm, items);
    if (res != VYN_NO_ERROR) return res;
    // Reordered on a copy; a size mismatch after copying is reported as a failed allocation.
    VYN_Dmatrix weights(ciWeights);
    if (weights.GetSize() != ciWeights.GetSize()) return VYN_OUT_OF_MEMORY;
    // The columns are permuted first, then the outcome ids, and ciWeights takes the copy only
    // after both succeed.
    res = weights.ChangeOrderWithinDimension(1, items);
    if (res != VYN_NO_ERROR) return res;
    res = outcomeIds.ChangeOrder(items);
    if (res != VYN_NO_ERROR) return res;
    if ((res = ciWeights = weights) != VYN_NO_ERROR) return res;
    // The same mapping as for a parent's outcomes: the old distinguished outcome d moves to where
    // perm holds d.
    distinguishedState = IndexIn(perm, distinguishedState);
    // The CPT's last dimension has the old order: out of date even when it is
    // not kept synchronized.
    res = MarkCptOutOfDate();
    if (res != VYN_NO_ERROR) return res;
    return CommonChangeOrderOfOutcomes(items);
  });
}

// Temporal

int VYN_noisyAdder::TemporalHelper(int order, VYN_noisyAdder*& out) const {
  out = nullptr;
  // Only plate temporal nodes have per-order definitions, and the one found must itself be a noisy
  // adder.
  if (network == nullptr || network->GetTemporalType(handle) != VYN_TEMPORAL_PLATE) {
    return VYN_WRONG_NODE_TYPE;
  }
  VYN_nodeDefinition* perOrder = VYN_dbnImpl::GetDef(this, order);
  if (perOrder == nullptr || perOrder->GetType() != VYN_NOISY_ADDER) return VYN_OUT_OF_RANGE;
  out = static_cast<VYN_noisyAdder*>(perOrder);
  return VYN_NO_ERROR;
}

int VYN_noisyAdder::SetTemporalFunction(int order, Function f) {
  VYN_noisyAdder* perOrder = nullptr;
  int res = TemporalHelper(order, perOrder);
  if (res != VYN_NO_ERROR) return RefuseTemporalLookup(res, order);
  // Checked here, so that the message names this node, not the private one.
  if (f != VYN_NOISY_ADDER_AVERAGE && f != VYN_NOISY_ADDER_SINGLEFAULT) return RefuseFunction(f);
  res = perOrder->SetFunction(f);
  if (res != VYN_NO_ERROR) return res;
  // This node's table is also marked out of date, with that result ignored; the result of the
  // network's TemporalChanged is returned.
  MarkCptOutOfDate();
  return network->TemporalChanged(handle);
}

int VYN_noisyAdder::GetTemporalFunction(int order, Function& f) const {
  VYN_noisyAdder* perOrder = nullptr;
  int res = TemporalHelper(order, perOrder);
  if (res != VYN_NO_ERROR) return res;
  f = perOrder->function;
  return VYN_NO_ERROR;
}

int VYN_noisyAdder::SetTemporalDistinguishedState(int order, int outcome) {
  VYN_noisyAdder* perOrder = nullptr;
  int res = TemporalHelper(order, perOrder);
  if (res != VYN_NO_ERROR) return RefuseTemporalLookup(res, order);
  const int outcomes = perOrder->GetNumberOfOutcomes();
  // Checked before the network change, so the refusal names this node.
  if (outcome < 0 || outcome >= outcomes) return RefusePosition(outcome, outcomes);
  if (outcome >= perOrder->Columns()) return RefuseWeightsOutOfStep();
  return network->ChangeTemporalParts(handle, "change the temporal distinguished state of", [&] {
    int changed = perOrder->SetDistinguishedState(outcome);
    if (changed != VYN_NO_ERROR) return changed;
    MarkCptOutOfDate();
    return network->TemporalChanged(handle);
  });
}

int VYN_noisyAdder::GetTemporalDistinguishedState(int order) const {
  VYN_noisyAdder* perOrder = nullptr;
  // Returns -1 when no per-order definition is found.
  if (TemporalHelper(order, perOrder) != VYN_NO_ERROR) return -1;
  return perOrder->distinguishedState;
}

int VYN_noisyAdder::SetTemporalParentInfo(int order, const VYN_doubleArray& weights,
                                          const VYN_intArray& states) {
  VYN_noisyAdder* perOrder = nullptr;
  const int found = TemporalHelper(order, perOrder);
  if (found != VYN_NO_ERROR) return RefuseTemporalLookup(found, order);
  return network->ChangeTemporalParts(handle, "change the temporal parent information of", [&] {
    std::vector<int> counts;
    int res = perOrder->ParentOutcomeCounts(counts);
    if (res != VYN_NO_ERROR) return res;
    // Every new value is checked and built into fresh arrays before the swap, so any refusal
    // leaves the per-order definition unchanged.
    if (!perOrder->ShapeFits(perOrder->ciWeights, counts)) return RefuseWeightsOutOfStep();
    const int parents = static_cast<int>(counts.size());
    if (weights.Length() != parents + 1) {
      return RefuseCount("weights, one per parent and one for the leak", parents + 1, weights.Length());
    }
    if (states.Length() != parents) {
      return RefuseCount("distinguished parent outcomes, one per parent", parents, states.Length());
    }
    VYN_doubleArray newWeights;
    VYN_intArray newStates;
    for (int i = 0; i <= parents; ++i) {
      if (!ValidWeight(weights.Subscript(i))) return RefuseWeight(i, weights.Subscript(i));
      res = newWeights.Add(weights.Subscript(i));
      if (res != VYN_NO_ERROR) return res;
    }
    for (int p = 0; p < parents; ++p) {
      int state = states.Subscript(p);
      if (state < 0 || state >= counts[static_cast<std::size_t>(p)]) {
        return RefuseParentOutcome(p, state, counts[static_cast<std::size_t>(p)]);
      }
      res = newStates.Add(state);
      if (res != VYN_NO_ERROR) return res;
    }
    perOrder->parentWeights.Swap(newWeights);
    perOrder->parentDistinguishedStates.Swap(newStates);
    perOrder->ParentsChanged();
    // The fixed rows are rewritten for the new distinguished parent outcomes; the previous
    // distinguished rows keep their values.
    perOrder->FixParentRows();
    perOrder->MarkCptOutOfDate();
    return network->TemporalChanged(handle);
  });
}

int VYN_noisyAdder::GetTemporalParentInfo(int order, VYN_doubleArray& weights,
                                          VYN_intArray& states) const {
  VYN_noisyAdder* perOrder = nullptr;
  int res = TemporalHelper(order, perOrder);
  if (res != VYN_NO_ERROR) return res;
  // Stops at the first failed copy and returns its code.
  res = weights = perOrder->parentWeights;
  if (res != VYN_NO_ERROR) return res;
  return states = perOrder->parentDistinguishedStates;
}
