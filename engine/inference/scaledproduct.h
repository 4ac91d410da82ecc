#ifndef VYN_INFERENCE_SCALEDPRODUCT_H
#define VYN_INFERENCE_SCALEDPRODUCT_H

#include <cstddef>
#include <cstdint>
#include <vector>

// The entry-by-entry product of many non-negative vectors over one node's
// outcomes, such as the messages a node receives from its children. Each
// entry is kept as a mantissa and a binary exponent of its own, so the
// product neither underflows nor overflows however many factors it has:
// 0.5^2000 is an ordinary entry. Zero factors are counted apart, so the
// product of all factors but one is exact without dividing by a zero.
// Only ratios between the entries are handed out (beliefs and messages are
// scaled anyway), each as a double, so an entry below 2^-1074 of the
// largest one reads as 0.
class VYN_scaledProduct {
 public:
  // n entries, each the empty product 1.
  void Reset(int n);
  int GetSize() const { return static_cast<int>(mantissa.size()); }
  // Multiplies entry x by factor[x] for every x; the factors must not be
  // negative, NaN or infinite.
  void Multiply(const double* factor);

  // Writes the product, times weight[x] when weight is given and divided
  // by without[x] when without is given (the product of the other factors
  // when `without` is one of the factors; where without[x] is 0 the
  // product of the factors that are not zero, if it was the only zero
  // factor of entry x, else 0), scaled so its entries sum to 1. Answers the
  // unscaled sum's sign: false, with every entry written 0, when all of
  // them are 0.
  bool Normalized(double* out, const double* weight = nullptr, const double* without = nullptr) const;
  // Writes the product scaled so its largest entry is 1 (all 0 when every
  // entry is 0).
  void ScaledToMax(double* out) const;

 private:
  // Entry x of the (weighted, divided) product as mantissa in [0.5, 1) and
  // exponent; false when it is 0.
  bool Entry(std::size_t x, const double* weight, const double* without, double& m, std::int64_t& e) const;
  // Writes the entries as ratios to 2^top, top the largest exponent.
  bool Write(double* out, const double* weight, const double* without) const;

  std::vector<double> mantissa;       // product of the non-zero factors over 2^exponent
  std::vector<std::int64_t> exponent;
  std::vector<int> zeros;             // zero factors of each entry
  mutable std::vector<double> m;      // scratch of Write
  mutable std::vector<std::int64_t> e;
};

#endif
