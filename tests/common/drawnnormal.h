// The density of the engine's normal draw, the sum of twelve uniforms minus
// six, in the closed form that the tests check the engine's own against and
// take expectations under:
// sum over k of (-1)^k C(12, k) (z + 6 - k)^11 sign(z + 6 - k) / (2 * 11!).
#ifndef VYN_TESTS_DRAWNNORMAL_H
#define VYN_TESTS_DRAWNNORMAL_H

#include <cmath>

namespace vyntest {

inline double DrawnNormalDensity(double z) {
  double sum = 0.0;
  double binomial = 1.0;
  for (int k = 0; k <= 12; ++k) {
    const double t = z + 6.0 - k;
    const double sign = t > 0.0 ? 1.0 : (t < 0.0 ? -1.0 : 0.0);
    sum += (k % 2 == 0 ? 1.0 : -1.0) * binomial * std::pow(t, 11) * sign;
    binomial = binomial * (12 - k) / (k + 1);
  }
  return sum / (2.0 * 39916800.0);
}

}  // namespace vyntest

#endif  // VYN_TESTS_DRAWNNORMAL_H
