/*
 * Solves networks of equation nodes in three ways. VYN_equationSolver::Solve rejects node kinds it
 * cannot handle and caches solved forms of equations not written as "id = expression". It then
 * walks the whole ordering once (Exact) or once per sample (Sampling), evaluating plain equations
 * from their parents' known values. Coupled components are solved jointly by a finite-difference
 * Newton method over residual forms (Residuals) with Gaussian elimination. VYN_SolveDiscretized
 * copies discretised equation nodes into a temporary network of CPT nodes, updates it and writes
 * interval beliefs back. ConvertToHbnAndSolve builds a temporary hybrid network in which each
 * distribution inside an equation becomes an auxiliary node, solves it, and copies results back
 * through a handle map.
 */
#include "equations/equationsolver.h"

#include "equations/defequation.h"
#include "equations/defequationscc.h"
#include "equations/defhybrid.h"
#include "equations/expression.h"
#include "equations/generalequation.h"
#include "equations/helement.h"
#include "equations/valcontinuous.h"
#include "equations/valequationevaluation.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace {

// These are the defaults of the solver's iteration limit and finite-difference step, which the
// constructor stores.
constexpr int kDefaultIterationLimit = 1000000;
constexpr double kDefaultDifferenceStep = 1e-6;
// Newton stops once the sum of the absolute changes of all unknowns in one step falls below this
// value: changes of 0.00003 and 0.00005 total 0.00008 and stop it.
constexpr double kConvergence = 0.0001;
// Up to this many parents an equation is walked once per parent to give them
// their values; beyond, once for all of them.
constexpr int kParentsWalkedOneByOne = 8;

const char* const kSCCFailed = "Faile in computing SCC.";
const char* const kNewtonFailed = "Faile in solving nonlinear quations.";

// A temporary copy is solved with the caller's settings: its sample counts,
// its algorithms' parameters and its default algorithms (the seed of the
// samplers is the process's, shared by both networks).
void TakeSolvingSettings(const VYN_network& source, VYN_network& target) {
  // numberOfSamples is copied as a field; the other settings go through their accessors.
  target.numberOfSamples = source.numberOfSamples;
  target.SetNumberOfDiscretizationSamples(source.GetNumberOfDiscretizationSamples());
  target.EnableZeroAvoidance(source.IsZeroAvoidanceEnabled());
  target.SetEPISParams(source.GetEPISParams());
  target.SetLBPParams(source.GetLBPParams());
  target.SetAnnealedMAPParams(source.GetAnnealedMAPParams());
  target.SetDefaultBNAlgorithm(source.GetDefaultBNAlgorithm());
  target.SetDefaultHBNAlgorithm(source.GetDefaultHBNAlgorithm());
}

// Null for a missing node and for a value that is not an equation evaluation.
VYN_valEqEvaluation* EquationValue(VYN_network& net, int handle) {
  VYN_node* node = net.GetNode(handle);
  if (node == nullptr) return nullptr;
  return dynamic_cast<VYN_valEqEvaluation*>(node->Value());
}

VYN_equation* EquationDefinition(const VYN_network& net, int handle) {
  const VYN_node* node = net.GetNode(handle);
  // The dynamic_cast makes any other definition kind answer null.
  return node != nullptr ? dynamic_cast<VYN_equation*>(node->Definition()) : nullptr;
}

VYN_equationSCC* CoupledDefinition(const VYN_network& net, int handle) {
  const VYN_node* node = net.GetNode(handle);
  return node != nullptr ? dynamic_cast<VYN_equationSCC*>(node->Definition()) : nullptr;
}

// The equation of an equation or coupled-equation node; null for another
// kind.
const VYN_generalEquation* EquationOf(const VYN_network& net, int handle) {
  // A plain equation definition is tried before a coupled one.
  if (const VYN_equation* def = EquationDefinition(net, handle)) return &def->GetEquation();
  if (const VYN_equationSCC* def = CoupledDefinition(net, handle)) return &def->GetEquation();
  return nullptr;
}

// The expression giving an equation node's value: the right side of
// "id = expression" without id, else the equation solved for id (kept in
// solvedForm). Null when it cannot be solved.
const VYN_expression* DefiningExpression(const VYN_generalEquation& equation, const std::string& id,
                                         VYN_generalEquation& solvedForm, int& res) {
  res = VYN_NO_ERROR;
  const VYN_expression* lhs = equation.GetLHS();
  // The fast path needs a positive variable named id on the left and no id on the right: "x = a +
  // b" gives a + b for x, while "-x = a" or "x = x*a" go to SolveFor.
  if (lhs != nullptr && lhs->Type() == VYN_EXPR_VARIABLE && lhs->GetSign() > 0 &&
      static_cast<const VYN_variable*>(lhs)->GetName() == id && equation.GetRHS()->Count(id) == 0) {
    return equation.GetRHS();
  }
  // The returned expression lives in solvedForm, so it stays valid only as long as the caller
  // keeps solvedForm. A form without a left side answers VYN_OUT_OF_RANGE.
  solvedForm = equation;
  res = solvedForm.GetLHS() == nullptr ? VYN_OUT_OF_RANGE : solvedForm.SolveFor(id);
  return res == VYN_NO_ERROR ? solvedForm.GetRHS() : nullptr;
}

// Collects, per member, the variables of a tree that name it.
class MemberSlots : public VYN_variableVisitor {
 public:
  MemberSlots(const std::vector<std::string>& memberIds, std::vector<std::vector<VYN_variable*>>& out)
      : ids(memberIds), slots(out) {}
  // Each variable is compared with every member id and stored under each match, so slots[j] holds
  // every place where member j occurs in the tree.
  void Visit(VYN_variable& variable) override {
    for (size_t j = 0; j < ids.size(); ++j) {
      if (variable.GetName() == ids[j]) slots[j].push_back(&variable);
    }
  }

 private:
  const std::vector<std::string>& ids;
  std::vector<std::vector<VYN_variable*>>& slots;
};

}  // namespace

// The residual forms of one component, built once: member i's equation as
// 0 = right - left with its outside parents' values assigned, and the
// variables of each form that stand for each member.
class VYN_equationSolver::Residuals {
 public:
  int Build(VYN_network& net, const std::vector<int>& members, const Values& known) {
    const size_t n = members.size();
    std::vector<std::string> ids;
    // ids[i] is the id of members[i], and this order defines unknown j of the solve.
    for (int m : members) ids.emplace_back(net.GetNode(m)->GetId());
    forms.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      const VYN_generalEquation* equation = EquationOf(net, members[i]);
      // This checks the stored equation. The copy's halves are checked again below, and a copy
      // missing them is reported as lack of memory.
      if (equation == nullptr || equation->GetLHS() == nullptr || equation->GetRHS() == nullptr) {
        const std::string message = "Node " + ids[i] + " has no equation to solve";
        return ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
      }
      forms.push_back(*equation);
      VYN_generalEquation& form = forms.back();
      if (form.GetLHS() == nullptr || form.GetRHS() == nullptr) return ErrorH.LogError(VYN_OUT_OF_MEMORY);
      const VYN_intArray& parents = net.GetParents(members[i], VYN_ARC_NORMAL);
      for (int k = 0; k < parents.NumItems(); ++k) {
        const int p = parents.Subscript(k);
        const std::string pid = net.GetNode(p)->GetId();
        bool member = false;
        // A parent inside the component stays a variable and is solved with the others.
        for (int m : members) member = member || m == p;
        if (member) continue;
        // Every parent outside the component must already have a value in known, under its id.
        const auto found = known.find(pid);
        if (found == known.end()) {
          // Its value would enter as VYN_UNDEF.
          const std::string message = "Coupled-equation node " + ids[i] + " needs the value of its parent " +
                                      pid + ", which is not known when its component is solved";
          return ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
        }
        // The outside parent is fixed to its value, so only the members' variables remain unknown.
        form.Assign(pid, found->second);
      }
      // After this call the right side holds the residual that Evaluate reads.
      form.GeneralForm();
    }
    // slots[i][j] lists the variables of form i that stand for member j. Only the right side is
    // walked, since it holds the residual.
    slots.assign(n, std::vector<std::vector<VYN_variable*>>(n));
    for (size_t i = 0; i < n; ++i) {
      MemberSlots visitor(ids, slots[i]);
      forms[i].GetRHS()->Accept(visitor);
    }
    return VYN_NO_ERROR;
  }

  // F at x; false when a residual is not finite.
  bool Evaluate(const std::vector<double>& x, std::vector<double>& F) {
    for (size_t i = 0; i < forms.size(); ++i) {
      for (size_t j = 0; j < x.size(); ++j) {
        // The trial values are written into the variable nodes themselves, so each call overwrites
        // the previous point.
        for (VYN_variable* v : slots[i][j]) v->SetValue(x[j]);
      }
      F[i] = forms[i].GetRHS()->Evaluate();
      // The loop stops at the first non-finite residual, leaving the later entries of F from an
      // earlier call.
      if (!std::isfinite(F[i])) return false;
    }
    return true;
  }

 private:
  // One residual form per member, in member order.
  std::vector<VYN_generalEquation> forms;
  // Indexed [form][member], as filled by Build.
  std::vector<std::vector<std::vector<VYN_variable*>>> slots;
};

VYN_equationSolver::VYN_equationSolver(VYN_network* net)
    : network(net),
      iterationLimit(kDefaultIterationLimit),
      differenceStep(kDefaultDifferenceStep),
      iterations(0) {}

VYN_equationSolver::~VYN_equationSolver() = default;

int VYN_equationSolver::Solve() {
  // Without a network nothing is solved.
  if (network == nullptr) return VYN_OUT_OF_RANGE;
  bool sampling = false;
  // One pass over all nodes decides the method. Any distribution in a plain equation selects
  // Sampling. A distribution in a coupled equation, or a node of any other kind, refuses the whole
  // network.
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    if (EquationDefinition(*network, h) != nullptr) {
      if (EquationOf(*network, h)->HasDistributions()) sampling = true;
    } else if (CoupledDefinition(*network, h) != nullptr) {
      if (EquationOf(*network, h)->HasDistributions()) {
        return ErrorH.LogError(
            VYN_OUT_OF_RANGE,
            "Unable to sovle a network contains strongly-coupled components with distribution "
            "definitions.");
      }
    } else {
      return ErrorH.LogError(VYN_OUT_OF_RANGE, "Unable to handle hybrid networks with equation solver.");
    }
  }
  // Allocation failures in the vectors, strings and maps below arrive as std::bad_alloc and are
  // turned into VYN_OUT_OF_MEMORY.
  try {
    const int res = PrepareExpressions();
    if (res != VYN_NO_ERROR) return res;
    return sampling ? Sampling() : Exact();
  } catch (const std::bad_alloc&) {
    return ErrorH.LogError(VYN_OUT_OF_MEMORY);
  }
}

int VYN_equationSolver::PrepareExpressions() {
  // The cache is rebuilt on each Solve, so forms from an earlier structure do not linger.
  solved.clear();
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    // Coupled equations are skipped here; Residuals builds their forms per component.
    if (EquationDefinition(*network, h) == nullptr) continue;
    const VYN_generalEquation& equation = *EquationOf(*network, h);
    const std::string own = network->GetNode(h)->GetId();
    // Written otherwise than "id = expression" ("2*y = x"), the node's value
    // is the equation solved for it.
    VYN_generalEquation copy;
    int res = VYN_NO_ERROR;
    const VYN_expression* expression = DefiningExpression(equation, own, copy, res);
    if (expression == nullptr) {
      const std::string message = "The equation of node " + own + " cannot be solved for " + own;
      return ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
    }
    // An equation already in "id = expression" form needs no cached copy; Evaluate then uses its
    // right side directly.
    if (expression == equation.GetRHS()) continue;
    // Cloned because expression points into copy, which ends with this iteration.
    std::unique_ptr<VYN_expression> form(expression->Clone());
    if (form == nullptr) return ErrorH.LogError(VYN_OUT_OF_MEMORY);
    solved[h] = std::move(form);
  }
  return VYN_NO_ERROR;
}

int VYN_equationSolver::Evaluate(int handle, const Values& known, double& result) {
  VYN_equation* definition = EquationDefinition(*network, handle);
  if (definition == nullptr) return VYN_OUT_OF_RANGE;
  const auto form = solved.find(handle);
  // The cached solved form takes precedence over the definition's right side.
  VYN_expression* expression = form != solved.end() ? form->second.get() : definition->GetEquation().GetRHS();
  if (expression == nullptr) return VYN_OUT_OF_RANGE;
  // The parents' values, in order until one has none. A few parents are
  // given theirs one walk of the equation each; many (a sum of thousands)
  // theirs in one walk.
  const VYN_intArray& parents = network->GetParents(handle, VYN_ARC_NORMAL);
  // Example: three parents get three Assign calls, while twenty parents are gathered into values
  // and assigned in one walk.
  const bool oneWalk = parents.NumItems() > kParentsWalkedOneByOne;
  Values values;
  int res = VYN_NO_ERROR;
  // The loop stops at the first parent without a known value. The values collected before it are
  // still assigned below, before the error is returned.
  for (int i = 0; i < parents.NumItems() && res == VYN_NO_ERROR; ++i) {
    const std::string id = network->GetNode(parents.Subscript(i))->GetId();
    const auto found = known.find(id);
    if (found == known.end()) {
      res = VYN_OUT_OF_RANGE;
    } else if (oneWalk) {
      values.emplace(id, found->second);
    } else if (form != solved.end()) {
      // Assignment goes into the cached form when there is one, and otherwise through the
      // definition.
      expression->Assign(id, found->second);
    } else {
      definition->Assign(id, found->second);
    }
  }
  if (oneWalk && form != solved.end()) expression->Assign(values);
  if (oneWalk && form == solved.end()) definition->Assign(values);
  if (res != VYN_NO_ERROR) return res;
  // Reached only when every parent had a value.
  result = expression->Evaluate();
  return VYN_NO_ERROR;
}

int VYN_equationSolver::Exact() {
  // known grows by id as nodes are computed, so a node evaluated before one of its parents fails
  // in Evaluate with VYN_OUT_OF_RANGE.
  const VYN_intArray order(network->WholeOrdering());
  Values known;
  for (int i = 0; i < order.NumItems(); ++i) {
    const int h = order.Subscript(i);
    const std::string id = network->GetNode(h)->GetId();
    if (EquationDefinition(*network, h) != nullptr) {
      double v = 0;
      const int res = Evaluate(h, known, v);
      if (res != VYN_NO_ERROR) return res;
      VYN_valEqEvaluation* value = EquationValue(*network, h);
      if (value != nullptr) value->SetComputedValue(v);
      known.emplace(id, v);
      continue;
    }
    // Solve has admitted only plain and coupled equations, so any other node here is a coupled
    // member. The captureless lambda converts to the function pointer that SolveComponent takes.
    const int res =
        SolveComponent(h, known, [](VYN_valEqEvaluation& member, double v) { member.SetComputedValue(v); });
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_equationSolver::Sampling() {
  const VYN_intArray order(network->WholeOrdering());
  for (int i = 0; i < order.NumItems(); ++i) {
    // Every evaluation value is opened for sampling before the first sample.
    VYN_valEqEvaluation* value = EquationValue(*network, order.Subscript(i));
    if (value != nullptr) value->SamplingStart();
  }
  for (int s = 0; s < network->numberOfSamples; ++s) {
    // Each sample starts with no known values, so every node is drawn or solved again.
    Values known;
    for (int i = 0; i < order.NumItems(); ++i) {
      const int h = order.Subscript(i);
      const std::string id = network->GetNode(h)->GetId();
      VYN_valEqEvaluation* value = EquationValue(*network, h);
      if (EquationDefinition(*network, h) != nullptr) {
        double v = 0;
        // Only a root node with evidence takes its observed value; an observed node with parents
        // is still evaluated from them.
        if (network->NumParents(h) == 0 && value != nullptr && value->IsObserved()) {
          value->GetEvidence(v);
        } else {
          const int res = Evaluate(h, known, v);
          if (res != VYN_NO_ERROR) return res;
        }
        // An undefined value ends the run with VYN_OUT_OF_RANGE.
        if (v == VYN_UNDEF) return VYN_OUT_OF_RANGE;
        if (value != nullptr) value->AddSample(v);
        known.emplace(id, v);
        continue;
      }
      const int res =
          SolveComponent(h, known, [](VYN_valEqEvaluation& member, double v) { member.AddSample(v); });
      if (res != VYN_NO_ERROR) return res;
    }
  }
  // Sampling is closed only after all samples have been added.
  for (int i = 0; i < order.NumItems(); ++i) {
    VYN_valEqEvaluation* value = EquationValue(*network, order.Subscript(i));
    if (value != nullptr) value->SamplingEnd();
  }
  return VYN_NO_ERROR;
}

int VYN_equationSolver::SolveComponent(int handle, Values& known,
                                       void (*store)(VYN_valEqEvaluation&, double)) {
  // A component is solved when its first member comes up in the order; later members find their
  // ids in known and return here.
  if (known.count(network->GetNode(handle)->GetId()) > 0) return VYN_NO_ERROR;
  Values out;
  const int res = EvaluateSCC(handle, known, out);
  if (res != VYN_NO_ERROR) {
    // The failure is logged under VYN_OUT_OF_RANGE, but the code returned is the one from
    // EvaluateSCC.
    ErrorH.LogError(VYN_OUT_OF_RANGE, kSCCFailed);
    return res;
  }
  for (const auto& [member, v] : out) {
    VYN_valEqEvaluation* value = EquationValue(*network, network->FindNode(member.c_str()));
    if (value != nullptr) store(*value, v);
    // emplace keeps an existing entry, so a member that is already known keeps its value.
    known.emplace(member, v);
  }
  return VYN_NO_ERROR;
}

int VYN_equationSolver::EvaluateSCC(int handle, const Values& known, Values& out) {
  const VYN_equationSCC* definition = CoupledDefinition(*network, handle);
  if (definition == nullptr) return VYN_OUT_OF_RANGE;
  // The node itself is unknown 0, and the members listed by GetOtherSCCVars follow in that order.
  // A listed id with no node fails the solve.
  std::vector<int> members{handle};
  for (const std::string& id : definition->GetOtherSCCVars()) {
    const int m = network->FindNode(id.c_str());
    if (m < 0) return VYN_OUT_OF_RANGE;
    members.push_back(m);
  }
  Residuals residuals;
  int res = residuals.Build(*network, members, known);
  if (res != VYN_NO_ERROR) return res;
  // Every unknown starts at 0.
  std::vector<double> x(members.size(), 0.0);
  std::vector<double> F(members.size(), 0.0);
  res = NewtonSolverNonLinear(x, F, differenceStep, iterationLimit, residuals);
  if (res != VYN_NO_ERROR) {
    ErrorH.LogError(VYN_OUT_OF_RANGE, kNewtonFailed);
    return res;
  }
  // Values go out by id, matched to members by position.
  for (size_t j = 0; j < members.size(); ++j) out.emplace(network->GetNode(members[j])->GetId(), x[j]);
  return VYN_NO_ERROR;
}

int VYN_equationSolver::NewtonSolverNonLinear(std::vector<double>& x, std::vector<double>& F, double step,
                                              int limit, Residuals& residuals) {
  // iterations counts the Newton steps of the last solve, including the step that converged.
  iterations = 0;
  const size_t n = x.size();
  if (n == 0) return VYN_NO_ERROR;
  std::vector<std::vector<double>> J(n, std::vector<double>(n));
  std::vector<double> shifted(n);
  std::vector<double> b(n);
  std::vector<double> next(n);
  // Each step solves J * next = J * x - F, which is the Newton update next = x - J^-1 F. Example
  // with one member whose equation is x = 2, residual 2 - x: from x = 0, F = 2 and J = -1 give b =
  // -2 and next = 2, with d = 2. The following step has F = 0, next = 2 and d = 0, and stops.
  for (int it = 0; it < limit; ++it) {
    iterations = it + 1;
    if (!residuals.Evaluate(x, F)) return VYN_OUT_OF_RANGE;
    for (size_t j = 0; j < n; ++j) {
      const double a = x[j];
      // A step relative to a large |a|: a fixed step would vanish below its
      // ulp and leave the column 0/0.
      const double h = std::fabs(a) > 1 ? step * std::fabs(a) : step;
      // With a = 5e7 the step is 50; with a = 0.5 it stays 1e-6.
      x[j] = a + h;
      const bool finite = residuals.Evaluate(x, shifted);
      // The divisor is the difference actually stored, which rounding can make differ from h.
      const double denominator = x[j] - a;
      // x[j] is restored before any return, so the next column sees the unshifted point.
      x[j] = a;
      if (!finite) return VYN_OUT_OF_RANGE;
      for (size_t k = 0; k < n; ++k) {
        J[k][j] = (shifted[k] - F[k]) / denominator;
        if (!std::isfinite(J[k][j])) return VYN_OUT_OF_RANGE;
      }
    }
    for (size_t k = 0; k < n; ++k) {
      double sum = 0;
      for (size_t j = 0; j < n; ++j) sum += J[k][j] * x[j];
      b[k] = sum - F[k];
    }
    // A Jacobian that elimination cannot solve ends the solve with VYN_OUT_OF_RANGE.
    if (Gelimd(J, b, next) != VYN_NO_ERROR) return VYN_OUT_OF_RANGE;
    double d = 0;
    for (size_t k = 0; k < n; ++k) {
      if (!std::isfinite(next[k])) return VYN_OUT_OF_RANGE;
      d += std::fabs(x[k] - next[k]);
    }
    x = next;
    // Running out of iterations without convergence also returns VYN_NO_ERROR with the last x;
    // iterations then equals limit.
    if (d < kConvergence) break;
  }
  return VYN_NO_ERROR;
}

// Solves a x = b by forward elimination and back substitution, changing a and b in place.
int VYN_equationSolver::Gelimd(std::vector<std::vector<double>>& a, std::vector<double>& b,
                               std::vector<double>& x) {
  const size_t n = a.size();
  if (b.size() != n) return VYN_OUT_OF_RANGE;
  x.assign(n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    // A zero or NaN pivot (NaN is the only value unequal to itself) is replaced by the first later
    // row with a nonzero entry in column i. If no such row exists, the system is refused.
    if (a[i][i] == 0 || a[i][i] != a[i][i]) {
      size_t swap = i + 1;
      while (swap < n && a[swap][i] == 0) ++swap;
      if (swap >= n) return VYN_OUT_OF_RANGE;
      std::swap(a[i], a[swap]);
      std::swap(b[i], b[swap]);
    }
    for (size_t k = i + 1; k < n; ++k) {
      const double factor = a[k][i] / a[i][i];
      // Column i below the pivot is not updated because later steps read only the columns after i.
      for (size_t j = i + 1; j < n; ++j) a[k][j] -= factor * a[i][j];
      b[k] -= factor * b[i];
    }
  }
  // i counts down from n - 1 to 0 through the unsigned test i-- > 0.
  for (size_t i = n; i-- > 0;) {
    double sum = b[i];
    for (size_t j = i + 1; j < n; ++j) sum -= a[i][j] * x[j];
    x[i] = sum / a[i][i];
  }
  return VYN_NO_ERROR;
}

// Discretised solving

namespace {

// The handle map of a source: -1 for every handle up to its last node.
int StartMap(const VYN_network& source, std::vector<int>& map) {
  // Index h of map holds the handle of h's copy in the target, and -1 means none. A network
  // without nodes gives an empty map.
  const int last = source.GetLastNode();
  try {
    map.assign(static_cast<size_t>(last >= 0 ? last + 1 : 0), -1);
  } catch (const std::bad_alloc&) {
    return ErrorH.LogError(VYN_OUT_OF_MEMORY);
  }
  return VYN_NO_ERROR;
}

int CopyOf(const std::vector<int>& map, int handle) {
  // Any handle outside the map answers -1, like a node without a copy.
  return handle >= 0 && static_cast<size_t>(handle) < map.size() ? map[static_cast<size_t>(handle)] : -1;
}

// The interval of an observed number: the first whose upper bound lies
// above it, else the last.
int IntervalOf(const VYN_equation& equation, double value) {
  const auto& intervals = equation.GetDiscIntervals();
  const int count = static_cast<int>(intervals.size());
  for (int i = 0; i < count; ++i) {
    // A value on a bound belongs to the next interval: with upper bounds 0, 1 and 2, the value 1
    // gives interval 2, and 5 gives the last one, 2.
    if (intervals[static_cast<size_t>(i)].second > value) return i;
  }
  return count - 1;
}

// One discretised node's copy: states, arcs, table and evidence.
int CopyDiscretized(VYN_network& source, int h, VYN_equation& equation, VYN_network& target,
                    std::vector<int>& map) {
  const char* id = source.GetNode(h)->GetId();
  // The copy is a CPT node with the source's id.
  const int c = target.AddNode(VYN_CPT, id);
  if (c < 0) return c;
  // Recorded before the arcs so that the node's children, copied later, find it.
  map[static_cast<size_t>(h)] = c;
  VYN_nodeDefinition& cpt = *target.GetNode(c)->Definition();
  VYN_stringArray states;
  for (const auto& interval : equation.GetDiscIntervals()) {
    // Each interval's name becomes a state in interval order, which IntervalOf and the beliefs
    // read back use as state indices.
    int res = states.Add(interval.first.c_str());
    if (res != VYN_NO_ERROR) return ErrorH.LogError(res);
  }
  int res = cpt.SetNumberOfOutcomes(states);
  if (res != VYN_NO_ERROR) return ErrorH.LogError(res);
  const VYN_intArray parents(source.GetParents(h, VYN_ARC_NORMAL));
  for (int i = 0; i < parents.NumItems(); ++i) {
    const int p = CopyOf(map, parents.Subscript(i));
    // A parent with no copy is left out, so the table must fit the copied parents only.
    if (p < 0) continue;
    res = target.AddArc(p, c);
    if (res != VYN_NO_ERROR) return res;
  }

  VYN_Dmatrix* table = nullptr;
  res = cpt.GetDefinition(&table);
  if (res != VYN_NO_ERROR || table == nullptr) return ErrorH.LogError(VYN_OUT_OF_RANGE);
  // A cached table of another shape was made for other parents.
  if (equation.GetDiscProbs() == nullptr || !equation.GetDiscProbs()->CompatibleWith(*table)) {
    // The cached table is recomputed and checked again below; if it still does not fit, that is an
    // error.
    res = equation.UpdateDiscProbs(0, nullptr);
    if (res != VYN_NO_ERROR) return res;
  }
  if (equation.GetDiscProbs() == nullptr || !equation.GetDiscProbs()->CompatibleWith(*table)) {
    const std::string message = std::string("The discretised table of node ") + id + " does not fit its parents";
    return ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
  }
  // The table assignment returns a code.
  res = *table = *equation.GetDiscProbs();
  if (res != VYN_NO_ERROR) return ErrorH.LogError(res);

  const VYN_nodeValue* value = source.GetNode(h)->Value();
  if (value == nullptr || !value->IsObserved()) return VYN_NO_ERROR;
  double observed = 0;
  value->GetEvidence(observed);
  // The evidence is the index of the interval that holds the observed number.
  return target.GetNode(c)->Value()->SetEvidence(IntervalOf(equation, observed));
}

}  // namespace

int VYN_CreateDiscretizedNetwork(VYN_network& source, VYN_network& target, std::vector<int>& map) {
  int res = StartMap(source, map);
  if (res != VYN_NO_ERROR) return res;
  const VYN_intArray order(source.WholeOrdering());
  for (int i = 0; i < order.NumItems(); ++i) {
    const int h = order.Subscript(i);
    VYN_equation* equation = EquationDefinition(source, h);
    // Only plain VYN_EQUATION definitions with intervals are copied; other nodes get no copy and
    // keep -1 in map.
    if (equation == nullptr || equation->GetType() != VYN_EQUATION || equation->GetDiscIntervals().empty()) {
      continue;
    }
    res = CopyDiscretized(source, h, *equation, target, map);
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_SolveDiscretized(VYN_network& source) {
  // target is a local network that is gone when this returns; only its results are copied back.
  VYN_network target;
  std::vector<int> map;
  int res = VYN_CreateDiscretizedNetwork(source, target, map);
  if (res != VYN_NO_ERROR) return res;
  TakeSolvingSettings(source, target);
  res = target.UpdateBeliefs();
  if (res != VYN_NO_ERROR) return res;
  // map is indexed by source handle, so h is a source handle here.
  for (size_t h = 0; h < map.size(); ++h) {
    if (map[h] < 0) continue;
    VYN_nodeValue* copy = target.GetNode(map[h])->Value();
    VYN_valEqEvaluation* value = EquationValue(source, static_cast<int>(h));
    const VYN_equation* equation = EquationDefinition(source, static_cast<int>(h));
    if (copy == nullptr || value == nullptr || equation == nullptr) continue;
    // A copy whose state was fixed by propagation passes on its interval's midpoint: an interval
    // from 0 to 2 gives propagated evidence 1.
    if ((copy->GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE) != 0) {
      double lower = 0;
      double upper = 0;
      if (equation->GetDiscInterval(copy->GetEvidence(), lower, upper) == VYN_NO_ERROR) {
        value->SetPropagatedEvidence((lower + upper) * 0.5);
      }
      continue;
    }
    VYN_Dmatrix* beliefs = nullptr;
    if (!copy->IsValueValid() || copy->GetValue(&beliefs) != VYN_NO_ERROR || beliefs == nullptr) continue;
    const VYN_doubleArray& items = beliefs->GetItems();
    std::vector<double> discrete;
    // The belief items are copied in state order, one per interval.
    for (int i = 0; i < items.GetSize(); ++i) discrete.push_back(items.Subscript(i));
    res = value->SetDiscBeliefs(discrete);
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

// Conversion to a hybrid network

namespace {

// The auxiliary range of a distribution inside an equation.
constexpr double kAuxiliaryLower = -10.0;
constexpr double kAuxiliaryUpper = 10.0;
// How many deviations around its mean a distribution with constant
// parameters keeps in its auxiliary range.
constexpr double kAuxiliaryDeviations = 6.0;

// Logs the failure of a node's conversion and invalidates the source's
// beliefs; returns code.
int ConversionFailed(VYN_network& source, const std::string& id, int code, const std::string& reason = "") {
  // reason is appended as it stands, so callers begin it with ": ".
  const std::string message = "Conversion to HBN failed for node " + id + reason;
  ErrorH.LogError(code, message.c_str());
  source.InvalidateAllBeliefs();
  return code;
}

// The next auxiliary identifier: the counter, incremented, in base 16 with
// the letters a to p as digits, least significant first ("c" for 2, "p" for
// 15, "ab" for 16); identifiers the source uses are passed over.
void MakeId(std::string& result, int& counter, const VYN_network& source) {
  do {
    // The counter starts at 1 in VYN_CreateHbnNetwork, so ids begin at 2, "c"; 17 gives "bb".
    ++counter;
    result.clear();
    for (unsigned v = static_cast<unsigned>(counter); v != 0; v /= 16) result += static_cast<char>('a' + v % 16);
  } while (source.IsThisIdentifierInUse(result.c_str(), -1) == 1);
}

// Puts element into the only cell of a definition without discrete
// parents and sets the range.
int InstallElement(VYN_network& target, int h, VYN_Helement* element, double lower, double upper) {
  // InstallElement owns element from the call on, and every failure path deletes it.
  auto* def = dynamic_cast<VYN_defHybrid*>(target.GetNode(h)->Definition());
  if (def == nullptr) {
    delete element;
    return ErrorH.LogError(VYN_OUT_OF_RANGE);
  }
  // The single coordinate addresses the trailing dimension, the only one of a definition without
  // discrete parents.
  VYN_intArray cell;
  int res = cell.Add(0);
  if (res == VYN_NO_ERROR) res = def->SetHelement(cell, element);
  if (res != VYN_NO_ERROR) {
    delete element;
    return ErrorH.LogError(res);
  }
  // The results of the bound setters are not checked, and the handle h is returned on success.
  def->SetLowerBound(lower);
  def->SetUpperBound(upper);
  return h;
}

// A distribution node holding a positive copy of the distribution.
int CreateHbnDist(VYN_network& target, const char* identifier, const VYN_expression* distribution, double lower,
                  double upper) {
  const int h = target.AddNode(VYN_DISTRIBUTION, identifier);
  if (h < 0) return h;
  std::unique_ptr<VYN_expression> positive(distribution->Clone());
  if (positive == nullptr) return ErrorH.LogError(VYN_OUT_OF_MEMORY);
  // The sign is forced positive; a negated distribution's sign stays with the variable that
  // replaces it in CreateHbnVar.
  positive->SetSign(1);
  VYN_distributionElement* element = nullptr;
  try {
    // nothrow new answers null for lack of memory, and the catch takes a bad_alloc thrown inside
    // the constructor.
    element = new (std::nothrow) VYN_distributionElement(static_cast<const VYN_distribution*>(positive.get()));
  } catch (const std::bad_alloc&) {
    element = nullptr;
  }
  // An element whose distribution could not be copied is no element.
  if (element != nullptr && element->GetDistribution() == nullptr) {
    delete element;
    element = nullptr;
  }
  if (element == nullptr) return ErrorH.LogError(VYN_OUT_OF_MEMORY);
  return InstallElement(target, h, element, lower, upper);
}

// The auxiliary range of a distribution: [-10, 10], widened to cover its
// mean plus or minus six deviations when its parameters name no variable
// (its mass would otherwise lie outside the range the samplers weigh).
void AuxiliaryRange(const VYN_expression& distribution, double& lower, double& upper) {
  lower = kAuxiliaryLower;
  upper = kAuxiliaryUpper;
  std::vector<std::string> variables;
  distribution.AppendVariables(variables);
  // A distribution whose parameters name a variable keeps [-10, 10].
  if (!variables.empty()) return;
  double mean = 0;
  double variance = 0;
  static_cast<const VYN_distribution&>(distribution).GetApproximateGaussian(mean, variance);
  // Unusable moments keep the default range. Example: mean 100 and variance 4 give a spread of 12
  // and the range [-10, 112].
  if (!std::isfinite(mean) || !std::isfinite(variance) || variance < 0) return;
  const double spread = kAuxiliaryDeviations * std::sqrt(variance);
  lower = std::min(lower, mean - spread);
  upper = std::max(upper, mean + spread);
}

// A continuous-equation node for the expression, its distributions moved
// into auxiliary nodes; its handle, or a negative code (the nodes made so
// far stay in target).
int CreateHbnVar(VYN_network& target, const char* identifier, const VYN_expression* expression,
                 VYN_network& source, int& counter, double lower, double upper) {
  VYN_expressionPtr clone;
  clone.reset(expression->Clone());
  if (!clone) return ErrorH.LogError(VYN_OUT_OF_MEMORY);
  std::vector<VYN_expression**> distributions;
  // The slots are the addresses of the pointers to each distribution, so each can be replaced in
  // place. The root slot lets a distribution at the top be replaced too.
  clone->GetDistributions(&clone.Slot(), distributions);
  std::vector<int> auxiliaries;
  for (VYN_expression** slot : distributions) {
    std::string id;
    // The auxiliary id is made unique among the source's identifiers.
    MakeId(id, counter, source);
    double auxLower = 0;
    double auxUpper = 0;
    AuxiliaryRange(**slot, auxLower, auxUpper);
    const int aux = CreateHbnDist(target, id.c_str(), *slot, auxLower, auxUpper);
    if (aux < 0) return aux;
    auxiliaries.push_back(aux);
    auto* variable = new (std::nothrow) VYN_variable(id);
    if (variable == nullptr) return ErrorH.LogError(VYN_OUT_OF_MEMORY);
    // A negated distribution leaves its sign to the variable.
    variable->SetSign((*slot)->GetSign());
    // CreateHbnDist made its own clone, so the distribution in the tree is deleted and its slot
    // takes the variable.
    delete *slot;
    *slot = variable;
  }

  // The equation node is added after its auxiliaries so the arcs below can run from them to it.
  const int h = target.AddNode(VYN_HEQUATION, identifier);
  if (h < 0) return h;
  for (int aux : auxiliaries) {
    int res = target.AddArc(aux, h);
    if (res != VYN_NO_ERROR) return res;
  }
  // Written exactly: "%g" would change the model's numbers.
  std::string text;
  clone->WriteExact(text);
  auto element = std::make_unique<VYN_equationElement>(text);
  VYN_generalEquation equation;
  // The text is wrapped as "id=(text)" only to derive inverses: for "y=(a+b)", the variable a gets
  // the right side of that equation solved for a.
  int res = equation.SetEquation(std::string(identifier) + "=(" + text + ")", nullptr, nullptr);
  if (res != VYN_NO_ERROR) return res;
  std::vector<std::string> variables;
  equation.GetVariables(variables);
  // Every variable but the node's own, auxiliaries and parents alike, gets an inverse; a variable
  // that cannot be solved for fails the node.
  for (const std::string& v : variables) {
    if (v == identifier) continue;
    VYN_generalEquation inverse;
    res = inverse.CopyFrom(equation);
    if (res == VYN_NO_ERROR) res = inverse.SolveFor(v);
    if (res != VYN_NO_ERROR) return res;
    std::string inverseText;
    inverse.GetRHS()->WriteExact(inverseText);
    res = element->SetInvEquation(v, inverseText);
    if (res != VYN_NO_ERROR) return res;
  }
  // release hands the element to InstallElement, which owns it from here on.
  return InstallElement(target, h, element.release(), lower, upper);
}

}  // namespace

int VYN_CreateHbnNetwork(VYN_network& source, VYN_network& target, std::vector<int>& map) {
  // Only equation nodes have an equation and a range to convert.
  for (int h = source.GetFirstNode(); h >= 0; h = source.GetNextNode(h)) {
    const VYN_equation* equation = EquationDefinition(source, h);
    // The check runs over every node before target is touched, so a network with any other kind
    // fails with nothing built.
    if (equation != nullptr && equation->GetType() == VYN_EQUATION) continue;
    const VYN_nodeDefinition* def = source.GetNode(h)->Definition();
    const std::string kind = def != nullptr ? def->GetTypeName() : "no definition";
    return ConversionFailed(source, source.GetNode(h)->GetId(), VYN_OUT_OF_RANGE,
                            ": only equation nodes can be converted, not " + kind);
  }
  int res = StartMap(source, map);
  if (res != VYN_NO_ERROR) return res;
  // counter persists across nodes so that auxiliary ids stay distinct within the conversion.
  int counter = 1;
  const VYN_intArray order(source.WholeOrdering());
  try {
    for (int i = 0; i < order.NumItems(); ++i) {
      const int h = order.Subscript(i);
      const VYN_equation& equation = *EquationDefinition(source, h);
      const std::string id = source.GetNode(h)->GetId();
      VYN_generalEquation solvedForm;
      const VYN_expression* expression = DefiningExpression(equation.GetEquation(), id, solvedForm, res);
      if (expression == nullptr) return ConversionFailed(source, id, res);
      const double lower = equation.GetLowerBound();
      const double upper = equation.GetUpperBound();
      // A positive distribution at the top becomes a distribution node directly. Anything else, a
      // negated distribution included, becomes an equation node with auxiliaries.
      const int copy = expression->Type() == VYN_EXPR_DISTRIBUTION && expression->GetSign() > 0
                           ? CreateHbnDist(target, id.c_str(), expression, lower, upper)
                           : CreateHbnVar(target, id.c_str(), expression, source, counter, lower, upper);
      if (copy < 0) return ConversionFailed(source, id, copy);
      map[static_cast<size_t>(h)] = copy;
      const VYN_intArray& parents = source.GetParents(h, VYN_ARC_NORMAL);
      for (int k = 0; k < parents.NumItems(); ++k) {
        // Each parent's copy comes from map, which is filled as nodes are converted in the order
        // above.
        res = target.AddArc(CopyOf(map, parents.Subscript(k)), copy);
        if (res != VYN_NO_ERROR) return ConversionFailed(source, id, res);
      }
    }
  } catch (const std::bad_alloc&) {
    // Allocation failures anywhere in the conversion invalidate the source's beliefs, as
    // ConversionFailed does, but log only the memory code.
    source.InvalidateAllBeliefs();
    return ErrorH.LogError(VYN_OUT_OF_MEMORY);
  }
  // Evidence is set only after all nodes and arcs exist, and it is the observed number itself
  // rather than an interval.
  for (int i = 0; i < order.NumItems(); ++i) {
    const int h = order.Subscript(i);
    const VYN_nodeValue* value = source.GetNode(h)->Value();
    if (value == nullptr || !value->IsObserved()) continue;
    double observed = 0;
    value->GetEvidence(observed);
    res = target.GetNode(CopyOf(map, h))->Value()->SetEvidence(observed);
    if (res != VYN_NO_ERROR) return ConversionFailed(source, source.GetNode(h)->GetId(), res);
  }
  return VYN_NO_ERROR;
}

void VYN_TakeHbnResults(VYN_network& source, VYN_network& target, const std::vector<int>& map) {
  for (int h = source.GetFirstNode(); h >= 0; h = source.GetNextNode(h)) {
    VYN_valEqEvaluation* value = EquationValue(source, h);
    const int c = CopyOf(map, h);
    // Observed nodes and nodes without a copy keep their own values.
    if (value == nullptr || value->IsObserved() || c < 0) continue;
    const auto* copy = dynamic_cast<const VYN_valcontinuous*>(target.GetNode(c)->Value());
    if (copy == nullptr) continue;
    // A copy fixed by propagation passes its value on as propagated evidence; otherwise its
    // samples are copied.
    if ((copy->GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE) != 0) {
      double observed = 0;
      copy->GetEvidence(observed);
      value->SetPropagatedEvidence(observed);
    } else {
      value->SetSamples(copy->GetSamples());
    }
  }
}

int ConvertToHbnAndSolve(VYN_network& source) {
  VYN_network target;
  std::vector<int> map;
  int res = VYN_CreateHbnNetwork(source, target, map);
  if (res != VYN_NO_ERROR) return res;
  // The temporary network is solved with the source's settings.
  TakeSolvingSettings(source, target);
  res = target.UpdateBeliefs();
  if (res != VYN_NO_ERROR) {
    // A failure of the hybrid update invalidates the source's beliefs, and no results are copied
    // back.
    ErrorH.LogError(res, "HBN algorithm failed.");
    source.InvalidateAllBeliefs();
    return res;
  }
  VYN_TakeHbnResults(source, target, map);
  return VYN_NO_ERROR;
}
