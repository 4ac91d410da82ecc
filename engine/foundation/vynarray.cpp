#include "foundation/vynarray.h"

VYN_array::VYN_array(int step)
    : size(0), numitems(0), delta(step > 0 ? step : kDefaultDelta) {
  SetFlag(VYN_OBJECT_READY);
  SetFlag(VYN_OBJECT_CONSISTENT);
}

VYN_array::~VYN_array() { VYN_array::CleanUp(0); }

void VYN_array::CleanUp(int unused) {
  numitems = 0;
  size = 0;
  delta = kDefaultDelta;
  VYN_object::CleanUp(unused);
  CheckReadiness(0);
}
