/*
 * Keeps single screen rectangles and a growable table of them. A rectangle's copy and assignment
 * take its four fields only from a ready source. The array stores rectangles by value in a table
 * of size slots, of which the first numitems form the list. Insert, Delete and Grow hand the table
 * to the shared list logic through the Store adapter, which says how slots are cleared, copied,
 * allocated and freed. CheckReadiness works out the ready flag again after each change of the
 * table, and operations refuse to work while the flag is off.
 */
#include "foundation/rectanglearray.h"

#include "foundation/errorstrings.h"
#include "foundation/vynarray.h"

#include <memory>
#include <new>
#include <utility>

// Starts as the zero rectangle and is marked ready at once, so it can serve as a copy source
// straight away.
VYN_rectangle::VYN_rectangle() : center_X(0), center_Y(0), width(0), height(0) {
  SetFlag(VYN_OBJECT_READY);
}

VYN_rectangle::VYN_rectangle(const VYN_rectangle& src)
    : VYN_object(), center_X(0), center_Y(0), width(0), height(0) {
  if (src.IsReady()) {
    center_X = src.center_X;
    center_Y = src.center_Y;
    width = src.width;
    height = src.height;
  }
  SetFlag(VYN_OBJECT_READY);
}

int VYN_rectangle::operator=(const VYN_rectangle& src) {
  // Unlike the copy constructor, a source that is not ready leaves this rectangle untouched and is
  // reported rather than zeroed.
  if (!src.IsReady()) return VYN_OBJECT_NOT_READY;
  center_X = src.center_X;
  center_Y = src.center_Y;
  width = src.width;
  height = src.height;
  return VYN_NO_ERROR;
}

bool VYN_rectangle::IsInside(int x, int y) const {
  // 64-bit sums: coordinates come from files and may lie near the int limits.
  long long left = static_cast<long long>(center_X) - width / 2;
  long long top = static_cast<long long>(center_Y) - height / 2;
  // Both edges are inclusive: centre 10 and width 5 give left 10 - 2 = 8 and right 8 + 5 = 13, so
  // x from 8 to 13 passes.
  return left <= x && x <= left + width && top <= y && y <= top + height;
}

int VYN_rectangle::FillDefaultValues(const VYN_rectangle& tmpl) {
  if (!tmpl.IsReady()) return VYN_OBJECT_NOT_READY;
  // Only zero fields take the template's values; a negative width or height is kept as it is.
  if (width == 0) width = tmpl.width;
  if (height == 0) height = tmpl.height;
  return VYN_NO_ERROR;
}

// Slots are rectangles that are always ready: moving one copies its fields,
// a slot left behind holds zeros. Growth adds the growth step or more, into a
// new table of zero rectangles.
struct VYN_rectangleArray::Store : VYN_itemList<Store, VYN_rectangle> {
  explicit Store(VYN_rectangleArray& a) : VYN_itemList(a.items, a.size, a.numitems), array(a) {}

  static void Clear(VYN_rectangle& r) { Zero(r); }
  static void Assign(VYN_rectangle& to, const VYN_rectangle& from) { CopyFields(to, from); }

  int NextCapacity() const { return Stepped(size, array.delta); }
  VYN_rectangle* Acquire(int capacity) {
    // Each new slot is default-constructed, so it is ready and zero, matching what Clear leaves
    // behind.
    return new (std::nothrow) VYN_rectangle[static_cast<size_t>(capacity)];
  }
  void Release(VYN_rectangle* old, int /*count*/) { delete[] old; }
  int Grow() { return array.Grow(); }

  VYN_rectangleArray& array;
};

VYN_rectangleArray::VYN_rectangleArray() : VYN_array(kDefaultDelta), items(nullptr) {
  CheckReadiness(0);
}

VYN_rectangleArray::VYN_rectangleArray(int n, int step) : VYN_array(step), items(nullptr) {
  SetSize(n);
  CheckReadiness(0);
}

VYN_rectangleArray::VYN_rectangleArray(const VYN_rectangleArray& src)
    : VYN_array(kDefaultDelta), items(nullptr) {
  CheckReadiness(0);
  // A copy that cannot be made whole stays empty and is not ready.
  if (src.IsReady() && (*this = src) != VYN_NO_ERROR) ClearFlag(VYN_OBJECT_READY);
}

VYN_rectangleArray::~VYN_rectangleArray() { VYN_rectangleArray::CleanUp(0); }

void VYN_rectangleArray::Zero(VYN_rectangle& r) {
  r.center_X = 0;
  r.center_Y = 0;
  r.width = 0;
  r.height = 0;
}

void VYN_rectangleArray::CopyFields(VYN_rectangle& to, const VYN_rectangle& from) {
  if (from.IsReady()) {
    to.center_X = from.center_X;
    to.center_Y = from.center_Y;
    to.width = from.width;
    to.height = from.height;
  } else {
    Zero(to);
  }
}

bool VYN_rectangleArray::MakeTable(int n) {
  // Default construction makes every slot a ready zero rectangle; on failure items is left as it
  // was.
  VYN_rectangle* table = new (std::nothrow) VYN_rectangle[static_cast<size_t>(n)];
  if (table == nullptr) return false;
  items = table;
  return true;
}

void VYN_rectangleArray::CleanUp(int unused) {
  delete[] items;
  items = nullptr;
  VYN_array::CleanUp(unused);
}

void VYN_rectangleArray::CheckReadiness(int /*deep*/) {
  bool ready;
  // Readiness ties the table to the counts: no table only with size and numitems both 0, a table
  // only with size > 0 and 0 <= numitems <= size, and the growth step must be positive; e.g. no
  // table, size 0, numitems 0 and step 10 is ready.
  if (items == nullptr) {
    ready = size == 0 && numitems == 0;
  } else {
    ready = size > 0 && numitems >= 0 && numitems <= size;
  }
  SetFlagTo(VYN_OBJECT_READY, ready && delta > 0);
}

VYN_rectangle& VYN_rectangleArray::Subscript(int index) {
  // Indexes up to size, not just numitems, are valid, so slots past the list can be read and
  // written.
  if (items != nullptr && index >= 0 && index < size) return items[index];
  // Whatever a caller wrote into the spare before is forgotten.
  Zero(spare);
  return spare;
}

const VYN_rectangle& VYN_rectangleArray::Subscript(int index) const {
  if (items != nullptr && index >= 0 && index < size) return items[index];
  Zero(spare);
  return spare;
}

// Appends at position numitems, with the same checks as Insert.
int VYN_rectangleArray::Add(const VYN_rectangle& r) { return Insert(numitems, r); }

int VYN_rectangleArray::Insert(int index, const VYN_rectangle& r) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  // The list takes a copy first: r may be an item of this array.
  return Store(*this).Insert(index, r);
}

int VYN_rectangleArray::Delete(int index) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  return Store(*this).Delete(index);
}

int VYN_rectangleArray::SetSize(int n) {
  if (n < 0) return VYN_OUT_OF_RANGE;
  // An array that is not ready is cleaned up first, so the resize starts from a freed table.
  if (!IsReady()) CleanUp(0);
  numitems = 0;
  // numitems is cleared before this early return, so the same size keeps the slot contents but
  // empties the list.
  if (n == size) return VYN_NO_ERROR;
  CleanUp(0);
  if (n == 0) return VYN_NO_ERROR;
  // The old table is already freed here, so running out of memory leaves the array without a
  // table.
  if (!MakeTable(n)) return VYN_OUT_OF_MEMORY;
  size = n;
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_rectangleArray::RoomGuaranteed(int n) {
  if (n < 0) return VYN_OUT_OF_RANGE;
  // The list is emptied even when no reallocation is needed; the slots keep their rectangles.
  numitems = 0;
  if (size < n) return SetSize(n);
  return VYN_NO_ERROR;
}

void VYN_rectangleArray::Flush() {
  if (items != nullptr) {
    for (int i = 0; i < size; i++) Zero(items[i]);
  }
  numitems = 0;
}

int VYN_rectangleArray::Grow() {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  int res = Store(*this).GrowStorage();
  // Readiness is checked again only on success, since only a successful growth changes size.
  if (res == VYN_NO_ERROR) CheckReadiness(0);
  return res;
}

int VYN_rectangleArray::operator=(const VYN_rectangleArray& src) {
  if (!src.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&src == this) return VYN_NO_ERROR;
  // The new table is filled completely before the old one is freed, so running out of memory
  // leaves this array unchanged; a ready src with size > 0 always has a table to copy from.
  std::unique_ptr<VYN_rectangle[]> table;
  if (src.size > 0) {
    table.reset(new (std::nothrow) VYN_rectangle[static_cast<size_t>(src.size)]);
    if (!table) return VYN_OUT_OF_MEMORY;
    for (int i = 0; i < src.size; i++) CopyFields(table[i], src.items[i]);
  }
  delete[] items;
  items = table.release();
  size = src.size;
  numitems = src.numitems;
  delta = src.delta;
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

void VYN_rectangleArray::Swap(VYN_rectangleArray& other) noexcept {
  SwapCounts(other);
  std::swap(items, other.items);
}

int VYN_rectangleArray::FillFrom(const VYN_rectangleArray& src) {
  if (!src.IsReady()) return VYN_OBJECT_NOT_READY;
  // Only the overlapping slots are copied; numitems is not touched, and a slot in src that is not
  // ready becomes zeros.
  int n = size < src.size ? size : src.size;
  for (int i = 0; i < n; i++) CopyFields(items[i], src.items[i]);
  return VYN_NO_ERROR;
}
