#ifndef VYN_EQUATIONS_EXPRPARSE_H
#define VYN_EQUATIONS_EXPRPARSE_H

#include <string>

class VYN_expression;
class VYN_function;

// The error text of a parse that ran out of memory (short enough that
// storing it allocates nothing).
constexpr const char* VYN_PARSE_OUT_OF_MEMORY = "Out of memory";

// Recursive-descent parser of the expression language. Loosest to tightest
// binding: the conditional "c ? a : b", then "=" "<>", then "<=" "<" ">="
// ">", then "+" "-", then "*" "/", then "^" (every level left-associative,
// "^" included), and unary minus tightest of all. Numbers are read in the C
// locale, names are ASCII. Only the first error is kept, and once it is
// found nothing more is built and no hook is called. Subclasses may restrict
// the variables and create and translate functions through the three hooks.
class VYN_expressionParser {
 public:
  VYN_expressionParser() = default;
  VYN_expressionParser(const VYN_expressionParser&) = delete;
  VYN_expressionParser& operator=(const VYN_expressionParser&) = delete;
  virtual ~VYN_expressionParser();

  // The tree, owned by the caller, or null after an error; errorText and
  // errorPos are written only then (the message and the index just behind
  // the token where it was found, at most the text's length).
  VYN_expression* Parse(const std::string& text, std::string& errorText, int& errorPos);

  // True accepts name as a variable; a refusal writes its reason.
  virtual bool IsValidVariable(const std::string& name, std::string& reason);
  // Makes the call node of a function name (VYN_function::Create by
  // default) and its parameter count: minus the least count for a variadic
  // function. False for a name that is no function; true with a null fn when
  // the node cannot be made for lack of memory.
  virtual bool CreateFunction(const std::string& name, VYN_function*& fn, int& paramCount);
  // The tree that stands for a complete call, or null with a reason to
  // refuse it. The hook takes fn over in either case (a refusing hook
  // deletes it); the default returns fn.
  virtual VYN_expression* TranslateFunction(VYN_function* fn, std::string& reason);

 protected:
  // Records an error: only the first message and position are kept.
  void Error(const char* message);
  void Error(const std::string& message);
  bool Failed() const { return errorCount > 0; }

 private:
  // Token codes beside the characters' own: "<=", ">=" and "<>" take the
  // codes of characters the text itself cannot hold.
  static constexpr int kEnd = 0;
  static constexpr int kIdentifier = 1;
  static constexpr int kNumber = 2;
  static constexpr int kLessEqual = '{';
  static constexpr int kGreaterEqual = '}';
  static constexpr int kNotEqual = '#';

  void NextToken();
  // Each returns the subtree and its depth (its levels of nesting, a chain of
  // binary operators on the left counted once; VYN_expression::Measure), or
  // null after an error. The binary levels are parsed in one loop with an
  // operator stack, so that the parser recurses only into parentheses,
  // calls and conditionals.
  VYN_expression* ParseExpression(int& depth);
  VYN_expression* ParseBinary(int& depth);
  VYN_expression* ParseFactor(int& depth);
  VYN_expression* ParseCall(const std::string& name, int& depth);
  // Parameter i of fn, from the second on after its ","; its depth raises
  // depth. False after an error.
  bool ParseParameter(VYN_function& fn, int i, int& depth);
  // False, with the error recorded, when depth exceeds the bound.
  bool DepthAllowed(int depth);
  // Counts a level of the parser's own recursion; false (error recorded)
  // beyond the bound. Leave() undoes it.
  bool Enter();
  void Leave() { --nesting; }

  const char* text = nullptr;
  int length = 0;
  int pos = 0;
  int errorCount = 0;
  std::string* errorText = nullptr;
  int* errorPos = nullptr;
  int token = kEnd;
  double number = 0;
  std::string identifier;
  int nesting = 0;
};

#endif
