#ifndef VYN_INFERENCE_EXACT_SHACHTER_H
#define VYN_INFERENCE_EXACT_SHACHTER_H

#include "foundation/intarray.h"
#include "network/network.h"

// Shachter's influence-diagram solver, the "best policy algorithm": which
// option of the first undecided decision is best when every parent of that
// decision is observed. In a private working copy all utilities are merged
// into one additive utility table, which becomes a two-outcome chance node
// whose first outcome has the rescaled utility as its probability and is
// observed; then, from the last undecided decision to the first, the option
// of largest posterior is chosen and the decision's table made
// deterministic on it (one option for all its parent configurations). The
// first decision's value gets 1 at the chosen option and 0 elsewhere; no
// other value of the diagram is computed. Arcs that link consecutive
// decisions stay in the diagram.
//
// A solver serves one Solve and is then cleaned up and dropped.
class VYN_ShachterSolver {
 public:
  VYN_ShachterSolver();

  // 0, or the failing status: -2 with "Can't solve this network using best
  // policy algorithm" when the first undecided decision has an unobserved
  // parent (nothing changed); -2 with the merge message when the utilities
  // have more than 13 parents in all or their merged table would pass
  // 2^31 - 1 entries; a failure of the solve proper (no undecided decision:
  // -2; a failed belief update: its status) invalidates the diagram's
  // beliefs and is logged with "Error when running Shachter's algorithm".
  // The diagram's network flags and change mask are as before on every exit.
  int Solve(VYN_network* net);
  // With deep set empties the working copy and the decision list; always
  // forgets the diagram.
  int CleanUp(int deep);

  // 1 when the diagram can be solved, 0 when not, -42 when its decision
  // order cannot be made for lack of memory.
  int CanSolve();
  // The utility tables and multi-attribute nodes of net, in partial order.
  int FindAllUtilityNodes(VYN_network* net, VYN_intArray& out);
  // As Cooper's solver does.
  int FindAllPossibleIndexingParents();
  int GetNextTemporalChunk(int after, VYN_intArray& chunk);
  int LinkDecisionNodes();
  // The steps of Solve; 0 or a failure status.
  int FindAllDecisionNodes();
  int ConsolidateMAUs();
  int MergeUtilities();
  int TransformIntoBN();
  int CalcExpectedUtilities(int unused);

  VYN_network* diagram = nullptr;
  VYN_network workingCopy;
  VYN_intArray ordering;
  // The undecided decisions of the diagram, in temporal order.
  VYN_intArray decisionList;
  // The working copy's table that replaces all utilities.
  int mergedUtility = -1;
  VYN_intArray candidates;
  VYN_intArray addedArcs;
  // Runs of the working copy's Bayesian-network algorithm in the last Solve.
  int beliefUpdates = 0;

 private:
  int Run();
  int Fail(int status);
};

#endif
