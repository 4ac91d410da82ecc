#ifndef VYN_INFERENCE_EXACT_TSODOMETER_H
#define VYN_INFERENCE_EXACT_TSODOMETER_H

// One counter of an odometer walk. A walk moves one or two pointers into a
// table while another table is walked linearly; a list of counters (entry 0
// the fastest, the last one a final entry that only absorbs the carry of a
// complete walk) says how far the pointers move at each step.
//
// Walk rule: after each walked entry, while entry 0's counter is above 0 the
// pointers move by entry 0's step and the counter drops by one; otherwise
// entry 0 takes its reset again and the following entries, in order, that
// stand at 0 take their resets, until one with a nonzero counter is found:
// that counter drops by one and the pointers move by its step. Counters start
// at their resets and a whole walk brings them back (the final entry keeps
// counting down), so a list of counters serves any number of whole walks.
struct TsOdometer {
  int counter;  // counts down
  int reset;    // taken again after 0
  int step;     // pointer move, in entries, when this counter drops
  int spare;    // unused; keeps an entry at four ints
};

// The walkers. [first, last) is the linearly walked range; p (and q) move by
// the odometer starting at odo.

// Each walked entry = *p.
void TsOdoCopy(double* first, double* last, const double* p, TsOdometer* odo);
// Each walked entry *= *p.
void TsOdoMultiply(double* first, double* last, const double* p, TsOdometer* odo);
// Each walked entry = entry * *p / *q, exactly 0 where *q is 0; p and q move
// together.
void TsOdoMulDiv(double* first, double* last, const double* p, const double* q, TsOdometer* odo);
// *p += each walked entry (sums a large table into a small one).
void TsOdoMarginalize(double* p, const double* first, const double* last, TsOdometer* odo);
// *p = the larger of *p and each walked entry.
void TsOdoMaxMarginalize(double* p, const double* first, const double* last, TsOdometer* odo);
// *p += each walked entry times 1 / x.
void TsOdoSumDiv(double* p, const double* first, const double* last, double x, TsOdometer* odo);

#endif
