#ifndef VYN_INFERENCE_EXACT_TSTRIANGULATOR_H
#define VYN_INFERENCE_EXACT_TSTRIANGULATOR_H

#include "inference/exact/tsclique.h"

#include <cstdint>
#include <utility>
#include <vector>

class TsAdapter;

// Why a triangulation (and so a join tree) failed.
constexpr int TS_FAIL_NONE = 0;
constexpr int TS_FAIL_CLIQUE_NODES = 1;   // a clique would hold more than 30 nodes
constexpr int TS_FAIL_CLIQUE_SIZE = 2;    // a clique table would exceed 2^30 entries
constexpr int TS_FAIL_TOTAL_SIZE = 3;     // the cliques together exceed the size limit
constexpr int TS_FAIL_BAD_NETWORK = 4;    // a table, outcome count or parent that does not fit
constexpr int TS_FAIL_OUT_OF_MEMORY = 5;  // a potential could not be allocated
// A short English text for a failure above.
const char* TsFailureText(int failure);

// Statistics of one successful triangulation. Clique sizes use the weights of
// the triangulation (an observed node weighs 1); separator sizes are products
// of full outcome counts, observed nodes included, and stop at UINT_MAX.
struct TsTriangulatorStats {
  unsigned nodeCount;
  unsigned sizeLimit;
  unsigned cliqueCount;
  unsigned totalSize;
  unsigned maxCliqueSize;
  unsigned maxCliqueNodes;
  unsigned totalSeparatorSize;
  unsigned maxSeparatorSize;
  unsigned maxSeparatorNodes;
  std::vector<unsigned> cliqueSizes;  // in clique order
};

// Called after every successful triangulation of the default join-tree engine
// when set; null by default.
extern void (*TsTriangulatorStatsFunc)(const TsTriangulatorStats* stats);

// Turns the moral graph of one reduced network (seen through an adapter)
// into the cliques of a join tree by node elimination: simplicial nodes first
// (in position order, pass after pass), otherwise the node whose elimination
// clique has the smallest table (lowest position on ties). Each elimination
// makes one clique; neighbours left with no other neighbour are absorbed into
// it. Each clique is linked to a later clique that holds its separator, the
// last clique being the root.
//
// Adjacency is sparse (neighbour lists, plus a hash of edge positions for
// nodes of many neighbours), so memory follows the number of edges, not the
// square of the node count. A
// clique holds at most 30 nodes and 2^30 entries; the sizes of all cliques
// are summed in 64 bits and checked against the limit after every clique.
// The work lists live in flat arrays (an open-addressing edge table, heaps
// whose stale entries are skipped), so a triangulation allocates only as its
// graph grows.
class TsTriangulator {
 public:
  static constexpr unsigned kDefaultSizeLimit = 0x10000000u;
  static constexpr std::uint64_t kMaxCliqueSize = std::uint64_t{1} << 30;

  // The cliques are appended to `cliques` in creation order, in pool storage.
  TsTriangulator(const TsAdapter& adapter, TsClique::Pool& pool, std::vector<TsClique*>& cliques);
  TsTriangulator(const TsTriangulator&) = delete;
  TsTriangulator& operator=(const TsTriangulator&) = delete;

  // Empties the pool and the clique list and triangulates; sizeLimit 0 means
  // 0x10000000 entries. False on failure (GetFailure says why; the cliques
  // made so far stay in the list). Nothing is logged.
  bool Triangulate(unsigned sizeLimit);
  // The elimination of Triangulate alone, without linking the cliques into
  // a tree and without the statistics hook: the size of a join tree
  // (GetTotalSize) before one is built. False on failure (GetFailure).
  bool Measure(unsigned sizeLimit);
  int GetFailure() const { return failure; }
  std::uint64_t GetTotalSize() const { return totalSize; }
  // The nodes whose elimination made a clique, in order.
  const std::vector<int>& GetEliminationOrder() const { return eliminationOrder; }

  // The steps.
  bool Moralize();
  bool HeuristicSearch();
  // Makes the clique of eliminating node (size: its table size) and takes
  // the node, and the neighbours it absorbs, out of the graph.
  bool AddClique(int node, std::uint64_t size);
  TsTriangulatorStats CalculateStatistics() const;
  // Takes a node out of the graph.
  void RemoveNode(int node);
  bool IsSimplicial(int node) const;
  // The cached or computed table size of the node's elimination clique, 0
  // when above 2^30.
  std::uint64_t CalcCliqueSize(int node);
  // Connects every pair of the node's neighbours that are not adjacent.
  void AddFillIns(int node);
  // The simplicial passes; false when a clique fails.
  bool RemoveSimplicials();
  // Links the cliques into a tree; false when a separator finds no clique.
  bool ConnectCliques();

 private:
  std::uint64_t Key(int u, int v) const {
    return static_cast<std::uint64_t>(u) * static_cast<std::uint64_t>(nodeCount) + static_cast<std::uint64_t>(v);
  }
  // By the shorter neighbour list when it is short (a scan of a few
  // neighbours beats a probe into a large table), else by the edge table:
  // both nodes are then indexed.
  bool Adjacent(int u, int v) const {
    const std::vector<int>& nu = neighbours[static_cast<std::size_t>(u)];
    const std::vector<int>& nv = neighbours[static_cast<std::size_t>(v)];
    const bool uShorter = nu.size() <= nv.size();
    const std::vector<int>& shorter = uShorter ? nu : nv;
    if (shorter.size() > kScanNeighbours) return edgePos.Find(Key(u, v)) != nullptr;
    const int other = uShorter ? v : u;
    for (int w : shorter) {
      if (w == other) return true;
    }
    return false;
  }
  // The index of v in u's neighbour list, -1 when they are not adjacent.
  int IndexOf(int u, int v) const;
  // Records the position of each of u's neighbours in the edge table once
  // its list grows beyond kScanNeighbours; u stays indexed.
  void Index(int u);
  static constexpr std::size_t kScanNeighbours = 16;
  void AddEdge(int u, int v);
  // Removes v from u's neighbour list (u's weight shrinks).
  void DropNeighbour(int u, int v);
  // Replaces the cached clique weight of u (0: unknown or too large).
  void SetCachedWeight(int u, std::uint64_t w);
  void GrowWeight(int u, int factor);
  void ShrinkWeight(int u, int factor);
  // Triangulate, or Measure without `link`.
  bool Run(unsigned sizeLimit, bool link);
  bool Fail(int why) {
    failure = why;
    return false;
  }

  const TsAdapter& adapter;
  TsClique::Pool& pool;
  std::vector<TsClique*>& cliques;

  std::uint64_t totalSize = 0;
  std::uint64_t sizeLimit = kDefaultSizeLimit;
  int nodeCount = 0;
  int eliminatedCount = 0;
  int cliqueCount = 0;
  int failure = TS_FAIL_NONE;

  std::vector<int> weight;                 // outcome count, 1 when observed
  std::vector<std::uint64_t> cliqueWeight; // exact when not 0
  std::vector<char> eliminated;
  std::vector<std::vector<int>> neighbours;
  // Edge key -> int, open addressing with linear probing; keys are never
  // the empty marker (all bits set).
  class EdgeTable {
   public:
    void Clear();
    const int* Find(std::uint64_t key) const;
    int& operator[](std::uint64_t key);  // inserts 0 when absent
    void Erase(std::uint64_t key);

   private:
    std::size_t Slot(std::uint64_t key) const;
    void Grow();
    std::vector<std::pair<std::uint64_t, int>> slots;
    std::size_t used = 0;
  };
  // Makes a node dirty: due for the simplicial test in the pass under way
  // (when it lies ahead of the pass's cursor) or in the next one.
  void MarkDirty(int u);
  // The node of least known weight (lowest position on ties), -1 when none.
  int Cheapest();

  // (u, v) -> index of v in u's list, for the indexed nodes u only: the
  // lists of the others are short enough to scan.
  EdgeTable edgePos;
  std::vector<char> indexed;
  // (cliqueWeight, node) pushed at every change of a known weight; an entry
  // counts while it matches the node's weight and the node is in the graph.
  std::vector<std::pair<std::uint64_t, int>> candidates;
  std::vector<int> recheck;  // nodes whose unknown weight may have become small
  std::vector<char> inRecheck;
  // Dirty nodes: a min-heap of those ahead of the cursor of the pass under
  // way (or all, between passes), and those behind it, for the next pass.
  std::vector<int> dirtyAhead;
  std::vector<int> dirtyBehind;
  std::vector<char> isDirty;
  bool inPass = false;
  int cursor = 0;
  std::vector<int> leaveClique;  // the clique at which each node left the graph
  std::vector<int> eliminationOrder;
};

#endif
