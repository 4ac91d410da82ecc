// The equation solver and the equation algorithm behind UpdateBeliefs: the
// exact path, coupled components by Newton's method, sampling, and the
// dispatch to the other roads. Networks are built per test; arcs point
// down, ~~ joins the members of a coupled component:
//
//   chain:   x = 2          component:  p = 3
//              |                          |
//            y = x + 1                a ~~ b     (a = 3 - b, b = a - 1 + p - 3)
#include "equations/equationsolver.h"

#include "equations/defequation.h"
#include "equations/defequationscc.h"
#include "equations/expression.h"
#include "equations/valequationevaluation.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "network/network.h"
#include "network/node.h"
#include "network/simplecase.h"
#include "netbuild.h"
#include "vyntest.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace equationsolver_test {
namespace {

// Tests drive VYN_equationSolver and the network's UpdateBeliefs over small networks built with
// the fixture's Builder, then read results back from the nodes' evaluation values. The fixture
// owns one network and a builder bound to it, so every handle a test gets indexes into that
// network. The three cast helpers assume that the handle's node holds that definition or value
// type, and the reference dynamic_cast throws std::bad_cast otherwise. A coupled component is made
// in order: each member is created, told the names of the other members, then given its equation.
// Tests that expect errors call ExpectMessages first and then compare the logged messages in
// order.
class SolverTest : public vyntest::VynTest {
 protected:
  // Each test reads means, standard deviations, evidence and flags through this evaluation object.
  VYN_valEqEvaluation& Value(int h) { return dynamic_cast<VYN_valEqEvaluation&>(*net.GetNode(h)->Value()); }
  VYN_equationSCC& Scc(int h) { return dynamic_cast<VYN_equationSCC&>(*net.GetNode(h)->Definition()); }
  VYN_equation& Eq(int h) { return dynamic_cast<VYN_equation&>(*net.GetNode(h)->Definition()); }
  // Two members a and b listing each other, with the given equations.
  void Component(int& a, int& b, const std::vector<int>& parentsOfA, const std::string& ea,
                 const std::string& eb) {
    // Only a gets parents from outside the component; b is joined to the rest of the network only
    // through a.
    a = build.Coupled("a", parentsOfA);
    b = build.Coupled("b", {});
    // An ASSERT failing inside this void helper returns from the helper alone, so the calling test
    // runs on with a partly built component.
    ASSERT_EQ(Scc(a).SetOtherSCCVars({"b"}), VYN_NO_ERROR);
    ASSERT_EQ(Scc(b).SetOtherSCCVars({"a"}), VYN_NO_ERROR);
    ASSERT_EQ(Scc(a).SetEquation(ea), VYN_NO_ERROR);
    ASSERT_EQ(Scc(b).SetEquation(eb), VYN_NO_ERROR);
  }

  // Members start in declaration order, so net is already constructed when build{net} binds to it;
  // swapping these two lines would bind the builder to an unbuilt network.
  VYN_network net;
  vyntest::Builder build{net};
};

TEST_F(SolverTest, EmptyNetworkIsSolved) {
  // A network with no nodes solves without error, and the default iteration limit reads back as
  // 1000000.
  VYN_equationSolver solver(&net);
  EXPECT_EQ(solver.Solve(), VYN_NO_ERROR);
  EXPECT_EQ(solver.GetIterationLimit(), 1000000);
}

TEST_F(SolverTest, ExactPathIgnoresAndKeepsEvidence) {
  const int x = build.Equation("x", "x = 2");
  const int y = build.Equation("y", "y = x + 1");
  // The evidence 7 is kept and x stays observed, yet the exact path computes x from its own
  // equation, giving 2 and then y = 3, each with standard deviation 0.
  ASSERT_EQ(Value(x).SetEvidence(7.0), VYN_NO_ERROR);
  VYN_equationSolver solver(&net);
  ASSERT_EQ(solver.Solve(), VYN_NO_ERROR);
  EXPECT_EQ(Value(x).GetMean(), 2);
  EXPECT_EQ(Value(y).GetMean(), 3);
  EXPECT_EQ(Value(x).GetStdDev(), 0);
  EXPECT_EQ(Value(y).GetStdDev(), 0);
  EXPECT_TRUE(Value(y).IsValueValid());
  EXPECT_TRUE(Value(x).IsObserved());
  double evidence = 0;
  Value(x).GetEvidence(evidence);
  EXPECT_EQ(evidence, 7);
}

// An equation not written as "node = expression" is solved for the node.
TEST_F(SolverTest, EquationsAreSolvedForTheirNode) {
  ExpectMessages();
  const int x = build.Equation("x", "x = 2");
  // 2*y - x = 4 with x = 2 gives 2*y = 6, so y = 3.
  const int y = build.Equation("y", "2*y - x = 4");
  VYN_equationSolver solver(&net);
  ASSERT_EQ(solver.Solve(), VYN_NO_ERROR);
  EXPECT_EQ(Value(y).GetMean(), 3);
  // y now appears twice, so it cannot be isolated; the next Solve fails with OUT_OF_RANGE and one
  // message.
  ASSERT_EQ(Eq(y).SetEquation("y = y*y - x", nullptr, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(solver.Solve(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{"The equation of node y cannot be solved for y"}));
  (void)x;
}

TEST_F(SolverTest, LinearComponentConvergesInTwoIterations) {
  const int p = build.Equation("p", "p = 3");
  int a = -1;
  int b = -1;
  // With p = 3, a = 3 - b and b = a - 1 give a = 3 - (a - 1), so 2a = 4, a = 2 and b = 1; after is
  // solved once the component is done: 10*1 + 2 = 12.
  Component(a, b, {p}, "a = p - b", "b = a - 1");
  const int after = build.Equation("after", "after = 10*b + a");
  VYN_equationSolver solver(&net);
  ASSERT_EQ(solver.Solve(), VYN_NO_ERROR);
  EXPECT_NEAR(Value(a).GetMean(), 2, 1e-9);
  EXPECT_NEAR(Value(b).GetMean(), 1, 1e-9);
  EXPECT_EQ(Value(b).GetStdDev(), 0);
  EXPECT_TRUE(Value(b).IsValueValid());
  EXPECT_NEAR(Value(after).GetMean(), 12, 1e-9);
  // The first step lands on the solution, the second measures no change.
  EXPECT_EQ(solver.GetIterationCount(), 2);
}

// Near -1e12 a fixed difference step vanishes below the ulp of the iterate;
// the step grows with it.
TEST_F(SolverTest, ComponentFarFromZeroConverges) {
  int a = -1;
  int b = -1;
  // b = 1, so a = -1e12 * 1.
  Component(a, b, {}, "a = -1e12*b", "b = 1");
  VYN_equationSolver solver(&net);
  ASSERT_EQ(solver.Solve(), VYN_NO_ERROR);
  EXPECT_NEAR(Value(a).GetMean(), -1e12, 1e-3);
  EXPECT_NEAR(Value(b).GetMean(), 1, 1e-12);
  EXPECT_LE(solver.GetIterationCount(), 5);
}

TEST_F(SolverTest, ComponentsThatCannotBeSolvedFail) {
  ExpectMessages();
  struct Case {
    const char* name;
    const char* ea;
    const char* eb;
  };
  // Each case must end in OUT_OF_RANGE within 10 iterations and log the component's message before
  // the outer one.
  const Case cases[] = {
      {"singular", "a = b", "b = a"},
      {"notFinite", "a = Ln(b)", "b = a - 5"},
      {"diverging", "a = Exp(Exp(b))", "b = a*1e300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds a fresh network, so no component from an earlier case stays behind.
    VYN_network local;
    vyntest::Builder localBuild(local);
    const int a = localBuild.Coupled("a", {});
    const int b = localBuild.Coupled("b", {});
    auto& sa = dynamic_cast<VYN_equationSCC&>(*local.GetNode(a)->Definition());
    auto& sb = dynamic_cast<VYN_equationSCC&>(*local.GetNode(b)->Definition());
    ASSERT_EQ(sa.SetOtherSCCVars({"b"}), VYN_NO_ERROR);
    ASSERT_EQ(sb.SetOtherSCCVars({"a"}), VYN_NO_ERROR);
    ASSERT_EQ(sa.SetEquation(c.ea), VYN_NO_ERROR);
    ASSERT_EQ(sb.SetEquation(c.eb), VYN_NO_ERROR);
    VYN_equationSolver solver(&local);
    EXPECT_EQ(solver.Solve(), VYN_OUT_OF_RANGE);
    EXPECT_EQ(vyntest::TakeLoggedMessages(),
              (std::vector<std::string>{"Faile in solving nonlinear quations.", "Faile in computing SCC."}));
    EXPECT_LE(solver.GetIterationCount(), 10);
  }
}

// A member's parent outside the component that has no value yet when the
// component comes up (b is reached before p) would enter as VYN_UNDEF.
TEST_F(SolverTest, OutsideParentWithoutValueIsReported) {
  ExpectMessages();
  const int b = build.Coupled("b", {});
  const int p = build.Equation("p", "p = 3");
  // a lists p as its parent, although b, its partner, was created before p.
  const int a = build.Coupled("a", {p});
  ASSERT_EQ(Scc(a).SetOtherSCCVars({"b"}), VYN_NO_ERROR);
  ASSERT_EQ(Scc(b).SetOtherSCCVars({"a"}), VYN_NO_ERROR);
  ASSERT_EQ(Scc(a).SetEquation("a = p - b"), VYN_NO_ERROR);
  ASSERT_EQ(Scc(b).SetEquation("b = a - 1"), VYN_NO_ERROR);
  VYN_equationSolver solver(&net);
  EXPECT_EQ(solver.Solve(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{"Coupled-equation node a needs the value of its parent p, "
                                      "which is not known when its component is solved",
                                      "Faile in computing SCC."}));
}

TEST_F(SolverTest, MemberThatNamesNoNodeFails) {
  ExpectMessages();
  int a = -1;
  int b = -1;
  Component(a, b, {}, "a = 1 - b", "b = a");
  // After the delete, a still lists "b", which now names no node; only the outer message is
  // logged.
  ASSERT_EQ(net.DeleteNode(b), VYN_NO_ERROR);
  VYN_equationSolver solver(&net);
  EXPECT_EQ(solver.Solve(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(vyntest::TakeLoggedMessages(), (std::vector<std::string>{"Faile in computing SCC."}));
}

TEST_F(SolverTest, KindsTheSolverCannotHandle) {
  ExpectMessages();
  const int x = build.Equation("x", "x = 1");
  int a = -1;
  int b = -1;
  // Normal makes b's equation non-deterministic, which the solver refuses for a coupled component.
  Component(a, b, {}, "a = 1 - b", "b = a + Normal(0, 1)");
  VYN_equationSolver solver(&net);
  EXPECT_EQ(solver.Solve(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{"Unable to sovle a network contains strongly-coupled "
                                      "components with distribution definitions."}));
  // The failed Solve also leaves x, whose own equation is plain, without a valid value.
  EXPECT_FALSE(Value(x).IsValueValid());
  ASSERT_EQ(Scc(b).SetEquation("b = a"), VYN_NO_ERROR);
  // With the component deterministic again, a CPT node makes the network hybrid, which is refused
  // with a message of its own.
  net.AddNode(VYN_CPT, "c");
  EXPECT_EQ(solver.Solve(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{"Unable to handle hybrid networks with equation solver."}));
  EXPECT_FALSE(Value(x).IsValueValid());
}

TEST_F(SolverTest, SamplingGivesEverySampleWeightOne) {
  // A distribution at the root sends the solver down the sampling path, which here draws 1000
  // samples.
  const int x = build.Equation("x", "x = Normal(0, 1)");
  const int y = build.Equation("y", "y = 2*x + 1");
  int a = -1;
  int b = -1;
  // For each sample, a = y - b and b = a - 1 give a = (y + 1) / 2; by linearity the mean of a is
  // (mean of y + 1) / 2.
  Component(a, b, {y}, "a = y - b", "b = a - 1");
  // A fixed seed makes the draws, and so the expectations below, the same on every run.
  VYN_SeedExpressionGenerator(99);
  VYN_equationSolver solver(&net);
  ASSERT_EQ(solver.Solve(), VYN_NO_ERROR);
  const auto& samples = Value(x).GetSamples();
  ASSERT_EQ(samples.size(), 1000u);
  ASSERT_EQ(Value(x).GetSampleCount(), 1000);
  double sum = 0;
  double squares = 0;
  for (const auto& s : samples) {
    EXPECT_EQ(s.second, 1);
    sum += s.first;
    squares += s.first * s.first;
  }
  EXPECT_NEAR(Value(x).GetMean(), sum / 1000, 1e-12);
  // The standard deviation is the population form: the square root of the mean square minus the
  // squared mean, both over 1000.
  EXPECT_NEAR(Value(x).GetStdDev(), std::sqrt(squares / 1000 - (sum / 1000) * (sum / 1000)), 1e-12);
  EXPECT_NEAR(Value(x).GetMean(), 0, 0.1);
  EXPECT_NEAR(Value(x).GetStdDev(), 1, 0.1);
  // y follows each draw of x exactly; the component each value of y.
  EXPECT_NEAR(Value(y).GetMean(), 2 * Value(x).GetMean() + 1, 1e-9);
  EXPECT_NEAR(Value(y).GetStdDev(), 2 * Value(x).GetStdDev(), 1e-9);
  EXPECT_EQ(Value(a).GetSampleCount(), 1000);
  EXPECT_NEAR(Value(a).GetMean(), (Value(y).GetMean() + 1) / 2, 1e-6);
  EXPECT_TRUE(Value(a).IsValueValid());
}

TEST_F(SolverTest, SampledRootEvidenceEntersEverySample) {
  const int x = build.Equation("x", "x = Normal(0, 1)");
  const int y = build.Equation("y", "y = 2*x");
  // Evidence 3 replaces the draw of x in every sample, so y = 2*3 = 6 in each and its standard
  // deviation is 0.
  ASSERT_EQ(Value(x).SetEvidence(3.0), VYN_NO_ERROR);
  // numberOfSamples sets the sample count, and x reports 50 samples.
  net.numberOfSamples = 50;
  VYN_equationSolver solver(&net);
  ASSERT_EQ(solver.Solve(), VYN_NO_ERROR);
  EXPECT_EQ(Value(y).GetMean(), 6);
  EXPECT_EQ(Value(y).GetStdDev(), 0);
  EXPECT_EQ(Value(x).GetSampleCount(), 50);
  // The undefined number as evidence ends the sampling.
  ASSERT_EQ(Value(x).SetEvidence(VYN_UNDEF), VYN_NO_ERROR);
  EXPECT_EQ(solver.Solve(), VYN_OUT_OF_RANGE);
  EXPECT_FALSE(Value(y).IsValueValid());
}

// The equation algorithm behind UpdateBeliefs

TEST_F(SolverTest, UpdateBeliefsTakesTheRoadTheNetworkNeeds) {
  ExpectMessages();
  const int x = build.Equation("x", "x = 2");
  const int y = build.Equation("y", "y = x + 1");
  // With no evidence and no distribution, the equations give y = 2 + 1 = 3.
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  EXPECT_EQ(Value(y).GetMean(), 3);

  // Evidence on a root: the solver still; propagated evidence is dropped
  // first.
  ASSERT_EQ(Value(x).SetEvidence(5.0), VYN_NO_ERROR);
  // The propagated evidence 1 on y is dropped, so y ends unobserved and is computed instead.
  ASSERT_EQ(Value(y).SetPropagatedEvidence(1.0), VYN_NO_ERROR);
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  EXPECT_FALSE(Value(y).IsObserved());
  EXPECT_TRUE(Value(y).IsValueValid());

  // Evidence on a node with parents: the hybrid road, whose network goes to
  // the default hybrid algorithm; y = 4 contradicts the observed x = 5.
  ASSERT_EQ(Value(y).SetEvidence(4.0), VYN_NO_ERROR);
  Value(x).SetValueFlag(VYN_VALUE_VALID);
  // y = x + 1 with x observed at 5 always gives 6, never 4, so no sample is useful; the call
  // returns VYN_NO_USEFUL_SAMPLES after two messages.
  EXPECT_EQ(net.UpdateBeliefs(), VYN_NO_USEFUL_SAMPLES);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{"No useful samples have been generated for some of nodes.",
                                      "HBN algorithm failed."}));
  ASSERT_EQ(Value(y).ClearEvidence(), VYN_NO_ERROR);

  // Automatic discretisation needs a node with intervals.
  net.EnableAutoDiscretize(true);
  // No node has intervals yet, so automatic discretisation refuses with VYN_WRONG_NODE_TYPE.
  EXPECT_EQ(net.UpdateBeliefs(), VYN_WRONG_NODE_TYPE);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{"At least one node with discretization intervals is required."}));
  ASSERT_EQ(Eq(y).SetDiscIntervals({{"low", 0}, {"high", 1}}), VYN_NO_ERROR);
  EXPECT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  // The two intervals low and high give y two discrete beliefs.
  EXPECT_EQ(Value(y).GetDiscBeliefs().size(), 2u);
  EXPECT_TRUE(Value(y).IsValueValid());
  // Discretisation is switched off again so that the last step tests the decision node alone.
  net.EnableAutoDiscretize(false);

  // Decisions and equations do not mix.
  net.AddNode(VYN_LIST, "d");
  // A list node in the network is refused with OUT_OF_RANGE and its own message.
  EXPECT_EQ(net.UpdateBeliefs(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{"Unable to handle hybrid networks in influence diagrams."}));
}

TEST_F(SolverTest, EquationEvidenceSurvivesACase) {
  const int x = build.Equation("x", "x = 2");
  const int y = build.Equation("y", "y = x + 1");
  ASSERT_EQ(Value(x).SetEvidence(2.5), VYN_NO_ERROR);
  ASSERT_EQ(Value(y).SetPropagatedEvidence(3.5), VYN_NO_ERROR);
  ASSERT_EQ(net.SetTarget(y), VYN_NO_ERROR);
  VYN_simpleCase* c = net.AddCase("saved");
  ASSERT_NE(c, nullptr);
  // The case stores both evidence entries, the user's on x and the propagated one on y, together
  // with the target y.
  c->NetworkToCase();
  EXPECT_EQ(c->GetNumberOfEvidence(), 2);
  net.ClearAllEvidence();
  net.ClearAllTargets();
  EXPECT_FALSE(Value(x).IsObserved());
  // Restoring the case brings back the evidence and the target that were cleared above.
  c->CaseToNetwork();
  double number = 0;
  ASSERT_TRUE(Value(x).IsObserved());
  Value(x).GetEvidence(number);
  EXPECT_EQ(number, 2.5);
  // Propagated evidence comes back as evidence set by the user.
  ASSERT_TRUE(Value(y).IsObserved());
  // The restored y carries evidence 3.5 without the propagated flag.
  EXPECT_EQ(Value(y).GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE, 0);
  Value(y).GetEvidence(number);
  EXPECT_EQ(number, 3.5);
  EXPECT_EQ(net.IsTarget(y), 1);
}

}  // namespace
}  // namespace equationsolver_test
