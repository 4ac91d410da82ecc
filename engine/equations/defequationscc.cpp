/*
 * Implements the definition of a coupled-equation node: an equation plus the sorted set of
 * identifiers of the other members of its coupled component. SetEquation and SetOtherSCCVars parse
 * the new text into a separate VYN_generalEquation, check it, and only then swap it in, so a
 * refusal leaves the stored equation as it was. RemoveParent rebuilds the text from the members
 * and the remaining parents and hands it to SetEquation. CheckEquation admits only the node's own
 * identifier, its parents' and the listed members'. Work that may allocate runs under
 * VYN_AnswerOutOfMemory or CloneGuarded.
 */
#include "equations/defequationscc.h"

#include "equations/defequation.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"
#include "network/refusal.h"

#include <new>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>
#include <utility>

VYN_equationSCC::VYN_equationSCC(int nodeHandle, VYN_network* net) : VYN_nodeDefinition(nodeHandle, net) {
  SetDefaultEquation();
  // Not ready when the equation could not be made for lack of memory.
  if (equation.GetRHS() == nullptr) ClearFlag(VYN_OBJECT_READY);
}

VYN_equationSCC::VYN_equationSCC(VYN_nodeDefinition& source) : VYN_nodeDefinition(source) {
  SetDefaultEquation();
  const auto* other = dynamic_cast<const VYN_equationSCC*>(&source);
  // A source of another kind, or one that is not ready, goes through TakeOver. There the base
  // Clone gives its refusal, and only a member's parts are taken.
  if (other == nullptr || !source.IsReady()) {
    FinishCopy(TakeOver(source));
    return;
  }
  FinishCopy(CopyParts(*other));
}

int VYN_equationSCC::CopyParts(const VYN_equationSCC& other) {
  try {
    // The member set is copied into a local first, so a failed allocation here leaves otherSCCVars
    // untouched. The swap at the end does not allocate.
    std::set<std::string> members(other.otherSCCVars);
    int res = equation.CopyFrom(other.equation);
    if (res != VYN_NO_ERROR) return res;
    otherSCCVars.swap(members);
  } catch (const std::bad_alloc&) {
    return VYN_OUT_OF_MEMORY;
  }
  return VYN_NO_ERROR;
}

VYN_equationSCC::~VYN_equationSCC() = default;

const char* VYN_equationSCC::OwnId() const { return VYN_EquationNodeId(network, handle); }

void VYN_equationSCC::SetDefaultEquation() {
  // The result is not checked here; the constructor instead tests for a missing right side.
  equation.SetEquation(std::string(OwnId()) + " = 0", nullptr, nullptr);
}

void VYN_equationSCC::CleanUp(int) {
  otherSCCVars.clear();
  SetDefaultEquation();
  CheckReadiness(0);
}

int VYN_equationSCC::GetType() const { return VYN_EQUATION_SCC; }
const char* VYN_equationSCC::GetTypeName() const { return "EQUATION_SCC"; }

int VYN_equationSCC::AddParent(int parent) { return VYN_AddEquationParent(network, parent, equation); }

int VYN_equationSCC::RemoveParent(int parent) {
  std::string text;
  ComposeDefaultEquation(text);
  // first is true only when there are no members, so the first remaining parent gets no leading
  // "+". For example, node A with members {B, C} and parents P and Q, removing P, gives "A = B +
  // C+Q".
  bool first = otherSCCVars.empty();
  if (network != nullptr) {
    const VYN_intArray& parents = network->GetParents(handle, VYN_ARC_NORMAL);
    for (int i = 0; i < parents.NumItems(); ++i) {
      const VYN_node* p = network->GetNode(parents.Subscript(i));
      // The removed parent is skipped by handle, so the text is the same whether or not its arc is
      // still listed.
      if (parents.Subscript(i) == parent || p == nullptr) continue;
      if (!first) text += "+";
      text += p->GetId();
      first = false;
    }
  }
  return SetEquation(text);
}

void VYN_equationSCC::ParentIdChanged(int, const char* oldId, const char* newId) {
  if (oldId == nullptr || newId == nullptr) return;
  equation.RenameVariable(oldId, newId);
  // erase returns the count removed, so a name is re-inserted only when it was a listed member.
  if (otherSCCVars.erase(oldId) > 0) otherSCCVars.insert(newId);
}

int VYN_equationSCC::operator=(VYN_nodeDefinition& source) { return AssignAside(source); }

int VYN_equationSCC::Clone(VYN_nodeDefinition& source) {
  return CloneGuarded([&] { return TakeOver(source); });
}

int VYN_equationSCC::TakeOver(VYN_nodeDefinition& source) {
  int res = VYN_nodeDefinition::Clone(source);
  // A clone onto itself stops after the base part, so the parts are never copied onto themselves.
  if (res != VYN_NO_ERROR || &source == this) return res;
  const auto* other = dynamic_cast<const VYN_equationSCC*>(&source);
  // A source that is not a member contributes only the base part; the equation and members stay as
  // they were.
  if (other != nullptr) {
    res = CopyParts(*other);
    if (res != VYN_NO_ERROR) return res;
  }
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_equationSCC::CheckEquation(const std::string& text, VYN_generalEquation& parsed, std::string& reason) const {
  if (text.empty()) {
    reason = "Equation cannot be empty.";
    return VYN_OUT_OF_RANGE;
  }
  const int res = parsed.SetEquation(text, nullptr, nullptr);
  // Running out of memory is passed up without a reason, so the surrounding guard can log it.
  if (res == VYN_OUT_OF_MEMORY) return res;
  if (res != VYN_NO_ERROR) {
    reason = "Equation syntax error";
    return VYN_OUT_OF_RANGE;
  }
  // Members are checked separately against otherSCCVars. For node A with parent P and members {B},
  // "A = P*B" passes, while "A = Q" is refused naming Q.
  std::unordered_set<std::string> allowed{OwnId()};
  if (network != nullptr) {
    const VYN_intArray& parents = network->GetParents(handle, VYN_ARC_NORMAL);
    for (int i = 0; i < parents.NumItems(); ++i) {
      const VYN_node* p = network->GetNode(parents.Subscript(i));
      if (p != nullptr) allowed.insert(p->GetId());
    }
  }
  std::vector<std::string> vars;
  parsed.GetVariables(vars);
  for (const std::string& name : vars) {
    if (otherSCCVars.count(name) == 0 && allowed.count(name) == 0) {
      reason = "Equation contains a variable (" + name +
               ") which is not ID of this node, one of its parents, or one of its scc varaibles.";
      return VYN_OUT_OF_RANGE;
    }
  }
  return VYN_NO_ERROR;
}

bool VYN_equationSCC::ValidateEquation(const std::string& text, std::string& reason) const {
  // The parse goes into a throwaway equation; only whether the check returns VYN_NO_ERROR is kept.
  return VYN_AnswerOutOfMemory(network, "check an equation for", handle, [&] {
           VYN_generalEquation parsed;
           return CheckEquation(text, parsed, reason);
         }) == VYN_NO_ERROR;
}

// The equation is parsed aside and the values lose their validity before it
// is taken over without allocating: running out of memory changes nothing.
int VYN_equationSCC::SetEquation(const std::string& text) {
  return VYN_AnswerOutOfMemory(network, "set the equation of", handle, [&] {
    std::string reason;
    VYN_generalEquation parsed;
    const int res = CheckEquation(text, parsed, reason);
    if (res == VYN_OUT_OF_MEMORY) return res;
    if (res != VYN_NO_ERROR) return ErrorH.LogError(VYN_OUT_OF_RANGE, reason.c_str());
    VYN_InvalidateEquationValues(network, handle, true);
    equation.Swap(parsed);
    return VYN_NO_ERROR;
  });
}

void VYN_equationSCC::ComposeDefaultEquation(std::string& out) const { ComposeEquation(otherSCCVars, out); }

void VYN_equationSCC::ComposeEquation(const std::set<std::string>& members, std::string& out) const {
  out = std::string(OwnId()) + " = ";
  bool first = true;
  for (const std::string& member : members) {
    if (!first) out += " + ";
    out += member;
    first = false;
  }
}

int VYN_equationSCC::SetOtherSCCVars(const std::set<std::string>& vars) {
  return VYN_AnswerOutOfMemory(network, "set the coupled variables of", handle, [&] {
    if (vars.empty()) {
      return ErrorH.LogError(VYN_OUT_OF_RANGE, "Failed in setting other scc variables: no other scc is specified.");
    }
    for (const std::string& id : vars) {
      // Without a network every name gets -1, so every non-empty set is refused.
      const int node = network != nullptr ? network->FindNode(id.c_str()) : -1;
      if (node < 0 || TypeOf(node) != VYN_EQUATION_SCC) {
        const std::string message =
            "Failed in setting other scc variables: variable (" + id + ") is not a scc node.";
        return ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
      }
    }
    // The members and their equation are made aside and taken over whole.
    std::set<std::string> members(vars);
    std::string text;
    ComposeEquation(members, text);
    VYN_generalEquation parsed;
    const int res = parsed.SetEquation(text, nullptr, nullptr);
    // A failed parse returns before either swap, so neither the members nor the equation change.
    if (res != VYN_NO_ERROR) return res;
    otherSCCVars.swap(members);
    equation.Swap(parsed);
    return VYN_NO_ERROR;
  });
}

void VYN_equationSCC::InvalidateDescendants() { VYN_InvalidateEquationValues(network, handle, false); }

int VYN_equationSCC::SwapContents(VYN_nodeDefinition& other) {
  if (!SwapBase(other)) return VYN_WRONG_NODE_TYPE;
  // This is reached only when SwapBase has accepted other.
  auto& o = static_cast<VYN_equationSCC&>(other);
  equation.Swap(o.equation);
  otherSCCVars.swap(o.otherSCCVars);
  return VYN_NO_ERROR;
}

bool VYN_equationSCC::KeepsObjects() const { return true; }
