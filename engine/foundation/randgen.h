#ifndef VYN_FOUNDATION_RANDGEN_H
#define VYN_FOUNDATION_RANDGEN_H

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>

// Small seedable pseudo-random generator: a 32-bit linear congruential
// generator (state * 214013 + 2531011, wrapping modulo 2^32) whose output is
// bits 16 to 30 of the new state. Each user keeps its own instance, so a fixed
// seed reproduces a run.
class VYN_randGen {
 public:
  // Seed 0 means the calendar time XOR the processor time.
  explicit VYN_randGen(int seed);
  void Init(int seed);

  // The next 15-bit output, 0 to 32767.
  int Next();
  // The next output divided by 32767: a value in [0, 1], both ends included.
  double GetDouble();
  // GetDouble with its ends moved inside: 0 becomes 1e-7, 1 becomes
  // 0.9999999 (the draws of outcomes by cumulative probability).
  double GetDoubleInside();
  // For n above 0 a value in [0, n - 1]; n at most 65538.
  int GetInt(int n);

  std::uint32_t GetState() const { return state; }

 private:
  int Step();

  std::uint32_t state;
};

// The uniform draw of the samplers that choose outcomes by their
// probabilities: a 64-bit generator (the standard 64-bit Mersenne twister)
// whose uniforms carry 52 random bits. VYN_randGen's 15 bits cannot tell a
// probability below 1/32767 from 0: a first outcome of such a probability
// would be drawn about 1/32768 of the time. Every sampler draws its uniforms
// from one: seeded from a VYN_randGen's state (VYN_randGenPair), from the C
// library's rand (the discrete forward and backward samplers) or with the
// run's seed (AIS and EPIS).
class VYN_fineRandGen {
 public:
  // Seeded with the value as it is, 0 included.
  explicit VYN_fineRandGen(std::uint64_t seed) : engine(seed) {}
  void Seed(std::uint64_t seed) { engine.seed(seed); }

  // (k + 0.5) / 2^52 for k drawn from 0 to 2^52 - 1 (every such value is a
  // double): inside (0, 1), both ends excluded, and u <= p with
  // probability p (to 2^-52) for every p.
  double GetDouble() { return (static_cast<double>(engine() >> 12) + 0.5) * 0x1.0p-52; }

 private:
  std::mt19937_64 engine;
};

// A VYN_randGen and the VYN_fineRandGen seeded from its state, for a
// component whose own 15-bit draws and 52-bit uniforms must repeat together
// from one seed. Init reseeds both (0: the time XOR the processor clock).
class VYN_randGenPair {
 public:
  explicit VYN_randGenPair(int seed) : coarse(seed), fine(coarse.GetState()) {}
  void Init(int seed) {
    coarse.Init(seed);
    fine.Seed(coarse.GetState());
  }

  VYN_randGen& Coarse() { return coarse; }
  VYN_fineRandGen& Fine() { return fine; }

 private:
  VYN_randGen coarse;
  VYN_fineRandGen fine;
};

// The draw of an outcome from n probabilities p (not normalised) with a
// uniform u: the first outcome whose cumulative probability reaches u; when
// none does (the row sums to less than u, by rounding or because it is
// short), the last outcome of positive probability, so an outcome of
// probability 0 is never drawn. -1 when no outcome has a positive
// probability (a row of zeros, or n < 1): the caller decides what a row
// that allows nothing means for it. Inline: the samplers draw one outcome
// per node and sample.
inline int VYN_CumulativeDraw(const double* p, int n, double u) {
  double sum = 0.0;
  for (int k = 0; k < n; ++k) {
    sum += p[k];
    if (sum >= u && p[k] > 0.0) return k;
  }
  int last = n - 1;
  while (last >= 0 && !(p[last] > 0.0)) --last;
  return last;
}

// The sum of a row's n entries, added in order: the sum that
// VYN_WeightedDraw takes.
inline double VYN_RowSum(const double* q, int n) {
  double sum = 0.0;
  for (int k = 0; k < n; ++k) sum += q[k];
  return sum;
}

// What a sample's weight takes for an outcome of model entry p and
// importance entry q (both positive) drawn from an importance row of sum
// `sum`: p / (q / sum), as ratio times 2^exponent. A ratio (or an entry)
// below the normal doubles is given as a normal double and an exponent, so
// that it keeps every digit.
inline void VYN_ImportanceRatio(double p, double q, double sum, double& ratio, int& exponent) {
  exponent = 0;
  const double share = p / q;
  ratio = share * sum;
  if (share >= DBL_MIN && ratio >= DBL_MIN && ratio <= DBL_MAX && p >= DBL_MIN) return;
  // Each factor as a mantissa in [0.5, 1) and an exponent: the quotient and
  // product of the mantissas stay normal.
  int pe = 0;
  int qe = 0;
  int se = 0;
  const double pm = std::frexp(p, &pe);
  const double qm = std::frexp(q, &qe);
  const double sm = std::frexp(sum, &se);
  ratio = pm / qm * sm;
  exponent = pe - qe + se;
}

// The draw of an outcome for a sample weighed against a network's tables:
// drawn with a uniform u from the importance row q divided by its sum (q
// need not sum to 1; `sum` must be VYN_RowSum(q, n), which callers that
// draw often from one row keep), and `ratio` times 2^`exponent` is what the
// sample's weight takes for it, p[x] / (q[x] / sum), p being the model's
// row. With q = p that is the row's sum, the weight that the row carries:
// the samples then come to the product of the tables over its total weight
// whether or not their rows sum to 1. -1, with ratio 0, when q has no
// positive entry. Entries below the normal doubles (down to 4.9e-324) are
// drawn by their own shares and weigh with every digit they have: a row
// that sums below them is drawn scaled by a power of two (u * sum would
// keep only the few digits of a subnormal number), and a ratio that would
// fall below them is given as a normal double and an exponent.
inline int VYN_WeightedDraw(const double* q, const double* p, int n, double sum, double u, double& ratio,
                            int& exponent) {
  ratio = 0.0;
  exponent = 0;
  if (!(sum > 0.0)) return -1;
  int x = -1;
  if (sum >= DBL_MIN) {
    // The walk adds in the same order, so u * sum <= sum is always reached.
    x = VYN_CumulativeDraw(q, n, u * sum);
  } else {
    int e = 0;
    std::frexp(sum, &e);
    double scaled = 0.0;
    for (int k = 0; k < n; ++k) scaled += std::ldexp(q[k], -e);
    const double target = u * scaled;
    double acc = 0.0;
    for (int k = 0; k < n && x < 0; ++k) {
      acc += std::ldexp(q[k], -e);
      if (acc >= target && q[k] > 0.0) x = k;
    }
    for (int k = n - 1; x < 0 && k >= 0; --k) {
      if (q[k] > 0.0) x = k;
    }
  }
  if (x < 0) return -1;
  if (q == p) {
    ratio = sum;  // a sum of subnormal entries is exact
    return x;
  }
  VYN_ImportanceRatio(p[x], q[x], sum, ratio, exponent);
  return x;
}

// VYN_WeightedDraw for a weight kept as a double: the ratio times its power
// of two.
inline int VYN_WeightedDraw(const double* q, const double* p, int n, double sum, double u, double& ratio) {
  int exponent = 0;
  const int x = VYN_WeightedDraw(q, p, n, sum, u, ratio, exponent);
  if (exponent != 0) ratio = std::ldexp(ratio, exponent);
  return x;
}

#endif
