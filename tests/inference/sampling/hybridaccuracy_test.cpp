// Accuracy of the hybrid algorithms on small networks whose posteriors are
// known in closed form, and of the equation network's road through them.
// Every run is seeded (the test seed, which the hybrid runs take for all
// their generators).
//
// The networks (arcs point down, * marks evidence; Normal(m, s) has the
// standard deviation s):
//
//   linear:  X          chain:  X        wide:  X = Normal(0, 2)
//            |                  |               |
//            Y* = 3             Y               Y = Normal(X, 1)
//                               |               |
//                               Z* = 3          Z* = 2.5, Normal(Y, 1)
//
//   mixed:  D (3/7)     step:  X          sum:  X1   X2     prior: the wide
//           |                  |                  \  /      chain without
//           C* = 1.5           D* (last state)     Y* = 2   evidence
//
// Two answers per network. The exact one is the Gaussian closed form
// (below, per case). The engine draws a normal value as the sum of twelve
// uniforms minus six (a density of the same mean and variance, but
// bounded at six deviations and flatter): likelihood weighting and logic
// sampling draw from the elements, so they converge to the posterior of
// the model whose normal nodes are drawn that way; it is worked out here by
// quadrature over that draw's density, and differs from the exact answer
// by up to 0.012 in a mean and 3% in a variance. EPIS sampling weighs its
// importance draws by the model's densities over the density its draws
// really have, so it converges to the exact answer; so does loopy
// propagation, within what its messages (mixtures of two Gaussians fitted
// to weighted draws) can hold.
//
// Tolerances, at the sample counts of the algorithms' table: a continuous
// node's mean within a fraction of its posterior deviation, its variance
// within a fraction of itself, a discrete belief within an absolute
// amount; each about five standard errors of the algorithm at that count
// (measured over 20 seeds). The sanitizer pass (VYN_TEST_SCALE=small)
// draws a tenth or a fifth and widens them by the square root of that.

#include "inference/sampling/sampling.h"

#include "equations/defequation.h"
#include "equations/valequationevaluation.h"
#include "network/network.h"
#include "drawnnormal.h"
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
using samplingtest::Moments;
using samplingtest::MomentsOf;
using samplingtest::SamplingTest;
using vyntest::Builder;

// The engine's normal draw

constexpr double kPi = 3.14159265358979323846;

double Gaussian(double x, double mean, double variance) {
  const double d = x - mean;
  return std::exp(-d * d / (2.0 * variance)) / std::sqrt(2.0 * kPi * variance);
}

// The points and weights of the trapezoidal rule over the draw's support
// [-6, 6], each weight carrying the draw's density: sums over them are
// expectations under the engine's normal draw (exact to many digits, the
// density being smooth and zero at both ends).
struct Grid {
  std::vector<double> z;
  std::vector<double> weight;
};

const Grid& DrawGrid() {
  static const Grid grid = [] {
    Grid g;
    const int steps = 600;
    const double h = 12.0 / steps;
    for (int i = 0; i <= steps; ++i) {
      g.z.push_back(-6.0 + i * h);
      g.weight.push_back(vyntest::DrawnNormalDensity(g.z.back()) * h);
    }
    return g;
  }();
  return grid;
}

// Accumulates weighted values into a mean and a variance.
struct Accumulator {
  double total = 0.0;
  double first = 0.0;
  double second = 0.0;
  void Add(double value, double w) {
    total += w;
    first += w * value;
    second += w * value * value;
  }
  Moments Get() const {
    Moments m;
    m.mean = first / total;
    m.variance = second / total - m.mean * m.mean;
    return m;
  }
};

// The posterior of a root X = scale * Z, Z the engine's normal draw, given
// a likelihood of X.
Moments DrawnRoot(double scale, const std::function<double(double)>& likelihood) {
  const Grid& g = DrawGrid();
  Accumulator a;
  for (std::size_t i = 0; i < g.z.size(); ++i) {
    const double x = scale * g.z[i];
    a.Add(x, g.weight[i] * likelihood(x));
  }
  return a.Get();
}

// The posteriors of X and Y in the chain X = scale * Z1, Y = X + Z2,
// Z ~ Normal(Y, 1) observed at z, with Z1 and Z2 the engine's draws.
std::vector<Moments> DrawnChain(double scale, double z) {
  const Grid& g = DrawGrid();
  Accumulator x;
  Accumulator y;
  for (std::size_t i = 0; i < g.z.size(); ++i) {
    for (std::size_t j = 0; j < g.z.size(); ++j) {
      const double xv = scale * g.z[i];
      const double yv = xv + g.z[j];
      const double w = g.weight[i] * g.weight[j] * Gaussian(z, yv, 1.0);
      x.Add(xv, w);
      y.Add(yv, w);
    }
  }
  return {x.Get(), y.Get()};
}

// The cases

// What a node's posterior must be: a continuous node's mean and variance,
// or a discrete node's belief in its first state (in mean).
struct Expected {
  const char* node;
  bool continuous;
  Moments exact;
};

struct HybridCase {
  const char* name;
  std::function<void(VYN_network&)> build;
  std::vector<Expected> expected;
  // The same under the engine's normal draw, in the order of expected;
  // null where it is the exact answer.
  std::function<std::vector<Moments>()> drawn;
  // Loopy propagation's own tolerances where its messages cannot hold the
  // posterior (0: the algorithm's).
  double loopyMeanTolerance = 0.0;
  double loopyVarianceTolerance = 0.0;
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

std::vector<Moments> DrawnLinear() {
  return {DrawnRoot(1.0, [](double x) { return Gaussian(3.0, 2.0 * x + 1.0, 1.0); })};
}

void Chain(VYN_network& net) {
  Builder b(net);
  const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
  const int y = b.Distribution("Y", {x}, {"Normal(X, 1)"}, -15, 15);
  b.Observe(b.Distribution("Z", {y}, {"Normal(Y, 1)"}, -20, 20), 3.0);
}

// The wide chain, with or without its evidence.
void WideChain(VYN_network& net, bool observed) {
  Builder b(net);
  const int x = b.Distribution("X", {}, {"Normal(0, 2)"}, -15, 15);
  const int y = b.Distribution("Y", {x}, {"Normal(X, 1)"}, -20, 20);
  const int z = b.Distribution("Z", {y}, {"Normal(Y, 1)"}, -25, 25);
  if (observed) b.Observe(z, 2.5);
}

void Mixed(VYN_network& net) {
  Builder b(net);
  const int d = b.Softmax("D", 2, {}, {{"3/7"}});
  b.Observe(b.Distribution("C", {d}, {"Normal(0, 1)", "Normal(2, 1)"}, -10, 10), 1.5);
}

// The child's last state has probability 1/2 when X > 0 and 0 otherwise.
void Step(VYN_network& net) {
  Builder b(net);
  const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
  b.Evidence(b.Softmax("D", 2, {x}, {{"1000000*(1-Sign(X))"}}), 1);
}

// X | X > 0 is distributed as |X| (X symmetric about 0).
std::vector<Moments> DrawnStep() {
  const Grid& g = DrawGrid();
  Accumulator a;
  for (std::size_t i = 0; i < g.z.size(); ++i) a.Add(std::fabs(g.z[i]), g.weight[i]);
  return {a.Get()};
}

void Sum(VYN_network& net) {
  Builder b(net);
  const int x1 = b.Distribution("X1", {}, {"Normal(0, 1)"}, -10, 10);
  const int x2 = b.Distribution("X2", {}, {"Normal(0, 1)"}, -10, 10);
  b.Observe(b.HEquation("Y", {x1, x2}, {"X1 + X2"}, -20, 20), 2.0);
}

// X2 is solved from the equation, X2 = 2 - X1, and weighed by its density.
std::vector<Moments> DrawnSum() {
  const Moments x1 = DrawnRoot(1.0, [](double x) { return Gaussian(2.0 - x, 0.0, 1.0); });
  Moments x2 = x1;
  x2.mean = 2.0 - x1.mean;
  return {x1, x2};
}

// Exact answers: linear X | Y = 3: mean 2 (3 - 1) / (4 + 1) = 0.8, variance
// 1 / 5. Chain X | Z: Cov(X, Z) / Var(Z) = 1/3, so X 3/3 and 1 - 1/3, Y 2
// and 2 - 4/3. Wide X | Z = 2.5: 4 / 6 of 2.5 and 4 - 16/6; Y 5/6 of 2.5
// and 5 - 25/6. Prior: variances 4, 5, 6, means 0 (the draw has the mean
// and variance asked for, so these hold for it too). Mixed: 0.3 N(1.5; 0,
// 1) / (0.3 N(1.5; 0, 1) + 0.7 N(1.5; 2, 1)). Step: X | X > 0, the
// half-normal: sqrt(2 / pi) and 1 - 2 / pi. Sum: X1 | X1 + X2 = 2: mean 1,
// variance 1/2, X2 alike.
const HybridCase kPrior{"Prior",
                        [](VYN_network& net) { WideChain(net, false); },
                        {{"X", true, {0.0, 4.0}}, {"Y", true, {0.0, 5.0}}, {"Z", true, {0.0, 6.0}}},
                        nullptr};

const HybridCase kCases[] = {
    {"Linear", Linear, {{"X", true, {0.8, 0.2}}}, DrawnLinear},
    {"LinearGapChildFirst", LinearGapChildFirst, {{"X", true, {0.8, 0.2}}}, DrawnLinear},
    {"Chain",
     Chain,
     {{"X", true, {1.0, 2.0 / 3.0}}, {"Y", true, {2.0, 2.0 / 3.0}}},
     [] { return DrawnChain(1.0, 3.0); }},
    {"WideChain",
     [](VYN_network& net) { WideChain(net, true); },
     {{"X", true, {2.5 * 4.0 / 6.0, 4.0 - 16.0 / 6.0}}, {"Y", true, {2.5 * 5.0 / 6.0, 5.0 - 25.0 / 6.0}}},
     [] { return DrawnChain(2.0, 2.5); }},
    kPrior,
    {"Mixed", Mixed, {{"D", false, {0.1361905, 0.0}}}, nullptr},
    // A mixture of two Gaussians cannot hold a step: loopy propagation's
    // message from D to X is about one wide Gaussian over [0, 10], and the
    // belief of X comes out near mean 0.54 and variance 0.9.
    {"Step",
     Step,
     {{"X", true, {std::sqrt(2.0 / kPi), 1.0 - 2.0 / kPi}}},
     DrawnStep,
     1.0,
     2.5},
    {"Sum", Sum, {{"X1", true, {1.0, 0.5}}, {"X2", true, {1.0, 0.5}}}, DrawnSum},
};

// The algorithms with their sample counts and tolerances (see the top).
struct Algorithm {
  const char* name;
  int id;
  int samples;
  int smallSamples;
  double meanTolerance;      // in posterior standard deviations
  double varianceTolerance;  // relative to the posterior variance
  double beliefTolerance;
  bool drawn;  // converges to the answer under the engine's normal draw
};

const Algorithm kLikelihood{"Likelihood", VYN_ALG_HBN_HLW, 100000, 10000, 0.03, 0.04, 0.007, true};
const Algorithm kEPIS{"EPIS", VYN_ALG_HBN_HEPIS, 100000, 10000, 0.02, 0.04, 0.007, false};
const Algorithm kLoopy{"Loopy", VYN_ALG_HBN_HLBP, 20000, 4000, 0.2, 0.25, 0.03, false};
const Algorithm kLogic{"Logic", VYN_ALG_HBN_HLOGIC, 100000, 10000, 0.03, 0.04, 0.007, true};

using Param = std::tuple<HybridCase, Algorithm>;

std::string ParamName(const ::testing::TestParamInfo<Param>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

class HybridAccuracyTest : public SamplingTest, public ::testing::WithParamInterface<Param> {};

TEST_P(HybridAccuracyTest, PosteriorsMatchTheClosedForm) {
  const HybridCase& c = std::get<0>(GetParam());
  const Algorithm& a = std::get<1>(GetParam());
  const int samples = vyntest::ScaleSize(a.samples, a.smallSamples);
  const double widen = std::sqrt(static_cast<double>(a.samples) / samples);
  const bool loopyLimit = a.id == VYN_ALG_HBN_HLBP && c.loopyMeanTolerance > 0.0;
  const double meanTolerance = (loopyLimit ? c.loopyMeanTolerance : a.meanTolerance) * widen;
  const double varianceTolerance = (loopyLimit ? c.loopyVarianceTolerance : a.varianceTolerance) * widen;
  std::vector<Moments> want;
  for (const Expected& e : c.expected) want.push_back(e.exact);
  if (a.drawn && c.drawn) want = c.drawn();
  ASSERT_EQ(want.size(), c.expected.size());

  VYN_network net;
  c.build(net);
  ASSERT_FALSE(HasFatalFailure());
  net.numberOfSamples = samples;
  net.SetDefaultHBNAlgorithm(a.id);
  VYN_SetSamplingTestSeed(20240);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Expected& e = c.expected[i];
    SCOPED_TRACE(e.node);
    const int h = net.FindNode(e.node);
    ASSERT_GE(h, 0);
    EXPECT_TRUE(net.GetNode(h)->Value()->IsValueValid());
    if (e.continuous) {
      const Moments m = MomentsOf(net, h);
      EXPECT_NEAR(m.mean, want[i].mean, meanTolerance * std::sqrt(e.exact.variance));
      EXPECT_NEAR(m.variance, want[i].variance, varianceTolerance * e.exact.variance);
    } else {
      EXPECT_NEAR(vyntest::Beliefs(net, h)[0], want[i].mean, a.beliefTolerance * widen);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Hybrid, HybridAccuracyTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(kLikelihood, kEPIS, kLoopy)),
                         ParamName);

// Logic sampling takes no evidence: the prior alone.
INSTANTIATE_TEST_SUITE_P(Logic, HybridAccuracyTest,
                         ::testing::Combine(::testing::Values(kPrior), ::testing::Values(kLogic)), ParamName);

// Loopy propagation on a chain of four nodes, X0 = Normal(0, 1),
// Xi = Normal(X(i-1), 1), X3 = 1 observed: X0, X1 and X2 have the posterior
// means 1/4, 1/2 and 3/4 and variances 3/4, 1 and 3/4. A lambda message
// drawn from the current message q weighs each draw by 1/q; a draw far
// outside the parent's range, where q is tiny, could outweigh all others,
// and the next fit sat there: some runs (seed 1 here) ended with X0 near
// -36 (its range is [-18, 18]) or without any sample of X0. Such draws
// weigh nothing.
// Twenty seeds at 1,000 samples: each mean within one posterior deviation
// and each variance within a factor of three (over a hundred seeds the
// means came within 0.40 deviations and the variances within 0.66 to 1.92
// times the exact ones, from fits of 250 draws).
TEST_F(SamplingTest, LoopyPropagationKeepsItsMessagesOnTheRange) {
  VYN_network net;
  Builder b(net);
  int parent = -1;
  for (int i = 0; i < 4; ++i) {
    const std::string text = parent < 0 ? "Normal(0, 1)" : "Normal(X" + std::to_string(i - 1) + ", 1)";
    const double spread = 10.0 + 8.0 * std::sqrt(i + 1.0);
    parent = b.Distribution("X" + std::to_string(i), parent < 0 ? std::vector<int>{} : std::vector<int>{parent},
                            {text}, -spread, spread);
  }
  b.Observe(parent, 1.0);
  const Moments exact[] = {{0.25, 0.75}, {0.5, 1.0}, {0.75, 0.75}};
  net.numberOfSamples = 1000;
  net.SetDefaultHBNAlgorithm(VYN_ALG_HBN_HLBP);
  for (int seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    VYN_SetSamplingTestSeed(seed);
    ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
    for (int i = 0; i < 3; ++i) {
      const Moments m = MomentsOf(net, net.FindNode(("X" + std::to_string(i)).c_str()));
      const Moments& e = exact[i];
      EXPECT_NEAR(m.mean, e.mean, std::sqrt(e.variance)) << "X" << i;
      EXPECT_GT(m.variance, e.variance / 3.0) << "X" << i;
      EXPECT_LT(m.variance, e.variance * 3.0) << "X" << i;
    }
  }
}

// The engine's normal draw as the quadrature above takes it: a density of
// mean 0 and variance 1, zero beyond six (to the rounding of its
// alternating sum, about 1e-11).
TEST_F(SamplingTest, EngineNormalDrawIsTheSumOfTwelveUniforms) {
  const Grid& g = DrawGrid();
  Accumulator a;
  for (std::size_t i = 0; i < g.z.size(); ++i) a.Add(g.z[i], g.weight[i]);
  EXPECT_NEAR(a.total, 1.0, 1e-9);
  EXPECT_NEAR(a.Get().mean, 0.0, 1e-9);
  EXPECT_NEAR(a.Get().variance, 1.0, 1e-9);
  EXPECT_NEAR(vyntest::DrawnNormalDensity(6.5), 0.0, 1e-10);
  EXPECT_NEAR(vyntest::DrawnNormalDensity(-5.0), 1.0 / 39916800.0, 1e-10);  // 1^11 / 11!
}

// Equation networks

// x = Normal(0, 1) and y = x + Normal(0, 1) with y = 1 observed go through
// the hybrid algorithms on a copy of the network, which takes the caller's
// sample count: the value of x holds that many weighted samples, and their
// error shrinks with it. Exact: x | y = 1 has mean 1/2 and variance 1/2;
// likelihood weighting draws the auxiliary distribution c of y = x + c
// with the engine's normal draw and solves x = 1 - c, weighed by x's
// density, which gives mean 0.4947 and variance 0.5032 (quadrature below).
TEST_F(SamplingTest, EquationNetworkTakesTheSampleCount) {
  const Moments c = DrawnRoot(1.0, [](double v) { return Gaussian(1.0 - v, 0.0, 1.0); });
  const Moments drawn{1.0 - c.mean, c.variance};
  // About five standard errors of the mean and of the variance.
  for (int count : {2000, vyntest::ScaleSize(200000, 20000)}) {
    const double tolerance = 3.6 / std::sqrt(count);
    SCOPED_TRACE(count);
    VYN_network net;
    Builder b(net);
    const int x = b.Equation("x", "x = Normal(0, 1)");
    const int y = b.Equation("y", "y = x + Normal(0, 1)");
    for (int h : {x, y}) dynamic_cast<VYN_equation&>(*net.GetNode(h)->Definition()).SetBounds(-10, 10);
    ASSERT_EQ(net.GetNode(y)->Value()->SetEvidence(1.0), VYN_NO_ERROR);
    net.numberOfSamples = count;
    VYN_SetSamplingTestSeed(77);
    ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
    const auto& value = dynamic_cast<const VYN_valEqEvaluation&>(*net.GetNode(x)->Value());
    ASSERT_EQ(value.GetSamples().size(), static_cast<std::size_t>(count));
    Accumulator a;
    for (const auto& s : value.GetSamples()) a.Add(s.first, s.second);
    EXPECT_NEAR(a.Get().mean, drawn.mean, tolerance);
    EXPECT_NEAR(a.Get().variance, drawn.variance, tolerance);
  }
}

}  // namespace
}  // namespace hybridaccuracy_test
