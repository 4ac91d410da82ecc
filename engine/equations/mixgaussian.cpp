#include "equations/mixgaussian.h"

#include "foundation/errorstrings.h"
#include "foundation/randgen.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

namespace {

// The generator of the mixtures, built when the library is loaded. Their
// choices of a component take its 52-bit uniforms, so that each component
// is chosen as often as GetDrawProbability counts it (15 bits would take a
// component of weight w about (floor(w 32767) + 1) / 32768 of the time).
VYN_randGenPair rGenerator(0);

// The variance a start block gets when its samples give none: a component of
// variance 0 has no density.
constexpr double kSmallVariance = 1e-6;

// The draws of a component choice, kept off the ends of [0, 1]: exactly 0
// becomes `low`, exactly 1 becomes `high`; clampAll also moves draws beyond
// them.
double Draw(double low, double high, bool clampAll) {
  double u = rGenerator.Fine().GetDouble();
  if (clampAll) {
    if (u > high) return high;
    if (u < low) return low;
    return u;
  }
  if (u == 0.0) return low;
  if (u == 1.0) return high;
  return u;
}

// The component chosen by draw u among count candidates with weight(k) and
// variance(k) (the running sum counts every candidate scanned): the first
// whose weight is above weightLimit and variance below varianceLimit once
// the sum reaches u; else the first whose weight is at least weightLimit
// (and, with testVariance, variance at most varianceLimit); else the
// heaviest. -1 without candidates.
template <class Weight, class Variance>
int Choose(int count, Weight weight, Variance variance, double u, double weightLimit, double varianceLimit,
           bool testVariance) {
  double sum = 0.0;
  for (int k = 0; k < count; ++k) {
    sum += weight(k);
    if (weight(k) > weightLimit && variance(k) < varianceLimit && u <= sum) return k;
  }
  for (int k = 0; k < count; ++k) {
    if (weight(k) >= weightLimit && (!testVariance || variance(k) <= varianceLimit)) return k;
  }
  int heaviest = count > 0 ? 0 : -1;
  for (int k = 1; k < count; ++k) {
    if (weight(k) > weight(heaviest)) heaviest = k;
  }
  return heaviest;
}

const VYN_mixGaussian::Component& ComponentOf(const VYN_mixGaussian& m, int k) {
  return m.components[static_cast<std::size_t>(k)];
}

// The limits of a mixture's own component choice.
constexpr double kOwnWeightLimit = 0.0001;
constexpr double kOwnVarianceLimit = 100.0;
// sample()'s draw u of the component choice is kept in [kLowDraw, kHighDraw].
constexpr double kLowDraw = 1e-7;
constexpr double kHighDraw = 0.9999999;

// The component of one mixture for a draw (the limits 0.0001 and 100);
// -1 when the mixture has none.
int ChooseOwn(const VYN_mixGaussian& m, int used, double u) {
  return Choose(
      used, [&m](int k) { return ComponentOf(m, k).first; },
      [&m](int k) { return ComponentOf(m, k).second.second; }, u, kOwnWeightLimit, kOwnVarianceLimit, true);
}

// The density of the sum of twelve uniforms at distance t in (0, 6] from
// the nearer end of its support, sum over k < t of
// (-1)^k C(12, k) (t - k)^11 / 11!: on each piece [j, j + 1) one polynomial
// in u = t - j, expanded once (coefficient i multiplies u^i).
class TwelveUniforms {
 public:
  static const TwelveUniforms& Get() {
    static const TwelveUniforms table;
    return table;
  }
  double At(double t) const {
    const int j = t < 5.0 ? static_cast<int>(t) : 5;
    const double u = t - j;
    const double* c = piece[j];
    double p = c[11];
    for (int i = 10; i >= 0; --i) p = p * u + c[i];
    return p;
  }

 private:
  TwelveUniforms() {
    // (u + m)^11 = sum over i of C(11, i) m^(11 - i) u^i, with m = j - k.
    double c12[13];
    double c11[12];
    c12[0] = c11[0] = 1.0;
    for (int k = 1; k <= 12; ++k) c12[k] = c12[k - 1] * (13 - k) / k;
    for (int i = 1; i <= 11; ++i) c11[i] = c11[i - 1] * (12 - i) / i;
    for (int j = 0; j < 6; ++j) {
      for (int i = 0; i <= 11; ++i) {
        double sum = 0.0;
        for (int k = 0; k <= j; ++k) {
          sum += (k % 2 == 0 ? 1.0 : -1.0) * c12[k] * c11[i] * std::pow(static_cast<double>(j - k), 11 - i);
        }
        piece[j][i] = sum / 39916800.0;
      }
    }
  }

  double piece[6][12];
};

// P(u <= s) for sample()'s kept draw u (a uniform draw moved into
// [kLowDraw, kHighDraw]).
double KeptDrawAtMost(double s) {
  if (!(s >= kLowDraw)) return 0.0;
  return s >= kHighDraw ? 1.0 : s;
}

// The first components of a product draw, one per mixture (naive and gibbs),
// and the Gaussian product of the chosen components (mean mu, variance v):
// false when a mixture has none, after a uniform draw over its range went to
// x with the weight 0.
bool ChooseStart(const std::vector<VYN_mixGaussian*>& mixtures, std::vector<int>& chosen, double& x,
                 double& weight, double& mu, double& v) {
  chosen.clear();
  for (const VYN_mixGaussian* m : mixtures) {
    const double u = Draw(1e-6, 0.999999, false);
    const int used = m == nullptr ? 0 : std::min(m->numComponents, static_cast<int>(m->components.size()));
    const int k = m == nullptr ? -1 : ChooseOwn(*m, used, u);
    if (k < 0) {
      const double lo = m == nullptr ? 0.0 : m->lowerBound;
      const double hi = m == nullptr ? 1.0 : m->upperBound;
      x = lo + rGenerator.Coarse().GetDouble() * (hi - lo);
      weight = 0.0;
      return false;
    }
    chosen.push_back(k);
  }
  if (chosen.empty()) {
    x = rGenerator.Coarse().GetDouble();
    weight = 0.0;
    return false;
  }
  double precision = 0.0;
  double scaled = 0.0;
  for (std::size_t i = 0; i < mixtures.size(); ++i) {
    const VYN_mixGaussian::Component& c = ComponentOf(*mixtures[i], chosen[i]);
    precision += 1.0 / c.second.second;
    scaled += c.second.first / c.second.second;
  }
  v = 1.0 / precision;
  mu = v * scaled;
  return true;
}

// The product over the mixtures of the chosen component's weight times its
// density at x.
double ChosenDensity(const std::vector<VYN_mixGaussian*>& mixtures, const std::vector<int>& chosen, double x) {
  double product = 1.0;
  for (std::size_t i = 0; i < mixtures.size(); ++i) {
    const VYN_mixGaussian::Component& c = ComponentOf(*mixtures[i], chosen[i]);
    product *= c.first * VYN_mixGaussian::probNormal(x, c.second.first, c.second.second);
  }
  return product;
}

}  // namespace

void VYN_SeedMixGaussianGenerator(int seed) {
  rGenerator.Init(seed);
}

VYN_mixGaussian::VYN_mixGaussian()
    : numComponents(2), lowerBound(0.0), upperBound(1.0), tolerance(0.001), regularizer(10.0) {}

VYN_mixGaussian::VYN_mixGaussian(double lower, double upper, int count, double fitTolerance,
                                 double fitRegularizer)
    : numComponents(count), lowerBound(lower), upperBound(upper),
      components(static_cast<std::size_t>(count > 0 ? count : 0), Component(0.0, {0.0, 0.0})),
      tolerance(fitTolerance), regularizer(fitRegularizer) {}

int VYN_mixGaussian::Used() const {
  return numComponents < static_cast<int>(components.size()) ? numComponents
                                                             : static_cast<int>(components.size());
}

double VYN_mixGaussian::UniformDraw() const {
  return lowerBound + rGenerator.Coarse().GetDouble() * (upperBound - lowerBound);
}

double VYN_mixGaussian::sampleNormal(double mean, double variance) {
  double z = -6.0;
  for (int i = 0; i < 12; ++i) z += rGenerator.Coarse().GetDouble();
  return mean + std::sqrt(variance) * z;
}

double VYN_mixGaussian::probNormal(double x, double mean, double variance) {
  const double d = x - mean;
  return std::exp(d * d / (-2.0 * variance)) / std::sqrt(6.2831853076 * variance);
}

double VYN_mixGaussian::probSampleNormal(double x, double mean, double variance) {
  if (!(variance > 0.0)) return 0.0;
  const double sd = std::sqrt(variance);
  // The sum is symmetric about 6: t is the draw's distance from the nearer
  // end of its support.
  const double t = 6.0 - std::fabs((x - mean) / sd);
  if (!(t > 0.0)) return 0.0;
  const double p = TwelveUniforms::Get().At(t);
  return p > 0.0 ? p / sd : 0.0;
}

double VYN_mixGaussian::sample() {
  const double u = Draw(kLowDraw, kHighDraw, true);
  const int k = ChooseOwn(*this, Used(), u);
  if (k < 0) return UniformDraw();
  const Component& c = ComponentOf(*this, k);
  return sampleNormal(c.second.first, c.second.second);
}

double VYN_mixGaussian::GetCurrentProbability(double x) const {
  if (numComponents <= 0) return 0.0;
  double p = 0.0;
  for (int k = 0; k < Used(); ++k) {
    const Component& c = ComponentOf(*this, k);
    if (c.first > 1e-7 && c.second.second > 1e-7) p += c.first * probNormal(x, c.second.first, c.second.second);
  }
  return p;
}

double VYN_mixGaussian::GetDrawProbability(double x) const {
  const int used = Used();
  if (used <= 0) return x >= lowerBound && x <= upperBound && upperBound > lowerBound ? 1.0 / (upperBound - lowerBound)
                                                                                      : 0.0;
  // As ChooseOwn: a component that passes the limits takes the draws up to
  // its running sum that no earlier one took; the draws past the last such
  // sum go to the fallback.
  double p = 0.0;
  double sum = 0.0;
  double taken = 0.0;
  for (int k = 0; k < used; ++k) {
    const Component& c = ComponentOf(*this, k);
    sum += c.first;
    if (!(c.first > kOwnWeightLimit && c.second.second < kOwnVarianceLimit)) continue;
    const double upTo = KeptDrawAtMost(sum);
    if (upTo <= taken) continue;
    p += (upTo - taken) * probSampleNormal(x, c.second.first, c.second.second);
    taken = upTo;
  }
  if (taken < 1.0) {
    const int fallback = ChooseOwn(*this, used, 2.0);
    const Component& c = ComponentOf(*this, fallback);
    p += (1.0 - taken) * probSampleNormal(x, c.second.first, c.second.second);
  }
  return p;
}

double VYN_mixGaussian::loglikelihood(const Samples& samples) const {
  double sum = 0.0;
  for (const auto& s : samples) {
    double p = 0.0;
    for (int k = 0; k < Used(); ++k) {
      const Component& c = ComponentOf(*this, k);
      if (c.first > 1e-7) p += c.first * probNormal(s.first, c.second.first, c.second.second);
    }
    if (p != 0.0) sum += s.second * std::log(p);
  }
  return sum;
}

double VYN_mixGaussian::probability(double x, const std::vector<VYN_mixGaussian*>& mixtures) {
  double p = 1.0;
  for (const VYN_mixGaussian* m : mixtures) {
    if (m == nullptr || m->numComponents < 1) return 0.0;
    p *= m->GetCurrentProbability(x);
  }
  return p;
}

void VYN_mixGaussian::startpoints(const Samples& samples, std::vector<Component>& out) {
  out.clear();
  const int n = numComponents;
  if (n < 1) return;
  std::vector<double> weights(static_cast<std::size_t>(n));
  double total = 0.0;
  for (double& w : weights) {
    w = rGenerator.Coarse().GetDouble();
    if (w == 0.0) w = 0.0001;
    if (w == 1.0) w = 0.9999;
    total += w;
  }
  const std::size_t count = samples.size();
  const std::size_t wanted = static_cast<std::size_t>(n);
  // Fewer samples than components: one block per sample, the rest weigh 0.
  const std::size_t blocks = count < wanted ? count : wanted;
  const std::size_t blockSize = count < wanted ? 1 : count / wanted;
  if (blocks < wanted) {
    total = 0.0;
    for (std::size_t i = 0; i < blocks; ++i) total += weights[i];
  }
  for (std::size_t i = 0; i < wanted; ++i) {
    if (i >= blocks) {
      out.push_back(Component(0.0, {0.0, 0.0}));
      continue;
    }
    const std::size_t first = i * blockSize;
    const std::size_t last = first + blockSize;
    double sumW = 0.0;
    for (std::size_t j = first; j < last; ++j) sumW += samples[j].second;
    // A block whose weights sum to 0 counts its samples alike.
    const bool alike = !(sumW > 0.0);
    if (alike) sumW = static_cast<double>(blockSize);
    double mean = 0.0;
    for (std::size_t j = first; j < last; ++j) mean += (alike ? 1.0 : samples[j].second) * samples[j].first;
    mean /= sumW;
    double variance = 0.0;
    for (std::size_t j = first; j < last; ++j) {
      const double d = samples[j].first - mean;
      variance += (alike ? 1.0 : samples[j].second) * d * d;
    }
    variance /= sumW;
    if (!(variance > 0.0)) variance = kSmallVariance;
    out.push_back(Component(weights[i] / total, {mean, variance}));
  }
}

int VYN_mixGaussian::estimate(const Samples& samples) {
  const int n = numComponents;
  if (n <= 0) return VYN_NO_ERROR;
  const std::size_t nc = static_cast<std::size_t>(n);
  const std::size_t count = samples.size();
  std::vector<Component> start;
  std::vector<Component> work;
  std::vector<double> responsibility;
  try {
    startpoints(samples, start);
    work = start;
    if (count > 0 && nc > responsibility.max_size() / count) return VYN_OUT_OF_MEMORY;
    responsibility.assign(count * nc, 0.0);
  } catch (const std::bad_alloc&) {
    return VYN_OUT_OF_MEMORY;
  }
  components.swap(start);

  double totalWeight = 0.0;
  for (const auto& s : samples) totalWeight += s.second;
  // The fit stops when the log-likelihood per unit of weight changes by at
  // most the tolerance: the total grows with the samples, and a rule on it
  // would take more iterations (up to the limit) the more samples there are.
  const double perUnit = totalWeight > 0.0 && std::isfinite(totalWeight) ? 1.0 / totalWeight : 1.0;
  double likelihood = loglikelihood(samples);
  if (std::fabs(likelihood) <= tolerance) return VYN_NO_ERROR;
  for (int iteration = 1;; ++iteration) {
    // Expectation: each sample's responsibilities sum to 1; a sample that no
    // component reaches (its densities all 0) takes part in nothing.
    for (std::size_t s = 0; s < count; ++s) {
      double* row = &responsibility[s * nc];
      double sum = 0.0;
      for (std::size_t c = 0; c < nc; ++c) {
        const Component& comp = components[c];
        row[c] = comp.first >= 1e-6 ? comp.first * probNormal(samples[s].first, comp.second.first, comp.second.second)
                                    : 0.0;
        sum += row[c];
      }
      for (std::size_t c = 0; c < nc; ++c) row[c] = sum > 0.0 && std::isfinite(sum) ? row[c] / sum : 0.0;
    }
    // Maximisation.
    for (std::size_t c = 0; c < nc; ++c) {
      double a = 0.0;
      double sx = 0.0;
      for (std::size_t s = 0; s < count; ++s) {
        const double rw = responsibility[s * nc + c] * samples[s].second;
        a += rw;
        sx += rw * samples[s].first;
      }
      const double mean = a != 0.0 ? sx / a : 0.0;
      double sd = 0.0;
      for (std::size_t s = 0; s < count; ++s) {
        const double d = samples[s].first - mean;
        sd += responsibility[s * nc + c] * samples[s].second * d * d;
      }
      work[c].second.first = mean;
      work[c].second.second = a != 0.0 ? (sd + regularizer) / a : 0.0;
      work[c].first = totalWeight != 0.0 ? a / totalWeight : 0.0;
    }
    components = work;
    const double next = loglikelihood(samples);
    if (!(std::fabs(next - likelihood) * perUnit > tolerance) || iteration > 4999) break;
    likelihood = next;
  }
  return VYN_NO_ERROR;
}

double VYN_mixGaussian::naive(const std::vector<VYN_mixGaussian*>& mixtures, double& weight) {
  std::vector<int> chosen;
  double x = 0.0;
  double mu = 0.0;
  double v = 0.0;
  if (!ChooseStart(mixtures, chosen, x, weight, mu, v)) return x;
  const double m0 = ComponentOf(*mixtures[0], chosen[0]).second.first;
  weight = ChosenDensity(mixtures, chosen, m0) / probNormal(m0, mu, v);
  return sampleNormal(mu, v);
}

double VYN_mixGaussian::gibbs(const std::vector<VYN_mixGaussian*>& mixtures, double& weight) {
  std::vector<int> chosen;
  double x = 0.0;
  double M = 0.0;  // the evaluation point of the whole run
  double v = 0.0;
  if (!ChooseStart(mixtures, chosen, x, weight, M, v)) return x;
  double s = M;
  double u = v;
  double g = ChosenDensity(mixtures, chosen, M) / probNormal(M, M, v);

  std::vector<double> scores;
  std::vector<double> means;
  std::vector<double> variances;
  for (int sweep = 0; sweep < 5; ++sweep) {
    for (std::size_t i = 0; i < mixtures.size(); ++i) {
      const VYN_mixGaussian& m = *mixtures[i];
      const Component& cur = ComponentOf(m, chosen[i]);
      const double wc = cur.first;
      const double mc = cur.second.first;
      const double vc = cur.second.second;
      const double current = wc * probNormal(M, mc, vc) / probNormal(M, s, u);
      const int used = m.Used();
      scores.assign(static_cast<std::size_t>(used), 0.0);
      means.assign(static_cast<std::size_t>(used), 0.0);
      variances.assign(static_cast<std::size_t>(used), 0.0);
      double total = 0.0;
      for (int k = 0; k < used; ++k) {
        const Component& c = ComponentOf(m, k);
        const std::size_t kk = static_cast<std::size_t>(k);
        if (c.first < 1e-7) continue;
        const double f = 1.0 / (1.0 / u - 1.0 / vc + 1.0 / c.second.second);
        const double j = f * (s / u - mc / vc + c.second.first / c.second.second);
        means[kk] = j;
        variances[kk] = f;
        const double pj = probNormal(M, j, f);
        if (pj == 0.0) continue;
        scores[kk] = g * (c.first * probNormal(M, c.second.first, c.second.second) / pj) / current;
        total += scores[kk];
      }
      const double draw = Draw(1e-7, 0.9999999, false);
      const int k = Choose(
          used, [&](int q) { return scores[static_cast<std::size_t>(q)] / total; },
          [&](int q) { return variances[static_cast<std::size_t>(q)]; }, draw, 0.0001, 1000.0, true);
      const std::size_t kk = static_cast<std::size_t>(k);
      chosen[i] = k;
      g = scores[kk];
      s = means[kk];
      u = variances[kk];
    }
  }
  weight = 1.0;
  return sampleNormal(s, u);
}

double VYN_mixGaussian::sample(const std::vector<VYN_mixGaussian*>& mixtures, double& weight) {
  if (mixtures.empty() || mixtures[0] == nullptr) {
    weight = 0.0;
    return rGenerator.Coarse().GetDouble();
  }
  const VYN_mixGaussian& first = *mixtures[0];
  const double u0 = Draw(1e-6, 0.999999, false);
  const int k0 = Choose(
      first.Used(), [&first](int k) { return ComponentOf(first, k).first; },
      [&first](int k) { return ComponentOf(first, k).second.second; }, u0, 0.0001, 1000.0, false);
  if (k0 < 0) {
    weight = 0.0;
    return first.UniformDraw();
  }
  const Component& c0 = ComponentOf(first, k0);
  const double x0 = c0.second.first;
  double mu = x0;
  double V = c0.second.second;
  weight = c0.first;
  double q = c0.first;

  std::vector<double> scores;
  std::vector<double> means;
  std::vector<double> variances;
  for (std::size_t i = 1; i < mixtures.size(); ++i) {
    const VYN_mixGaussian* m = mixtures[i];
    const int used = m == nullptr ? 0 : m->Used();
    scores.assign(static_cast<std::size_t>(used), 0.0);
    means.assign(static_cast<std::size_t>(used), 0.0);
    variances.assign(static_cast<std::size_t>(used), 0.0);
    double total = 0.0;
    for (int k = 0; k < used; ++k) {
      const Component& c = ComponentOf(*m, k);
      const std::size_t kk = static_cast<std::size_t>(k);
      if (c.first < 1e-7) continue;
      const double f = 1.0 / (1.0 / V + 1.0 / c.second.second);
      const double b = f * (c.second.first / c.second.second + mu / V);
      means[kk] = b;
      variances[kk] = f;
      scores[kk] = probNormal(x0, mu, V) * c.first * probNormal(x0, c.second.first, c.second.second) /
                   probNormal(x0, b, f);
      total += scores[kk];
    }
    const double draw = Draw(1e-7, 0.9999999, false);
    const int k = Choose(
        used, [&](int j) { return scores[static_cast<std::size_t>(j)] / total; },
        [&](int j) { return variances[static_cast<std::size_t>(j)]; }, draw, 0.0001, 1000.0, true);
    if (k < 0) {
      weight = 0.0;
      return m == nullptr ? rGenerator.Coarse().GetDouble() : m->UniformDraw();
    }
    const std::size_t kk = static_cast<std::size_t>(k);
    weight *= scores[kk];
    q *= scores[kk] / total;
    mu = means[kk];
    V = variances[kk];
  }
  weight /= q;
  return sampleNormal(mu, V);
}
