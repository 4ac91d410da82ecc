/*
 * Tests VYN_Dmatrix, a table of doubles with any number of dimensions, stored so that the last
 * coordinate varies fastest. Helpers build int and double arrays and matrices from literals and
 * read back sizes and values. ExpectMatrix checks a matrix's shape, its strides from GetPreProd
 * and its values. Most tests are table driven: each case runs one operation on a fresh matrix and
 * checks the returned code. It then checks the new shape and values, or the unchanged start when
 * the step is refused.
 */
#include "foundation/dmatrix.h"

#include "foundation/errorstrings.h"
#include "vyntest.h"

#include <climits>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace dmatrix_test {
namespace {

// Adds nothing of its own; the tests get whatever setup and teardown VynTest provides.
class DmatrixTest : public vyntest::VynTest {};

// Arrays whose capacity and item count both equal the number of values, so
// the vector view and the list view agree.
VYN_intArray Ints(std::initializer_list<int> values) {
  // SetSize first fixes the capacity at the value count and leaves the list empty, so the Adds
  // that follow fill positions 0 onward without growing the array.
  VYN_intArray a;
  a.SetSize(static_cast<int>(values.size()));
  for (int v : values) a.Add(v);
  return a;
}

VYN_doubleArray Doubles(std::initializer_list<double> values) {
  VYN_doubleArray a;
  a.SetSize(static_cast<int>(values.size()));
  for (double v : values) a.Add(v);
  return a;
}

// A matrix of the given sizes holding the given values in index order.
VYN_Dmatrix Make(const std::vector<int>& sizes, const std::vector<double>& values) {
  VYN_Dmatrix m;
  // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
  // returning void, and this one returns the matrix.
  EXPECT_EQ(m.Setup(sizes.data(), static_cast<int>(sizes.size())), VYN_NO_ERROR);
  // The value count must equal the product of the sizes, e.g. {2, 3} needs six values.
  EXPECT_EQ(m.GetSize(), static_cast<int>(values.size()));
  // Linear index order, so Make({2, 3}, Range(0, 5)) puts 5 at coordinates (1, 2).
  for (int i = 0; i < m.GetSize(); i++) m.Subscript(i) = values[i];
  return m;
}

// The list items of an int array.
std::vector<int> Items(const VYN_intArray& a) {
  std::vector<int> v;
  // Reads only the list items (NumItems), which is where NextCoordinates and Normalize leave their
  // coordinates.
  for (int i = 0; i < a.NumItems(); i++) v.push_back(a.Subscript(i));
  return v;
}

// Both ends are included: Range(1, 6) gives the six values 1 through 6.
std::vector<double> Range(int from, int to) {
  std::vector<double> v;
  for (int i = from; i <= to; i++) v.push_back(i);
  return v;
}

std::vector<int> SizesOf(const VYN_Dmatrix& m) {
  std::vector<int> s;
  for (int i = 0; i < m.GetNumberOfDimensions(); i++) s.push_back(m.GetSizeOfDimension(i));
  return s;
}

std::vector<double> ValuesOf(const VYN_Dmatrix& m) {
  std::vector<double> v;
  for (int i = 0; i < m.GetSize(); i++) v.push_back(m.Subscript(i));
  return v;
}

// Sizes, strides (recomputed independently) and values, to 1e-9.
void ExpectMatrix(const VYN_Dmatrix& m, const std::vector<int>& sizes, const std::vector<double>& values) {
  // ASSERT ends this void helper early, so the stride loop never indexes sizes for a matrix of
  // another shape.
  ASSERT_EQ(SizesOf(m), sizes);
  // Strides are built from the last dimension back: sizes {2, 3, 4} give strides {12, 4, 1}.
  int stride = 1;
  for (int i = static_cast<int>(sizes.size()) - 1; i >= 0; i--) {
    EXPECT_EQ(m.GetPreProd().Subscript(i), stride) << "stride of dimension " << i;
    stride *= sizes[i];
  }
  std::vector<double> got = ValuesOf(m);
  ASSERT_EQ(got.size(), values.size());
  // A tolerance rather than exact equality, since weighted sums and normalizing produce rounded
  // values.
  for (size_t i = 0; i < values.size(); i++) EXPECT_NEAR(got[i], values[i], 1e-9) << "element " << i;
}

TEST_F(DmatrixTest, AddressingFollowsTheStrides) {
  VYN_Dmatrix m = Make({2, 3}, Range(0, 5));
  EXPECT_EQ(m.GetPreProd().Subscript(0), 3);
  EXPECT_EQ(m.GetPreProd().Subscript(1), 1);
  // Index is the dot product of coordinates and strides: 1 * 3 + 2 * 1 = 5.
  EXPECT_EQ(m.CoordinatesToIndex(Ints({1, 2})), 5);
  int c0 = 1, c1 = 2;
  const int* ptrs[] = {&c0, &c1};
  // The pointer form reads the coordinates through the pointers at call time, which is why
  // changing c1 below changes the result.
  EXPECT_EQ(m.CoordinatesToIndex(ptrs), 5);

  VYN_intArray coords;
  EXPECT_EQ(m.IndexToCoordinates(5, coords), VYN_NO_ERROR);
  EXPECT_EQ(coords[0], 1);
  EXPECT_EQ(coords[1], 2);
  // Index 6 equals GetSize, one past the last element, and -1 is below the first; both are
  // refused.
  EXPECT_EQ(m.IndexToCoordinates(6, coords), VYN_OUT_OF_RANGE);
  EXPECT_EQ(m.IndexToCoordinates(-1, coords), VYN_OUT_OF_RANGE);

  // Invalid coordinates (as a file could give them) never reach outside.
  for (const VYN_intArray& bad : {Ints({2, 0}), Ints({0, 3}), Ints({-1, 0}), Ints({0})}) {
    // The four cases are a first coordinate equal to size 2, a second equal to size 3, a negative
    // coordinate, and too few coordinates for two dimensions.
    EXPECT_FALSE(m.Ok(bad));
    EXPECT_EQ(m.CoordinatesToIndex(bad), VYN_OUT_OF_RANGE);
    // Writes through Subscript and [] with bad coordinates must not land in the table;
    // ExpectMatrix below confirms all six values survive.
    m.Subscript(bad) = 99.0;
    m[bad] = 98.0;
  }
  // ptrs still points at c0 and c1, so this makes the coordinates (1, 3).
  c1 = 3;
  EXPECT_EQ(m.CoordinatesToIndex(ptrs), VYN_OUT_OF_RANGE);
  m.Subscript(6) = 99.0;
  m.Subscript(-1) = 99.0;
  ExpectMatrix(m, {2, 3}, Range(0, 5));
  // The size getter returns the error code when the dimension number is past the last.
  EXPECT_EQ(m.GetSizeOfDimension(2), VYN_OUT_OF_RANGE);
}

// Coordinates step like an odometer: the last one counts up and carries into the one before it.
TEST_F(DmatrixTest, OdometerSteps) {
  VYN_Dmatrix m = Make({2, 3}, Range(0, 5));
  VYN_intArray c = Ints({0, 2});
  // {0, 2} is at the end of its row, so the carry gives {1, 0}.
  EXPECT_EQ(m.NextCoordinates(c), VYN_NO_ERROR);
  EXPECT_EQ(Items(c), (std::vector<int>{1, 0}));
  c = Ints({1, 2});
  // Stepping past the last element is refused and leaves the coordinates as they were.
  EXPECT_EQ(m.NextCoordinates(c), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Items(c), (std::vector<int>{1, 2}));
  c = Ints({1, 0});
  EXPECT_EQ(m.PrevCoordinates(c), VYN_NO_ERROR);
  EXPECT_EQ(Items(c), (std::vector<int>{0, 2}));
  c = Ints({0, 0});
  EXPECT_EQ(m.PrevCoordinates(c), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Items(c), (std::vector<int>{0, 0}));
  c = Ints({0, 3});
  // {0, 3} is not a valid position, so there is no previous one to step to.
  EXPECT_EQ(m.PrevCoordinates(c), VYN_OUT_OF_RANGE);
  c = Ints({0});  // too little room
  EXPECT_EQ(m.NextCoordinates(c), VYN_OUT_OF_RANGE);
  // A matrix with no dimensions has nothing to step through.
  VYN_Dmatrix empty;
  c = Ints({0});
  EXPECT_EQ(empty.NextCoordinates(c), VYN_OUT_OF_RANGE);
}

TEST_F(DmatrixTest, SetupAndCopies) {
  VYN_Dmatrix fromSizes(Ints({2, 3}));
  EXPECT_EQ(SizesOf(fromSizes), (std::vector<int>{2, 3}));
  EXPECT_EQ(fromSizes.GetSize(), 6);
  // A constructor cannot return a code, so a zero size leaves an empty matrix with no dimensions.
  VYN_Dmatrix badSizes(Ints({2, 0}));
  EXPECT_EQ(badSizes.GetNumberOfDimensions(), 0);
  EXPECT_EQ(badSizes.GetSize(), 0);

  VYN_Dmatrix m = Make({2, 2}, {1, 2, 3, 4});
  // Each refused Setup and ReCreate below must leave the earlier 2 x 2 contents intact, as the
  // check after them shows.
  EXPECT_EQ(m.Setup(Ints({2, -1})), VYN_OUT_OF_RANGE);
  int negative[] = {2};
  EXPECT_EQ(m.Setup(negative, -1), VYN_OUT_OF_RANGE);
  int zero[] = {3, 0};
  EXPECT_EQ(m.ReCreate(zero, 2), VYN_OUT_OF_RANGE);
  ExpectMatrix(m, {2, 2}, {1, 2, 3, 4});

  VYN_Dmatrix copy(m);
  VYN_Dmatrix assigned;
  // Assignment returns an error code rather than the matrix.
  EXPECT_EQ(assigned = m, VYN_NO_ERROR);
  // Clearing the source after copying shows the copy and the assigned matrix keep their own
  // values.
  m.FillWith(0);
  ExpectMatrix(copy, {2, 2}, {1, 2, 3, 4});
  ExpectMatrix(assigned, {2, 2}, {1, 2, 3, 4});
  EXPECT_TRUE(copy.CompatibleWith(m));
  // Compatibility is by shape: {4} holds as many elements as {2, 2} but has another number of
  // dimensions.
  EXPECT_FALSE(copy.CompatibleWith(Make({4}, {1, 2, 3, 4})));

  EXPECT_EQ(m.ResizeDimension(1, 2), VYN_NO_ERROR);  // same size: nothing changes
  ExpectMatrix(m, {2, 2}, {0, 0, 0, 0});
  // Growing dimension 1 from 2 to 3 gives six elements; only the shape is checked here.
  EXPECT_EQ(m.ResizeDimension(1, 3), VYN_NO_ERROR);
  EXPECT_EQ(SizesOf(m), (std::vector<int>{2, 3}));
  EXPECT_EQ(m.GetSize(), 6);
  EXPECT_EQ(m.ResizeDimension(2, 3), VYN_OUT_OF_RANGE);
  // Dimension 0 exists, but a size of 0 is refused.
  EXPECT_EQ(m.ResizeDimension(0, 0), VYN_OUT_OF_RANGE);
  // After CleanUp the matrix has no dimensions and no elements.
  m.CleanUp(0);
  EXPECT_EQ(m.GetNumberOfDimensions(), 0);
  EXPECT_EQ(m.GetSize(), 0);
}

// A table whose cell count does not fit in an int (as a file may claim) is
// refused without allocating, and the matrix keeps its shape and values.
TEST_F(DmatrixTest, TooLargeTableIsRefusedUnchanged) {
  // Each case names one operation that must fail on a 2 x 2 matrix of 1 to 4.
  struct Case {
    const char* name;
    std::function<int(VYN_Dmatrix&)> op;
  };
  // Worked overflows: 65536 * 32768 is 2^31, one past INT_MAX; ResizeDimension to 1 << 30 gives 2
  // * 2^30; GrowFirstDimension(INT_MAX) overflows the slice count 2 + INT_MAX itself, while
  // INT_MAX / 2 slices fit but times 2 cells per slice do not.
  const std::vector<Case> cases = {
      {"Setup 2^16 x 2^15", [](VYN_Dmatrix& m) { return m.Setup(Ints({65536, 32768})); }},
      {"Setup INT_MAX x 2", [](VYN_Dmatrix& m) { return m.Setup(Ints({INT_MAX, 2})); }},
      {"Setup many dimensions",
       [](VYN_Dmatrix& m) { return m.Setup(Ints({1024, 1024, 1024, 1024, 1024, 1024, 1024})); }},
      {"ReCreate", [](VYN_Dmatrix& m) {
         // 46341 squared is 2147488281, just over INT_MAX of 2147483647.
         int sizes[] = {46341, 46341};
         return m.ReCreate(sizes, 2);
       }},
      {"InsertDimension", [](VYN_Dmatrix& m) { return m.InsertDimension(0, INT_MAX / 2); }},
      {"AddDimension", [](VYN_Dmatrix& m) { return m.AddDimension(INT_MAX); }},
      {"AddDimensions", [](VYN_Dmatrix& m) { return m.AddDimensions(Ints({2, 65536, 65536})); }},
      {"ResizeDimension", [](VYN_Dmatrix& m) { return m.ResizeDimension(1, 1 << 30); }},
      {"GrowFirstDimension slices", [](VYN_Dmatrix& m) { return m.GrowFirstDimension(INT_MAX); }},
      {"GrowFirstDimension cells", [](VYN_Dmatrix& m) { return m.GrowFirstDimension(INT_MAX / 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VYN_Dmatrix m = Make({2, 2}, {1, 2, 3, 4});
    // Too large a table is reported as out of memory, not out of range.
    EXPECT_EQ(c.op(m), VYN_OUT_OF_MEMORY);
    ExpectMatrix(m, {2, 2}, {1, 2, 3, 4});
  }
  // The constructor cannot report the failure, so the matrix is left with no elements.
  VYN_Dmatrix fromSizes(Ints({65536, 65536}));
  EXPECT_EQ(fromSizes.GetSize(), 0);
}

// One reshaping step: the operation on a starting matrix, its result, and the
// expected shape and values (the start again when the step is refused).
struct ReshapeCase {
  // Shown by SCOPED_TRACE so a failing case can be told apart.
  const char* name;
  std::vector<int> sizes;
  std::vector<double> values;
  // Acts on the matrix built from sizes and values and returns the operation's code.
  std::function<int(VYN_Dmatrix&)> op;
  int expected;
  // For a refused step these repeat sizes and values, so the test proves the matrix was left as it
  // was.
  std::vector<int> newSizes;
  std::vector<double> newValues;
};

TEST_F(DmatrixTest, Reshaping) {
  // Values 1 to 6, shared by the 2 x 3 and 3 x 2 cases.
  const std::vector<double> six = Range(1, 6);
  const std::vector<ReshapeCase> cases = {
      // Inserting dimensions replicates the table.
      {"insert before", {3}, {1, 2, 3}, [](VYN_Dmatrix& m) { return m.InsertDimension(0, 2); },
       VYN_NO_ERROR, {2, 3}, {1, 2, 3, 1, 2, 3}},
      {"insert after", {3}, {1, 2, 3}, [](VYN_Dmatrix& m) { return m.InsertDimension(1, 2); },
       VYN_NO_ERROR, {3, 2}, {1, 1, 2, 2, 3, 3}},
      {"insert between", {2, 2}, {1, 2, 3, 4}, [](VYN_Dmatrix& m) { return m.InsertDimension(1, 2); },
       VYN_NO_ERROR, {2, 2, 2}, {1, 2, 1, 2, 3, 4, 3, 4}},
      {"insert past the end", {3}, {1, 2, 3}, [](VYN_Dmatrix& m) { return m.InsertDimension(2, 2); },
       VYN_OUT_OF_RANGE, {3}, {1, 2, 3}},
      {"insert size 0", {3}, {1, 2, 3}, [](VYN_Dmatrix& m) { return m.InsertDimension(0, 0); },
       VYN_OUT_OF_RANGE, {3}, {1, 2, 3}},
      {"add dimensions", {2}, {1, 2}, [](VYN_Dmatrix& m) { return m.AddDimensions(Ints({1, 2})); },
       VYN_NO_ERROR, {2, 1, 2}, {1, 1, 2, 2}},
      {"add dimensions with a bad size", {2}, {1, 2},
       [](VYN_Dmatrix& m) { return m.AddDimensions(Ints({2, 0})); }, VYN_OUT_OF_RANGE, {2}, {1, 2}},
      // Removing a dimension keeps one slice.
      {"remove keeping slice 1", {2, 3}, six, [](VYN_Dmatrix& m) { return m.RemoveDimension(0, 1); },
       VYN_NO_ERROR, {3}, {4, 5, 6}},
      {"remove the last dimension", {2, 3}, six, [](VYN_Dmatrix& m) { return m.RemoveDimension(1, 2); },
       VYN_NO_ERROR, {2}, {3, 6}},
      {"remove with slice 0", {2, 3}, six, [](VYN_Dmatrix& m) { return m.RemoveDimension(1); },
       VYN_NO_ERROR, {2}, {1, 4}},
      {"remove the only dimension", {3}, {1, 2, 3}, [](VYN_Dmatrix& m) { return m.RemoveDimension(0); },
       VYN_NO_ERROR, {}, {}},
      {"remove a missing slice", {2, 3}, six, [](VYN_Dmatrix& m) { return m.RemoveDimension(0, 2); },
       VYN_OUT_OF_RANGE, {2, 3}, six},
      {"remove a missing dimension", {2, 3}, six, [](VYN_Dmatrix& m) { return m.RemoveDimension(2, 0); },
       VYN_OUT_OF_RANGE, {2, 3}, six},
      // Summing a dimension out with weights.
      {"weighted first", {2, 3}, six,
       [](VYN_Dmatrix& m) { return m.RemoveDimension(0, Doubles({0.5, 0.5})); }, VYN_NO_ERROR, {3},
       {2.5, 3.5, 4.5}},
      {"weighted last", {2, 3}, six,
       [](VYN_Dmatrix& m) { return m.RemoveDimension(1, Doubles({1, 0, 2})); }, VYN_NO_ERROR, {2},
       {7, 16}},
      {"weighted only dimension", {3}, {1, 2, 3},
       [](VYN_Dmatrix& m) { return m.RemoveDimension(0, Doubles({1, 1, 1})); }, VYN_NO_ERROR, {}, {}},
      {"too few weights", {2, 3}, six,
       [](VYN_Dmatrix& m) { return m.RemoveDimension(1, Doubles({1, 1})); }, VYN_OUT_OF_RANGE, {2, 3},
       six},
      // Weights from a matrix over (dimension 1, dimension 0) of this one:
      // new[c0] = sum over k of this[c0][k] * w[k][c0].
      {"weights matrix", {2, 3}, six,
       [](VYN_Dmatrix& m) {
         // The map {1, 0} says weight dimension 0 is this dimension 1 and weight dimension 1 is
         // this dimension 0. So new[0] = 1*1 + 2*2 + 3*3 = 14 and new[1] = 4*10 + 5*20 + 6*30 =
         // 320.
         return m.RemoveDimension(1, Make({3, 2}, {1, 10, 2, 20, 3, 30}), Ints({1, 0}));
       },
       VYN_NO_ERROR, {2}, {14, 320}},
      {"weights matrix without d", {2, 3}, six,
       [](VYN_Dmatrix& m) { return m.RemoveDimension(1, Make({2}, {1, 1}), Ints({0})); },
       VYN_OUT_OF_RANGE, {2, 3}, six},
      {"weights matrix of another size", {2, 3}, six,
       [](VYN_Dmatrix& m) { return m.RemoveDimension(1, Make({2}, {1, 1}), Ints({1})); },
       VYN_OUT_OF_RANGE, {2, 3}, six},
      {"weights matrix naming a missing dimension", {2, 3}, six,
       [](VYN_Dmatrix& m) { return m.RemoveDimension(1, Make({3, 2}, Range(1, 6)), Ints({1, 2})); },
       VYN_OUT_OF_RANGE, {2, 3}, six},
      {"weights map and matrix disagree in count", {2, 3}, six,
       [](VYN_Dmatrix& m) { return m.RemoveDimension(1, Make({3}, {1, 1, 1}), Ints({1, 0})); },
       VYN_OUT_OF_RANGE, {2, 3}, six},
      // Outcome edits: insert at p = grow then shift up; delete = shift down then shrink.
      {"insert outcome first", {2, 2}, {1, 2, 3, 4},
       [](VYN_Dmatrix& m) {
         // Growing dimension 1 to 3 keeps each row's values in front, then the shift moves slices
         // from 0 up one and fills slice 0 with 9.
         int r = m.IncreaseDimensionSize(1);
         // The shift runs only if the grow succeeded, so it never works on the old shape.
         return r != VYN_NO_ERROR ? r : m.ShiftDataUpwards(1, 0, 9);
       },
       VYN_NO_ERROR, {2, 3}, {9, 1, 2, 9, 3, 4}},
      {"insert outcome last", {2, 2}, {1, 2, 3, 4},
       [](VYN_Dmatrix& m) {
         int r = m.IncreaseDimensionSize(1);
         // Position 2 is the new last slice, so nothing moves and only the fill of 9 is written.
         return r != VYN_NO_ERROR ? r : m.ShiftDataUpwards(1, 2, 9);
       },
       VYN_NO_ERROR, {2, 3}, {1, 2, 9, 3, 4, 9}},
      {"insert slice in a leading dimension", {2, 2}, {1, 2, 3, 4},
       [](VYN_Dmatrix& m) {
         // The shift here gives no fill value, and the inserted slice comes out as zeros.
         int r = m.IncreaseDimensionSize(0);
         return r != VYN_NO_ERROR ? r : m.ShiftDataUpwards(0, 1);
       },
       VYN_NO_ERROR, {3, 2}, {1, 2, 0, 0, 3, 4}},
      {"delete outcome", {2, 3}, {9, 1, 2, 9, 3, 4},
       [](VYN_Dmatrix& m) {
         // Shifting down first overwrites slice 0 while the size still covers all three slices,
         // then the shrink drops the now duplicated last slice.
         int r = m.ShiftDataDownwards(1, 0);
         return r != VYN_NO_ERROR ? r : m.DecreaseDimensionSize(1);
       },
       VYN_NO_ERROR, {2, 2}, {1, 2, 3, 4}},
      {"shift down leaves a zero slice", {3, 2}, six, [](VYN_Dmatrix& m) { return m.ShiftDataDownwards(0, 1); },
       VYN_NO_ERROR, {3, 2}, {1, 2, 5, 6, 0, 0}},
      {"shift a missing slice", {2, 2}, {1, 2, 3, 4}, [](VYN_Dmatrix& m) { return m.ShiftDataUpwards(1, 2); },
       VYN_OUT_OF_RANGE, {2, 2}, {1, 2, 3, 4}},
      {"shift a missing dimension", {2, 2}, {1, 2, 3, 4}, [](VYN_Dmatrix& m) { return m.ShiftDataDownwards(2, 0); },
       VYN_OUT_OF_RANGE, {2, 2}, {1, 2, 3, 4}},
      {"decrease a size of 1", {2, 1}, {1, 2}, [](VYN_Dmatrix& m) { return m.DecreaseDimensionSize(1); },
       VYN_OUT_OF_RANGE, {2, 1}, {1, 2}},
      {"increase a missing dimension", {2}, {1, 2}, [](VYN_Dmatrix& m) { return m.IncreaseDimensionSize(1); },
       VYN_OUT_OF_RANGE, {2}, {1, 2}},
      // Growing the first dimension in place: twice in a row, so the second
      // step fills the room the first one kept.
      {"grow the first dimension", {2, 3}, six,
       [](VYN_Dmatrix& m) {
         // Two growths, 2 to 3 and then 3 to 5 slices; every added cell must read 0.
         int r = m.GrowFirstDimension(1);
         return r != VYN_NO_ERROR ? r : m.GrowFirstDimension(2);
       },
       VYN_NO_ERROR, {5, 3}, {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"grow a one-dimensional table", {3}, {1, 2, 3}, [](VYN_Dmatrix& m) { return m.GrowFirstDimension(1); },
       VYN_NO_ERROR, {4}, {1, 2, 3, 0}},
      {"grow by no slice", {2, 3}, six, [](VYN_Dmatrix& m) { return m.GrowFirstDimension(0); },
       VYN_OUT_OF_RANGE, {2, 3}, six},
      // Reordering: new slice/dimension i = old perm[i].
      {"order within last", {2, 2}, {1, 2, 3, 4},
       [](VYN_Dmatrix& m) { return m.ChangeOrderWithinDimension(1, Ints({1, 0})); }, VYN_NO_ERROR, {2, 2},
       {2, 1, 4, 3}},
      {"order within first", {3, 2}, six,
       [](VYN_Dmatrix& m) { return m.ChangeOrderWithinDimension(0, Ints({2, 0, 1})); }, VYN_NO_ERROR, {3, 2},
       {5, 6, 1, 2, 3, 4}},
      {"order within, not a permutation", {2, 2}, {1, 2, 3, 4},
       [](VYN_Dmatrix& m) { return m.ChangeOrderWithinDimension(1, Ints({0, 0})); }, VYN_OUT_OF_RANGE,
       {2, 2}, {1, 2, 3, 4}},
      {"order within, too short", {2, 2}, {1, 2, 3, 4},
       [](VYN_Dmatrix& m) { return m.ChangeOrderWithinDimension(1, Ints({0})); }, VYN_OUT_OF_RANGE, {2, 2},
       {1, 2, 3, 4}},
      {"order within dimension n", {2, 2}, {1, 2, 3, 4},
       [](VYN_Dmatrix& m) { return m.ChangeOrderWithinDimension(2, Ints({1, 0})); }, VYN_OUT_OF_RANGE,
       {2, 2}, {1, 2, 3, 4}},
      {"order of dimensions", {2, 2}, {1, 2, 3, 4},
       [](VYN_Dmatrix& m) { return m.ChangeOrderOfDimensions(Ints({1, 0})); }, VYN_NO_ERROR, {2, 2},
       {1, 3, 2, 4}},
      {"transpose 2 x 3", {2, 3}, six, [](VYN_Dmatrix& m) { return m.ChangeOrderOfDimensions(Ints({1, 0})); },
       VYN_NO_ERROR, {3, 2}, {1, 4, 2, 5, 3, 6}},
      {"order of dimensions, not a permutation", {2, 3}, six,
       [](VYN_Dmatrix& m) { return m.ChangeOrderOfDimensions(Ints({1, 1})); }, VYN_OUT_OF_RANGE, {2, 3}, six},
      {"order of dimensions, too short", {2, 3}, six,
       [](VYN_Dmatrix& m) { return m.ChangeOrderOfDimensions(Ints({0})); }, VYN_OUT_OF_RANGE, {2, 3}, six},
  };
  // Each case gets a fresh matrix, so cases cannot affect one another.
  for (const ReshapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    VYN_Dmatrix m = Make(c.sizes, c.values);
    EXPECT_EQ(c.op(m), c.expected);
    ExpectMatrix(m, c.newSizes, c.newValues);
  }
}

TEST_F(DmatrixTest, InsertIntoEmptyMatrixGivesOneDimension) {
  VYN_Dmatrix m;
  // Inserting into a matrix with no dimensions gives a one-dimensional table of that size.
  EXPECT_EQ(m.InsertDimension(0, 3), VYN_NO_ERROR);
  EXPECT_EQ(SizesOf(m), (std::vector<int>{3}));
  EXPECT_EQ(m.GetSize(), 3);
}

// A three-dimensional reordering against the coordinates moved one by one.
TEST_F(DmatrixTest, ChangeOrderOfDimensionsMovesEveryElement) {
  // Values 0 to 23 equal the linear index, so each element records its old position a * 12 + b * 4
  // + c.
  VYN_Dmatrix m = Make({2, 3, 4}, Range(0, 23));
  // New dimension i is old dimension perm[i], so sizes {2, 3, 4} become {4, 2, 3}.
  const int perm[] = {2, 0, 1};
  EXPECT_EQ(m.ChangeOrderOfDimensions(Ints({2, 0, 1})), VYN_NO_ERROR);
  ASSERT_EQ(SizesOf(m), (std::vector<int>{4, 2, 3}));
  for (int a = 0; a < 2; a++) {
    for (int b = 0; b < 3; b++) {
      for (int c = 0; c < 4; c++) {
        const int old[] = {a, b, c};
        // The element at old (a, b, c) must now be at (c, a, b).
        VYN_intArray now = Ints({old[perm[0]], old[perm[1]], old[perm[2]]});
        EXPECT_EQ(m[now], a * 12 + b * 4 + c);
      }
    }
  }
}

// Each entry of slices is -1 to keep that dimension or a slice number to fix it.
TEST_F(DmatrixTest, RemoveDimensionsKeepsChosenSlices) {
  struct Case {
    std::vector<int> slices;
    int expected;
    std::vector<int> sizes;
    std::vector<double> values;
  };
  const std::vector<double> twelve = Range(1, 12);
  const std::vector<Case> cases = {
      {{-1, 2, -1}, VYN_NO_ERROR, {2, 2}, {5, 6, 11, 12}},
      {{1, -1, 0}, VYN_NO_ERROR, {3}, {7, 9, 11}},
      {{-1, -1, -1}, VYN_NO_ERROR, {2, 3, 2}, twelve},
      {{1, 2, 1}, VYN_NO_ERROR, {}, {}},
      {{-1, 3, -1}, VYN_OUT_OF_RANGE, {1}, {42}},  // out untouched
      {{-1, -1}, VYN_OUT_OF_RANGE, {1}, {42}},     // too little room
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.slices));
    // The source is const: the result goes only into out, and the source is checked unchanged
    // afterwards.
    const VYN_Dmatrix m = Make({2, 3, 2}, twelve);
    // Starting out as {1} holding 42 shows whether a refused call wrote anything.
    VYN_Dmatrix out = Make({1}, {42});
    VYN_intArray slices;
    // The slices are set by subscript after SetSize, not by Add.
    slices.SetSize(static_cast<int>(c.slices.size()));
    for (size_t i = 0; i < c.slices.size(); i++) slices[static_cast<int>(i)] = c.slices[i];
    EXPECT_EQ(m.RemoveDimensions(slices, out), c.expected);
    ExpectMatrix(out, c.sizes, c.values);
    ExpectMatrix(m, {2, 3, 2}, twelve);
  }
}

TEST_F(DmatrixTest, RemoveDimensionIntoOtherObjects) {
  const VYN_Dmatrix m = Make({2, 3}, Range(1, 6));
  VYN_Dmatrix out;
  // These overloads write into another matrix and leave the const source as it was.
  EXPECT_EQ(m.RemoveDimension(0, 1, out), VYN_NO_ERROR);
  ExpectMatrix(out, {3}, {4, 5, 6});
  EXPECT_EQ(m.RemoveDimension(0, Doubles({0.5, 0.5}), out), VYN_NO_ERROR);
  ExpectMatrix(out, {3}, {2.5, 3.5, 4.5});
  // One weight for a dimension of size 2 is refused, and out keeps the previous result.
  EXPECT_EQ(m.RemoveDimension(0, Doubles({0.5}), out), VYN_OUT_OF_RANGE);
  ExpectMatrix(out, {3}, {2.5, 3.5, 4.5});
  ExpectMatrix(m, {2, 3}, Range(1, 6));

  VYN_intArray sizes;
  VYN_doubleArray values;
  // Removing dimension 1 at slice 2 leaves sizes {2} and the values 3 and 6.
  EXPECT_EQ(m.RemoveDimension(1, 2, sizes, values), VYN_NO_ERROR);
  EXPECT_EQ(sizes.NumItems(), 1);
  EXPECT_EQ(sizes[0], 2);
  ASSERT_EQ(values.GetSize(), 2);
  EXPECT_EQ(values[0], 3);
  EXPECT_EQ(values[1], 6);
  // A one-dimensional matrix answers 0 and writes nothing.
  const VYN_Dmatrix line = Make({3}, {1, 2, 3});
  // The sizes and values from the previous call are still there, showing nothing was written.
  EXPECT_EQ(line.RemoveDimension(0, 1, sizes, values), VYN_NO_ERROR);
  EXPECT_EQ(sizes.NumItems(), 1);
  EXPECT_EQ(values.GetSize(), 2);

  // The matrix itself as the destination.
  VYN_Dmatrix self = Make({2, 3}, Range(1, 6));
  // Source and destination may be the same matrix.
  EXPECT_EQ(self.RemoveDimension(0, 1, self), VYN_NO_ERROR);
  ExpectMatrix(self, {3}, {4, 5, 6});
}

TEST_F(DmatrixTest, NormalizeRuns) {
  struct Case {
    std::vector<double> run;
    std::vector<double> normalized;
  };
  const std::vector<Case> cases = {
      {{2, 2}, {0.5, 0.5}},
      {{0, 0}, {0.5, 0.5}},  // a run summing to 0 becomes uniform
      {{0.25, 0.75}, {0.25, 0.75}},
      {{-1, -3}, {0.25, 0.75}},  // negative sums scale too
      {{1, 0}, {1, 0}},
  };
  // All runs are stacked into one matrix with one row each, and each row is a run along the last
  // dimension.
  std::vector<double> values, expected;
  for (const Case& c : cases) {
    values.insert(values.end(), c.run.begin(), c.run.end());
    expected.insert(expected.end(), c.normalized.begin(), c.normalized.end());
  }
  const int runs = static_cast<int>(cases.size());
  VYN_Dmatrix m = Make({runs, 2}, values);
  // Each run is divided by its sum, e.g. {-1, -3} by -4 gives {0.25, 0.75}.
  m.Normalize();
  ExpectMatrix(m, {runs, 2}, expected);

  // Zero run of three: exactly 1/3 each.
  VYN_Dmatrix three = Make({1, 3}, {0, 0, 0});
  three.Normalize();
  // Exact equality: a zero run of three must come out as exactly 1.0 / 3.
  for (int i = 0; i < 3; i++) EXPECT_EQ(three.Subscript(i), 1.0 / 3);

  // One run only, by coordinates or by index.
  VYN_Dmatrix partial = Make({3, 2}, {2, 2, 0, 0, 1, 3});
  VYN_intArray c = Ints({2, 1});
  // The run holding {2, 1} is {1, 3}, which becomes {0.25, 0.75}; the coordinates are reset to the
  // run's start, {2, 0}.
  EXPECT_EQ(partial.Normalize(c), VYN_NO_ERROR);
  EXPECT_EQ(Items(c), (std::vector<int>{2, 0}));
  // Index 2 is the start of the middle run {0, 0}, which becomes uniform.
  EXPECT_EQ(partial.Normalize(2), VYN_NO_ERROR);
  ExpectMatrix(partial, {3, 2}, {2, 2, 0.5, 0.5, 0.25, 0.75});
  // Index 6 equals the element count of the 3 x 2 matrix.
  EXPECT_EQ(partial.Normalize(6), VYN_OUT_OF_RANGE);
  VYN_intArray bad = Ints({3, 0});
  EXPECT_EQ(partial.Normalize(bad), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Items(bad), (std::vector<int>{3, 0}));

  // Gives 1 or 0 for whether the run holding the element sums to one: run 0 is {2, 2}, and index 3
  // lies in {0.5, 0.5}.
  EXPECT_EQ(partial.Normalized(0), 0);
  EXPECT_EQ(partial.Normalized(3), 1);
  c = Ints({2, 1});
  EXPECT_EQ(partial.Normalized(c), 1);
  EXPECT_EQ(Items(c), (std::vector<int>{2, 0}));
  EXPECT_EQ(partial.Normalized(-1), VYN_OUT_OF_RANGE);
}

TEST_F(DmatrixTest, ComplementCompletesTheRun) {
  VYN_Dmatrix m = Make({1, 2}, {0.3, 0.9});
  VYN_intArray c = Ints({0, 1});
  // The chosen element is set so its run sums to 1: 1 - 0.3 = 0.7; the coordinates are moved to
  // the run's start.
  EXPECT_EQ(m.Complement(c), VYN_NO_ERROR);
  EXPECT_NEAR(m.Subscript(1), 0.7, 1e-9);
  EXPECT_EQ(Items(c), (std::vector<int>{0, 0}));
  VYN_Dmatrix three = Make({2, 3}, {0, 0, 0, 0.1, 0.5, 0.2});
  // Index 4 is the middle of run {0.1, 0.5, 0.2}, so it becomes 1 - 0.1 - 0.2 = 0.7.
  EXPECT_EQ(three.Complement(4), VYN_NO_ERROR);
  ExpectMatrix(three, {2, 3}, {0, 0, 0, 0.1, 0.7, 0.2});
  EXPECT_EQ(three.Complement(6), VYN_OUT_OF_RANGE);
  c = Ints({0, 3});
  EXPECT_EQ(three.Complement(c), VYN_OUT_OF_RANGE);
}

TEST_F(DmatrixTest, ElementArithmetic) {
  VYN_Dmatrix m = Make({2, 2}, {1, 2, 3, 4});
  // (1 + 1) * 2 turns {1, 2, 3, 4} into {4, 6, 8, 10}.
  m.Add(1);
  m.Multiply(2);
  ExpectMatrix(m, {2, 2}, {4, 6, 8, 10});
  // The factors run along the last dimension: 4 * 0.5, 6 * 2, 8 * 0.5, 10 * 2.
  EXPECT_EQ(m.Multiply(Doubles({0.5, 2})), VYN_NO_ERROR);
  ExpectMatrix(m, {2, 2}, {2, 12, 4, 20});
  // One factor for a last dimension of size 2 is refused.
  EXPECT_EQ(m.Multiply(Doubles({0.5})), VYN_OUT_OF_RANGE);

  const VYN_Dmatrix a = Make({2, 2}, {1, 2, 3, 4});
  const VYN_Dmatrix b = Make({2, 2}, {10, 20, 30, 40});
  const VYN_Dmatrix other = Make({4}, {1, 2, 3, 4});
  // Sum and Subtract overwrite m with a + b and b - a.
  EXPECT_EQ(m.Sum(a, b), VYN_NO_ERROR);
  ExpectMatrix(m, {2, 2}, {11, 22, 33, 44});
  EXPECT_EQ(m.Subtract(b, a), VYN_NO_ERROR);
  ExpectMatrix(m, {2, 2}, {9, 18, 27, 36});
  EXPECT_EQ(m.Add(a), VYN_NO_ERROR);
  ExpectMatrix(m, {2, 2}, {10, 20, 30, 40});
  // A {4} operand does not match the 2 x 2 shape; each refused call leaves m as it was.
  EXPECT_EQ(m.Add(other), VYN_OUT_OF_RANGE);
  EXPECT_EQ(m.Sum(a, other), VYN_OUT_OF_RANGE);
  EXPECT_EQ(m.Subtract(other, a), VYN_OUT_OF_RANGE);
  ExpectMatrix(m, {2, 2}, {10, 20, 30, 40});
}

TEST_F(DmatrixTest, CheckElementsOfSubTables) {
  const VYN_Dmatrix m = Make({2, 2}, {5, 0, 7, 0});
  // -1 covers a whole dimension, so {-1, 1} checks elements 1 and 3, both 0, and the answer is 1.
  EXPECT_EQ(m.CheckElements(0, Ints({-1, 1})), 1);
  // Elements 0 and 2 hold 5 and 7, not 0.
  EXPECT_EQ(m.CheckElements(0, Ints({-1, 0})), 0);
  EXPECT_EQ(m.CheckElements(7, Ints({1, 0})), 1);
  // Coordinate 2 is past dimension 1, and a single entry is too few for two dimensions.
  EXPECT_EQ(m.CheckElements(0, Ints({-1, 2})), VYN_OUT_OF_RANGE);
  EXPECT_EQ(m.CheckElements(0, Ints({-1})), VYN_OUT_OF_RANGE);

  const VYN_Dmatrix cube = Make({2, 2, 2}, {1, 0, 1, 0, 1, 1, 1, 1});
  EXPECT_EQ(cube.CheckElements(1, 0, 1, 2, 0), 1);  // elements 4, 6
  EXPECT_EQ(cube.CheckElements(1, 0, 0, 2, 0), 1);  // elements 0, 2
  // Elements 1 and 3 hold 0, so checking for 1 answers 0.
  EXPECT_EQ(cube.CheckElements(1, 0, 0, 2, 1), 0);  // elements 1, 3
  // A 3 among the arguments, where the valid calls above use 0 or 1, is refused.
  EXPECT_EQ(cube.CheckElements(1, 3, 0, 2, 1), VYN_OUT_OF_RANGE);
}

}  // namespace
}  // namespace dmatrix_test
