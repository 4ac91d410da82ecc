#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "foundation/rectanglearray.h"
#include "foundation/stringarray.h"
#include "idoracle.h"
#include "vyntest.h"

#include <cstring>
#include <string>
#include <vector>

namespace idarray_test {
namespace {

class IdArrayTest : public vyntest::VynTest {};

using Strings = std::vector<std::string>;

// The items of an array, a null slot shown as "<null>".
Strings Items(const VYN_stringArray& a) {
  Strings out;
  for (int i = 0; i < a.NumItems(); i++) {
    const char* s = a.Subscript(i);
    out.push_back(s != nullptr ? s : "<null>");
  }
  return out;
}

void AddAll(VYN_stringArray& a, const Strings& values) {
  for (const std::string& v : values) ASSERT_EQ(a.VYN_stringArray::Add(v.c_str()), VYN_NO_ERROR);
}

// Arrays whose fields a test can break to reach the not-ready state.
template <class Base>
struct Breakable : Base {
  using Base::Base;
  void Break() {
    this->numitems = this->size + 1;
    this->CheckReadiness(0);
  }
};

// Identifier arrays

TEST_F(IdArrayTest, AddAcceptsOnlyValidUniqueIdentifiers) {
  struct Case {
    const char* id;
    int expected;
  };
  VYN_idArray ids(false);
  const Case cases[] = {
      {"a", VYN_NO_ERROR},        {"", VYN_OUT_OF_RANGE},    {"1a", VYN_OUT_OF_RANGE},
      {"a-b", VYN_OUT_OF_RANGE},  {"a", VYN_OUT_OF_RANGE},   {"a_1", VYN_NO_ERROR},
      {"_a", VYN_OUT_OF_RANGE},   {"Zz9", VYN_NO_ERROR},     {"a b", VYN_OUT_OF_RANGE},
      {"\xc3\xa9t\xc3\xa9", VYN_OUT_OF_RANGE},               {"t\xc3\xa9", VYN_OUT_OF_RANGE},
      {nullptr, VYN_OUT_OF_RANGE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids.Add(c.id), c.expected) << (c.id != nullptr ? c.id : "<null>");
  }
  EXPECT_EQ(Items(ids), (Strings{"a", "a_1", "Zz9"}));
  EXPECT_EQ(ids.Insert(0, "a_1"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(ids.Insert(0, "b"), VYN_NO_ERROR);
  EXPECT_EQ(Items(ids), (Strings{"b", "a", "a_1", "Zz9"}));

  VYN_idArray blanks(true);
  EXPECT_EQ(blanks.Add(""), VYN_NO_ERROR);
  EXPECT_EQ(blanks.Add(""), VYN_NO_ERROR);
  EXPECT_EQ(blanks.Add("1"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(ids.AddBlank(), VYN_NO_ERROR);  // whatever allowBlank says
  EXPECT_STREQ(ids.Subscript(4), "");
}

TEST_F(IdArrayTest, SetStringIgnoresOnlyTheSlotItReplaces) {
  VYN_idArray ids(false);
  AddAll(ids, {"A", "B"});
  EXPECT_EQ(ids.SetString(0, "B"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(ids.SetString(1, "B"), VYN_NO_ERROR);
  EXPECT_EQ(ids.SetString(1, "C-"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(ids.SetString(ids.GetSize(), "D"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Items(ids), (Strings{"A", "B"}));
  EXPECT_EQ(ids.ValidId("A"), 0);
  EXPECT_NE(ids.ValidId("A", 0), 0);
}

TEST_F(IdArrayTest, MakeValidIdAndExtraRepairInPlace) {
  struct Case {
    const char* in;
    const char* plain;  // MakeValidId
    const char* extra;  // MakeValidIdExtra
  };
  const Case cases[] = {
      {"1 a", "x_a", "x1_a"},
      {"abc", "abc", "abc"},
      {"a b-c", "a_b_c", "a_b_c"},
      {"_x", "xx", "x_x"},
      {"9", "x", "x9"},
      {"\xc3\xa9t\xc3\xa9", "x_t__", "x__t__"},
  };
  for (const Case& c : cases) {
    char plain[32];
    char extra[32];
    std::strcpy(plain, c.in);
    std::strcpy(extra, c.in);
    EXPECT_EQ(VYN_idArray::MakeValidId(plain), VYN_NO_ERROR);
    EXPECT_STREQ(plain, c.plain);
    EXPECT_EQ(VYN_idArray::MakeValidIdExtra(extra, sizeof extra), VYN_NO_ERROR);
    EXPECT_STREQ(extra, c.extra);
    std::string grown = c.in;
    EXPECT_EQ(VYN_idArray::MakeValidIdExtra(grown), VYN_NO_ERROR);
    EXPECT_EQ(grown, c.extra);
  }
  char empty[4] = "";
  EXPECT_EQ(VYN_idArray::MakeValidId(nullptr), VYN_OUT_OF_RANGE);
  EXPECT_EQ(VYN_idArray::MakeValidId(empty), VYN_OUT_OF_RANGE);
  EXPECT_EQ(VYN_idArray::MakeValidIdExtra(empty, sizeof empty), VYN_OUT_OF_RANGE);
  std::string none;
  EXPECT_EQ(VYN_idArray::MakeValidIdExtra(none), VYN_OUT_OF_RANGE);
}

TEST_F(IdArrayTest, MakeValidIdExtraNeverWritesPastTheBuffer) {
  // A full buffer of 5 followed by guard bytes: the "x" in front must cut the
  // last character instead of running over.
  char buf[9] = {'1', 'a', 'b', 'c', '\0', '#', '#', '#', '\0'};
  EXPECT_EQ(VYN_idArray::MakeValidIdExtra(buf, 5), VYN_NO_ERROR);
  EXPECT_STREQ(buf, "x1ab");
  EXPECT_STREQ(buf + 5, "###");
  char tiny[2] = {'1', '\0'};
  EXPECT_EQ(VYN_idArray::MakeValidIdExtra(tiny, 1), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(tiny, "1");
}

TEST_F(IdArrayTest, CreateValidIdNumbersFromStart) {
  VYN_idArray ids(false);
  for (const char* expected : {"State0", "State1", "State2"}) {
    ASSERT_EQ(ids.CreateAndAddValidId("State", 0), VYN_NO_ERROR);
    EXPECT_STREQ(ids.Subscript(ids.NumItems() - 1), expected);
  }
  struct Case {
    const char* name;
    int start;
    const char* expected;
  };
  const Case cases[] = {
      {"State", 0, "State3"},       {"State", 1, "State3"},   {"State", 7, "State7"},
      {"State", -1, "State"},       {"State0", -1, "State00"},  {"2nd level", -1, "x2nd_level"},
      {"2nd level", 0, "x2nd_level0"}, {nullptr, -1, "x"},    {"", 4, "x4"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(ids.CreateValidId(c.name, c.start, out), VYN_NO_ERROR);
    EXPECT_EQ(out, c.expected) << (c.name != nullptr ? c.name : "<null>") << " " << c.start;
  }
  ASSERT_EQ(ids.Add("x2nd_level"), VYN_NO_ERROR);
  std::string out;
  EXPECT_EQ(ids.CreateValidId("2nd level", -1, out), VYN_NO_ERROR);
  EXPECT_EQ(out, "x2nd_level0");

  ASSERT_EQ(ids.CreateAndInsertValidId("Choice", 0, 0), VYN_NO_ERROR);
  EXPECT_STREQ(ids.Subscript(0), "Choice0");
  EXPECT_EQ(ids.CreateAndInsertValidId("Choice", 0, ids.NumItems() + 1), VYN_OUT_OF_RANGE);
}

TEST_F(IdArrayTest, CreateValidIdIntoABufferCutsTheStem) {
  VYN_idArray ids(false);
  AddAll(ids, {"Stat0", "x"});
  char out[10];
  std::memset(out, '#', sizeof out);
  // Room for 5 characters: the stem gives way to the number.
  EXPECT_EQ(ids.CreateValidId("Statement", 0, out, 6), VYN_NO_ERROR);
  EXPECT_STREQ(out, "Stat1");
  EXPECT_EQ(out[6], '#');
  EXPECT_EQ(ids.CreateValidId("Statement", 9, out, 6), VYN_NO_ERROR);
  EXPECT_STREQ(out, "Stat9");
  EXPECT_EQ(ids.CreateValidId("Statement", 10, out, 6), VYN_NO_ERROR);
  EXPECT_STREQ(out, "Sta10");
  // One character fits: "x" is taken and no number fits beside a stem.
  EXPECT_EQ(ids.CreateValidId("x", -1, out, 2), VYN_OUT_OF_RANGE);
  EXPECT_EQ(ids.CreateValidId("y", -1, out, 2), VYN_NO_ERROR);
  EXPECT_STREQ(out, "y");
  EXPECT_EQ(ids.CreateValidId("y", -1, out, 1), VYN_OUT_OF_RANGE);
  EXPECT_EQ(ids.CreateValidId("y", -1, nullptr, 8), VYN_OUT_OF_RANGE);
}

TEST_F(IdArrayTest, MakeConsistentRepairsInvalidAndDuplicateItems) {
  struct Case {
    Strings items;  // "<null>" stands for a null slot
    bool allowBlank;
    Strings expected;
  };
  const Case cases[] = {
      {{"a", "a", "b c"}, false, {"a", "a2", "b_c"}},
      {{"Level", "Level", "Level"}, false, {"Level", "Level2", "Level3"}},
      {{"Level", "Level2", "Level"}, false, {"Level", "Level2", "Level3"}},
      {{"1x", "", "x1x", "<null>"}, false, {"x1x", "x2", "x1x2", "x3"}},
      {{"", "", "<null>", "ok"}, true, {"", "", "", "ok"}},
      {{"ok", "fine"}, false, {"ok", "fine"}},
  };
  for (const Case& c : cases) {
    VYN_stringArray raw;
    for (const std::string& s : c.items) {
      ASSERT_EQ(raw.Add(s == "<null>" ? nullptr : s.c_str()), VYN_NO_ERROR);
    }
    VYN_idArray ids(c.allowBlank);
    ASSERT_EQ(ids = raw, VYN_NO_ERROR);  // no identifier tests on assignment
    EXPECT_EQ(Items(ids), Items(raw));
    EXPECT_EQ(ids.MakeConsistent(), VYN_NO_ERROR);
    EXPECT_EQ(Items(ids), c.expected);
    ids.CheckConsistency(0);
    EXPECT_TRUE(ids.IsConsistent());
  }
}

// A string array of the items, "<null>" standing for a null item.
void AddRaw(VYN_stringArray& a, const Strings& items) {
  for (const std::string& s : items) ASSERT_EQ(a.Add(s == "<null>" ? nullptr : s.c_str()), VYN_NO_ERROR);
}

// The operations that take a whole list give what the one-by-one calls give:
// MakeConsistent what Add and CreateValidId give item by item, AddValidIds
// what CreateAndAddValidId(name, -1) gives name by name; on short lists, on
// an array that holds items already and on a long list of every kind of
// repair (which the one-by-one calls take in time quadratic in its length).
TEST_F(IdArrayTest, WholeListOperationsMatchTheOneByOneCalls) {
  struct Case {
    const char* name;
    Strings held;  // items the array holds before
    Strings names;
    bool allowBlank;
  };
  const Case cases[] = {
      {"Short", {}, {"a", "a", "a0", "a", "b c", "1x", "", "<null>", "x", "x", "a2"}, false},
      {"Blanks", {}, {"", "a", "", "<null>", "a", "1"}, true},
      {"OntoHeldItems", {"a0", "a", "State1", "x"}, {"a", "a", "a", "State", "", "x0", "a1"}, false},
      {"Long", {}, vyntest::NamesNeedingRepair(1000), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Strings all = c.held;
    all.insert(all.end(), c.names.begin(), c.names.end());
    VYN_stringArray raw;
    AddRaw(raw, all);
    VYN_idArray ids(c.allowBlank);
    ASSERT_EQ(ids = raw, VYN_NO_ERROR);
    EXPECT_EQ(ids.MakeConsistent(), VYN_NO_ERROR);
    EXPECT_EQ(Items(ids), vyntest::ConsistentOneByOne(all, c.allowBlank));

    VYN_stringArray names;
    AddRaw(names, c.names);
    VYN_idArray whole(c.allowBlank);
    VYN_idArray single(c.allowBlank);
    AddAll(whole, c.held);
    AddAll(single, c.held);
    EXPECT_EQ(whole.AddValidIds(names, names.NumItems()), VYN_NO_ERROR);
    for (int i = 0; i < names.NumItems(); ++i) {
      ASSERT_EQ(single.CreateAndAddValidId(names.Subscript(i), -1), VYN_NO_ERROR);
    }
    EXPECT_EQ(Items(whole), Items(single));
  }
}

// AddNumberedIds gives what CreateAndAddValidId(stem, i) gives for i = 0,
// 1, ...: numbers that held items take are passed over; the stem is made
// valid.
TEST_F(IdArrayTest, AddNumberedIdsMatchesTheOneByOneCalls) {
  struct Case {
    Strings held;
    const char* stem;
    int count;
  };
  const Case cases[] = {
      {{}, "State", 4},  {{"State1", "State3", "State10"}, "State", 12}, {{}, "1 st", 3},
      {{"x0"}, nullptr, 3}, {{}, "Choice", 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stem != nullptr ? c.stem : "<null>");
    VYN_idArray whole(false);
    VYN_idArray single(false);
    AddAll(whole, c.held);
    AddAll(single, c.held);
    EXPECT_EQ(whole.AddNumberedIds(c.stem, c.count), VYN_NO_ERROR);
    for (int i = 0; i < c.count; ++i) ASSERT_EQ(single.CreateAndAddValidId(c.stem, i), VYN_NO_ERROR);
    EXPECT_EQ(Items(whole), Items(single));
  }
  // A count the names do not reach, or below 0, adds nothing.
  VYN_idArray ids(false);
  VYN_stringArray names;
  AddRaw(names, {"a", "b"});
  EXPECT_EQ(ids.AddValidIds(names, 3), VYN_OUT_OF_RANGE);
  EXPECT_EQ(ids.AddValidIds(names, -1), VYN_OUT_OF_RANGE);
  EXPECT_EQ(ids.AddNumberedIds("a", -1), VYN_OUT_OF_RANGE);
  EXPECT_EQ(ids.NumItems(), 0);
}

// "s0" ... "s<n-1>", then the extra items.
Strings Numbered(int n, const Strings& extra) {
  Strings out;
  for (int i = 0; i < n; i++) out.push_back("s" + std::to_string(i));
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

TEST_F(IdArrayTest, CheckConsistencyJudgesTheItems) {
  struct Case {
    Strings items;
    bool allowBlank;
    bool consistent;
  };
  const Case cases[] = {
      {{"a", "b"}, false, true},  {{"a", "a"}, false, false}, {{"a", "1"}, false, false},
      {{"a", ""}, false, false},  {{"", "", "a"}, true, true}, {{"a", "<null>"}, true, false},
      {{}, false, true},          {{"a", "", "a"}, true, false},
      // Lists past 16 items are checked another way: a late repeat, an
      // early one, blanks between, none at all.
      {Numbered(20, {"s3"}), false, false},
      {Numbered(20, {"s0"}), true, false},
      {Numbered(20, {"", ""}), true, true},
      {Numbered(20, {}), false, true},
  };
  for (const Case& c : cases) {
    VYN_stringArray raw;
    for (const std::string& s : c.items) raw.Add(s == "<null>" ? nullptr : s.c_str());
    VYN_idArray ids(c.allowBlank);
    ids = raw;
    ids.CheckConsistency(0);
    EXPECT_EQ(ids.IsConsistent(), c.consistent) << ::testing::PrintToString(c.items);
  }
}

TEST_F(IdArrayTest, NotReadyArraysRefuse) {
  Breakable<VYN_idArray> ids(false);
  AddAll(ids, {"a", "b"});
  ids.Break();
  ASSERT_FALSE(ids.IsReady());
  EXPECT_EQ(ids.MakeConsistent(), VYN_OBJECT_NOT_READY);
  EXPECT_EQ(ids.Add("c"), VYN_OBJECT_NOT_READY);
  EXPECT_EQ(ids.Delete(0), VYN_OUT_OF_RANGE);
  EXPECT_EQ(ids.Grow(), VYN_OBJECT_NOT_READY);
  EXPECT_FALSE(ids.IsInList("a"));
  VYN_stringArray copy;
  EXPECT_EQ(copy = ids, VYN_OBJECT_NOT_READY);
  VYN_stringArray fromBroken(ids);
  EXPECT_EQ(fromBroken.NumItems(), 0);
  EXPECT_TRUE(fromBroken.IsReady());
  // SetSize cleans a broken array up first.
  EXPECT_EQ(ids.SetSize(3), VYN_NO_ERROR);
  EXPECT_TRUE(ids.IsReady());
  EXPECT_EQ(ids.GetSize(), 3);
}

// String arrays

// Null items and slots past the list (the shared list behaviour is in
// arraylist_test.cpp).
TEST_F(IdArrayTest, StringArrayNullItemsAndSlotIndexes) {
  VYN_stringArray a(10, 4);
  EXPECT_EQ(a.GetDelta(), 10);  // SetSize in the constructor cleans up first
  AddAll(a, {"x", "y", "z"});
  EXPECT_EQ(a.Subscript(5), nullptr);
  EXPECT_EQ(a.Subscript(10), nullptr);
  EXPECT_EQ(a.Subscript(-1), nullptr);
  EXPECT_EQ(a.Delete(5), VYN_OUT_OF_RANGE);  // a slot, but past the list
  // A null item takes a place in the list; null is never searched for.
  EXPECT_EQ(a.Insert(0, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(Items(a), (Strings{"<null>", "x", "y", "z"}));
  EXPECT_EQ(a.DeleteByContent(nullptr), VYN_OUT_OF_RANGE);
  EXPECT_EQ(a.FindPosition(nullptr), VYN_OUT_OF_RANGE);
  EXPECT_EQ(a.Delete(0), VYN_NO_ERROR);
  EXPECT_EQ(a.DeleteByContent("y"), VYN_NO_ERROR);
  EXPECT_EQ(Items(a), (Strings{"x", "z"}));
  EXPECT_EQ(a.Subscript(2), nullptr);  // the freed last slot is empty

  EXPECT_EQ(a.SetString(7, "s"), VYN_NO_ERROR);  // any slot below the size
  EXPECT_EQ(a.NumItems(), 2);
  EXPECT_STREQ(a.Subscript(7), "s");
  EXPECT_EQ(a.SetString(10, "s"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(a.ChangeString(10, "s"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(a.ChangeString(-1, "s"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(a.DeleteString(10), VYN_OUT_OF_RANGE);
  EXPECT_EQ(a.DeleteString(7), VYN_NO_ERROR);
  EXPECT_EQ(a.Subscript(7), nullptr);
  // A slot can be set from its own content.
  EXPECT_EQ(a.SetString(0, a.Subscript(0)), VYN_NO_ERROR);
  EXPECT_STREQ(a.Subscript(0), "x");
}

TEST_F(IdArrayTest, StringArrayGrowsGeometricallyAndResizes) {
  VYN_stringArray a;
  EXPECT_EQ(a.GetSize(), 0);
  for (int i = 0; i < 11; i++) ASSERT_EQ(a.Add("s"), VYN_NO_ERROR);
  EXPECT_EQ(a.GetSize(), 20);  // the growth step first, then doubling
  EXPECT_EQ(a.Grow(), VYN_NO_ERROR);
  EXPECT_EQ(a.GetSize(), 40);
  EXPECT_EQ(a.NumItems(), 11);

  // The same size empties the list but keeps the strings in their slots.
  EXPECT_EQ(a.SetSize(40), VYN_NO_ERROR);
  EXPECT_EQ(a.NumItems(), 0);
  EXPECT_STREQ(a.Subscript(10), "s");
  EXPECT_EQ(a.RoomGuaranteed(5), VYN_NO_ERROR);
  EXPECT_EQ(a.GetSize(), 40);
  EXPECT_EQ(a.RoomGuaranteed(41), VYN_NO_ERROR);
  EXPECT_EQ(a.GetSize(), 41);
  EXPECT_EQ(a.Subscript(10), nullptr);
  EXPECT_EQ(a.SetSize(-1), VYN_OUT_OF_RANGE);
  EXPECT_EQ(a.RoomGuaranteed(-1), VYN_OUT_OF_RANGE);

  AddAll(a, {"p", "q"});
  a.Flush();
  EXPECT_EQ(a.NumItems(), 0);
  EXPECT_EQ(a.Subscript(0), nullptr);
  EXPECT_EQ(a.GetSize(), 41);
  EXPECT_EQ(a.SetSize(0), VYN_NO_ERROR);
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_TRUE(a.IsReady());
}

TEST_F(IdArrayTest, StringArrayCopiesAreDeep) {
  VYN_stringArray a(0, 3);
  AddAll(a, {"one", "two"});
  VYN_stringArray b(a);
  EXPECT_EQ(Items(b), (Strings{"one", "two"}));
  EXPECT_EQ(b.GetDelta(), 3);
  ASSERT_EQ(a.SetString(0, "changed"), VYN_NO_ERROR);
  EXPECT_STREQ(b.Subscript(0), "one");
  VYN_stringArray c(5, 0);
  EXPECT_EQ(c = a, VYN_NO_ERROR);
  EXPECT_EQ(c.GetSize(), a.GetSize());
  EXPECT_EQ(Items(c), (Strings{"changed", "two"}));
  const VYN_stringArray& alias = c;
  EXPECT_EQ(c = alias, VYN_NO_ERROR);
  EXPECT_EQ(Items(c), (Strings{"changed", "two"}));

  VYN_stringArray small(1, 10);
  EXPECT_EQ(small.FillFrom(b), VYN_NO_ERROR);
  EXPECT_EQ(small.NumItems(), 0);
  EXPECT_STREQ(small.Subscript(0), "one");
  EXPECT_EQ(small.Subscript(1), nullptr);

  VYN_idArray ids(true);
  AddAll(ids, {"a", "b"});
  VYN_idArray idCopy(ids);
  EXPECT_TRUE(idCopy.AllowsBlank());
  EXPECT_EQ(Items(idCopy), (Strings{"a", "b"}));
}

// Empty items share one text: every path that replaces, frees or copies an
// item meets them beside texts of their own (the sanitizer build checks the
// frees).
TEST_F(IdArrayTest, StringArrayEmptyItemsSurviveEveryChange) {
  VYN_stringArray a;
  AddAll(a, {"", "x", "", "y"});
  ASSERT_EQ(a.Insert(1, ""), VYN_NO_ERROR);
  ASSERT_EQ(a.SetString(0, "first"), VYN_NO_ERROR);  // an empty item replaced
  ASSERT_EQ(a.SetString(2, ""), VYN_NO_ERROR);       // a text replaced by ""
  ASSERT_EQ(a.Delete(3), VYN_NO_ERROR);
  EXPECT_EQ(Items(a), (Strings{"first", "", "", "y"}));

  VYN_stringArray b(a);
  ASSERT_EQ(b.ChangeString(1, "z"), VYN_NO_ERROR);
  EXPECT_STREQ(a.Subscript(1), "");  // the copy's change stays there
  VYN_intArray perm;
  for (int p : {3, 1, 0, 2}) perm.Add(p);
  ASSERT_EQ(b.ChangeOrder(perm), VYN_NO_ERROR);
  EXPECT_EQ(Items(b), (Strings{"y", "z", "first", ""}));
  ASSERT_EQ(b.DeleteString(3), VYN_NO_ERROR);
  EXPECT_EQ(b.DeleteByContent("z"), VYN_NO_ERROR);
  EXPECT_EQ(b.FindPosition(""), VYN_OUT_OF_RANGE);
  EXPECT_EQ(a.FindPosition(""), 1);

  VYN_stringArray slots(4, 10);
  ASSERT_EQ(slots.FillFrom(a), VYN_NO_ERROR);
  EXPECT_STREQ(slots.Subscript(2), "");
  ASSERT_EQ(slots.FillFrom(b), VYN_NO_ERROR);
  EXPECT_STREQ(slots.Subscript(1), "first");
  a.Flush();
  EXPECT_EQ(a.Subscript(1), nullptr);
  EXPECT_EQ(a = slots, VYN_NO_ERROR);
  EXPECT_STREQ(a.Subscript(0), "y");
}

TEST_F(IdArrayTest, StringArrayChangeOrderIsAllOrNothing) {
  struct Case {
    std::vector<int> perm;
    int expected;
    Strings items;
  };
  const Case cases[] = {
      {{2, 0, 1}, VYN_NO_ERROR, {"c", "a", "b"}},
      {{0, 0, 1}, VYN_OUT_OF_RANGE, {"a", "b", "c"}},
      {{0, 1, 3}, VYN_OUT_OF_RANGE, {"a", "b", "c"}},
      {{1, 0}, VYN_OUT_OF_RANGE, {"a", "b", "c"}},
      {{-1, 0, 1}, VYN_OUT_OF_RANGE, {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    VYN_stringArray a(0, 10);
    AddAll(a, {"a", "b", "c"});
    VYN_intArray perm;
    for (int p : c.perm) perm.Add(p);
    EXPECT_EQ(a.ChangeOrder(perm), c.expected) << ::testing::PrintToString(c.perm);
    EXPECT_EQ(Items(a), c.items);
  }
}

// Rectangles

struct NotReadyRectangle : VYN_rectangle {
  NotReadyRectangle() { ClearFlag(VYN_OBJECT_READY); }
};

VYN_rectangle Rect(int x, int y, int w, int h) {
  VYN_rectangle r;
  r.center_X = x;
  r.center_Y = y;
  r.width = w;
  r.height = h;
  return r;
}

TEST_F(IdArrayTest, RectangleIsInsideCountsTheEdges) {
  struct Case {
    int x, y;
    bool inside;
  };
  const VYN_rectangle r = Rect(10, 10, 4, 6);  // spans x 8..12, y 7..13
  const Case cases[] = {{8, 7, true},   {12, 13, true},  {10, 10, true}, {13, 10, false},
                        {7, 10, false}, {10, 14, false}, {10, 6, false}};
  for (const Case& c : cases) EXPECT_EQ(r.IsInside(c.x, c.y), c.inside) << c.x << "," << c.y;
  // Odd sizes: half the size rounds towards 0.
  EXPECT_TRUE(Rect(0, 0, 5, 5).IsInside(3, 3));
  EXPECT_FALSE(Rect(0, 0, 5, 5).IsInside(-3, 0));
  EXPECT_TRUE(Rect(-2147483647, 0, 2, 2).IsInside(-2147483647 - 1, 0));
}

TEST_F(IdArrayTest, RectangleCopiesOnlyReadySources) {
  NotReadyRectangle bad;
  bad.width = 9;
  VYN_rectangle r = Rect(1, 2, 3, 4);
  EXPECT_EQ(r = bad, VYN_OBJECT_NOT_READY);
  EXPECT_EQ(r.width, 3);
  VYN_rectangle copy(bad);
  EXPECT_EQ(copy.width, 0);
  EXPECT_TRUE(copy.IsReady());
  EXPECT_EQ(r.FillDefaultValues(bad), VYN_OBJECT_NOT_READY);

  VYN_rectangle partial = Rect(5, 6, 0, 7);
  EXPECT_EQ(partial.FillDefaultValues(Rect(0, 0, 40, 30)), VYN_NO_ERROR);
  EXPECT_EQ(partial.width, 40);
  EXPECT_EQ(partial.height, 7);
  EXPECT_EQ(partial.center_X, 5);
}

// Sources that are not ready, items of the array itself, freed slots and the
// spare (the shared list behaviour is in arraylist_test.cpp).
TEST_F(IdArrayTest, RectangleArrayItemsAndSpare) {
  VYN_rectangleArray a;
  EXPECT_EQ(a.Add(Rect(1, 1, 1, 1)), VYN_NO_ERROR);
  EXPECT_EQ(a.Add(Rect(2, 2, 2, 2)), VYN_NO_ERROR);
  EXPECT_EQ(a.Add(Rect(3, 3, 3, 3)), VYN_NO_ERROR);
  NotReadyRectangle bad;
  bad.width = 5;
  EXPECT_EQ(a.Add(bad), VYN_NO_ERROR);  // a source that is not ready gives zeros
  ASSERT_EQ(a.NumItems(), 4);
  for (int i = 0; i < 3; i++) EXPECT_EQ(a.Subscript(i).center_X, i + 1);
  EXPECT_EQ(a.Subscript(3).width, 0);

  // Inserting an item of the array itself copies it before anything moves.
  EXPECT_EQ(a.Insert(0, a.Subscript(2)), VYN_NO_ERROR);
  EXPECT_EQ(a.Subscript(0).center_X, 3);
  EXPECT_EQ(a.Delete(0), VYN_NO_ERROR);
  EXPECT_EQ(a.Delete(0), VYN_NO_ERROR);
  EXPECT_EQ(a.Subscript(0).center_X, 2);
  EXPECT_EQ(a.Subscript(3).center_X, 0);  // the freed last slot holds zeros

  // Also when the insertion grows the array and the table moves.
  VYN_rectangleArray full;
  while (full.NumItems() < 10) ASSERT_EQ(full.Add(Rect(full.NumItems(), 0, 1, 1)), VYN_NO_ERROR);
  ASSERT_EQ(full.GetSize(), 10);
  EXPECT_EQ(full.Insert(0, full.Subscript(9)), VYN_NO_ERROR);
  EXPECT_EQ(full.Subscript(0).center_X, 9);
  EXPECT_EQ(full.Subscript(10).center_X, 9);

  VYN_rectangle& spare = a.Subscript(-1);
  spare.center_X = 77;
  EXPECT_EQ(&a.Subscript(a.GetSize()), &spare);
  EXPECT_EQ(a.Subscript(a.GetSize()).center_X, 0);
  for (int i = 0; i < a.GetSize(); i++) EXPECT_NE(a.Subscript(i).center_X, 77);

  VYN_rectangleArray c(1, 5);
  EXPECT_EQ(c.FillFrom(a), VYN_NO_ERROR);
  EXPECT_EQ(c.Subscript(0).center_X, 2);
  c.Flush();
  EXPECT_EQ(c.Subscript(0).center_X, 0);

  Breakable<VYN_rectangleArray> broken;
  broken.Break();
  EXPECT_EQ(broken.Add(Rect(1, 1, 1, 1)), VYN_OBJECT_NOT_READY);
  EXPECT_EQ(broken.Delete(0), VYN_OBJECT_NOT_READY);
  EXPECT_EQ(a = broken, VYN_OBJECT_NOT_READY);
}

}  // namespace
}  // namespace idarray_test
