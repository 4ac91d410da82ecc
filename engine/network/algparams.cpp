/*
 * Defaults, validity tests and error texts for three parameter records: EPIS sampling, loopy
 * belief propagation and annealed MAP. Each IsValid states its rules as plain comparisons.
 * BrokenRule tests the same rules in the same order but negated, and returns the first one broken,
 * with the offending values appended by Given. It returns an empty string when every rule holds.
 * Equals compares EPIS records field by field.
 */
#include "network/algparams.h"

#include "foundation/general.h"

namespace {

// Builds the suffix appended to a broken rule. One value goes through VYN_MessageNumber; two or
// three go through "%g" formatting, separated by commas. Integer fields reach these overloads
// widened to double.
std::string Given(double a) { return " (" + VYN_MessageNumber(a) + " given)"; }
std::string Given(double a, double b) { return " (" + VYN_FormatNumber("%g, %g", a, b) + " given)"; }
std::string Given(double a, double b, double c) { return " (" + VYN_FormatNumber("%g, %g, %g", a, b, c) + " given)"; }

}  // namespace

// The defaults pass every rule: 5 > 0, 5 < 8 < 20, and 0.00005 <= 0.0001 <= 0.006. eps4 is set but
// no rule tests it.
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

// The rules in the order of IsValid, each written as IsValid writes it so
// that a NaN breaks it.
std::string VYN_EPISParams::BrokenRule() const {
  if (!(proplen > 0)) return "proplen must be above 0" + Given(proplen);
  if (!(numstates1 < numstates2 && numstates2 < numstates3)) {
    return "numstates1 < numstates2 < numstates3 must hold" + Given(numstates1, numstates2, numstates3);
  }
  if (!(eps3 <= eps2 && eps2 <= eps1)) return "eps3 <= eps2 <= eps1 must hold" + Given(eps3, eps2, eps1);
  return "";
}

bool VYN_EPISParams::Equals(const VYN_EPISParams& other) const {
  // Doubles are compared with ==, so a record with a NaN field is unequal even to an exact copy of
  // itself.
  return proplen == other.proplen && numstates1 == other.numstates1 &&
         numstates2 == other.numstates2 && numstates3 == other.numstates3 &&
         eps1 == other.eps1 && eps2 == other.eps2 && eps3 == other.eps3 && eps4 == other.eps4;
}

// The default of 5 passes the single rule propagationLength > 0.
VYN_LBPParams::VYN_LBPParams() : propagationLength(5) {}

bool VYN_LBPParams::IsValid() const { return propagationLength > 0; }

std::string VYN_LBPParams::BrokenRule() const {
  // Reuses IsValid, so the message and IsValid can never disagree; the field is an int, so no NaN
  // case arises.
  return IsValid() ? "" : "propagationLength must be above 0" + Given(propagationLength);
}

// The defaults pass: 0.8 lies in [0.5, 0.99], 0 < 0.001 < 0.99, reheatWeight 0.1 > 0, 1 > 0, 10 >
// 0 and 20 >= 10.
VYN_AnnealedMAPParams::VYN_AnnealedMAPParams()
    : coolingFactor(0.8),
      lowerTemperature(0.001),
      initialTemperature(0.99),
      reheatWeight(0.1),
      iterationsPerTemperature(1),
      reheatAfter(10),
      stopAfter(20) {}

bool VYN_AnnealedMAPParams::IsValid() const {
  // The bound on coolingFactor is two comparisons, so a NaN fails the first and the whole test.
  return coolingFactor >= 0.5 && coolingFactor <= 0.99 && lowerTemperature > 0 &&
         reheatWeight > 0 && initialTemperature > 0 && lowerTemperature < initialTemperature &&
         iterationsPerTemperature > 0 && reheatAfter > 0 && stopAfter >= reheatAfter;
}

// Checks in IsValid's order, so only the first failure is named. With coolingFactor 1.0 and
// stopAfter 5 < reheatAfter 10, only the coolingFactor rule comes back.
std::string VYN_AnnealedMAPParams::BrokenRule() const {
  if (!(coolingFactor >= 0.5 && coolingFactor <= 0.99)) {
    return "coolingFactor must lie in [0.5, 0.99]" + Given(coolingFactor);
  }
  if (!(lowerTemperature > 0)) return "lowerTemperature must be above 0" + Given(lowerTemperature);
  if (!(reheatWeight > 0)) return "reheatWeight must be above 0" + Given(reheatWeight);
  if (!(initialTemperature > 0)) return "initialTemperature must be above 0" + Given(initialTemperature);
  // Reached only when both temperatures are positive. For example, 1.5 against 0.99 fails here and
  // both values are reported.
  if (!(lowerTemperature < initialTemperature)) {
    return "lowerTemperature < initialTemperature must hold" + Given(lowerTemperature, initialTemperature);
  }
  if (!(iterationsPerTemperature > 0)) {
    return "iterationsPerTemperature must be above 0" + Given(iterationsPerTemperature);
  }
  if (!(reheatAfter > 0)) return "reheatAfter must be above 0" + Given(reheatAfter);
  // stopAfter 5 with reheatAfter 10 fails here, and the text gives both numbers.
  if (!(stopAfter >= reheatAfter)) return "stopAfter >= reheatAfter must hold" + Given(stopAfter, reheatAfter);
  return "";
}
