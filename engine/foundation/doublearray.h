#ifndef VYN_FOUNDATION_DOUBLEARRAY_H
#define VYN_FOUNDATION_DOUBLEARRAY_H

#include "foundation/intarray.h"

// Growable array of doubles with the vector view (GetSize()) and the list view
// (NumItems()) of VYN_intArray. Up to 4 doubles live inside the object; larger
// capacities use a heap block owned by the array. Released heap blocks can be
// parked in a process-wide block cache (StartBlockCaching) and handed to the
// next arrays that need a block, best fit first. The cache is unsynchronised.
class VYN_doubleArray {
 public:
  VYN_doubleArray();
  // Copies size, item count and elements; a failed allocation leaves the copy
  // empty.
  VYN_doubleArray(const VYN_doubleArray& other);
  ~VYN_doubleArray();

  int GetSize() const { return size; }
  int NumItems() const { return numitems; }
  // Callers fill arrays either as lists (Add) or as vectors (SetSize): the
  // item count when there are items, else the size.
  int Length() const { return numitems > 0 ? numitems : size; }

  // Vector view. SetSize with a size different from GetSize() releases the
  // present block and loses the elements; with the same size it only empties
  // the list. -2 for a negative n, -42 when no block can be had (the array is
  // then empty). RoomGuaranteed never shrinks and empties the list.
  int SetSize(int n);
  int RoomGuaranteed(int n);

  bool Ok(int index) const { return index >= 0 && index < size; }
  // Element i of [0, GetSize()). An index outside that range is a caller
  // error: debug builds stop on an assertion; release builds never touch
  // memory outside the array but hand out a spare element (reading 0) that
  // nothing else uses.
  double& operator[](int index) { return Ok(index) ? items[index] : OutOfRange(); }
  const double& operator[](int index) const { return Ok(index) ? items[index] : OutOfRange(); }
  // Element i without any check; the caller guarantees 0 <= i < GetSize().
  double& Subscript(int index) const { return items[index]; }

  void FillWith(double value);
  // Copies the first min(GetSize(), other.GetSize()) elements; the item count
  // stays; always 0.
  int FillFrom(const VYN_doubleArray& other);

  // List view; values are found by exact equality. Indexes outside the list
  // answer -2 and change nothing; a failed growth answers -42 and leaves the
  // array as it was.
  int Add(double value);
  int Insert(int index, double value);
  int FindPosition(double value) const;  // first item equal to value, or -2
  bool IsInList(double value) const;
  int Delete(int index);
  int DeleteByContent(double value);  // -2 when no item equals value
  void Flush() { numitems = 0; }

  // Takes other's size, item count and elements; -42 when no storage of
  // that size can be had, and then nothing has changed. Self-assignment
  // changes nothing.
  int operator=(const VYN_doubleArray& other);
  // Copies the numbers into every element when their length (Length) equals
  // this array's size; else VYN_OUT_OF_RANGE and nothing changes. Size and
  // item count stay.
  int SetElements(const VYN_doubleArray& numbers);
  // New element i = old element perm[i] for i in [0, n), where n is perm's item
  // count and must equal this array's item count or size. -2 unless perm is a
  // permutation of 0..n-1, -42 when no work space can be had; a refusal
  // changes nothing. Elements from n on are untouched.
  int ChangeOrder(const VYN_intArray& perm);
  // Releases the block (to the cache when it is on and has a free slot).
  void CleanUp();

  // Exchanges elements, size and item count. Heap blocks change owners;
  // inline contents are copied, so each array keeps using its own buffer.
  void Swap(VYN_doubleArray& other);
  void SwapScalars(VYN_doubleArray& other);
  // The Swap case where this array holds inline contents and other a heap
  // block (any other pairing is handed to Swap).
  void SwapWithDynamic(VYN_doubleArray& other);

  // Doubles the capacity (4 from empty); 0, or -42 when it cannot grow.
  int Grow();
  // Vector view grown to n elements (n >= GetSize()), keeping the present
  // ones and the item count; the new ones are 0. A heap block is taken with
  // room beyond n, which later calls fill first, so an array grown step by
  // step costs time linear in its final size. -2 for n below GetSize(), -42
  // when no block can be had (the array is then as it was).
  int Extend(int n);

  // Block cache. StartBlockCaching(n) (n >= 1) makes a table of n slots:
  // until StopBlockCaching, heap blocks that arrays release are parked in the
  // next free slot (later releases are freed once n blocks were parked), and
  // arrays needing a block of more than 4 doubles take a parked one: the first
  // of exactly that size, else the smallest larger one. StopBlockCaching frees
  // every block still parked; blocks already taken belong to their arrays.
  // Starting while caching is on first stops the running period.
  static void StartBlockCaching(int n);
  static void StopBlockCaching();

 private:
  static constexpr int kInline = 4;
  // The storage rules of the shared list logic (VYN_itemList).
  struct Store;

  bool OnHeap() const { return size > kInline; }
  static double& OutOfRange();
  // The storage for n elements: null, the buffer or a heap block; false when
  // no heap block can be had.
  bool Acquire(int n, double*& storage);
  void ReleaseBlock();

  double buffer[kInline];
  double* items;
  int size;
  int numitems;
  // Doubles of the heap block beyond size that Extend keeps for later; 0
  // whenever the elements are inline.
  int spare;
};

#endif
