#ifndef VYN_EQUATIONS_TMATRIX_H
#define VYN_EQUATIONS_TMATRIX_H

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"

#include <climits>
#include <cstdint>
#include <new>
#include <vector>

// A matrix of owned object pointers shaped like a VYN_Dmatrix: one cell per
// point of a grid of dimension sizes, row-major with the last dimension
// fastest. With sizes s0..s(n-1) the strides are preProd[n-1] = 1 and
// preProd[i] = preProd[i+1] * s(i+1); cell (c0, ..., c(n-1)) is
// elements[c0*preProd[0] + ... + c(n-1)]. The matrix owns every non-null cell.
//
// T needs a virtual destructor and a virtual Clone() const answering a new
// deep copy (null when it cannot be made). Policy supplies the object that
// fills the cells of a matrix that has none yet: static T* CreateDefault(),
// null when it cannot be made.
//
// Owners reshape the matrix by transforming an index map (BuildIndexMap, then
// one VYN_Dmatrix operation) and handing the result to Consolidate, which
// moves, clones and deletes the objects to match. The cell count never
// exceeds INT_MAX. A refused or failed call changes nothing; nothing here
// writes to the error log.
template <class T, class Policy>
class VYN_Tmatrix {
 public:
  VYN_Tmatrix() = default;

  // Sizes from the items of sizes, every cell null: the creator fills every
  // cell before the matrix is used. A size below 1, a cell count above
  // INT_MAX or a failed allocation leaves the matrix without dimensions.
  explicit VYN_Tmatrix(const VYN_intArray& sizes) {
    std::vector<T*> cells;
    if (BuildShape(sizes, dimensions, preProd, cells) != VYN_NO_ERROR) {
      dimensions.CleanUp();
      preProd.CleanUp();
      return;
    }
    elements.swap(cells);
  }

  // A deep copy; a failed allocation leaves the copy without dimensions.
  VYN_Tmatrix(const VYN_Tmatrix& other) { operator=(other); }

  // Deep copy: the source's shape and a Clone of each of its cells (null
  // cells stay null). 0, or VYN_OUT_OF_MEMORY with this matrix unchanged.
  int operator=(const VYN_Tmatrix& other) {
    if (&other == this) return VYN_NO_ERROR;
    VYN_Tmatrix copy;
    int res = (copy.dimensions = other.dimensions);
    if (res != VYN_NO_ERROR) return res;
    res = (copy.preProd = other.preProd);
    if (res != VYN_NO_ERROR) return res;
    if (!Resize(copy.elements, other.elements.size())) return VYN_OUT_OF_MEMORY;
    for (size_t i = 0; i < other.elements.size(); i++) {
      if (other.elements[i] == nullptr) continue;
      copy.elements[i] = other.elements[i]->Clone();
      if (copy.elements[i] == nullptr) return VYN_OUT_OF_MEMORY;
    }
    Swap(copy);
    return VYN_NO_ERROR;
  }

  ~VYN_Tmatrix() { DeleteAll(elements); }

  // Deletes every object; no dimensions remain.
  void CleanUp() {
    DeleteAll(elements);
    std::vector<T*>().swap(elements);
    dimensions.CleanUp();
    preProd.CleanUp();
  }

  // Exchanges shape and objects with other.
  void Swap(VYN_Tmatrix& other) {
    elements.swap(other.elements);
    dimensions.Swap(other.dimensions);
    preProd.Swap(other.preProd);
  }

  int GetSize() const { return static_cast<int>(elements.size()); }
  int GetNumberOfDimensions() const { return dimensions.NumItems(); }
  // The dimension sizes as items, and the strides (vector view).
  const VYN_intArray& GetDimensions() const { return dimensions; }
  const VYN_intArray& GetPreProd() const { return preProd; }

  // The object of the cell at a linear index (still owned by the matrix), or
  // null when the index is outside [0, GetSize()).
  T* GetElement(int index) const {
    if (index < 0 || index >= GetSize()) return nullptr;
    return elements[static_cast<size_t>(index)];
  }

  // Stores element in the cell at index, deleting the object there; the
  // matrix takes ownership. VYN_OUT_OF_RANGE for an index outside
  // [0, GetSize()) or a null element; the caller then keeps element.
  int SetElement(int index, T* element) {
    if (index < 0 || index >= GetSize() || element == nullptr) return VYN_OUT_OF_RANGE;
    T*& cell = elements[static_cast<size_t>(index)];
    if (cell != element) delete cell;
    cell = element;
    return VYN_NO_ERROR;
  }

  // Stores element in the cell at index and hands back the object that was
  // there (the caller owns it then), without allocating; null, with
  // nothing stored, for an index outside [0, GetSize()).
  T* ExchangeElement(int index, T* element) {
    if (index < 0 || index >= GetSize()) return nullptr;
    T* old = elements[static_cast<size_t>(index)];
    elements[static_cast<size_t>(index)] = element;
    return old;
  }

  // The linear index of the coordinates: the items of coords, or its
  // elements when it has no items. VYN_OUT_OF_RANGE unless there is exactly
  // one coordinate per dimension and each lies in [0, size of its dimension).
  int GetIndex(const VYN_intArray& coords) const {
    int n = GetNumberOfDimensions();
    int count = coords.Length();
    if (n == 0 || count != n) return VYN_OUT_OF_RANGE;
    int index = 0;
    for (int i = 0; i < n; i++) {
      int c = coords.Subscript(i);
      if (c < 0 || c >= dimensions.Subscript(i)) return VYN_OUT_OF_RANGE;
      index += c * preProd.Subscript(i);
    }
    return index;
  }

  // The same with one pointer per dimension (the caller supplies exactly
  // GetNumberOfDimensions() of them). VYN_OUT_OF_RANGE for a null list or
  // pointer, or a coordinate outside its dimension.
  int GetIndex(const int* const* coords) const {
    int n = GetNumberOfDimensions();
    if (n == 0 || coords == nullptr) return VYN_OUT_OF_RANGE;
    int index = 0;
    for (int i = 0; i < n; i++) {
      if (coords[i] == nullptr) return VYN_OUT_OF_RANGE;
      int c = *coords[i];
      if (c < 0 || c >= dimensions.Subscript(i)) return VYN_OUT_OF_RANGE;
      index += c * preProd.Subscript(i);
    }
    return index;
  }

  // The first step of every reshaping: map gets this matrix's dimension
  // sizes (none for a matrix without dimensions) and each of its values is
  // its own linear index. 0, or VYN_OUT_OF_MEMORY with map unchanged.
  int BuildIndexMap(VYN_Dmatrix& map) const {
    VYN_Dmatrix built;
    int n = GetNumberOfDimensions();
    if (n > 0) {
      int res = built.Setup(&dimensions.Subscript(0), n);
      if (res != VYN_NO_ERROR) return res;
      VYN_doubleArray& items = built.GetItems();
      for (int i = 0; i < items.GetSize(); i++) items.Subscript(i) = i;
    }
    return map = built;
  }

  // Reshapes the matrix to the shape of map. A matrix without cells gets one
  // new default object of the policy per cell of map, whatever map holds.
  // Otherwise value i of map (truncated toward zero) names the old cell whose
  // object new cell i takes: among the new cells that name the same old cell
  // the last receives the object itself and the earlier ones clones; objects
  // that no cell names are deleted. A map without values deletes every
  // object. VYN_OUT_OF_RANGE when a value names no old cell,
  // VYN_OUT_OF_MEMORY when an object or the cell list cannot be made; the
  // matrix is then unchanged.
  int Consolidate(const VYN_Dmatrix& map) {
    VYN_intArray sizes;
    for (int d = 0; d < map.GetNumberOfDimensions(); d++) {
      int res = sizes.Add(map.GetSizeOfDimension(d));
      if (res != VYN_NO_ERROR) return res;
    }
    VYN_intArray newDimensions;
    VYN_intArray newPreProd;
    std::vector<T*> cells;
    int res = BuildShape(sizes, newDimensions, newPreProd, cells);
    if (res != VYN_NO_ERROR) return res;
    size_t count = cells.size();

    if (elements.empty()) {
      for (size_t i = 0; i < count; i++) {
        cells[i] = Policy::CreateDefault();
        if (cells[i] == nullptr) {
          DeleteAll(cells);
          return VYN_OUT_OF_MEMORY;
        }
      }
      return Commit(newDimensions, newPreProd, cells);
    }

    // Which old cell every new cell names, and how many name each.
    const VYN_doubleArray& values = map.GetItems();
    std::vector<int> source;
    std::vector<int> named;
    std::vector<int> remaining;
    if (!Resize(source, count) || !Resize(named, elements.size()) ||
        !Resize(remaining, elements.size())) {
      return VYN_OUT_OF_MEMORY;
    }
    double oldCount = static_cast<double>(elements.size());
    for (size_t i = 0; i < count; i++) {
      double v = values.Subscript(static_cast<int>(i));
      // Written so that NaN fails too.
      if (!(v > -1.0 && v < oldCount)) return VYN_OUT_OF_RANGE;
      int j = static_cast<int>(v);
      source[i] = j;
      named[static_cast<size_t>(j)]++;
      remaining[static_cast<size_t>(j)]++;
    }

    // Clones first, so that a failed one leaves every old object in place.
    // A null cell stays null wherever it goes.
    for (size_t i = 0; i < count; i++) {
      size_t j = static_cast<size_t>(source[i]);
      if (remaining[j]-- < 2 || elements[j] == nullptr) continue;
      cells[i] = elements[j]->Clone();
      if (cells[i] == nullptr) {
        DeleteAll(cells);
        return VYN_OUT_OF_MEMORY;
      }
    }
    for (size_t i = 0; i < count; i++) {
      size_t j = static_cast<size_t>(source[i]);
      if (cells[i] == nullptr) cells[i] = elements[j];
    }
    for (size_t j = 0; j < elements.size(); j++) {
      if (named[j] == 0) delete elements[j];
      elements[j] = nullptr;
    }
    return Commit(newDimensions, newPreProd, cells);
  }

 private:
  // dims (items) and strides for sizes (items), and cells of their product,
  // all null. VYN_OUT_OF_RANGE for a size below 1, VYN_OUT_OF_MEMORY when the
  // product exceeds INT_MAX or an allocation fails.
  static int BuildShape(const VYN_intArray& sizes, VYN_intArray& dims, VYN_intArray& strides,
                        std::vector<T*>& cells) {
    int n = sizes.NumItems();
    int64_t product = n > 0 ? 1 : 0;
    for (int i = 0; i < n; i++) {
      int s = sizes.Subscript(i);
      if (s < 1) return VYN_OUT_OF_RANGE;
      product *= s;
      if (product > INT_MAX) return VYN_OUT_OF_MEMORY;
    }
    VYN_intArray builtDims;
    VYN_intArray builtStrides;
    int res = builtStrides.SetSize(n);
    if (res != VYN_NO_ERROR) return res;
    for (int i = 0; i < n; i++) {
      res = builtDims.Add(sizes.Subscript(i));
      if (res != VYN_NO_ERROR) return res;
    }
    int stride = 1;
    for (int i = n - 1; i >= 0; i--) {
      builtStrides.Subscript(i) = stride;
      stride *= sizes.Subscript(i);
    }
    std::vector<T*> built;
    if (!Resize(built, static_cast<size_t>(product))) return VYN_OUT_OF_MEMORY;
    dims.Swap(builtDims);
    strides.Swap(builtStrides);
    cells.swap(built);
    return VYN_NO_ERROR;
  }

  // Installs a new shape and cell list; the old cells have been moved or
  // deleted already.
  int Commit(VYN_intArray& dims, VYN_intArray& strides, std::vector<T*>& cells) {
    elements.swap(cells);
    dimensions.Swap(dims);
    preProd.Swap(strides);
    return VYN_NO_ERROR;
  }

  template <class U>
  static bool Resize(std::vector<U>& v, size_t n) {
    try {
      v.assign(n, U());
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  static void DeleteAll(std::vector<T*>& cells) {
    for (T*& cell : cells) {
      delete cell;
      cell = nullptr;
    }
  }

  std::vector<T*> elements;  // one per cell, row-major, owned
  VYN_intArray dimensions;   // sizes, list view
  VYN_intArray preProd;      // strides, vector view
};

#endif
