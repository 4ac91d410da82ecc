#ifndef VYN_INFERENCE_EXACT_TSJOINTREE_H
#define VYN_INFERENCE_EXACT_TSJOINTREE_H

#include "inference/exact/tsclique.h"
#include "inference/exact/tstriangulator.h"

#include <cstdint>
#include <vector>

class TsAdapter;

// The join tree of the default exact engine over one reduced network seen
// through an adapter: it triangulates, gives every node's conditional table
// to one clique, builds the clique potentials with the evidence fixed, runs
// one collect and one distribute pass from the root and writes normalized
// marginals into the network's node values. It also computes the probability
// of the network's evidence. A tree serves one call; its tables are released
// by the call itself and its cliques with the tree. It logs nothing: a failed
// call answers false (or -1) and GetFailure says why.
class TsJoinTree {
 public:
  // The size cap of the probability of evidence (total clique entries).
  static constexpr unsigned kProbEvidenceSizeLimit = TsTriangulator::kDefaultSizeLimit;

  explicit TsJoinTree(TsAdapter& adapter);
  TsJoinTree(const TsJoinTree&) = delete;
  TsJoinTree& operator=(const TsJoinTree&) = delete;

  // Computes the beliefs of the target nodes, and of every node whose
  // pending flag (indexed by node handle; may be null) is set, clearing the
  // flags of the nodes it writes; without `targets` only the pending nodes
  // (targets then only shape the reduction). sizeLimit caps the total clique
  // entries (0: 0x10000000). False when the triangulation or an allocation
  // fails; impossible evidence is no failure: the nodes then stay not valid.
  bool UpdateBeliefsEx(bool* pending, unsigned sizeLimit, bool targets = true);
  bool UpdateBeliefs() { return UpdateBeliefsEx(nullptr, 0); }
  // The probability of the network's evidence; 0 for impossible evidence
  // (and for a probability below the range of a double), -1 when the join
  // tree cannot be built within kProbEvidenceSizeLimit.
  double CalcNormFactor();
  // Its natural logarithm into logP (-inf for impossible evidence); false
  // when the join tree cannot be built.
  bool CalcLogNormFactor(double& logP);

  // The steps.
  bool Triangulate(unsigned sizeLimit);
  // Sorts the cliques and gives every node's table to the first clique
  // that holds its family; false (TS_FAIL_BAD_NETWORK) when a table does not
  // fit its node's family or evidence is not an outcome.
  bool FindHosts();
  // Separator messages and walks of every clique, and with `beliefs` the
  // marginals to take: each unobserved node that is pending (pending, by
  // handle, may be null) or, with `targets`, a target, in the first clique,
  // in sorted order, that holds it.
  bool InitPotentials(const bool* pending, bool beliefs = true, bool targets = true);
  void Collect();
  bool Distribute();
  // Writes the normalized marginals of InitPotentials into the node values
  // and marks them valid, clearing their pending flags; a marginal that sums
  // to 0 (impossible evidence) leaves its node not valid.
  bool CalcBeliefs(bool* pending);
  // Releases every clique's tables and child list, last clique first.
  void CleanUp();

  int GetFailure() const { return failure; }
  int GetCliqueCount() const { return static_cast<int>(cliques.size()); }
  // In creation order until FindHosts, sorted afterwards.
  TsClique* GetClique(int i) const { return cliques[static_cast<std::size_t>(i)]; }
  TsClique* GetRoot() const { return root; }
  std::uint64_t GetTotalSize() const { return totalSize; }

 private:
  bool Fail(int why) {
    failure = why;
    return false;
  }

  TsAdapter* adapter;
  TsClique::Pool pool;
  TsClique* root = nullptr;
  std::vector<TsClique*> cliques;
  int failure = TS_FAIL_NONE;
  std::uint64_t totalSize = 0;
};

#endif
