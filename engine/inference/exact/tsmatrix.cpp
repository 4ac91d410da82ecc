#include "inference/exact/tsmatrix.h"

#include "foundation/errorstrings.h"

#include <algorithm>
#include <new>
#include <utility>

bool TsMatrix::Mapping::Append(int counter, int reset, int step) {
  if (Len() >= kMaxEntries) return false;
  entries.push_back(TsOdometer{counter, reset, step, 0});
  return true;
}

void TsMatrix::Mapping::Clear() {
  std::vector<TsOdometer>().swap(entries);
}

TsMatrix::~TsMatrix() { delete[] data; }

int TsMatrix::Init(const Coords& newDims) {
  if (newDims.count < 1 || newDims.count > kMaxDims) return VYN_OUT_OF_RANGE;
  std::size_t total = 1;
  for (int i = 0; i < newDims.count; ++i) {
    int s = newDims.items[i];
    if (s < 1) return VYN_OUT_OF_RANGE;
    // Both factors are at most 2^30, so the product fits in 64 bits.
    total *= static_cast<std::size_t>(s);
    if (total > kMaxSize) return VYN_OUT_OF_RANGE;
  }
  if (capacity < total) {
    double* fresh = new (std::nothrow) double[total];
    if (fresh == nullptr) return VYN_OUT_OF_MEMORY;
    delete[] data;
    data = fresh;
    capacity = total;
  }
  size = total;
  dims = newDims;
  return VYN_NO_ERROR;
}

void TsMatrix::Release() {
  delete[] data;
  data = nullptr;
  size = 0;
  capacity = 0;
  dims.count = 0;
}

int TsMatrix::CreateMapping(Mapping& out, const Coords& big, const Coords& small) const {
  // A table over no node has the single dimension 1.
  bool scalar = big.count == 0 && size == 1;
  if ((big.count != dims.count && !scalar) || small.count > big.count) return VYN_OUT_OF_RANGE;
  Mapping built;
  long long a = 1;  // entries of the small table covered so far
  int i = 0;
  int j = 0;
  bool ok = true;
  while (j < small.count && ok) {
    long long absent = 1;
    while (i < big.count && big.items[i] != small.items[j]) absent *= dims.items[i++];
    if (i == big.count) return VYN_OUT_OF_RANGE;  // small is not a subsequence of big
    // Absent dimensions: the pointer goes back to the start of the current
    // block of the small table.
    if (absent > 1) ok = built.Append(static_cast<int>(absent - 1), static_cast<int>(absent - 1), static_cast<int>(1 - a));
    long long present = 1;
    while (i < big.count && j < small.count && big.items[i] == small.items[j]) {
      present *= dims.items[i++];
      ++j;
    }
    if (ok) ok = built.Append(static_cast<int>(present - 1), static_cast<int>(present - 1), 1);
    a *= present;
  }
  if (small.count == 0) {
    // Everything sums into one entry; entry 0 must not be the final entry,
    // which the walkers never reset.
    long long all = static_cast<long long>(size);
    ok = built.Append(static_cast<int>(all - 1), static_cast<int>(all - 1), 0);
  }
  if (ok) ok = built.Append(-1, -1, static_cast<int>(1 - a));
  if (!ok || built.Len() + out.Len() > Mapping::kMaxEntries) return VYN_OUT_OF_RANGE;
  for (int k = 0; k < built.Len(); ++k) {
    const TsOdometer& e = built.Odo()[k];
    out.Append(e.counter, e.reset, e.step);
  }
  return VYN_NO_ERROR;
}

void TsMatrix::Swap(TsMatrix& other) {
  std::swap(data, other.data);
  std::swap(size, other.size);
  std::swap(capacity, other.capacity);
  std::swap(dims, other.dims);
}

double TsMatrix::MarginalizeAll() const {
  double sum = 0.0;
  for (std::size_t k = 0; k < size; ++k) sum += data[k];
  return sum;
}

double TsMatrix::MaxMarginalizeAll() const {
  double best = 0.0;
  for (std::size_t k = 0; k < size; ++k) best = std::max(best, data[k]);
  return best;
}

void TsMatrix::Multiply(double x) {
  for (std::size_t k = 0; k < size; ++k) data[k] *= x;
}

void TsMatrix::Fill(double x) { std::fill(data, data + size, x); }

bool TsMatrix::AllThisValue(double x) const {
  for (std::size_t k = 0; k < size; ++k) {
    if (data[k] != x) return false;
  }
  return true;
}
