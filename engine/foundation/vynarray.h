#ifndef VYN_FOUNDATION_VYNARRAY_H
#define VYN_FOUNDATION_VYNARRAY_H

#include "foundation/vynobject.h"

// Common base of the arrays of owned objects (strings, identifiers,
// rectangles): a capacity, an item count and a growth step. Unlike the int and
// double arrays these take part in the readiness protocol.
class VYN_array : public VYN_object {
 public:
  // A delta of 0 or below means the default growth step of 10.
  explicit VYN_array(int step = 10);
  ~VYN_array() override;

  // Capacity and item count 0, growth step back to 10, then CheckReadiness(0).
  void CleanUp(int unused = 0) override;

  int GetSize() const { return size; }
  int NumItems() const { return numitems; }
  int GetDelta() const { return delta; }

 protected:
  static constexpr int kDefaultDelta = 10;

  int size;      // number of slots (capacity)
  int numitems;  // number of list items, the first numitems slots
  int delta;     // least growth in slots (growth doubles the capacity)
};

#endif
