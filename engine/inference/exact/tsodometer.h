#ifndef VYN_INFERENCE_EXACT_TSODOMETER_H
#define VYN_INFERENCE_EXACT_TSODOMETER_H

#include <cstddef>
#include <vector>

// One counter of an odometer walk. A walk moves one or two pointers into a
// table while another table is walked linearly; a list of counters (entry 0
// the fastest, the last one a final entry that only absorbs the carry of a
// complete walk) says how far the pointers move at each step.
//
// Walk rule: after each walked entry, while entry 0's counter is above 0 the
// pointers move by entry 0's step and the counter drops by one; otherwise
// entry 0 takes its reset again and the following entries, in order, that
// stand at 0 take their resets, until one with a nonzero counter is found:
// that counter drops by one and the pointers move by its step. Counters start
// at their resets and a whole walk brings them back (the final entry keeps
// counting down), so a list of counters serves any number of whole walks.
struct TsOdometer {
  int counter;  // counts down
  int reset;    // taken again after 0
  int step;     // pointer move, in entries, when this counter drops
  int spare;    // unused; keeps an entry at four ints
};

// The walkers. [first, last) is the linearly walked range; p (and q) move by
// the odometer starting at odo. Each runs over entry 0's runs (reset + 1
// entries at a fixed step) in a tight loop and handles a carry once per run.

// Each walked entry = *p.
void TsOdoCopy(double* first, double* last, const double* p, TsOdometer* odo);
// Each walked entry *= *p.
void TsOdoMultiply(double* first, double* last, const double* p, TsOdometer* odo);
// Each walked entry = entry * *p / *q, exactly 0 where *q is 0; p and q move
// together.
void TsOdoMulDiv(double* first, double* last, const double* p, const double* q, TsOdometer* odo);
// *p += each walked entry (sums a large table into a small one).
void TsOdoMarginalize(double* p, const double* first, const double* last, TsOdometer* odo);
// *p = the larger of *p and each walked entry.
void TsOdoMaxMarginalize(double* p, const double* first, const double* last, TsOdometer* odo);
// *p += each walked entry times 1 / x.
void TsOdoSumDiv(double* p, const double* first, const double* last, double x, TsOdometer* odo);

// A walk of one table (the walked table: a clique potential) in blocks, with
// any number of linked tables read or written along it. A linked table is
// given by its stride along each dimension of the walked table (0 where it
// lacks the dimension) and the offset of the entry that goes with the walked
// table's first entry, so it may be a separator message as well as a
// conditional table with its own dimension order and fixed evidence.
//
// The walked table's first dimensions form a block of contiguous entries; for
// each link the offsets within a block are precomputed once (a unit,
// broadcast or fixed-stride pattern, or else runs of such, or an offset
// list), and an odometer over the remaining dimensions moves each link's base
// once per block. The kernels work on chunks of at most kChunk entries of a
// block, so callers keep their per-chunk buffers on the stack, and run over
// contiguous memory or a fixed stride without any test of coordinates per
// entry.
class TsBlockWalk {
 public:
  static constexpr int kMaxDims = 30;
  static constexpr int kChunk = 512;

  TsBlockWalk() = default;
  TsBlockWalk(const TsBlockWalk&) = delete;
  TsBlockWalk& operator=(const TsBlockWalk&) = delete;

  // Starts a walk over a table of these dimension sizes (first fastest; each
  // at least 1, at most 30 of them; none means one entry). Links are dropped;
  // room is made for `links` of them (0 or VYN_OUT_OF_MEMORY).
  int SetShape(const int* sizes, int count, int links = 0);
  // Adds a link: strides[d] for each dimension d of the walked table. Answers
  // its index, or VYN_OUT_OF_MEMORY.
  int AddLink(const std::ptrdiff_t* strides, std::ptrdiff_t start);
  // Chooses the block and prepares every link; 0 or VYN_OUT_OF_MEMORY.
  int Finish();
  // Frees everything.
  void Release();

  std::size_t GetSize() const { return size; }
  int GetDimSize(int d) const { return sizes[d]; }
  int GetLinkCount() const { return static_cast<int>(links.size()); }
  std::size_t GetBlockSize() const { return blockSize; }

  // Calls f(first, pos, count, bases) for every chunk in walk order: `first`
  // is the index in the walked table of the chunk's first entry, `pos` its
  // position within its block (for the kernels), count at most kChunk, and
  // bases[l] the base offset of link l for the block.
  template <typename F>
  void Run(F&& f);

  // Whether the link reads one entry for a whole block (its base).
  bool IsConstant(int link) const { return links[static_cast<std::size_t>(link)].kind == kZero; }

  // The kernels on a chunk (pos, count) of the block whose link base is base.
  // out[k] = t[link offset of k]
  void Load(int link, const double* t, std::ptrdiff_t base, int pos, int count, double* out) const;
  // io[k] *= t[link offset of k]
  void MulBy(int link, const double* t, std::ptrdiff_t base, int pos, int count, double* io) const;
  // io[k] = io[k] * p / q at the link offset of k, exactly 0 where q is 0
  void MulDiv(int link, const double* p, const double* q, std::ptrdiff_t base, int pos, int count,
              double* io) const;
  // t[link offset of k] += in[k]
  void AddTo(int link, double* t, std::ptrdiff_t base, int pos, int count, const double* in) const;
  // out[k] = link offset of k
  void Offsets(int link, std::ptrdiff_t base, int pos, int count, std::ptrdiff_t* out) const;
  // The sum of in[0 .. count), in four running parts.
  static double Sum(const double* in, int count);

 private:
  // How a link's offset moves within a block: not at all, by one, by a
  // fixed stride (the link is affine over the whole block), in runs that are
  // affine (each run's start listed), or entry by entry (each offset
  // listed).
  enum Kind { kZero, kUnit, kStrided, kRuns, kOffsets };
  struct Link {
    std::ptrdiff_t start = 0;
    Kind kind = kZero;
    std::ptrdiff_t stride = 0;  // along the first dimension
    int affine = 0;             // leading dimensions over which the link is affine
    std::size_t run = 1;        // kRuns: entries per run
    // Where the link's list starts in `lists`: kRuns, each run's start;
    // kOffsets, each entry's offset.
    std::size_t listAt = 0;
  };
  // Finish without the guard against failed allocations.
  void Prepare();
  // The number of leading dimensions over which link l's offset is the
  // entry's position times its first stride.
  int AffineDims(std::size_t l) const;
  const std::ptrdiff_t* StridesOf(std::size_t l) const { return strides.data() + l * static_cast<std::size_t>(dims); }
  // Splits a chunk into stretches over which the link moves at its stride.
  template <typename F>
  void ForRuns(const Link& link, std::ptrdiff_t base, int pos, int count, F f) const;

  int dims = 0;
  int sizes[kMaxDims] = {};
  std::size_t size = 1;
  int blockDims = 0;
  std::size_t blockSize = 1;
  std::vector<Link> links;
  // Per link, `dims` entries each: its stride along each dimension, and
  // (from blockDims on) the base's move on a carry into each dimension.
  std::vector<std::ptrdiff_t> strides;
  std::vector<std::ptrdiff_t> steps;
  std::vector<int> lists;
  std::vector<std::ptrdiff_t> bases;  // per link, during Run
  int counters[kMaxDims] = {};        // per outer dimension, during Run
};

template <typename F>
void TsBlockWalk::Run(F&& f) {
  const std::size_t n = links.size();
  for (std::size_t l = 0; l < n; ++l) bases[l] = links[l].start;
  for (int d = blockDims; d < dims; ++d) counters[d] = 0;
  for (std::size_t first = 0; first < size; first += blockSize) {
    for (std::size_t pos = 0; pos < blockSize; pos += kChunk) {
      std::size_t left = blockSize - pos;
      int count = left < static_cast<std::size_t>(kChunk) ? static_cast<int>(left) : kChunk;
      f(first + pos, static_cast<int>(pos), count, bases.data());
    }
    // The odometer over the dimensions outside the block.
    int d = blockDims;
    while (d < dims && ++counters[d] == sizes[d]) {
      counters[d] = 0;
      ++d;
    }
    if (d == dims) break;
    const std::ptrdiff_t* step = steps.data() + d;
    for (std::size_t l = 0; l < n; ++l) bases[l] += step[l * static_cast<std::size_t>(dims)];
  }
}

#endif
