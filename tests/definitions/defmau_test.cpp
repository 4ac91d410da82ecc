// The multi-attribute utility definition: weights kept in step with the
// parents' news, the checked setters, the expression mode with its messages
// and its re-linking of the utility parents, and the conversions. Networks
// are built per test from this shape (arcs point down, outcome counts in
// brackets; D is a decision, U1 to U3 and K utility tables, C a CPT):
//
//   D[3]   U1   U2   U3   C[2]
//      \    |   /
//         M (MAU)
//           |
//           K
//
// M's weights have one dimension per decision and a last one with one
// weight per utility parent: with parents (D, U1, U2) the weight of U2 under
// D's outcome d is entry 2d + 1.
#include "definitions/defmau.h"

#include "defarrays.h"
#include "definitions/deflist.h"
#include "equations/expression.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "netbuild.h"
#include "vyntest.h"

#include <functional>
#include <string>
#include <vector>

namespace defmau_test {
namespace {

using vyntest::Data;
using vyntest::Dims;
using vyntest::Doubles;
using vyntest::Ints;
using vyntest::Matrix;

class MauTest : public vyntest::VynTest {
 protected:
  // SetUp is also called by hand inside the table-driven tests after DeleteAllNodes, so it must
  // rebuild every node and reassign every handle. D gets three outcomes before any arc exists, so
  // M later sizes its weights from 3 outcomes.
  void SetUp() override {
    VynTest::SetUp();
    d = build.Node(VYN_LIST, "D");
    ASSERT_EQ(Def(d).SetNumberOfOutcomes(3), VYN_NO_ERROR);
    u1 = build.Node(VYN_TABLE, "U1");
    u2 = build.Node(VYN_TABLE, "U2");
    u3 = build.Node(VYN_TABLE, "U3");
    c = build.Node(VYN_CPT, "C");
    m = build.Node(VYN_MAU, "M");
  }

  VYN_nodeDefinition& Def(int h) { return *net.GetNode(h)->Definition(); }
  // The dynamic_cast on a reference throws std::bad_cast when the node's definition is not a
  // VYN_mau. A test that reaches the wrong kind of node then fails loudly instead of reading
  // foreign memory.
  VYN_mau& Mau(int h) { return dynamic_cast<VYN_mau&>(Def(h)); }
  // An ASSERT inside a void helper returns only from the helper. The streamed handle p names the
  // arc that failed.
  void Arcs(int child, const std::vector<int>& parents) {
    for (int p : parents) ASSERT_EQ(net.AddArc(p, child), VYN_NO_ERROR) << p;
  }
  // The ids come back in the network's parent order, so comparing vectors checks the order as well
  // as the set.
  std::vector<std::string> Parents(int h) {
    std::vector<std::string> out;
    const VYN_intArray& list = net.GetParents(h);
    for (int i = 0; i < list.NumItems(); ++i) out.push_back(net.GetNode(list[i])->GetId());
    return out;
  }
  std::vector<std::string> Expressions(int h) {
    std::vector<std::string> out;
    // EXPECT rather than ASSERT: a refusal is recorded, and the test still gets whatever out
    // holds.
    EXPECT_EQ(Mau(h).GetExpressions(out), VYN_NO_ERROR);
    return out;
  }
  // M with parents (D, U1, U2) and the weights 1 to 6, row by row.
  void WeightedMau() {
    // The arc order D, U1, U2 gives weights of shape {3, 2}. Row d then holds 2d+1 for U1 and 2d+2
    // for U2, e.g. row 2 is {5, 6}.
    Arcs(m, {d, u1, u2});
    ASSERT_EQ(Mau(m).SetWeights(Matrix({3, 2}, {1, 2, 3, 4, 5, 6})), VYN_NO_ERROR);
  }

  VYN_network net;
  // build is declared after net, and members are initialised in declaration order, so net already
  // exists when the builder is bound to it.
  vyntest::Builder build{net};
  // Each handle stays -1 until SetUp creates the nodes.
  int d = -1, u1 = -1, u2 = -1, u3 = -1, c = -1, m = -1;
};

TEST_F(MauTest, NewWeightsAreOneAndFollowTheParents) {
  // Without parents the weights have no dimensions at all.
  EXPECT_EQ(Mau(m).GetWeights().GetNumberOfDimensions(), 0);
  Arcs(m, {u1, u2});
  EXPECT_EQ(Dims(Mau(m).GetWeights()), (std::vector<int>{2}));
  EXPECT_EQ(Data(Mau(m).GetWeights()), (std::vector<double>{1, 1}));
  // D arrives after U1 and U2, yet the decision's dimension comes first in {3, 2}. The two earlier
  // weights and the four new ones are all 1.0.
  Arcs(m, {d});
  EXPECT_EQ(Dims(Mau(m).GetWeights()), (std::vector<int>{3, 2}));
  EXPECT_EQ(Data(Mau(m).GetWeights()), (std::vector<double>(6, 1.0)));
  // A decision alone: one weightless row per outcome.
  int m2 = build.Node(VYN_MAU, "M2");
  // With no utility parent there is no last dimension: one entry per outcome of D, which GetSize
  // counts as 3.
  Arcs(m2, {d});
  EXPECT_EQ(Dims(Mau(m2).GetWeights()), (std::vector<int>{3}));
  EXPECT_EQ(Mau(m2).GetSize(), 3);
}

// Each edit starts from M over (D, U1, U2) with the weights 1 to 6.
TEST_F(MauTest, ParentEditsMoveTheWeightsWithTheirParents) {
  struct Case {
    const char* name;
    std::function<void()> edit;
    std::vector<std::string> parents;
    std::vector<int> dims;
    std::vector<double> weights;
  };
  // Traces from rows {1,2},{3,4},{5,6}. Reordering outcomes with {2,0,1} puts old row 2 first,
  // giving 5,6,1,2,3,4. Inserting at 1 adds a row {1,1} after row 0. Reversing the parents swaps
  // the two utility columns but leaves D's rows alone. Moving D between U1 and U2 keeps the
  // relative order of U1 and U2, so no weight moves.
  const Case cases[] = {
      {"DecisionRemovedKeepsItsFirstRow",
       [this] { ASSERT_EQ(net.RemoveArc(d, m), VYN_NO_ERROR); },
       {"U1", "U2"},
       {2},
       {1, 2}},
      {"UtilityRemovedTakesItsColumn",
       [this] { ASSERT_EQ(net.RemoveArc(u1, m), VYN_NO_ERROR); },
       {"D", "U2"},
       {3, 1},
       {2, 4, 6}},
      {"UtilityAddedGetsOne",
       [this] { ASSERT_EQ(net.AddArc(u3, m), VYN_NO_ERROR); },
       {"D", "U1", "U2", "U3"},
       {3, 3},
       {1, 2, 1, 3, 4, 1, 5, 6, 1}},
      {"DecisionOutcomeInsertedGetsOnes",
       [this] { ASSERT_EQ(Def(d).InsertOutcome(1, "New"), VYN_NO_ERROR); },
       {"D", "U1", "U2"},
       {4, 2},
       {1, 2, 1, 1, 3, 4, 5, 6}},
      {"DecisionOutcomeRemovedTakesItsRow",
       [this] { ASSERT_EQ(Def(d).RemoveOutcome(0), VYN_NO_ERROR); },
       {"D", "U1", "U2"},
       {2, 2},
       {3, 4, 5, 6}},
      {"DecisionOutcomesReordered",
       [this] { ASSERT_EQ(Def(d).ChangeOrderOfOutcomes(Ints({2, 0, 1})), VYN_NO_ERROR); },
       {"D", "U1", "U2"},
       {3, 2},
       {5, 6, 1, 2, 3, 4}},
      {"ParentsReversed",
       [this] { ASSERT_EQ(net.ChangeOrderOfParents(m, Ints({2, 1, 0})), VYN_NO_ERROR); },
       {"U2", "U1", "D"},
       {3, 2},
       {2, 1, 4, 3, 6, 5}},
      {"DecisionMovedBetweenUtilities",
       [this] { ASSERT_EQ(net.ChangeOrderOfParents(m, Ints({1, 0, 2})), VYN_NO_ERROR); },
       {"U1", "D", "U2"},
       {3, 2},
       {1, 2, 3, 4, 5, 6}},
      {"KindTheTablesCannotTakeIsRefused",
       [this] {
         // A CPT cannot be a utility parent: the arc is refused with VYN_WRONG_NODE_TYPE. The
         // refusal is also logged, and parents and weights stay as they were.
         EXPECT_EQ(net.AddArc(c, m), VYN_WRONG_NODE_TYPE);
         EXPECT_EQ(vyntest::TakeLoggedMessages(),
                   std::vector<std::string>{"Arc rejected by child node"});
       },
       {"D", "U1", "U2"},
       {3, 2},
       {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Every case starts from an empty network and a fresh SetUp, so one case's edit never leaks
    // into the next and the handles point at the new nodes.
    ASSERT_EQ(net.DeleteAllNodes(), VYN_NO_ERROR);
    SetUp();
    // ASSERT_NO_FATAL_FAILURE stops the loop if building the weighted M failed. An ASSERT inside
    // an edit lambda only leaves the lambda, so the checks below still run.
    ASSERT_NO_FATAL_FAILURE(WeightedMau());
    k.edit();
    EXPECT_EQ(Parents(m), k.parents);
    EXPECT_EQ(Dims(Mau(m).GetWeights()), k.dims);
    EXPECT_EQ(Data(Mau(m).GetWeights()), k.weights);
  }
}

// new parent i = old parent order[i]: with three utility parents a 3-cycle
// tells the two readings of the order apar
TEST_F(MauTest, ParentCycleMovesEachWeightWithItsParent) {
  Arcs(m, {u1, u2, u3});
  ASSERT_EQ(Mau(m).SetWeights(Matrix({3}, {10, 20, 30})), VYN_NO_ERROR);
  // New parent i is old parent order[i]: position 0 takes U2, position 1 takes U3 and position 2
  // takes U1, and the weights 20, 30, 10 go with them. Reading the order the other way would give
  // U3, U1, U2 with 30, 10, 20.
  ASSERT_EQ(net.ChangeOrderOfParents(m, Ints({1, 2, 0})), VYN_NO_ERROR);
  EXPECT_EQ(Parents(m), (std::vector<std::string>{"U2", "U3", "U1"}));
  EXPECT_EQ(Data(Mau(m).GetWeights()), (std::vector<double>{20, 30, 10}));
}

TEST_F(MauTest, SettersRefuseAnotherCountOrShape) {
  ASSERT_NO_FATAL_FAILURE(WeightedMau());
  const std::vector<double> kept = {1, 2, 3, 4, 5, 6};
  // A flat array must hold exactly as many values as there are weights, here 3 × 2 = 6; both 5 and
  // 7 are refused.
  vyntest::ExpectRefused(Def(m).SetDefinition(Doubles({1, 2, 3, 4, 5})), VYN_OUT_OF_RANGE,
                         "Node [M] takes 6 weights: 5 given");
  vyntest::ExpectRefused(Def(m).SetDefinition(Doubles({1, 2, 3, 4, 5, 6, 7})), VYN_OUT_OF_RANGE,
                         "Node [M] takes 6 weights: 7 given");
  // A matrix must match the shape {3, 2} itself: {2, 3} and {6} both hold six values and are still
  // refused.
  vyntest::ExpectRefused(Def(m).SetDefinition(Matrix({2, 3}, {9, 9, 9, 9, 9, 9})), VYN_OUT_OF_RANGE,
                         "Node [M] cannot take a table of another shape than its own");
  vyntest::ExpectRefused(Def(m).SetDefinition(Matrix({6}, {9, 9, 9, 9, 9, 9})), VYN_OUT_OF_RANGE,
                         "Node [M] cannot take a table of another shape than its own");
  vyntest::ExpectRefused(Mau(m).SetWeights(Matrix({2, 3}, {9, 9, 9, 9, 9, 9})), VYN_OUT_OF_RANGE,
                         "Node [M] cannot take a table of another shape than its own");
  // None of the refused calls touched the weights.
  EXPECT_EQ(Data(Mau(m).GetWeights()), kept);

  EXPECT_EQ(Def(m).SetDefinition(Doubles({6, 5, 4, 3, 2, 1})), VYN_NO_ERROR);
  EXPECT_EQ(Data(Mau(m).GetWeights()), (std::vector<double>{6, 5, 4, 3, 2, 1}));
  // A matrix of the same shape replaces the values entry by entry.
  EXPECT_EQ(Def(m).SetDefinition(Matrix({3, 2}, {0, 0, 0, 0, 0, 1})), VYN_NO_ERROR);
  EXPECT_EQ(Data(Mau(m).GetWeights()), (std::vector<double>{0, 0, 0, 0, 0, 1}));
  VYN_doubleArray* data = nullptr;
  ASSERT_EQ(Def(m).GetDefinition(&data), VYN_NO_ERROR);
  // GetDefinition hands out the address of the weights' own item array, as the pointer comparison
  // shows, not a separate array.
  EXPECT_EQ(data, &Mau(m).GetWeights().GetItems());
}

// D is cut to two outcomes before the arcs are added, so M takes two expressions. K is a MAU child
// of M, which gives the tests a descendant to name. U1 starts out as no parent of M.
class MauExpressionTest : public MauTest {
 protected:
  // M over a two-outcome decision and U2, U3; K below M.
  void SetUp() override {
    MauTest::SetUp();
    ASSERT_EQ(Def(d).SetNumberOfOutcomes(2), VYN_NO_ERROR);
    Arcs(m, {d, u2, u3});
    child = build.Node(VYN_MAU, "K");
    Arcs(child, {m});
  }
  int child = -1;
};

TEST_F(MauExpressionTest, TextsReLinkTheUtilityParentsToTheIdentifiersUsed) {
  std::string message;
  // The texts name U1 and U2 but not U3. So U3 loses its arc and U1 gains one, while D keeps the
  // first place.
  ASSERT_EQ(Mau(m).SetExpressions({"U1 + 2*U2", "U1"}, &message), VYN_NO_ERROR) << message;
  EXPECT_EQ(Parents(m), (std::vector<std::string>{"D", "U1", "U2"}));
  // Texts are stored in the parser's own form, without spaces.
  EXPECT_EQ(Expressions(m), (std::vector<std::string>{"U1+2*U2", "U1"}));
  // The weights follow the new utility parents.
  EXPECT_EQ(Dims(Mau(m).GetWeights()), (std::vector<int>{2, 2}));
  EXPECT_EQ(Data(Mau(m).GetWeights()), (std::vector<double>(4, 1.0)));

  // Back to weights mode.
  EXPECT_EQ(Mau(m).SetExpressions(std::vector<std::string>{}, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(Mau(m).GetExpressionMatrix(), nullptr);
  std::vector<std::string> texts;
  EXPECT_EQ(Mau(m).GetExpressions(texts), VYN_WRONG_NODE_TYPE);
  EXPECT_EQ(Parents(m), (std::vector<std::string>{"D", "U1", "U2"}));
}

TEST_F(MauExpressionTest, RefusalsNameTheReasonAndChangeNothing) {
  // Every case below starts from the expressions "U2" and "U3" over D, U2 and U3.
  ASSERT_EQ(Mau(m).SetExpressions({"U2", "U3"}, nullptr), VYN_NO_ERROR);
  struct Case {
    std::vector<std::string> texts;
    int code;
    const char* message;
  };
  // The count must equal D's 2 outcomes. Positions in the parse message count from the start of
  // that text. K is a descendant of M and C is a CPT, so both fail the same rule.
  const Case cases[] = {
      {{"U1"}, VYN_OUT_OF_RANGE, "Wrong vector size"},
      {{"U1", "U2", "U3"}, VYN_OUT_OF_RANGE, "Wrong vector size"},
      {{"U1", "U1 +"}, VYN_OUT_OF_RANGE,
       "Can't parse expression at index 1, error at position 4: Factor expected"},
      {{"U1", "M + 1"}, VYN_FAILED, "Invalid expression at index 1: self-references not allowed"},
      {{"K", "U1"},
       VYN_FAILED,
       "Invalid expression at index 0: only non-descendant utility/ALU/MAU nodes are allowed"},
      {{"U1", "2*C"},
       VYN_FAILED,
       "Invalid expression at index 1: only non-descendant utility/ALU/MAU nodes are allowed"},
      {{"Nope", "U1"}, VYN_FAILED, "Invalid expression at index 0: unknown identifier"},
      {{"Normal(0, 1)", "U1"}, VYN_FAILED, "Invalid expression at index 0: Distributions not allowed"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.texts));
    std::string message;
    // The message comes back bare through the pointer, while the log gets it with the node's
    // prefix.
    EXPECT_EQ(Mau(m).SetExpressions(k.texts, &message), k.code);
    EXPECT_EQ(message, k.message);
    // The log has the reason too, with the node.
    EXPECT_EQ(vyntest::TakeLoggedMessages(),
              std::vector<std::string>{std::string("Node [M] cannot take these expressions: ") + k.message});
    // A refused call changes neither the arcs nor the stored expressions.
    EXPECT_EQ(Parents(m), (std::vector<std::string>{"D", "U2", "U3"}));
    EXPECT_EQ(Expressions(m), (std::vector<std::string>{"U2", "U3"}));
  }

  // A matrix of another shape.
  VYN_expressionMatrix wrong(Ints({3}));
  for (int i = 0; i < 3; ++i) wrong.SetElement(i, VYN_constant::Make(1.0));
  std::string message;
  vyntest::ExpectRefused(Mau(m).SetExpressions(&wrong, &message), VYN_OUT_OF_RANGE,
                         "Node [M] cannot take these expressions: Wrong matrix dimensions");
  EXPECT_EQ(message, "Wrong matrix dimensions");

  // The parser with the node's rules refuses distributions by name.
  int position = -1;
  // Validation uses the node's rules but sets nothing. The error position it reports is past the
  // start of the text, and a null position pointer is accepted.
  EXPECT_FALSE(Mau(m).ValidateExpression("1 + Normal(0, 1)", message, &position));
  EXPECT_EQ(message, "Function 'Normal' is a distribution - not allowed in MAU expressions");
  EXPECT_GT(position, 0);
  EXPECT_FALSE(Mau(m).ValidateExpression("M * 2", message, nullptr));
  EXPECT_EQ(message, "Invalid variable 'M': self-references not allowed");
  EXPECT_TRUE(Mau(m).ValidateExpression("U1 * 2 + max(U2, U3)", message, nullptr));
  EXPECT_EQ(Parents(m), (std::vector<std::string>{"D", "U2", "U3"}));
}

// The texts handed out are exact: setting them again changes nothing.
TEST_F(MauExpressionTest, ExpressionsReadBackExactlyAndTheOwnMatrixCanBeSetAgain) {
  ASSERT_EQ(Mau(m).SetExpressions({"1.23456789*U2 + 0.1", "U3/3"}, nullptr), VYN_NO_ERROR);
  const std::vector<std::string> texts = Expressions(m);
  // The read-back text has no spaces but keeps every digit of the constant.
  EXPECT_EQ(texts[0], "1.23456789*U2+0.1");
  ASSERT_EQ(Mau(m).SetExpressions(texts, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(Expressions(m), texts);
  // Handing the node the matrix it owns itself is accepted, and the texts do not change.
  ASSERT_EQ(Mau(m).SetExpressions(Mau(m).GetExpressionMatrix(), nullptr), VYN_NO_ERROR);
  EXPECT_EQ(Expressions(m), texts);

  VYN_expressionMatrix fresh;
  // The given matrix gets the node's shape, {2} for D's outcomes, with the constant 0 in every
  // entry. A null target is refused with VYN_OUT_OF_RANGE.
  ASSERT_EQ(Mau(m).InitExpressionMatrix(&fresh), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::Items(fresh.GetDimensions()), (std::vector<int>{2}));
  std::string zero;
  fresh.GetElement(1)->Write(zero);
  EXPECT_EQ(zero, "0");
  EXPECT_EQ(Mau(m).InitExpressionMatrix(nullptr), VYN_OUT_OF_RANGE);
}

// Each edit starts from M over (D[2], U1, U2) with the expressions
// "2*U1 + U2" and "U1*U2".
TEST_F(MauExpressionTest, ParentEditsReshapeAndRewriteTheExpressions) {
  struct Case {
    const char* name;
    std::function<void()> edit;
    std::vector<std::string> parents;
    std::vector<int> dims;
    std::vector<std::string> expressions;
  };
  // Removing U1 leaves only the other utility parents summed, "U2". An added U3 is appended as
  // "+U3". Dropping the only decision keeps outcome 0's text. A second decision E makes the shape
  // {2, 2}, with D first and each D text repeated for both outcomes of E. A new outcome copies
  // outcome 0's text, and a renamed parent is rewritten in every text.
  const Case cases[] = {
      {"UtilityRemovedLeavesThePlainSumOfTheOthers",
       [this] { ASSERT_EQ(net.RemoveArc(u1, m), VYN_NO_ERROR); },
       {"D", "U2"},
       {2},
       {"U2", "U2"}},
      {"UtilityAddedToEveryExpression",
       [this] { ASSERT_EQ(net.AddArc(u3, m), VYN_NO_ERROR); },
       {"D", "U1", "U2", "U3"},
       {2},
       {"2*U1+U2+U3", "U1*U2+U3"}},
      {"OnlyDecisionRemovedKeepsItsFirstExpression",
       [this] { ASSERT_EQ(net.RemoveArc(d, m), VYN_NO_ERROR); },
       {"U1", "U2"},
       {1},
       {"2*U1+U2"}},
      {"SecondDecisionRepeatsTheExpressions",
       [this] {
         int e = build.Node(VYN_LIST, "E");
         ASSERT_EQ(Def(e).SetNumberOfOutcomes(2), VYN_NO_ERROR);
         ASSERT_EQ(net.AddArc(e, m), VYN_NO_ERROR);
       },
       {"D", "U1", "U2", "E"},
       {2, 2},
       {"2*U1+U2", "2*U1+U2", "U1*U2", "U1*U2"}},
      {"NewOutcomeTakesTheFirstExpression",
       [this] { ASSERT_EQ(Def(d).InsertOutcome(1, "New"), VYN_NO_ERROR); },
       {"D", "U1", "U2"},
       {3},
       {"2*U1+U2", "2*U1+U2", "U1*U2"}},
      {"OutcomesReordered",
       [this] { ASSERT_EQ(Def(d).ChangeOrderOfOutcomes(Ints({1, 0})), VYN_NO_ERROR); },
       {"D", "U1", "U2"},
       {2},
       {"U1*U2", "2*U1+U2"}},
      {"RenamedParentIsRenamedEverywhere",
       [this] { ASSERT_EQ(net.GetNode(u1)->SetId("Gain"), VYN_NO_ERROR); },
       {"D", "Gain", "U2"},
       {2},
       {"2*Gain+U2", "Gain*U2"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(net.DeleteAllNodes(), VYN_NO_ERROR);
    SetUp();
    // The expressions are set after SetUp, so each case begins from the same two texts over D[2],
    // U2 and U3.
    ASSERT_EQ(Mau(m).SetExpressions({"2*U1 + U2", "U1*U2"}, nullptr), VYN_NO_ERROR);
    k.edit();
    EXPECT_EQ(Parents(m), k.parents);
    ASSERT_NE(Mau(m).GetExpressionMatrix(), nullptr);
    EXPECT_EQ(vyntest::Items(Mau(m).GetExpressionMatrix()->GetDimensions()), k.dims);
    EXPECT_EQ(Expressions(m), k.expressions);
  }
}

// An outcome whose expression was the only one to name a utility parent
// takes that parent's arc along.
TEST_F(MauExpressionTest, ShrinkingDropsUtilityParentsNoExpressionNames) {
  // D gets a third outcome first, so three texts can be given.
  ASSERT_EQ(Def(d).InsertOutcome(2, "Third"), VYN_NO_ERROR);
  ASSERT_EQ(Mau(m).SetExpressions({"U1 + U2", "U2", "2*U2"}, nullptr), VYN_NO_ERROR);
  // Only the removed text named U1, so U1 loses its arc. The weights shrink to D's 2 outcomes by
  // the one remaining utility parent.
  ASSERT_EQ(Def(d).RemoveOutcome(0), VYN_NO_ERROR);
  EXPECT_EQ(Parents(m), (std::vector<std::string>{"D", "U2"}));
  EXPECT_EQ(Expressions(m), (std::vector<std::string>{"U2", "2*U2"}));
  EXPECT_EQ(Dims(Mau(m).GetWeights()), (std::vector<int>{2, 1}));
}

TEST_F(MauTest, TypeChangesTakeOverWhatTheyCan) {
  ExpectMessages();
  // A utility table over a decision and a CPT: the CPT cannot stay a parent
  // of a MAU node and loses its arc, so the decision keeps its place.
  int t = build.Node(VYN_TABLE, "T");
  // T's parents start as C and then D.
  Arcs(t, {c, d});
  ASSERT_EQ(net.GetNode(t)->ChangeType(VYN_MAU), VYN_NO_ERROR);
  // With C gone, D is T's only parent, and T's weights have one entry per outcome of D, 3.
  EXPECT_EQ(Parents(t), (std::vector<std::string>{"D"}));
  EXPECT_EQ(Dims(Mau(t).GetWeights()), (std::vector<int>{3}));
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{"The type change of node [T] to MAU removes the arc from node [C] to node [T]"}));

  // A decision's parents go.
  int l = build.Node(VYN_LIST, "L");
  Arcs(l, {c});
  // The decision's parent is dropped and the drop is logged.
  ASSERT_EQ(net.GetNode(l)->ChangeType(VYN_MAU), VYN_NO_ERROR);
  EXPECT_TRUE(Parents(l).empty());
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{"The type change of node [L] to MAU removes the arc from node [C] to node [L]"}));

  // A gate has nothing to take over.
  int g = build.Node(VYN_CAST, "G");
  // A VYN_CAST node gives no weights to keep, so the new MAU starts with size 0 and logs nothing.
  ASSERT_EQ(net.GetNode(g)->ChangeType(VYN_MAU), VYN_NO_ERROR);
  EXPECT_EQ(Mau(g).GetSize(), 0);
  EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{});
}

// A utility parent turned into a CPT loses its arc and takes its weights
// along; a decision turned into a utility table no longer fits the weights,
// which start again from 1.0.
TEST_F(MauTest, ParentsChangingKindKeepTheWeightsInShape) {
  ASSERT_NO_FATAL_FAILURE(WeightedMau());
  ExpectMessages();
  // A CPT cannot stay a utility parent, so U1's arc to M goes. U1's column goes with it, leaving
  // U2's weights 2, 4, 6.
  ASSERT_EQ(net.GetNode(u1)->ChangeType(VYN_CPT), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{"The type change of node [U1] to CPT removes the arc from node [U1] to node [M]"}));
  EXPECT_EQ(Parents(m), (std::vector<std::string>{"D", "U2"}));
  EXPECT_EQ(Data(Mau(m).GetWeights()), (std::vector<double>{2, 4, 6}));
  // D now counts as a utility parent: there is no decision dimension, and the shape {2} is one
  // weight each for D and U2, reset to 1.0.
  ASSERT_EQ(net.GetNode(d)->ChangeType(VYN_TABLE), VYN_NO_ERROR);
  // No arc was removed this time, so nothing is logged.
  EXPECT_EQ(vyntest::LoggedMessages(), std::vector<std::string>{});
  EXPECT_EQ(Parents(m), (std::vector<std::string>{"D", "U2"}));
  EXPECT_EQ(Dims(Mau(m).GetWeights()), (std::vector<int>{2}));
  EXPECT_EQ(Data(Mau(m).GetWeights()), (std::vector<double>{1, 1}));
}

TEST_F(MauExpressionTest, CopiesOfTheNetworkKeepWeightsAndExpressions) {
  // In expression mode the weights keep their own shape, 2 outcomes by 2 utility parents, so
  // SetDefinition takes 4 values.
  ASSERT_EQ(Mau(m).SetExpressions({"U2 - U3", "U3"}, nullptr), VYN_NO_ERROR);
  ASSERT_EQ(Def(m).SetDefinition(Doubles({1, 2, 3, 4})), VYN_NO_ERROR);
  // The copied network gets its own M definition, which is searched by id because handles need not
  // match.
  VYN_network copy(net);
  int h = copy.FindNode("M");
  auto& other = dynamic_cast<VYN_mau&>(*copy.GetNode(h)->Definition());
  EXPECT_EQ(Data(other.GetWeights()), (std::vector<double>{1, 2, 3, 4}));
  std::vector<std::string> texts;
  ASSERT_EQ(other.GetExpressions(texts), VYN_NO_ERROR);
  EXPECT_EQ(texts, (std::vector<std::string>{"U2-U3", "U3"}));
  // The copy owns a separate expression matrix and separate elements, yet writes the same texts.
  ASSERT_NE(other.GetExpressionMatrix(), Mau(m).GetExpressionMatrix());
  EXPECT_NE(other.GetExpressionMatrix()->GetElement(0), Mau(m).GetExpressionMatrix()->GetElement(0));
}

}  // namespace
}  // namespace defmau_test
