// Causal-independence nodes of many parents: a noisy-MAX or noisy-adder child
// C of N CPT roots, grown one arc at a time and by a rebuild, against weights
// written out in the test; a weight table normalised once, not again for
// every parent added; a refused parent that leaves the definition as it was;
// and a node of many parents written and read back whole in the native text
// and network XML formats.
//
//   P0   P1   ...   P(N-1)      Pi has 2 + i % 3 outcomes
//     \   |         /
//            C
#include "definitions/cidefinition.h"

#include "definitions/defnoisyadder.h"
#include "definitions/defnoisymax.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "netbuild.h"
#include "netcompare.h"
#include "vyntest.h"

#include <cmath>
#include <string>
#include <vector>

namespace cidefinition_test {
namespace {

using Rows = std::vector<std::vector<double>>;
using vyntest::operator<<;

int ParentOutcomes(int i) { return 2 + i % 3; }

Rows RowsOf(const VYN_Dmatrix& m) {
  Rows out;
  const int n = m.GetSizeOfDimension(1);
  for (int r = 0; r < m.GetSizeOfDimension(0); ++r) {
    std::vector<double> row;
    for (int j = 0; j < n; ++j) row.push_back(m.GetItems()[r * n + j]);
    out.push_back(row);
  }
  return out;
}

std::vector<int> Items(const VYN_intArray& a) {
  std::vector<int> out;
  for (int i = 0; i < a.NumItems(); ++i) out.push_back(a[i]);
  return out;
}

std::vector<double> Items(const VYN_doubleArray& a) {
  std::vector<double> out;
  for (int i = 0; i < a.NumItems(); ++i) out.push_back(a[i]);
  return out;
}

VYN_doubleArray Flat(const Rows& rows) {
  VYN_doubleArray out;
  for (const auto& row : rows) {
    for (double v : row) out.Add(v);
  }
  return out;
}

std::vector<double> Unit(int n, int column) {
  std::vector<double> row(static_cast<size_t>(n), 0.0);
  row[static_cast<size_t>(column)] = 1.0;
  return row;
}

// The weights of a child of n outcomes after parents of these outcome counts
// were added to it: per parent its rows uniform (1/n), but its distinguished
// row (the block's last) 1 in `fixedColumn`; then the leak.
Rows FreshWeights(int n, const std::vector<int>& counts, int fixedColumn, const std::vector<double>& leak) {
  Rows out;
  for (int m : counts) {
    for (int k = 0; k + 1 < m; ++k) out.push_back(std::vector<double>(static_cast<size_t>(n), 1.0 / n));
    out.push_back(Unit(n, fixedColumn));
  }
  out.push_back(leak);
  return out;
}

// Row r of a table whose entries sum to exactly 1 and keep every digit in
// the files (multiples of 1/8).
std::vector<double> Dyadic(int r, int n) {
  std::vector<double> row(static_cast<size_t>(n), 0.0);
  row[0] = 0.125 * (1 + r % 4);
  row[1] = 0.125 * (1 + (r / 4) % 3);
  row[static_cast<size_t>(n) - 1] += 1.0 - row[0] - row[1];
  return row;
}

class ManyParentsTest : public vyntest::VynTest {
 protected:
  // count CPT roots P0, P1, ...
  void Roots(int count) {
    for (int i = 0; i < count; ++i) {
      roots.push_back(build.Node(VYN_CPT, "P" + std::to_string(i), ParentOutcomes(i), {}));
      counts.push_back(ParentOutcomes(i));
    }
  }
  void Arcs(int from, int to, int child) {
    for (int i = from; i < to; ++i) ASSERT_EQ(net.AddArc(roots[static_cast<size_t>(i)], child), VYN_NO_ERROR);
  }
  VYN_ciDefinition& Ci(int h) { return *dynamic_cast<VYN_ciDefinition*>(net.GetNode(h)->Definition()); }
  VYN_noisyMAX* Max(int h) { return dynamic_cast<VYN_noisyMAX*>(net.GetNode(h)->Definition()); }
  VYN_noisyAdder* Adder(int h) { return dynamic_cast<VYN_noisyAdder*>(net.GetNode(h)->Definition()); }
  // The column of the fixed rows: the last outcome of a noisy-MAX, the
  // distinguished outcome of a noisy-adder.
  int FixedColumn(int h) {
    return Adder(h) != nullptr ? Adder(h)->GetDistinguishedState() : Ci(h).GetNumberOfOutcomes() - 1;
  }
  // The per-parent data of a child whose parents all keep their defaults.
  void ExpectDefaultParentData(int h, int parents) {
    if (VYN_noisyMAX* max = Max(h)) {
      ASSERT_EQ(max->GetStrengthOrders().size(), static_cast<size_t>(parents));
      for (int p = 0; p < parents; ++p) {
        std::vector<int> identity;
        for (int k = 0; k < counts[static_cast<size_t>(p)]; ++k) identity.push_back(k);
        ASSERT_EQ(Items(max->GetStrengthOrders()[static_cast<size_t>(p)]), identity) << "parent " << p;
      }
    } else {
      std::vector<int> last;
      for (int p = 0; p < parents; ++p) last.push_back(counts[static_cast<size_t>(p)] - 1);
      EXPECT_EQ(Items(Adder(h)->GetParentDistinguishedStates()), last);
      EXPECT_EQ(Items(Adder(h)->GetParentWeights()), std::vector<double>(static_cast<size_t>(parents) + 1, 1.0));
    }
  }

  VYN_network net;
  vyntest::Builder build{net};
  std::vector<int> roots;
  std::vector<int> counts;
};

struct KindCase {
  const char* name;
  int kind;
  int outcomes;
};

class ManyParentsGrow : public ManyParentsTest, public ::testing::WithParamInterface<KindCase> {};

// Uniform rows are 1/n exactly, whatever n: once made they are not
// normalised again (of 7 or 10 outcomes 1/n does not sum to exactly 1).
TEST_P(ManyParentsGrow, ArcByArcAndRebuiltGiveTheWrittenOutWeights) {
  const KindCase& c = GetParam();
  const int count = vyntest::ScaleSize(3000, 300);
  Roots(count);
  int child = build.Node(c.kind, "C", c.outcomes, {});
  const Rows leakOnly = RowsOf(Ci(child).GetCiWeights());
  ASSERT_EQ(leakOnly.size(), 1u);
  const int fixedColumn = FixedColumn(child);
  Arcs(0, count, child);

  EXPECT_EQ(RowsOf(Ci(child).GetCiWeights()), FreshWeights(c.outcomes, counts, fixedColumn, leakOnly[0]));
  ExpectDefaultParentData(child, count);
  Ci(child).CheckConsistency(1);
  EXPECT_TRUE(Ci(child).IsConsistent());

  // A rebuild adds every parent in turn (as the native reader's outcome
  // list does); the noisy-adder's last outcome then becomes distinguished.
  ASSERT_EQ(Ci(child).SetNumberOfOutcomes(c.outcomes), VYN_NO_ERROR);
  const std::vector<double> leak = c.kind == VYN_NOISY_MAX
                                       ? std::vector<double>(static_cast<size_t>(c.outcomes), 1.0 / c.outcomes)
                                       : Unit(c.outcomes, c.outcomes - 1);
  EXPECT_EQ(RowsOf(Ci(child).GetCiWeights()), FreshWeights(c.outcomes, counts, c.outcomes - 1, leak));
  ExpectDefaultParentData(child, count);
}

// A node's rows written with other sums are normalised at the next parent,
// and no further parent changes them again, not even by rounding.
TEST_P(ManyParentsGrow, RowsAreNormalisedOnceNotForEveryParent) {
  const KindCase& c = GetParam();
  const int more = vyntest::ScaleSize(500, 50);
  Roots(4 + more);
  int child = build.Node(c.kind, "C", c.outcomes, {});
  Arcs(0, 3, child);
  const int fixedColumn = FixedColumn(child);
  Rows rows = RowsOf(Ci(child).GetCiWeights());
  for (size_t r = 0; r < rows.size(); ++r) {
    if (rows[r] == Unit(c.outcomes, fixedColumn)) continue;
    for (size_t j = 0; j < rows[r].size(); ++j) rows[r][j] = 0.01 * static_cast<double>(3 * r + j + 1);
  }
  ASSERT_EQ(Ci(child).SetDefinition(Flat(rows)), VYN_NO_ERROR);

  Arcs(3, 4, child);
  const Rows normalised = RowsOf(Ci(child).GetCiWeights());
  const size_t block = static_cast<size_t>(counts[3]);
  ASSERT_EQ(normalised.size(), rows.size() + block);
  for (size_t r = 0; r < rows.size(); ++r) {
    const size_t at = r + 1 == rows.size() ? normalised.size() - 1 : r;  // the leak stays last
    double sum = 0.0;
    for (double v : rows[r]) sum += v;
    for (size_t j = 0; j < rows[r].size(); ++j) {
      EXPECT_NEAR(normalised[at][j], rows[r][j] / sum, 1e-15) << "row " << r << ", column " << j;
    }
  }

  Arcs(4, 4 + more, child);
  const Rows later = RowsOf(Ci(child).GetCiWeights());
  for (size_t r = 0; r + 1 < normalised.size(); ++r) EXPECT_EQ(later[r], normalised[r]) << "row " << r;
  EXPECT_EQ(later.back(), normalised.back());
}

// A parent the definition refuses, or whose CPT cannot be made while the
// node keeps its CPT current, leaves the weights, the per-parent data and
// the CPT as they were, rows not normalised included.
TEST_P(ManyParentsGrow, RefusedParentLeavesTheDefinitionAsItWas) {
  ExpectMessages();
  const KindCase& c = GetParam();
  // Parents of 33,000 outcomes: a CPT over one of them has 33,000 entries
  // per outcome of the child, over two more than a table holds.
  int wide = build.Node(VYN_CPT, "W", 33000, {});
  int wider = build.Node(VYN_CPT, "V", 33000, {});
  int utility = build.Node(VYN_TABLE, "U");
  int child = build.Node(c.kind, "C", c.outcomes, {wide});
  ASSERT_EQ(Ci(child).SetKeepSynchronized(), VYN_NO_ERROR);
  Rows rows = RowsOf(Ci(child).GetCiWeights());
  rows.front() = std::vector<double>(static_cast<size_t>(c.outcomes), 0.3);
  rows.back() = std::vector<double>(static_cast<size_t>(c.outcomes), 0.7);
  ASSERT_EQ(Ci(child).SetDefinition(Flat(rows)), VYN_NO_ERROR);
  const std::vector<double> cpt = vyntest::TableOf(net, child);
  auto unchanged = [&]() {
    EXPECT_EQ(RowsOf(Ci(child).GetCiWeights()), rows);
    EXPECT_EQ(net.NumParents(child, VYN_ARC_NORMAL), 1);
    if (Max(child) != nullptr) {
      ASSERT_EQ(Max(child)->GetStrengthOrders().size(), 1u);
      EXPECT_EQ(Max(child)->GetStrengthOrders()[0].NumItems(), 33000);
    } else {
      EXPECT_EQ(Items(Adder(child)->GetParentDistinguishedStates()), std::vector<int>{32999});
      EXPECT_EQ(Items(Adder(child)->GetParentWeights()), (std::vector<double>{1.0, 1.0}));
    }
    EXPECT_EQ(vyntest::TableOf(net, child), cpt);
  };

  vyntest::ExpectRefused(net.AddArc(utility, child), VYN_WRONG_NODE_TYPE, "Arc rejected by child node");
  unchanged();
  vyntest::ExpectRefused(net.AddArc(wider, child), VYN_OUT_OF_MEMORY,
                         "Arc rejected by child node [C]: its table would be too large");
  unchanged();
}

// Two children of the same parents with the same weights (rows that differ
// from their neighbours), strength orders and distinguished outcomes: one loses
// its parents at once (RemoveArcsFromParents, or DeleteNode), the other arc
// by arc from the first, which the definition hears one by one. Both must
// end alike, the CPT kept current included, and the parents must lose the
// child. A few parents with the CPT kept current, many without.
TEST_P(ManyParentsGrow, AllParentsAtOnceEndAsOneByOne) {
  const KindCase& c = GetParam();
  for (const int count : {5, vyntest::ScaleSize(1000, 200)}) {
    SCOPED_TRACE(testing::Message() << count << " parents");
    net.DeleteAllNodes();
    roots.clear();
    counts.clear();
    Roots(count);
    const int atOnce = build.Node(c.kind, "C", c.outcomes, {});
    const int byArc = build.Node(c.kind, "D", c.outcomes, {});
    const int deleted = build.Node(c.kind, "E", c.outcomes, {});
    for (int h : {atOnce, byArc, deleted}) {
      Arcs(0, count, h);
      Rows rows = RowsOf(Ci(h).GetCiWeights());
      const int fixedColumn = FixedColumn(h);
      for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r] != Unit(c.outcomes, fixedColumn)) rows[r] = Dyadic(static_cast<int>(r), c.outcomes);
      }
      ASSERT_EQ(Ci(h).SetDefinition(Flat(rows)), VYN_NO_ERROR);
      for (int p = 0; p < count; p += 2) {
        if (VYN_noisyMAX* max = Max(h)) {
          VYN_intArray reversed;
          for (int k = counts[static_cast<size_t>(p)] - 1; k >= 0; --k) reversed.Add(k);
          ASSERT_EQ(max->SetParentOutcomeStrengths(p, reversed), VYN_NO_ERROR);
        } else {
          ASSERT_EQ(Adder(h)->SetParentDistinguishedState(p, 0), VYN_NO_ERROR);
          ASSERT_EQ(Adder(h)->SetParentWeight(p, 0.5 + p % 3), VYN_NO_ERROR);
        }
      }
      if (count < 10) {
        ASSERT_EQ(Ci(h).SetKeepSynchronized(), VYN_NO_ERROR);
      }
    }

    ASSERT_EQ(net.RemoveArcsFromParents(atOnce), VYN_NO_ERROR);
    for (int p = 0; p < count; ++p) ASSERT_EQ(net.RemoveArc(roots[static_cast<size_t>(p)], byArc), VYN_NO_ERROR);
    ASSERT_EQ(net.DeleteNode(deleted), VYN_NO_ERROR);

    EXPECT_EQ(net.NumParents(atOnce, VYN_ARC_NORMAL), 0);
    EXPECT_EQ(RowsOf(Ci(atOnce).GetCiWeights()), RowsOf(Ci(byArc).GetCiWeights()));
    if (Max(atOnce) != nullptr) {
      EXPECT_TRUE(Max(atOnce)->GetStrengthOrders().empty());
    } else {
      EXPECT_EQ(Items(Adder(atOnce)->GetParentDistinguishedStates()),
                Items(Adder(byArc)->GetParentDistinguishedStates()));
      EXPECT_EQ(Items(Adder(atOnce)->GetParentWeights()), Items(Adder(byArc)->GetParentWeights()));
    }
    EXPECT_EQ(vyntest::TableOf(net, atOnce), vyntest::TableOf(net, byArc));
    for (int h : {atOnce, byArc}) {
      Ci(h).CheckConsistency(1);
      EXPECT_TRUE(Ci(h).IsConsistent());
    }
    for (int root : roots) EXPECT_EQ(net.NumChildren(root), 0) << "P" << root;
  }
}

// An observed child of 40 parents, whose derived table would be too large
// to build: while its parents go at once, each arc's removal derives from
// the child's observation, and the definition (which has already let every
// parent go) must not try to build the table of the parents still listed.
// The call answers 0 and logs nothing; the child keeps its evidence and
// its table is the leak. Deleting such a child logs nothing either.
TEST_P(ManyParentsGrow, ObservedChildLosesItsParentsSilently) {
  const KindCase& c = GetParam();
  Roots(40);
  const int child = build.Node(c.kind, "C", c.outcomes, {});
  const int deleted = build.Node(c.kind, "E", c.outcomes, {});
  const Rows leak = RowsOf(Ci(child).GetCiWeights());
  // Evidence on a noisy-adder of 40 parents cannot be checked (its derived
  // table is past the limit) and is refused: its parents go as silently.
  const bool adder = Adder(child) != nullptr;
  for (int h : {child, deleted}) {
    Arcs(0, 40, h);
    ErrorH.Flush();
    ASSERT_EQ(net.GetNode(h)->Value()->SetEvidence(FixedColumn(h)), adder ? VYN_OUT_OF_MEMORY : VYN_NO_ERROR);
    ASSERT_EQ(net.GetNode(h)->Value()->IsObserved(), !adder);
  }
  ErrorH.Flush();
  ASSERT_EQ(net.RemoveArcsFromParents(child), VYN_NO_ERROR);
  ASSERT_EQ(net.DeleteNode(deleted), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{});
  EXPECT_EQ(net.NumParents(child, VYN_ARC_NORMAL), 0);
  if (!adder) {
    EXPECT_EQ(net.GetNode(child)->Value()->GetEvidence(), FixedColumn(child));
  }
  EXPECT_EQ(RowsOf(Ci(child).GetCiWeights()), leak);
  const std::vector<double> table = vyntest::TableOf(net, child);
  ASSERT_EQ(table.size(), leak[0].size());
  for (size_t j = 0; j < table.size(); ++j) EXPECT_NEAR(table[j], leak[0][j], 1e-15) << "outcome " << j;
  for (int root : roots) EXPECT_EQ(net.NumChildren(root), 0) << "P" << root;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ManyParentsGrow,
                         ::testing::Values(KindCase{"NoisyMax2", VYN_NOISY_MAX, 2},
                                           KindCase{"NoisyMax10", VYN_NOISY_MAX, 10},
                                           KindCase{"NoisyAdder3", VYN_NOISY_ADDER, 3},
                                           KindCase{"NoisyAdder7", VYN_NOISY_ADDER, 7}),
                         [](const ::testing::TestParamInfo<KindCase>& param) { return std::string(param.param.name); });

struct TripCase {
  const char* name;
  int kind;
  int format;
  const char* extension;
};

class ManyParentsTrip : public ManyParentsTest, public ::testing::WithParamInterface<TripCase> {};

// Every parent's block of its own rows, strength orders reversed for every
// third parent, for the noisy-adder distinguished outcomes, weights and the
// single-fault function: all of it comes back.
TEST_P(ManyParentsTrip, NodeOfManyParentsComesBackWhole) {
  const TripCase& c = GetParam();
  const int count = vyntest::ScaleSize(2000, 200);
  const int n = 3;
  Roots(count);
  int child = build.Node(c.kind, "C", n, {});
  Arcs(0, count, child);
  Rows rows;
  if (VYN_noisyAdder* adder = Adder(child)) {
    ASSERT_EQ(adder->SetFunction(VYN_noisyAdder::VYN_NOISY_ADDER_SINGLEFAULT), VYN_NO_ERROR);
    VYN_doubleArray weights;
    for (int p = 0; p <= count; ++p) weights.Add(0.5 * (1 + p % 4));
    ASSERT_EQ(adder->SetParentWeights(weights), VYN_NO_ERROR);
    for (int p = 0; p < count; ++p) {
      const int distinguished = p % counts[static_cast<size_t>(p)];
      ASSERT_EQ(adder->SetParentDistinguishedState(p, distinguished), VYN_NO_ERROR);
      for (int o = 0; o < counts[static_cast<size_t>(p)]; ++o) {
        rows.push_back(o == distinguished ? Unit(n, adder->GetDistinguishedState())
                                          : Dyadic(static_cast<int>(rows.size()), n));
      }
    }
  } else {
    for (int p = 0; p < count; ++p) {
      const int m = counts[static_cast<size_t>(p)];
      if (p % 3 == 0) {
        VYN_intArray reversed;
        for (int k = m - 1; k >= 0; --k) reversed.Add(k);
        ASSERT_EQ(Max(child)->SetParentOutcomeStrengths(p, reversed), VYN_NO_ERROR);
      }
      for (int k = 0; k < m; ++k) rows.push_back(k + 1 < m ? Dyadic(static_cast<int>(rows.size()), n) : Unit(n, n - 1));
    }
  }
  rows.push_back(Dyadic(5, n));
  ASSERT_EQ(Ci(child).SetDefinition(Flat(rows)), VYN_NO_ERROR);

  const std::string path = (vyntest::TempDir() / (std::string("many") + c.extension)).string();
  ASSERT_EQ(net.WriteFile(path.c_str(), c.format, nullptr), VYN_NO_ERROR);
  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.c_str(), c.format, nullptr), VYN_NO_ERROR);
  const int again = back.FindNode("C");
  ASSERT_GE(again, 0);
  EXPECT_EQ(vyntest::ParentIdsOf(back, again), vyntest::ParentIdsOf(net, child));
  EXPECT_EQ(vyntest::OutcomeNamesOf(back, again), vyntest::OutcomeNamesOf(net, child));
  auto* read = dynamic_cast<VYN_ciDefinition*>(back.GetNode(again)->Definition());
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->GetType(), c.kind);
  EXPECT_EQ(RowsOf(read->GetCiWeights()), rows);
  if (VYN_noisyAdder* adder = Adder(child)) {
    auto* readAdder = dynamic_cast<VYN_noisyAdder*>(read);
    EXPECT_EQ(readAdder->GetFunction(), adder->GetFunction());
    EXPECT_EQ(readAdder->GetDistinguishedState(), adder->GetDistinguishedState());
    EXPECT_EQ(Items(readAdder->GetParentDistinguishedStates()), Items(adder->GetParentDistinguishedStates()));
    EXPECT_EQ(Items(readAdder->GetParentWeights()), Items(adder->GetParentWeights()));
  } else {
    const auto& orders = dynamic_cast<VYN_noisyMAX*>(read)->GetStrengthOrders();
    ASSERT_EQ(orders.size(), static_cast<size_t>(count));
    for (int p = 0; p < count; ++p) {
      EXPECT_EQ(Items(orders[static_cast<size_t>(p)]), Items(Max(child)->GetStrengthOrders()[static_cast<size_t>(p)]))
          << "parent " << p;
    }
  }
  read->CheckConsistency(1);
  EXPECT_TRUE(read->IsConsistent());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ManyParentsTrip,
    ::testing::Values(TripCase{"NoisyMaxNative", VYN_NOISY_MAX, VYN_FORMAT_VYN, ".vyn"},
                      TripCase{"NoisyMaxNetworkXml", VYN_NOISY_MAX, VYN_FORMAT_XVYN, ".xvyn"},
                      TripCase{"NoisyAdderNetworkXml", VYN_NOISY_ADDER, VYN_FORMAT_XVYN, ".xvyn"}),
    [](const ::testing::TestParamInfo<TripCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace cidefinition_test
