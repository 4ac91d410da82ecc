/*
 * Sets up, resets and exchanges the counts of the array base; a growth step of 0 or below falls
 * back to the default.
 */
#include "foundation/vynarray.h"

#include <utility>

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

void VYN_array::SwapCounts(VYN_array& other) noexcept {
  std::swap(size, other.size);
  std::swap(numitems, other.numitems);
  std::swap(delta, other.delta);
  // The flags move with the counts, so readiness stays with the storage that the derived Swap
  // exchanges.
  std::swap(flags, other.flags);
}
