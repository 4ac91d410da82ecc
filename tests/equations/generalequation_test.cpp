// The general equation: setting from text, writing, the residual form and
// solving for a variable.
#include "equations/generalequation.h"

#include "equations/expression.h"
#include "foundation/errorstrings.h"
#include "vyntest.h"

#include <string>
#include <vector>

namespace generalequation_test {
namespace {

using vyntest::operator<<;

class GeneralEquationTest : public vyntest::VynTest {};

// Collects the text Write leaves in a fresh string, so each check compares an equation's whole
// written form.
std::string Written(const VYN_generalEquation& e) {
  std::string out;
  e.Write(out);
  return out;
}

TEST_F(GeneralEquationTest, SetEquationSplitsAtTheTopLevelEqualSign) {
  struct Case {
    const char* text;
    int result;
    const char* written;  // on success
    const char* message;  // on failure
  };
  // Only an '=' outside parentheses splits the text, so "y = (a = b)" splits at its first sign and
  // keeps the inner one in the right side. "y < x" has no such sign and is refused as not found.
  // "y = " fails while the right side is parsed, with VYN_OUT_OF_RANGE and "Factor expected".
  const Case cases[] = {
      {"y = 2*x + 1", VYN_NO_ERROR, "y=2*x+1", ""},
      {"2*x + 1", VYN_NOT_FOUND, nullptr, "Toplevel '=' sign missing in equation"},
      {"y < x", VYN_NOT_FOUND, nullptr, "Toplevel '=' sign missing in equation"},
      {"y = ", VYN_OUT_OF_RANGE, nullptr, "Factor expected"},
      {"y = (a = b)", VYN_NO_ERROR, "y=(a=b)", ""},
      {"(c ? a : b) = x", VYN_NO_ERROR, "(c ? a : b)=x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VYN_generalEquation equation;
    // A valid equation is set first, so each failing case shows that a refused SetEquation leaves
    // both sides null rather than keeping "z = 1".
    ASSERT_EQ(equation.SetEquation("z = 1", nullptr, nullptr), VYN_NO_ERROR);
    std::string message;
    int position = -1;
    EXPECT_EQ(equation.SetEquation(c.text, &position, &message), c.result);
    // A non-null written text marks a success case; failure cases check the message and the
    // cleared sides instead.
    if (c.written != nullptr) {
      EXPECT_EQ(Written(equation), c.written);
    } else {
      EXPECT_EQ(message, c.message);
      EXPECT_EQ(equation.GetLHS(), nullptr);
      EXPECT_EQ(equation.GetRHS(), nullptr);
    }
  }
}

// A distribution counts on either side. MakeSum replaces both sides, so the distribution goes
// away. An empty list followed by AppendRHS gives "y=c", with no leading '+'.
TEST_F(GeneralEquationTest, DistributionsVariablesAndForms) {
  VYN_generalEquation equation;
  ASSERT_EQ(equation.SetEquation("y = x + Normal(0, 1)", nullptr, nullptr), VYN_NO_ERROR);
  EXPECT_TRUE(equation.HasDistributions());
  ASSERT_EQ(equation.SetEquation("Normal(0, 1) = y", nullptr, nullptr), VYN_NO_ERROR);
  EXPECT_TRUE(equation.HasDistributions());
  equation.MakeSum("y", {"a", "b"});
  EXPECT_FALSE(equation.HasDistributions());
  EXPECT_EQ(Written(equation), "y=a+b");
  equation.AppendRHS("c");
  EXPECT_EQ(Written(equation), "y=a+b+c");
  equation.MakeSum("y", {});
  equation.AppendRHS("c");
  EXPECT_EQ(Written(equation), "y=c");

  ASSERT_EQ(equation.SetEquation("y = x + y*z", nullptr, nullptr), VYN_NO_ERROR);
  // The vector starts with "stale", so the expected result shows GetVariables clears it first. It
  // lists names in order of first appearance, each once, though y occurs twice.
  std::vector<std::string> names{"stale"};
  equation.GetVariables(names);
  EXPECT_EQ(names, (std::vector<std::string>{"y", "x", "z"}));

  ASSERT_EQ(equation.SetEquation("y = x + 1", nullptr, nullptr), VYN_NO_ERROR);
  // The copy is independent: GeneralForm rewrites only the copy, moving the left side over as
  // "0=x+1-y", and the original still writes "y=x+1".
  VYN_generalEquation copy(equation);
  copy.GeneralForm();
  EXPECT_EQ(Written(copy), "0=x+1-y");
  EXPECT_EQ(Written(equation), "y=x+1");
  // Assignment brings the copy back to "y=x+1" before the rename, so only x changes.
  copy = equation;
  copy.RenameVariable("x", "w");
  EXPECT_EQ(Written(copy), "y=w+1");
  // Write shows six significant digits, so 1234567 becomes "1.23457e+06"; WriteExact keeps every
  // digit.
  ASSERT_EQ(equation.SetEquation("y = 1234567 + x", nullptr, nullptr), VYN_NO_ERROR);
  std::string exact;
  equation.WriteExact(exact);
  EXPECT_EQ(exact, "y=1234567+x");
  EXPECT_EQ(Written(equation), "y=1.23457e+06+x");
}

// x is assigned to every variable left on the solved right side, and value is what that side must
// then give. For Linear, y=7 gives 0.5*7-0.5=3.
struct SolveCase {
  const char* name;
  const char* text;
  const char* var;
  int result;
  const char* solved;  // on success
  double x;            // the other variable's value ...
  double value;        // ... and the solved side's value there
};

class SolveTest : public GeneralEquationTest, public ::testing::WithParamInterface<SolveCase> {};

TEST_P(SolveTest, SolvesForTheVariable) {
  const SolveCase& c = GetParam();
  VYN_generalEquation equation;
  ASSERT_EQ(equation.SetEquation(c.text, nullptr, nullptr), VYN_NO_ERROR);
  // A failing solve returns at once; only successful cases go on to check the written and
  // evaluated forms.
  ASSERT_EQ(equation.SolveFor(c.var), c.result);
  if (c.result != VYN_NO_ERROR) return;
  EXPECT_EQ(Written(equation), c.solved);
  // A solved equation has the lone variable on the left and no occurrence of it on the right.
  ASSERT_EQ(equation.GetLHS()->Type(), VYN_EXPR_VARIABLE);
  EXPECT_EQ(equation.GetRHS()->Count(c.var), 0);
  std::vector<std::string> names;
  equation.GetRHS()->AppendVariables(names);
  // All variables get the same value. For Quotient, x=6/y-1 at y=2 gives 2.
  for (const std::string& name : names) equation.GetRHS()->Assign(name, c.x);
  EXPECT_NEAR(equation.GetRHS()->Evaluate(), c.value, 1e-12);
}

// The lambda makes each case's name field the test name. Square and Abs are refused with
// VYN_OUT_OF_RANGE, and so is Absent, which has no x at all. In BottomOfAChain with every variable
// at 2, L/b/a is 0.5 and each x^q/b/a and x*t/b/a is 1, which sums to 0.5. In UnderARoot,
// Sqr(8-4)-1+4-2 gives 17.
INSTANTIATE_TEST_SUITE_P(
    Cases, SolveTest,
    ::testing::Values(SolveCase{"Linear", "y = 2*x + 1", "x", 0, "x=0.5*y-0.5", 7, 3},
                      SolveCase{"Exponent", "2^x = R", "x", 0, "x=Ln(R)/Ln(2)", 8, 3},
                      SolveCase{"Square", "y = x*x", "x", VYN_OUT_OF_RANGE, nullptr, 0, 0},
                      SolveCase{"Abs", "y = Abs(x)", "x", VYN_OUT_OF_RANGE, nullptr, 0, 0},
                      SolveCase{"Absent", "y = 3", "x", VYN_OUT_OF_RANGE, nullptr, 0, 0},
                      SolveCase{"Root", "y = Sqrt(x)", "x", 0, "x=Sqr(y)", 3, 9},
                      SolveCase{"Negated", "y = -x", "x", 0, "x=-y", 3, -3},
                      // A negated product deeper on the path negates its right side.
                      SolveCase{"NegatedDeeper", "y = 3 + -(x*2)", "x", 0, "x=1.5-0.5*y", 7, -2},
                      SolveCase{"Quotient", "y = 6/(x+1)", "x", 0, "x=6/y-1", 2, 2},
                      SolveCase{"OtherSide", "2*y = x", "y", 0, "y=0.5*x", 4, 2},
                      // Solved forms that take many simplification passes,
                      // each written as those passes leave it.
                      SolveCase{"BottomOfAChain", "L=m*a*b+x*t-x^q+x*t-x^q", "m", 0,
                                "m=L/b/a+x^q/b/a-x*t/b/a+x^q/b/a-x*t/b/a", 2, 0.5},
                      SolveCase{"FactorOfAChain", "L=m*a*b+x*t-x^q+x*t-x^q", "b", 0,
                                "b=(L+x^q-x*t+x^q-x*t)/(m*a)", 2, 0.5},
                      SolveCase{"QuotientsOfASum", "w=(a+2*b-c/4+3)/d/e-1", "a", 0,
                                "a=w*e*d+e*d-3/d*d+0.25*c-2*b", 2, 5.5},
                      SolveCase{"ProductOfADifference", "y=3-(u+v*6-(k+1)/h)*2", "k", 0,
                                "k=u*h+6*v*h-(1.5*h-0.5*y*h)-1", 2, 26},
                      SolveCase{"UnderARoot", "Sqrt(p+q-2*r+1)/2=-(s-4)", "p", 0, "p=Sqr(8-2*s)-1+2*r-q", 2, 17}),
    [](const ::testing::TestParamInfo<SolveCase>& param) { return std::string(param.param.name); });

// L = m*a*b followed by n times x*t-x^q, solved for its variables on a
// Java thread's stack. The factors at the bottom of the chain divide each
// term, as the passes of a simplification leave them one term at a time.
TEST_F(GeneralEquationTest, LongEquationSolvedTermByTerm) {
  const int n = vyntest::ScaleSize(4000, 400);
  std::string text = "L=m*a*b";
  for (int i = 0; i < n; ++i) text += "+x*t-x^q";
  // Builds head, then n copies of term, then tail; this is the expected text for each solved
  // variable.
  auto repeated = [n](const std::string& head, const std::string& term, const std::string& tail) {
    std::string out = head;
    for (int i = 0; i < n; ++i) out += term;
    return out + tail;
  };
  struct Case {
    const char* var;
    int result;
    std::string written;
  };
  // x and q occur in every term. Solving for either fails and leaves the equation rewritten in
  // this residual form, not as it was given.
  const std::string unsolved = repeated("L-(m*a*b", "+x*t-x^q", ")=0");
  // L is already alone on the left, so solving for it leaves the text exactly as set.
  const Case cases[] = {{"m", VYN_NO_ERROR, repeated("m=L/b/a", "+x^q/b/a-x*t/b/a", "")},
                        {"a", VYN_NO_ERROR, repeated("a=L/b/m", "+x^q/b/m-x*t/b/m", "")},
                        {"b", VYN_NO_ERROR, repeated("b=(L", "+x^q-x*t", ")/(m*a)")},
                        {"L", VYN_NO_ERROR, text},
                        {"x", VYN_OUT_OF_RANGE, unsolved},
                        {"q", VYN_OUT_OF_RANGE, unsolved}};
  VYN_generalEquation equation;
  ASSERT_EQ(equation.SetEquation(text, nullptr, nullptr), VYN_NO_ERROR);
  // The loop runs on a stack of the Java thread's size, so solving and writing the long chain must
  // fit within that depth.
  vyntest::RunOnStack(vyntest::kJavaThreadStack, [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.var);
      // Each case solves its own copy, so one case's rewrite never becomes the next case's input.
      VYN_generalEquation solved(equation);
      EXPECT_EQ(solved.SolveFor(c.var), c.result);
      EXPECT_EQ(Written(solved), c.written);
    }
  });
}

}  // namespace
}  // namespace generalequation_test
