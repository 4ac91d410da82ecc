// The expression parser: grammar and errors (message and position), its
// bound on nesting, the deepest tree it accepts on a small stack, long
// chains of one level's operators, mutated texts, and the hooks of
// subclasses.
#include "equations/exprparse.h"

#include "equations/expression.h"
#include "vyntest.h"

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace exprparse_test {
namespace {

using vyntest::operator<<;
using Tree = std::unique_ptr<VYN_expression>;

// Runs VYN_expression::Parse and a VYN_expressionParser subclass over tables of texts, checking
// either the tree built or the message and position of the first error reported. Written renders a
// tree through Write or WriteExact so a parse can be compared with its own round trip, while
// Repeat and SumOf build the long texts used against the depth bound. The depth cases size their
// texts from VYN_MAX_EXPRESSION_DEPTH, so moving that constant moves them too, and the small-stack
// cases do all their work inside vyntest::RunOnStack. The random generators are seeded, so every
// run sees the same mutated texts and the same draws.
class ParserTest : public vyntest::VynTest {};

// Tests parse the WriteExact form back, so it must round-trip; the Write form is the one compared
// with hand-written strings such as "Sqrt(4)" for "sqrt(4)".
std::string Written(const VYN_expression& e, bool exact = false) {
  std::string out;
  if (exact) {
    e.WriteExact(out);
  } else {
    e.Write(out);
  }
  return out;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  // A count of zero or less gives an empty string; Repeat("(", 3) is "(((".
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// "Sum(1,1,...)" with n parameters.
std::string SumOf(int n) {
  // The text has 2n+4 characters, so SumOf(31) is 66. An n of 1 or less still gives "Sum(1)",
  // which the parser refuses for having too few parameters.
  std::string text = "Sum(1";
  for (int i = 1; i < n; ++i) text += ",1";
  return text + ")";
}

// One refused text. name labels the generated test and message is the parser's first error.
// position is the offset it reports, for example 1 for "*2", just past the "*" that cannot start a
// factor.
struct ErrorCase {
  const char* name;
  std::string text;
  const char* message;
  int position;
};

// Each ErrorCase becomes its own test, named by its name field.
class ParserErrorTest : public ParserTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ParserErrorTest, FirstErrorAndItsPosition) {
  const ErrorCase& c = GetParam();
  // These start values match no expected result, so a Parse that never wrote message or position
  // would fail the checks below.
  std::string message = "untouched";
  int position = -7;
  EXPECT_EQ(VYN_expression::Parse(c.text, &position, &message), nullptr);
  EXPECT_EQ(message, c.message);
  EXPECT_EQ(position, c.position);
  // Null destinations drop the details.
  EXPECT_EQ(VYN_expression::Parse(c.text, nullptr, nullptr), nullptr);
}

// The name lambda makes each case's name the test name, so names must be unique and alphanumeric.
// In SumOf(31) the 31st parameter follows the comma at index 63, and the reported 64 is just past
// it. OnlyTheFirst shows that the later "$" is never reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParserErrorTest,
    ::testing::Values(
        ErrorCase{"Empty", "", "Empty expression", 0}, ErrorCase{"Blanks", "  \t ", "Empty expression", 4},
        ErrorCase{"TwoNumbers", "1 2", "Invalid expression", 3},
        ErrorCase{"UnclosedParenthesis", "(1", "')' expected", 2},
        ErrorCase{"ConditionalWithoutColon", "a ? b", "':' expected", 5},
        ErrorCase{"LeadingTimes", "*2", "Factor expected", 1},
        ErrorCase{"UnaryPlus", "+2", "Factor expected", 1}, ErrorCase{"Underscore", "_a", "Invalid token", 1},
        ErrorCase{"NumberThenName", "3x", "Invalid expression", 2},
        ErrorCase{"EqualLess", "a=<b", "Factor expected", 3},
        ErrorCase{"DoubleEqual", "a==b", "Factor expected", 3},
        ErrorCase{"LoneDot", "a+.", "Invalid token", 3},
        ErrorCase{"HighByte", "a+\xc3\xa9", "Invalid token", 3},
        ErrorCase{"Brace", "{a}", "Invalid token", 1}, ErrorCase{"Hash", "a#b", "Invalid token", 2},
        ErrorCase{"EmbeddedNul", std::string("a+\0b", 4), "Invalid token", 3},
        ErrorCase{"SumOfOne", "Sum(1)", "Too few parameters in vararg function call", 6},
        ErrorCase{"SumOfNone", "Sum()", "Too few parameters in vararg function call", 5},
        ErrorCase{"SwitchOfTwo", "Switch(1,2)", "Too few parameters in vararg function call", 11},
        ErrorCase{"SqrtOfTwo", "Sqrt(1,2)", "')' expected in a function call", 7},
        ErrorCase{"Atan2OfOne", "Atan2(1)", "Too few parameters in function call", 8},
        ErrorCase{"Atan2WithoutComma", "Atan2(1 2)", "Comma expected in a function call", 9},
        ErrorCase{"VariadicWithoutComma", "Sum(1,2 3)", "Comma expected in a function call", 9},
        ErrorCase{"UnknownFunction", "Foo(1)", "Unknown function: Foo", 5},
        ErrorCase{"PiWithParameter", "Pi(1)", "')' expected in a function call", 4},
        ErrorCase{"ThirtyOneParameters", SumOf(31), "Max parameter count for vararg function call exceeded",
                  64},
        ErrorCase{"OnlyTheFirst", "Foo(1)+$", "Unknown function: Foo", 5},
        ErrorCase{"TopLevelComma", "a,b", "Invalid expression", 2}),
    [](const ::testing::TestParamInfo<ErrorCase>& param) { return std::string(param.param.name); });

TEST_F(ParserTest, GrammarGroupsAsDocumented) {
  // written is the Write form, which may differ from the input in spacing, function-name case and
  // number format.
  struct Case {
    const char* text;
    int root;
    int left;  // type of the root's left operand, -1 to skip
    const char* written;
  };
  // a<b=c rooted at EQ over LT shows comparisons grouping from the left, and 2^3^2 rooted at EXP
  // over EXP groups as (2^3)^2. Pi without parentheses is a variable; with them it is a call.
  const Case cases[] = {
      {"a<b=c", VYN_EXPR_EQ, VYN_EXPR_LT, "a<b=c"},
      {"a=b<>c", VYN_EXPR_NE, VYN_EXPR_EQ, "a=b<>c"},
      {"a-b-c", VYN_EXPR_MINUS, VYN_EXPR_MINUS, "a-b-c"},
      {"2^3^2", VYN_EXPR_EXP, VYN_EXPR_EXP, "2^3^2"},
      {"x = y", VYN_EXPR_EQ, VYN_EXPR_VARIABLE, "x=y"},
      {"a<=b", VYN_EXPR_LE, -1, "a<=b"},
      {"a>=b", VYN_EXPR_GE, -1, "a>=b"},
      {"a<>b", VYN_EXPR_NE, -1, "a<>b"},
      {"Pi", VYN_EXPR_VARIABLE, -1, "Pi"},
      {"Pi()", VYN_EXPR_FUNCTION, -1, "Pi()"},
      {"sqrt(4)", VYN_EXPR_FUNCTION, -1, "Sqrt(4)"},
      {"1e-3+.5+2.", VYN_EXPR_PLUS, -1, "0.001+0.5+2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Tree tree(VYN_expression::Parse(c.text, nullptr, nullptr));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->Type(), c.root);
    if (c.left >= 0) {
      // The cast holds only because every case with a left type other than -1 has a binary
      // operator at its root.
      EXPECT_EQ(static_cast<VYN_binaryOperator&>(*tree).GetLeft()->Type(), c.left);
    }
    EXPECT_EQ(Written(*tree), c.written);
  }
  // The false branch is a whole expression: a ? b : (c ? d : e).
  Tree conditional(VYN_expression::Parse("a ? b : c ? d : e", nullptr, nullptr));
  ASSERT_EQ(conditional->Type(), VYN_EXPR_CONDITIONAL);
  EXPECT_EQ(static_cast<VYN_operatorConditional&>(*conditional).GetIfFalse()->Type(), VYN_EXPR_CONDITIONAL);
  // Thirty parameters are accepted and sum to 30, while ThirtyOneParameters is refused.
  Tree thirty(VYN_expression::Parse(SumOf(30), nullptr, nullptr));
  ASSERT_NE(thirty, nullptr);
  EXPECT_EQ(thirty->Evaluate(), 30);
}

// Depth

TEST_F(ParserTest, OverlongNestingIsRefused) {
  const int n = 100000;
  // Each text nests n levels through a different construct: parentheses, unary minus, calls,
  // conditionals in the true branch, and right operands of minus.
  const std::string texts[] = {Repeat("(", n) + "x" + Repeat(")", n), Repeat("-", n) + "x",
                               Repeat("Sqrt(", n) + "x" + Repeat(")", n), Repeat("a ? ", n) + "b" + Repeat(" : c", n),
                               Repeat("x-(", n) + "x" + Repeat(")", n)};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 12));
    std::string message;
    int position = -1;
    EXPECT_EQ(VYN_expression::Parse(text, &position, &message), nullptr);
    EXPECT_EQ(message, "Expression nested too deeply");
    // Only a positive position is required, not an exact offset.
    EXPECT_GT(position, 0);
  }
}

// The deepest texts of each shape: one level more is refused. A chain on
// the left, however long, takes one level (LongChainsTakeOneLevel).
std::vector<std::string> DeepestTexts(int extra) {
  // Shapes whose repeated unit is divided by two repeat it (d-1)/2 times, so for a d of 11 that is
  // five units over the leaf.
  const int d = VYN_MAX_EXPRESSION_DEPTH + extra;
  return {Repeat("(", d - 1) + "x" + Repeat("+1)", d - 1),
          Repeat("Sqrt(", d - 1) + "x" + Repeat(")", d - 1),
          Repeat("-(", (d - 1) / 2) + "x" + Repeat(")", (d - 1) / 2),
          "x" + Repeat("-(x", d - 2) + "-x" + Repeat(")", d - 2),
          Repeat("x ? x : ", d - 1) + "x",
          // Operands on the right bind tighter: x+x*x^x nests 4 deep.
          Repeat("Sqrt(", d - 4) + "x+x*x^x" + Repeat(")", d - 4),
          // Each call at the far end of a chain: two levels a call.
          Repeat("Sqrt(", (d - 1) / 2) + "x" + Repeat(Repeat("+x", 12) + ")", (d - 1) / 2)};
}

TEST_F(ParserTest, OneLevelBeyondTheDeepestIsRefused) {
  for (const std::string& text : DeepestTexts(1)) {
    // The texts are long, so the trace keeps only their first and last 12 characters.
    SCOPED_TRACE(text.substr(0, 12) + "..." + text.substr(text.size() - 12));
    std::string message;
    int position = 0;
    EXPECT_EQ(VYN_expression::Parse(text, &position, &message), nullptr);
    EXPECT_EQ(message, "Expression nested too deeply");
  }
}

// Deepest nesting, with a long chain inside it: every tree operation on a
// stack of 512 KB, a Java thread's.
TEST_F(ParserTest, DeepestTreesAreHandledOnASmallStack) {
  std::vector<std::string> texts = DeepestTexts(0);
  const int chained = VYN_MAX_EXPRESSION_DEPTH - 2;
  // chained leaves two levels below the limit for the chain, and 20000 terms show that the chain's
  // length does not add depth.
  texts.push_back(Repeat("Sqrt(", chained) + "x" + Repeat("+x", 20000) + Repeat(")", chained));
  vyntest::RunOnStack(512 * 1024, [&texts] {
    for (const std::string& text : texts) {
      Tree tree(VYN_expression::Parse(text, nullptr, nullptr));
      ASSERT_NE(tree, nullptr) << text.substr(0, 12);
      // Every text uses only the variable x.
      tree->Assign("x", 0.5);
      const double value = tree->Evaluate();
      const std::string exact = Written(*tree, true);
      EXPECT_FALSE(Written(*tree).empty());
      EXPECT_TRUE(tree->IsDeterministic());
      EXPECT_GT(tree->Count("x"), 0);
      Tree copy(tree->Clone());
      ASSERT_NE(copy, nullptr);
      copy->Assign("x", 0.5);
      EXPECT_EQ(copy->Evaluate(), value);
      // The exact form of a deepest tree must not itself nest beyond the limit.
      Tree back(VYN_expression::Parse(exact, nullptr, nullptr));
      ASSERT_NE(back, nullptr);
      // Ownership leaves the unique_ptr for the call and returns afterwards to whatever root then
      // holds, so a root that SimplifyFully replaces is still freed.
      VYN_expression* root = tree.release();
      VYN_expression::SimplifyFully(root);
      tree.reset(root);
      tree->Assign("x", 0.5);
      // The tolerance is relative above magnitude 1 and absolute below it; a value of 250 allows
      // 2.5e-7.
      EXPECT_NEAR(tree->Evaluate(), value, 1e-9 * std::max(1.0, std::fabs(value)));
    }
  });
}

// A chain of one level's operators, n terms over the variables a, b and c
// in turn, with the value computed term by term from the left.
struct ChainCase {
  const char* name;
  std::vector<const char*> operators;  // used in turn
  // Product and Powers use values within 0.0001 of 1, which keeps 20000-term results finite.
  double a, b, c;
};

// Comparisons yield 1 or 0. "=" yields 1 when neither x<y nor x>y holds, which includes NaN
// operands. Any operator not listed falls through to "<>".
double Apply(const std::string& op, double x, double y) {
  if (op == "+") return x + y;
  if (op == "-") return x - y;
  if (op == "*") return x * y;
  if (op == "/") return x / y;
  if (op == "^") return std::pow(x, y);
  if (op == "<") return x < y ? 1 : 0;
  if (op == ">") return x > y ? 1 : 0;
  if (op == "<=") return x <= y ? 1 : 0;
  if (op == ">=") return x >= y ? 1 : 0;
  if (op == "=") return x < y || x > y ? 0 : 1;
  return x < y || x > y ? 1 : 0;  // "<>"
}

// Operators cycle in turn: PlusAndMinus with n of 5 builds a+b-c-a+b.
const ChainCase kChains[] = {
    {"Sum", {"+"}, 0.1, 0.7, 1.3},
    {"Product", {"*"}, 1.0001, 0.9999, 1.00005},
    {"PlusAndMinus", {"+", "-", "-"}, 0.1, 0.7, 1.3},
    {"TimesAndDivided", {"*", "/", "/", "*"}, 1.5, 1.25, 1.1},
    {"Powers", {"^"}, 1.0001, 1.0001, 0.9999},
    {"Comparisons", {"<", ">=", ">", "<="}, 0.1, 0.7, 1.3},
    {"Equalities", {"=", "<>", "<>"}, 0.1, 0.7, 1.3},
};

class LongChainTest : public ParserTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(LongChainTest, TakesOneLevel) {
  const ChainCase& c = GetParam();
  const char* const names[] = {"a", "b", "c"};
  const double values[] = {c.a, c.b, c.c};
  for (int n : {5000, 20000}) {
    SCOPED_TRACE(n);
    std::string text = "a";
    double want = c.a;
    // Term i uses names[i % 3], so b comes at each i with remainder 1; for n of 5, i = 1 and 4
    // give bs of 2.
    int bs = 0;
    for (int i = 1; i < n; ++i) {
      const std::string op = c.operators[static_cast<size_t>(i - 1) % c.operators.size()];
      text += op + names[i % 3];
      want = Apply(op, want, values[i % 3]);
      if (i % 3 == 1) ++bs;
    }
    vyntest::RunOnStack(512 * 1024, [&] {
      std::string message;
      int position = -1;
      Tree tree(VYN_expression::Parse(text, &position, &message));
      ASSERT_NE(tree, nullptr) << message;
      EXPECT_EQ(Written(*tree), text);
      EXPECT_EQ(Written(*tree, true), text);
      long nodes = 0;
      long depth = 0;
      tree->Measure(nodes, depth);
      // n leaves and n-1 operators make 2n-1 nodes, so 9999 for n of 5000. The depth must stay 2
      // whatever n is.
      EXPECT_EQ(nodes, 2 * n - 1);
      EXPECT_EQ(depth, 2);
      EXPECT_EQ(tree->Count("b"), bs);
      std::vector<std::string> variables;
      tree->AppendVariables(variables);
      // Each variable is listed once, though each appears thousands of times.
      EXPECT_EQ(variables, (std::vector<std::string>{"a", "b", "c"}));
      for (int v = 0; v < 3; ++v) tree->Assign(names[v], values[v]);
      EXPECT_EQ(tree->Evaluate(), want);
      Tree copy(tree->Clone());
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(Written(*copy), text);
      EXPECT_EQ(copy->Evaluate(), want);
      VYN_expression* root = copy.release();
      VYN_expression::SimplifyFully(root);
      copy.reset(root);
      EXPECT_EQ(copy->Evaluate(), want);
      // Inside the deepest nesting that leaves it room.
      const int wrap = VYN_MAX_EXPRESSION_DEPTH - 2;
      // With wrap calls the text parses and with one more it is refused, for both 5000 and 20000
      // terms, so the chain's depth does not grow with its length.
      Tree nested(VYN_expression::Parse(Repeat("Abs(", wrap) + text + Repeat(")", wrap), nullptr, nullptr));
      ASSERT_NE(nested, nullptr);
      EXPECT_EQ(VYN_expression::Parse(Repeat("Abs(", wrap + 1) + text + Repeat(")", wrap + 1), &position, &message),
                nullptr);
      EXPECT_EQ(message, "Expression nested too deeply");
    });
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, LongChainTest, ::testing::ValuesIn(kChains),
                         [](const ::testing::TestParamInfo<ChainCase>& param) { return param.param.name; });

// Distributions in a long sum are found and drawn in the order the sum
// is written; the right operand is drawn before the left.
TEST_F(ParserTest, DistributionsOfALongSum) {
  const int n = 5000;
  std::string text = "Uniform(0,1)";
  // Term i is Uniform(0,i+1), so the last term is Uniform(0,n).
  for (int i = 1; i < n; ++i) text += "+Uniform(0," + std::to_string(i + 1) + ")";
  Tree tree(VYN_expression::Parse(text, nullptr, nullptr));
  ASSERT_NE(tree, nullptr);
  EXPECT_FALSE(tree->IsDeterministic());
  std::vector<VYN_expression**> found;
  VYN_expression* root = tree.get();
  // found receives, for each distribution, a VYN_expression** through which it is reached,
  // starting from &root.
  tree->GetDistributions(&root, found);
  ASSERT_EQ(found.size(), static_cast<size_t>(n));
  EXPECT_EQ(Written(**found.front()), "Uniform(0,1)");
  EXPECT_EQ(Written(**found.back()), "Uniform(0," + std::to_string(n) + ")");
  VYN_SeedExpressionGenerator(3);
  std::vector<double> draws(n);
  for (double& u : draws) u = VYN_GenerateRandomNumber();
  // For n of 3 with draws d0, d1 and d2, want is d2 + 2*d1 + 3*d0. Uniform(0,3) takes the first
  // draw and Uniform(0,1) the last, and the sum is added from the left.
  double want = draws[n - 1];
  for (int i = 1; i < n; ++i) want = want + draws[static_cast<size_t>(n - 1 - i)] * (i + 1);
  VYN_SeedExpressionGenerator(3);
  // Reseeding with 3 makes the tree see the same sequence that filled draws.
  EXPECT_EQ(tree->Evaluate(), want);
  // Seeding with 0 keeps later tests from inheriting the sequence of seed 3.
  VYN_SeedExpressionGenerator(0);
}

// Random edits of valid texts: whatever parses can be written, parsed again,
// copied, simplified and evaluated; nothing crashes.
TEST_F(ParserTest, MutatedTextsNeverCrashIt) {
  const std::vector<std::string> seeds = {"y = 2*x + Normal(0, 1)",
                                          "a ? b : c ? d : e",
                                          "Sum(1, x, Max(y, 2)) ^ -3",
                                          "(a+b)*(c-d)/Sqrt(e)",
                                          "x<=1 <> y>=2",
                                          "Log(Exp(x), 2) - -(3e-5)",
                                          "If(a, Switch(b, 1, 2, 3), Trim(c, 0, 1))"};
  const std::string alphabet = "()+-*/^<>=?:,.e0123456789 xyzSumNormalPi_$#{}\t\xc3\xa9\x80";
  // The fixed seed makes every failing text reproducible.
  std::mt19937 rng(777);
  const int rounds = vyntest::ScaleSize(20000, 2000);
  for (int round = 0; round < rounds; ++round) {
    std::string text = seeds[rng() % seeds.size()];
    // Each round applies one to four edits.
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // at may equal the size so an insert can append; erase and replace skip that end position.
      const size_t at = rng() % (text.size() + 1);
      const char c = alphabet[rng() % alphabet.size()];
      switch (rng() % 3) {
        case 0: text.insert(at, 1, c); break;
        case 1:
          if (at < text.size()) text.erase(at, 1);
          break;
        default:
          if (at < text.size()) text[at] = c;
          break;
      }
    }
    std::string message;
    int position = -1;
    Tree tree(VYN_expression::Parse(text, &position, &message));
    // A refused text must still report a message and a position within 0..size.
    if (tree == nullptr) {
      ASSERT_FALSE(message.empty()) << text;
      ASSERT_GE(position, 0) << text;
      ASSERT_LE(position, static_cast<int>(text.size())) << text;
      continue;
    }
    // The exact form must parse back and write identically.
    Tree back(VYN_expression::Parse(Written(*tree, true), nullptr, nullptr));
    ASSERT_NE(back, nullptr) << text << " written " << Written(*tree, true);
    EXPECT_EQ(Written(*back, true), Written(*tree, true));
    Tree copy(tree->Clone());
    VYN_expression* root = copy.release();
    VYN_expression::SimplifyFully(root);
    copy.reset(root);
    // Results are ignored; only completion is checked.
    copy->Evaluate();
    tree->Evaluate();
  }
}

// Hooks

// Accepts only the variables p and q, makes "Twice" calls and refuses
// "Never"; counts the hook calls.
class RestrictedParser : public VYN_expressionParser {
 public:
  bool IsValidVariable(const std::string& name, std::string& reason) override {
    ++calls;
    if (name == "p" || name == "q") return true;
    // IsValidVariable's reason is wrapped by the parser as "Invalid variable 'r': not a parent",
    // while TranslateFunction's reason appears unchanged as the message.
    reason = "not a parent";
    return false;
  }
  // A paramCount of 1 makes both names one-parameter calls. Other names go to the base class,
  // which refuses Foo after this single hook call.
  bool CreateFunction(const std::string& name, VYN_function*& fn, int& paramCount) override {
    ++calls;
    if (name == "Twice" || name == "Never") {
      fn = new VYN_unknownFunction(name);
      paramCount = 1;
      return true;
    }
    return VYN_expressionParser::CreateFunction(name, fn, paramCount);
  }
  // fn is owned here: each path either deletes it or returns it, or its parameter, inside the
  // result.
  VYN_expression* TranslateFunction(VYN_function* fn, std::string& reason) override {
    ++calls;
    if (std::string(fn->GetName()) == "Never") {
      delete fn;
      reason = "Never is not translated";
      return nullptr;
    }
    if (std::string(fn->GetName()) != "Twice") return fn;
    // Twice(e) is 2*e.
    VYN_expression* e = fn->ReleaseParam(0);
    // The parameter was released first, so deleting fn leaves e alive to become the right operand.
    delete fn;
    return VYN_binaryOperator::Create(VYN_EXPR_MULTIPLY, new VYN_constant(2.0), e);
  }
  int calls = 0;
};

TEST_F(ParserTest, HooksRestrictAndTranslate) {
  struct Case {
    const char* text;
    const char* written;  // null for an error
    const char* message;
    int calls;
  };
  // "Twice(p)+q" costs four hook calls: creating Twice, checking p, translating Twice and checking
  // q. "Twice(p" stops before any translation, at two.
  const Case cases[] = {
      {"Twice(p)+q", "2*p+q", "", 4},
      {"p+r", nullptr, "Invalid variable 'r': not a parent", 2},
      {"Never(p)", nullptr, "Never is not translated", 3},
      // After the first error no hook is called any more.
      {"$+r", nullptr, "Invalid token", 0},
      {"Foo(1)+r", nullptr, "Unknown function: Foo", 1},
      {"Twice(p+$)+r", nullptr, "Invalid token", 2},
      {"Twice(p", nullptr, "')' expected in a function call", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RestrictedParser parser;
    std::string message;
    int position = -1;
    // The member Parse takes message and position by reference, in the opposite order from the
    // static Parse.
    Tree tree(parser.Parse(c.text, message, position));
    if (c.written == nullptr) {
      EXPECT_EQ(tree, nullptr);
      EXPECT_EQ(message, c.message);
    } else {
      ASSERT_NE(tree, nullptr);
      EXPECT_EQ(Written(*tree), c.written);
      // A successful parse leaves position at its start value.
      EXPECT_EQ(position, -1);
    }
    EXPECT_EQ(parser.calls, c.calls);
  }
}

}  // namespace
}  // namespace exprparse_test
