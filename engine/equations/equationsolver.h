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

#endif
