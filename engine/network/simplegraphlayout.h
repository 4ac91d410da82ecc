#ifndef VYN_NETWORK_SIMPLEGRAPHLAYOUT_H
#define VYN_NETWORK_SIMPLEGRAPHLAYOUT_H

// Settings of the network's layered graph layout; the layout treats a missing
// record as these defaults. No validity rule.
struct VYN_SimpleGraphLayoutParams {
  bool swapAxes = false;  // false: layers from left to right; true: top to bottom
  int spacing = 30;       // percentage of the node size added as gap
  bool fixedSize = false;  // every node gets width x height
  int width = 0;
  int height = 0;
};

#endif
