#include "vyntest.h"

#include "foundation/general.h"
#include "foundation/randgen.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace randgen_test {
namespace {

using RandGenTest = vyntest::VynTest;

TEST_F(RandGenTest, SequenceOfSeedOne) {
  // state = state * 214013 + 2531011 (mod 2^32), output bits 16..30.
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724};
  VYN_randGen g(1);
  for (int e : expected) EXPECT_EQ(g.Next(), e);

  g.Init(1);
  EXPECT_NEAR(g.GetDouble(), 41.0 / 32767.0, 1e-15);
  EXPECT_NEAR(g.GetDouble(), 18467.0 / 32767.0, 1e-15);
}

TEST_F(RandGenTest, StateWrapsModulo32Bits) {
  VYN_randGen g(-1);
  EXPECT_EQ(g.GetState(), 0xFFFFFFFFu);
  EXPECT_EQ(g.Next(), 35);
  EXPECT_EQ(g.GetState(), 2316998u);  // (2^32 - 1) * 214013 + 2531011 mod 2^32
  EXPECT_EQ(g.Next(), 29739);

  VYN_randGen h(INT32_MIN);
  h.Next();
  EXPECT_EQ(h.GetState(), 2150014659u);
}

// A seed whose first output is the given one.
int SeedGiving(int output) {
  for (std::uint32_t s = 1;; ++s) {
    if (static_cast<int>(((s * 214013u + 2531011u) >> 16) & 0x7FFFu) == output) return static_cast<int>(s);
  }
}

TEST_F(RandGenTest, GetDoubleInsideMovesTheEndsInside) {
  VYN_randGen g(SeedGiving(0));
  EXPECT_EQ(g.GetDoubleInside(), 1e-7);
  g.Init(SeedGiving(32767));
  EXPECT_EQ(g.GetDoubleInside(), 0.9999999);
  g.Init(1);
  EXPECT_EQ(g.GetDoubleInside(), 41.0 / 32767.0);
}

TEST_F(RandGenTest, SameSeedSameSequence) {
  VYN_randGen a(12345);
  VYN_randGen b(12345);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a.Next(), b.Next());
}

TEST_F(RandGenTest, GetIntStaysInRange) {
  // Seed 12345 gives the outputs 7584, 19164, 25795, 22125, 5828, 23405,
  // 27477, 5413, 29072, 23404; 7 * output / 32767 truncated:
  const int expected[] = {1, 4, 5, 4, 1, 5, 5, 1, 6, 4};
  VYN_randGen g(12345);
  for (int e : expected) EXPECT_EQ(g.GetInt(7), e);

  VYN_randGen one(99);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(one.GetInt(1), 0);

  VYN_randGen wide(7);
  for (int i = 0; i < 2000; ++i) {
    int v = wide.GetInt(65538);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 65537);
    int d = wide.GetInt(1000000000);  // n * 32767 beyond the int range
    ASSERT_GE(d, 0);
    ASSERT_LT(d, 1000000000);
  }
}

TEST_F(RandGenTest, GetIntOfAnEmptyRangeIsRefused) {
  ExpectMessages();
  VYN_randGen g(1);
  EXPECT_EQ(g.GetInt(0), 0);
  EXPECT_EQ(ErrorH.GetLastError(), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(),
               "VYN_randGen::GetInt: The range size 0 is not positive");
  // The generator still advanced by one step.
  EXPECT_EQ(g.Next(), 18467);
}

// The draw of an outcome from a row as it is: the first outcome whose
// cumulative probability reaches u, never one of probability 0 (whatever
// u); past the end of a short row (or one that rounding leaves below u) the
// last outcome of positive probability; -1 for a row that allows nothing.
TEST_F(RandGenTest, CumulativeDrawOfEveryKindOfRow) {
  const double nan = std::nan("");
  const struct {
    const char* what;
    std::vector<double> row;
    double u;
    int outcome;
  } cases[] = {
      {"below the first sum", {0.2, 0.3, 0.5}, 0.1, 0},
      {"at the first sum", {0.2, 0.3, 0.5}, 0.2, 0},
      {"just past it", {0.2, 0.3, 0.5}, 0.2000001, 1},
      {"near the end", {0.2, 0.3, 0.5}, 0.9999999, 2},
      {"zero first, u = 0", {0.0, 0.5, 0.5}, 0.0, 1},
      {"zero first, tiny u", {0.0, 0.5, 0.5}, 1e-300, 1},
      {"zero between", {0.5, 0.0, 0.5}, 0.5, 0},
      {"short row", {0.1, 0.1}, 0.5, 1},
      {"short row ending in zeros", {0.1, 0.1, 0.0, 0.0}, 0.5, 1},
      {"u = 1 past a row one rounding short", {0.5, 0.4999999999999999, 0.0}, 1.0, 1},
      {"negative noise counts as nothing", {-1e-7, 1.0}, 1e-9, 1},
      {"row of zeros", {0.0, 0.0, 0.0}, 0.5, -1},
      {"row of zeros, u = 0", {0.0, 0.0}, 0.0, -1},
      {"not a number", {nan, nan}, 0.5, -1},
      {"no outcomes", {}, 0.5, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VYN_CumulativeDraw(c.row.data(), static_cast<int>(c.row.size()), c.u), c.outcome) << c.what;
  }
}

// One seed repeats both generators of a pair, and the fine one is seeded
// with the coarse one's state, so it is the fine generator of that seed;
// each draws on its own.
TEST_F(RandGenTest, PairRepeatsBothFromOneSeed) {
  VYN_randGenPair pair(12345);
  VYN_randGen coarse(12345);
  VYN_fineRandGen fine(12345);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pair.Coarse().Next(), coarse.Next());
    EXPECT_EQ(pair.Fine().GetDouble(), fine.GetDouble());
    EXPECT_EQ(pair.Fine().GetDouble(), fine.GetDouble());
  }
  pair.Init(1);
  EXPECT_EQ(pair.Fine().GetDouble(), VYN_fineRandGen(1).GetDouble());
  EXPECT_EQ(pair.Coarse().Next(), 41);
}

TEST_F(RandGenTest, SeedZeroTakesTimeXorClock) {
  long before = VYN_time(nullptr);
  VYN_randGen g(0);
  long after = VYN_time(nullptr);
  std::uint32_t clockNow = static_cast<std::uint32_t>(VYN_clock());
  // state == time ^ clock at seeding, where the clock was at most clockNow.
  std::uint32_t fromBefore = g.GetState() ^ static_cast<std::uint32_t>(before);
  std::uint32_t fromAfter = g.GetState() ^ static_cast<std::uint32_t>(after);
  EXPECT_TRUE(fromBefore <= clockNow || fromAfter <= clockNow)
      << "state " << g.GetState() << " time " << before << ".." << after << " clock "
      << clockNow;
  EXPECT_NE(g.GetState(), 0u);
}

}  // namespace
}  // namespace randgen_test
