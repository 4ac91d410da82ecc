// Unrolling a dynamic network into an ordinary one: the copies of the plate
// nodes per slice, their arcs, tables and evidence, anchors and terminal
// nodes, identifiers, and the unrollings that are refused.
//
// Networks (arcs point down; "~k>" a temporal arc of order k; P plate, A
// anchor, T terminal):
//
//   chain:   X (P) ~1> X       slices 3: X -> X_1 -> X_2
//   skip:    X (P) ~2> X       slices 3: X_1 has no parent, X -> X_2
//   anchor:  A (A) -> X (P)    A -> X in slice 0 only
//   end:     X (P) -> T (T)    slices 4: X_3 -> T
//   utility: X (P) -> U (P, utility table)
//   gate:    X (P, CAST)

#include "network/dbnimpl.h"

#include "dbntest.h"
#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "testkinds.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace dbnimpl_unroll_test {
namespace {

using vyntest::operator<<;
using dbntest::Items;
using vyntest::Doubles;

using dbntest::kAnchor;
using dbntest::kNormal;
using dbntest::kPlate;
using dbntest::kTerminal;

// The unrolled network of a case and what is read from it.
struct Unrolled {
  // The ordinary network that UnrollNetwork fills; the cases read every copy, arc, table and value
  // from it.
  VYN_network flat;
  // Handles in flat of the plate nodes, slice by slice: slice 0 keeps the original handles, then
  // each later slice lists its copies in the same node order. For example, the chain case expects
  // {x, y, x1, y1, x2, y2}. A one-slice case leaves only x, and non-plate nodes never appear.
  std::vector<int> map;

  // Looks a node up by identifier; the tests assert a found copy is not negative before using it.
  int Find(const char* id) const { return flat.FindNode(id); }
  std::vector<int> Parents(int h) const { return Items(flat.GetParents(h)); }
  // Returns the node's definition matrix flattened, or an empty vector when the definition yields
  // no matrix. A non-zero error code also fails the calling test.
  std::vector<double> Table(int h) const {
    VYN_Dmatrix* m = nullptr;
    EXPECT_EQ(flat.GetNode(h)->Definition()->GetDefinition(&m), VYN_NO_ERROR);
    return m != nullptr ? Items(*m) : std::vector<double>{};
  }
  // Gives the node's value so a case can read the evidence that unrolling copied into each slice.
  VYN_nodeValue& Value(int h) const { return *flat.GetNode(h)->Value(); }
};

class DbnUnrollTest : public dbntest::DbnTest {
 protected:
  // ASSERT_EQ here only leaves Unroll on failure. The calling case keeps running and its later
  // lookups fail on their own.
  void Unroll(Unrolled& u) { ASSERT_EQ(net.UnrollNetwork(u.flat, u.map), VYN_NO_ERROR); }
};

// Declared ahead because UnrollCase's std::function names this class before its definition.
class UnrollCaseTest;

struct UnrollCase {
  const char* name;
  // Builds the dynamic network through the fixture, unrolls it into the given Unrolled and checks
  // the result.
  std::function<void(UnrollCaseTest&, Unrolled&)> run;
};

// The parts of the fixture that the cases use.
class UnrollCaseTest : public DbnUnrollTest, public ::testing::WithParamInterface<UnrollCase> {
 public:
  using DbnUnrollTest::Cpt;
  using DbnUnrollTest::CptOf;
  using DbnUnrollTest::Unroll;
  using DbnUnrollTest::Val;
  // Case lambdas are not members, so the protected net is reached through this accessor.
  VYN_network& Net() { return net; }
};

const UnrollCase kUnrollCases[] = {
    {"ChainOfOrderOne",
     [](UnrollCaseTest& f, Unrolled& u) {
       // X's own table becomes slice 0's; Y depends on X within each slice.
       int x = f.Cpt("X", 2, kPlate, {}, {0.6, 0.4});
       int y = f.Cpt("Y", 2, kPlate, {x}, {0.5, 0.5, 0.1, 0.9});
       // Order-1 table rows are indexed by X in the previous slice: P(X=0 | prev 0) = 0.9 and
       // P(X=0 | prev 1) = 0.2.
       ASSERT_EQ(f.Net().AddTemporalArc(x, x, 1), VYN_NO_ERROR);
       ASSERT_EQ(f.CptOf(x).SetTemporalProbabilities(1, Doubles({0.9, 0.1, 0.2, 0.8})), VYN_NO_ERROR);
       ASSERT_EQ(f.Net().SetNumberOfSlices(3), VYN_NO_ERROR);
       ASSERT_EQ(f.Net().SetTarget(y), VYN_NO_ERROR);
       f.Unroll(u);
       // Copies are named by the node's identifier, an underscore and the slice number.
       int x1 = u.Find("X_1"), x2 = u.Find("X_2"), y1 = u.Find("Y_1"), y2 = u.Find("Y_2");
       EXPECT_EQ(u.map, (std::vector<int>{x, y, x1, y1, x2, y2}));
       EXPECT_EQ(u.flat.GetNumberOfNodes(), 6);
       // The result carries no dynamic extension, and the slice-0 original is an ordinary node
       // there.
       EXPECT_EQ(u.flat.FindDbn(), nullptr);
       EXPECT_EQ(u.flat.GetTemporalType(x), kNormal);
       // X in slice 0 has no earlier slice, so it keeps no temporal parent and the plain table
       // seen at 104.
       EXPECT_EQ(u.Parents(x), std::vector<int>{});
       EXPECT_EQ(u.Parents(x1), std::vector<int>{x});
       EXPECT_EQ(u.Parents(x2), std::vector<int>{x1});
       EXPECT_EQ(u.Parents(y2), std::vector<int>{x2});
       EXPECT_EQ(u.Table(x), (std::vector<double>{0.6, 0.4}));
       // From slice 1 on, the copy takes the order-1 table with the previous slice's copy as its
       // parent.
       EXPECT_EQ(u.Table(x2), (std::vector<double>{0.9, 0.1, 0.2, 0.8}));
       EXPECT_EQ(u.Table(y1), (std::vector<double>{0.5, 0.5, 0.1, 0.9}));
       // Y as target reaches only the last slice's copy Y_2; X's copies stay non-targets.
       EXPECT_EQ(u.flat.IsTarget(y2), 1);
       EXPECT_EQ(u.flat.IsTarget(x2), 0);
       // The unrolled network has the relevance flag set and no reading flags.
       EXPECT_TRUE(u.flat.networkFlags & VYN_NET_RELEVANCE);
       EXPECT_EQ(u.flat.GetReadingFlags(), 0);
     }},
    {"OrderTwoAlone",
     [](UnrollCaseTest& f, Unrolled& u) {
       // With only an order-2 arc, slice 1 has no slice two back. X_1 therefore keeps X's plain
       // table and no parent, while X_2 has X as parent with the order-2 table.
       int x = f.Cpt("X", 2, kPlate, {}, {0.6, 0.4});
       ASSERT_EQ(f.Net().AddTemporalArc(x, x, 2), VYN_NO_ERROR);
       ASSERT_EQ(f.CptOf(x).SetTemporalProbabilities(2, Doubles({0.9, 0.1, 0.2, 0.8})), VYN_NO_ERROR);
       ASSERT_EQ(f.Net().SetNumberOfSlices(3), VYN_NO_ERROR);
       f.Unroll(u);
       int x1 = u.Find("X_1"), x2 = u.Find("X_2");
       EXPECT_EQ(u.Parents(x1), std::vector<int>{});
       EXPECT_EQ(u.Table(x1), (std::vector<double>{0.6, 0.4}));
       EXPECT_EQ(u.Parents(x2), std::vector<int>{x});
       EXPECT_EQ(u.Table(x2), (std::vector<double>{0.9, 0.1, 0.2, 0.8}));
     }},
    {"AnchorFeedsTheFirstSlice",
     [](UnrollCaseTest& f, Unrolled& u) {
       // Anchor A feeds X; only slice 0 keeps the arc from A.
       int a = f.Cpt("A", 2, kAnchor, {}, {0.3, 0.7});
       int x = f.Cpt("X", 2, kPlate, {a}, {0.1, 0.9, 0.8, 0.2});
       ASSERT_EQ(f.Net().SetNumberOfSlices(2), VYN_NO_ERROR);
       f.Unroll(u);
       int x1 = u.Find("X_1");
       EXPECT_EQ(u.Parents(x), std::vector<int>{a});
       EXPECT_EQ(u.Table(x), (std::vector<double>{0.1, 0.9, 0.8, 0.2}));
       // X_1 loses the anchor parent, so its table shrinks to the anchor's column.
       EXPECT_EQ(u.Parents(x1), std::vector<int>{});
       EXPECT_EQ(u.Table(x1), (std::vector<double>{0.1, 0.9}));  // A at its first outcome
       // A gains no child among the copies.
       EXPECT_EQ(Items(u.flat.GetChildren(a)), std::vector<int>{x});
     }},
    {"TerminalSeesTheLastSlice",
     [](UnrollCaseTest& f, Unrolled& u) {
       // N has three outcomes, so T's table over N and X has 3 × 2 rows of 2 entries, 12 values.
       int n = f.Cpt("N", 3, kNormal, {});
       int x = f.Cpt("X", 2, kPlate, {});
       int term = f.Cpt("T", 2, kTerminal, {n, x}, {0.3, 0.7, 0.6, 0.4, 0.5, 0.5, 0.2, 0.8, 0.9, 0.1, 0.4, 0.6});
       ASSERT_EQ(f.Net().SetNumberOfSlices(4), VYN_NO_ERROR);
       f.Unroll(u);
       int x3 = u.Find("X_3");
       // With 4 slices the last is slice 3: T's plate parent X becomes X_3, while the normal
       // parent N and the table stay.
       EXPECT_EQ(u.Parents(term), (std::vector<int>{n, x3}));
       EXPECT_EQ(u.Table(term), (std::vector<double>{0.3, 0.7, 0.6, 0.4, 0.5, 0.5, 0.2, 0.8, 0.9, 0.1, 0.4, 0.6}));
       // X in slice 0 loses T as a child.
       EXPECT_EQ(Items(u.flat.GetChildren(x)), std::vector<int>{});
     }},
    {"IdentifierInUse",
     [](UnrollCaseTest& f, Unrolled& u) {
       int x = f.Cpt("X", 2, kPlate, {});
       // A normal node already holds the identifier X_1, so X's slice-1 copy must get another one.
       int taken = f.Cpt("X_1", 2, kNormal, {});
       ASSERT_EQ(f.Net().SetNumberOfSlices(3), VYN_NO_ERROR);
       f.Unroll(u);
       EXPECT_EQ(u.Find("X_1"), taken);
       // With a single plate node, map[1] is its copy in slice 1.
       int x1 = u.map[1];
       EXPECT_NE(x1, taken);
       // The generated identifier starts with "Node"; slice 2's copy still gets X_2.
       EXPECT_EQ(std::strncmp(u.flat.GetNode(x1)->GetId(), "Node", 4), 0) << u.flat.GetNode(x1)->GetId();
       EXPECT_EQ(u.Find("X_2"), u.map[2]);
       EXPECT_EQ(u.map[0], x);
     }},
    {"EvidenceOfLaterSlices",
     [](UnrollCaseTest& f, Unrolled& u) {
       int x = f.Cpt("X", 2, kPlate, {});
       ASSERT_EQ(f.Net().SetNumberOfSlices(4), VYN_NO_ERROR);
       // Slice 0 evidence lands on X itself; each later slice's lands on its copy.
       ASSERT_EQ(f.Val(x).SetTemporalEvidence(0, 1), VYN_NO_ERROR);
       ASSERT_EQ(f.Val(x).SetTemporalEvidence(1, {0.25, 0.75}), VYN_NO_ERROR);
       ASSERT_EQ(f.Val(x).SetTemporalEvidence(2, 1), VYN_NO_ERROR);
       ASSERT_EQ(f.Val(x).SetTemporalEvidence(3, {0.5, 0.1}), VYN_NO_ERROR);
       // A second setting for slice 3 replaces its soft evidence with a hard outcome.
       ASSERT_EQ(f.Val(x).SetTemporalEvidence(3, 0), VYN_NO_ERROR);
       f.Unroll(u);
       EXPECT_EQ(u.Value(x).GetEvidence(), 1);
       EXPECT_EQ(u.Value(u.Find("X_2")).GetEvidence(), 1);
       EXPECT_EQ(u.Value(u.Find("X_3")).GetEvidence(), 0);  // hard over soft
       EXPECT_FALSE(u.Value(u.Find("X_3")).GetValueFlags() & VYN_VALUE_SOFT_EVIDENCE);
       std::vector<double> w;
       EXPECT_EQ(u.Value(u.Find("X_1")).GetSoftEvidence(w), VYN_NO_ERROR);
       EXPECT_EQ(w, (std::vector<double>{0.25, 0.75}));
       // Soft evidence alone leaves X_1 unobserved.
       EXPECT_FALSE(u.Value(u.Find("X_1")).IsObserved());
     }},
    {"OneSliceMakesNoCopies",
     [](UnrollCaseTest& f, Unrolled& u) {
       // With one slice no copies are made, and the temporal arc has no later slice to act on.
       int x = f.Cpt("X", 2, kPlate, {});
       int term = f.Cpt("T", 2, kTerminal, {x}, {0.3, 0.7, 0.6, 0.4});
       ASSERT_EQ(f.Net().AddTemporalArc(x, x, 1), VYN_NO_ERROR);
       ASSERT_EQ(f.Net().SetNumberOfSlices(1), VYN_NO_ERROR);
       f.Unroll(u);
       EXPECT_EQ(u.map, std::vector<int>{x});
       // Two nodes remain, X and T, and T keeps X itself as parent.
       EXPECT_EQ(u.flat.GetNumberOfNodes(), 2);
       EXPECT_EQ(u.Parents(term), std::vector<int>{x});
       EXPECT_EQ(u.Table(term), (std::vector<double>{0.3, 0.7, 0.6, 0.4}));
     }},
};

// Each case gets a fresh fixture and a fresh Unrolled.
TEST_P(UnrollCaseTest, Unrolls) {
  Unrolled u;
  GetParam().run(*this, u);
}

// Test names come from the case names.
INSTANTIATE_TEST_SUITE_P(Cases, UnrollCaseTest, ::testing::ValuesIn(kUnrollCases),
                         [](const ::testing::TestParamInfo<UnrollCase>& p) { return std::string(p.param.name); });

// GetUnrolledParents lists a plate node's parents in one slice as pairs of node and order. Order 0
// is a parent in the same slice. It also returns the handle of the temporal definition used, or -1
// when there is none.
TEST_F(DbnUnrollTest, ParentsOfTheCopies) {
  int n = Cpt("N", 2, kNormal, {});
  int x = Cpt("X", 2, kPlate, {n});
  ASSERT_EQ(net.AddTemporalArc(x, x, 2), VYN_NO_ERROR);
  // The pair and 7 are placeholders that show each call overwrites its outputs.
  dbntest::Pairs parents{{99, 9}};
  int perOrder = 7;
  // Slice 0 and a non-plate node are both out of range; the first failure still resets perOrder to
  // -1.
  EXPECT_EQ(Dbn().GetUnrolledParents(x, 0, parents, perOrder), VYN_OUT_OF_RANGE);
  EXPECT_EQ(perOrder, -1);
  EXPECT_EQ(Dbn().GetUnrolledParents(n, 1, parents, perOrder), VYN_OUT_OF_RANGE);
  // In slice 1 the order-2 arc reaches no earlier slice, so the list empties and the static N is
  // dropped as well.
  EXPECT_EQ(Dbn().GetUnrolledParents(x, 1, parents, perOrder), VYN_NO_ERROR);
  EXPECT_TRUE(parents.empty());
  EXPECT_EQ(perOrder, -1);
  EXPECT_EQ(Dbn().GetUnrolledParents(x, 2, parents, perOrder), VYN_NO_ERROR);
  EXPECT_EQ(parents, (dbntest::Pairs{{n, 0}, {x, 2}}));
  EXPECT_EQ(perOrder, Dbn().GetDefinition(x, 2)->Handle());
  // Any slice from 2 up, even INT_MAX, gives the same pairs as slice 2.
  EXPECT_EQ(UnrolledParents(x, INT_MAX), (dbntest::Pairs{{n, 0}, {x, 2}}));
}

// A utility table copies its table into the slices.
TEST_F(DbnUnrollTest, CopiesOfAPlateUtilityNodeHoldItsTable) {
  int x = Cpt("X", 2, kPlate, {});
  // U is a VYN_TABLE node with no outcomes whose table follows X.
  int utility = Node(VYN_TABLE, "U", 0, kPlate, {x}, {-4.0, 10.0});
  ASSERT_EQ(net.SetNumberOfSlices(3), VYN_NO_ERROR);
  Unrolled u;
  Unroll(u);
  for (const char* id : {"U_1", "U_2"}) {
    int copy = u.Find(id);
    ASSERT_GE(copy, 0) << id;
    EXPECT_EQ(u.Table(copy), (std::vector<double>{-4.0, 10.0})) << id;
    EXPECT_EQ(u.flat.GetNode(copy)->Definition()->GetType(), VYN_TABLE);
  }
  EXPECT_EQ(u.Table(utility), (std::vector<double>{-4.0, 10.0}));
}

// A gate's outcomes are its kind's: its copies in the slices are gates with
// its table, and the unrolled network updates.
TEST_F(DbnUnrollTest, CopiesOfAPlateGateAreGates) {
  // A plate CAST node with no parents; its copies must remain CAST with the same table.
  int x = Node(VYN_CAST, "X", 0, kPlate, {});
  ASSERT_GE(x, 0);
  ASSERT_EQ(net.SetNumberOfSlices(3), VYN_NO_ERROR);
  Unrolled u;
  Unroll(u);
  for (const char* id : {"X_1", "X_2"}) {
    int copy = u.Find(id);
    ASSERT_GE(copy, 0) << id;
    EXPECT_EQ(u.flat.GetNode(copy)->Definition()->GetType(), VYN_CAST) << id;
    EXPECT_EQ(u.Table(copy), u.Table(x)) << id;
  }
  // The dynamic network updates with the gate, and the original X ends valid.
  EXPECT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
  EXPECT_TRUE(Val(x).IsValueValid());
}

// Kinds whose parameters name their parents cannot be copied into slices: a
// stand-in of each kind, registered for the test.
struct RefusedKind {
  // Used as the test name suffix.
  const char* name;
  // Definition type, value type, and factory and copy functions registered for the run.
  VYN_nodeKind kind;
};

// Each kind pairs a refused definition type with a value type, using bare vyntest factories and
// copiers.
const RefusedKind kRefused[] = {
    {"Equation", {VYN_EQUATION, VYN_VALEQEVALUATION, &vyntest::NewBareDefinition<VYN_EQUATION>,
                  &vyntest::NewBareValue<VYN_VALEQEVALUATION>, &vyntest::CopyBareDefinition,
                  &vyntest::CopyBareValue}},
    {"CoupledEquation", {VYN_EQUATION_SCC, VYN_VALEQEVALUATION, &vyntest::NewBareDefinition<VYN_EQUATION_SCC>,
                         &vyntest::NewBareValue<VYN_VALEQEVALUATION>, &vyntest::CopyBareDefinition,
                         &vyntest::CopyBareValue}},
    {"MultiAttributeUtility", {VYN_MAU, VYN_MAUEXPECTEDUTILITY, &vyntest::NewBareDefinition<VYN_MAU>,
                               &vyntest::NewBareValue<VYN_MAUEXPECTEDUTILITY>, &vyntest::CopyBareDefinition,
                               &vyntest::CopyBareValue}},
    {"DiscreteChildOfContinuous", {VYN_DCHILDHPARENT, VYN_BELIEFVECTOR,
                                   &vyntest::NewBareDefinition<VYN_DCHILDHPARENT>,
                                   &vyntest::NewBareValue<VYN_BELIEFVECTOR>, &vyntest::CopyBareDefinition,
                                   &vyntest::CopyBareValue}},
    {"Distribution", {VYN_DISTRIBUTION, VYN_VALCONTINUOUS, &vyntest::NewBareDefinition<VYN_DISTRIBUTION>,
                      &vyntest::NewBareValue<VYN_VALCONTINUOUS>, &vyntest::CopyBareDefinition,
                      &vyntest::CopyBareValue}},
    {"ContinuousEquation", {VYN_HEQUATION, VYN_VALCONTINUOUS, &vyntest::NewBareDefinition<VYN_HEQUATION>,
                            &vyntest::NewBareValue<VYN_VALCONTINUOUS>, &vyntest::CopyBareDefinition,
                            &vyntest::CopyBareValue}},
};

class RefusedKindTest : public DbnUnrollTest, public ::testing::WithParamInterface<RefusedKind> {};

TEST_P(RefusedKindTest, APlateNodeOfTheKindFailsTheUnrolling) {
  // Error messages are expected here rather than failing the test.
  ExpectMessages();
  Override(GetParam().kind);
  int x = Cpt("X", 2, kPlate, {});
  // Odd starts as a normal node so the first unrolling can show the kind alone is accepted.
  int odd = Node(GetParam().kind.type, "Odd", 0, kNormal, {});
  ASSERT_GE(odd, 0);
  // As a normal node the kind is no obstacle.
  Unrolled fine;
  EXPECT_EQ(net.UnrollNetwork(fine.flat, fine.map), VYN_NO_ERROR);
  ASSERT_EQ(net.SetTemporalType(odd, kPlate), VYN_NO_ERROR);
  // Clears earlier messages so the refusal is error 0.
  ErrorH.Flush();

  Unrolled u;
  EXPECT_EQ(net.UnrollNetwork(u.flat, u.map), VYN_OUT_OF_RANGE);
  // The message names the node and its definition's type name.
  std::string message = std::string("Node [Odd] of type ") + net.GetNode(odd)->Definition()->GetTypeName() +
                        " cannot be copied into time slices: its parameters name its parents";
  ASSERT_NE(ErrorH.GetErrorMessage(0), nullptr);
  EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
  EXPECT_EQ(ErrorH.GetErrorMessage(0), message);
  // X is marked valid by hand so 309 can show the refused update left it untouched; the update
  // logs the same refusal as error 1.
  Val(x).SetValueFlag(VYN_VALUE_VALID);
  EXPECT_EQ(net.UpdateBeliefs(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(ErrorH.GetErrorMessage(1), message);
  EXPECT_TRUE(Val(x).IsValueValid());  // nothing changed
}

INSTANTIATE_TEST_SUITE_P(Kinds, RefusedKindTest, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedKind>& p) { return std::string(p.param.name); });

// The copies of P plate nodes over S slices take handles of an int node
// table: counted before anything is built.
TEST_F(DbnUnrollTest, MoreCopiesThanHandlesAreRefusedAtOnce) {
  // Two plate nodes over INT_MAX slices need more copy handles than an int can count.
  ExpectMessages();
  int x = Cpt("X", 2, kPlate, {}, {0.5, 0.5});
  Cpt("Y", 2, kPlate, {x});
  // Setting the slice count is accepted; only unrolling refuses it.
  ASSERT_EQ(net.SetNumberOfSlices(INT_MAX), VYN_NO_ERROR);
  ErrorH.Flush();
  Unrolled u;
  // The count fails before any copy is built, with VYN_OUT_OF_MEMORY.
  EXPECT_EQ(net.UnrollNetwork(u.flat, u.map), VYN_OUT_OF_MEMORY);
  ASSERT_NE(ErrorH.GetErrorMessage(0), nullptr);
  EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_MEMORY);
  EXPECT_NE(std::string(ErrorH.GetErrorMessage(0)).find("more than a network can hold"), std::string::npos)
      << ErrorH.GetErrorMessage(0);
  // Updating and the probability of evidence both go through the unrolling and fail the same way.
  // CalcProbEvidence reports false and sets p to -1.
  EXPECT_EQ(net.UpdateBeliefs(), VYN_OUT_OF_MEMORY);
  double p = 0.5;
  EXPECT_FALSE(net.CalcProbEvidence(p, false));
  EXPECT_EQ(p, -1.0);
  EXPECT_FALSE(Val(x).IsValueValid());
}

// A network with no dynamic extension cannot be unrolled, and the attempt creates no extension.
TEST_F(DbnUnrollTest, ANetworkWithoutExtensionIsNotUnrolled) {
  Cpt("X", 2, kNormal, {});
  Unrolled u;
  EXPECT_EQ(net.UnrollNetwork(u.flat, u.map), VYN_OUT_OF_RANGE);
  EXPECT_EQ(net.FindDbn(), nullptr);
}

}  // namespace
}  // namespace dbnimpl_unroll_test
