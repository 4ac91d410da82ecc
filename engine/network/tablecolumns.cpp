#include "network/tablecolumns.h"

#include "definitions/defnoisymax.h"
#include "foundation/doublearray.h"
#include "network/nodedef.h"

namespace {

// The index of the one entry at coords when none of them ranges (every one
// at least 0 and within its dimension); -1 otherwise. The box of most steps
// of a derivation (every parent observed) is one column.
int SingleEntry(const VYN_Dmatrix& table, const std::vector<int>& coords) {
  const int n = table.GetNumberOfDimensions();
  if (static_cast<int>(coords.size()) < n) return -1;
  const VYN_intArray& sizes = table.GetDimensions();
  const VYN_intArray& strides = table.GetPreProd();
  long long index = 0;
  for (int d = 0; d < n; ++d) {
    const int c = coords[static_cast<std::size_t>(d)];
    if (c < 0 || c >= sizes[d]) return -1;
    index += static_cast<long long>(c) * strides[d];
  }
  return index < table.GetSize() ? static_cast<int>(index) : -1;
}

}  // namespace

int VYN_OutcomeImpossible(const VYN_Dmatrix& table, const std::vector<int>& coords) {
  const VYN_doubleArray& items = table.GetItems();
  const int single = SingleEntry(table, coords);
  if (single >= 0) return items[single] == 0.0 ? 1 : 0;
  return VYN_ScanTableBox(table, coords, [&items](int i) { return items[i] == 0.0; });
}

int VYN_OutcomeForced(const VYN_Dmatrix& table, const std::vector<int>& coords) {
  const int last = table.GetNumberOfDimensions() - 1;
  if (last < 0 || static_cast<int>(coords.size()) <= last) return VYN_OUT_OF_RANGE;
  const int outcome = coords[static_cast<std::size_t>(last)];
  const int outcomes = table.GetSizeOfDimension(last);
  if (outcome < 0 || outcome >= outcomes) return VYN_OUT_OF_RANGE;
  const VYN_doubleArray& items = table.GetItems();
  const int stride = table.GetPreProd()[last];
  auto forces = [&](int i) {
    if (items[i] != 1.0) return false;
    const int first = i - outcome * stride;
    for (int o = 0; o < outcomes; ++o) {
      if (o != outcome && items[first + o * stride] != 0.0) return false;
    }
    return true;
  };
  const int single = SingleEntry(table, coords);
  if (single >= 0) return forces(single) ? 1 : 0;
  return VYN_ScanTableBox(table, coords, forces);
}

bool VYN_ColumnsAreDistributions(const VYN_Dmatrix& table) {
  const VYN_doubleArray& items = table.GetItems();
  const int size = items.GetSize();
  if (size == 0) return true;
  const int run = table.GetSizeOfDimension(table.GetNumberOfDimensions() - 1);
  if (run < 1) return false;
  for (int start = 0; start < size; start += run) {
    double sum = 0.0;
    for (int i = start; i < start + run && i < size; ++i) {
      const double p = items.Subscript(i);
      if (VYN_IsTableNoise(p)) continue;
      if (!(p >= 0.0)) return false;  // also not a number
      sum += p;
    }
    if (!(sum >= VYN_SUM_LOW && sum <= VYN_SUM_HIGH)) return false;
  }
  return true;
}

bool VYN_TableWeighsParents(VYN_nodeDefinition& definition) {
  constexpr int kOther = VYN_TYPE_DECISION | VYN_TYPE_UTILITY | VYN_TYPE_CONTINUOUS;
  const int type = definition.GetType();
  if ((type & VYN_TYPE_DISCRETE) == 0 || (type & kOther) != 0) return false;
  const VYN_Dmatrix* table = definition.ColumnsTable();
  return table != nullptr && !VYN_ColumnsAreDistributions(*table);
}

// The weights' view

VYN_familyColumns::VYN_familyColumns(const VYN_noisyMAX& definition) {
  const std::vector<VYN_intArray>& orders = definition.GetStrengthOrders();
  const VYN_Dmatrix& ci = definition.GetCiWeights();
  const int n = definition.GetNumberOfOutcomes();
  const int parents = static_cast<int>(orders.size());
  if (n < 1 || ci.GetNumberOfDimensions() != 2 || ci.GetSizeOfDimension(1) != n) return;
  const int rows = ci.GetSizeOfDimension(0);
  auto made = std::make_unique<Weights>();
  made->rowOf.resize(static_cast<std::size_t>(parents));
  for (int p = 0; p < parents; ++p) {
    const VYN_intArray& order = orders[static_cast<std::size_t>(p)];
    const int start = definition.GetParentStartingPosition(p);
    const int m = order.NumItems();
    if (m < 1 || start < 0 || start + m > rows - 1) return;
    // Outcome o takes the row of its position in the strength order.
    std::vector<int>& of = made->rowOf[static_cast<std::size_t>(p)];
    of.assign(static_cast<std::size_t>(m), -1);
    for (int k = 0; k < m; ++k) {
      const int o = order.Subscript(k);
      if (o < 0 || o >= m || of[static_cast<std::size_t>(o)] >= 0) return;
      of[static_cast<std::size_t>(o)] = start + k;
    }
    made->sizes.push_back(m);
  }
  made->sizes.push_back(n);
  // The cumulative rows, in the arithmetic of the derived table's.
  made->tails.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(n));
  const VYN_doubleArray& w = ci.GetItems();
  for (int r = 0; r < rows; ++r) {
    double next = 0.0;
    for (int j = n - 1; j >= 0; --j) {
      double c = w.Subscript(r * n + j) + next;
      if (c < 0.0) c = 0.0;
      made->tails[static_cast<std::size_t>(r * n + j)] = c;
      next = c;
    }
  }
  made->outcomes = n;
  made->leakRow = rows - 1;
  weights = std::move(made);
}

int VYN_familyColumns::WeightsDimensions() const {
  return weights != nullptr ? static_cast<int>(weights->sizes.size()) : 0;
}

int VYN_familyColumns::WeightsDimensionSize(int d) const {
  const int dims = WeightsDimensions();
  return d >= 0 && d < dims ? weights->sizes[static_cast<std::size_t>(d)] : VYN_OUT_OF_RANGE;
}

bool VYN_familyColumns::Weights::EveryTailIs(const std::vector<int>& coords, int p, int j, double v) const {
  const int fixed = coords[static_cast<std::size_t>(p)];
  if (fixed >= 0) return Tail(p, fixed, j) == v;
  for (int o = 0; o < sizes[static_cast<std::size_t>(p)]; ++o) {
    if (Tail(p, o, j) != v) return false;
  }
  return true;
}

bool VYN_familyColumns::Weights::ProductZero(const std::vector<int>& coords, int j) const {
  if (LeakTail(j) == 0.0) return true;
  const int parents = static_cast<int>(sizes.size()) - 1;
  for (int p = 0; p < parents; ++p) {
    if (EveryTailIs(coords, p, j, 0.0)) return true;
  }
  return false;
}

namespace {

// The box's coordinates fit the shape: one per dimension, each -1 or an
// index of its dimension. The outcome, or a negative code.
int CheckBox(const std::vector<int>& sizes, const std::vector<int>& coords) {
  if (sizes.empty() || coords.size() < sizes.size()) return VYN_OUT_OF_RANGE;
  for (std::size_t d = 0; d < sizes.size(); ++d) {
    if (coords[d] >= sizes[d]) return VYN_OUT_OF_RANGE;
  }
  const int outcome = coords[sizes.size() - 1];
  return outcome < 0 ? VYN_OUT_OF_RANGE : outcome;
}

}  // namespace

// Entry j of a column is max(0, v_j - v_{j+1}) (v_j for the last outcome),
// v_j the product of the leak's tail and each parent's tail at j. It is 0
// where a factor of v_j is 0, and where every factor equals its namesake
// at j + 1 (the two products then agree to the last bit); a box all of
// whose columns are so has j impossible. Exactly: some parent (or the leak)
// has tail 0 at j under every outcome the box leaves it; or else, with the
// leak's tails at j and j + 1 equal, no parent can leave both factors
// nonzero and unequal, which holds when every parent's tails at j and j + 1
// agree under every outcome the box leaves it.
int VYN_familyColumns::WeightsImpossible(const std::vector<int>& coords) const {
  if (weights == nullptr) return VYN_OUT_OF_RANGE;
  const Weights& w = *weights;
  const int j = CheckBox(w.sizes, coords);
  if (j < 0) return j;
  if (w.ProductZero(coords, j)) return 1;
  if (j == w.outcomes - 1 || w.LeakTail(j) != w.LeakTail(j + 1)) return 0;
  const int parents = static_cast<int>(w.sizes.size()) - 1;
  for (int p = 0; p < parents; ++p) {
    const int fixed = coords[static_cast<std::size_t>(p)];
    const int first = fixed >= 0 ? fixed : 0;
    const int last = fixed >= 0 ? fixed : w.sizes[static_cast<std::size_t>(p)] - 1;
    for (int o = first; o <= last; ++o) {
      if (w.Tail(p, o, j) != w.Tail(p, o, j + 1)) return 0;
    }
  }
  return 1;
}

// A column forces j where v_i is 1 for every i up to j (every factor 1) and
// 0 for every i after it (some factor 0): its entries are then 0, ..., 0,
// 1, 0, ..., 0 to the last bit.
int VYN_familyColumns::WeightsForced(const std::vector<int>& coords) const {
  if (weights == nullptr) return VYN_OUT_OF_RANGE;
  const Weights& w = *weights;
  const int j = CheckBox(w.sizes, coords);
  if (j < 0) return j;
  const int parents = static_cast<int>(w.sizes.size()) - 1;
  for (int i = 0; i <= j; ++i) {
    if (w.LeakTail(i) != 1.0) return 0;
    for (int p = 0; p < parents; ++p) {
      if (!w.EveryTailIs(coords, p, i, 1.0)) return 0;
    }
  }
  for (int i = j + 1; i < w.outcomes; ++i) {
    if (!w.ProductZero(coords, i)) return 0;
  }
  return 1;
}
