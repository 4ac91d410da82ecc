#ifndef VYN_INFERENCE_EXACT_TSMATRIX_H
#define VYN_INFERENCE_EXACT_TSMATRIX_H

#include "inference/exact/tsodometer.h"

#include <cstddef>
#include <vector>

// A potential table of the default join-tree engine: a clique potential or a
// separator message over at most 30 variables. It owns its entries and keeps
// its storage when a shape of fewer entries is set.
//
// Layout: the first dimension varies fastest; with sizes n0, n1, ... the
// entry (s0, s1, s2, ...) is at s0 + n0 * (s1 + n1 * (s2 + ...)).
class TsMatrix {
 public:
  static constexpr int kMaxDims = 30;
  // Largest number of entries a table may have (2^30).
  static constexpr std::size_t kMaxSize = std::size_t{1} << 30;

  // A list of at most 30 ints: node positions (ascending) or dimension sizes.
  struct Coords {
    int count = 0;
    int items[kMaxDims];

    // False (and nothing added) when the list is full.
    bool Add(int v) {
      if (count >= kMaxDims) return false;
      items[count++] = v;
      return true;
    }
    // Position of v among the items, or -1.
    int Find(int v) const {
      for (int i = 0; i < count; ++i) {
        if (items[i] == v) return i;
      }
      return -1;
    }
    bool Contains(int v) const { return Find(v) >= 0; }
  };

  // How a pointer into a small table moves while a big table is walked
  // linearly: at most 31 odometer entries, the last one the final entry.
  class Mapping {
   public:
    static constexpr int kMaxEntries = kMaxDims + 1;

    int Len() const { return static_cast<int>(entries.size()); }
    bool Empty() const { return entries.empty(); }
    // The first entry, for the walkers; null while empty.
    TsOdometer* Odo() { return entries.empty() ? nullptr : entries.data(); }
    // False (and nothing added) when 31 entries are there.
    bool Append(int counter, int reset, int step);
    // Forgets the entries and frees their storage.
    void Clear();

   private:
    std::vector<TsOdometer> entries;
  };

  TsMatrix() = default;
  TsMatrix(const TsMatrix&) = delete;
  TsMatrix& operator=(const TsMatrix&) = delete;
  ~TsMatrix();

  // Sets the shape (sizes at least 1, at most 30 of them, at most 2^30
  // entries). New storage is allocated only when the capacity is smaller
  // than the size. Contents are undefined afterwards. VYN_OUT_OF_RANGE for a
  // bad shape, VYN_OUT_OF_MEMORY when storage cannot be had; the table is
  // unchanged on failure.
  int Init(const Coords& dims);
  // Frees the storage; the table is empty (size 0, no dimensions).
  void Release();

  // Appends to out the entries that move a pointer into a table over
  // `small` while this table, over `big` (its dimensions are the sizes of
  // the nodes of big), is walked linearly. small is a subsequence of big,
  // both ascending. VYN_OUT_OF_RANGE (out unchanged) when it is not, or when
  // the mapping would need more than 31 entries.
  int CreateMapping(Mapping& out, const Coords& big, const Coords& small) const;

  // Exchanges data, dimensions, size and capacity.
  void Swap(TsMatrix& other);

  double MarginalizeAll() const;
  // The largest entry, or 0 when every entry is below 0.
  double MaxMarginalizeAll() const;
  void Multiply(double x);
  void Fill(double x);
  bool AllThisValue(double x) const;

  bool Empty() const { return size == 0; }
  std::size_t GetSize() const { return size; }
  std::size_t GetCapacity() const { return capacity; }
  const Coords& GetDims() const { return dims; }
  double* Data() { return data; }
  const double* Data() const { return data; }
  double* Begin() { return data; }
  double* End() { return data + size; }
  const double* Begin() const { return data; }
  const double* End() const { return data + size; }

 private:
  double* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
  Coords dims;
};

#endif
