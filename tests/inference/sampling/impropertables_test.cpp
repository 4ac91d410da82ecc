// The six samplers on tables whose columns do not sum to 1, and on weights
// that lie outside the doubles; the hybrid samplers on discrete rows that
// do not sum to 1. A network's distribution is the product of
// its tables over its total weight, whatever the columns sum to; every
// sampler must come to it (brute-force enumeration), a node left alone by
// the relevance reduction and a node drawn among others alike. Every run is
// seeded (srand for the rand-based samplers, the test seed for AIS and
// EPIS); sample counts and tolerances are stated with each test.
//
// Hand-drawn graphs (arcs point down; column sums in brackets):
//
//   columns:  L (0.6, 0.1)   M (0.6, 0.1)   R (0.6, 0.1)
//                            |              |  \  S | R: (0.5, 0.8) [1.3], (0.2, 0.1) [0.3]
//                            N proper       S   |
//                                           |  /
//                                           T      T | R, S: [1.7], [0.3], zeros, [0.7]
//
//   root:     A (0.5, 0.8) -> B proper, soft evidence on B
//
//   deep:     A (0.3, 0.7) -> B -> D -> C observed   B | A: (0.1, 0.1) [0.2], (0.5, 0.5)
//
//   rare:     A (0.002, 0.6)
//             |      \    B | A: [1.7], [0.31]
//             B ----> C   C | A, B: [1.0], [0.3], [1.7], [1.2], zeros, [0.3]
//
//   comb:     H ----+------+-- ... --+       S0 ... S119: 1024 outcomes each,
//             |     |      |         |       uniform; E0 ... E119 observed
//             E0    E1     E2  ...  E119
//             |     |      |         |
//             S0    S1     S2  ...  S119    (each Sj a parent of Ej)
//
//   star:     H -> E0 ... E199, all observed
//
//   subnormal: R (0, 2.2e-308) ---> E    R certain of its second outcome
//              |                       S | R = 1: (4.9e-324, 4.9e-324, 4.9e-324)
//              S ---> T                T | S: [1], [1], [1.7]
//
//   subnormal root: S (4.9e-324, 4.9e-324, 4.9e-324) ---> T observed
//                   T | S: (0.2, 0.8), (0.2, 0.8), (0.6, 1.1)
//
//   hybrid:       D          D: (0.2, 0.3)                 rows of vector
//                / \         E | D: (0.5, 0.25), (0.1, 0.6)  elements, as
//               E   F        F | D: (0.3, 0.3), (0.6, 0.2)   given
//               |
//               C            C | E: Normal(0, 1), Normal(2, 1); observed at
//                            1.5 or not

#include "inference/sampling/sampling.h"

#include "inference/sampling/sampleweight.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"
#include "bruteforce.h"
#include "netbuild.h"
#include "samplingtest.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace impropertables_test {
namespace {

using samplingtest::AlgorithmName;
using samplingtest::RunSeeded;
using samplingtest::SamplingTest;
using samplingtest::Value;
using vyntest::Builder;
using vyntest::Table;

const int kSamplers[] = {VYN_ALG_BN_HENRION,     VYN_ALG_BN_LSAMPLING,   VYN_ALG_BN_SELF_IMPORTANCE,
                         VYN_ALG_BN_BKSAMPLING,  VYN_ALG_BN_AISSAMPLING, VYN_ALG_BN_EPISSAMPLING};
constexpr int kSamplerCount = static_cast<int>(sizeof kSamplers / sizeof kSamplers[0]);

void Hard(VYN_network& net, const char* id, int outcome) {
  ASSERT_EQ(Value(net, net.FindNode(id))->SetEvidence(outcome), VYN_NO_ERROR) << id;
}

void Soft(VYN_network& net, const char* id, const std::vector<double>& weights) {
  ASSERT_EQ(Value(net, net.FindNode(id))->SetSoftEvidence(weights), VYN_NO_ERROR) << id;
}

void BuildColumns(VYN_network& net) {
  Builder b(net);
  b.Cpt("L", 2, {}, {0.6, 0.1});
  const int m = b.Cpt("M", 2, {}, {0.6, 0.1});
  b.Cpt("N", 2, {m}, {0.3, 0.7, 0.8, 0.2});
  const int r = b.Cpt("R", 2, {}, {0.6, 0.1});
  const int s = b.Cpt("S", 2, {r}, {0.5, 0.8, 0.2, 0.1});
  b.Cpt("T", 3, {r, s}, {0.3, 0.0, 1.4, 0.1, 0.1, 0.1, 0.0, 0.0, 0.0, 0.6, 0.1, 0.0});
}

void BuildRoot(VYN_network& net) {
  Builder b(net);
  const int a = b.Cpt("A", 2, {}, {0.5, 0.8});
  b.Cpt("B", 2, {a}, {0.3, 0.7, 0.9, 0.1});
}

void BuildDeep(VYN_network& net) {
  Builder b(net);
  const int a = b.Cpt("A", 2, {}, {0.3, 0.7});
  const int bb = b.Cpt("B", 2, {a}, {0.1, 0.1, 0.5, 0.5});
  const int d = b.Cpt("D", 2, {bb}, {0.9, 0.1, 0.2, 0.8});
  b.Cpt("C", 2, {d}, {0.8, 0.2, 0.3, 0.7});
}

void BuildRare(VYN_network& net) {
  Builder b(net);
  const int a = b.Cpt("A", 2, {}, {0.002, 0.6});
  const int bb = b.Cpt("B", 3, {a}, {0.5, 0.4, 0.8, 0.01, 0.1, 0.2});
  b.Cpt("C", 2, {a, bb}, {0.9, 0.1, 0.3, 0.0, 0.2, 1.5, 0.6, 0.6, 0.0, 0.0, 0.05, 0.25});
}

// Rows that sum below the smallest normal double: S is drawn by its
// shares (a third each, not the 1/2, 1/3, 1/6 of a draw that rounds u
// times the row's sum to a subnormal number), and R's learned importance
// rows are its shares (1 / 2.2e-308 times the two samples per state of
// AIS's prior overflows, and no sample got past R).
void BuildSubnormal(VYN_network& net) {
  Builder b(net);
  const double smallest = std::numeric_limits<double>::denorm_min();
  const int r = b.Cpt("R", 2, {}, {0.0, std::numeric_limits<double>::min()});
  const int s = b.Cpt("S", 3, {r}, {0.2, 0.3, 0.5, smallest, smallest, smallest});
  b.Cpt("T", 2, {s}, {0.4, 0.6, 0.3, 0.7, 0.7, 1.0});
  b.Cpt("E", 2, {r}, {0.5, 0.5, 0.9, 0.1});
}

// EPIS's importance rows, the table times lambda (0.2, 0.2, 0.6), keep
// S's shares: unscaled, 4.9e-324 times 0.2 rounds to 0 and 4.9e-324 times
// 0.6 to 4.9e-324, and S was always drawn in its last outcome.
void BuildSubnormalRoot(VYN_network& net) {
  Builder b(net);
  const double smallest = std::numeric_limits<double>::denorm_min();
  const int s = b.Cpt("S", 3, {}, {smallest, smallest, smallest});
  b.Cpt("T", 2, {s}, {0.2, 0.8, 0.2, 0.8, 0.6, 1.1});
}

// A network, its evidence and, per sampler (in the order of kSamplers), how
// much wider its standard error of a belief p is than that of N independent
// draws, sqrt(p (1 - p) / N): the largest ratio over the network's beliefs,
// measured over forty seeds at 10^5 samples (twice, with different seeds)
// and rounded up by about a tenth. Logic sampling keeps only the samples
// that meet the evidence; where a column's sum or the evidence makes the
// weights uneven (a rare outcome of a heavy column) every sampler spreads
// wider.
struct ImproperCase {
  const char* name;
  void (*build)(VYN_network&);
  void (*evidence)(VYN_network&);
  double widening[kSamplerCount];
};

const ImproperCase kCases[] = {
    {"ColumnsNoEvidence", BuildColumns, [](VYN_network&) {}, {1.6, 1.6, 1.6, 1.4, 1.4, 2.6}},
    {"ColumnsHardEvidence", BuildColumns, [](VYN_network& n) { Hard(n, "T", 2); }, {1.2, 1.2, 1.2, 1.4, 1.3, 1.2}},
    {"ColumnsSoftEvidence", BuildColumns, [](VYN_network& n) { Soft(n, "S", {0.2, 1.0}); },
     {2.8, 1.4, 1.4, 1.8, 1.3, 2.7}},
    {"ColumnsHardAndSoftEvidence", BuildColumns,
     [](VYN_network& n) {
       Hard(n, "T", 0);
       Soft(n, "S", {0.2, 1.0});
     },
     {5.9, 1.6, 1.4, 1.9, 1.3, 2.3}},
    {"RootWithSoftEvidenceBelow", BuildRoot, [](VYN_network& n) { Soft(n, "B", {1.0, 0.2}); },
     {1.7, 1.1, 1.0, 1.1, 1.1, 1.3}},
    {"EvidenceTwoBelowAShortColumn", BuildDeep, [](VYN_network& n) { Hard(n, "C", 0); },
     {1.8, 1.5, 1.3, 1.5, 1.3, 1.4}},
    {"RareOutcomeNoEvidence", BuildRare, [](VYN_network&) {}, {6.2, 6.2, 6.2, 6.2, 5.9, 15.0}},
    {"RareOutcomeWithEvidence", BuildRare, [](VYN_network& n) { Hard(n, "C", 0); },
     {10.0, 7.9, 1.7, 3.6, 1.4, 7.9}},
    {"SubnormalRowsNoEvidence", BuildSubnormal, [](VYN_network&) {}, {1.4, 1.4, 1.4, 1.4, 1.4, 1.3}},
    {"SubnormalRowsWithEvidence", BuildSubnormal, [](VYN_network& n) { Hard(n, "E", 0); },
     {1.3, 1.3, 1.3, 1.7, 1.2, 1.3}},
    {"SubnormalRootWithEvidenceBelow", BuildSubnormalRoot, [](VYN_network& n) { Hard(n, "T", 0); },
     {2.4, 1.2, 1.3, 1.3, 1.3, 1.3}},
};

const int kSamples = vyntest::ScaleSize(100000, 10000);
constexpr double kStandardErrors = 4.5;

using ImproperParam = std::tuple<int, ImproperCase>;

std::string ImproperName(const ::testing::TestParamInfo<ImproperParam>& info) {
  return std::string(AlgorithmName(kSamplers[std::get<0>(info.param)])) + "_" + std::get<1>(info.param).name;
}
void PrintTo(const ImproperCase& c, std::ostream* os) { *os << c.name; }

class ImproperTablesTest : public SamplingTest, public ::testing::WithParamInterface<ImproperParam> {};

// Every belief within 4.5 of its standard errors of the enumeration's. A
// sampler that draws each outcome from the column's running sum (what a
// short column lacks going to its last outcome) misses by up to 0.72 here,
// and AIS with importance rows that keep the column's sum by up to 0.45.
TEST_P(ImproperTablesTest, BeliefsAreTheProductOfTheTables) {
  const int algorithm = kSamplers[std::get<0>(GetParam())];
  const ImproperCase& ic = std::get<1>(GetParam());
  VYN_network net;
  ic.build(net);
  ic.evidence(net);
  if (HasFatalFailure()) return;
  const vyntest::BruteForce truth = vyntest::EnumerateWide(net);
  ASSERT_FALSE(truth.widePe.IsZero());
  const double widening = ic.widening[std::get<0>(GetParam())];
  net.numberOfSamples = kSamples;
  ASSERT_EQ(RunSeeded(net, algorithm, 7u), VYN_NO_ERROR);
  double worst = 0.0;  // in standard errors
  for (const auto& entry : truth.posterior) {
    if (Value(net, entry.first)->IsObserved()) continue;
    SCOPED_TRACE(net.GetNode(entry.first)->GetId());
    ASSERT_TRUE(Value(net, entry.first)->IsValueValid());
    const std::vector<double> got = samplingtest::BeliefsOf(net, entry.first);
    ASSERT_EQ(got.size(), entry.second.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      const double p = entry.second[k];
      const double error = widening * std::sqrt(p * (1.0 - p) / kSamples);
      EXPECT_NEAR(got[k], p, kStandardErrors * error + 1e-12) << "outcome " << k;
      if (error > 0.0) worst = std::max(worst, std::fabs(got[k] - p) / error);
    }
  }
  std::printf("%s %s: largest error %.1f standard errors\n", AlgorithmName(algorithm), ic.name, worst);
}

INSTANTIATE_TEST_SUITE_P(Samplers, ImproperTablesTest,
                         ::testing::Combine(::testing::Range(0, kSamplerCount), ::testing::ValuesIn(kCases)),
                         ImproperName);

// The comb: every backward step at Ej draws Sj from 1024 cells whose sum is
// about 512, and the forward pass then takes Sj's prior 1/1024, so the
// weight of a sample comes to about 0.5^120 only once the forward pass has
// run, after about 2^1080 on the way. Kept in plain doubles, that
// overflows to infinity, and the update answers -2 "The evidence is
// impossible: the beliefs of node [H] cannot be computed" (P(e) is
// 2.9e-36). H's exact
// belief is 0.822; over thirty seeds at 2,000 samples its standard
// deviation was 0.0077, below that of 2,000 independent draws (0.0086),
// and the tolerance is 4.5 of the latter.
TEST_F(SamplingTest, BackwardWeightsBeyondTheDoublesOnTheWayStillCount) {
  constexpr int kTeeth = 120;
  constexpr int kOutcomes = 1024;
  VYN_network net;
  Builder b(net);
  const int hub = b.Cpt("H", 2, {}, {0.3, 0.7});
  for (int j = 0; j < kTeeth; ++j) {
    const int s = b.Cpt("S" + std::to_string(j), kOutcomes, {}, Table(kOutcomes, 1.0 / kOutcomes));
    // P(Ej = 0 | h, s) spread over [0.2, 0.8] by s, a little higher for h0.
    Table t;
    for (int h = 0; h < 2; ++h) {
      for (int x = 0; x < kOutcomes; ++x) {
        const double p = (h == 0 ? 0.21 : 0.2) + 0.6 * std::fmod((x + 1) * 0.6180339887 + 0.5 * h + 0.1 * j, 1.0);
        t.insert(t.end(), {p, 1.0 - p});
      }
    }
    b.Evidence(b.Cpt("E" + std::to_string(j), 2, {hub, s}, t), 0);
  }
  const double exact = samplingtest::ExactMarginals(net).at("H")[0];
  const int samples = vyntest::ScaleSize(2000, 200);
  net.numberOfSamples = samples;
  ASSERT_EQ(RunSeeded(net, VYN_ALG_BN_BKSAMPLING, 5u), VYN_NO_ERROR);
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    EXPECT_TRUE(Value(net, h)->IsValueValid()) << net.GetNode(h)->GetId();
  }
  const double got = samplingtest::BeliefsOf(net, hub)[0];
  std::printf("Backward on the comb: H %.4f, exact %.4f\n", got, exact);
  EXPECT_NEAR(got, exact, kStandardErrors * std::sqrt(exact * (1.0 - exact) / samples));
}

// The star: every sample weighs about 1e-392 (P(e)), below the smallest
// double. Kept in plain doubles, the weights fall to 0 at the 166th
// observation, and every sampler answers -5 "No sample matched the
// evidence" (logic sampling does, rightly, here: it keeps only the samples
// that meet all 200 observations, and is left out). The children's likelihoods cancel in pairs, so H's belief is
// its prior (0.3, 0.7) and every sample weighs about the same; over thirty
// seeds the standard deviation of H's belief was at most 1.14 times that
// of N independent draws, and the tolerance is 4.5 of the latter.
TEST_F(SamplingTest, WeightsBelowTheSmallestDoubleStillCount) {
  constexpr int kChildren = 200;
  VYN_network net;
  Builder b(net);
  const int hub = b.Cpt("H", 2, {}, {0.3, 0.7});
  for (int j = 0; j < kChildren; ++j) {
    const Table t = j % 2 == 0 ? Table{0.01, 0.99, 0.012, 0.988} : Table{0.012, 0.988, 0.01, 0.99};
    b.Evidence(b.Cpt("E" + std::to_string(j), 2, {hub}, t), 0);
  }
  const double want = samplingtest::ExactMarginals(net).at("H")[0];
  EXPECT_NEAR(want, 0.3, 1e-9);
  const int samples = vyntest::ScaleSize(20000, 2000);
  net.numberOfSamples = samples;
  for (int algorithm : kSamplers) {
    if (algorithm == VYN_ALG_BN_HENRION) continue;
    SCOPED_TRACE(AlgorithmName(algorithm));
    ASSERT_EQ(RunSeeded(net, algorithm, 9u), VYN_NO_ERROR);
    ASSERT_TRUE(Value(net, hub)->IsValueValid());
    EXPECT_NEAR(samplingtest::BeliefsOf(net, hub)[0], want, kStandardErrors * std::sqrt(want * (1.0 - want) / samples));
  }
}

// A weight's amount in the sums does not depend on how the weight was kept:
// the same value reached as a plain product and through a detour beyond
// the doubles (so kept with an exponent of its own) adds the same amount and
// asks for the same rescaling, whatever reference the run's first weight
// set: the shortcut that plain weights take must agree with the full
// computation at its bounds (an amount that is no longer a normal double, a
// weight that raises the reference) and between them.
TEST_F(SamplingTest, WeightAmountsDoNotDependOnHowTheWeightWasKept) {
  // The first weights, as products (the last two beyond the doubles).
  const std::vector<Table> firsts = {{1.0},       {0.75},      {0x1p-300},           {0x1.8p+200},
                                     {0x1p-1000}, {0x1p-1060}, {0x1p+900},           {0x1p+1000},
                                     {0x1p+1000, 0x1p+75},     {0x1p-1000, 0x1p-1000}};
  // Values across the plain weights, and around the first: the raise lies
  // 256 binary orders above it, the end of the normal amounts 1022 below.
  const Table plain = {0x1p-256, 0x1p-255, 0x1.8p-200, 0.3, 1.0, 0x1p+100, 0x1.fffffffffffffp+255, 0x1p+256};
  const int orders[] = {0, 1, -1, 100, -100, 255, 256, 257, -1021, -1022, -1023, -1024, -1074};
  for (const Table& first : firsts) {
    double reference = 1.0;
    for (double factor : first) reference *= factor;
    Table values = plain;
    for (int k : orders) {
      for (double m : {1.0, 1.0 + 0x1p-52}) values.push_back(std::ldexp(reference * m, k));
    }
    for (double v : values) {
      if (!(v > 0.0) || !std::isfinite(v)) continue;
      SCOPED_TRACE(::testing::Message() << "first " << reference << ", value " << v);
      SampleWeightScale plainScale;
      SampleWeightScale detourScale;
      double rescale = 1.0;
      SampleWeight start;
      for (double factor : first) ASSERT_TRUE(start.Multiply(factor));
      plainScale.Relative(start, rescale);
      detourScale.Relative(start, rescale);
      SampleWeight kept;
      ASSERT_TRUE(kept.Multiply(v));
      ASSERT_EQ(kept.ToDouble(), v);
      SampleWeight detour;
      for (double factor : {0x1p+600, 0x1p-600, v}) ASSERT_TRUE(detour.Multiply(factor));
      double keptRescale = 0.0;
      double detourRescale = 0.0;
      const double keptAmount = plainScale.Relative(kept, keptRescale);
      const double detourAmount = detourScale.Relative(detour, detourRescale);
      EXPECT_EQ(keptAmount, detourAmount);
      EXPECT_EQ(keptRescale, detourRescale);
    }
  }
}

// The hybrid samplers on the hybrid network: each draws a discrete outcome
// from the element's row divided by its sum and weighs the sample by that
// sum, as the discrete samplers do, so the beliefs come to the product of
// the rows as they are (enumeration over D, E and F, with C's density at
// 1.5 when observed). Loopy propagation gets there for what its messages
// carry: a child without evidence below sends its parent no message, so
// without evidence E and F each see D's row with the other child's rows
// left out ("alone"); with C observed F's belief is the exact one.
constexpr double kHybridD[2] = {0.2, 0.3};
constexpr double kHybridE[2][2] = {{0.5, 0.25}, {0.1, 0.6}};
constexpr double kHybridF[2][2] = {{0.3, 0.3}, {0.6, 0.2}};
constexpr double kHybridEvidence = 1.5;

void BuildHybrid(VYN_network& net, bool observed) {
  Builder b(net);
  const int d = b.DiscreteRows("D", 2, {}, {{kHybridD[0], kHybridD[1]}});
  const int e = b.DiscreteRows("E", 2, {d}, {{kHybridE[0][0], kHybridE[0][1]}, {kHybridE[1][0], kHybridE[1][1]}});
  b.DiscreteRows("F", 2, {d}, {{kHybridF[0][0], kHybridF[0][1]}, {kHybridF[1][0], kHybridF[1][1]}});
  const int c = b.Distribution("C", {e}, {"Normal(0, 1)", "Normal(2, 1)"}, -10.0, 10.0);
  if (observed) b.Observe(c, kHybridEvidence);
}

// P(node = 1) in the hybrid network (node 0, 1, 2: D, E, F); `alone`: the
// other child of D counts as if its rows summed to 1.
double HybridBelief(int node, bool observed, bool alone) {
  const double kPi = 3.14159265358979323846;
  double weight[2] = {0.0, 0.0};
  for (int d = 0; d < 2; ++d) {
    for (int e = 0; e < 2; ++e) {
      for (int f = 0; f < 2; ++f) {
        double w = kHybridD[d] * kHybridE[d][e] * kHybridF[d][f];
        if (observed) {
          const double z = kHybridEvidence - 2.0 * e;
          w *= std::exp(-0.5 * z * z) / std::sqrt(2.0 * kPi);
        }
        if (alone && node == 1) w /= kHybridF[d][0] + kHybridF[d][1];
        if (alone && node == 2) w /= kHybridE[d][0] + kHybridE[d][1];
        weight[node == 0 ? d : node == 1 ? e : f] += w;
      }
    }
  }
  return weight[1] / (weight[0] + weight[1]);
}

// An algorithm on the hybrid network, the nodes it must get right and how
// much wider its standard error of a belief p is than that of N independent
// draws: the largest ratio over forty seeds at 4,000, 20,000 and 100,000
// samples (1.08 for the samplers, 1.31 for loopy propagation), rounded up.
struct HybridCase {
  const char* name;
  int algorithm;
  bool observed;
  bool alone;
  std::vector<int> nodes;
  double widening;
};

const HybridCase kHybridCases[] = {
    {"LikelihoodNoEvidence", VYN_ALG_HBN_HLW, false, false, {0, 1, 2}, 1.2},
    {"LikelihoodEvidence", VYN_ALG_HBN_HLW, true, false, {0, 1, 2}, 1.2},
    {"LogicNoEvidence", VYN_ALG_HBN_HLOGIC, false, false, {0, 1, 2}, 1.2},
    {"EPISEvidence", VYN_ALG_HBN_HEPIS, true, false, {0, 1, 2}, 1.2},
    {"LoopyNoEvidence", VYN_ALG_HBN_HLBP, false, true, {1, 2}, 1.4},
    {"LoopyEvidence", VYN_ALG_HBN_HLBP, true, false, {2}, 1.4},
};

void PrintTo(const HybridCase& c, std::ostream* os) { *os << c.name; }

class HybridShortRowsTest : public SamplingTest, public ::testing::WithParamInterface<HybridCase> {};

// Every belief checked within 4.5 of its standard errors. Drawn from the
// rows' running sums (what a short row lacks going to its last outcome),
// likelihood weighting and logic sampling miss D by 0.14 without evidence,
// EPIS by 0.06 with it; loopy propagation's messages, drawn so from D's
// row and weighed 1, miss E by 0.18 without evidence and F by 0.18 with it.
TEST_P(HybridShortRowsTest, BeliefsAreTheProductOfTheRows) {
  const HybridCase& hc = GetParam();
  VYN_network net;
  BuildHybrid(net, hc.observed);
  ASSERT_FALSE(HasFatalFailure());
  const int samples = vyntest::ScaleSize(20000, 4000);
  net.numberOfSamples = samples;
  net.SetDefaultHBNAlgorithm(hc.algorithm);
  VYN_SetSamplingTestSeed(31);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  const char* const ids[] = {"D", "E", "F"};
  for (int node : hc.nodes) {
    SCOPED_TRACE(ids[node]);
    const int h = net.FindNode(ids[node]);
    ASSERT_TRUE(Value(net, h)->IsValueValid());
    const double p = HybridBelief(node, hc.observed, hc.alone);
    const double error = hc.widening * std::sqrt(p * (1.0 - p) / samples);
    EXPECT_NEAR(samplingtest::BeliefsOf(net, h)[1], p, kStandardErrors * error);
  }
}

INSTANTIATE_TEST_SUITE_P(Hybrid, HybridShortRowsTest, ::testing::ValuesIn(kHybridCases),
                         samplingtest::CaseNameOf<HybridCase>);

}  // namespace
}  // namespace impropertables_test
