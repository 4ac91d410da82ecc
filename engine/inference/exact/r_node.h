#ifndef VYN_INFERENCE_EXACT_R_NODE_H
#define VYN_INFERENCE_EXACT_R_NODE_H

#include <cstddef>
#include <vector>

class VYN_Dmatrix;
class VYN_intArray;
class VYN_network;
class VYN_node;
class VYN_rNetwork;
class VYN_rNode;

// Who owns a reduced node's table.
constexpr int VYN_RNODE_NO_TABLE = 0;          // no table yet
constexpr int VYN_RNODE_OWN_TABLE = 1;         // made by the rNode, deleted with it
constexpr int VYN_RNODE_DEFINITION_TABLE = 2;  // the definition's CPT (or another network's table), borrowed, never written
constexpr int VYN_RNODE_NOISYMAX_WEIGHTS = 4;  // noisy-MAX weights, borrowed, only while building

// Values of VYN_rNode::mark used by the graph algorithms. The relevance
// reduction also numbers connected components 1 to n in the mark.
constexpr int VYN_RMARK_CLEAR = 0;
constexpr int VYN_RMARK_VISITED = 2;
constexpr int VYN_RMARK_NUISANCE = 10;
constexpr int VYN_RMARK_ORDERED = 16;
constexpr int VYN_RMARK_BARREN = 20;

// The engine's small array record: `size` used elements of `array`, which
// has room for `capacity`. It owns nothing by itself: whoever receives one
// made with new deletes the elements it owns, then `array` (delete[]), then
// the record.
template <typename T>
struct Vector {
  int size = 0;
  int capacity = 0;
  T* array = nullptr;
};

// What the relevance reduction returns: its disjoint reduced networks.
using VYN_rNetworkList = Vector<VYN_rNetwork*>;

// Whether every product of a nonzero weight (the first `count` entries of
// weights) and a nonzero entry of the table is a normal double, and every
// column of the sum stays finite (the weights' total times the table's
// largest column sum), so that summing a dimension of the table out with
// those weights keeps every digit; a product below that range would lose
// digits or read as 0, a sum above it would read as infinite.
bool VYN_WeightsKeepDigits(const VYN_Dmatrix& table, const double* weights, int count);

// Deletes every network of a list made by the reduction, then its array,
// then the list itself. Null is allowed.
void DeleteRNetworkList(VYN_rNetworkList* list);

// Growable array of rNode pointers: N inline slots, then heap storage that
// doubles. Order is kept by every operation. Growth beyond the inline slots
// allocates with new.
template <int N>
class VYN_rNodeArray {
 public:
  VYN_rNodeArray() = default;
  VYN_rNodeArray(const VYN_rNodeArray&) = delete;
  VYN_rNodeArray& operator=(const VYN_rNodeArray&) = delete;
  ~VYN_rNodeArray() {
    if (items != inlineItems) delete[] items;
  }

  int Count() const { return count; }
  bool Empty() const { return count == 0; }
  // Element i of [0, Count()); the caller guarantees the index.
  VYN_rNode* operator[](int i) const { return items[i]; }
  VYN_rNode* const* begin() const { return items; }
  VYN_rNode* const* end() const { return items + count; }

  void Add(VYN_rNode* node) {
    if (count == capacity) Grow();
    items[count++] = node;
  }
  // Position of the first element equal to node, or -1.
  int Find(const VYN_rNode* node) const {
    for (int i = 0; i < count; ++i) {
      if (items[i] == node) return i;
    }
    return -1;
  }
  bool Contains(const VYN_rNode* node) const { return Find(node) >= 0; }
  // Removes the element at i (0 <= i < Count()), keeping the order.
  void RemoveAt(int i) {
    for (int k = i + 1; k < count; ++k) items[k - 1] = items[k];
    --count;
  }
  // Removes the first element equal to node; false when there is none.
  bool Remove(const VYN_rNode* node) {
    int i = Find(node);
    if (i < 0) return false;
    RemoveAt(i);
    return true;
  }
  // Replaces the first element equal to from by to; false when there is none.
  bool Replace(const VYN_rNode* from, VYN_rNode* to) {
    int i = Find(from);
    if (i < 0) return false;
    items[i] = to;
    return true;
  }
  // Removes every element for which drop(element) is true, in one pass.
  template <typename Pred>
  void RemoveIf(Pred drop) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
      if (!drop(items[i])) items[kept++] = items[i];
    }
    count = kept;
  }
  void Clear() { count = 0; }

 private:
  void Grow() {
    int newCapacity = capacity * 2;
    VYN_rNode** grown = new VYN_rNode*[static_cast<std::size_t>(newCapacity)];
    for (int i = 0; i < count; ++i) grown[i] = items[i];
    if (items != inlineItems) delete[] items;
    items = grown;
    capacity = newCapacity;
  }

  VYN_rNode* inlineItems[N];
  VYN_rNode** items = inlineItems;
  int count = 0;
  int capacity = N;
};

// One node of a reduced network: the structure and conditional table of a
// network node (or of an evidence node made by the noisy-MAX decomposition),
// which the reduction may cut down. It lives in the storage of a
// VYN_rNodePool and is destroyed with Delete(), which also gives its slot
// back to the pool. The table has one dimension per entry of `parents`, in
// that order, and the node's own outcomes last; a borrowed table (kind 2 or
// 4) is never written: operations that change it first make an own copy.
class VYN_rNode {
 public:
  // One block of storage for a fixed number of rNodes. It counts the nodes
  // handed out and the nodes alive; the block and the pool free themselves
  // when the last node handed out is released (Free_Node), so the nodes of
  // one pool may end in different networks.
  class VYN_rNodePool {
   public:
    // A pool with room for `capacity` nodes (at least 0), or null when the
    // storage cannot be had.
    static VYN_rNodePool* Create(int capacity);

    // The next node of the block, empty or made from a network node; null
    // once `capacity` nodes have been handed out (or when the node cannot be
    // built). Both counts rise.
    VYN_rNode* Create_Node();
    VYN_rNode* Create_Node(VYN_node& node, bool useEvidenceFully);
    // Drops one reference; the last one frees the block and the pool.
    void Free_Node();
    // Frees a pool that has never handed out a node.
    void ReleaseIfUnused();

    int GetCapacity() const { return capacity; }
    int GetHandedOut() const { return handedOut; }
    int GetLive() const { return live; }

   private:
    VYN_rNodePool(void* storage, int capacity);
    ~VYN_rNodePool();
    VYN_rNodePool(const VYN_rNodePool&) = delete;
    VYN_rNodePool& operator=(const VYN_rNodePool&) = delete;

    void* storage;
    int capacity;
    int handedOut = 0;
    int live = 0;
  };

  // From a network node: evidence, and the table (a controlled node, an
  // intervention: an own one-dimensional table, 1 at its value, kind 1;
  // noisy-MAX: the weights, kind 4; any other: the definition's CPT, kind
  // 2). The links are made by the network. A node whose definition gives no
  // table ends with kind 0 and a null table.
  VYN_rNode(VYN_node& node, bool useEvidenceFully, VYN_rNodePool* pool);
  // Empty: no network node, no table, evidence -1, mark 0.
  explicit VYN_rNode(VYN_rNodePool* pool);
  VYN_rNode(const VYN_rNode&) = delete;
  VYN_rNode& operator=(const VYN_rNode&) = delete;
  // Deletes an own table. Does not unlink the node and does not release the
  // pool: use Delete().
  ~VYN_rNode();

  // The definition's outcome count for a node standing for a network node,
  // else the size of the table's last dimension (0 without a table).
  int Get_Num_of_States() const;

  // Makes the node value's beliefs one dimension of n entries. 0, or the
  // matrix operation's failure; VYN_OUT_OF_RANGE without a network node.
  int Expand_Beliefs(int n);
  // Sets `evidence` and writes one-hot beliefs at s into the node value with
  // VYN_VALUE_VALID (the value's evidence is not touched). VYN_OUT_OF_RANGE
  // when s is not an outcome index (nothing changes).
  int Set_Evidence(int s);
  // The first outcome-count entries of the table, normalised, become the
  // node value's beliefs, marked valid; for a node alone in its network,
  // whose table is one-dimensional. Entries without a positive finite sum
  // are no distribution: the value loses VYN_VALUE_VALID and the answer is
  // VYN_OUT_OF_RANGE, as it is without a network node or when the table is
  // too short.
  int Set_Prior_Beliefs();
  // The sum of the first outcome-count entries of the table (the
  // probability mass of a node alone in its network); -1 without a network
  // node or when the table is too short.
  double Prior_Mass() const;
  // Sums the parent's dimension out of the table, weighted by the parent's
  // table when the parent has no parents and a table. Does not unlink the
  // parent. Status of the matrix operation; the table and kind stay on
  // failure.
  int Marginalize(VYN_rNode* parent);
  // Whether Marginalize(parent) keeps every digit (VYN_WeightsKeepDigits
  // with the weights it would take).
  bool Marginalizes_Exactly(const VYN_rNode* parent) const;
  // Keeps the slice of the table at the parent's evidence and drops that
  // dimension. Does not unlink the parent. Status as for Marginalize.
  int Clamp_Evidence(VYN_rNode* parent);
  // Replaces the table by an own one over (each parent's outcomes, own
  // outcomes): one-hot at the evidence in every run when the node has
  // evidence, else all 0. 0 or VYN_OUT_OF_MEMORY (table unchanged).
  int Set_Probabilities_Table();
  // The outcome of the node that the parent at parentState forces in every
  // column it leaves open (VYN_OutcomeForced), or -1: none, or parent is
  // not a parent.
  int Forced_State(VYN_rNode* parent, int parentState) const;
  // Whether the outcome ownState of the node is impossible in every column
  // with the parent at parentState (VYN_OutcomeImpossible); false when
  // parent is not a parent.
  bool Is_State_Impossible(VYN_rNode* parent, int parentState, int ownState) const;
  // False when the node has evidence and every entry of its table at that
  // outcome is 0, over all outcomes of the parents it still has: with the
  // evidence clamped into the table, the evidence has probability 0. True
  // without evidence, for a controlled node (its table is not what set its
  // outcome) and for a table that does not have the node's shape.
  bool Is_Evidence_Possible() const;
  // Appends to out the positions, in the owning network, of the parents
  // (children). 0, or VYN_NOT_FOUND when one of them is not held by the
  // same network (its entry is then -1).
  int GetParentsNos(VYN_intArray& out) const;
  int GetChildrenNos(VYN_intArray& out) const;
  // Kind 4 becomes kind 2 with the definition's CPT; 0, or VYN_OUT_OF_RANGE
  // when the definition gives no table (kind 0, null table).
  int ChangeProbsFromMAXToCPT();
  bool Is_Original_Distribution() const {
    return tableKind == VYN_RNODE_DEFINITION_TABLE || tableKind == VYN_RNODE_NOISYMAX_WEIGHTS;
  }
  bool Is_New_Distribution() const { return tableKind == VYN_RNODE_OWN_TABLE; }
  // Splits the evidence of an observed noisy-MAX node (evidence in its last
  // outcome, two or more parents) into one evidence node per parent, made in
  // the node's pool and appended to its network. 0 when done or not
  // applicable; VYN_OUT_OF_MEMORY when the pool or memory runs out, or
  // VYN_OUT_OF_RANGE for weights that do not fit the parents (nothing
  // changed in either case). The product of the new likelihoods equals the
  // node's likelihood times a constant, so beliefs stay exact but the
  // probability of evidence does not.
  int Decompose_NoisyMAX_Evidence();
  // Destroys the node and releases its pool slot (a node made without a pool
  // must have been made with new). Does not unlink it.
  void Delete();
  static bool Is_Null(const VYN_rNode* node) { return node == nullptr; }

  // Whether this rNode stands for a network node that is a target.
  bool IsTargetNode() const;
  // Position of the node in its network's node list (kept by VYN_rNetwork).
  int GetPosition() const { return position; }

  VYN_node* node = nullptr;  // null for an evidence node of the decomposition
  VYN_rNodeArray<8> parents;
  VYN_rNodeArray<16> children;
  int evidence = -1;  // observed outcome, -1 when none
  int mark = VYN_RMARK_CLEAR;
  int tableKind = VYN_RNODE_NO_TABLE;
  VYN_Dmatrix* table = nullptr;
  VYN_rNetwork* network = nullptr;
  VYN_rNodePool* pool = nullptr;

 private:
  friend class VYN_rNetwork;
  // Replaces the table by an own one; deletes an old own table.
  void TakeOwnTable(VYN_Dmatrix* own);
  // The dimension of the parent in the table, or -1.
  int DimensionOf(const VYN_rNode* parent) const { return parents.Find(parent); }

  int position = -1;
};

// A light, mutable copy of a network's structure and tables, made of
// VYN_rNodes, which the relevance reduction cuts down and splits and the
// exact and sampling algorithms then run on. It owns the nodes in its list
// (deleted with it). Node positions are ints: any node count fits.
class VYN_rNetwork {
 public:
  // The reduced copy of the whole network: one rNode per node in handle
  // order, linked like the network (a controlled node is cut from its
  // parents), noisy-MAX evidence decomposed when the network's setting (or
  // its user property "VYN_NOISYMAXRELEVANCE") asks and
  // allowNoisyMaxDecomposition is set. On failure (a node without a usable
  // definition, value or table; memory) the network is empty, GetStatus()
  // answers the code and the failure is logged.
  VYN_rNetwork(VYN_network& net, bool useEvidenceFully, bool allowNoisyMaxDecomposition = true);
  // A copy of some nodes of another reduced network: the nodes at the
  // listed positions of `part` (ascending), each standing for the same
  // network node with the same evidence and borrowing part's table (which
  // must outlive the copy), linked to the parents and children among them.
  // `alone`, when given, has one entry per listed node: a table there
  // replaces the node's (borrowed as well) and the node keeps no parents,
  // as when its ancestors have been summed into it. The list must hold
  // every other parent of each listed node. On failure (a parent outside
  // the list, memory) the network is empty and GetStatus() answers the
  // code, which is logged.
  VYN_rNetwork(const VYN_rNetwork& part, const std::vector<int>& positions,
               const std::vector<VYN_Dmatrix*>* alone = nullptr);
  // Empty, with room for `capacity` node pointers (none for 0 or less).
  explicit VYN_rNetwork(int capacity);
  VYN_rNetwork(const VYN_rNetwork&) = delete;
  VYN_rNetwork& operator=(const VYN_rNetwork&) = delete;
  // Destroys every node it holds (Delete).
  ~VYN_rNetwork();

  // 0, or the code of a failed construction.
  int GetStatus() const { return status; }
  int GetNumberOfNodes() const { return count; }
  // Node i of [0, GetNumberOfNodes()); null outside.
  VYN_rNode* GetNode(int i) const { return (i >= 0 && i < count) ? nodes[i] : nullptr; }

  // Appends the node and makes this network its holder. 0 or
  // VYN_OUT_OF_MEMORY (nothing changed).
  int AddNode(VYN_rNode* node);

  // Reorders the nodes so that every node follows its parents; among
  // independent nodes the old order stays. Clears all marks.
  void Partial_Ordering();
  // The same after moving the observed nodes to the front, those with the
  // smallest share of zero table entries first.
  void Priority_Partial_Ordering();
  // 1 when the undirected graph of the nodes has no cycle, else 0. Uses
  // marks 0 and 2.
  int Is_PolyTree();
  void Clean_Marks(int mark);
  void Clear_All_Evidence();
  // Position of the rNode standing for the network node with the same
  // handle, -1 when none.
  int FindThisNode(const VYN_node* node) const;
  // Unlinks the node from its neighbours and deletes it. Its slot in the list
  // stays, empty (GetNode answers null there), until Delete_Marked_Nodes
  // compacts the list; the relevance steps expect no empty slots.
  void Del_Node(VYN_rNode* node);
  // Removes it from the list (order kept), then Del_Node.
  void Delete_Node(VYN_rNode* node);
  // Del_Node on every node with that mark, then compacts the list keeping the
  // order (dropping empty slots too); 0. Linear in the size of the graph.
  int Delete_Marked_Nodes(int mark);
  // Forgets the nodes without destroying them (they have passed to other
  // networks).
  void ReleaseNodes();
  // Makes this network the holder of every node in its list again, with
  // fresh positions (after a hand-over to other networks was undone).
  void ReclaimNodes();
  // The recursive steps of the orderings and of Is_PolyTree, run with
  // explicit stacks. Mark_Ordered appends n after its unordered ancestors;
  // visit answers 1 when the walk from n (entered from `from`) meets no
  // cycle.
  void Mark_Ordered(VYN_rNode* n);
  int visit(VYN_rNode* n, VYN_rNode* from);

  int evidenceCount = 0;  // observed nodes
  bool noisyMaxRelevance = false;

 private:
  // Runs make(), the constructor's work, giving back what it made should
  // it throw.
  template <class Make>
  void Constructed(Make&& make);
  friend class VYN_rNode;  // the noisy-MAX decomposition reserves room
  // Builds the copy; 0 or the failure's code (already logged).
  int Build(VYN_network& net, bool useEvidenceFully, bool allowNoisyMaxDecomposition);
  // Builds the copy of part's nodes; 0 or the failure's code (logged).
  int Copy(const VYN_rNetwork& part, const std::vector<int>& positions,
           const std::vector<VYN_Dmatrix*>* alone);
  // Room for at least n node pointers; false when memory runs out.
  bool Reserve(int n);
  // Renumbers the positions of the nodes from `from` on.
  void Renumber(int from);
  // Destroys every node held and empties the list.
  void DestroyNodes();

  VYN_rNode** nodes = nullptr;
  int count = 0;
  int capacity = 0;
  int status = 0;
};

#endif
