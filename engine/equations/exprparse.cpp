/*
 * Parses expression text into a VYN_expression tree by recursive descent with one token of
 * lookahead. Parse resets the shared state, and NextToken fills token, number or identifier.
 * ParseExpression handles conditionals over ParseBinary, which folds every binary level with an
 * operator stack over operands from ParseFactor; ParseFactor reads minus signs, numbers,
 * variables, parentheses and, through ParseCall and ParseParameter, calls. Each step checks
 * Failed() after any call that can record an error, and the partial trees held in unique_ptrs are
 * freed on the way out. The nesting counter bounds the recursion, and the depths handed back bound
 * the tree.
 */
#include "equations/exprparse.h"

#include "equations/expression.h"
#include "foundation/general.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

// ASCII classes, the same whatever the process locale.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameChar(char c) { return IsAlpha(c) || IsDigit(c) || c == '_'; }

const char* const kTooDeep = "Expression nested too deeply";

using Tree = std::unique_ptr<VYN_expression>;

}  // namespace

VYN_expressionParser::~VYN_expressionParser() = default;

bool VYN_expressionParser::IsValidVariable(const std::string&, std::string&) { return true; }

bool VYN_expressionParser::CreateFunction(const std::string& name, VYN_function*& fn, int& paramCount) {
  if (!VYN_function::IsFunctionName(name.c_str())) return false;
  fn = VYN_function::Create(name.c_str());
  // A nonzero IsVarArg() is taken as the count itself; ParseCall reads a negative count as
  // variadic, with its magnitude as the least number of parameters. The count is left untouched
  // when fn is null.
  if (fn != nullptr) paramCount = fn->IsVarArg() != 0 ? fn->IsVarArg() : fn->GetParamCount();
  return true;
}

VYN_expression* VYN_expressionParser::TranslateFunction(VYN_function* fn, std::string&) { return fn; }

void VYN_expressionParser::Error(const char* message) {
  // The count rises on every call, so Failed() stays true after the first error and later messages
  // are dropped without overwriting it.
  if (errorCount++ > 0) return;
  if (errorText != nullptr) *errorText = message;
  if (errorPos != nullptr) *errorPos = std::min(pos, length);
}

void VYN_expressionParser::Error(const std::string& message) { Error(message.c_str()); }

bool VYN_expressionParser::DepthAllowed(int depth) {
  if (depth <= VYN_MAX_EXPRESSION_DEPTH) return true;
  Error(kTooDeep);
  return false;
}

bool VYN_expressionParser::Enter() {
  // Each ParseExpression and each minus sign takes one level, so "((((" and "----" are both
  // stopped by the bound before any tree is built.
  if (nesting >= VYN_MAX_EXPRESSION_DEPTH) {
    Error(kTooDeep);
    return false;
  }
  ++nesting;
  return true;
}

VYN_expression* VYN_expressionParser::Parse(const std::string& source, std::string& message, int& position) {
  text = source.c_str();
  // Positions are ints, so a text longer than INT32_MAX characters is read only up to that length.
  length = static_cast<int>(std::min<size_t>(source.size(), static_cast<size_t>(INT32_MAX)));
  pos = 0;
  errorCount = 0;
  // Error writes through these to the caller's outputs. They are cleared again before returning,
  // so no later Error call reaches them.
  errorText = &message;
  errorPos = &position;
  nesting = 0;
  Tree tree;
  try {
    NextToken();
    if (!Failed() && token == kEnd) {
      Error("Empty expression");
    } else if (!Failed()) {
      int depth = 0;
      tree.reset(ParseExpression(depth));
      // Anything left after a complete expression, such as the 2 of "1 2", is an error at the
      // position behind it.
      if (!Failed() && token != kEnd) Error("Invalid expression");
    }
  } catch (const std::bad_alloc&) {
    // Allocations that throw, such as identifier strings or operand vectors, end the parse here;
    // the unwinding unique_ptrs free every partial subtree.
    Error(VYN_PARSE_OUT_OF_MEMORY);
  }
  // A null tree without a recorded error is reported as running out of memory, so a null result
  // always comes with a message.
  if (tree == nullptr && !Failed()) Error(VYN_PARSE_OUT_OF_MEMORY);
  text = nullptr;
  errorText = nullptr;
  errorPos = nullptr;
  if (Failed()) return nullptr;
  return tree.release();
}

void VYN_expressionParser::NextToken() {
  while (pos < length && IsSpace(text[pos])) ++pos;
  if (pos >= length) {
    token = kEnd;
    return;
  }
  const char c = text[pos];
  if (IsAlpha(c)) {
    const int start = pos;
    while (pos < length && IsNameChar(text[pos])) ++pos;
    identifier.assign(text + start, static_cast<size_t>(pos - start));
    token = kIdentifier;
    return;
  }
  if (IsDigit(c) || c == '.') {
    char* end = nullptr;
    number = VYN_ParseDouble(text + pos, &end);
    // When nothing is consumed, no number starts here. The character is stepped over so the error
    // position lies just behind it.
    if (end == text + pos) {
      ++pos;
      token = kEnd;
      Error("Invalid token");
      return;
    }
    // The number is read from the null-terminated string and may run past a clamped length; the
    // min keeps pos within length.
    pos = static_cast<int>(std::min<std::ptrdiff_t>(end - text, length));
    token = kNumber;
    return;
  }
  const char next = pos + 1 < length ? text[pos + 1] : '\0';
  switch (c) {
    case '<':
      pos += next == '=' || next == '>' ? 2 : 1;
      // "<=" becomes kLessEqual, "<>" becomes kNotEqual, and a lone "<" stays itself, so "a<>b"
      // reads as a, kNotEqual, b.
      token = next == '=' ? kLessEqual : next == '>' ? kNotEqual : '<';
      return;
    case '>':
      pos += next == '=' ? 2 : 1;
      token = next == '=' ? kGreaterEqual : '>';
      return;
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '/':
    case ':':
    case '=':
    case '?':
    case '^':
      ++pos;
      token = c;
      return;
    // '#', '{' and '}' end up here, so those codes come only from "<>", "<=" and ">=".
    default:
      ++pos;
      token = kEnd;
      Error("Invalid token");
      return;
  }
}

namespace {

// The binding level of a binary operator token (0 loosest to 4 tightest)
// and the node type it makes; -1 for a token that is no binary operator.
int LevelOf(int token) {
  switch (token) {
    case '=':
    case '#': return 0;
    case '{':
    case '<':
    case '}':
    case '>': return 1;
    case '+':
    case '-': return 2;
    case '*':
    case '/': return 3;
    case '^': return 4;
    default: return -1;
  }
}

int OperatorType(int token) {
  switch (token) {
    case '=': return VYN_EXPR_EQ;
    case '#': return VYN_EXPR_NE;
    case '{': return VYN_EXPR_LE;
    case '<': return VYN_EXPR_LT;
    case '}': return VYN_EXPR_GE;
    case '>': return VYN_EXPR_GT;
    case '+': return VYN_EXPR_PLUS;
    case '-': return VYN_EXPR_MINUS;
    case '*': return VYN_EXPR_MULTIPLY;
    case '/': return VYN_EXPR_DIVIDE;
    default: return VYN_EXPR_EXP;
  }
}

// An operand of the binary levels with its depth.
struct Operand {
  Tree tree;
  int depth;
};

}  // namespace

VYN_expression* VYN_expressionParser::ParseExpression(int& depth) {
  // Every return after a successful Enter passes through the Leave below, which keeps nesting
  // balanced.
  if (!Enter()) return nullptr;
  int d = 0;
  Tree condition(ParseBinary(d));
  // The false branch is a whole expression, so a ? b : c ? d : e groups as
  // a ? b : (c ? d : e) and the loop runs at most once.
  while (!Failed() && token == '?') {
    NextToken();
    if (Failed()) break;
    int dt = 0;
    Tree ifTrue(ParseExpression(dt));
    if (Failed()) break;
    if (token != ':') {
      Error("':' expected");
      break;
    }
    NextToken();
    if (Failed()) break;
    int df = 0;
    Tree ifFalse(ParseExpression(df));
    if (Failed()) break;
    // The conditional sits one level above its deepest part: a condition at depth 1 with branches
    // at 1 and 2 gives 3.
    d = 1 + std::max({d, dt, df});
    if (!DepthAllowed(d)) break;
    // The allocation is nothrow, so on failure the three parts stay owned by their unique_ptrs and
    // are freed.
    VYN_expression* node =
        new (std::nothrow) VYN_operatorConditional(condition.get(), ifTrue.get(), ifFalse.get());
    if (node == nullptr) {
      Error(VYN_PARSE_OUT_OF_MEMORY);
      break;
    }
    // These are released only once the node exists, because the node now holds the pointers.
    condition.release();
    ifTrue.release();
    ifFalse.release();
    condition.reset(node);
  }
  Leave();
  if (Failed()) return nullptr;
  depth = d;
  return condition.release();
}

VYN_expression* VYN_expressionParser::ParseBinary(int& depth) {
  // Every level is left-associative: an operator waiting on the stack is
  // applied before a new one of the same or a looser level is pushed.
  std::vector<Operand> operands;
  std::vector<int> operators;
  auto reduce = [&]() {
    Operand right = std::move(operands.back());
    operands.pop_back();
    Operand& left = operands.back();
    // A binary operator on the left continues the chain at its level; every
    // other operand nests one level deeper.
    const int d = std::max(left.tree->IsBinaryOperator() ? left.depth : 1 + left.depth, 1 + right.depth);
    if (!DepthAllowed(d)) return false;
    VYN_expression* node =
        VYN_binaryOperator::Create(OperatorType(operators.back()), left.tree.release(), right.tree.release());
    operators.pop_back();
    if (node == nullptr) {
      Error(VYN_PARSE_OUT_OF_MEMORY);
      return false;
    }
    left.tree.reset(node);
    left.depth = d;
    return true;
  };
  int d = 0;
  Tree first(ParseFactor(d));
  if (Failed()) return nullptr;
  operands.push_back({std::move(first), d});
  for (int level = LevelOf(token); level >= 0; level = LevelOf(token)) {
    // Pending operators of the same or a tighter level are applied first. In "1-2*3+4", the '+'
    // first reduces 2*3 and then 1-(2*3) before it is pushed, which gives (1-(2*3))+4.
    while (!operators.empty() && LevelOf(operators.back()) >= level) {
      if (!reduce()) return nullptr;
    }
    operators.push_back(token);
    NextToken();
    if (Failed()) return nullptr;
    Tree next(ParseFactor(d));
    if (Failed()) return nullptr;
    operands.push_back({std::move(next), d});
  }
  // The stack's levels rise towards its top, so what is left is applied from the tightest level
  // down.
  while (!operators.empty()) {
    if (!reduce()) return nullptr;
  }
  depth = operands.back().depth;
  return operands.back().tree.release();
}

VYN_expression* VYN_expressionParser::ParseFactor(int& depth) {
  // Unary minus binds tighter than every binary operator (-2^2 is (-2)^2);
  // each one counts towards the nesting bound.
  int minus = 0;
  while (token == '-') {
    if (!Enter()) {
      // The failed Enter added nothing, so only the minus signs already counted are undone.
      nesting -= minus;
      return nullptr;
    }
    ++minus;
    NextToken();
    if (Failed()) {
      nesting -= minus;
      return nullptr;
    }
  }
  Tree factor;
  switch (token) {
    case kNumber:
      factor.reset(new (std::nothrow) VYN_constant(number));
      if (factor == nullptr) {
        Error(VYN_PARSE_OUT_OF_MEMORY);
        break;
      }
      NextToken();
      depth = 1;
      break;
    case kIdentifier: {
      // The name is copied because NextToken overwrites identifier.
      const std::string name = identifier;
      NextToken();
      if (Failed()) break;
      // A name followed directly by "(" is a call; any other name is a variable and is checked by
      // the hook.
      if (token == '(') {
        NextToken();
        if (!Failed()) factor.reset(ParseCall(name, depth));
        break;
      }
      std::string reason;
      if (!IsValidVariable(name, reason)) {
        Error("Invalid variable '" + name + "': " + reason);
        break;
      }
      factor.reset(new (std::nothrow) VYN_variable(name));
      if (factor == nullptr) Error(VYN_PARSE_OUT_OF_MEMORY);
      depth = 1;
      break;
    }
    case '(': {
      NextToken();
      if (Failed()) break;
      // Parentheses add no level: the factor takes the inner expression's depth.
      factor.reset(ParseExpression(depth));
      if (Failed()) break;
      if (token != ')') {
        Error("')' expected");
        break;
      }
      NextToken();
      break;
    }
    default: Error("Factor expected"); break;
  }
  nesting -= minus;
  if (Failed()) return nullptr;
  // The signs are folded into the node, so "--x" is x and "---x" is x negated once, at no extra
  // depth.
  if (minus % 2 == 1) factor->Negate();
  return factor.release();
}

VYN_expression* VYN_expressionParser::ParseCall(const std::string& name, int& depth) {
  VYN_function* made = nullptr;
  int count = 0;
  if (!CreateFunction(name, made, count)) {
    // The hook may have set fn before refusing, so it is deleted here.
    delete made;
    Error("Unknown function: " + name);
    return nullptr;
  }
  if (made == nullptr) {
    Error(VYN_PARSE_OUT_OF_MEMORY);
    return nullptr;
  }
  // fn is owned from here, so every early return frees the call node.
  std::unique_ptr<VYN_function> fn(made);
  int d = 0;
  if (count >= 0) {
    // With a count of 2, "f(a,b)" reads a, then ',' and b, then needs ')'. A third parameter fails
    // with "')' expected in a function call".
    count = std::min(count, VYN_MAX_FUNCTION_PARAMS);
    for (int i = 0; i < count; ++i) {
      if (!ParseParameter(*fn, i, d)) return nullptr;
    }
    if (token != ')') {
      Error("')' expected in a function call");
      return nullptr;
    }
    NextToken();
    if (Failed()) return nullptr;
  } else {
    const int least = -count;
    int n = 0;
    bool closed = false;
    // ')' right after '(' closes an empty list, which the least count may still refuse.
    while (n < VYN_MAX_FUNCTION_PARAMS) {
      if (token == ')') {
        NextToken();
        if (Failed()) return nullptr;
        closed = true;
        break;
      }
      if (!ParseParameter(*fn, n++, d)) return nullptr;
    }
    if (n < least) {
      Error("Too few parameters in vararg function call");
      return nullptr;
    }
    if (!closed) {
      if (token != ')') {
        Error("Max parameter count for vararg function call exceeded");
        return nullptr;
      }
      NextToken();
      if (Failed()) return nullptr;
    }
  }
  // The call sits one level above its deepest parameter: in f(a, g(b)), g(b) is at depth 2 and f
  // at depth 3.
  if (!DepthAllowed(d + 1)) return nullptr;
  std::string reason;
  // The hook owns fn from here, whether it accepts it or not.
  VYN_expression* call = TranslateFunction(fn.release(), reason);
  if (call == nullptr) {
    Error(reason);
    return nullptr;
  }
  depth = d + 1;
  return call;
}

bool VYN_expressionParser::ParseParameter(VYN_function& fn, int i, int& depth) {
  if (i > 0) {
    // A variadic list ends at ")" before it gets here.
    if (token != ',') {
      Error(token == ')' ? "Too few parameters in function call" : "Comma expected in a function call");
      return false;
    }
    NextToken();
    if (Failed()) return false;
  }
  int d = 0;
  VYN_expression* p = ParseExpression(d);
  if (Failed()) return false;
  fn.SetParam(i, p);
  depth = std::max(depth, d);
  return true;
}
