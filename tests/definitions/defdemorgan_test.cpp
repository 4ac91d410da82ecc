// The DeMorgan gate: its table derived from the parents' roles and weights
// and the prior belief (checked against a brute-force computation written
// here), the range checks of its setters, its parents (DeMorgan nodes only)
// and its conversions. Networks are built per test from these shapes (arcs
// point down):
//
//   gate:   P0  P1  P2  P3   (DEMORGAN, as many as a case needs)
//             \  |  |  /
//                 X          (DEMORGAN)
//
//   foreign parents:  A (CPT)   P (DEMORGAN)
//                          \    /
//                            X        (changed into a DeMorgan gate)
#include "definitions/defdemorgan.h"

#include "definitions/defcpt.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "defarrays.h"
#include "netbuild.h"
#include "vyntest.h"

#include <initializer_list>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace defdemorgan_test {
namespace {

using vyntest::Data;
using vyntest::Doubles;
using vyntest::Items;
using vyntest::Names;

// Each item is appended in order, so position i of the returned array holds items[i].
VYN_intArray Ints(const std::vector<int>& items) {
  VYN_intArray out;
  for (int v : items) out.Add(v);
  return out;
}

// Short names for the four parent roles. In OracleTrue, cause and barrier raise P(True), and
// inhibitor and requirement lower it. Cause and inhibitor act when their parent is True; barrier
// and requirement act when it is False.
constexpr int kInhibitor = VYN_DEMORGAN_INHIBITOR;
constexpr int kRequirement = VYN_DEMORGAN_REQUIREMENT;
constexpr int kCause = VYN_DEMORGAN_CAUSE;
constexpr int kBarrier = VYN_DEMORGAN_BARRIER;

// P(True) for every parent configuration, the last parent varying fastest:
// first every raising parent acts, then every lowering one.
std::vector<double> OracleTrue(double prior, const std::vector<int>& types,
                               const std::vector<double>& weights) {
  // Example for the "Cause" case: prior 0.2, one cause of weight 0.5. Config 0 (parent True) gives
  // 1 - 0.8 * 0.5 = 0.6. Config 1 gives the prior 0.2.
  size_t n = types.size();
  std::vector<double> out;
  // With no parents, n is 0 and the loop runs once, so the only column holds the prior.
  for (size_t config = 0; config < (size_t{1} << n); ++config) {
    double q = prior;
    for (size_t i = 0; i < n; ++i) {
      // Parent i reads bit n-1-i, so the last parent varies fastest. A clear bit means the parent
      // is in its first state, True.
      bool parentTrue = ((config >> (n - 1 - i)) & 1) == 0;
      bool raises = (types[i] == kCause && parentTrue) || (types[i] == kBarrier && !parentTrue);
      // A raising parent removes the fraction weights[i] of the gap to 1. A weight of 1 forces q
      // to 1, and a weight of 0 leaves it unchanged.
      if (raises) q = 1 - (1 - q) * (1 - weights[i]);
    }
    // The lowering pass runs only after every raise, whatever the parent order. This is what the
    // CauseThenInhibitor and InhibitorThenCause cases check.
    for (size_t i = 0; i < n; ++i) {
      bool parentTrue = ((config >> (n - 1 - i)) & 1) == 0;
      bool lowers =
          (types[i] == kInhibitor && parentTrue) || (types[i] == kRequirement && !parentTrue);
      // A lowering parent removes the fraction weights[i] of q itself. A weight of 1 forces q to
      // 0, as in the "Requirement" case.
      if (lowers) q -= q * weights[i];
    }
    out.push_back(q);
  }
  return out;
}

class DemorganTest : public vyntest::VynTest {
 protected:
  // Gate uses dynamic_cast on a reference, so a node whose definition is not a DeMorgan gate
  // throws std::bad_cast instead of returning null.
  VYN_nodeDefinition& Def(int h) { return *net.GetNode(h)->Definition(); }
  VYN_demorgan& Gate(int h) { return dynamic_cast<VYN_demorgan&>(Def(h)); }
  // X with `parents` DeMorgan parents P0, P1, ...
  int MakeGate(int parents) {
    // X is built before its parents, and the arcs are added in order, so P0 holds parent position
    // 0. EXPECT is used here because googletest's ASSERT macros cannot appear in a function that
    // returns a value.
    int x = build.Node(VYN_DEMORGAN, "X");
    for (int i = 0; i < parents; ++i) {
      int p = build.Node(VYN_DEMORGAN, ("P" + std::to_string(i)).c_str());
      EXPECT_EQ(net.AddArc(p, x), VYN_NO_ERROR);
    }
    return x;
  }
  // The table holds two entries per parent configuration, True first and then False. Each pair is
  // checked against pTrue[c] and its complement.
  void ExpectColumns(int x, const std::vector<double>& pTrue) {
    std::vector<double> data = Data(Gate(x).Table());
    // On a size mismatch, the ASSERT returns from this helper before the loop can index past the
    // data.
    ASSERT_EQ(data.size(), 2 * pTrue.size());
    for (size_t c = 0; c < pTrue.size(); ++c) {
      EXPECT_NEAR(data[2 * c], pTrue[c], 1e-9) << "column " << c;
      EXPECT_NEAR(data[2 * c + 1], 1 - pTrue[c], 1e-9) << "column " << c;
    }
  }

  // net is declared before build, so it is constructed first and is alive when build takes a
  // reference to it.
  VYN_network net;
  vyntest::Builder build{net};
};

// One parameter set: the prior, role and weight of each parent in position order, and optionally
// hand-computed columns.
struct FormulaCase {
  const char* name;
  double prior;
  std::vector<int> types;
  std::vector<double> weights;
  std::vector<double> expected;  // P(True) per column; empty: oracle only
};

// Lets googletest print a failing case by its name instead of its raw bytes.
void PrintTo(const FormulaCase& c, std::ostream* os) { *os << c.name; }

class DemorganFormulaTest : public DemorganTest,
                            public ::testing::WithParamInterface<FormulaCase> {};

// Prior, roles and weights are set in that order, and each setter rebuilds nothing that the final
// checks depend on. Example for "Barrier": prior 0.5, weight 0.4. Column 0 (parent True) keeps
// 0.5; column 1 gives 1 - 0.5 * 0.6 = 0.7.
TEST_P(DemorganFormulaTest, TableFollowsRolesWeightsAndPrior) {
  const FormulaCase& k = GetParam();
  int x = MakeGate(static_cast<int>(k.types.size()));
  ASSERT_EQ(Gate(x).SetPriorBelief(k.prior), VYN_NO_ERROR);
  ASSERT_EQ(Gate(x).SetParentTypes(Ints(k.types)), VYN_NO_ERROR);
  ASSERT_EQ(Gate(x).SetParentWeights(Doubles(k.weights)), VYN_NO_ERROR);
  if (!k.expected.empty()) ExpectColumns(x, k.expected);
  ExpectColumns(x, OracleTrue(k.prior, k.types, k.weights));
}

// The name generator uses each case's name, so names must be unique identifiers. Example for
// InhibitorThenCause (prior 0): TT gives cause 1, then inhibitor 0.5. TF gives 0. FT gives cause 1
// with no inhibitor. FF gives 0. The result is {0.5, 0, 1, 0}.
INSTANTIATE_TEST_SUITE_P(
    Cases, DemorganFormulaTest,
    ::testing::Values(
        FormulaCase{"NoParents", 0.3, {}, {}, {0.3}},
        FormulaCase{"Cause", 0.2, {kCause}, {0.5}, {0.6, 0.2}},
        FormulaCase{"Barrier", 0.5, {kBarrier}, {0.4}, {0.5, 0.7}},
        FormulaCase{"Inhibitor", 0.8, {kInhibitor}, {0.25}, {0.6, 0.8}},
        // A requirement in "False" with weight 1 forces P(True) = 0.
        FormulaCase{"Requirement", 0.7, {kRequirement}, {1}, {0.7, 0}},
        // The cause acts first whichever parent comes first: 0 -> 1 -> 0.5.
        FormulaCase{"CauseThenInhibitor", 0, {kCause, kInhibitor}, {1, 0.5}, {0.5, 1, 0, 0}},
        FormulaCase{"InhibitorThenCause", 0, {kInhibitor, kCause}, {0.5, 1}, {0.5, 0, 1, 0}},
        FormulaCase{"AllFourRoles", 0.25, {kInhibitor, kRequirement, kCause, kBarrier},
                    {0.3, 0.6, 0.8, 0.1}, {}}),
    [](const ::testing::TestParamInfo<FormulaCase>& p) { return p.param.name; });

// Every call below is refused. The snapshot taken here, and the parameters set before it, are
// compared again at the end to show that no refused call changed anything.
TEST_F(DemorganTest, SettersCheckRangesAndLengths) {
  int x = MakeGate(2);
  ASSERT_EQ(Gate(x).SetParentWeights(Doubles({0.5, 0.25})), VYN_NO_ERROR);
  ASSERT_EQ(Gate(x).SetParentTypes(Ints({kCause, kInhibitor})), VYN_NO_ERROR);
  ASSERT_EQ(Gate(x).SetPriorBelief(0.4), VYN_NO_ERROR);
  const std::vector<double> table = Data(Gate(x).Table());
  const double nan = std::numeric_limits<double>::quiet_NaN();

  const std::string cannot = "Node [X] cannot take the ";
  // NaN fails the range check just like -0.1 and 1.5. Each bad value is tried against the
  // single-weight setter, the list setter and the prior setter.
  for (const auto& [bad, text] : {std::pair<double, std::string>{-0.1, "-0.1"}, {1.5, "1.5"}, {nan, "NaN"}}) {
    SCOPED_TRACE(text);
    vyntest::ExpectRefused(Gate(x).SetParentWeight(0, bad), VYN_OUT_OF_RANGE,
                           cannot + "weight " + text + " for its parent at position 0: it lies in [0, 1]");
    // The list setter checks as the single one does.
    vyntest::ExpectRefused(Gate(x).SetParentWeights(Doubles({0.1, bad})), VYN_OUT_OF_RANGE,
                           cannot + "weight " + text + " for its parent at position 1: it lies in [0, 1]");
    vyntest::ExpectRefused(Gate(x).SetPriorBelief(bad), VYN_OUT_OF_RANGE,
                           cannot + "prior belief " + text + ": it lies in [0, 1]");
  }
  // Positions are checked against the parent count, 2 here, so 2 and -1 are both out of range. The
  // list setters insist on exactly one entry per parent.
  vyntest::ExpectRefused(Gate(x).SetParentWeight(2, 0.1), VYN_OUT_OF_RANGE,
                         "Node [X] has no parent at position 2: it has 2 parents");
  vyntest::ExpectRefused(Gate(x).SetParentWeights(Doubles({0.1})), VYN_OUT_OF_RANGE,
                         "Node [X] takes 2 weights, one per parent: 1 given");
  vyntest::ExpectRefused(Gate(x).SetParentType(-1, kCause), VYN_OUT_OF_RANGE,
                         "Node [X] has no parent at position -1: it has 2 parents");
  vyntest::ExpectRefused(Gate(x).SetParentTypes(Ints({kCause, kCause, kCause})), VYN_OUT_OF_RANGE,
                         "Node [X] takes 2 parent types, one per parent: 3 given");
  EXPECT_EQ(Gate(x).UpdateTableColumn(3), VYN_OUT_OF_RANGE);

  EXPECT_EQ(Items(Gate(x).GetParentWeights()), (std::vector<double>{0.5, 0.25}));
  EXPECT_EQ(Items(Gate(x).GetParentTypes()), (std::vector<int>{kCause, kInhibitor}));
  EXPECT_EQ(Gate(x).GetPriorBelief(), 0.4);
  EXPECT_EQ(Data(Gate(x).Table()), table);
  // Getters given a position outside the parents return -1 instead of an error code.
  EXPECT_EQ(Gate(x).GetParentType(-1), -1);
  EXPECT_EQ(Gate(x).GetParentType(2), -1);
  EXPECT_EQ(Gate(x).GetParentWeight(2), -1.0);
  EXPECT_EQ(Gate(x).GetParentWeight(1), 0.25);
}

// A role that is none of the four is stored and has no influence; the
// rebuild then refuses and changes nothing.
TEST_F(DemorganTest, UnknownRoleHasNoInfluence) {
  int x = MakeGate(2);
  ASSERT_EQ(Gate(x).SetParentWeights(Doubles({0.5, 0.25})), VYN_NO_ERROR);
  ASSERT_EQ(Gate(x).SetParentType(0, 7), VYN_NO_ERROR);
  EXPECT_EQ(Gate(x).GetParentType(0), 7);
  // The oracle treats role 7 as neither raising nor lowering, so only the cause at position 1
  // shapes the columns.
  ExpectColumns(x, OracleTrue(0.5, {7, kCause}, {0.5, 0.25}));
  const std::vector<double> table = Data(Gate(x).Table());
  // The rebuild is refused while a role is unknown. The weights and table stay exactly as before.
  EXPECT_EQ(Gate(x).ReCreateFromNetworkStructure(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Items(Gate(x).GetParentWeights()), (std::vector<double>{0.5, 0.25}));
  EXPECT_EQ(Data(Gate(x).Table()), table);

  ASSERT_EQ(Gate(x).SetParentType(0, kBarrier), VYN_NO_ERROR);
  // Once every role is known, the rebuild succeeds. It keeps the roles but resets each weight to
  // 1.
  ASSERT_EQ(Gate(x).ReCreateFromNetworkStructure(), VYN_NO_ERROR);
  EXPECT_EQ(Items(Gate(x).GetParentTypes()), (std::vector<int>{kBarrier, kCause}));
  EXPECT_EQ(Items(Gate(x).GetParentWeights()), (std::vector<double>{1, 1}));
}

// The table snapshot shows that refused arcs and a refused AddParent leave the gate untouched.
TEST_F(DemorganTest, ParentsAreDemorganNodesWithRoles) {
  ExpectMessages();
  int x = MakeGate(1);
  ASSERT_EQ(Gate(x).SetParentWeight(0, 0.5), VYN_NO_ERROR);
  const std::vector<double> table = Data(Gate(x).Table());
  for (int type : {VYN_CPT, VYN_CAST}) {
    // The kind id is part of the name, so each refused parent has a distinct name.
    int other = build.Node(type, ("O" + std::to_string(type)).c_str());
    ErrorH.Flush();
    // The network reports that the child refused the arc, and no arc is made.
    EXPECT_EQ(net.AddArc(other, x), VYN_WRONG_NODE_TYPE) << type;
    EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "Arc rejected by child node");
    EXPECT_EQ(net.IsThisGuyMyParent(x, other), 0);
  }
  // 9999 is far past the few nodes built here, and AddParent refuses it.
  EXPECT_EQ(Gate(x).AddParent(9999), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Data(Gate(x).Table()), table);
  ErrorH.Flush();

  // A new parent is a cause of weight 0: no column changes.
  int p1 = build.Node(VYN_DEMORGAN, "Q");
  // Q is appended at position 1 as a cause of weight 0. Columns with P0 True give 1 - 0.5 * 0.5 =
  // 0.75 whatever Q is, and the rest keep the prior 0.5.
  ASSERT_EQ(net.AddArc(p1, x), VYN_NO_ERROR);
  EXPECT_EQ(Items(Gate(x).GetParentTypes()), (std::vector<int>{kCause, kCause}));
  EXPECT_EQ(Items(Gate(x).GetParentWeights()), (std::vector<double>{0.5, 0}));
  ExpectColumns(x, {0.75, 0.75, 0.5, 0.5});

  ASSERT_EQ(Gate(x).SetParentType(1, kRequirement), VYN_NO_ERROR);
  ASSERT_EQ(Gate(x).SetParentWeight(1, 0.4), VYN_NO_ERROR);
  // Reordering the parents carries each parent's role and weight along with it.
  ASSERT_EQ(net.ChangeOrderOfParents(x, Ints({1, 0})), VYN_NO_ERROR);
  EXPECT_EQ(Items(Gate(x).GetParentTypes()), (std::vector<int>{kRequirement, kCause}));
  EXPECT_EQ(Items(Gate(x).GetParentWeights()), (std::vector<double>{0.4, 0.5}));
  ExpectColumns(x, OracleTrue(0.5, {kRequirement, kCause}, {0.4, 0.5}));

  // Removing P0 leaves Q at position 0 with its role and weight. The columns are then 0.5 for True
  // and 0.5 - 0.5 * 0.4 = 0.3 for False.
  ASSERT_EQ(net.RemoveArc(net.FindNode("P0"), x), VYN_NO_ERROR);
  EXPECT_EQ(Items(Gate(x).GetParentTypes()), (std::vector<int>{kRequirement}));
  ExpectColumns(x, OracleTrue(0.5, {kRequirement}, {0.4}));
}

// A gate made for a node that has DeMorgan parents makes each a cause of
// weight 1; parents of other kinds lose their arcs (their outcomes would not
// match dimensions of size 2), also when a parent changes its kind later.
TEST_F(DemorganTest, GateMadeForExistingParents) {
  int p = build.Node(VYN_DEMORGAN, "P");
  int q = build.Node(VYN_DEMORGAN, "Q");
  int a = build.Node(VYN_CPT, "A");
  // A gets three outcomes, which cannot match the two outcomes that each gate dimension has.
  ASSERT_EQ(Def(a).SetNumberOfOutcomes(3), VYN_NO_ERROR);
  int x = build.Node(VYN_NO_DEFINITION, "X");
  // X has no definition yet, so all three arcs are accepted. Their order is p, a, q.
  for (int parent : {p, a, q}) ASSERT_EQ(net.AddArc(parent, x), VYN_NO_ERROR);
  ExpectMessages();
  // The type change drops only A's arc, logs one message, and keeps P and Q in their order.
  ASSERT_EQ(net.GetNode(x)->ChangeType(VYN_DEMORGAN), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"The type change of node [X] to DEMORGAN removes the arc from node [A] to node [X]"});
  EXPECT_EQ(Items(net.GetParents(x)), (std::vector<int>{p, q}));
  EXPECT_EQ(Items(Gate(x).GetParentTypes()), (std::vector<int>{kCause, kCause}));
  EXPECT_EQ(Items(Gate(x).GetParentWeights()), (std::vector<double>{1, 1}));
  // There are two causes of weight 1 with a prior of 0.5. Any True parent forces 1, and only the
  // last column, both False, keeps 0.5.
  ExpectColumns(x, {1, 1, 1, 0.5});

  ASSERT_EQ(Gate(x).SetParentType(1, kInhibitor), VYN_NO_ERROR);
  // When P stops being a gate, its arc goes, and Q moves to position 0 with the inhibitor role
  // just set.
  ASSERT_EQ(net.GetNode(p)->ChangeType(VYN_CPT), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"The type change of node [P] to CPT removes the arc from node [P] to node [X]"});
  EXPECT_EQ(Items(net.GetParents(x)), (std::vector<int>{q}));
  EXPECT_EQ(Items(Gate(x).GetParentTypes()), (std::vector<int>{kInhibitor}));
  // An inhibitor of weight 1 gives 0 when Q is True and the prior 0.5 when Q is False.
  ExpectColumns(x, {0, 0.5});
}

TEST_F(DemorganTest, ConversionsWithTheCpt) {
  int g = build.Node(VYN_DEMORGAN, "G");
  ASSERT_EQ(Gate(g).SetPriorBelief(0.9), VYN_NO_ERROR);
  // The gate's prior does not decide the outcome names. The CPT made from it has the gate's two
  // outcomes, True and False.
  ASSERT_EQ(net.GetNode(g)->ChangeType(VYN_CPT), VYN_NO_ERROR);
  EXPECT_EQ(Def(g).GetType(), VYN_CPT);
  EXPECT_EQ(Names(Def(g)), (std::vector<std::string>{"True", "False"}));

  int c = build.Node(VYN_CPT, "C");
  // The CPT's prior is not carried over. The new gate has the default prior 0.5 and, with no
  // parents, a single column.
  ASSERT_EQ(net.GetNode(c)->ChangeType(VYN_DEMORGAN), VYN_NO_ERROR);
  EXPECT_EQ(Def(c).GetType(), VYN_DEMORGAN);
  EXPECT_EQ(Gate(c).GetPriorBelief(), 0.5);
  ExpectColumns(c, {0.5});
  // loose is a separate CPT for the same handle. Cloning it into a gate is refused, and the column
  // is left as it was.
  VYN_cpt loose(c, &net);
  EXPECT_EQ(Gate(c).Clone(loose), VYN_WRONG_NODE_TYPE);
  ExpectColumns(c, {0.5});
}

TEST_F(DemorganTest, CopiesKeepTheParameters) {
  int x = MakeGate(1);
  ASSERT_EQ(Gate(x).SetParentType(0, kBarrier), VYN_NO_ERROR);
  ASSERT_EQ(Gate(x).SetParentWeight(0, 0.3), VYN_NO_ERROR);
  ASSERT_EQ(Gate(x).SetPriorBelief(0.2), VYN_NO_ERROR);

  // The copied network keeps handles, so the copy's node x is looked up with the same handle.
  VYN_network copy(net);
  VYN_demorgan& copied = dynamic_cast<VYN_demorgan&>(*copy.GetNode(x)->Definition());
  EXPECT_EQ(copied.GetPriorBelief(), 0.2);
  EXPECT_EQ(Items(copied.GetParentTypes()), (std::vector<int>{kBarrier}));
  EXPECT_EQ(Items(copied.GetParentWeights()), (std::vector<double>{0.3}));
  EXPECT_EQ(Data(copied.Table()), Data(Gate(x).Table()));

  // This target has handle -1 and no network, yet CopyParameters still gives it the prior and the
  // table.
  VYN_demorgan target(-1, nullptr);
  Gate(x).CopyParameters(target);
  EXPECT_EQ(target.GetPriorBelief(), 0.2);
  EXPECT_EQ(Data(target.Table()), Data(Gate(x).Table()));

  // A gate always has the two outcomes True and False. Outcome edits and numeric definitions are
  // refused with the node's kind named.
  EXPECT_EQ(Def(x).GetNumberOfOutcomes(), 2);
  EXPECT_EQ(Names(Def(x)), (std::vector<std::string>{"True", "False"}));
  vyntest::ExpectRefused(Def(x).InsertOutcome(0, "Maybe"), VYN_WRONG_NODE_TYPE,
                         "Node [X] is of kind DEMORGAN, which has no outcomes to edit");
  vyntest::ExpectRefused(Def(x).SetDefinition(Doubles({0.1, 0.9, 0.2, 0.8})), VYN_WRONG_NODE_TYPE,
                         "Node [X] is of kind DEMORGAN, which has no definition as a list of numbers");
}

}  // namespace
}  // namespace defdemorgan_test
