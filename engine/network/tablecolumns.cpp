#include "network/tablecolumns.h"

#include "definitions/defnoisymax.h"
#include "foundation/doublearray.h"
#include "network/nodedef.h"

int VYN_OutcomeImpossible(const VYN_Dmatrix& table, const std::vector<int>& coords) {
  const VYN_doubleArray& items = table.GetItems();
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
  return VYN_ScanTableBox(table, coords, [&](int i) {
    if (items[i] != 1.0) return false;
    const int first = i - outcome * stride;
    for (int o = 0; o < outcomes; ++o) {
      if (o != outcome && items[first + o * stride] != 0.0) return false;
    }
    return true;
  });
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

VYN_familyColumns::VYN_familyColumns(const VYN_Dmatrix& held) : table(&held) {}

VYN_familyColumns::VYN_familyColumns(const VYN_noisyMAX& definition) {
  const std::vector<VYN_intArray>& orders = definition.GetStrengthOrders();
  const VYN_Dmatrix& weights = definition.GetCiWeights();
  const int n = definition.GetNumberOfOutcomes();
  const int parents = static_cast<int>(orders.size());
  if (n < 1 || weights.GetNumberOfDimensions() != 2 || weights.GetSizeOfDimension(1) != n) return;
  const int rows = weights.GetSizeOfDimension(0);
  std::vector<std::vector<int>> rowsOf(static_cast<std::size_t>(parents));
  std::vector<int> shape;
  for (int p = 0; p < parents; ++p) {
    const VYN_intArray& order = orders[static_cast<std::size_t>(p)];
    const int start = definition.GetParentStartingPosition(p);
    const int m = order.NumItems();
    if (m < 1 || start < 0 || start + m > rows - 1) return;
    // Outcome o takes the row of its position in the strength order.
    std::vector<int>& of = rowsOf[static_cast<std::size_t>(p)];
    of.assign(static_cast<std::size_t>(m), -1);
    for (int k = 0; k < m; ++k) {
      const int o = order.Subscript(k);
      if (o < 0 || o >= m || of[static_cast<std::size_t>(o)] >= 0) return;
      of[static_cast<std::size_t>(o)] = start + k;
    }
    shape.push_back(m);
  }
  shape.push_back(n);
  // The cumulative rows, in the arithmetic of the derived table's.
  std::vector<double> cumulative(static_cast<std::size_t>(rows) * static_cast<std::size_t>(n));
  const VYN_doubleArray& w = weights.GetItems();
  for (int r = 0; r < rows; ++r) {
    double next = 0.0;
    for (int j = n - 1; j >= 0; --j) {
      double c = w.Subscript(r * n + j) + next;
      if (c < 0.0) c = 0.0;
      cumulative[static_cast<std::size_t>(r * n + j)] = c;
      next = c;
    }
  }
  sizes.swap(shape);
  outcomes = n;
  leakRow = rows - 1;
  rowOf.swap(rowsOf);
  tails.swap(cumulative);
}

int VYN_familyColumns::GetNumberOfDimensions() const {
  return table != nullptr ? table->GetNumberOfDimensions() : static_cast<int>(sizes.size());
}

int VYN_familyColumns::GetSizeOfDimension(int d) const {
  if (table != nullptr) return table->GetSizeOfDimension(d);
  return d >= 0 && d < static_cast<int>(sizes.size()) ? sizes[static_cast<std::size_t>(d)] : VYN_OUT_OF_RANGE;
}

bool VYN_familyColumns::EveryTailIs(const std::vector<int>& coords, int p, int j, double v) const {
  const int fixed = coords[static_cast<std::size_t>(p)];
  if (fixed >= 0) return Tail(p, fixed, j) == v;
  for (int o = 0; o < sizes[static_cast<std::size_t>(p)]; ++o) {
    if (Tail(p, o, j) != v) return false;
  }
  return true;
}

bool VYN_familyColumns::ProductZero(const std::vector<int>& coords, int j) const {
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
int VYN_familyColumns::Impossible(const std::vector<int>& coords) const {
  if (table != nullptr) return VYN_OutcomeImpossible(*table, coords);
  const int j = CheckBox(sizes, coords);
  if (j < 0) return j;
  if (ProductZero(coords, j)) return 1;
  if (j == outcomes - 1 || LeakTail(j) != LeakTail(j + 1)) return 0;
  const int parents = static_cast<int>(sizes.size()) - 1;
  for (int p = 0; p < parents; ++p) {
    const int fixed = coords[static_cast<std::size_t>(p)];
    for (int o = fixed >= 0 ? fixed : 0; o < (fixed >= 0 ? fixed + 1 : sizes[static_cast<std::size_t>(p)]); ++o) {
      if (Tail(p, o, j) != Tail(p, o, j + 1)) return 0;
    }
  }
  return 1;
}

// A column forces j where v_i is 1 for every i up to j (every factor 1) and
// 0 for every i after it (some factor 0): its entries are then 0, ..., 0,
// 1, 0, ..., 0 to the last bit.
int VYN_familyColumns::Forced(const std::vector<int>& coords) const {
  if (table != nullptr) return VYN_OutcomeForced(*table, coords);
  const int j = CheckBox(sizes, coords);
  if (j < 0) return j;
  const int parents = static_cast<int>(sizes.size()) - 1;
  for (int i = 0; i <= j; ++i) {
    if (LeakTail(i) != 1.0) return 0;
    for (int p = 0; p < parents; ++p) {
      if (!EveryTailIs(coords, p, i, 1.0)) return 0;
    }
  }
  for (int i = j + 1; i < outcomes; ++i) {
    if (!ProductZero(coords, i)) return 0;
  }
  return 1;
}
