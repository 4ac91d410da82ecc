#include "foundation/doublearray.h"
#include "vyntest.h"

#include <functional>
#include <memory>
#include <vector>

namespace doublearray_test {
namespace {

// Every test leaves the process-wide block cache switched off.
class DoubleArrayTest : public vyntest::VynTest {
 protected:
  void TearDown() override {
    VYN_doubleArray::StopBlockCaching();
    vyntest::VynTest::TearDown();
  }
};

const double* Block(const VYN_doubleArray& a) { return &a.Subscript(0); }

bool IsInline(const VYN_doubleArray& a) {
  const char* p = reinterpret_cast<const char*>(Block(a));
  const char* self = reinterpret_cast<const char*>(&a);
  return p >= self && p < self + sizeof(a);
}

VYN_doubleArray ListOf(const std::vector<double>& values) {
  VYN_doubleArray a;
  for (double v : values) EXPECT_EQ(a.Add(v), VYN_NO_ERROR);
  return a;
}

VYN_intArray IntList(const std::vector<int>& values) {
  VYN_intArray a;
  for (int v : values) EXPECT_EQ(a.Add(v), VYN_NO_ERROR);
  return a;
}

std::vector<double> Items(const VYN_doubleArray& a) {
  std::vector<double> out;
  for (int i = 0; i < a.NumItems(); i++) out.push_back(a[i]);
  return out;
}

std::vector<double> Elements(const VYN_doubleArray& a) {
  std::vector<double> out;
  for (int i = 0; i < a.GetSize(); i++) out.push_back(a[i]);
  return out;
}

TEST_F(DoubleArrayTest, GrowthFromEmptyAndFromSetSize) {
  struct Case {
    int start;  // SetSize before the adds (0: a fresh array)
    int adds;
    int size;
    bool inlineStorage;
  };
  const Case cases[] = {
      {0, 1, 4, true},  {0, 4, 4, true},  {0, 5, 8, false}, {0, 9, 16, false},
      {1, 2, 2, true},  {1, 3, 4, true},  {2, 3, 4, true},  {3, 4, 6, false},
      {5, 6, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << ", adds " << c.adds);
    VYN_doubleArray a;
    if (c.start > 0) {
      ASSERT_EQ(a.SetSize(c.start), VYN_NO_ERROR);
    }
    std::vector<double> expected;
    for (int i = 0; i < c.adds; i++) {
      ASSERT_EQ(a.Add(0.5 + i), VYN_NO_ERROR);
      expected.push_back(0.5 + i);
    }
    EXPECT_EQ(a.GetSize(), c.size);
    EXPECT_EQ(a.NumItems(), c.adds);
    EXPECT_EQ(IsInline(a), c.inlineStorage);
    EXPECT_EQ(Items(a), expected);
  }
}

TEST_F(DoubleArrayTest, SetSizeVectorAndListViews) {
  VYN_doubleArray a;
  EXPECT_EQ(a.SetSize(-1), VYN_OUT_OF_RANGE);
  ASSERT_EQ(a.SetSize(3), VYN_NO_ERROR);
  EXPECT_TRUE(IsInline(a));
  ASSERT_EQ(a.SetSize(10), VYN_NO_ERROR);
  EXPECT_FALSE(IsInline(a));
  EXPECT_EQ(a.GetSize(), 10);

  // The same size keeps the elements and empties the list.
  ASSERT_EQ(a.SetSize(5), VYN_NO_ERROR);
  a.FillWith(2.5);
  ASSERT_EQ(a.Add(1.25), VYN_NO_ERROR);
  EXPECT_EQ(a.GetSize(), 5);
  EXPECT_EQ(a.NumItems(), 1);
  ASSERT_EQ(a.SetSize(5), VYN_NO_ERROR);
  EXPECT_EQ(a.NumItems(), 0);
  EXPECT_EQ(Elements(a), (std::vector<double>{1.25, 2.5, 2.5, 2.5, 2.5}));
  ASSERT_EQ(a.SetSize(6), VYN_NO_ERROR);
  EXPECT_EQ(a.GetSize(), 6);
  EXPECT_EQ(a.NumItems(), 0);

  // RoomGuaranteed never shrinks.
  a.FillWith(1.0);
  ASSERT_EQ(a.Add(3.0), VYN_NO_ERROR);
  ASSERT_EQ(a.RoomGuaranteed(2), VYN_NO_ERROR);
  EXPECT_EQ(a.GetSize(), 6);
  EXPECT_EQ(a.NumItems(), 0);
  EXPECT_EQ(a[0], 3.0);
  EXPECT_EQ(a.RoomGuaranteed(-2), VYN_OUT_OF_RANGE);
  ASSERT_EQ(a.RoomGuaranteed(9), VYN_NO_ERROR);
  EXPECT_EQ(a.GetSize(), 9);

  VYN_doubleArray b;
  ASSERT_EQ(b.SetSize(2), VYN_NO_ERROR);
  b.FillWith(-1.0);
  a.FillWith(0.0);
  EXPECT_EQ(a.FillFrom(b), VYN_NO_ERROR);
  EXPECT_EQ(a[1], -1.0);
  EXPECT_EQ(a[2], 0.0);

  a.CleanUp();
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_EQ(a.NumItems(), 0);
}

// Extend keeps the elements and zeroes the new ones; beyond the inline
// buffer it keeps room, so an array grown one element at a time changes its
// block only about log2 times.
TEST_F(DoubleArrayTest, ExtendKeepsElementsAndRoomToGrow) {
  struct Case {
    int start;
    int to;
    bool inlineAfter;
  };
  const Case cases[] = {{0, 3, true}, {2, 4, true}, {3, 5, false}, {6, 9, false}, {6, 6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " to " << c.to);
    VYN_doubleArray a;
    ASSERT_EQ(a.SetSize(c.start), VYN_NO_ERROR);
    for (int i = 0; i < c.start; i++) a[i] = i + 0.5;
    ASSERT_EQ(a.Extend(c.to), VYN_NO_ERROR);
    ASSERT_EQ(a.GetSize(), c.to);
    for (int i = 0; i < c.to; i++) EXPECT_EQ(a[i], i < c.start ? i + 0.5 : 0.0) << i;
    EXPECT_EQ(IsInline(a), c.inlineAfter);
    EXPECT_EQ(a.Extend(c.to - 1), VYN_OUT_OF_RANGE);
    EXPECT_EQ(a.GetSize(), c.to);
  }

  VYN_doubleArray grown;
  int moves = 0;
  const double* block = nullptr;
  for (int n = 1; n <= 5000; n++) {
    ASSERT_EQ(grown.Extend(n), VYN_NO_ERROR);
    grown[n - 1] = n;
    if (Block(grown) != block) moves++;
    block = Block(grown);
  }
  EXPECT_LE(moves, 14);
  for (int i = 0; i < 5000; i++) ASSERT_EQ(grown[i], i + 1.0);
}

// The room that Extend keeps travels with the block: through Swap, into the
// cache under the block's whole length, and out of an array whose list grows
// past it (the sanitizer build checks that no block is used past its end).
TEST_F(DoubleArrayTest, ExtendedBlocksKeepTheirWholeLength) {
  // Each array is grown before caching starts, so the blocks that growth
  // replaces are freed and the cache holds only the block under test.
  VYN_doubleArray a;
  ASSERT_EQ(a.SetSize(10), VYN_NO_ERROR);
  ASSERT_EQ(a.Extend(11), VYN_NO_ERROR);  // a block of 20
  const double* block = Block(a);
  VYN_doubleArray::StartBlockCaching(1);
  VYN_doubleArray b;
  ASSERT_EQ(b.SetSize(3), VYN_NO_ERROR);
  a.Swap(b);
  EXPECT_TRUE(IsInline(a));
  ASSERT_EQ(b.Extend(20), VYN_NO_ERROR);
  EXPECT_EQ(Block(b), block);
  b.CleanUp();
  VYN_doubleArray c;
  ASSERT_EQ(c.SetSize(20), VYN_NO_ERROR);
  EXPECT_EQ(Block(c), block);
  c.FillWith(1.0);
  VYN_doubleArray::StopBlockCaching();

  VYN_doubleArray d;
  ASSERT_EQ(d.SetSize(6), VYN_NO_ERROR);
  ASSERT_EQ(d.Extend(7), VYN_NO_ERROR);  // a block of 12
  const double* old = Block(d);
  VYN_doubleArray::StartBlockCaching(1);
  d.Flush();
  for (int i = 0; i < 8; i++) ASSERT_EQ(d.Add(i), VYN_NO_ERROR);  // the list outgrows 7
  EXPECT_NE(Block(d), old);
  EXPECT_EQ(Items(d), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7}));
  VYN_doubleArray e;
  ASSERT_EQ(e.SetSize(12), VYN_NO_ERROR);
  EXPECT_EQ(Block(e), old);
  e.FillWith(2.0);
}

// Searches compare by exact equality (the shared list behaviour is in
// arraylist_test.cpp).
TEST_F(DoubleArrayTest, SearchUsesExactEquality) {
  using Op = std::function<int(VYN_doubleArray&)>;
  struct Case {
    const char* name;
    std::vector<double> items;
    Op op;
    int code;
    std::vector<double> after;
  };
  const Case cases[] = {
      {"delete by content", {0.3, 0.1 + 0.2}, [](VYN_doubleArray& a) { return a.DeleteByContent(0.1 + 0.2); }, 0, {0.3}},
      {"delete by content missing", {0.3}, [](VYN_doubleArray& a) { return a.DeleteByContent(0.1 + 0.2); }, VYN_OUT_OF_RANGE, {0.3}},
      {"find", {0.5, 0.25, 0.25}, [](VYN_doubleArray& a) { return a.FindPosition(0.25); }, 1, {0.5, 0.25, 0.25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VYN_doubleArray a = ListOf(c.items);
    EXPECT_EQ(c.op(a), c.code);
    EXPECT_EQ(Items(a), c.after);
  }
  VYN_doubleArray a = ListOf({0.5});
  EXPECT_TRUE(a.IsInList(0.5));
  EXPECT_FALSE(a.IsInList(0.5000000001));
}

TEST_F(DoubleArrayTest, ChangeOrderIsAllOrNothing) {
  struct Case {
    std::vector<double> items;
    std::vector<int> perm;
    int code;
    std::vector<double> after;
  };
  const Case cases[] = {
      {{1, 2, 3}, {2, 0, 1}, VYN_NO_ERROR, {3, 1, 2}},
      {{1, 2, 3, 4, 5, 6}, {5, 4, 3, 2, 1, 0}, VYN_NO_ERROR, {6, 5, 4, 3, 2, 1}},
      {{1, 2, 3}, {0, 0, 1}, VYN_OUT_OF_RANGE, {1, 2, 3}},
      {{1, 2, 3}, {0, 1, 3}, VYN_OUT_OF_RANGE, {1, 2, 3}},
      {{1, 2, 3}, {1, 0}, VYN_OUT_OF_RANGE, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    VYN_doubleArray a = ListOf(c.items);
    EXPECT_EQ(a.ChangeOrder(IntList(c.perm)), c.code);
    EXPECT_EQ(Items(a), c.after);
  }
  // A permutation as long as the capacity reorders the vector view.
  VYN_doubleArray v;
  ASSERT_EQ(v.SetSize(3), VYN_NO_ERROR);
  for (int i = 0; i < 3; i++) v[i] = i;
  EXPECT_EQ(v.ChangeOrder(IntList({1, 2, 0})), VYN_NO_ERROR);
  EXPECT_EQ(Elements(v), (std::vector<double>{1, 2, 0}));
}

TEST_F(DoubleArrayTest, SwapExchangesContentsAndKeepsInlineBuffers) {
  struct Case {
    int a;  // item counts: up to 4 inline, more on the heap
    int b;
  };
  const Case cases[] = {{3, 20}, {20, 3}, {2, 4}, {20, 30}, {0, 20}, {0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " and " << c.b);
    std::vector<double> va, vb;
    for (int i = 0; i < c.a; i++) va.push_back(i + 0.5);
    for (int i = 0; i < c.b; i++) vb.push_back(-i - 0.5);
    VYN_doubleArray a = ListOf(va);
    VYN_doubleArray b = ListOf(vb);
    const int sizeA = a.GetSize(), sizeB = b.GetSize();
    const double* blockA = c.a > 4 ? Block(a) : nullptr;
    const double* blockB = c.b > 4 ? Block(b) : nullptr;

    a.Swap(b);
    EXPECT_EQ(Items(a), vb);
    EXPECT_EQ(Items(b), va);
    EXPECT_EQ(a.GetSize(), sizeB);
    EXPECT_EQ(b.GetSize(), sizeA);
    if (sizeB > 0) {
      EXPECT_EQ(IsInline(a), blockB == nullptr);
    }
    if (sizeA > 0) {
      EXPECT_EQ(IsInline(b), blockA == nullptr);
    }
    if (blockB != nullptr) {
      EXPECT_EQ(Block(a), blockB);
    }
    if (blockA != nullptr) {
      EXPECT_EQ(Block(b), blockA);
    }
    // Both stay usable: growing the swapped inline side works.
    ASSERT_EQ(b.Add(7.0), VYN_NO_ERROR);
    EXPECT_EQ(b[b.NumItems() - 1], 7.0);
  }
}

TEST_F(DoubleArrayTest, CopiesHaveTheirOwnStorage) {
  VYN_doubleArray big = ListOf({1, 2, 3, 4, 5, 6});
  VYN_doubleArray copy(big);
  EXPECT_NE(Block(copy), Block(big));

  VYN_doubleArray small = ListOf({0.25});
  EXPECT_EQ(copy = small, VYN_NO_ERROR);
  EXPECT_TRUE(IsInline(copy));
}

// Best fit over parked blocks: arrays of the parked sizes are released in
// order, then every request takes the parked block it names (-1: none).
TEST_F(DoubleArrayTest, BlockCacheBestFit) {
  struct Case {
    const char* name;
    std::vector<int> parked;
    std::vector<int> requests;
    std::vector<int> taken;
  };
  const Case cases[] = {
      {"exact beats larger", {10, 20}, {15, 10}, {1, 0}},
      {"smallest larger block", {30, 12, 20}, {11, 11, 11, 11}, {1, 2, 0, -1}},
      {"first exact match in release order", {20, 10, 10}, {10, 10, 10}, {1, 2, 0}},
      {"earliest of equal sizes", {20, 20}, {15, 15}, {0, 1}},
      {"nothing large enough", {8}, {9, 5}, {-1, 0}},
      {"inline sizes never take", {8}, {3, 4, 8}, {-1, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VYN_doubleArray::StartBlockCaching(static_cast<int>(c.parked.size()));
    std::vector<std::unique_ptr<VYN_doubleArray>> released;
    std::vector<const double*> parkedBlocks;
    for (int n : c.parked) {
      released.push_back(std::make_unique<VYN_doubleArray>());
      ASSERT_EQ(released.back()->SetSize(n), VYN_NO_ERROR);
      parkedBlocks.push_back(Block(*released.back()));
    }
    for (auto& a : released) a.reset();  // the destructor parks the block
    std::vector<std::unique_ptr<VYN_doubleArray>> taken;
    for (size_t i = 0; i < c.requests.size(); i++) {
      taken.push_back(std::make_unique<VYN_doubleArray>());
      VYN_doubleArray& a = *taken.back();
      ASSERT_EQ(a.SetSize(c.requests[i]), VYN_NO_ERROR);
      a.FillWith(1.0);  // a taken block is usable for the full request
      int from = -1;
      for (size_t k = 0; k < parkedBlocks.size(); k++) {
        if (Block(a) == parkedBlocks[k]) from = static_cast<int>(k);
      }
      EXPECT_EQ(from, c.taken[i]) << "request " << i;
    }
    VYN_doubleArray::StopBlockCaching();
  }
}

TEST_F(DoubleArrayTest, BlockCacheParksOnlyUntilFull) {
  VYN_doubleArray::StartBlockCaching(2);
  VYN_doubleArray a, b, c;
  ASSERT_EQ(a.SetSize(10), VYN_NO_ERROR);
  ASSERT_EQ(b.SetSize(20), VYN_NO_ERROR);
  ASSERT_EQ(c.SetSize(10), VYN_NO_ERROR);
  const double* blockA = Block(a);
  const double* blockB = Block(b);
  a.CleanUp();
  b.CleanUp();
  c.CleanUp();  // the table is full: freed, not parked

  VYN_doubleArray x, y;
  ASSERT_EQ(x.SetSize(10), VYN_NO_ERROR);
  EXPECT_EQ(Block(x), blockA);
  ASSERT_EQ(y.SetSize(10), VYN_NO_ERROR);
  EXPECT_EQ(Block(y), blockB);  // c's block would have been the exact match

  // Growth and a change of size release and take blocks through the cache
  // too, but emptied slots are not filled again: the table stays full.
  x.Flush();
  for (int i = 0; i < 11; i++) ASSERT_EQ(x.Add(i), VYN_NO_ERROR);
  EXPECT_EQ(x.GetSize(), 20);
  EXPECT_EQ(x[10], 10.0);
  VYN_doubleArray::StopBlockCaching();

  // A later period starts with an empty table.
  VYN_doubleArray::StartBlockCaching(1);
  const double* blockX = Block(x);
  x.CleanUp();  // parks the block of 20
  VYN_doubleArray z;
  for (int i = 0; i < 5; i++) ASSERT_EQ(z.Add(i), VYN_NO_ERROR);  // grows to 8
  EXPECT_EQ(Block(z), blockX);
  EXPECT_EQ(Items(z), (std::vector<double>{0, 1, 2, 3, 4}));
}

TEST_F(DoubleArrayTest, BlockCacheStartAndStop) {
  // Stopping while off, twice, or with blocks parked is safe; parked blocks
  // are freed (the sanitizer build checks for leaks).
  VYN_doubleArray::StopBlockCaching();
  VYN_doubleArray::StartBlockCaching(0);  // does nothing
  VYN_doubleArray::StartBlockCaching(3);
  {
    VYN_doubleArray a;
    ASSERT_EQ(a.SetSize(12), VYN_NO_ERROR);
  }
  VYN_doubleArray kept;
  ASSERT_EQ(kept.SetSize(12), VYN_NO_ERROR);  // takes the parked block
  VYN_doubleArray parked;
  ASSERT_EQ(parked.SetSize(40), VYN_NO_ERROR);
  parked.CleanUp();
  VYN_doubleArray::StopBlockCaching();
  VYN_doubleArray::StopBlockCaching();

  // A block taken out of the cache belongs to its array after the stop.
  kept.FillWith(4.0);
  EXPECT_EQ(kept[11], 4.0);

  // Starting while caching is on ends the running period first.
  VYN_doubleArray::StartBlockCaching(1);
  {
    VYN_doubleArray a;
    ASSERT_EQ(a.SetSize(7), VYN_NO_ERROR);
  }
  VYN_doubleArray::StartBlockCaching(1);
  VYN_doubleArray fresh;
  ASSERT_EQ(fresh.SetSize(7), VYN_NO_ERROR);
  fresh.FillWith(1.0);
  EXPECT_EQ(fresh[6], 1.0);
}

TEST_F(DoubleArrayTest, SubscriptOutsideCapacity) {
  VYN_doubleArray a;
  ASSERT_EQ(a.SetSize(2), VYN_NO_ERROR);
  a.FillWith(0.5);
  EXPECT_DEBUG_DEATH(a[2] = 9.0, "index outside the capacity");
  EXPECT_DEBUG_DEATH(EXPECT_EQ(a[-1], 0.0), "index outside the capacity");
  EXPECT_EQ(Elements(a), (std::vector<double>{0.5, 0.5}));
  VYN_doubleArray empty;
  EXPECT_DEBUG_DEATH(empty[0] = 1.0, "index outside the capacity");
}

}  // namespace
}  // namespace doublearray_test
