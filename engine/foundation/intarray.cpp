#include "foundation/intarray.h"

#include "foundation/errorstrings.h"
#include "foundation/vynarray.h"

#include <cassert>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Copies count ints; count may be 0 with null pointers.
void CopyInts(int* to, const int* from, int count) {
  if (count > 0) std::memmove(to, from, static_cast<size_t>(count) * sizeof(int));
}

// A heap block has one int more than its capacity, in front of the slots.
// The int just before the first item always holds the number of slots the
// items start past the block's first slot (0 for a new block, whose front
// int is that 0), so the block is found from the items pointer alone and
// moves with it when arrays swap storage.
int* NewBlock(int capacity) {
  int* block = new (std::nothrow) int[static_cast<size_t>(capacity) + 1]();
  return block != nullptr ? block + 1 : nullptr;
}

void FreeBlock(int* items) { delete[] (items - 1 - items[-1]); }

}  // namespace

// Capacities double from 8; up to 8 ints live in the inline buffer, which
// already holds the items, larger capacities in a zeroed heap block.
struct VYN_intArray::Store : VYN_itemList<Store, int> {
  explicit Store(VYN_intArray& a) : VYN_itemList(a.items, a.size, a.numitems), array(a) {}

  int NextCapacity() const { return Doubled(size, kInline); }
  int* Acquire(int capacity) {
    if (capacity <= kInline) return array.buffer;
    return NewBlock(capacity);
  }
  void Release(int* old, int /*count*/) {
    if (old != array.buffer) FreeBlock(old);
  }

  int Grow() { return array.Grow(); }

  VYN_intArray& array;
};

VYN_intArray::VYN_intArray() : buffer(), items(buffer), size(0), numitems(0) {}

VYN_intArray::VYN_intArray(const VYN_intArray& other) : VYN_intArray() { *this = other; }

VYN_intArray::~VYN_intArray() {
  if (OnHeap()) FreeBlock(items);
}

int& VYN_intArray::OutOfRange() {
  assert(!"VYN_intArray: index outside the capacity");
  // Release builds: a spare element per thread, so a bad index reads 0 and a
  // write through it lands nowhere that matters.
  static thread_local int spare;
  spare = 0;
  return spare;
}

int VYN_intArray::SetSize(int n) {
  if (n < 0) return VYN_OUT_OF_RANGE;
  numitems = 0;
  if (n == size) return VYN_NO_ERROR;
  if (n < size && n <= kInline) {
    if (OnHeap()) FreeBlock(items);
    items = buffer;
    size = n;
    return VYN_NO_ERROR;
  }
  CleanUp();
  if (n <= kInline) {
    size = n;
    return VYN_NO_ERROR;
  }
  int* block = NewBlock(n);
  if (block == nullptr) return VYN_OUT_OF_MEMORY;
  items = block;
  size = n;
  return VYN_NO_ERROR;
}

int VYN_intArray::RoomGuaranteed(int n) {
  if (n < 0) return VYN_OUT_OF_RANGE;
  numitems = 0;
  if (size < n) return SetSize(n);
  return VYN_NO_ERROR;
}

void VYN_intArray::FillWith(int value) {
  for (int i = 0; i < size; i++) items[i] = value;
}

int VYN_intArray::FillFrom(const VYN_intArray& other) {
  CopyInts(items, other.items, size < other.size ? size : other.size);
  return VYN_NO_ERROR;
}

bool VYN_intArray::operator==(const VYN_intArray& other) const {
  if (size != other.size || numitems != other.numitems) return false;
  for (int i = 0; i < size; i++) {
    if (items[i] != other.items[i]) return false;
  }
  return true;
}

bool VYN_intArray::operator<(const VYN_intArray& other) const {
  if (size != other.size) return false;
  for (int i = 0; i < size; i++) {
    if (items[i] >= other.items[i]) return false;
  }
  return true;
}

int VYN_intArray::Grow() { return Store(*this).GrowStorage(); }

int VYN_intArray::Add(int value) { return Store(*this).Append(value); }

int VYN_intArray::Insert(int index, int value) { return Store(*this).Insert(index, value); }

int VYN_intArray::AddExclusive(int value) {
  if (IsInList(value)) return VYN_OUT_OF_RANGE;
  return Add(value);
}

int VYN_intArray::FindPosition(int value) const { return Store::Find(items, numitems, value); }

bool VYN_intArray::IsInList(int value) const { return FindPosition(value) >= 0; }

int VYN_intArray::Delete(int index) { return Store(*this).Delete(index); }

int VYN_intArray::DeleteByContent(int value) { return Store(*this).Remove(value); }

int VYN_intArray::FindDistinct(int value) const {
  for (int front = 0, back = numitems - 1; front <= back; ++front, --back) {
    if (items[front] == value) return front;
    if (items[back] == value) return back;
  }
  return VYN_OUT_OF_RANGE;
}

int VYN_intArray::DeleteShorterSide(int index) {
  if (index < 0 || index >= numitems) return VYN_OUT_OF_RANGE;
  // Inline storage is too short to be worth a moved front.
  if (!OnHeap() || index >= numitems - 1 - index) {
    Delete(index);
  } else {
    CopyInts(items + 1, items, index);
    const int offset = items[-1] + 1;
    ++items;
    --size;
    --numitems;
    items[-1] = offset;
  }
  if (numitems == 0 && OnHeap()) {
    // An emptied list gets its whole block back; the block's front int is 0.
    const int offset = items[-1];
    items -= offset;
    size += offset;
  }
  return VYN_NO_ERROR;
}

int VYN_intArray::DeleteDistinct(int value) {
  const int index = FindDistinct(value);
  return index < 0 ? index : DeleteShorterSide(index);
}

int VYN_intArray::DeleteDuplicates() {
  int kept = 0;
  for (int i = 0; i < numitems; i++) {
    bool seen = false;
    for (int j = 0; j < kept && !seen; j++) seen = items[j] == items[i];
    if (!seen) items[kept++] = items[i];
  }
  numitems = kept;
  return VYN_NO_ERROR;
}

int VYN_intArray::operator=(const VYN_intArray& other) {
  if (this == &other) return VYN_NO_ERROR;
  if (size == 0 || (size != other.size && other.size <= kInline)) {
    // Nothing to lose, or storage that needs no allocation.
    int res = SetSize(other.size);
    if (res != VYN_NO_ERROR) return res;
  } else if (size != other.size) {
    // Storage of the new size first, so a failure leaves the array as it was.
    VYN_intArray fresh;
    int res = fresh.SetSize(other.size);
    if (res != VYN_NO_ERROR) return res;
    Swap(fresh);
  }
  numitems = other.numitems;
  CopyInts(items, other.items, size);
  return VYN_NO_ERROR;
}

int VYN_intArray::ChangeOrder(const VYN_intArray& perm) {
  int n = perm.numitems;
  if (n != numitems && n != size) return VYN_OUT_OF_RANGE;
  if (n == 0) return VYN_NO_ERROR;
  VYN_intArray seen;
  VYN_intArray reordered;
  if (seen.SetSize(n) != VYN_NO_ERROR || reordered.SetSize(n) != VYN_NO_ERROR) {
    return VYN_OUT_OF_MEMORY;
  }
  seen.FillWith(0);
  for (int i = 0; i < n; i++) {
    int from = perm.items[i];
    // A source in range that no earlier position named: n such sources make
    // every position 0..n-1 occur, so perm is a permutation.
    if (from < 0 || from >= n || seen.items[from] != 0) return VYN_OUT_OF_RANGE;
    seen.items[from] = 1;
    reordered.items[i] = items[from];
  }
  CopyInts(items, reordered.items, n);
  return VYN_NO_ERROR;
}

void VYN_intArray::CleanUp() {
  if (OnHeap()) FreeBlock(items);
  items = buffer;
  size = 0;
  numitems = 0;
}

void VYN_intArray::SwapScalars(VYN_intArray& other) {
  int t = size;
  size = other.size;
  other.size = t;
  t = numitems;
  numitems = other.numitems;
  other.numitems = t;
}

void VYN_intArray::SwapWithDynamic(VYN_intArray& other) {
  if (OnHeap() || !other.OnHeap()) {
    Swap(other);
    return;
  }
  CopyInts(other.buffer, buffer, size);
  items = other.items;
  other.items = other.buffer;
  SwapScalars(other);
}

void VYN_intArray::Swap(VYN_intArray& other) {
  if (this == &other) return;
  bool mine = OnHeap();
  bool theirs = other.OnHeap();
  if (mine && theirs) {
    int* t = items;
    items = other.items;
    other.items = t;
    SwapScalars(other);
  } else if (!mine && !theirs) {
    for (int i = 0; i < kInline; i++) {
      int t = buffer[i];
      buffer[i] = other.buffer[i];
      other.buffer[i] = t;
    }
    SwapScalars(other);
  } else if (!mine) {
    SwapWithDynamic(other);
  } else {
    other.SwapWithDynamic(*this);
  }
}

bool IsPermutation(const VYN_intArray& order, int n) {
  if (order.NumItems() != n) return false;
  std::vector<bool> seen(static_cast<std::size_t>(n), false);
  for (int i = 0; i < n; ++i) {
    int k = order.Subscript(i);
    if (k < 0 || k >= n || seen[static_cast<std::size_t>(k)]) return false;
    seen[static_cast<std::size_t>(k)] = true;
  }
  return true;
}

int ItemsOf(const VYN_intArray& in, VYN_intArray& out) {
  int n = in.Length();
  int res = out.SetSize(n);
  if (res != VYN_NO_ERROR) return res;
  for (int i = 0; i < n; ++i) out.Add(in.Subscript(i));
  return VYN_NO_ERROR;
}
