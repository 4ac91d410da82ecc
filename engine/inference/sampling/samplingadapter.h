#ifndef VYN_INFERENCE_SAMPLING_SAMPLINGADAPTER_H
#define VYN_INFERENCE_SAMPLING_SAMPLINGADAPTER_H

#include <cstddef>
#include <new>

class VYN_Dmatrix;
class VYN_network;
class VYN_node;
class VYN_rNetwork;
class VYN_rNode;
struct VYN_EPISParams;

// Growable array of a trivially copyable type: N elements inside the object,
// then a heap block of exactly the size asked for. Growing copies the items
// and frees an older heap block; the block is freed with the array. Sizes
// are of type S.
template <typename T, int N, typename S>
class fastarray {
 public:
  fastarray() = default;
  fastarray(const fastarray&) = delete;
  fastarray& operator=(const fastarray&) = delete;
  ~fastarray() {
    if (items != inlineItems) delete[] items;
  }

  S GetCount() const { return count; }
  S GetCapacity() const { return capacity; }
  // Item i of [0, GetCount()); the caller guarantees the index.
  T& operator[](S i) { return items[i]; }
  const T& operator[](S i) const { return items[i]; }
  T* begin() { return items; }
  T* end() { return items + count; }

  // Room for n items, the present ones kept. False when memory runs out
  // (nothing changed) or n is negative.
  bool Reserve(S n) {
    if (n < 0) return false;
    if (n <= capacity) return true;
    T* grown = new (std::nothrow) T[static_cast<std::size_t>(n)];
    if (grown == nullptr) return false;
    for (S i = 0; i < count; ++i) grown[i] = items[i];
    if (items != inlineItems) delete[] items;
    items = grown;
    capacity = n;
    return true;
  }
  // n items; those beyond the old count are not initialised. False as for
  // Reserve.
  bool SetCount(S n) {
    if (!Reserve(n)) return false;
    count = n;
    return true;
  }
  bool Add(const T& item) {
    if (count == capacity && !Reserve(count < 1 ? 1 : count * 2)) return false;
    items[count++] = item;
    return true;
  }
  void Clear() { count = 0; }

 private:
  T inlineItems[N];
  T* items = inlineItems;
  S capacity = N;
  S count = 0;
};

// A thin view of one reduced network for the importance samplers and loopy
// propagation: counts, tables, structure and evidence by node position (the
// position in the reduced network's node list), and the settings and node
// values of the network behind it. Holds the reduced network by reference
// and owns nothing. A reduced node without a network node (an evidence node
// of the noisy-MAX decomposition) has evidence and a table but no value:
// nothing is written for it.
class SamplingAdapter {
 public:
  explicit SamplingAdapter(VYN_rNetwork& net);
  // The same, sharing `keptDepth` with the adapters of the other reduced
  // networks of one update: the depth of the whole network is found once
  // and kept there (a negative value: not found yet).
  SamplingAdapter(VYN_rNetwork& net, int* keptDepth);

  int GetNodeCount() const;
  // Reorders the reduced network's nodes so that parents come first.
  void PartialOrdering();
  // Outcome count of the node at i (0 for a bad position).
  int GetStateCount(int i) const;
  int GetNumParents(int i) const;
  int GetNumChildren(int i) const;
  // The count of out becomes the number of parents (children) and the items
  // their positions, in the node's own order; -3 for one outside the node
  // list. 0, VYN_OUT_OF_RANGE for a bad position or VYN_OUT_OF_MEMORY.
  int GetParents(int i, fastarray<int, 24, int>& out) const;
  int GetChildren(int i, fastarray<int, 24, int>& out) const;
  // The node's conditional table (parents in order, own outcomes last), or
  // null.
  VYN_Dmatrix* GetMatrix(int i) const;
  // The clamped evidence outcome, negative when there is none.
  int GetEvidence(int i) const;
  // Makes the network node's value one dimension of GetStateCount(i)
  // entries and answers its first element; null for a node without a
  // network node or a value that cannot take the beliefs.
  double* GetBeliefs(int i) const;
  // Sets VYN_VALUE_VALID on the network node's value (nothing without one).
  void SetValueValid(int i) const;
  // The settings of the network behind the reduced network (the network of
  // its first node that stands for one): the number of samples, the EPIS
  // parameters and the depth of the whole network. A reduced network
  // without any network node answers 0, the default parameters and 0 (and
  // keeps no depth).
  int GetNumberOfSamples() const;
  const VYN_EPISParams* GetEPISParams() const;
  int GetDepthOfNet() const;

  // 0 when every node can be sampled: at least one outcome, evidence (if
  // any) among them, a table with one
  // dimension per parent of that parent's outcome count followed by the
  // node's own outcomes, and every parent and child in the node list.
  // Otherwise VYN_OUT_OF_RANGE, logged with the node's identifier.
  int CheckTables() const;
  // The identifier of the network node behind position i ("" for none).
  const char* GetId(int i) const;
  // The network node behind position i, or null (a decomposition node).
  VYN_node* GetNetworkNode(int i) const;

 private:
  VYN_rNode* Node(int i) const;
  VYN_network* Network() const;

  VYN_rNetwork& net;
  int* keptDepth = nullptr;
};

#endif
