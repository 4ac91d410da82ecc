// The list behaviour that every typed array shares (add, insert, delete,
// search, growth, copies, refusals), run once per array type. Behaviour of one
// type alone (inline buffers, the block cache, readiness, string ownership)
// stays in that type's own tests.
#include "foundation/doublearray.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "foundation/rectanglearray.h"
#include "foundation/stringarray.h"
#include "allocfail.h"
#include "vyntest.h"

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace arraylist_test {
namespace {

// A row per array type: the value made from a tag (a small int, distinct tags
// giving distinct values), the list operations on such values, and the tag
// that item k was made from (-1 when it is no such value).
struct IntRow {
  using Array = VYN_intArray;
  static constexpr const char* kName = "Int";
  static int Value(int tag) { return 1000 + tag; }
  static int Add(Array& a, int tag) { return a.Add(Value(tag)); }
  static int Insert(Array& a, int index, int tag) { return a.Insert(index, Value(tag)); }
  static int Tag(const Array& a, int k) { return a[k] - 1000; }
  static int Find(const Array& a, int tag) { return a.FindPosition(Value(tag)); }
  static bool IsIn(const Array& a, int tag) { return a.IsInList(Value(tag)); }
  static int DeleteByContent(Array& a, int tag) { return a.DeleteByContent(Value(tag)); }
};

struct DoubleRow {
  using Array = VYN_doubleArray;
  static constexpr const char* kName = "Double";
  static double Value(int tag) { return tag + 0.25; }
  static int Add(Array& a, int tag) { return a.Add(Value(tag)); }
  static int Insert(Array& a, int index, int tag) { return a.Insert(index, Value(tag)); }
  static int Tag(const Array& a, int k) {
    int tag = static_cast<int>(a[k]);
    return a[k] == Value(tag) ? tag : -1;
  }
  static int Find(const Array& a, int tag) { return a.FindPosition(Value(tag)); }
  static bool IsIn(const Array& a, int tag) { return a.IsInList(Value(tag)); }
  static int DeleteByContent(Array& a, int tag) { return a.DeleteByContent(Value(tag)); }
};

// Strings "v<tag>", valid identifiers too.
template <class A>
struct TextRow {
  using Array = A;
  static std::string Value(int tag) { return "v" + std::to_string(tag); }
  static int Add(Array& a, int tag) { return a.Add(Value(tag).c_str()); }
  static int Insert(Array& a, int index, int tag) { return a.Insert(index, Value(tag).c_str()); }
  static int Tag(const Array& a, int k) {
    const char* s = a.Subscript(k);
    if (s == nullptr || s[0] != 'v' || Value(std::atoi(s + 1)) != s) return -1;
    return std::atoi(s + 1);
  }
  static int Find(const Array& a, int tag) { return a.FindPosition(Value(tag).c_str()); }
  static bool IsIn(const Array& a, int tag) { return a.IsInList(Value(tag).c_str()); }
  static int DeleteByContent(Array& a, int tag) { return a.DeleteByContent(Value(tag).c_str()); }
};

struct StringRow : TextRow<VYN_stringArray> {
  static constexpr const char* kName = "String";
};

struct IdRow : TextRow<VYN_idArray> {
  static constexpr const char* kName = "Identifier";
};

// Rectangles with all four fields taken from the tag.
struct RectangleRow {
  using Array = VYN_rectangleArray;
  static constexpr const char* kName = "Rectangle";
  static VYN_rectangle Value(int tag) {
    VYN_rectangle r;
    r.center_X = tag;
    r.center_Y = -tag;
    r.width = tag + 1;
    r.height = 7;
    return r;
  }
  static int Add(Array& a, int tag) { return a.Add(Value(tag)); }
  static int Insert(Array& a, int index, int tag) { return a.Insert(index, Value(tag)); }
  static int Tag(const Array& a, int k) {
    const VYN_rectangle& r = a.Subscript(k);
    VYN_rectangle expected = Value(r.center_X);
    bool same = r.center_Y == expected.center_Y && r.width == expected.width && r.height == expected.height;
    return same ? r.center_X : -1;
  }
};

struct RowNames {
  template <class Row>
  static std::string GetName(int) {
    return Row::kName;
  }
};

template <class Row>
std::vector<int> Tags(const typename Row::Array& a) {
  std::vector<int> out;
  for (int k = 0; k < a.NumItems(); k++) out.push_back(Row::Tag(a, k));
  return out;
}

template <class Row>
void AddTags(typename Row::Array& a, const std::vector<int>& tags) {
  for (int t : tags) ASSERT_EQ(Row::Add(a, t), VYN_NO_ERROR) << "tag " << t;
}

// Adds tags 0, 1, ... until the list fills the capacity, so the next item
// needs a growth; the tags added.
template <class Row>
std::vector<int> FillToCapacity(typename Row::Array& a) {
  std::vector<int> tags;
  do {
    int tag = static_cast<int>(tags.size());
    EXPECT_EQ(Row::Add(a, tag), VYN_NO_ERROR);
    tags.push_back(tag);
  } while (a.NumItems() < a.GetSize());
  return tags;
}

template <class Row>
class ArrayListTest : public vyntest::VynTest {};

using Rows = ::testing::Types<IntRow, DoubleRow, StringRow, IdRow, RectangleRow>;
TYPED_TEST_SUITE(ArrayListTest, Rows, RowNames);

// The arrays that search their items by equality (rectangles do not).
template <class Row>
class ArrayFindTest : public vyntest::VynTest {};

using SearchRows = ::testing::Types<IntRow, DoubleRow, StringRow, IdRow>;
TYPED_TEST_SUITE(ArrayFindTest, SearchRows, RowNames);

struct EditCase {
  const char* name;
  std::vector<int> before;
  int index;
  int code;
  std::vector<int> after;
};

TYPED_TEST(ArrayListTest, InsertPlacesTheItemAndMovesTheLaterOnesUp) {
  using Row = TypeParam;
  const EditCase cases[] = {
      {"at the front", {0, 1, 2}, 0, VYN_NO_ERROR, {9, 0, 1, 2}},
      {"in the middle", {0, 1, 2}, 1, VYN_NO_ERROR, {0, 9, 1, 2}},
      {"at the end", {0, 1, 2}, 3, VYN_NO_ERROR, {0, 1, 2, 9}},
      {"into an empty list", {}, 0, VYN_NO_ERROR, {9}},
      {"past the end", {0, 1, 2}, 4, VYN_OUT_OF_RANGE, {0, 1, 2}},
      {"negative", {0, 1}, -1, VYN_OUT_OF_RANGE, {0, 1}},
      {"past the end of an empty list", {}, 1, VYN_OUT_OF_RANGE, {}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    typename Row::Array a;
    AddTags<Row>(a, c.before);
    const int size = a.GetSize();
    EXPECT_EQ(Row::Insert(a, c.index, 9), c.code);
    EXPECT_EQ(Tags<Row>(a), c.after);
    if (c.code != VYN_NO_ERROR) {
      EXPECT_EQ(a.GetSize(), size);
    }
  }
}

TYPED_TEST(ArrayListTest, InsertIntoAFullListGrowsIt) {
  using Row = TypeParam;
  for (int at : {0, 1, -1}) {  // -1: at the end
    SCOPED_TRACE(testing::Message() << "at " << at);
    typename Row::Array a;
    std::vector<int> expected = FillToCapacity<Row>(a);
    const int full = a.GetSize();
    const int index = at < 0 ? a.NumItems() : at;
    ASSERT_EQ(Row::Insert(a, index, 99), VYN_NO_ERROR);
    expected.insert(expected.begin() + index, 99);
    EXPECT_GT(a.GetSize(), full);
    EXPECT_EQ(Tags<Row>(a), expected);
  }
}

TYPED_TEST(ArrayListTest, DeleteMovesTheLaterItemsDown) {
  using Row = TypeParam;
  const EditCase cases[] = {
      {"first", {0, 1, 2}, 0, VYN_NO_ERROR, {1, 2}},
      {"middle", {0, 1, 2}, 1, VYN_NO_ERROR, {0, 2}},
      {"last", {0, 1, 2}, 2, VYN_NO_ERROR, {0, 1}},
      {"at the count", {0, 1, 2}, 3, VYN_OUT_OF_RANGE, {0, 1, 2}},
      {"negative", {0, 1, 2}, -1, VYN_OUT_OF_RANGE, {0, 1, 2}},
      {"from an empty list", {}, 0, VYN_OUT_OF_RANGE, {}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    typename Row::Array a;
    AddTags<Row>(a, c.before);
    const int size = a.GetSize();
    EXPECT_EQ(a.Delete(c.index), c.code);
    EXPECT_EQ(Tags<Row>(a), c.after);
    EXPECT_EQ(a.GetSize(), size);
  }
}

// Many items cross every growth step of every type; inserting at the front
// moves the whole list at each step.
TYPED_TEST(ArrayListTest, GrowthKeepsEveryItemInOrder) {
  using Row = TypeParam;
  constexpr int kCount = 1000;
  typename Row::Array appended;
  typename Row::Array prepended;
  std::vector<int> forward;
  std::vector<int> backward;
  for (int i = 0; i < kCount; i++) {
    ASSERT_EQ(Row::Add(appended, i), VYN_NO_ERROR);
    ASSERT_EQ(Row::Insert(prepended, 0, i), VYN_NO_ERROR);
    ASSERT_EQ(appended.NumItems(), i + 1);
    ASSERT_GE(appended.GetSize(), appended.NumItems());
    forward.push_back(i);
    backward.insert(backward.begin(), i);
  }
  EXPECT_EQ(Tags<Row>(appended), forward);
  EXPECT_EQ(Tags<Row>(prepended), backward);

  // Deleting from the middle keeps the rest in order.
  for (int i = 0; i < kCount / 2; i++) ASSERT_EQ(appended.Delete(kCount / 4), VYN_NO_ERROR);
  forward.erase(forward.begin() + kCount / 4, forward.begin() + kCount / 4 + kCount / 2);
  EXPECT_EQ(Tags<Row>(appended), forward);
}

TYPED_TEST(ArrayListTest, CopiesAreEqualAndIndependent) {
  using Row = TypeParam;
  using Array = typename Row::Array;
  std::vector<int> tags;
  for (int i = 0; i < 12; i++) tags.push_back(i * i);
  Array big;
  AddTags<Row>(big, tags);

  Array copy(big);
  EXPECT_EQ(Tags<Row>(copy), tags);
  EXPECT_EQ(copy.GetSize(), big.GetSize());
  ASSERT_EQ(big.Delete(0), VYN_NO_ERROR);
  ASSERT_EQ(Row::Add(big, 500), VYN_NO_ERROR);
  EXPECT_EQ(Tags<Row>(copy), tags);

  Array small;
  AddTags<Row>(small, {4, 5});
  EXPECT_EQ(copy = small, VYN_NO_ERROR);
  EXPECT_EQ(Tags<Row>(copy), (std::vector<int>{4, 5}));
  EXPECT_EQ(copy.GetSize(), small.GetSize());
  Array empty;
  EXPECT_EQ(small = empty, VYN_NO_ERROR);
  EXPECT_EQ(small.NumItems(), 0);
  EXPECT_EQ(small.GetSize(), 0);

  const std::vector<int> before = Tags<Row>(big);
  const int size = big.GetSize();
  Array& self = big;
  EXPECT_EQ(big = self, VYN_NO_ERROR);
  EXPECT_EQ(Tags<Row>(big), before);
  EXPECT_EQ(big.GetSize(), size);
}

// A growth that gets no storage answers -42 and leaves the list, its storage
// and its capacity as they were; the array keeps working afterwards.
TYPED_TEST(ArrayListTest, FailedGrowthLeavesTheArrayAsItWas) {
  using Row = TypeParam;
  typename Row::Array a;
  const std::vector<int> tags = FillToCapacity<Row>(a);
  const int size = a.GetSize();
  {
    // The smallest growth asked for here is 16 ints or 8 doubles (64 bytes);
    // a copy of a short string stays below.
    vyntest::FailingArrays failing(64);
    EXPECT_EQ(Row::Add(a, 500), VYN_OUT_OF_MEMORY);
    EXPECT_EQ(Row::Insert(a, 0, 501), VYN_OUT_OF_MEMORY);
    EXPECT_EQ(Row::Insert(a, 1, 502), VYN_OUT_OF_MEMORY);
    EXPECT_EQ(a.Grow(), VYN_OUT_OF_MEMORY);
    // Refusals of an index still come first.
    EXPECT_EQ(Row::Insert(a, a.NumItems() + 1, 503), VYN_OUT_OF_RANGE);
  }
  EXPECT_EQ(Tags<Row>(a), tags);
  EXPECT_EQ(a.GetSize(), size);

  ASSERT_EQ(Row::Add(a, 500), VYN_NO_ERROR);
  std::vector<int> grown = tags;
  grown.push_back(500);
  EXPECT_EQ(Tags<Row>(a), grown);
}

// An assignment that gets no storage answers -42 and leaves the array as it
// was; a copy that gets none is empty, and an array of objects says so by
// not being ready.
TYPED_TEST(ArrayListTest, FailedCopiesLeaveTheArrayAsItWas) {
  using Row = TypeParam;
  using Array = typename Row::Array;
  Array target;
  AddTags<Row>(target, {1, 2, 3});
  const int size = target.GetSize();
  Array big;
  std::vector<int> many;
  for (int i = 0; i < 40; i++) many.push_back(i);
  AddTags<Row>(big, many);
  {
    // Every table of 40 items takes more than 64 bytes.
    vyntest::FailingArrays failing(64);
    EXPECT_EQ(target = big, VYN_OUT_OF_MEMORY);
    Array copy(big);
    EXPECT_EQ(copy.NumItems(), 0);
    if constexpr (std::is_base_of<VYN_object, Array>::value) {
      EXPECT_FALSE(copy.IsReady());
    }
  }
  EXPECT_EQ(Tags<Row>(target), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(target.GetSize(), size);
  EXPECT_EQ(target = big, VYN_NO_ERROR);
  EXPECT_EQ(Tags<Row>(target), many);
}

TYPED_TEST(ArrayFindTest, FindAndDeleteByContent) {
  using Row = TypeParam;
  typename Row::Array a;
  AddTags<Row>(a, {4, 6, 8});
  EXPECT_EQ(Row::Find(a, 4), 0);
  EXPECT_EQ(Row::Find(a, 6), 1);
  EXPECT_EQ(Row::Find(a, 8), 2);
  EXPECT_EQ(Row::Find(a, 5), VYN_OUT_OF_RANGE);
  EXPECT_TRUE(Row::IsIn(a, 6));
  EXPECT_FALSE(Row::IsIn(a, 5));

  EXPECT_EQ(Row::DeleteByContent(a, 7), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Tags<Row>(a), (std::vector<int>{4, 6, 8}));
  EXPECT_EQ(Row::DeleteByContent(a, 6), VYN_NO_ERROR);
  EXPECT_EQ(Tags<Row>(a), (std::vector<int>{4, 8}));
  EXPECT_EQ(Row::Find(a, 6), VYN_OUT_OF_RANGE);

  // An item deleted from the end is not found, whatever its old slot holds.
  ASSERT_EQ(a.Delete(1), VYN_NO_ERROR);
  EXPECT_EQ(Row::Find(a, 8), VYN_OUT_OF_RANGE);
  EXPECT_FALSE(Row::IsIn(a, 8));
  EXPECT_EQ(Row::DeleteByContent(a, 8), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Tags<Row>(a), (std::vector<int>{4}));

  typename Row::Array empty;
  EXPECT_EQ(Row::Find(empty, 4), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Row::DeleteByContent(empty, 4), VYN_OUT_OF_RANGE);
}

}  // namespace
}  // namespace arraylist_test
