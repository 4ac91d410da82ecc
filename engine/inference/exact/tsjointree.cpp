/*
 * Runs one exact inference pass over a reduced network seen through TsAdapter. Triangulate builds
 * the cliques under a size limit, FindHosts sorts them and hands each node's table to one clique,
 * and InitPotentials prepares separator messages, potentials and the marginals to take. Collect
 * and Distribute then pass messages from the root, and CalcBeliefs normalizes the marginals into
 * the node values. UpdateBeliefsEx chains these, stopping at the first failure, and still calls
 * CleanUp so clique tables are released on every path. CalcLogNormFactor reuses the steps without
 * marginals and collects toward the root only; every failure goes through Fail, which records the
 * reason GetFailure returns.
 */
#include "inference/exact/tsjointree.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "inference/exact/tsadapter.h"

#include <algorithm>
#include <cmath>

TsJoinTree::TsJoinTree(TsAdapter& a) : adapter(&a), pool(a.GetNodeCount()) {}

bool TsJoinTree::Triangulate(unsigned sizeLimit) {
  // Cleared first so that a failed triangulation, or one yielding no clique, leaves Collect and
  // Distribute with nothing to do.
  root = nullptr;
  TsTriangulator triangulator(*adapter, pool, cliques);
  bool ok = triangulator.Triangulate(sizeLimit);
  // Read before the success check, so GetTotalSize also answers after a failed triangulation.
  totalSize = triangulator.GetTotalSize();
  if (!ok) return Fail(triangulator.GetFailure());
  failure = TS_FAIL_NONE;
  return true;
}

bool TsJoinTree::FindHosts() {
  if (cliques.empty()) return true;
  // Taken before the sort, so the root stays the last clique in creation order whatever the sort
  // does.
  root = cliques.back();
  std::stable_sort(cliques.begin(), cliques.end(), TsCliqueComparer());

  // For every node, the ranks of the cliques that hold it, ascending, so a
  // node looks only at its own cliques.
  const int n = adapter->GetNodeCount();
  // A counting sort: start[v+1] first counts the cliques holding v, then after the prefix sum
  // start[v] to start[v+1] bounds v's slice of ranks. Example: node 0 in cliques 0 and 2, node 1
  // in clique 2 gives counts 0,2,1, start 0,2,3 and ranks 0,2,2.
  std::vector<int> start(static_cast<std::size_t>(n) + 1, 0);
  for (const TsClique* c : cliques) {
    const TsMatrix::Coords& members = c->GetNodes();
    for (int k = 0; k < members.count; ++k) ++start[static_cast<std::size_t>(members.items[k]) + 1];
  }
  for (int i = 0; i < n; ++i) start[static_cast<std::size_t>(i) + 1] += start[static_cast<std::size_t>(i)];
  std::vector<int> fill(start.begin(), start.end() - 1);
  std::vector<int> ranks(static_cast<std::size_t>(start.back()));
  for (int r = 0; r < static_cast<int>(cliques.size()); ++r) {
    const TsMatrix::Coords& members = cliques[static_cast<std::size_t>(r)]->GetNodes();
    for (int k = 0; k < members.count; ++k) {
      ranks[static_cast<std::size_t>(fill[static_cast<std::size_t>(members.items[k])]++)] = r;
    }
  }

  std::vector<int> parents;
  for (int i = 0; i < n; ++i) {
    adapter->GetParents(i, parents);
    // The node joins its family only for the table check, as the last dimension; it is popped
    // before CanHost, which takes the parents alone.
    parents.push_back(i);
    // The table must have one dimension per family member, sized by its
    // outcome count, and every observed outcome must be one of them.
    const VYN_Dmatrix* table = adapter->GetMatrix(i);
    if (table == nullptr || table->GetNumberOfDimensions() != static_cast<int>(parents.size())) {
      return Fail(TS_FAIL_BAD_NETWORK);
    }
    for (std::size_t k = 0; k < parents.size(); ++k) {
      int states = adapter->GetStateCount(parents[k]);
      int evidence = adapter->GetEvidence(parents[k]);
      // A negative evidence value means unobserved, so only an outcome at or above the state count
      // is rejected.
      if (table->GetSizeOfDimension(static_cast<int>(k)) != states || evidence >= states) {
        return Fail(TS_FAIL_BAD_NETWORK);
      }
    }
    parents.pop_back();
    bool hosted = false;
    for (int k = start[static_cast<std::size_t>(i)]; k < start[static_cast<std::size_t>(i) + 1] && !hosted; ++k) {
      TsClique* c = cliques[static_cast<std::size_t>(ranks[static_cast<std::size_t>(k)])];
      // If AddHosted refuses, the next clique holding the node is tried, in sorted order.
      if (c->CanHost(i, parents)) hosted = c->AddHosted(i);
    }
    if (!hosted) return Fail(TS_FAIL_BAD_NETWORK);
  }
  return true;
}

bool TsJoinTree::InitPotentials(const bool* pending, bool beliefs, bool targets) {
  for (TsClique* c : cliques) {
    // The root has no parent and so no separator message.
    int res = c->GetParent() != nullptr ? c->InitSepMessage(*adapter) : VYN_NO_ERROR;
    if (res == VYN_NO_ERROR) res = c->InitPotential(*adapter);
    if (res != VYN_NO_ERROR) return Fail(TS_FAIL_OUT_OF_MEMORY);
  }
  // Each unobserved node is done in the first clique (smallest first) that
  // holds it; targets and pending nodes get their marginal taken there.
  const int n = adapter->GetNodeCount();
  std::vector<char> done(static_cast<std::size_t>(n), 0);
  int remaining = 0;
  // With every node done and remaining at 0, the clique loop below stops at once.
  if (!beliefs) std::fill(done.begin(), done.end(), 1);
  for (int i = 0; i < n && beliefs; ++i) {
    if (adapter->GetEvidence(i) >= 0) {
      done[static_cast<std::size_t>(i)] = 1;
    } else {
      ++remaining;
    }
  }
  for (TsClique* c : cliques) {
    if (remaining == 0) break;
    const TsMatrix::Coords& members = c->GetNodes();
    for (int k = 0; k < members.count; ++k) {
      int v = members.items[k];
      if (done[static_cast<std::size_t>(v)]) continue;
      done[static_cast<std::size_t>(v)] = 1;
      --remaining;
      int handle = adapter->GetNodeHandle(v);
      // A negative handle has no pending slot, so such a node is taken only as a target.
      bool wanted = (pending != nullptr && handle >= 0 && pending[handle]) || (targets && adapter->IsTarget(v));
      if (wanted && !c->AddBeliefNode(v, adapter->GetStateCount(v))) return Fail(TS_FAIL_BAD_NETWORK);
    }
  }
  for (TsClique* c : cliques) {
    int res = c->InitMapping();
    if (res != VYN_NO_ERROR) return Fail(res == VYN_OUT_OF_MEMORY ? TS_FAIL_OUT_OF_MEMORY : TS_FAIL_BAD_NETWORK);
  }
  return true;
}

void TsJoinTree::Collect() {
  if (root != nullptr) root->Collect();
}

bool TsJoinTree::Distribute() {
  if (root == nullptr) return true;
  return root->Distribute() == VYN_NO_ERROR ? true : Fail(TS_FAIL_OUT_OF_MEMORY);
}

bool TsJoinTree::CalcBeliefs(bool* pending) {
  for (TsClique* c : cliques) {
    for (int b = 0; b < c->GetBeliefCount(); ++b) {
      int v = c->GetBeliefNode(b);
      int handle = adapter->GetNodeHandle(v);
      // The flag is cleared before the sum is checked, so a node left not valid by impossible
      // evidence is cleared as well.
      if (pending != nullptr && handle >= 0) pending[handle] = false;
      const int states = adapter->GetStateCount(v);
      const double* sums = c->GetBeliefSums(b);
      double total = 0.0;
      for (int s = 0; s < states; ++s) total += sums[s];
      // A sum of 0 is impossible evidence: the node keeps no beliefs.
      if (total == 0.0) {
        adapter->SetValueValid(v, false);
        continue;
      }
      double* beliefs = adapter->GetBeliefs(v);
      if (beliefs == nullptr) return Fail(TS_FAIL_OUT_OF_MEMORY);
      double inv = 1.0 / total;
      for (int s = 0; s < states; ++s) beliefs[s] = inv * sums[s];
      adapter->SetValueValid(v);
    }
  }
  return true;
}

void TsJoinTree::CleanUp() {
  for (auto it = cliques.rbegin(); it != cliques.rend(); ++it) (*it)->Release();
}

bool TsJoinTree::UpdateBeliefsEx(bool* pending, unsigned sizeLimit, bool targets) {
  bool ok = Triangulate(sizeLimit);
  if (ok) ok = FindHosts();
  if (ok) ok = InitPotentials(pending, true, targets);
  if (ok) {
    Collect();
    ok = Distribute();
  }
  if (ok) ok = CalcBeliefs(pending);
  // Runs whether or not the steps succeeded.
  CleanUp();
  return ok;
}

bool TsJoinTree::CalcLogNormFactor(double& logP) {
  logP = 0.0;  // no node: nothing is observed
  bool ok = Triangulate(kProbEvidenceSizeLimit) && FindHosts();
  // No clique means no node: logP stays 0, a probability of 1.
  if (ok && root == nullptr) return true;
  // The messages only, without any belief marginal.
  if (ok) ok = InitPotentials(nullptr, false);
  double logScale = 0.0;
  double logTotal = -HUGE_VAL;
  if (ok && root->CollectForPE(logScale, logTotal) != VYN_NO_ERROR) ok = Fail(TS_FAIL_OUT_OF_MEMORY);
  CleanUp();
  if (!ok) return false;
  // The mass comes split into a log total and a log scale, so a probability below double range
  // still has a finite logarithm here.
  logP = logTotal + logScale;
  return true;
}

double TsJoinTree::CalcNormFactor() {
  double logP = 0.0;
  // exp of a very negative logP underflows to 0; -1 marks a failure.
  return CalcLogNormFactor(logP) ? std::exp(logP) : -1.0;
}
