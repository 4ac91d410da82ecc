// The scaled product of messages: thousands of factors without underflow,
// factors at the ends of the double range, and the product of all factors
// but one where zeros are among them.

#include "inference/scaledproduct.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scaledproduct_test {
namespace {

using Vector = std::vector<double>;
using vyntest::operator<<;

Vector Normalized(const VYN_scaledProduct& p, const Vector& weight = {}, const Vector& without = {}) {
  Vector out(static_cast<std::size_t>(p.GetSize()), -1.0);
  const bool positive = p.Normalized(out.data(), weight.empty() ? nullptr : weight.data(),
                                     without.empty() ? nullptr : without.data());
  if (!positive) {
    for (double x : out) EXPECT_EQ(x, 0.0);
  }
  return out;
}

TEST(ScaledProductTest, ThousandsOfFactorsKeepTheirRatio) {
  VYN_scaledProduct p;
  p.Reset(3);
  // 0.5^3000 and 0.25^1500 meet again as equals; the third entry falls
  // 1e-3 behind them 1500 times over and reads as 0 beside them.
  const Vector half = {0.5, 0.25, 0.5e-3}, quarter = {0.5, 1.0, 0.5};
  for (int k = 0; k < 1500; ++k) {
    p.Multiply(half.data());
    p.Multiply(quarter.data());
  }
  EXPECT_EQ(Normalized(p), (Vector{0.5, 0.5, 0.0}));
  Vector scaled(3);
  p.ScaledToMax(scaled.data());
  EXPECT_EQ(scaled, (Vector{1.0, 1.0, 0.0}));
  // A weight of 2^-1000 on the first entry leaves it 2^-1000 of the other.
  const Vector weight = {0x1p-1000, 1.0, 1.0};
  const Vector w = Normalized(p, weight);
  EXPECT_EQ(w[0], 0x1p-1000);
  EXPECT_EQ(w[1], 1.0);
}

TEST(ScaledProductTest, FactorsAtTheEndsOfTheRange) {
  VYN_scaledProduct p;
  p.Reset(2);
  const double tiny = 4.9406564584124654e-324;  // the smallest double
  const Vector down = {tiny, 1.0}, up = {0x1p1000, 0x1p-70};
  for (int k = 0; k < 10; ++k) p.Multiply(down.data());
  for (int k = 0; k < 10; ++k) p.Multiply(up.data());
  // Entry 0: 2^-10740 * 2^10000; entry 1: 2^-700. Their ratio 2^-40 holds.
  const Vector out = Normalized(p);
  EXPECT_DOUBLE_EQ(out[0] / out[1], 0x1p-40);
}

struct WithoutCase {
  const char* name;
  std::vector<Vector> factors;
  Vector without;  // one of the factors, or a vector that is not one
  Vector want;     // normalised
};

const WithoutCase kWithout[] = {
    // The only zero of an entry is the one left out: the other factors.
    {"OnlyZeroLeftOut", {{0.0, 1.0}, {0.25, 0.75}}, {0.0, 1.0}, {0.25, 0.75}},
    // Another zero remains.
    {"SecondZeroRemains", {{0.0, 1.0}, {0.0, 0.5}, {0.5, 0.5}}, {0.0, 1.0}, {0.0, 1.0}},
    // A zero that is not left out.
    {"OtherFactorZero", {{0.0, 1.0}, {0.2, 0.8}}, {0.2, 0.8}, {0.0, 1.0}},
    // Dividing by a vector that was never multiplied in, with no zero of
    // its own where the product has one: that entry stays 0.
    {"NotAFactor", {{0.0, 1.0}}, {0.5, 0.25}, {0.0, 1.0}},
    // A zero where the product has none: 0 there, not the product.
    {"ZeroNotAmongTheFactors", {{0.5, 0.5}}, {0.0, 0.5}, {0.0, 1.0}},
    {"NothingLeft", {{0.0, 1.0}, {1.0, 0.0}}, {0.3, 0.7}, {0.0, 0.0}},
};

class WithoutTest : public ::testing::TestWithParam<WithoutCase> {};

TEST_P(WithoutTest, ProductOfTheOtherFactors) {
  const WithoutCase& c = GetParam();
  VYN_scaledProduct p;
  p.Reset(2);
  for (const Vector& f : c.factors) p.Multiply(f.data());
  const Vector got = Normalized(p, {}, c.without);
  ASSERT_EQ(got.size(), c.want.size());
  for (std::size_t x = 0; x < got.size(); ++x) EXPECT_DOUBLE_EQ(got[x], c.want[x]) << x;
}

std::string CaseName(const ::testing::TestParamInfo<WithoutCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, WithoutTest, ::testing::ValuesIn(kWithout), CaseName);

}  // namespace
}  // namespace scaledproduct_test
