/*
 * Builds the clusters and separators of a junction tree and passes sum and max messages between
 * them. A cluster holds a row-major potential over member positions sorted by position, with the
 * nodes of its upper separator moved last. A separator links an upper and a lower cluster over
 * their shared nodes. It keeps an odometer of pointers into the upper cluster's coordinates and a
 * map from each upper entry to its own entry. A potential starts as ones, has conditional tables
 * multiplied in by InitPotential and is sliced by evidence. PassMessageUp or MaxFlow carries sums
 * or maxima upward and fills the map, which PassMessageDown then needs to divide and redistribute.
 * Entries are plain doubles or, once their range leaves the doubles, mantissas with per-entry
 * binary exponents kept by LsScale. Map and odometer buffers come from two process-wide caches
 * that StartBlockCaching switches on.
 */
#include "inference/exact/clique.h"

#include "foundation/errorstrings.h"
#include "inference/exact/r_node.h"
#include "network/node.h"
#include "network/nodeval.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// Sets the length of every stack array of per-dimension sizes, strides or coordinates below.
// FamilyJoint and InitPotential refuse tables with more dimensions.
constexpr int kMaxDims = kLsMaxClusterNodes + 1;

// A message whose positive entries span more binary orders than this is
// scaled by a power of two and kept wide: the quotients by its largest
// entry would fall below the normal doubles.
constexpr int kMessageSpan = 960;

// ln 2, which turns counts of powers of two taken out by scaling into the natural-log units of
// logScale.
constexpr double kLn2 = 0.69314718055994530942;

// Calls f(e, k) for every entry e of a table with the given sizes (row-major,
// the last dimension fastest), k moving by strides[d] along dimension d, so
// k is the matching entry of a second table. Without dimensions the table
// is the single entry 0. The inner loop runs over the last dimension.
template <typename F>
void WalkStrided(const int* sizes, const int* strides, int dims, F&& f) {
  if (dims <= 0) {
    f(0, 0);
    return;
  }
  const int last = sizes[dims - 1];
  // A stride of 0 repeats the same k along that dimension; callers use this to spread a smaller
  // table across dimensions it lacks.
  const int lastStride = strides[dims - 1];
  int coords[kMaxDims] = {};
  int k = 0;
  int e = 0;
  // coords counts the outer dimensions, and k follows the second table without being recomputed.
  // Example: sizes {2, 3} with strides {1, 2} visit (e, k) = (0,0), (1,2), (2,4), (3,1), (4,3),
  // (5,5), a 3 × 2 table read transposed.
  for (;;) {
    int kk = k;
    for (int j = 0; j < last; ++j, kk += lastStride) f(e + j, kk);
    e += last;
    int d = dims - 2;
    for (; d >= 0; --d) {
      k += strides[d];
      if (++coords[d] < sizes[d]) break;
      // A coordinate that rolls over to 0 takes back the strides it added; when every outer
      // coordinate has rolled over, the walk ends.
      k -= strides[d] * sizes[d];
      coords[d] = 0;
    }
    if (d < 0) return;
  }
}

// Row-major strides of a table with the given sizes.
void RowMajorStrides(const int* sizes, int dims, int* strides) {
  // Example: sizes {2, 3, 4} give strides {12, 4, 1}.
  int s = 1;
  for (int d = dims - 1; d >= 0; --d) {
    strides[d] = s;
    s *= sizes[d];
  }
}

// Sizes a potential with the given dimension sizes ((1) when none) and fills
// it with ones. 0 or -42.
int ShapeOnes(VYN_Dmatrix& potential, const int* sizes, int dims) {
  static const int kOne = 1;
  // With no dimensions the potential is a single entry, the empty product 1. Setup failures other
  // than out-of-range are reported as out of memory.
  int res = dims > 0 ? potential.Setup(sizes, dims) : potential.Setup(&kOne, 1);
  if (res != VYN_NO_ERROR) return res == VYN_OUT_OF_RANGE ? res : VYN_OUT_OF_MEMORY;
  potential.FillWith(1.0);
  return VYN_NO_ERROR;
}

// Keeps the slice of `potential` (sizes per dimension) at every fixed
// coordinate (fixed[d] >= 0) and drops those dimensions, taking one new
// block of the smaller size; a wide potential's exponents are sliced alike.
// 0, or -42 when that block cannot be had (the potential is then empty).
int SliceFixed(VYN_Dmatrix& potential, LsScale& scale, const int* sizes, int dims, const int* fixed) {
  int strides[kMaxDims];
  RowMajorStrides(sizes, dims, strides);
  int keptSizes[kMaxDims];
  int keptStrides[kMaxDims];
  int kept = 0;
  int offset = 0;
  int keptCount = 1;
  // Fixed dimensions add their coordinate to a base offset, and kept dimensions keep their
  // original strides, so a walk from the offset reads exactly the slice. Example: sizes {2, 3, 4}
  // with the middle fixed at 2 give strides {12, 4, 1}, offset 8 and kept sizes {2, 4}, reading
  // entries 8–11 and 20–23.
  for (int d = 0; d < dims; ++d) {
    if (fixed[d] >= 0) {
      offset += fixed[d] * strides[d];
    } else {
      keptSizes[kept] = sizes[d];
      keptStrides[kept] = strides[d];
      keptCount *= sizes[d];
      ++kept;
    }
  }
  // The old entries move aside, so only the sliced table is allocated.
  VYN_doubleArray old;
  old.Swap(potential.GetItems());
  // An offset beyond the old table means sizes disagrees with it; by this point the swap has
  // already left the potential empty.
  if (old.GetSize() <= offset) return VYN_OUT_OF_RANGE;
  std::unique_ptr<std::int64_t[]> oldExponents = scale.TakeExponents();
  int res = ShapeOnes(potential, keptSizes, kept);
  // A wide potential stays wide: new exponents are made only when old ones existed, and they are
  // sliced alongside the mantissas.
  if (res == VYN_NO_ERROR && oldExponents) res = scale.MakeExponents(keptCount);
  if (res != VYN_NO_ERROR) {
    potential.CleanUp();
    return res;
  }
  const double* from = &old.Subscript(0) + offset;
  double* to = &potential.GetItems().Subscript(0);
  if (oldExponents) {
    const std::int64_t* fromX = oldExponents.get() + offset;
    std::int64_t* toX = scale.Exponents();
    WalkStrided(keptSizes, keptStrides, kept, [&](int e, int k) {
      to[e] = from[k];
      toX[e] = fromX[k];
    });
  } else {
    WalkStrided(keptSizes, keptStrides, kept, [&](int e, int k) { to[e] = from[k]; });
  }
  return VYN_NO_ERROR;
}

// Sums a table (sizes per dimension) onto dimension `slot`.
void MarginalOfSlot(const double* data, const int* sizes, int dims, int slot, double* out) {
  int n = sizes[slot];
  int stride = 1;
  for (int d = slot + 1; d < dims; ++d) stride *= sizes[d];
  // The table is read as outer × n × stride blocks. Example: sizes {2, 3, 4} with slot 1 give n 3,
  // stride 4, block 12 and total 24. out[s] then sums entries 4s to 4s+3 and 12+4s to 12+4s+3.
  int block = stride * n;
  int total = block;
  for (int d = 0; d < slot; ++d) total *= sizes[d];
  for (int s = 0; s < n; ++s) out[s] = 0.0;
  for (int b = 0; b < total; b += block) {
    for (int s = 0; s < n; ++s) {
      const double* run = data + b + s * stride;
      double sum = 0.0;
      for (int j = 0; j < stride; ++j) sum += run[j];
      out[s] += sum;
    }
  }
}

// Writes a marginal into the node's value, normalised, and marks it valid.
// A marginal that sums to 0 (impossible evidence) or to no finite number
// writes nothing: the value stays not valid. Nodes made by the reduction have
// no value and are passed over.
int StoreMarginal(VYN_rNode* node, const double* sums, int n) {
  // Only a reduced node tied to a network node that has a value is written.
  if (node == nullptr || node->node == nullptr || node->node->Value() == nullptr) return VYN_NO_ERROR;
  double total = 0.0;
  for (int s = 0; s < n; ++s) total += sums[s];
  // No belief can be computed (impossible evidence, a network of weight 0):
  // a result of an earlier update must not pass for this one's.
  if (!(total > 0.0) || !std::isfinite(total)) {
    node->node->Value()->ClearValueFlag(VYN_VALUE_VALID);
    return VYN_NO_ERROR;
  }
  int res = node->Expand_Beliefs(n);
  if (res != VYN_NO_ERROR) return res;
  VYN_Dmatrix* beliefs = nullptr;
  res = node->node->Value()->GetValue(&beliefs);
  if (res != VYN_NO_ERROR) return res;
  if (beliefs == nullptr || beliefs->GetSize() < n) return VYN_OUT_OF_RANGE;
  // Example: sums {2, 6} are stored as beliefs {0.25, 0.75}.
  for (int s = 0; s < n; ++s) beliefs->Subscript(s) = sums[s] / total;
  node->node->Value()->SetValueFlag(VYN_VALUE_VALID);
  return VYN_NO_ERROR;
}

// StoreMarginal of the sum of a potential (sizes per dimension) onto
// dimension `slot`; the sums of up to 64 outcomes stay on the stack.
int StoreMarginalOfSlot(VYN_rNode* node, const double* data, const int* sizes, int dims, int slot) {
  constexpr int kStackOutcomes = 64;
  const int n = sizes[slot];
  double onStack[kStackOutcomes];
  std::unique_ptr<double[]> onHeap;
  double* sums = onStack;
  if (n > kStackOutcomes) {
    // A nothrow allocation, so a shortage is reported as a status rather than thrown.
    onHeap.reset(new (std::nothrow) double[static_cast<std::size_t>(n)]);
    if (!onHeap) return VYN_OUT_OF_MEMORY;
    sums = onHeap.get();
  }
  MarginalOfSlot(data, sizes, dims, slot, sums);
  return StoreMarginal(node, sums, n);
}

// The joint of the listed positions over a potential whose dimension d
// stands for position posOf(d), into out (one dimension per listed position
// with its outcome count); normalised when the sum is positive.
template <typename PosOf>
int FamilyJoint(const double* data, const int* sizes, int dims, PosOf posOf, const VYN_intArray& positions,
                VYN_Dmatrix& out) {
  const int m = positions.NumItems();
  // out must already have one dimension per listed position, with sizes equal to those of the
  // matching potential dimensions; otherwise the call is refused.
  if (m > kMaxDims || out.GetNumberOfDimensions() != m || data == nullptr) return VYN_OUT_OF_RANGE;
  int outSizes[kMaxDims];
  int outStrides[kMaxDims];
  for (int j = 0; j < m; ++j) outSizes[j] = out.GetSizeOfDimension(j);
  RowMajorStrides(outSizes, m, outStrides);
  int strides[kMaxDims] = {};
  for (int j = 0; j < m; ++j) {
    int d = 0;
    while (d < dims && posOf(d) != positions.Subscript(j)) ++d;
    if (d == dims || sizes[d] != outSizes[j]) return VYN_OUT_OF_RANGE;
    strides[d] += outStrides[j];
  }
  out.FillWith(0.0);
  double* to = &out.GetItems().Subscript(0);
  WalkStrided(sizes, strides, dims, [&](int e, int k) { to[k] += data[e]; });
  double total = 0.0;
  for (int k = 0; k < out.GetSize(); ++k) total += to[k];
  // An all-zero joint is left as zeros rather than divided.
  if (total > 0.0) {
    for (int k = 0; k < out.GetSize(); ++k) to[k] /= total;
  }
  return VYN_NO_ERROR;
}

// One of the two process-wide caches of released separator buffers: slots
// fill from 0 upwards, `first` is the lowest slot that may still hold a
// buffer. Lengths count elements. Off (no slots) unless started.
template <typename T>
class BufferCache {
 public:
  void Start(int n) {
    Stop();
    if (n < 1) return;
    // Value-initialised slots start null; if the slot array cannot be had, caching stays off.
    slots = new (std::nothrow) Slot[static_cast<std::size_t>(n)]();
    capacity = slots != nullptr ? n : 0;
  }
  void Stop() {
    if (slots == nullptr) return;
    // Only slots below count can hold buffers, and emptied ones are null, which delete[] ignores.
    for (int i = 0; i < count; ++i) delete[] slots[i].buffer;
    delete[] slots;
    slots = nullptr;
    capacity = count = first = 0;
  }
  // A buffer of at least n elements (length written back): a parked one of
  // exactly n, else the smallest longer one, else a new one; null when
  // memory runs out.
  T* Take(int& n) {
    if (slots != nullptr) {
      int best = -1;
      // Slots below first are known to be empty. An exact length ends the search; otherwise the
      // shortest longer buffer wins. Example: parked lengths 8, 12 and 10 with a request for 9
      // take the 10 and write 10 back into n.
      for (int i = first; i < count; ++i) {
        const Slot& s = slots[i];
        if (s.buffer == nullptr || s.length < n) continue;
        if (s.length == n) {
          best = i;
          break;
        }
        if (best < 0 || s.length < slots[best].length) best = i;
      }
      if (best >= 0) {
        T* buffer = slots[best].buffer;
        n = slots[best].length;
        slots[best].buffer = nullptr;
        while (first < count && slots[first].buffer == nullptr) ++first;
        return buffer;
      }
    }
    // Without a fitting parked buffer, a new one of exactly n elements is made; an n of 0 or less
    // gives null.
    return n > 0 ? new (std::nothrow) T[static_cast<std::size_t>(n)] : nullptr;
  }
  // Parks a released buffer, or frees it when caching is off or full.
  void Give(T* buffer, int length) {
    if (buffer == nullptr) return;
    // Buffers are appended at count, and slots emptied by Take are not refilled. After capacity
    // gives, every further buffer is freed until Stop or Start resets the cache.
    if (slots != nullptr && count < capacity) {
      slots[count].buffer = buffer;
      slots[count].length = length;
      ++count;
      return;
    }
    delete[] buffer;
  }

 private:
  struct Slot {
    T* buffer;
    int length;
  };
  Slot* slots = nullptr;
  int capacity = 0;
  int count = 0;
  int first = 0;
};

// Constant-initialised, so usable before dynamic initialisation runs.
BufferCache<int> sepsetMapCache;
BufferCache<int*> sepsetOdometerCache;

}  // namespace

// cluster

cluster::cluster(const int* members, int count, const VYN_rNetwork* net, int clusterId)
    : id(clusterId), nodeCount(count), tableSize(1) {
  // An allocation failure is recorded in status, and construction stops there.
  if (nodes.SetSize(count) != VYN_NO_ERROR || stateCounts.SetSize(count) != VYN_NO_ERROR) {
    status = VYN_OUT_OF_MEMORY;
    return;
  }
  for (int i = 0; i < count; ++i) nodes.Add(members[i]);
  // Members are sorted by position, so the caller's order does not matter. Example: members {5, 2}
  // with 2 and 3 states give nodes {2, 5}, stateCounts {3, 2} and tableSize 6.
  std::sort(&nodes.Subscript(0), &nodes.Subscript(0) + count);
  for (int i = 0; i < count; ++i) {
    const VYN_rNode* x = net->GetNode(nodes.Subscript(i));
    // A position with no reduced node counts as one state and leaves the table size unchanged.
    int s = x != nullptr ? x->Get_Num_of_States() : 1;
    stateCounts.Add(s);
    tableSize *= s;
  }
}

cluster::cluster(const cluster* source)
    : id(source->id), nodeCount(source->nodeCount), tableSize(source->tableSize) {
  int res = (nodes = source->nodes);
  if (res == VYN_NO_ERROR) res = (stateCounts = source->stateCounts);
  if (res == VYN_NO_ERROR) res = (coordinates = source->coordinates);
  if (res == VYN_NO_ERROR) res = (potential = source->potential);
  // A potential whose size differs from the source's after assignment is treated as a failed
  // allocation.
  if (res == VYN_NO_ERROR && potential.GetSize() != source->potential.GetSize()) res = VYN_OUT_OF_MEMORY;
  if (res == VYN_NO_ERROR) res = scale.CopyFrom(source->scale);
  if (res != VYN_NO_ERROR) status = VYN_OUT_OF_MEMORY;
}

bool cluster::SameShape(const cluster* source) const {
  // Checks whether every array and the scale match the source's sizes, which lets AssignFrom copy
  // the potential into its existing storage.
  return nodeCount == source->nodeCount && tableSize == source->tableSize &&
         nodes.GetSize() == source->nodes.GetSize() && stateCounts.GetSize() == source->stateCounts.GetSize() &&
         coordinates.GetSize() == source->coordinates.GetSize() && potential.CompatibleWith(source->potential) &&
         scale.SameShape(source->scale);
}

int cluster::AssignFrom(const cluster* source) {
  id = source->id;
  nodeCount = source->nodeCount;
  tableSize = source->tableSize;
  int res = (nodes = source->nodes);
  if (res == VYN_NO_ERROR) res = (stateCounts = source->stateCounts);
  if (res == VYN_NO_ERROR) res = (coordinates = source->coordinates);
  if (res == VYN_NO_ERROR) res = scale.CopyFrom(source->scale);
  if (res != VYN_NO_ERROR) return VYN_OUT_OF_MEMORY;
  // When the storage is compatible, only the entries are copied with memcpy; the exponents have
  // already come across with scale.CopyFrom.
  if (!potential.CompatibleWith(source->potential)) {
    return (potential = source->potential) == VYN_NO_ERROR ? VYN_NO_ERROR : VYN_OUT_OF_MEMORY;
  }
  if (potential.GetSize() > 0) {
    std::memcpy(Data(), source->Data(), static_cast<std::size_t>(potential.GetSize()) * sizeof(double));
  }
  return VYN_NO_ERROR;
}

int cluster::CheckSubset(int x, const int* neighbours, int count) const {
  // Returns 1 only when x and every listed neighbour are members; with count 0, only x is checked.
  if (FindrNode(x) < 0) return 0;
  for (int i = 0; i < count; ++i) {
    if (FindrNode(neighbours[i]) < 0) return 0;
  }
  return 1;
}

int cluster::FindrNode(int position) const {
  // Returns the dimension (slot) that holds a position, not the position itself; the search is
  // linear in the member count.
  for (int i = 0; i < nodeCount; ++i) {
    if (nodes.Subscript(i) == position) return i;
  }
  return -1;
}

int cluster::AreNodesInCluster(const VYN_intArray& positions) const {
  for (int i = 0; i < positions.NumItems(); ++i) {
    if (FindrNode(positions.Subscript(i)) < 0) return 0;
  }
  return 1;
}

bool cluster::CheckFamily(const VYN_rNetwork* net, int position) const {
  const VYN_rNode* x = net->GetNode(position);
  // A family larger than the cluster is rejected before any search. Each parent must also be the
  // node stored at its own position in this reduced network, so a parent from another network
  // never matches on position alone.
  if (x == nullptr || x->parents.Count() + 1 > nodeCount || FindrNode(position) < 0) return false;
  for (const VYN_rNode* p : x->parents) {
    int pos = p->GetPosition();
    if (p->network != net || net->GetNode(pos) != p || FindrNode(pos) < 0) return false;
  }
  return true;
}

void cluster::FillFamilyHost(const VYN_rNetwork* net, cluster** hosts) const {
  for (int i = 0; i < nodeCount; ++i) {
    int pos = nodes.Subscript(i);
    // Only empty entries are filled, so the first cluster asked that holds a family keeps it;
    // hosts is indexed by position.
    if (hosts[pos] == nullptr && CheckFamily(net, pos)) hosts[pos] = const_cast<cluster*>(this);
  }
}

bool cluster::AddSepset(sepset* s) {
  // sepsetCount follows the list here; SetUpset later narrows it to the separators other than the
  // upper one.
  if (!sepsetList.Add(s)) return false;
  sepsetCount = sepsetList.Count();
  return true;
}

void cluster::SetUpset(sepset* s) {
  for (int i = 0; i < sepsetCount; ++i) {
    // The upper separator moves to the end and drops out of the count, so entries 0 to
    // sepsetCount−1 are the other separators. A separator not in the list still becomes upset, but
    // the count is unchanged.
    if (sepsetList[i] != s) continue;
    sepsetList.RemoveAt(i);
    sepsetList.Add(s);  // cannot fail: the element just left
    --sepsetCount;
    break;
  }
  upset = s;
}

void cluster::ReOrderNodes() {
  if (upset == nullptr) return;
  const int m = upset->mass;
  // Moves the upper separator's nodes into the last dimensions, in separator order, by swapping
  // labels only; the potential is not permuted, so this must run before the potential is built.
  // Example: nodes {1, 4, 7} with upper separator {1, 4} become {7, 1, 4}.
  for (int k = 0; k < m; ++k) {
    int target = nodeCount - m + k;
    int slot = FindrNode(upset->nodes[k].position);
    if (slot < 0 || slot == target) continue;
    std::swap(nodes.Subscript(slot), nodes.Subscript(target));
    std::swap(stateCounts.Subscript(slot), stateCounts.Subscript(target));
  }
}

bool cluster::ConnectSepsets(const cluster* source, sepset** copies) {
  sepsetList.Clear();
  for (const sepset* s : source->sepsetList) {
    // copies is indexed by separator index, so the new cluster links to the copies that match the
    // source's separators, upper one included.
    if (!sepsetList.Add(copies[s->index])) return false;
  }
  sepsetCount = source->sepsetCount;
  upset = source->upset != nullptr ? copies[source->upset->index] : nullptr;
  return true;
}

int cluster::Initialize() {
  // At least one slot is reserved even for a cluster with no members.
  if (coordinates.SetSize(nodeCount > 0 ? nodeCount : 1) != VYN_NO_ERROR) return VYN_OUT_OF_MEMORY;
  for (int i = 0; i < nodeCount; ++i) coordinates.Add(0);
  // A plain scale and a potential of ones give InitPotential a neutral start to multiply tables
  // into.
  scale.SetOnes();
  return ShapeOnes(potential, nodeCount > 0 ? &stateCounts.Subscript(0) : nullptr, nodeCount);
}

void cluster::InitOdometer() {
  for (int i = 0; i < coordinates.NumItems(); ++i) coordinates.Subscript(i) = 0;
}

int cluster::InitPotential(const VYN_rNetwork* net, int position) {
  const VYN_rNode* x = net->GetNode(position);
  if (x == nullptr || x->table == nullptr || potential.GetSize() != tableSize) return VYN_OUT_OF_RANGE;
  const VYN_Dmatrix& table = *x->table;
  const int family = x->parents.Count() + 1;
  if (table.GetNumberOfDimensions() != family || family > kMaxDims) return VYN_OUT_OF_RANGE;
  int tableSizes[kMaxDims];
  int tableStrides[kMaxDims];
  for (int f = 0; f < family; ++f) tableSizes[f] = table.GetSizeOfDimension(f);
  RowMajorStrides(tableSizes, family, tableStrides);
  int strides[kMaxDims] = {};
  // Maps each table dimension (parents in order, then the node itself) to its cluster slot.
  // Cluster dimensions outside the family keep stride 0, so each table entry is repeated across
  // them. Example: a cluster {A, B, C} with sizes {2, 2, 3} and table P(C | A) of sizes {2, 3}
  // gets strides {3, 0, 1}; entry (a, b, c) is multiplied by table[3a + c].
  for (int f = 0; f < family; ++f) {
    const VYN_rNode* member = f + 1 < family ? x->parents[f] : x;
    int pos = member->GetPosition();
    // A member from another network, or one not stored at its position, is refused like a missing
    // one.
    int slot = (member->network == net && net->GetNode(pos) == member) ? FindrNode(pos) : -1;
    if (slot < 0 || stateCounts.Subscript(slot) != tableSizes[f]) return VYN_OUT_OF_RANGE;
    strides[slot] += tableStrides[f];
  }
  if (table.GetSize() <= 0) return VYN_OUT_OF_RANGE;
  const double* from = &table.GetItems().Subscript(0);
  double* to = Data();
  // Many tables of tiny entries in one cluster make it wide; no shift, so
  // that the potential keeps the absolute joint values.
  LsScale tableRange;
  tableRange.Rescan(from, table.GetSize());
  bool plain = false;
  std::int64_t divided = 0;
  // Prepare decides from the table's range whether plain products stay within the doubles. If not,
  // each table entry is split into mantissa and exponent and multiplied into the entry's own
  // exponent.
  int res = scale.Prepare(to, tableSize, tableRange.Low(), tableRange.High(), false, plain, divided);
  if (res != VYN_NO_ERROR) return res;
  if (plain) {
    WalkStrided(&stateCounts.Subscript(0), strides, nodeCount, [&](int e, int k) { to[e] *= from[k]; });
    return VYN_NO_ERROR;
  }
  std::int64_t* exponents = scale.Exponents();
  WalkStrided(&stateCounts.Subscript(0), strides, nodeCount, [&](int e, int k) {
    double m = 0.0;
    std::int64_t fx = 0;
    LsScale::Split(from[k], m, fx);
    LsScale::Times(to[e], exponents[e], m, fx);
  });
  return VYN_NO_ERROR;
}

int cluster::AddEvidence(const VYN_rNetwork* net) {
  int fixed[kMaxDims];
  bool any = false;
  for (int i = 0; i < nodeCount; ++i) {
    const VYN_rNode* x = net->GetNode(nodes.Subscript(i));
    int e = x != nullptr ? x->evidence : -1;
    // Evidence beyond the node's states is refused; a negative value means the node has no
    // evidence.
    if (e >= stateCounts.Subscript(i)) return VYN_OUT_OF_RANGE;
    fixed[i] = e;
    any = any || e >= 0;
  }
  // Without evidence the potential is left untouched.
  if (!any) return VYN_NO_ERROR;
  int res = SliceFixed(potential, scale, &stateCounts.Subscript(0), nodeCount, fixed);
  if (res != VYN_NO_ERROR) return res;
  // Deleting from the highest slot down keeps the slots still to be deleted at their indices.
  // Example: sizes {2, 3} with evidence 1 on the second node keep entries 1 and 4, and tableSize
  // drops from 6 to 2.
  for (int i = nodeCount - 1; i >= 0; --i) {
    if (fixed[i] < 0) continue;
    tableSize /= stateCounts.Subscript(i);
    nodes.Delete(i);
    stateCounts.Delete(i);
    coordinates.Delete(i);
    --nodeCount;
  }
  return VYN_NO_ERROR;
}

int cluster::ComputeBeliefs(VYN_rNode* node, int slot) {
  // slot is a dimension of this cluster, as FindrNode returns, not a network position.
  if (slot < 0 || slot >= nodeCount || Data() == nullptr) return VYN_OUT_OF_RANGE;
  return StoreMarginalOfSlot(node, Data(), &stateCounts.Subscript(0), nodeCount, slot);
}

void cluster::FillBeliefHost(VYN_intArray* sizes, VYN_intArray* hosts) const {
  for (int i = 0; i < nodeCount; ++i) {
    int pos = nodes.Subscript(i);
    // For each member, the smallest table holding it so far wins, and equal sizes keep the earlier
    // entry. Clusters are recorded as ~id (id 0 gives −1) and separators as index + 1, so the sign
    // tells the two kinds apart.
    if (tableSize < sizes->Subscript(pos)) {
      sizes->Subscript(pos) = tableSize;
      hosts->Subscript(pos) = ~id;
    }
  }
}

double cluster::PickMax(VYN_intArray& states) {
  const double* data = Data();
  if (data == nullptr) return 0.0;
  // Entries agreeing with the states chosen for the upper separator's nodes
  // (this cluster's last dimensions) are start, start + step, ...
  int start = 0;
  int step = 1;
  // Example: upper separator nodes with 2 and 3 states, chosen at 1 and 2, give start 1·3 + 2 = 5
  // and step 6. The row-major order over the separator's nodes matches the cluster's last
  // dimensions only because ReOrderNodes placed them there.
  if (upset != nullptr && upset->mass > 0) {
    step = upset->tableSize;
    int stride = 1;
    for (int k = upset->mass - 1; k >= 0; --k) {
      start += states.Subscript(upset->nodes[k].position) * stride;
      stride *= upset->nodes[k].states;
    }
  }
  int best = start;
  if (const std::int64_t* x = scale.Exponents()) {
    for (int e = start; e < tableSize; e += step) {
      // Strict comparisons keep the first of equal maxima; wide entries compare mantissa and
      // exponent together.
      if (LsScale::Greater(data[e], x[e], data[best], x[best])) best = e;
    }
  } else {
    for (int e = start; e < tableSize; e += step) {
      if (data[e] > data[best]) best = e;
    }
  }
  // Returns the stored double at the best entry, never negative; for a wide potential that is the
  // mantissa.
  double value = data[best] > 0.0 ? data[best] : 0.0;
  int rest = best;
  // Decodes the row-major index into a state for every member, written into states by position.
  // Example: sizes {2, 3} and best 5 give states 1 and 2.
  for (int d = nodeCount - 1; d >= 0; --d) {
    int s = stateCounts.Subscript(d);
    states.Subscript(nodes.Subscript(d)) = rest % s;
    rest /= s;
  }
  return value;
}

int cluster::CalculateFamilyBeliefs(const VYN_intArray& positions, VYN_Dmatrix& out) const {
  // A cluster left with no dimensions by evidence is refused.
  if (nodeCount == 0) return VYN_OUT_OF_RANGE;
  return FamilyJoint(Data(), &stateCounts.Subscript(0), nodeCount, [this](int d) { return nodes.Subscript(d); },
                     positions, out);
}

// sepset

sepset::sepset(cluster* a, cluster* b) : upper(a), lower(b) {
  // cost, the sum of the two table sizes, is held in 64 bits so the sum of two int sizes cannot
  // overflow.
  cost = static_cast<std::int64_t>(a->tableSize) + b->tableSize;
  for (int i = 0; i < a->nodeCount; ++i) {
    int pos = a->nodes.Subscript(i);
    if (b->FindrNode(pos) < 0) continue;
    // The separator's nodes are the members of a that are also in b, with a's state counts.
    if (!nodes.Add(SepsetNode{pos, a->stateCounts.Subscript(i)})) {
      status = VYN_OUT_OF_MEMORY;
      return;
    }
  }
  // Sorted by position, which is the order ReOrderNodes gives them as the last dimensions of the
  // cluster whose upper separator this is.
  std::sort(nodes.begin(), nodes.end(),
            [](const SepsetNode& x, const SepsetNode& y) { return x.position < y.position; });
  mass = nodes.Count();
  for (const SepsetNode& n : nodes) tableSize *= n.states;
}

sepset::sepset(const sepset* source, cluster* newUpper, cluster* newLower)
    : mass(source->mass),
      index(source->index),
      tableSize(source->tableSize),
      cost(source->cost),
      upper(newUpper),
      lower(newLower) {
  if (!nodes.CopyFrom(source->nodes)) {
    status = VYN_OUT_OF_MEMORY;
    return;
  }
  if ((potential = source->potential) != VYN_NO_ERROR || potential.GetSize() != source->potential.GetSize() ||
      scale.CopyFrom(source->scale) != VYN_NO_ERROR) {
    status = VYN_OUT_OF_MEMORY;
    return;
  }
  // The map holds indices into this separator's table and is copied as is. The odometer holds
  // pointers into the upper cluster's coordinates, so PointOdometer aims it at newUpper instead of
  // copying it.
  if (source->mapSize > 0) {
    int length = source->mapSize;
    // Take may return a longer parked buffer; mapSize records the length actually received.
    map = sepsetMapCache.Take(length);
    if (map == nullptr) {
      status = VYN_OUT_OF_MEMORY;
      return;
    }
    mapSize = length;
    std::memcpy(map, source->map, static_cast<std::size_t>(source->mapSize) * sizeof(int));
  }
  if (source->odometerSize > 0) {
    int length = source->odometerSize;
    odometer = sepsetOdometerCache.Take(length);
    if (odometer == nullptr) {
      status = VYN_OUT_OF_MEMORY;
      return;
    }
    odometerSize = length;
    status = PointOdometer();
  }
}

bool sepset::SameShape(const sepset* source) const {
  // Buffers at least as long as the source's are enough, since AssignFrom copies only the source's
  // lengths.
  return mass == source->mass && tableSize == source->tableSize && mapSize >= source->mapSize &&
         odometerSize >= source->odometerSize && potential.CompatibleWith(source->potential) &&
         scale.SameShape(source->scale);
}

int sepset::AssignFrom(const sepset* source, cluster* newUpper, cluster* newLower) {
  if (!SameShape(source) || !nodes.CopyFrom(source->nodes) || scale.CopyFrom(source->scale) != VYN_NO_ERROR) {
    return VYN_OUT_OF_MEMORY;
  }
  mass = source->mass;
  index = source->index;
  tableSize = source->tableSize;
  cost = source->cost;
  upper = newUpper;
  lower = newLower;
  if (potential.GetSize() > 0) {
    std::memcpy(Data(), source->Data(), static_cast<std::size_t>(potential.GetSize()) * sizeof(double));
  }
  // Only the source's map length is copied, into a map that SameShape has found long enough; the
  // odometer is re-aimed rather than copied.
  if (source->mapSize > 0) std::memcpy(map, source->map, static_cast<std::size_t>(source->mapSize) * sizeof(int));
  return PointOdometer();
}

sepset::~sepset() { ReleaseBuffers(); }

void sepset::ReleaseBuffers() {
  sepsetMapCache.Give(map, mapSize);
  sepsetOdometerCache.Give(odometer, odometerSize);
  // Pointers and sizes are zeroed, so a later call, such as the destructor's, gives nothing twice.
  map = nullptr;
  odometer = nullptr;
  mapSize = odometerSize = 0;
}

int sepset::FindNode(int position) const {
  for (int k = 0; k < mass; ++k) {
    if (nodes[k].position == position) return k;
  }
  return -1;
}

int sepset::AreNodesInCluster(const VYN_intArray& positions) const {
  for (int i = 0; i < positions.NumItems(); ++i) {
    if (FindNode(positions.Subscript(i)) < 0) return 0;
  }
  return 1;
}

int sepset::PointOdometer() {
  // Fails when the odometer is shorter than the separator or a node is missing from the upper
  // cluster.
  if (odometerSize < mass) return VYN_OUT_OF_RANGE;
  for (int k = 0; k < mass; ++k) {
    int slot = upper->FindrNode(nodes[k].position);
    if (slot < 0) return VYN_OUT_OF_RANGE;
    // MultiplyIntoUpper reads only where this pointer lies within the coordinates, to learn the
    // node's slot in the upper cluster.
    odometer[k] = &upper->coordinates.Subscript(slot);
  }
  return VYN_NO_ERROR;
}

int sepset::Initialize() {
  tableSize = 1;
  int sizes[kMaxDims];
  for (int k = 0; k < mass; ++k) {
    sizes[k] = nodes[k].states;
    tableSize *= nodes[k].states;
  }
  // Old buffers go back to the caches first, so a separator being set up again can get its own
  // buffers back.
  ReleaseBuffers();
  int length = mass;
  // With no nodes the odometer stays null with size 0, and the potential becomes one entry of 1.
  odometer = length > 0 ? sepsetOdometerCache.Take(length) : nullptr;
  if (mass > 0 && odometer == nullptr) return VYN_OUT_OF_MEMORY;
  odometerSize = mass > 0 ? length : 0;
  // The map has one entry per upper cluster entry; MultiplyIntoUpper sets each to its matching
  // separator entry.
  length = upper->tableSize;
  map = sepsetMapCache.Take(length);
  if (map == nullptr) return VYN_OUT_OF_MEMORY;
  mapSize = length;
  scale.SetOnes();
  int res = ShapeOnes(potential, sizes, mass);
  if (res != VYN_NO_ERROR) return res;
  return PointOdometer();
}

int sepset::AddEvidence(const VYN_rNetwork* net) {
  int fixed[kMaxDims];
  int sizes[kMaxDims];
  bool any = false;
  for (int k = 0; k < mass; ++k) {
    const VYN_rNode* x = net->GetNode(nodes[k].position);
    fixed[k] = x != nullptr ? x->evidence : -1;
    sizes[k] = nodes[k].states;
    if (fixed[k] >= sizes[k]) return VYN_OUT_OF_RANGE;
    any = any || fixed[k] >= 0;
  }
  if (any) {
    int res = SliceFixed(potential, scale, sizes, mass, fixed);
    if (res != VYN_NO_ERROR) return res;
    // Fixed nodes are removed from the last index down, keeping the indices of those still to go.
    for (int k = mass - 1; k >= 0; --k) {
      if (fixed[k] < 0) continue;
      tableSize /= nodes[k].states;
      nodes.RemoveAt(k);
    }
    mass = nodes.Count();
  }
  // Re-aimed after slicing, because the remaining nodes' slots in the upper cluster move when that
  // cluster drops its own evidence dimensions.
  int res = PointOdometer();
  if (res != VYN_NO_ERROR) return res;
  // The map only grows here; a map longer than needed is kept. If the new buffer cannot be had,
  // map is null and mapSize 0.
  if (mapSize < upper->tableSize) {
    sepsetMapCache.Give(map, mapSize);
    int length = upper->tableSize;
    map = sepsetMapCache.Take(length);
    mapSize = map != nullptr ? length : 0;
    if (map == nullptr) return VYN_OUT_OF_MEMORY;
  }
  return VYN_NO_ERROR;
}

int sepset::MarginalizeLower(bool maximum) {
  double* sep = Data();
  const double* low = lower->Data();
  // The separator's nodes are the lower cluster's last dimensions, so entry k of every run of n
  // lower entries belongs to separator entry k. Example: lower sizes {2, 3} with a separator on
  // the second node give sep[k] = low[k] + low[3 + k] when summing, and their larger value when
  // maximising.
  const int n = tableSize;
  const int size = lower->tableSize;
  const std::int64_t* lx = lower->scale.Exponents();
  if (lx == nullptr) {
    // A plain lower cluster gives a plain message.
    scale.SetOnes();
    for (int k = 0; k < n; ++k) sep[k] = low[k];
    for (int b = n; b < size; b += n) {
      const double* run = low + b;
      if (maximum) {
        for (int k = 0; k < n; ++k) sep[k] = run[k] > sep[k] ? run[k] : sep[k];
      } else {
        for (int k = 0; k < n; ++k) sep[k] += run[k];
      }
    }
    return VYN_NO_ERROR;
  }
  int res = scale.MakeExponents(n);
  if (res != VYN_NO_ERROR) return res;
  std::int64_t* sx = scale.Exponents();
  if (maximum) {
    for (int k = 0; k < n; ++k) {
      sep[k] = low[k];
      sx[k] = lx[k];
    }
    for (int b = n; b < size; b += n) {
      for (int k = 0; k < n; ++k) {
        if (!LsScale::Greater(low[b + k], lx[b + k], sep[k], sx[k])) continue;
        sep[k] = low[b + k];
        sx[k] = lx[b + k];
      }
    }
    return VYN_NO_ERROR;
  }
  // Each sum in units of its largest term: terms far below it vanish as
  // they would in any sum of doubles.
  constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
  for (int k = 0; k < n; ++k) {
    sep[k] = 0.0;
    sx[k] = kNone;
  }
  for (int b = 0; b < size; b += n) {
    for (int k = 0; k < n; ++k) {
      // The first pass finds each entry's largest exponent among its nonzero terms, and the second
      // adds every term scaled to that exponent. Where all terms are 0, kNone remains and becomes
      // exponent 0 for a value of 0.
      if (low[b + k] != 0.0 && lx[b + k] > sx[k]) sx[k] = lx[b + k];
    }
  }
  for (int b = 0; b < size; b += n) {
    for (int k = 0; k < n; ++k) {
      if (low[b + k] != 0.0) sep[k] += LsScale::Scaled(low[b + k], lx[b + k] - sx[k]);
    }
  }
  for (int k = 0; k < n; ++k) {
    if (sx[k] == kNone) sx[k] = 0;
    LsScale::Normalize(sep[k], sx[k]);
  }
  return VYN_NO_ERROR;
}

int sepset::ScaleMessage(double* logScale) {
  double* sep = Data();
  const int n = tableSize;
  std::int64_t divided = 0;
  if (!scale.IsWide()) {
    double largest = 0.0;
    double smallest = DBL_MAX;
    for (int k = 0; k < n; ++k) {
      const double v = sep[k];
      largest = v > largest ? v : largest;
      if (v > 0.0 && v < smallest) smallest = v;
    }
    // An all-zero, infinite or NaN message is left as it is.
    if (!(largest > 0.0) || !std::isfinite(largest)) return VYN_NO_ERROR;
    const int top = LsScale::ExponentOf(largest);
    const int bottom = LsScale::ExponentOf(smallest);
    // Example: a largest entry of 2^-3 and a smallest of 2^-100 span 97 orders, so every entry is
    // divided by 2^-3 and logScale gains ln 2^-3.
    if (top - bottom <= kMessageSpan) {
      // Messages are relative: scaling keeps long trees from underflowing,
      // and the distribute pass divides by the same stored message.
      if (largest != 1.0) {
        for (int k = 0; k < n; ++k) sep[k] /= largest;
      }
      if (logScale != nullptr) *logScale += std::log(largest);
      scale.SetPlain(bottom - top, 1);
      return VYN_NO_ERROR;
    }
    // Quotients this far apart would leave the doubles: powers of two.
    int res = scale.Widen(sep, n);
    if (res != VYN_NO_ERROR) return res;
  }
  // For a wide message, Settle renormalises the entries and reports a count of powers of two in
  // divided, which logScale records as divided × ln 2.
  scale.Settle(sep, n, divided);
  if (logScale != nullptr) *logScale += static_cast<double>(divided) * kLn2;
  return VYN_NO_ERROR;
}

int sepset::MultiplyIntoUpper(std::int64_t& divided) {
  int sepStrides[kMaxDims];
  int sizes[kMaxDims];
  for (int k = 0; k < mass; ++k) sizes[k] = nodes[k].states;
  RowMajorStrides(sizes, mass, sepStrides);
  int strides[kMaxDims] = {};
  const int* base = &upper->coordinates.Subscript(0);
  // The pointer's offset within the upper coordinates is node k's slot there. Upper dimensions
  // outside the separator keep stride 0, so one separator entry multiplies every upper entry that
  // agrees with it. Example: upper {A, B} with sizes {2, 3} and separator {A} give strides {1, 0}
  // and map {0, 0, 0, 1, 1, 1}.
  for (int k = 0; k < mass; ++k) strides[odometer[k] - base] = sepStrides[k];
  const double* sep = Data();
  double* up = upper->Data();
  const int size = upper->tableSize;
  int* m = map;
  bool plain = false;
  // A wide message forces the upper cluster wide; otherwise Prepare picks plain products from the
  // message's range.
  int res = scale.IsWide() ? upper->scale.Widen(up, size)
                           : upper->scale.Prepare(up, size, scale.Low(), scale.High(), true, plain, divided);
  if (res != VYN_NO_ERROR) return res;
  if (plain) {
    double largest = 0.0;
    WalkStrided(&upper->stateCounts.Subscript(0), strides, upper->nodeCount, [&](int e, int k) {
      // Each upper entry's separator entry is recorded here; PassMessageDown reads the map, so it
      // needs this pass to have run first.
      m[e] = k;
      const double v = (up[e] *= sep[k]);
      largest = v > largest ? v : largest;
    });
    // A cluster that takes many messages (a node with thousands of children)
    // multiplies factors below 1 that would underflow together.
    upper->scale.Recenter(up, size, largest, divided);
    return VYN_NO_ERROR;
  }
  std::int64_t* ux = upper->scale.Exponents();
  const std::int64_t* sx = scale.Exponents();
  WalkStrided(&upper->stateCounts.Subscript(0), strides, upper->nodeCount, [&](int e, int k) {
    m[e] = k;
    double fm = sep[k];
    std::int64_t fx = 0;
    if (sx != nullptr) {
      fx = sx[k];
    } else {
      LsScale::Split(sep[k], fm, fx);
    }
    LsScale::Times(up[e], ux[e], fm, fx);
  });
  upper->scale.Settle(up, size, divided);
  return VYN_NO_ERROR;
}

int sepset::PassMessageUp() {
  // A separator of one entry would only multiply the upper cluster by one number, which normalised
  // beliefs do not show, so nothing is passed.
  if (tableSize <= 1) return VYN_NO_ERROR;
  int res = MarginalizeLower(false);
  // Each step runs only if the one before succeeded, and the first failure is returned. Unlike
  // MaxFlow, the scale taken out is not recorded.
  if (res == VYN_NO_ERROR) res = ScaleMessage(nullptr);
  std::int64_t divided = 0;
  if (res == VYN_NO_ERROR) res = MultiplyIntoUpper(divided);
  return res;
}

int sepset::PassMessageDown() {
  if (tableSize <= 1) return VYN_NO_ERROR;
  const int n = tableSize;
  // The upper marginal t and the quotient q, on the stack up to 512 entries.
  constexpr int kStackEntries = 512;
  double onStack[2 * kStackEntries];
  std::unique_ptr<double[]> onHeap;
  double* t = onStack;
  if (n > kStackEntries) {
    onHeap.reset(new (std::nothrow) double[2 * static_cast<std::size_t>(n)]);
    if (!onHeap) return VYN_OUT_OF_MEMORY;
    t = onHeap.get();
  }
  double* q = t + n;
  const double* up = upper->Data();
  const int upSize = upper->tableSize;
  const std::int64_t* upX = upper->scale.Exponents();
  // Exponents of t (wide upper cluster) and of q (quotients beyond doubles).
  std::unique_ptr<std::int64_t[]> tExponents;
  std::int64_t* tx = nullptr;
  if (upX == nullptr) {
    for (int k = 0; k < n; ++k) t[k] = 0.0;
    // t[k] sums every upper entry the map assigns to separator entry k, so PassMessageUp must have
    // filled the map for this separator beforehand.
    for (int e = 0; e < upSize; ++e) t[map[e]] += up[e];
  } else {
    tExponents.reset(new (std::nothrow) std::int64_t[static_cast<std::size_t>(n)]);
    if (!tExponents) return VYN_OUT_OF_MEMORY;
    tx = tExponents.get();
    constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();
    for (int k = 0; k < n; ++k) {
      t[k] = 0.0;
      tx[k] = kNone;
    }
    for (int e = 0; e < upSize; ++e) {
      if (up[e] != 0.0 && upX[e] > tx[map[e]]) tx[map[e]] = upX[e];
    }
    for (int e = 0; e < upSize; ++e) {
      if (up[e] != 0.0) t[map[e]] += LsScale::Scaled(up[e], upX[e] - tx[map[e]]);
    }
    for (int k = 0; k < n; ++k) {
      if (tx[k] == kNone) tx[k] = 0;
      LsScale::Normalize(t[k], tx[k]);
    }
  }
  double* sep = Data();
  double* low = lower->Data();
  const int size = lower->tableSize;
  std::int64_t divided = 0;
  if (upX == nullptr && !scale.IsWide()) {
    double largest = 0.0;
    double smallest = DBL_MAX;
    for (int k = 0; k < n; ++k) {
      // The quotient is 0 where the old message was 0, so entries already ruled out stay ruled
      // out. Example: t {0.3, 0.7} over an old message of {0.5, 0.5} gives q {0.6, 1.4}.
      const double v = sep[k] > 0.0 ? t[k] / sep[k] : 0.0;
      q[k] = v;
      largest = v > largest ? v : largest;
      if (v > 0.0 && v < smallest) smallest = v;
    }
    // Quotients that are normal doubles keep every digit.
    if (largest == 0.0 || (smallest >= DBL_MIN && largest <= DBL_MAX)) {
      const int qLow = largest > 0.0 ? LsScale::ExponentOf(smallest) : 1;
      const int qHigh = largest > 0.0 ? LsScale::ExponentOf(largest) : 1;
      bool plain = false;
      int res = lower->scale.Prepare(low, size, qLow, qHigh, true, plain, divided);
      if (res != VYN_NO_ERROR) return res;
      if (plain) {
        double lowLargest = 0.0;
        // Each run of n lower entries is multiplied entry by entry by q, in the same layout
        // MarginalizeLower relies on.
        for (int b = 0; b < size; b += n) {
          double* run = low + b;
          for (int k = 0; k < n; ++k) {
            const double v = (run[k] *= q[k]);
            lowLargest = v > lowLargest ? v : lowLargest;
          }
        }
        // Each level down carries the scale of the message that came up, so
        // a deep tree drifts away from 1 here as it would while collecting.
        lower->scale.Recenter(low, size, lowLargest, divided);
      } else {
        std::int64_t* lx = lower->scale.Exponents();
        for (int b = 0; b < size; b += n) {
          for (int k = 0; k < n; ++k) {
            double fm = 0.0;
            std::int64_t fx = 0;
            LsScale::Split(q[k], fm, fx);
            LsScale::Times(low[b + k], lx[b + k], fm, fx);
          }
        }
        lower->scale.Settle(low, size, divided);
      }
      for (int k = 0; k < n; ++k) sep[k] = sep[k] > 0.0 ? t[k] : 0.0;
      return VYN_NO_ERROR;
    }
  }
  // Quotients beyond the doubles: mantissas and exponents throughout.
  std::unique_ptr<std::int64_t[]> qExponents(new (std::nothrow) std::int64_t[static_cast<std::size_t>(n)]);
  if (!qExponents) return VYN_OUT_OF_MEMORY;
  std::int64_t* qx = qExponents.get();
  const std::int64_t* sx = scale.Exponents();
  for (int k = 0; k < n; ++k) {
    double sm = sep[k];
    std::int64_t se = 0;
    if (sx != nullptr) {
      se = sx[k];
    } else {
      LsScale::Split(sep[k], sm, se);
    }
    q[k] = 0.0;
    qx[k] = 0;
    // A zero old message leaves a quotient of 0 with exponent 0.
    if (!(sm > 0.0)) continue;
    double tm = t[k];
    std::int64_t te = 0;
    if (tx != nullptr) {
      te = tx[k];
    } else {
      LsScale::Split(t[k], tm, te);
    }
    // Mantissas divide and exponents subtract; Normalize then returns the pair to its standard
    // form.
    q[k] = tm / sm;
    qx[k] = te - se;
    LsScale::Normalize(q[k], qx[k]);
  }
  // The lower cluster is widened before any product, since these quotients may lie outside the
  // doubles.
  int res = lower->scale.Widen(low, size);
  if (res != VYN_NO_ERROR) return res;
  std::int64_t* lx = lower->scale.Exponents();
  for (int b = 0; b < size; b += n) {
    for (int k = 0; k < n; ++k) LsScale::Times(low[b + k], lx[b + k], q[k], qx[k]);
  }
  lower->scale.Settle(low, size, divided);
  // The separator keeps the marginal, 0 where its message was 0.
  if (tx != nullptr) {
    res = scale.MakeExponents(n);
    if (res != VYN_NO_ERROR) return res;
    std::int64_t* newX = scale.Exponents();
    for (int k = 0; k < n; ++k) {
      const bool kept = sep[k] > 0.0;
      sep[k] = kept ? t[k] : 0.0;
      newX[k] = kept ? tx[k] : 0;
    }
    scale.Settle(sep, n, divided);
  } else {
    for (int k = 0; k < n; ++k) sep[k] = sep[k] > 0.0 ? t[k] : 0.0;
    scale.Rescan(sep, n);
  }
  return VYN_NO_ERROR;
}

int sepset::MaxFlow(double& logScale) {
  // The max counterpart of PassMessageUp; logScale collects the natural logs of the factors that
  // scaling takes out along the way.
  if (tableSize <= 1) {
    // A separator of one entry still carries the lower side's largest value.
    const double* low = lower->Data();
    const std::int64_t* lx = lower->scale.Exponents();
    double largest = 0.0;
    std::int64_t largestX = 0;
    if (lx != nullptr) {
      for (int e = 0; e < lower->tableSize; ++e) {
        if (!LsScale::Greater(low[e], lx[e], largest, largestX)) continue;
        largest = low[e];
        largestX = lx[e];
      }
    } else {
      for (int e = 0; e < lower->tableSize; ++e) largest = low[e] > largest ? low[e] : largest;
    }
    if (largest > 0.0 && std::isfinite(largest)) {
      // A positive, finite maximum goes into logScale instead of multiplying the upper cluster.
      // Example: mantissa 0.5 with exponent 3 adds ln 0.5 + 3 ln 2 = ln 4.
      logScale += std::log(largest) + static_cast<double>(largestX) * kLn2;
    } else {
      double* up = upper->Data();
      // A maximum of 0 zeroes the upper cluster, so a lower side with no possible entry stays
      // impossible above.
      for (int e = 0; e < upper->tableSize; ++e) up[e] *= largest;
    }
    if (tableSize == 1 && Data() != nullptr) Data()[0] = LsScale::Scaled(largest, largestX);
    return VYN_NO_ERROR;
  }
  int res = MarginalizeLower(true);
  if (res == VYN_NO_ERROR) res = ScaleMessage(&logScale);
  std::int64_t divided = 0;
  if (res == VYN_NO_ERROR) res = MultiplyIntoUpper(divided);
  // divided stays 0 unless MultiplyIntoUpper ran, so adding it after an earlier failure changes
  // nothing.
  logScale += static_cast<double>(divided) * kLn2;
  return res;
}

int sepset::ComputeBeliefs(VYN_rNode* node, int slot) {
  // slot indexes the separator's nodes, as FindNode returns, not network positions.
  if (slot < 0 || slot >= mass || Data() == nullptr) return VYN_OUT_OF_RANGE;
  int sizes[kMaxDims];
  for (int k = 0; k < mass; ++k) sizes[k] = nodes[k].states;
  return StoreMarginalOfSlot(node, Data(), sizes, mass, slot);
}

void sepset::FillBeliefHost(VYN_intArray* sizes, VYN_intArray* hosts) const {
  for (int k = 0; k < mass; ++k) {
    int pos = nodes[k].position;
    // Uses the same smallest-table rule as clusters, with index + 1 marking a separator.
    if (tableSize < sizes->Subscript(pos)) {
      sizes->Subscript(pos) = tableSize;
      hosts->Subscript(pos) = index + 1;
    }
  }
}

int sepset::CalculateFamilyBeliefs(const VYN_intArray& positions, VYN_Dmatrix& out) const {
  // A separator left with no nodes is refused.
  if (mass == 0) return VYN_OUT_OF_RANGE;
  int sizes[kMaxDims];
  for (int k = 0; k < mass; ++k) sizes[k] = nodes[k].states;
  return FamilyJoint(Data(), sizes, mass, [this](int d) { return nodes[d].position; }, positions, out);
}

void sepset::StartBlockCaching(int n) {
  // A non-positive n leaves the caches as they are. Otherwise each cache restarts with n slots,
  // freeing whatever was parked before.
  if (n <= 0) return;
  sepsetMapCache.Start(n);
  sepsetOdometerCache.Start(n);
}

void sepset::StopBlockCaching() {
  // Parked buffers are freed. Buffers still held by separators are freed directly when released,
  // since caching is then off.
  sepsetMapCache.Stop();
  sepsetOdometerCache.Stop();
}
