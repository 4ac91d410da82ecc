#include "vyntest.h"

#include "foundation/general.h"
#include "foundation/randgen.h"

#include <cstdint>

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
