#ifndef VYN_INFERENCE_EXACT_TSCLIQUE_H
#define VYN_INFERENCE_EXACT_TSCLIQUE_H

#include "inference/exact/tsmatrix.h"
#include "inference/exact/tsodometer.h"

#include <cstdint>
#include <deque>
#include <vector>

class TsAdapter;

// One clique of a join tree of the default engine: the node whose elimination
// made it, its members and the separator it shares with its parent clique,
// the nodes whose conditional tables it carries, and while a run lasts its
// potential over the unobserved members and the last message to its parent.
// Cliques live in a TsClique::Pool and are released with it.
class TsClique {
 public:
  static constexpr int kMaxNodes = TsMatrix::kMaxDims;

  struct CreationParams {
    int nodeCount;      // nodes of the network (positions 0 .. nodeCount - 1)
    std::uint64_t size; // table size as the triangulation computed it
    int node;           // the eliminated node
  };

  // Storage for the cliques of one join tree, allocated as cliques are made
  // (at most one per node). Pointers stay valid until Clear or destruction.
  class Pool {
   public:
    explicit Pool(int n) : capacity(n) {}
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // A new clique, or null once n cliques exist.
    TsClique* Alloc(const CreationParams& params);
    int GetCount() const { return static_cast<int>(cliques.size()); }
    int GetCapacity() const { return capacity; }
    // Releases every clique.
    void Clear() { std::deque<TsClique>().swap(cliques); }

   private:
    std::deque<TsClique> cliques;
    int capacity;
  };

  explicit TsClique(const CreationParams& params);
  TsClique(const TsClique&) = delete;
  TsClique& operator=(const TsClique&) = delete;

  // Membership. False (nothing added) when the clique already has 30
  // members or 30 separator nodes.
  bool AddNode(int position);
  bool AddSeparatorNode(int position);
  bool IsMember(int position) const { return nodes.Contains(position); }
  // The node and all its parents are members (parents outside the network,
  // negative, never are).
  bool CanHost(int node, const std::vector<int>& parents) const;
  // Every listed position is a member; never when the list is longer than
  // the clique.
  bool CheckSubset(const TsMatrix::Coords& positions) const;
  // Leaves the old parent's children and joins the new parent's at the end.
  void SetParent(TsClique* newParent);
  // Sorts the members and the separator ascending.
  void SortNodes();
  // False when 30 nodes are hosted already.
  bool AddHosted(int position);

  // ---- One run (the tables exist between the Init calls and Release).
  //
  // A clique computes with one block walk over its potential: linked to
  // every hosted table, to each child's separator message and to its own
  // (InitPotential and InitMapping set it up once per run). The collect pass
  // makes the potential (the hosted tables times the children's messages)
  // and its message to the parent in one sweep; the distribute pass rescales
  // it by the parent's new message over the old and marginalizes it onto the
  // children's separators in the same sweep.

  // Drops the observed positions from the separator and shapes the message,
  // and the one from the parent, over the rest ((1) when none remain). 0 or
  // VYN_OUT_OF_MEMORY.
  int InitSepMessage(const TsAdapter& adapter);
  // Drops the observed positions from the members, shapes the walk over the
  // rest ((1) when none remain) and links it to the hosted tables (read at
  // the observed outcomes of the family members that are not dimensions);
  // with `allocate` the potential gets its storage (contents undefined until
  // the collect pass), without it the clique only sends messages (the
  // probability of evidence). 0 or VYN_OUT_OF_MEMORY.
  int InitPotential(const TsAdapter& adapter, bool allocate = true);
  // Links the walk to the children's separators and to its own, and
  // prepares it; after every clique's InitSepMessage and InitPotential.
  // 0, VYN_OUT_OF_RANGE when a separator is not within the clique, or
  // VYN_OUT_OF_MEMORY.
  int InitMapping();
  // The collect step of this clique, its children being done: the potential
  // (when it has storage) and the message to the parent. When the message's
  // largest entry is above 0 and below rescaleBelow, the message is divided
  // by it (the join tree's collect always does this, since beliefs are
  // normalized anyway and long trees would underflow otherwise). The root
  // also marginalizes its potential onto its children's separators, the
  // first messages of the distribute. total, when given, receives the sum of
  // the potential's entries. Answers the factor the message was divided by
  // (1 when none).
  double UpdateParentPotential(double rescaleBelow = 0.0, double* total = nullptr);
  // The distribute step of a clique with a parent, whose potential is done:
  // the parent's marginal on the separator (scaled to a largest entry of 1)
  // over the old message rescales the potential (0 where the old one is 0),
  // and the result goes to the children's separators. 0 always (the tables
  // exist since InitPotential).
  int UpdateFromParentPotential();
  // Collect and distribute over the subtree below this clique, on explicit
  // stacks (any depth); Collect includes this clique's own step. Distribute
  // answers 0 or VYN_OUT_OF_MEMORY.
  void Collect();
  int Distribute();
  // The collect of the probability of evidence over the subtree, with tables
  // set up by InitPotential(adapter, false): no potential is stored, only
  // the messages. logScale receives the sum of the logarithms of the message
  // scale factors and total the sum of this clique's potential. 0 or a
  // failure code.
  int CollectForPE(double& logScale, double& total);
  // Multiplies the indicator of state at node into the potential (copying it
  // when the potential stands for ones). VYN_OUT_OF_RANGE when node is not an
  // unobserved member or state is not one of its outcomes.
  int AddEvidence(TsAdapter& adapter, int node, int state);
  // Makes an uninitialised potential a table of ones.
  void MaterializePotential();
  // Frees the potential, the messages, the walk and the child list.
  void Release();

  const TsMatrix::Coords& GetNodes() const { return nodes; }
  const TsMatrix::Coords& GetSeparator() const { return separator; }
  int GetNode() const { return node; }
  std::uint64_t GetSize() const { return size; }
  TsClique* GetParent() const { return parent; }
  const std::vector<TsClique*>& GetChildren() const { return children; }
  int GetHostedCount() const { return hostedCount; }
  int GetHosted(int k) const { return hosted[k]; }
  const TsMatrix& GetPotential() const { return potential; }
  TsMatrix& GetPotential() { return potential; }
  bool IsInitialised() const { return initialised; }

 private:
  // Drops the observed positions from list, keeping the order.
  static void DropObserved(const TsAdapter& adapter, TsMatrix::Coords& list);
  // Shapes table over the outcome counts of list ((1) when empty).
  static int Shape(const TsAdapter& adapter, const TsMatrix::Coords& list, TsMatrix& table);

  TsMatrix::Coords nodes;      // members, ascending after linking
  TsMatrix::Coords separator;  // members shared with the parent
  int nodeCount;
  int node;
  std::uint64_t size;
  TsClique* parent = nullptr;
  std::vector<TsClique*> children;
  int hostedCount = 0;
  int hosted[kMaxNodes];
  TsMatrix potential;
  TsMatrix message;  // to the parent (collect)
  TsMatrix fromParent;  // the parent's marginal on the separator (distribute)
  // The walk over the potential and what its links read: a hosted table for
  // each of the first hostedCount links, then one link per child (its
  // separator), then the own separator (sepLink, -1 for the root).
  TsBlockWalk walk;
  std::vector<const double*> hostedTables;
  int sepLink = -1;
  bool initialised = false;
};

// Clique a comes before b when its size is smaller, or the sizes are equal
// and it has fewer members.
struct TsCliqueComparer {
  bool operator()(const TsClique* a, const TsClique* b) const {
    if (a->GetSize() != b->GetSize()) return a->GetSize() < b->GetSize();
    return a->GetNodes().count < b->GetNodes().count;
  }
};

#endif
