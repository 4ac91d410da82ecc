// The hybrid samplers beside their accuracy: messages, sample nodes and the
// adapter (one table), networks refused before sampling, observed equations
// (pre-propagated evidence, revise parents, inverses in every element,
// unusable networks), impossible evidence, logic sampling, loopy
// propagation, EPIS's importance tables, products that underflow, a very
// long chain in a small stack, and the equation networks that reach them.
//
// The networks (arcs point down, * marks evidence):
//
//   linear:  X           offset:  X             sum:  X1   X2
//            |                    |                     \  /
//            Y*                   Y* = X + 1             Y* = X1 + X2
//
//   choice:  D    X      unusable:  D*          loopy:  D (3/7)
//             \  /                  |                   |
//              Y* (X + 1 | X + 2.5) Y* (1 | 2)          E* (4 | 1/19)
//
//   chain:  X0 -> X1 = X0 + 1 -> ... -> Xn-1* = Xn-2 + 1

#include "inference/sampling/sampling.h"

#include "equations/defhybrid.h"
#include "equations/helement.h"
#include "equations/mixgaussian.h"
#include "equations/valcontinuous.h"
#include "equations/valequationevaluation.h"
#include "foundation/doublearray.h"
#include "inference/sampling/hbnsamplingadapter.h"
#include "inference/sampling/messagehybrid.h"
#include "inference/sampling/samplenethybrid.h"
#include "inference/sampling/samplenodehybrid.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"
#include "netbuild.h"
#include "samplingseed.h"
#include "samplingtest.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace hybrid_test {
namespace {

using vyntest::operator<<;
using samplingtest::MomentsOf;
using samplingtest::SamplesOf;
using samplingtest::SamplingTest;
using vyntest::Builder;

const char* const kNoUsefulSamples = "No useful samples have been generated for some of nodes.";
const char* const kLogicWithEvidence = "Hybrid logic sampling does not use evidence; use likelihood weighting.";
const int kSamples = vyntest::ScaleSize(100000, 10000);
const double kWiden = std::sqrt(100000.0 / kSamples);

using Samples = std::vector<std::pair<double, double>>;

VYN_valcontinuous& Continuous(VYN_network& net, int h) {
  return dynamic_cast<VYN_valcontinuous&>(*net.GetNode(h)->Value());
}

// An update with the algorithm under a fixed seed.
int RunHybrid(VYN_network& net, int algorithm, int seed = 11) {
  net.SetDefaultHBNAlgorithm(algorithm);
  VYN_SetSamplingTestSeed(seed);
  return net.UpdateBeliefs();
}

const char* HybridName(int algorithm) {
  switch (algorithm) {
    case VYN_ALG_HBN_HEPIS:
      return "EPIS";
    case VYN_ALG_HBN_HLW:
      return "Likelihood";
    case VYN_ALG_HBN_HLBP:
      return "Loopy";
    default:
      return "Logic";
  }
}

// A sample network over a network, with its adapter.
struct SampleNet {
  explicit SampleNet(VYN_network& net) : adapter(net), sample(&adapter) {}
  VYN_discreteSampleNode& Discrete(int h) { return dynamic_cast<VYN_discreteSampleNode&>(*sample.GetNode(h)); }
  VYN_continuousSampleNode& Continuous(int h) { return dynamic_cast<VYN_continuousSampleNode&>(*sample.GetNode(h)); }
  HBNSamplingAdapter adapter;
  VYN_hybridSampleNet sample;
};

// Messages, sample nodes and the adapter

struct PartCase {
  const char* name;
  std::function<void()> check;
};

const PartCase kParts[] = {
    {"DiscreteMessageSummingToZeroBecomesUniform",
     [] {
       int state = 0;
       VYN_discreteMessage m(state, 4, false);
       EXPECT_EQ(m.NormalizeMessage(), VYN_NO_ERROR);
       EXPECT_EQ(m.GetProbabilities(), std::vector<double>(4, 0.25));
       EXPECT_FALSE(m.HasFlag(VYN_MESSAGE_UNIFORM | VYN_MESSAGE_DIRTY));
     }},
    // A message of zeros that was never normalised gives no outcome weight:
    // drawn from, it behaves as the uniform message it would normalise to
    // (it used to give outcome 0 every time). 4,000 draws: each outcome
    // 1,000 +- 27.
    {"DiscreteMessageOfZerosDrawsUniformly",
     [] {
       int state = -1;
       VYN_discreteMessage m(state, 4, false);
       VYN_SeedHybridMessageGenerator(7);
       int counts[4] = {0, 0, 0, 0};
       for (int i = 0; i < 4000; ++i) {
         ASSERT_EQ(m.Sample(), VYN_NO_ERROR);
         ASSERT_GE(state, 0);
         ASSERT_LT(state, 4);
         ++counts[state];
       }
       for (int c : counts) EXPECT_NEAR(c, 1000, 120);
     }},
    {"FirstWeightLandsOnTheUniformEntries",
     [] {
       int state = 1;
       VYN_discreteMessage m(state, 2, true);
       EXPECT_EQ(m.AddSample(1.0), VYN_NO_ERROR);
       EXPECT_EQ(m.GetProbabilities(), (std::vector<double>{0.5, 1.5}));
       EXPECT_EQ(m.GetFlags(), VYN_MESSAGE_DIRTY);
       state = 0;
       EXPECT_EQ(m.GetCurrentProbability(), 0.5);
     }},
    {"ContinuousEvidenceIsAPointMass",
     [] {
       double value = 0.0, lower = 0.0, upper = 10.0;
       VYN_continuousMessage m(value, lower, upper, true, 2, 0.001, 10.0);
       EXPECT_EQ(m.SetEvidence(2.5), VYN_NO_ERROR);
       EXPECT_EQ(value, 2.5);
       EXPECT_EQ(m.GetCurrentProbability(2.5), 1.0);
       EXPECT_EQ(m.GetCurrentProbability(2.5000001), 0.0);
       double drawn = 0.0;
       value = 7.0;
       EXPECT_EQ(m.Sample(drawn), VYN_NO_ERROR);
       EXPECT_EQ(drawn, 2.5);
       EXPECT_EQ(value, 2.5);
     }},
    {"UniformContinuousMessageCoversTheRange",
     [] {
       double value = 0.0, lower = 0.0, upper = 4.0;
       VYN_continuousMessage m(value, lower, upper, true, 2, 0.001, 10.0);
       for (double x : {-1.0, 0.0, 3.5}) EXPECT_EQ(m.GetCurrentProbability(x), 0.25);
       for (int i = 0; i < 100; ++i) {
         ASSERT_EQ(m.Sample(), VYN_NO_ERROR);
         EXPECT_TRUE(value >= 0.0 && value <= 4.0) << value;
       }
     }},
    {"ADensityQuestionFitsOnlyAfterNewSamples",
     [] {
       double value = 0.0, lower = 0.0, upper = 10.0;
       VYN_continuousMessage m(value, lower, upper, true, 2, 0.001, 10.0);
       for (int i = 0; i < 200; ++i) m.AddSample(3.0 + 0.01 * (i % 7), 1.0);
       EXPECT_GT(m.GetCurrentProbability(3.0), 0.0);
       EXPECT_FALSE(m.HasFlag(VYN_MESSAGE_DIRTY));
       // A mixture put in place is what the next question reads: no refit.
       VYN_mixGaussian seven(0.0, 10.0, 2, 0.001, 10.0);
       seven.components[0] = {1.0, {7.0, 1.0}};
       m.SetMG(seven);
       EXPECT_EQ(m.GetCurrentProbability(7.0), VYN_mixGaussian::probNormal(7.0, 7.0, 1.0));
       m.AddSample(3.0, 1.0);
       EXPECT_GT(m.GetCurrentProbability(3.0), m.GetCurrentProbability(7.0));
     }},
    // A message means the same whatever the scale of its weights, and so
    // does its fit: likelihoods of 0.001 are fitted as weights of 1 would
    // be, with the regulariser counting against the 401 samples (adding
    // about 10/401 to the variance), not against the weights' sum.
    {"AFitDoesNotDependOnTheScaleOfTheWeights",
     [] {
       double value = 0.0, lower = -10.0, upper = 10.0;
       std::vector<VYN_mixGaussian> fits;
       for (double scale : {1.0, 0.001}) {
         VYN_continuousMessage m(value, lower, upper, true, 2, 0.001, 10.0);
         for (int i = 0; i <= 400; ++i) {
           const double z = (i - 200) / 50.0;
           m.AddSample(2.0 + z, scale * std::exp(-z * z / 2.0));
         }
         VYN_SeedMixGaussianGenerator(5);
         ASSERT_EQ(m.NormalizeMessage(), VYN_NO_ERROR);
         fits.push_back(m.GetMixture());
       }
       for (std::size_t k = 0; k < 2; ++k) {
         EXPECT_NEAR(fits[1].components[k].first, fits[0].components[k].first, 1e-9);
         EXPECT_NEAR(fits[1].components[k].second.first, fits[0].components[k].second.first, 1e-9);
         EXPECT_NEAR(fits[1].components[k].second.second, fits[0].components[k].second.second, 1e-9);
       }
       double mean = 0.0;
       double second = 0.0;
       for (const auto& c : fits[1].components) {
         mean += c.first * c.second.first;
         second += c.first * (c.second.second + c.second.first * c.second.first);
       }
       EXPECT_NEAR(mean, 2.0, 0.01);
       EXPECT_NEAR(second - mean * mean, 1.0, 0.06);  // the samples' own variance is 0.9998
     }},
    {"MessagesRefuseTheOtherKind",
     [] {
       int state = 0;
       double value = 0.0, lower = 0.0, upper = 1.0;
       VYN_discreteMessage d(state, 2, true);
       VYN_continuousMessage c(value, lower, upper, true, 2, 0.001, 10.0);
       EXPECT_EQ(d.SetEvidence(1.5), VYN_WRONG_MESSAGE_TYPE);
       EXPECT_EQ(d.GetCurrentProbability(0.5), VYN_WRONG_MESSAGE_TYPE);
       EXPECT_EQ(d.Clone(&c), VYN_WRONG_MESSAGE_TYPE);
       EXPECT_EQ(c.AddSample(1, 1.0), VYN_WRONG_MESSAGE_TYPE);
       EXPECT_EQ(c.GetCurrentProbability(1), VYN_WRONG_MESSAGE_TYPE);
       EXPECT_EQ(c.Clone(&d), VYN_NO_ERROR);
       EXPECT_EQ(d.GetMessageType(), VYN_MESSAGE_DISCRETE);
       EXPECT_EQ(c.GetMessageType(), VYN_MESSAGE_CONTINUOUS);
     }},
    {"HistogramBinsEndAtTheRange",
     [] {
       VYN_network net;
       const int x = Builder(net).Distribution("X", {}, {"Normal(5, 1)"}, 0, 10);
       SampleNet s(net);
       VYN_continuousSampleNode& n = s.Continuous(x);
       EXPECT_EQ(n.BinOf(10.0), 49);
       EXPECT_EQ(n.BinOf(-0.3), 0);
       EXPECT_EQ(n.BinOf(5.0), 25);
       n.InitWeight();
       n.value = 10.0;
       n.AddSample(2.0);
       EXPECT_EQ(n.histogram.Subscript(49), 2.0);
       EXPECT_EQ(n.samples, (Samples{{10.0, 2.0}}));
     }},
    {"EvidenceOfTheWrongKindIsMinusOne",
     [] {
       VYN_network net;
       Builder b(net);
       const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
       const int d = b.Softmax("D", 2, {x}, {{"X"}});
       b.Observe(x, 2.5);
       b.Evidence(d, 1);
       HBNSamplingAdapter a(net);
       int state = 7;
       double value = 7.0;
       EXPECT_EQ(a.GetEvidence(x, state), VYN_FAILED);
       EXPECT_EQ(a.GetEvidence(d, value), VYN_FAILED);
       EXPECT_EQ(state, 7);
       EXPECT_EQ(value, 7.0);
       EXPECT_EQ(a.GetEvidence(x, value), VYN_NO_ERROR);
       EXPECT_EQ(a.GetEvidence(d, state), VYN_NO_ERROR);
       EXPECT_EQ(value, 2.5);
       EXPECT_EQ(state, 1);
     }},
    {"AdapterWritesNoSamplesIntoAnObservedNode",
     [] {
       VYN_network net;
       Builder b(net);
       const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
       const int d = b.Softmax("D", 2, {x}, {{"X"}});
       ASSERT_EQ(Continuous(net, x).SetSamples({{1.0, 1.0}}), VYN_NO_ERROR);
       b.Observe(x, 0.5);
       HBNSamplingAdapter a(net);
       EXPECT_EQ(a.WriteWeightsBack(x, Samples{{5.0, 1.0}}), VYN_NO_ERROR);
       EXPECT_EQ(Continuous(net, x).GetSamples(), (Samples{{1.0, 1.0}}));
       EXPECT_EQ(a.WriteWeightsBack(d, Samples{{5.0, 1.0}}), VYN_OUT_OF_RANGE);
       EXPECT_EQ(a.WriteWeightsBack(x, vyntest::Doubles({0.5, 0.5})), VYN_OUT_OF_RANGE);
       EXPECT_EQ(a.WriteWeightsBack(d, vyntest::Doubles({0.25, 0.75})), VYN_NO_ERROR);
       EXPECT_EQ(vyntest::Beliefs(net, d), (std::vector<double>{0.25, 0.75}));
       EXPECT_TRUE(net.GetNode(d)->Value()->IsValueValid());
     }},
    {"NormalizingWithoutWeightChangesNothing",
     [] {
       VYN_network net;
       Builder b(net);
       const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
       const int d = b.Softmax("D", 2, {x}, {{"X"}});
       SampleNet s(net);
       for (VYN_hybridSampleNode* n : {s.sample.GetNode(x), s.sample.GetNode(d)}) {
         n->InitWeight();
         n->NormalizeWeight();
         EXPECT_EQ(n->moment1, 0.0);
         EXPECT_EQ(n->moment2, 0.0);
       }
       for (int k = 0; k < 50; ++k) EXPECT_EQ(s.Continuous(x).histogram.Subscript(k), 0.0);
       EXPECT_EQ(s.Discrete(d).weights.Subscript(0) + s.Discrete(d).weights.Subscript(1), 0.0);
     }},
    {"ObservedDiscreteNodeWeighsItsEvidenceAndKeepsIt",
     [] {
       VYN_network net;
       Builder b(net);
       const int d = b.Softmax("D", 2, {}, {{"3/7"}});
       b.Evidence(d, 1);
       SampleNet s(net);
       VYN_discreteSampleNode& n = s.Discrete(d);
       EXPECT_DOUBLE_EQ(n.currentWeight(), 0.7);
       EXPECT_DOUBLE_EQ(n.takeImportanceSample(), 0.7);
       EXPECT_EQ(n.state, 1);
     }},
    {"EquationValueOutsideTheRangeWeighsZero",
     [] {
       VYN_network net;
       Builder b(net);
       const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -30, 30);
       const int y = b.HEquation("Y", {x}, {"X + 20"}, -10, 10);
       SampleNet s(net);
       s.Continuous(x).value = 0.0;
       EXPECT_EQ(s.Continuous(y).takeImportanceSample(), 0.0);
       s.Continuous(x).value = -25.0;
       EXPECT_EQ(s.Continuous(y).takeImportanceSample(), 1.0);
       EXPECT_EQ(s.Continuous(y).value, -5.0);
     }},
    // Loopy propagation's draws (beliefs, pi messages, the inner draws of
    // lambda messages) weigh a value outside the node's range 0: the node
    // never takes it. About a third of Normal(0, 1) lies outside [-1, 1].
    {"LoopyDrawOutsideTheRangeWeighsNothing",
     [] {
       VYN_network net;
       Builder b(net);
       const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -1, 1);
       SampleNet s(net);
       VYN_continuousSampleNode& n = s.Continuous(x);
       int outside = 0;
       for (int i = 0; i < 200; ++i) {
         const double w = n.DrawWithLambda(n.CurrentElement());
         const bool in = n.value >= -1.0 && n.value <= 1.0;
         outside += in ? 0 : 1;
         EXPECT_EQ(w > 0.0, in) << n.value;
       }
       EXPECT_GT(outside, 0);
     }},
    {"SampleNodesRefuseTheOtherKind",
     [] {
       VYN_network net;
       Builder b(net);
       const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
       const int d = b.Softmax("D", 2, {x}, {{"X"}});
       SampleNet s(net);
       double value = 0.0;
       int state = 0;
       EXPECT_EQ(s.Discrete(d).GetCurrentState(value), VYN_WRONG_SAMPLE_NODE_TYPE);
       EXPECT_EQ(s.Continuous(x).GetEvidence(state), VYN_WRONG_SAMPLE_NODE_TYPE);
       EXPECT_EQ(s.Continuous(x).SampleFromProduct(nullptr, nullptr, state), VYN_WRONG_SAMPLE_NODE_TYPE);
       EXPECT_EQ(s.Continuous(x).GetCurrentStatePointer(), nullptr);
       EXPECT_EQ(s.Discrete(d).GetSampleNodeType(), VYN_SAMPLE_NODE_DISCRETE);
       EXPECT_EQ(s.Continuous(x).GetSampleNodeType(), VYN_SAMPLE_NODE_CONTINUOUS);
     }},
};

class HybridPartsTest : public SamplingTest, public ::testing::WithParamInterface<PartCase> {};

TEST_P(HybridPartsTest, Behaves) {
  VYN_SetSamplingTestSeed(5);
  GetParam().check();
}

INSTANTIATE_TEST_SUITE_P(Parts, HybridPartsTest, ::testing::ValuesIn(kParts), samplingtest::CaseNameOf<PartCase>);

// Networks refused before sampling

struct RefusedCase {
  const char* name;
  std::function<void(VYN_network&)> build;
  const char* message;
};

const RefusedCase kRefused[] = {
    {"TableNode",
     [](VYN_network& net) {
       Builder b(net);
       b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
       b.Cpt("T", 2, {}, {0.5, 0.5});
     },
     "Hybrid sampling: node T (CPT) is not a node of a hybrid network"},
    {"EmptyRange", [](VYN_network& net) { Builder(net).Distribution("X", {}, {"Normal(0, 1)"}, 5, 5); },
     "Hybrid sampling: node X has a range whose upper bound is not above its lower bound"},
    {"DiscreteNodeWithoutItsElements",
     [](VYN_network& net) {
       Builder(net).Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
       net.AddNode(VYN_DCHILDHPARENT, "D");
     },
     "Hybrid sampling: node D holds an element its kind cannot use"},
};

class HybridRefusedTest : public SamplingTest, public ::testing::WithParamInterface<RefusedCase> {};

// Every algorithm refuses before drawing anything, and no belief stays
// valid.
TEST_P(HybridRefusedTest, EveryAlgorithmRefuses) {
  ExpectMessages();
  VYN_network net;
  GetParam().build(net);
  const int x = net.FindNode("X");
  for (int algorithm : {VYN_ALG_HBN_HEPIS, VYN_ALG_HBN_HLW, VYN_ALG_HBN_HLBP, VYN_ALG_HBN_HLOGIC}) {
    SCOPED_TRACE(HybridName(algorithm));
    net.GetNode(x)->Value()->SetValueFlag(VYN_VALUE_VALID);
    EXPECT_EQ(RunHybrid(net, algorithm), VYN_OUT_OF_RANGE);
    EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{GetParam().message});
    EXPECT_FALSE(net.GetNode(x)->Value()->IsValueValid());
  }
}

INSTANTIATE_TEST_SUITE_P(Networks, HybridRefusedTest, ::testing::ValuesIn(kRefused),
                         samplingtest::CaseNameOf<RefusedCase>);

// Observed equations

std::string AlgorithmCaseName(const ::testing::TestParamInfo<int>& param) { return HybridName(param.param); }

class HybridEquationTest : public SamplingTest, public ::testing::WithParamInterface<int> {};

// Y = X + 1 observed: X is fixed by the inverse and written as propagated
// evidence; a later run with other evidence derives it again.
TEST_P(HybridEquationTest, EvidenceReachesTheParentThroughTheInverse) {
  VYN_network net;
  Builder b(net);
  const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
  const int y = b.HEquation("Y", {x}, {"X + 1"}, -10, 10);
  net.numberOfSamples = 500;
  for (double observed : {3.0, 4.0}) {
    b.Observe(y, observed);
    ASSERT_EQ(RunHybrid(net, GetParam()), VYN_NO_ERROR);
    double propagated = 0.0;
    Continuous(net, x).GetEvidence(propagated);
    EXPECT_EQ(propagated, observed - 1.0);
    EXPECT_EQ(Continuous(net, x).GetValueFlags() & (VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE),
              VYN_VALUE_PROPAGATED_EVIDENCE);
    EXPECT_TRUE(Continuous(net, x).IsValueValid());
    EXPECT_TRUE(Continuous(net, y).IsValueValid());
  }
}

INSTANTIATE_TEST_SUITE_P(Algorithms, HybridEquationTest,
                         ::testing::Values(VYN_ALG_HBN_HEPIS, VYN_ALG_HBN_HLW, VYN_ALG_HBN_HLBP),
                         AlgorithmCaseName);

// With two free parents the last one is solved from the equation in every
// sample.
TEST_F(SamplingTest, TheLastFreeParentIsSolvedInEverySample) {
  VYN_network net;
  Builder b(net);
  const int x1 = b.Distribution("X1", {}, {"Normal(0, 1)"}, -10, 10);
  const int x2 = b.Distribution("X2", {}, {"Normal(0, 1)"}, -10, 10);
  const int y = b.HEquation("Y", {x1, x2}, {"X1 + X2"}, -20, 20);
  b.Observe(y, 2.0);
  {
    SampleNet s(net);
    EXPECT_EQ(s.sample.GetNode(y)->reviseParent, x2);
    EXPECT_TRUE(s.sample.GetNode(y)->Has(VYN_SNODE_REVISED));
    EXPECT_TRUE(s.sample.GetNode(x2)->Has(VYN_SNODE_REVISE_PARENT));
    EXPECT_FALSE(s.sample.GetNode(x1)->Has(VYN_SNODE_REVISE_PARENT));
    EXPECT_TRUE(s.sample.GetNode(x1)->Has(VYN_SNODE_EVIDENCE_ANCESTOR));
  }
  net.numberOfSamples = 2000;
  ASSERT_EQ(RunHybrid(net, VYN_ALG_HBN_HLW), VYN_NO_ERROR);
  const Samples& first = SamplesOf(net, x1);
  const Samples& second = SamplesOf(net, x2);
  ASSERT_EQ(first.size(), 2000u);
  ASSERT_EQ(second.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_NEAR(first[i].first + second[i].first, 2.0, 1e-12) << i;
    EXPECT_EQ(first[i].second, second[i].second) << i;
  }
}

// An observed parent keeps its evidence: the free one is solved instead,
// although it comes first.
TEST_F(SamplingTest, TheSolvedParentIsAFreeOne) {
  VYN_network net;
  Builder b(net);
  const int d = b.Softmax("D", 2, {}, {{"1"}});
  const int x1 = b.Distribution("X1", {}, {"Normal(0, 1)"}, -10, 10);
  const int x2 = b.Distribution("X2", {}, {"Normal(0, 1)"}, -10, 10);
  const int y = b.HEquation("Y", {d, x1, x2}, {"X1 + X2", "X1 + X2 + 1"}, -20, 20);
  b.Observe(x2, 0.5);
  b.Observe(y, 2.0);
  net.numberOfSamples = kSamples;
  ASSERT_EQ(RunHybrid(net, VYN_ALG_HBN_HLW), VYN_NO_ERROR);
  // X1 = 1.5 or 0.5 by D: P(D = 0) = phi(1.5) / (phi(1.5) + phi(0.5)).
  const double want = std::exp(-1.125) / (std::exp(-1.125) + std::exp(-0.125));
  EXPECT_NEAR(vyntest::Beliefs(net, d)[0], want, 0.01 * kWiden);
  EXPECT_NEAR(MomentsOf(net, x1).mean, want * 1.5 + (1 - want) * 0.5, 0.03 * kWiden);
  double observed = 0.0;
  Continuous(net, x2).GetEvidence(observed);
  EXPECT_EQ(observed, 0.5);
}

// Y's equation depends on the discrete parent D: each element gets its
// inverse for X, and the posterior of D weighs X's density at each.
TEST_F(SamplingTest, EveryElementGetsItsInverse) {
  VYN_network net;
  Builder b(net);
  const int d = b.Softmax("D", 2, {}, {{"1"}});
  const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
  const int y = b.HEquation("Y", {d, x}, {"X + 1", "X + 2.5"}, -20, 20);
  b.Observe(y, 3.0);
  net.numberOfSamples = kSamples;
  ASSERT_EQ(RunHybrid(net, VYN_ALG_HBN_HLW), VYN_NO_ERROR);
  const VYN_HelementMatrix& elements = dynamic_cast<VYN_defHybrid&>(*net.GetNode(y)->Definition()).GetHmatrix();
  for (int i = 0; i < 2; ++i) {
    const auto& e = dynamic_cast<const VYN_equationElement&>(*elements.GetElement(i));
    EXPECT_EQ(e.GetInverseNames(), std::vector<std::string>{"X"}) << i;
  }
  // P(D = 0) = phi(2) / (phi(2) + phi(0.5)).
  const double want = std::exp(-2.0) / (std::exp(-2.0) + std::exp(-0.125));
  EXPECT_NEAR(vyntest::Beliefs(net, d)[0], want, 0.01 * kWiden);
  EXPECT_NEAR(MomentsOf(net, x).mean, want * 2.0 + (1 - want) * 0.5, 0.03 * kWiden);
}

// Observed equations the samplers cannot serve: one whose only parent is
// observed, one that cannot be solved for its parent.
struct UnusableCase {
  const char* name;
  std::function<void(VYN_network&)> build;
};

const UnusableCase kUnusable[] = {
    {"OnlyParentObserved",
     [](VYN_network& net) {
       Builder b(net);
       const int d = b.Softmax("D", 2, {}, {{"1"}});
       b.Evidence(d, 0);
       b.Observe(b.HEquation("Y", {d}, {"1", "2"}, -10, 10), 1.0);
     }},
    {"NoInverse",
     [](VYN_network& net) {
       Builder b(net);
       const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
       b.Observe(b.HEquation("Y", {x}, {"X*X"}, 0, 100), 4.0);
     }},
};

class HybridUnusableTest : public SamplingTest, public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(HybridUnusableTest, SamplersAnswerNoUsefulSamples) {
  ExpectMessages();
  VYN_network net;
  GetParam().build(net);
  {
    SampleNet s(net);
    EXPECT_EQ(s.sample.GetStatus(), VYN_NO_ERROR);
    EXPECT_NE(s.sample.GetFlags() & VYN_SNET_UNUSABLE, 0);
  }
  for (int algorithm : {VYN_ALG_HBN_HEPIS, VYN_ALG_HBN_HLW}) {
    SCOPED_TRACE(HybridName(algorithm));
    EXPECT_EQ(RunHybrid(net, algorithm), VYN_NO_USEFUL_SAMPLES);
    EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{kNoUsefulSamples});
  }
  // Logic sampling refuses the evidence itself (see LogicWithEvidenceTest).
  EXPECT_EQ(RunHybrid(net, VYN_ALG_HBN_HLOGIC), VYN_NO_USEFUL_SAMPLES);
  EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{kLogicWithEvidence});
}

INSTANTIATE_TEST_SUITE_P(Networks, HybridUnusableTest, ::testing::ValuesIn(kUnusable),
                         samplingtest::CaseNameOf<UnusableCase>);

// Impossible evidence

struct ImpossibleCase {
  const char* name;
  int algorithm;
  std::function<int(VYN_network&)> build;  // answers the node that must stay not valid
};

int ThroughEquation(VYN_network& net) {
  Builder b(net);
  const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
  const int d = b.Softmax("D", 2, {x}, {{"X"}});
  b.Observe(b.HEquation("Y", {x}, {"X + 1"}, -100, 100), 50.0);
  return d;
}

int StateOfProbabilityZero(VYN_network& net) {
  Builder b(net);
  const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
  b.Evidence(b.Softmax("D", 2, {x}, {{"0"}}), 0);
  return x;
}

const ImpossibleCase kImpossible[] = {
    {"ThroughEquationLikelihood", VYN_ALG_HBN_HLW, ThroughEquation},
    {"ThroughEquationEPIS", VYN_ALG_HBN_HEPIS, ThroughEquation},
    {"StateOfProbabilityZeroLikelihood", VYN_ALG_HBN_HLW, StateOfProbabilityZero},
    {"StateOfProbabilityZeroEPIS", VYN_ALG_HBN_HEPIS, StateOfProbabilityZero},
};

class HybridImpossibleTest : public SamplingTest, public ::testing::WithParamInterface<ImpossibleCase> {};

// The samplers give up after 100 times the sample count of worthless draws.
TEST_P(HybridImpossibleTest, EndsWithNoUsefulSamples) {
  ExpectMessages();
  VYN_network net;
  const int unobserved = GetParam().build(net);
  net.GetNode(unobserved)->Value()->SetValueFlag(VYN_VALUE_VALID);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunHybrid(net, GetParam().algorithm), VYN_NO_USEFUL_SAMPLES);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{kNoUsefulSamples});
  EXPECT_FALSE(net.GetNode(unobserved)->Value()->IsValueValid());
}

INSTANTIATE_TEST_SUITE_P(Evidence, HybridImpossibleTest, ::testing::ValuesIn(kImpossible),
                         samplingtest::CaseNameOf<ImpossibleCase>);

// Logic sampling

// Without evidence: the priors, and EPIS draws exactly the same samples.
TEST_F(SamplingTest, LogicSamplingGivesThePriors) {
  VYN_network net;
  Builder b(net);
  const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
  const int y = b.Distribution("Y", {x}, {"Normal(2*X + 1, 1)"}, -30, 30);
  const int d = b.Softmax("D", 2, {x}, {{"1000000*(1-Sign(X))"}});
  net.numberOfSamples = kSamples;
  ASSERT_EQ(RunHybrid(net, VYN_ALG_HBN_HLOGIC), VYN_NO_ERROR);
  EXPECT_NEAR(MomentsOf(net, x).mean, 0.0, 0.03 * kWiden);
  EXPECT_NEAR(MomentsOf(net, x).variance, 1.0, 0.06 * kWiden);
  EXPECT_NEAR(MomentsOf(net, y).mean, 1.0, 0.03 * kWiden);
  EXPECT_NEAR(MomentsOf(net, y).variance, 5.0, 0.1 * kWiden);
  EXPECT_NEAR(vyntest::Beliefs(net, d)[1], 0.5, 0.01 * kWiden);
  const Samples logic = SamplesOf(net, y);
  const std::vector<double> beliefs = vyntest::Beliefs(net, d);
  ASSERT_EQ(RunHybrid(net, VYN_ALG_HBN_HEPIS), VYN_NO_ERROR);
  EXPECT_EQ(SamplesOf(net, y), logic);
  EXPECT_EQ(vyntest::Beliefs(net, d), beliefs);
}

// Evidence would be drawn over: logic sampling refuses every network that
// holds some, whichever way the network gets to it (the equation road then
// fails as the conversion does: its own message follows). The evidence
// stays, every belief is invalid and no samples are written.
struct LogicWithEvidenceCase {
  const char* name;
  // Builds the network with its evidence; answers a node whose value is
  // marked valid before the road runs (-1: none).
  std::function<int(VYN_network&)> build;
  // Runs the road; its result.
  std::function<int(VYN_network&)> run;
  int code;
  std::vector<std::string> messages;
};

int UpdateWithLogic(VYN_network& net) { return RunHybrid(net, VYN_ALG_HBN_HLOGIC); }
int LogicEntryPoint(VYN_network& net) { return VYN_Infer_HLOGICsampling(&net); }

// D's evidence has probability 0.5.
int DiscreteEvidence(VYN_network& net) {
  Builder b(net);
  const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
  b.Evidence(b.Softmax("D", 2, {x}, {{"0"}}), 0);
  return x;
}

int ContinuousEvidence(VYN_network& net) {
  Builder b(net);
  const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
  b.Observe(b.Distribution("Y", {x}, {"Normal(X, 1)"}, -10, 10), 1.0);
  return x;
}

// Y = X + 1 observed: the evidence would reach X through the inverse.
int ObservedEquation(VYN_network& net) {
  Builder b(net);
  const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
  b.Observe(b.HEquation("Y", {x}, {"X + 1"}, -10, 10), 3.0);
  return x;
}

// An observed equation whose only parent is observed: an unusable network.
int UnusableEvidence(VYN_network& net) {
  Builder b(net);
  const int d = b.Softmax("D", 2, {}, {{"1"}});
  b.Evidence(d, 0);
  b.Observe(b.HEquation("Y", {d}, {"1", "2"}, -10, 10), 1.0);
  return b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
}

int SoftEvidence(VYN_network& net) {
  Builder b(net);
  const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
  const int d = b.Softmax("D", 2, {x}, {{"X"}});
  EXPECT_EQ(net.GetNode(d)->Value()->SetSoftEvidence({0.3, 0.7}), VYN_NO_ERROR);
  return x;
}

// An equation network with evidence on a node with parents goes to a
// hybrid copy under the network's default hybrid algorithm.
int EquationEvidence(VYN_network& net) {
  Builder b(net);
  b.Equation("x", "x = Normal(0, 1)");
  const int y = b.Equation("y", "y = x + Normal(0, 1)");
  EXPECT_EQ(net.GetNode(y)->Value()->SetEvidence(1.0), VYN_NO_ERROR);
  return -1;
}

// Entering the evidence under automatic updating starts the update; the
// evidence is kept and the refusal logged.
int EvidenceWithAutomaticUpdate(VYN_network& net) {
  Builder b(net);
  const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
  b.Softmax("D", 2, {x}, {{"X"}});
  net.SetDefaultHBNAlgorithm(VYN_ALG_HBN_HLOGIC);
  return x;
}

int ObserveWithAutomaticUpdate(VYN_network& net) {
  net.networkFlags |= VYN_NET_AUTO_UPDATE;
  const int res = net.GetNode(net.FindNode("D"))->Value()->SetEvidence(1);
  net.networkFlags &= ~VYN_NET_AUTO_UPDATE;
  return res;
}

const LogicWithEvidenceCase kLogicWithEvidenceCases[] = {
    {"DiscreteEvidence", DiscreteEvidence, UpdateWithLogic, VYN_NO_USEFUL_SAMPLES, {kLogicWithEvidence}},
    {"ContinuousEvidence", ContinuousEvidence, UpdateWithLogic, VYN_NO_USEFUL_SAMPLES, {kLogicWithEvidence}},
    {"ObservedEquation", ObservedEquation, UpdateWithLogic, VYN_NO_USEFUL_SAMPLES, {kLogicWithEvidence}},
    {"UnusableNetwork", UnusableEvidence, UpdateWithLogic, VYN_NO_USEFUL_SAMPLES, {kLogicWithEvidence}},
    {"SoftEvidence", SoftEvidence, UpdateWithLogic, VYN_NO_USEFUL_SAMPLES, {kLogicWithEvidence}},
    {"EntryPoint", ContinuousEvidence, LogicEntryPoint, VYN_NO_USEFUL_SAMPLES, {kLogicWithEvidence}},
    {"EquationNetwork", EquationEvidence, UpdateWithLogic, VYN_NO_USEFUL_SAMPLES,
     {kLogicWithEvidence, "HBN algorithm failed."}},
    // SetEvidence itself succeeds.
    {"AutomaticUpdate", EvidenceWithAutomaticUpdate, ObserveWithAutomaticUpdate, VYN_NO_ERROR,
     {kLogicWithEvidence}},
};

class LogicWithEvidenceTest : public SamplingTest, public ::testing::WithParamInterface<LogicWithEvidenceCase> {};

TEST_P(LogicWithEvidenceTest, IsRefused) {
  ExpectMessages();
  VYN_network net;
  const int kept = GetParam().build(net);
  std::vector<int> observed;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    if (net.GetNode(h)->Value()->IsObserved()) observed.push_back(h);
  }
  if (kept >= 0) net.GetNode(kept)->Value()->SetValueFlag(VYN_VALUE_VALID);
  EXPECT_EQ(GetParam().run(net), GetParam().code);
  EXPECT_EQ(vyntest::TakeLoggedMessages(), GetParam().messages);
  for (int h : observed) EXPECT_TRUE(net.GetNode(h)->Value()->IsObserved()) << net.GetNode(h)->GetId();
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    const VYN_nodeValue* value = net.GetNode(h)->Value();
    if (!value->IsObserved()) {
      EXPECT_FALSE(value->IsValueValid()) << net.GetNode(h)->GetId();
    }
    if (const auto* continuous = dynamic_cast<const VYN_valcontinuous*>(value)) {
      EXPECT_TRUE(continuous->GetSamples().empty()) << net.GetNode(h)->GetId();
    }
    if (const auto* equation = dynamic_cast<const VYN_valEqEvaluation*>(value)) {
      EXPECT_EQ(equation->GetSampleCount(), 0) << net.GetNode(h)->GetId();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, LogicWithEvidenceTest, ::testing::ValuesIn(kLogicWithEvidenceCases),
                         samplingtest::CaseNameOf<LogicWithEvidenceCase>);

// A refused update after one that succeeded: X -> Y and X -> D are updated
// without evidence, then evidence is entered (on a continuous node it
// invalidates nothing by itself) and the update refused. The evidence
// stays, the message is the refusal's alone, and no belief of the earlier
// run is left valid: X's prior samples do not reflect the evidence. The
// other hybrid algorithms weigh hard evidence only: soft evidence is
// refused naming its node (it used to be passed over, the update answering
// 0 with the beliefs of a network without it); logic sampling refuses
// evidence of any kind.
struct RefusedAfterUpdateCase {
  const char* name;
  int algorithm;
  bool soft;  // soft evidence on D, else Y = 3
  int code;
  const char* message;
};

const char* const kSoftRefused =
    "Soft evidence on node [D] is not used by the hybrid algorithms; enter hard evidence or clear it";

const RefusedAfterUpdateCase kRefusedAfterUpdate[] = {
    {"LogicHard", VYN_ALG_HBN_HLOGIC, false, VYN_NO_USEFUL_SAMPLES, kLogicWithEvidence},
    {"LogicSoft", VYN_ALG_HBN_HLOGIC, true, VYN_NO_USEFUL_SAMPLES, kLogicWithEvidence},
    {"LikelihoodSoft", VYN_ALG_HBN_HLW, true, VYN_OUT_OF_RANGE, kSoftRefused},
    {"EPISSoft", VYN_ALG_HBN_HEPIS, true, VYN_OUT_OF_RANGE, kSoftRefused},
    {"LoopySoft", VYN_ALG_HBN_HLBP, true, VYN_OUT_OF_RANGE, kSoftRefused},
};

class RefusedAfterUpdateTest : public SamplingTest, public ::testing::WithParamInterface<RefusedAfterUpdateCase> {};

TEST_P(RefusedAfterUpdateTest, LeavesNoBeliefValidAndKeepsTheEvidence) {
  const RefusedAfterUpdateCase& c = GetParam();
  VYN_network net;
  Builder b(net);
  const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
  const int y = b.Distribution("Y", {x}, {"Normal(X, 1)"}, -10, 10);
  const int d = b.Softmax("D", 2, {x}, {{"X"}});
  net.numberOfSamples = 1000;
  ASSERT_EQ(RunHybrid(net, VYN_ALG_HBN_HLW), VYN_NO_ERROR);
  ASSERT_TRUE(net.GetNode(x)->Value()->IsValueValid());
  ASSERT_TRUE(net.GetNode(d)->Value()->IsValueValid());

  if (c.soft) {
    ASSERT_EQ(net.GetNode(d)->Value()->SetSoftEvidence({0.3, 0.7}), VYN_NO_ERROR);
  } else {
    ASSERT_EQ(net.GetNode(y)->Value()->SetEvidence(3.0), VYN_NO_ERROR);
    ASSERT_TRUE(net.GetNode(x)->Value()->IsValueValid());  // continuous evidence invalidates nothing
  }
  ExpectMessages();
  EXPECT_EQ(RunHybrid(net, c.algorithm), c.code);
  EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{c.message});
  EXPECT_FALSE(net.GetNode(x)->Value()->IsValueValid());
  if (c.soft) {
    EXPECT_FALSE(net.GetNode(y)->Value()->IsValueValid());
    EXPECT_NE(net.GetNode(d)->Value()->GetValueFlags() & VYN_VALUE_SOFT_EVIDENCE, 0);
  } else {
    EXPECT_FALSE(net.GetNode(d)->Value()->IsValueValid());
    double observed = 0.0;
    EXPECT_EQ(net.GetNode(y)->Value()->GetEvidence(observed), VYN_NO_ERROR);
    EXPECT_EQ(observed, 3.0);
    EXPECT_NE(net.GetNode(y)->Value()->GetValueFlags() & VYN_VALUE_EVIDENCE, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Algorithms, RefusedAfterUpdateTest, ::testing::ValuesIn(kRefusedAfterUpdate),
                         samplingtest::CaseNameOf<RefusedAfterUpdateCase>);

// Loopy propagation

// A discrete root with an observed child: the child's message to the root
// comes from 250 samples, each carrying the likelihood of the evidence for
// the drawn state; the root's belief is its prior times that message.
TEST_F(SamplingTest, LoopyPropagationFindsTheDiscretePosterior) {
  VYN_network net;
  Builder b(net);
  const int d = b.Softmax("D", 2, {}, {{"3/7"}});
  const int e = b.Softmax("E", 2, {d}, {{"4"}, {"1/19"}});
  b.Evidence(e, 0);
  ASSERT_EQ(RunHybrid(net, VYN_ALG_HBN_HLBP), VYN_NO_ERROR);
  // 0.3 * 0.8 / (0.3 * 0.8 + 0.7 * 0.05)
  EXPECT_NEAR(vyntest::Beliefs(net, d)[0], 0.24 / 0.275, 0.05);
  EXPECT_TRUE(net.GetNode(d)->Value()->IsValueValid());
  EXPECT_EQ(vyntest::Beliefs(net, e), (std::vector<double>{1.0, 0.0}));
}

// Continuous beliefs are the weighted draws themselves, one per sample
// asked for, inside the range (bins would blur them by their width).
TEST_F(SamplingTest, LoopyPropagationWritesContinuousBeliefsAsWeightedDraws) {
  VYN_network net;
  Builder b(net);
  const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
  b.Observe(b.Distribution("Y", {x}, {"Normal(2*X + 1, 1)"}, -30, 30), 3.0);
  net.numberOfSamples = 8000;
  VYN_SetSamplingTestSeed(41);
  ASSERT_EQ(RunHybrid(net, VYN_ALG_HBN_HLBP), VYN_NO_ERROR);
  EXPECT_TRUE(Continuous(net, x).IsValueValid());
  const Samples& draws = SamplesOf(net, x);
  ASSERT_EQ(draws.size(), 8000u);
  std::set<double> values;
  for (const auto& d : draws) {
    EXPECT_GE(d.first, -10.0);
    EXPECT_LE(d.first, 10.0);
    EXPECT_GT(d.second, 0.0);
    values.insert(d.first);
  }
  EXPECT_GT(values.size(), 7900u);
  // The evidence moves the belief from the prior's mean 0 to the
  // posterior's 0.8 (variance 0.2).
  const samplingtest::Moments m = MomentsOf(net, x);
  EXPECT_NEAR(m.mean, 0.8, 0.1);
  EXPECT_NEAR(m.variance, 0.2, 0.1);
}

// Without samples to weigh, a node's belief is not made up.
TEST_F(SamplingTest, LoopyPropagationLeavesANodeWithoutWeightInvalid) {
  ExpectMessages();
  VYN_network net;
  Builder b(net);
  const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
  const int d = b.Softmax("D", 2, {}, {{"1"}});
  net.numberOfSamples = 0;
  EXPECT_EQ(RunHybrid(net, VYN_ALG_HBN_HLBP), VYN_NO_USEFUL_SAMPLES);
  EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{kNoUsefulSamples});
  EXPECT_FALSE(Continuous(net, x).IsValueValid());
  // A root's belief needs no samples.
  EXPECT_TRUE(net.GetNode(d)->Value()->IsValueValid());
}

// A continuous root with one child sends its element's Gaussian
// approximation; a second propagation on the same network does nothing.
// (The child is free: an observed child whose only free parent is the root
// uses no pi message and is sent none.)
TEST_F(SamplingTest, RootSendsItsGaussianAndPropagatesOnce) {
  VYN_network net;
  Builder b(net);
  const int x = b.Distribution("X", {}, {"Normal(1, 2)"}, -10, 10);
  const int y = b.Distribution("Y", {x}, {"Normal(X, 1)"}, -20, 20);
  b.Observe(b.Distribution("Z", {y}, {"Normal(Y, 1)"}, -30, 30), 0.5);
  SampleNet s(net);
  s.sample.InitAllMessages();
  s.sample.InitAllMessageUpdateFlags();
  s.sample.CalculateChancePIMessages(s.sample.GetNode(x));
  const auto& pi = dynamic_cast<const VYN_continuousMessage&>(*s.sample.GetNode(y)->piFromParentsNext[0]);
  const VYN_mixGaussian& m = pi.GetMixture();
  ASSERT_EQ(m.components.size(), 2u);
  EXPECT_EQ(m.components[0], VYN_mixGaussian::Component(1.0, {1.0, 4.0}));
  EXPECT_EQ(m.components[1], VYN_mixGaussian::Component(0.0, {0.0, 0.0}));
  EXPECT_EQ(pi.GetFlags(), VYN_MESSAGE_UPDATED);

  s.sample.HLBP();
  EXPECT_NE(s.sample.GetFlags() & VYN_SNET_LBP_DONE, 0);
  const VYN_hybridMessage* lambda = s.sample.GetNode(x)->lambda.get();
  ASSERT_NE(lambda, nullptr);
  s.sample.HLBP();
  EXPECT_EQ(s.sample.GetNode(x)->lambda.get(), lambda);
}

// Importance tables and products

// After EPIS sampling a discrete root's table is its prior times its
// lambda, normalised; a continuous node with a continuous parent has none.
TEST_F(SamplingTest, ImportanceTablesFollowTheLambdas) {
  VYN_network net;
  Builder b(net);
  const int d = b.Softmax("D", 2, {}, {{"3/7"}});
  const int c = b.Distribution("C", {d}, {"Normal(0, 1)", "Normal(2, 1)"}, -10, 10);
  const int z = b.Distribution("Z", {c}, {"Normal(C, 1)"}, -20, 20);
  b.Observe(z, 1.5);
  net.numberOfSamples = 1000;
  VYN_SetSamplingTestSeed(3);
  SampleNet s(net);
  ASSERT_EQ(s.sample.HBN_HEPIS_Sampling(true), VYN_NO_ERROR);
  VYN_discreteSampleNode& root = s.Discrete(d);
  ASSERT_EQ(root.icpt.size(), 2u);
  ASSERT_TRUE(VYN_hybridSampleNode::Informative(root.lambda.get()));
  const double a = 0.3 * root.lambda->GetCurrentProbability(0);
  const double bb = 0.7 * root.lambda->GetCurrentProbability(1);
  EXPECT_NEAR(root.icpt[0], a / (a + bb), 1e-12);
  EXPECT_NEAR(root.icpt[1], bb / (a + bb), 1e-12);
  EXPECT_TRUE(s.Continuous(c).icpt.empty() == false);
  EXPECT_TRUE(s.Continuous(z).icpt.empty());
}

// Products whose densities underflow: a message far from the element still
// gives a finite draw near the message; one beyond reach leaves the element
// alone.
TEST_F(SamplingTest, ProductsSurviveUnderflow) {
  VYN_network net;
  const int x = Builder(net).Distribution("X", {}, {"Normal(0, 1)"}, -200, 200);
  SampleNet s(net);
  VYN_continuousSampleNode& n = s.Continuous(x);
  VYN_Helement* element = n.CurrentElement();
  ASSERT_NE(element, nullptr);
  auto message = std::make_unique<VYN_continuousMessage>(n.value, n.lowerBound, n.upperBound, false, 2, 0.001, 10.0);
  VYN_mixGaussian narrow(-200, 200, 2, 0.001, 10.0);
  narrow.components[0] = {1.0, {30.0, 1e-4}};
  message->SetMG(narrow);
  double value = 0.0;
  double u = n.SampleFromProduct(element, message.get(), value);
  EXPECT_TRUE(std::isfinite(u) && u > 0.0) << u;
  EXPECT_NEAR(value, 30.0, 0.1);

  narrow.components[0] = {1.0, {150.0, 1e-4}};
  message->SetMG(narrow);
  u = n.SampleFromProduct(element, message.get(), value);
  EXPECT_LT(std::fabs(value), 7.0);
  EXPECT_NEAR(u, VYN_mixGaussian::probNormal(value, 0.0, 1.0), 1e-9);

  // The importance table takes the same product.
  narrow.components[0] = {1.0, {30.0, 1e-4}};
  message->SetMG(narrow);
  n.lambda = std::move(message);
  n.CalculateICPT();
  ASSERT_EQ(n.icpt.size(), 1u);
  EXPECT_NEAR(n.icpt[0].components[0].second.first, 30.0, 0.01);
  EXPECT_EQ(n.icpt[0].components[0].first, 1.0);
}

// What no algorithm calls

// Distances between the weights of two runs, a logic sample, the belief
// message written back, and the adapter's copies of the neighbour lists.
TEST_F(SamplingTest, OperationsBesideTheAlgorithms) {
  VYN_network net;
  Builder b(net);
  const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
  const int d = b.Softmax("D", 2, {x}, {{"X"}});
  net.numberOfSamples = 2000;
  HBNSamplingAdapter adapter(net);
  VYN_hybridSampleNet first(&adapter);
  VYN_hybridSampleNet second(&adapter);
  VYN_SetSamplingTestSeed(1);
  ASSERT_EQ(first.HBN_HLW_Sampling(), VYN_NO_ERROR);
  VYN_SetSamplingTestSeed(2);
  ASSERT_EQ(second.HBN_HLW_Sampling(), VYN_NO_ERROR);
  EXPECT_EQ(first.CalculateDistance(first), 0.0);
  const double apart = first.CalculateDistance(second);
  EXPECT_GT(apart, 0.0);
  EXPECT_LT(apart, 0.1);
  EXPECT_DOUBLE_EQ(first.CalculateDistance(second, "X") + first.CalculateDistance(second, "D"), 2 * apart);
  VYN_network empty;
  HBNSamplingAdapter other(empty);
  VYN_hybridSampleNet none(&other);
  EXPECT_EQ(first.CalculateDistance(none), VYN_OUT_OF_RANGE);
  EXPECT_TRUE(std::isnan(none.CalculateDistance(none)));
  EXPECT_EQ(first.OneLogicSample(), 1.0);

  first.InitAllMessages();
  ASSERT_EQ(first.GetNode(d)->WriteBeliefsBack(net.GetNode(d)), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::Beliefs(net, d), (std::vector<double>{0.5, 0.5}));

  fastarray<int, 24, int> list;
  ASSERT_EQ(adapter.GetChildren(x, list), VYN_NO_ERROR);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list[0], d);
  ASSERT_EQ(adapter.GetParents(x, list), VYN_NO_ERROR);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(adapter.GetNumParents(d), 1);
  EXPECT_EQ(adapter.GetNode(99), nullptr);
}

// A very long chain of equations

// Evidence at the end of the chain reaches its root through every inverse;
// nothing on the way recurses per node.
TEST_F(SamplingTest, LongEquationChainBuildsInASmallStack) {
  const int length = vyntest::ScaleSize(100000, 10000);
  VYN_network net;
  net.readingFlags = VYN_SUPPRESS_ID_IN_USE | VYN_SUPPRESS_ACYCLIC;
  Builder b(net);
  std::vector<int> chain{b.Distribution("X0", {}, {"Normal(0, 1)"}, -1e6, 1e6)};
  for (int i = 1; i < length; ++i) {
    chain.push_back(
        b.HEquation("X" + std::to_string(i), {chain.back()}, {"X" + std::to_string(i - 1) + " + 1"}, -1e6, 1e6));
  }
  net.readingFlags = 0;
  b.Observe(chain.back(), length - 1 + 0.5);
  ASSERT_FALSE(HasFailure());
  bool built = false;
  double root = 0.0;
  int observed = 0;
  vyntest::RunOnStack(256 * 1024, [&] {
    SampleNet s(net);
    built = s.sample.GetStatus() == VYN_NO_ERROR && (s.sample.GetFlags() & VYN_SNET_UNUSABLE) == 0;
    root = s.Continuous(chain.front()).evidenceValue;
    for (int h : chain) observed += s.sample.GetNode(h)->IsObserved() ? 1 : 0;
  });
  EXPECT_TRUE(built);
  EXPECT_EQ(root, 0.5);
  EXPECT_EQ(observed, length);
}

// Equation networks

// An equation network with evidence on a node with parents is solved as a
// hybrid network: the evidence reaches the parent through the inverse.
TEST_F(SamplingTest, EquationNetworkReachesTheHybridSamplers) {
  VYN_network net;
  Builder b(net);
  const int x = b.Equation("x", "x = Normal(0, 1)");
  const int y = b.Equation("y", "y = x + 1");
  auto& value = dynamic_cast<VYN_valEqEvaluation&>(*net.GetNode(x)->Value());
  ASSERT_EQ(net.GetNode(y)->Value()->SetEvidence(3.0), VYN_NO_ERROR);
  VYN_SetSamplingTestSeed(1);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  double propagated = 0.0;
  value.GetEvidence(propagated);
  EXPECT_EQ(propagated, 2.0);
  EXPECT_NE(value.GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE, 0);
}

}  // namespace
}  // namespace hybrid_test
