/*
 * Keeps a dense table of doubles over any number of dimensions in one row-major array:
 * `dimensions` holds the sizes, `preProd` the stride of each dimension (the last dimension has
 * stride 1), and `data` the cells. Addressing turns coordinates into a flat index through the
 * strides, and out-of-range access gives 0.0 or a zeroed spare cell. Every reshaping method builds
 * the new shape aside through BuildShape, fills it from the old cells, and then calls
 * SwapContents, so a refused or failed step leaves the matrix as it was. The value operations work
 * on runs of RunLength() consecutive cells, for example to normalize each run to sum 1.
 */
#include "foundation/dmatrix.h"

#include "foundation/errorstrings.h"
#include "foundation/syscoord.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

namespace {

// Gives null for an empty array, so an empty array is never subscripted at 0.
double* Ptr(VYN_doubleArray& a) { return a.GetSize() > 0 ? &a.Subscript(0) : nullptr; }
const double* Ptr(const VYN_doubleArray& a) { return a.GetSize() > 0 ? &a.Subscript(0) : nullptr; }
int* Ptr(VYN_intArray& a) { return a.GetSize() > 0 ? &a.Subscript(0) : nullptr; }
const int* Ptr(const VYN_intArray& a) { return a.GetSize() > 0 ? &a.Subscript(0) : nullptr; }

// Uses memmove because the shift methods copy between overlapping ranges of the same data. A count
// of 0 or below copies nothing, so the null pointers that Ptr gives are not touched.
void CopyDoubles(double* to, const double* from, std::ptrdiff_t count) {
  if (count > 0) std::memmove(to, from, static_cast<size_t>(count) * sizeof(double));
}

void FillDoubles(double* to, std::ptrdiff_t count, double v) {
  for (std::ptrdiff_t i = 0; i < count; i++) to[i] = v;
}

// 0 when the items of perm are a permutation of 0..count-1, VYN_OUT_OF_RANGE
// when not, VYN_OUT_OF_MEMORY when no work space can be had.
int CheckPermutation(const VYN_intArray& perm, int count) {
  // The item count is checked first, so `seen` can be indexed by every value that passes the range
  // test. Example with count 3: {2,0,1} passes, and {0,0,2} fails at the second 0.
  if (perm.NumItems() != count) return VYN_OUT_OF_RANGE;
  VYN_intArray seen;
  int res = seen.SetSize(count);
  if (res != VYN_NO_ERROR) return res;
  seen.FillWith(0);
  for (int i = 0; i < count; i++) {
    int p = perm.Subscript(i);
    if (p < 0 || p >= count || seen.Subscript(p) != 0) return VYN_OUT_OF_RANGE;
    seen.Subscript(p) = 1;
  }
  return VYN_NO_ERROR;
}

// A zero-filled work array of count ints.
int Zeros(VYN_intArray& a, int count) {
  int res = a.SetSize(count);
  if (res != VYN_NO_ERROR) return res;
  a.FillWith(0);
  return VYN_NO_ERROR;
}

}  // namespace

VYN_Dmatrix::VYN_Dmatrix() = default;

// Setup's status is dropped: a shape it refuses leaves the new matrix with no dimensions.
VYN_Dmatrix::VYN_Dmatrix(const VYN_intArray& sizes) { Setup(sizes); }

// The status is dropped; a failed copy leaves the new matrix empty.
VYN_Dmatrix::VYN_Dmatrix(const VYN_Dmatrix& other) { operator=(other); }

// Answers a status rather than a reference. All three arrays are copied into a local matrix, and
// only a complete copy is swapped in, so a failed allocation leaves this matrix as it was.
int VYN_Dmatrix::operator=(const VYN_Dmatrix& other) {
  if (&other == this) return VYN_NO_ERROR;
  VYN_Dmatrix copy;
  int res = (copy.dimensions = other.dimensions);
  if (res != VYN_NO_ERROR) return res;
  res = (copy.preProd = other.preProd);
  if (res != VYN_NO_ERROR) return res;
  res = (copy.data = other.data);
  if (res != VYN_NO_ERROR) return res;
  SwapContents(copy);
  return VYN_NO_ERROR;
}

VYN_Dmatrix::~VYN_Dmatrix() { CleanUp(0); }

void VYN_Dmatrix::SwapContents(VYN_Dmatrix& other) {
  dimensions.Swap(other.dimensions);
  preProd.Swap(other.preProd);
  data.Swap(other.data);
}

// Shape and set-up

long long VYN_Dmatrix::CountEntries(const int* sizes, int count) {
  // Product of the sizes in 64 bits, or -1 when sizes is null or a size is below 1. A count of 0
  // answers 1 without reading sizes.
  long long entries = 1;
  for (int i = 0; i < count; i++) {
    if (sizes == nullptr || sizes[i] < 1) return -1;
    // The division test comes before the multiplication, so a product past LLONG_MAX stops at
    // LLONG_MAX rather than overflowing; EntriesOverLimit words that value as "more than".
    entries = entries > LLONG_MAX / sizes[i] ? LLONG_MAX : entries * sizes[i];
  }
  return entries;
}

std::string VYN_Dmatrix::EntriesOverLimit(long long entries) {
  const std::string count = entries == LLONG_MAX ? "more than " + std::to_string(LLONG_MAX) : std::to_string(entries);
  return count + " entries, more than the limit of " + std::to_string(kMaxEntries);
}

// Refuses a null sizes or a size below 1 with VYN_OUT_OF_RANGE, and more than kMaxEntries cells
// with VYN_OUT_OF_MEMORY, before out is touched. Cell values are left as SetSize gives them.
// Example {2,3,4}: 24 cells with strides {12,4,1}.
int VYN_Dmatrix::BuildShape(const int* sizes, int count, VYN_Dmatrix& out) {
  if (count < 0 || (count > 0 && sizes == nullptr)) return VYN_OUT_OF_RANGE;
  // The product in 64 bits: a table from a file may claim more cells than an
  // int index can address.
  long long cells = 1;
  for (int i = 0; i < count; i++) {
    if (sizes[i] < 1) return VYN_OUT_OF_RANGE;
    cells *= sizes[i];
    if (cells > kMaxEntries) return VYN_OUT_OF_MEMORY;
  }
  out.CleanUp(0);
  if (count == 0) return VYN_NO_ERROR;
  int res = out.dimensions.SetSize(count);
  if (res == VYN_NO_ERROR) {
    for (int i = 0; i < count; i++) out.dimensions.Subscript(i) = sizes[i];
    res = out.preProd.SetSize(count);
  }
  if (res == VYN_NO_ERROR) {
    out.CalculatePreProd();
    res = out.data.SetSize(static_cast<int>(cells));
  }
  // Once out has been cleaned, a failed allocation cleans it again, so out is not left half built.
  if (res != VYN_NO_ERROR) out.CleanUp(0);
  return res;
}

// FillWith is needed because BuildShape does not set cell values.
int VYN_Dmatrix::SetupSingleZero() {
  const int one = 1;
  int res = Setup(&one, 1);
  if (res == VYN_NO_ERROR) FillWith(0.0);
  return res;
}

// Count 0 empties the matrix through ReCreate.
int VYN_Dmatrix::Setup(const int* sizes, int count) {
  if (count < 0) return VYN_OUT_OF_RANGE;
  return ReCreate(sizes, count);
}

int VYN_Dmatrix::Setup(const VYN_intArray& sizes) { return Setup(Ptr(sizes), sizes.NumItems()); }

int VYN_Dmatrix::ReCreate(const int* sizes, int count) {
  if (count <= 0) {
    CleanUp(0);
    return VYN_NO_ERROR;
  }
  // Built aside, so a refused or failed shape leaves the matrix as it was.
  VYN_Dmatrix fresh;
  int res = BuildShape(sizes, count, fresh);
  if (res != VYN_NO_ERROR) return res;
  SwapContents(fresh);
  return VYN_NO_ERROR;
}

int VYN_Dmatrix::GetSizeOfDimension(int d) const {
  if (d < 0 || d >= dimensions.GetSize()) return VYN_OUT_OF_RANGE;
  return dimensions.Subscript(d);
}

// preProd[i] is the product of the sizes after i, e.g. {2,3,4} gives {12,4,1}. If preProd cannot
// be resized it stays as it was, and nothing is reported.
void VYN_Dmatrix::CalculatePreProd() {
  int n = dimensions.GetSize();
  if (preProd.GetSize() != n && preProd.SetSize(n) != VYN_NO_ERROR) return;
  int stride = 1;
  for (int i = n - 1; i >= 0; i--) {
    preProd.Subscript(i) = stride;
    if (i > 0) stride *= dimensions.Subscript(i);
  }
}

// Two empty matrices are compatible.
bool VYN_Dmatrix::CompatibleWith(const VYN_Dmatrix& other) const {
  int n = dimensions.GetSize();
  if (other.dimensions.GetSize() != n || other.data.GetSize() != data.GetSize()) return false;
  for (int i = 0; i < n; i++) {
    if (dimensions.Subscript(i) != other.dimensions.Subscript(i)) return false;
  }
  return true;
}

// The argument is not used.
void VYN_Dmatrix::CleanUp(int) {
  dimensions.CleanUp();
  preProd.CleanUp();
  data.CleanUp();
}

// The product of the sizes before d, got by dividing the cell count by one block of d, e.g.
// {2,3,4} with d 1 gives 24/(3*4)=2. d must be a valid dimension.
int VYN_Dmatrix::Outer(int d) const {
  return data.GetSize() / (dimensions.Subscript(d) * preProd.Subscript(d));
}

// Addressing

bool VYN_Dmatrix::Ok(const VYN_intArray& coords) const {
  // Items of coords beyond the dimensions are ignored; a matrix with no dimensions accepts any
  // coords.
  int n = dimensions.GetSize();
  if (coords.GetSize() < n) return false;
  for (int i = 0; i < n; i++) {
    int c = coords.Subscript(i);
    if (c < 0 || c >= dimensions.Subscript(i)) return false;
  }
  return true;
}

int VYN_Dmatrix::CoordinatesToIndex(const VYN_intArray& coords) const {
  // Example (1,2,3) in {2,3,4} gives 12+8+3=23. A refusal answers VYN_OUT_OF_RANGE, which callers
  // test as index < 0.
  if (data.GetSize() == 0 || !Ok(coords)) return VYN_OUT_OF_RANGE;
  int index = 0;
  for (int i = 0; i < dimensions.GetSize(); i++) index += coords.Subscript(i) * preProd.Subscript(i);
  return index;
}

// One pointer per dimension is read; a null pointer or a value outside its dimension is refused.
int VYN_Dmatrix::CoordinatesToIndex(const int* const* coords) const {
  if (data.GetSize() == 0 || coords == nullptr) return VYN_OUT_OF_RANGE;
  int index = 0;
  for (int i = 0; i < dimensions.GetSize(); i++) {
    if (coords[i] == nullptr) return VYN_OUT_OF_RANGE;
    int c = *coords[i];
    if (c < 0 || c >= dimensions.Subscript(i)) return VYN_OUT_OF_RANGE;
    index += c * preProd.Subscript(i);
  }
  return index;
}

// Divides by each stride from the slowest dimension, e.g. 17 in {2,3,4}: 17/12=1 rest 5, 5/4=1
// rest 1, giving (1,1,1). RoomGuaranteed makes coords long enough first.
int VYN_Dmatrix::IndexToCoordinates(int index, VYN_intArray& coords) const {
  if (index < 0 || index >= data.GetSize()) return VYN_OUT_OF_RANGE;
  int n = dimensions.GetSize();
  int res = coords.RoomGuaranteed(n);
  if (res != VYN_NO_ERROR) return res;
  for (int i = 0; i < n; i++) {
    int stride = preProd.Subscript(i);
    coords.Subscript(i) = index / stride;
    index %= stride;
  }
  return VYN_NO_ERROR;
}

// Odometer with the last dimension fastest: the rightmost coordinate below its maximum goes up and
// those after it return to 0, e.g. (0,2) in {2,3} becomes (1,0). At the last cell it answers
// VYN_OUT_OF_RANGE and coords are unchanged.
int VYN_Dmatrix::NextCoordinates(VYN_intArray& coords) const {
  int n = dimensions.GetSize();
  if (n == 0 || coords.GetSize() < n) return VYN_OUT_OF_RANGE;
  for (int i = n - 1; i >= 0; i--) {
    if (coords.Subscript(i) < dimensions.Subscript(i) - 1) {
      coords.Subscript(i)++;
      for (int j = i + 1; j < n; j++) coords.Subscript(j) = 0;
      return VYN_NO_ERROR;
    }
  }
  return VYN_OUT_OF_RANGE;
}

// The reverse step, e.g. (1,0) in {2,3} becomes (0,2); at (0,0), or with coordinates outside the
// shape, it answers VYN_OUT_OF_RANGE.
int VYN_Dmatrix::PrevCoordinates(VYN_intArray& coords) const {
  int n = dimensions.GetSize();
  if (n == 0 || !Ok(coords)) return VYN_OUT_OF_RANGE;
  for (int i = n - 1; i >= 0; i--) {
    if (coords.Subscript(i) > 0) {
      coords.Subscript(i)--;
      for (int j = i + 1; j < n; j++) coords.Subscript(j) = dimensions.Subscript(j) - 1;
      return VYN_NO_ERROR;
    }
  }
  return VYN_OUT_OF_RANGE;
}

double& VYN_Dmatrix::operator[](const VYN_intArray& coords) { return Subscript(coords); }

double VYN_Dmatrix::operator[](const VYN_intArray& coords) const {
  int index = CoordinatesToIndex(coords);
  return index < 0 ? 0.0 : data.Subscript(index);
}

// A miss gives the member `spare`, zeroed first: a write through it changes no cell, and the next
// miss zeroes it again.
double& VYN_Dmatrix::Subscript(const VYN_intArray& coords) {
  int index = CoordinatesToIndex(coords);
  if (index < 0) {
    spare = 0.0;
    return spare;
  }
  return data.Subscript(index);
}

double& VYN_Dmatrix::Subscript(int index) {
  if (index < 0 || index >= data.GetSize()) {
    spare = 0.0;
    return spare;
  }
  return data.Subscript(index);
}

double VYN_Dmatrix::Subscript(int index) const {
  if (index < 0 || index >= data.GetSize()) return 0.0;
  return data.Subscript(index);
}

// Reshaping

int VYN_Dmatrix::InsertDimension(int pos, int size) {
  // Each cell's value is repeated along the new dimension. Example {2,3} with pos 1 and size 2:
  // inner is 3 and outer 2, and each row is copied twice, giving {2,2,3}. A matrix with no
  // dimensions becomes all zeros.
  int n = dimensions.GetSize();
  if (pos < 0 || pos > n || size < 1) return VYN_OUT_OF_RANGE;
  VYN_intArray sizes;
  int res = sizes.SetSize(n + 1);
  if (res != VYN_NO_ERROR) return res;
  for (int i = 0, j = 0; i <= n; i++) sizes.Subscript(i) = (i == pos) ? size : dimensions.Subscript(j++);
  VYN_Dmatrix fresh;
  res = BuildShape(Ptr(sizes), n + 1, fresh);
  if (res != VYN_NO_ERROR) return res;
  double* to = Ptr(fresh.data);
  if (n == 0) {
    FillDoubles(to, fresh.data.GetSize(), 0.0);
  } else {
    // Each block of the dimensions from pos on is repeated size times.
    const double* from = Ptr(data);
    // With pos == n the new dimension is last, and a block is a single cell, which repeats size
    // times in a row.
    std::ptrdiff_t inner = (pos < n) ? static_cast<std::ptrdiff_t>(dimensions.Subscript(pos)) * preProd.Subscript(pos) : 1;
    std::ptrdiff_t outer = data.GetSize() / inner;
    for (std::ptrdiff_t o = 0; o < outer; o++) {
      for (int s = 0; s < size; s++) CopyDoubles(to + (o * size + s) * inner, from + o * inner, inner);
    }
  }
  SwapContents(fresh);
  return VYN_NO_ERROR;
}

int VYN_Dmatrix::AddDimension(int size) { return InsertDimension(dimensions.GetSize(), size); }

// Each old value fills the `repeat` cells that share its leading coordinates, e.g. {a,b} of {2}
// plus {3} gives {a,a,a,b,b,b}. An empty size list changes nothing.
int VYN_Dmatrix::AddDimensions(const VYN_intArray& sizes) {
  int n = dimensions.GetSize();
  int k = sizes.NumItems();
  if (k == 0) return VYN_NO_ERROR;
  // All dimensions at once: a refused size or shape leaves the matrix as it was.
  VYN_intArray all;
  int res = all.SetSize(n + k);
  if (res != VYN_NO_ERROR) return res;
  for (int i = 0; i < n; i++) all.Subscript(i) = dimensions.Subscript(i);
  for (int i = 0; i < k; i++) all.Subscript(n + i) = sizes.Subscript(i);
  VYN_Dmatrix fresh;
  res = BuildShape(Ptr(all), n + k, fresh);
  if (res != VYN_NO_ERROR) return res;
  double* to = Ptr(fresh.data);
  if (n == 0) {
    FillDoubles(to, fresh.data.GetSize(), 0.0);
  } else {
    const double* from = Ptr(data);
    std::ptrdiff_t repeat = fresh.data.GetSize() / data.GetSize();
    for (std::ptrdiff_t i = 0; i < data.GetSize(); i++) FillDoubles(to + i * repeat, repeat, from[i]);
  }
  SwapContents(fresh);
  return VYN_NO_ERROR;
}

// For each outer block the chosen slice is one contiguous run, copied to the next place in the
// result. Example {2,3}, d 1, slice 2 keeps (0,2) and (1,2). With one dimension, out becomes
// empty. out may be this matrix, because every read finishes before the swap.
int VYN_Dmatrix::BuildWithoutDimension(int d, int slice, VYN_Dmatrix& out) const {
  int n = dimensions.GetSize();
  VYN_Dmatrix fresh;
  if (n > 1) {
    VYN_intArray sizes;
    int res = sizes.SetSize(n - 1);
    if (res != VYN_NO_ERROR) return res;
    for (int i = 0, j = 0; i < n; i++) {
      if (i != d) sizes.Subscript(j++) = dimensions.Subscript(i);
    }
    res = BuildShape(Ptr(sizes), n - 1, fresh);
    if (res != VYN_NO_ERROR) return res;
    std::ptrdiff_t inner = Inner(d);
    std::ptrdiff_t sd = dimensions.Subscript(d);
    std::ptrdiff_t outer = Outer(d);
    const double* from = Ptr(data);
    double* to = Ptr(fresh.data);
    for (std::ptrdiff_t o = 0; o < outer; o++) CopyDoubles(to + o * inner, from + (o * sd + slice) * inner, inner);
  }
  out.SwapContents(fresh);
  return VYN_NO_ERROR;
}

int VYN_Dmatrix::RemoveDimension(int d, int slice) {
  if (d < 0 || d >= dimensions.GetSize()) return VYN_OUT_OF_RANGE;
  if (slice < 0 || slice >= dimensions.Subscript(d)) return VYN_OUT_OF_RANGE;
  return BuildWithoutDimension(d, slice, *this);
}

int VYN_Dmatrix::RemoveDimension(int d) { return RemoveDimension(d, 0); }

int VYN_Dmatrix::RemoveDimension(int d, int slice, VYN_Dmatrix& out) const {
  if (d < 0 || d >= dimensions.GetSize()) return VYN_OUT_OF_RANGE;
  if (slice < 0 || slice >= dimensions.Subscript(d)) return VYN_OUT_OF_RANGE;
  return BuildWithoutDimension(d, slice, out);
}

// With one dimension it answers success and leaves both outputs as they were; otherwise both
// outputs receive the new arrays by swap.
int VYN_Dmatrix::RemoveDimension(int d, int slice, VYN_intArray& outSizes, VYN_doubleArray& outData) const {
  int n = dimensions.GetSize();
  if (d < 0 || d >= n) return VYN_OUT_OF_RANGE;
  if (slice < 0 || slice >= dimensions.Subscript(d)) return VYN_OUT_OF_RANGE;
  if (n == 1) return VYN_NO_ERROR;
  VYN_Dmatrix fresh;
  int res = BuildWithoutDimension(d, slice, fresh);
  if (res != VYN_NO_ERROR) return res;
  // The sizes as list items.
  VYN_intArray sizes;
  res = sizes.SetSize(n - 1);
  if (res != VYN_NO_ERROR) return res;
  for (int i = 0; i < n - 1; i++) sizes.Add(fresh.dimensions.Subscript(i));
  outSizes.Swap(sizes);
  outData.Swap(fresh.data);
  return VYN_NO_ERROR;
}

// A negative item keeps that dimension, and an item in range fixes it; `base` is the index of the
// fixed coordinates with the kept ones at 0. Example {2,3} with {-1,2}: base 2, copying cells 2
// and 5. If none are kept, out becomes empty.
int VYN_Dmatrix::RemoveDimensions(const VYN_intArray& slices, VYN_Dmatrix& out) const {
  int n = dimensions.GetSize();
  if (slices.GetSize() < n) return VYN_OUT_OF_RANGE;
  int kept = 0;
  std::ptrdiff_t base = 0;  // offset of the held coordinates
  for (int i = 0; i < n; i++) {
    int s = slices.Subscript(i);
    if (s >= dimensions.Subscript(i)) return VYN_OUT_OF_RANGE;
    if (s < 0) {
      kept++;
    } else {
      base += static_cast<std::ptrdiff_t>(s) * preProd.Subscript(i);
    }
  }
  VYN_Dmatrix fresh;
  if (kept == n) {
    int res = (fresh = *this);
    if (res != VYN_NO_ERROR) return res;
  } else if (kept > 0) {
    VYN_intArray keptDims;  // this matrix's dimension of each new dimension
    int res = keptDims.SetSize(kept);
    if (res != VYN_NO_ERROR) return res;
    VYN_intArray sizes;
    res = sizes.SetSize(kept);
    if (res != VYN_NO_ERROR) return res;
    for (int i = 0, j = 0; i < n; i++) {
      if (slices.Subscript(i) < 0) {
        keptDims.Subscript(j) = i;
        sizes.Subscript(j++) = dimensions.Subscript(i);
      }
    }
    res = BuildShape(Ptr(sizes), kept, fresh);
    if (res != VYN_NO_ERROR) return res;
    VYN_intArray c;
    res = Zeros(c, kept);
    if (res != VYN_NO_ERROR) return res;
    // Odometer over the kept coordinates, the source index kept in step.
    const double* from = Ptr(data);
    double* to = Ptr(fresh.data);
    std::ptrdiff_t src = base;
    for (int t = 0; t < fresh.data.GetSize(); t++) {
      to[t] = from[src];
      // A coordinate that wraps to 0 first takes back c times its stride from src, so src keeps
      // tracking the coordinates.
      for (int j = kept - 1; j >= 0; j--) {
        int stride = preProd.Subscript(keptDims.Subscript(j));
        if (c.Subscript(j) < sizes.Subscript(j) - 1) {
          c.Subscript(j)++;
          src += stride;
          break;
        }
        src -= static_cast<std::ptrdiff_t>(c.Subscript(j)) * stride;
        c.Subscript(j) = 0;
      }
    }
  }
  out.SwapContents(fresh);
  return VYN_NO_ERROR;
}

// result(o,i) is the sum over k of cell(o,k,i) * w[k], added in slice order. Example {2,3}, d 1,
// weights {1,0,2}: row {a,b,c} gives a+2c. Weights past the size of d are not read.
int VYN_Dmatrix::BuildWeighted(int d, const VYN_doubleArray& weights, VYN_Dmatrix& out) const {
  int n = dimensions.GetSize();
  VYN_Dmatrix fresh;
  if (n > 1) {
    VYN_intArray sizes;
    int res = sizes.SetSize(n - 1);
    if (res != VYN_NO_ERROR) return res;
    for (int i = 0, j = 0; i < n; i++) {
      if (i != d) sizes.Subscript(j++) = dimensions.Subscript(i);
    }
    res = BuildShape(Ptr(sizes), n - 1, fresh);
    if (res != VYN_NO_ERROR) return res;
    std::ptrdiff_t inner = Inner(d);
    std::ptrdiff_t sd = dimensions.Subscript(d);
    std::ptrdiff_t outer = Outer(d);
    const double* from = Ptr(data);
    const double* w = Ptr(weights);
    double* to = Ptr(fresh.data);
    FillDoubles(to, fresh.data.GetSize(), 0.0);
    // Each new element accumulates its terms in slice order k = 0, 1, ...
    for (std::ptrdiff_t o = 0; o < outer; o++) {
      double* row = to + o * inner;
      for (std::ptrdiff_t k = 0; k < sd; k++) {
        const double* src = from + (o * sd + k) * inner;
        for (std::ptrdiff_t i = 0; i < inner; i++) row[i] += src[i] * w[k];
      }
    }
  }
  out.SwapContents(fresh);
  return VYN_NO_ERROR;
}

int VYN_Dmatrix::RemoveDimension(int d, const VYN_doubleArray& weights) {
  if (d < 0 || d >= dimensions.GetSize()) return VYN_OUT_OF_RANGE;
  // weights needs at least one item per slice of d.
  if (weights.GetSize() < dimensions.Subscript(d)) return VYN_OUT_OF_RANGE;
  return BuildWeighted(d, weights, *this);
}

int VYN_Dmatrix::RemoveDimension(int d, const VYN_doubleArray& weights, VYN_Dmatrix& out) const {
  if (d < 0 || d >= dimensions.GetSize()) return VYN_OUT_OF_RANGE;
  if (weights.GetSize() < dimensions.Subscript(d)) return VYN_OUT_OF_RANGE;
  return BuildWeighted(d, weights, out);
}

// Weights axis j runs along this matrix's dimension map[j] and must have the same size, and d must
// be among them. Each result cell sums cell times weight over the coordinate d, with the other
// coordinates matched.
int VYN_Dmatrix::RemoveDimension(int d, const VYN_Dmatrix& weights, const VYN_intArray& map) {
  int n = dimensions.GetSize();
  if (d < 0 || d >= n) return VYN_OUT_OF_RANGE;
  int k = map.NumItems();
  if (weights.dimensions.GetSize() != k) return VYN_OUT_OF_RANGE;
  bool hasD = false;
  for (int j = 0; j < k; j++) {
    int m = map.Subscript(j);
    if (m < 0 || m >= n || weights.dimensions.Subscript(j) != dimensions.Subscript(m)) return VYN_OUT_OF_RANGE;
    if (m == d) hasD = true;
  }
  if (!hasD) return VYN_OUT_OF_RANGE;

  // wstep[i]: how far the weights index moves per unit of this matrix's
  // coordinate i (a dimension named twice in map moves both weights axes).
  VYN_intArray wstep;
  int res = Zeros(wstep, n);
  if (res != VYN_NO_ERROR) return res;
  // Example this {2,3}, d 1, weights {2,3}, map {0,1}: weights strides {3,1} give wstep {3,1}. A
  // dimension missing from map keeps wstep 0, so the weight does not move along it.
  for (int j = 0; j < k; j++) wstep.Subscript(map.Subscript(j)) += weights.preProd.Subscript(j);

  VYN_Dmatrix fresh;
  if (n > 1) {
    VYN_intArray sizes;
    res = sizes.SetSize(n - 1);
    if (res != VYN_NO_ERROR) return res;
    for (int i = 0, j = 0; i < n; i++) {
      if (i != d) sizes.Subscript(j++) = dimensions.Subscript(i);
    }
    res = BuildShape(Ptr(sizes), n - 1, fresh);
    if (res != VYN_NO_ERROR) return res;
    VYN_intArray c;
    res = Zeros(c, n);
    if (res != VYN_NO_ERROR) return res;
    const double* from = Ptr(data);
    const double* w = Ptr(weights.data);
    double* to = Ptr(fresh.data);
    int sd = dimensions.Subscript(d);
    std::ptrdiff_t dStride = preProd.Subscript(d);
    std::ptrdiff_t dWStep = wstep.Subscript(d);
    std::ptrdiff_t src = 0;
    std::ptrdiff_t wsrc = 0;
    // Odometer over every coordinate but d, in the new matrix's order.
    for (int t = 0; t < fresh.data.GetSize(); t++) {
      double sum = 0.0;
      // src and wsrc address the current cell with coordinate d at 0, and s steps along d in both.
      for (int s = 0; s < sd; s++) sum += from[src + s * dStride] * w[wsrc + s * dWStep];
      to[t] = sum;
      // Each odometer move changes src and wsrc together, so both stay in step with c.
      for (int i = n - 1; i >= 0; i--) {
        if (i == d) continue;
        if (c.Subscript(i) < dimensions.Subscript(i) - 1) {
          c.Subscript(i)++;
          src += preProd.Subscript(i);
          wsrc += wstep.Subscript(i);
          break;
        }
        src -= static_cast<std::ptrdiff_t>(c.Subscript(i)) * preProd.Subscript(i);
        wsrc -= static_cast<std::ptrdiff_t>(c.Subscript(i)) * wstep.Subscript(i);
        c.Subscript(i) = 0;
      }
    }
  }
  SwapContents(fresh);
  return VYN_NO_ERROR;
}

// Per outer block the old slices are copied and a zero slice follows, e.g. rows {a,b,c} become
// {a,b,c,0}. A size of INT_MAX is refused before the int addition.
int VYN_Dmatrix::IncreaseDimensionSize(int d) {
  int n = dimensions.GetSize();
  if (d < 0 || d >= n) return VYN_OUT_OF_RANGE;
  int sd = dimensions.Subscript(d);
  if (sd == INT_MAX) return VYN_OUT_OF_MEMORY;
  VYN_intArray sizes;
  int res = (sizes = dimensions);
  if (res != VYN_NO_ERROR) return res;
  sizes.Subscript(d) = sd + 1;
  VYN_Dmatrix fresh;
  res = BuildShape(Ptr(sizes), n, fresh);
  if (res != VYN_NO_ERROR) return res;
  std::ptrdiff_t inner = Inner(d);
  std::ptrdiff_t outer = Outer(d);
  std::ptrdiff_t oldBlock = sd * inner;
  std::ptrdiff_t newBlock = oldBlock + inner;
  const double* from = Ptr(data);
  double* to = Ptr(fresh.data);
  for (std::ptrdiff_t o = 0; o < outer; o++) {
    CopyDoubles(to + o * newBlock, from + o * oldBlock, oldBlock);
    FillDoubles(to + o * newBlock + oldBlock, inner, 0.0);
  }
  SwapContents(fresh);
  return VYN_NO_ERROR;
}

// Only data is extended, and the new cells hold what Extend leaves. The limits are tested in 64
// bits against INT_MAX before anything changes, and the size of dimension 0 is updated only after
// Extend succeeds.
int VYN_Dmatrix::GrowFirstDimension(int count) {
  if (dimensions.GetSize() == 0 || count < 1) return VYN_OUT_OF_RANGE;
  // Row-major with dimension 0 slowest: its new slices go after the data,
  // and no stride changes.
  long long slices = static_cast<long long>(dimensions.Subscript(0)) + count;
  long long cells = slices * Inner(0);
  if (slices > INT_MAX || cells > INT_MAX) return VYN_OUT_OF_MEMORY;
  int res = data.Extend(static_cast<int>(cells));
  if (res != VYN_NO_ERROR) return res;
  dimensions.Subscript(0) = static_cast<int>(slices);
  return VYN_NO_ERROR;
}

// A size of 1 cannot shrink. Otherwise the last slice is dropped, e.g. rows {a,b,c} become {a,b}.
int VYN_Dmatrix::DecreaseDimensionSize(int d) {
  int n = dimensions.GetSize();
  if (d < 0 || d >= n) return VYN_OUT_OF_RANGE;
  int sd = dimensions.Subscript(d);
  if (sd <= 1) return VYN_OUT_OF_RANGE;
  VYN_intArray sizes;
  int res = (sizes = dimensions);
  if (res != VYN_NO_ERROR) return res;
  sizes.Subscript(d) = sd - 1;
  VYN_Dmatrix fresh;
  res = BuildShape(Ptr(sizes), n, fresh);
  if (res != VYN_NO_ERROR) return res;
  std::ptrdiff_t inner = Inner(d);
  std::ptrdiff_t outer = Outer(d);
  std::ptrdiff_t oldBlock = sd * inner;
  std::ptrdiff_t newBlock = oldBlock - inner;
  const double* from = Ptr(data);
  double* to = Ptr(fresh.data);
  for (std::ptrdiff_t o = 0; o < outer; o++) CopyDoubles(to + o * newBlock, from + o * oldBlock, newBlock);
  SwapContents(fresh);
  return VYN_NO_ERROR;
}

// ReCreate builds the new shape without copying cells, so the old values are not carried over.
int VYN_Dmatrix::ResizeDimension(int d, int size) {
  int n = dimensions.GetSize();
  if (d < 0 || d >= n || size < 1) return VYN_OUT_OF_RANGE;
  if (dimensions.Subscript(d) == size) return VYN_NO_ERROR;
  VYN_intArray sizes;
  int res = (sizes = dimensions);
  if (res != VYN_NO_ERROR) return res;
  sizes.Subscript(d) = size;
  return ReCreate(Ptr(sizes), n);
}

// Within each block of d, slices slice..sd-2 move up one place, the last slice is lost, and slice
// `slice` takes fill. Example {a,b,c,d}, slice 1, fill 0: {a,0,b,c}.
int VYN_Dmatrix::ShiftDataUpwards(int d, int slice, double fill) {
  int n = dimensions.GetSize();
  if (d < 0 || d >= n) return VYN_OUT_OF_RANGE;
  int sd = dimensions.Subscript(d);
  if (slice < 0 || slice >= sd) return VYN_OUT_OF_RANGE;
  std::ptrdiff_t inner = Inner(d);
  std::ptrdiff_t outer = Outer(d);
  double* base = Ptr(data);
  for (std::ptrdiff_t o = 0; o < outer; o++) {
    double* at = base + (o * sd + slice) * inner;
    CopyDoubles(at + inner, at, (sd - 1 - slice) * inner);
    FillDoubles(at, inner, fill);
  }
  return VYN_NO_ERROR;
}

int VYN_Dmatrix::ShiftDataUpwards(int d, int slice) { return ShiftDataUpwards(d, slice, 0.0); }

// Example {a,b,c,d} with slice 1 gives {a,c,d,0}.
int VYN_Dmatrix::ShiftDataDownwards(int d, int slice) {
  int n = dimensions.GetSize();
  if (d < 0 || d >= n) return VYN_OUT_OF_RANGE;
  int sd = dimensions.Subscript(d);
  if (slice < 0 || slice >= sd) return VYN_OUT_OF_RANGE;
  std::ptrdiff_t inner = Inner(d);
  std::ptrdiff_t outer = Outer(d);
  double* base = Ptr(data);
  for (std::ptrdiff_t o = 0; o < outer; o++) {
    double* block = base + o * sd * inner;
    CopyDoubles(block + slice * inner, block + (slice + 1) * inner, (sd - 1 - slice) * inner);
    FillDoubles(block + (sd - 1) * inner, inner, 0.0);
  }
  return VYN_NO_ERROR;
}

// New slice i takes old slice perm[i], e.g. {2,0,1} turns {a,b,c} into {c,a,b}. The result is
// built aside because copying in place would overwrite slices before they are read.
int VYN_Dmatrix::ChangeOrderWithinDimension(int d, const VYN_intArray& perm) {
  int n = dimensions.GetSize();
  if (d < 0 || d >= n) return VYN_OUT_OF_RANGE;
  int sd = dimensions.Subscript(d);
  int res = CheckPermutation(perm, sd);
  if (res != VYN_NO_ERROR) return res;
  VYN_Dmatrix fresh;
  res = BuildShape(Ptr(dimensions), n, fresh);
  if (res != VYN_NO_ERROR) return res;
  std::ptrdiff_t inner = Inner(d);
  std::ptrdiff_t outer = Outer(d);
  const double* from = Ptr(data);
  double* to = Ptr(fresh.data);
  for (std::ptrdiff_t o = 0; o < outer; o++) {
    for (int i = 0; i < sd; i++) {
      CopyDoubles(to + (o * sd + i) * inner, from + (o * sd + perm.Subscript(i)) * inner, inner);
    }
  }
  SwapContents(fresh);
  return VYN_NO_ERROR;
}

// New dimension i is old dimension perm[i]. Example {2,3} with {1,0}: shape {3,2}, newStep {1,2},
// so old (a,b) goes to 2b+a, a transpose.
int VYN_Dmatrix::ChangeOrderOfDimensions(const VYN_intArray& perm) {
  int n = dimensions.GetSize();
  int res = CheckPermutation(perm, n);
  if (res != VYN_NO_ERROR) return res;
  if (n == 0) return VYN_NO_ERROR;
  VYN_intArray sizes;
  res = sizes.SetSize(n);
  if (res != VYN_NO_ERROR) return res;
  for (int i = 0; i < n; i++) sizes.Subscript(i) = dimensions.Subscript(perm.Subscript(i));
  VYN_Dmatrix fresh;
  res = BuildShape(Ptr(sizes), n, fresh);
  if (res != VYN_NO_ERROR) return res;
  // newStep[j]: the new stride of old dimension j, which is new dimension i
  // where perm[i] = j.
  VYN_intArray newStep;
  res = newStep.SetSize(n);
  if (res != VYN_NO_ERROR) return res;
  for (int i = 0; i < n; i++) newStep.Subscript(perm.Subscript(i)) = fresh.preProd.Subscript(i);
  VYN_intArray c;
  res = Zeros(c, n);
  if (res != VYN_NO_ERROR) return res;
  const double* from = Ptr(data);
  double* to = Ptr(fresh.data);
  std::ptrdiff_t dst = 0;
  // Walk the old indexes in order with the old coordinates as an odometer.
  for (int t = 0; t < data.GetSize(); t++) {
    to[dst] = from[t];
    for (int j = n - 1; j >= 0; j--) {
      if (c.Subscript(j) < dimensions.Subscript(j) - 1) {
        c.Subscript(j)++;
        dst += newStep.Subscript(j);
        break;
      }
      dst -= static_cast<std::ptrdiff_t>(c.Subscript(j)) * newStep.Subscript(j);
      c.Subscript(j) = 0;
    }
  }
  SwapContents(fresh);
  return VYN_NO_ERROR;
}

// Values

void VYN_Dmatrix::FillWith(double v) { data.FillWith(v); }

void VYN_Dmatrix::Add(double v) {
  double* p = Ptr(data);
  for (int i = 0; i < data.GetSize(); i++) p[i] += v;
}

void VYN_Dmatrix::Multiply(double v) {
  double* p = Ptr(data);
  for (int i = 0; i < data.GetSize(); i++) p[i] *= v;
}

// Each run is multiplied item by item by the first RunLength() factors, e.g. runs of 2 with {2,3}
// turn {1,1,4,4} into {2,3,8,12}. An empty matrix answers success without checking v.
int VYN_Dmatrix::Multiply(const VYN_doubleArray& v) {
  if (data.GetSize() == 0) return VYN_NO_ERROR;
  int len = RunLength();
  if (v.GetSize() < len) return VYN_OUT_OF_RANGE;
  double* p = Ptr(data);
  const double* f = Ptr(v);
  for (int start = 0; start < data.GetSize(); start += len) {
    for (int i = 0; i < len; i++) p[start + i] *= f[i];
  }
  return VYN_NO_ERROR;
}

int VYN_Dmatrix::Add(const VYN_Dmatrix& m) {
  if (!CompatibleWith(m)) return VYN_OUT_OF_RANGE;
  double* p = Ptr(data);
  const double* q = Ptr(m.data);
  for (int i = 0; i < data.GetSize(); i++) p[i] += q[i];
  return VYN_NO_ERROR;
}

// This matrix may be a or b, because each cell is read before its own write.
int VYN_Dmatrix::Sum(const VYN_Dmatrix& a, const VYN_Dmatrix& b) {
  if (!CompatibleWith(a) || !CompatibleWith(b)) return VYN_OUT_OF_RANGE;
  double* p = Ptr(data);
  const double* x = Ptr(a.data);
  const double* y = Ptr(b.data);
  for (int i = 0; i < data.GetSize(); i++) p[i] = x[i] + y[i];
  return VYN_NO_ERROR;
}

int VYN_Dmatrix::Subtract(const VYN_Dmatrix& a, const VYN_Dmatrix& b) {
  if (!CompatibleWith(a) || !CompatibleWith(b)) return VYN_OUT_OF_RANGE;
  double* p = Ptr(data);
  const double* x = Ptr(a.data);
  const double* y = Ptr(b.data);
  for (int i = 0; i < data.GetSize(); i++) p[i] = x[i] - y[i];
  return VYN_NO_ERROR;
}

double VYN_Dmatrix::RunSum(int start) const {
  const double* p = Ptr(data) + start;
  double sum = 0.0;
  for (int i = 0; i < RunLength(); i++) sum += p[i];
  return sum;
}

// A sum of exactly 1.0 leaves the run as it is, and a sum of 0.0 makes it uniform. Example {2,6}:
// factor 1/8 gives {0.25,0.75}, and {0,0,0,0} gives 0.25 each.
void VYN_Dmatrix::NormalizeRun(int start) {
  int len = RunLength();
  double* p = Ptr(data) + start;
  double sum = RunSum(start);
  if (sum == 1.0) return;
  if (sum == 0.0) {
    FillDoubles(p, len, 1.0 / len);
    return;
  }
  double factor = 1.0 / sum;
  for (int i = 0; i < len; i++) p[i] *= factor;
}

void VYN_Dmatrix::Normalize() {
  if (data.GetSize() == 0) return;
  for (int start = 0; start < data.GetSize(); start += RunLength()) NormalizeRun(start);
}

// Predicts whether Normalize gives only finite values. Example {1e308,1e308}: the sum overflows to
// infinity, so the answer is false.
bool VYN_Dmatrix::NormalizesToFinite() const {
  if (data.GetSize() == 0) return true;
  const double* p = Ptr(data);
  for (int start = 0; start < data.GetSize(); start += RunLength()) {
    const double sum = RunSum(start);
    if (sum == 1.0 || sum == 0.0) continue;
    if (!std::isfinite(sum)) return false;
    const double factor = 1.0 / sum;
    for (int i = start; i < start + RunLength(); i++) {
      if (!std::isfinite(p[i] * factor)) return false;
    }
  }
  return true;
}

// A coordinate outside the shape leaves coords unchanged; otherwise their last item becomes 0.
int VYN_Dmatrix::Normalize(VYN_intArray& coords) {
  int index = CoordinatesToIndex(coords);
  if (index < 0) return VYN_OUT_OF_RANGE;
  coords.Subscript(dimensions.GetSize() - 1) = 0;
  NormalizeRun(index - index % RunLength());
  return VYN_NO_ERROR;
}

// Rounds down to the start of the run, e.g. index 6 with runs of 4 gives 4.
int VYN_Dmatrix::Normalize(int index) {
  if (index < 0 || index >= data.GetSize()) return VYN_OUT_OF_RANGE;
  NormalizeRun(index - index % RunLength());
  return VYN_NO_ERROR;
}

int VYN_Dmatrix::Normalized(VYN_intArray& coords) {
  int index = CoordinatesToIndex(coords);
  if (index < 0) return VYN_OUT_OF_RANGE;
  coords.Subscript(dimensions.GetSize() - 1) = 0;
  return Normalized(index);
}

// The comparison is exact, so a run that is off by rounding answers 0.
int VYN_Dmatrix::Normalized(int index) const {
  if (index < 0 || index >= data.GetSize()) return VYN_OUT_OF_RANGE;
  return RunSum(index - index % RunLength()) == 1.0 ? 1 : 0;
}

int VYN_Dmatrix::Complement(VYN_intArray& coords) {
  int index = CoordinatesToIndex(coords);
  if (index < 0) return VYN_OUT_OF_RANGE;
  coords.Subscript(dimensions.GetSize() - 1) = 0;
  return Complement(index);
}

// Example run {0.2,x,0.5}: x becomes 0.3. The result is negative when the other cells sum to more
// than 1.
int VYN_Dmatrix::Complement(int index) {
  if (index < 0 || index >= data.GetSize()) return VYN_OUT_OF_RANGE;
  int start = index - index % RunLength();
  double* p = Ptr(data);
  double others = 0.0;
  for (int i = start; i < start + RunLength(); i++) {
    if (i != index) others += p[i];
  }
  p[index] = 1.0 - others;
  return VYN_NO_ERROR;
}

// Answers 1 when every matching cell equals v exactly, and 0 otherwise. A negative item in fixed
// leaves that coordinate free; a fixed value past its dimension is refused, and a matrix with no
// cells answers 1.
int VYN_Dmatrix::CheckElements(double v, const VYN_intArray& fixed) const {
  int n = dimensions.GetSize();
  if (fixed.GetSize() < n) return VYN_OUT_OF_RANGE;
  for (int i = 0; i < n; i++) {
    if (fixed.Subscript(i) >= dimensions.Subscript(i)) return VYN_OUT_OF_RANGE;
  }
  if (data.GetSize() == 0) return 1;
  // The iterator only reads through the matrix.
  VYN_sysCoordinates walk(const_cast<VYN_Dmatrix&>(*this));
  // Free coordinates start at 0, so the walk begins at the first matching cell.
  for (int i = 0; i < n; i++) {
    int f = fixed.Subscript(i);
    if (f >= 0) walk.LockCoordinate(i);
    walk.Coordinates().Subscript(i) = f >= 0 ? f : 0;
  }
  if (walk.GoToCurrentPosition() != VYN_NO_ERROR) return VYN_OUT_OF_RANGE;
  do {
    if (walk.UncheckedValue() != v) return 0;
  } while (walk.Next() == VYN_NO_ERROR);
  return 1;
}

// The upper bounds of c1 and c2 are checked by the overload it calls; when d1 equals d2, c2 takes
// effect.
int VYN_Dmatrix::CheckElements(double v, int d1, int c1, int d2, int c2) const {
  int n = dimensions.GetSize();
  if (d1 < 0 || d1 >= n || d2 < 0 || d2 >= n) return VYN_OUT_OF_RANGE;
  if (c1 < 0 || c2 < 0) return VYN_OUT_OF_RANGE;
  VYN_intArray fixed;
  int res = fixed.SetSize(n);
  if (res != VYN_NO_ERROR) return res;
  fixed.FillWith(-1);
  fixed.Subscript(d1) = c1;
  fixed.Subscript(d2) = c2;
  return CheckElements(v, fixed);
}
