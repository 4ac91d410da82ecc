// Observation costs: the table over the cost parents, kept in step with the
// cost arcs and the cost parents' outcomes; costs and their rescaling.
//
// Cost arcs (dashed) into x, in this order:
//
//   d (decision: d0, d1) - - -> x <- - - p (CPT: a, b, c)
//
// so x's table has the dimensions d (2), p (3) and a last one of size 1; p
// varies fastest: cell (i, j) holds 10 * (i + 1) + j + 1 in the tests.
#include "definitions/defcpt.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodecost.h"
#include "kindoverride.h"
#include "testkinds.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

namespace nodecost_test {
namespace {

using vyntest::CopyCpt;
using vyntest::Ints;
using vyntest::KindOverride;
using vyntest::NewCpt;

// Adds the values in order, so the array's positions follow the list. SetCosts and SetDefinition
// receive these positions as flat cells.
VYN_doubleArray Doubles(const std::vector<double>& values) {
  VYN_doubleArray out;
  for (double v : values) out.Add(v);
  return out;
}

// Reads the cost table flat through Subscript in index order. After Build the result is {11, 12,
// 13, 21, 22, 23}: the three cells of d's first choice, then the three of its second.
std::vector<double> Cells(const VYN_nodeCost& cost) {
  std::vector<double> out;
  for (int i = 0; i < cost.GetCosts().GetSize(); ++i) out.push_back(cost.GetCosts().Subscript(i));
  return out;
}

// Lists the size of each dimension in order. After Build this is {2, 3, 1}: d's two choices, p's
// three outcomes, then the trailing dimension of size 1.
std::vector<int> Shape(const VYN_nodeCost& cost) {
  std::vector<int> out;
  for (int i = 0; i < cost.GetCosts().GetNumberOfDimensions(); ++i) {
    out.push_back(cost.GetCosts().GetSizeOfDimension(i));
  }
  return out;
}

// Public members: the edit tables below reach the network through them.
class NodeCostTest : public vyntest::VynTest {
 public:
  // The kinds are registered first, then four kinds are overridden. Each Override pairs a node
  // kind with a value kind and with the functions that create and copy its definition and value.
  // Every override stays in place until TearDown.
  void SetUp() override {
    VynTest::SetUp();
    ASSERT_EQ(vyntest::RegisterTestKinds(), VYN_NO_ERROR);
    Override({VYN_CPT, VYN_BELIEFVECTOR, &NewCpt, &vyntest::NewTestValue, &CopyCpt,
              &vyntest::CopyTestValue});
    Override({VYN_LIST, VYN_LISTOFDECISIONS, &vyntest::NewTestDefinition<VYN_LIST>,
              &vyntest::NewTestValue, &vyntest::CopyTestDefinition, &vyntest::CopyTestValue});
    Override({VYN_CAST, VYN_BELIEFVECTOR, &vyntest::NewTestDefinition<VYN_CAST>,
              &vyntest::NewTestValue, &vyntest::CopyTestDefinition, &vyntest::CopyTestValue});
    Override({VYN_TABLE, VYN_EXPECTEDUTILITY, &vyntest::NewBareDefinition<VYN_TABLE>,
              &vyntest::NewBareValue<VYN_EXPECTEDUTILITY>, &vyntest::CopyBareDefinition,
              &vyntest::CopyBareValue});
  }
  // The overrides are released before the base fixture tears down. Each one therefore ends while
  // the rest of the test setup still exists.
  void TearDown() override {
    overrides.clear();
    VynTest::TearDown();
  }
  // The KindOverride object is kept in overrides, and it lives until TearDown clears the vector.
  // An ASSERT failure here returns only from this helper, but gtest still records the failure
  // against the test.
  void Override(const VYN_nodeKind& kind) {
    overrides.push_back(std::make_unique<KindOverride>(kind));
    ASSERT_EQ(overrides.back()->result, VYN_NO_ERROR);
  }

  // Precondition: h names a node of net. GetNode's result is dereferenced without a check, and so
  // is Definition's.
  VYN_nodeDefinition& Def(int h) { return *net.GetNode(h)->Definition(); }
  // Same precondition as Def. The cost object is reached through the node's ObservCost.
  VYN_nodeCost& Cost(int h) { return *net.GetNode(h)->ObservCost(); }

  // The network of the sketch, with the costs 11, 12, 13 / 21, 22, 23.
  void Build() {
    // p gets its three outcomes before any cost arc exists, so x's table takes p at size 3. d
    // keeps its two default choices. The arc from d is added before the arc from p, which makes d
    // the first dimension. With p varying fastest, cell (1, 2) sits at flat position 1 * 3 + 2 =
    // 5, which holds 23.
    d = net.AddNode(VYN_LIST, "d");
    p = net.AddNode(VYN_CPT, "p");
    x = net.AddNode(VYN_CPT, "x");
    VYN_stringArray names;
    for (const char* s : {"a", "b", "c"}) names.Add(s);
    ASSERT_EQ(Def(p).SetNumberOfOutcomes(names), VYN_NO_ERROR);
    ASSERT_EQ(net.AddObservCostArc(d, x), VYN_NO_ERROR);
    ASSERT_EQ(net.AddObservCostArc(p, x), VYN_NO_ERROR);
    ASSERT_EQ(Cost(x).SetCosts(Doubles({11, 12, 13, 21, 22, 23})), VYN_NO_ERROR);
  }

  // The network owns all nodes; Def and Cost return references into it.
  VYN_network net;
  // Each handle stays -1 until Build assigns it, so the tests that skip Build never use these
  // three handles.
  int d = -1;
  int p = -1;
  int x = -1;
  std::vector<std::unique_ptr<KindOverride>> overrides;
};

// A node with no cost arc still has a one-cell table of cost 0. Its minimum and maximum are
// therefore both 0. An empty coordinate list addresses that single cell.
TEST_F(NodeCostTest, ANodeWithoutCostParentsHasOneCellOfCostZero) {
  int a = net.AddNode(VYN_CPT, "a");
  VYN_nodeCost& cost = Cost(a);
  EXPECT_TRUE(cost.IsReady());
  EXPECT_EQ(Cells(cost), (std::vector<double>{0}));
  EXPECT_EQ(cost.GetMaximumCost(), 0.0);
  EXPECT_EQ(cost.GetMinimumCost(), 0.0);
  double value = -1;
  EXPECT_EQ(cost.GetCost(VYN_intArray(), value), VYN_NO_ERROR);
  EXPECT_EQ(value, 0.0);
}

// SetNumberOfOutcomes with a list is refused because p has x as a cost child. Both p's three
// outcomes and x's six cells are unchanged.
TEST_F(NodeCostTest, ACostParentKeepsItsOutcomeList) {
  Build();
  // A new outcome list would leave x's cost table out of step with p.
  VYN_stringArray names;
  for (const char* s : {"u", "v"}) names.Add(s);
  vyntest::ExpectRefused(Def(p).SetNumberOfOutcomes(names), VYN_NODE_HAS_CHILDREN,
                         "Node [p] cannot take a new outcome list: it has children");
  EXPECT_EQ(Def(p).GetNumberOfOutcomes(), 3);
  EXPECT_EQ(Cells(Cost(x)), (std::vector<double>{11, 12, 13, 21, 22, 23}));
}

// GetCost with {1, 2} reads flat cell 1 * 3 + 2 = 5, which is 23. SetCost with {0, 1, 0} writes
// flat cell 1, turning 12 into 5.5. The bad coordinates are each refused: {2, 0} is past d's
// choices, {0, 3} is past p's outcomes, {-1, 0} is negative, {0} is too short, {0, 0, 1} has a
// nonzero last entry, and {0, 0, 0, 0} is too long. The loop writes 99 through each of them, and
// no cell ends up as 99.
TEST_F(NodeCostTest, CostArcsGiveOneDimensionPerCostParent) {
  Build();
  EXPECT_EQ(Shape(Cost(x)), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(Cost(x).GetMaximumCost(), 23.0);
  EXPECT_EQ(Cost(x).GetMinimumCost(), 11.0);

  // Coordinates: one per cost parent, or with the last 0 as well.
  double value = 0;
  EXPECT_EQ(Cost(x).GetCost(Ints({1, 2}), value), VYN_NO_ERROR);
  EXPECT_EQ(value, 23.0);
  EXPECT_EQ(Cost(x).SetCost(Ints({0, 1, 0}), 5.5), VYN_NO_ERROR);
  EXPECT_EQ(Cost(x).GetCost(Ints({0, 1}), value), VYN_NO_ERROR);
  EXPECT_EQ(value, 5.5);
  for (const VYN_intArray& bad : {Ints({2, 0}), Ints({0, 3}), Ints({-1, 0}), Ints({0}),
                                  Ints({0, 0, 1}), Ints({0, 0, 0, 0})}) {
    vyntest::ExpectRefused(Cost(x).SetCost(bad, 99), VYN_OUT_OF_RANGE,
                           "The observation cost of node [x] has no cell at these coordinates: it needs one "
                           "outcome of each of its 2 cost parents");
    EXPECT_EQ(Cost(x).GetCost(bad, value), VYN_OUT_OF_RANGE);
  }
  EXPECT_EQ(Cells(Cost(x)), (std::vector<double>{11, 5.5, 13, 21, 22, 23}));

  // A wrong number of values keeps the old ones.
  vyntest::ExpectRefused(Cost(x).SetCosts(Doubles({1, 2, 3, 4, 5})), VYN_OUT_OF_RANGE,
                         "The observation cost of node [x] has 6 cells: 5 values given");
  EXPECT_EQ(Cells(Cost(x)), (std::vector<double>{11, 5.5, 13, 21, 22, 23}));
}

// ExpectMessages is set so the refusals are expected. Flush clears the handler before each
// attempt, which makes GetLastError report only that attempt. A cast parent, an equation parent
// with no outcomes and a utility table parent are each refused. After every attempt child has no
// cost parent and keeps its one-cell table.
TEST_F(NodeCostTest, ParentsThatCannotTakeADimensionAreRefused) {
  ExpectMessages();
  int child = net.AddNode(VYN_CPT, "child");
  int cast = net.AddNode(VYN_CAST, "cast");
  int eq = net.AddNode(VYN_EQUATION, "eq");      // no outcomes
  int utility = net.AddNode(VYN_TABLE, "u");
  for (int parent : {cast, eq, utility}) {
    SCOPED_TRACE(parent);
    ErrorH.Flush();
    EXPECT_EQ(net.AddObservCostArc(parent, child), VYN_OUT_OF_RANGE);
    EXPECT_EQ(ErrorH.GetLastError(), VYN_OUT_OF_RANGE);
    EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "Arc cannot be added");
    EXPECT_EQ(net.NumParents(child, VYN_ARC_OBSERVATION_COST), 0);
    EXPECT_EQ(Shape(Cost(child)), (std::vector<int>{1}));
  }
}

// One edit of a cost parent and the cost table of x expected after it. The edit returns the edit's
// error code, and shape and cells are compared whole.
struct ParentEdit {
  const char* name;
  std::function<int(NodeCostTest&)> edit;
  std::vector<int> shape;
  std::vector<double> cells;
};
// gtest prints a parameter with this function, so a failure names the case rather than dumping its
// bytes.
void PrintTo(const ParentEdit& c, std::ostream* os) { *os << c.name; }

class NodeCostParentEditTest : public NodeCostTest,
                               public ::testing::WithParamInterface<ParentEdit> {};

// Each case starts from the six costs of Build, applies its edit, and must then match both the
// shape and the flat cells.
TEST_P(NodeCostParentEditTest, TableFollowsTheCostParents) {
  Build();
  ASSERT_EQ(GetParam().edit(*this), VYN_NO_ERROR);
  EXPECT_EQ(Shape(Cost(x)), GetParam().shape);
  EXPECT_EQ(Cells(Cost(x)), GetParam().cells);
}

// New outcomes and choices get cost 0 at their position. Inserting outcome 0 of p puts a 0 before
// each row of three, giving {0, 11, 12, 13, 0, 21, 22, 23}. Appending a choice of d adds a whole
// row {0, 0, 0}. Reordering p with {2, 0, 1} moves each row's old cell 2 to the front, giving 13,
// 11, 12. Removing a cost arc drops that parent's dimension and keeps that parent's slice 0.
// Without d, for example, only 11, 12 and 13 remain.
INSTANTIATE_TEST_SUITE_P(
    Edits, NodeCostParentEditTest,
    ::testing::Values(
        ParentEdit{"InsertFirstOutcome",
                   [](NodeCostTest& fx) { return fx.Def(fx.p).InsertOutcome(0, "n"); },
                   {2, 4, 1},
                   {0, 11, 12, 13, 0, 21, 22, 23}},
        ParentEdit{"InsertMiddleOutcome",
                   [](NodeCostTest& fx) { return fx.Def(fx.p).InsertOutcome(1, "n"); },
                   {2, 4, 1},
                   {11, 0, 12, 13, 21, 0, 22, 23}},
        ParentEdit{"AppendOutcome", [](NodeCostTest& fx) { return fx.Def(fx.p).AddOutcome("n"); },
                   {2, 4, 1},
                   {11, 12, 13, 0, 21, 22, 23, 0}},
        ParentEdit{"AppendChoice", [](NodeCostTest& fx) { return fx.Def(fx.d).AddOutcome("n"); },
                   {3, 3, 1},
                   {11, 12, 13, 21, 22, 23, 0, 0, 0}},
        ParentEdit{"InsertFirstChoice",
                   [](NodeCostTest& fx) { return fx.Def(fx.d).InsertOutcome(0, "n"); },
                   {3, 3, 1},
                   {0, 0, 0, 11, 12, 13, 21, 22, 23}},
        ParentEdit{"RemoveFirstOutcome",
                   [](NodeCostTest& fx) { return fx.Def(fx.p).RemoveOutcome(0); },
                   {2, 2, 1},
                   {12, 13, 22, 23}},
        ParentEdit{"RemoveLastOutcome",
                   [](NodeCostTest& fx) { return fx.Def(fx.p).RemoveOutcome(2); },
                   {2, 2, 1},
                   {11, 12, 21, 22}},
        ParentEdit{"ReorderOutcomes",
                   [](NodeCostTest& fx) { return fx.Def(fx.p).ChangeOrderOfOutcomes(Ints({2, 0, 1})); },
                   {2, 3, 1},
                   {13, 11, 12, 23, 21, 22}},
        ParentEdit{"ReorderChoices",
                   [](NodeCostTest& fx) { return fx.Def(fx.d).ChangeOrderOfOutcomes(Ints({1, 0})); },
                   {2, 3, 1},
                   {21, 22, 23, 11, 12, 13}},
        ParentEdit{"RemoveFirstCostArc",
                   [](NodeCostTest& fx) { return fx.net.RemoveObservCostArc(fx.d, fx.x); },
                   {3, 1},
                   {11, 12, 13}},
        ParentEdit{"RemoveLastCostArc",
                   [](NodeCostTest& fx) { return fx.net.RemoveObservCostArc(fx.p, fx.x); },
                   {2, 1},
                   {11, 21}},
        ParentEdit{"AbsorbObservedOutcome",
                   [](NodeCostTest& fx) {
                     // Evidence on outcome c comes first, and its error code is returned if it
                     // fails. Absorbing then keeps only cell (i, 2) of each row: 13 and 23.
                     int res = fx.net.GetNode(fx.p)->Value()->SetEvidence(2);
                     return res != VYN_NO_ERROR ? res : fx.net.AbsorbObservCostArc(fx.p, fx.x);
                   },
                   {2, 1},
                   {13, 23}},
        ParentEdit{"AbsorbObservedChoice",
                   [](NodeCostTest& fx) {
                     // Choice 1 of d is observed, so absorbing d keeps its second row, 21, 22, 23,
                     // over p's three outcomes.
                     int res = fx.net.GetNode(fx.d)->Value()->SetEvidence(1);
                     return res != VYN_NO_ERROR ? res : fx.net.AbsorbObservCostArc(fx.d, fx.x);
                   },
                   {3, 1},
                   {21, 22, 23}},
        ParentEdit{"MarginalizeRootParent",
                   [](NodeCostTest& fx) {
                     // p is a root, so its table is its distribution. A failure to set it is
                     // returned before MarginalizeParent runs.
                     int res = fx.Def(fx.p).SetDefinition(Doubles({0.2, 0.3, 0.5}));
                     return res != VYN_NO_ERROR ? res : fx.Cost(fx.x).MarginalizeParent(fx.p);
                   },
                   {2, 1},
                   // 0.2 * 11 + 0.3 * 12 + 0.5 * 13, and the same for 21..23
                   {12.3, 22.3}}),
    [](const ::testing::TestParamInfo<ParentEdit>& c) { return c.param.name; });

// Each refusal below leaves the table's shape and cells equal to the snapshot taken here.
// Absorbing p is refused because p is not observed. Marginalizing d is refused because d is a
// decision.
TEST_F(NodeCostTest, RefusedAbsorbAndMarginalizeChangeNothing) {
  Build();
  std::vector<double> before = Cells(Cost(x));
  vyntest::ExpectRefused(net.AbsorbObservCostArc(p, x), VYN_OUT_OF_RANGE,
                         "Node [p] cannot be absorbed into the observation cost of node [x]: it is not observed");
  EXPECT_EQ(Cost(x).AbsorbEvidenceFromParent(p), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Cost(x).MarginalizeParent(d), VYN_OUT_OF_RANGE);         // a decision

  // A parent's table is its distribution only when it has no parents.
  int r = net.AddNode(VYN_CPT, "r");
  // The arc from r gives p a parent only for the next check, and it is removed again. The check
  // that follows then tests only the effect of evidence.
  ASSERT_EQ(net.AddArc(r, p), VYN_NO_ERROR);
  EXPECT_EQ(Cost(x).MarginalizeParent(p), VYN_OUT_OF_RANGE);
  ASSERT_EQ(net.RemoveArc(r, p), VYN_NO_ERROR);

  // Evidence on p is set through its value. Marginalizing an observed parent is then refused as
  // well.
  ASSERT_EQ(net.GetNode(p)->Value()->SetEvidence(1), VYN_NO_ERROR);
  EXPECT_EQ(Cost(x).MarginalizeParent(p), VYN_OUT_OF_RANGE);         // observed
  EXPECT_EQ(Shape(Cost(x)), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(Cells(Cost(x)), before);
}

// ExpectMessages is set because the rebuild reports an error. d is turned into an equation, which
// has no outcomes. The rebuild then reports exactly one error, and no second message follows. It
// drops the cost arc from d and leaves a table over p alone. The old costs are not carried over:
// the rebuilt cells are all 0. p is now the first dimension, so adding an outcome to p grows the
// table from {3, 1} to {4, 1}.
TEST_F(NodeCostTest, RebuildDropsCostArcsOfParentsThatLostTheirOutcomes) {
  Build();
  ExpectMessages();
  // d becomes a kind whose table cannot take it.
  ASSERT_EQ(net.GetNode(d)->ChangeType(VYN_EQUATION), VYN_NO_ERROR);
  ErrorH.Flush();
  EXPECT_EQ(Cost(x).ReCreateFromNetworkStructure(), VYN_NO_ERROR);
  EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0), "Parent could not be added");
  EXPECT_EQ(ErrorH.GetErrorMessage(1), nullptr);
  EXPECT_EQ(net.NumParents(x, VYN_ARC_OBSERVATION_COST), 1);
  EXPECT_EQ(net.NumChildren(d, VYN_ARC_OBSERVATION_COST), 0);
  EXPECT_EQ(Shape(Cost(x)), (std::vector<int>{3, 1}));
  EXPECT_EQ(Cells(Cost(x)), (std::vector<double>{0, 0, 0}));
  // The table now takes p's news at p's dimension.
  ASSERT_EQ(Def(p).AddOutcome("n"), VYN_NO_ERROR);
  EXPECT_EQ(Shape(Cost(x)), (std::vector<int>{4, 1}));
}

// Here only d's cost arc and dimension go. The cells kept are d's slice 0, 11, 12, 13, and no
// error is expected.
TEST_F(NodeCostTest, CheckParentsStructureDropsParentsThatAreNotDiscrete) {
  Build();
  ASSERT_EQ(net.GetNode(d)->ChangeType(VYN_EQUATION), VYN_NO_ERROR);
  // The dimension of d goes with its arc, whatever d is now.
  EXPECT_EQ(Cost(x).CheckParentsStructure(), VYN_NO_ERROR);
  EXPECT_EQ(net.NumParents(x, VYN_ARC_OBSERVATION_COST), 1);
  EXPECT_EQ(Shape(Cost(x)), (std::vector<int>{3, 1}));
  EXPECT_EQ(Cells(Cost(x)), (std::vector<double>{11, 12, 13}));
}

// low and high give a source range, and newLow and newHigh give the target range. The expected
// cells are what NormalizeExpectedCosts should leave.
struct RescaleCase {
  const char* name;
  std::vector<double> cells;
  double low, high, newLow, newHigh;
  std::vector<double> expected;
};
void PrintTo(const RescaleCase& c, std::ostream* os) { *os << c.name; }

class NodeCostRescaleTest : public NodeCostTest,
                            public ::testing::WithParamInterface<RescaleCase> {};

// The parent gets one outcome per cell, named s0, s1 and so on, so the table holds exactly the
// cells of the case. Results are compared with a tolerance of 1e-9, since scaling divides by the
// width of the range.
TEST_P(NodeCostRescaleTest, NormalizeExpectedCosts) {
  const RescaleCase& c = GetParam();
  int parent = net.AddNode(VYN_CPT, "parent");
  VYN_stringArray names;
  for (size_t i = 0; i < c.cells.size(); ++i) names.Add(("s" + std::to_string(i)).c_str());
  ASSERT_EQ(Def(parent).SetNumberOfOutcomes(names), VYN_NO_ERROR);
  int child = net.AddNode(VYN_CPT, "child");
  ASSERT_EQ(net.AddObservCostArc(parent, child), VYN_NO_ERROR);
  ASSERT_EQ(Cost(child).SetCosts(Doubles(c.cells)), VYN_NO_ERROR);
  EXPECT_EQ(Cost(child).NormalizeExpectedCosts(c.low, c.high, c.newLow, c.newHigh), VYN_NO_ERROR);
  std::vector<double> got = Cells(Cost(child));
  ASSERT_EQ(got.size(), c.expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-9) << i;
}

// With low and high both 0 the table's own minimum and maximum are used. In OwnRange, 2..6 maps 4
// to (4 - 2) / (6 - 2) = 0.5. A given range that covers the cells is used as it is: WidenedRange
// maps 2 to 2 / 10 = 0.2. A given range narrower than the cells is ignored, so 3..5 acts as 2..6.
// Flat cells become newHigh. Reversed maps 1 to 10 and 3 to 0. In FlatTarget every cell becomes 7,
// including the undefined one. In UndefinedStays the undefined cell is left as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, NodeCostRescaleTest,
    ::testing::Values(
        RescaleCase{"OwnRange", {2, 4, 6}, 0, 0, 0, 1, {0, 0.5, 1}},
        RescaleCase{"FlatBecomesNewHigh", {5, 5}, 0, 0, 0, 1, {1, 1}},
        RescaleCase{"WidenedRange", {2, 4}, 0, 10, 0, 1, {0.2, 0.4}},
        RescaleCase{"NarrowerGivenRangeIgnored", {2, 4, 6}, 3, 5, 0, 1, {0, 0.5, 1}},
        RescaleCase{"FlatTarget", {2, 4, VYN_UNDEF}, 0, 0, 7, 7, {7, 7, 7}},
        RescaleCase{"Reversed", {1, 3}, 0, 0, 10, 0, {10, 0}},
        RescaleCase{"UndefinedStays", {2, VYN_UNDEF, 6}, 0, 10, 0, 1, {0.2, VYN_UNDEF, 0.6}},
        RescaleCase{"AlreadyInRange", {0, 0.25, 1}, 0, 0, 0, 1, {0, 0.25, 1}}),
    [](const ::testing::TestParamInfo<RescaleCase>& c) { return c.param.name; });

// The copy constructor and Clone both take x's table and x's handle. A clone built for p thus ends
// up with handle x. SetNetwork with null is refused, and the network stays net.
TEST_F(NodeCostTest, CopiesTakeTheTable) {
  Build();
  VYN_nodeCost copy(Cost(x));
  EXPECT_EQ(Shape(copy), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(Cells(copy), Cells(Cost(x)));
  EXPECT_EQ(copy.Handle(), x);
  VYN_nodeCost other(p, &net);
  EXPECT_EQ(other.Clone(Cost(x)), VYN_NO_ERROR);
  EXPECT_EQ(Cells(other), Cells(Cost(x)));
  EXPECT_EQ(other.Handle(), x);
  EXPECT_EQ(other.SetNetwork(nullptr), VYN_OUT_OF_RANGE);
  EXPECT_EQ(other.Network(), &net);
}

}  // namespace
}  // namespace nodecost_test
