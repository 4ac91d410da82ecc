// The CAST gate: its table derived from the weights and the baseline
// (checked against a brute-force computation written here), the range checks
// of its setters, its parents (CAST nodes only) and its conversions. Networks
// are built per test from these shapes (arcs point down):
//
//   gate:   P0  P1  P2   (CAST, as many as a case needs)
//            \  |  /
//              X         (CAST)
//
//   foreign parents:  A (CPT)   P (CAST)
//                          \    /
//                            X       (changed into a CAST)
#include "definitions/defcast.h"

#include "definitions/defcpt.h"
#include "definitions/defdemorgan.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"
#include "defarrays.h"
#include "netbuild.h"
#include "vyntest.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace defcast_test {
namespace {

using vyntest::Data;
using vyntest::Doubles;
using vyntest::Ints;
using vyntest::Items;
using vyntest::Names;

// P(True) for every parent configuration, the last parent varying fastest,
// computed from the CAST rule directly.
std::vector<double> OracleTrue(double baseline, const std::vector<double>& pos,
                               const std::vector<double>& neg) {
  // n is the number of parents; each is binary, so the loop below visits 2^n configurations, for
  // example 8 for the three-parent case.
  size_t n = pos.size();
  std::vector<double> out;
  // Bit n-1-i of config stands for parent i, so parent 0 is the most significant bit and the last
  // parent varies fastest; a 0 bit stands for the first outcome, True, as in the gate's column
  // order.
  for (size_t config = 0; config < (size_t{1} << n); ++config) {
    double towardsTrue = 1.0;   // product of (1 - w) for w >= 0
    double towardsFalse = 1.0;  // product of (1 + w) for w < 0
    for (size_t i = 0; i < n; ++i) {
      bool parentTrue = ((config >> (n - 1 - i)) & 1) == 0;
      // The positive list is read for a True parent and the negative list for a False one,
      // whatever the sign of the weight.
      double w = parentTrue ? pos[i] : neg[i];
      // A negative weight pulls towards False and a non-negative one towards True; a weight of 0
      // multiplies towardsTrue by 1 and so has no effect.
      if (w < 0) {
        towardsFalse *= 1 + w;
      } else {
        towardsTrue *= 1 - w;
      }
    }
    double influence = 0;
    // Both products are at least 0, so their sum is 0 only when one parent brings 1 and another
    // -1; the influence then stays 0 and the column is the baseline, as FullOpposition expects
    // (0.3, 1.0, 0.0, 0.3).
    if (towardsFalse + towardsTrue != 0) {
      // Equal products take the second branch and give 0. In OneParentBothWays with the parent
      // True, w = 0.5 gives towardsTrue 0.5 against towardsFalse 1, so the influence is 0.5 and
      // P(True) = 0.5 + 0.5 * 0.5 = 0.75; with the parent False, w = -0.5 gives 0.5 / 1 - 1 = -0.5
      // and P(True) = 0.5 * 0.5 = 0.25.
      influence = towardsFalse > towardsTrue ? 1 - towardsTrue / towardsFalse
                                             : towardsFalse / towardsTrue - 1;
    }
    // A positive influence moves the baseline towards 1 by that share of the distance left, and a
    // negative one scales it towards 0. With a baseline in [0, 1] and weights in [-1, 1] every
    // result stays in [0, 1].
    out.push_back(influence >= 0 ? baseline + influence * (1 - baseline)
                                 : baseline * (1 + influence));
  }
  return out;
}

class CastTest : public vyntest::VynTest {
 protected:
  VYN_nodeDefinition& Def(int h) { return *net.GetNode(h)->Definition(); }
  VYN_cast& Cast(int h) { return dynamic_cast<VYN_cast&>(Def(h)); }
  // X with `parents` CAST parents P0, P1, ...
  int Gate(int parents) {
    // X is built before its parents, so its handle comes first and P0, P1, ... follow in order.
    int x = build.Node(VYN_CAST, "X");
    for (int i = 0; i < parents; ++i) {
      int p = build.Node(VYN_CAST, ("P" + std::to_string(i)).c_str());
      // This is EXPECT rather than ASSERT because gtest's ASSERT macros return from the function,
      // which only a void function can do, and Gate returns the handle.
      EXPECT_EQ(net.AddArc(p, x), VYN_NO_ERROR);
    }
    return x;
  }
  // Every column of X against P(True) values.
  void ExpectColumns(int x, const std::vector<double>& pTrue) {
    // Per parent configuration the table holds the True entry and then the False entry, so column
    // c sits at 2c and 2c + 1, and the False entry must be the complement of the True one.
    std::vector<double> data = Data(Cast(x).Table());
    ASSERT_EQ(data.size(), 2 * pTrue.size());
    for (size_t c = 0; c < pTrue.size(); ++c) {
      EXPECT_NEAR(data[2 * c], pTrue[c], 1e-9) << "column " << c;
      EXPECT_NEAR(data[2 * c + 1], 1 - pTrue[c], 1e-9) << "column " << c;
    }
  }

  VYN_network net;
  vyntest::Builder build{net};
};

struct FormulaCase {
  const char* name;
  double baseline;
  std::vector<double> positive;
  std::vector<double> negative;
  std::vector<double> expected;  // P(True) per column; empty: oracle only
};

// gtest prints a parameter through this overload, so a failure names the case instead of dumping
// the struct's bytes.
void PrintTo(const FormulaCase& c, std::ostream* os) { *os << c.name; }

class CastFormulaTest : public CastTest, public ::testing::WithParamInterface<FormulaCase> {};

// Each case is checked against its hand-written values, when it has them, and against the oracle,
// so the two confirm each other.
TEST_P(CastFormulaTest, TableFollowsTheWeightsAndTheBaseline) {
  const FormulaCase& k = GetParam();
  int x = Gate(static_cast<int>(k.positive.size()));
  ASSERT_EQ(Cast(x).SetBaseline(k.baseline), VYN_NO_ERROR);
  ASSERT_EQ(Cast(x).SetPositiveWeights(Doubles(k.positive)), VYN_NO_ERROR);
  ASSERT_EQ(Cast(x).SetNegativeWeights(Doubles(k.negative)), VYN_NO_ERROR);
  if (!k.expected.empty()) ExpectColumns(x, k.expected);
  ExpectColumns(x, OracleTrue(k.baseline, k.positive, k.negative));
  // This is two outcomes times 2^n columns: 2 for no parents, 16 for three.
  EXPECT_EQ(Cast(x).GetSize(), 2 << k.positive.size());
}

// The name generator turns each case's name into the test's suffix, so the names must be distinct
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, CastFormulaTest,
    ::testing::Values(
        FormulaCase{"NoParents", 0.8, {}, {}, {0.8}},
        FormulaCase{"OneParentBothWays", 0.5, {0.5}, {-0.5}, {0.75, 0.25}},
        // (T,T): c = 0.5 and b = 0.5 cancel; (F,F): no influence at all.
        FormulaCase{"OpposedPair", 0.5, {0.5, -0.5}, {0, 0}, {0.5, 0.75, 0.25, 0.5}},
        // 1 and -1 together give b + c = 0 and so the baseline.
        FormulaCase{"FullOpposition", 0.3, {1, -1}, {0, 0}, {0.3, 1.0, 0.0, 0.3}},
        FormulaCase{"ThreeMixed", 0.35, {0.9, -0.2, 0.4}, {-0.7, 0.3, -1}, {}}),
    [](const ::testing::TestParamInfo<FormulaCase>& p) { return p.param.name; });

TEST_F(CastTest, SettersCheckRangesAndLengths) {
  int x = Gate(2);
  // A positive weight below 0 and a negative weight of 1 are both accepted, because the lists are
  // per parent outcome and not per sign.
  ASSERT_EQ(Cast(x).SetPositiveWeights(Doubles({0.5, -0.25})), VYN_NO_ERROR);
  ASSERT_EQ(Cast(x).SetNegativeWeights(Doubles({-1, 1})), VYN_NO_ERROR);
  ASSERT_EQ(Cast(x).SetBaseline(0.4), VYN_NO_ERROR);
  // Every refused call below must leave the table taken here unchanged.
  const std::vector<double> table = Data(Cast(x).Table());
  const double nan = std::numeric_limits<double>::quiet_NaN();

  const auto weight = [](const char* bad, int position) {
    return std::string("Node [X] cannot take the weight ") + bad + " for its parent at position " +
           std::to_string(position) + ": a weight lies in [-1, 1]";
  };
  // NaN is among the bad values because it fails every comparison, so the test checks that it is
  // refused like the numbers outside [-1, 1].
  for (const auto& [bad, text] : {std::pair<double, const char*>{1.5, "1.5"}, {-1.5, "-1.5"}, {nan, "NaN"}}) {
    SCOPED_TRACE(text);
    vyntest::ExpectRefused(Cast(x).SetWeight(0, true, bad), VYN_OUT_OF_RANGE, weight(text, 0));
    // The list setters check as the single one does: a file cannot bring
    // weights that the formula cannot take.
    vyntest::ExpectRefused(Cast(x).SetPositiveWeights(Doubles({0.1, bad})), VYN_OUT_OF_RANGE, weight(text, 1));
    vyntest::ExpectRefused(Cast(x).SetNegativeWeights(Doubles({bad, 0.1})), VYN_OUT_OF_RANGE, weight(text, 0));
  }
  // Positions -1 and 2 both lie outside the two parents.
  vyntest::ExpectRefused(Cast(x).SetWeight(-1, true, 0.1), VYN_OUT_OF_RANGE,
                         "Node [X] has no parent at position -1: it has 2 parents");
  vyntest::ExpectRefused(Cast(x).SetWeight(2, false, 0.1), VYN_OUT_OF_RANGE,
                         "Node [X] has no parent at position 2: it has 2 parents");
  vyntest::ExpectRefused(Cast(x).SetPositiveWeights(Doubles({0.1})), VYN_OUT_OF_RANGE,
                         "Node [X] takes 2 weights, one per parent: 1 given");
  vyntest::ExpectRefused(Cast(x).SetNegativeWeights(Doubles({0.1, 0.1, 0.1})), VYN_OUT_OF_RANGE,
                         "Node [X] takes 2 weights, one per parent: 3 given");
  for (const auto& [bad, text] : {std::pair<double, const char*>{-0.1, "-0.1"}, {1.1, "1.1"}, {nan, "NaN"}}) {
    vyntest::ExpectRefused(Cast(x).SetBaseline(bad), VYN_OUT_OF_RANGE,
                           std::string("Node [X] cannot take the baseline ") + text + ": a baseline lies in [0, 1]");
  }
  // Both column updates are refused, and the checks that follow show that no refused call changed
  // the weights, the baseline or the table.
  EXPECT_EQ(Cast(x).UpdateTableColumn(1), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Cast(x).UpdateTableColumn(8), VYN_OUT_OF_RANGE);

  EXPECT_EQ(Items(Cast(x).GetPositiveWeights()), (std::vector<double>{0.5, -0.25}));
  EXPECT_EQ(Items(Cast(x).GetNegativeWeights()), (std::vector<double>{-1, 1}));
  EXPECT_EQ(Cast(x).GetBaseline(), 0.4);
  EXPECT_EQ(Data(Cast(x).Table()), table);
  // For a position outside the parents GetWeight answers -1.0; the last check reads the stored
  // weight of 1 for position 1, False.
  EXPECT_EQ(Cast(x).GetWeight(-1, true), -1.0);
  EXPECT_EQ(Cast(x).GetWeight(2, false), -1.0);
  EXPECT_EQ(Cast(x).GetWeight(1, false), 1.0);

  // P1 True with weight 1 makes towardsTrue 0, so (True, True) gets influence 1 and P(True) 1. In
  // (False, True) P0's -1 also makes towardsFalse 0, so that column is the baseline 0.4.
  ASSERT_EQ(Cast(x).SetWeight(1, true, 1), VYN_NO_ERROR);
  ExpectColumns(x, OracleTrue(0.4, {0.5, 1}, {-1, 1}));
}

TEST_F(CastTest, ParentOfAnotherKindIsRefused) {
  ExpectMessages();
  int x = Gate(1);
  ASSERT_EQ(Cast(x).SetWeight(0, true, 0.5), VYN_NO_ERROR);
  const std::vector<double> table = Data(Cast(x).Table());
  // A CPT, a DeMorgan and a truth-table node are each refused both through the network and through
  // the definition's own AddParent.
  for (int type : {VYN_CPT, VYN_DEMORGAN, VYN_TRUTHTABLE}) {
    int other = build.Node(type, ("O" + std::to_string(type)).c_str());
    // Flushing first makes the last error message belong to this AddArc.
    ErrorH.Flush();
    EXPECT_EQ(net.AddArc(other, x), VYN_WRONG_NODE_TYPE) << type;
    EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "Arc rejected by child node");
    // The refused arc leaves no trace in the network's parent list.
    EXPECT_EQ(net.IsThisGuyMyParent(x, other), 0);
    EXPECT_EQ(Cast(x).AddParent(other), VYN_WRONG_NODE_TYPE);
  }
  // 9999 is no node of this network, and it is refused as out of range rather than as a wrong
  // type.
  EXPECT_EQ(Cast(x).AddParent(9999), VYN_OUT_OF_RANGE);
  EXPECT_EQ(net.NumParents(x), 1);
  EXPECT_EQ(Data(Cast(x).Table()), table);
  // This clears the messages left by the refusals above.
  ErrorH.Flush();
}

TEST_F(CastTest, WeightsFollowTheParents) {
  int x = Gate(2);  // P0 is handle 1, P1 handle 2
  int p0 = net.FindNode("P0");
  int p1 = net.FindNode("P1");
  ASSERT_EQ(Cast(x).SetPositiveWeights(Doubles({0.5, 0.25})), VYN_NO_ERROR);
  ASSERT_EQ(Cast(x).SetNegativeWeights(Doubles({-0.5, -0.75})), VYN_NO_ERROR);

  // A new parent has zero weights and so no influence.
  int p2 = build.Node(VYN_CAST, "P2");
  ASSERT_EQ(net.AddArc(p2, x), VYN_NO_ERROR);
  EXPECT_EQ(Items(Cast(x).GetPositiveWeights()), (std::vector<double>{0.5, 0.25, 0}));
  ExpectColumns(x, OracleTrue(0.5, {0.5, 0.25, 0}, {-0.5, -0.75, 0}));

  // For each new position the new order lists the old position it takes: P2 moves to the front,
  // and both weight lists follow it.
  ASSERT_EQ(net.ChangeOrderOfParents(x, Ints({2, 0, 1})), VYN_NO_ERROR);
  EXPECT_EQ(Items(Cast(x).GetPositiveWeights()), (std::vector<double>{0, 0.5, 0.25}));
  EXPECT_EQ(Items(Cast(x).GetNegativeWeights()), (std::vector<double>{0, -0.5, -0.75}));
  ExpectColumns(x, OracleTrue(0.5, {0, 0.5, 0.25}, {0, -0.5, -0.75}));
  // A repeated position is not a permutation; the weights checked after the absorb and marginalize
  // attempts still follow the order P2, P0, P1.
  vyntest::ExpectRefused(net.ChangeOrderOfParents(x, Ints({0, 0, 1})), VYN_OUT_OF_RANGE,
                         "The new order of the parents of node [X] is refused: it is not a permutation of the "
                         "positions 0 to 2");

  // The gate cannot fold a parent into its table: the network keeps the arc
  // and the weights.
  ASSERT_EQ(net.GetNode(p0)->Value()->SetEvidence(0), VYN_NO_ERROR);
  // P0 is observed so that absorbing it can be tried. Neither attempt changes the arcs or the
  // weights.
  const std::string refuses = ": the definition of that node refuses";
  vyntest::ExpectRefused(net.AbsorbEvidenceNode(p0, x), VYN_WRONG_NODE_TYPE,
                         "Node [P0] cannot be absorbed into node [X]" + refuses);
  vyntest::ExpectRefused(net.MarginalizeNode(p1, x), VYN_WRONG_NODE_TYPE,
                         "Node [P1] cannot be marginalized out of node [X]" + refuses);
  EXPECT_EQ(net.NumParents(x), 3);
  EXPECT_EQ(Items(Cast(x).GetPositiveWeights()), (std::vector<double>{0, 0.5, 0.25}));
  net.ClearAllEvidence();

  // After the reorder P0 sits at position 1, so removing it drops its weights 0.5 and -0.5 and
  // leaves P2 and then P1.
  ASSERT_EQ(net.RemoveArc(p0, x), VYN_NO_ERROR);
  EXPECT_EQ(Items(Cast(x).GetPositiveWeights()), (std::vector<double>{0, 0.25}));
  ExpectColumns(x, OracleTrue(0.5, {0, 0.25}, {0, -0.75}));
  ASSERT_EQ(net.DeleteNode(p1), VYN_NO_ERROR);
  ASSERT_EQ(net.DeleteNode(p2), VYN_NO_ERROR);
  // With no parents left the gate has one column, its baseline 0.5.
  ExpectColumns(x, {0.5});
}

// Parents of another kind would get dimensions of size 2 whatever their
// outcome count: a node changed into a CAST keeps only its CAST parents, and
// a parent that stops being a CAST loses its arc.
TEST_F(CastTest, ParentsOfOtherKindsLoseTheirArcs) {
  // A has 3 outcomes, which a CAST child would treat as a dimension of size 2.
  int a = build.Node(VYN_CPT, "A");
  ASSERT_EQ(Def(a).SetNumberOfOutcomes(3), VYN_NO_ERROR);
  int p = build.Node(VYN_CAST, "P");
  int x = build.Node(VYN_NO_DEFINITION, "X");
  ASSERT_EQ(net.AddArc(a, x), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(p, x), VYN_NO_ERROR);
  ExpectMessages();
  // The change keeps P's arc, drops A's and logs exactly that one message.
  ASSERT_EQ(net.GetNode(x)->ChangeType(VYN_CAST), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"The type change of node [X] to CAST removes the arc from node [A] to node [X]"});
  EXPECT_EQ(net.NumParents(x), 1);
  EXPECT_EQ(net.IsThisGuyMyParent(x, p), 1);
  EXPECT_EQ(Cast(x).GetPositiveWeights().NumItems(), 1);
  // The two dimensions are P's and X's own.
  EXPECT_EQ(Cast(x).Table().GetNumberOfDimensions(), 2);

  ASSERT_EQ(Cast(x).SetWeight(0, true, 0.5), VYN_NO_ERROR);
  // P is no longer a CAST, so its arc goes and its weights with it; the column falls back to the
  // baseline 0.5, not to the weight 0.5 set just before.
  ASSERT_EQ(net.GetNode(p)->ChangeType(VYN_CPT), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"The type change of node [P] to CPT removes the arc from node [P] to node [X]"});
  EXPECT_EQ(net.NumParents(x), 0);
  EXPECT_EQ(Cast(x).GetPositiveWeights().NumItems(), 0);
  ExpectColumns(x, {0.5});

  // The rebuild drops them too, and says so.
  ASSERT_EQ(net.GetNode(x)->CreateDefinition(VYN_NO_DEFINITION), VYN_NO_ERROR);
  // A node without a definition accepts the CPT parent. The rebuild into a CAST then drops that
  // parent and logs its own message.
  ASSERT_EQ(net.AddArc(a, x), VYN_NO_ERROR);
  ASSERT_EQ(net.GetNode(x)->CreateDefinition(VYN_CAST), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"Node [X] cannot take node [A] as a parent: the arc is removed"});
  EXPECT_EQ(net.NumParents(x), 0);
}

TEST_F(CastTest, ConversionsWithTheCpt) {
  // A CAST without parents becomes a CPT over "True" and "False".
  int g = build.Node(VYN_CAST, "G");
  ASSERT_EQ(Cast(g).SetBaseline(0.8), VYN_NO_ERROR);
  // The baseline 0.8 is set, but the checks cover only the CPT's outcome names and size.
  ASSERT_EQ(net.GetNode(g)->ChangeType(VYN_CPT), VYN_NO_ERROR);
  EXPECT_EQ(Def(g).GetType(), VYN_CPT);
  EXPECT_EQ(Names(Def(g)), (std::vector<std::string>{"True", "False"}));
  EXPECT_EQ(Def(g).GetSize(), 2);

  // A CPT cannot be taken over: the node gets a fresh gate.
  int c = build.Node(VYN_CPT, "C");
  ASSERT_EQ(Def(c).SetDefinition(Doubles({0.9, 0.1})), VYN_NO_ERROR);
  // The CPT's 0.9 and 0.1 are not carried over: the gate starts from baseline 0.5.
  ASSERT_EQ(net.GetNode(c)->ChangeType(VYN_CAST), VYN_NO_ERROR);
  EXPECT_EQ(Def(c).GetType(), VYN_CAST);
  EXPECT_EQ(Cast(c).GetBaseline(), 0.5);
  ExpectColumns(c, {0.5});
  EXPECT_EQ(net.GetNode(c)->Value()->GetType(), VYN_BELIEFVECTOR);

  // This is a CPT definition for handle c that is not the node's definition. Cloning the CAST into
  // it is refused, and the refusal leaves the gate's table as it was.
  VYN_cpt loose(c, &net);
  const std::vector<double> table = Data(Cast(c).Table());
  EXPECT_EQ(Cast(c).Clone(loose), VYN_WRONG_NODE_TYPE);
  EXPECT_EQ(Data(Cast(c).Table()), table);
}

TEST_F(CastTest, CopiesKeepTheParameters) {
  int x = Gate(1);
  ASSERT_EQ(Cast(x).SetWeight(0, true, 0.6), VYN_NO_ERROR);
  ASSERT_EQ(Cast(x).SetWeight(0, false, -0.2), VYN_NO_ERROR);
  ASSERT_EQ(Cast(x).SetBaseline(0.1), VYN_NO_ERROR);

  // The copied network keeps the handles, so x finds the copied gate.
  VYN_network copy(net);
  VYN_cast& copied = dynamic_cast<VYN_cast&>(*copy.GetNode(x)->Definition());
  EXPECT_EQ(copied.GetBaseline(), 0.1);
  EXPECT_EQ(Items(copied.GetPositiveWeights()), (std::vector<double>{0.6}));
  EXPECT_EQ(Items(copied.GetNegativeWeights()), (std::vector<double>{-0.2}));
  EXPECT_EQ(Data(copied.Table()), Data(Cast(x).Table()));

  // A definition bound to no node (handle -1, no network) still takes the parameters and builds
  // the table.
  VYN_cast other(-1, nullptr);
  x = net.FindNode("X");
  // Assignment from a node definition answers a status code, which is checked like any other call.
  ASSERT_EQ(other = Def(x), VYN_NO_ERROR);
  EXPECT_EQ(other.GetBaseline(), 0.1);
  EXPECT_EQ(Data(other.Table()), Data(Cast(x).Table()));
  VYN_cast target(-1, nullptr);
  Cast(x).CopyParameters(target);
  EXPECT_EQ(Items(target.GetNegativeWeights()), (std::vector<double>{-0.2}));
  EXPECT_EQ(Data(target.Table()), Data(Cast(x).Table()));
}

TEST_F(CastTest, OutcomesAreFixed) {
  int x = Gate(0);
  // Y is a second CAST and D a DeMorgan node; both exist only to compare outcome names with X.
  int y = build.Node(VYN_CAST, "Y");
  int d = build.Node(VYN_DEMORGAN, "D");
  EXPECT_EQ(Def(x).GetNumberOfOutcomes(), 2);
  EXPECT_EQ(Names(Def(x)), (std::vector<std::string>{"True", "False"}));
  EXPECT_EQ(Def(x).GetOutcomesNames(), Def(y).GetOutcomesNames());
  EXPECT_NE(Def(x).GetOutcomesNames(), Def(d).GetOutcomesNames());
  // Every outcome edit is refused with the same message, and setting the definition as a list of
  // numbers is refused too.
  vyntest::ExpectRefused(Def(x).AddOutcome("Maybe"), VYN_WRONG_NODE_TYPE,
                         "Node [X] is of kind CAST, which has no outcomes to edit");
  vyntest::ExpectRefused(Def(x).RemoveOutcome(0), VYN_WRONG_NODE_TYPE,
                         "Node [X] is of kind CAST, which has no outcomes to edit");
  vyntest::ExpectRefused(Def(x).SetNumberOfOutcomes(3), VYN_WRONG_NODE_TYPE,
                         "Node [X] is of kind CAST, which has no outcomes to edit");
  vyntest::ExpectRefused(Def(x).SetDefinition(Doubles({0.1, 0.9})), VYN_WRONG_NODE_TYPE,
                         "Node [X] is of kind CAST, which has no definition as a list of numbers");
  // Reading the definition is allowed. The array reports no items but a size of 2, the two entries
  // of the parentless gate's single column.
  VYN_doubleArray* data = nullptr;
  ASSERT_EQ(Def(x).GetDefinition(&data), VYN_NO_ERROR);
  EXPECT_EQ(Items(*data).size(), 0u);  // the table's vector view
  EXPECT_EQ(data->GetSize(), 2);
  EXPECT_TRUE(Def(x).IsReady());
  EXPECT_TRUE(Def(x).IsConsistent());
}

}  // namespace
}  // namespace defcast_test
