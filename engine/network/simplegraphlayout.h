#ifndef VYN_NETWORK_SIMPLEGRAPHLAYOUT_H
#define VYN_NETWORK_SIMPLEGRAPHLAYOUT_H

#include <cstddef>
#include <utility>
#include <vector>

// Settings of the network's layered graph layout; the layout treats a missing
// record as these defaults. No validity rule.
struct VYN_SimpleGraphLayoutParams {
  bool swapAxes = false;  // false: layers from left to right; true: top to bottom
  int spacing = 30;       // percentage of the node size added as gap
  bool fixedSize = false;  // every node gets width x height
  int width = 0;
  int height = 0;
};

// Layering of a directed graph over nodes 0 to n-1, knowing nothing of
// networks: every node goes one layer beyond the furthest-back of its
// parents, and within a layer nodes take positions 0, 1, ... in number order.
// Edges are kept undirected in a triangle table with one cell per pair of
// distinct nodes: the pair {a, b} with a > b is cell a(a-1)/2 + b.
class VYN_simpleGraphLayout {
 public:
  // n nodes (none for n <= 0), no edges, every position (0, 0).
  explicit VYN_simpleGraphLayout(int n);

  // 0 when the pair's cell is already set; otherwise sets it, counts the edge
  // into `to` and returns 1. -2 for a node outside [0, n) or a self-edge.
  int AddEdge(int from, int to);
  // The cell of the pair {a, b}. A pair that has no cell (a == b, or a node
  // outside [0, n)) gives a spare cell that reads 0 and is not part of the
  // table.
  int& Edge(int a, int b);
  // Places the nodes layer by layer; false when the edges hold a cycle (the
  // nodes placed until then keep their places, the rest stay (0, 0)).
  bool DoLayout();

  // (layer, position within the layer) per node.
  const std::vector<std::pair<int, int>>& Positions() const { return positions; }
  // Whether both are nodes and distinct, i.e. the pair has a cell.
  bool IsPair(int a, int b) const { return a != b && a >= 0 && b >= 0 && a < n && b < n; }

 private:
  int n;
  std::vector<std::pair<int, int>> positions;
  std::vector<int> edges;
  std::vector<int> inDegrees;
  int spare = 0;
};

// Lays out nodes 0 to n-1 along the directed edges (from, to). False, with
// `positions` untouched, when an edge joins a node to itself, names a node
// outside [0, n), repeats a pair already seen (in either direction), when the
// edges hold a cycle or when the table cannot be had; otherwise `positions`
// receives the n pairs (layer, position) and the answer is true.
bool SimpleGraphLayout(int n, const std::vector<std::pair<int, int>>& edges,
                       std::vector<std::pair<int, int>>& positions);

#endif
