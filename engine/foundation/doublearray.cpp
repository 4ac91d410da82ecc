#include "foundation/doublearray.h"

#include "foundation/errorstrings.h"
#include "foundation/vynarray.h"

#include <cassert>
#include <climits>
#include <cstring>
#include <new>

namespace {

// Process-wide cache of released heap blocks. Slots fill from 0 upwards
// (count is the next one to fill); first is the lowest slot that may still
// hold a block. slots is null while caching is off. Constant-initialised, so
// it is usable before any dynamic initialisation runs.
struct CacheSlot {
  int size;  // capacity of the array that released the block
  double* block;  // null once taken
};

struct BlockCache {
  int capacity;
  int count;
  int first;
  CacheSlot* slots;
};

BlockCache cache = {0, 0, 0, nullptr};

// Sizes from this one up are never taken as a larger-than-needed block.
constexpr int kBestFitLimit = 268435455;

void CopyDoubles(double* to, const double* from, int count) {
  if (count > 0) std::memmove(to, from, static_cast<size_t>(count) * sizeof(double));
}

// A block of at least n doubles: a parked one of exactly n, else the smallest
// larger one (earliest on ties), else a new zeroed block. Null when none can
// be allocated.
double* TakeBlock(int n) {
  if (cache.slots != nullptr && cache.first < cache.count) {
    int best = -1;
    int bestSize = kBestFitLimit;
    for (int i = cache.first; i < cache.count; i++) {
      const CacheSlot& slot = cache.slots[i];
      if (slot.block == nullptr) continue;
      if (slot.size == n) {
        best = i;
        break;
      }
      if (slot.size > n && slot.size < bestSize) {
        best = i;
        bestSize = slot.size;
      }
    }
    if (best >= 0) {
      double* block = cache.slots[best].block;
      cache.slots[best].block = nullptr;
      if (best == cache.first) cache.first++;
      return block;
    }
  }
  return new (std::nothrow) double[static_cast<size_t>(n)]();
}

// Parks a released heap block of an array of capacity size, or frees it when
// caching is off or the table is full.
void GiveBlock(double* block, int size) {
  if (cache.slots != nullptr && cache.count < cache.capacity) {
    cache.slots[cache.count].size = size;
    cache.slots[cache.count].block = block;
    cache.count++;
    return;
  }
  delete[] block;
}

}  // namespace

// Capacities double from 4; up to 4 doubles live in the inline buffer, larger
// capacities in a block taken from the cache or allocated, and replaced
// blocks go back through the cache.
struct VYN_doubleArray::Store : VYN_itemList<Store, double> {
  explicit Store(VYN_doubleArray& a) : VYN_itemList(a.items, a.size, a.numitems), array(a) {}

  int NextCapacity() const { return Doubled(size, kInline); }
  double* Acquire(int capacity) {
    if (capacity <= kInline) return array.buffer;
    return TakeBlock(capacity);
  }
  // The replaced block had the array's spare room too; the new one has none.
  void Release(double* old, int count) {
    if (count > kInline) GiveBlock(old, count + array.spare);
    array.spare = 0;
  }

  int Grow() { return array.Grow(); }

  VYN_doubleArray& array;
};

VYN_doubleArray::VYN_doubleArray() : buffer(), items(nullptr), size(0), numitems(0), spare(0) {}

VYN_doubleArray::VYN_doubleArray(const VYN_doubleArray& other) : VYN_doubleArray() {
  if (SetSize(other.size) != VYN_NO_ERROR) return;
  numitems = other.numitems;
  CopyDoubles(items, other.items, size);
}

VYN_doubleArray::~VYN_doubleArray() { ReleaseBlock(); }

double& VYN_doubleArray::OutOfRange() {
  assert(!"VYN_doubleArray: index outside the capacity");
  // Release builds: a spare element per thread, so a bad index reads 0 and a
  // write through it lands nowhere that matters.
  static thread_local double spare;
  spare = 0.0;
  return spare;
}

bool VYN_doubleArray::Acquire(int n, double*& storage) {
  if (n == 0) {
    storage = nullptr;
  } else if (n <= kInline) {
    storage = buffer;
  } else {
    storage = TakeBlock(n);
    if (storage == nullptr) return false;
  }
  return true;
}

void VYN_doubleArray::ReleaseBlock() {
  if (OnHeap()) GiveBlock(items, size + spare);
}

int VYN_doubleArray::SetSize(int n) {
  if (n < 0) return VYN_OUT_OF_RANGE;
  numitems = 0;
  if (n == size) return VYN_NO_ERROR;
  CleanUp();
  double* storage = nullptr;
  if (!Acquire(n, storage)) return VYN_OUT_OF_MEMORY;
  items = storage;
  size = n;
  return VYN_NO_ERROR;
}

int VYN_doubleArray::RoomGuaranteed(int n) {
  if (n < 0) return VYN_OUT_OF_RANGE;
  numitems = 0;
  if (size < n) return SetSize(n);
  return VYN_NO_ERROR;
}

void VYN_doubleArray::FillWith(double value) {
  for (int i = 0; i < size; i++) items[i] = value;
}

int VYN_doubleArray::FillFrom(const VYN_doubleArray& other) {
  CopyDoubles(items, other.items, size < other.size ? size : other.size);
  return VYN_NO_ERROR;
}

int VYN_doubleArray::Grow() { return Store(*this).GrowStorage(); }

int VYN_doubleArray::Extend(int n) {
  if (n < size) return VYN_OUT_OF_RANGE;
  if (n == size) return VYN_NO_ERROR;
  if (n <= kInline) {
    // Still inline: the buffer has the room.
    for (int i = size; i < n; i++) buffer[i] = 0.0;
    items = buffer;
    size = n;
    return VYN_NO_ERROR;
  }
  if (OnHeap() && n - size <= spare) {
    for (int i = size; i < n; i++) items[i] = 0.0;
    spare -= n - size;
    size = n;
    return VYN_NO_ERROR;
  }
  // Twice the present size, so the copies that growth makes add up to a
  // constant times the final size.
  int room = size > INT_MAX / 2 ? INT_MAX : 2 * size;
  if (room < n) room = n;
  double* block = TakeBlock(room);
  if (block == nullptr && room > n) {
    room = n;
    block = TakeBlock(room);
  }
  if (block == nullptr) return VYN_OUT_OF_MEMORY;
  CopyDoubles(block, items, size);
  for (int i = size; i < n; i++) block[i] = 0.0;
  ReleaseBlock();
  items = block;
  spare = room - n;
  size = n;
  return VYN_NO_ERROR;
}

int VYN_doubleArray::Add(double value) { return Store(*this).Append(value); }

int VYN_doubleArray::Insert(int index, double value) { return Store(*this).Insert(index, value); }

int VYN_doubleArray::FindPosition(double value) const { return Store::Find(items, numitems, value); }

bool VYN_doubleArray::IsInList(double value) const { return FindPosition(value) >= 0; }

int VYN_doubleArray::Delete(int index) { return Store(*this).Delete(index); }

int VYN_doubleArray::DeleteByContent(double value) { return Store(*this).Remove(value); }

int VYN_doubleArray::SetElements(const VYN_doubleArray& numbers) {
  if (numbers.Length() != size) return VYN_OUT_OF_RANGE;
  for (int i = 0; i < size; ++i) items[i] = numbers.items[i];
  return VYN_NO_ERROR;
}

int VYN_doubleArray::operator=(const VYN_doubleArray& other) {
  if (this == &other) return VYN_NO_ERROR;
  if (size == 0 || (size != other.size && other.size <= kInline)) {
    // Nothing to lose, or storage that needs no allocation.
    int res = SetSize(other.size);
    if (res != VYN_NO_ERROR) return res;
  } else if (size != other.size) {
    // Storage of the new size first, so a failure leaves the array as it was.
    VYN_doubleArray fresh;
    int res = fresh.SetSize(other.size);
    if (res != VYN_NO_ERROR) return res;
    Swap(fresh);
  }
  numitems = other.numitems;
  CopyDoubles(items, other.items, size);
  return VYN_NO_ERROR;
}

int VYN_doubleArray::ChangeOrder(const VYN_intArray& perm) {
  int n = perm.NumItems();
  if (n != numitems && n != size) return VYN_OUT_OF_RANGE;
  if (n == 0) return VYN_NO_ERROR;
  VYN_intArray seen;
  VYN_doubleArray reordered;
  if (seen.SetSize(n) != VYN_NO_ERROR || reordered.SetSize(n) != VYN_NO_ERROR) {
    return VYN_OUT_OF_MEMORY;
  }
  seen.FillWith(0);
  for (int i = 0; i < n; i++) {
    int from = perm.Subscript(i);
    // A source in range that no earlier position named: n such sources make
    // every position 0..n-1 occur, so perm is a permutation.
    if (from < 0 || from >= n || seen.Subscript(from) != 0) return VYN_OUT_OF_RANGE;
    seen.Subscript(from) = 1;
    reordered.items[i] = items[from];
  }
  CopyDoubles(items, reordered.items, n);
  return VYN_NO_ERROR;
}

void VYN_doubleArray::CleanUp() {
  ReleaseBlock();
  items = nullptr;
  size = 0;
  numitems = 0;
  spare = 0;
}

void VYN_doubleArray::SwapScalars(VYN_doubleArray& other) {
  int t = size;
  size = other.size;
  other.size = t;
  t = numitems;
  numitems = other.numitems;
  other.numitems = t;
  t = spare;
  spare = other.spare;
  other.spare = t;
}

void VYN_doubleArray::SwapWithDynamic(VYN_doubleArray& other) {
  if (OnHeap() || !other.OnHeap()) {
    Swap(other);
    return;
  }
  CopyDoubles(other.buffer, buffer, size);
  items = other.items;
  other.items = size == 0 ? nullptr : other.buffer;
  SwapScalars(other);
}

void VYN_doubleArray::Swap(VYN_doubleArray& other) {
  if (this == &other) return;
  bool mine = OnHeap();
  bool theirs = other.OnHeap();
  if (mine && theirs) {
    double* t = items;
    items = other.items;
    other.items = t;
    SwapScalars(other);
  } else if (!mine && !theirs) {
    for (int i = 0; i < kInline; i++) {
      double t = buffer[i];
      buffer[i] = other.buffer[i];
      other.buffer[i] = t;
    }
    SwapScalars(other);
    items = size == 0 ? nullptr : buffer;
    other.items = other.size == 0 ? nullptr : other.buffer;
  } else if (!mine) {
    SwapWithDynamic(other);
  } else {
    other.SwapWithDynamic(*this);
  }
}

void VYN_doubleArray::StartBlockCaching(int n) {
  if (n < 1) return;
  if (cache.slots != nullptr) StopBlockCaching();
  CacheSlot* slots = new (std::nothrow) CacheSlot[static_cast<size_t>(n)]();
  if (slots == nullptr) return;  // caching stays off: arrays simply allocate
  cache.slots = slots;
  cache.capacity = n;
  cache.count = 0;
  cache.first = 0;
}

void VYN_doubleArray::StopBlockCaching() {
  if (cache.slots == nullptr) return;
  for (int i = cache.count - 1; i >= 0; i--) delete[] cache.slots[i].block;
  delete[] cache.slots;
  cache.slots = nullptr;
  cache.capacity = 0;
  cache.count = 0;
  cache.first = 0;
}
