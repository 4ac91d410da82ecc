// Mixtures of Gaussians: densities, the log-likelihood, draws, the fit by
// expectation-maximisation (also from fewer samples than components) and the
// samplers of products of mixtures.
#include "equations/mixgaussian.h"

#include "drawnnormal.h"
#include "vyntest.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace mixgaussian_test {
namespace {

using Component = VYN_mixGaussian::Component;
using Samples = VYN_mixGaussian::Samples;

class MixGaussianTest : public vyntest::VynTest {
 protected:
  void SetUp() override {
    VynTest::SetUp();
    VYN_SeedMixGaussianGenerator(1234);
  }
};

VYN_mixGaussian Mixture(const std::vector<Component>& components) {
  VYN_mixGaussian m(-100, 100, static_cast<int>(components.size()), 0.001, 10.0);
  m.components = components;
  return m;
}

void ExpectFinite(const VYN_mixGaussian& m) {
  for (const Component& c : m.components) {
    EXPECT_TRUE(std::isfinite(c.first));
    EXPECT_TRUE(std::isfinite(c.second.first));
    EXPECT_TRUE(std::isfinite(c.second.second));
  }
}

TEST_F(MixGaussianTest, Densities) {
  EXPECT_DOUBLE_EQ(VYN_mixGaussian::probNormal(0, 0, 1), 1 / std::sqrt(6.2831853076));
  EXPECT_DOUBLE_EQ(VYN_mixGaussian::probNormal(3, 1, 4), std::exp(-0.5) / std::sqrt(6.2831853076 * 4));

  const struct {
    const char* name;
    std::vector<Component> components;
    double x;
    double density;
  } cases[] = {
      {"one", {{1.0, {5, 4}}}, 6, VYN_mixGaussian::probNormal(6, 5, 4)},
      {"two", {{0.25, {0, 1}}, {0.75, {2, 1}}}, 1,
       0.25 * VYN_mixGaussian::probNormal(1, 0, 1) + 0.75 * VYN_mixGaussian::probNormal(1, 2, 1)},
      // Components of weight or variance at most 1e-7 count for nothing.
      {"tiny", {{1e-7, {0, 1}}, {0.5, {0, 1e-7}}, {0.5, {0, 1}}}, 0, 0.5 * VYN_mixGaussian::probNormal(0, 0, 1)},
      {"none", {}, 0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VYN_mixGaussian m = Mixture(c.components);
    EXPECT_DOUBLE_EQ(m.GetCurrentProbability(c.x), c.density);
  }

  // A default mixture: two components announced, none stored.
  VYN_mixGaussian d;
  EXPECT_EQ(d.numComponents, 2);
  EXPECT_EQ(d.lowerBound, 0);
  EXPECT_EQ(d.upperBound, 1);
  EXPECT_TRUE(d.components.empty());
  EXPECT_EQ(d.tolerance, 0.001);
  EXPECT_EQ(d.regularizer, 10.0);
  EXPECT_EQ(d.GetCurrentProbability(0.5), 0.0);
  // Only the first numComponents stored components count.
  VYN_mixGaussian cut = Mixture({{0.5, {0, 1}}, {0.5, {0, 1}}});
  cut.numComponents = 1;
  EXPECT_DOUBLE_EQ(cut.GetCurrentProbability(0), 0.5 * VYN_mixGaussian::probNormal(0, 0, 1));
  cut.numComponents = 0;
  EXPECT_EQ(cut.GetCurrentProbability(0), 0.0);

  // The product of several mixtures' densities.
  VYN_mixGaussian a = Mixture({{1.0, {0, 1}}});
  VYN_mixGaussian b = Mixture({{1.0, {1, 2}}});
  EXPECT_EQ(VYN_mixGaussian::probability(0.5, {}), 1.0);
  EXPECT_DOUBLE_EQ(VYN_mixGaussian::probability(0.5, {&a, &b}),
                   a.GetCurrentProbability(0.5) * b.GetCurrentProbability(0.5));
  EXPECT_EQ(VYN_mixGaussian::probability(0.5, {&a, &cut}), 0.0);

  // The log-likelihood weighs each sample; samples of density 0 are left out.
  EXPECT_DOUBLE_EQ(a.loglikelihood({{0, 2.0}, {1, 0.5}}),
                   2.0 * std::log(a.GetCurrentProbability(0)) + 0.5 * std::log(a.GetCurrentProbability(1)));
  EXPECT_EQ(d.loglikelihood({{0, 1.0}, {1, 1.0}}), 0.0);
}

TEST_F(MixGaussianTest, DrawsFollowTheWeights) {
  // A default mixture has nothing to draw from: it draws over its range.
  VYN_mixGaussian d;
  for (int i = 0; i < 100; ++i) {
    const double x = d.sample();
    EXPECT_GE(x, 0.0);
    EXPECT_LE(x, 1.0);
  }
  VYN_mixGaussian m = Mixture({{0.25, {-10, 0.01}}, {0.75, {10, 0.01}}});
  const int n = 4000;
  int high = 0;
  for (int i = 0; i < n; ++i) {
    const double x = m.sample();
    ASSERT_LT(std::fabs(std::fabs(x) - 10), 0.61);  // at most 6 deviations off
    if (x > 0) ++high;
  }
  EXPECT_NEAR(high / double(n), 0.75, 0.03);  // standard error 0.007
  // The twelve uniforms give the mean and variance asked for.
  double sum = 0;
  double squares = 0;
  for (int i = 0; i < n; ++i) {
    const double x = VYN_mixGaussian::sampleNormal(3, 4);
    sum += x;
    squares += x * x;
  }
  EXPECT_NEAR(sum / n, 3, 0.1);
  EXPECT_NEAR(squares / n - (sum / n) * (sum / n), 4, 0.3);
}

// The density of sampleNormal's draws (the sum of twelve uniforms minus
// six, scaled), against the other closed form of that density.
TEST_F(MixGaussianTest, DrawDensityOfTheNormalDraw) {
  const auto twelveUniforms = vyntest::DrawnNormalDensity;
  for (double z : {0.0, 0.3, -1.7, 2.5, -4.2, 5.5, 5.99}) {
    SCOPED_TRACE(z);
    EXPECT_NEAR(VYN_mixGaussian::probSampleNormal(z, 0, 1), twelveUniforms(z), 1e-10);
    // Mean 3, variance 4: the standard density at (x - 3) / 2, halved.
    EXPECT_NEAR(VYN_mixGaussian::probSampleNormal(3 + 2 * z, 3, 4), twelveUniforms(z) / 2, 1e-10);
  }
  // Nothing beyond six deviations, nor without a variance; flatter than
  // the Gaussian at its top.
  EXPECT_EQ(VYN_mixGaussian::probSampleNormal(6.0, 0, 1), 0.0);
  EXPECT_EQ(VYN_mixGaussian::probSampleNormal(-13.0, 0, 4), 0.0);
  EXPECT_EQ(VYN_mixGaussian::probSampleNormal(0.0, 0, 0), 0.0);
  EXPECT_LT(VYN_mixGaussian::probSampleNormal(0.0, 0, 1), VYN_mixGaussian::probNormal(0, 0, 1));
}

// GetDrawProbability is the density of sample()'s draws: each component as
// often as sample() takes it (a component below the weight limit 0.0001
// gives its share to the next one that passes; one of variance 100 or more
// is never taken), with the density of the normal draw; a mixture without
// components draws uniformly over its range. The draws of three mixtures
// are counted in bins of width 0.5 against the density integrated over
// each bin.
TEST_F(MixGaussianTest, DrawProbabilityIsTheDensityOfTheDraws) {
  const VYN_mixGaussian two = Mixture({{0.25, {-2, 1}}, {0.75, {1, 0.25}}});
  EXPECT_NEAR(two.GetDrawProbability(0.5), 0.25 * VYN_mixGaussian::probSampleNormal(0.5, -2, 1) +
                                              0.75 * VYN_mixGaussian::probSampleNormal(0.5, 1, 0.25),
              1e-15);
  const VYN_mixGaussian limits = Mixture({{0.00005, {-4, 1}}, {0.49995, {0, 1}}, {0.2, {0, 200}}, {0.3, {3, 1}}});
  EXPECT_NEAR(limits.GetDrawProbability(-1), 0.5 * VYN_mixGaussian::probSampleNormal(-1, 0, 1) +
                                                 0.5 * VYN_mixGaussian::probSampleNormal(-1, 3, 1),
              1e-15);
  VYN_mixGaussian none(-1.25, 2.75, 0, 0.001, 10.0);
  EXPECT_DOUBLE_EQ(none.GetDrawProbability(0.5), 0.25);
  EXPECT_EQ(none.GetDrawProbability(3.0), 0.0);

  for (VYN_mixGaussian m : {two, limits, none}) {
    const int n = 200000;
    const double width = 0.5;
    std::vector<int> counts(40, 0);  // [-10, 10]
    for (int i = 0; i < n; ++i) {
      const double x = m.sample();
      const int bin = static_cast<int>(std::floor((x + 10.0) / width));
      if (bin >= 0 && bin < 40) ++counts[static_cast<std::size_t>(bin)];
    }
    for (int bin = 0; bin < 40; ++bin) {
      // The midpoint rule over the bin (the uniform's ends fall between its
      // points).
      const double a = -10.0 + bin * width;
      double p = 0.0;
      const int parts = 50;
      for (int k = 0; k < parts; ++k) p += m.GetDrawProbability(a + (k + 0.5) * width / parts);
      p *= width / parts;
      // Five standard errors of the count.
      EXPECT_NEAR(counts[static_cast<std::size_t>(bin)] / double(n), p, 5.0 * std::sqrt(p * (1 - p) / n) + 1e-6)
          << "bin from " << a;
    }
  }
}

// A component just above the weight limit is chosen as often as its weight
// (which GetDrawProbability counts): a draw of 15 bits (k / 32767) would
// take it (floor(w 32767) + 1) / 32768 of the time, 22% too often for
// w = 1.0001e-4. The components lie far apart, so the sign of a draw tells
// which one it came from; the frequency is held to 4.5 standard errors.
TEST_F(MixGaussianTest, ARareComponentIsChosenAsOftenAsItsWeight) {
  const double w = 1.0001e-4;
  VYN_mixGaussian m = Mixture({{w, {-50, 1}}, {1 - w, {50, 1}}});
  const int n = vyntest::ScaleSize(10000000, 1000000);
  int low = 0;
  for (int i = 0; i < n; ++i) low += m.sample() < 0 ? 1 : 0;
  EXPECT_NEAR(low / double(n), w, 4.5 * std::sqrt(w * (1 - w) / n));
}

TEST_F(MixGaussianTest, EstimateFindsTwoClusters) {
  Samples samples;
  for (int i = 0; i < 1000; ++i) samples.push_back({VYN_mixGaussian::sampleNormal(-3, 0.25), 1.0});
  for (int i = 0; i < 1000; ++i) samples.push_back({VYN_mixGaussian::sampleNormal(3, 0.25), 1.0});
  VYN_mixGaussian m(-10, 10, 2, 0.001, 10.0);
  ASSERT_EQ(m.estimate(samples), VYN_NO_ERROR);
  ASSERT_EQ(m.components.size(), 2u);
  const double lo = std::min(m.components[0].second.first, m.components[1].second.first);
  const double hi = std::max(m.components[0].second.first, m.components[1].second.first);
  EXPECT_NEAR(lo, -3, 0.2);
  EXPECT_NEAR(hi, 3, 0.2);
  EXPECT_NEAR(m.components[0].first + m.components[1].first, 1.0, 1e-9);
  EXPECT_NEAR(m.components[0].first, 0.5, 0.05);
  // The fit is better than its start.
  VYN_SeedMixGaussianGenerator(1234);
  std::vector<Component> start;
  VYN_mixGaussian s(-10, 10, 2, 0.001, 10.0);
  s.startpoints(samples, start);
  s.components = start;
  EXPECT_GT(m.loglikelihood(samples), s.loglikelihood(samples));
}

// Start points from consecutive blocks; with fewer samples than components
// one block per sample and the rest weighing 0; the fit then stays finite.
TEST_F(MixGaussianTest, StartPointsAndSmallSampleSets) {
  const struct {
    const char* name;
    Samples samples;
    int components;
  } cases[] = {
      {"blocks", {{1, 1}, {3, 1}, {10, 1}, {14, 3}, {99, 1}}, 2},
      {"fewerSamples", {{1, 1}, {5, 1}}, 5},
      {"oneSample", {{2, 1}}, 1},
      {"equalSamples", {{2, 1}, {2, 1}, {2, 1}}, 1},
      {"weightless", {{1, 0}, {3, 0}}, 1},
      {"noSamples", {}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VYN_mixGaussian m(-10, 10, c.components, 0.001, 10.0);
    std::vector<Component> start;
    m.startpoints(c.samples, start);
    ASSERT_EQ(start.size(), static_cast<std::size_t>(c.components));
    m.components = start;
    ExpectFinite(m);
    double total = 0;
    for (const Component& k : start) total += k.first;
    EXPECT_NEAR(total, c.samples.empty() ? 0.0 : 1.0, 1e-12);
    for (std::size_t i = 0; i < start.size() && i < c.samples.size(); ++i) EXPECT_GT(start[i].second.second, 0);
    ASSERT_EQ(m.estimate(c.samples), VYN_NO_ERROR);
    ExpectFinite(m);
    EXPECT_TRUE(std::isfinite(m.GetCurrentProbability(2)));
  }

  // Two blocks of two samples (the fifth belongs to none): weighted means
  // and variances.
  VYN_mixGaussian m(-10, 10, 2, 0.001, 10.0);
  std::vector<Component> start;
  m.startpoints({{1, 1}, {3, 1}, {10, 1}, {14, 3}, {99, 1}}, start);
  EXPECT_DOUBLE_EQ(start[0].second.first, 2);
  EXPECT_DOUBLE_EQ(start[0].second.second, 1);
  EXPECT_DOUBLE_EQ(start[1].second.first, 13);
  EXPECT_DOUBLE_EQ(start[1].second.second, 3);
  // Fewer samples: the blocks after the last sample weigh 0.
  m.numComponents = 4;
  m.startpoints({{1, 1}, {5, 1}}, start);
  EXPECT_EQ(start[2].first, 0.0);
  EXPECT_EQ(start[3].first, 0.0);
  EXPECT_DOUBLE_EQ(start[1].second.first, 5);

  // Start points whose log-likelihood is within the tolerance of 0 are kept.
  const Samples weightless = {{1, 0}, {3, 0}, {5, 0}};
  VYN_mixGaussian keep(-10, 10, 2, 0.001, 10.0);
  VYN_SeedMixGaussianGenerator(99);
  keep.startpoints(weightless, start);
  VYN_SeedMixGaussianGenerator(99);
  ASSERT_EQ(keep.estimate(weightless), VYN_NO_ERROR);
  EXPECT_EQ(keep.components, start);

  // A count of 0 fits nothing.
  VYN_mixGaussian none(-10, 10, 0, 0.001, 10.0);
  ASSERT_EQ(none.estimate({{1, 1}}), VYN_NO_ERROR);
  EXPECT_TRUE(none.components.empty());
}

TEST_F(MixGaussianTest, AssignmentCopiesEveryField) {
  VYN_mixGaussian a(-3, 7, 2, 0.01, 2.5);
  a.components = {{0.4, {1, 2}}, {0.6, {3, 4}}};
  VYN_mixGaussian b;
  b = a;
  EXPECT_EQ(b.numComponents, 2);
  EXPECT_EQ(b.lowerBound, -3);
  EXPECT_EQ(b.upperBound, 7);
  EXPECT_EQ(b.components, a.components);
  EXPECT_EQ(b.tolerance, 0.01);
  EXPECT_EQ(b.regularizer, 2.5);
}

// The three samplers of the product N(0, 1) N(2, 1), whose normalised form is
// N(1, 0.5): the weighted mean of their draws.
TEST_F(MixGaussianTest, ProductSamplers) {
  using Sampler = double (*)(const std::vector<VYN_mixGaussian*>&, double&);
  const struct {
    const char* name;
    Sampler sampler;
  } cases[] = {{"naive", VYN_mixGaussian::naive}, {"gibbs", VYN_mixGaussian::gibbs}, {"sample", VYN_mixGaussian::sample}};
  VYN_mixGaussian a = Mixture({{1.0, {0, 1}}});
  VYN_mixGaussian b = Mixture({{1.0, {2, 1}}});
  const std::vector<VYN_mixGaussian*> both = {&a, &b};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = 4000;
    double sum = 0;
    double weights = 0;
    for (int i = 0; i < n; ++i) {
      double w = -1;
      const double x = c.sampler(both, w);
      ASSERT_GT(w, 0);
      if (c.sampler == VYN_mixGaussian::gibbs) {
        ASSERT_EQ(w, 1.0);
      }
      sum += w * x;
      weights += w;
    }
    EXPECT_NEAR(sum / weights, 1.0, 0.05);  // standard error 0.011

    // A mixture without components: a draw over its range, weight 0; so for
    // no mixture at all.
    VYN_mixGaussian empty;
    double w = -1;
    const double x = c.sampler({&a, &empty}, w);
    EXPECT_EQ(w, 0.0);
    EXPECT_GE(x, 0.0);
    EXPECT_LE(x, 1.0);
    w = -1;
    c.sampler({}, w);
    EXPECT_EQ(w, 0.0);
  }

  // naive on one mixture: the chosen component's weight. When no component
  // meets the limits (variances of 1000) the heaviest is taken.
  VYN_mixGaussian one = Mixture({{0.7, {2, 0.01}}, {0.3, {9, 0.01}}});
  VYN_mixGaussian wide = Mixture({{0.2, {0, 1000}}, {0.8, {5, 1000}}});
  for (int i = 0; i < 50; ++i) {
    double w = 0;
    const double x = VYN_mixGaussian::naive({&one}, w);
    EXPECT_NEAR(w, std::fabs(x - 2) < 1 ? 0.7 : 0.3, 1e-12);
    VYN_mixGaussian::naive({&wide}, w);
    EXPECT_NEAR(w, 0.8, 1e-12);
  }
}

}  // namespace
}  // namespace mixgaussian_test
