// Test-only hooks of the engine's sampling generators. They are defined in
// the engine and declared only here: nothing installed names them, and the
// engine reads no seed from anywhere else.
#ifndef VYN_TESTS_SAMPLINGSEED_H
#define VYN_TESTS_SAMPLINGSEED_H

#include "foundation/randgen.h"

// Fixes the seed of the engine's own sampling generators: the importance
// draw's state and the generators of the hybrid algorithms (messages, sample
// nodes, mixtures, elements, expressions) take it at once, and every later
// AIS, EPIS and hybrid run starts from it instead of the clock.
void VYN_SetSamplingTestSeed(int seed);
// The runs take their seeds from the clock again.
void VYN_ClearSamplingTestSeed();

// The smallest positive seed whose first uniform of VYN_fineRandGen lies in
// [lo, hi). The draws of outcomes take that uniform first: the importance
// draw after VYN_SetSamplingTestSeed(seed), a vector or softmax element
// after VYN_SeedHelementGenerator(seed). The search takes about
// 1 / (hi - lo) seeds.
inline int SeedOfFirstFineDraw(double lo, double hi) {
  for (int seed = 1;; ++seed) {
    const double u = VYN_fineRandGen(static_cast<std::uint64_t>(seed)).GetDouble();
    if (u >= lo && u < hi) return seed;
  }
}

#endif  // VYN_TESTS_SAMPLINGSEED_H
