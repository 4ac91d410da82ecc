#ifndef VYN_INFERENCE_EXACT_TSCLIQUE_H
#define VYN_INFERENCE_EXACT_TSCLIQUE_H

#include "inference/exact/tsmatrix.h"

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
  // Drops the observed positions from the separator and shapes the message
  // over the rest ((1) when none remain). 0 or VYN_OUT_OF_MEMORY.
  int InitSepMessage(const TsAdapter& adapter);
  // Drops the observed positions from the members, shapes the potential over
  // the rest ((1) when none remain) and multiplies the hosted tables into
  // it; without hosted nodes it stands for a table of ones. 0 or
  // VYN_OUT_OF_MEMORY.
  int InitPotential(const TsAdapter& adapter);
  // Fills out (room for 31 entries) with the walk that reads the table of
  // `node` (family: its parents in order, then node) while the potential is
  // walked linearly, and answers where the walk starts in that table: at the
  // observed outcomes of the family members that are not potential
  // dimensions, repeated over members outside the family. The table was
  // checked against the family by the join tree.
  const double* InitOdometer(const TsAdapter& adapter, int node, const std::vector<int>& family,
                             TsOdometer* out) const;
  // Builds the mappings potential -> message and parent potential -> message
  // (the message is a single entry when no separator node is unobserved).
  // 0, or VYN_OUT_OF_RANGE when a separator is not within a potential.
  int InitMapping();
  // Sends the potential's marginal on the separator to the parent and
  // multiplies it into the parent's potential. When the message's largest
  // entry is above 0 and below rescaleBelow, the message is divided by it
  // first (the join tree's collect always does this, since beliefs are
  // normalized anyway and long trees would underflow otherwise). Answers the
  // factor the message was divided by (1 when none).
  double UpdateParentPotential(double rescaleBelow = 0.0);
  // Receives the parent's marginal on the separator (scaled to a largest
  // entry of 1) and rescales the potential by new over old message (0 where
  // the old one is 0). 0 or VYN_OUT_OF_MEMORY.
  int UpdateFromParentPotential();
  // Collect and distribute over the subtree below this clique, on explicit
  // stacks (any depth). Distribute answers 0 or VYN_OUT_OF_MEMORY.
  void Collect();
  int Distribute();
  // The collect of the probability of evidence: each child's tables are made,
  // used and released in turn, so only one path of potentials is alive.
  // logScale receives the sum of the logarithms of the message scale
  // factors. 0 or a failure code.
  int CollectForPE(const TsAdapter& adapter, double& logScale);
  // Multiplies the indicator of state at node into the potential (copying it
  // when the potential stands for ones). VYN_OUT_OF_RANGE when node is not an
  // unobserved member or state is not one of its outcomes.
  int AddEvidence(TsAdapter& adapter, int node, int state);
  // Makes an uninitialised potential a table of ones.
  void MaterializePotential();
  // Frees the potential, the message, the mappings and the child list.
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
  int node;
  std::uint64_t size;
  TsClique* parent = nullptr;
  std::vector<TsClique*> children;
  int hostedCount = 0;
  int hosted[kMaxNodes];
  TsMatrix potential;
  TsMatrix message;
  TsMatrix::Mapping toSeparator;
  TsMatrix::Mapping parentToSeparator;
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
