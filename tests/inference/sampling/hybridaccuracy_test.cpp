// Accuracy of hybrid likelihood weighting and hybrid EPIS sampling on small
// networks whose posteriors are known in closed form. Every run is seeded
// (the test seed, which the hybrid runs take for all their generators).
//
// Tolerances at 10^5 samples: a continuous node's weighted mean within
// 0.03 and variance within 0.06 (the normal draws, sums of 12 uniforms,
// account for up to 0.02 of that), a discrete belief within 0.01. The
// sanitizer pass (VYN_TEST_SCALE=small) draws 10^4 and widens them by
// sqrt(10).
//
// The networks (arcs point down, * marks evidence):
//
//   linear:  X          chain:  X        mixed:  D (3/7)     step:  X
//            |                  |                |                  |
//            Y* = 3             Y                C* = 1.5           D* (last state)
//                               |
//                               Z* = 3
//
//   sum:  X1   X2
//           \  /
//            Y* = X1 + X2 = 2

#include "inference/sampling/sampling.h"

#include "network/network.h"
#include "netbuild.h"
#include "samplingseed.h"
#include "samplingtest.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace hybridaccuracy_test {
namespace {

using vyntest::operator<<;
using samplingtest::MomentsOf;
using samplingtest::SamplingTest;
using vyntest::Builder;

const int kSamples = vyntest::ScaleSize(100000, 10000);
const double kWiden = std::sqrt(100000.0 / kSamples);
constexpr double kMeanTolerance = 0.03;
constexpr double kVarianceTolerance = 0.06;
constexpr double kBeliefTolerance = 0.01;

// What a node's posterior must be: a continuous node's mean and variance,
// or a discrete node's belief in its first state.
struct Expected {
  const char* node;
  bool continuous;
  double mean;      // or the belief in state 0
  double variance;  // continuous only
};

struct HybridCase {
  const char* name;
  std::function<void(VYN_network&)> build;
  std::vector<Expected> expected;
};

void Linear(VYN_network& net) {
  Builder b(net);
  const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
  b.Observe(b.Distribution("Y", {x}, {"Normal(2*X + 1, 1)"}, -30, 30), 3.0);
}

// The same network with a gap in the handles and the child before its
// parent.
void LinearGapChildFirst(VYN_network& net) {
  Builder b(net);
  const int gap = b.Distribution("gap", {}, {"Normal(0, 1)"}, -1, 1);
  const int y = b.Distribution("Y", {}, {"Normal(2*X + 1, 1)"}, -30, 30);
  const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
  ASSERT_EQ(net.AddArc(x, y), VYN_NO_ERROR);
  ASSERT_EQ(net.DeleteNode(gap), VYN_NO_ERROR);
  ASSERT_GT(x, y);
  b.Observe(y, 3.0);
}

void Chain(VYN_network& net) {
  Builder b(net);
  const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
  const int y = b.Distribution("Y", {x}, {"Normal(X, 1)"}, -15, 15);
  b.Observe(b.Distribution("Z", {y}, {"Normal(Y, 1)"}, -20, 20), 3.0);
}

void Mixed(VYN_network& net) {
  Builder b(net);
  const int d = b.Softmax("D", 2, {}, {{"3/7"}});
  b.Observe(b.Distribution("C", {d}, {"Normal(0, 1)", "Normal(2, 1)"}, -10, 10), 1.5);
}

// The child's last state is certain exactly when X > 0.
void Step(VYN_network& net) {
  Builder b(net);
  const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
  b.Evidence(b.Softmax("D", 2, {x}, {{"1000000*(1-Sign(X))"}}), 1);
}

void Sum(VYN_network& net) {
  Builder b(net);
  const int x1 = b.Distribution("X1", {}, {"Normal(0, 1)"}, -10, 10);
  const int x2 = b.Distribution("X2", {}, {"Normal(0, 1)"}, -10, 10);
  b.Observe(b.HEquation("Y", {x1, x2}, {"X1 + X2"}, -20, 20), 2.0);
}

const HybridCase kCases[] = {
    {"Linear", Linear, {{"X", true, 0.8, 0.2}}},
    {"LinearGapChildFirst", LinearGapChildFirst, {{"X", true, 0.8, 0.2}}},
    {"Chain", Chain, {{"X", true, 1.0, 2.0 / 3.0}, {"Y", true, 2.0, 2.0 / 3.0}}},
    {"Mixed", Mixed, {{"D", false, 0.1361905, 0.0}}},
    {"Step", Step, {{"X", true, 0.7978846, 0.3633802}}},
    {"Sum", Sum, {{"X1", true, 1.0, 0.5}, {"X2", true, 1.0, 0.5}}},
};

using Param = std::tuple<HybridCase, int>;

std::string ParamName(const ::testing::TestParamInfo<Param>& info) {
  const int algorithm = std::get<1>(info.param);
  return std::string(std::get<0>(info.param).name) + (algorithm == VYN_ALG_HBN_HLW ? "_Likelihood" : "_EPIS");
}

class HybridAccuracyTest : public SamplingTest, public ::testing::WithParamInterface<Param> {};

TEST_P(HybridAccuracyTest, PosteriorsMatchTheClosedForm) {
  const HybridCase& c = std::get<0>(GetParam());
  VYN_network net;
  c.build(net);
  ASSERT_FALSE(HasFatalFailure());
  net.numberOfSamples = kSamples;
  net.SetDefaultHBNAlgorithm(std::get<1>(GetParam()));
  VYN_SetSamplingTestSeed(20240);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  for (const Expected& e : c.expected) {
    SCOPED_TRACE(e.node);
    const int h = net.FindNode(e.node);
    ASSERT_GE(h, 0);
    EXPECT_TRUE(net.GetNode(h)->Value()->IsValueValid());
    if (e.continuous) {
      const samplingtest::Moments m = MomentsOf(net, h);
      EXPECT_NEAR(m.mean, e.mean, kMeanTolerance * kWiden);
      EXPECT_NEAR(m.variance, e.variance, kVarianceTolerance * kWiden);
    } else {
      EXPECT_NEAR(vyntest::Beliefs(net, h)[0], e.mean, kBeliefTolerance * kWiden);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Hybrid, HybridAccuracyTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(VYN_ALG_HBN_HLW, VYN_ALG_HBN_HEPIS)),
                         ParamName);

}  // namespace
}  // namespace hybridaccuracy_test
