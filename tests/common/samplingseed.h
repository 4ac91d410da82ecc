// Test-only hooks of the engine's sampling generators. They are defined in
// the engine and declared only here: nothing installed names them, and the
// engine reads no seed from anywhere else.
#ifndef VYN_TESTS_SAMPLINGSEED_H
#define VYN_TESTS_SAMPLINGSEED_H

// Fixes the seed of the engine's own sampling generators: the importance
// draw's state and the generators of the hybrid algorithms (messages, sample
// nodes, mixtures, elements, expressions) take it at once, and every later
// AIS, EPIS and hybrid run starts from it instead of the clock.
void VYN_SetSamplingTestSeed(int seed);
// The runs take their seeds from the clock again.
void VYN_ClearSamplingTestSeed();

#endif  // VYN_TESTS_SAMPLINGSEED_H
