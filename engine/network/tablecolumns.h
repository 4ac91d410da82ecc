#ifndef VYN_NETWORK_TABLECOLUMNS_H
#define VYN_NETWORK_TABLECOLUMNS_H

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"

class VYN_nodeDefinition;

#include <cstddef>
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

#endif
