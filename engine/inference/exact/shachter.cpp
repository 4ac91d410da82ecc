/*
 * Finds the best option of the first undecided decision of an influence diagram by solving a
 * private copy of it as a Bayesian network. Run checks solvability, links the decisions and copies
 * the diagram, then folds weighted multi-attribute nodes into their utility parents, merges every
 * utility into one table and converts each node to a chance table. Finally one belief update per
 * decision runs, from the last decision back to the first, and each decision's table is fixed at
 * its best option. The steps share the working copy, the decision list and mergedUtility, so they
 * only work in Run's order.
 */
#include "inference/exact/shachter.h"

#include "definitions/defmau.h"
#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "inference/exact/cooper.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <climits>
#include <new>
#include <string>
#include <vector>

namespace {

// Cap on the union of parents of all utilities; MergeUtilities refuses a larger union.
constexpr int kMostUtilityParents = 13;
constexpr double kLowestRescaledUtility = 0.5;
const char* const kMergeMessage =
    "Cannot solve this network using SHACHTER's algorithm. Error while merging utility nodes (too many parents)";

// Null when h names no node, the node has no definition, or the definition does not yield a table.
VYN_Dmatrix* TableOf(const VYN_network& net, int h) {
  const VYN_node* node = net.GetNode(h);
  VYN_Dmatrix* table = nullptr;
  if (node == nullptr || node->Definition() == nullptr || node->Definition()->GetDefinition(&table) != VYN_NO_ERROR) {
    return nullptr;
  }
  return table;
}

}  // namespace

VYN_ShachterSolver::VYN_ShachterSolver() = default;

// An allocation failure anywhere in the run becomes Fail(VYN_OUT_OF_MEMORY), which invalidates the
// diagram's beliefs and logs.
int VYN_ShachterSolver::Solve(VYN_network* net) {
  if (net == nullptr) return ErrorH.LogError(VYN_OUT_OF_RANGE, "Shachter's algorithm: no network to solve");
  diagram = net;
  beliefUpdates = 0;
  VYN_solveScope scope(*net);
  try {
    return Run();
  } catch (const std::bad_alloc&) {
    return Fail(VYN_OUT_OF_MEMORY);
  }
}

int VYN_ShachterSolver::CleanUp(int deep) {
  if (deep != 0) {
    workingCopy.CleanUp(deep);
    decisionList.Flush();
  }
  diagram = nullptr;
  ordering.Flush();
  return VYN_NO_ERROR;
}

// Needs diagram set, since it invalidates that network's beliefs before logging.
int VYN_ShachterSolver::Fail(int status) {
  diagram->InvalidateAllBeliefs();
  return ErrorH.LogError(status, "Error when running Shachter's algorithm");
}

int VYN_ShachterSolver::Run() {
  // Reset first, so a run that fails before the merge leaves no stale index from an earlier solve.
  mergedUtility = -1;
  const int solvable = CanSolve();
  if (solvable == VYN_OUT_OF_MEMORY) return Fail(solvable);
  // An unsolvable diagram returns here with its beliefs untouched.
  if (solvable == 0) return ErrorH.LogError(VYN_OUT_OF_RANGE, "Can't solve this network using best policy algorithm");
  // Invalidated before any change, so every later failure leaves them invalid; only the first
  // decision's value is made valid again at the end.
  diagram->InvalidateAllBeliefs();
  int res = FindAllPossibleIndexingParents();
  if (res == VYN_NO_ERROR) res = LinkDecisionNodes();
  if (res == VYN_NO_ERROR) res = FindAllDecisionNodes();
  // The copy is taken after the decisions are linked, so it holds the added arcs.
  if (res == VYN_NO_ERROR) res = workingCopy.Copy(*diagram, false);
  if (res != VYN_NO_ERROR) return Fail(res);
  // Both log their own messages; the beliefs stay invalidated.
  res = ConsolidateMAUs();
  if (res == VYN_NO_ERROR) res = MergeUtilities();
  if (res != VYN_NO_ERROR) return res;
  // The solve's own edits of its copy (type changes that drop arcs) are no
  // news for the caller.
  workingCopy.networkFlags = (workingCopy.networkFlags & ~VYN_NET_AUTO_UPDATE) | VYN_NET_QUIET_REFUSALS;
  res = TransformIntoBN();
  if (res != VYN_NO_ERROR) return Fail(res);
  VYN_PrepareScenarioRuns(workingCopy);
  res = CalcExpectedUtilities(0);
  return res == VYN_NO_ERROR ? res : Fail(res);
}

// Only the first undecided decision in temporal order is checked: it needs every parent observed.
// A temporal order that fails for a reason other than memory counts as unsolvable. With no
// undecided decision the answer is 1, and CalcExpectedUtilities later fails.
int VYN_ShachterSolver::CanSolve() {
  VYN_intArray order;
  const int res = diagram->TemporalOrder(order);
  if (res == VYN_OUT_OF_MEMORY) return res;
  if (res != VYN_NO_ERROR) return 0;
  for (int i = 0; i < order.NumItems(); ++i) {
    const int d = order.Subscript(i);
    if (VYN_NodeTypeOf(*diagram, d) != VYN_LIST || VYN_IsNodeObserved(*diagram, d)) continue;
    const VYN_intArray& parents = diagram->GetParents(d);
    for (int p = 0; p < parents.NumItems(); ++p) {
      if (!VYN_IsNodeObserved(*diagram, parents.Subscript(p))) return 0;
    }
    return 1;
  }
  return 1;
}

int VYN_ShachterSolver::FindAllUtilityNodes(VYN_network* net, VYN_intArray& out) {
  out.Flush();
  // The whole ordering is also kept in the member ordering; the assignment yields its status.
  int res = (ordering = net->WholeOrdering());
  for (int i = 0; i < ordering.NumItems() && res == VYN_NO_ERROR; ++i) {
    if (VYN_NodeTypeOf(*net, ordering.Subscript(i)) & VYN_TYPE_UTILITY) res = out.Add(ordering.Subscript(i));
  }
  return res;
}

int VYN_ShachterSolver::FindAllPossibleIndexingParents() { return VYN_FindIndexingCandidates(*diagram, candidates); }

int VYN_ShachterSolver::GetNextTemporalChunk(int after, VYN_intArray& chunk) {
  return VYN_NextTemporalChunk(*diagram, candidates, after, chunk);
}

int VYN_ShachterSolver::LinkDecisionNodes() { return VYN_LinkDecisionNodes(*diagram, candidates, addedArcs); }

int VYN_ShachterSolver::FindAllDecisionNodes() {
  decisionList.Flush();
  VYN_intArray order;
  int res = diagram->TemporalOrder(order);
  // The temporal order names each node once.
  for (int i = 0; i < order.NumItems() && res == VYN_NO_ERROR; ++i) {
    const int h = order.Subscript(i);
    if (VYN_NodeTypeOf(*diagram, h) == VYN_LIST && !VYN_IsNodeObserved(*diagram, h)) res = decisionList.Add(h);
  }
  return res;
}

// Each multi-attribute node scales its utility parents (tables, or the
// weights of nested multi-attribute nodes) by their weights and goes; from
// the last to the first, nested nodes pass their scaling down. Only a
// weighted sum of utilities can be merged this way: a node whose weights
// depend on decisions, or that combines its parents by expressions, is
// refused.
int VYN_ShachterSolver::ConsolidateMAUs() {
  const VYN_intArray order(workingCopy.WholeOrdering());
  for (int i = order.NumItems() - 1; i >= 0; --i) {
    const int m = order.Subscript(i);
    if (VYN_NodeTypeOf(workingCopy, m) != VYN_MAU) continue;
    const auto* mau = dynamic_cast<const VYN_mau*>(workingCopy.GetNode(m)->Definition());
    const VYN_intArray parents(workingCopy.GetParents(m));
    bool weighted = mau != nullptr && mau->GetExpressionMatrix() == nullptr &&
                    mau->GetWeights().GetSize() == parents.NumItems();
    for (int p = 0; p < parents.NumItems() && weighted; ++p) {
      weighted = (VYN_NodeTypeOf(workingCopy, parents.Subscript(p)) & VYN_TYPE_UTILITY) != 0;
    }
    if (!weighted) {
      const std::string message = std::string("Cannot solve this network using SHACHTER's algorithm: node [") +
                                  workingCopy.GetNode(m)->GetId() +
                                  "] is not a weighted sum of utilities";
      return ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
    }
    for (int p = 0; p < parents.NumItems(); ++p) {
      VYN_Dmatrix* numbers = TableOf(workingCopy, parents.Subscript(p));
      if (numbers != nullptr) numbers->Multiply(mau->GetWeights().GetItems().Subscript(p));
    }
    // Deleted only after its weights are applied; the parents list was taken by value beforehand,
    // so it does not depend on the network's later edits.
    int res = workingCopy.DeleteNode(m);
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

// Out of memory while creating the merged node goes through Fail; later failures return their
// status without this function logging them.
int VYN_ShachterSolver::MergeUtilities() {
  char id[64];
  int res = workingCopy.CreateUniqueNodeIdentifier(id, sizeof id);
  const int merged = res == VYN_NO_ERROR ? workingCopy.AddNode(VYN_TABLE, id) : res;
  if (merged == VYN_OUT_OF_MEMORY) return Fail(merged);
  if (merged < 0) return ErrorH.LogError(VYN_OUT_OF_RANGE, "Shachter's algorithm: the merged utility cannot be made");
  mergedUtility = merged;

  VYN_intArray utilities;
  res = FindAllUtilityNodes(&workingCopy, utilities);
  // The new node is a table, so it is found among the utilities and must not be summed into
  // itself.
  if (res == VYN_NO_ERROR) utilities.DeleteByContent(merged);
  // Past the most parents the merge is refused whatever else comes, so the
  // union stops growing there.
  VYN_intArray parents;
  // The <= test lets the union reach one past the cap, so the check below sees the excess and
  // refuses.
  for (int i = 0; i < utilities.NumItems() && res == VYN_NO_ERROR && parents.NumItems() <= kMostUtilityParents; ++i) {
    const VYN_intArray& own = workingCopy.GetParents(utilities.Subscript(i));
    for (int p = 0; p < own.NumItems() && res == VYN_NO_ERROR && parents.NumItems() <= kMostUtilityParents; ++p) {
      if (!parents.IsInList(own.Subscript(p))) res = parents.Add(own.Subscript(p));
    }
  }
  if (res != VYN_NO_ERROR) return res;
  // The merged table has one entry per configuration of all the parents.
  long long size = 1;
  for (int p = 0; p < parents.NumItems() && size <= INT_MAX; ++p) {
    const VYN_node* node = workingCopy.GetNode(parents.Subscript(p));
    const int outcomes = node->Definition() != nullptr ? node->Definition()->GetNumberOfOutcomes() : 1;
    // Parents without a definition, or with fewer than two outcomes, count as one outcome.
    size *= outcomes > 1 ? outcomes : 1;
  }
  if (parents.NumItems() > kMostUtilityParents || size > INT_MAX) {
    return ErrorH.LogError(VYN_OUT_OF_RANGE, kMergeMessage);
  }
  for (int p = 0; p < parents.NumItems(); ++p) {
    res = workingCopy.AddArc(parents.Subscript(p), merged);
    if (res != VYN_NO_ERROR) return res;
  }

  VYN_Dmatrix* sum = TableOf(workingCopy, merged);
  // The merged table needs one dimension per parent plus its own; a mismatch returns without a
  // message.
  if (sum == nullptr || sum->GetNumberOfDimensions() != parents.NumItems() + 1) return VYN_OUT_OF_RANGE;
  sum->FillWith(0.0);
  // Entry i is decoded into parent coordinates by dividing by each stride in turn. With parents of
  // 2 and 3 outcomes, the strides are 3 and 1, and entry 4 decodes to coordinates (1, 1).
  const VYN_intArray& strides = sum->GetPreProd();
  std::vector<int> coordinates(static_cast<std::size_t>(parents.NumItems()), 0);
  for (int u = 0; u < utilities.NumItems(); ++u) {
    const VYN_Dmatrix* table = TableOf(workingCopy, utilities.Subscript(u));
    const VYN_intArray& own = workingCopy.GetParents(utilities.Subscript(u));
    if (table == nullptr || table->GetNumberOfDimensions() != own.NumItems() + 1) return VYN_OUT_OF_RANGE;
    // Each merged entry adds the entry of this table that agrees with it on
    // the table's parents.
    std::vector<int> where;
    // Each of this utility's parents maps to its position in the union; every one is present,
    // because a union that hit the cap was refused above.
    for (int p = 0; p < own.NumItems(); ++p) where.push_back(parents.FindPosition(own.Subscript(p)));
    for (int i = 0; i < sum->GetSize(); ++i) {
      int rest = i;
      for (int p = 0; p < parents.NumItems(); ++p) {
        coordinates[static_cast<std::size_t>(p)] = rest / strides.Subscript(p);
        rest %= strides.Subscript(p);
      }
      int index = 0;
      for (int p = 0; p < own.NumItems(); ++p) {
        index += coordinates[static_cast<std::size_t>(where[static_cast<std::size_t>(p)])] *
                 table->GetPreProd().Subscript(p);
      }
      sum->Subscript(i) += table->Subscript(index);
    }
  }
  // The originals are deleted only after every table is summed, since the loop above reads their
  // tables and parent lists.
  for (int u = 0; u < utilities.NumItems(); ++u) {
    res = workingCopy.DeleteNode(utilities.Subscript(u));
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

// The whole ordering is again kept in the member ordering. An observed utility table is left as it
// is.
int VYN_ShachterSolver::TransformIntoBN() {
  int res = (ordering = workingCopy.WholeOrdering());
  for (int i = 0; i < ordering.NumItems() && res == VYN_NO_ERROR; ++i) {
    const int h = ordering.Subscript(i);
    const int type = VYN_NodeTypeOf(workingCopy, h);
    if (type == VYN_TABLE) {
      // Rescaled into [0.5, 1] rather than [0, 1], the observed utility
      // never has probability 0 (a utility at its lowest under every
      // option would make the evidence impossible); a positive affine map
      // keeps the order of the expected utilities.
      if (!VYN_IsNodeObserved(workingCopy, h)) res = VYN_UtilityToChance(workingCopy, h, kLowestRescaledUtility);
    } else if (type == VYN_LIST) {
      // A decision keeps its parents: its table is what the solve chooses.
      const VYN_intArray parents(workingCopy.GetParents(h));
      // The type change can drop the decision's arcs, so its former parents are linked back one by
      // one.
      res = workingCopy.GetNode(h)->ChangeType(VYN_CPT);
      for (int p = 0; p < parents.NumItems() && res == VYN_NO_ERROR; ++p) {
        res = workingCopy.AddArc(parents.Subscript(p), h);
      }
    } else {
      res = VYN_ChanceToCpt(workingCopy, h);
    }
  }
  return res;
}

int VYN_ShachterSolver::CalcExpectedUtilities(int) {
  VYN_nodeValue* utility = VYN_NodeValueOf(workingCopy, mergedUtility);
  // Observing the first outcome makes each decision's posterior proportional to its expected
  // rescaled utility.
  int res = utility != nullptr ? utility->SetEvidence(0) : VYN_OUT_OF_RANGE;
  if (res != VYN_NO_ERROR) return res;
  if (decisionList.NumItems() == 0) return VYN_OUT_OF_RANGE;
  int best = 0;
  int n = 0;
  // Going backwards, each earlier decision is updated with every later one already fixed at its
  // best option.
  for (int i = decisionList.NumItems() - 1; i >= 0; --i) {
    const int k = decisionList.Subscript(i);
    // The table of a later decision changed in place, unseen by relevance.
    workingCopy.InvalidateAllBeliefs();
    ++beliefUpdates;
    res = workingCopy.CallBNAlgorithm();
    if (res != VYN_NO_ERROR) return res;
    VYN_nodeValue* value = VYN_NodeValueOf(workingCopy, k);
    n = workingCopy.GetNode(k)->Definition()->GetNumberOfOutcomes();
    VYN_Dmatrix* posterior = nullptr;
    // Of equal posteriors the last wins; beliefs that the update could not
    // compute count as all equal.
    best = n - 1;
    if (value->IsValueValid() && value->GetValue(&posterior) == VYN_NO_ERROR && posterior != nullptr &&
        posterior->GetSize() == n) {
      double top = 0.0;
      for (int j = 0; j < n; ++j) {
        // With >=, the last of equal maxima wins: a posterior of (0.3, 0.4, 0.4) chooses option 2.
        if (posterior->Subscript(j) >= top) {
          top = posterior->Subscript(j);
          best = j;
        }
      }
    }
    VYN_Dmatrix* table = TableOf(workingCopy, k);
    if (table == nullptr || n < 1) return VYN_OUT_OF_RANGE;
    table->FillWith(0.0);
    // The decision's outcome varies fastest, so each run of n entries is one parent configuration;
    // with n = 3 and 12 entries, ones land at best, best + 3, best + 6 and best + 9.
    for (int row = 0; row < table->GetSize(); row += n) table->Subscript(row + best) = 1.0;
  }
  // When the loop ends at i = 0, best and n belong to the first decision, whose value in the
  // original diagram is reshaped to n entries.
  VYN_nodeValue* first = VYN_NodeValueOf(*diagram, decisionList.Subscript(0));
  VYN_Dmatrix* choice = nullptr;
  res = first->GetValue(&choice);
  if (res == VYN_NO_ERROR && choice != nullptr) res = choice->Setup(&n, 1);
  if (res != VYN_NO_ERROR || choice == nullptr) return res != VYN_NO_ERROR ? res : VYN_OUT_OF_RANGE;
  choice->FillWith(0.0);
  choice->Subscript(best) = 1.0;
  // Only this value of the diagram becomes valid; all others stay invalidated.
  first->SetValueFlag(VYN_VALUE_VALID);
  return VYN_NO_ERROR;
}
