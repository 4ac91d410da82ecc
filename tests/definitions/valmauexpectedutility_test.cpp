// The multi-attribute expected-utility value: CalculateMAU over the utility
// parents' expected utilities in both modes, with decisions that index the
// value or hold evidence, and its refusals. Networks are built per test from
// this shape (arcs point down; D a decision with three outcomes, U1 and U2
// utility tables whose expected utilities the test sets):
//
//   D[3]   U1   U2
//      \   |   /
//        M (MAU)
#include "definitions/valmauexpectedutility.h"

#include "defarrays.h"
#include "definitions/defmau.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "netbuild.h"
#include "vyntest.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace valmauexpectedutility_test {
namespace {

using vyntest::Data;
using vyntest::Doubles;

enum class DecisionRole { kNone, kIndexing, kObservedSecond };

struct MauCase {
  const char* name;
  DecisionRole decision;
  std::vector<double> weights;           // empty: the defaults
  std::vector<std::string> expressions;  // empty: weights mode
  std::vector<double> u1;                // one entry, or one per outcome of D (U1 indexed by D)
  std::vector<double> u2;
  std::vector<double> expected;
};

void PrintTo(const MauCase& c, std::ostream* os) { *os << c.name; }

class MauValueTest : public vyntest::VynTest {
 protected:
  void SetUp() override {
    VynTest::SetUp();
    // Every test starts from the four bare nodes with no arcs between them. D gets three outcomes,
    // so any table indexed by D holds exactly three entries.
    d = build.Node(VYN_LIST, "D");
    ASSERT_EQ(net.GetNode(d)->Definition()->SetNumberOfOutcomes(3), VYN_NO_ERROR);
    u1 = build.Node(VYN_TABLE, "U1");
    u2 = build.Node(VYN_TABLE, "U2");
    m = build.Node(VYN_MAU, "M");
  }
  // A dynamic_cast to a reference throws std::bad_cast rather than returning null, so a node of
  // another kind ends the test at once.
  VYN_mau& Mau() { return dynamic_cast<VYN_mau&>(*net.GetNode(m)->Definition()); }
  VYN_mauExpectedUtility& Value() {
    return dynamic_cast<VYN_mauExpectedUtility&>(*net.GetNode(m)->Value());
  }
  // Reads M's value table as it stands after the last call, flattened into a vector so the test
  // can compare it whole.
  std::vector<double> Entries() {
    VYN_Dmatrix* table = nullptr;
    EXPECT_EQ(Value().GetValue(&table), VYN_NO_ERROR);
    return Data(*table);
  }
  // The expected utilities of a utility node: one entry, or one per outcome
  // of D when D indexes the node's value.
  void SetUtilities(int h, const std::vector<double>& entries) {
    // Asking for more than one entry makes D index the node's value first. That has to happen
    // before GetValue, because the size check below compares against the table D has shaped: 1
    // entry unindexed, 3 indexed.
    VYN_nodeValue* value = net.GetNode(h)->Value();
    if (entries.size() > 1) {
      ASSERT_EQ(value->AddIndexingParent(d), VYN_NO_ERROR);
    }
    VYN_Dmatrix* table = nullptr;
    ASSERT_EQ(value->GetValue(&table), VYN_NO_ERROR);
    ASSERT_EQ(table->GetSize(), static_cast<int>(entries.size()));
    // ASSERTs in this void helper only leave the helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    for (size_t i = 0; i < entries.size(); ++i) table->GetItems()[static_cast<int>(i)] = entries[i];
  }

  VYN_network net;
  vyntest::Builder build{net};
  // Each handle stays -1 until SetUp gives it the index returned by the builder.
  int d = -1, u1 = -1, u2 = -1, m = -1;
};

class MauCalculation : public MauValueTest, public ::testing::WithParamInterface<MauCase> {};

TEST_P(MauCalculation, CombinesTheParentsUtilities) {
  const MauCase& c = GetParam();
  // Both decision roles need the arc D to M. kObservedSecond then sets evidence instead of
  // indexing, so M keeps a single entry.
  if (c.decision != DecisionRole::kNone) {
    ASSERT_EQ(net.AddArc(d, m), VYN_NO_ERROR);
  }
  ASSERT_EQ(net.AddArc(u1, m), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(u2, m), VYN_NO_ERROR);
  // Empty weights keep the definition's defaults. A non-empty expression list switches the
  // definition to expressions mode, and its parse message is printed on failure.
  if (!c.weights.empty()) {
    ASSERT_EQ(Mau().SetDefinition(Doubles(c.weights)), VYN_NO_ERROR);
  }
  if (!c.expressions.empty()) {
    std::string message;
    ASSERT_EQ(Mau().SetExpressions(c.expressions, &message), VYN_NO_ERROR) << message;
  }
  if (c.decision == DecisionRole::kIndexing) {
    ASSERT_EQ(Value().AddIndexingParent(d), VYN_NO_ERROR);
  }
  if (c.decision == DecisionRole::kObservedSecond) {
    ASSERT_EQ(net.GetNode(d)->Value()->SetEvidence(1), VYN_NO_ERROR);
  }
  ASSERT_NO_FATAL_FAILURE(SetUtilities(u1, c.u1));
  ASSERT_NO_FATAL_FAILURE(SetUtilities(u2, c.u2));
  // The flags are taken before the computation, so the last check can show that CalculateMAU
  // leaves the value flags exactly as they were.
  const int flags = Value().GetValueFlags();

  ASSERT_EQ(Value().CalculateMAU(), VYN_NO_ERROR);
  const std::vector<double> got = Entries();
  ASSERT_EQ(got.size(), c.expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // VYN_UNDEF is a marker value, so it is matched exactly. Every real result is matched within
    // 1e-12.
    if (c.expected[i] == VYN_UNDEF) {
      EXPECT_EQ(got[i], VYN_UNDEF) << "entry " << i;
    } else {
      EXPECT_NEAR(got[i], c.expected[i], 1e-12) << "entry " << i;
    }
  }
  EXPECT_EQ(Value().GetValueFlags(), flags);
}

// Two weights per row, for U1 and U2. With U1 = 10 and U2 = 20, row 0 gives 1*10 + 0*20 = 10, row
// 1 gives 20, and row 2 gives 10 + 20 = 30.
const std::vector<double> kRows = {1, 0, 0, 1, 1, 1};  // per outcome of D: U1, U2, U1 + U2

// Worked cases. The defaults give 10 + 20 = 30, and weights 0.25 and 0.75 give 2.5 + 15 = 17.5. In
// ParentIndexedByTheDecision, each entry of M uses U1's entry for the same outcome of D: 1+20,
// 2+20, 3+20. Evidence on outcome 1 picks row 1, giving 20, or the second expression, giving 3*20
// = 60. Either way M holds one entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, MauCalculation,
    ::testing::Values(
        MauCase{"DefaultWeights", DecisionRole::kNone, {}, {}, {10}, {20}, {30}},
        MauCase{"GivenWeights", DecisionRole::kNone, {0.25, 0.75}, {}, {10}, {20}, {17.5}},
        MauCase{"Expression", DecisionRole::kNone, {}, {"U1 * U2"}, {10}, {20}, {200}},
        MauCase{"UndefinedParentWeights", DecisionRole::kNone, {}, {}, {VYN_UNDEF}, {20}, {VYN_UNDEF}},
        MauCase{"UndefinedParentExpression", DecisionRole::kNone, {}, {"U1 - U2"}, {10}, {VYN_UNDEF},
                {VYN_UNDEF}},
        MauCase{"IndexingDecisionWeights", DecisionRole::kIndexing, kRows, {}, {10}, {20}, {10, 20, 30}},
        MauCase{"IndexingDecisionExpressions", DecisionRole::kIndexing, {}, {"U1", "U2", "U1 - U2"},
                {10}, {20}, {10, 20, -10}},
        MauCase{"ParentIndexedByTheDecision", DecisionRole::kIndexing, {}, {}, {1, 2, 3}, {20},
                {21, 22, 23}},
        MauCase{"ObservedDecisionWeights", DecisionRole::kObservedSecond, kRows, {}, {10}, {20}, {20}},
        MauCase{"ObservedDecisionExpressions", DecisionRole::kObservedSecond, {}, {"U1", "3*U2", "0"},
                {10}, {20}, {60}}),
    [](const ::testing::TestParamInfo<MauCase>& p) { return std::string(p.param.name); });

// With no utility parents the result is 0. Filling the three-entry table with 5 beforehand shows
// that every entry is overwritten, not only the first.
TEST_F(MauValueTest, NoUtilityParentsGiveZero) {
  ASSERT_EQ(Value().CalculateMAU(), VYN_NO_ERROR);
  EXPECT_EQ(Entries(), std::vector<double>{0});
  ASSERT_EQ(net.AddArc(d, m), VYN_NO_ERROR);
  ASSERT_EQ(Value().AddIndexingParent(d), VYN_NO_ERROR);
  VYN_Dmatrix* table = nullptr;
  ASSERT_EQ(Value().GetValue(&table), VYN_NO_ERROR);
  table->FillWith(5.0);
  ASSERT_EQ(Value().CalculateMAU(), VYN_NO_ERROR);
  EXPECT_EQ(Entries(), (std::vector<double>{0, 0, 0}));
}

// A computation whose requirements do not hold answers -2 and leaves every
// entry as it was.
TEST_F(MauValueTest, BrokenRequirementsWriteNothing) {
  // Each case builds one broken requirement on top of the arcs U1 to M and U2 to M, which the loop
  // has already added.
  struct Case {
    const char* name;
    std::function<void()> breakIt;
  };
  const Case cases[] = {
      {"DecisionNeitherIndexingNorObserved", [this] { ASSERT_EQ(net.AddArc(d, m), VYN_NO_ERROR); }},
      {"ParentIndexedByADecisionThisValueIsNot",
       [this] {
         // Evidence on D means M is not indexed by D. U1, though, is indexed by D, so M has no
         // coordinate for D to pick U1's entry with.
         ASSERT_EQ(net.AddArc(d, m), VYN_NO_ERROR);
         ASSERT_EQ(net.GetNode(d)->Value()->SetEvidence(0), VYN_NO_ERROR);
         ASSERT_NO_FATAL_FAILURE(SetUtilities(u1, {1, 2, 3}));
       }},
      {"TableOfAnotherShape",
       [this] {
         // A 2 by 1 table with two dimensions replaces M's one-entry table, so its shape no longer
         // matches M's parents.
         int two[2] = {2, 1};
         VYN_Dmatrix odd;
         ASSERT_EQ(odd.Setup(two, 2), VYN_NO_ERROR);
         ASSERT_EQ(Value().SetValue(odd), VYN_NO_ERROR);
       }},
      {"WeightsOutOfShape",
       [this] {
         VYN_Dmatrix* weights = nullptr;
         ASSERT_EQ(Mau().GetDefinition(&weights), VYN_NO_ERROR);
         // Emptying the weight matrix leaves no weights to match the two utility parents.
         weights->CleanUp();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All nodes are deleted and SetUp runs again, so each case starts from new handles and nothing
    // broken by an earlier case is left.
    ASSERT_EQ(net.DeleteAllNodes(), VYN_NO_ERROR);
    SetUp();
    ASSERT_EQ(net.AddArc(u1, m), VYN_NO_ERROR);
    ASSERT_EQ(net.AddArc(u2, m), VYN_NO_ERROR);
    c.breakIt();
    VYN_Dmatrix* table = nullptr;
    ASSERT_EQ(Value().GetValue(&table), VYN_NO_ERROR);
    // Filling with 7 makes an untouched table easy to tell apart from one the computation wrote.
    table->FillWith(7.0);
    const std::vector<double> before = Entries();
    EXPECT_EQ(Value().CalculateMAU(), VYN_OUT_OF_RANGE);
    EXPECT_EQ(Entries(), before);
  }
}

TEST_F(MauValueTest, UtilityAndCustomVectors) {
  ASSERT_EQ(net.AddArc(d, m), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(u1, m), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(u2, m), VYN_NO_ERROR);
  ASSERT_EQ(Mau().SetDefinition(Doubles(kRows)), VYN_NO_ERROR);
  // The row of D's third outcome starts at 4.
  EXPECT_EQ(Value().Utility(Doubles({10, 20}), 4), 30);
  EXPECT_EQ(Value().Utility(Doubles({10, VYN_UNDEF}), 4), VYN_UNDEF);
  // A cell past the weights, or one utility short, has no utility.
  EXPECT_EQ(Value().Utility(Doubles({10, 20}), 5), VYN_UNDEF);
  // With one utility, the two weights of row 0 have nothing to pair with.
  EXPECT_EQ(Value().Utility(Doubles({10}), 0), VYN_UNDEF);

  // U1's value is indexed by D; this value by an unrelated decision E, then D.
  int e = build.Node(VYN_LIST, "E");
  ASSERT_NO_FATAL_FAILURE(SetUtilities(u1, {1, 2, 3}));
  ASSERT_EQ(Value().AddIndexingParent(e), VYN_NO_ERROR);
  VYN_intArray result;
  // With only E indexing M, there is no coordinate for the D that indexes U1, so the call refuses
  // and leaves result empty.
  EXPECT_EQ(Value().BuildCustomVector(u1, vyntest::Ints({1, 0}), result), VYN_OUT_OF_RANGE);
  EXPECT_EQ(result.NumItems(), 0);
  ASSERT_EQ(Value().AddIndexingParent(d), VYN_NO_ERROR);
  // Once D indexes M as well, M's coordinate 2 for D is carried over as U1's only coordinate.
  ASSERT_EQ(Value().BuildCustomVector(u1, vyntest::Ints({1, 2, 0}), result), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::Items(result), std::vector<int>{2});
}

TEST_F(MauValueTest, ClonesCopyTheTableOrStartAgain) {
  ASSERT_EQ(net.AddArc(d, m), VYN_NO_ERROR);
  ASSERT_EQ(Value().AddIndexingParent(d), VYN_NO_ERROR);
  VYN_Dmatrix* table = nullptr;
  ASSERT_EQ(Value().GetValue(&table), VYN_NO_ERROR);
  table->FillWith(4.0);
  // The copy constructor takes over both the three-entry table and the indexing parent.
  VYN_mauExpectedUtility copy(static_cast<VYN_nodeValue&>(Value()));
  VYN_Dmatrix* copied = nullptr;
  ASSERT_EQ(copy.GetValue(&copied), VYN_NO_ERROR);
  EXPECT_EQ(Data(*copied), (std::vector<double>{4, 4, 4}));
  EXPECT_EQ(copy.GetIndexingParents().NumItems(), 1);
  // From another kind of value: one entry, no indexing parents.
  ASSERT_EQ(copy.Clone(*net.GetNode(u1)->Value()), VYN_NO_ERROR);
  ASSERT_EQ(copy.GetValue(&copied), VYN_NO_ERROR);
  EXPECT_EQ(Data(*copied), std::vector<double>{0});
  EXPECT_EQ(copy.GetIndexingParents().NumItems(), 0);
  EXPECT_EQ(copy.GetType(), VYN_MAUEXPECTEDUTILITY);
}

}  // namespace
}  // namespace valmauexpectedutility_test
