#ifndef VYN_INFERENCE_TABLENOISE_H
#define VYN_INFERENCE_TABLENOISE_H

#include "network/nodedef.h"

#include <vector>

class VYN_Dmatrix;
class VYN_ciDefinition;
class VYN_network;

// The probability tables of a network as the algorithms see them, for as
// long as it lives: Check refuses broken tables and puts 0 in place of
// every entry in [-VYN_TABLE_NOISE, 0); each distribution (a run of the
// node's outcomes under one configuration of its parents, or one row of a
// canonical model's weights) in which it zeroes an entry is then divided by
// its sum, and so is each whose sum lies in [VYN_SUM_LOW, VYN_SUM_HIGH] but
// differs from 1 by more than the rounding of its addition (tables stored
// with a few decimals), so that the rounding does not add to the
// probability of the evidence. The stored values come back when it goes, so
// the network as stored (and written) does not change. Only the
// distributions it changes are recorded; the tables must stay in place
// meanwhile.
class VYN_tableNoise {
 public:
  VYN_tableNoise() = default;
  VYN_tableNoise(const VYN_tableNoise&) = delete;
  VYN_tableNoise& operator=(const VYN_tableNoise&) = delete;
  ~VYN_tableNoise();

  // Every probability table (for canonical models their weights, from which
  // the CPT is then derived again; utility and decision nodes have none):
  // NaN, an infinity, an entry below -VYN_TABLE_NOISE or a distribution
  // whose sum passes the largest double gives -4 with a message naming the
  // node; else noise is zeroed, its distributions and
  // those that sum to 1 only up to rounding normalised (a distribution left
  // without a positive sum stays as it is) and the answer is 0.
  int Check(VYN_network& net);

  // The nodes, ascending, that Check found with a distribution whose sum
  // lies outside [VYN_SUM_LOW, VYN_SUM_HIGH] once it is done with them (a
  // run of zeros, say), but for controlled nodes, whose tables no algorithm
  // reads. Summed over its configurations, a part of a network
  // weighs exactly 1 only when it holds none of them: only then may a
  // computation drop it without changing the probability of the evidence.
  const std::vector<int>& ImproperNodes() const { return improper; }

 private:
  struct Stored {
    VYN_Dmatrix* table;
    int index;
    double value;
  };
  std::vector<Stored> changed;
  std::vector<VYN_ciDefinition*> rederived;  // canonical models with changed weights
  std::vector<int> improper;
};

#endif
