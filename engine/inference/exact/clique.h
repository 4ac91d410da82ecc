#ifndef VYN_INFERENCE_EXACT_CLIQUE_H
#define VYN_INFERENCE_EXACT_CLIQUE_H

#include "foundation/dmatrix.h"
#include "foundation/intarray.h"
#include "inference/exact/lsscale.h"

#include <cstddef>
#include <cstdint>
#include <new>

class VYN_rNetwork;
class VYN_rNode;
class sepset;

// Limits of one join tree, the same as the default engine's: a cluster holds
// at most 30 nodes and 2^30 entries, and the potentials of a tree (clusters
// and separators) at most 2^28 entries together.
constexpr int kLsMaxClusterNodes = 30;
constexpr std::int64_t kLsMaxClusterSize = std::int64_t{1} << 30;
constexpr std::int64_t kLsMaxTotalSize = std::int64_t{1} << 28;

// A growable array with N elements inside the object and an exact-size heap
// block beyond. Growth never throws: Add answers false when memory runs out.
template <typename T, int N>
class InlineArray {
 public:
  InlineArray() = default;
  InlineArray(const InlineArray&) = delete;
  InlineArray& operator=(const InlineArray&) = delete;
  ~InlineArray() { Release(); }

  int Count() const { return count; }
  T& operator[](int i) { return items[i]; }
  const T& operator[](int i) const { return items[i]; }
  T* begin() { return items; }
  T* end() { return items + count; }
  const T* begin() const { return items; }
  const T* end() const { return items + count; }

  // Room for n elements (the count stays); false when memory runs out.
  bool Reserve(int n) {
    if (n <= capacity) return true;
    T* grown = new (std::nothrow) T[static_cast<std::size_t>(n)];
    if (grown == nullptr) return false;
    for (int i = 0; i < count; ++i) grown[i] = items[i];
    Release();
    items = grown;
    capacity = n;
    return true;
  }
  bool Add(const T& x) {
    if (count == capacity && !Reserve(capacity * 2)) return false;
    items[count++] = x;
    return true;
  }
  // Removes element i, keeping the order.
  void RemoveAt(int i) {
    for (int k = i + 1; k < count; ++k) items[k - 1] = items[k];
    --count;
  }
  void Clear() { count = 0; }
  // Copies the other's elements; false when memory runs out (then empty).
  bool CopyFrom(const InlineArray& other) {
    count = 0;
    if (!Reserve(other.count)) return false;
    for (int i = 0; i < other.count; ++i) items[i] = other.items[i];
    count = other.count;
    return true;
  }

 private:
  void Release() {
    if (items != inlineItems) delete[] items;
    items = inlineItems;
    capacity = N;
  }

  T inlineItems[N];
  T* items = inlineItems;
  int count = 0;
  int capacity = N;
};

// A cluster (clique) of the second engine's join tree: its nodes (positions
// in the reduced network), their outcome counts and its potential over them,
// one dimension per node in `nodes` order, the last varying fastest: entry
// (c0, .., c(n-1)) is at c0 * (s1 * .. * s(n-1)) + .. + c(n-1). Once the tree
// is rooted the nodes of the separator to its upper cluster are its last
// dimensions, in the separator's order. `coordinates` is the odometer over
// the potential that the separators' odometers point into; `scale` keeps
// entries that drift too far apart for doubles (a node with thousands of
// children) while messages come in. A cluster is constructed in place in its
// tree's store and never moves.
class cluster {
 public:
  // The elimination clique: the node and its neighbours, sorted ascending.
  // tableSize is the product of the outcome counts, which the caller has
  // checked against the limits. Check ok() afterwards (memory).
  cluster(const int* members, int count, const VYN_rNetwork* net, int clusterId);
  // A copy of everything but the separators (the list starts empty).
  explicit cluster(const cluster* source);
  // Whether AssignFrom can copy source into this cluster without allocating.
  bool SameShape(const cluster* source) const;
  // Copies everything but the separators into a cluster of the same shape,
  // reusing its buffers. 0 or -42.
  int AssignFrom(const cluster* source);
  cluster(const cluster&) = delete;
  cluster& operator=(const cluster&) = delete;
  ~cluster() = default;

  bool ok() const { return status == 0; }

  // Structure
  // 1 when the elimination clique {x} + neighbours lies within the cluster.
  int CheckSubset(int x, const int* neighbours, int count) const;
  // Whether the cluster has room for the node's family and holds every
  // parent (parents outside the network never are held).
  bool CheckFamily(const VYN_rNetwork* net, int position) const;
  // Gives this cluster to every node without a host whose family it holds.
  void FillFamilyHost(const VYN_rNetwork* net, cluster** hosts) const;
  // Makes s the separator to the upper cluster: it leaves the active part
  // of the list (which then holds the separators to lower clusters).
  void SetUpset(sepset* s);
  // Moves the upper separator's nodes to the end of `nodes`, in its order.
  void ReOrderNodes();
  // The slot of a position in `nodes`, or -1.
  int FindrNode(int position) const;
  // 1 when every listed position is a node of the cluster.
  int AreNodesInCluster(const VYN_intArray& positions) const;
  // Appends s to the separator list; false when memory runs out.
  bool AddSepset(sepset* s);
  // Rebuilds the separator list, sepsetCount and upset of this copy from
  // the source cluster's, each separator mapped through its index into
  // copies; false when memory runs out.
  bool ConnectSepsets(const cluster* source, sepset** copies);

  // Potential
  // coordinates of nodeCount zeros and a potential of ones. 0 or -42.
  int Initialize();
  // Multiplies the node's table (parents in order, the node last) into the
  // potential. 0, VYN_OUT_OF_RANGE when a family member is not a node of the
  // cluster or the table does not fit, or -42.
  int InitPotential(const VYN_rNetwork* net, int position);
  void InitOdometer();
  // Cuts every observed node's slice out of the potential and drops the node.
  // 0, VYN_OUT_OF_RANGE for evidence outside the outcomes, or -42.
  int AddEvidence(const VYN_rNetwork* net);
  // Writes the normalised marginal of the node at `slot` into the node's
  // value and marks it valid; a marginal summing to 0 (impossible evidence)
  // or to no finite number leaves the numbers alone and the value not
  // valid. 0 or a failure code.
  int ComputeBeliefs(VYN_rNode* node, int slot);
  // Makes a wide potential plain, relative to its largest entry; `divided`
  // grows by the power of two it was divided by.
  void Flatten(std::int64_t& divided) {
    if (scale.IsWide()) scale.Flatten(Data(), tableSize, divided);
  }
  // Offers the cluster as belief host to its nodes (smaller wins).
  void FillBeliefHost(VYN_intArray* sizes, VYN_intArray* hosts) const;
  // The largest entry (the first of equal ones; entry 0 when none is
  // positive) whose upper-separator nodes stand at the states already
  // chosen; writes the states of the cluster's nodes and answers the entry
  // (its mantissa when the potential is wide).
  double PickMax(VYN_intArray& states);
  // The joint of the listed nodes (all in the cluster) into out, which has
  // one dimension per listed node; normalised when its sum is positive.
  int CalculateFamilyBeliefs(const VYN_intArray& positions, VYN_Dmatrix& out) const;

  double* Data() { return potential.GetSize() > 0 ? &potential.GetItems().Subscript(0) : nullptr; }
  const double* Data() const {
    return potential.GetSize() > 0 ? &potential.GetItems().Subscript(0) : nullptr;
  }

  int id;
  int nodeCount;
  VYN_intArray nodes;
  VYN_intArray stateCounts;
  int tableSize;
  VYN_intArray coordinates;
  VYN_Dmatrix potential;
  LsScale scale;
  int sepsetCount = -1;
  InlineArray<sepset*, 8> sepsetList;
  sepset* upset = nullptr;

 private:
  int status = 0;
};

// One separator node: its position and outcome count.
struct SepsetNode {
  int position;
  int states;
};

// A separator between two clusters of the tree: the nodes they share,
// ascending by position, and its potential over them (one dimension per node,
// the last varying fastest). After rooting, `upper` is the cluster nearer the
// root, and the separator's nodes are the lower cluster's last dimensions,
// so lower entry e belongs to separator entry e mod tableSize. `odometer`
// holds, per separator node, a pointer to its slot in upper's coordinates;
// `map`, filled by the collect pass and read by the distribute pass, holds
// for every upper entry the index of its separator entry. Both buffers come
// from (and go back to) the process-wide block caches while those are on.
class sepset {
 public:
  // The separator of two clusters (A upper, B lower): their shared nodes.
  sepset(cluster* a, cluster* b);
  // A copy of source between the given copies of its clusters: nodes,
  // index, size and potential; map and odometer buffers of the same
  // lengths, the map copied and the odometer pointed at upper's coordinates.
  sepset(const sepset* source, cluster* newUpper, cluster* newLower);
  // Whether AssignFrom can copy source into this separator in place.
  bool SameShape(const sepset* source) const;
  // The copy constructor's work on a separator of the same shape, reusing
  // its buffers. 0 or -42.
  int AssignFrom(const sepset* source, cluster* newUpper, cluster* newLower);
  sepset(const sepset&) = delete;
  sepset& operator=(const sepset&) = delete;
  // Releases map and odometer (to the caches while caching is on).
  ~sepset();

  bool ok() const { return status == 0; }

  // Sizes the potential (ones), takes the odometer and map buffers and
  // points the odometer into upper's coordinates. 0 or -42.
  int Initialize();
  // Drops the observed nodes (as the clusters did) and points the odometer
  // at upper's new slots. 0 or a failure code.
  int AddEvidence(const VYN_rNetwork* net);
  // Collect: the lower cluster's marginal (scaled to a largest entry of 1,
  // which no belief sees) becomes the separator's potential and is
  // multiplied into the upper cluster, which is scaled back near 1 when its
  // entries drift far from it (beliefs are ratios). Entries too far apart
  // for doubles go wide (LsScale). Nothing for 1 entry or fewer. 0 or -42.
  int PassMessageUp();
  // Distribute: upper's marginal over stored potential into the lower
  // cluster (0 where the stored entry is 0), which is scaled back near 1
  // when its entries drift far from it; wide where doubles do not hold the
  // quotients or the product. Nothing for 1 entry or fewer. 0 or -42.
  int PassMessageDown();
  // The collect with the maximum in place of the sum. The message is also
  // passed over a separator of one entry, so the root ends with the largest
  // joint value of the whole tree; logScale gathers the logarithms of the
  // factors the messages and the upper cluster were divided by. 0 or -42.
  int MaxFlow(double& logScale);
  int ComputeBeliefs(VYN_rNode* node, int slot);
  void FillBeliefHost(VYN_intArray* sizes, VYN_intArray* hosts) const;
  int CalculateFamilyBeliefs(const VYN_intArray& positions, VYN_Dmatrix& out) const;
  // As cluster::Flatten.
  void Flatten(std::int64_t& divided) {
    if (scale.IsWide()) scale.Flatten(Data(), tableSize, divided);
  }
  // 1 when every listed position is a separator node.
  int AreNodesInCluster(const VYN_intArray& positions) const;
  // The slot of a position among the separator's nodes, or -1.
  int FindNode(int position) const;

  // The process-wide caches of released map and odometer buffers. Start
  // opens both with n empty slots (nothing for n < 1); Stop frees every
  // parked buffer and switches both off.
  static void StartBlockCaching(int n);
  static void StopBlockCaching();

  double* Data() { return potential.GetSize() > 0 ? &potential.GetItems().Subscript(0) : nullptr; }
  const double* Data() const {
    return potential.GetSize() > 0 ? &potential.GetItems().Subscript(0) : nullptr;
  }

  VYN_Dmatrix potential;
  LsScale scale;
  InlineArray<SepsetNode, 4> nodes;
  int mass = 0;
  int index = -1;
  int tableSize = 1;
  std::int64_t cost = 0;  // upper + lower table sizes while a candidate
  int** odometer = nullptr;
  int* map = nullptr;
  int odometerSize = 0;
  int mapSize = 0;
  cluster* upper = nullptr;
  cluster* lower = nullptr;

 private:
  // Points odometer entry k at the slot of node k in upper's coordinates;
  // VYN_OUT_OF_RANGE when upper lacks one.
  int PointOdometer();
  // The separator's marginal of the lower cluster into its potential (wide
  // when the lower cluster is). 0 or -42.
  int MarginalizeLower(bool maximum);
  // Scales the marginal to a largest entry of 1 (by a power of two when
  // wide, or when its entries are too far apart for a plain quotient, which
  // makes it wide) and records its range; logScale, when given, grows by
  // the logarithm of the divisor. 0 or -42.
  int ScaleMessage(double* logScale);
  // Multiplies the potential into upper through the odometer, filling map.
  // When upper's largest entry leaves [2^-256, 2^256], upper is divided by
  // the power of two that brings it to [0.5, 1); `divided` grows by every
  // binary exponent upper is divided by. 0 or -42.
  int MultiplyIntoUpper(std::int64_t& divided);
  void ReleaseBuffers();

  int status = 0;
};

#endif
