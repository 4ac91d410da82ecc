#ifndef VYN_FOUNDATION_DMATRIX_H
#define VYN_FOUNDATION_DMATRIX_H

#include "foundation/doublearray.h"
#include "foundation/intarray.h"

#include <climits>
#include <string>

// A table of doubles with any number of dimensions: every probability table,
// utility table, weight matrix, cost table and discrete node value is one. By
// convention the last dimension runs over the outcomes of one distribution, so
// a "run" (the elements that share all coordinates but the last) is one
// distribution.
//
// Layout: row-major, the last dimension varies fastest. With sizes s0..s(n-1)
// the strides are preProd[n-1] = 1 and preProd[i] = preProd[i+1] * s(i+1), and
// the element (c0, ..., c(n-1)) is data[c0*preProd[0] + ... + c(n-1)].
// The element count never exceeds INT_MAX: a shape whose cells would not fit in
// an int is refused with VYN_OUT_OF_MEMORY and the matrix stays as it was.
//
// Results: 0 for success, VYN_OUT_OF_RANGE for a bad dimension, slice, index,
// coordinate array or shape, VYN_OUT_OF_MEMORY when the table would be too
// large or an allocation fails. A refused call changes nothing. Nothing here
// writes to the error log: the callers know which node and file are concerned.
class VYN_Dmatrix {
 public:
  // The most entries a matrix holds.
  static constexpr long long kMaxEntries = INT_MAX;
  // The entry count of a shape (the product of the sizes), computed in 64
  // bits: -1 when a size is below 1, LLONG_MAX for a product beyond it.
  static long long CountEntries(const int* sizes, int count);
  // "<entries> entries, more than the limit of <kMaxEntries>" for a count
  // of CountEntries beyond the limit ("more than <LLONG_MAX>" entries for
  // LLONG_MAX): how the refusals of such tables name their size.
  static std::string EntriesOverLimit(long long entries);

  // An empty matrix: no dimensions, no data.
  VYN_Dmatrix();
  // Sizes from the items of sizes; a size below 1 (or a table too large)
  // leaves the matrix empty without any report.
  explicit VYN_Dmatrix(const VYN_intArray& sizes);
  // A failed allocation leaves the copy empty.
  VYN_Dmatrix(const VYN_Dmatrix& other);
  // Copies sizes, strides and data; 0, or VYN_OUT_OF_MEMORY with this matrix
  // unchanged.
  int operator=(const VYN_Dmatrix& other);
  ~VYN_Dmatrix();

  // Shape and set-up

  // VYN_OUT_OF_RANGE for a negative count or a size below 1; otherwise ReCreate.
  int Setup(const int* sizes, int count);
  // The same with the items of sizes.
  int Setup(const VYN_intArray& sizes);
  // One dimension of one entry holding 0 (the table of a node without
  // parents). Setup's result.
  int SetupSingleZero();
  // Re-creates the matrix with the given sizes (a count of 0 empties it).
  // Element values are unspecified until the caller fills them. Sizes below 1
  // are refused like Setup does, so no shape can produce negative strides.
  int ReCreate(const int* sizes, int count);
  // The size of dimension d, or VYN_OUT_OF_RANGE when d is out of range.
  int GetSizeOfDimension(int d) const;
  // Recomputes the strides from the sizes.
  void CalculatePreProd();
  // Same number of dimensions, same sizes and same element count.
  bool CompatibleWith(const VYN_Dmatrix& other) const;
  // Frees the three arrays; the matrix is empty.
  void CleanUp(int unused = 0);

  int GetNumberOfDimensions() const { return dimensions.GetSize(); }
  // The element count (0 for an empty matrix).
  int GetSize() const { return data.GetSize(); }
  // Read access to the sizes (vector view), the strides and the elements.
  const VYN_intArray& GetDimensions() const { return dimensions; }
  const VYN_intArray& GetPreProd() const { return preProd; }
  const VYN_doubleArray& GetItems() const { return data; }
  // The elements for in-place writing; the count must not be changed.
  VYN_doubleArray& GetItems() { return data; }

  // Addressing

  // The index of the coordinates (one per dimension, vector view), or
  // VYN_OUT_OF_RANGE when they are not valid.
  int CoordinatesToIndex(const VYN_intArray& coords) const;
  // The same with one pointer to an int per dimension.
  int CoordinatesToIndex(const int* const* coords) const;
  // VYN_OUT_OF_RANGE unless 0 <= index < element count; otherwise coords get
  // room for one coordinate per dimension (their list view is emptied) and
  // receive the coordinates of the element.
  int IndexToCoordinates(int index, VYN_intArray& coords) const;
  // coords has room for every dimension and each coordinate is within its size.
  bool Ok(const VYN_intArray& coords) const;
  // Odometer step forward; VYN_OUT_OF_RANGE at the last element, for an empty
  // matrix or for coords with too little room, coords then unchanged.
  int NextCoordinates(VYN_intArray& coords) const;
  // Odometer step back; VYN_OUT_OF_RANGE unless Ok(coords), and at the first
  // element with coords unchanged.
  int PrevCoordinates(VYN_intArray& coords) const;

  // Element access. Invalid coordinates or an index outside the data never
  // reach outside the table: the reference forms then answer a spare element
  // (reset to 0 each time, read by nothing) and the value forms answer 0.
  double& operator[](const VYN_intArray& coords);
  double operator[](const VYN_intArray& coords) const;
  double& Subscript(const VYN_intArray& coords);
  double& Subscript(int index);
  double Subscript(int index) const;

  // Reshaping (the strides are kept up to date)

  // Inserts a dimension of the given size before dimension pos (0 <= pos <= n);
  // every slice of the new dimension is a full copy of the old table. On an
  // empty matrix the result has the one dimension (values unspecified).
  int InsertDimension(int pos, int size);
  // InsertDimension(n, size).
  int AddDimension(int size);
  // Appends one dimension per item of sizes, stopping at the first failure.
  int AddDimensions(const VYN_intArray& sizes);

  // Keeps only slice `slice` of dimension d and drops the dimension; removing
  // the only dimension leaves an empty matrix.
  int RemoveDimension(int d, int slice);
  // RemoveDimension(d, 0).
  int RemoveDimension(int d);
  // The same result written into out (out may be this matrix); this matrix is
  // unchanged, and out is unchanged on failure.
  int RemoveDimension(int d, int slice, VYN_Dmatrix& out) const;
  // The same into sizes (items) and data; for a one-dimensional matrix it
  // answers 0 and writes nothing.
  int RemoveDimension(int d, int slice, VYN_intArray& outSizes, VYN_doubleArray& outData) const;
  // VYN_OUT_OF_RANGE when slices has room for fewer than n items, or when a
  // slice is outside its dimension. out becomes this matrix without every
  // dimension i whose slices[i] is 0 or more, keeping that slice; out is
  // unchanged on failure.
  int RemoveDimensions(const VYN_intArray& slices, VYN_Dmatrix& out) const;

  // Sums dimension d out: new element = sum over k of old element with k in
  // dimension d times weights[k]. VYN_OUT_OF_RANGE when weights has room for
  // fewer values than dimension d has slices. A one-dimensional matrix
  // becomes empty.
  int RemoveDimension(int d, const VYN_doubleArray& weights);
  // out becomes this matrix with dimension d summed out; this matrix is
  // unchanged, and out is unchanged on failure.
  int RemoveDimension(int d, const VYN_doubleArray& weights, VYN_Dmatrix& out) const;
  // Sums dimension d out with weights from a second matrix whose dimension j
  // is this matrix's dimension map[j] (items of map). VYN_OUT_OF_RANGE unless
  // d is in range, weights has one dimension per item of map, each weights
  // dimension j has the size of dimension map[j], and d is among the items.
  int RemoveDimension(int d, const VYN_Dmatrix& weights, const VYN_intArray& map);

  // Adds one slice, filled with 0, at the end of dimension d.
  int IncreaseDimensionSize(int d);
  // Drops the last slice of dimension d (its size must be above 1).
  int DecreaseDimensionSize(int d);
  // Adds count slices, filled with 0, at the end of dimension 0 without
  // copying the table each time: the data keeps room for more, so a table
  // grown slice by slice along its first dimension costs time linear in its
  // final size. VYN_OUT_OF_RANGE for a count below 1 or a matrix without
  // dimensions, VYN_OUT_OF_MEMORY (nothing changed) when the table would be
  // too large or no room can be had.
  int GrowFirstDimension(int count);
  // Re-creates the matrix with dimension d of the given size; no element value
  // is carried over. The same size answers 0 and changes nothing.
  int ResizeDimension(int d, int size);

  // Within every block of dimension d, slices slice..size-2 move up by one (the
  // last slice is overwritten) and slice `slice` becomes fill.
  int ShiftDataUpwards(int d, int slice, double fill);
  int ShiftDataUpwards(int d, int slice);
  // Within every block of dimension d, the slices after `slice` move down by
  // one (overwriting it) and the last slice becomes 0.
  int ShiftDataDownwards(int d, int slice);

  // Slice i of dimension d receives old slice perm[i]; perm (items) must be a
  // permutation of the slices of d.
  int ChangeOrderWithinDimension(int d, const VYN_intArray& perm);
  // New dimension i is old dimension perm[i] (items, a permutation of 0..n-1);
  // every element moves to the coordinates so permuted.
  int ChangeOrderOfDimensions(const VYN_intArray& perm);

  // Values

  void FillWith(double v);
  void Add(double v);
  void Multiply(double v);
  // Multiplies every run element by element by the first values of v;
  // VYN_OUT_OF_RANGE when v has room for fewer values than a run is long.
  int Multiply(const VYN_doubleArray& v);
  // Element-wise this += m, this = a + b, this = a - b. VYN_OUT_OF_RANGE unless
  // all matrices involved have the same shape; nothing is reshaped.
  int Add(const VYN_Dmatrix& m);
  int Sum(const VYN_Dmatrix& a, const VYN_Dmatrix& b);
  int Subtract(const VYN_Dmatrix& a, const VYN_Dmatrix& b);

  // Scales every run to sum 1: a sum of exactly 1 leaves the run, a sum of 0
  // makes it uniform, any other sum multiplies it by the sum's reciprocal.
  void Normalize();
  // The same for the one run that holds the element; the coords forms leave
  // the last coordinate of coords at 0.
  int Normalize(VYN_intArray& coords);
  int Normalize(int index);
  // Whether Normalize gives finite numbers only: false when a run that it
  // scales has a sum that is not finite (it would become zeros) or an entry
  // that the sum's reciprocal takes past the largest double.
  bool NormalizesToFinite() const;
  // 1 when the run of the element sums to exactly 1, else 0.
  int Normalized(VYN_intArray& coords);
  int Normalized(int index) const;
  // Sets the element to 1 minus the sum of the other elements of its run.
  int Complement(VYN_intArray& coords);
  int Complement(int index);

  // 1 when every element of the sub-table with dimension i held at fixed[i]
  // (for every fixed[i] >= 0, vector view) equals v, else 0; VYN_OUT_OF_RANGE
  // when fixed has room for fewer than n items or a held coordinate is
  // outside its dimension.
  int CheckElements(double v, const VYN_intArray& fixed) const;
  // The same with dimension d1 held at c1 and d2 at c2.
  int CheckElements(double v, int d1, int c1, int d2, int c2) const;

  // Exchanges sizes, strides and data with other, without allocating.
  void SwapContents(VYN_Dmatrix& other);

 private:
  // Gives a fresh matrix out the shape of the sizes (strides computed, data of
  // the product's size, values unspecified). VYN_OUT_OF_RANGE for a size below
  // 1, VYN_OUT_OF_MEMORY when the product exceeds INT_MAX or allocation fails.
  static int BuildShape(const int* sizes, int count, VYN_Dmatrix& out);
  // out becomes this matrix without dimension d, keeping slice `slice`.
  int BuildWithoutDimension(int d, int slice, VYN_Dmatrix& out) const;
  // out becomes this matrix with dimension d summed out with weights.
  int BuildWeighted(int d, const VYN_doubleArray& weights, VYN_Dmatrix& out) const;
  // Product of the sizes of the dimensions after d (the stride of d) and
  // before d.
  int Inner(int d) const { return preProd.Subscript(d); }
  int Outer(int d) const;
  int RunLength() const { return dimensions.Subscript(dimensions.GetSize() - 1); }
  // The run rules for the run starting at start.
  void NormalizeRun(int start);
  double RunSum(int start) const;

  VYN_intArray dimensions;  // sizes, vector view
  VYN_intArray preProd;     // strides, vector view
  VYN_doubleArray data;     // elements, vector view
  double spare = 0.0;       // answered for out-of-table element references
};

#endif
