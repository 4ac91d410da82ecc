#ifndef VYN_INFERENCE_EXACT_COOPER_H
#define VYN_INFERENCE_EXACT_COOPER_H

#include "foundation/dmatrix.h"
#include "foundation/intarray.h"
#include "network/network.h"

#include <vector>

class VYN_nodeValue;

// The most scenarios, and the most entries of all value tables over
// indexing parents, that Cooper's solver takes on: 2^24 numbers are 128 MB
// (some 160 MB at the solve's peak), which a Java host's process bears
// beside its heap on a 24 GB machine.
constexpr long long VYN_COOPER_LIMIT = 1LL << 24;

// Cooper's influence-diagram solver, the default one. It turns the diagram
// into a Bayesian network in a private working copy (utility tables become
// two-outcome chance nodes whose first outcome has the utility rescaled into
// [0, 1] as its probability, decisions become parentless chance nodes) and
// runs the copy's Bayesian-network algorithm once per scenario: per
// combination of outcomes of the decisions and of the chance nodes observed
// before a decision that matter to the utility (the scenario nodes). The
// beliefs and expected utilities per scenario go into the diagram's values,
// indexed by their indexing parents; then the scenario table of the global
// utility is rolled back like a decision tree (expectation over chance
// nodes, maximum over decisions) and every decision gets its table of
// expected utilities per option. Terminal utilities are summed by a
// temporary multi-attribute node of the diagram, deleted again before Solve
// returns. Arcs that link consecutive decisions stay in the diagram.
//
// A solver serves one Solve and is then cleaned up and dropped.
class VYN_CooperSolver {
 public:
  VYN_CooperSolver();

  // 0, or the failing status: -2 for a null network; a failure after the
  // global utility is found invalidates the diagram's beliefs and is logged
  // with "Error when running Cooper's algorithm" (-5 when some scenario
  // could not be evaluated by a sampler, each such scenario logged first;
  // -42 when the scenarios or the entries of the value tables would pass
  // VYN_COOPER_LIMIT, logged first with both counts before any table is
  // made or any scenario run, or when a table cannot be made, logged with
  // the node). Without any utility node the beliefs are still computed,
  // every decision is left not valid and the result is 0. The diagram's
  // network flags and change mask are as before on every exit.
  int Solve(VYN_network* net);
  // With deep set empties the working copy and the lists; always deletes a
  // temporary global utility still in the diagram and forgets the diagram.
  int CleanUp(int deep);

  // The steps of Solve; 0 or a failure status.
  int FindGlobalUtility();
  int FindAllUtilityNodes(VYN_network* net);
  int FindAllPossibleIndexingParents();
  int GetNextTemporalChunk(int after, VYN_intArray& chunk);
  int LinkDecisionNodes();
  int SetAllIndexingParents();
  int PruneIrrelevantParts();
  int TransformIntoBN();
  int CalcExpectedUtilities(int position);
  int UpdateNode(int handle);
  int DeNormalizeUtilityNodes();
  int CalculateMAUNodes();
  int SolveDecisionTree();
  int PropagateHighestUtilities(VYN_Dmatrix& table, int dimension);
  int InvalidateDecisions(VYN_network* net);
  // The coordinates of the node's diagram value at the present scenario:
  // one per indexing parent (the outcome set at it); -2 for an indexing
  // parent that is not a scenario node.
  int BuildCustomVector(int handle, VYN_intArray& coordinates);

  VYN_network* diagram = nullptr;
  VYN_network workingCopy;
  // Utility tables and multi-attribute nodes of the diagram, in partial order.
  VYN_intArray utilityList;
  // The working copy's partial order once it is a Bayesian network.
  VYN_intArray ordering;
  // The candidates that some value depends on, in candidate order, and the
  // outcome set at each in the present scenario.
  VYN_intArray scenarioNodes;
  VYN_intArray scenario;
  // Decisions and chance nodes observed before a decision, in temporal order.
  VYN_intArray candidates;
  int globalUtility = -1;
  int temporaryNode = 0;
  int decisionTree = 1;
  // (earlier decision, next decision) pairs of the arcs that linking added.
  VYN_intArray addedArcs;
  // Runs of the working copy's Bayesian-network algorithm in the last Solve.
  int beliefUpdates = 0;

 private:
  int Run();
  int Fail(int status);
  int RunBN();
  // A value that SetAllIndexingParents remakes: the node, the candidates
  // that index it, in order, and whether its table starts as VYN_UNDEF.
  struct IndexedValue {
    int node;
    std::vector<int> parents;
    bool undefined;
  };
  // AddIndexingParent on the diagram value of `node`; a failure (a table
  // that would be too large) is logged with the node.
  int AddIndexingParent(int node, int parent);
  // The probe of one candidate for one node: whether clearing the
  // candidate's evidence in the copy invalidates the node; if so the
  // candidate is appended to `found` and marked used.
  int Probe(int candidate, int node, std::vector<char>& used, std::vector<int>& found);
  // The last pass of the probes: every other value that the enumeration
  // writes, with the used candidates observed; appended to `values`.
  int ProbeOtherValues(std::vector<char>& used, std::vector<IndexedValue>& values);
  // VYN_OUT_OF_MEMORY, logged with the counts, when the scenarios or the
  // entries of the tables of `values` and of the decisions pass
  // VYN_COOPER_LIMIT; else 0.
  int CheckSize(const std::vector<IndexedValue>& values);
  // CheckSize's refusal, before any probe, of a diagram whose scenario nodes
  // found from its arcs alone make more scenarios than a 64-bit count
  // holds; else 0.
  int RefuseScenariosPastTheCap();
  int LogFailedScenario(int positions);
  int SetDecisionTable(int decision, const VYN_intArray& parents, const VYN_Dmatrix& tree, bool spread);
  void DeleteTemporaryNode();
  void MarkValues();

  // Per handle: whether the diagram value holds numbers from the copy, and
  // the scenario positions of its indexing parents.
  std::vector<char> written;
  std::vector<std::vector<int>> parentPositions;
  // Per handle: 1 for a scenario node that is a chance node.
  std::vector<char> chanceScenario;
};

// Services that Shachter's solver and the value-of-information assessment
// share with Cooper's.

// Keeps a network's flags and change mask for the duration of a solve: the
// automatic update is switched off and the change mask set to 0 until the
// keeper goes, which restores both.
class VYN_solveScope {
 public:
  explicit VYN_solveScope(VYN_network& net);
  ~VYN_solveScope();
  VYN_solveScope(const VYN_solveScope&) = delete;
  VYN_solveScope& operator=(const VYN_solveScope&) = delete;

 private:
  VYN_network& network;
  int flags;
  int mask;
};

// Lookups on a node of a network: its definition type id
// (VYN_NO_DEFINITION for a free handle or a node without definition), its
// value (null for a free handle) and whether its value is observed.
int VYN_NodeTypeOf(const VYN_network& net, int handle);
VYN_nodeValue* VYN_NodeValueOf(const VYN_network& net, int handle);
bool VYN_IsNodeObserved(const VYN_network& net, int handle);

// The possible indexing parents of the diagram in temporal order: every
// decision and every chance node with a decision child that holds no
// evidence. 0 or a failure status.
int VYN_FindIndexingCandidates(VYN_network& diagram, VYN_intArray& candidates);
// The candidates after `after` (from the first when it is -1) up to and
// including the next decision; empty when `after` is the last or no
// candidate. 0.
int VYN_NextTemporalChunk(VYN_network& diagram, const VYN_intArray& candidates, int after, VYN_intArray& chunk);
// Adds an arc from each decision to the next one when neither it nor the
// chunk between them is adjacent to it, logging "Temporal order assumed:
// node [<earlier>] before node [<later>]" under -2, and appends the pairs to
// addedArcs. 0.
int VYN_LinkDecisionNodes(VYN_network& diagram, const VYN_intArray& candidates, VYN_intArray& addedArcs);
// Turns a utility table of the working copy into a chance node with two
// outcomes whose first has the utility rescaled into [lowest, 1] as its
// probability (a constant table gives 1). 0 or a failure status.
int VYN_UtilityToChance(VYN_network& copy, int handle, double lowest);
// Turns every other node of the working copy into a CPT node, except CAST
// and DeMorgan nodes, whose tables the Bayesian-network algorithms read
// as they are (as CPTs they would lose their probabilities). 0 or the type
// change's status.
int VYN_ChanceToCpt(VYN_network& copy, int handle);
// Readies the working copy for the scenario runs: relevance and functional
// determination on, change mask 0xC, no targets (every node is computed),
// every belief invalidated.
void VYN_PrepareScenarioRuns(VYN_network& copy);

#endif
