#include "foundation/intarray.h"
#include "vyntest.h"

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace intarray_test {
namespace {

class IntArrayTest : public vyntest::VynTest {};

// Whether the array's storage is its own inline buffer (inside the object).
bool IsInline(const VYN_intArray& a) {
  const char* p = reinterpret_cast<const char*>(&a.Subscript(0));
  const char* self = reinterpret_cast<const char*>(&a);
  return p >= self && p < self + sizeof(a);
}

VYN_intArray ListOf(const std::vector<int>& values) {
  VYN_intArray a;
  for (int v : values) EXPECT_EQ(a.Add(v), VYN_NO_ERROR);
  return a;
}

std::vector<int> Items(const VYN_intArray& a) {
  std::vector<int> out;
  for (int i = 0; i < a.NumItems(); i++) out.push_back(a[i]);
  return out;
}

std::vector<int> Elements(const VYN_intArray& a) {
  std::vector<int> out;
  for (int i = 0; i < a.GetSize(); i++) out.push_back(a[i]);
  return out;
}

TEST_F(IntArrayTest, GrowthFromEmptyAndFromSetSize) {
  struct Case {
    int start;  // SetSize before the adds (0: a fresh array)
    int adds;
    int size;
    bool inlineStorage;
  };
  const Case cases[] = {
      {0, 1, 8, true},  {0, 8, 8, true},    {0, 9, 16, false}, {0, 17, 32, false},
      {1, 2, 2, true},  {3, 3, 3, true},    {3, 4, 6, true},   {3, 7, 12, false},
      {5, 6, 10, false}, {8, 9, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << ", adds " << c.adds);
    VYN_intArray a;
    if (c.start > 0) {
      ASSERT_EQ(a.SetSize(c.start), VYN_NO_ERROR);
    }
    std::vector<int> expected;
    for (int i = 0; i < c.adds; i++) {
      ASSERT_EQ(a.Add(100 + i), VYN_NO_ERROR);
      expected.push_back(100 + i);
    }
    EXPECT_EQ(a.GetSize(), c.size);
    EXPECT_EQ(a.NumItems(), c.adds);
    EXPECT_EQ(IsInline(a), c.inlineStorage);
    EXPECT_EQ(Items(a), expected);
  }
}

TEST_F(IntArrayTest, SetSizeAndRoomGuaranteed) {
  VYN_intArray a;
  for (int i = 0; i < 20; i++) ASSERT_EQ(a.Add(i), VYN_NO_ERROR);
  ASSERT_FALSE(IsInline(a));

  EXPECT_EQ(a.SetSize(-1), VYN_OUT_OF_RANGE);
  EXPECT_EQ(a.GetSize(), 32);
  EXPECT_EQ(a.NumItems(), 20);

  // Shrinking to at most 8 moves to the inline buffer.
  ASSERT_EQ(a.SetSize(5), VYN_NO_ERROR);
  EXPECT_EQ(a.GetSize(), 5);
  EXPECT_EQ(a.NumItems(), 0);
  EXPECT_TRUE(IsInline(a));

  // The same size keeps the elements and empties the list.
  for (int i = 0; i < 5; i++) a[i] = 10 * i;
  ASSERT_EQ(a.Add(7), VYN_NO_ERROR);
  ASSERT_EQ(a.SetSize(5), VYN_NO_ERROR);
  EXPECT_EQ(a.NumItems(), 0);
  EXPECT_EQ(Elements(a), (std::vector<int>{7, 10, 20, 30, 40}));

  // RoomGuaranteed never shrinks and keeps the elements while they fit.
  ASSERT_EQ(a.Add(1), VYN_NO_ERROR);
  EXPECT_EQ(a.RoomGuaranteed(-1), VYN_OUT_OF_RANGE);
  EXPECT_EQ(a.NumItems(), 1);
  ASSERT_EQ(a.RoomGuaranteed(3), VYN_NO_ERROR);
  EXPECT_EQ(a.GetSize(), 5);
  EXPECT_EQ(a.NumItems(), 0);
  EXPECT_EQ(Elements(a), (std::vector<int>{1, 10, 20, 30, 40}));
  ASSERT_EQ(a.RoomGuaranteed(12), VYN_NO_ERROR);
  EXPECT_EQ(a.GetSize(), 12);
  EXPECT_FALSE(IsInline(a));

  a.CleanUp();
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_EQ(a.NumItems(), 0);
}

TEST_F(IntArrayTest, VectorViewAndListViewShareStorage) {
  VYN_intArray a;
  ASSERT_EQ(a.SetSize(5), VYN_NO_ERROR);
  a.FillWith(9);
  EXPECT_EQ(a.GetSize(), 5);
  EXPECT_EQ(a.NumItems(), 0);

  // Items fill the capacity from index 0 without growing it.
  ASSERT_EQ(a.Add(1), VYN_NO_ERROR);
  ASSERT_EQ(a.Add(2), VYN_NO_ERROR);
  EXPECT_EQ(a.GetSize(), 5);
  EXPECT_EQ(a.NumItems(), 2);
  EXPECT_EQ(Elements(a), (std::vector<int>{1, 2, 9, 9, 9}));
  EXPECT_EQ(a.Last(), 9);
  EXPECT_EQ(a.List_Last(), 2);
  EXPECT_EQ(a.FindPosition(9), VYN_OUT_OF_RANGE);  // beyond the list

  a.Flush();
  EXPECT_EQ(a.NumItems(), 0);
  EXPECT_EQ(Elements(a), (std::vector<int>{1, 2, 9, 9, 9}));

  VYN_intArray b;
  ASSERT_EQ(b.SetSize(2), VYN_NO_ERROR);
  b.FillWith(-1);
  EXPECT_EQ(a.FillFrom(b), VYN_NO_ERROR);
  EXPECT_EQ(Elements(a), (std::vector<int>{-1, -1, 9, 9, 9}));
  EXPECT_EQ(b.FillFrom(a), VYN_NO_ERROR);
  EXPECT_EQ(Elements(b), (std::vector<int>{-1, -1}));
}

// Operations of the int array alone, and searches among repeated values (the
// shared list behaviour is in arraylist_test.cpp).
TEST_F(IntArrayTest, ExclusiveAddsDuplicatesAndRepeatedValues) {
  using Op = std::function<int(VYN_intArray&)>;
  struct Case {
    const char* name;
    std::vector<int> items;
    Op op;
    int code;
    std::vector<int> after;
  };
  const Case cases[] = {
      {"add exclusive present", {1, 3}, [](VYN_intArray& a) { return a.AddExclusive(3); }, VYN_OUT_OF_RANGE, {1, 3}},
      {"add exclusive new", {1, 3}, [](VYN_intArray& a) { return a.AddExclusive(4); }, 0, {1, 3, 4}},
      {"delete by content", {3, 1, 3}, [](VYN_intArray& a) { return a.DeleteByContent(3); }, 0, {1, 3}},
      {"delete duplicates", {5, 5, 5, 2, 5}, [](VYN_intArray& a) { return a.DeleteDuplicates(); }, 0, {5, 2}},
      {"delete duplicates mixed", {1, 2, 1, 3, 2, 4}, [](VYN_intArray& a) { return a.DeleteDuplicates(); }, 0, {1, 2, 3, 4}},
      {"find first", {1, 3, 3}, [](VYN_intArray& a) { return a.FindPosition(3); }, 1, {1, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VYN_intArray a = ListOf(c.items);
    EXPECT_EQ(c.op(a), c.code);
    EXPECT_EQ(Items(a), c.after);
  }
}

// Lists of distinct items (arc lists) searched from both ends and shortened
// from the nearer side: after each deletion, in every order, the items are
// those of a plain vector that lost the same ones. Each deletion from the
// front leaves the capacity one slot smaller; an emptied list has its whole
// block again.
TEST_F(IntArrayTest, DistinctListsLoseItemsInAnyOrderKeepingTheRest) {
  const int n = 40;
  std::vector<int> values;
  for (int i = 0; i < n; i++) values.push_back(1000 + 7 * i);
  std::vector<int> middleOut;
  for (int k = 0; k < n; k++) middleOut.push_back(k % 2 == 0 ? n / 2 + k / 2 : n / 2 - 1 - k / 2);
  std::vector<int> shuffled = values;
  std::mt19937 rng(7);
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  struct Case {
    const char* name;
    std::function<int(int k, const std::vector<int>& left)> next;  // the value to delete k-th
  };
  const Case cases[] = {
      {"first to last", [](int, const std::vector<int>& left) { return left.front(); }},
      {"last to first", [](int, const std::vector<int>& left) { return left.back(); }},
      {"ends in turn", [](int k, const std::vector<int>& left) { return k % 2 == 0 ? left.front() : left.back(); }},
      {"second each time", [](int, const std::vector<int>& left) { return left[left.size() > 1 ? 1 : 0]; }},
      {"middle out", [&](int k, const std::vector<int>&) { return values[static_cast<std::size_t>(middleOut[k])]; }},
      {"shuffled", [&](int k, const std::vector<int>&) { return shuffled[static_cast<std::size_t>(k)]; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VYN_intArray a = ListOf(values);
    const int capacity = a.GetSize();
    const int* block = &a.Subscript(0);
    std::vector<int> left = values;
    int movedFront = 0;
    for (int k = 0; k < n; k++) {
      const int v = c.next(k, left);
      const auto at = std::find(left.begin(), left.end(), v);
      const int index = static_cast<int>(at - left.begin());
      EXPECT_EQ(a.FindDistinct(v), index);
      EXPECT_EQ(a.FindDistinct(v), a.FindPosition(v));
      if (index < static_cast<int>(left.size()) - 1 - index) ++movedFront;
      left.erase(at);
      ASSERT_EQ(k % 2 == 0 ? a.DeleteDistinct(v) : a.DeleteShorterSide(index), VYN_NO_ERROR);
      ASSERT_EQ(Items(a), left) << "after " << k + 1;
      EXPECT_EQ(a.FindDistinct(v), VYN_OUT_OF_RANGE);
      EXPECT_EQ(a.GetSize(), left.empty() ? capacity : capacity - movedFront);
    }
    EXPECT_EQ(&a.Subscript(0), block);
    ASSERT_EQ(a.Add(5), VYN_NO_ERROR);
    EXPECT_EQ(Items(a), std::vector<int>{5});
  }

  // Refusals change nothing; a list in the inline buffer is shortened as
  // Delete shortens it.
  VYN_intArray a = ListOf({4, 5, 6});
  EXPECT_EQ(a.FindDistinct(7), VYN_OUT_OF_RANGE);
  EXPECT_EQ(a.DeleteDistinct(7), VYN_OUT_OF_RANGE);
  EXPECT_EQ(a.DeleteShorterSide(-1), VYN_OUT_OF_RANGE);
  EXPECT_EQ(a.DeleteShorterSide(3), VYN_OUT_OF_RANGE);
  EXPECT_EQ(a.DeleteShorterSide(0), VYN_NO_ERROR);
  EXPECT_EQ(Items(a), (std::vector<int>{5, 6}));
  EXPECT_EQ(a.GetSize(), 8);
  EXPECT_TRUE(IsInline(a));
}

// A list whose items start past the front of their heap block grows, is
// copied, assigned, swapped, resized and cleaned up like any other (and the
// sanitizers see every block freed whole).
TEST_F(IntArrayTest, ListWithAMovedFrontWorksLikeAnyOther) {
  // 20 items in a block of 32, the first 6 deleted: 14 items, capacity 26.
  auto moved = [] {
    VYN_intArray a;
    for (int i = 0; i < 20; i++) EXPECT_EQ(a.Add(i), VYN_NO_ERROR);
    for (int i = 0; i < 6; i++) EXPECT_EQ(a.DeleteShorterSide(0), VYN_NO_ERROR);
    EXPECT_EQ(a.GetSize(), 26);
    return a;
  };
  std::vector<int> rest;
  for (int i = 6; i < 20; i++) rest.push_back(i);

  VYN_intArray grown = moved();
  std::vector<int> more = rest;
  for (int i = 0; i < 20; i++) {
    ASSERT_EQ(grown.Add(100 + i), VYN_NO_ERROR);
    more.push_back(100 + i);
  }
  EXPECT_EQ(Items(grown), more);
  EXPECT_EQ(grown.GetSize(), 52);
  ASSERT_EQ(grown.Insert(0, -1), VYN_NO_ERROR);
  EXPECT_EQ(grown.List_Last(), 119);

  VYN_intArray copied(moved());
  EXPECT_EQ(Items(copied), rest);
  VYN_intArray assigned = ListOf({1, 2});
  VYN_intArray source = moved();
  ASSERT_EQ(assigned = source, VYN_NO_ERROR);
  EXPECT_EQ(Items(assigned), rest);
  EXPECT_TRUE(assigned == source);

  VYN_intArray heap = ListOf({9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
  VYN_intArray swapped = moved();
  swapped.Swap(heap);
  EXPECT_EQ(Items(heap), rest);
  EXPECT_EQ(heap.GetSize(), 26);
  VYN_intArray small = ListOf({3});
  small.Swap(heap);
  EXPECT_EQ(Items(small), rest);
  EXPECT_EQ(Items(heap), std::vector<int>{3});

  for (int n : {0, 5, 26, 40}) {
    SCOPED_TRACE(testing::Message() << "SetSize " << n);
    VYN_intArray a = moved();
    ASSERT_EQ(a.SetSize(n), VYN_NO_ERROR);
    EXPECT_EQ(a.GetSize(), n);
    EXPECT_EQ(a.NumItems(), 0);
  }
  VYN_intArray cleaned = moved();
  cleaned.CleanUp();
  EXPECT_EQ(cleaned.GetSize(), 0);
  EXPECT_TRUE(IsInline(cleaned));
}

TEST_F(IntArrayTest, ChangeOrderIsAllOrNothing) {
  struct Case {
    const char* name;
    int capacity;  // SetSize before the items are added (0: grown by Add)
    std::vector<int> items;
    std::vector<int> perm;
    int code;
    std::vector<int> itemsAfter;
  };
  const Case cases[] = {
      {"rotate", 0, {10, 11, 12}, {2, 0, 1}, VYN_NO_ERROR, {12, 10, 11}},
      {"identity", 0, {10, 11, 12}, {0, 1, 2}, VYN_NO_ERROR, {10, 11, 12}},
      {"repeated source", 0, {10, 11, 12}, {0, 0, 1}, VYN_OUT_OF_RANGE, {10, 11, 12}},
      {"source too large", 0, {10, 11, 12}, {0, 1, 3}, VYN_OUT_OF_RANGE, {10, 11, 12}},
      {"negative source", 0, {10, 11, 12}, {-1, 0, 1}, VYN_OUT_OF_RANGE, {10, 11, 12}},
      {"late failure", 0, {10, 11, 12, 13}, {3, 2, 1, 1}, VYN_OUT_OF_RANGE, {10, 11, 12, 13}},
      {"count matches neither", 0, {10, 11, 12}, {1, 0}, VYN_OUT_OF_RANGE, {10, 11, 12}},
      {"empty list", 0, {}, {}, VYN_NO_ERROR, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VYN_intArray a = ListOf(c.items);
    EXPECT_EQ(a.ChangeOrder(ListOf(c.perm)), c.code);
    EXPECT_EQ(Items(a), c.itemsAfter);
  }

  // A permutation as long as the capacity reorders the vector view; one as
  // long as the list leaves the elements beyond it alone.
  VYN_intArray v;
  ASSERT_EQ(v.SetSize(4), VYN_NO_ERROR);
  for (int i = 0; i < 4; i++) v[i] = i;
  EXPECT_EQ(v.ChangeOrder(ListOf({3, 2, 1, 0})), VYN_NO_ERROR);
  EXPECT_EQ(Elements(v), (std::vector<int>{3, 2, 1, 0}));
  v.FillWith(7);
  ASSERT_EQ(v.Add(1), VYN_NO_ERROR);
  ASSERT_EQ(v.Add(2), VYN_NO_ERROR);
  EXPECT_EQ(v.ChangeOrder(ListOf({1, 0})), VYN_NO_ERROR);
  EXPECT_EQ(Elements(v), (std::vector<int>{2, 1, 7, 7}));
}

TEST_F(IntArrayTest, SwapExchangesContentsAndKeepsInlineBuffers) {
  struct Case {
    int a;  // item counts: up to 8 inline, more on the heap
    int b;
  };
  const Case cases[] = {{3, 20}, {20, 3}, {3, 5}, {20, 30}, {0, 20}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " and " << c.b);
    std::vector<int> va, vb;
    for (int i = 0; i < c.a; i++) va.push_back(i);
    for (int i = 0; i < c.b; i++) vb.push_back(1000 + i);
    VYN_intArray a = ListOf(va);
    VYN_intArray b = ListOf(vb);
    const int sizeA = a.GetSize(), sizeB = b.GetSize();
    const int* blockA = c.a > 8 ? &a.Subscript(0) : nullptr;
    const int* blockB = c.b > 8 ? &b.Subscript(0) : nullptr;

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
    // Heap blocks change owners without copying.
    if (blockB != nullptr) {
      EXPECT_EQ(&a.Subscript(0), blockB);
    }
    if (blockA != nullptr) {
      EXPECT_EQ(&b.Subscript(0), blockA);
    }
  }

  VYN_intArray small = ListOf({1, 2, 3});
  VYN_intArray big;
  for (int i = 0; i < 20; i++) ASSERT_EQ(big.Add(i), VYN_NO_ERROR);
  const int* block = &big.Subscript(0);
  small.SwapWithDynamic(big);
  EXPECT_EQ(&small.Subscript(0), block);
  EXPECT_EQ(small.NumItems(), 20);
  EXPECT_EQ(Items(big), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(IsInline(big));
  big.SwapScalars(small);
  EXPECT_EQ(big.NumItems(), 20);
  EXPECT_EQ(small.NumItems(), 3);
  EXPECT_EQ(big.GetSize(), 32);
  EXPECT_EQ(small.GetSize(), 8);
}

TEST_F(IntArrayTest, Comparisons) {
  struct Case {
    std::vector<int> a, b;
    int sizeA, sizeB;  // capacities; the values are set through the vector view
    bool equal, less;
  };
  const Case cases[] = {
      {{1, 2, 3}, {2, 3, 4}, 3, 3, false, true},
      {{1, 5, 3}, {2, 3, 4}, 3, 3, false, false},
      {{1, 2, 3}, {1, 2, 3}, 3, 3, true, false},
      {{1, 2}, {2, 3, 4}, 2, 3, false, false},
      {{}, {}, 0, 0, true, true},
  };
  for (const Case& c : cases) {
    VYN_intArray a, b;
    ASSERT_EQ(a.SetSize(c.sizeA), VYN_NO_ERROR);
    ASSERT_EQ(b.SetSize(c.sizeB), VYN_NO_ERROR);
    for (int i = 0; i < c.sizeA; i++) a[i] = c.a[i];
    for (int i = 0; i < c.sizeB; i++) b[i] = c.b[i];
    EXPECT_EQ(a == b, c.equal);
    EXPECT_EQ(a < b, c.less);
  }
  // Equal elements but a different item count are not equal.
  VYN_intArray a, b;
  ASSERT_EQ(a.SetSize(2), VYN_NO_ERROR);
  ASSERT_EQ(b.SetSize(2), VYN_NO_ERROR);
  ASSERT_EQ(a.Add(1), VYN_NO_ERROR);
  b[0] = 1;
  b[1] = a[1];
  EXPECT_FALSE(a == b);
}

TEST_F(IntArrayTest, CopiesHaveTheirOwnStorage) {
  VYN_intArray big;
  for (int i = 0; i < 12; i++) ASSERT_EQ(big.Add(i * i), VYN_NO_ERROR);
  VYN_intArray copy(big);
  EXPECT_TRUE(copy == big);
  EXPECT_NE(&copy.Subscript(0), &big.Subscript(0));

  VYN_intArray small = ListOf({4, 5});
  EXPECT_EQ(copy = small, VYN_NO_ERROR);
  EXPECT_TRUE(copy == small);
  EXPECT_TRUE(IsInline(copy));
}

// Subscripts outside the capacity stop debug builds; release builds hand out a
// spare element and never touch the neighbours.
TEST_F(IntArrayTest, SubscriptOutsideCapacity) {
  VYN_intArray a;
  ASSERT_EQ(a.SetSize(3), VYN_NO_ERROR);
  a.FillWith(5);
  EXPECT_DEBUG_DEATH(a[3] = 9, "index outside the capacity");
  EXPECT_DEBUG_DEATH(a[-1] = 9, "index outside the capacity");
  EXPECT_DEBUG_DEATH(EXPECT_EQ(a[3], 0), "index outside the capacity");
  EXPECT_EQ(Elements(a), (std::vector<int>{5, 5, 5}));
  VYN_intArray empty;
  EXPECT_DEBUG_DEATH(EXPECT_EQ(empty.Last(), 0), "index outside the capacity");
}

}  // namespace
}  // namespace intarray_test
