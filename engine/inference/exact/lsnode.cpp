/*
 * Builds the undirected moral graph of a network and keeps it up to date while nodes are
 * eliminated one by one. GraphMoralize first records each node's outcome count, then uses Connect
 * to join each node to its parents and the parents to each other. Connect and RemoveNode keep
 * three counts per node in step: degree, edges among neighbours, and neighbour outcome-count
 * tallies. Because of this, MissingEdges and CliqueWeight never scan pairs of neighbours.
 * lsNode::Calculate reads those two keys, and Adjust joins a node's neighbours pairwise before
 * removing it; lsNet computes the keys of every node from the graph as it stands.
 */
#include "inference/exact/lsnode.h"

#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "inference/exact/r_node.h"

#include <algorithm>

namespace {

// Rows must stay ascending, because the binary search depends on it.
bool Contains(const std::vector<int>& sorted, int x) { return std::binary_search(sorted.begin(), sorted.end(), x); }

void InsertSorted(std::vector<int>& sorted, int x) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), x);
  // An existing entry is not inserted again, so a row stays strictly ascending.
  if (it == sorted.end() || *it != x) sorted.insert(it, x);
}

// The position of a parent in net, or -1 when net does not hold it.
int HeldPosition(const VYN_rNetwork* net, const VYN_rNode* p) {
  int pos = p->GetPosition();
  // A position is believed only when net holds p at that slot; a node of another network, or one
  // with a stale position, gives -1.
  return (p->network == net && net->GetNode(pos) == p) ? pos : -1;
}

// w * s, held at kLsWeightCap. Outcome counts are at least 1 and below
// 2^31, so w * s cannot wrap while w stays at or below the cap.
std::uint64_t CappedProduct(std::uint64_t w, std::uint64_t s) { return w > kLsWeightCap / s ? kLsWeightCap : w * s; }

}  // namespace

// Every node starts with outcome count 1, so CliqueWeight is 1 until GraphMoralize sets the
// counts.
AdjMatrix::AdjMatrix(int n)
    : size(n > 0 ? n : 0),
      rows(static_cast<std::size_t>(size)),
      removed(static_cast<std::size_t>(size), 0),
      degree(static_cast<std::size_t>(size), 0),
      stale(static_cast<std::size_t>(size), 0),
      triangles(static_cast<std::size_t>(size), 0),
      states(static_cast<std::size_t>(size), 1),
      neighbourStates(static_cast<std::size_t>(size)) {}

AdjMatrix::~AdjMatrix() = default;

bool AdjMatrix::IsAdjacent(int i, int j) const {
  if (i < 0 || j < 0 || i >= size || j >= size || !Live(i) || !Live(j)) return false;
  const std::vector<int>& a = rows[static_cast<std::size_t>(i)];
  const std::vector<int>& b = rows[static_cast<std::size_t>(j)];
  // Rows are symmetric, so either search answers; searching the shorter one is cheaper.
  return a.size() <= b.size() ? Contains(a, j) : Contains(b, i);
}

template <typename F>
void AdjMatrix::ForEachCommon(int i, int j, F&& f) const {
  const std::vector<int>* shorter = &rows[static_cast<std::size_t>(i)];
  const std::vector<int>* longer = &rows[static_cast<std::size_t>(j)];
  // Walking the shorter row and binary-searching the longer costs |shorter| times log |longer|.
  if (shorter->size() > longer->size()) std::swap(shorter, longer);
  for (int w : *shorter) {
    // Rows may still hold removed nodes, so each candidate is checked for liveness.
    if (Live(w) && Contains(*longer, w)) f(w);
  }
}

void AdjMatrix::CountNeighbour(int i, int outcomes, int change) {
  std::vector<StateCount>& counts = neighbourStates[static_cast<std::size_t>(i)];
  for (std::size_t k = 0; k < counts.size(); ++k) {
    // One entry per distinct outcome count; an entry that drops to zero is replaced by the last
    // one, so order is not kept. Neighbours with counts 2, 2, 3 give {2:2}, {3:1}.
    if (counts[k].states != outcomes) continue;
    counts[k].count += change;
    if (counts[k].count == 0) {
      counts[k] = counts.back();
      counts.pop_back();
    }
    return;
  }
  counts.push_back(StateCount{outcomes, change});
}

void AdjMatrix::Connect(int i, int j) {
  if (i == j || i < 0 || j < 0 || i >= size || j >= size || !Live(i) || !Live(j) || IsAdjacent(i, j)) return;
  // Every shared neighbour sees the new edge among its neighbours; i and j
  // each see one per shared neighbour.
  std::int64_t shared = 0;
  // Runs before the edge is inserted. If i and j share w1 and w2, each w gains 1 and i and j each
  // gain 2.
  ForEachCommon(i, j, [&](int w) {
    ++triangles[static_cast<std::size_t>(w)];
    ++shared;
  });
  triangles[static_cast<std::size_t>(i)] += shared;
  triangles[static_cast<std::size_t>(j)] += shared;
  InsertSorted(rows[static_cast<std::size_t>(i)], j);
  InsertSorted(rows[static_cast<std::size_t>(j)], i);
  ++degree[static_cast<std::size_t>(i)];
  ++degree[static_cast<std::size_t>(j)];
  CountNeighbour(i, states[static_cast<std::size_t>(j)], 1);
  CountNeighbour(j, states[static_cast<std::size_t>(i)], 1);
}

void AdjMatrix::RemoveNode(int i) {
  if (i < 0 || i >= size || !Live(i)) return;
  const std::size_t x = static_cast<std::size_t>(i);
  for (int y : rows[x]) {
    if (!Live(y)) continue;
    // y loses i and the edges between i and the neighbours they share.
    std::int64_t shared = 0;
    // Node i is marked removed only after this loop, so each neighbour's counts are updated while
    // i is still live.
    ForEachCommon(i, y, [&shared](int) { ++shared; });
    const std::size_t k = static_cast<std::size_t>(y);
    triangles[k] -= shared;
    --degree[k];
    CountNeighbour(y, states[x], -1);
    // Compacting once stale entries outnumber live ones keeps a row at about twice the degree.
    if (++stale[k] > degree[k]) Compact(y);
  }
  removed[x] = 1;
  // Swapping with an empty vector frees the row's memory, which clear would keep.
  std::vector<int>().swap(rows[x]);
  std::vector<StateCount>().swap(neighbourStates[x]);
  degree[x] = 0;
  stale[x] = 0;
  triangles[x] = 0;
}

// Drops the removed nodes from i's row, which stays sorted. Called once
// they outnumber the live ones, so each removal is dropped at a constant
// cost on the whole.
void AdjMatrix::Compact(int i) {
  std::vector<int>& row = rows[static_cast<std::size_t>(i)];
  row.erase(std::remove_if(row.begin(), row.end(), [this](int y) { return !Live(y); }), row.end());
  stale[static_cast<std::size_t>(i)] = 0;
}

int AdjMatrix::GraphMoralize(const VYN_rNetwork* net) {
  if (net == nullptr) return VYN_OUT_OF_RANGE;
  // Positions beyond either the graph's size or the network's node count are ignored.
  const int n = std::min(size, net->GetNumberOfNodes());
  for (int i = 0; i < n; ++i) {
    const VYN_rNode* x = net->GetNode(i);
    // A missing node or a non-positive count becomes 1, so weights never hit zero and
    // CappedProduct never divides by zero.
    const int s = x != nullptr ? x->Get_Num_of_States() : 1;
    states[static_cast<std::size_t>(i)] = s > 0 ? s : 1;
  }
  int status = VYN_NO_ERROR;
  std::vector<int> parents;
  for (int i = 0; i < n; ++i) {
    const VYN_rNode* x = net->GetNode(i);
    parents.clear();
    for (const VYN_rNode* p : x->parents) {
      int pos = HeldPosition(net, p);
      // A parent the network does not hold is skipped; the others are still linked, and the status
      // reports VYN_NOT_FOUND.
      if (pos < 0) {
        status = VYN_NOT_FOUND;
        continue;
      }
      parents.push_back(pos);
    }
    for (std::size_t a = 0; a < parents.size(); ++a) {
      Connect(i, parents[a]);
      // Connect ignores edges that already exist, so a pair shared by several children is
      // harmless. Child 3 with parents 0, 1, 2 gives 3-0, 0-1, 0-2, 3-1, 1-2, 3-2.
      for (std::size_t b = a + 1; b < parents.size(); ++b) Connect(parents[a], parents[b]);
    }
  }
  return status;
}

void AdjMatrix::AdjNodesOf(int i, VYN_intArray* out) const {
  if (out == nullptr) return;
  out->Flush();
  // out is emptied even for a bad i.
  if (i < 0 || i >= size) return;
  for (int j : rows[static_cast<std::size_t>(i)]) {
    if (Live(j)) out->Add(j);
  }
}

// No bounds check here, unlike AdjNodesOf.
void AdjMatrix::Neighbours(int i, std::vector<int>& out) const {
  out.clear();
  for (int j : rows[static_cast<std::size_t>(i)]) {
    if (Live(j)) out.push_back(j);
  }
}

std::int64_t AdjMatrix::MissingEdges(int i) const {
  const std::int64_t d = degree[static_cast<std::size_t>(i)];
  // Degree 4 gives 6 pairs; with 4 edges among the neighbours, 2 are missing.
  return d * (d - 1) / 2 - triangles[static_cast<std::size_t>(i)];
}

std::uint64_t AdjMatrix::CliqueWeight(int i) const {
  std::uint64_t w = static_cast<std::uint64_t>(states[static_cast<std::size_t>(i)]);
  for (const StateCount& c : neighbourStates[static_cast<std::size_t>(i)]) {
    // A count of 1 cannot change the product.
    if (c.states == 1) continue;
    // At most 62 factors of 2 or more reach the cap.
    for (int k = 0; k < c.count && w < kLsWeightCap; ++k) w = CappedProduct(w, static_cast<std::uint64_t>(c.states));
  }
  return w;
}

void lsNode::Calculate(const AdjMatrix& adj) {
  fillIns = adj.Degree(index) == 0 ? kLsNoNeighbours : adj.MissingEdges(index);
  weight = adj.CliqueWeight(index);
}

void lsNode::Adjust(AdjMatrix& adj, std::vector<int>& neighbours) const {
  // The neighbours are filled in before removal, so the caller keeps the clique's members.
  adj.Neighbours(index, neighbours);
  // The stored fill-in count may be stale; the graph's is exact.
  if (neighbours.size() < 2 || adj.MissingEdges(index) == 0) {
    adj.RemoveNode(index);
    return;
  }
  for (std::size_t a = 0; a < neighbours.size(); ++a) {
    for (std::size_t b = a + 1; b < neighbours.size(); ++b) adj.Connect(neighbours[a], neighbours[b]);
  }
  // Removal comes last, so the neighbours' triangle counts include the fill-in edges before i's
  // edges are taken off.
  adj.RemoveNode(index);
}

lsNet::lsNet(const AdjMatrix& adj) : count(adj.GetSize()) {
  nodes.reserve(static_cast<std::size_t>(count));
  // Each candidate's index and starting heap slot equal its position.
  for (int i = 0; i < count; ++i) nodes.emplace_back(i);
  for (lsNode& x : nodes) x.Calculate(adj);
}
