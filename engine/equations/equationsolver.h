#ifndef VYN_EQUATIONS_EQUATIONSOLVER_H
#define VYN_EQUATIONS_EQUATIONSOLVER_H

#include <map>
#include <memory>
#include <string>
#include <vector>

class VYN_expression;
class VYN_network;
class VYN_valEqEvaluation;

// Computes the values of a network of equation and coupled-equation nodes:
// exactly in partial order when no equation holds a distribution, else by
// forward sampling (the network's sample count); each coupled component is
// solved by Newton's method with a forward-difference Jacobian. Results go
// into the nodes' VYN_valEqEvaluation values. Made for one call.
class VYN_equationSolver {
 public:
  // Known values by node identifier (byte-wise order); an identifier that
  // is there keeps its first value.
  using Values = std::map<std::string, double>;

  explicit VYN_equationSolver(VYN_network* network);
  VYN_equationSolver(const VYN_equationSolver&) = delete;
  VYN_equationSolver& operator=(const VYN_equationSolver&) = delete;
  ~VYN_equationSolver();

  // Checks the kinds (-2 logged for a node that is not an equation or
  // coupled equation, or a coupled equation with a distribution; nothing
  // written), then Sampling or Exact.
  int Solve();
  // Every node in partial order: a computed value with deviation 0. Evidence
  // plays no part. 0, or the code of a component that failed (logged).
  int Exact();
  // numberOfSamples passes in partial order; a root node with evidence gives
  // its evidence to every pass. 0; -2 for a value equal to VYN_UNDEF.
  int Sampling();
  // The value of an equation node for the known values of its parents: 0,
  // or -2 when a parent has no known value (result not written).
  int Evaluate(int handle, const Values& known, double& result);
  // Solves the component of a coupled-equation node into out: 0; -2 for a
  // listed member that names no node or an outside parent without a known
  // value (logged), or when Newton's method fails (logged).
  int EvaluateSCC(int handle, const Values& known, Values& out);
  // Gaussian elimination of A x = b without size pivoting (a zero pivot is
  // swapped with the next row that has a non-zero entry there); A and b are
  // overwritten. 0, or -2 for a singular matrix.
  static int Gelimd(std::vector<std::vector<double>>& a, std::vector<double>& b, std::vector<double>& x);

  // The iterations of the last Newton run.
  int GetIterationCount() const { return iterations; }
  int GetIterationLimit() const { return iterationLimit; }
  void SetIterationLimit(int limit) { iterationLimit = limit; }

 private:
  class Residuals;

  // The expressions that give the equation nodes' values, made once per
  // call: a node whose equation is not "id = expression without id" is
  // solved for its identifier. -2 (logged) when that fails.
  int PrepareExpressions();
  // Solves the component of a coupled-equation node (unless a member is
  // known already), hands each member's value to store on its value and
  // makes it known; the component's failure code, logged.
  int SolveComponent(int handle, Values& known, void (*store)(VYN_valEqEvaluation&, double));
  int NewtonSolverNonLinear(std::vector<double>& x, std::vector<double>& F, double step, int limit,
                            Residuals& residuals);

  VYN_network* network;
  int iterationLimit;
  double differenceStep;
  int iterations;
  // Per handle, the solved form of an equation node that needs one.
  std::map<int, std::unique_ptr<VYN_expression>> solved;
};

// Two roads of the equation algorithm that hand an equation network to other
// algorithms on a temporary network built from it; the results come back
// into the equation nodes' values. A handle map has one entry per handle of
// the source up to its last node: the handle of the node's copy, or -1.

// The discrete copy: one CPT per equation node with discretisation
// intervals (its states the intervals, its table the node's discretised
// table, sampled when none is cached or the cached one does not fit the
// parents; arcs from the parents that have copies) and the evidence moved
// to the interval holding it. target must be empty. 0, or the first failure
// (a table that cannot be sampled, logged by the equation; an impossible
// observation).
int VYN_CreateDiscretizedNetwork(VYN_network& source, VYN_network& target, std::vector<int>& map);
// Updates the discrete copy with the source's default Bayesian-network
// algorithm and the source's sampling settings (sample counts, algorithm
// parameters): a state the copy's evidence forces comes back as the midpoint
// of its interval (propagated evidence), valid beliefs as discretised
// beliefs. A failure is returned unchanged, with the source's values
// unwritten.
int VYN_SolveDiscretized(VYN_network& source);

// The hybrid copy: every equation node becomes a continuous-equation node
// (inverses for the variables of its expression) or, when its expression is
// a distribution, a distribution node, both with the node's range; each
// distribution inside an expression becomes an auxiliary distribution node
// ("c", "d"... skipping identifiers of the source) on [-10, 10], widened to
// the distribution's mean plus or minus six deviations when its parameters
// are constants. Arcs follow the source's; observed values pass their
// evidence on. A source holding another kind of node, or an equation that
// cannot be solved for a variable, is refused: the code logged with
// "Conversion to HBN failed for node <id>", every belief of the source
// invalid. target must be empty.
int VYN_CreateHbnNetwork(VYN_network& source, VYN_network& target, std::vector<int>& map);
// What the hybrid copy's update left for the source: every unobserved
// node takes its copy's propagated evidence, else its copy's samples.
void VYN_TakeHbnResults(VYN_network& source, VYN_network& target, const std::vector<int>& map);
// Builds the hybrid copy, updates it with the source's default hybrid
// algorithm and sampling settings (sample counts, algorithm parameters) and
// takes the results; a failed update is logged ("HBN
// algorithm failed.") and leaves every belief of the source invalid.
int ConvertToHbnAndSolve(VYN_network& source);

#endif
