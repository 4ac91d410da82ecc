#ifndef VYN_NETWORK_SFODEF_H
#define VYN_NETWORK_SFODEF_H

#include "foundation/doublearray.h"
#include "foundation/intarray.h"

class VYN_network;

// A small per-outcome record of a node's diagnosis extension, made on
// demand: one int (SFO state) and one double (value) per outcome of the node,
// in outcome order, and a mode (2 when made). The engine keeps both lists in
// step with the node's outcomes and copies them but reads none of them. It
// keeps the network and the node's handle (not owned).
class VYN_sfoDefinition {
 public:
  // Mode 2; one 0 state and one 0 value per outcome of the node (none for a
  // node without outcomes or a utility node).
  VYN_sfoDefinition(VYN_network* network, int handle);
  VYN_sfoDefinition(const VYN_sfoDefinition&) = delete;
  VYN_sfoDefinition& operator=(const VYN_sfoDefinition&) = delete;
  ~VYN_sfoDefinition();

  // Copies network, handle, mode and both lists; -42 (nothing changed) when
  // memory runs out; 0.
  int Clone(const VYN_sfoDefinition& source);
  void SetNetworkAndHandle(VYN_network* net, int nodeHandle);

  int GetMode() const { return mode; }
  const VYN_intArray& GetSFOStates() const { return sfoStates; }
  const VYN_doubleArray& GetValues() const { return values; }
  // -2 when the count (items, or the size when there are none) differs from
  // the number of outcomes; else the states are copied as they are; 0.
  int SetSFOStates(const VYN_intArray& states);

  // The node's outcome list changed: an outcome inserted at `index` (0 in
  // both lists), the outcome at `index` removed, or a reordering where new
  // position i holds old outcome order[i]. -2 for an index or order that does
  // not fit the lists (nothing changed); 0.
  int NodeGetsBigger(int index);
  int NodeGetsSmaller(int index);
  int NodeChangedOrderOfStates(const VYN_intArray& order);
  // Both lists to `count` entries after a change of the node's kind: the
  // first entries stay, entries past the old count are 0. -2 for a negative
  // count; -42 (nothing changed) when memory runs out; 0.
  int FitTo(int count);

 private:
  VYN_network* network;
  int handle;
  int mode;
  VYN_intArray sfoStates;
  VYN_doubleArray values;
};

#endif
