#ifndef VYN_INFERENCE_EXACT_LSSCALE_H
#define VYN_INFERENCE_EXACT_LSSCALE_H

#include "foundation/errorstrings.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

// The range of the entries of one potential of the second join-tree engine.
// While plain, the entries are ordinary doubles and [Low(), High()] bounds
// the binary exponents (as frexp gives them) of the positive ones, so that a
// product can be checked before it is made: no product of plain entries may
// leave the normal doubles. A potential whose positive entries spread
// further than a double holds goes wide: entry e is then potential[e] *
// 2^exponents[e], its mantissa in [0.5, 1) or 0, so that an outcome 9^-10000
// times as likely as another is still there when the other meets a zero.
// Powers of two scale without rounding; the caller adds up the powers it
// divided a potential by where it needs the absolute value.
class LsScale {
 public:
  LsScale() = default;
  LsScale(const LsScale&) = delete;
  LsScale& operator=(const LsScale&) = delete;

  bool IsWide() const { return exponents != nullptr; }
  std::int64_t* Exponents() { return exponents.get(); }
  const std::int64_t* Exponents() const { return exponents.get(); }
  int Low() const { return low; }
  int High() const { return high; }

  // Plain, every entry 1.
  void SetOnes() { SetPlain(1, 1); }
  // Plain, with the exact range of the n entries.
  void Rescan(const double* d, int n);
  // Plain with the given range.
  void SetPlain(int lowExponent, int highExponent) {
    if (exponents) Release();
    low = lowExponent;
    high = highExponent;
  }

  // Before plain factors whose positive entries have exponents in
  // [factorLow, factorHigh] multiply the n plain entries: `plain` answers
  // whether the product may be made with plain numbers, and the range
  // becomes the product's. When the bounds do not allow it, they are made
  // exact first; then, with mayShift, the entries are multiplied by the
  // power of two that centres entries and product in the plain range
  // (`divided` falls by its exponent), when their spread fits; otherwise
  // the potential goes wide. A wide potential answers plain = false.
  // 0 or VYN_OUT_OF_MEMORY.
  int Prepare(double* d, int n, int factorLow, int factorHigh, bool mayShift, bool& plain, std::int64_t& divided) {
    // The usual case, bounds that allow the product, costs no pass.
    if (!IsWide() && low + factorLow - 1 >= kLowest && high + factorHigh <= kHighest) {
      low += factorLow - 1;
      high += factorHigh;
      plain = true;
      return VYN_NO_ERROR;
    }
    return PrepareSlow(d, n, factorLow, factorHigh, mayShift, plain, divided);
  }
  // After a plain product whose largest entry is `largest`: entries whose
  // largest has left [2^-256, 2^256] are divided by the power of two 2^k that
  // brings it into [0.5, 1), as far as the smallest entry allows; `divided`
  // grows by k.
  void Recenter(double* d, int n, double largest, std::int64_t& divided) {
    if (IsWide() || !(largest > 0.0) || !(largest <= DBL_MAX)) return;
    high = ExponentOf(largest);
    if (high < -kRecenterExponent || high > kRecenterExponent) RecenterSlow(d, n, divided);
  }

  // Turns the n plain entries into mantissas and exponents. 0 or
  // VYN_OUT_OF_MEMORY (the entries are then unchanged).
  int Widen(double* d, int n);
  // Divides a wide potential by 2^top, top the exponent of its largest
  // entry, and makes it plain when its positive entries span few enough
  // binary orders; `divided` grows by top. Nothing for a plain potential.
  void Settle(double* d, int n, std::int64_t& divided) {
    if (IsWide()) SettleWide(d, n, divided);
  }
  // Makes a wide potential plain in any case, relative to its largest
  // entry: entries below 2^-1074 of it become 0 (no ratio of normalised
  // numbers sees them). `divided` grows by the power of two divided by.
  void Flatten(double* d, int n, std::int64_t& divided) {
    if (IsWide()) FlattenWide(d, n, divided);
  }

  // The exponents of a wide potential of n entries (uninitialised), kept
  // when they already have that count. 0 or VYN_OUT_OF_MEMORY.
  int MakeExponents(int n);
  // Hands the exponents over and leaves the potential plain (its bounds
  // kept).
  std::unique_ptr<std::int64_t[]> TakeExponents();
  // Becomes a copy of other, reusing the exponents when their count is the
  // same. 0 or VYN_OUT_OF_MEMORY (then plain).
  int CopyFrom(const LsScale& other);
  // Whether CopyFrom other allocates nothing.
  bool SameShape(const LsScale& other) const { return IsWide() == other.IsWide() && count == other.count; }

  // The binary exponent of a positive finite v, as frexp gives it.
  static int ExponentOf(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased != 0) return biased - 1022;
    int e = 0;
    std::frexp(v, &e);
    return e;
  }
  // v as a mantissa in [0.5, 1) (or 0) and an exponent.
  static void Split(double v, double& m, std::int64_t& x) {
    int e = 0;
    m = std::frexp(v, &e);
    x = e;
  }
  // Brings a mantissa back into [0.5, 1).
  static void Normalize(double& m, std::int64_t& x) {
    int e = 0;
    m = std::frexp(m, &e);
    x += e;
  }
  // (m, x) times (fm, fx), both normalised.
  static void Times(double& m, std::int64_t& x, double fm, std::int64_t fx) {
    m *= fm;
    x += fx;
    Normalize(m, x);
  }
  // Whether (m1, x1) is above (m2, x2), both normalised; entries that are
  // not positive are below every positive one.
  static bool Greater(double m1, std::int64_t x1, double m2, std::int64_t x2) {
    if (!(m1 > 0.0)) return false;
    if (!(m2 > 0.0)) return true;
    return x1 > x2 || (x1 == x2 && m1 > m2);
  }
  // m * 2^shift: 0 far below the smallest double, infinite far above the
  // largest.
  static double Scaled(double m, std::int64_t shift) {
    const std::int64_t s = shift < -1100 ? -1100 : (shift > 1100 ? 1100 : shift);
    return std::ldexp(m, static_cast<int>(s));
  }

 private:
  // Plain entries and the products of two of them stay within these binary
  // exponents: products then never fall below the normal doubles, and sums
  // of up to 2^30 entries never overflow.
  static constexpr int kLowest = -1000;
  static constexpr int kHighest = 960;
  // A largest entry outside [2^-256, 2^256] is brought back near 1.
  static constexpr int kRecenterExponent = 256;

  // Prepare, Recenter, Settle and Flatten past their usual cases.
  int PrepareSlow(double* d, int n, int factorLow, int factorHigh, bool mayShift, bool& plain,
                  std::int64_t& divided);
  void RecenterSlow(double* d, int n, std::int64_t& divided);
  void SettleWide(double* d, int n, std::int64_t& divided);
  void FlattenWide(double* d, int n, std::int64_t& divided);
  void Release();
  // Multiplies the n plain entries by 2^s.
  static void Shift(double* d, int n, int s);

  std::unique_ptr<std::int64_t[]> exponents;
  int count = 0;  // entries of exponents
  int low = 1;
  int high = 1;
};

#endif
