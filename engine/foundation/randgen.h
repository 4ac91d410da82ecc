#ifndef VYN_FOUNDATION_RANDGEN_H
#define VYN_FOUNDATION_RANDGEN_H

#include <cstdint>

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

#endif
