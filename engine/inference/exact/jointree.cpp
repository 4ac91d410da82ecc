/*
 * Builds a join tree from a network's nodes and tables and propagates evidence, beliefs or a most
 * probable configuration through it. Create checks that the tables fit the network, then
 * eliminates the nodes to collect clusters, joins them with separators into a spanning tree that
 * keeps the running intersection, gives each family a host cluster, roots the tree and checks the
 * total size; InitializeTree then fills the potentials. Only one of Posterior, Prior or
 * FindFirstMap runs per initialisation. Any failure is kept in status and failure, and later
 * propagations return that status. Clusters and separators live in raw stores built by placement
 * new, which Copy, CopyInPlace and the clean-ups build, reuse or destroy.
 */
#include "inference/exact/jointree.h"

#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "inference/exact/lsnode.h"
#include "inference/exact/r_node.h"
#include "network/node.h"
#include "network/nodeval.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

// Gives the text for a reason recorded by Fail; any other code gets the generic text.
const char* LsFailureText(int failure) {
  switch (failure) {
    case LS_FAIL_NONE:
      return "no failure";
    case LS_FAIL_CLUSTER_NODES:
      return "a cluster of the join tree would hold more than 30 nodes";
    case LS_FAIL_CLUSTER_SIZE:
      return "a cluster of the join tree would exceed 2^30 entries";
    case LS_FAIL_TOTAL_SIZE:
      return "the potentials of the join tree exceed 2^28 entries";
    case LS_FAIL_BAD_NETWORK:
      return "a node's table, outcome count, parents or evidence do not fit the network";
    case LS_FAIL_OUT_OF_MEMORY:
      return "the join tree could not be allocated";
    case LS_FAIL_PROPAGATED:
      return "the join tree has been propagated already";
    default:
      return "unknown failure";
  }
}

namespace {

// Nodes held by at most this many clusters pair all of them as candidate
// separators; beyond it only the elimination's own tree edges are offered
// for that node, which keeps the candidates linear in the clusters.
constexpr std::size_t kSharingCap = 16;

// Runs a building step, turning a failed allocation of a standard container
// into -42.
template <typename F>
int Guarded(F&& step) {
  // Only std::bad_alloc is turned into a status; any other exception still leaves the step.
  try {
    return step();
  } catch (const std::bad_alloc&) {
    return VYN_OUT_OF_MEMORY;
  }
}

// Whether every node of the network has outcomes and a table with one
// dimension per parent (of that parent's outcome count, parents held by the
// network) and its own outcomes last, and evidence among its outcomes.
bool FitsNetwork(const VYN_rNetwork* net) {
  // Runs before any size is taken from a table. For example, a node with 4 outcomes and parents of
  // 3 and 2 outcomes needs a 3-dimensional table of 3 x 2 x 4.
  const int n = net->GetNumberOfNodes();
  for (int i = 0; i < n; ++i) {
    const VYN_rNode* x = net->GetNode(i);
    if (x == nullptr || x->table == nullptr) return false;
    const int states = x->Get_Num_of_States();
    const int family = x->parents.Count() + 1;
    if (states < 1 || x->evidence >= states || x->table->GetNumberOfDimensions() != family) return false;
    if (x->table->GetSizeOfDimension(family - 1) != states) return false;
    for (int f = 0; f + 1 < family; ++f) {
      const VYN_rNode* p = x->parents[f];
      // The parent must belong to this network and sit at its own position, because later per-node
      // arrays are indexed by position.
      if (p->network != net || net->GetNode(p->GetPosition()) != p) return false;
      if (x->table->GetSizeOfDimension(f) != p->Get_Num_of_States()) return false;
    }
  }
  return true;
}

// Shared nodes of two clusters whose node lists are sorted ascending.
int SharedCount(const cluster* a, const cluster* b) {
  // Merge walk over both sorted lists in time linear in their lengths; for example {1,3,5} and
  // {3,4,5} share 2.
  int i = 0, j = 0, shared = 0;
  while (i < a->nodeCount && j < b->nodeCount) {
    int x = a->nodes.Subscript(i), y = b->nodes.Subscript(j);
    if (x == y) {
      ++shared;
      ++i;
      ++j;
    } else if (x < y) {
      ++i;
    } else {
      ++j;
    }
  }
  return shared;
}

// A possible separator between clusters a < b: mass is the number of nodes they share, and cost,
// the sum of their table sizes, breaks ties.
struct Candidate {
  int a;
  int b;
  int mass;
  std::int64_t cost;
};

// Union-find over cluster ids.
int Root(std::vector<int>& up, int x) {
  while (up[static_cast<std::size_t>(x)] != x) {
    // Path halving: each step points x at its grandparent, which shortens later lookups.
    up[static_cast<std::size_t>(x)] = up[static_cast<std::size_t>(up[static_cast<std::size_t>(x)])];
    x = up[static_cast<std::size_t>(x)];
  }
  return x;
}

// Whether the clusters holding each node form one connected part of the tree
// given by the edges: in a tree that is the case exactly when the node's
// clusters outnumber the edges whose both ends hold it by one.
bool RunningIntersection(cluster* const* clusters, int k, int nodes, const std::vector<std::pair<int, int>>& edges) {
  // Per node: the clusters holding it minus the edges holding it at both ends. For example, a node
  // in clusters 0, 1 and 2 with edges (0,1) and (1,2) ends at 1 and passes; with edges (0,1) and
  // (2,3) instead it ends at 2 and fails. A node held by no cluster stays 0.
  std::vector<int> balance(static_cast<std::size_t>(nodes), 0);
  for (int c = 0; c < k; ++c) {
    for (int i = 0; i < clusters[c]->nodeCount; ++i) {
      ++balance[static_cast<std::size_t>(clusters[c]->nodes.Subscript(i))];
    }
  }
  for (const auto& e : edges) {
    const cluster* a = clusters[e.first];
    const cluster* b = clusters[e.second];
    for (int i = 0; i < a->nodeCount; ++i) {
      if (b->FindrNode(a->nodes.Subscript(i)) >= 0) --balance[static_cast<std::size_t>(a->nodes.Subscript(i))];
    }
  }
  for (int v : balance) {
    if (v > 1) return false;
  }
  return true;
}

// Frees a store of objects (none alive) and its list, and makes room for n
// objects, constructing none. 0 or -42 (then both are empty).
template <typename T>
int RenewStore(int n, T*& store, T**& list, int& capacity) {
  ::operator delete(store);
  delete[] list;
  // Pointers and capacity are reset before allocating, so a failed allocation leaves capacity 0
  // and the old blocks are not reused.
  store = nullptr;
  list = nullptr;
  capacity = 0;
  list = new (std::nothrow) T*[static_cast<std::size_t>(n)];
  if (list == nullptr) return VYN_OUT_OF_MEMORY;
  // Raw memory only; objects are placed in it later by placement new and destroyed explicitly by
  // FastCleanUp and InitSepsetStorage.
  store = static_cast<T*>(::operator new(static_cast<std::size_t>(n) * sizeof(T), std::nothrow));
  if (store == nullptr) return VYN_OUT_OF_MEMORY;
  capacity = n;
  return VYN_NO_ERROR;
}

// The block caches are on for one assignment and off on every way out.
class CachingPeriod {
 public:
  // The counts come from the tree being replaced, since operator= starts the period before tearing
  // it down. The destructor stops the caches in the reverse order of starting them.
  CachingPeriod(int potentials, int separators) {
    VYN_doubleArray::StartBlockCaching(potentials);
    sepset::StartBlockCaching(separators);
  }
  ~CachingPeriod() {
    sepset::StopBlockCaching();
    VYN_doubleArray::StopBlockCaching();
  }
  CachingPeriod(const CachingPeriod&) = delete;
  CachingPeriod& operator=(const CachingPeriod&) = delete;
};

}  // namespace

JointTree::JointTree() = default;

// The status of Create is not returned; callers read it from the tree, and later propagations
// return it.
JointTree::JointTree(VYN_rNetwork* net) { Create(net); }

JointTree::JointTree(const JointTree& other) {
  // On failure the partly built copy is freed and out of memory is recorded, leaving an empty tree
  // whose propagations return that status.
  int res = Copy(other);
  if (res != VYN_NO_ERROR) {
    CleanUp();
    Fail(LS_FAIL_OUT_OF_MEMORY, res);
  }
}

JointTree& JointTree::operator=(const JointTree& other) {
  if (&other == this) return *this;
  // With the same clusters, separators and hosts, the tables are copied into the existing objects
  // without any reallocation.
  if (SameShape(other)) {
    if (CopyInPlace(other) == VYN_NO_ERROR) return *this;
    CleanUp();
    Fail(LS_FAIL_OUT_OF_MEMORY, VYN_OUT_OF_MEMORY);
    return *this;
  }
  // The block caches cover both the destruction of the old clusters and the building of the new
  // ones; the period ends on every return of this function.
  CachingPeriod period(numSepsets + numClusters, numSepsets);
  FastCleanUp();
  int res = Copy(other);
  if (res != VYN_NO_ERROR) {
    CleanUp();
    Fail(LS_FAIL_OUT_OF_MEMORY, res);
  }
  return *this;
}

JointTree::~JointTree() { CleanUp(); }

// Keeps the reason and the status, and returns the status so callers can write return Fail(...). A
// status other than VYN_NO_ERROR blocks every later propagation.
int JointTree::Fail(int why, int code) {
  failure = why;
  status = code;
  return code;
}

int JointTree::Create(VYN_rNetwork* net) {
  // Starts from nothing, so the same tree can be rebuilt for another network.
  CleanUp();
  status = VYN_NO_ERROR;
  failure = LS_FAIL_NONE;
  sizeReached = 0;
  if (net == nullptr) return Fail(LS_FAIL_BAD_NETWORK, VYN_OUT_OF_RANGE);
  // Only the structural steps, which allocate standard containers, are guarded; InitializeTree
  // reports its own allocation failures.
  int res = Guarded([&] { return BuildTreeStructure(net); });
  if (res == VYN_NO_ERROR) res = InitializeTree(net);
  // The elimination's tree edges are needed only by BuildOptimalTree, so their memory is released
  // whatever the outcome.
  eliminationEdges.clear();
  eliminationEdges.shrink_to_fit();
  if (res != VYN_NO_ERROR) {
    // A step that failed without calling Fail, such as a std::bad_alloc caught by Guarded, is
    // recorded as out of memory.
    if (failure == LS_FAIL_NONE) Fail(LS_FAIL_OUT_OF_MEMORY, res);
    // Storage is freed, but status and failure stay for the caller.
    CleanUp();
  }
  return res;
}

int JointTree::BuildTreeStructure(VYN_rNetwork* net) {
  // The order matters. The tree needs the clusters. The roots chosen by PartialOrderTree decide
  // each separator's upper cluster, and CheckTotalSize measures the separators' maps by that upper
  // cluster.
  if (net == nullptr || !FitsNetwork(net)) return Fail(LS_FAIL_BAD_NETWORK, VYN_OUT_OF_RANGE);
  numNodes = net->GetNumberOfNodes();
  int res = WeightHeurTriangulate(net);
  if (res == VYN_NO_ERROR) res = BuildOptimalTree();
  if (res == VYN_NO_ERROR) res = FindFamilyHost(net);
  if (res == VYN_NO_ERROR) res = PartialOrderTree();
  if (res == VYN_NO_ERROR) res = CheckTotalSize();
  return res;
}

int JointTree::WeightHeurTriangulate(VYN_rNetwork* net) {
  FastCleanUp();
  eliminationEdges.clear();
  const int n = numNodes;
  // With fewer than two nodes no cluster is made. FindFamilyHost then returns before its check,
  // StoreBeliefs finds no host, and FindFirstMap reads a single node's table directly.
  if (n < 2) return VYN_NO_ERROR;
  AdjMatrix adj(n);
  // A network that cannot be moralised is treated as not fitting.
  if (adj.GraphMoralize(net) != VYN_NO_ERROR) return Fail(LS_FAIL_BAD_NETWORK, VYN_OUT_OF_RANGE);
  lsNet candidates(adj);
  const std::vector<int>& states = adj.GetStates();
  std::vector<lsNode*> all(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) all[static_cast<std::size_t>(i)] = candidates.GetNode(i);
  // Pop yields the next node to eliminate, by the keys that the lsNode objects compute.
  pointerHeap<lsNode*> heap(std::move(all));

  // An elimination clique {X} + madj(X) lies within an earlier one exactly
  // when some earlier u has X as its follower (the first of madj(u) to be
  // eliminated) and |madj(u)| = |madj(X)| + 1; that u is its witness, and
  // X belongs to the cluster of u. Every node is eliminated, so a node left
  // alone by a disconnected graph still gets its cluster.
  std::vector<int> follower(static_cast<std::size_t>(n), -1);
  std::vector<int> madj(static_cast<std::size_t>(n), 0);
  std::vector<int> rep(static_cast<std::size_t>(n), -1);
  // Per node, the nodes eliminated beside it, in elimination order: linked
  // lists in one pool (entry e holds waitNode[e], then waitNext[e]).
  std::vector<int> waitHead(static_cast<std::size_t>(n), -1), waitTail(static_cast<std::size_t>(n), -1);
  std::vector<int> waitNode, waitNext;
  std::vector<int> clusterNode;
  std::vector<int> members;
  std::vector<int> offsets{0};
  std::vector<int> neighbours;
  std::int64_t total = 0;
  while (!heap.Empty()) {
    lsNode* x = heap.Pop();
    const int X = x->index;
    // Adjust fills neighbours with the nodes used below as madj(X). Their keys are recomputed and
    // their heap places restored, because eliminating X changes their neighbourhoods.
    x->Adjust(adj, neighbours);
    for (int nb : neighbours) {
      lsNode* y = candidates.GetNode(nb);
      y->Calculate(adj);
      heap.Restore(y->heapPosition);
    }
    const int m = static_cast<int>(neighbours.size());
    int witness = -1;
    // Walks the nodes eliminated earlier beside X, in elimination order. For each that has no
    // follower yet, X is the first of its madj to go. For example, if u was eliminated with madj
    // {X,Y,Z} and X now has madj {Y,Z}, then 3 = 2 + 1, so X's clique {X,Y,Z} lies inside u's
    // {u,X,Y,Z}. The first such u becomes the witness.
    for (int e = waitHead[static_cast<std::size_t>(X)]; e >= 0; e = waitNext[static_cast<std::size_t>(e)]) {
      const int u = waitNode[static_cast<std::size_t>(e)];
      if (follower[static_cast<std::size_t>(u)] >= 0) continue;
      follower[static_cast<std::size_t>(u)] = X;
      if (witness < 0 && madj[static_cast<std::size_t>(u)] == m + 1) witness = u;
    }
    // Records X in each neighbour's list, appending at the tail so that the lists keep elimination
    // order.
    for (int nb : neighbours) {
      const int e = static_cast<int>(waitNode.size());
      waitNode.push_back(X);
      waitNext.push_back(-1);
      int& tail = waitTail[static_cast<std::size_t>(nb)];
      (tail < 0 ? waitHead[static_cast<std::size_t>(nb)] : waitNext[static_cast<std::size_t>(tail)]) = e;
      tail = e;
    }
    madj[static_cast<std::size_t>(X)] = m;
    if (witness >= 0) {
      // X joins its witness's cluster. No limit is checked, because that cluster already passed
      // the checks and does not grow.
      rep[static_cast<std::size_t>(X)] = rep[static_cast<std::size_t>(witness)];
      continue;
    }
    // A new cluster, checked against the limits before anything is sized.
    if (m + 1 > kLsMaxClusterNodes) {
      // Here sizeReached holds a node count, not a number of entries.
      sizeReached = m + 1;
      return Fail(LS_FAIL_CLUSTER_NODES, VYN_OUT_OF_MEMORY);
    }
    // Multiplication stops once the limit is passed, so the 64-bit product never exceeds the limit
    // times one outcome count.
    std::int64_t size = states[static_cast<std::size_t>(X)];
    for (int nb : neighbours) {
      size *= states[static_cast<std::size_t>(nb)];
      if (size > kLsMaxClusterSize) break;
    }
    if (size > kLsMaxClusterSize) {
      sizeReached = size;
      return Fail(LS_FAIL_CLUSTER_SIZE, VYN_OUT_OF_MEMORY);
    }
    // Counts only new clusters; CheckTotalSize counts again with the separators once the tree
    // exists.
    total += size;
    if (total > kLsMaxTotalSize) {
      sizeReached = total;
      return Fail(LS_FAIL_TOTAL_SIZE, VYN_OUT_OF_MEMORY);
    }
    // Cluster c is made by node clusterNode[c] and holds members[offsets[c]] up to
    // members[offsets[c+1]]: first X, then its neighbours.
    rep[static_cast<std::size_t>(X)] = static_cast<int>(clusterNode.size());
    clusterNode.push_back(X);
    members.push_back(X);
    members.insert(members.end(), neighbours.begin(), neighbours.end());
    offsets.push_back(static_cast<int>(members.size()));
  }

  // The elimination's own tree: a cluster hangs on the cluster of its node's
  // follower, passing over followers absorbed into the same cluster.
  const int k = static_cast<int>(clusterNode.size());
  for (int c = 0; c < k; ++c) {
    // For example, cluster 0 made by A, whose follower B was absorbed into cluster 0 and whose
    // next follower C lies in cluster 2, gives the edge (0,2). A follower of -1, the last node of
    // its connected part, gives no edge.
    int v = follower[static_cast<std::size_t>(clusterNode[static_cast<std::size_t>(c)])];
    while (v >= 0 && rep[static_cast<std::size_t>(v)] == c) v = follower[static_cast<std::size_t>(v)];
    if (v >= 0) eliminationEdges.emplace_back(c, rep[static_cast<std::size_t>(v)]);
  }
  return MakeClusters(net, members.data(), offsets.data(), k);
}

int JointTree::MakeClusters(VYN_rNetwork* net, const int* members, const int* offsets, int count) {
  if (InitClusterStorage(count) != VYN_NO_ERROR) return Fail(LS_FAIL_OUT_OF_MEMORY, VYN_OUT_OF_MEMORY);
  for (int c = 0; c < count; ++c) {
    // numClusters is raised before ok() is checked, so FastCleanUp also destroys a cluster whose
    // construction failed.
    cluster* made = new (clusterStore + c) cluster(members + offsets[c], offsets[c + 1] - offsets[c], net, c);
    clusters[c] = made;
    numClusters = c + 1;
    if (!made->ok()) return Fail(LS_FAIL_OUT_OF_MEMORY, VYN_OUT_OF_MEMORY);
  }
  return VYN_NO_ERROR;
}

int JointTree::AddSepset(int a, int b, int& count) {
  // count is the caller's running index; numSepsets follows it for the same reason as numClusters
  // in MakeClusters.
  sepset* made = new (sepsetStore + count) sepset(clusters[a], clusters[b]);
  sepsets[count] = made;
  made->index = count;
  numSepsets = ++count;
  if (!made->ok()) return Fail(LS_FAIL_OUT_OF_MEMORY, VYN_OUT_OF_MEMORY);
  return VYN_NO_ERROR;
}

int JointTree::BuildOptimalTree() {
  const int k = numClusters;
  numSepsets = 0;
  // A single cluster needs no separator.
  if (k < 2) {
    if (k == 1) clusters[0]->sepsetCount = 0;
    return VYN_NO_ERROR;
  }
  // The clusters holding each node, ascending: holders[start[v]] up to
  // holders[start[v + 1]] for node v.
  std::vector<int> start(static_cast<std::size_t>(numNodes) + 1, 0);
  // Counting sort. For example, node 0 in clusters 1 and 3 and node 1 in cluster 3 give start
  // {0,2,3}.
  for (int c = 0; c < k; ++c) {
    for (int i = 0; i < clusters[c]->nodeCount; ++i) ++start[static_cast<std::size_t>(clusters[c]->nodes.Subscript(i)) + 1];
  }
  for (int v = 0; v < numNodes; ++v) start[static_cast<std::size_t>(v) + 1] += start[static_cast<std::size_t>(v)];
  std::vector<int> holders(static_cast<std::size_t>(start.back()));
  {
    // Write cursors per node; because clusters are visited in ascending order, each node's range
    // of holders comes out ascending.
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int c = 0; c < k; ++c) {
      for (int i = 0; i < clusters[c]->nodeCount; ++i) {
        holders[static_cast<std::size_t>(fill[static_cast<std::size_t>(clusters[c]->nodes.Subscript(i))]++)] = c;
      }
    }
  }
  std::vector<std::pair<int, int>> accepted;
  // Pass 0 leaves out the pairs of nodes held by more than kSharingCap clusters. If the resulting
  // tree breaks the running intersection, pass 1 offers every pair, and a failure then means the
  // network does not fit.
  for (int pass = 0; pass < 2; ++pass) {
    // Candidates: pairs of clusters sharing a node (for every node on the
    // second pass), and the elimination's tree edges.
    std::vector<std::pair<int, int>> pairs(eliminationEdges);
    for (int v = 0; v < numNodes; ++v) {
      const std::size_t first = static_cast<std::size_t>(start[static_cast<std::size_t>(v)]);
      const std::size_t end = static_cast<std::size_t>(start[static_cast<std::size_t>(v) + 1]);
      if (pass == 0 && end - first > kSharingCap) continue;
      for (std::size_t i = first; i < end; ++i) {
        for (std::size_t j = i + 1; j < end; ++j) pairs.emplace_back(holders[i], holders[j]);
      }
    }
    // Normalises each pair so that the same pair reached through different nodes, or through an
    // elimination edge, is removed by unique.
    for (auto& p : pairs) {
      if (p.first > p.second) std::swap(p.first, p.second);
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    std::vector<Candidate> candidates;
    candidates.reserve(pairs.size());
    for (const auto& p : pairs) {
      const cluster* a = clusters[p.first];
      const cluster* b = clusters[p.second];
      int mass = SharedCount(a, b);
      // A pair that shares no node is no candidate; any part left apart is joined further down.
      if (mass > 0) {
        candidates.push_back({p.first, p.second, mass, static_cast<std::int64_t>(a->tableSize) + b->tableSize});
      }
    }
    // The stable sort keeps the ascending pair order among ties, so the same network always yields
    // the same tree.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
      if (x.mass != y.mass) return x.mass > y.mass;
      return x.cost < y.cost;
    });
    // Kruskal: the most shared nodes first, then the cheapest pair.
    std::vector<int> up(static_cast<std::size_t>(k));
    for (int c = 0; c < k; ++c) up[static_cast<std::size_t>(c)] = c;
    accepted.clear();
    for (const Candidate& cand : candidates) {
      // k - 1 edges already span all clusters.
      if (static_cast<int>(accepted.size()) == k - 1) break;
      int ra = Root(up, cand.a), rb = Root(up, cand.b);
      if (ra == rb) continue;
      up[static_cast<std::size_t>(rb)] = ra;
      accepted.emplace_back(cand.a, cand.b);
    }
    // Parts that share no node are joined by empty separators.
    for (int c = 1; c < k; ++c) {
      // For example, with parts {0,1} and {2} the edge (0,2) is added with an empty separator;
      // accepted ends with k - 1 edges.
      int r0 = Root(up, 0), rc = Root(up, c);
      if (r0 == rc) continue;
      up[static_cast<std::size_t>(rc)] = r0;
      accepted.emplace_back(0, c);
    }
    if (RunningIntersection(clusters, k, numNodes, accepted)) break;
    if (pass == 1) return Fail(LS_FAIL_BAD_NETWORK, VYN_OUT_OF_RANGE);
  }

  // A spanning tree over k clusters has exactly k - 1 separators.
  if (InitSepsetStorage(k - 1) != VYN_NO_ERROR) return Fail(LS_FAIL_OUT_OF_MEMORY, VYN_OUT_OF_MEMORY);
  int count = 0;
  for (const auto& e : accepted) {
    int res = AddSepset(e.first, e.second, count);
    if (res != VYN_NO_ERROR) return res;
  }
  for (int i = 0; i < numSepsets; ++i) {
    sepset* s = sepsets[i];
    // Each separator is listed in both of its clusters; PartialOrderTree walks these lists.
    if (!s->upper->AddSepset(s) || !s->lower->AddSepset(s)) return Fail(LS_FAIL_OUT_OF_MEMORY, VYN_OUT_OF_MEMORY);
  }
  for (int c = 0; c < k; ++c) clusters[c]->sepsetCount = clusters[c]->sepsetList.Count();
  return VYN_NO_ERROR;
}

int JointTree::FindFamilyHost(VYN_rNetwork* net) {
  // The host array is reused across builds and only ever grows.
  if (familyHostCapacity < numNodes) {
    delete[] familyHosts;
    familyHostCapacity = 0;
    familyHosts = new (std::nothrow) cluster*[static_cast<std::size_t>(numNodes)];
    if (familyHosts == nullptr) return Fail(LS_FAIL_OUT_OF_MEMORY, VYN_OUT_OF_MEMORY);
    familyHostCapacity = numNodes;
  }
  for (int i = 0; i < numNodes; ++i) familyHosts[i] = nullptr;
  if (numClusters == 0) return VYN_NO_ERROR;
  std::vector<cluster*> sorted(clusters, clusters + numClusters);
  // Clusters are offered from the smallest table to the largest; among equal sizes the stable sort
  // keeps ascending ids.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const cluster* a, const cluster* b) { return a->tableSize < b->tableSize; });
  for (cluster* c : sorted) c->FillFamilyHost(net, familyHosts);
  for (int i = 0; i < numNodes; ++i) {
    // Every node must end up with a host cluster, or the network does not fit the tree.
    if (familyHosts[i] == nullptr) return Fail(LS_FAIL_BAD_NETWORK, VYN_OUT_OF_RANGE);
  }
  return VYN_NO_ERROR;
}

int JointTree::PartialOrderTree() {
  const int k = numClusters;
  if (k < 2) return VYN_NO_ERROR;
  std::vector<cluster*> order;
  std::vector<sepset*> sepOrder;
  std::vector<char> placed(static_cast<std::size_t>(k), 0);
  order.reserve(static_cast<std::size_t>(k));
  sepOrder.reserve(static_cast<std::size_t>(numSepsets));
  // A cluster with no separator is placed first, on its own.
  for (int c = 0; c < k; ++c) {
    if (clusters[c]->sepsetCount != 0) continue;
    placed[static_cast<std::size_t>(c)] = 1;
    order.push_back(clusters[c]);
  }
  // Each round roots a part at its unplaced cluster with the smallest table, then visits that part
  // breadth first.
  while (static_cast<int>(order.size()) < k) {
    cluster* root = nullptr;
    for (int c = 0; c < k; ++c) {
      if (placed[static_cast<std::size_t>(c)]) continue;
      if (root == nullptr || clusters[c]->tableSize < root->tableSize) root = clusters[c];
    }
    placed[static_cast<std::size_t>(root->id)] = 1;
    order.push_back(root);
    // head runs while order grows, so every cluster reached is visited in turn.
    for (std::size_t head = order.size() - 1; head < order.size(); ++head) {
      cluster* c = order[head];
      for (int i = 0; i < c->sepsetCount; ++i) {
        sepset* s = c->sepsetList[i];
        cluster* other = s->upper == c ? s->lower : s->upper;
        // Orients the separator from the cluster being visited to the one reached through it;
        // SetUpset is told of it on the reached side.
        s->upper = c;
        s->lower = other;
        sepOrder.push_back(s);
        other->SetUpset(s);
        placed[static_cast<std::size_t>(other->id)] = 1;
        order.push_back(other);
      }
    }
  }
  for (int c = 0; c < k; ++c) {
    // Renumbers clusters and separators in breadth-first order. The root becomes cluster 0, which
    // FindFirstMap reads whole. Running the separators in reverse index order goes from the leaves
    // to the roots, and forward order goes back.
    clusters[c] = order[static_cast<std::size_t>(c)];
    clusters[c]->id = c;
  }
  for (int i = 0; i < numSepsets; ++i) {
    sepsets[i] = sepOrder[static_cast<std::size_t>(i)];
    sepsets[i]->index = i;
  }
  for (int c = 0; c < k; ++c) clusters[c]->ReOrderNodes();
  return VYN_NO_ERROR;
}

int JointTree::CheckTotalSize() {
  std::int64_t total = 0;
  std::int64_t maps = 0;
  for (int c = 0; c < numClusters; ++c) total += clusters[c]->tableSize;
  for (int i = 0; i < numSepsets; ++i) {
    total += sepsets[i]->tableSize;
    // For example, clusters of 8 and 12 entries joined by a separator of 4 entries with the
    // 8-entry cluster upper give total 24 and maps 8.
    maps += sepsets[i]->upper->tableSize;
  }
  // The separators' maps hold one int per entry of their upper cluster.
  if (total > kLsMaxTotalSize || maps > kLsMaxTotalSize) {
    sizeReached = std::max(total, maps);
    return Fail(LS_FAIL_TOTAL_SIZE, VYN_OUT_OF_MEMORY);
  }
  return VYN_NO_ERROR;
}

int JointTree::InitializeTree(VYN_rNetwork* net) {
  if (net == nullptr || net->GetNumberOfNodes() != numNodes) return Fail(LS_FAIL_BAD_NETWORK, VYN_OUT_OF_RANGE);
  // A fresh initialisation allows one more propagation.
  propagated = false;
  for (int c = 0; c < numClusters; ++c) {
    int res = clusters[c]->Initialize();
    if (res != VYN_NO_ERROR) return Fail(LS_FAIL_OUT_OF_MEMORY, res);
  }
  for (int i = 0; i < numSepsets; ++i) {
    int res = sepsets[i]->Initialize();
    if (res != VYN_NO_ERROR) {
      return Fail(res == VYN_OUT_OF_MEMORY ? LS_FAIL_OUT_OF_MEMORY : LS_FAIL_BAD_NETWORK, res);
    }
  }
  for (int i = 0; i < numNodes; ++i) {
    // A node without a host, as in a network of one node, contributes no table.
    if (familyHosts[i] == nullptr) continue;
    int res = familyHosts[i]->InitPotential(net, i);
    if (res != VYN_NO_ERROR) {
      return Fail(res == VYN_OUT_OF_MEMORY ? LS_FAIL_OUT_OF_MEMORY : LS_FAIL_BAD_NETWORK, res);
    }
  }
  return VYN_NO_ERROR;
}

int JointTree::InitClusterStorage(int n) {
  // Storage only grows. Growing destroys the current clusters and separators first, since they
  // live in the old store and separators point at clusters.
  if (n <= clusterCapacity) return VYN_NO_ERROR;
  FastCleanUp();
  return RenewStore(n, clusterStore, clusters, clusterCapacity);
}

int JointTree::InitSepsetStorage(int n) {
  if (n <= sepsetCapacity) return VYN_NO_ERROR;
  // Existing separators are destroyed before their store is replaced.
  for (int i = 0; i < numSepsets; ++i) sepsets[i]->~sepset();
  numSepsets = 0;
  return RenewStore(n, sepsetStore, sepsets, sepsetCapacity);
}

// Propagation

int JointTree::IncoperateEvidence(VYN_rNetwork* net) {
  // Enters each node's evidence into every cluster and separator before any message is passed.
  if (net == nullptr || net->GetNumberOfNodes() != numNodes) return Fail(LS_FAIL_BAD_NETWORK, VYN_OUT_OF_RANGE);
  for (int c = 0; c < numClusters; ++c) {
    int res = clusters[c]->AddEvidence(net);
    if (res != VYN_NO_ERROR) {
      return Fail(res == VYN_OUT_OF_MEMORY ? LS_FAIL_OUT_OF_MEMORY : LS_FAIL_BAD_NETWORK, res);
    }
  }
  for (int i = 0; i < numSepsets; ++i) {
    int res = sepsets[i]->AddEvidence(net);
    if (res != VYN_NO_ERROR) {
      return Fail(res == VYN_OUT_OF_MEMORY ? LS_FAIL_OUT_OF_MEMORY : LS_FAIL_BAD_NETWORK, res);
    }
  }
  return VYN_NO_ERROR;
}

int JointTree::BalanceTree() {
  // Collects from the leaves to the roots in reverse breadth-first order, then distributes back in
  // forward order. Flattening follows, so beliefs are read from rescaled tables.
  for (int i = numSepsets - 1; i >= 0; --i) {
    int res = sepsets[i]->PassMessageUp();
    if (res != VYN_NO_ERROR) return Fail(LS_FAIL_OUT_OF_MEMORY, res);
  }
  for (int i = 0; i < numSepsets; ++i) {
    int res = sepsets[i]->PassMessageDown();
    if (res != VYN_NO_ERROR) return Fail(LS_FAIL_OUT_OF_MEMORY, res);
  }
  FlattenAll();
  return VYN_NO_ERROR;
}

void JointTree::FlattenAll() {
  // Flatten counts the divisions by two it applies. The count is dropped here; only FindFirstMap
  // turns it back into a scale.
  std::int64_t divided = 0;
  for (int c = 0; c < numClusters; ++c) clusters[c]->Flatten(divided);
  for (int i = 0; i < numSepsets; ++i) sepsets[i]->Flatten(divided);
}

int JointTree::Posterior(VYN_rNetwork* net) {
  // Posterior, Prior and FindFirstMap share the propagated flag, so only the first of them runs
  // until InitializeTree resets it.
  if (status != VYN_NO_ERROR) return status;
  if (propagated) return Fail(LS_FAIL_PROPAGATED, VYN_OUT_OF_RANGE);
  propagated = true;
  int res = IncoperateEvidence(net);
  if (res == VYN_NO_ERROR) res = BalanceTree();
  if (res == VYN_NO_ERROR) res = StoreBeliefs(net);
  return res;
}

int JointTree::Prior(VYN_rNetwork* net) {
  if (status != VYN_NO_ERROR) return status;
  if (propagated) return Fail(LS_FAIL_PROPAGATED, VYN_OUT_OF_RANGE);
  propagated = true;
  // Prior passes messages without entering evidence.
  int res = BalanceTree();
  if (res == VYN_NO_ERROR) res = StoreBeliefs(net);
  return res;
}

int JointTree::FindBeliefHost() {
  VYN_intArray sizes;
  // Hosts are encoded as ~id for a cluster and index + 1 for a separator. Every size starts at
  // INT_MAX, so any host offered beats none.
  if (beliefHosts.SetSize(numNodes) != VYN_NO_ERROR || sizes.SetSize(numNodes) != VYN_NO_ERROR) {
    return Fail(LS_FAIL_OUT_OF_MEMORY, VYN_OUT_OF_MEMORY);
  }
  for (int i = 0; i < numNodes; ++i) {
    beliefHosts.Add(kNoHost);
    sizes.Add(INT_MAX);
  }
  for (int i = 0; i < numSepsets; ++i) sepsets[i]->FillBeliefHost(&sizes, &beliefHosts);
  for (int c = 0; c < numClusters; ++c) clusters[c]->FillBeliefHost(&sizes, &beliefHosts);
  return VYN_NO_ERROR;
}

int JointTree::FindBeliefHost(const VYN_intArray& positions) const {
  int best = kNoHost;
  int fewest = INT_MAX;
  // The holder with the fewest nodes wins. Because of the strict comparison a cluster replaces a
  // separator only when it has fewer nodes. For example, cluster 2 gives ~2 = -3, and separator 0
  // gives 1.
  for (int i = 0; i < numSepsets; ++i) {
    const sepset* s = sepsets[i];
    if (s->mass < fewest && s->AreNodesInCluster(positions)) {
      best = s->index + 1;
      fewest = s->mass;
    }
  }
  for (int c = 0; c < numClusters; ++c) {
    const cluster* x = clusters[c];
    if (x->nodeCount < fewest && x->AreNodesInCluster(positions)) {
      best = ~x->id;
      fewest = x->nodeCount;
    }
  }
  return best;
}

int JointTree::CalculateFamilyBeliefs(const VYN_intArray& positions, VYN_Dmatrix& out) {
  // An empty set of positions has no host.
  if (positions.NumItems() < 1) return VYN_OUT_OF_RANGE;
  // Flattening first makes the host's table consistent before it is read.
  FlattenAll();
  int host = FindBeliefHost(positions);
  if (host == kNoHost) return VYN_OUT_OF_RANGE;
  if (host < 0) return clusters[~host]->CalculateFamilyBeliefs(positions, out);
  return sepsets[host - 1]->CalculateFamilyBeliefs(positions, out);
}

int JointTree::StoreBeliefs(VYN_rNetwork* net) {
  if (net == nullptr || net->GetNumberOfNodes() != numNodes) return Fail(LS_FAIL_BAD_NETWORK, VYN_OUT_OF_RANGE);
  FlattenAll();
  int res = FindBeliefHost();
  if (res != VYN_NO_ERROR) return res;
  for (int i = 0; i < numNodes; ++i) {
    VYN_rNode* x = net->GetNode(i);
    // An unobserved node gets its beliefs from its host. A node with no host, as in a network of
    // one node, keeps what it had.
    if (x->evidence < 0) {
      int host = beliefHosts.Subscript(i);
      if (host == kNoHost) continue;
      if (host < 0) {
        cluster* c = clusters[~host];
        res = c->ComputeBeliefs(x, c->FindrNode(i));
      } else {
        sepset* s = sepsets[host - 1];
        res = s->ComputeBeliefs(x, s->FindNode(i));
      }
      if (res != VYN_NO_ERROR) return Fail(LS_FAIL_OUT_OF_MEMORY, res);
      continue;
    }
    // A state the reduction fixed without evidence flags on the value.
    VYN_nodeValue* value = x->node != nullptr ? x->node->Value() : nullptr;
    // Values that carry evidence flags are left as they are. Otherwise the beliefs are set
    // one-hot: for example, 3 outcomes with evidence 1 give {0,1,0}.
    if (value == nullptr || (value->GetValueFlags() & (VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE))) continue;
    const int n = x->Get_Num_of_States();
    VYN_Dmatrix* beliefs = nullptr;
    if (x->Expand_Beliefs(n) != VYN_NO_ERROR || value->GetValue(&beliefs) != VYN_NO_ERROR || beliefs == nullptr) {
      return Fail(LS_FAIL_OUT_OF_MEMORY, VYN_OUT_OF_MEMORY);
    }
    beliefs->FillWith(0.0);
    beliefs->Subscript(x->evidence) = 1.0;
  }
  return VYN_NO_ERROR;
}

double JointTree::FindFirstMap(VYN_rNetwork* net, VYN_intArray& states) {
  // A failure is returned as the status converted to double; otherwise the result is the value of
  // the chosen configuration.
  if (status != VYN_NO_ERROR) return status;
  if (propagated) return Fail(LS_FAIL_PROPAGATED, VYN_OUT_OF_RANGE);
  if (net == nullptr || net->GetNumberOfNodes() != numNodes) return Fail(LS_FAIL_BAD_NETWORK, VYN_OUT_OF_RANGE);
  propagated = true;
  VYN_intArray chosen;
  // Room for at least one entry, so a network without nodes still yields an empty result and the
  // value 1.0.
  if (chosen.SetSize(numNodes > 0 ? numNodes : 1) != VYN_NO_ERROR) {
    return Fail(LS_FAIL_OUT_OF_MEMORY, VYN_OUT_OF_MEMORY);
  }
  for (int i = 0; i < numNodes; ++i) chosen.Add(0);
  double value = 1.0;
  if (numNodes == 1) {
    // No tree: the node's own table, at its evidence or at its largest entry.
    const VYN_rNode* x = net->GetNode(0);
    const VYN_Dmatrix* table = x->table;
    if (table == nullptr || table->GetNumberOfDimensions() != 1 || table->GetSize() < 1) {
      return Fail(LS_FAIL_BAD_NETWORK, VYN_OUT_OF_RANGE);
    }
    int best = x->evidence;
    if (best < 0) {
      best = 0;
      for (int s = 1; s < table->GetSize(); ++s) {
        if (table->Subscript(s) > table->Subscript(best)) best = s;
      }
    }
    chosen.Subscript(0) = best;
    value = table->Subscript(best);
  } else if (numClusters > 0) {
    int res = IncoperateEvidence(net);
    if (res != VYN_NO_ERROR) return res;
    double logScale = 0.0;
    // Only the upward pass is needed: each separator's MaxFlow, from the leaves to the root, adds
    // its rescaling to logScale.
    for (int i = numSepsets - 1; i >= 0; --i) {
      res = sepsets[i]->MaxFlow(logScale);
      if (res != VYN_NO_ERROR) return Fail(LS_FAIL_OUT_OF_MEMORY, res);
    }
    // The root is read whole, so relative to its largest entry.
    std::int64_t divided = 0;
    clusters[0]->Flatten(divided);
    logScale += static_cast<double>(divided) * std::log(2.0);
    // The root's maximum is the configuration's value; the clusters after it, in breadth-first
    // order, pick states for the nodes still open.
    value = clusters[0]->PickMax(chosen);
    for (int c = 1; c < numClusters; ++c) clusters[c]->PickMax(chosen);
    for (int i = 0; i < numNodes; ++i) {
      // Observed nodes always report their evidence, whatever the clusters picked.
      if (net->GetNode(i)->evidence >= 0) chosen.Subscript(i) = net->GetNode(i)->evidence;
    }
    // The rescaling is undone in logarithms, so that a large total scale is applied in one step
    // instead of by repeated multiplication.
    if (value > 0.0 && logScale != 0.0) value = std::exp(std::log(value) + logScale);
  }
  // The states are copied out only at the end, so a failure before this point leaves the caller's
  // array unchanged.
  if ((states = chosen) != VYN_NO_ERROR) return Fail(LS_FAIL_OUT_OF_MEMORY, VYN_OUT_OF_MEMORY);
  return value;
}

int JointTree::NumPotentials() const {
  std::int64_t total = 0;
  for (int c = 0; c < numClusters; ++c) total += clusters[c]->tableSize;
  for (int i = 0; i < numSepsets; ++i) total += sepsets[i]->tableSize;
  // Capped at INT_MAX, since the 64-bit sum may not fit the return type.
  return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

// Copies and clean-up

int JointTree::Copy(const JointTree& other) {
  if (&other == this) return VYN_NO_ERROR;
  // Copy rebuilds from scratch; operator= uses CopyInPlace instead when the shapes match.
  FastCleanUp();
  if (InitClusterStorage(other.numClusters) != VYN_NO_ERROR ||
      InitSepsetStorage(other.numSepsets) != VYN_NO_ERROR) {
    return VYN_OUT_OF_MEMORY;
  }
  for (int c = 0; c < other.numClusters; ++c) {
    cluster* made = new (clusterStore + c) cluster(other.clusters[c]);
    clusters[c] = made;
    numClusters = c + 1;
    if (!made->ok()) return VYN_OUT_OF_MEMORY;
  }
  for (int i = 0; i < other.numSepsets; ++i) {
    const sepset* source = other.sepsets[i];
    sepset* made =
        new (sepsetStore + i) sepset(source, clusters[source->upper->id], clusters[source->lower->id]);
    sepsets[i] = made;
    numSepsets = i + 1;
    if (!made->ok()) return VYN_OUT_OF_MEMORY;
  }
  for (int c = 0; c < numClusters; ++c) {
    // ConnectSepsets rebuilds each cluster's separator list, in the source's order, from this
    // tree's separators.
    if (!clusters[c]->ConnectSepsets(other.clusters[c], sepsets)) return VYN_OUT_OF_MEMORY;
  }
  numNodes = other.numNodes;
  if (familyHostCapacity < numNodes) {
    delete[] familyHosts;
    familyHostCapacity = 0;
    familyHosts = new (std::nothrow) cluster*[static_cast<std::size_t>(numNodes)];
    if (familyHosts == nullptr) return VYN_OUT_OF_MEMORY;
    familyHostCapacity = numNodes;
  }
  return CopyHostsAndState(other);
}

int JointTree::CopyHostsAndState(const JointTree& other) {
  for (int i = 0; i < numNodes; ++i) {
    const cluster* host = other.familyHosts != nullptr ? other.familyHosts[i] : nullptr;
    // Hosts are mapped by cluster id from the other tree's clusters to this tree's.
    familyHosts[i] = host != nullptr ? clusters[host->id] : nullptr;
  }
  if ((beliefHosts = other.beliefHosts) != VYN_NO_ERROR) return VYN_OUT_OF_MEMORY;
  status = other.status;
  failure = other.failure;
  sizeReached = other.sizeReached;
  propagated = other.propagated;
  return VYN_NO_ERROR;
}

bool JointTree::SameShape(const JointTree& other) const {
  // Without a host array this tree has never been built, so it cannot be copied into in place.
  if (numClusters != other.numClusters || numSepsets != other.numSepsets || numNodes != other.numNodes ||
      familyHosts == nullptr || beliefHosts.GetSize() != other.beliefHosts.GetSize()) {
    return false;
  }
  for (int c = 0; c < numClusters; ++c) {
    const cluster* mine = clusters[c];
    const cluster* theirs = other.clusters[c];
    if (!mine->SameShape(theirs) || mine->sepsetList.Count() != theirs->sepsetList.Count()) return false;
  }
  for (int i = 0; i < numSepsets; ++i) {
    if (!sepsets[i]->SameShape(other.sepsets[i])) return false;
  }
  return true;
}

int JointTree::CopyInPlace(const JointTree& other) {
  // Tables are copied into objects that already have the right shape; separators are re-tied to
  // the clusters at the source's ids.
  for (int c = 0; c < numClusters; ++c) {
    if (clusters[c]->AssignFrom(other.clusters[c]) != VYN_NO_ERROR) return VYN_OUT_OF_MEMORY;
  }
  for (int i = 0; i < numSepsets; ++i) {
    const sepset* source = other.sepsets[i];
    int res = sepsets[i]->AssignFrom(source, clusters[source->upper->id], clusters[source->lower->id]);
    if (res != VYN_NO_ERROR) return VYN_OUT_OF_MEMORY;
  }
  for (int c = 0; c < numClusters; ++c) {
    if (!clusters[c]->ConnectSepsets(other.clusters[c], sepsets)) return VYN_OUT_OF_MEMORY;
  }
  return CopyHostsAndState(other);
}

void JointTree::FastCleanUp() {
  // Destroys the objects but keeps the stores for reuse; status and failure are untouched.
  for (int c = 0; c < numClusters; ++c) clusters[c]->~cluster();
  for (int i = 0; i < numSepsets; ++i) sepsets[i]->~sepset();
  numClusters = 0;
  numSepsets = 0;
}

void JointTree::CleanUp() {
  // Frees every store and list; status, failure and sizeReached stay, so the last failure can
  // still be read.
  FastCleanUp();
  ::operator delete(clusterStore);
  ::operator delete(sepsetStore);
  delete[] clusters;
  delete[] sepsets;
  delete[] familyHosts;
  clusterStore = nullptr;
  sepsetStore = nullptr;
  clusters = nullptr;
  sepsets = nullptr;
  familyHosts = nullptr;
  clusterCapacity = sepsetCapacity = familyHostCapacity = 0;
  numNodes = 0;
  beliefHosts.CleanUp();
  propagated = false;
}
