// The element matrix template: reshaping by index maps (moves, clones,
// deletions), checked addressing, deep copies and refusals that change
// nothing. The cells hold a small test element that counts its live
// instances and can be told to fail its next clones.
#include "equations/tmatrix.h"

#include "defarrays.h"
#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "vyntest.h"

#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace tmatrix_test {
namespace {

using vyntest::operator<<;
using vyntest::Data;
using vyntest::Ints;
using vyntest::Items;

struct Element {
  static int live;
  static int clonesLeft;  // clones that succeed before the rest answer null; -1: all do

  explicit Element(int t) : tag(t) { ++live; }
  Element(const Element& other) : tag(other.tag), isClone(true) { ++live; }
  Element& operator=(const Element&) = delete;
  virtual ~Element() { --live; }
  virtual Element* Clone() const {
    if (clonesLeft == 0) return nullptr;
    if (clonesLeft > 0) --clonesLeft;
    return new (std::nothrow) Element(*this);
  }

  int tag;
  bool isClone = false;
};
int Element::live = 0;
int Element::clonesLeft = -1;

struct DefaultPolicy {
  static Element* CreateDefault() { return new (std::nothrow) Element(-1); }
};

using Matrix = VYN_Tmatrix<Element, DefaultPolicy>;

class TmatrixTest : public vyntest::VynTest {
 protected:
  void SetUp() override {
    VynTest::SetUp();
    Element::live = 0;
    Element::clonesLeft = -1;
  }
  void TearDown() override {
    EXPECT_EQ(Element::live, 0) << "elements leaked or deleted twice";
    VynTest::TearDown();
  }
};

// A matrix of the sizes whose cell i holds an element tagged i.
void Fill(Matrix& m, const std::vector<int>& sizes) {
  VYN_intArray items;
  for (int s : sizes) items.Add(s);
  Matrix built(items);
  for (int i = 0; i < built.GetSize(); ++i) ASSERT_EQ(built.SetElement(i, new Element(i)), VYN_NO_ERROR);
  m.Swap(built);
}

std::vector<Element*> Cells(const Matrix& m) {
  std::vector<Element*> out;
  for (int i = 0; i < m.GetSize(); ++i) out.push_back(m.GetElement(i));
  return out;
}

std::vector<int> Tags(const Matrix& m) {
  std::vector<int> out;
  for (int i = 0; i < m.GetSize(); ++i) out.push_back(m.GetElement(i)->tag);
  return out;
}

// A cell that kept its original object: "t" for tag t; a clone: "t'".
std::vector<std::string> Origins(const Matrix& m, const std::vector<Element*>& before) {
  std::vector<std::string> out;
  for (int i = 0; i < m.GetSize(); ++i) {
    Element* e = m.GetElement(i);
    bool original = e->tag >= 0 && e == before[static_cast<size_t>(e->tag)];
    out.push_back(std::to_string(e->tag) + (original ? "" : "'"));
  }
  return out;
}

// One reshaping of a matrix whose cell i holds tag i: the index map is
// transformed by `op`, and the cells must come out as `origins`.
struct ReshapeCase {
  const char* name;
  std::vector<int> sizes;
  std::function<int(VYN_Dmatrix&)> op;
  std::vector<int> dims;
  std::vector<std::string> origins;
  int live;  // elements alive afterwards
};

class TmatrixReshape : public TmatrixTest, public ::testing::WithParamInterface<ReshapeCase> {};

TEST_P(TmatrixReshape, MovesClonesAndDeletesAsTheMapSays) {
  const ReshapeCase& c = GetParam();
  Matrix m;
  Fill(m, c.sizes);
  std::vector<Element*> before = Cells(m);
  VYN_Dmatrix map;
  ASSERT_EQ(m.BuildIndexMap(map), VYN_NO_ERROR);
  ASSERT_EQ(c.op(map), VYN_NO_ERROR);
  ASSERT_EQ(m.Consolidate(map), VYN_NO_ERROR);
  EXPECT_EQ(Items(m.GetDimensions()), c.dims);
  EXPECT_EQ(Origins(m, before), c.origins);
  EXPECT_EQ(Element::live, c.live);
  // Strides follow the new shape.
  int stride = 1;
  for (int d = m.GetNumberOfDimensions() - 1; d >= 0; --d) {
    EXPECT_EQ(m.GetPreProd()[d], stride);
    stride *= m.GetDimensions()[d];
  }
}

const ReshapeCase kReshapeCases[] = {
    {"IdentityKeepsEveryObject", {2, 3}, [](VYN_Dmatrix&) { return VYN_NO_ERROR; }, {2, 3},
     {"0", "1", "2", "3", "4", "5"}, 6},
    {"ThreeCellsNamingCellZero", {3},
     [](VYN_Dmatrix& map) {
       map.FillWith(0);
       return VYN_NO_ERROR;
     },
     {3}, {"0'", "0'", "0"}, 3},
    {"InsertedDimensionRepeatsTheTable", {2}, [](VYN_Dmatrix& map) { return map.InsertDimension(0, 3); },
     {3, 2}, {"0'", "1'", "0'", "1'", "0", "1"}, 6},
    {"RemovedDimensionKeepsTheChosenSlice", {2, 3}, [](VYN_Dmatrix& map) { return map.RemoveDimension(0, 1); },
     {3}, {"3", "4", "5"}, 3},
    {"OutcomeInsertedAtOneTakesCopiesOfCellZero", {3, 1},
     [](VYN_Dmatrix& map) {
       int res = map.IncreaseDimensionSize(0);
       return res != VYN_NO_ERROR ? res : map.ShiftDataUpwards(0, 1, 0.0);
     },
     {4, 1}, {"0'", "0", "1", "2"}, 4},
    {"OutcomeRemovedDeletesItsCells", {3, 2},
     [](VYN_Dmatrix& map) {
       int res = map.ShiftDataDownwards(0, 1);
       return res != VYN_NO_ERROR ? res : map.DecreaseDimensionSize(0);
     },
     {2, 2}, {"0", "1", "4", "5"}, 4},
    {"ReorderedOutcomesMove", {3}, [](VYN_Dmatrix& map) { return map.ChangeOrderWithinDimension(0, Ints({2, 0, 1})); },
     {3}, {"2", "0", "1"}, 3},
    {"ReorderedDimensionsMove", {2, 3, 1},
     [](VYN_Dmatrix& map) { return map.ChangeOrderOfDimensions(Ints({1, 0, 2})); }, {3, 2, 1},
     {"0", "3", "1", "4", "2", "5"}, 6},
    {"MapWithoutValuesDeletesEverything", {2, 2},
     [](VYN_Dmatrix& map) {
       map.CleanUp();
       return VYN_NO_ERROR;
     },
     {}, {}, 0},
};

INSTANTIATE_TEST_SUITE_P(Maps, TmatrixReshape, ::testing::ValuesIn(kReshapeCases),
                         [](const ::testing::TestParamInfo<ReshapeCase>& p) { return p.param.name; });

TEST_F(TmatrixTest, AMatrixWithoutCellsTakesDefaultObjectsWhateverTheMapHolds) {
  Matrix m;
  VYN_Dmatrix map(Ints({2, 2}));
  map.FillWith(7.0);  // names no cell of the empty matrix; not read
  ASSERT_EQ(m.Consolidate(map), VYN_NO_ERROR);
  EXPECT_EQ(Items(m.GetDimensions()), (std::vector<int>{2, 2}));
  EXPECT_EQ(Tags(m), (std::vector<int>{-1, -1, -1, -1}));
  EXPECT_EQ(Element::live, 4);
  // The owners' way of giving a fresh matrix its first shape.
  Matrix fresh;
  VYN_Dmatrix first;
  ASSERT_EQ(fresh.BuildIndexMap(first), VYN_NO_ERROR);
  EXPECT_EQ(first.GetNumberOfDimensions(), 0);
  ASSERT_EQ(first.InsertDimension(0, 1), VYN_NO_ERROR);
  ASSERT_EQ(fresh.Consolidate(first), VYN_NO_ERROR);
  EXPECT_EQ(Tags(fresh), std::vector<int>{-1});
}

TEST_F(TmatrixTest, TheIndexMapHoldsEachCellsOwnIndex) {
  Matrix m;
  Fill(m, {2, 3});
  VYN_Dmatrix map;
  ASSERT_EQ(m.BuildIndexMap(map), VYN_NO_ERROR);
  EXPECT_EQ(map.GetNumberOfDimensions(), 2);
  EXPECT_EQ(Data(map), (std::vector<double>{0, 1, 2, 3, 4, 5}));
}

TEST_F(TmatrixTest, MapsNamingNoOldCellAreRefusedAndChangeNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double bad : {3.0, -1.0, 1e300, nan}) {
    SCOPED_TRACE(bad);
    Matrix m;
    Fill(m, {3});
    std::vector<Element*> before = Cells(m);
    VYN_Dmatrix map(Ints({4}));
    map.FillWith(0.0);
    map.GetItems()[2] = bad;
    EXPECT_EQ(m.Consolidate(map), VYN_OUT_OF_RANGE);
    EXPECT_EQ(Cells(m), before);
    EXPECT_EQ(Items(m.GetDimensions()), std::vector<int>{3});
    EXPECT_EQ(Element::live, 3);
  }
  // Values are truncated toward zero: 2.9 and -0.5 name cells 2 and 0.
  Matrix m;
  Fill(m, {3});
  VYN_Dmatrix map(Ints({2}));
  map.GetItems()[0] = 2.9;
  map.GetItems()[1] = -0.5;
  ASSERT_EQ(m.Consolidate(map), VYN_NO_ERROR);
  EXPECT_EQ(Tags(m), (std::vector<int>{2, 0}));
}

TEST_F(TmatrixTest, AFailedCloneLeavesTheMatrixAsItWas) {
  // Repeating two cells three times makes four clones (cells 0 to 3) and two
  // moves; a failure at any clone must undo the clones made before it.
  for (int clonesBefore : {0, 2, 3}) {
    SCOPED_TRACE(clonesBefore);
    Matrix m;
    Fill(m, {2});
    std::vector<Element*> before = Cells(m);
    VYN_Dmatrix map;
    ASSERT_EQ(m.BuildIndexMap(map), VYN_NO_ERROR);
    ASSERT_EQ(map.InsertDimension(0, 3), VYN_NO_ERROR);
    Element::clonesLeft = clonesBefore;
    EXPECT_EQ(m.Consolidate(map), VYN_OUT_OF_MEMORY);
    Element::clonesLeft = -1;
    EXPECT_EQ(Cells(m), before);
    EXPECT_EQ(Items(m.GetDimensions()), std::vector<int>{2});
    EXPECT_EQ(Element::live, 2);
  }
  // The defaults of a matrix without cells: a failure deletes those made.
  struct FailingPolicy {
    static Element* CreateDefault() {
      static int made = 0;
      return ++made % 3 == 0 ? nullptr : new (std::nothrow) Element(-1);
    }
  };
  VYN_Tmatrix<Element, FailingPolicy> m;
  VYN_Dmatrix map(Ints({4}));
  EXPECT_EQ(m.Consolidate(map), VYN_OUT_OF_MEMORY);
  EXPECT_EQ(m.GetSize(), 0);
  EXPECT_EQ(m.GetNumberOfDimensions(), 0);
  EXPECT_EQ(Element::live, 0);
}

TEST_F(TmatrixTest, AddressingChecksEveryCoordinateAndIndex) {
  Matrix m;
  Fill(m, {3, 2, 1});
  struct Case {
    std::vector<int> coords;
    bool asItems;  // list view, else vector view
    int index;
  };
  const Case cases[] = {
      {{0, 0, 0}, true, 0},
      {{2, 1, 0}, true, 5},
      {{1, 1, 0}, false, 3},
      {{3, 0, 0}, true, VYN_OUT_OF_RANGE},   // past the first size
      {{0, 2, 0}, true, VYN_OUT_OF_RANGE},   // past the second size
      {{0, 0, 1}, true, VYN_OUT_OF_RANGE},   // the trailing dimension has size 1
      {{-1, 0, 0}, true, VYN_OUT_OF_RANGE},  // negative
      {{0, 1}, true, VYN_OUT_OF_RANGE},      // one coordinate short
      {{0, 0, 0, 0}, true, VYN_OUT_OF_RANGE},  // one too many
      {{0, 1}, false, VYN_OUT_OF_RANGE},
      {{}, true, VYN_OUT_OF_RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.coords) + (c.asItems ? " items" : " vector"));
    VYN_intArray coords;
    if (c.asItems) {
      for (int v : c.coords) coords.Add(v);
    } else {
      coords.SetSize(static_cast<int>(c.coords.size()));
      for (size_t i = 0; i < c.coords.size(); ++i) coords[static_cast<int>(i)] = c.coords[i];
    }
    EXPECT_EQ(m.GetIndex(coords), c.index);
    if (c.coords.size() == 3) {
      const int* ptrs[3] = {&c.coords[0], &c.coords[1], &c.coords[2]};
      EXPECT_EQ(m.GetIndex(ptrs), c.index);
    }
  }
  int zero = 0;
  const int* withNull[3] = {&zero, nullptr, &zero};
  EXPECT_EQ(m.GetIndex(withNull), VYN_OUT_OF_RANGE);
  EXPECT_EQ(m.GetIndex(static_cast<const int* const*>(nullptr)), VYN_OUT_OF_RANGE);

  // Linear indices: [0, count) only.
  EXPECT_EQ(m.GetElement(5)->tag, 5);
  EXPECT_EQ(m.GetElement(6), nullptr);
  EXPECT_EQ(m.GetElement(-1), nullptr);
  Element* spare = new Element(99);
  EXPECT_EQ(m.SetElement(6, spare), VYN_OUT_OF_RANGE);
  EXPECT_EQ(m.SetElement(-1, spare), VYN_OUT_OF_RANGE);
  EXPECT_EQ(m.SetElement(0, nullptr), VYN_OUT_OF_RANGE);
  EXPECT_EQ(m.GetElement(0)->tag, 0);
  EXPECT_EQ(m.SetElement(0, spare), VYN_NO_ERROR);  // the old cell 0 is deleted
  EXPECT_EQ(m.GetElement(0), spare);
  EXPECT_EQ(m.SetElement(0, spare), VYN_NO_ERROR);  // storing it again keeps it
  EXPECT_EQ(Element::live, 6);

  Matrix empty;
  EXPECT_EQ(empty.GetIndex(Ints({0})), VYN_OUT_OF_RANGE);
  EXPECT_EQ(empty.GetElement(0), nullptr);
}

TEST_F(TmatrixTest, ShapesAreCheckedWithSixtyFourBitProducts) {
  struct Case {
    std::vector<int> sizes;
    int cells;
    int dims;
  };
  const Case cases[] = {
      {{2, 3, 1}, 6, 3},
      {{65536, 65536}, 0, 0},        // 2^32 cells: wraps to 0 in 32 bits
      {{65536, 65536, 2}, 0, 0},     // wraps to 0 as well
      {{46341, 46341}, 0, 0},        // just above INT_MAX
      {{2, 0}, 0, 0},
      {{-1}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.sizes));
    VYN_intArray sizes;
    for (int s : c.sizes) sizes.Add(s);
    Matrix m(sizes);
    EXPECT_EQ(m.GetSize(), c.cells);
    EXPECT_EQ(m.GetNumberOfDimensions(), c.dims);
    for (int i = 0; i < m.GetSize(); ++i) EXPECT_EQ(m.GetElement(i), nullptr);
  }
}

TEST_F(TmatrixTest, CopiesAreDeepAndIndependent) {
  Matrix source;
  Fill(source, {2, 2});
  Matrix copy(source);
  EXPECT_EQ(Items(copy.GetDimensions()), (std::vector<int>{2, 2}));
  EXPECT_EQ(Tags(copy), (std::vector<int>{0, 1, 2, 3}));
  for (int i = 0; i < 4; ++i) EXPECT_NE(copy.GetElement(i), source.GetElement(i));
  copy.GetElement(1)->tag = 42;
  EXPECT_EQ(source.GetElement(1)->tag, 1);

  Matrix target;
  Fill(target, {3});
  EXPECT_EQ(target = source, VYN_NO_ERROR);
  EXPECT_EQ(Tags(target), (std::vector<int>{0, 1, 2, 3}));
  std::vector<Element*> kept = Cells(target);
  EXPECT_EQ(target = target, VYN_NO_ERROR);
  EXPECT_EQ(Cells(target), kept);

  // A failed clone leaves the target as it was.
  Element::clonesLeft = 2;
  EXPECT_EQ(target = source, VYN_OUT_OF_MEMORY);
  Element::clonesLeft = -1;
  EXPECT_EQ(Cells(target), kept);

  Matrix none;
  EXPECT_EQ(target = none, VYN_NO_ERROR);
  EXPECT_EQ(target.GetSize(), 0);
  EXPECT_EQ(target.GetNumberOfDimensions(), 0);
  EXPECT_EQ(Element::live, 4 + 4);
}

}  // namespace
}  // namespace tmatrix_test
