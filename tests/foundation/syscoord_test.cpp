#include "foundation/syscoord.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "vyntest.h"

#include <string>
#include <vector>

namespace syscoord_test {
namespace {

class SysCoordinatesTest : public vyntest::VynTest {};

// A matrix whose element i holds the value i.
VYN_Dmatrix Indexed(const std::vector<int>& sizes) {
  VYN_Dmatrix m;
  EXPECT_EQ(m.Setup(sizes.data(), static_cast<int>(sizes.size())), VYN_NO_ERROR);
  for (int i = 0; i < m.GetSize(); i++) m.Subscript(i) = i;
  return m;
}

std::vector<int> CoordinatesOf(const VYN_sysCoordinates& it) {
  std::vector<int> c;
  for (int i = 0; i < it.Coordinates().NumItems(); i++) c.push_back(it.Coordinates().Subscript(i));
  return c;
}

// Visits the current element, then steps with Next (or Previous) until the
// walk ends; the indexes visited, each checked against the element's value
// and the coordinates.
std::vector<int> Walk(VYN_sysCoordinates& it, bool forward) {
  std::vector<int> seen;
  do {
    seen.push_back(it.GetIndex());
    EXPECT_EQ(it.CheckedValue(), it.GetIndex());
    EXPECT_EQ(it.Matrix()->CoordinatesToIndex(it.Coordinates()), it.GetIndex());
  } while ((forward ? it.Next() : it.Previous()) == VYN_NO_ERROR);
  return seen;
}

TEST_F(SysCoordinatesTest, WalksEveryElementInOrder) {
  VYN_Dmatrix m = Indexed({2, 3});
  VYN_sysCoordinates it(m);
  EXPECT_EQ(it.Coordinates().NumItems(), 2);  // the list view shows all coordinates
  EXPECT_EQ(Walk(it, true), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(it.Next(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(it.GetIndex(), 5);
  EXPECT_EQ(CoordinatesOf(it), (std::vector<int>{1, 2}));
  EXPECT_EQ(Walk(it, false), (std::vector<int>{5, 4, 3, 2, 1, 0}));

  it.Coordinates().Subscript(0) = 1;
  it.Coordinates().Subscript(1) = 0;
  EXPECT_EQ(it.GoToCurrentPosition(), VYN_NO_ERROR);
  EXPECT_EQ(it.Previous(), VYN_NO_ERROR);
  EXPECT_EQ(CoordinatesOf(it), (std::vector<int>{0, 2}));
  EXPECT_EQ(it.GetIndex(), 2);
}

// Every set of locks over a 2 x 3 x 2 table, locked coordinates at their
// largest value: the walk visits exactly the elements with those coordinates,
// in index order, and the same in reverse from the last of them.
TEST_F(SysCoordinatesTest, LockedCoordinatesStayFixed) {
  const std::vector<int> sizes = {2, 3, 2};
  VYN_Dmatrix m = Indexed(sizes);
  for (int mask = 0; mask < 8; mask++) {
    SCOPED_TRACE("lock mask " + std::to_string(mask));
    VYN_sysCoordinates it(m);
    std::vector<int> expected;
    for (int i = 0; i < m.GetSize(); i++) {
      const int c[] = {i / 6, (i / 2) % 3, i % 2};
      bool match = true;
      for (int d = 0; d < 3; d++) {
        if ((mask >> d & 1) != 0 && c[d] != sizes[d] - 1) match = false;
      }
      if (match) expected.push_back(i);
    }
    for (int d = 0; d < 3; d++) {
      bool locked = (mask >> d & 1) != 0;
      if (locked) it.LockCoordinate(d);
      EXPECT_EQ(it.IsLocked(d), locked);
      it.Coordinates().Subscript(d) = locked ? sizes[d] - 1 : 0;
    }
    ASSERT_EQ(it.GoToCurrentPosition(), VYN_NO_ERROR);
    EXPECT_EQ(Walk(it, true), expected);
    EXPECT_EQ(it.GetIndex(), expected.back());
    std::vector<int> reversed(expected.rbegin(), expected.rend());
    EXPECT_EQ(Walk(it, false), reversed);
  }
}

TEST_F(SysCoordinatesTest, LockedColumnAndFullLock) {
  VYN_Dmatrix m = Indexed({2, 3});
  VYN_sysCoordinates it(m);
  it.LockCoordinate(1);
  it.Coordinates().Subscript(1) = 2;
  ASSERT_EQ(it.GoToCurrentPosition(), VYN_NO_ERROR);
  EXPECT_EQ(Walk(it, true), (std::vector<int>{2, 5}));

  it.LockCoordinate(0);
  EXPECT_EQ(it.Next(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(it.Previous(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(it.GetIndex(), 5);

  // GoFirst and GoLast ignore locks; UnlockAll frees the walk again.
  it.GoFirst();
  EXPECT_EQ(CoordinatesOf(it), (std::vector<int>{0, 0}));
  EXPECT_EQ(it.GetIndex(), 0);
  it.GoLast();
  EXPECT_EQ(CoordinatesOf(it), (std::vector<int>{1, 2}));
  EXPECT_EQ(it.GetIndex(), 5);
  it.UnlockCoordinate(0);
  EXPECT_FALSE(it.IsLocked(0));
  it.UnlockAll();
  EXPECT_FALSE(it.IsLocked(1));
  it.GoFirst();
  EXPECT_EQ(Walk(it, true).size(), 6u);
  it.LockCoordinate(7);  // ignored
  EXPECT_FALSE(it.IsLocked(7));
}

TEST_F(SysCoordinatesTest, GoToAndBadPositions) {
  VYN_Dmatrix m = Indexed({2, 3});
  VYN_sysCoordinates it(m);
  EXPECT_EQ(it.GoTo(4), VYN_NO_ERROR);
  EXPECT_EQ(CoordinatesOf(it), (std::vector<int>{1, 1}));
  EXPECT_EQ(it.CheckedValue(), 4);
  EXPECT_EQ(it.UncheckedValue(), 4);
  it.CheckedValue() = 40;
  EXPECT_EQ(m.Subscript(4), 40);

  for (int bad : {6, -1}) {
    it.GoTo(4);
    EXPECT_EQ(it.GoTo(bad), VYN_OUT_OF_RANGE);
    EXPECT_EQ(it.GetIndex(), 0);
    EXPECT_EQ(CoordinatesOf(it), (std::vector<int>{0, 0}));
  }
  // Coordinates written by a caller beyond their sizes are caught.
  it.GoTo(4);
  it.Coordinates().Subscript(1) = 3;
  EXPECT_EQ(it.Next(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(it.GoToCurrentPosition(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(it.GetIndex(), 0);
  EXPECT_EQ(CoordinatesOf(it), (std::vector<int>{0, 0}));
}

// The matrix shrinks under a linked iterator: the checked value never reads
// outside it and the walk refuses to step.
TEST_F(SysCoordinatesTest, CheckedValueChecksItsIndex) {
  VYN_Dmatrix m = Indexed({2, 3});
  VYN_sysCoordinates it(m);
  it.GoLast();
  ASSERT_EQ(m.RemoveDimension(0), VYN_NO_ERROR);
  EXPECT_EQ(it.CheckedValue(), 0.0);
  it.CheckedValue() = 99;
  EXPECT_EQ(m.Subscript(0), 0);
  EXPECT_EQ(m.Subscript(2), 2);
  EXPECT_EQ(it.Next(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(it.Previous(), VYN_OUT_OF_RANGE);
  // Linking again fits the iterator to the new shape.
  EXPECT_EQ(it.LinkTo(m), VYN_NO_ERROR);
  EXPECT_EQ(Walk(it, true), (std::vector<int>{0, 1, 2}));

  VYN_sysCoordinates unlinked;
  EXPECT_EQ(unlinked.Matrix(), nullptr);
  EXPECT_EQ(unlinked.Next(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(unlinked.GoTo(0), VYN_OUT_OF_RANGE);
  EXPECT_EQ(unlinked.CheckedValue(), 0.0);
}

}  // namespace
}  // namespace syscoord_test
