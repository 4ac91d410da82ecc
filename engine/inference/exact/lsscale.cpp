#include "inference/exact/lsscale.h"

#include "foundation/errorstrings.h"

#include <algorithm>
#include <cfloat>
#include <new>

namespace {

// A shift centres entries and product within the plain range only when they
// leave this much room.
constexpr int kShiftRoom = 64;
// A wide potential goes plain again when its positive entries span at most
// this many binary orders, leaving room for the products that follow.
constexpr int kNarrowSpan = 500;

// The exponents of the smallest and the largest positive finite entry;
// false (and 1, 1) when there is none.
bool PositiveRange(const double* d, int n, int& lo, int& hi) {
  double smallest = DBL_MAX;
  double largest = 0.0;
  for (int e = 0; e < n; ++e) {
    const double v = d[e];
    if (!(v > 0.0) || !(v <= DBL_MAX)) continue;
    smallest = v < smallest ? v : smallest;
    largest = v > largest ? v : largest;
  }
  if (!(largest > 0.0)) {
    lo = hi = 1;
    return false;
  }
  lo = LsScale::ExponentOf(smallest);
  hi = LsScale::ExponentOf(largest);
  return true;
}

// The exponents of the smallest and the largest positive mantissa of a wide
// potential; false when there is none.
bool WideRange(const double* d, const std::int64_t* x, int n, std::int64_t& bottom, std::int64_t& top) {
  bool any = false;
  for (int e = 0; e < n; ++e) {
    if (!(d[e] > 0.0)) continue;
    if (!any || x[e] > top) top = x[e];
    if (!any || x[e] < bottom) bottom = x[e];
    any = true;
  }
  return any;
}

}  // namespace

void LsScale::Release() {
  exponents.reset();
  count = 0;
}

void LsScale::Rescan(const double* d, int n) {
  Release();
  PositiveRange(d, n, low, high);
}

void LsScale::Shift(double* d, int n, int s) {
  // Two steps keep each factor a normal power of two.
  while (s != 0) {
    const int step = std::max(-1000, std::min(1000, s));
    const double f = std::ldexp(1.0, step);
    for (int e = 0; e < n; ++e) d[e] *= f;
    s -= step;
  }
}

int LsScale::PrepareSlow(double* d, int n, int factorLow, int factorHigh, bool mayShift, bool& plain,
                         std::int64_t& divided) {
  plain = false;
  if (IsWide()) return VYN_NO_ERROR;
  int lo = low + factorLow - 1;
  int hi = high + factorHigh;
  if (lo < kLowest || hi > kHighest) {
    PositiveRange(d, n, low, high);
    lo = low + factorLow - 1;
    hi = high + factorHigh;
  }
  if (lo >= kLowest && hi <= kHighest) {
    low = lo;
    high = hi;
    plain = true;
    return VYN_NO_ERROR;
  }
  const int unionLow = std::min(low, lo);
  const int unionHigh = std::max(high, hi);
  if (mayShift && unionHigh - unionLow <= kHighest - kLowest - kShiftRoom) {
    const int s = (kLowest + kHighest) / 2 - (unionLow + unionHigh) / 2;
    Shift(d, n, s);
    divided -= s;
    low = lo + s;
    high = hi + s;
    plain = true;
    return VYN_NO_ERROR;
  }
  return Widen(d, n);
}

void LsScale::RecenterSlow(double* d, int n, std::int64_t& divided) {
  const int k = high;
  // Coming down, the smallest entry must stay a normal double.
  const int shift = k > 0 ? std::min(k, low - kLowest) : k;
  if (k > 0 && shift <= 0) return;
  Shift(d, n, -shift);
  divided += shift;
  low -= shift;
  high -= shift;
}

int LsScale::Widen(double* d, int n) {
  if (IsWide()) return VYN_NO_ERROR;
  std::unique_ptr<std::int64_t[]> made(new (std::nothrow) std::int64_t[static_cast<std::size_t>(n > 0 ? n : 1)]);
  if (!made) return VYN_OUT_OF_MEMORY;
  for (int e = 0; e < n; ++e) Split(d[e], d[e], made[static_cast<std::size_t>(e)]);
  exponents = std::move(made);
  count = n;
  return VYN_NO_ERROR;
}

void LsScale::SettleWide(double* d, int n, std::int64_t& divided) {
  std::int64_t* x = exponents.get();
  std::int64_t bottom = 0;
  std::int64_t top = 0;
  if (!WideRange(d, x, n, bottom, top)) {
    // Nothing positive: the mantissas are the entries.
    SetPlain(1, 1);
    return;
  }
  divided += top;
  if (top - bottom <= kNarrowSpan) {
    for (int e = 0; e < n; ++e) d[e] = d[e] == 0.0 ? 0.0 : Scaled(d[e], x[e] - top);
    SetPlain(static_cast<int>(bottom - top), 0);
    return;
  }
  for (int e = 0; e < n; ++e) x[e] -= top;
}

void LsScale::FlattenWide(double* d, int n, std::int64_t& divided) {
  const std::int64_t* x = exponents.get();
  std::int64_t bottom = 0;
  std::int64_t top = 0;
  if (WideRange(d, x, n, bottom, top)) {
    divided += top;
    for (int e = 0; e < n; ++e) d[e] = d[e] == 0.0 ? 0.0 : Scaled(d[e], x[e] - top);
  }
  Rescan(d, n);
}

int LsScale::MakeExponents(int n) {
  if (IsWide() && count == n) return VYN_NO_ERROR;
  Release();
  exponents.reset(new (std::nothrow) std::int64_t[static_cast<std::size_t>(n > 0 ? n : 1)]);
  if (!exponents) return VYN_OUT_OF_MEMORY;
  count = n;
  return VYN_NO_ERROR;
}

std::unique_ptr<std::int64_t[]> LsScale::TakeExponents() {
  count = 0;
  return std::move(exponents);
}

int LsScale::CopyFrom(const LsScale& other) {
  low = other.low;
  high = other.high;
  if (!other.IsWide()) {
    Release();
    return VYN_NO_ERROR;
  }
  if (MakeExponents(other.count) != VYN_NO_ERROR) return VYN_OUT_OF_MEMORY;
  std::memcpy(exponents.get(), other.exponents.get(), static_cast<std::size_t>(count) * sizeof(std::int64_t));
  return VYN_NO_ERROR;
}
