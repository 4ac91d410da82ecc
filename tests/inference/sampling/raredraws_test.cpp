// Rare outcomes: every sampler draws an outcome as often as its probability
// says, however small. A uniform of 15 bits (k / 32767) takes outcome 0 of
// a row (p, 1 - p) whenever k = 0, so every p below 1/32767 is drawn about
// 1/32768 of the time: 3.05e-5 for 2e-5 (+53%), for 5e-6 six times too
// often, at any sample count.
//
// Chain (arcs point down), no evidence:
//
//   A0 -> A1 -> ... -> A9 -> B0 -> B1 -> ... -> B9
//
// Every row of an A node is (2e-5, 1 - 2e-5), of a B node (5e-6, 1 - 5e-6):
// the rows ignore the parent, so every node is drawn by itself. A chain
// keeps the twenty nodes in one reduced network (each reduced network is a
// run of its own, started from the same test seed). The mean belief in
// outcome 0 over a group is the frequency of 10 N draws, with the standard
// error sqrt(p (1 - p) / (10 N)); it must lie within 4.5 of them of p.
//
// The hybrid samplers draw the same chain of discrete (softmax) nodes, and
// each of their discrete draws is counted on its own below.

#include "equations/helement.h"
#include "foundation/doublearray.h"
#include "inference/sampling/hbnsamplingadapter.h"
#include "inference/sampling/messagehybrid.h"
#include "inference/sampling/samplenethybrid.h"
#include "inference/sampling/samplenodehybrid.h"
#include "network/network.h"
#include "bruteforce.h"
#include "netbuild.h"
#include "samplingseed.h"
#include "samplingtest.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace raredraws_test {
namespace {

using samplingtest::AlgorithmName;
using samplingtest::RunSeeded;
using samplingtest::SamplingTest;
using vyntest::Builder;

constexpr double kRareA = 2e-5;
constexpr double kRareB = 5e-6;
constexpr int kGroup = 10;
constexpr double kStandardErrors = 4.5;

struct Chain {
  std::vector<int> a;
  std::vector<int> b;
};

// The chain of the top, each node made by `add` (id, parent or -1, p).
Chain MakeChain(const std::function<int(const std::string&, int, double)>& add) {
  Chain c;
  int parent = -1;
  for (int i = 0; i < kGroup; ++i) c.a.push_back(parent = add("A" + std::to_string(i), parent, kRareA));
  for (int i = 0; i < kGroup; ++i) c.b.push_back(parent = add("B" + std::to_string(i), parent, kRareB));
  return c;
}

double MeanBelief(VYN_network& net, const std::vector<int>& group) {
  double sum = 0.0;
  for (int h : group) sum += vyntest::Beliefs(net, h)[0];
  return sum / static_cast<double>(group.size());
}

// The mean belief in outcome 0 over each group against its probability.
void ExpectRareFrequencies(VYN_network& net, const Chain& c, int samples, const char* name) {
  for (const auto& group : {std::make_pair(&c.a, kRareA), std::make_pair(&c.b, kRareB)}) {
    const double p = group.second;
    const double error = std::sqrt(p * (1.0 - p) / (kGroup * static_cast<double>(samples)));
    const double mean = MeanBelief(net, *group.first);
    std::printf("%s, P = %g: mean belief %.4g (%+.1f standard errors)\n", name, p, mean, (mean - p) / error);
    EXPECT_NEAR(mean, p, kStandardErrors * error) << "P = " << p;
  }
}

// Discrete samplers

const int kDiscreteSamples = vyntest::ScaleSize(2000000, 200000);

class RareOutcomeTest : public SamplingTest, public ::testing::WithParamInterface<int> {};

TEST_P(RareOutcomeTest, MeanBeliefIsTheProbability) {
  VYN_network net;
  Builder b(net);
  const Chain c = MakeChain([&b](const std::string& id, int parent, double p) {
    if (parent < 0) return b.Cpt(id, 2, {}, {p, 1.0 - p});
    return b.Cpt(id, 2, {parent}, {p, 1.0 - p, p, 1.0 - p});
  });
  net.numberOfSamples = kDiscreteSamples;
  ASSERT_EQ(RunSeeded(net, GetParam(), 11u), VYN_NO_ERROR);
  ExpectRareFrequencies(net, c, kDiscreteSamples, AlgorithmName(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Samplers, RareOutcomeTest,
                         ::testing::Values(VYN_ALG_BN_AISSAMPLING, VYN_ALG_BN_EPISSAMPLING, VYN_ALG_BN_HENRION,
                                           VYN_ALG_BN_LSAMPLING),
                         [](const ::testing::TestParamInfo<int>& p) { return std::string(AlgorithmName(p.param)); });

// A rare outcome of columns that do not sum to 1: a root A (0.5, 0.5) and
// five children B0 ... B4, each B | A = (2p, 1.3 | 0, 0.7), one reduced
// network (arcs point down):
//
//         A                  without evidence, or with each Bi's child
//      / / \ \               Ei observed at e0, Ei | Bi = (0.6, 0.4 |
//    B0 B1 .. B4             0.3, 0.7)
//    |  |     |
//   (E0 E1 .. E4)
//
// Bi is drawn from its column divided by the column's sum, so bi0 at
// 2p / 1.3 under a0, and the sample weighs that sum; a0 weighs 1.3^5
// against 0.7^5, and P(bi0) is 1.47 p (2.94 p with the evidence, which
// flags the Bi and lets AIS and EPIS raise bi0 in their importance rows,
// so that p = 1e-7 is drawn often, at a small weight; without evidence it
// is drawn at its share, and p = 1e-4 keeps the sample count affordable).
// The mean belief over the group is checked within 4.5 of its standard
// errors sqrt(P (1 - P) / (5 N)), widened per sampler by the largest ratio
// of the spread over forty seeds to that error at both sample counts,
// rounded up by about a tenth: without evidence AIS draws a0 half the time
// and EPIS nearly always, so AIS spreads wider; with evidence both spread
// far less than independent draws. A sampler that lost bi0 would answer 0,
// 3.6 (without evidence) and 20 (with it) times the tolerance away.
struct LongColumnCase {
  const char* name;
  double p;
  bool evidence;
  int samples;
  double widening[2];  // AIS, EPIS
};

const LongColumnCase kLongColumns[] = {
    {"NoEvidence", 1e-4, false, vyntest::ScaleSize(1000000, 100000), {1.65, 1.3}},
    {"EvidenceBelow", 1e-7, true, vyntest::ScaleSize(100000, 20000), {0.0042, 0.0084}},
};

void PrintTo(const LongColumnCase& c, std::ostream* os) { *os << c.name; }

class LongColumnRareOutcomeTest : public SamplingTest, public ::testing::WithParamInterface<LongColumnCase> {};

TEST_P(LongColumnRareOutcomeTest, MeanBeliefIsTheProductOfTheTables) {
  constexpr int kChildren = 5;
  const LongColumnCase& lc = GetParam();
  VYN_network net;
  Builder b(net);
  const int a = b.Cpt("A", 2, {}, {0.5, 0.5});
  std::vector<int> group;
  for (int i = 0; i < kChildren; ++i) {
    group.push_back(b.Cpt("B" + std::to_string(i), 2, {a}, {2.0 * lc.p, 1.3, 0.0, 0.7}));
    if (lc.evidence) b.Evidence(b.Cpt("E" + std::to_string(i), 2, {group.back()}, {0.6, 0.4, 0.3, 0.7}), 0);
  }
  const vyntest::BruteForce truth = vyntest::EnumerateWide(net);
  double p = 0.0;
  for (int h : group) p += truth.posterior.at(h)[0] / kChildren;
  net.numberOfSamples = lc.samples;
  const int algorithms[] = {VYN_ALG_BN_AISSAMPLING, VYN_ALG_BN_EPISSAMPLING};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(AlgorithmName(algorithms[k]));
    ASSERT_EQ(RunSeeded(net, algorithms[k], 13u), VYN_NO_ERROR);
    const double error = lc.widening[k] * std::sqrt(p * (1.0 - p) / (kChildren * static_cast<double>(lc.samples)));
    const double mean = MeanBelief(net, group);
    std::printf("%s, %s, P = %.4g: mean belief %.4g (%+.1f standard errors)\n", AlgorithmName(algorithms[k]),
                lc.name, p, mean, (mean - p) / error);
    EXPECT_NEAR(mean, p, kStandardErrors * error);
  }
}

INSTANTIATE_TEST_SUITE_P(Columns, LongColumnRareOutcomeTest, ::testing::ValuesIn(kLongColumns),
                         samplingtest::CaseNameOf<LongColumnCase>);

// Hybrid samplers

// A softmax row (p, 1 - p): state 0 weighs p / (1 - p), state 1 weighs 1
// ("1/49999" for 2e-5, "1/199999" for 5e-6).
std::string SoftmaxWeight(double p) { return "1/" + std::to_string(std::llround((1.0 - p) / p)); }

struct HybridAlgorithm {
  const char* name;
  int id;
};

void PrintTo(const HybridAlgorithm& a, std::ostream* os) { *os << a.name; }

class HybridRareOutcomeTest : public SamplingTest, public ::testing::WithParamInterface<HybridAlgorithm> {};

// Loopy propagation's beliefs of a node with parents are its draws, one per
// sample; a root's are its element's probabilities.
TEST_P(HybridRareOutcomeTest, MeanBeliefIsTheProbability) {
  VYN_network net;
  Builder b(net);
  const Chain c = MakeChain([&b](const std::string& id, int parent, double p) {
    const std::vector<std::string> row = {SoftmaxWeight(p)};
    if (parent < 0) return b.Softmax(id, 2, {}, {row});
    return b.Softmax(id, 2, {parent}, {row, row});
  });
  const int samples = vyntest::ScaleSize(400000, 40000);
  net.numberOfSamples = samples;
  net.SetDefaultHBNAlgorithm(GetParam().id);
  VYN_SetSamplingTestSeed(4711);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  ExpectRareFrequencies(net, c, samples, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Hybrid, HybridRareOutcomeTest,
                         ::testing::Values(HybridAlgorithm{"Logic", VYN_ALG_HBN_HLOGIC},
                                           HybridAlgorithm{"Likelihood", VYN_ALG_HBN_HLW},
                                           HybridAlgorithm{"Loopy", VYN_ALG_HBN_HLBP}),
                         samplingtest::CaseNameOf<HybridAlgorithm>);

// Each discrete draw of the hybrid samplers, from the row
// (5e-6, 2e-5, 1 - 2.5e-5): a discrete message's draw (a parent's value from
// its pi message, a value from a lambda message), a node's draw from its
// importance table, from its element times an informative message, and the
// element's own draw. Outcomes 0 and 1 must come out in proportion.
struct DrawCase {
  const char* name;
  // Draws `count` outcomes and counts them in `counts`.
  std::function<void(int count, std::vector<int>& counts)> draw;
};

void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

const std::vector<double> kRow = {kRareB, kRareA, 1.0 - kRareB - kRareA};

// A root of three states with the softmax row kRow: weights 1 and 4 against
// 199995 for the last state.
int RareRoot(Builder& b) { return b.Softmax("D", 3, {}, {{"1/199995", "4/199995"}}); }

struct RootNet {
  RootNet() : b(net), d(RareRoot(b)), adapter(net), sample(&adapter) {}
  VYN_discreteSampleNode& Node() { return dynamic_cast<VYN_discreteSampleNode&>(*sample.GetNode(d)); }
  VYN_network net;
  Builder b;
  int d;
  HBNSamplingAdapter adapter;
  VYN_hybridSampleNet sample;
};

const DrawCase kDraws[] = {
    {"MessageDraw",
     [](int count, std::vector<int>& counts) {
       int state = -1;
       VYN_discreteMessage m(state, 3, false);
       for (int k = 0; k < 3; ++k) m.AddSample(k, kRow[static_cast<std::size_t>(k)]);
       for (int i = 0; i < count; ++i) {
         ASSERT_EQ(m.Sample(), VYN_NO_ERROR);
         ++counts[static_cast<std::size_t>(state)];
       }
     }},
    {"ImportanceTableDraw",
     [](int count, std::vector<int>& counts) {
       RootNet r;
       VYN_discreteSampleNode& n = r.Node();
       n.icpt = kRow;
       for (int i = 0; i < count; ++i) {
         ASSERT_GT(n.takeImportanceSample(), 0.0);
         ++counts[static_cast<std::size_t>(n.state)];
       }
     }},
    {"ElementTimesMessageDraw",
     [](int count, std::vector<int>& counts) {
       RootNet r;
       VYN_discreteSampleNode& n = r.Node();
       // A flat message: informative, and the product is the element's row.
       int state = -1;
       VYN_discreteMessage flat(state, 3, false);
       for (int k = 0; k < 3; ++k) flat.AddSample(k, 1.0);
       VYN_Helement* e = n.CurrentElement();
       ASSERT_NE(e, nullptr);
       for (int i = 0; i < count; ++i) {
         int drawn = -1;
         ASSERT_GT(n.SampleFromProduct(e, &flat, drawn), 0.0);
         ++counts[static_cast<std::size_t>(drawn)];
       }
     }},
    {"ElementDraw",
     [](int count, std::vector<int>& counts) {
       RootNet r;
       VYN_Helement* e = r.Node().CurrentElement();
       ASSERT_NE(e, nullptr);
       for (int i = 0; i < count; ++i) {
         int drawn = -1;
         ASSERT_EQ(e->Sample(drawn), VYN_NO_ERROR);
         ++counts[static_cast<std::size_t>(drawn)];
       }
     }},
};

class HybridDrawTest : public SamplingTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(HybridDrawTest, RareOutcomesComeOutInProportion) {
  const int count = vyntest::ScaleSize(10000000, 1000000);
  VYN_SetSamplingTestSeed(2024);
  std::vector<int> counts(3, 0);
  GetParam().draw(count, counts);
  ASSERT_FALSE(HasFatalFailure());
  for (int k = 0; k < 2; ++k) {
    const double p = kRow[static_cast<std::size_t>(k)];
    const double error = std::sqrt(p * (1.0 - p) / count);
    const double frequency = counts[static_cast<std::size_t>(k)] / static_cast<double>(count);
    std::printf("%s, P = %g: frequency %.4g (%+.1f standard errors)\n", GetParam().name, p, frequency,
                (frequency - p) / error);
    EXPECT_NEAR(frequency, p, kStandardErrors * error) << "outcome " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Draws, HybridDrawTest, ::testing::ValuesIn(kDraws), samplingtest::CaseNameOf<DrawCase>);

}  // namespace
}  // namespace raredraws_test
