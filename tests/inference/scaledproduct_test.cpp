// The scaled product of messages: thousands of factors without underflow,
// factors at the ends of the double range, and the product of all factors
// but one where zeros are among them; messages in their scaled form, plain
// or wide, as factors, weights and divisors; sums of products in scaled
// arithmetic.

#include "inference/scaledproduct.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace scaledproduct_test {
namespace {

using Vector = std::vector<double>;
using vyntest::operator<<;

using Exponents = std::vector<std::int64_t>;

// A plain vector, or a wide one with its exponents.
VYN_scaledView View(const Vector& v, const Exponents& e = {}) {
  return {v.empty() ? nullptr : v.data(), e.empty() ? nullptr : e.data()};
}

Vector Normalized(const VYN_scaledProduct& p, const Vector& weight = {}, const Vector& without = {}) {
  Vector out(static_cast<std::size_t>(p.GetSize()), -1.0);
  const bool positive = p.Normalized(out.data(), View(weight), View(without));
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
  // As a message it keeps the third entry: (1e-3)^1500 is 2^-14948.1 of
  // the others.
  Vector scaled(3);
  Exponents exponents(3);
  EXPECT_TRUE(p.Scaled(scaled.data(), exponents.data()));
  EXPECT_EQ(scaled[0], 0.5);
  EXPECT_EQ(scaled[1], 0.5);
  EXPECT_EQ(exponents[0], 0);
  EXPECT_EQ(exponents[1], 0);
  EXPECT_NEAR(std::log2(scaled[2] / scaled[0]) + static_cast<double>(exponents[2]), 1500 * std::log2(1e-3), 1e-9);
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

// A message is plain while its entries spread over at most
// kScaledPlainSpread binary orders (scaled to sum 1), wide beyond (the
// largest at exponent 0, mantissas in [0.5, 1)); zeros stay zeros.
TEST(ScaledFormTest, PlainUpToTheSpreadWideBeyond) {
  Vector v = {0x1p-900, 0.0, 3.0};
  Exponents e = {-50, 7, 0};
  EXPECT_FALSE(VYN_SettleScaled(v.data(), e.data(), 3));
  EXPECT_EQ(e, (Exponents{0, 0, 0}));
  EXPECT_EQ(v[1], 0.0);
  EXPECT_DOUBLE_EQ(v[0] / v[2], 0x1p-950 / 3.0);
  EXPECT_DOUBLE_EQ(v[0] + v[2], 1.0);

  v = {0x1p-900, 0.0, 3.0};
  e = {-100, 7, 0};
  EXPECT_TRUE(VYN_SettleScaled(v.data(), e.data(), 3));
  EXPECT_EQ(v, (Vector{0.5, 0.0, 0.75}));
  EXPECT_EQ(e, (Exponents{-1001, 0, 0}));

  v = {0.0, 0.0};
  e = {3, -4};
  EXPECT_FALSE(VYN_SettleScaled(v.data(), e.data(), 2));
  EXPECT_EQ(v, (Vector{0.0, 0.0}));
  EXPECT_EQ(e, (Exponents{0, 0}));
}

// Wide factors, weights and divisors count with their exponents: an
// outcome 2^-3000 behind after the product, brought level by a weight,
// comes out as an equal, and a divisor 2^-3000 behind takes it back.
TEST(ScaledFormTest, WideFactorsWeightsAndDivisors) {
  VYN_scaledProduct p;
  p.Reset(2);
  const Vector factor = {0.5, 0.5};
  const Exponents behind = {0, -3000};
  p.Multiply(View(factor, behind));
  EXPECT_EQ(Normalized(p), (Vector{1.0, 0.0}));
  const Vector even = {0.5, 0.5};
  const Exponents ahead = {0, 3000};
  Vector out(2);
  ASSERT_TRUE(p.Normalized(out.data(), View(even, ahead)));
  EXPECT_EQ(out, (Vector{0.5, 0.5}));
  ASSERT_TRUE(p.Normalized(out.data(), {}, View(factor, behind)));
  EXPECT_EQ(out, (Vector{0.5, 0.5}));
  Exponents exponents(2);
  EXPECT_TRUE(p.Scaled(out.data(), exponents.data()));
  EXPECT_EQ(out, (Vector{0.5, 0.5}));
  EXPECT_EQ(exponents, (Exponents{0, -3000}));
  EXPECT_FALSE(p.Scaled(out.data(), exponents.data(), View(even, ahead)));
  EXPECT_EQ(out, (Vector{0.5, 0.5}));
  EXPECT_EQ(exponents, (Exponents{0, 0}));
}

// Sums of products below the range of a double keep their ratios, a term
// far below a sum is lost to its rounding, and a product of 0 is a true 0.
TEST(ScaledNumberTest, SumsOfProductsBelowTheRange) {
  VYN_scaledNumber a = VYN_scaledNumber::Of(1e-300);
  a.Multiply(1e-300);
  a.Multiply(4.9406564584124654e-324);
  VYN_scaledNumber b = VYN_scaledNumber::Of(3.0, -2100);
  VYN_scaledNumber sum;
  sum.Add(a);
  sum.Add(b);
  sum.Add(VYN_scaledNumber::Of(1.0, -5000));
  // 1e-600 * 2^-1074 = 2^-3067.1; 3 * 2^-2100 = 2^-2098.4.
  EXPECT_NEAR(std::log2(sum.m) + static_cast<double>(sum.e), std::log2(3.0) - 2100.0, 1e-12);
  VYN_scaledNumber q = b;
  q.Divide(0.75, -3000);
  EXPECT_EQ(q.m, 0.5);
  EXPECT_EQ(q.e, 903);
  a.Multiply(0.0);
  EXPECT_EQ(a.m, 0.0);
  sum = VYN_scaledNumber{};
  sum.Add(a);
  EXPECT_EQ(sum.m, 0.0);
}

// The binary orders of a plain vector, widened to hold 0: round figures
// within [2^-32, 2], exact beyond.
TEST(ScaledNumberTest, PlainOrders) {
  struct Case {
    Vector v;
    int low;
    int high;
  };
  const Case cases[] = {
      {{0.0, 0x1p-700, 0.75, 5.0}, -700, 3},
      {{0.0, 0.0}, 0, 0},
      {{4.9406564584124654e-324, 0.5}, -1074, 1},
      {{0.25, 0.75}, -32, 1},
      {{0x1p-33, 2.0}, -33, 1},
  };
  for (const Case& c : cases) {
    int low = 1;
    int high = -1;
    VYN_PlainOrders(c.v.data(), static_cast<int>(c.v.size()), low, high);
    EXPECT_EQ(low, c.low) << ::testing::PrintToString(c.v);
    EXPECT_EQ(high, c.high) << ::testing::PrintToString(c.v);
  }
}

}  // namespace
}  // namespace scaledproduct_test
