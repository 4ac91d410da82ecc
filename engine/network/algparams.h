#ifndef VYN_NETWORK_ALGPARAMS_H
#define VYN_NETWORK_ALGPARAMS_H

#include <string>

// Parameters of EPIS sampling, kept by the network and stored in its files.
struct VYN_EPISParams {
  VYN_EPISParams();

  // proplen > 0, numstates1 < numstates2 < numstates3 and
  // eps3 <= eps2 <= eps1 (a comparison with NaN breaks a rule); eps4 is free.
  bool IsValid() const;
  // The first rule the record breaks, with the values given ("proplen must
  // be above 0 (0 given)"); empty when it is valid.
  std::string BrokenRule() const;
  // All eight fields equal.
  bool Equals(const VYN_EPISParams& other) const;

  int proplen;
  int numstates1;
  int numstates2;
  int numstates3;
  double eps1;
  double eps2;
  double eps3;
  double eps4;
};

// Parameters of loopy belief propagation.
struct VYN_LBPParams {
  VYN_LBPParams();

  // propagationLength > 0.
  bool IsValid() const;
  // As VYN_EPISParams::BrokenRule.
  std::string BrokenRule() const;

  int propagationLength;
};

// Parameters of the simulated-annealing search of annealed MAP.
struct VYN_AnnealedMAPParams {
  VYN_AnnealedMAPParams();

  // 0.5 <= coolingFactor <= 0.99, lowerTemperature > 0, reheatWeight > 0,
  // initialTemperature > 0, lowerTemperature < initialTemperature,
  // iterationsPerTemperature > 0, reheatAfter > 0, stopAfter >= reheatAfter.
  bool IsValid() const;
  // As VYN_EPISParams::BrokenRule.
  std::string BrokenRule() const;

  double coolingFactor;       // applied to the temperature after each pass
  double lowerTemperature;    // only checked, not used by the search
  double initialTemperature;  // start, and the temperature after a reheat reaching 1
  double reheatWeight;
  int iterationsPerTemperature;
  int reheatAfter;  // passes without improvement before reheating
  int stopAfter;    // passes without improvement before stopping
};

#endif
