/*
 * Defines equation nodes: a general equation linking the node's own id to its parents' ids, a
 * value range (lowerBound, upperBound), optional discretisation intervals, and a discretised
 * probability table (discProbs), which is either given or sampled. Setting an equation checks the
 * text against the network, rebuilds the node's arcs to match the equation's variables, and clears
 * the validity of the node's value and of its descendants' values. Any change to parents, bounds
 * or intervals drops this node's discProbs, and changes to bounds or intervals also drop those of
 * its equation children. The table therefore has to be rebuilt through SetDiscProbs or
 * UpdateDiscProbs afterwards. The setters that can run out of memory run their Take* step under
 * VYN_GuardedDefinition.
 */
#include "equations/defequation.h"

#include "equations/expression.h"
#include "equations/exprparse.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/generalclases.h"
#include "foundation/intarray.h"
#include "foundation/randgen.h"
#include "network/memoryguard.h"
#include "network/refusal.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"

#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// The most cells a discretised table may have.
constexpr std::int64_t kMaxTableCells = std::int64_t{1} << 28;

// Logs message under code and returns the status LogError gives back.
int LogFor(int code, const std::string& message) { return ErrorH.LogError(code, message.c_str()); }

// Appends the node's descendants. A node without children has none, and the
// walk over the whole network is spared: a reader sets the equation of each
// of thousands of nodes before it has children.
void AppendDescendants(VYN_network& net, int node, VYN_intArray& out) {
  if (net.GetChildren(node, VYN_ARC_NORMAL).NumItems() > 0) net.GetDescendants(node, out);
}

}  // namespace

const char* VYN_EquationNodeId(const VYN_network* net, int node) {
  const VYN_node* n = net != nullptr ? net->GetNode(node) : nullptr;
  // An empty id for a missing network or node.
  return n != nullptr ? n->GetId() : "";
}

int VYN_AddEquationParent(const VYN_network* net, int parent, VYN_generalEquation& equation) {
  const VYN_node* node = net != nullptr ? net->GetNode(parent) : nullptr;
  const int type = node != nullptr && node->Definition() != nullptr ? node->Definition()->GetType() : 0;
  // A missing node or definition gives type 0 and is refused, as is every definition kind except
  // equation and equation-SCC.
  if (type != VYN_EQUATION && type != VYN_EQUATION_SCC) {
    return ErrorH.LogError(VYN_OUT_OF_RANGE, "Only VYN_equation or VYN_equationSCC can be the parents.");
  }
  // A null from AppendRHS is taken as lack of memory.
  if (equation.AppendRHS(node->GetId()) == nullptr) return ErrorH.LogError(VYN_OUT_OF_MEMORY);
  return VYN_NO_ERROR;
}

void VYN_InvalidateEquationValues(VYN_network* net, int node, bool itself) {
  if (net == nullptr || net->GetNode(node) == nullptr) return;
  auto invalidate = [net](int h) {
    VYN_node* n = net->GetNode(h);
    if (n != nullptr && n->Value() != nullptr) n->Value()->ClearValueFlag(VYN_VALUE_VALID);
  };
  // itself decides whether the node's own value is cleared as well as its descendants'.
  if (itself) invalidate(node);
  // A node without children has no descendants, and the walk is spared: a
  // reader sets the equation of each of thousands of nodes before it has
  // children.
  if (net->GetChildren(node, VYN_ARC_NORMAL).NumItems() == 0) return;
  try {
    // An iterative depth-first walk; seen makes a node reachable through several paths get cleared
    // once, and the start node is never cleared again here.
    std::vector<int> stack{node};
    std::unordered_set<int> seen{node};
    while (!stack.empty()) {
      const VYN_intArray& children = net->GetChildren(stack.back(), VYN_ARC_NORMAL);
      stack.pop_back();
      for (int i = 0; i < children.NumItems(); ++i) {
        const int child = children.Subscript(i);
        if (!seen.insert(child).second) continue;
        invalidate(child);
        stack.push_back(child);
      }
    }
  } catch (const std::bad_alloc&) {
    // Without memory for the walk every value loses its validity.
    for (int h = net->GetFirstNode(); h >= 0; h = net->GetNextNode(h)) invalidate(h);
  }
}

VYN_equation::VYN_equation(int nodeHandle, VYN_network* net)
    : VYN_nodeDefinition(nodeHandle, net), lowerBound(-1), upperBound(1) {
  // The default is the own id with an empty sum, over the default range -1 to 1.
  SetDefaultEquation();
  CheckReadiness(0);
  SetFlag(VYN_OBJECT_CONSISTENT);
  // Not ready when the equation could not be made for lack of memory.
  if (equation.GetRHS() == nullptr) ClearFlag(VYN_OBJECT_READY);
}

VYN_equation::VYN_equation(VYN_nodeDefinition& source)
    : VYN_nodeDefinition(source), lowerBound(-1), upperBound(1) {
  SetDefaultEquation();
  SetFlag(VYN_OBJECT_CONSISTENT);
  const auto* other = dynamic_cast<const VYN_equation*>(&source);
  // A source of another kind, or one that is not ready, goes through TakeOver, which gives -567 or
  // -2.
  if (other == nullptr || !source.IsReady()) {
    FinishCopy(TakeOver(source));
    return;
  }
  // A copy of an equation is taken quietly (a network copy), without
  // telling the source's network.
  FinishCopy(CopyParts(*other));
}

int VYN_equation::CopyParts(const VYN_equation& other) {
  // The table and interval copies are made aside; the bounds, intervals and table change only
  // after the equation has been copied.
  std::unique_ptr<VYN_Dmatrix> table;
  if (other.discProbs != nullptr) {
    table.reset(new (std::nothrow) VYN_Dmatrix());
    // A failed allocation or a failed matrix assignment is reported as -42.
    if (table == nullptr || (*table = *other.discProbs) != VYN_NO_ERROR) return VYN_OUT_OF_MEMORY;
  }
  try {
    std::vector<std::pair<std::string, double>> intervals(other.discIntervals);
    int res = equation.CopyFrom(other.equation);
    if (res != VYN_NO_ERROR) return res;
    discIntervals.swap(intervals);
  } catch (const std::bad_alloc&) {
    return VYN_OUT_OF_MEMORY;
  }
  lowerBound = other.lowerBound;
  upperBound = other.upperBound;
  discProbs = std::move(table);
  return VYN_NO_ERROR;
}

VYN_equation::~VYN_equation() = default;

void VYN_equation::SetDefaultEquation() { equation.MakeSum(OwnId(), {}); }

// Every part goes back to its default whatever the depth.
void VYN_equation::CleanUp(int) {
  SetDefaultEquation();
  lowerBound = -1;
  upperBound = 1;
  discIntervals.clear();
  discProbs.reset();
  CheckReadiness(0);
}

int VYN_equation::GetType() const { return VYN_EQUATION; }
const char* VYN_equation::GetTypeName() const { return "EQUATION"; }

int VYN_equation::AddParent(int parent) {
  const int res = VYN_AddEquationParent(network, parent, equation);
  // A new parent changes the table's shape, so the table is dropped.
  if (res == VYN_NO_ERROR) discProbs.reset();
  return res;
}

int VYN_equation::RemoveParent(int parent) {
  // The table is dropped before the replacingParents test, because the parents change in either
  // case.
  discProbs.reset();
  // While TakeEquation removes arcs without automatic update, no intermediate sum is built; the
  // new text replaces the equation afterwards.
  if (replacingParents) return VYN_NO_ERROR;
  std::vector<std::string> names;
  if (network != nullptr) {
    const VYN_intArray& parents = network->GetParents(handle, VYN_ARC_NORMAL);
    for (int i = 0; i < parents.NumItems(); ++i) {
      const VYN_node* p = network->GetNode(parents.Subscript(i));
      if (parents.Subscript(i) != parent && p != nullptr) names.push_back(p->GetId());
    }
  }
  // Example: with parents A, B and C, removing B leaves the own id equal to the sum of A and C.
  equation.MakeSum(OwnId(), names);
  return VYN_NO_ERROR;
}

void VYN_equation::ParentIdChanged(int, const char* oldId, const char* newId) {
  if (oldId == nullptr || newId == nullptr) return;
  equation.RenameVariable(oldId, newId);
}

int VYN_equation::operator=(VYN_nodeDefinition& source) { return AssignAside(source); }

int VYN_equation::Clone(VYN_nodeDefinition& source) {
  return CloneGuarded([&] { return TakeOver(source); });
}

int VYN_equation::TakeOver(VYN_nodeDefinition& source) {
  // Order of steps: readiness, self, CleanUp, then the base clone, then the equation's own parts.
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&source == this) return VYN_NO_ERROR;
  CleanUp(1);
  // The default equation that stands for one of another kind.
  if (equation.GetRHS() == nullptr) return VYN_OUT_OF_MEMORY;
  int res = VYN_nodeDefinition::Clone(source);
  if (res != VYN_NO_ERROR) return res;
  const auto* equationSource = dynamic_cast<const VYN_equation*>(&source);
  // A source of another kind gives -2 after the base clone has succeeded.
  if (equationSource == nullptr) return VYN_OUT_OF_RANGE;
  res = CopyParts(*equationSource);
  if (res != VYN_NO_ERROR) return res;
  CheckReadiness(1);
  CheckConsistency(1);
  TellNetwork(VYN_CHANGE_DEFINITION);
  return VYN_NO_ERROR;
}

// Equation

bool VYN_equation::ValidateEquation(const std::string& text, std::vector<std::string>& vars,
                                    std::string& reason, int* errorPos) const {
  if (text.empty()) {
    reason = "Equation cannot be empty.";
    return false;
  }
  // Parsing is done on a scratch copy, so this definition is untouched when the text is refused.
  VYN_generalEquation scratch;
  if (scratch.SetEquation(text, errorPos, &reason) != VYN_NO_ERROR) return false;
  scratch.GetVariables(vars);
  VYN_intArray descendants;
  if (network != nullptr && network->GetNode(handle) != nullptr) AppendDescendants(*network, handle, descendants);
  for (const std::string& name : vars) {
    const int node = network != nullptr ? network->FindNode(name.c_str()) : -1;
    if (node < 0) {
      reason = "Unknown node identifier: " + name;
      return false;
    }
    // A variable that is a descendant of this node would close a cycle; the own id is allowed.
    if (node != handle && descendants.IsInList(node)) {
      reason =
          "Node " + name + " can't be used in equation for current node, because it would result in a cycle.";
      return false;
    }
  }
  return true;
}

// The equation, its arcs and the arcs' steps are kept aside: a lack of
// memory anywhere gives back the text and the parents it had.
int VYN_equation::SetEquation(const std::string& text, int* errorPos, std::string* errorText) {
  return VYN_GuardedDefinition(*this, "set the equation of", VYN_KEEP_DEFINITION | VYN_KEEP_ARCS | VYN_KEEP_NESTED,
                               0, [&] { return TakeEquation(text, errorPos, errorText); });
}

int VYN_equation::TakeEquation(const std::string& text, int* errorPos, std::string* errorText) {
  std::vector<std::string> vars;
  std::string reason;
  if (!ValidateEquation(text, vars, reason, errorPos)) {
    if (errorText != nullptr) *errorText = reason;
    // The parser's out-of-memory reason maps to -42; every other reason maps to -2.
    return LogFor(reason == VYN_PARSE_OUT_OF_MEMORY ? VYN_OUT_OF_MEMORY : VYN_OUT_OF_RANGE, reason);
  }
  if (network == nullptr) return VYN_OUT_OF_RANGE;
  VYN_intArray parents;
  // The parents are copied because removing arcs changes the network's own list.
  int res = parents = network->GetParents(handle, VYN_ARC_NORMAL);
  if (res != VYN_NO_ERROR) return ErrorH.LogError(res);
  // The arcs follow the equation's variables. Removing them one by one
  // leaves the sum of the parents still there each time, which the text
  // then replaces: the sums are built only where an automatic update after
  // each change can see them (one sum per parent, quadratic in their number).
  replacingParents = (network->GetNetworkFlags() & VYN_NET_AUTO_UPDATE) == 0;
  for (int i = 0; i < parents.NumItems(); ++i)
    network->RemoveArc(parents.Subscript(i), handle, VYN_ARC_NORMAL);
  replacingParents = false;
  const std::string own = OwnId();
  for (const std::string& name : vars) {
    // The own id gets no arc.
    if (name == own) continue;
    // An arc that cannot be had for lack of memory fails the change.
    res = network->AddArc(network->FindNode(name.c_str()), handle, VYN_ARC_NORMAL);
    // Only a lack of memory fails the change; the variables were already checked to name nodes.
    if (res == VYN_OUT_OF_MEMORY) return res;
  }
  // The real equation is parsed only after the arcs match its variables.
  res = equation.SetEquation(text, errorPos, errorText);
  VYN_InvalidateEquationValues(network, handle, true);
  discProbs.reset();
  return res;
}

void VYN_equation::InvalidateDescendants() { VYN_InvalidateEquationValues(network, handle, false); }

// Range and intervals

void VYN_equation::SetBounds(double lower, double upper) {
  // Unchanged bounds keep this table and the children's tables.
  if (lower == lowerBound && upper == upperBound) return;
  lowerBound = lower;
  upperBound = upper;
  discProbs.reset();
  // A child samples this node inside its range or intervals.
  InvalidateChildrenDiscProbs();
}

void VYN_equation::InvalidateChildrenDiscProbs() {
  if (network == nullptr || network->GetNode(handle) == nullptr) return;
  const VYN_intArray children(network->GetChildren(handle, VYN_ARC_NORMAL));
  for (int i = 0; i < children.NumItems(); ++i) {
    VYN_node* child = network->GetNode(children.Subscript(i));
    // Only children whose definition is a VYN_equation have a table to drop.
    auto* def = child != nullptr ? dynamic_cast<VYN_equation*>(child->Definition()) : nullptr;
    if (def != nullptr) def->InvalidateDiscProbs();
  }
}

int VYN_equation::SetDiscIntervals(const std::vector<std::pair<std::string, double>>& intervals) {
  return VYN_GuardedDefinition(*this, "set the discretisation intervals of", VYN_KEEP_DEFINITION, 0,
                               [&] { return TakeDiscIntervals(intervals); });
}

int VYN_equation::TakeDiscIntervals(const std::vector<std::pair<std::string, double>>& intervals) {
  // Fewer than two intervals is refused with -2.
  if (intervals.size() < 2) {
    return Refuse(VYN_OUT_OF_RANGE,
                  "needs at least 2 discretisation intervals: " + std::to_string(intervals.size()) + " given");
  }
  // A duplicate identifier is refused, naming the index of the first interval that used it.
  std::map<std::string, size_t> seen;  // each identifier's first interval
  for (size_t i = 0; i < intervals.size(); ++i) {
    const std::string& id = intervals[i].first;
    const std::string text = "cannot take the interval identifier [" + id + "]: ";
    if (VYN_header::IsThisIdValid(id.c_str()) == 0) {
      return Refuse(VYN_ILLEGAL_IDENTIFIER, text + "it is not a letter followed by letters, digits and \"_\"");
    }
    const auto first = seen.emplace(id, i);
    if (!first.second) {
      return Refuse(VYN_ILLEGAL_IDENTIFIER, text + "interval " + std::to_string(first.first->second) + " has it");
    }
  }
  const size_t last = intervals.size() - 1;
  const auto refuseBound = [this, &intervals](size_t i, const std::string& why) {
    return Refuse(VYN_INVALID_VALUE, "cannot take the upper bound " + VYN_MessageNumber(intervals[i].second) +
                                         " for its interval " + std::to_string(i) + ": " + why);
  };
  // The !(a<b) form refuses NaN as well. Example: with range -1 to 1 and uppers 0, 0.5, 9, the
  // checks -1<0, 0<0.5 and 0.5<1 hold, and 9 is replaced.
  if (!(lowerBound < intervals[0].second)) {
    return refuseBound(0, "it is not above the lower bound " + VYN_MessageNumber(lowerBound) + " of its range");
  }
  // The last interval's given upper bound is never tested, because it is overwritten by upperBound
  // below.
  for (size_t i = 1; i < last; ++i) {
    if (!(intervals[i - 1].second < intervals[i].second)) {
      return refuseBound(i, "it is not above the upper bound " + VYN_MessageNumber(intervals[i - 1].second) +
                                " of interval " + std::to_string(i - 1));
    }
  }
  if (!(upperBound > intervals[last - 1].second)) {
    return refuseBound(last - 1,
                       "it is not below the upper bound " + VYN_MessageNumber(upperBound) + " of its range");
  }
  discIntervals = intervals;
  // The last interval always ends at the range's upper bound.
  discIntervals[last].second = upperBound;
  discProbs.reset();
  InvalidateChildrenDiscProbs();
  return VYN_NO_ERROR;
}

int VYN_equation::GetDiscInterval(int i, double& lower, double& upper) const {
  if (discIntervals.empty()) return VYN_WRONG_NODE_TYPE;
  const int count = static_cast<int>(discIntervals.size());
  if (i < 0 || i >= count) return VYN_OUT_OF_RANGE;
  // Interval i runs from the previous interval's upper bound, or lowerBound for i=0, to its own
  // upper bound, or upperBound for the last; with range -1 to 1 and uppers 0, 0.5, 1, interval 1
  // is 0 to 0.5.
  lower = i == 0 ? lowerBound : discIntervals[static_cast<size_t>(i) - 1].second;
  upper = i == count - 1 ? upperBound : discIntervals[static_cast<size_t>(i)].second;
  return VYN_NO_ERROR;
}

void VYN_equation::InvalidateDiscProbs() { discProbs.reset(); }

int VYN_equation::RefuseNoIntervals(const char* refused) const {
  return Refuse(VYN_OUT_OF_RANGE, std::string(refused) + ": it has no discretisation intervals");
}

namespace {

// The parents of a node split into the discretised ones (equation nodes
// with intervals) and the others, each in parent order.
struct ParentSplit {
  std::vector<const VYN_equation*> discretised;
  std::vector<const VYN_equation*> continuous;
  std::vector<std::string> discretisedIds;
  std::vector<std::string> continuousIds;
  std::string coupled;  // the first coupled-equation parent, if any
};

ParentSplit SplitParents(VYN_network& net, int handle) {
  ParentSplit split;
  const VYN_intArray& parents = net.GetParents(handle, VYN_ARC_NORMAL);
  for (int i = 0; i < parents.NumItems(); ++i) {
    const VYN_node* p = net.GetNode(parents.Subscript(i));
    // A parent without a node or a definition is skipped.
    if (p == nullptr || p->Definition() == nullptr) continue;
    const auto* def = dynamic_cast<const VYN_equation*>(p->Definition());
    // Any parent whose definition is not a VYN_equation is recorded as the coupled one, but only
    // the first such parent is kept.
    if (def == nullptr) {
      if (split.coupled.empty()) split.coupled = p->GetId();
      continue;
    }
    if (!def->GetDiscIntervals().empty()) {
      split.discretised.push_back(def);
      split.discretisedIds.push_back(p->GetId());
    } else {
      split.continuous.push_back(def);
      split.continuousIds.push_back(p->GetId());
    }
  }
  return split;
}

// The table's dimension sizes: the discretised parents' interval counts,
// then the node's own count; tooLarge set (-42) for a shape past the
// engine's limit; -42 also when memory runs out.
int TableShape(const ParentSplit& split, int own, VYN_intArray& sizes, bool& tooLarge) {
  // The cell count is a 64-bit product checked after each factor, so it stops before it can
  // overflow; for example, own 4 with parents of 3 and 5 intervals gives 60 cells, under the limit
  // of 2^28.
  std::int64_t cells = own;
  tooLarge = false;
  for (const VYN_equation* p : split.discretised) {
    const int n = static_cast<int>(p->GetDiscIntervals().size());
    cells *= n;
    tooLarge = cells > kMaxTableCells;
    if (tooLarge) return VYN_OUT_OF_MEMORY;
    const int res = sizes.Add(n);
    if (res != VYN_NO_ERROR) return res;
  }
  // The node's own count is the last dimension; a configuration's w entries sit side by side at
  // c*w to c*w+w-1.
  return sizes.Add(own);
}

}  // namespace

int VYN_equation::SetDiscProbs(const VYN_doubleArray& probs) {
  // The table is built aside and taken over whole.
  return VYN_GuardedDefinition(*this, "set the discretised table of", VYN_KEEP_DEFINITION, VYN_KEEP_DEFINITION,
                               [&] { return TakeDiscProbs(probs); });
}

int VYN_equation::TakeDiscProbs(const VYN_doubleArray& probs) {
  if (network == nullptr) return VYN_OUT_OF_RANGE;
  if (discIntervals.empty()) return RefuseNoIntervals("cannot take a discretised table");
  VYN_intArray sizes;
  bool tooLarge = false;
  // The shape comes from the current parents and intervals, the same as the sampler uses.
  const int shaped = TableShape(SplitParents(*network, handle), static_cast<int>(discIntervals.size()), sizes, tooLarge);
  if (tooLarge) {
    return Refuse(VYN_OUT_OF_RANGE, "cannot take a discretised table: it would have more than " +
                                        std::to_string(kMaxTableCells) + " cells");
  }
  if (shaped != VYN_NO_ERROR) return shaped;
  std::unique_ptr<VYN_Dmatrix> table(new (std::nothrow) VYN_Dmatrix());
  if (table == nullptr) return VYN_OUT_OF_MEMORY;
  int res = table->Setup(sizes);
  if (res != VYN_NO_ERROR) return res;
  // The count must match exactly; in the 60-cell example, 60 probabilities are needed.
  if (probs.GetSize() != table->GetSize()) {
    return RefuseCount("probabilities for its discretised table", table->GetSize(), probs.GetSize());
  }
  // Values are taken in flat order, the own interval varying fastest.
  for (int i = 0; i < table->GetSize(); ++i) table->Subscript(i) = probs.Subscript(i);
  discProbs = std::move(table);
  return VYN_NO_ERROR;
}

int VYN_equation::UpdateDiscProbs(int seed, std::vector<std::vector<float>>* samples) {
  return VYN_AnswerOutOfMemory(network, "discretise", handle, [&] { return SampleDiscProbs(seed, samples); });
}

int VYN_equation::SampleDiscProbs(int seed, std::vector<std::vector<float>>* samples) {
  if (network == nullptr || network->GetNode(handle) == nullptr) return VYN_OUT_OF_RANGE;
  if (discIntervals.empty()) return RefuseNoIntervals("cannot be discretised");
  // The old table is dropped first, so any later failure leaves no table.
  discProbs.reset();
  const std::string own = OwnId();
  const ParentSplit split = SplitParents(*network, handle);
  if (!split.coupled.empty()) {
    return LogFor(VYN_OUT_OF_RANGE, "Node " + own + " cannot be discretised: its parent " + split.coupled +
                                        " is a coupled-equation node, which has no value range");
  }
  // The value of the node as a function of its parents.
  VYN_generalEquation solved;
  int res = solved.CopyFrom(equation);
  // Solving for the own id makes the right-hand side give the node's value from its parents.
  if (res == VYN_NO_ERROR) res = solved.GetLHS() == nullptr ? VYN_OUT_OF_RANGE : solved.SolveFor(own);
  if (res == VYN_OUT_OF_MEMORY) return res;
  if (res != VYN_NO_ERROR) {
    return LogFor(VYN_OUT_OF_RANGE, "The equation of node " + own + " cannot be solved for " + own);
  }
  std::unique_ptr<VYN_expression> e(solved.GetRHS()->Clone());
  if (e == nullptr) return VYN_OUT_OF_MEMORY;
  std::vector<std::string> used;
  e->AppendVariables(used);
  // The parents' values by name, drawn anew for every sample and given to E
  // in one walk; value[i] is parent i's (the discretised ones first).
  std::map<std::string, double> values;
  // Pointers into a std::map stay valid while other keys are inserted; value's order matches lo
  // and hi: discretised parents, then the others.
  std::vector<double*> value;
  for (const std::vector<std::string>* ids : {&split.discretisedIds, &split.continuousIds}) {
    for (const std::string& id : *ids) value.push_back(&values[id]);
  }
  for (const std::string& name : used) {
    // Every variable of the solved expression must be a parent, or it would never be assigned.
    if (values.count(name) == 0) {
      return LogFor(VYN_OUT_OF_RANGE, "Node " + own + " cannot be discretised: its equation uses " + name +
                                          ", which is not one of its parents");
    }
  }

  const int w = static_cast<int>(discIntervals.size());
  VYN_intArray sizes;
  bool tooLarge = false;
  res = TableShape(split, w, sizes, tooLarge);
  // tooLarge separates a shape past the limit from a real lack of memory.
  if (res != VYN_NO_ERROR && !tooLarge) return res;
  if (res != VYN_NO_ERROR) {
    // A table past the engine's limits is said to be, not a lack of memory.
    VYN_memoryGuard::Explained();
    return LogFor(res, "Node " + own + " cannot be discretised: its table would have more cells than the engine takes");
  }
  std::unique_ptr<VYN_Dmatrix> table(new (std::nothrow) VYN_Dmatrix());
  if (table == nullptr || table->Setup(sizes) != VYN_NO_ERROR) return VYN_OUT_OF_MEMORY;

  VYN_randGen generator(seed);
  const int n = network->GetNumberOfDiscretizationSamples();
  // Filling empty intervals applies only with zero avoidance on and an expression that is not
  // deterministic.
  const bool fillEmpty = network->IsZeroAvoidanceEnabled() && !e->IsDeterministic();
  const int configurations = table->GetSize() / w;
  const size_t discretisedCount = split.discretised.size();
  try {
    if (samples != nullptr) samples->assign(static_cast<size_t>(configurations), std::vector<float>());
    VYN_intArray coords;
    coords.SetSize(sizes.NumItems());
    std::vector<double> lo(discretisedCount + split.continuous.size());
    std::vector<double> hi(lo.size());
    std::vector<double> counts(static_cast<size_t>(w));
    for (int c = 0; c < configurations; ++c) {
      // The coordinates of configuration c's first entry hold, in their first positions, each
      // discretised parent's interval index.
      table->IndexToCoordinates(c * w, coords);
      for (size_t i = 0; i < discretisedCount; ++i) {
        // Discretised parents are drawn within their interval for this configuration; the others
        // are drawn over their whole range.
        split.discretised[i]->GetDiscInterval(coords[static_cast<int>(i)], lo[i], hi[i]);
      }
      for (size_t i = 0; i < split.continuous.size(); ++i) {
        lo[discretisedCount + i] = split.continuous[i]->GetLowerBound();
        hi[discretisedCount + i] = split.continuous[i]->GetUpperBound();
      }
      std::fill(counts.begin(), counts.end(), 0.0);
      double total = 0;
      for (int s = 0; s < n; ++s) {
        // Each parent takes lo plus a generator draw times the width of its span.
        for (size_t i = 0; i < lo.size(); ++i) *value[i] = lo[i] + generator.GetDouble() * (hi[i] - lo[i]);
        e->Assign(values);
        const double x = e->Evaluate();
        // Values outside the node's range, and NaN, are dropped and left out of total.
        if (!(x >= lowerBound && x <= upperBound)) continue;
        int k = 0;
        while (k < w - 1 && !(discIntervals[static_cast<size_t>(k)].second > x)) ++k;
        counts[static_cast<size_t>(k)] += 1;
        total += 1;
        if (samples != nullptr) (*samples)[static_cast<size_t>(c)].push_back(static_cast<float>(x));
      }
      for (int k = 0; k < w; ++k) {
        // With no accepted sample, every interval gets 1/w.
        double p = 1.0 / w;
        if (total > 0) {
          // Each empty interval counts as one extra sample: counts {8,0,2} with total 10 give
          // 8/11, 1/11 and 2/11.
          if (fillEmpty) {
            double filled = total;
            for (double count : counts) filled += count == 0 ? 1 : 0;
            const double count = counts[static_cast<size_t>(k)];
            p = (count == 0 ? 1 : count) / filled;
          } else {
            // Otherwise the plain relative frequency; here an empty interval gets 0.
            p = counts[static_cast<size_t>(k)] / total;
          }
        }
        table->Subscript(c * w + k) = p;
      }
    }
  } catch (const std::bad_alloc&) {
    // Partly gathered samples are discarded and no table is kept.
    if (samples != nullptr) samples->clear();
    return VYN_OUT_OF_MEMORY;
  }
  // The table is installed only after every configuration has been filled.
  discProbs = std::move(table);
  return VYN_NO_ERROR;
}

int VYN_equation::SwapContents(VYN_nodeDefinition& other) {
  // When SwapBase refuses the pair, nothing is swapped and the wrong-node-type code is returned.
  if (!SwapBase(other)) return VYN_WRONG_NODE_TYPE;
  auto& o = static_cast<VYN_equation&>(other);
  equation.Swap(o.equation);
  std::swap(lowerBound, o.lowerBound);
  std::swap(upperBound, o.upperBound);
  discIntervals.swap(o.discIntervals);
  discProbs.swap(o.discProbs);
  return VYN_NO_ERROR;
}

bool VYN_equation::KeepsObjects() const { return true; }
