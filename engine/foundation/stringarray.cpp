/*
 * Keeps an array of owned C strings in a table of size slots whose first numitems form the list.
 * Every string that enters a slot is copied by CopyOf, which hands out one shared empty text for
 * "" instead of allocating. Every string leaves through Release, which frees everything except
 * that shared text. Insert, Delete, DeleteByContent, FindPosition and Grow go through the Store
 * adapter, which tells the shared list logic how to drop, clear and match slots and how to get a
 * bigger table. Assignment and FillFrom build all their copies first, so a failed allocation
 * leaves the array as it was.
 */
#include "foundation/stringarray.h"

#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "foundation/vynarray.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

// Every empty item points at this one text instead of an allocation of its
// own (fresh per-outcome lists hold nothing else). It is never written to and
// never freed: Release passes it by.
char emptyText[1] = {'\0'};

// A table of n empty slots, or null when none can be had.
char** NewTable(int n) {
  char** table = new (std::nothrow) char*[static_cast<size_t>(n)];
  if (table == nullptr) return nullptr;
  // Nulling each slot lets FreeStrings and Release pass over slots that never got a string.
  for (int i = 0; i < n; i++) table[i] = nullptr;
  return table;
}

}  // namespace

// Slots own their strings: a dropped item is released, a slot whose string
// moved on is emptied, and items match by content (a null slot never
// matches). Growth adds the growth step or more, into a new table.
struct VYN_stringArray::Store : VYN_itemList<Store, char*> {
  explicit Store(VYN_stringArray& a) : VYN_itemList(a.items, a.size, a.numitems), array(a) {}

  static void Drop(char*& s) { VYN_stringArray::Release(s); }
  static void Clear(char*& s) { s = nullptr; }
  static bool Matches(const char* item, const char* key) {
    return item != nullptr && std::strcmp(item, key) == 0;
  }

  int NextCapacity() const { return Stepped(size, array.delta); }
  char** Acquire(int capacity) { return NewTable(capacity); }
  void Release(char** old, int /*count*/) { delete[] old; }
  int Grow() { return array.Grow(); }

  VYN_stringArray& array;
};

VYN_stringArray::VYN_stringArray() : VYN_array(kDefaultDelta), items(nullptr) { CheckReadiness(0); }

VYN_stringArray::VYN_stringArray(int n, int step) : VYN_array(step), items(nullptr) {
  SetSize(n);
  CheckReadiness(0);
}

VYN_stringArray::VYN_stringArray(const VYN_stringArray& src)
    : VYN_array(kDefaultDelta), items(nullptr) {
  CheckReadiness(0);
  // A copy that cannot be made whole stays empty and is not ready.
  if (src.IsReady() && (*this = src) != VYN_NO_ERROR) ClearFlag(VYN_OBJECT_READY);
}

VYN_stringArray::~VYN_stringArray() { VYN_stringArray::CleanUp(0); }

// Walks all size slots, not only the list, because SetString and ChangeString can put strings past
// numitems.
void VYN_stringArray::FreeStrings() {
  if (items == nullptr) return;
  for (int i = 0; i < size; i++) {
    Release(items[i]);
    items[i] = nullptr;
  }
}

void VYN_stringArray::CleanUp(int unused) {
  FreeStrings();
  delete[] items;
  items = nullptr;
  VYN_array::CleanUp(unused);
}

void VYN_stringArray::CheckReadiness(int /*deep*/) {
  bool ready;
  if (items == nullptr) {
    ready = size == 0 && numitems == 0;
  } else {
    ready = size > 0 && numitems >= 0 && numitems <= size;
  }
  SetFlagTo(VYN_OBJECT_READY, ready && delta > 0);
}

char* VYN_stringArray::CopyOf(const char* s, bool* failed) {
  *failed = false;
  if (s == nullptr) return nullptr;
  // An empty source gets the shared text without allocating, so copying "" cannot fail.
  if (s[0] == '\0') return emptyText;
  size_t len = std::strlen(s);
  char* copy = new (std::nothrow) char[len + 1];
  if (copy == nullptr) {
    *failed = true;
    return nullptr;
  }
  std::memcpy(copy, s, len + 1);
  return copy;
}

void VYN_stringArray::Release(char* s) {
  // delete[] on null does nothing, so only the shared empty text has to be skipped.
  if (s != emptyText) delete[] s;
}

bool VYN_stringArray::MakeTable(int n) {
  char** table = NewTable(n);
  if (table == nullptr) return false;
  items = table;
  return true;
}

const char* VYN_stringArray::Subscript(int index) const {
  // Returns null both for an empty slot and for a bad index, so callers cannot tell them apart.
  if (items == nullptr || index < 0 || index >= size) return nullptr;
  return items[index];
}

int VYN_stringArray::SetString(int index, const char* s) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (index < 0 || index >= size) return VYN_OUT_OF_RANGE;
  return ChangeString(index, s);
}

int VYN_stringArray::Add(const char* s) { return Insert(numitems, s); }

int VYN_stringArray::Insert(int index, const char* s) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  // The index is checked before copying, so a bad position allocates nothing.
  if (!Store::CanInsertAt(index, numitems)) return VYN_OUT_OF_RANGE;
  bool failed;
  char* copy = CopyOf(s, &failed);
  if (failed) return VYN_OUT_OF_MEMORY;
  // A failed growth releases the copy.
  return Store(*this).Insert(index, copy);
}

int VYN_stringArray::Delete(int index) {
  if (!IsReady()) return VYN_OUT_OF_RANGE;
  return Store(*this).Delete(index);
}

int VYN_stringArray::DeleteByContent(const char* s) {
  if (!IsReady() || s == nullptr) return VYN_OUT_OF_RANGE;
  return Store(*this).Remove(s);
}

bool VYN_stringArray::IsInList(const char* s) const { return FindPosition(s) >= 0; }

int VYN_stringArray::FindPosition(const char* s) const {
  if (!IsReady() || s == nullptr) return VYN_OUT_OF_RANGE;
  // Only the first numitems slots are searched; strings placed beyond the list by SetString are
  // never found.
  return Store::Find(items, numitems, s);
}

int VYN_stringArray::SetSize(int n) {
  if (n < 0) return VYN_OUT_OF_RANGE;
  if (!IsReady()) CleanUp(0);
  numitems = 0;
  // numitems is reset before this return, so the same size keeps the strings in their slots while
  // the list reads as empty.
  if (n == size) return VYN_NO_ERROR;
  CleanUp(0);
  if (n == 0) return VYN_NO_ERROR;
  // The old strings and table are freed before this allocation, so a failure leaves the array with
  // neither.
  if (!MakeTable(n)) return VYN_OUT_OF_MEMORY;
  size = n;
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_stringArray::RoomGuaranteed(int n) {
  if (n < 0) return VYN_OUT_OF_RANGE;
  // Strings in the kept slots are not freed here; they stay past the now empty list.
  numitems = 0;
  if (size < n) return SetSize(n);
  return VYN_NO_ERROR;
}

void VYN_stringArray::Flush() {
  FreeStrings();
  numitems = 0;
}

int VYN_stringArray::operator=(const VYN_stringArray& src) {
  if (!src.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&src == this) return VYN_NO_ERROR;
  // Build the whole copy first so a failure leaves this array as it was.
  std::unique_ptr<char*[]> table;
  if (src.size > 0) {
    table.reset(NewTable(src.size));
    if (!table) return VYN_OUT_OF_MEMORY;
    for (int i = 0; i < src.size; i++) {
      bool failed;
      table[i] = CopyOf(src.items[i], &failed);
      if (failed) {
        // Slots from i on still hold the nulls NewTable put there, so releasing 0 to i-1 frees
        // every copy made, and the unique_ptr frees the table itself.
        for (int j = 0; j < i; j++) Release(table[j]);
        return VYN_OUT_OF_MEMORY;
      }
    }
  }
  // Strings are freed before their table, since the table is the only record of them.
  FreeStrings();
  delete[] items;
  items = table.release();
  size = src.size;
  numitems = src.numitems;
  delta = src.delta;
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

void VYN_stringArray::Swap(VYN_stringArray& other) noexcept {
  SwapCounts(other);
  std::swap(items, other.items);
}

int VYN_stringArray::FillFrom(const VYN_stringArray& src) {
  if (!src.IsReady()) return VYN_OBJECT_NOT_READY;
  int n = size < src.size ? size : src.size;
  if (n <= 0 || items == nullptr) return VYN_NO_ERROR;
  // All copies are made before any slot changes, so a failed allocation leaves every slot as it
  // was.
  std::vector<char*> copies(static_cast<size_t>(n), nullptr);
  for (int i = 0; i < n; i++) {
    bool failed;
    copies[i] = CopyOf(src.items[i], &failed);
    if (failed) {
      for (int j = 0; j < i; j++) Release(copies[j]);
      return VYN_OUT_OF_MEMORY;
    }
  }
  for (int i = 0; i < n; i++) {
    Release(items[i]);
    items[i] = copies[i];
  }
  return VYN_NO_ERROR;
}

int VYN_stringArray::ChangeOrder(const VYN_intArray& perm) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  int n = perm.NumItems();
  // A permutation the length of the list reorders just the list; one the length of the table
  // reorders every slot, including those past numitems.
  if (n != numitems && n != size) return VYN_OUT_OF_RANGE;
  if (n == 0) return VYN_NO_ERROR;
  std::vector<bool> seen(static_cast<size_t>(n), false);
  for (int i = 0; i < n; i++) {
    int p = perm[i];
    // Each value must lie in [0, n) and appear once: {2, 0, 1} passes, while {1, 1, 0} fails at
    // the second 1 before any slot moves.
    if (p < 0 || p >= n || seen[p]) return VYN_OUT_OF_RANGE;
    seen[p] = true;
  }
  // The strings change slots; moving the pointers is the same as copying them.
  std::vector<char*> moved(static_cast<size_t>(n));
  // With perm {2, 0, 1} the new order is old items 2, 0, 1; each owned string ends up in exactly
  // one slot, so nothing is freed or duplicated.
  for (int i = 0; i < n; i++) moved[i] = items[perm[i]];
  for (int i = 0; i < n; i++) items[i] = moved[i];
  return VYN_NO_ERROR;
}

int VYN_stringArray::Grow() {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  int res = Store(*this).GrowStorage();
  if (res == VYN_NO_ERROR) CheckReadiness(0);
  return res;
}

int VYN_stringArray::ChangeString(int index, const char* s) {
  if (items == nullptr || index < 0 || index >= size) return VYN_OUT_OF_RANGE;
  bool failed;
  // The copy is made before the old string is released, so s may be the slot's own string.
  char* copy = CopyOf(s, &failed);
  if (failed) return VYN_OUT_OF_MEMORY;
  Release(items[index]);
  items[index] = copy;
  return VYN_NO_ERROR;
}

int VYN_stringArray::DeleteString(int index) {
  if (items == nullptr || index < 0 || index >= size) return VYN_OUT_OF_RANGE;
  // Only the slot is emptied; numitems stays, so a list item can become null.
  Release(items[index]);
  items[index] = nullptr;
  return VYN_NO_ERROR;
}
