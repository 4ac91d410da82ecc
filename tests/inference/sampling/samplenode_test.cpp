// The sample net and its nodes: the importance draw pinned to its generator,
// the generators beside it, the heuristic and learned importance tables of
// AIS, the floor of EPIS, the ancestor flags, the write-back when a sampler
// fails, and EPIS on a very long chain in a small stack.
//
// Hand-drawn graphs (arcs point down; * marks evidence):
//
//   start:  A (n states)     flags:  C          F     write-back:  E*
//           |                        |          |                 / |
//           E*                       A          |                X  Y
//                                    |          |                |
//                                    E1*        |                B* (impossible)
//                                    |          |
//                                    B          |
//                                    |          |
//                                    E2* -----> D
//
//   chain: X0 -> X1 -> ... -> Xn-1*

#include "inference/sampling/samplenode.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "inference/exact/r_node.h"
#include "inference/sampling/samplingadapter.h"
#include "network/algparams.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"
#include "netbuild.h"
#include "samplingseed.h"
#include "samplingtest.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace samplenode_test {
namespace {

using vyntest::operator<<;
using samplingtest::BeliefsOf;
using samplingtest::SamplingTest;
using samplingtest::Value;
using vyntest::Builder;
using vyntest::Table;

// A lone sample node over a one-dimensional table, with its importance
// table, ready to draw.
struct LoneNode {
  explicit LoneNode(const Table& importance, const Table& table) : node(static_cast<int>(table.size())) {
    int n = static_cast<int>(table.size());
    EXPECT_EQ(cpt.Setup(&n, 1), VYN_NO_ERROR);
    for (int x = 0; x < n; ++x) cpt.Subscript(x) = table[static_cast<std::size_t>(x)];
    node.cpt = &cpt;
    node.icpt = new VYN_Dmatrix(cpt);
    for (int x = 0; x < n; ++x) node.icpt->Subscript(x) = importance[static_cast<std::size_t>(x)];
    node.statePointers = new int*[1]{&node.currentState};
  }
  VYN_Dmatrix cpt;
  SampleNode node;
};

// The importance draw

// Each case takes the first draw after a test seed whose draw lies in
// [lo, hi) (samplingseed.h). The draw has 52 bits: one below 2e-5 takes a
// first state of that probability, one just above it the next state (a
// draw of 15 bits, k / 32767, cannot fall between 0 and 3.05e-5).
struct DrawCase {
  const char* name;
  double lo;
  double hi;
  Table importance;
  Table table;
  int state;
  double ratio;  // times 2^scale
  int scale = 0;
};

constexpr double kSmallest = 4.9406564584124654e-324;  // 2^-1074

const DrawCase kDraws[] = {
    {"LowDrawTakesStateZero", 0.0, 0.5, {0.5, 0.5}, {0.2, 0.8}, 0, 0.4},
    {"HighDrawTakesStateOne", 0.5, 1.0, {0.5, 0.5}, {0.2, 0.8}, 1, 1.6},
    // A row that does not sum to 1 is drawn by its shares (2/3, 1/3, 0),
    // and the ratio is the table's entry over the share.
    {"ShortRowFirstShare", 0.6, 0.66, {0.1, 0.05, 0.0}, {0.3, 0.3, 0.4}, 0, 0.45},
    {"ShortRowLastPositiveShareNeverTheZeroState", 0.7, 1.0, {0.1, 0.05, 0.0}, {0.3, 0.3, 0.4}, 1, 0.9},
    {"LongRowByItsShares", 0.6, 0.7, {0.8, 0.7}, {0.5, 0.5}, 1, 0.5 / (0.7 / 1.5)},
    {"DrawBelowARareStateTakesIt", 0.0, 2e-5, {2e-5, 1.0 - 2e-5}, {0.5, 0.5}, 0, 0.5 / 2e-5},
    {"DrawJustAboveARareStatePassesIt", 2e-5, 3e-5, {2e-5, 1.0 - 2e-5}, {0.5, 0.5}, 1, 0.5 / (1.0 - 2e-5)},
    // A row that does not sum to 1 takes a rare state at its share: 2e-5
    // of 1.30002 is drawn below 1.54e-5.
    {"DrawBelowARareShareOfALongRowTakesIt", 0.0, 1.5e-5, {2e-5, 1.3}, {0.5, 0.5}, 0, 0.5 / (2e-5 / 1.30002)},
    {"RowOfZerosWeighsNothing", 0.0, 1.0, {0.0, 0.0}, {0.0, 0.0}, 0, 0.0},
    // Entries below the normal doubles keep their shares and their digits:
    // a row of three 2^-1074 draws each state a third of the time (a draw
    // of 0.45 times the row's sum, rounded to a subnormal, would fall in
    // the first state), and 2^-1074 over an importance share of 0.6 weighs
    // 2^-1074 / 0.6, not its nearest subnormal 2^-1073.
    {"SubnormalRowByItsShares", 0.4, 0.5, {kSmallest, kSmallest, kSmallest}, {kSmallest, kSmallest, kSmallest}, 1,
     3.0, 1074},
    {"SubnormalEntryWeighsWithItsDigits", 0.0, 0.6, {0.6, 0.4}, {kSmallest, kSmallest}, 0, 1.0 / 0.6, 1074},
};

class DrawTest : public SamplingTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(DrawTest, PinnedToTheGenerator) {
  const DrawCase& dc = GetParam();
  LoneNode lone(dc.importance, dc.table);
  VYN_SetSamplingTestSeed(SeedOfFirstFineDraw(dc.lo, dc.hi));
  int exponent = 0;
  const double ratio = lone.node.takeImportanceSample(exponent);
  EXPECT_DOUBLE_EQ(std::ldexp(ratio, exponent + dc.scale), dc.ratio);
  EXPECT_EQ(lone.node.currentState, dc.state);
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawTest, ::testing::ValuesIn(kDraws),
                         samplingtest::CaseNameOf<DrawCase>);

TEST_F(SamplingTest, WriteBeliefsBackGivesTheValueItsWeights) {
  VYN_network net;
  Builder b(net);
  int a = b.Cpt("A", 3, {}, {0.2, 0.5, 0.3});
  SampleNode node(3);
  for (int x = 0; x < 3; ++x) node.weights.Subscript(x) = std::vector<double>{1.0, 3.0, 4.0}[static_cast<std::size_t>(x)];
  EXPECT_EQ(node.NormalizeWeight(), 8.0);
  net.InvalidateAllBeliefs();
  ASSERT_EQ(node.WriteBeliefsBack(net.GetNode(a)), VYN_NO_ERROR);
  EXPECT_EQ(BeliefsOf(net, a), (std::vector<double>{0.125, 0.375, 0.5}));
  EXPECT_TRUE(Value(net, a)->IsValueValid());
  EXPECT_EQ(node.WriteBeliefsBack(nullptr), VYN_OUT_OF_RANGE);
}

// Generators beside the draw

// The minimal standard generator with its shuffle table, computed with
// 64-bit products rather than Schrage's method.
double ReferenceRand01(std::int64_t& idum, std::int64_t* iv, std::int64_t& iy) {
  const std::int64_t m = 2147483647;
  if (idum <= 0 || iy == 0) {
    idum = idum < 0 ? -idum : 1;
    for (int j = 39; j >= 0; --j) {
      idum = idum * 16807 % m;
      if (j < 32) iv[j] = idum;
    }
    iy = iv[0];
  }
  idum = idum * 16807 % m;
  int j = static_cast<int>(iy / 67108864);
  iy = iv[j];
  iv[j] = idum;
  return std::min(static_cast<double>(iy) * 4.656612875245797e-10, 0.99999988);
}

TEST_F(SamplingTest, Rand01IsTheShuffledMinimalStandardGenerator) {
  for (int seed : {-1, -123456789, 0}) {
    SCOPED_TRACE(seed);
    VYN_SetSamplingTestSeed(seed);
    std::int64_t idum = seed;
    std::int64_t iv[32] = {};
    std::int64_t iy = 0;
    for (int k = 0; k < 1000; ++k) {
      double want = ReferenceRand01(idum, iv, iy);
      ASSERT_EQ(SampleNode::Rand01(), want) << k;
    }
  }
}

TEST_F(SamplingTest, PsdesHashesAsPublished) {
  struct {
    std::uint32_t lword, irword, outL, outR;
  } const kKnown[] = {
      {1, 1, 0x604d1dceu, 0x509c0c23u},
      {1, 99, 0xd97f8571u, 0xa66cb41au},
      {99, 1, 0x7822309du, 0x64300984u},
      {99, 99, 0xd7f376f0u, 0x59ba89ebu},
  };
  for (const auto& k : kKnown) {
    std::uint32_t l = k.lword, r = k.irword;
    SampleNode::psdes(&l, &r);
    EXPECT_EQ(l, k.outL) << k.lword << "," << k.irword;
    EXPECT_EQ(r, k.outR) << k.lword << "," << k.irword;
  }
}

TEST_F(SamplingTest, RandBestHashesItsCounterUnderTheSecondWord) {
  VYN_SetSamplingTestSeed(-7);  // moves 7 into the second word, counter 1
  for (std::uint32_t counter = 1; counter <= 3; ++counter) {
    std::uint32_t l = 7, r = counter;
    SampleNode::psdes(&l, &r);
    EXPECT_EQ(SampleNode::RandBest(), static_cast<double>(r & 0x7fffffu) / 8388608.0) << counter;
  }
}

// Sample nets over unreduced networks

// The sample net of the whole network as it stands, with its importance
// parameters set.
class SampleNetTest : public SamplingTest {
 protected:
  void Build() {
    reduced = std::make_unique<VYN_rNetwork>(net, true);
    ASSERT_EQ(reduced->GetStatus(), VYN_NO_ERROR);
    adapter = std::make_unique<SamplingAdapter>(*reduced);
    sampleNet = std::make_unique<SampleNet>(*adapter);
    ASSERT_EQ(sampleNet->GetStatus(), VYN_NO_ERROR);
    ASSERT_EQ(sampleNet->SetParameterForImportanceSampling(), VYN_NO_ERROR);
  }
  void TearDown() override {
    if (sampleNet) sampleNet->ClearImportanceParameter();
    sampleNet.reset();
    SamplingTest::TearDown();
  }
  int Position(int handle) { return reduced->FindThisNode(net.GetNode(handle)); }
  SampleNode& NodeOf(int handle) { return *sampleNet->GetNode(Position(handle)); }
  std::vector<double> Row(VYN_Dmatrix* m) {
    return std::vector<double>(&m->GetItems().Subscript(0), &m->GetItems().Subscript(0) + m->GetSize());
  }

  VYN_network net;
  Builder b{net};
  std::unique_ptr<VYN_rNetwork> reduced;
  std::unique_ptr<SamplingAdapter> adapter;
  std::unique_ptr<SampleNet> sampleNet;
};

// A over n states with the row given, its child E observed.
struct StartCase {
  const char* name;
  Table row;
  bool uniform;
  Table expected;
};

Table TwentyFiveStates(bool uniform) {
  Table t(25, 0.0);
  for (int x : {0, 3, 7, 11, 24}) t[static_cast<std::size_t>(x)] = uniform ? 0.2 : (x == 0 ? 0.92 : 0.02);
  return t;
}

const StartCase kStarts[] = {
    {"ThreeStates", {0.95, 0.04, 0.01}, false, {0.8, 0.1, 0.1}},
    {"ZeroStaysZero", {0.98, 0.02, 0.0}, false, {0.9, 0.1, 0.0}},
    {"SevenStates", {0.02, 0.86, 0.03, 0.05, 0.04, 0.0, 0.0}, false, {0.04, 0.83, 0.04, 0.05, 0.04, 0.0, 0.0}},
    {"UniformFlag", {0.95, 0.04, 0.01}, true, {1.0 / 3, 1.0 / 3, 1.0 / 3}},
    {"TwentyFiveStates", TwentyFiveStates(false), false, TwentyFiveStates(true)},
};

class AISStartTest : public SampleNetTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(AISStartTest, FlaggedRowStartsAboveItsFloor) {
  const StartCase& sc = GetParam();
  const int n = static_cast<int>(sc.row.size());
  int a = b.Cpt("A", n, {}, sc.row);
  Table rows;
  for (int x = 0; x < n; ++x) rows.insert(rows.end(), {0.5, 0.5});
  int e = b.Cpt("E", 2, {a}, rows);
  b.Evidence(e, 0);
  Build();
  ASSERT_TRUE(NodeOf(a).parentFlag);
  sampleNet->InitNormalizedTable(Position(a), sc.uniform);
  std::vector<double> got = Row(NodeOf(a).icpt);
  ASSERT_EQ(got.size(), sc.expected.size());
  for (std::size_t x = 0; x < got.size(); ++x) EXPECT_NEAR(got[x], sc.expected[x], 1e-12) << x;
  // The evidence node is not flagged: its importance table stays its table.
  sampleNet->InitNormalizedTable(Position(e), false);
  EXPECT_EQ(Row(NodeOf(e).icpt), rows);
}

INSTANTIATE_TEST_SUITE_P(Cases, AISStartTest, ::testing::ValuesIn(kStarts),
                         samplingtest::CaseNameOf<StartCase>);

// A row moves by the learning rate toward its weighted outcome frequencies,
// with its table counted as two samples per state (6 here): eight samples
// of weight 1 in row 0 weigh 8, one sample of weight 4 in row 1 weighs as
// one sample, and a row without samples moves toward its table.
TEST_F(SampleNetTest, LearningMovesRowsTowardTheirEstimatesAtAFallingRate) {
  int p = b.Cpt("P", 2, {}, {0.5, 0.5});
  int a = b.Cpt("A", 3, {p}, {0.95, 0.04, 0.01, 0.2, 0.3, 0.5});
  int e = b.Cpt("E", 2, {a}, {0.5, 0.5, 0.2, 0.8, 0.9, 0.1});
  b.Evidence(e, 1);
  Build();
  SampleNode& na = NodeOf(a);
  sampleNet->learningRate = 0.4;
  const Table sums = {1.0, 3.0, 4.0, 0.0, 0.0, 4.0};
  for (int k = 0; k < 6; ++k) na.importantTable->Subscript(k) = sums[static_cast<std::size_t>(k)];
  const Table squares = {1.0, 3.0, 4.0, 0.0, 0.0, 16.0};
  for (int k = 0; k < 6; ++k) na.importantSquares.Subscript(k) = squares[static_cast<std::size_t>(k)];
  sampleNet->UpdateNormalizedTable();
  std::vector<double> learned = Row(na.icpt);
  const Table want = {
      0.4 * (8 * 0.125 + 6 * 0.95) / 14 + 0.6 * 0.95, 0.4 * (8 * 0.375 + 6 * 0.04) / 14 + 0.6 * 0.04,
      0.4 * (8 * 0.5 + 6 * 0.01) / 14 + 0.6 * 0.01,    0.4 * (6 * 0.2) / 7 + 0.6 * 0.2,
      0.4 * (6 * 0.3) / 7 + 0.6 * 0.3,                 0.4 * (1 + 6 * 0.5) / 7 + 0.6 * 0.5,
  };
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(learned[k], want[k], 1e-15) << k;
  EXPECT_EQ(Row(na.importantTable), (std::vector<double>(6, 0.0)));
  EXPECT_EQ(std::vector<double>(&na.importantSquares.Subscript(0), &na.importantSquares.Subscript(0) + 6),
            (std::vector<double>(6, 0.0)));
  EXPECT_NEAR(sampleNet->learningRate, 0.36, 1e-15);
  // Without samples every row moves toward its table, at the next rate.
  const Table table = {0.95, 0.04, 0.01, 0.2, 0.3, 0.5};
  sampleNet->UpdateNormalizedTable();
  std::vector<double> again = Row(na.icpt);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(again[k], 0.36 * table[k] + 0.64 * learned[k], 1e-15) << k;
  EXPECT_NEAR(sampleNet->learningRate, 0.324, 1e-15);
}

// A table row that does not sum to 1 stands in for the estimate as the
// distribution it is short of: A | p0 (0.1, 0.1) counts as (0.5, 0.5). Its
// learned row stays a distribution, so that a draw never runs past its end
// onto the last outcome (which it did once the row fell short, weighing
// that outcome by a probability it is drawn more often than).
TEST_F(SampleNetTest, LearnedRowOfAShortTableRowSumsToOne) {
  int p = b.Cpt("P", 2, {}, {0.5, 0.5});
  int a = b.Cpt("A", 2, {p}, {0.1, 0.1, 0.5, 0.5});
  int e = b.Cpt("E", 2, {a}, {0.8, 0.2, 0.3, 0.7});
  b.Evidence(e, 0);
  Build();
  SampleNode& na = NodeOf(a);
  for (int k = 0; k < 4; ++k) na.icpt->Subscript(k) = 0.5;
  sampleNet->learningRate = 0.4;
  // Row 0: four samples of weight 1, three at a0: estimate (4 * 0.75 + 4 *
  // 0.5) / 8 = 0.625. Row 1: no samples.
  na.importantTable->Subscript(0) = 3.0;
  na.importantTable->Subscript(1) = 1.0;
  na.importantSquares.Subscript(0) = 3.0;
  na.importantSquares.Subscript(1) = 1.0;
  sampleNet->UpdateNormalizedTable();
  const std::vector<double> learned = Row(na.icpt);
  const Table want = {0.4 * 0.625 + 0.6 * 0.5, 0.4 * 0.375 + 0.6 * 0.5, 0.5, 0.5};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(learned[k], want[k], 1e-15) << k;
}

// Learning moves a root's table from its uniform start toward its posterior
// (0.75, 0.25): update k closes 0.4 * 0.9^k of the gap, so the ten updates
// leave 0.046 of it, and 2,500 samples an update add a little noise. Tables
// learned towards anything else (the squares of the weights, say) end near
// the most likely outcome.
TEST_F(SampleNetTest, LearningApproachesThePosteriorOfARoot) {
  int a = b.Cpt("A", 2, {}, {0.5, 0.5});
  int e = b.Cpt("E", 2, {a}, {0.9, 0.1, 0.3, 0.7});
  b.Evidence(e, 0);
  net.numberOfSamples = 1000;
  Build();
  VYN_SetSamplingTestSeed(5);
  ASSERT_EQ(sampleNet->BN_AIS_Sampling(), VYN_NO_ERROR);
  std::vector<double> learned = Row(NodeOf(a).icpt);
  EXPECT_NEAR(learned[0], 0.75 - 0.25 * 0.046, 0.02);
  EXPECT_NEAR(learned[0] + learned[1], 1.0, 1e-12);
}

// A learned row keeps every possible outcome at 1% of the uniform share or
// above (0.0025 for four states), the outcomes above the floor paying in
// equal shares; an impossible outcome stays impossible.
TEST_F(SampleNetTest, LearningKeepsEveryPossibleOutcomeAboveAFloor) {
  int a = b.Cpt("A", 4, {}, {0.99, 0.008, 0.002, 0.0});
  int e = b.Cpt("E", 2, {a}, {0.5, 0.5, 0.2, 0.8, 0.9, 0.1, 0.3, 0.7});
  b.Evidence(e, 0);
  Build();
  SampleNode& na = NodeOf(a);
  sampleNet->learningRate = 0.4;
  // A hundred samples of weight 1, all in outcome 0: the row becomes
  // (0.99370, 0.0050370, 0.0012593, 0) before the floor; raising outcome 2
  // costs 0.0012407, which outcomes 0 and 1 pay half each.
  na.importantTable->Subscript(0) = 100.0;
  na.importantSquares.Subscript(0) = 100.0;
  sampleNet->NormalizeImportantTable(Position(a));
  const Table want = {0.99308333333333333, 0.0044166666666666667, 0.0025, 0.0};
  std::vector<double> learned = Row(na.icpt);
  for (int x = 0; x < 4; ++x) EXPECT_NEAR(learned[x], want[x], 1e-12) << x;
}

struct FloorCase {
  const char* name;
  Table row;
  bool uniform;
  double eps1;  // 0: the default
  Table expected;
};

const FloorCase kFloors[] = {
    {"SixStates", {0.00005, 0.99995, 0, 0, 0, 0}, false, 0.0, {0.0001, 0.9999, 0, 0, 0, 0}},
    {"EntryThatCannotPayItsShare", {0.0001, 0.0001, 0.0001, 0.0065, 0.9932}, false, 0.0,
     {0.006, 0.006, 0.006, 0.006, 0.976}},
    {"NothingBelowTheFloor", {0.2, 0.3, 0.5, 0, 0}, false, 0.0, {0.2, 0.3, 0.5, 0, 0}},
    {"RowThatCannotPay", {0.1, 0.1, 0.1, 0.7, 0}, false, 0.3, {0.25, 0.25, 0.25, 0.25, 0}},
    {"UniformFlag", {0.1, 0.2, 0, 0.7, 0}, true, 0.0, {1.0 / 3, 1.0 / 3, 0, 1.0 / 3, 0}},
};

class EPISFloorTest : public SampleNetTest, public ::testing::WithParamInterface<FloorCase> {};

TEST_P(EPISFloorTest, FlaggedRowKeepsItsSumAndNoEntryGoesBelowTheFloor) {
  const FloorCase& fc = GetParam();
  const int n = static_cast<int>(fc.row.size());
  if (fc.eps1 > 0.0) {
    VYN_EPISParams params;
    params.eps1 = fc.eps1;
    ASSERT_EQ(net.SetEPISParams(params), VYN_NO_ERROR);
  }
  int a = b.Cpt("A", n, {}, Table(static_cast<std::size_t>(n), 1.0 / n));
  Table rows;
  for (int x = 0; x < n; ++x) rows.insert(rows.end(), {0.5, 0.5});
  b.Evidence(b.Cpt("E", 2, {a}, rows), 0);
  Build();
  SampleNode& na = NodeOf(a);
  for (int x = 0; x < n; ++x) na.icpt->Subscript(x) = fc.row[static_cast<std::size_t>(x)];
  sampleNet->InitPosteriorTable(Position(a), fc.uniform);
  std::vector<double> got = Row(na.icpt);
  for (int x = 0; x < n; ++x) EXPECT_NEAR(got[x], fc.expected[static_cast<std::size_t>(x)], 1e-12) << x;
}

INSTANTIATE_TEST_SUITE_P(Cases, EPISFloorTest, ::testing::ValuesIn(kFloors),
                         samplingtest::CaseNameOf<FloorCase>);

TEST_F(SampleNetTest, AncestorsOfEvidenceAreFlaggedAndEvidenceOnlyAboveEvidence) {
  int c = b.Cpt("C", 2, {}, {0.5, 0.5});
  int a = b.Cpt("A", 2, {c}, {0.9, 0.1, 0.2, 0.8});
  int e1 = b.Cpt("E1", 2, {a}, {0.9, 0.1, 0.2, 0.8});
  int bb = b.Cpt("B", 2, {e1}, {0.9, 0.1, 0.2, 0.8});
  int e2 = b.Cpt("E2", 2, {bb}, {0.9, 0.1, 0.2, 0.8});
  int f = b.Cpt("F", 2, {}, {0.5, 0.5});
  int d = b.Cpt("D", 2, {e2, f}, {0.9, 0.1, 0.2, 0.8, 0.3, 0.7, 0.6, 0.4});
  b.Evidence(e1, 0);
  b.Evidence(e2, 1);
  Build();
  for (int h : {c, a, e1, bb}) EXPECT_TRUE(NodeOf(h).parentFlag) << net.GetNode(h)->GetId();
  for (int h : {e2, f, d}) EXPECT_FALSE(NodeOf(h).parentFlag) << net.GetNode(h)->GetId();
  EXPECT_EQ(sampleNet->ChangeParentFlag(Position(d)), VYN_NO_ERROR);
  for (int h : {e2, f, d}) EXPECT_TRUE(NodeOf(h).parentFlag) << net.GetNode(h)->GetId();
  EXPECT_EQ(sampleNet->ChangeParentFlag(-1), VYN_OUT_OF_RANGE);
  EXPECT_EQ(sampleNet->CheckChangeFlag(), VYN_NO_ERROR);
  EXPECT_FALSE(NodeOf(d).parentFlag);
}

TEST_F(SampleNetTest, LoneNodeHasEmptyMessagesAndDrawsFromItsPrior) {
  int a = b.Cpt("A", 3, {}, {0.2, 0.5, 0.3});
  net.numberOfSamples = 40000;
  Build();
  SampleNode& na = NodeOf(a);
  for (VYN_Dmatrix* m : {na.lambdaMessages, na.newLambdaMessages, na.piMessages, na.newPiMessages}) {
    EXPECT_EQ(m->GetSize(), 0);
  }
  VYN_SetSamplingTestSeed(3);
  net.InvalidateAllBeliefs();
  ASSERT_EQ(sampleNet->BN_EPIS_Sampling(), VYN_NO_ERROR);
  std::vector<double> got = BeliefsOf(net, a);
  const Table prior = {0.2, 0.5, 0.3};
  for (int x = 0; x < 3; ++x) EXPECT_NEAR(got[static_cast<std::size_t>(x)], prior[static_cast<std::size_t>(x)], 0.01);
}

// Reduced networks that cannot be sampled are refused when the sample net
// is built; an algorithm without importance parameters refuses to run.
struct RefusalCase {
  const char* name;
  int dimensions;  // of the lone node's table; 0: no table
  int evidence;
  const char* message;
};

const RefusalCase kRefusals[] = {
    {"NoTableNoOutcomes", 0, -1, "Sampling: node '' has no outcomes"},
    {"TableWithAnExtraDimension", 2, -1, "Sampling: node '' has no table over its parents and outcomes"},
    {"EvidenceOutsideTheOutcomes", 1, 2, "Sampling: node '' has evidence outside its outcomes"},
};

class RefusalTest : public SamplingTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, SampleNetAnswersOutOfRangeWithAMessage) {
  ExpectMessages();
  const RefusalCase& rc = GetParam();
  VYN_rNetwork reduced(1);
  VYN_rNode* lone = new VYN_rNode(nullptr);
  if (rc.dimensions > 0) {
    lone->table = new VYN_Dmatrix();
    const int sizes[2] = {2, 2};
    ASSERT_EQ(lone->table->Setup(sizes, rc.dimensions), VYN_NO_ERROR);
    lone->table->FillWith(0.5);
    lone->tableKind = VYN_RNODE_OWN_TABLE;
  }
  lone->evidence = rc.evidence;
  ASSERT_EQ(reduced.AddNode(lone), VYN_NO_ERROR);
  SamplingAdapter adapter(reduced);
  SampleNet sampleNet(adapter);
  EXPECT_EQ(sampleNet.GetStatus(), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), rc.message);
  EXPECT_EQ(sampleNet.SetParameterForImportanceSampling(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(sampleNet.LBP(), VYN_OUT_OF_RANGE);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusalTest, ::testing::ValuesIn(kRefusals), samplingtest::CaseNameOf<RefusalCase>);

TEST_F(SampleNetTest, AlgorithmsNeedTheImportanceParameters) {
  ExpectMessages();
  b.Cpt("A", 2, {}, {0.3, 0.7});
  Build();
  sampleNet->ClearImportanceParameter();
  for (auto run : {&SampleNet::BN_AIS_Sampling, &SampleNet::BN_EPIS_Sampling, &SampleNet::LBP}) {
    ErrorH.Flush();
    EXPECT_EQ(((*sampleNet).*run)(), VYN_OUT_OF_RANGE);
    EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "Sampling: the importance parameters of the sample network are not set");
  }
}

// When every sample has weight 0, the failing node and all after it stay
// not valid; evidence nodes before it are written.
class FailingWriteBackTest : public SampleNetTest, public ::testing::WithParamInterface<int> {};

TEST_P(FailingWriteBackTest, FailingNodeAndLaterNodesStayNotValid) {
  int e = b.Cpt("E", 2, {}, {0.4, 0.6});
  int x = b.Cpt("X", 2, {e}, {0.9, 0.1, 0.2, 0.8});
  int bb = b.Cpt("B", 2, {x}, {1.0, 0.0, 1.0, 0.0});
  int y = b.Cpt("Y", 2, {e}, {0.7, 0.3, 0.1, 0.9});
  net.networkFlags = 0;  // B's evidence is impossible
  b.Evidence(e, 1);
  b.Evidence(bb, 1);
  net.numberOfSamples = 500;
  Build();
  ASSERT_EQ(Position(e), 0);
  net.InvalidateAllBeliefs();
  VYN_SetSamplingTestSeed(9);
  EXPECT_EQ(GetParam() == VYN_ALG_BN_AISSAMPLING ? sampleNet->BN_AIS_Sampling() : sampleNet->BN_EPIS_Sampling(),
            VYN_NO_USEFUL_SAMPLES);
  EXPECT_FALSE(Value(net, x)->IsValueValid());
  EXPECT_FALSE(Value(net, y)->IsValueValid());
  EXPECT_EQ(BeliefsOf(net, e), (std::vector<double>{0.0, 1.0}));
}

std::string SamplerName(const ::testing::TestParamInfo<int>& param) { return samplingtest::AlgorithmName(param.param); }

INSTANTIATE_TEST_SUITE_P(Samplers, FailingWriteBackTest,
                         ::testing::Values(VYN_ALG_BN_AISSAMPLING, VYN_ALG_BN_EPISSAMPLING), SamplerName);

// Scale

// Nothing on the way from the network to the written beliefs may recurse
// once per node: EPIS on a long chain with evidence at its end runs in a
// 256 KB stack. The chain is built with the network's structural checks off
// (they cost a walk per arc).
TEST_F(SamplingTest, EPISOnALongChainRunsInASmallStack) {
  const int length = vyntest::ScaleSize(100000, 10000);
  VYN_network net(length, 1024);
  net.networkFlags = 0;
  net.readingFlags = VYN_SUPPRESS_ACYCLIC | VYN_SUPPRESS_ID_IN_USE;
  Builder b(net);
  int first = b.Cpt("X0", 2, {}, {0.6, 0.4});
  int last = first;
  for (int i = 1; i < length; ++i) last = b.Cpt("X" + std::to_string(i), 2, {last}, {0.9, 0.1, 0.2, 0.8});
  net.readingFlags = 0;
  b.Evidence(last, 1);
  net.numberOfSamples = 20;
  net.SetDefaultBNAlgorithm(VYN_ALG_BN_EPISSAMPLING);
  int res = VYN_OUT_OF_RANGE;
  vyntest::RunOnStack(256 * 1024, [&] { res = net.UpdateBeliefs(); });
  ASSERT_EQ(res, VYN_NO_ERROR);
  for (int h : {first, last - 1}) {
    ASSERT_TRUE(Value(net, h)->IsValueValid());
    std::vector<double> got = BeliefsOf(net, h);
    EXPECT_NEAR(got[0] + got[1], 1.0, 1e-12);
  }
}

}  // namespace
}  // namespace samplenode_test
