/*
 * Builds a join tree for the adapter's network in three stages run in this order: Moralize links
 * each node to its parents and its parents to each other, HeuristicSearch eliminates every node,
 * and ConnectCliques gives each clique a parent. Elimination alternates between passes that remove
 * simplicial nodes, taken in ascending order from a dirty set, and taking the node with the
 * smallest cached clique weight from a min-heap after adding its fill-in edges. Each elimination
 * allocates a clique from the pool. The clique holds the node and its neighbours; neighbours with
 * no edge outside it leave with it, and the others become its separator. Adjacency is kept as
 * unordered per-node vectors, and the edge table maps (node, neighbour) keys to list positions
 * once a node has more than kScanNeighbours neighbours.
 */
#include "inference/exact/tstriangulator.h"

#include "inference/exact/tsadapter.h"

#include <algorithm>
#include <climits>
#include <functional>

// When non-null, called with the statistics after each successful Triangulate; Measure never calls
// it.
void (*TsTriangulatorStatsFunc)(const TsTriangulatorStats* stats) = nullptr;

// Maps a TS_FAIL_ code to text; any other value gets the generic text.
const char* TsFailureText(int failure) {
  switch (failure) {
    case TS_FAIL_NONE:
      return "no failure";
    case TS_FAIL_CLIQUE_NODES:
      return "a clique of the join tree would hold more than 30 nodes";
    case TS_FAIL_CLIQUE_SIZE:
      return "a clique of the join tree would exceed 2^30 entries";
    case TS_FAIL_TOTAL_SIZE:
      return "the cliques of the join tree exceed the size limit";
    case TS_FAIL_BAD_NETWORK:
      return "a node's table, outcome count or parents do not fit the network";
    case TS_FAIL_OUT_OF_MEMORY:
      return "the join tree's tables could not be allocated";
    default:
      return "unknown failure";
  }
}

namespace {

// Clamps a 64-bit size into the unsigned fields of the statistics.
unsigned Saturate(std::uint64_t v) { return v > UINT_MAX ? UINT_MAX : static_cast<unsigned>(v); }

// Marks an empty slot, so a key with every bit set cannot be stored.
constexpr std::uint64_t kEmptyKey = ~std::uint64_t{0};

}  // namespace

// Edge table

void TsTriangulator::EdgeTable::Clear() {
  // Starts at 64 slots; Grow only doubles, so the size stays a power of two, which the masks in
  // Slot and the probes rely on.
  slots.assign(64, {kEmptyKey, 0});
  used = 0;
}

std::size_t TsTriangulator::EdgeTable::Slot(std::uint64_t key) const {
  // Fibonacci hashing onto a power-of-two table.
  std::uint64_t h = key * 0x9E3779B97F4A7C15ull;
  // Takes the upper half of the 64-bit product before masking, since the low bits of a
  // multiplicative hash mix poorly.
  return static_cast<std::size_t>(h >> 32) & (slots.size() - 1);
}

// Linear probing from the home slot. The loop ends because operator[] keeps at most half the slots
// used, so an empty slot always exists.
const int* TsTriangulator::EdgeTable::Find(std::uint64_t key) const {
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = Slot(key);; i = (i + 1) & mask) {
    if (slots[i].first == key) return &slots[i].second;
    if (slots[i].first == kEmptyKey) return nullptr;
  }
}

int& TsTriangulator::EdgeTable::operator[](std::uint64_t key) {
  // Grows before looking, even when the key is already present. With 64 slots and 32 used, (32 +
  // 1) * 2 = 66 > 64, so the table doubles to 128.
  if ((used + 1) * 2 > slots.size()) Grow();
  const std::size_t mask = slots.size() - 1;
  std::size_t i = Slot(key);
  for (; slots[i].first != kEmptyKey; i = (i + 1) & mask) {
    if (slots[i].first == key) return slots[i].second;
  }
  // A new key starts at value 0, and the caller writes through the returned reference.
  slots[i] = {key, 0};
  ++used;
  return slots[i].second;
}

// Absent keys are ignored, so erasing twice does no harm.
void TsTriangulator::EdgeTable::Erase(std::uint64_t key) {
  const std::size_t mask = slots.size() - 1;
  std::size_t i = Slot(key);
  for (; slots[i].first != key; i = (i + 1) & mask) {
    if (slots[i].first == kEmptyKey) return;
  }
  // Backward shift: later entries of the probe run move into the hole when
  // their home slot does not lie between the hole and them.
  for (std::size_t j = (i + 1) & mask; slots[j].first != kEmptyKey; j = (j + 1) & mask) {
    std::size_t home = Slot(slots[j].first);
    // An entry whose home lies cyclically in (i, j] must stay, because moving it to i would put it
    // before its home and Find would stop at the gap. With mask 7, hole i = 6 and j = 1, homes 7,
    // 0 and 1 stay and home 5 moves.
    bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (stays) continue;
    slots[i] = slots[j];
    i = j;
  }
  slots[i] = {kEmptyKey, 0};
  --used;
}

// Reinserts through operator[]. With used reset and the capacity doubled, that cannot trigger
// another Grow.
void TsTriangulator::EdgeTable::Grow() {
  std::vector<std::pair<std::uint64_t, int>> old;
  old.swap(slots);
  slots.assign(old.size() * 2, {kEmptyKey, 0});
  used = 0;
  for (const auto& entry : old) {
    if (entry.first != kEmptyKey) (*this)[entry.first] = entry.second;
  }
}

// Triangulation

TsTriangulator::TsTriangulator(const TsAdapter& a, TsClique::Pool& p, std::vector<TsClique*>& c)
    : adapter(a), pool(p), cliques(c) {}

// Builds, links and sorts the cliques, then reports statistics.
bool TsTriangulator::Triangulate(unsigned limit) { return Run(limit, true); }

// Runs the same elimination and fills the cliques and totalSize, but leaves the cliques unlinked.
bool TsTriangulator::Measure(unsigned limit) { return Run(limit, false); }

bool TsTriangulator::Run(unsigned limit, bool link) {
  // A limit of 0 selects kDefaultSizeLimit.
  sizeLimit = limit == 0 ? kDefaultSizeLimit : limit;
  totalSize = 0;
  eliminatedCount = 0;
  cliqueCount = 0;
  failure = TS_FAIL_NONE;
  cliques.clear();
  pool.Clear();
  eliminationOrder.clear();
  nodeCount = adapter.GetNodeCount();
  // A negative node count is treated as an empty network.
  const std::size_t n = static_cast<std::size_t>(nodeCount < 0 ? 0 : nodeCount);
  // Weights start at 1. A cliqueWeight of 0 means unknown or above kMaxCliqueSize, and such a node
  // is never a heap candidate.
  weight.assign(n, 1);
  cliqueWeight.assign(n, 0);
  eliminated.assign(n, 0);
  neighbours.assign(n, std::vector<int>());
  edgePos.Clear();
  indexed.assign(n, 0);
  candidates.clear();
  recheck.clear();
  inRecheck.assign(n, 0);
  dirtyAhead.clear();
  dirtyBehind.clear();
  isDirty.assign(n, 0);
  inPass = false;
  cursor = 0;
  // -1 until the node leaves; then it holds the index of the clique it left with, which
  // ConnectCliques uses.
  leaveClique.assign(n, -1);

  if (!Moralize()) return false;
  if (!HeuristicSearch()) return false;
  if (!link) return true;
  if (!ConnectCliques()) return false;
  if (TsTriangulatorStatsFunc != nullptr) {
    TsTriangulatorStats stats = CalculateStatistics();
    TsTriangulatorStatsFunc(&stats);
  }
  return true;
}

// Pushes a new heap entry and leaves the old ones in place; Cheapest discards those whose weight
// no longer matches. The heap orders by (weight, node), so ties go to the lower node.
void TsTriangulator::SetCachedWeight(int u, std::uint64_t w) {
  cliqueWeight[static_cast<std::size_t>(u)] = w;
  if (w == 0 || eliminated[static_cast<std::size_t>(u)]) return;
  candidates.emplace_back(w, u);
  std::push_heap(candidates.begin(), candidates.end(), std::greater<std::pair<std::uint64_t, int>>());
}

int TsTriangulator::Cheapest() {
  const auto later = std::greater<std::pair<std::uint64_t, int>>();
  // Entries left behind by weight changes and eliminations are dropped as
  // they come up, and all at once when they outnumber the nodes.
  auto stale = [this](const std::pair<std::uint64_t, int>& e) {
    std::size_t u = static_cast<std::size_t>(e.second);
    return eliminated[u] || cliqueWeight[u] != e.first;
  };
  // Rebuilds the heap once it exceeds 4n + 64 entries, so it cannot grow without bound.
  if (candidates.size() > 4 * static_cast<std::size_t>(nodeCount) + 64) {
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(), stale), candidates.end());
    std::make_heap(candidates.begin(), candidates.end(), later);
  }
  while (!candidates.empty() && stale(candidates.front())) {
    std::pop_heap(candidates.begin(), candidates.end(), later);
    candidates.pop_back();
  }
  // -1 when no remaining node has a known weight within the limit, which HeuristicSearch reports
  // as TS_FAIL_CLIQUE_SIZE.
  return candidates.empty() ? -1 : candidates.front().second;
}

// During a pass, nodes below the cursor have already been passed over and wait in dirtyBehind for
// the next pass. All others join the min-heap and are tested in this pass.
void TsTriangulator::MarkDirty(int u) {
  if (isDirty[static_cast<std::size_t>(u)]) return;
  isDirty[static_cast<std::size_t>(u)] = 1;
  if (inPass && u < cursor) {
    dirtyBehind.push_back(u);
  } else {
    dirtyAhead.push_back(u);
    std::push_heap(dirtyAhead.begin(), dirtyAhead.end(), std::greater<int>());
  }
}

// u gained a neighbour of weight factor, so its clique weight is multiplied by it.
void TsTriangulator::GrowWeight(int u, int factor) {
  std::uint64_t cached = cliqueWeight[static_cast<std::size_t>(u)];
  if (cached == 0) return;  // unknown or too large; it only grows
  // cached <= 2^30 and factor < 2^31: no overflow in 64 bits.
  std::uint64_t grown = cached * static_cast<std::uint64_t>(factor);
  // A product over kMaxCliqueSize is cached as 0, meaning too large.
  SetCachedWeight(u, grown > kMaxCliqueSize ? 0 : grown);
}

// The cached weight is a product that includes factor, so the division is exact: 12 with a
// weight-3 neighbour dropped gives 4.
void TsTriangulator::ShrinkWeight(int u, int factor) {
  std::uint64_t cached = cliqueWeight[static_cast<std::size_t>(u)];
  if (cached == 0) {
    // A weight too large before may fit now: compute it again when a
    // minimum is looked for.
    if (!inRecheck[static_cast<std::size_t>(u)]) {
      // Queued once. HeuristicSearch recomputes the weight before the next Cheapest.
      inRecheck[static_cast<std::size_t>(u)] = 1;
      recheck.push_back(u);
    }
    return;
  }
  SetCachedWeight(u, cached / static_cast<std::uint64_t>(factor));
}

// Once a node passes the threshold it stays indexed; AddEdge and DropNeighbour then keep its table
// entries equal to the list positions.
void TsTriangulator::Index(int u) {
  const std::vector<int>& nu = neighbours[static_cast<std::size_t>(u)];
  if (indexed[static_cast<std::size_t>(u)] || nu.size() <= kScanNeighbours) return;
  indexed[static_cast<std::size_t>(u)] = 1;
  for (std::size_t i = 0; i < nu.size(); ++i) edgePos[Key(u, nu[i])] = static_cast<int>(i);
}

// Answers the position of v in u's list, or -1.
int TsTriangulator::IndexOf(int u, int v) const {
  const std::vector<int>& nu = neighbours[static_cast<std::size_t>(u)];
  if (indexed[static_cast<std::size_t>(u)]) {
    const int* found = edgePos.Find(Key(u, v));
    return found != nullptr ? *found : -1;
  }
  for (std::size_t i = 0; i < nu.size(); ++i) {
    if (nu[i] == v) return static_cast<int>(i);
  }
  return -1;
}

void TsTriangulator::AddEdge(int u, int v) {
  std::vector<int>& nu = neighbours[static_cast<std::size_t>(u)];
  std::vector<int>& nv = neighbours[static_cast<std::size_t>(v)];
  // Records the position before push_back, so it equals the new element's index.
  if (indexed[static_cast<std::size_t>(u)]) edgePos[Key(u, v)] = static_cast<int>(nu.size());
  nu.push_back(v);
  if (indexed[static_cast<std::size_t>(v)]) edgePos[Key(v, u)] = static_cast<int>(nv.size());
  nv.push_back(u);
  // If the list just crossed the threshold, this indexes the whole list, including v.
  Index(u);
  Index(v);
  // Each end's clique weight grows by the other end's weight.
  GrowWeight(u, weight[static_cast<std::size_t>(v)]);
  GrowWeight(v, weight[static_cast<std::size_t>(u)]);
}

// Removes v from u's list only, by swapping in the last element, so neighbour order is not kept.
// RemoveNode removes the other direction.
void TsTriangulator::DropNeighbour(int u, int v) {
  std::vector<int>& nu = neighbours[static_cast<std::size_t>(u)];
  const int index = IndexOf(u, v);
  if (index < 0) return;
  const bool byTable = indexed[static_cast<std::size_t>(u)] != 0;
  if (byTable) edgePos.Erase(Key(u, v));
  int last = nu.back();
  nu.pop_back();
  if (last != v) {
    // The last neighbour takes the removed one's place.
    nu[static_cast<std::size_t>(index)] = last;
    if (byTable) edgePos[Key(u, last)] = index;
  }
  ShrinkWeight(u, weight[static_cast<std::size_t>(v)]);
}

bool TsTriangulator::Moralize() {
  for (int i = 0; i < nodeCount; ++i) {
    int states = adapter.GetStateCount(i);
    // Evidence nodes count as weight 1 because their state is fixed.
    if (states < 1) return Fail(TS_FAIL_BAD_NETWORK);
    weight[static_cast<std::size_t>(i)] = adapter.GetEvidence(i) >= 0 ? 1 : states;
  }
  for (int i = 0; i < nodeCount; ++i) {
    std::uint64_t w = static_cast<std::uint64_t>(weight[static_cast<std::size_t>(i)]);
    // With no edges yet, a node's clique weight is its own weight.
    SetCachedWeight(i, w > kMaxCliqueSize ? 0 : w);
  }
  std::vector<int> parents;
  for (int j = 0; j < nodeCount; ++j) {
    adapter.GetParents(j, parents);
    // The family is pairwise connected, so some clique will hold all of it.
    if (parents.size() + 1 > static_cast<std::size_t>(TsClique::kMaxNodes)) return Fail(TS_FAIL_CLIQUE_NODES);
    for (int p : parents) {
      // A parent out of range, or a node that is its own parent, rejects the network.
      if (p < 0 || p >= nodeCount || p == j) return Fail(TS_FAIL_BAD_NETWORK);
      if (!Adjacent(j, p)) AddEdge(j, p);
    }
    for (std::size_t a = 0; a < parents.size(); ++a) {
      for (std::size_t b = a + 1; b < parents.size(); ++b) {
        // Repeated parents are skipped, so no self-edge is added.
        if (parents[a] != parents[b] && !Adjacent(parents[a], parents[b])) AddEdge(parents[a], parents[b]);
      }
    }
  }
  // Every node starts dirty, so the first pass tests each one.
  for (int i = 0; i < nodeCount; ++i) MarkDirty(i);
  return true;
}

// Checks that all neighbours are pairwise adjacent, in quadratic time.
bool TsTriangulator::IsSimplicial(int v) const {
  const std::vector<int>& nv = neighbours[static_cast<std::size_t>(v)];
  for (std::size_t a = 0; a < nv.size(); ++a) {
    for (std::size_t b = a + 1; b < nv.size(); ++b) {
      if (!Adjacent(nv[a], nv[b])) return false;
    }
  }
  return true;
}

// The product of v's weight and its neighbours' weights, returning 0 as soon as it exceeds
// kMaxCliqueSize. Weights 2, 3 and 4 give 24 and are cached.
std::uint64_t TsTriangulator::CalcCliqueSize(int v) {
  std::uint64_t cached = cliqueWeight[static_cast<std::size_t>(v)];
  if (cached != 0) return cached;
  std::uint64_t product = static_cast<std::uint64_t>(weight[static_cast<std::size_t>(v)]);
  if (product > kMaxCliqueSize) return 0;
  for (int u : neighbours[static_cast<std::size_t>(v)]) {
    product *= static_cast<std::uint64_t>(weight[static_cast<std::size_t>(u)]);
    if (product > kMaxCliqueSize) return 0;
  }
  SetCachedWeight(v, product);
  return product;
}

void TsTriangulator::AddFillIns(int v) {
  const std::vector<int> nv = neighbours[static_cast<std::size_t>(v)];
  for (std::size_t a = 0; a < nv.size(); ++a) {
    for (std::size_t b = a + 1; b < nv.size(); ++b) {
      int x = nv[a];
      int y = nv[b];
      if (Adjacent(x, y)) continue;
      AddEdge(x, y);
      // A common neighbour of x and y gained an edge among its neighbours.
      const std::vector<int>& nx = neighbours[static_cast<std::size_t>(x)];
      const std::vector<int>& ny = neighbours[static_cast<std::size_t>(y)];
      // Common neighbours of x and y are found by scanning the shorter list. The new edge puts
      // other into that list, so other is skipped.
      const std::vector<int>& shorter = nx.size() < ny.size() ? nx : ny;
      int other = nx.size() < ny.size() ? y : x;
      for (int c : shorter) {
        if (c != other && Adjacent(c, other)) MarkDirty(c);
      }
    }
  }
}

// Removes v from every neighbour and marks each of them dirty. v's own table entries are erased,
// its list freed and its cached weight zeroed, so it is never a candidate again.
void TsTriangulator::RemoveNode(int v) {
  std::vector<int>& nv = neighbours[static_cast<std::size_t>(v)];
  for (int u : nv) {
    DropNeighbour(u, v);
    if (indexed[static_cast<std::size_t>(v)]) edgePos.Erase(Key(v, u));
    MarkDirty(u);
  }
  std::vector<int>().swap(nv);
  SetCachedWeight(v, 0);
  eliminated[static_cast<std::size_t>(v)] = 1;
  ++eliminatedCount;
}

// Requires v's neighbours to be pairwise adjacent. Each neighbour whose remaining neighbours are
// exactly the other former neighbours still present is absorbed. With neighbours a, b and c, c has
// 2 = 3 - 0 - 1, then b has 1 = 3 - 1 - 1, then a has 0 = 3 - 2 - 1, so all three leave with v.
bool TsTriangulator::AddClique(int v, std::uint64_t size) {
  eliminationOrder.push_back(v);
  TsClique* clique = pool.Alloc(TsClique::CreationParams{nodeCount, size, v});
  // A pool with room left ran out of memory.
  if (clique == nullptr) {
    // A null result from a full pool means more cliques than the pool allows, which is reported as
    // a bad network.
    return Fail(pool.GetCount() < pool.GetCapacity() ? TS_FAIL_OUT_OF_MEMORY : TS_FAIL_BAD_NETWORK);
  }
  const int index = static_cast<int>(cliques.size());
  const std::vector<int> former = neighbours[static_cast<std::size_t>(v)];
  RemoveNode(v);
  leaveClique[static_cast<std::size_t>(v)] = index;
  bool ok = true;
  int absorbed = 0;
  const int formerCount = static_cast<int>(former.size());
  for (int k = formerCount - 1; k >= 0; --k) {
    if (clique->GetNodes().count >= TsClique::kMaxNodes) {
      ok = Fail(TS_FAIL_CLIQUE_NODES);
      break;
    }
    int d = former[static_cast<std::size_t>(k)];
    clique->AddNode(d);
    // d has no neighbour outside this clique: it leaves with it.
    if (static_cast<int>(neighbours[static_cast<std::size_t>(d)].size()) == formerCount - absorbed - 1) {
      RemoveNode(d);
      leaveClique[static_cast<std::size_t>(d)] = index;
      ++absorbed;
    } else {
      clique->AddSeparatorNode(d);
    }
  }
  cliques.push_back(clique);
  totalSize += size;
  ++cliqueCount;
  // The clique is recorded before the total is checked, so it appears in cliques even when this
  // fails.
  if (ok && totalSize > sizeLimit) ok = Fail(TS_FAIL_TOTAL_SIZE);
  return ok;
}

// Repeats passes until one eliminates nothing. Nodes are popped in ascending order, and the cursor
// sends later marks on earlier nodes to the next pass.
bool TsTriangulator::RemoveSimplicials() {
  bool eliminatedAny = true;
  while (eliminatedAny) {
    // One pass in position order; only nodes whose neighbourhood changed
    // since they were last found not simplicial need a test.
    eliminatedAny = false;
    for (int u : dirtyBehind) dirtyAhead.push_back(u);
    dirtyBehind.clear();
    std::make_heap(dirtyAhead.begin(), dirtyAhead.end(), std::greater<int>());
    inPass = true;
    cursor = 0;
    while (!dirtyAhead.empty()) {
      std::pop_heap(dirtyAhead.begin(), dirtyAhead.end(), std::greater<int>());
      int v = dirtyAhead.back();
      dirtyAhead.pop_back();
      isDirty[static_cast<std::size_t>(v)] = 0;
      cursor = v + 1;
      if (eliminated[static_cast<std::size_t>(v)] || !IsSimplicial(v)) continue;
      std::uint64_t size = CalcCliqueSize(v);
      // A size of 0 means the clique would exceed kMaxCliqueSize.
      bool ok = size != 0 ? AddClique(v, size) : Fail(TS_FAIL_CLIQUE_SIZE);
      if (!ok) {
        inPass = false;
        return false;
      }
      eliminatedAny = true;
    }
    inPass = false;
  }
  return true;
}

bool TsTriangulator::HeuristicSearch() {
  while (eliminatedCount < nodeCount) {
    if (!RemoveSimplicials()) return false;
    if (eliminatedCount == nodeCount) break;
    // Weights dropped as too large may fit after the removals, so they are recomputed before
    // choosing.
    for (int u : recheck) {
      inRecheck[static_cast<std::size_t>(u)] = 0;
      if (!eliminated[static_cast<std::size_t>(u)]) CalcCliqueSize(u);
    }
    recheck.clear();
    int v = Cheapest();
    if (v < 0) return Fail(TS_FAIL_CLIQUE_SIZE);
    // Cheapest only returns nodes with a nonzero cached weight. Fill-ins only join v's neighbours,
    // so v's weight is unchanged by AddFillIns.
    std::uint64_t size = cliqueWeight[static_cast<std::size_t>(v)];
    // The clique would hold the node and all its neighbours.
    if (neighbours[static_cast<std::size_t>(v)].size() + 1 > static_cast<std::size_t>(TsClique::kMaxNodes)) {
      return Fail(TS_FAIL_CLIQUE_NODES);
    }
    AddFillIns(v);
    if (!AddClique(v, size)) return false;
  }
  return totalSize <= sizeLimit ? true : Fail(TS_FAIL_TOTAL_SIZE);
}

// The cliques are in elimination order, and the last one is the root.
bool TsTriangulator::ConnectCliques() {
  const int count = static_cast<int>(cliques.size());
  for (int i = 0; i + 1 < count; ++i) {
    TsClique* c = cliques[static_cast<std::size_t>(i)];
    const TsMatrix::Coords& sep = c->GetSeparator();
    // The separator stays in the graph as a clique until its first node
    // leaves; the clique where that happens holds the whole separator.
    int parentIndex = i + 1;
    // An empty separator links to the next clique. Otherwise the separator {a, b} with a leaving
    // in clique 5 and b in clique 7 gives parent 5.
    if (sep.count > 0) {
      parentIndex = count;
      for (int k = 0; k < sep.count; ++k) {
        int leave = leaveClique[static_cast<std::size_t>(sep.items[k])];
        if (leave > i && leave < parentIndex) parentIndex = leave;
      }
    }
    if (parentIndex >= count || !cliques[static_cast<std::size_t>(parentIndex)]->CheckSubset(sep)) {
      return Fail(TS_FAIL_BAD_NETWORK);
    }
    c->SetParent(cliques[static_cast<std::size_t>(parentIndex)]);
    c->SortNodes();
  }
  // The root has no parent but is sorted like the others.
  if (count > 0) cliques.back()->SortNodes();
  return true;
}

// Separator sizes use the adapter's state counts, not the evidence weights, and are capped at
// UINT_MAX. The last clique is the root.
TsTriangulatorStats TsTriangulator::CalculateStatistics() const {
  TsTriangulatorStats stats{};
  stats.nodeCount = static_cast<unsigned>(nodeCount);
  stats.sizeLimit = Saturate(sizeLimit);
  stats.cliqueCount = static_cast<unsigned>(cliques.size());
  stats.totalSize = Saturate(totalSize);
  std::uint64_t totalSep = 0;
  for (const TsClique* c : cliques) {
    const bool isRoot = c == cliques.back();
    stats.cliqueSizes.push_back(Saturate(c->GetSize()));
    // Compares the 64-bit size before clamping it.
    if (c->GetSize() > stats.maxCliqueSize) stats.maxCliqueSize = Saturate(c->GetSize());
    if (static_cast<unsigned>(c->GetNodes().count) > stats.maxCliqueNodes) {
      stats.maxCliqueNodes = static_cast<unsigned>(c->GetNodes().count);
    }
    if (isRoot) continue;  // the root has no separator
    const TsMatrix::Coords& sep = c->GetSeparator();
    std::uint64_t sepSize = 1;
    for (int k = 0; k < sep.count; ++k) {
      sepSize *= static_cast<std::uint64_t>(adapter.GetStateCount(sep.items[k]));
      if (sepSize > UINT_MAX) sepSize = UINT_MAX;
    }
    totalSep += sepSize;
    if (totalSep > UINT_MAX) totalSep = UINT_MAX;
    if (sepSize > stats.maxSeparatorSize) stats.maxSeparatorSize = static_cast<unsigned>(sepSize);
    if (static_cast<unsigned>(sep.count) > stats.maxSeparatorNodes) {
      stats.maxSeparatorNodes = static_cast<unsigned>(sep.count);
    }
  }
  stats.totalSeparatorSize = static_cast<unsigned>(totalSep);
  return stats;
}
