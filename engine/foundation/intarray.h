#ifndef VYN_FOUNDATION_INTARRAY_H
#define VYN_FOUNDATION_INTARRAY_H

// Growable array of ints with two views over one storage: the vector view
// (GetSize() elements addressed by index; SetSize fixes the length) and the
// list view (the first NumItems() elements, grown by Add/Insert, shrunk by
// Delete). Up to 8 ints live inside the object; larger capacities live in a
// heap block owned by the array, doubled when a list fills up. The items of
// a heap block may start past the block's first slots (DeleteShorterSide);
// the capacity counts from the first item.
class VYN_intArray {
 public:
  VYN_intArray();
  VYN_intArray(const VYN_intArray& other);
  ~VYN_intArray();

  int GetSize() const { return size; }
  int NumItems() const { return numitems; }
  // Callers fill arrays either as lists (Add) or as vectors (SetSize): the
  // item count when there are items, else the size.
  int Length() const { return numitems > 0 ? numitems : size; }

  // Vector view. SetSize and RoomGuaranteed empty the list (numitems 0);
  // -2 for a negative n, -42 when no block can be had (the array is then
  // empty). RoomGuaranteed never shrinks and keeps the elements when the
  // capacity already suffices. Elements never written hold arbitrary values.
  int SetSize(int n);
  int RoomGuaranteed(int n);

  bool Ok(int index) const { return index >= 0 && index < size; }
  // Element i of [0, GetSize()). An index outside that range is a caller
  // error: debug builds stop on an assertion; release builds never touch
  // memory outside the array but hand out a spare element (reading 0) that
  // nothing else uses.
  int& operator[](int index) { return Ok(index) ? items[index] : OutOfRange(); }
  const int& operator[](int index) const { return Ok(index) ? items[index] : OutOfRange(); }
  // Element i without any check; the caller guarantees 0 <= i < GetSize().
  int& Subscript(int index) const { return items[index]; }
  // Element GetSize() - 1 and NumItems() - 1; checked like operator[].
  int& Last() { return (*this)[size - 1]; }
  int& List_Last() { return (*this)[numitems - 1]; }

  void FillWith(int value);
  // Copies the first min(GetSize(), other.GetSize()) elements; the item count
  // stays; always 0.
  int FillFrom(const VYN_intArray& other);
  // Equal sizes, equal item counts and all GetSize() elements equal.
  bool operator==(const VYN_intArray& other) const;
  // Equal sizes and every element smaller than its counterpart (not an
  // ordering; two empty arrays compare true).
  bool operator<(const VYN_intArray& other) const;

  // List view. Indexes outside the list answer -2 and change nothing; a
  // failed growth answers -42 and leaves the array as it was.
  int Add(int value);
  int Insert(int index, int value);
  int AddExclusive(int value);  // -2 when value already is an item
  int FindPosition(int value) const;  // first item equal to value, or -2
  bool IsInList(int value) const;
  int Delete(int index);
  int DeleteByContent(int value);  // -2 when no item equals value
  // For lists whose items are distinct (arc lists, sets of handles), so that
  // work near either end of a long list takes constant time:
  // FindDistinct is FindPosition searching from both ends at once;
  // DeleteShorterSide(index) is Delete(index) moving the shorter side of the
  // list: when fewer items come before index than after it, those move one
  // slot towards the end and the list starts a slot later in its heap block
  // (GetSize() then counts one slot less, until the list is emptied or
  // grows); DeleteDistinct deletes the item found by FindDistinct. The order
  // of the other items is kept; -2 for an index outside the list or a value
  // that is no item.
  int FindDistinct(int value) const;
  int DeleteShorterSide(int index);
  int DeleteDistinct(int value);
  int DeleteDuplicates();  // keeps first occurrences in order; always 0
  void Flush() { numitems = 0; }

  // Takes other's size, item count and elements; -42 when no storage of
  // that size can be had, and then nothing has changed. Self-assignment
  // changes nothing.
  int operator=(const VYN_intArray& other);
  // New element i = old element perm[i] for i in [0, n), where n is perm's item
  // count and must equal this array's item count or size. -2 unless perm is a
  // permutation of 0..n-1, -42 when no work space can be had; a refusal
  // changes nothing. Elements from n on are untouched.
  int ChangeOrder(const VYN_intArray& perm);
  void CleanUp();

  // Exchanges elements, size and item count. Heap blocks change owners;
  // inline contents are copied, so each array keeps using its own buffer.
  void Swap(VYN_intArray& other);
  void SwapScalars(VYN_intArray& other);
  // The Swap case where this array holds inline contents and other a heap
  // block (any other pairing is handed to Swap).
  void SwapWithDynamic(VYN_intArray& other);

  // Doubles the capacity (8 from empty); 0, or -42 when it cannot grow.
  int Grow();

 private:
  static constexpr int kInline = 8;
  // The storage rules of the shared list logic (VYN_itemList).
  struct Store;

  bool OnHeap() const { return items != buffer; }
  static int& OutOfRange();

  int buffer[kInline];
  int* items;
  int size;
  int numitems;
};

// True when order holds exactly n items that are a permutation of 0..n-1,
// the form ChangeOrder accepts for an array of n items.
bool IsPermutation(const VYN_intArray& order, int n);
// Copies into out, as list items, the first n elements of in, where n is in's
// item count when it has items, else its size (callers fill arrays either
// way); the form the matrix reorderings read. A failed SetSize is returned.
int ItemsOf(const VYN_intArray& in, VYN_intArray& out);

#endif
