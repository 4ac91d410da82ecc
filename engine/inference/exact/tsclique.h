#ifndef VYN_INFERENCE_EXACT_TSCLIQUE_H
#define VYN_INFERENCE_EXACT_TSCLIQUE_H

#include "inference/exact/tsmatrix.h"
#include "inference/exact/tsodometer.h"

#include <cstdint>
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
  // (at most one per node) in blocks that double in size, so a tree of many
  // cliques costs few allocations. Pointers stay valid until Clear or
  // destruction.
  class Pool {
   public:
    explicit Pool(int n) : capacity(n) {}
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool() { Clear(); }

    // A new clique, or null once n cliques exist or memory runs out.
    TsClique* Alloc(const CreationParams& params);
    int GetCount() const { return count; }
    int GetCapacity() const { return capacity; }
    // Releases every clique.
    void Clear();

   private:
    struct Block {
      TsClique* items;  // raw storage for `room` cliques, `used` of them made
      int room;
      int used;
    };
    std::vector<Block> blocks;
    int count = 0;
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

  // One run (the tables exist between the Init calls and Release).
  //
  // A clique computes with one block walk over its potential, linked to
  // every hosted table, to each child's separator messages, to its own and
  // to the nodes it gives beliefs to. The potential itself is never stored:
  // the collect sweep makes it (the hosted tables times the children's
  // messages) and sums it onto the separator for the parent; the distribute
  // sweep makes it again, rescales it by the parent's new message over the
  // old one and sums it onto the children's separators and the belief nodes.
  // The root's collect sweep is its final one and does both. So memory holds
  // only separator messages, and no sweep writes anything as large as a
  // clique.

  // Drops the observed positions from the separator and shapes the message
  // to the parent and the one from it over the rest ((1) when none remain).
  // 0 or VYN_OUT_OF_MEMORY.
  int InitSepMessage(const TsAdapter& adapter);
  // Drops the observed positions from the members, shapes the walk over the
  // rest ((1) when none remain) and links it to the hosted tables, read at
  // the observed outcomes of the family members that are not dimensions. 0,
  // or VYN_OUT_OF_MEMORY (also for a potential beyond 30 dimensions or 2^30
  // entries, which the triangulation never makes).
  int InitPotential(const TsAdapter& adapter);
  // Asks for the marginal of an unobserved member in the clique's final
  // sweep; between InitPotential and InitMapping. False when the position is
  // not an unobserved member.
  bool AddBeliefNode(int position, int states);
  // Links the walk to the children's separators, to its own and to the
  // belief nodes, and prepares it; after every clique's InitSepMessage and
  // InitPotential. 0, VYN_OUT_OF_RANGE when a separator is not within the
  // clique, or VYN_OUT_OF_MEMORY.
  int InitMapping();
  // The collect sweep of this clique, its children being done: the message
  // to the parent and, with `final` (the root of a full run), the messages to
  // the children and the belief marginals. When the message's largest entry
  // is above 0 and below rescaleBelow, the message is divided by it (the
  // join tree's collect always does this, since beliefs are normalized
  // anyway and long trees would underflow otherwise). logTotal, when given,
  // receives the logarithm of the sum of the potential's entries (-inf for
  // 0). Answers the logarithm of the factor the message was divided by (0
  // when none). A potential whose factors could leave the range of a double
  // (many children, tiny messages, tiny table entries) is made with an
  // exponent per entry and summed relative to its largest entry; its message
  // is then summed with an exponent per entry and always divided by its
  // largest entry, and keeps those exponents (messageExps) when its entries
  // spread further than normal doubles hold.
  double UpdateParentPotential(double rescaleBelow = 0.0, double* logTotal = nullptr, bool final = false);
  // The distribute sweep of a clique with a parent: the parent's marginal on
  // the separator (scaled to a largest entry of 1) over the old message
  // rescales the potential (0 where the old one is 0), which goes to the
  // children's separators and the belief marginals. 0.
  int UpdateFromParentPotential();
  // Collect over the subtree below this clique, on an explicit stack (any
  // depth), this clique's own sweep last and final when it is the root.
  void Collect();
  // Distribute over the subtree below this clique (pre-order, explicit
  // stack); this clique's children have their messages from it. 0.
  int Distribute();
  // The collect of the probability of evidence over the subtree: logScale
  // receives the sum of the logarithms of the message scale factors and
  // logTotal the logarithm of the sum of this clique's potential. Each
  // child's tables go as soon as its message is taken. 0.
  int CollectForPE(double& logScale, double& logTotal);
  // Frees the messages, the walk, the marginals and the child list.
  void Release();

  const TsMatrix::Coords& GetNodes() const { return nodes; }
  const TsMatrix::Coords& GetSeparator() const { return separator; }
  int GetNode() const { return node; }
  std::uint64_t GetSize() const { return size; }
  TsClique* GetParent() const { return parent; }
  const std::vector<TsClique*>& GetChildren() const { return children; }
  int GetHostedCount() const { return hostedCount; }
  int GetHosted(int k) const { return hosted[k]; }
  const TsMatrix& GetMessage() const { return message; }
  // The belief nodes and their marginals (unnormalized, one entry per
  // outcome) once the final sweep is done.
  int GetBeliefCount() const { return static_cast<int>(beliefNodes.size()); }
  int GetBeliefNode(int i) const { return beliefNodes[static_cast<std::size_t>(i)]; }
  const double* GetBeliefSums(int i) const { return beliefSums.data() + beliefAt[static_cast<std::size_t>(i)]; }

 private:
  // Drops the observed positions from list, keeping the order.
  static void DropObserved(const TsAdapter& adapter, TsMatrix::Coords& list);
  // Shapes table over the outcome counts of list ((1) when empty).
  static int Shape(const TsAdapter& adapter, const TsMatrix::Coords& list, TsMatrix& table);
  // Makes the potential's entries of a chunk: the hosted tables times the
  // children's messages (ones when there are none).
  void MakeChunk(int pos, int count, const std::ptrdiff_t* bases, double* out) const;
  // Sums a chunk of the final potential onto the children's separators (their
  // messages from this clique) and the belief nodes.
  void SendChunk(int pos, int count, const std::ptrdiff_t* bases, const double* in);
  // Zeroes what SendChunk sums into.
  void StartSending();
  // Whether a product of the potential's factors (the hosted tables, the
  // children's messages, and an extra factor whose nonzero entries lie in
  // [e^extraLow, e^extraHigh]) could leave the range where doubles keep
  // every digit. The products are made factor by factor in any order, so
  // every partial product must stay in range too: a factor above 1 that
  // comes last cannot bring back what the ones before it lost below the
  // smallest double.
  bool NeedsExponents(double extraLow, double extraHigh) const;
  // MakeChunk with an exponent per entry: entry k is out[k] * 2^exps[k],
  // out[k] 0 or in [0.5, 1). With `fresh`, the potential is also multiplied
  // by the separator table fresh over old (old null: fresh alone; oldExps,
  // when given, the old table's exponents), 0 where old is 0.
  void MakeChunkExponents(int pos, int count, const std::ptrdiff_t* bases, double* out, int* exps,
                          const double* fresh, const double* old, const double* oldExps) const;
  // Adds a chunk of MakeChunkExponents into the message's sums, each kept
  // as a mantissa sumM and a binary exponent sumE of its own.
  void AddWide(int pos, int count, std::ptrdiff_t base, const double* out, const int* exps, double* sumM,
               std::int64_t* sumE) const;
  // Makes the message of those sums, divided by the largest: plain numbers
  // when they all stay normal doubles, else mantissas with messageExps.
  // Answers the logarithm of the factor divided by.
  double FinishWideMessage(const double* sumM, const std::int64_t* sumE);
  // Turns a chunk of MakeChunkExponents into plain numbers relative to 2^ref,
  // the largest entry of the sweep so far: when the chunk holds a larger
  // one, ref grows and what the sweep summed so far (the children's
  // messages and belief sums with `sending`, and *sum) is scaled down to it
  // first.
  void Rebase(int count, double* out, const int* exps, bool& haveRef, int& ref, bool sending, double* sum);

  TsMatrix::Coords nodes;      // members, ascending after linking
  TsMatrix::Coords separator;  // members shared with the parent
  int node;
  std::uint64_t size;
  TsClique* parent = nullptr;
  std::vector<TsClique*> children;
  int hostedCount = 0;
  int hosted[kMaxNodes];
  TsMatrix message;     // to the parent (collect)
  // When the message's entries spread beyond the range of a double: the
  // binary exponent of each (entry k is message[k] * 2^messageExps[k], the
  // largest near 1); empty otherwise. Doubles, so that the walk reads them
  // as it reads the message.
  std::vector<double> messageExps;
  TsMatrix fromParent;  // the parent's marginal on the separator (distribute)
  // The walk over the potential and what its links read: a hosted table for
  // each of the first hostedCount links, then one link per child (its
  // separator), the own separator (sepLink, -1 for the root) and one link
  // per belief node from beliefLink on.
  TsBlockWalk walk;
  std::vector<double> hostedData;      // the hosted tables in the potential's order
  // Per hosted table, during a run: where its copy starts in hostedData and
  // the logarithms of its smallest nonzero and its largest entry (0 and 0
  // for a table of zeros). Kept apart from the clique, which a long chain
  // has by the hundred thousand.
  struct HostedCopy {
    std::size_t at;
    double low;
    double high;
  };
  std::vector<HostedCopy> hostedCopies;
  int sepLink = -1;
  int beliefLink = 0;
  std::vector<int> beliefNodes;       // positions
  std::vector<std::size_t> beliefAt;  // where each node's sums start in beliefSums
  std::vector<double> beliefSums;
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
