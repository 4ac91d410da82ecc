#ifndef VYN_INFERENCE_SAMPLING_SAMPLEWEIGHT_H
#define VYN_INFERENCE_SAMPLING_SAMPLEWEIGHT_H

#include <cmath>
#include <cstdint>

// The weight of one sample of the discrete samplers: a product of one
// factor per node or backward step, kept as a mantissa and a binary
// exponent of its own, so that no number of factors makes it overflow or
// underflow: a weight far below the smallest double (evidence of
// probability 1e-400) still weighs, and one that lies outside the doubles
// only on the way (a product of slice sums above 1 met by table entries
// below 1) stays exact.
class SampleWeight {
 public:
  // The empty product, 1.
  void Reset() {
    mantissa = 1.0;
    exponent = 0;
  }
  // Multiplies by a factor that is not negative, NaN or infinite.
  void Multiply(double factor) {
    // A product that stays within the bounds is exact as it is; one that
    // leaves them (or overflows, or underflows to 0) is made again from
    // the factor's own mantissa and exponent.
    const double product = mantissa * factor;
    if (product >= kLow && product <= kHigh) {
      mantissa = product;
      return;
    }
    if (!(factor > 0.0) || mantissa == 0.0) {
      mantissa = 0.0;
      return;
    }
    int k = 0;
    mantissa *= std::frexp(factor, &k);
    exponent += k;
    Normalize();
  }
  // Multiplies by factor times 2^power.
  void Multiply(double factor, int power) {
    Multiply(factor);
    if (mantissa != 0.0) exponent += power;
  }
  bool IsZero() const { return mantissa == 0.0; }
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
  // A mantissa is kept within these bounds, so a product of two stays a
  // normal double.
  static constexpr double kLow = 0x1.0p-256;
  static constexpr double kHigh = 0x1.0p256;

  void Normalize() {
    if (mantissa == 0.0) return;
    int k = 0;
    mantissa = std::frexp(mantissa, &k);
    exponent += k;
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
    double m = 0.0;
    std::int64_t e = 0;
    w.Split(m, e);
    if (m == 0.0) return 0.0;
    if (!set) {
      set = true;
      reference = e;
    } else if (e - reference > kRaise) {
      rescale = Power(reference - e);
      reference = e;
    }
    return std::ldexp(m, static_cast<int>(Clamp(e - reference)));
  }

 private:
  // Sums of up to 2^31 amounts below 2^kRaise, and of their squares, stay
  // far from overflowing.
  static constexpr std::int64_t kRaise = 256;

  static std::int64_t Clamp(std::int64_t shift) { return shift < -1100 ? -1100 : shift; }
  static double Power(std::int64_t shift) { return std::ldexp(1.0, static_cast<int>(Clamp(shift))); }

  bool set = false;
  std::int64_t reference = 0;
};

#endif
