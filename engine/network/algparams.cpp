#include "network/algparams.h"

VYN_EPISParams::VYN_EPISParams()
    : proplen(5),
      numstates1(5),
      numstates2(8),
      numstates3(20),
      eps1(0.006),
      eps2(0.0001),
      eps3(0.00005),
      eps4(0.00005) {}

bool VYN_EPISParams::IsValid() const {
  // Written as the rules themselves so that a NaN, which fails every
  // comparison, breaks them.
  return proplen > 0 && numstates1 < numstates2 && numstates2 < numstates3 && eps3 <= eps2 &&
         eps2 <= eps1;
}

bool VYN_EPISParams::Equals(const VYN_EPISParams& other) const {
  return proplen == other.proplen && numstates1 == other.numstates1 &&
         numstates2 == other.numstates2 && numstates3 == other.numstates3 &&
         eps1 == other.eps1 && eps2 == other.eps2 && eps3 == other.eps3 && eps4 == other.eps4;
}

VYN_LBPParams::VYN_LBPParams() : propagationLength(5) {}

bool VYN_LBPParams::IsValid() const { return propagationLength > 0; }

VYN_AnnealedMAPParams::VYN_AnnealedMAPParams()
    : coolingFactor(0.8),
      lowerTemperature(0.001),
      initialTemperature(0.99),
      reheatWeight(0.1),
      iterationsPerTemperature(1),
      reheatAfter(10),
      stopAfter(20) {}

bool VYN_AnnealedMAPParams::IsValid() const {
  return coolingFactor >= 0.5 && coolingFactor <= 0.99 && lowerTemperature > 0 &&
         reheatWeight > 0 && initialTemperature > 0 && lowerTemperature < initialTemperature &&
         iterationsPerTemperature > 0 && reheatAfter > 0 && stopAfter >= reheatAfter;
}
