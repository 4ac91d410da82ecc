/*
 * Keeps non-negative numbers and entry-by-entry products as a double mantissa with a 64-bit binary
 * exponent, so long products neither underflow nor overflow. It turns them back into plain doubles
 * summing to 1 or into the wide mantissa-and-exponent form. VYN_scaledProduct::Multiply gathers
 * factors and counts zero factors apart. Normalized and Scaled first try WritePlain, which stays
 * in plain doubles while every entry shares one exponent. Otherwise they fall back to Entry
 * through WriteScaled and read its scratch vectors m and e. Scaled passes its result to
 * VYN_SettleScaled, which picks the plain or wide form from the spread of binary orders.
 */
#include "inference/scaledproduct.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Mantissas are brought back into range once they leave [2^-512, 2^512],
// and factors outside [2^-500, 2^500] are split first, so no product of a
// mantissa and a factor can underflow or overflow.
constexpr double kLow = 0x1p-512;
constexpr double kHigh = 0x1p512;
constexpr double kFactorLow = 0x1p-500;
constexpr double kFactorHigh = 0x1p500;
// Weights and divisors that such a mantissa can meet in plain arithmetic:
// the result stays within [2^-1012, 2^1012], normal doubles.
constexpr double kPlainLow = 0x1p-250;
constexpr double kPlainHigh = 0x1p250;
// Two numbers further apart than this many binary orders: the smaller is
// below the rounding of the larger, and below the smallest double beside it.
constexpr std::int64_t kLost = 1100;

// The smallest ratio of two entries of a plain message. (A largest entry
// below 2^-114 lets through any smaller one: scaled to sum 1, that still
// lies within the spread.)
constexpr double kPlainRatio = 0x1p-960;
static_assert(kScaledPlainSpread == 960, "kPlainRatio is 2^-kScaledPlainSpread");

// Null means there is no weight or divisor, which keeps the plain path open; a zero entry is
// allowed because WritePlain then writes 0 or skips the division.
bool Plain(const double* v, std::size_t x) {
  return v == nullptr || v[x] == 0.0 || (v[x] >= kPlainLow && v[x] <= kPlainHigh);
}

// m * 2^shift for a shift that may be far below the range of an int.
double Shifted(double m, std::int64_t shift) {
  // A positive shift is clamped to 0, since callers only shift toward the largest exponent; below
  // -1100 the answer is 0, which also keeps the cast to int in range. Shifted(0.75, -1) is 0.375.
  return shift < -kLost ? 0.0 : std::ldexp(m, static_cast<int>(std::min<std::int64_t>(shift, 0)));
}

}  // namespace

VYN_scaledNumber VYN_scaledNumber::Of(double v, std::int64_t ve) {
  VYN_scaledNumber out;
  // Zero, a negative value or NaN gives m = 0, e = 0. Of(3, 10): frexp gives 0.75 with k = 2, so e
  // = 12, and 0.75 * 2^12 = 3 * 2^10.
  if (!(v > 0.0)) return out;
  int k = 0;
  out.m = std::frexp(v, &k);
  out.e = ve + k;
  return out;
}

void VYN_scaledNumber::Multiply(double v, std::int64_t ve) {
  // A zero stays zero whatever the factor; a factor that is not positive makes the number zero
  // with exponent 0.
  if (m == 0.0) return;
  if (!(v > 0.0)) {
    m = 0.0;
    e = 0;
    return;
  }
  int k1 = 0;
  int k2 = 0;
  const double f = std::frexp(v, &k1);
  // Both mantissas lie in [0.5, 1), so their product lies in [0.25, 1) and this frexp moves it by
  // at most one binary order.
  m = std::frexp(m * f, &k2);
  e += ve + k1 + k2;
}

void VYN_scaledNumber::Divide(double v, std::int64_t ve) {
  if (m == 0.0) return;
  int k1 = 0;
  int k2 = 0;
  const double f = std::frexp(v, &k1);
  m = std::frexp(m / f, &k2);
  e += k2 - k1 - ve;
}

void VYN_scaledNumber::Add(const VYN_scaledNumber& t) {
  if (t.m == 0.0) return;
  if (m == 0.0) {
    *this = t;
    return;
  }
  // The smaller term is shifted down to the larger one's exponent, so the sum stays below 2. 0.5 *
  // 2^3 plus 0.75 * 2^2 gives 0.875 at exponent 3, which is 7.
  if (t.e > e) {
    m = Shifted(m, e - t.e) + t.m;
    e = t.e;
  } else {
    m += Shifted(t.m, t.e - e);
  }
  int k = 0;
  m = std::frexp(m, &k);
  e += k;
}

bool VYN_SettleScaled(double* value, std::int64_t* exponent, int n) {
  // The usual case: no exponents, and positive values within the plain
  // spread of each other.
  double smallest = std::numeric_limits<double>::infinity();
  double largest = 0.0;
  double sum = 0.0;
  bool flat = true;
  for (int x = 0; x < n; ++x) {
    const double v = value[x];
    if (!(v > 0.0)) continue;
    flat = flat && exponent[x] == 0;
    smallest = std::min(smallest, v);
    largest = std::max(largest, v);
    sum += v;
  }
  // With no positive entry, smallest stays infinite and the test passes, so every entry is written
  // 0 without dividing by the zero sum.
  if (flat && smallest >= largest * kPlainRatio && sum <= std::numeric_limits<double>::max()) {
    for (int x = 0; x < n; ++x) {
      value[x] = value[x] > 0.0 ? value[x] / sum : 0.0;
      exponent[x] = 0;
    }
    return false;
  }
  std::int64_t top = std::numeric_limits<std::int64_t>::min();
  std::int64_t bottom = std::numeric_limits<std::int64_t>::max();
  for (int x = 0; x < n; ++x) {
    if (!(value[x] > 0.0)) {
      value[x] = 0.0;
      exponent[x] = 0;
      continue;
    }
    // The whole entry value * 2^exponent lies in [2^(order-1), 2^order).
    const std::int64_t order = exponent[x] + std::ilogb(value[x]) + 1;
    top = std::max(top, order);
    bottom = std::min(bottom, order);
  }
  if (bottom > top) return false;  // every entry 0
  // Entries 1 and 2^-100 have orders 1 and -99, a spread of 100, so both are shifted by -1 and
  // divided by their sum.
  if (top - bottom <= kScaledPlainSpread) {
    sum = 0.0;
    for (int x = 0; x < n; ++x) {
      if (value[x] == 0.0) continue;
      // Within [2^-kScaledPlainSpread, 1): a normal double.
      value[x] = std::ldexp(value[x], static_cast<int>(exponent[x] - top));
      exponent[x] = 0;
      sum += value[x];
    }
    for (int x = 0; x < n; ++x) value[x] /= sum;
    return false;
  }
  // Entries 1 and 2^-2000 (orders 1 and -1999) become 0.5 * 2^0 and 0.5 * 2^-2000, so the largest
  // entry gets exponent 0.
  for (int x = 0; x < n; ++x) {
    if (value[x] == 0.0) continue;
    int k = 0;
    value[x] = std::frexp(value[x], &k);
    exponent[x] += k - top;
  }
  return true;
}

void VYN_scaledProduct::Reset(int n) {
  const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
  mantissa.assign(size, 1.0);
  exponent.assign(size, 0);
  zeros.assign(size, 0);
}

void VYN_scaledProduct::Multiply(const double* factor, const std::int64_t* factorExponent) {
  for (std::size_t x = 0; x < mantissa.size(); ++x) {
    double f = factor[x];
    // The mantissa is left alone, so the product of the other factors survives for Entry when this
    // zero factor is divided out.
    if (f == 0.0) {
      ++zeros[x];
      continue;
    }
    int k = 0;
    // Splitting such a factor, and renormalising only when the product leaves [2^-512, 2^512],
    // keeps every product in double range while skipping frexp in the usual case; stored mantissas
    // therefore need not lie in [0.5, 1).
    if (f < kFactorLow || f > kFactorHigh) {
      f = std::frexp(f, &k);
      exponent[x] += k;
    }
    if (factorExponent != nullptr) exponent[x] += factorExponent[x];
    double product = mantissa[x] * f;
    if (product < kLow || product > kHigh) {
      product = std::frexp(product, &k);
      exponent[x] += k;
    }
    mantissa[x] = product;
  }
}

bool VYN_scaledProduct::Entry(std::size_t x, VYN_scaledView weight, VYN_scaledView without, double& mm,
                              std::int64_t& ee) const {
  // An entry is non-zero only when its zero count matches what the divisor removes: one zero
  // factor where without[x] is 0, none otherwise. With factors 0 and 0.5, dividing out the 0 gives
  // 0.5, and dividing out the 0.5 gives 0.
  const bool dropsZero = without.value != nullptr && without.value[x] == 0.0;
  if (zeros[x] != (dropsZero ? 1 : 0) || !(mantissa[x] > 0.0)) return false;
  int k = 0;
  mm = std::frexp(mantissa[x], &k);
  ee = exponent[x] + k;
  if (without.value != nullptr && !dropsZero) {
    mm /= std::frexp(without.value[x], &k);
    ee -= k;
    if (without.exponent != nullptr) ee -= without.exponent[x];
  }
  if (weight.value != nullptr) {
    if (!(weight.value[x] > 0.0)) return false;
    mm *= std::frexp(weight.value[x], &k);
    ee += k;
    if (weight.exponent != nullptr) ee += weight.exponent[x];
  }
  // A division by and a multiplication by values in [0.5, 1) leave mm in (0.25, 2); this frexp
  // brings it back into [0.5, 1).
  mm = std::frexp(mm, &k);
  ee += k;
  return true;
}

bool VYN_scaledProduct::WritePlain(double* out, VYN_scaledView weight, VYN_scaledView without) const {
  if (weight.exponent != nullptr || without.exponent != nullptr) return false;
  const std::size_t n = mantissa.size();
  for (std::size_t x = 0; x < n; ++x) {
    // With one shared exponent, out holds every entry over the same power of two, so the ratios
    // hold.
    if (exponent[x] != exponent[0] || !Plain(weight.value, x) || !Plain(without.value, x)) return false;
  }
  for (std::size_t x = 0; x < n; ++x) {
    const bool dropsZero = without.value != nullptr && without.value[x] == 0.0;
    double v = 0.0;
    if (zeros[x] == (dropsZero ? 1 : 0) && (weight.value == nullptr || weight.value[x] > 0.0)) {
      v = mantissa[x];
      if (weight.value != nullptr) v *= weight.value[x];
      if (without.value != nullptr && !dropsZero) v /= without.value[x];
    }
    out[x] = v;
  }
  return true;
}

bool VYN_scaledProduct::WriteScaled(VYN_scaledView weight, VYN_scaledView without) const {
  const std::size_t n = mantissa.size();
  m.resize(n);
  e.resize(n);
  bool any = false;
  for (std::size_t x = 0; x < n; ++x) {
    if (Entry(x, weight, without, m[x], e[x])) {
      any = true;
    } else {
      m[x] = 0.0;
      e[x] = 0;
    }
  }
  return any;
}

bool VYN_scaledProduct::Normalized(double* out, VYN_scaledView weight, VYN_scaledView without) const {
  const std::size_t n = mantissa.size();
  if (!WritePlain(out, weight, without)) {
    const bool any = WriteScaled(weight, without);
    std::int64_t top = std::numeric_limits<std::int64_t>::min();
    for (std::size_t x = 0; x < n; ++x) {
      // Entries are shifted down from the largest exponent, whose entry keeps its mantissa in
      // [0.5, 1); an entry more than 1100 binary orders lower reads as 0.
      if (m[x] > 0.0) top = std::max(top, e[x]);
    }
    for (std::size_t x = 0; x < n; ++x) out[x] = (any && m[x] > 0.0) ? Shifted(m[x], e[x] - top) : 0.0;
  }
  double sum = 0.0;
  for (std::size_t x = 0; x < n; ++x) sum += out[x];
  // On false, out is already all zeros, since both paths write 0 for every zero entry.
  if (!(sum > 0.0)) return false;
  for (std::size_t x = 0; x < n; ++x) out[x] /= sum;
  return true;
}

bool VYN_scaledProduct::Scaled(double* out, std::int64_t* outExponent, VYN_scaledView weight,
                               VYN_scaledView without) const {
  const std::size_t n = mantissa.size();
  if (WritePlain(out, weight, without)) {
    // Normal doubles: scaled to sum 1 at once where they lie within the
    // plain spread of each other.
    double smallest = std::numeric_limits<double>::infinity();
    double largest = 0.0;
    double sum = 0.0;
    for (std::size_t x = 0; x < n; ++x) {
      if (!(out[x] > 0.0)) continue;
      smallest = std::min(smallest, out[x]);
      largest = std::max(largest, out[x]);
      sum += out[x];
    }
    std::fill(outExponent, outExponent + n, 0);
    // A spread wider than 2^-960 goes on with exponents 0, and VYN_SettleScaled then finds the
    // wide form by binary orders.
    if (smallest < largest * kPlainRatio) return VYN_SettleScaled(out, outExponent, static_cast<int>(n));
    for (std::size_t x = 0; x < n; ++x) out[x] = out[x] > 0.0 ? out[x] / sum : 0.0;
    return false;
  }
  WriteScaled(weight, without);
  std::copy(m.begin(), m.end(), out);
  std::copy(e.begin(), e.end(), outExponent);
  return VYN_SettleScaled(out, outExponent, static_cast<int>(n));
}
