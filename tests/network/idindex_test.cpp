// The identifier index's table: pairs of (hash, handle), duplicates kept,
// erasures passed over by later probes, growth keeping every pair.
#include "network/idindex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace idindex_test {
namespace {

std::vector<int> Handles(const VYN_idIndex& index, std::uint64_t hash) {
  std::vector<int> out;
  index.ForEach(hash, [&](int h) { out.push_back(h); });
  std::sort(out.begin(), out.end());
  return out;
}

TEST(IdIndexTest, EmptyIndexAnswersNothing) {
  VYN_idIndex index;
  EXPECT_TRUE(Handles(index, VYN_idIndex::Hash("a")).empty());
  EXPECT_FALSE(index.Erase(VYN_idIndex::Hash("a"), 0));
}

TEST(IdIndexTest, KeepsDuplicatesAndErasesOnePairAtATime) {
  VYN_idIndex index;
  const std::uint64_t a = VYN_idIndex::Hash("a");
  index.Insert(a, 3);
  index.Insert(a, 1);
  index.Insert(VYN_idIndex::Hash("b"), 2);
  EXPECT_EQ(Handles(index, a), (std::vector<int>{1, 3}));
  EXPECT_TRUE(index.Erase(a, 3));
  EXPECT_FALSE(index.Erase(a, 3));
  EXPECT_EQ(Handles(index, a), (std::vector<int>{1}));
  EXPECT_EQ(Handles(index, VYN_idIndex::Hash("b")), (std::vector<int>{2}));
}

TEST(IdIndexTest, CollidingSlotsSurviveErasuresAndGrowth) {
  // Hashes equal modulo every table size probe the same run of slots.
  VYN_idIndex index;
  for (int i = 0; i < 40; ++i) index.Insert(static_cast<std::uint64_t>(i) << 40, i);
  for (int i = 0; i < 40; i += 2) EXPECT_TRUE(index.Erase(static_cast<std::uint64_t>(i) << 40, i));
  for (int i = 0; i < 40; ++i) {
    std::vector<int> want;
    if (i % 2 == 1) want.push_back(i);
    EXPECT_EQ(Handles(index, static_cast<std::uint64_t>(i) << 40), want) << i;
  }
  // Many inserts and erasures in turn: erased slots are reused or swept.
  for (int round = 0; round < 2000; ++round) {
    const std::uint64_t h = VYN_idIndex::Hash(("n" + std::to_string(round)).c_str());
    index.Insert(h, 1000 + round);
    if (round % 3 != 0) {
      EXPECT_TRUE(index.Erase(h, 1000 + round));
    }
  }
  for (int round = 0; round < 2000; ++round) {
    const std::uint64_t h = VYN_idIndex::Hash(("n" + std::to_string(round)).c_str());
    std::vector<int> want;
    if (round % 3 == 0) want.push_back(1000 + round);
    EXPECT_EQ(Handles(index, h), want) << round;
  }
  index.Reserve(100000);
  EXPECT_EQ(Handles(index, VYN_idIndex::Hash("n0")), (std::vector<int>{1000}));
  index.Clear();
  EXPECT_TRUE(Handles(index, VYN_idIndex::Hash("n0")).empty());
}

}  // namespace
}  // namespace idindex_test
