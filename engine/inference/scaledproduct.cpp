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

bool Plain(const double* v, std::size_t x) {
  return v == nullptr || v[x] == 0.0 || (v[x] >= kPlainLow && v[x] <= kPlainHigh);
}

}  // namespace

void VYN_scaledProduct::Reset(int n) {
  const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
  mantissa.assign(size, 1.0);
  exponent.assign(size, 0);
  zeros.assign(size, 0);
}

void VYN_scaledProduct::Multiply(const double* factor) {
  for (std::size_t x = 0; x < mantissa.size(); ++x) {
    double f = factor[x];
    if (f == 0.0) {
      ++zeros[x];
      continue;
    }
    int k = 0;
    if (f < kFactorLow || f > kFactorHigh) {
      f = std::frexp(f, &k);
      exponent[x] += k;
    }
    double product = mantissa[x] * f;
    if (product < kLow || product > kHigh) {
      product = std::frexp(product, &k);
      exponent[x] += k;
    }
    mantissa[x] = product;
  }
}

bool VYN_scaledProduct::Entry(std::size_t x, const double* weight, const double* without, double& mm,
                              std::int64_t& ee) const {
  const bool dropsZero = without != nullptr && without[x] == 0.0;
  if (zeros[x] != (dropsZero ? 1 : 0) || !(mantissa[x] > 0.0)) return false;
  int k = 0;
  mm = std::frexp(mantissa[x], &k);
  ee = exponent[x] + k;
  if (without != nullptr && !dropsZero) {
    mm /= std::frexp(without[x], &k);
    ee -= k;
  }
  if (weight != nullptr) {
    if (!(weight[x] > 0.0)) return false;
    mm *= std::frexp(weight[x], &k);
    ee += k;
  }
  mm = std::frexp(mm, &k);
  ee += k;
  return true;
}

bool VYN_scaledProduct::Write(double* out, const double* weight, const double* without) const {
  const std::size_t n = mantissa.size();
  // The usual case, a product that never left the mantissas' range (a
  // node with few children): every entry has the same exponent, and the
  // ratios are those of the mantissas.
  bool any = false;
  std::size_t x = 0;
  for (; x < n; ++x) {
    if (exponent[x] != exponent[0] || !Plain(weight, x) || !Plain(without, x)) break;
    const bool dropsZero = without != nullptr && without[x] == 0.0;
    double v = 0.0;
    if (zeros[x] == (dropsZero ? 1 : 0) && (weight == nullptr || weight[x] > 0.0)) {
      v = mantissa[x];
      if (weight != nullptr) v *= weight[x];
      if (without != nullptr && !dropsZero) v /= without[x];
    }
    out[x] = v;
    any = any || v > 0.0;
  }
  if (x == n) return any;
  m.resize(n);
  e.resize(n);
  any = false;
  std::int64_t top = std::numeric_limits<std::int64_t>::min();
  for (x = 0; x < n; ++x) {
    if (!Entry(x, weight, without, m[x], e[x])) {
      m[x] = 0.0;
      continue;
    }
    any = true;
    top = std::max(top, e[x]);
  }
  for (x = 0; x < n; ++x) {
    // Entries more than 1100 binary orders below the largest are below the
    // smallest double relative to it.
    const std::int64_t shift = any ? e[x] - top : 0;
    out[x] = (m[x] == 0.0 || shift < -1100) ? 0.0 : std::ldexp(m[x], static_cast<int>(shift));
  }
  return any;
}

bool VYN_scaledProduct::Normalized(double* out, const double* weight, const double* without) const {
  if (!Write(out, weight, without)) return false;
  const std::size_t n = mantissa.size();
  double sum = 0.0;
  for (std::size_t x = 0; x < n; ++x) sum += out[x];
  for (std::size_t x = 0; x < n; ++x) out[x] /= sum;
  return true;
}

void VYN_scaledProduct::ScaledToMax(double* out) const {
  if (!Write(out, nullptr, nullptr)) return;
  const std::size_t n = mantissa.size();
  double largest = 0.0;
  for (std::size_t x = 0; x < n; ++x) largest = std::max(largest, out[x]);
  for (std::size_t x = 0; x < n; ++x) out[x] /= largest;
}
