#ifndef VYN_INFERENCE_EXACT_LSNODE_H
#define VYN_INFERENCE_EXACT_LSNODE_H

#include <cstdint>
#include <vector>

class VYN_intArray;
class VYN_rNetwork;

// The graph side of the second join-tree engine: the moral graph of a
// reduced network, the elimination candidates and their heap. Nodes are
// positions in the reduced network's node list. These classes use standard
// containers; the join tree that drives them turns an allocation failure
// into VYN_OUT_OF_MEMORY.

// Elimination keys are 64-bit: a fill-in count can pass the int range for a
// node of very high degree, and weights are products of outcome counts,
// held at kLsWeightCap once they pass it.
constexpr std::int64_t kLsNoNeighbours = 0x7fffffff;
constexpr std::uint64_t kLsWeightCap = std::uint64_t{1} << 62;

// The undirected graph of a reduced network's nodes, kept sparse (a sorted
// neighbour list per node, so memory follows the number of edges) and made
// for elimination: a node leaves the graph with all its edges at once, and
// the graph keeps per node what the elimination heuristic asks of it, so
// that no question costs a pass over a neighbour list. Per node: its
// degree, the number of edges among its neighbours (so the missing ones are
// counted without looking at pairs), and how many of its neighbours have
// each outcome count (so the table of its elimination clique is a product
// over a few distinct counts). A node that has left stays in the lists of
// its former neighbours until they are next compacted.
class AdjMatrix {
 public:
  // A graph of `size` isolated nodes (none for a size of 0 or less), each
  // of outcome count 1.
  explicit AdjMatrix(int size);
  AdjMatrix(const AdjMatrix&) = delete;
  AdjMatrix& operator=(const AdjMatrix&) = delete;
  ~AdjMatrix();

  int GetSize() const { return size; }
  bool IsAdjacent(int i, int j) const;
  // Adds the edge i-j; nothing for i == j, a position outside, a node that
  // has left or an edge that is there.
  void Connect(int i, int j);
  // Takes node i out of the graph with all its edges; nothing for a bad i.
  void RemoveNode(int i);
  // Gives every node of the network its outcome count (at least 1), then
  // makes every node adjacent to each of its parents, and the parents of a
  // node to each other; on a graph without edges. 0, or VYN_NOT_FOUND when a
  // parent is not held by the network (the graph is then incomplete).
  int GraphMoralize(const VYN_rNetwork* net);
  // Empties out and appends the neighbours of i, ascending (nothing for a
  // bad i).
  void AdjNodesOf(int i, VYN_intArray* out) const;
  // The neighbours of i, ascending, into out; i must be a position.
  void Neighbours(int i, std::vector<int>& out) const;
  int Degree(int i) const { return degree[static_cast<std::size_t>(i)]; }
  // The pairs of i's neighbours that are not adjacent.
  std::int64_t MissingEdges(int i) const;
  // The outcome count of i times those of its neighbours, held at
  // kLsWeightCap once it passes it.
  std::uint64_t CliqueWeight(int i) const;
  // The outcome count of every position.
  const std::vector<int>& GetStates() const { return states; }

 private:
  // How many neighbours of a node have one outcome count.
  struct StateCount {
    int states;
    int count;
  };
  bool Live(int i) const { return !removed[static_cast<std::size_t>(i)]; }
  // The live neighbours of i and j that they share.
  template <typename F>
  void ForEachCommon(int i, int j, F&& f) const;
  // Adds `change` to the neighbours of i with that outcome count.
  void CountNeighbour(int i, int outcomes, int change);
  void Compact(int i);

  int size;
  std::vector<std::vector<int>> rows;  // ascending; may hold removed nodes
  std::vector<char> removed;
  std::vector<int> degree;             // live neighbours
  std::vector<int> stale;              // removed nodes still in the row
  std::vector<std::int64_t> triangles; // edges among the live neighbours
  std::vector<int> states;
  std::vector<std::vector<StateCount>> neighbourStates;
};

// One elimination candidate: the number of edges missing among its
// neighbours (kLsNoNeighbours without neighbours, so an isolated node is
// eliminated last) and the table size of its elimination clique. Only the
// eliminated node's neighbours are recomputed after an elimination, so the
// fill-in count of another node may be stale (too high); its weight never
// is, since only neighbours of the eliminated node gain or lose edges.
class lsNode {
 public:
  explicit lsNode(int position) : index(position), heapPosition(position) {}

  // Recomputes both keys from the graph.
  void Calculate(const AdjMatrix& adj);
  // Eliminates the node: `neighbours` becomes its neighbours, ascending,
  // which become pairwise adjacent; then the node leaves the graph.
  void Adjust(AdjMatrix& adj, std::vector<int>& neighbours) const;

  int index;
  int heapPosition;
  std::int64_t fillIns = 0;
  std::uint64_t weight = 0;
};

// The elimination candidates of a graph, one per node in position order,
// with their keys computed from the graph.
class lsNet {
 public:
  explicit lsNet(const AdjMatrix& adj);
  lsNet(const lsNet&) = delete;
  lsNet& operator=(const lsNet&) = delete;

  int GetCount() const { return count; }
  lsNode* GetNode(int i) { return &nodes[static_cast<std::size_t>(i)]; }

 private:
  std::vector<lsNode> nodes;
  int count;
};

// Whether a comes before b in the elimination heap: fewer fill-ins, then a
// smaller weight, then the lower position (so the order is reproducible).
inline bool LsBefore(const lsNode* a, const lsNode* b) {
  if (a->fillIns != b->fillIns) return a->fillIns < b->fillIns;
  if (a->weight != b->weight) return a->weight < b->weight;
  return a->index < b->index;
}

// A binary min-heap of element pointers ordered by LsBefore; every move
// writes the element's new slot into its heapPosition. It does not own the
// elements.
template <typename P>
class pointerHeap {
 public:
  // Bottom-up heapify over the given elements.
  explicit pointerHeap(std::vector<P> elements) : items(std::move(elements)) {
    for (std::size_t i = 0; i < items.size(); ++i) items[i]->heapPosition = static_cast<int>(i);
    for (int i = static_cast<int>(items.size()) / 2 - 1; i >= 0; --i) SiftDown(i);
  }
  bool Empty() const { return items.empty(); }
  int Count() const { return static_cast<int>(items.size()); }
  P Top() const { return items.front(); }
  // Removes the top and restores the heap; its heapPosition becomes -1.
  P Pop() {
    P top = items.front();
    top->heapPosition = -1;
    P last = items.back();
    items.pop_back();
    if (!items.empty()) {
      items[0] = last;
      last->heapPosition = 0;
      SiftDown(0);
    }
    return top;
  }
  // Re-sifts the element at the slot after its key changed (down, then up).
  void Restore(int slot) {
    if (slot < 0 || slot >= Count()) return;
    slot = SiftDown(slot);
    SiftUp(slot);
  }

 private:
  P At(int slot) const { return items[static_cast<std::size_t>(slot)]; }
  void Place(int slot, P item) {
    items[static_cast<std::size_t>(slot)] = item;
    item->heapPosition = slot;
  }
  int SiftDown(int slot) {
    const int n = Count();
    P item = At(slot);
    for (;;) {
      int child = 2 * slot + 1;
      if (child >= n) break;
      if (child + 1 < n && LsBefore(At(child + 1), At(child))) ++child;
      if (!LsBefore(At(child), item)) break;
      Place(slot, At(child));
      slot = child;
    }
    Place(slot, item);
    return slot;
  }
  void SiftUp(int slot) {
    P item = At(slot);
    while (slot > 0) {
      int parent = (slot - 1) / 2;
      if (!LsBefore(item, At(parent))) break;
      Place(slot, At(parent));
      slot = parent;
    }
    Place(slot, item);
  }

  std::vector<P> items;
};

#endif
