/*
 * Holds an equation as two owned expression trees and rewrites them. SetEquation parses the text
 * and splits its top "=" into the two sides, and copying clones both trees. SolveFor first moves
 * everything to the left as left - right = 0 and simplifies. DoSolveFor then follows the path that
 * PathTo finds to the single occurrence of the variable, and TransformOperand moves the other
 * operands to the right side one node at a time. VYN_expression::TakeTransformLack is called
 * around the simplifying steps to learn whether any of them lacked memory.
 */
#include "equations/generalequation.h"

#include "equations/expression.h"
#include "equations/exprparse.h"
#include "foundation/errorstrings.h"

#include <memory>
#include <new>
#include <utility>

namespace {

VYN_expression* CloneOrNull(const VYN_expression* e) { return e != nullptr ? e->Clone() : nullptr; }

int PrecedenceOf(const VYN_expression* e) {
  // Nodes other than operators get 1000, so WriteText, which wraps only at 0 or below, never wraps
  // them.
  return e->IsOperator() ? static_cast<const VYN_operator*>(e)->Precedence() : 1000;
}

// Remembers the first variable of a name that a walk meets.
class FirstVariable : public VYN_variableVisitor {
 public:
  explicit FirstVariable(const std::string& n) : name(n) {}
  void Visit(VYN_variable& variable) override {
    if (found == nullptr && variable.GetName() == name) found = &variable;
  }
  const VYN_expression* found = nullptr;

 private:
  // This is a reference, so the name must outlive the visitor, as var does in PathTo.
  const std::string& name;
};

// The children (numbered as Child numbers them) to take from root down to
// the variable var, found once and without recursion; empty when root is
// that variable or var does not occur.
std::vector<int> PathTo(VYN_expression* root, const std::string& var) {
  FirstVariable first(var);
  root->Accept(first);
  struct Step {
    const VYN_expression* node;
    int next;
  };
  std::vector<Step> stack{{root, 0}};
  // A depth-first search with an explicit stack. Each step's next is the index of the child to try
  // next, so next - 1 is the child taken. Searching a + (b*x) for x ends with root (next 2), b*x
  // (next 2) and x on the stack, which gives the path [1, 1]. Without the variable, the stack
  // empties and the path is empty.
  while (!stack.empty() && stack.back().node != first.found) {
    Step& top = stack.back();
    if (top.next >= top.node->NumChildren()) {
      stack.pop_back();
      continue;
    }
    const VYN_expression* child = top.node->Child(top.next++);
    if (child != nullptr) stack.push_back({child, 0});
  }
  std::vector<int> path;
  for (size_t i = 0; i + 1 < stack.size(); ++i) path.push_back(stack[i].next - 1);
  return path;
}

}  // namespace

VYN_generalEquation::VYN_generalEquation(const VYN_generalEquation& other)
    : lhs(CloneOrNull(other.lhs)), rhs(CloneOrNull(other.rhs)), hasDistributions(other.hasDistributions) {}

VYN_generalEquation& VYN_generalEquation::operator=(const VYN_generalEquation& other) {
  if (&other == this) return *this;
  // Both sides are cloned before Clear, so the old sides are freed only after the copies exist.
  VYN_expression* l = CloneOrNull(other.lhs);
  VYN_expression* r = CloneOrNull(other.rhs);
  Clear();
  lhs = l;
  rhs = r;
  hasDistributions = other.hasDistributions;
  return *this;
}

int VYN_generalEquation::CopyFrom(const VYN_generalEquation& other) {
  if (&other == this) return VYN_NO_ERROR;
  std::unique_ptr<VYN_expression> l(CloneOrNull(other.lhs));
  std::unique_ptr<VYN_expression> r(CloneOrNull(other.rhs));
  // A null clone of a non-null side means no memory was had. Returning here lets the unique_ptrs
  // free the other copy and leaves this equation as it was.
  if ((other.lhs != nullptr && l == nullptr) || (other.rhs != nullptr && r == nullptr)) return VYN_OUT_OF_MEMORY;
  Clear();
  lhs = l.release();
  rhs = r.release();
  hasDistributions = other.hasDistributions;
  return VYN_NO_ERROR;
}

VYN_generalEquation::~VYN_generalEquation() { Clear(); }

void VYN_generalEquation::Clear() {
  delete lhs;
  delete rhs;
  lhs = nullptr;
  rhs = nullptr;
  hasDistributions = false;
}

int VYN_generalEquation::SetEquation(const std::string& text, int* errorPos, std::string* errorText) {
  // Cleared first, so both sides are null after any failure.
  Clear();
  std::string message;
  std::unique_ptr<VYN_expression> tree(VYN_expression::Parse(text, errorPos, &message));
  if (tree == nullptr) {
    if (errorText != nullptr) *errorText = message;
    // The message text is the only sign that the parser ran out of memory.
    return message == VYN_PARSE_OUT_OF_MEMORY ? VYN_OUT_OF_MEMORY : VYN_OUT_OF_RANGE;
  }
  if (tree->Type() != VYN_EXPR_EQ) {
    if (errorText != nullptr) *errorText = "Toplevel '=' sign missing in equation";
    return VYN_NOT_FOUND;
  }
  auto* root = static_cast<VYN_binaryOperator*>(tree.get());
  // Both sides are taken out of the root, so deleting the tree frees only the "=" node.
  lhs = root->ReleaseLeft();
  rhs = root->ReleaseRight();
  hasDistributions = !lhs->IsDeterministic() || !rhs->IsDeterministic();
  return VYN_NO_ERROR;
}

void VYN_generalEquation::WriteText(std::string& out, bool exact) const {
  out.clear();
  if (lhs != nullptr) {
    const bool wrap = PrecedenceOf(lhs) < 0;
    if (wrap) out += '(';
    lhs->AppendText(out, exact);
    if (wrap) out += ')';
  }
  out += '=';
  if (rhs != nullptr) {
    // The right side is also wrapped at precedence 0. At an equal level, the left-associative
    // parser would regroup an unwrapped right side, but not a left one.
    const bool wrap = PrecedenceOf(rhs) <= 0;
    if (wrap) out += '(';
    rhs->AppendText(out, exact);
    if (wrap) out += ')';
  }
}

void VYN_generalEquation::Write(std::string& out) const { WriteText(out, false); }
void VYN_generalEquation::WriteExact(std::string& out) const { WriteText(out, true); }

void VYN_generalEquation::Simplify() {
  if (lhs != nullptr) lhs->Simplify(lhs);
  if (rhs != nullptr) rhs->Simplify(rhs);
}

void VYN_generalEquation::Assign(const std::string& name, double value) {
  if (lhs != nullptr) lhs->Assign(name, value);
  if (rhs != nullptr) rhs->Assign(name, value);
}

void VYN_generalEquation::Assign(const std::map<std::string, double>& values) {
  if (lhs != nullptr) lhs->Assign(values);
  if (rhs != nullptr) rhs->Assign(values);
}

void VYN_generalEquation::RenameVariable(const std::string& from, const std::string& to) {
  if (lhs != nullptr) lhs->RenameVariable(from, to);
  if (rhs != nullptr) rhs->RenameVariable(from, to);
}

void VYN_generalEquation::GetVariables(std::vector<std::string>& names) const {
  names.clear();
  if (lhs != nullptr) lhs->AppendVariables(names);
  if (rhs != nullptr) rhs->AppendVariables(names);
}

VYN_expression* VYN_generalEquation::MakeSum(const std::string& var, const std::vector<std::string>& names) {
  Clear();
  std::unique_ptr<VYN_expression> left(new (std::nothrow) VYN_variable(var));
  std::unique_ptr<VYN_expression> right(VYN_expression::Sum(names));
  // On failure, the unique_ptrs free whichever part was made, and the equation stays empty as
  // cleared above.
  if (left == nullptr || right == nullptr) return nullptr;
  lhs = left.release();
  rhs = right.release();
  return rhs;
}

VYN_expression* VYN_generalEquation::AppendRHS(const std::string& name) {
  VYN_expression* appended = nullptr;
  if (rhs == nullptr) {
    appended = new (std::nothrow) VYN_variable(name);
  } else {
    appended = rhs->Append(name);
  }
  // Append may return a new root; the side changes only when it succeeded.
  if (appended != nullptr) rhs = appended;
  return appended;
}

void VYN_generalEquation::GeneralForm() {
  VYN_constant* zero = new (std::nothrow) VYN_constant(0.0);
  VYN_operatorMinus* residual = new (std::nothrow) VYN_operatorMinus(rhs, lhs);
  if (zero == nullptr || residual == nullptr) {
    // Nothing to hand over yet: the operands still belong to this equation.
    if (residual != nullptr) {
      residual->ReleaseLeft();
      residual->ReleaseRight();
    }
    delete zero;
    delete residual;
    return;
  }
  rhs = residual;
  lhs = zero;
}

int VYN_generalEquation::SolveFor(const std::string& var) {
  if (lhs == nullptr || rhs == nullptr) return VYN_OUT_OF_RANGE;
  VYN_constant* zero = new (std::nothrow) VYN_constant(0.0);
  // "y = 2*x + 1" becomes (y - (2*x + 1)) = 0, so every term sits on the left and the right side
  // is the constant 0.
  VYN_operatorMinus* moved = new (std::nothrow) VYN_operatorMinus(lhs, rhs);
  if (zero == nullptr || moved == nullptr) {
    if (moved != nullptr) {
      moved->ReleaseLeft();
      moved->ReleaseRight();
    }
    delete zero;
    delete moved;
    return VYN_OUT_OF_MEMORY;
  }
  lhs = moved;
  rhs = zero;
  // A simplification that found no memory for a new node left its part as
  // it was: the solved form would differ from the one made with memory.
  VYN_expression::TakeTransformLack();
  lhs->Simplify(lhs);
  rhs->Simplify(rhs);
  if (VYN_expression::TakeTransformLack()) return VYN_OUT_OF_MEMORY;
  // The path walk needs a single occurrence; zero or several give VYN_OUT_OF_RANGE.
  if (lhs->Count(var) != 1) return VYN_OUT_OF_RANGE;
  return DoSolveFor(var);
}

int VYN_generalEquation::DoSolveFor(const std::string& var) {
  // var occurs once: each step moves the operand on the path to it into
  // lhs, so the path is the same throughout.
  const std::vector<int> path = PathTo(lhs, var);
  VYN_expression::TakeTransformLack();
  for (size_t step = 0;; ++step) {
    if (lhs->Type() == VYN_EXPR_VARIABLE) {
      // A negated variable standing alone, as in -x = r, becomes x = 0 - r, with the sign moving
      // to the right side.
      if (lhs->GetSign() < 0) {
        VYN_constant* zero = new (std::nothrow) VYN_constant(0.0);
        VYN_operatorMinus* negated = new (std::nothrow) VYN_operatorMinus(zero, rhs);
        if (zero == nullptr || negated == nullptr) {
          // rhs is released so it survives the deletion of negated.
          if (negated != nullptr) negated->ReleaseRight();
          delete negated;
          delete zero;
          return VYN_OUT_OF_MEMORY;
        }
        lhs->SetSign(1);
        rhs = negated;
      }
      VYN_expression::SimplifyFully(rhs);
      return VYN_NO_ERROR;
    }
    // Each TransformOperand makes lhs the child on the path, so step indexes path in order.
    // Running past the path or a refused step stops here, and a step that lacked memory is
    // reported as VYN_OUT_OF_MEMORY.
    if (step >= path.size() || !lhs->TransformOperand(path[step], lhs, rhs)) {
      return VYN_expression::TakeTransformLack() ? VYN_OUT_OF_MEMORY : VYN_OUT_OF_RANGE;
    }
  }
}

void VYN_generalEquation::Swap(VYN_generalEquation& other) {
  // Only pointers and the flag are exchanged; no tree is copied or freed.
  std::swap(lhs, other.lhs);
  std::swap(rhs, other.rhs);
  std::swap(hasDistributions, other.hasDistributions);
}
