#ifndef VYN_INFERENCE_SAMPLING_SAMPLEWEIGHT_H
#define VYN_INFERENCE_SAMPLING_SAMPLEWEIGHT_H

#include "foundation/randgen.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

// The weight of one sample of the discrete samplers: a product of one
// factor per node or backward step, kept as a mantissa and a binary
// exponent of its own, so that no number of factors makes it overflow or
// underflow: a weight far below the smallest double (evidence of
// probability 1e-400) still weighs, and one that lies outside the doubles
// only on the way (a product of slice sums above 1 met by table entries
// below 1) stays exact. While the product stays within the bounds it is a
// plain double (exponent 0); the exponent moves only when it leaves them. A
// new weight is the empty product, 1.
class SampleWeight {
 public:
  // Multiplies by a factor that is not negative, NaN or infinite. False
  // when the weight is 0 then.
  bool Multiply(double factor) {
    // A product that stays within the bounds is exact as it is; one that
    // leaves them (or overflows, or underflows to 0) is made again from
    // the factor's own mantissa and exponent.
    const double product = mantissa * factor;
    if (!(product >= kLow && product <= kHigh)) return Rescaled(factor);
    mantissa = product;
    return true;
  }
  // Multiplies by factor times 2^power (VYN_WeightedDraw's ratio and
  // exponent). False when the weight is 0 then.
  bool Multiply(double factor, int power) {
    if (!Multiply(factor)) return false;
    exponent += power;
    return true;
  }
  // The weight as a mantissa in [0.5, 1) (or 0) and an exponent.
  void Split(double& m, std::int64_t& e) const {
    int k = 0;
    m = std::frexp(mantissa, &k);
    e = exponent + k;
  }
  // The weight as a double: 0 below the smallest, infinite above the
  // largest.
  double ToDouble() const {
    double m = 0.0;
    std::int64_t e = 0;
    Split(m, e);
    const std::int64_t clamped = e < -1100 ? -1100 : (e > 1100 ? 1100 : e);
    return std::ldexp(m, static_cast<int>(clamped));
  }

 private:
  friend class SampleWeightScale;

  // A mantissa is kept within these bounds, so a product of two stays a
  // normal double.
  static constexpr double kLow = 0x1.0p-256;
  static constexpr double kHigh = 0x1.0p256;

  // Multiply, for a product outside the bounds.
  bool Rescaled(double factor) {
    if (!(factor > 0.0) || mantissa == 0.0) {
      mantissa = 0.0;
      return false;
    }
    int k = 0;
    mantissa *= std::frexp(factor, &k);
    exponent += k;
    mantissa = std::frexp(mantissa, &k);
    exponent += k;
    return true;
  }

  double mantissa = 1.0;
  std::int64_t exponent = 0;
};

// The common power of two of the sums of one run's sample weights, so that
// weights of any size add up as doubles: the first weight above 0 sets the
// reference, and a weight too large for it raises it. A weight far below the
// reference adds 0, which is below the rounding of a sum that already holds
// a weight near the reference.
class SampleWeightScale {
 public:
  // The weight relative to the reference: the amount to add to the sums.
  // When the reference rises for it, `rescale` is the power of two by which
  // every amount added before must be multiplied (0 when they are
  // negligible; squares of amounts by its square); otherwise 1.
  double Relative(const SampleWeight& w, double& rescale) {
    rescale = 1.0;
    // A plain weight below the raise: its amount is the weight times a power
    // of two, rounded as the full computation rounds it, without taking
    // either exponent apart (the common case).
    if (w.exponent == 0 && w.mantissa < plainHigh) return w.mantissa * plainFactor;
    double m = 0.0;
    std::int64_t e = 0;
    w.Split(m, e);
    if (m == 0.0) return 0.0;
    if (!set) {
      set = true;
      SetReference(e);
    } else if (e - reference > kRaise) {
      rescale = Power(reference - e);
      SetReference(e);
    }
    return std::ldexp(m, static_cast<int>(Clamp(e - reference)));
  }

 private:
  // Sums of up to 2^31 amounts below 2^kRaise, and of their squares, stay
  // far from overflowing.
  static constexpr std::int64_t kRaise = 256;

  static std::int64_t Clamp(std::int64_t shift) { return shift < -1100 ? -1100 : shift; }
  static double Power(std::int64_t shift) { return std::ldexp(1.0, static_cast<int>(Clamp(shift))); }

  // The reference, and the plain weights that Relative's shortcut takes:
  // those below 2^(reference + kRaise) (none while 2^-reference is not a
  // normal double, which the shortcut multiplies by).
  void SetReference(std::int64_t e) {
    reference = e;
    plainHigh = 0.0;
    if (e < DBL_MIN_EXP || e > -DBL_MIN_EXP) return;
    plainFactor = std::ldexp(1.0, static_cast<int>(-e));
    plainHigh = e + kRaise >= DBL_MAX_EXP ? HUGE_VAL : std::ldexp(1.0, static_cast<int>(e + kRaise));
  }

  bool set = false;
  std::int64_t reference = 0;
  double plainHigh = 0.0;
  double plainFactor = 1.0;
};

// The sums of the rows of a table of rows of n entries (VYN_RowSum), kept
// so that the draws do not add a row up again each time: computed once per
// run, and again for the rows of an importance table that learning changes.
// A row that sums to 1 up to the rounding of its addition (n units in the
// last place: a distribution divided by its sum, or stored so) is kept as
// summing to exactly 1, so that it is drawn as it is and weighs nothing:
// its weight would differ from 1 by no more than that rounding.
class RowSums {
 public:
  // The sums of the size / n rows of the table (std::bad_alloc when memory
  // runs out, which the entry points answer with VYN_OUT_OF_MEMORY).
  void Keep(const double* table, int size, int n) {
    const int rows = n > 0 ? size / n : 0;
    sums.resize(static_cast<std::size_t>(rows));
    rounding = n * DBL_EPSILON;
    inexact = 0;
    for (int r = 0; r < rows; ++r) {
      const double sum = Snapped(VYN_RowSum(table + static_cast<std::size_t>(r) * n, n));
      sums[static_cast<std::size_t>(r)] = sum;
      inexact += sum != 1.0 ? 1 : 0;
    }
  }
  // Row r's sum, the row's entries added in order (as VYN_RowSum adds), after
  // the row changed.
  void Update(int r, double sum) {
    sum = Snapped(sum);
    double& kept = sums[static_cast<std::size_t>(r)];
    inexact += (sum != 1.0 ? 1 : 0) - (kept != 1.0 ? 1 : 0);
    kept = sum;
  }
  double operator[](int r) const { return sums[static_cast<std::size_t>(r)]; }
  int Rows() const { return static_cast<int>(sums.size()); }
  // The sums by row; null when every row sums to exactly 1, which the draw
  // then needs no sum for (SampleDraw).
  const double* Inexact() const { return inexact > 0 ? sums.data() : nullptr; }
  // The sums by row, whatever they are.
  const double* All() const { return sums.data(); }

 private:
  double Snapped(double sum) const { return std::fabs(sum - 1.0) <= rounding ? 1.0 : sum; }

  std::vector<double> sums;
  double rounding = 0.0;  // of the addition of one row
  int inexact = 0;        // rows whose kept sum is not 1
};

// The draws of the discrete samplers: an outcome drawn with the uniform u
// from a row q divided by its sum, the sample's weight multiplied by the
// model's entry p over the drawn outcome's share of q (VYN_WeightedDraw).
// A row that does not sum to 1 so weighs the sample by its sum, and the
// samples come to the product of the tables over its total weight. Most
// rows sum to exactly 1: their draw takes u as it is, with the same outcome
// and weight. `sums` is what RowSums::Inexact answers for the table of q,
// and q is its row c.
//
// The draw from the model's own row p (q = p), which weighs the sample by
// the row's sum; -1 for a row of zeros (the weight becomes 0).
inline int SampleDraw(const double* p, int n, const double* sums, int c, double u, SampleWeight& w) {
  const double sum = sums == nullptr ? 1.0 : sums[c];
  if (sum == 1.0) return VYN_CumulativeDraw(p, n, u);
  double ratio = 0.0;
  int exponent = 0;
  const int x = VYN_WeightedDraw(p, p, n, sum, u, ratio, exponent);
  w.Multiply(ratio, exponent);
  return x;
}

// The draw from an importance row q (of sum `sum`) for the model's row p:
// the outcome, and in `ratio` times 2^`exponent` what the weight takes for
// it (0, with -1, for a row q of zeros).
inline int ImportanceRatio(const double* q, const double* p, int n, double sum, double u, double& ratio,
                           int& exponent) {
  if (sum == 1.0) {
    const int x = VYN_CumulativeDraw(q, n, u);
    VYN_ImportanceRatio(p[x], q[x], 1.0, ratio, exponent);
    return x;
  }
  return VYN_WeightedDraw(q, p, n, sum, u, ratio, exponent);
}

// Whether the draws from the importance table q (whose rows sum to 1, as
// RowSums keeps them) for the model's table p, both of `size` entries, may
// weigh by the plain ratio p / q: every positive entry of either lies in
// [2^-960, 2], so that the ratio is a normal double in every row. Decided
// once per table, not at each draw.
inline bool PlainRatios(const double* p, const double* q, int size) {
  constexpr double kLow = 0x1p-960;
  for (int k = 0; k < size; ++k) {
    if ((p[k] != 0.0 && !(p[k] >= kLow && p[k] <= 2.0)) || (q[k] != 0.0 && !(q[k] >= kLow && q[k] <= 2.0))) {
      return false;
    }
  }
  return true;
}

// The draw from an importance row q for the model's row p, where
// PlainRatios holds for their tables: the weight multiplied by p / q; -1
// for a row q of zeros and for an outcome that p does not allow (the
// weight becomes 0 in both).
inline int PlainImportanceDraw(const double* q, const double* p, int n, double u, SampleWeight& w) {
  const int x = VYN_CumulativeDraw(q, n, u);
  if (x < 0) {
    w.Multiply(0.0);
    return -1;
  }
  return w.Multiply(p[x] / q[x]) ? x : -1;
}

// The draw from an importance row q for the model's row p, the weight
// multiplied; -1 for a row q of zeros and for an outcome that p does not
// allow (the weight becomes 0 in both).
inline int ImportanceDraw(const double* q, const double* p, int n, const double* sums, int c, double u,
                          SampleWeight& w) {
  double ratio = 0.0;
  int exponent = 0;
  const int x = ImportanceRatio(q, p, n, sums == nullptr ? 1.0 : sums[c], u, ratio, exponent);
  return w.Multiply(ratio, exponent) ? x : -1;
}

#endif
