#ifndef VYN_FOUNDATION_STRINGARRAY_H
#define VYN_FOUNDATION_STRINGARRAY_H

#include "foundation/vynarray.h"

class VYN_intArray;

// Array of owned copies of zero-terminated strings (outcome names, titles,
// property values). Slot i holds a separately allocated copy, the one shared
// empty text for "", or null; the first NumItems() slots are the list.
// Operations on an array that is not ready answer -567 (or -2 where stated)
// and change nothing; bad indexes answer -2, failed allocations -42.
class VYN_stringArray : public VYN_array {
 public:
  VYN_stringArray();
  // n empty slots; since SetSize cleans up, a non-zero n resets the growth
  // step to 10.
  VYN_stringArray(int n, int step);
  // Empty, then a copy of a ready source; a copy that cannot be made for
  // lack of memory stays empty and is not ready.
  VYN_stringArray(const VYN_stringArray& src);
  ~VYN_stringArray() override;

  // Frees every string and the slot table, then VYN_array::CleanUp.
  void CleanUp(int unused = 0) override;
  void CheckReadiness(int deep = 0) override;

  // The string in slot i (null for an empty slot or any i outside [0, GetSize())).
  const char* Subscript(int index) const;

  // Replaces slot i of [0, GetSize()) by a copy of s (null empties it); the
  // item count stays.
  virtual int SetString(int index, const char* s);
  // Appends a copy of s (or null); goes through the virtual Insert rules of a
  // derived class.
  virtual int Add(const char* s);
  // Inserts a copy of s (or null) at 0 <= index <= NumItems(), growing
  // (Grow) when full.
  virtual int Insert(int index, const char* s);

  // Frees item i and moves the later items down; -2 when not ready.
  int Delete(int index);
  // Deletes the first item equal to s; -2 when not ready, s null or absent.
  int DeleteByContent(const char* s);
  // The first non-null item equal to s; false / -2 when not ready, s is null
  // or no item matches.
  bool IsInList(const char* s) const;
  int FindPosition(const char* s) const;

  // Empties the list. A different n frees everything (the growth step returns
  // to 10) and makes n empty slots; the same n keeps the slots as they are.
  int SetSize(int n);
  // Empties the list; re-allocates as SetSize only when GetSize() < n.
  int RoomGuaranteed(int n);
  // Frees every string and empties every slot; the table stays.
  void Flush();

  // -567 when src is not ready; a deep copy of src (size, items, growth step).
  int operator=(const VYN_stringArray& src);
  // Exchanges the whole contents (strings, counts, growth step, flags) with
  // other's; nothing is copied or allocated.
  void Swap(VYN_stringArray& other) noexcept;
  // Copies the first min(GetSize(), src.GetSize()) slots; the item count stays.
  int FillFrom(const VYN_stringArray& src);
  // New item i = old item perm[i]; perm's item count must equal NumItems() or
  // GetSize() and perm must be a permutation; -2 otherwise, nothing changed.
  int ChangeOrder(const VYN_intArray& perm);
  // Adds the larger of the growth step and GetSize() slots, so the capacity
  // at least doubles; -567 when not ready, -42 on failure.
  int Grow();

  // Slot operations: replace slot i by a copy of s (null empties it), or free
  // it. -2 for an index outside [0, GetSize()), -42 when no copy can be made.
  int ChangeString(int index, const char* s);
  int DeleteString(int index);

 protected:
  // A fresh copy of s, or null for null s; sets *failed when memory runs out.
  // An empty s gives the one shared empty text, which Release leaves alone.
  static char* CopyOf(const char* s, bool* failed);
  // Frees a string that CopyOf gave (null and the shared empty text are kept).
  static void Release(char* s);
  // Replaces the slot table by one of n empty slots (n > 0); false when no
  // table can be had (then the array is left as it was).
  bool MakeTable(int n);
  void FreeStrings();

  char** items;  // size slots, each an owned string or null

 private:
  // The storage rules of the shared list logic (VYN_itemList).
  struct Store;
};

#endif
