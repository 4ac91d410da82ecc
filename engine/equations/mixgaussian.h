#ifndef VYN_EQUATIONS_MIXGAUSSIAN_H
#define VYN_EQUATIONS_MIXGAUSSIAN_H

#include <utility>
#include <vector>

// A one-dimensional mixture of Gaussian components over a bounded range:
// the posterior of a continuous node and the messages of hybrid propagation.
// It is fitted to weighted samples by expectation-maximisation, evaluated and
// drawn from; three static samplers draw from products of mixtures. The
// fields are public: samplers build mixtures by writing the component list.
// The operations use the first numComponents stored components (fewer when
// fewer are stored). Every random number comes from one process-wide
// generator (seed 0 at load: the time XOR the processor clock).
class VYN_mixGaussian {
 public:
  // (weight, (mean, variance)).
  using Component = std::pair<double, std::pair<double, double>>;
  // (value, weight).
  using Samples = std::vector<std::pair<double, double>>;

  // Two components, range [0, 1], none stored, tolerance 0.001, regulariser
  // 10.
  VYN_mixGaussian();
  // count components of weight, mean and variance 0.
  VYN_mixGaussian(double lower, double upper, int count, double tolerance, double regularizer);

  // One normal draw: mean + sqrt(variance) (U1 + ... + U12 - 6).
  static double sampleNormal(double mean, double variance);
  // exp((x - mean)^2 / (-2 variance)) / sqrt(6.2831853076 variance).
  static double probNormal(double x, double mean, double variance);
  // The density of sampleNormal's draws at x (the sum of twelve uniforms:
  // a piecewise polynomial, 0 beyond six deviations); 0 for a variance
  // that is not positive.
  static double probSampleNormal(double x, double mean, double variance);

  // One draw from the mixture; a uniform draw over the range when it has no
  // component to draw from.
  double sample();
  // The density: weight times probNormal over the components whose weight
  // and variance are above 1e-7; 0 without components.
  double GetCurrentProbability(double x) const;
  // The density of sample()'s draws at x: each component as often as
  // sample() chooses it, times probSampleNormal (a uniform density over the
  // range when there is no component). An importance weight divides by
  // this, the density its draws really have.
  double GetDrawProbability(double x) const;
  // Sum of weight times the log of the density (components of weight above
  // 1e-7) over the samples; samples of density 0 are left out.
  double loglikelihood(const Samples& samples) const;
  // The product of the mixtures' densities at x (1 for no mixture; 0 when
  // one has no components).
  static double probability(double x, const std::vector<VYN_mixGaussian*>& mixtures);

  // Start values of the fit: random weights, and the weighted mean and
  // variance of consecutive blocks of samples (one block per sample, the
  // other components weighing 0, when there are fewer samples than
  // components). A block of variance 0 gets a small positive one; a block
  // whose weights sum to 0 counts its samples alike. Nothing for a count
  // below 1.
  void startpoints(const Samples& samples, std::vector<Component>& out);
  // Fits the components to the samples (at most 5000 iterations, until the
  // log-likelihood per unit of sample weight changes by at most the
  // tolerance, so that the iterations do not grow with the samples); nothing
  // for a count below 1. -42 when the work space cannot be had (the mixture
  // unchanged); 0.
  int estimate(const Samples& samples);

  // Draws x from the product of the mixtures' densities and writes its
  // importance weight: one component per mixture and their Gaussian product
  // (naive), five Gibbs sweeps over the components (gibbs, weight 1), or
  // sequential importance sampling (sample). A mixture without a component
  // to choose gives a uniform draw over its range and the weight 0; so does
  // an empty list (over [0, 1]).
  static double naive(const std::vector<VYN_mixGaussian*>& mixtures, double& weight);
  static double gibbs(const std::vector<VYN_mixGaussian*>& mixtures, double& weight);
  static double sample(const std::vector<VYN_mixGaussian*>& mixtures, double& weight);

  int numComponents;
  double lowerBound;
  double upperBound;
  std::vector<Component> components;
  double tolerance;
  double regularizer;

 private:
  // The number of components the operations use.
  int Used() const;
  // A uniform draw over the range.
  double UniformDraw() const;
};

// Seeds the generator of the mixtures (0: the time XOR the processor clock
// again).
void VYN_SeedMixGaussianGenerator(int seed);

#endif
