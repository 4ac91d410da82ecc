#ifndef VYN_NETWORK_TABLECOLUMNS_H
#define VYN_NETWORK_TABLECOLUMNS_H

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"

class VYN_nodeDefinition;
class VYN_noisyMAX;

#include <cstddef>
#include <memory>
#include <vector>

// How evidence reads a node's probability table: one dimension per parent in
// parent-list order, the node's own outcomes last, so that each
// configuration of the parents has a column of the node's outcomes. A box
// picks columns: `coords` holds one coordinate per dimension, -1 ranging
// over the whole dimension, and its last coordinate names an outcome of the
// node. The checks of entered evidence, the derivation of what evidence
// forces and the relevance reduction's instantiation of evidence decide
// through the two questions below, so that they agree with each other and
// with the beliefs: an outcome is impossible only where its entry is
// exactly 0, and forced only where its entry is 1 and every other entry of
// its column is exactly 0.

// Visits the entries of the table at coords (one per dimension; -1 ranges
// over the whole dimension), handing `keep` the index of each, until it
// answers false: 1 when it never did, 0 when it did, VYN_OUT_OF_RANGE for
// coordinates that do not fit. The checks of evidence run this many times
// for each observation, so it walks the strides itself instead of building
// an iterator.
template <typename Keep>
int VYN_ScanTableBox(const VYN_Dmatrix& table, const std::vector<int>& coords, Keep keep) {
  constexpr int kMaxFree = 64;
  const int n = table.GetNumberOfDimensions();
  if (static_cast<int>(coords.size()) < n) return VYN_OUT_OF_RANGE;
  const VYN_intArray& sizes = table.GetDimensions();
  const VYN_intArray& strides = table.GetPreProd();
  if (table.GetSize() == 0) return 1;
  int freeDims[kMaxFree];
  int counters[kMaxFree];
  int numFree = 0;
  long long base = 0;
  for (int d = 0; d < n; ++d) {
    const int c = coords[static_cast<std::size_t>(d)];
    if (c >= sizes[d]) return VYN_OUT_OF_RANGE;
    if (c >= 0) {
      base += static_cast<long long>(c) * strides[d];
    } else if (sizes[d] > 1) {
      if (numFree == kMaxFree) return VYN_OUT_OF_RANGE;  // no table of ints has so many
      freeDims[numFree] = d;
      counters[numFree++] = 0;
    }
  }
  // An odometer over the free dimensions, the last one fastest.
  long long index = base;
  for (;;) {
    if (!keep(static_cast<int>(index))) return 0;
    int k = numFree - 1;
    for (; k >= 0; --k) {
      const int d = freeDims[k];
      index += strides[d];
      if (++counters[k] < sizes[d]) break;
      index -= static_cast<long long>(sizes[d]) * strides[d];
      counters[k] = 0;
    }
    if (k < 0) return 1;
  }
}

// 1 when the outcome that coords name is impossible in every column of the
// box (its entry is exactly 0), 0 when not, or a negative code for
// coordinates that do not fit.
int VYN_OutcomeImpossible(const VYN_Dmatrix& table, const std::vector<int>& coords);

// 1 when every column of the box forces the outcome that coords name (its
// entry is 1 and every other entry of the column is exactly 0), 0 when not,
// or a negative code for coordinates that do not fit. A column holding a 1
// beside other positive entries is no distribution of one outcome: it
// forces nothing, and neither does a column of zeros.
int VYN_OutcomeForced(const VYN_Dmatrix& table, const std::vector<int>& coords);

// Whether every column of the table is a distribution: its entries are not
// negative (table noise counts as 0) and sum to a value in [VYN_SUM_LOW,
// VYN_SUM_HIGH]. True for an empty table. A column that is not (a column of
// zeros, a scaled one, NaN) weighs the configurations of the parents even
// where nothing below the node is observed.
bool VYN_ColumnsAreDistributions(const VYN_Dmatrix& table);

// Whether the probability table of the definition's node has a column that
// is not a distribution, so that it weighs the configurations of the
// parents. Every kind with outcomes that is neither a decision nor a
// utility has such a table: held (CPT, truth table, CAST, DeMorgan) or
// derived from rows of weights (noisy-MAX, noisy-adder). A derived table
// that is not current is not built for this: its rows are looked at, and a
// row that is not a distribution counts as a column that is not.
bool VYN_TableWeighsParents(VYN_nodeDefinition& definition);

// The columns of a node's probability table as the checks of evidence and
// the derivation of forced outcomes read them: its table, or, for a
// noisy-MAX whose derived table would hold more than kWeightsOnlyEntries
// entries (too large to scan a box of at every step, or to build at all),
// its weights. From the weights the two questions are answered without the
// table, and never wrongly: an outcome they find impossible (forced) is so
// in the derived table, whose rounding may only make further outcomes
// impossible or forced, which the weights leave open (an update then
// refuses evidence they let pass as impossible, as it refuses evidence not
// checked). A view owns nothing: the table or definition outlives it.
class VYN_familyColumns {
 public:
  static constexpr long long kWeightsOnlyEntries = 1LL << 20;

  // No columns (a node without a fitting table).
  VYN_familyColumns() = default;
  explicit VYN_familyColumns(const VYN_Dmatrix& held) : table(&held) {}
  // The weights of a noisy-MAX; no columns when they do not fit its
  // strength orders.
  explicit VYN_familyColumns(const VYN_noisyMAX& definition);
  // No columns, for a table that could not be built for lack of memory:
  // what evidence there forces or rules out cannot be checked.
  static VYN_familyColumns Unbuilt() {
    VYN_familyColumns out;
    out.unbuilt = true;
    return out;
  }

  bool HasColumns() const { return table != nullptr || weights != nullptr; }
  bool IsUnbuilt() const { return unbuilt; }
  // The table, or null for the weights' view.
  const VYN_Dmatrix* Table() const { return table; }
  int GetNumberOfDimensions() const {
    return table != nullptr ? table->GetNumberOfDimensions() : WeightsDimensions();
  }
  int GetSizeOfDimension(int d) const {
    return table != nullptr ? table->GetSizeOfDimension(d) : WeightsDimensionSize(d);
  }
  // VYN_OutcomeImpossible and VYN_OutcomeForced of the box.
  int Impossible(const std::vector<int>& coords) const {
    return table != nullptr ? VYN_OutcomeImpossible(*table, coords) : WeightsImpossible(coords);
  }
  int Forced(const std::vector<int>& coords) const {
    return table != nullptr ? VYN_OutcomeForced(*table, coords) : WeightsForced(coords);
  }

 private:
  int WeightsDimensions() const;
  int WeightsDimensionSize(int d) const;
  int WeightsImpossible(const std::vector<int>& coords) const;
  int WeightsForced(const std::vector<int>& coords) const;

  // The weights in cumulative form, as the derived table takes them:
  // Tail(p, o, j) is the sum of the weights of outcomes j and after in the
  // row of parent p at outcome o, LeakTail(j) the leak row's.
  struct Weights {
    std::vector<int> sizes;  // the parents' outcome counts, then the node's
    int outcomes = 0;
    int leakRow = 0;
    std::vector<std::vector<int>> rowOf;  // by parent, by outcome: its row
    std::vector<double> tails;            // the rows in cumulative form
    double Tail(int p, int o, int j) const {
      return tails[static_cast<std::size_t>(rowOf[static_cast<std::size_t>(p)][static_cast<std::size_t>(o)] * outcomes + j)];
    }
    double LeakTail(int j) const { return tails[static_cast<std::size_t>(leakRow * outcomes + j)]; }
    // Whether Tail(p, o, j) == v for every outcome o the box leaves parent p.
    bool EveryTailIs(const std::vector<int>& coords, int p, int j, double v) const;
    // Whether every configuration of the box has product 0 at j: the leak or
    // one parent's every tail there is 0.
    bool ProductZero(const std::vector<int>& coords, int j) const;
  };

  const VYN_Dmatrix* table = nullptr;
  std::unique_ptr<const Weights> weights;
  bool unbuilt = false;
};

#endif
