/*
 * Each draw advances one 32-bit state: Init sets it from the seed (seed 0 takes the time XOR the
 * clock), and Step, shared by all draws, moves it on and returns 15 bits that each public method
 * scales.
 */
#include "foundation/randgen.h"

#include "foundation/errorstrings.h"
#include "foundation/general.h"

#include <cstdio>

VYN_randGen::VYN_randGen(int seed) : state(0) { Init(seed); }

void VYN_randGen::Init(int seed) {
  if (seed == 0) {
    state = static_cast<std::uint32_t>(VYN_time(nullptr) ^ VYN_clock());
  } else {
    state = static_cast<std::uint32_t>(seed);
  }
}

int VYN_randGen::Step() {
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7FFFu);
}

int VYN_randGen::Next() { return Step(); }

double VYN_randGen::GetDouble() { return Step() * (1.0 / 32767.0); }

double VYN_randGen::GetDoubleInside() {
  const double u = GetDouble();
  if (u == 0.0) return 1e-7;
  if (u == 1.0) return 0.9999999;
  return u;
}

int VYN_randGen::GetInt(int n) {
  // Step comes before the range check, so even a refused n advances the state.
  int out = Step();
  if (n < 1) {
    char message[96];
    std::snprintf(message, sizeof message, "The range size %d is not positive", n);
    ErrorH.LogError(VYN_OUT_OF_RANGE, message, "VYN_randGen::GetInt: ");
    return 0;
  }
  // In 64 bits, so that any n is safe; the output 32767 joins n - 1.
  long long q = static_cast<long long>(n) * out / 32767;
  // For example, n = 10 and out = 32767 give q = 10, moved to 9.
  if (q == n) --q;
  return static_cast<int>(q);
}
