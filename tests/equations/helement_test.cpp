// The elements of hybrid definitions: which kind answers which operation,
// equation elements with their inverses, distributions, softmax weights,
// vector thresholds, draws at the ends of the generator's range, and
// elements whose text did not parse.
#include "equations/helement.h"

#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "samplingseed.h"
#include "vyntest.h"

#include <cmath>
#include <memory>
#include <typeinfo>
#include <string>
#include <vector>

namespace helement_test {
namespace {

using HelementTest = vyntest::VynTest;

VYN_doubleArray Points(const std::vector<double>& values) {
  VYN_doubleArray out;
  for (double v : values) out.Add(v);
  return out;
}

VYN_intArray Order(const std::vector<int>& values) {
  VYN_intArray out;
  for (int v : values) out.Add(v);
  return out;
}

std::vector<double> Probabilities(VYN_Helement& e, int states) {
  std::vector<double> out;
  for (int s = 0; s < states; ++s) out.push_back(e.GetCurrentProbability(s));
  return out;
}

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << "state " << i;
}

// Dispatch

// Every kind answers -52 for the operations it does not support, and
// something else for those it does.
TEST_F(HelementTest, EachKindAnswersOnlyItsOwnOperations) {
  struct Case {
    const char* name;
    std::unique_ptr<VYN_Helement> element;
    bool equation, gaussian, evaluate, sampleState, sampleValue, stateProbability, densityAt, normalize;
  };
  Case cases[] = {
      {"equation", std::make_unique<VYN_equationElement>("1"), true, false, true, false, false, false, false,
       false},
      {"distribution", std::make_unique<VYN_distributionElement>("Normal(0,1)"), false, true, false, false,
       true, false, true, false},
      {"softmax", std::make_unique<VYN_softmaxElement>(std::vector<std::string>{"1"}), false, false, false,
       true, false, true, false, true},
      {"vector", std::make_unique<VYN_vectorElement>("1", 2, Points({})), false, false, false, true, false, true,
       false, true},
  };
  const double wrong = VYN_WRONG_ELEMENT_TYPE;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    VYN_Helement& e = *c.element;
    double a = 0;
    double b = 0;
    int state = 0;
    EXPECT_EQ(e.IsEquationType(), c.equation);
    EXPECT_EQ(e.GetApproximateGaussian(a, b) == VYN_WRONG_ELEMENT_TYPE, !c.gaussian);
    EXPECT_EQ(e.Evaluate(a) == VYN_WRONG_ELEMENT_TYPE, !c.evaluate);
    EXPECT_EQ(e.EvaluateFor("x", a) == VYN_WRONG_ELEMENT_TYPE, !c.evaluate);
    EXPECT_EQ(e.Sample(state) == VYN_WRONG_ELEMENT_TYPE, !c.sampleState);
    EXPECT_EQ(e.Sample(a) == VYN_WRONG_ELEMENT_TYPE, !c.sampleValue);
    EXPECT_EQ(e.GetCurrentProbability(0) == wrong, !c.stateProbability);
    EXPECT_EQ(e.GetCurrentProbability(0.0) == wrong, !c.densityAt);
    EXPECT_EQ(e.Normalize() == VYN_WRONG_ELEMENT_TYPE, !c.normalize);
    // A clone is of the same kind and independent of the original.
    std::unique_ptr<VYN_Helement> copy(e.Clone());
    ASSERT_NE(copy, nullptr);
    const VYN_Helement& copied = *copy;
    EXPECT_EQ(typeid(copied), typeid(e));
    EXPECT_NE(copy.get(), &e);
  }
}

// An element whose text did not parse holds nothing: evaluation and draws
// answer -2, probabilities 0, and SetValue is ignored.
TEST_F(HelementTest, ElementsWhoseTextDidNotParse) {
  std::unique_ptr<VYN_Helement> elements[] = {
      std::make_unique<VYN_equationElement>("2*"),
      std::make_unique<VYN_distributionElement>("Normal(0,"),
      std::make_unique<VYN_distributionElement>("x+1"),  // parses, but is no distribution
      std::make_unique<VYN_softmaxElement>(std::vector<std::string>{"x", "(y"}),
      std::make_unique<VYN_vectorElement>("x)", 2, Points({0.0})),
  };
  for (auto& e : elements) {
    const VYN_Helement& element = *e;
    SCOPED_TRACE(typeid(element).name());
    e->SetValue("x", 1.0);
    double value = 42;
    int state = 7;
    const bool equation = e->IsEquationType();
    EXPECT_EQ(e->Evaluate(value), equation ? VYN_OUT_OF_RANGE : VYN_WRONG_ELEMENT_TYPE);
    EXPECT_EQ(value, 42);
    if (dynamic_cast<VYN_distributionElement*>(e.get()) != nullptr) {
      EXPECT_EQ(e->Sample(value), VYN_OUT_OF_RANGE);
      double mean = 0;
      EXPECT_EQ(e->GetApproximateGaussian(mean, value), VYN_OUT_OF_RANGE);
      EXPECT_EQ(e->GetCurrentProbability(0.0), 0.0);
      EXPECT_EQ(dynamic_cast<VYN_distributionElement&>(*e).GetDistribution(), nullptr);
    } else if (!equation) {
      EXPECT_EQ(e->Sample(state), VYN_OUT_OF_RANGE);
      EXPECT_EQ(state, 7);
      EXPECT_EQ(e->GetCurrentProbability(0), 0.0);
    }
    std::unique_ptr<VYN_Helement> copy(e->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Evaluate(value), e->Evaluate(value));
  }
}

// Equation

TEST_F(HelementTest, EquationElementAndItsInverses) {
  VYN_equationElement e("2*x+1");
  e.SetInvEquation("x", "(y-1)/2");
  e.SetValue("x", 3);
  e.SetValue("y", 7);
  double value = 0;
  ASSERT_EQ(e.Evaluate(value), VYN_NO_ERROR);
  EXPECT_EQ(value, 7);
  ASSERT_EQ(e.EvaluateFor("x", value), VYN_NO_ERROR);
  EXPECT_EQ(value, 3);

  // A second inverse for the same name replaces the first; a name without
  // an inverse, or one whose text did not parse, answers -2.
  // (Values reach only the expressions present when they are assigned.)
  e.SetInvEquation("x", "y - 4");
  e.SetValue("y", 10);
  ASSERT_EQ(e.EvaluateFor("x", value), VYN_NO_ERROR);
  EXPECT_EQ(value, 6);
  EXPECT_EQ(e.GetInverseNames(), std::vector<std::string>{"x"});
  value = -1;
  EXPECT_EQ(e.EvaluateFor("z", value), VYN_OUT_OF_RANGE);
  e.SetInvEquation("x", "y -");
  EXPECT_EQ(e.EvaluateFor("x", value), VYN_OUT_OF_RANGE);
  EXPECT_EQ(value, -1);
  VYN_expression* inverse = nullptr;
  EXPECT_EQ(e.GetInvEquation("x", inverse), VYN_OUT_OF_RANGE);
  EXPECT_EQ(inverse, nullptr);

  // The text "0" evaluates to 0 whatever is assigned; the text is kept as
  // given, the expression simplified once.
  e.SetEquation("0");
  e.SetValue("x", 100);
  ASSERT_EQ(e.Evaluate(value), VYN_NO_ERROR);
  EXPECT_EQ(value, 0);
  e.SetEquation("x + 2*3");
  EXPECT_EQ(e.GetEquation(), "x + 2*3");
  std::string written;
  e.GetExpression()->Write(written);
  EXPECT_EQ(written, "x+6");

  // Copies are deep.
  e.SetInvEquation("x", "y - 6");
  std::unique_ptr<VYN_Helement> copy(e.Clone());
  e.SetValue("x", 1);
  copy->SetValue("x", 4);
  copy->SetValue("y", 10);
  ASSERT_EQ(copy->Evaluate(value), VYN_NO_ERROR);
  EXPECT_EQ(value, 10);
  ASSERT_EQ(e.Evaluate(value), VYN_NO_ERROR);
  EXPECT_EQ(value, 7);
  ASSERT_EQ(copy->EvaluateFor("x", value), VYN_NO_ERROR);
  EXPECT_EQ(value, 4);

  // The default cell of an element matrix.
  std::unique_ptr<VYN_Helement> fresh(VYN_HBNmatrixPolicy::CreateDefault());
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(dynamic_cast<VYN_equationElement&>(*fresh).GetEquation(), "0");
}

// Distribution

TEST_F(HelementTest, DistributionElement) {
  VYN_distributionElement e("Normal(m, 2)");
  e.SetValue("m", 5);
  double mean = 0;
  double variance = 0;
  ASSERT_EQ(e.GetApproximateGaussian(mean, variance), VYN_NO_ERROR);
  EXPECT_EQ(mean, 5);
  EXPECT_EQ(variance, 4);
  EXPECT_NEAR(e.GetCurrentProbability(5.0), 1 / std::sqrt(2 * M_PI * 4), 1e-12);
  EXPECT_EQ(e.GetCurrentProbability(5), VYN_WRONG_ELEMENT_TYPE);  // a state, not a point

  VYN_SeedExpressionGenerator(11);
  double sum = 0;
  const int n = 2000;
  for (int i = 0; i < n; ++i) {
    double x = 0;
    ASSERT_EQ(e.Sample(x), VYN_NO_ERROR);
    sum += x;
  }
  EXPECT_NEAR(sum / n, 5, 0.2);  // standard error 2/sqrt(2000) = 0.045

  // Built from a distribution node: a clone, the caller keeps its own; a
  // negated distribution draws negated values.
  std::unique_ptr<VYN_expression> parsed(VYN_expression::Parse("Uniform(1, 2)", nullptr, nullptr));
  parsed->Negate();
  VYN_distributionElement negated(static_cast<const VYN_distribution*>(parsed.get()));
  EXPECT_NE(negated.GetDistribution(), parsed.get());
  double x = 0;
  ASSERT_EQ(negated.Sample(x), VYN_NO_ERROR);
  EXPECT_LE(x, -1);
  EXPECT_GE(x, -2);
}

// Softmax

TEST_F(HelementTest, SoftmaxWeighsStatesAgainstTheLast) {
  const struct {
    std::vector<std::string> texts;
    int states;  // after SetNumStates, 0 to keep
    std::vector<double> probabilities;
  } cases[] = {
      {{"a", "b"}, 0, {0.25, 0.5, 0.25}},  // D = 1 + 1 + 2
      {{}, 0, {1.0}},
      {{"a"}, 0, {0.5, 0.5}},
      // States without an expression weigh 1 like the last; expressions
      // beyond the states are ignored.
      {{"a", "b"}, 4, {0.2, 0.4, 0.2, 0.2}},
      {{"a", "b"}, 2, {0.5, 0.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.probabilities.size());
    VYN_softmaxElement e(c.texts);
    if (c.states > 0) {
      ASSERT_EQ(e.SetNumStates(c.states), VYN_NO_ERROR);
    }
    const int n = e.GetNumStates();
    // Uniform until the values are given.
    for (int s = 0; s < n; ++s) EXPECT_NEAR(e.GetProbabilities().GetItems()[s], c.states > 0 ? 0 : 1.0 / n, 1e-12);
    e.SetValue("a", 1);
    e.SetValue("b", 2);
    ExpectNear(Probabilities(e, n), c.probabilities);
    EXPECT_EQ(e.GetCurrentProbability(n), 0.0);
    EXPECT_EQ(e.GetCurrentProbability(-1), 0.0);
  }

  // The probabilities follow the values.
  VYN_softmaxElement e({"a"});
  e.SetValue("a", 3);
  ExpectNear(Probabilities(e, 2), {0.75, 0.25});
  e.SetValue("a", 1);
  ExpectNear(Probabilities(e, 2), {0.5, 0.5});
  EXPECT_EQ(e.SetNumStates(0), VYN_OUT_OF_RANGE);
  EXPECT_EQ(e.GetNumStates(), 2);
}

// Vector

TEST_F(HelementTest, VectorElementRowsFollowThePoints) {
  VYN_vectorElement e("x", 3, Points({0, 10}));
  // Every row starts uniform.
  ExpectNear(Probabilities(e, 3), {1.0 / 3, 1.0 / 3, 1.0 / 3});
  const double rows[] = {0.7, 0.2, 0.1, 0.0, 1.0, 0.0, 0.1, 0.1, 0.8};
  for (int i = 0; i < 9; ++i) e.Probabilities().GetItems()[i] = rows[i];
  const struct {
    double x;
    int row;
  } cases[] = {{-5, 0}, {0, 0}, {5, 1}, {10, 1}, {12, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    e.SetValue("x", c.x);
    EXPECT_EQ(e.GetIntervalIndex(), c.row);
    ExpectNear(Probabilities(e, 3), {rows[3 * c.row], rows[3 * c.row + 1], rows[3 * c.row + 2]});
    EXPECT_EQ(e.GetCurrentProbability(3), 0.0);
  }

  // New points of another count set the rows up again (all 0 until
  // normalised); the same count keeps them.
  ASSERT_EQ(e.SetEvalPoints(Points({1, 2})), VYN_NO_ERROR);
  EXPECT_EQ(e.GetProbabilities().GetItems()[0], 0.7);
  ASSERT_EQ(e.SetEvalPoints(Points({1})), VYN_NO_ERROR);
  EXPECT_EQ(e.GetProbabilities().GetDimensions()[0], 2);
  EXPECT_EQ(e.GetProbabilities().GetItems()[0], 0.0);
  ASSERT_EQ(e.Normalize(), VYN_NO_ERROR);
  ExpectNear(Probabilities(e, 3), {1.0 / 3, 1.0 / 3, 1.0 / 3});

  // Without points there is one row, whatever the value.
  VYN_vectorElement single("x", 2, Points({}));
  single.SetValue("x", 1e9);
  EXPECT_EQ(single.GetIntervalIndex(), 0);
  ExpectNear(Probabilities(single, 2), {0.5, 0.5});
}

// State edits of the softmax and vector elements: the probabilities follow,
// a refused edit changes nothing.
TEST_F(HelementTest, StateEdits) {
  VYN_vectorElement v("x", 3, Points({}));
  for (int i = 0; i < 3; ++i) v.Probabilities().GetItems()[i] = 0.1 * (i + 1);
  ASSERT_EQ(v.InsertState(1), VYN_NO_ERROR);
  ExpectNear(Probabilities(v, 4), {0.1, 0.0, 0.2, 0.3});
  ASSERT_EQ(v.ChangeOrderOfStates(Order({3, 2, 1, 0})), VYN_NO_ERROR);
  ExpectNear(Probabilities(v, 4), {0.3, 0.2, 0.0, 0.1});
  ASSERT_EQ(v.RemoveState(0), VYN_NO_ERROR);
  ASSERT_EQ(v.AddState(), VYN_NO_ERROR);
  ExpectNear(Probabilities(v, 4), {0.2, 0.0, 0.1, 0.0});
  EXPECT_EQ(v.RemoveState(4), VYN_OUT_OF_RANGE);
  EXPECT_EQ(v.InsertState(5), VYN_OUT_OF_RANGE);
  EXPECT_EQ(v.ChangeOrderOfStates(Order({0, 0, 1, 2})), VYN_OUT_OF_RANGE);
  EXPECT_EQ(v.GetNumStates(), 4);
  ExpectNear(Probabilities(v, 4), {0.2, 0.0, 0.1, 0.0});
  ASSERT_EQ(v.SetNumStates(2), VYN_NO_ERROR);
  EXPECT_EQ(v.GetProbabilities().GetSize(), 2);

  VYN_softmaxElement s({"1", "2"});
  ASSERT_EQ(s.AddState(), VYN_NO_ERROR);
  ASSERT_EQ(s.RemoveState(0), VYN_NO_ERROR);
  EXPECT_EQ(s.GetNumStates(), 3);
  EXPECT_EQ(s.RemoveState(3), VYN_OUT_OF_RANGE);
  EXPECT_EQ(s.GetNumStates(), 3);
}

// Draws

// Draws at the ends of the range and in between, each the first draw after
// a seed whose draw lies in [lo, hi) (samplingseed.h): the draw is the first
// state whose running sum reaches it, so a state of probability 0 is never
// drawn, however small the draw; a row that sums to less than 1 is drawn by
// its shares (0.2, 0.2, 0.1 as 0.4, 0.4, 0.2: a draw between 0.5 and 0.8
// takes the middle state, not the last); a row of zeros allows no state and
// is refused (-2, the state kept: the sampler weighs such a sample 0); a
// draw of 52 bits tells a state of probability 2e-5 from the next. In
// between, draws follow the probabilities.
TEST_F(HelementTest, DrawsAtTheEndsAndInBetween) {
  const struct {
    double lo;
    double hi;
    std::vector<double> row;
    int state;
  } cases[] = {
      {0.0, 1e-4, {0.0, 0.5, 0.5}, 1},         {0.0, 1e-4, {0.3, 0.3, 0.4}, 0},
      {0.9999, 1.0, {0.3, 0.3, 0.4}, 2},       {0.9999, 1.0, {0.5, 0.4999, 0.0}, 1},
      {0.5, 0.8, {0.2, 0.2, 0.1}, 1},          {0.0, 1.0, {0.0, 0.0, 0.0}, -1},
      {0.0, 2e-5, {2e-5, 0.5, 0.5 - 2e-5}, 0}, {2e-5, 3e-5, {2e-5, 0.5, 0.5 - 2e-5}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.row));
    VYN_vectorElement v("0", 3, Points({}));
    for (int i = 0; i < 3; ++i) v.Probabilities().GetItems()[i] = c.row[static_cast<std::size_t>(i)];
    VYN_SeedHelementGenerator(SeedOfFirstFineDraw(c.lo, c.hi));
    int state = -1;
    EXPECT_EQ(v.Sample(state), c.state >= 0 ? VYN_NO_ERROR : VYN_OUT_OF_RANGE);
    EXPECT_EQ(state, c.state);
  }

  VYN_softmaxElement s({"a"});
  s.SetValue("a", 3);  // 0.75, 0.25
  VYN_SeedHelementGenerator(5);
  const int n = 4000;
  int first = 0;
  for (int i = 0; i < n; ++i) {
    int state = -1;
    ASSERT_EQ(s.Sample(state), VYN_NO_ERROR);
    if (state == 0) ++first;
  }
  EXPECT_NEAR(first / double(n), 0.75, 0.03);  // standard error 0.007
}

}  // namespace
}  // namespace helement_test
