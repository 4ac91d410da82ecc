// The expression language: simplification, the two text forms, the built-in
// functions and distributions, the variable operations and Transform.
#include "equations/expression.h"

#include "foundation/general.h"
#include "vyntest.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace expression_test {
namespace {

using vyntest::operator<<;
using Tree = std::unique_ptr<VYN_expression>;

// Tests cover VYN_expression end to end: parsing text into trees, assigning variables and
// evaluating, simplification one pass at a time and in full, the short and exact text forms, the
// built-in functions and distributions with their densities and draws, variable bookkeeping, and
// Transform. Most tests parse text with ParseOk, assign values, then compare evaluated doubles or
// written text, using table-driven gtest suites whose cases are named after their name fields.
// Randomised tests seed std::mt19937 or VYN_SeedExpressionGenerator with fixed values, so each run
// sees the same trees and draws. SimplifyFully takes the root pointer by reference and may replace
// it, so tests release the unique_ptr, simplify, and reset it. ParseOk returns the parsed tree; on
// failure it records a non-fatal failure naming the text, the parser's message and position, then
// returns null, so callers assert non-null before use.
Tree ParseOk(const std::string& text) {
  int pos = -1;
  std::string message;
  Tree tree(VYN_expression::Parse(text, &pos, &message));
  EXPECT_NE(tree, nullptr) << text << ": " << message << " at " << pos;
  return tree;
}

std::string Written(const VYN_expression& e) {
  std::string out;
  e.Write(out);
  return out;
}

std::string WrittenExact(const VYN_expression& e) {
  std::string out;
  e.WriteExact(out);
  return out;
}

// The variables of the tables and their values.
void AssignAll(VYN_expression& e) {
  // Names are paired with values by index; the simplify table's values assume exactly these five.
  const char* names[] = {"a", "b", "c", "d", "x"};
  const double values[] = {2, 3, 5, 7, 11};
  for (int i = 0; i < 5; ++i) e.Assign(names[i], values[i]);
}

// Any two NaNs count as equal; every other pair is compared bit for bit, so 0.0 and -0.0 differ
// while inf equals inf.
bool SameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.141592653589793;

class ExpressionTest : public vyntest::VynTest {};

// Full simplification: the text it ends with and the value, which it keeps.

struct SimplifyCase {
  const char* name;
  const char* text;
  const char* simplified;
  double value;  // with a=2, b=3, c=5, d=7, x=11
};

class SimplifyTest : public vyntest::VynTest, public ::testing::WithParamInterface<SimplifyCase> {};

// Value and text are both checked: "x/4" evaluates to 2.75 with x = 11, is written "0.25*x" after
// simplification, and still evaluates to 2.75.
TEST_P(SimplifyTest, EndsWithTheTextAndKeepsTheValue) {
  const SimplifyCase& c = GetParam();
  Tree tree = ParseOk(c.text);
  ASSERT_NE(tree, nullptr);
  AssignAll(*tree);
  EXPECT_TRUE(SameDouble(tree->Evaluate(), c.value)) << tree->Evaluate();
  // SimplifyFully may swap the root for a new node, so ownership leaves the unique_ptr for the
  // call and is taken back afterwards.
  VYN_expression* root = tree.release();
  VYN_expression::SimplifyFully(root);
  tree.reset(root);
  EXPECT_EQ(Written(*tree), c.simplified);
  AssignAll(*tree);
  EXPECT_TRUE(SameDouble(tree->Evaluate(), c.value)) << tree->Evaluate();
}

// In this table unary minus binds tighter than ^ ("-2^2" is 4), and ^ groups left ("2^3^2" = 8^2 =
// 64). (2+3)*(5-7) = -10 survives expansion into four products. A comparison with NaN on the left
// yields 1 for <, <= and =, and 0 for >, >= and <>; a NaN condition takes the false branch, giving
// b = 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimplifyTest,
    ::testing::Values(
        SimplifyCase{"Precedence", "2+3*4", "14", 14}, SimplifyCase{"NegatedPower", "-(2^2)", "-4", -4},
        SimplifyCase{"MinusBindsTighterThanPower", "-2^2", "4", 4},
        SimplifyCase{"PowerIsLeftAssociative", "2^3^2", "64", 64},
        SimplifyCase{"DivisionByConstant", "x/4", "0.25*x", 2.75},
        SimplifyCase{"DivisionByZero", "x/0", "inf*x", kInf},
        SimplifyCase{"SignPushedIntoSum", "-(x+2)+3", "-x+1", -10},
        SimplifyCase{"ProductOfSums", "(a+b)*(c-d)", "a*c-a*d+b*c-b*d", -10},
        SimplifyCase{"FactorOverSum", "a*(b+c)", "a*b+a*c", 16},
        SimplifyCase{"RightDifferenceKept", "a-(b-c)", "a-(b-c)", 4},
        SimplifyCase{"TimesZero", "x*0", "0", 0}, SimplifyCase{"ZeroTimes", "0*x", "0", 0},
        SimplifyCase{"TimesOne", "x*1", "x", 11}, SimplifyCase{"TimesMinusOne", "x*(-1)", "-x", -11},
        SimplifyCase{"ConstantStaysLeft", "3*x", "3*x", 33},
        SimplifyCase{"ConstantMovesLeft", "x*3", "3*x", 33}, SimplifyCase{"PlusZero", "x+0", "x", 11},
        SimplifyCase{"ZeroPlus", "0+x", "x", 11}, SimplifyCase{"MinusZero", "x-0", "x", 11},
        SimplifyCase{"ZeroMinus", "0-x", "-x", -11}, SimplifyCase{"ConstantsOfASum", "(x+2)+3", "x+5", 16},
        SimplifyCase{"ConstantsOfADifference", "(x-2)-3", "x-5", 6},
        SimplifyCase{"SameVariableDivided", "x/x", "1", 1},
        SimplifyCase{"NegatedVariableDividedStays", "(-x)/x", "-x/x", -1},
        SimplifyCase{"PowerOfZero", "-(x^0)", "-1", -1},
        SimplifyCase{"FunctionsAreNotFolded", "Sqrt(2*2)+x", "Sqrt(4)+x", 13},
        SimplifyCase{"ConditionalBranches", "x>1 ? a*1 : 0+b", "x>1 ? a : b", 2},
        // Comparisons fold constants only; they do not descend.
        SimplifyCase{"ComparisonFolds", "2<1", "0", 0}, SimplifyCase{"NaNLessThan", "(0/0)<1", "0/0<1", 1},
        SimplifyCase{"NaNGreaterThan", "(0/0)>1", "0/0>1", 0},
        SimplifyCase{"NaNLessOrEqual", "(0/0)<=1", "0/0<=1", 1},
        SimplifyCase{"NaNGreaterOrEqual", "(0/0)>=1", "0/0>=1", 0},
        SimplifyCase{"NaNEqual", "(0/0)=1", "0/0=1", 1}, SimplifyCase{"NaNNotEqual", "(0/0)<>1", "0/0<>1", 0},
        SimplifyCase{"NaNConditionTakesFalse", "(x-x)/(x-x) ? a*1 : b", "(x-x)/(x-x) ? a : b", 3}),
    [](const ::testing::TestParamInfo<SimplifyCase>& param) { return std::string(param.param.name); });

// A chain of n small terms joined by random operators (mostly "+" and "-"),
// whose terms keep a simplification busy: constants to fold, signs, sums to
// multiply out, quotients to distribute; with nesting left, a term may be a
// chain of its own in parentheses.
std::string RandomChain(std::mt19937& rng, int n, int nesting) {
  // pick(k) returns rng() modulo k, a value from 0 to k - 1.
  auto pick = [&rng](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
  const char* leaves[] = {"0", "1", "2", "0.5", "a", "b", "c", "x"};
  // "+" and "-" each appear twice, so four of the six picks join terms by a sum or difference.
  const char* operators[] = {"+", "-", "+", "-", "*", "/"};
  std::string chain;
  for (int i = 0; i < n; ++i) {
    if (i > 0) chain += operators[pick(6)];
    const std::string u = leaves[pick(8)];
    const std::string v = leaves[pick(8)];
    // Picks 0 to 6 choose a shape; 7 and 8 fall to a bare leaf, as does 6 once the nesting is used
    // up.
    switch (pick(9)) {
      case 0: chain += "-" + u; break;
      case 1: chain += "(" + u + "+" + v + ")"; break;
      case 2: chain += u + "*" + v; break;
      case 3: chain += u + "/" + v; break;
      case 4: chain += "Sqrt(" + u + "-" + v + ")"; break;
      case 5: chain += "(" + u + "-" + v + "*2)"; break;
      case 6:
        if (nesting > 0) {
          // A nested chain has from 5 to 34 terms and one less level of nesting left.
          chain += "(" + RandomChain(rng, 5 + pick(30), nesting - 1) + ")";
          break;
        }
        chain += u;
        break;
      default: chain += u; break;
    }
  }
  return chain;
}

// Full simplification skips what its earlier passes left as it stands, so
// it must end exactly where single passes repeated until nothing changes
// end: long chains, alone and inside the nodes that change them from above.
TEST_F(ExpressionTest, FullSimplificationEndsWhereRepeatedPassesEnd) {
  std::vector<std::string> texts;
  // The fixed seed yields the same texts on every run.
  std::mt19937 rng(2024);
  // Every '#' in a shape is filled with the same chain, so a shape such as "Sqrt(#)*x+(#)/2" holds
  // two copies.
  const char* shapes[] = {"#", "(#)/b", "c-(#)", "-(#)", "Sqrt(#)*x+(#)/2", "(#)*(a+1)", "x>1 ? # : (#)/c"};
  const int rounds = vyntest::ScaleSize(60, 12);
  for (int round = 0; round < rounds; ++round) {
    const std::string chain = RandomChain(rng, 20 + static_cast<int>(rng() % 200), 1);
    std::string text = shapes[rng() % 7];
    // The search resumes after the chain just inserted, so it finds only the shape's next '#'.
    for (size_t at = text.find('#'); at != std::string::npos; at = text.find('#', at + chain.size())) {
      text.replace(at, 1, chain);
    }
    texts.push_back(text);
  }
  // 2^1^...^1 folds from its far end, one power a pass. The sums of ones
  // become 0 after their own number of passes; then a - (z - c) turns into
  // c - z and back into z - c: the powers move into a longer chain and out
  // again while they fold.
  auto ones = [](int n) {
    std::string sum = "1";
    for (int i = 1; i < n; ++i) sum += i % 2 == 1 ? "-1" : "+1";
    return sum;
  };
  std::string powers = "2";
  for (int i = 0; i < 120; ++i) powers += "^1";
  for (int outer : {30, 60}) {
    // Four more texts are added, one for each pairing of outer lengths 30 and 60 with inner
    // lengths 10 and 40.
    for (int inner : {10, 40}) texts.push_back(ones(outer) + "-(" + ones(inner) + "-(z-(" + powers + ")))");
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    Tree full = ParseOk(text);
    ASSERT_NE(full, nullptr);
    // The clone is simplified apart from the original, one pass per call.
    VYN_expression* single = full->Clone();
    int passes = 0;
    while (single->Simplify(single) && passes < 100000) ++passes;
    Tree repeated(single);
    VYN_expression* root = full.release();
    // SimplifyFully's result must be true exactly when at least one single pass changed the tree.
    EXPECT_EQ(VYN_expression::SimplifyFully(root), passes > 0);
    full.reset(root);
    // The exact form is compared, so folded constants must agree to the last bit.
    EXPECT_EQ(WrittenExact(*full), WrittenExact(*repeated));
  }
}

TEST_F(ExpressionTest, UnassignedVariableIsTheUndefinedNumber) {
  Tree tree = ParseOk("y");
  // A variable never assigned evaluates to VYN_UNDEF.
  EXPECT_EQ(tree->Evaluate(), VYN_UNDEF);
}

// A product of many sums expands exponentially; full simplification stops
// at the size bound and the value stays.
TEST_F(ExpressionTest, ExpansionStopsAtTheSizeBound) {
  std::string text = "(a+1)";
  // Twenty-five factors of (a+1) would expand fully into 2^25 products.
  for (int i = 0; i < 24; ++i) text += "*(a+1)";
  Tree tree = ParseOk(text);
  VYN_expression* root = tree.release();
  VYN_expression::SimplifyFully(root);
  tree.reset(root);
  long nodes = 0;
  long depth = 0;
  tree->Measure(nodes, depth);
  EXPECT_LT(nodes, 4 * VYN_MAX_SIMPLIFIED_NODES);
  EXPECT_LT(depth, 4 * VYN_MAX_EXPRESSION_DEPTH);
  tree->Assign("a", 0.5);
  // With a = 0.5 each factor is 1.5, so the value is 1.5^25, checked to a relative tolerance of
  // 1e-6.
  EXPECT_NEAR(tree->Evaluate(), std::pow(1.5, 25), 1e-6 * std::pow(1.5, 25));
}

// The text forms

struct WriteCase {
  const char* name;
  const char* text;
  const char* written;
  const char* exact;
};

class WriteTest : public vyntest::VynTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteTest, WritesBothForms) {
  const WriteCase& c = GetParam();
  Tree tree = ParseOk(c.text);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(Written(*tree), c.written);
  EXPECT_EQ(WrittenExact(*tree), c.exact);
}

// In this table Write keeps six significant digits while WriteExact keeps the literal: "1234567"
// becomes "1.23457e+06" and "1234567", and "1e999" overflows to "inf" in the short form. Function
// names come out in their canonical case ("sqrt" is written "Sqrt"). A conditional nested in the
// false branch needs no parentheses, one used as a condition keeps them.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteTest,
    ::testing::Values(
        WriteCase{"LeftDifference", "(a-b)-c", "a-b-c", "a-b-c"},
        WriteCase{"RightDifference", "a-(b-c)", "a-(b-c)", "a-(b-c)"},
        WriteCase{"ProductInSum", "(a*b)+c", "a*b+c", "a*b+c"},
        WriteCase{"ProductDivisor", "a/(b*c)", "a/(b*c)", "a/(b*c)"},
        WriteCase{"NegatedSum", "-(a+b)", "-(a+b)", "-(a+b)"},
        WriteCase{"NegatedFunction", "-sqrt(x)", "-Sqrt(x)", "-Sqrt(x)"},
        WriteCase{"Comparisons", "a<b=c", "a<b=c", "a<b=c"},
        WriteCase{"ConditionalInSum", "(a ? b : c)+1", "(a ? b : c)+1", "(a ? b : c)+1"},
        WriteCase{"NestedConditional", "a ? b : c ? d : x", "a ? b : c ? d : x", "a ? b : c ? d : x"},
        WriteCase{"ConditionalCondition", "(a ? b : c) ? d : x", "(a ? b : c) ? d : x",
                  "(a ? b : c) ? d : x"},
        WriteCase{"Variadic", "max(1,a,sum(b,c))", "Max(1,a,Sum(b,c))", "Max(1,a,Sum(b,c))"},
        WriteCase{"SevenDigits", "1234567", "1.23457e+06", "1234567"},
        WriteCase{"Tenth", "0.1", "0.1", "0.1"}, WriteCase{"Third", "1/3", "1/3", "1/3"},
        WriteCase{"LongFraction", "0.1234567890123", "0.123457", "0.1234567890123"},
        WriteCase{"Huge", "1e999", "inf", "1e999"}, WriteCase{"NotANumber", "0/0", "0/0", "0/0"},
        WriteCase{"Undefined", "4.450147717014403e-308", "4.45015e-308", "4.450147717014403e-308"}),
    [](const ::testing::TestParamInfo<WriteCase>& param) { return std::string(param.param.name); });

// Random trees over constants from the whole double range; the exact text
// parsed again evaluates to the same doubles.
class RoundTrip {
 public:
  explicit RoundTrip(unsigned seed) : rng(seed) {}

  VYN_expression* Make(int depth) {
    // At depth 0 or below only a constant, a variable or a unary function is picked; a unary
    // function recurses again with one chance in three, so such nesting can go below depth 0.
    const int pick = static_cast<int>(rng() % (depth <= 0 ? 3 : 9));
    VYN_expression* e = nullptr;
    if (pick == 0) {
      // Constants are drawn uniformly from kConstants.
      e = new VYN_constant(kConstants[rng() % (sizeof kConstants / sizeof kConstants[0])]);
    } else if (pick == 1) {
      e = new VYN_variable(rng() % 2 == 0 ? "a" : "x");
    } else if (pick == 2) {
      // The unary function gets one parameter, a subtree one level shallower.
      VYN_function* f = VYN_function::Create(kUnary[rng() % 4]);
      f->SetParam(0, Make(depth - 1));
      e = f;
    } else if (pick == 3) {
      e = new VYN_operatorConditional(Make(depth - 1), Make(depth - 1), Make(depth - 1));
    } else {
      const int types[] = {VYN_EXPR_PLUS, VYN_EXPR_MINUS, VYN_EXPR_DIVIDE, VYN_EXPR_MULTIPLY,
                           VYN_EXPR_EXP,  VYN_EXPR_LT,    VYN_EXPR_EQ,     VYN_EXPR_NE};
      e = VYN_binaryOperator::Create(types[rng() % 8], Make(depth - 1), Make(depth - 1));
    }
    // One node in three is negated, which the exact text must preserve.
    if (rng() % 3 == 0) e->Negate();
    return e;
  }

 private:
  // The table mixes extremes of range, both signed zeros, both infinities and NaN with fractions
  // such as 1.0 / 3 and 1.0 / 7 that have no short decimal form, so that WriteExact must keep full
  // precision.
  static constexpr double kConstants[] = {0x1p-1021, 1e300, 1.0 / 3, kInf,    0.1,    1234567.891,
                                          5e-324,    -0.5,  -0.0,    0.0,     2,      1e308,
                                          1e-300,    -kInf, kNaN,    6.02e23, 1.0 / 7};
  static constexpr const char* kUnary[] = {"Abs", "Sqrt", "Exp", "Sign"};
  std::mt19937 rng;
};

void ExpectRoundTrips(int count) {
  // Both round-trip tests use seed 12345 and so rebuild the same sequence of trees.
  RoundTrip maker(12345);
  for (int i = 0; i < count; ++i) {
    Tree tree(maker.Make(5));
    const std::string text = WrittenExact(*tree);
    Tree back = ParseOk(text);
    ASSERT_NE(back, nullptr);
    // Each tree is checked with a = 2.5 and with a tiny negative a, with x = 1/3 in both cases.
    for (double a : {2.5, -1e-300}) {
      tree->Assign("a", a);
      back->Assign("a", a);
      tree->Assign("x", 1.0 / 3);
      back->Assign("x", 1.0 / 3);
      // The first mismatch ends the helper, reporting the exact text and both values.
      ASSERT_TRUE(SameDouble(tree->Evaluate(), back->Evaluate()))
          << text << ": " << tree->Evaluate() << " and " << back->Evaluate();
    }
  }
}

TEST_F(ExpressionTest, ExactTextGivesBackTheSameDoubles) { ExpectRoundTrips(vyntest::ScaleSize(3000, 300)); }

// The JVM sets the process locale from the environment; numbers stay in the
// C form.
TEST_F(ExpressionTest, ExactTextIgnoresACommaLocale) {
  VYN_WITH_COMMA_LOCALE(locale);
  Tree tree = ParseOk("0.5*x+1234567.5");
  // The exact form keeps a decimal point, and the short form below writes 1234567.5 as
  // 1.23457e+06.
  EXPECT_EQ(WrittenExact(*tree), "0.5*x+1234567.5");
  EXPECT_EQ(Written(*tree), "0.5*x+1.23457e+06");
  ExpectRoundTrips(vyntest::ScaleSize(500, 100));
}

// Functions

struct FunctionCase {
  const char* name;
  const char* text;
  double value;
};

class FunctionTest : public vyntest::VynTest, public ::testing::WithParamInterface<FunctionCase> {};

TEST_P(FunctionTest, Evaluates) {
  const FunctionCase& c = GetParam();
  Tree tree = ParseOk(c.text);
  ASSERT_NE(tree, nullptr);
  const double v = tree->Evaluate();
  // NaN and infinite expectations go through SameDouble, with any NaN accepted; every other value
  // must match to 1e-12 relative, or 1e-12 absolute below magnitude 1.
  if (std::isnan(c.value) || std::isinf(c.value)) {
    EXPECT_TRUE(SameDouble(v, c.value) || (std::isnan(c.value) && std::isnan(v))) << v;
  } else {
    EXPECT_NEAR(v, c.value, 1e-12 * std::max(1.0, std::fabs(c.value))) << v;
  }
}

// A few cases worked through: Fact truncates, so Fact(5.9) = 5! = 120. Combin takes absolute
// values, so Combin(-5,2) = C(5,2) = 10. GCD(12,-18) = 6. The two LCM arguments are consecutive,
// hence coprime, so their LCM is their product, 4611686011984936962, beyond 32 bits. If(0/0,1,2)
// takes its second branch and Sign(0/0) gives -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, FunctionTest,
    ::testing::Values(
        FunctionCase{"SwitchBelow", "Switch(0,10,20)", 10},
        FunctionCase{"SwitchFirst", "Switch(1,10,20)", 10},
        FunctionCase{"SwitchBeyond", "Switch(5,10,20)", 20},
        FunctionCase{"SwitchNaN", "Switch(0/0,10,20)", 10}, FunctionCase{"TrimHigh", "Trim(5,0,3)", 3},
        FunctionCase{"TrimLow", "Trim(-1,0,3)", 0}, FunctionCase{"FactNegative", "Fact(-1)", 0},
        FunctionCase{"FactZero", "Fact(0)", 1}, FunctionCase{"FactTruncates", "Fact(5.9)", 120},
        FunctionCase{"FactNaN", "Fact(0/0)", 0}, FunctionCase{"FactHuge", "Fact(1e9)", kInf},
        FunctionCase{"FactBeyondInt", "Fact(1e10)", 0}, FunctionCase{"FactDoubleOdd", "FactDouble(7)", 105},
        FunctionCase{"FactDoubleEven", "FactDouble(8)", 384}, FunctionCase{"Combin", "Combin(5,2)", 10},
        FunctionCase{"CombinAbsolute", "Combin(-5,2)", 10},
        FunctionCase{"CombinDividesByZero", "Combin(2,5)", kInf}, FunctionCase{"GCD", "GCD(12,-18)", 6},
        FunctionCase{"GCDZeros", "GCD(0,0)", 0}, FunctionCase{"GCDOfIntMin", "GCD(0/0,4)", 4},
        FunctionCase{"LCM", "LCM(4,6)", 12}, FunctionCase{"LCMZero", "LCM(0,7)", 0},
        FunctionCase{"LCMZeros", "LCM(0,0)", 0},
        FunctionCase{"LCMIn64Bits", "LCM(2147483647,2147483646)", 4611686011984936962.0},
        FunctionCase{"Multinomial", "Multinomial(1,2,3)", 60},
        FunctionCase{"MultinomialNegative", "Multinomial(-1,2)", kInf}, FunctionCase{"And", "And(1,0)", 0},
        FunctionCase{"OrNaNIsZero", "Or(0,0/0)", 0}, FunctionCase{"Or", "Or(0,0,2)", 1},
        FunctionCase{"Xor", "Xor(1,1,1)", 1}, FunctionCase{"Log", "Log(8,2)", 3},
        FunctionCase{"Atan2", "Atan2(1,0)", kPi / 2}, FunctionCase{"Acos", "Acos(0)", kPi / 2},
        FunctionCase{"Asin", "Asin(1)", kPi / 2}, FunctionCase{"SignNaN", "Sign(0/0)", -1},
        FunctionCase{"SignZero", "Sign(0)", 0}, FunctionCase{"IfNaN", "If(0/0,1,2)", 2},
        FunctionCase{"Max", "Max(1,7,3)", 7}, FunctionCase{"Min", "Min(4,2,3)", 2},
        FunctionCase{"Sum", "Sum(1,2,3)", 6}, FunctionCase{"SumSq", "SumSq(1,2)", 5},
        FunctionCase{"Pi", "Pi()", kPi}, FunctionCase{"SqrtPi", "SqrtPi(1)", std::sqrt(kPi)},
        FunctionCase{"Pow10", "Pow10(2)", 100}, FunctionCase{"Cosh", "Cosh(0)", 1},
        FunctionCase{"BinomialTrials", "Binomial(2.5,2)", 3},
        FunctionCase{"BinomialOfInfinity", "Binomial(1e999,0.5)", kNaN},
        FunctionCase{"BetaOfZero", "Beta(0,1)", kNaN}),
    [](const ::testing::TestParamInfo<FunctionCase>& param) { return std::string(param.param.name); });

TEST_F(ExpressionTest, FunctionNamesAreFoundWithoutRegardToCase) {
  // Lookup ignores case and the function reports its canonical name; an unknown name gives null.
  std::unique_ptr<VYN_function> normal(VYN_function::Create("normal"));
  ASSERT_NE(normal, nullptr);
  EXPECT_EQ(normal->Type(), VYN_EXPR_DISTRIBUTION);
  EXPECT_STREQ(normal->GetName(), "Normal");
  EXPECT_EQ(VYN_function::Create("Foo"), nullptr);
  std::unique_ptr<VYN_function> pi(VYN_function::Create("PI"));
  ASSERT_NE(pi, nullptr);
  EXPECT_EQ(pi->GetParamCount(), 0);
  // The descriptor table is sorted strictly in case-insensitive order, so no two names are equal
  // apart from case.
  for (int i = 1; i < FunctionDescriptorCount; ++i) {
    EXPECT_LT(strcasecmp(FunctionDescriptors[i - 1].name, FunctionDescriptors[i].name), 0);
  }
  EXPECT_EQ(FunctionDescriptorCount, 46);
}

TEST_F(ExpressionTest, ParameterSlotsOutsideTheThirtyChangeNothing) {
  std::unique_ptr<VYN_function> sum(VYN_function::Create("Sum"));
  auto* p = new VYN_constant(1.0);
  // Slots 30 and -1 are outside the valid range; SetParam ignores them and returns the function
  // itself, and the test keeps ownership of p.
  EXPECT_EQ(sum->SetParam(30, p), sum.get());
  EXPECT_EQ(sum->SetParam(-1, p), sum.get());
  EXPECT_EQ(sum->GetParamCount(), 0);
  EXPECT_EQ(sum->ReleaseParam(30), nullptr);
  delete p;
  VYN_unknownFunction unknown("Foreign");
  unknown.SetParam(0, new VYN_constant(2.0));
  // An unknown function evaluates to VYN_UNDEF, but writing and cloning keep its name and
  // arguments.
  EXPECT_EQ(unknown.Evaluate(), VYN_UNDEF);
  EXPECT_EQ(Written(unknown), "Foreign(2)");
  Tree copy(unknown.Clone());
  EXPECT_EQ(Written(*copy), "Foreign(2)");
}

struct DensityCase {
  const char* name;
  const char* distribution;
  double x;
  double density;
};

class DensityTest : public vyntest::VynTest, public ::testing::WithParamInterface<DensityCase> {};

TEST_P(DensityTest, Density) {
  const DensityCase& c = GetParam();
  Tree tree = ParseOk(c.distribution);
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->Type(), VYN_EXPR_DISTRIBUTION);
  // The static_cast relies on the type check above. In these cases a shape with a finite mode
  // scores 1 at its mode: Triangular(0,1,4) falls linearly from 1 at 1 to 0 at 4, so 2.5 gives
  // 1.5/3 = 0.5. Normal, Uniform, the discrete shapes and shapes with no finite mode give the
  // plain density or probability, such as 6/16 = 0.375 for two of four fair trials.
  EXPECT_NEAR(static_cast<VYN_distribution&>(*tree).GetCurrentProbability(c.x), c.density, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DensityTest,
    ::testing::Values(DensityCase{"NormalIsTrue", "Normal(0,2)", 0, 1 / (2 * std::sqrt(2 * kPi))},
                      DensityCase{"ExponentialAtZero", "Exponential(2)", 0, 1},
                      DensityCase{"ExponentialBelowZero", "Exponential(2)", -1, 0},
                      DensityCase{"UniformInside", "Uniform(2,4)", 3, 0.5},
                      DensityCase{"UniformOutside", "Uniform(2,4)", 5, 0},
                      DensityCase{"UniformBelow", "Uniform(2,4)", 1.5, 0},
                      DensityCase{"TriangularFalling", "Triangular(0,1,4)", 2.5, 0.5},
                      DensityCase{"TriangularRising", "Triangular(0,1,4)", 0.5, 0.5},
                      DensityCase{"TriangularMode", "Triangular(0,1,4)", 1, 1},
                      DensityCase{"TriangularOutside", "Triangular(0,1,4)", 5, 0},
                      DensityCase{"BinomialSuccesses", "Binomial(4,0.5)", 2, 0.375},
                      DensityCase{"BinomialTrialsOfFraction", "Binomial(1.5,0.5)", 2, 0.25},
                      DensityCase{"BinomialNotACount", "Binomial(4,0.5)", 2.5, 0},
                      DensityCase{"BinomialTooMany", "Binomial(4,0.5)", 5, 0},
                      DensityCase{"BernoulliOne", "Bernoulli(0.3)", 1, 0.3},
                      DensityCase{"BernoulliOther", "Bernoulli(0.3)", 0.5, 0},
                      DensityCase{"BetaAtMode", "Beta(2,2)", 0.5, 1},
                      DensityCase{"BetaFlat", "Beta(1,1)", 0.3, 1},
                      DensityCase{"BetaNoFiniteMode", "Beta(0.5,0.5)", 0.5, 2 / kPi},
                      DensityCase{"BetaOutside", "Beta(2,2)", 1.5, 0},
                      DensityCase{"LognormalAtMode", "Lognormal(0,1)", std::exp(-1.0), 1},
                      DensityCase{"LognormalBelowZero", "Lognormal(0,1)", -1, 0},
                      DensityCase{"WeibullAtMode", "Weibull(1,1)", 0, 1},
                      DensityCase{"WeibullNoFiniteMode", "Weibull(1,0.5)", 1, 0.5 * std::exp(-1.0)}),
    [](const ::testing::TestParamInfo<DensityCase>& param) { return std::string(param.param.name); });

TEST_F(ExpressionTest, GaussianApproximations) {
  Tree normal = ParseOk("Normal(1,2)");
  double mean = 0;
  double variance = 0;
  // The approximation reports the variance, so the standard deviation 2 of Normal(1,2) comes back
  // as 4.
  static_cast<VYN_distribution&>(*normal).GetApproximateGaussian(mean, variance);
  EXPECT_EQ(mean, 1);
  EXPECT_EQ(variance, 4);
  Tree beta = ParseOk("Beta(2,3)");
  static_cast<VYN_distribution&>(*beta).GetApproximateGaussian(mean, variance);
  EXPECT_DOUBLE_EQ(mean, 0.4);
  // Beta(2,3): mean 2/5 = 0.4; variance 2*3 / (5^2 * 6) = 6/150.
  EXPECT_DOUBLE_EQ(variance, 6.0 / 150);
}

// Draws of a distribution with a fixed seed: their count, mean and variance.
void Draws(const char* text, int n, double& mean, double& variance, double& lo, double& hi) {
  // Reseeding at every call restarts the same sequence of draws for each distribution.
  VYN_SeedExpressionGenerator(4242);
  Tree tree = ParseOk(text);
  double sum = 0;
  double squares = 0;
  lo = kInf;
  hi = -kInf;
  for (int i = 0; i < n; ++i) {
    const double v = tree->Evaluate();
    sum += v;
    squares += v * v;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  mean = sum / n;
  // The variance is the population form, the mean square minus the squared mean.
  variance = squares / n - mean * mean;
}

TEST_F(ExpressionTest, BetaDrawsEndAndFollowTheDistribution) {
  double mean = 0;
  double variance = 0;
  double lo = 0;
  double hi = 0;
  // Shapes whose rejection bound is no maximum: the draws still end.
  for (const char* text : {"Beta(1,1)", "Beta(0.5,2)", "Beta(0.01,0.01)", "Beta(1000,2)"}) {
    SCOPED_TRACE(text);
    Draws(text, 2000, mean, variance, lo, hi);
    EXPECT_GE(lo, 0);
    EXPECT_LE(hi, 1);
  }
  // 20000 draws: the variance of Beta(0.5, 0.5) is 0.125, the mean 0.5.
  Draws("Beta(0.5,0.5)", 20000, mean, variance, lo, hi);
  // Beta(0.5,0.5) has mean 1/2 and variance 0.25/2 = 0.125.
  EXPECT_NEAR(variance, 0.125, 0.01);
  EXPECT_NEAR(mean, 0.5, 0.02);
  Draws("Beta(2,5)", 20000, mean, variance, lo, hi);
  EXPECT_NEAR(mean, 2.0 / 7, 0.01);
  // Beta(2,5): mean 2/7; variance 2*5 / (7^2 * 8).
  EXPECT_NEAR(variance, 10.0 / (49 * 8), 0.005);
}

// Successes of probability far below 1/32767, counted over millions of
// trials: each within 4.5 standard errors of its expectation (a draw of 15
// bits succeeds about 1/32768 of the time, 1.5 to 6 times too often here).
TEST_F(ExpressionTest, RareSuccessesComeAtTheirOwnProbability) {
  struct Case {
    const char* text;
    double trials;  // per draw
    double p;       // success probability of one trial
  };
  const Case cases[] = {
      {"Bernoulli(0.00002)", 1, 2e-5},
      {"Bernoulli(0.000005)", 1, 5e-6},
      {"Binomial(1000,0.00002)", 1000, 2e-5},
      {"Binomial(1000,0.000005)", 1000, 5e-6},
  };
  const double trialsWanted = vyntest::ScaleSize(8000000, 2000000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Draws per case are sized so that every case covers the same total number of trials.
    const int n = static_cast<int>(trialsWanted / c.trials);
    double mean = 0;
    double variance = 0;
    double lo = 0;
    double hi = 0;
    Draws(c.text, n, mean, variance, lo, hi);
    const double total = n * c.trials;
    // A draw's value is its count of successes, so the mean times n gives the total.
    const double successes = mean * n;
    const double expected = total * c.p;
    // For 8000000 trials at 2e-5, 160 successes are expected, with a standard error near 12.6 and
    // a tolerance near 57.
    EXPECT_NEAR(successes, expected, 4.5 * std::sqrt(expected * (1 - c.p))) << "over " << total << " trials";
  }
}

TEST_F(ExpressionTest, LogarithmicSamplersNeverTakeTheLogOfZero) {
  double mean = 0;
  double variance = 0;
  double lo = 0;
  double hi = 0;
  // Exponential(2) has mean 0.5, so 2 acts as the rate; the largest of 70000 draws must be finite.
  Draws("Exponential(2)", 70000, mean, variance, lo, hi);
  EXPECT_TRUE(std::isfinite(hi));
  EXPECT_NEAR(mean, 0.5, 0.02);
  Draws("Weibull(1,2)", 70000, mean, variance, lo, hi);
  EXPECT_TRUE(std::isfinite(hi));
  // Every Weibull draw must be strictly positive.
  EXPECT_GT(lo, 0);
}

// Variables and Transform

TEST_F(ExpressionTest, VariableOperations) {
  Tree tree = ParseOk("x*x+y");
  EXPECT_EQ(tree->Count("x"), 2);
  Tree mixed = ParseOk("Sin(x)+x*Normal(x,1)");
  // Count includes uses inside a distribution's parameters: Sin(x), x and Normal(x,1) give 3.
  EXPECT_EQ(mixed->Count("x"), 3);
  EXPECT_FALSE(mixed->IsDeterministic());
  std::vector<VYN_expression**> found;
  VYN_expression* root = mixed.get();
  // Distributions are collected as addresses of the pointers that hold them, starting from the
  // address of the root pointer.
  mixed->GetDistributions(&root, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ((*found[0])->Type(), VYN_EXPR_DISTRIBUTION);

  std::vector<std::string> names{"c"};
  ParseOk("b+a*b")->AppendVariables(names);
  // New names are appended in order of first appearance, and names already listed are skipped.
  EXPECT_EQ(names, (std::vector<std::string>{"c", "b", "a"}));
  // Many names: x0 .. x99 and back again, after two names already listed.
  std::string many = "x0";
  for (int i = 1; i < 100; ++i) many += "+x" + std::to_string(i);
  for (int i = 99; i >= 0; --i) many += "+x" + std::to_string(i);
  std::vector<std::string> listed{"x50", "q"};
  std::vector<std::string> expected = listed;
  for (int i = 0; i < 100; ++i) {
    if (i != 50) expected.push_back("x" + std::to_string(i));
  }
  ParseOk(many)->AppendVariables(listed);
  // Of the 100 names, only x50 was already listed; the rest follow in first-appearance order, each
  // once.
  EXPECT_EQ(listed, expected);

  Tree sum = ParseOk("b+a");
  // Assigning q, which the tree does not use, leaves the sum unchanged.
  sum->Assign("q", 1);
  sum->Assign("a", 1);
  sum->Assign("b", 2);
  EXPECT_EQ(sum->Evaluate(), 3);
  sum->RenameVariable("a", "z");
  EXPECT_EQ(Written(*sum), "b+z");

  VYN_expression* zero = new VYN_constant(0.0);
  // Appending to the constant 0 yields the bare variable, while appending to x yields the sum x+y.
  Tree appended(zero->Append("y"));
  EXPECT_EQ(Written(*appended), "y");
  VYN_expression* x = ParseOk("x").release();
  Tree extended(x->Append("y"));
  EXPECT_EQ(Written(*extended), "x+y");

  // Sum of no names gives the constant 0 and of one name the bare variable.
  EXPECT_EQ(Written(*Tree(VYN_expression::Sum({}))), "0");
  EXPECT_EQ(Written(*Tree(VYN_expression::Sum({"x"}))), "x");
  EXPECT_EQ(Written(*Tree(VYN_expression::Sum({"x", "y", "z"}))), "x+y+z");
}

struct TransformCase {
  const char* name;
  const char* lhs;
  const char* var;
  const char* solvedLhs;  // null when the node does not transform
  const char* solvedRhs;
};

class TransformTest : public vyntest::VynTest, public ::testing::WithParamInterface<TransformCase> {};

TEST_P(TransformTest, UndoesTheOutermostOperation) {
  const TransformCase& c = GetParam();
  VYN_expression* lhs = ParseOk(c.lhs).release();
  VYN_expression* rhs = new VYN_variable("R");
  // Transform takes both sides by pointer reference and may replace either one; the Trees then own
  // whatever the pointers hold.
  const bool done = lhs->Transform(c.var, lhs, rhs);
  Tree left(lhs);
  Tree right(rhs);
  ASSERT_EQ(done, c.solvedLhs != nullptr);
  if (!done) {
    // When Transform refuses, both sides must stay as they were, compared against a fresh parse.
    EXPECT_EQ(Written(*left), Written(*ParseOk(c.lhs)));
    EXPECT_EQ(Written(*right), "R");
    return;
  }
  EXPECT_EQ(Written(*left), c.solvedLhs);
  EXPECT_EQ(Written(*right), c.solvedRhs);
}

// One call undoes only the outermost operation: 2*x = R becomes x = R/2, while Pow10(x+1) = R
// leaves x+1 on the left. A negated side moves its sign to the right as 0-R. Abs, comparisons,
// distributions and trees without the variable do not transform.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransformTest,
    ::testing::Values(TransformCase{"DifferenceLeft", "x-y", "x", "x", "R+y"},
                      TransformCase{"DifferenceRight", "x-y", "y", "y", "x-R"},
                      TransformCase{"SumRight", "a+x", "x", "x", "R-a"},
                      TransformCase{"ProductRight", "2*x", "x", "x", "R/2"},
                      TransformCase{"QuotientRight", "2/x", "x", "x", "2/R"},
                      TransformCase{"QuotientLeft", "x/2", "x", "x", "R*2"},
                      TransformCase{"PowerExponent", "2^x", "x", "x", "Ln(R)/Ln(2)"},
                      TransformCase{"PowerBase", "x^2", "x", "x", "R^(1/2)"},
                      TransformCase{"Exp", "Exp(x)", "x", "x", "Ln(R)"},
                      TransformCase{"SqrOnlyPrincipal", "Sqr(x)", "x", "x", "Sqrt(R)"},
                      TransformCase{"Pow10", "Pow10(x+1)", "x", "x+1", "Log10(R)"},
                      TransformCase{"LogValue", "Log(x,2)", "x", "x", "2^R"},
                      TransformCase{"LogBase", "Log(8,x)", "x", "x", "8^(1/R)"},
                      TransformCase{"NegatedProduct", "-(x*2)", "x", "x", "(0-R)/2"},
                      TransformCase{"NegatedFunction", "-Sqrt(x)", "x", "x", "Sqr(0-R)"},
                      TransformCase{"Abs", "Abs(x)", "x", nullptr, nullptr},
                      TransformCase{"Comparison", "x<1", "x", nullptr, nullptr},
                      TransformCase{"Distribution", "Normal(x,1)", "x", nullptr, nullptr},
                      TransformCase{"Absent", "a+b", "x", nullptr, nullptr}),
    [](const ::testing::TestParamInfo<TransformCase>& param) { return std::string(param.param.name); });

TEST_F(ExpressionTest, OwningPointerParsesCopiesAndSimplifiesOnce) {
  VYN_expressionPtr plain("x*1*1", false);
  ASSERT_TRUE(plain);
  EXPECT_EQ(Written(*plain.get()), "x*1*1");
  // The flag applies a single simplification pass, which removes one of the two "*1" factors.
  VYN_expressionPtr once("x*1*1", true);
  EXPECT_EQ(Written(*once.get()), "x*1");
  VYN_expressionPtr copy(once);
  EXPECT_EQ(Written(*copy.get()), "x*1");
  // The copy owns a separate tree.
  EXPECT_NE(copy.get(), once.get());
  VYN_expressionPtr broken("x+", true);
  // Text that does not parse leaves the pointer testing false.
  EXPECT_FALSE(broken);
}

}  // namespace
}  // namespace expression_test
