#ifndef VYN_INFERENCE_SCALEDPRODUCT_H
#define VYN_INFERENCE_SCALEDPRODUCT_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// Non-negative numbers beyond the range of a double, for the messages of
// polytree and loopy propagation. A message of n entries is held as values
// and exponents, entry x being value[x] * 2^exponent[x]. It is plain while
// its positive entries spread over at most kScaledPlainSpread binary
// orders: every exponent is 0 and the values, scaled to sum 1, are the
// numbers. Beyond that it is wide: each value is a mantissa in [0.5, 1) or
// 0, and the exponents count from the largest entry (0 there), so an
// outcome 2^-5000 times as likely as another keeps its share.
constexpr int kScaledPlainSpread = 960;

// A message to read: exponent null for a plain one.
struct VYN_scaledView {
  const double* value = nullptr;
  const std::int64_t* exponent = nullptr;
};

// One number m * 2^e for sums of products in scaled arithmetic: m is 0 or
// in [0.5, 1).
struct VYN_scaledNumber {
  double m = 0.0;
  std::int64_t e = 0;

  // v * 2^ve for a finite v >= 0.
  static VYN_scaledNumber Of(double v, std::int64_t ve = 0);
  // Times v * 2^ve (finite, v >= 0).
  void Multiply(double v, std::int64_t ve = 0);
  void Multiply(const VYN_scaledNumber& f) { Multiply(f.m, f.e); }
  // Over v * 2^ve (finite, v > 0).
  void Divide(double v, std::int64_t ve = 0);
  // Plus t. A term more than 1100 binary orders below the sum is lost to
  // its rounding anyway.
  void Add(const VYN_scaledNumber& t);
};

// Brings n entries, entry x value[x] * 2^exponent[x] (finite values >= 0),
// into the form of a stored message: plain or wide (above). Answers whether
// it is wide; entries that are all 0 stay plain zeros.
bool VYN_SettleScaled(double* value, std::int64_t* exponent, int n);

// Bounds of the binary orders of a plain vector's positive entries, widened
// to hold 0: low <= min(0, ilogb(smallest)), high >= max(0, ilogb(largest)
// + 1), exact beyond [2^-32, 2]; both 0 without positive entries. A
// product of plain factors whose lows sum to at least kScaledPlainLow and
// whose highs (with the binary order of the number of terms summed) sum to
// at most kScaledPlainHigh is a normal double, however the factors are
// grouped: it may be made in plain arithmetic.
inline void VYN_PlainOrders(const double* v, int n, int& low, int& high) {
  double smallest = std::numeric_limits<double>::infinity();
  double largest = 0.0;
  for (int x = 0; x < n; ++x) {
    if (v[x] > 0.0 && v[x] < smallest) smallest = v[x];
    if (v[x] > largest) largest = v[x];
  }
  low = 0;
  high = 0;
  if (!(largest > 0.0)) return;
  // Round figures for the usual entries, which leave room for dozens of
  // factors; the exact orders only beyond them.
  low = smallest >= 0x1p-32 ? -32 : std::ilogb(smallest);
  high = largest <= 2.0 ? 1 : std::ilogb(largest) + 1;
}
constexpr int kScaledPlainLow = -1000;
constexpr int kScaledPlainHigh = 1000;
// The binary order to count for the number of terms of a sum over a table.
constexpr int kScaledTermsOrder = 32;

// The test above for a sum over a table of products of its entries and
// plain factors: starts from the table's bounds (VYN_PlainOrders of its
// entries) and the number of terms, and takes each factor's in turn.
class VYN_plainSumOrders {
 public:
  VYN_plainSumOrders(int tableLow, int tableHigh) : low(tableLow), high(tableHigh + kScaledTermsOrder) {}
  void Take(const double* factor, int n) {
    int l = 0;
    int h = 0;
    VYN_PlainOrders(factor, n, l, h);
    low += l;
    high += h;
  }
  // Whether the sum may be made in plain arithmetic.
  bool Plain() const { return low >= kScaledPlainLow && high <= kScaledPlainHigh; }

 private:
  int low;
  int high;
};

// The entry-by-entry product of many non-negative vectors over one node's
// outcomes, such as the messages a node receives from its children. Each
// entry is kept as a mantissa and a binary exponent of its own, so the
// product neither underflows nor overflows however many factors it has:
// 0.5^2000 is an ordinary entry. Zero factors are counted apart, so the
// product of all factors but one is exact without dividing by a zero.
// Only ratios between the entries are handed out (beliefs and messages are
// scaled anyway): beliefs as doubles, where an entry below 2^-1074 of the
// largest one reads as 0, and messages in the scaled form above.
class VYN_scaledProduct {
 public:
  // n entries, each the empty product 1.
  void Reset(int n);
  int GetSize() const { return static_cast<int>(mantissa.size()); }
  // Multiplies entry x by factor[x] * 2^exponent[x] (exponent null: 0) for
  // every x; the factors must not be negative, NaN or infinite.
  void Multiply(const double* factor, const std::int64_t* exponent = nullptr);
  void Multiply(VYN_scaledView factor) { Multiply(factor.value, factor.exponent); }

  // Writes the product, times weight[x] when weight is given and divided
  // by without[x] when without is given (the product of the other factors
  // when `without` is one of the factors; where without[x] is 0 the
  // product of the factors that are not zero, if it was the only zero
  // factor of entry x, else 0), scaled so its entries sum to 1. Answers the
  // unscaled sum's sign: false, with every entry written 0, when all of
  // them are 0.
  bool Normalized(double* out, VYN_scaledView weight = {}, VYN_scaledView without = {}) const;
  // The same product in the form of a stored message into out and
  // outExponent (plain or wide, above); answers whether it is wide.
  bool Scaled(double* out, std::int64_t* outExponent, VYN_scaledView weight = {},
              VYN_scaledView without = {}) const;

 private:
  // Entry x of the (weighted, divided) product as mantissa in [0.5, 1) and
  // exponent; false when it is 0.
  bool Entry(std::size_t x, VYN_scaledView weight, VYN_scaledView without, double& m, std::int64_t& e) const;
  // The usual case, a product that never left the mantissas' range (a node
  // with few children) and plain weights and divisors in range: every
  // entry has the same exponent, and the entries into out are those of
  // the product over that power of two. False when that does not hold.
  bool WritePlain(double* out, VYN_scaledView weight, VYN_scaledView without) const;
  // Every entry as mantissa and exponent into m and e; false when all are 0.
  bool WriteScaled(VYN_scaledView weight, VYN_scaledView without) const;

  std::vector<double> mantissa;       // product of the non-zero factors over 2^exponent
  std::vector<std::int64_t> exponent;
  std::vector<int> zeros;             // zero factors of each entry
  mutable std::vector<double> m;      // scratch of WriteScaled
  mutable std::vector<std::int64_t> e;
};

#endif
