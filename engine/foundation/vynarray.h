#ifndef VYN_FOUNDATION_VYNARRAY_H
#define VYN_FOUNDATION_VYNARRAY_H

#include "foundation/errorstrings.h"
#include "foundation/vynobject.h"

#include <climits>
#include <cstring>
#include <type_traits>

// Common base of the arrays of owned objects (strings, identifiers,
// rectangles): a capacity, an item count and a growth step. Unlike the int and
// double arrays these take part in the readiness protocol.
class VYN_array : public VYN_object {
 public:
  // A delta of 0 or below means the default growth step of 10.
  explicit VYN_array(int step = 10);
  ~VYN_array() override;

  // Capacity and item count 0, growth step back to 10, then CheckReadiness(0).
  void CleanUp(int unused = 0) override;

  int GetSize() const { return size; }
  int NumItems() const { return numitems; }
  int GetDelta() const { return delta; }

 protected:
  static constexpr int kDefaultDelta = 10;

  // Exchanges capacity, item count, growth step and flags; the derived
  // array's Swap exchanges its storage with them.
  void SwapCounts(VYN_array& other) noexcept;

  int size;      // number of slots (capacity)
  int numitems;  // number of list items, the first numitems slots
  int delta;     // least growth in slots (growth doubles the capacity)
};

// The list logic that every typed array (int, double, string, identifier,
// rectangle) runs on its storage: the first numitems of size slots are the
// items. Growth, insertion and deletion with shifting, search by equality and
// their refusals live here once; a refused call changes nothing: an index
// outside the list answers VYN_OUT_OF_RANGE before anything happens, and a
// growth that gets no storage answers VYN_OUT_OF_MEMORY with the old storage
// and items untouched.
//
// Store is the array's adapter (CRTP), bound to its items pointer, size and
// item count. It supplies where storage comes from:
//   int NextCapacity() const            the capacity after one growth; a value
//                                       not above size means it cannot grow
//   Item* Acquire(int capacity)         storage for capacity slots: the
//                                       present one when it already has room
//                                       (an inline buffer), else a new block;
//                                       null when none can be had
//   void Release(Item* old, int n)      gives back the storage of n slots that
//                                       growth replaced
//   int Grow()                          the array's own Grow, which runs
//                                       GrowStorage (and whatever the type
//                                       adds); called when a full list takes
//                                       an item, out of line, so that the
//                                       common path of Add and Insert stays
//                                       small
// and may hide the defaults below: Drop frees what a slot or a value handed to
// Insert owns, Clear empties a slot whose content moved to another slot,
// Assign copies one slot (items that are not trivially copyable move through
// it), and Matches is the equality of Find.
template <class Store, class Item>
class VYN_itemList {
 public:
  static void Drop(Item&) {}
  static void Clear(Item&) {}
  static void Assign(Item& to, const Item& from) { to = from; }
  template <class Key>
  static bool Matches(const Item& item, const Key& key) {
    return item == key;
  }

  // Twice the capacity; first for an empty array.
  static int Doubled(int capacity, int first) {
    if (capacity == 0) return first;
    return capacity > INT_MAX / 2 ? capacity : 2 * capacity;
  }
  // The larger of the growth step and the capacity is added (at least
  // doubling, so a long list costs linear time to build), up to INT_MAX.
  static int Stepped(int capacity, int step) {
    long long grown = static_cast<long long>(capacity) + (capacity > step ? capacity : step);
    return grown > INT_MAX ? INT_MAX : static_cast<int>(grown);
  }

  // One growth step: new storage of NextCapacity() slots takes the items.
  int GrowStorage();

  // The value becomes item numitems; on a failed growth it is dropped.
  int Append(Item value) {
    int res = MakeRoom(value);
    if (res != VYN_NO_ERROR) return res;
    Store::Assign(items[numitems++], value);
    return VYN_NO_ERROR;
  }

  static bool CanInsertAt(int index, int count) { return index >= 0 && index <= count; }

  // The value becomes item index (0 <= index <= numitems), the items from
  // there on move up one slot. The value is taken by copy, so it may be an
  // item of this array; it is dropped when the call fails.
  int Insert(int index, Item value) {
    if (!CanInsertAt(index, numitems)) {
      Store::Drop(value);
      return VYN_OUT_OF_RANGE;
    }
    int res = MakeRoom(value);
    if (res != VYN_NO_ERROR) return res;
    ShiftUp(index);
    Store::Assign(items[index], value);
    numitems++;
    return VYN_NO_ERROR;
  }

  // Drops item index (0 <= index < numitems) and moves the later items down;
  // the slot that the last item left is cleared.
  int Delete(int index) {
    if (index < 0 || index >= numitems) return VYN_OUT_OF_RANGE;
    Store::Drop(items[index]);
    ShiftDown(index);
    numitems--;
    Store::Clear(items[numitems]);
    return VYN_NO_ERROR;
  }

  // The first of count items that matches key, or VYN_OUT_OF_RANGE.
  template <class Key>
  static int Find(const Item* list, int count, const Key& key) {
    for (int i = 0; i < count; i++) {
      if (Store::Matches(list[i], key)) return i;
    }
    return VYN_OUT_OF_RANGE;
  }

  // Deletes the first item that matches key; VYN_OUT_OF_RANGE when none does.
  template <class Key>
  int Remove(const Key& key) {
    int index = Find(items, numitems, key);
    if (index < 0) return index;
    return Delete(index);
  }

 protected:
  VYN_itemList(Item*& storage, int& capacity, int& count)
      : items(storage), size(capacity), numitems(count) {}

  Item*& items;
  int& size;
  int& numitems;

 private:
  static constexpr bool kPlain = std::is_trivially_copyable<Item>::value;

  Store& self() { return static_cast<Store&>(*this); }

  // Grows a full list. The slot past the list may still own something (a
  // string array resized to its own size keeps its slots); it is dropped
  // before the list takes it over.
  int MakeRoom(Item& value) {
    if (numitems == size) {
      int res = self().Grow();
      if (res != VYN_NO_ERROR) {
        Store::Drop(value);
        return res;
      }
    }
    Store::Drop(items[numitems]);
    return VYN_NO_ERROR;
  }

  static void CopySlots(Item* to, const Item* from, int n) {
    if (n <= 0) return;
    if constexpr (kPlain) {
      std::memcpy(to, from, static_cast<size_t>(n) * sizeof(Item));
    } else {
      for (int i = 0; i < n; i++) Store::Assign(to[i], from[i]);
    }
  }

  // Items index..numitems-1 move to index+1..numitems.
  void ShiftUp(int index) {
    int n = numitems - index;
    if (n <= 0) return;
    if constexpr (kPlain) {
      std::memmove(items + index + 1, items + index, static_cast<size_t>(n) * sizeof(Item));
    } else {
      for (int i = numitems; i > index; i--) Store::Assign(items[i], items[i - 1]);
    }
  }

  // Items index+1..numitems-1 move to index..numitems-2.
  void ShiftDown(int index) {
    int n = numitems - index - 1;
    if (n <= 0) return;
    if constexpr (kPlain) {
      std::memmove(items + index, items + index + 1, static_cast<size_t>(n) * sizeof(Item));
    } else {
      for (int i = index; i < numitems - 1; i++) Store::Assign(items[i], items[i + 1]);
    }
  }
};

template <class Store, class Item>
int VYN_itemList<Store, Item>::GrowStorage() {
  Store& store = self();
  int capacity = store.NextCapacity();
  if (capacity <= size) return VYN_OUT_OF_MEMORY;
  Item* block = store.Acquire(capacity);
  if (block == nullptr) return VYN_OUT_OF_MEMORY;
  if (block != items) {
    CopySlots(block, items, size);
    store.Release(items, size);
    items = block;
  }
  size = capacity;
  return VYN_NO_ERROR;
}

#endif
