#include "equations/equationsolver.h"

#include "equations/defequation.h"
#include "equations/defequationscc.h"
#include "equations/expression.h"
#include "equations/generalequation.h"
#include "equations/valequationevaluation.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"

#include <cmath>
#include <new>
#include <utility>

namespace {

constexpr int kDefaultIterationLimit = 1000000;
constexpr double kDefaultDifferenceStep = 1e-6;
constexpr double kConvergence = 0.0001;

const char* const kSCCFailed = "Faile in computing SCC.";
const char* const kNewtonFailed = "Faile in solving nonlinear quations.";

VYN_valEqEvaluation* EquationValue(VYN_network& net, int handle) {
  VYN_node* node = net.GetNode(handle);
  if (node == nullptr) return nullptr;
  return dynamic_cast<VYN_valEqEvaluation*>(node->Value());
}

VYN_equation* EquationDefinition(const VYN_network& net, int handle) {
  const VYN_node* node = net.GetNode(handle);
  return node != nullptr ? dynamic_cast<VYN_equation*>(node->Definition()) : nullptr;
}

VYN_equationSCC* CoupledDefinition(const VYN_network& net, int handle) {
  const VYN_node* node = net.GetNode(handle);
  return node != nullptr ? dynamic_cast<VYN_equationSCC*>(node->Definition()) : nullptr;
}

// The equation of an equation or coupled-equation node; null for another
// kind.
const VYN_generalEquation* EquationOf(const VYN_network& net, int handle) {
  if (const VYN_equation* def = EquationDefinition(net, handle)) return &def->GetEquation();
  if (const VYN_equationSCC* def = CoupledDefinition(net, handle)) return &def->GetEquation();
  return nullptr;
}

// Collects, per member, the variables of a tree that name it.
class MemberSlots : public VYN_variableVisitor {
 public:
  MemberSlots(const std::vector<std::string>& memberIds, std::vector<std::vector<VYN_variable*>>& out)
      : ids(memberIds), slots(out) {}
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
    for (int m : members) ids.emplace_back(net.GetNode(m)->GetId());
    forms.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      const VYN_generalEquation* equation = EquationOf(net, members[i]);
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
        for (int m : members) member = member || m == p;
        if (member) continue;
        const auto found = known.find(pid);
        if (found == known.end()) {
          // Its value would enter as VYN_UNDEF.
          const std::string message = "Coupled-equation node " + ids[i] + " needs the value of its parent " +
                                      pid + ", which is not known when its component is solved";
          return ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
        }
        form.Assign(pid, found->second);
      }
      form.GeneralForm();
    }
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
        for (VYN_variable* v : slots[i][j]) v->SetValue(x[j]);
      }
      F[i] = forms[i].GetRHS()->Evaluate();
      if (!std::isfinite(F[i])) return false;
    }
    return true;
  }

 private:
  std::vector<VYN_generalEquation> forms;
  std::vector<std::vector<std::vector<VYN_variable*>>> slots;
};

VYN_equationSolver::VYN_equationSolver(VYN_network* net)
    : network(net),
      iterationLimit(kDefaultIterationLimit),
      differenceStep(kDefaultDifferenceStep),
      iterations(0) {}

VYN_equationSolver::~VYN_equationSolver() = default;

int VYN_equationSolver::Solve() {
  if (network == nullptr) return VYN_OUT_OF_RANGE;
  bool sampling = false;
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
  try {
    const int res = PrepareExpressions();
    if (res != VYN_NO_ERROR) return res;
    return sampling ? Sampling() : Exact();
  } catch (const std::bad_alloc&) {
    return ErrorH.LogError(VYN_OUT_OF_MEMORY);
  }
}

int VYN_equationSolver::PrepareExpressions() {
  solved.clear();
  for (int h = network->GetFirstNode(); h >= 0; h = network->GetNextNode(h)) {
    if (EquationDefinition(*network, h) == nullptr) continue;
    const VYN_generalEquation& equation = *EquationOf(*network, h);
    const std::string own = network->GetNode(h)->GetId();
    const VYN_expression* lhs = equation.GetLHS();
    if (lhs != nullptr && lhs->Type() == VYN_EXPR_VARIABLE && lhs->GetSign() > 0 &&
        static_cast<const VYN_variable*>(lhs)->GetName() == own && equation.GetRHS()->Count(own) == 0) {
      continue;
    }
    // Written otherwise ("2*y = x"): the node's value is the equation solved
    // for it.
    VYN_generalEquation copy(equation);
    if (copy.GetLHS() == nullptr || copy.SolveFor(own) != VYN_NO_ERROR) {
      const std::string message = "The equation of node " + own + " cannot be solved for " + own;
      return ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
    }
    std::unique_ptr<VYN_expression> form(copy.GetRHS()->Clone());
    if (form == nullptr) return ErrorH.LogError(VYN_OUT_OF_MEMORY);
    solved[h] = std::move(form);
  }
  return VYN_NO_ERROR;
}

int VYN_equationSolver::Evaluate(int handle, const Values& known, double& result) {
  VYN_equation* definition = EquationDefinition(*network, handle);
  if (definition == nullptr) return VYN_OUT_OF_RANGE;
  const auto form = solved.find(handle);
  VYN_expression* expression = form != solved.end() ? form->second.get() : definition->GetEquation().GetRHS();
  if (expression == nullptr) return VYN_OUT_OF_RANGE;
  const VYN_intArray& parents = network->GetParents(handle, VYN_ARC_NORMAL);
  for (int i = 0; i < parents.NumItems(); ++i) {
    const std::string id = network->GetNode(parents.Subscript(i))->GetId();
    const auto found = known.find(id);
    if (found == known.end()) return VYN_OUT_OF_RANGE;
    if (form != solved.end()) {
      expression->Assign(id, found->second);
    } else {
      definition->Assign(id, found->second);
    }
  }
  result = expression->Evaluate();
  return VYN_NO_ERROR;
}

int VYN_equationSolver::Exact() {
  const VYN_intArray order(network->PartialOrdering());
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
    const int res =
        SolveComponent(h, known, [](VYN_valEqEvaluation& member, double v) { member.SetComputedValue(v); });
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_equationSolver::Sampling() {
  const VYN_intArray order(network->PartialOrdering());
  for (int i = 0; i < order.NumItems(); ++i) {
    VYN_valEqEvaluation* value = EquationValue(*network, order.Subscript(i));
    if (value != nullptr) value->SamplingStart();
  }
  for (int s = 0; s < network->numberOfSamples; ++s) {
    Values known;
    for (int i = 0; i < order.NumItems(); ++i) {
      const int h = order.Subscript(i);
      const std::string id = network->GetNode(h)->GetId();
      VYN_valEqEvaluation* value = EquationValue(*network, h);
      if (EquationDefinition(*network, h) != nullptr) {
        double v = 0;
        if (network->NumParents(h) == 0 && value != nullptr && value->IsObserved()) {
          value->GetEvidence(v);
        } else {
          const int res = Evaluate(h, known, v);
          if (res != VYN_NO_ERROR) return res;
        }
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
  for (int i = 0; i < order.NumItems(); ++i) {
    VYN_valEqEvaluation* value = EquationValue(*network, order.Subscript(i));
    if (value != nullptr) value->SamplingEnd();
  }
  return VYN_NO_ERROR;
}

int VYN_equationSolver::SolveComponent(int handle, Values& known,
                                       void (*store)(VYN_valEqEvaluation&, double)) {
  if (known.count(network->GetNode(handle)->GetId()) > 0) return VYN_NO_ERROR;
  Values out;
  const int res = EvaluateSCC(handle, known, out);
  if (res != VYN_NO_ERROR) {
    ErrorH.LogError(VYN_OUT_OF_RANGE, kSCCFailed);
    return res;
  }
  for (const auto& [member, v] : out) {
    VYN_valEqEvaluation* value = EquationValue(*network, network->FindNode(member.c_str()));
    if (value != nullptr) store(*value, v);
    known.emplace(member, v);
  }
  return VYN_NO_ERROR;
}

int VYN_equationSolver::EvaluateSCC(int handle, const Values& known, Values& out) {
  const VYN_equationSCC* definition = CoupledDefinition(*network, handle);
  if (definition == nullptr) return VYN_OUT_OF_RANGE;
  std::vector<int> members{handle};
  for (const std::string& id : definition->GetOtherSCCVars()) {
    const int m = network->FindNode(id.c_str());
    if (m < 0) return VYN_OUT_OF_RANGE;
    members.push_back(m);
  }
  Residuals residuals;
  int res = residuals.Build(*network, members, known);
  if (res != VYN_NO_ERROR) return res;
  std::vector<double> x(members.size(), 0.0);
  std::vector<double> F(members.size(), 0.0);
  res = NewtonSolverNonLinear(x, F, differenceStep, iterationLimit, residuals);
  if (res != VYN_NO_ERROR) {
    ErrorH.LogError(VYN_OUT_OF_RANGE, kNewtonFailed);
    return res;
  }
  for (size_t j = 0; j < members.size(); ++j) out.emplace(network->GetNode(members[j])->GetId(), x[j]);
  return VYN_NO_ERROR;
}

int VYN_equationSolver::NewtonSolverNonLinear(std::vector<double>& x, std::vector<double>& F, double step,
                                              int limit, Residuals& residuals) {
  iterations = 0;
  const size_t n = x.size();
  if (n == 0) return VYN_NO_ERROR;
  std::vector<std::vector<double>> J(n, std::vector<double>(n));
  std::vector<double> shifted(n);
  std::vector<double> b(n);
  std::vector<double> next(n);
  for (int it = 0; it < limit; ++it) {
    iterations = it + 1;
    if (!residuals.Evaluate(x, F)) return VYN_OUT_OF_RANGE;
    for (size_t j = 0; j < n; ++j) {
      const double a = x[j];
      // A step relative to a large |a|: a fixed step would vanish below its
      // ulp and leave the column 0/0.
      const double h = std::fabs(a) > 1 ? step * std::fabs(a) : step;
      x[j] = a + h;
      const bool finite = residuals.Evaluate(x, shifted);
      const double denominator = x[j] - a;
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
    if (Gelimd(J, b, next) != VYN_NO_ERROR) return VYN_OUT_OF_RANGE;
    double d = 0;
    for (size_t k = 0; k < n; ++k) {
      if (!std::isfinite(next[k])) return VYN_OUT_OF_RANGE;
      d += std::fabs(x[k] - next[k]);
    }
    x = next;
    if (d < kConvergence) break;
  }
  return VYN_NO_ERROR;
}

int VYN_equationSolver::Gelimd(std::vector<std::vector<double>>& a, std::vector<double>& b,
                               std::vector<double>& x) {
  const size_t n = a.size();
  if (b.size() != n) return VYN_OUT_OF_RANGE;
  x.assign(n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    if (a[i][i] == 0 || a[i][i] != a[i][i]) {
      size_t swap = i + 1;
      while (swap < n && a[swap][i] == 0) ++swap;
      if (swap >= n) return VYN_OUT_OF_RANGE;
      std::swap(a[i], a[swap]);
      std::swap(b[i], b[swap]);
    }
    for (size_t k = i + 1; k < n; ++k) {
      const double factor = a[k][i] / a[i][i];
      for (size_t j = i + 1; j < n; ++j) a[k][j] -= factor * a[i][j];
      b[k] -= factor * b[i];
    }
  }
  for (size_t i = n; i-- > 0;) {
    double sum = b[i];
    for (size_t j = i + 1; j < n; ++j) sum -= a[i][j] * x[j];
    x[i] = sum / a[i][i];
  }
  return VYN_NO_ERROR;
}
