// The equation definition: its default and parent-driven equations, the
// checks of SetEquation and the arcs it rebuilds, the range and
// discretisation intervals, and the sampled discretised table. Networks
// (arcs point down):
//
//   x     z        x and z: equation nodes; c: a CPT node
//    \   /
//      y           y's equation names its parents
//      |
//      w
#include "equations/defequation.h"

#include "equations/expression.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"
#include "netbuild.h"
#include "vyntest.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace defequation_test {
namespace {

using Intervals = std::vector<std::pair<std::string, double>>;

class EquationTest : public vyntest::VynTest {
 protected:
  // A dynamic_cast to a reference, so a node that is not an equation throws instead of yielding
  // null.
  VYN_equation& Eq(int h) { return dynamic_cast<VYN_equation&>(*net.GetNode(h)->Definition()); }
  // Write prints the stored equation without spaces. For example, "y = 2*z + x" reads back as
  // "y=2*z+x".
  std::string Text(int h) {
    std::string out;
    Eq(h).GetEquation().Write(out);
    return out;
  }
  // Parents are returned in the network's stored order. Tests compare this order to show which
  // order SetEquation added the arcs in.
  std::vector<int> Parents(int h) {
    std::vector<int> out;
    const VYN_intArray& parents = net.GetParents(h);
    for (int i = 0; i < parents.NumItems(); ++i) out.push_back(parents.Subscript(i));
    return out;
  }
  // An empty vector stands for "no discretised table", so tests can check both that a table is
  // absent and what its flat entries are.
  std::vector<double> Table(int h) {
    std::vector<double> out;
    const VYN_Dmatrix* table = Eq(h).GetDiscProbs();
    if (table == nullptr) return out;
    for (int i = 0; i < table->GetSize(); ++i) out.push_back(table->GetItems()[i]);
    return out;
  }

  VYN_network net;
  vyntest::Builder build{net};
};

TEST_F(EquationTest, DefaultEquationFollowsTheParents) {
  const int x = build.Equation("x", "x = 1");
  const int z = build.Equation("z", "z = 2");
  const int y = net.AddNode(VYN_EQUATION, "y");
  // A new equation node reads "y=0" with bounds -1 to 1 and no intervals. Each arc added or
  // removed rebuilds the default as the sum of the current parents.
  EXPECT_EQ(Text(y), "y=0");
  EXPECT_EQ(Eq(y).GetLowerBound(), -1);
  EXPECT_EQ(Eq(y).GetUpperBound(), 1);
  EXPECT_TRUE(Eq(y).GetDiscIntervals().empty());
  ASSERT_EQ(net.AddArc(x, y), VYN_NO_ERROR);
  EXPECT_EQ(Text(y), "y=x");
  ASSERT_EQ(net.AddArc(z, y), VYN_NO_ERROR);
  EXPECT_EQ(Text(y), "y=x+z");
  ASSERT_EQ(net.RemoveArc(x, y), VYN_NO_ERROR);
  EXPECT_EQ(Text(y), "y=z");
  ASSERT_EQ(net.RemoveArc(z, y), VYN_NO_ERROR);
  EXPECT_EQ(Text(y), "y=0");
  // SetEquation replaces the arcs; beliefs updated after every change see
  // the equations on the way, and the end is the same. An arc removed
  // afterwards rebuilds the sum again.
  for (bool automatic : {false, true}) {
    SCOPED_TRACE(automatic);
    // The bit stays set after the loop. Only the second pass runs with automatic updating.
    if (automatic) net.networkFlags |= VYN_NET_AUTO_UPDATE;
    ASSERT_EQ(Eq(y).SetEquation("y = 2*z + x", nullptr, nullptr), VYN_NO_ERROR);
    EXPECT_EQ(Parents(y), (std::vector<int>{z, x}));
    EXPECT_EQ(Text(y), "y=2*z+x");
    // Removing an arc replaces even a hand-written equation with the default sum of the remaining
    // parents.
    ASSERT_EQ(net.RemoveArc(z, y), VYN_NO_ERROR);
    EXPECT_EQ(Text(y), "y=x");
  }
}

TEST_F(EquationTest, OnlyEquationParentsAreAccepted) {
  ExpectMessages();
  const int c = net.AddNode(VYN_CPT, "c");
  const int y = net.AddNode(VYN_EQUATION, "y");
  // A CPT parent is refused with two log lines, and y keeps its default equation.
  EXPECT_EQ(net.AddArc(c, y), VYN_WRONG_NODE_TYPE);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{"Only VYN_equation or VYN_equationSCC can be the parents.",
                                      "Arc rejected by child node"}));
  EXPECT_EQ(Text(y), "y=0");
  // A CPT child refuses an equation parent in its turn.
  EXPECT_EQ(net.AddArc(y, c), VYN_WRONG_NODE_TYPE);
  // The logged lines of this second refusal are discarded unchecked.
  vyntest::TakeLoggedMessages();
}

TEST_F(EquationTest, SetEquationRebuildsTheArcs) {
  ExpectMessages();
  const int x = build.Equation("x", "x = 1");
  const int z = build.Equation("z", "z = 2");
  const int c = net.AddNode(VYN_CPT, "c");
  const int y = build.Equation("y", "y = x + z");
  // build.Equation names x before z, and the arcs follow that order.
  EXPECT_EQ(Parents(y), (std::vector<int>{x, z}));

  EXPECT_EQ(Eq(y).SetEquation("y = 2*x", nullptr, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(Parents(y), (std::vector<int>{x}));
  EXPECT_EQ(Text(y), "y=2*x");
  // Its own identifier brings no arc.
  EXPECT_EQ(Eq(y).SetEquation("y = 2*y + z", nullptr, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(Parents(y), (std::vector<int>{z}));
  EXPECT_TRUE(vyntest::TakeLoggedMessages().empty());
  // A node whose arc is refused stays in the equation without one, so that
  // stored files still load.
  EXPECT_EQ(Eq(y).SetEquation("y = c + x", nullptr, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(Parents(y), (std::vector<int>{x}));
  EXPECT_EQ(Text(y), "y=c+x");
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{"Only VYN_equation or VYN_equationSCC can be the parents.",
                                      "Arc rejected by child node"}));
  (void)c;
}

TEST_F(EquationTest, RefusedEquationsChangeNothing) {
  // w depends on y, and y depends on x, so giving x an equation that uses w would close a cycle.
  const int x = build.Equation("x", "x = 1");
  const int y = build.Equation("y", "y = x");
  const int w = build.Equation("w", "w = y");
  struct Case {
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"", "Equation cannot be empty."},
      {"x = w + 1", "Node w can't be used in equation for current node, because it would result in a cycle."},
      {"x = q", "Unknown node identifier: q"},
      {"x = ", "Factor expected"},
      {"x + 1", "Toplevel '=' sign missing in equation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string reason;
    int position = -1;
    // Each refusal returns OUT_OF_RANGE, hands back the reason, and logs that same single line. x
    // keeps "x=1" and gets no parents.
    EXPECT_EQ(Eq(x).SetEquation(c.text, &position, &reason), VYN_OUT_OF_RANGE);
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(vyntest::TakeLoggedMessages(), (std::vector<std::string>{c.reason}));
    EXPECT_EQ(Text(x), "x=1");
    EXPECT_TRUE(Parents(x).empty());
  }
  (void)y;
  (void)w;
}

// The equation's arcs are made again: a change of structure, after which no
// belief is valid (the parent's neither).
TEST_F(EquationTest, ChangingTheEquationInvalidatesTheNodeAndItsDescendants) {
  const int x = build.Equation("x", "x = 1");
  const int y = build.Equation("y", "y = x");
  const int w = build.Equation("w", "w = y");
  // All three are marked valid first, so each cleared flag below can only come from SetEquation,
  // including that of x, which lies upstream of y.
  for (int h : {x, y, w}) net.GetNode(h)->Value()->SetValueFlag(VYN_VALUE_VALID);
  ASSERT_EQ(Eq(y).SetEquation("y = 2*x", nullptr, nullptr), VYN_NO_ERROR);
  EXPECT_FALSE(net.GetNode(x)->Value()->IsValueValid());
  EXPECT_FALSE(net.GetNode(y)->Value()->IsValueValid());
  EXPECT_FALSE(net.GetNode(w)->Value()->IsValueValid());
}

TEST_F(EquationTest, DiscretisationIntervals) {
  const int y = net.AddNode(VYN_EQUATION, "y");
  // Each interval pairs an identifier with its upper bound. The lower bound is the previous
  // interval's upper bound, or the lower bound of the range for interval 0.
  struct Case {
    const char* name;
    Intervals intervals;
    int result;
    const char* message;  // logged for a refusal
  };
  const Case cases[] = {
      {"one", {{"a", 1}}, VYN_OUT_OF_RANGE, "Node [y] needs at least 2 discretisation intervals: 1 given"},
      {"repeatedId", {{"a", 0}, {"a", 1}}, VYN_ILLEGAL_IDENTIFIER,
       "Node [y] cannot take the interval identifier [a]: interval 0 has it"},
      {"invalidId", {{"a", 0}, {"1b", 1}}, VYN_ILLEGAL_IDENTIFIER,
       "Node [y] cannot take the interval identifier [1b]: it is not a letter followed by letters, digits and "
       "\"_\""},
      {"notRising", {{"a", 0}, {"b", 0}, {"c", 1}}, VYN_INVALID_VALUE,
       "Node [y] cannot take the upper bound 0 for its interval 1: it is not above the upper bound 0 of interval 0"},
      {"belowTheRange", {{"a", -1}, {"b", 1}}, VYN_INVALID_VALUE,
       "Node [y] cannot take the upper bound -1 for its interval 0: it is not above the lower bound -1 of its "
       "range"},
      {"aboveTheRange", {{"a", 0}, {"b", 1}, {"c", 2}}, VYN_INVALID_VALUE,
       "Node [y] cannot take the upper bound 1 for its interval 1: it is not below the upper bound 1 of its range"},
      {"lastBoundReplaced", {{"low", -0.5}, {"mid", 0.5}, {"high", 7}}, VYN_NO_ERROR, nullptr},
  };
  // The cases run in order on the same node, and only the last is accepted. Refusals are checked
  // with their logged message, and the accepted case by its result alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.message == nullptr) {
      EXPECT_EQ(Eq(y).SetDiscIntervals(c.intervals), c.result);
    } else {
      vyntest::ExpectRefused(Eq(y).SetDiscIntervals(c.intervals), c.result, c.message);
    }
  }
  const Intervals stored = Eq(y).GetDiscIntervals();
  // The last upper bound, 7, is stored as 1, the upper bound of y's range.
  EXPECT_EQ(stored, (Intervals{{"low", -0.5}, {"mid", 0.5}, {"high", 1}}));
  // A refusal keeps the stored intervals.
  vyntest::ExpectRefused(Eq(y).SetDiscIntervals({{"a", 1}}), VYN_OUT_OF_RANGE,
                         "Node [y] needs at least 2 discretisation intervals: 1 given");
  EXPECT_EQ(Eq(y).GetDiscIntervals(), stored);

  double lower = 0;
  double upper = 0;
  // Interval 0 runs from the range's lower bound, -1, to -0.5. Interval 2 runs from 0.5 to the
  // range's upper bound, 1.
  ASSERT_EQ(Eq(y).GetDiscInterval(0, lower, upper), VYN_NO_ERROR);
  EXPECT_EQ(std::make_pair(lower, upper), std::make_pair(-1.0, -0.5));
  ASSERT_EQ(Eq(y).GetDiscInterval(2, lower, upper), VYN_NO_ERROR);
  EXPECT_EQ(std::make_pair(lower, upper), std::make_pair(0.5, 1.0));
  EXPECT_EQ(Eq(y).GetDiscInterval(3, lower, upper), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Eq(y).GetDiscInterval(-1, lower, upper), VYN_OUT_OF_RANGE);
  const int bare = net.AddNode(VYN_EQUATION, "bare");
  // A node without intervals answers WRONG_NODE_TYPE here, not OUT_OF_RANGE.
  EXPECT_EQ(Eq(bare).GetDiscInterval(0, lower, upper), VYN_WRONG_NODE_TYPE);
}

// y = x with x in the same intervals: each row holds its mass on the
// matching interval (a draw of exactly 1 lands on the upper bound and counts
// in the next one).
TEST_F(EquationTest, SampledTablePutsTheMassOnTheMatchingInterval) {
  const int x = net.AddNode(VYN_EQUATION, "x");
  const int y = build.Equation("y", "y = x");
  const Intervals intervals{{"low", -0.5}, {"mid", 0.5}, {"high", 1}};
  ASSERT_EQ(Eq(x).SetDiscIntervals(intervals), VYN_NO_ERROR);
  ASSERT_EQ(Eq(y).SetDiscIntervals(intervals), VYN_NO_ERROR);
  std::vector<std::vector<float>> samples;
  // The table has one row per interval of x, each of three entries, so 9 in all. samples receives
  // one vector of drawn values per row.
  ASSERT_EQ(Eq(y).UpdateDiscProbs(7, &samples), VYN_NO_ERROR);
  const std::vector<double> table = Table(y);
  ASSERT_EQ(table.size(), 9u);
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    // The diagonal entry of a row of three is at row*3 + row = row*4.
    EXPECT_GE(table[static_cast<size_t>(row * 4)], 0.999);
    double sum = 0;
    for (int k = 0; k < 3; ++k) sum += table[static_cast<size_t>(row * 3 + k)];
    EXPECT_NEAR(sum, 1, 1e-12);
  }
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_EQ(samples[0].size(), 10000u);
  // Row 0 conditions on x's "low" interval, so every draw kept lies in [-1, -0.5].
  for (float v : samples[0]) EXPECT_TRUE(v >= -1 && v <= -0.5);
}

TEST_F(EquationTest, ZeroAvoidanceFillsEmptyIntervalsOfStochasticEquations) {
  const int x = net.AddNode(VYN_EQUATION, "x");
  const int noisy = build.Equation("noisy", "noisy = x + Normal(0, 0.001)");
  const int exact = build.Equation("exact", "exact = x");
  const Intervals intervals{{"low", -0.5}, {"mid", 0.5}, {"high", 1}};
  for (int h : {x, noisy, exact}) ASSERT_EQ(Eq(h).SetDiscIntervals(intervals), VYN_NO_ERROR);
  // With 1000 draws per row and a fixed seed, the draws repeat from run to run.
  net.SetNumberOfDiscretizationSamples(1000);
  VYN_SeedExpressionGenerator(3);
  ASSERT_EQ(Eq(noisy).UpdateDiscProbs(1, nullptr), VYN_NO_ERROR);
  ASSERT_EQ(Eq(exact).UpdateDiscProbs(1, nullptr), VYN_NO_ERROR);
  // The last row (x in "high"): nothing below 0.5 is drawn.
  EXPECT_GT(Table(noisy)[6], 0);
  EXPECT_GT(Table(noisy)[7], 0);
  EXPECT_EQ(Table(exact)[6], 0);
  EXPECT_EQ(Table(exact)[7], 0);
  EXPECT_EQ(Table(exact)[8], 1);
  // With zero avoidance turned off, the empty interval of the noisy node stays at 0.
  net.EnableZeroAvoidance(false);
  ASSERT_EQ(Eq(noisy).UpdateDiscProbs(1, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(Table(noisy)[6], 0);
}

TEST_F(EquationTest, NoSamplesGiveUniformRows) {
  // x has no intervals, so y's table is a single row of two entries.
  const int x = net.AddNode(VYN_EQUATION, "x");
  const int y = build.Equation("y", "y = x");
  ASSERT_EQ(Eq(y).SetDiscIntervals({{"a", 0}, {"b", 1}}), VYN_NO_ERROR);
  net.SetNumberOfDiscretizationSamples(0);
  ASSERT_EQ(Eq(y).UpdateDiscProbs(1, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(Table(y), (std::vector<double>{0.5, 0.5}));
  // Every value outside the range is dropped: uniform too.
  net.SetNumberOfDiscretizationSamples(100);
  // x lies in -1 to 1, so x + 5 lies above y's upper bound, 1. Every draw falls outside the range
  // and the row stays uniform.
  ASSERT_EQ(Eq(y).SetEquation("y = x + 5", nullptr, nullptr), VYN_NO_ERROR);
  ASSERT_EQ(Eq(y).UpdateDiscProbs(1, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(Table(y), (std::vector<double>{0.5, 0.5}));
  (void)x;
}

TEST_F(EquationTest, EquationsThatCannotBeSampledAreRefused) {
  ExpectMessages();
  const int x = net.AddNode(VYN_EQUATION, "x");
  const int c = net.AddNode(VYN_CPT, "c");
  const int s = net.AddNode(VYN_EQUATION_SCC, "s");
  const int y = net.AddNode(VYN_EQUATION, "y");
  // Each case below passes SetEquation and is refused only by UpdateDiscProbs.
  ASSERT_EQ(Eq(y).SetDiscIntervals({{"a", 0}, {"b", 1}}), VYN_NO_ERROR);
  struct Case {
    const char* equation;
    const char* message;
  };
  const Case cases[] = {
      {"y = 2*y + x", "The equation of node y cannot be solved for y"},
      {"Abs(y) = x", "The equation of node y cannot be solved for y"},
      {"y = x + c", "Node y cannot be discretised: its equation uses c, which is not one of its parents"},
      {"y = s",
       "Node y cannot be discretised: its parent s is a coupled-equation node, which has no value range"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.equation);
    ASSERT_EQ(Eq(y).SetEquation(k.equation, nullptr, nullptr), VYN_NO_ERROR);
    // A table is set first, so the refusal can be seen removing it. The flush clears anything
    // logged before the call under test.
    ASSERT_EQ(Eq(y).SetDiscProbs(vyntest::Doubles({0.5, 0.5})), VYN_NO_ERROR);
    ErrorH.Flush();
    // Refused, logged, and no table is left behind.
    EXPECT_EQ(Eq(y).UpdateDiscProbs(1, nullptr), VYN_OUT_OF_RANGE);
    EXPECT_EQ(Eq(y).GetDiscProbs(), nullptr);
    EXPECT_EQ(vyntest::TakeLoggedMessages(), (std::vector<std::string>{k.message}));
  }
  const int bare = net.AddNode(VYN_EQUATION, "bare");
  // A node with no intervals is refused before any sampling.
  vyntest::ExpectRefused(Eq(bare).UpdateDiscProbs(1, nullptr), VYN_OUT_OF_RANGE,
                         "Node [bare] cannot be discretised: it has no discretisation intervals");
  (void)x;
  (void)c;
  (void)s;
}

TEST_F(EquationTest, TheTableIsDroppedWhenWhatItDependsOnChanges) {
  const int x = net.AddNode(VYN_EQUATION, "x");
  const int z = net.AddNode(VYN_EQUATION, "z");
  const int y = build.Equation("y", "y = x");
  ASSERT_EQ(Eq(x).SetDiscIntervals({{"a", 0}, {"b", 1}}), VYN_NO_ERROR);
  ASSERT_EQ(Eq(y).SetDiscIntervals({{"a", 0}, {"b", 1}}), VYN_NO_ERROR);
  net.SetNumberOfDiscretizationSamples(10);
  // The changes build on each other, in order. For example, ParentIntervals uses the upper bound
  // 3, which fits only because ParentBounds has just widened x's range to -3 to 3.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"ParentAdded", [&] { ASSERT_EQ(net.AddArc(z, y), VYN_NO_ERROR); }},
      {"ParentRemoved", [&] { ASSERT_EQ(net.RemoveArc(z, y), VYN_NO_ERROR); }},
      {"OwnBounds", [&] { Eq(y).SetBounds(-2, 2); }},
      {"ParentBounds", [&] { Eq(x).SetBounds(-3, 3); }},
      {"ParentIntervals",
       [&] {
         ASSERT_EQ(Eq(x).SetDiscIntervals({{"a", 0}, {"b", 1}, {"c", 3}}), 0);
       }},
      {"OwnIntervals",
       [&] {
         // These are the same intervals y already has, and still the table is dropped, unlike the
         // bounds case at the end.
         ASSERT_EQ(Eq(y).SetDiscIntervals({{"a", 0}, {"b", 1}}), 0);
       }},
      {"Equation", [&] { ASSERT_EQ(Eq(y).SetEquation("y = 2*x", nullptr, nullptr), 0); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    // A new table is built before each change, so every change is seen dropping one that exists.
    ASSERT_EQ(Eq(y).UpdateDiscProbs(1, nullptr), VYN_NO_ERROR);
    ASSERT_NE(Eq(y).GetDiscProbs(), nullptr);
    change();
    EXPECT_EQ(Eq(y).GetDiscProbs(), nullptr);
  }
  // Bounds set to the values they have change nothing.
  ASSERT_EQ(Eq(y).UpdateDiscProbs(1, nullptr), VYN_NO_ERROR);
  // These bounds, -2 to 2, are the ones OwnBounds already set, so the table survives.
  Eq(y).SetBounds(-2, 2);
  EXPECT_NE(Eq(y).GetDiscProbs(), nullptr);
}

TEST_F(EquationTest, TablesAreSetWithTheirShape) {
  const int x = net.AddNode(VYN_EQUATION, "x");
  const int y = build.Equation("y", "y = x");
  vyntest::ExpectRefused(Eq(y).SetDiscProbs(vyntest::Doubles({0.5, 0.5})), VYN_OUT_OF_RANGE,
                         "Node [y] cannot take a discretised table: it has no discretisation intervals");
  // A table takes one row per interval of each parent that has intervals, times y's own intervals.
  ASSERT_EQ(Eq(y).SetDiscIntervals({{"a", 0}, {"b", 1}}), VYN_NO_ERROR);
  // x without intervals adds no dimension.
  ASSERT_EQ(Eq(y).SetDiscProbs(vyntest::Doubles({0.25, 0.75})), VYN_NO_ERROR);
  EXPECT_EQ(Table(y), (std::vector<double>{0.25, 0.75}));
  ASSERT_EQ(Eq(x).SetDiscIntervals({{"a", 0}, {"b", 0.5}, {"c", 1}}), VYN_NO_ERROR);
  vyntest::ExpectRefused(Eq(y).SetDiscProbs(vyntest::Doubles({0.25, 0.75})), VYN_OUT_OF_RANGE,
                         "Node [y] takes 6 probabilities for its discretised table: 2 given");
  // x has 3 intervals and y has 2, so there are 3*2 = 6 entries in two dimensions: one row of y's
  // probabilities for each interval of x.
  ASSERT_EQ(Eq(y).SetDiscProbs(vyntest::Doubles({1, 0, 0.5, 0.5, 0, 1})), VYN_NO_ERROR);
  EXPECT_EQ(Eq(y).GetDiscProbs()->GetNumberOfDimensions(), 2);
  Eq(y).InvalidateDiscProbs();
  EXPECT_EQ(Eq(y).GetDiscProbs(), nullptr);
}

TEST_F(EquationTest, RenamedNodesAreRenamedInTheEquations) {
  const int x = build.Equation("x", "x = 1");
  // Renaming rewrites every identifier in the equation, including the node's own on the left and
  // the "y*0" term.
  const int y = build.Equation("y", "y = 2*x + y*0");
  ASSERT_EQ(net.GetNode(x)->SetId("u"), VYN_NO_ERROR);
  EXPECT_EQ(Text(y), "y=2*u+y*0");
  ASSERT_EQ(net.GetNode(y)->SetId("v"), VYN_NO_ERROR);
  EXPECT_EQ(Text(y), "v=2*u+v*0");
}

TEST_F(EquationTest, CopiesKeepEverything) {
  const int x = build.Equation("x", "x = 1");
  const int y = build.Equation("y", "y = 2*x");
  Eq(y).SetBounds(-5, 5);
  ASSERT_EQ(Eq(y).SetDiscIntervals({{"a", 0}, {"b", 5}}), VYN_NO_ERROR);
  ASSERT_EQ(Eq(y).UpdateDiscProbs(1, nullptr), VYN_NO_ERROR);
  VYN_network copy(net);
  auto& c = dynamic_cast<VYN_equation&>(*copy.GetNode(y)->Definition());
  std::string text;
  c.GetEquation().Write(text);
  EXPECT_EQ(text, "y=2*x");
  EXPECT_EQ(c.GetLowerBound(), -5);
  EXPECT_EQ(c.GetDiscIntervals(), Eq(y).GetDiscIntervals());
  // The copy also keeps the sampled table of 2 entries, belongs to the copied network, and keeps
  // the single arc from x.
  ASSERT_NE(c.GetDiscProbs(), nullptr);
  EXPECT_EQ(c.GetDiscProbs()->GetSize(), 2);
  EXPECT_EQ(c.Network(), &copy);
  EXPECT_EQ(copy.NumParents(y), 1);
  (void)x;

  // A type change into an equation takes nothing over: the default equation.
  const int t = net.AddNode(VYN_CPT, "t");
  ASSERT_EQ(net.GetNode(t)->ChangeType(VYN_EQUATION), VYN_NO_ERROR);
  EXPECT_EQ(Text(t), "t=0");
  EXPECT_EQ(net.GetNode(t)->Value()->GetType(), VYN_VALEQEVALUATION);
  // Clone takes over x's equation text as written, so t now reads "x=1".
  EXPECT_EQ(Eq(t).Clone(*net.GetNode(x)->Definition()), VYN_NO_ERROR);
  EXPECT_EQ(Text(t), "x=1");
}

}  // namespace
}  // namespace defequation_test
