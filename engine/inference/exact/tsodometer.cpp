#include "inference/exact/tsodometer.h"

namespace {

// The move after one walked entry; c is entry 0's running counter.
inline int Advance(int& c, TsOdometer* odo) {
  if (c > 0) {
    --c;
    return odo[0].step;
  }
  c = odo[0].reset;
  TsOdometer* e = odo + 1;
  while (e->counter == 0) {
    e->counter = e->reset;
    ++e;
  }
  --e->counter;
  return e->step;
}

}  // namespace

void TsOdoCopy(double* first, double* last, const double* p, TsOdometer* odo) {
  int c = odo[0].counter;
  for (double* it = first; it != last; ++it) {
    *it = *p;
    p += Advance(c, odo);
  }
}

void TsOdoMultiply(double* first, double* last, const double* p, TsOdometer* odo) {
  int c = odo[0].counter;
  for (double* it = first; it != last; ++it) {
    *it *= *p;
    p += Advance(c, odo);
  }
}

void TsOdoMulDiv(double* first, double* last, const double* p, const double* q, TsOdometer* odo) {
  int c = odo[0].counter;
  for (double* it = first; it != last; ++it) {
    *it = (*q == 0.0) ? 0.0 : *it * *p / *q;
    int step = Advance(c, odo);
    p += step;
    q += step;
  }
}

void TsOdoMarginalize(double* p, const double* first, const double* last, TsOdometer* odo) {
  int c = odo[0].counter;
  for (const double* it = first; it != last; ++it) {
    *p += *it;
    p += Advance(c, odo);
  }
}

void TsOdoMaxMarginalize(double* p, const double* first, const double* last, TsOdometer* odo) {
  int c = odo[0].counter;
  for (const double* it = first; it != last; ++it) {
    if (*it > *p) *p = *it;
    p += Advance(c, odo);
  }
}

void TsOdoSumDiv(double* p, const double* first, const double* last, double x, TsOdometer* odo) {
  int c = odo[0].counter;
  double inv = 1.0 / x;
  for (const double* it = first; it != last; ++it) {
    *p += *it * inv;
    p += Advance(c, odo);
  }
}
