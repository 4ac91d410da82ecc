// The conditional probability table: its outcomes, its table kept in step
// with the parents' news, the probability checks and the conversions from
// other kinds. Networks are built per test from these shapes (arcs point
// down, outcome counts in brackets):
//
//   two parents:  A[2]   B[3]      chain:  R[2]      dropped parent:  E(equation)
//                    \   /                  |                         P[2]
//                    C[2]                   Q[2]                       |
//                                           |                         C[2]
//                                           S[2]
#include "definitions/defcpt.h"

#include "definitions/defcast.h"
#include "definitions/defdemorgan.h"
#include "definitions/valbeliefvector.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "bruteforce.h"
#include "defarrays.h"
#include "kindoverride.h"
#include "netbuild.h"
#include "samplingseed.h"
#include "vyntest.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace defcpt_test {
namespace {

using vyntest::Data;
using vyntest::Dims;
using vyntest::Doubles;
using vyntest::Ints;
using vyntest::Names;

// Compares the matrix's entries, in the order Data returns them, with the expected list to within
// 1e-9, naming the index of each mismatch. The size check comes first, so the loop never reads
// past the end of either vector; a failed ASSERT ends only this helper, and the calling test goes
// on.
void ExpectData(const VYN_Dmatrix& m, const std::vector<double>& expected) {
  std::vector<double> got = Data(m);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], expected[k], 1e-9) << "entry " << k;
}

// A definition of any kind id with outcome names and a table, standing for
// the kinds that a CPT converts from.
class FakeDefinition : public VYN_nodeDefinition {
 public:
  using VYN_nodeDefinition::GetDefinition;
  using VYN_nodeDefinition::operator=;

  // The stored type id is returned unchanged by GetType, so one class can pose as TABLE, LIST,
  // CAST, DeMorgan, MAU, EQUATION or any other kind in the Clone tests. The outcome names and the
  // table are public so that each test fills them in directly.
  FakeDefinition(int nodeHandle, VYN_network* net, int typeId)
      : VYN_nodeDefinition(nodeHandle, net), type(typeId) {}
  int GetType() const override { return type; }
  const char* GetTypeName() const override { return "FAKE"; }
  int GetNumberOfOutcomes() const override { return ids.NumItems(); }
  VYN_idArray* GetOutcomesNames() override { return &ids; }
  // Hands out a pointer to the fake's own table member, so the pointer stays usable only while the
  // fake lives; the Clone calls below read it within the call.
  int GetDefinition(VYN_Dmatrix** out) override {
    *out = &table;
    return VYN_NO_ERROR;
  }

  // Outcome names served by GetOutcomesNames and counted by GetNumberOfOutcomes; a fake whose test
  // adds none reports zero outcomes.
  VYN_idArray ids;
  VYN_Dmatrix table;

 private:
  int type;
};

// Value object for the equation kind; its type id matches the value type given in EquationKind.
class FakeValue : public VYN_nodeValue {
 public:
  using VYN_nodeValue::operator=;
  FakeValue(int nodeHandle, VYN_network* net) : VYN_nodeValue(nodeHandle, net) {}
  explicit FakeValue(VYN_nodeValue& source) : VYN_nodeValue(source) {}
  int GetType() const override { return VYN_VALEQEVALUATION; }
};

// An equation kind without outcomes, so that a node can leave the discrete
// kinds.
VYN_nodeKind EquationKind() {
  // The kind record gives the definition type id, the value type id and two factories. The
  // factories use nothrow new, so a failed allocation yields nullptr instead of throwing; the last
  // two entries are left null.
  return {VYN_EQUATION, VYN_VALEQEVALUATION,
          [](int h, VYN_network* n) -> VYN_nodeDefinition* {
            // Built with no outcome names, so an equation node has zero outcomes; that is what
            // makes CPT children refuse it as a parent.
            return new (std::nothrow) FakeDefinition(h, n, VYN_EQUATION);
          },
          [](int h, VYN_network* n) -> VYN_nodeValue* { return new (std::nothrow) FakeValue(h, n); },
          nullptr, nullptr};
}

// Fixture with its own network and builder. Cpt downcasts the node's current definition and yields
// null for any other kind, so callers must only pass CPT nodes. Cpt and Table look the node up
// again on every call, so they follow the definition after arcs, kind changes or Clone.
class CptTest : public vyntest::VynTest {
 protected:
  VYN_cpt* Cpt(int h) { return dynamic_cast<VYN_cpt*>(net.GetNode(h)->Definition()); }
  const VYN_Dmatrix& Table(int h) { return Cpt(h)->Table(); }
  // Wraps SetProbabilities in an ASSERT: a refusal fails the test but returns only from this
  // helper.
  void Set(int h, const std::vector<double>& values) {
    ASSERT_EQ(Cpt(h)->SetProbabilities(Doubles(values)), VYN_NO_ERROR);
  }

  // A[2], B[3] -> C[2], with column (a, b) of C = {x, 1 - x}, x = (3a + b + 1) / 8.
  void BuildTwoParents() {
    a = build.Node(VYN_CPT, "A");
    b = build.Node(VYN_CPT, "B", 3, {});
    c = build.Node(VYN_CPT, "C");
    ASSERT_EQ(net.AddArc(a, c), VYN_NO_ERROR);
    ASSERT_EQ(net.AddArc(b, c), VYN_NO_ERROR);
    std::vector<double> values;
    for (int i = 0; i < 2; ++i) {
      for (int j = 0; j < 3; ++j) {
        values.push_back(X(i, j));
        values.push_back(1.0 - X(i, j));
      }
    }
    Set(c, values);
  }
  static double X(int i, int j) { return (3 * i + j + 1) / 8.0; }

  VYN_network net;
  // Declared after net, so it is constructed after the network it refers to, since members are
  // built in declaration order.
  vyntest::Builder build{net};
  // Stay -1 until BuildTwoParents assigns them.
  int a = -1, b = -1, c = -1;
};

// Adding a node of the CPT kind must yield a CPT definition paired with a belief vector value,
// ready and consistent from the start.
TEST_F(CptTest, FactoryMakesCptWithBeliefVector) {
  int h = net.AddNode(VYN_CPT, "N");
  ASSERT_GE(h, 0);
  VYN_node* node = net.GetNode(h);
  ASSERT_NE(dynamic_cast<VYN_cpt*>(node->Definition()), nullptr);
  ASSERT_NE(dynamic_cast<VYN_beliefVector*>(node->Value()), nullptr);
  EXPECT_EQ(node->Definition()->GetType(), VYN_CPT);
  EXPECT_STREQ(node->Definition()->GetTypeName(), "CPT");
  EXPECT_TRUE(node->IsReady());
  EXPECT_TRUE(node->Definition()->IsConsistent());
}

// A child built before its arcs is widened as the arcs arrive. The stack-made CPT is built after
// both arcs exist and is never installed in the network. Both must end with State0 and State1 and
// a {2, 3, 2} table of 12 entries, each 1/2.
TEST_F(CptTest, NewCptUnderTwoParentsIsUniform) {
  int pa = build.Node(VYN_CPT, "A");
  int pb = build.Node(VYN_CPT, "B", 3, {});
  int child = net.AddNode(VYN_CPT, "C");
  ASSERT_EQ(net.AddArc(pa, child), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(pb, child), VYN_NO_ERROR);
  // A CPT made for a node that already has the parents.
  VYN_cpt fresh(child, &net);
  for (VYN_cpt* def : {Cpt(child), &fresh}) {
    EXPECT_EQ(Names(*def), (std::vector<std::string>{"State0", "State1"}));
    EXPECT_EQ(Dims(def->Table()), (std::vector<int>{2, 3, 2}));
    ExpectData(def->Table(), std::vector<double>(12, 0.5));
    EXPECT_EQ(def->GetSize(), 12);
  }
}

TEST_F(CptTest, SetNumberOfStates) {
  int r = build.Node(VYN_CPT, "R");
  // Asking for one outcome is accepted but leaves two, with a uniform column of 0.5 each; asking
  // for four gives 0.25 each.
  ASSERT_EQ(Cpt(r)->SetNumberOfOutcomes(1), VYN_NO_ERROR);
  EXPECT_EQ(Names(*Cpt(r)), (std::vector<std::string>{"State0", "State1"}));
  ExpectData(Table(r), {0.5, 0.5});

  ASSERT_EQ(Cpt(r)->SetNumberOfOutcomes(4), VYN_NO_ERROR);
  EXPECT_EQ(Names(*Cpt(r)), (std::vector<std::string>{"State0", "State1", "State2", "State3"}));
  ExpectData(Table(r), {0.25, 0.25, 0.25, 0.25});

  // The table is set to non-uniform values first, so that the refused call with zero can be seen
  // to keep both the count and the values.
  Set(r, {0.1, 0.2, 0.3, 0.4});
  vyntest::ExpectRefused(Cpt(r)->SetNumberOfOutcomes(0), VYN_OUT_OF_RANGE,
                         "Node [R] needs at least 1 outcome: 0 given");
  EXPECT_EQ(Cpt(r)->GetNumberOfOutcomes(), 4);
  ExpectData(Table(r), {0.1, 0.2, 0.3, 0.4});
}

// Duplicate and invalid names are repaired rather than refused. The second "low" becomes "low2",
// and "9x", which starts with a digit, gets a leading letter. The table's single dimension follows
// the count of 3.
TEST_F(CptTest, OutcomeListsAreRepaired) {
  int r = build.Node(VYN_CPT, "R");
  VYN_stringArray ids;
  ids.Add("low");
  ids.Add("low");
  ids.Add("9x");
  ASSERT_EQ(Cpt(r)->SetNumberOfOutcomes(ids), VYN_NO_ERROR);
  EXPECT_EQ(Names(*Cpt(r)), (std::vector<std::string>{"low", "low2", "x9x"}));
  EXPECT_EQ(Dims(Table(r)), (std::vector<int>{3}));
  EXPECT_TRUE(Cpt(r)->IsReady());
}

// P has a child whose table is set to non-uniform values, so any unwanted change to it would show.
// Both forms of whole-list replacement, by count or by name list, must be refused while P keeps
// its names.
TEST_F(CptTest, NodeWithChildrenRefusesNewOutcomeList) {
  int parent = build.Node(VYN_CPT, "P");
  int child = build.Node(VYN_CPT, "C");
  ASSERT_EQ(net.AddArc(parent, child), VYN_NO_ERROR);
  Set(child, {0.25, 0.75, 0.125, 0.875});
  VYN_stringArray ids;
  ids.Add("x");
  ids.Add("y");
  vyntest::ExpectRefused(Cpt(parent)->SetNumberOfOutcomes(3), VYN_NODE_HAS_CHILDREN,
                         "Node [P] cannot take a new outcome list: it has children");
  vyntest::ExpectRefused(Cpt(parent)->SetNumberOfOutcomes(ids), VYN_NODE_HAS_CHILDREN,
                         "Node [P] cannot take a new outcome list: it has children");
  EXPECT_EQ(Names(*Cpt(parent)), (std::vector<std::string>{"State0", "State1"}));

  // A single new outcome is fine: the child gets a uniform column for it.
  ASSERT_EQ(Cpt(parent)->AddOutcome("more"), VYN_NO_ERROR);
  EXPECT_EQ(Names(*Cpt(parent)), (std::vector<std::string>{"State0", "State1", "more"}));
  // The new outcome gets probability 0 in the parent's own column, so the column still sums to 1.
  // The child's table grows from {2, 2} to {3, 2}, and its uniform column is appended last.
  ExpectData(Table(parent), {0.5, 0.5, 0.0});
  EXPECT_EQ(Dims(Table(child)), (std::vector<int>{3, 2}));
  ExpectData(Table(child), {0.25, 0.75, 0.125, 0.875, 0.5, 0.5});
}

// On a root with two outcomes, the new outcomes get 0 in the table, and names that are taken or
// invalid are replaced by generated ones.
TEST_F(CptTest, OutcomeEdits) {
  int r = build.Node(VYN_CPT, "R");
  VYN_cpt* def = Cpt(r);
  Set(r, {0.25, 0.75});

  // A taken or invalid name is replaced by the first free State<n>.
  ASSERT_EQ(def->AddOutcome("State0"), VYN_NO_ERROR);
  ASSERT_EQ(def->InsertOutcome(1, "bad name"), VYN_NO_ERROR);
  // "State0" is taken, so the added outcome becomes State2. The invalid "bad name" inserted at
  // position 1 becomes State3, giving the table {0.25, 0, 0.75, 0}.
  EXPECT_EQ(Names(*def), (std::vector<std::string>{"State0", "State3", "State1", "State2"}));
  ExpectData(def->Table(), {0.25, 0.0, 0.75, 0.0});

  // With 4 outcomes, positions 5 and -1 are refused for insertion, and position 4 is refused for
  // removal and renaming, since valid positions are 0 to 3. The count is checked afterwards to
  // show that no refusal changed anything.
  vyntest::ExpectRefused(def->InsertOutcome(5, "x"), VYN_OUT_OF_RANGE,
                         "Node [R] has no outcome at position 5: it has 4 outcomes");
  vyntest::ExpectRefused(def->InsertOutcome(-1, "x"), VYN_OUT_OF_RANGE,
                         "Node [R] has no outcome at position -1: it has 4 outcomes");
  vyntest::ExpectRefused(def->RemoveOutcome(4), VYN_OUT_OF_RANGE,
                         "Node [R] has no outcome at position 4: it has 4 outcomes");
  vyntest::ExpectRefused(
      def->RenameOutcome(0, "1bad"), VYN_OUT_OF_RANGE,
      "Node [R] cannot take the outcome identifier [1bad]: it is not a letter followed by letters, digits and \"_\"");
  // Positions are counted from zero: in State0, State3, State1, State2 the name State1 sits at
  // position 2, as the message says.
  vyntest::ExpectRefused(def->RenameOutcome(0, "State1"), VYN_OUT_OF_RANGE,
                         "Node [R] cannot take the outcome identifier [State1]: outcome 2 has it");
  vyntest::ExpectRefused(def->RenameOutcome(4, "fine"), VYN_OUT_OF_RANGE,
                         "Node [R] has no outcome at position 4: it has 4 outcomes");
  EXPECT_EQ(def->GetNumberOfOutcomes(), 4);

  // Removing position 1 drops State3; the list is then State0, State1, State2, so position 2 is
  // State2. This restores the original two outcomes and their table.
  ASSERT_EQ(def->RemoveOutcome(1), VYN_NO_ERROR);
  ASSERT_EQ(def->RemoveOutcome(2), VYN_NO_ERROR);
  EXPECT_EQ(Names(*def), (std::vector<std::string>{"State0", "State1"}));
  ExpectData(def->Table(), {0.25, 0.75});
  // Two outcomes is the least.
  vyntest::ExpectRefused(def->RemoveOutcome(0), VYN_OUT_OF_RANGE,
                         "Node [R] cannot lose an outcome: it keeps at least 2");

  // The order is read as: new position i takes old position order[i], so {1, 0} swaps both the
  // names and the values. Orders with a repeated position, or of the wrong length, are refused
  // without change.
  ASSERT_EQ(def->ChangeOrderOfOutcomes(Ints({1, 0})), VYN_NO_ERROR);
  EXPECT_EQ(Names(*def), (std::vector<std::string>{"State1", "State0"}));
  ExpectData(def->Table(), {0.75, 0.25});
  vyntest::ExpectRefused(def->ChangeOrderOfOutcomes(Ints({0, 0})), VYN_OUT_OF_RANGE,
                         "Node [R] cannot take that order of its outcomes: it is not a permutation of the 2 positions");
  vyntest::ExpectRefused(def->ChangeOrderOfOutcomes(Ints({0, 1, 2})), VYN_OUT_OF_RANGE,
                         "Node [R] cannot take that order of its outcomes: it is not a permutation of the 2 positions");
  EXPECT_EQ(Names(*def), (std::vector<std::string>{"State1", "State0"}));

  // RenameOutcomes needs exactly one identifier per outcome. Unlike RenameOutcome, which refuses
  // an invalid identifier, it repairs "a b" to "a_b". Renaming never touches the table.
  VYN_stringArray ids;
  ids.Add("a b");
  vyntest::ExpectRefused(def->RenameOutcomes(ids), VYN_OUT_OF_RANGE,
                         "Node [R] takes 2 outcome identifiers, one per outcome: 1 given");
  ids.Add("high");
  ASSERT_EQ(def->RenameOutcomes(ids), VYN_NO_ERROR);
  EXPECT_EQ(Names(*def), (std::vector<std::string>{"a_b", "high"}));
  ExpectData(def->Table(), {0.75, 0.25});
}

// With State0 and State1 present, the generated name is State2. After outcome 1 becomes State2,
// the result is State3 even though State1 is free, so the search does not start at 0. "State3"
// needs 7 bytes with its terminator, so a 6-byte buffer is refused and left as an empty string; a
// null buffer is refused too.
TEST_F(CptTest, CreateUniqueStateName) {
  int r = build.Node(VYN_CPT, "R");
  char buffer[16];
  ASSERT_EQ(Cpt(r)->CreateUniqueStateName(buffer, sizeof buffer), VYN_NO_ERROR);
  EXPECT_STREQ(buffer, "State2");
  ASSERT_EQ(Cpt(r)->RenameOutcome(1, "State2"), VYN_NO_ERROR);
  ASSERT_EQ(Cpt(r)->CreateUniqueStateName(buffer, sizeof buffer), VYN_NO_ERROR);
  EXPECT_STREQ(buffer, "State3");
  EXPECT_EQ(Cpt(r)->CreateUniqueStateName(buffer, 6), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(Cpt(r)->CreateUniqueStateName(nullptr, 16), VYN_OUT_OF_RANGE);
}

// The child's table {3, 2} has one column per outcome of the three-outcome parent P.
TEST_F(CptTest, ParentOutcomeEditsFollowTheColumns) {
  int parent = build.Node(VYN_CPT, "P", 3, {});
  int child = build.Node(VYN_CPT, "C");
  ASSERT_EQ(net.AddArc(parent, child), VYN_NO_ERROR);
  Set(child, {0.25, 0.75, 0.5, 0.5, 0.125, 0.875});

  // Gaining an outcome adds a uniform column at its place.
  ASSERT_EQ(Cpt(parent)->InsertOutcome(1, "mid"), VYN_NO_ERROR);
  // Inserting at position 1 puts a uniform column second. That column is then set to (0, 1), so
  // the next removal can be told apart from the other uniform column.
  ExpectData(Table(child), {0.25, 0.75, 0.5, 0.5, 0.5, 0.5, 0.125, 0.875});
  Set(child, {0.25, 0.75, 0.0, 1.0, 0.5, 0.5, 0.125, 0.875});

  // Losing one drops exactly its column.
  ASSERT_EQ(Cpt(parent)->RemoveOutcome(2), VYN_NO_ERROR);
  // Position 2 now holds P's original second outcome, whose column (0.5, 0.5) is the one that
  // goes.
  ExpectData(Table(child), {0.25, 0.75, 0.0, 1.0, 0.125, 0.875});

  // Reordering moves the columns along: new column i = old column order[i].
  ASSERT_EQ(Cpt(parent)->ChangeOrderOfOutcomes(Ints({2, 0, 1})), VYN_NO_ERROR);
  // With order {2, 0, 1}: new column 0 is old column 2 (0.125, 0.875), new column 1 is old 0, and
  // new column 2 is old 1.
  ExpectData(Table(child), {0.125, 0.875, 0.25, 0.75, 0.0, 1.0});
  EXPECT_TRUE(Cpt(child)->IsConsistent());
}

// B is the second parent, so its reorder moves columns within each slice of A: new column (a, j)
// is old column (a, perm[j]).
TEST_F(CptTest, ReorderingTheSecondParentsOutcomes) {
  BuildTwoParents();
  ASSERT_EQ(Cpt(b)->ChangeOrderOfOutcomes(Ints({1, 2, 0})), VYN_NO_ERROR);
  const int perm[3] = {1, 2, 0};
  std::vector<double> expected;
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 3; ++j) {
      expected.push_back(X(i, perm[j]));
      expected.push_back(1.0 - X(i, perm[j]));
    }
  }
  ExpectData(Table(c), expected);
}

// B is observed at outcome 2, and absorbing that evidence keeps only the b = 2 columns for both
// values of a. Absorbing A observed at 1 then leaves a single column, X(1, 2) = 6/8, and both arcs
// are gone.
TEST_F(CptTest, AbsorbingEvidenceKeepsTheObservedColumns) {
  BuildTwoParents();
  ASSERT_EQ(net.GetNode(b)->Value()->SetEvidence(2), VYN_NO_ERROR);
  ASSERT_EQ(net.AbsorbEvidenceNode(b, c), VYN_NO_ERROR);
  EXPECT_EQ(Dims(Table(c)), (std::vector<int>{2, 2}));
  ExpectData(Table(c), {X(0, 2), 1 - X(0, 2), X(1, 2), 1 - X(1, 2)});

  ASSERT_EQ(net.GetNode(a)->Value()->SetEvidence(1), VYN_NO_ERROR);
  ASSERT_EQ(net.AbsorbEvidenceNode(a, c), VYN_NO_ERROR);
  EXPECT_EQ(Dims(Table(c)), (std::vector<int>{2}));
  ExpectData(Table(c), {X(1, 2), 1 - X(1, 2)});
  EXPECT_EQ(net.NumParents(c), 0);

  // A parent that is not observed has no slice to keep.
  int d = build.Node(VYN_CPT, "D");
  ASSERT_EQ(net.AddArc(d, c), VYN_NO_ERROR);
  EXPECT_EQ(Cpt(c)->AbsorbEvidenceFromParent(d), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Dims(Table(c)), (std::vector<int>{2, 2}));
}

// With P(A) = (0.25, 0.75), each column b of C becomes 0.25·X(0, b) + 0.75·X(1, b). For b = 0 that
// is 0.25·1/8 + 0.75·4/8 = 0.40625, and A's dimension is gone.
TEST_F(CptTest, MarginalisingARootParent) {
  BuildTwoParents();
  Set(a, {0.25, 0.75});
  ASSERT_EQ(net.MarginalizeNode(a, c), VYN_NO_ERROR);
  std::vector<double> expected;
  for (int j = 0; j < 3; ++j) {
    double x = 0.25 * X(0, j) + 0.75 * X(1, j);
    expected.push_back(x);
    expected.push_back(1.0 - x);
  }
  EXPECT_EQ(Dims(Table(c)), (std::vector<int>{3, 2}));
  ExpectData(Table(c), expected);
}

// A root whose table does not sum to 1 weighs the columns by its table made
// to sum to 1: large weights stay finite, and the child's beliefs are those
// of the two nodes before.
TEST_F(CptTest, MarginalisingARootOfLargeWeightsStaysFinite) {
  int r = build.Node(VYN_CPT, "R");
  int s = build.Node(VYN_CPT, "S");
  ASSERT_EQ(net.AddArc(r, s), VYN_NO_ERROR);
  Set(r, {0, 5e199});
  Set(s, {0, 1, 1e200, 0.4875});
  ASSERT_EQ(net.MarginalizeNode(r, s), VYN_NO_ERROR);
  EXPECT_EQ(Dims(Table(s)), (std::vector<int>{2}));
  ExpectData(Table(s), {1e200, 0.4875});
}

// Arcs R→Q, Q→S and R→S give S the parents Q and R, and a {2, 2, 2} table that must survive both
// refusals unchanged.
TEST_F(CptTest, MarginalisingIsRefusedForNonRootAndObservedParents) {
  int r = build.Node(VYN_CPT, "R");
  int q = build.Node(VYN_CPT, "Q");
  int s = build.Node(VYN_CPT, "S");
  ASSERT_EQ(net.AddArc(r, q), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(q, s), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(r, s), VYN_NO_ERROR);
  Set(s, {0.25, 0.75, 0.5, 0.5, 0.125, 0.875, 1.0, 0.0});
  // Q's table is not its marginal: it depends on R.
  EXPECT_EQ(Cpt(s)->MarginalizeParent(q), VYN_OUT_OF_RANGE);
  // Through the network the refusal keeps the arc, so the table still lines
  // up with the parent list.
  vyntest::ExpectRefused(net.MarginalizeNode(q, s), VYN_OUT_OF_RANGE,
                         "Node [Q] cannot be marginalized out of node [S]: the definition of that node refuses");
  EXPECT_TRUE(net.GetParents(s).IsInList(q));
  ASSERT_EQ(net.GetNode(r)->Value()->SetEvidence(0), VYN_NO_ERROR);
  // R is a root here, but it is observed, and that is also refused.
  EXPECT_EQ(Cpt(s)->MarginalizeParent(r), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Dims(Table(s)), (std::vector<int>{2, 2, 2}));
  ExpectData(Table(s), {0.25, 0.75, 0.5, 0.5, 0.125, 0.875, 1.0, 0.0});
}

// Swapping the parent order of C makes B's dimension first: {3, 2, 2}, with a varying faster than
// b in the expected data.
TEST_F(CptTest, ParentOrderAndRemoval) {
  BuildTwoParents();
  ASSERT_EQ(net.ChangeOrderOfParents(c, Ints({1, 0})), VYN_NO_ERROR);
  EXPECT_EQ(Dims(Table(c)), (std::vector<int>{3, 2, 2}));
  std::vector<double> expected;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 2; ++i) {
      expected.push_back(X(i, j));
      expected.push_back(1.0 - X(i, j));
    }
  }
  ExpectData(Table(c), expected);

  // Removing a parent keeps the slice of its first outcome.
  ASSERT_EQ(net.RemoveArc(b, c), VYN_NO_ERROR);
  EXPECT_EQ(Dims(Table(c)), (std::vector<int>{2, 2}));
  ExpectData(Table(c), {X(0, 0), 1 - X(0, 0), X(1, 0), 1 - X(1, 0)});
}

// The equation kind is installed only for this test. Its nodes have no outcomes, so a CPT child
// refuses the arc and logs a generic rejection.
TEST_F(CptTest, ParentsOfOtherKindsOrWithoutOutcomesAreRefused) {
  vyntest::KindOverride equation(EquationKind());
  ASSERT_EQ(equation.result, VYN_NO_ERROR);
  ExpectMessages();
  int e = net.AddNode(VYN_EQUATION, "E");
  int p = build.Node(VYN_CPT, "P");
  int child = build.Node(VYN_CPT, "C");
  ASSERT_GE(e, 0);
  EXPECT_EQ(net.AddArc(e, child), VYN_WRONG_NODE_TYPE);
  EXPECT_EQ(ErrorH.GetError(0), VYN_WRONG_NODE_TYPE);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0), "Arc rejected by child node");
  ErrorH.Flush();

  // An emptied CPT has no outcomes to give a dimension.
  Cpt(p)->CleanUp(1);
  EXPECT_EQ(Cpt(p)->GetNumberOfOutcomes(), 0);
  EXPECT_EQ(net.AddArc(p, child), VYN_WRONG_NODE_TYPE);
  EXPECT_EQ(net.NumParents(child), 0);
  EXPECT_EQ(Dims(Table(child)), (std::vector<int>{2}));
}

// A parent that would make the table larger than a table can be is refused
// as too large; the child keeps its table and parents.
TEST_F(CptTest, ParentThatMakesTheTableTooLargeIsRefused) {
  ExpectMessages();
  int first = build.Node(VYN_CPT, "First", 1024, {});
  int second = build.Node(VYN_CPT, "Second", 1024, {});
  int third = build.Node(VYN_CPT, "Third", 1024, {});
  int child = build.Node(VYN_CPT, "C");
  ASSERT_EQ(net.AddArc(first, child), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(second, child), VYN_NO_ERROR);
  // 2^31 entries.
  EXPECT_EQ(net.AddArc(third, child), VYN_OUT_OF_MEMORY);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "Arc rejected by child node [C]: its table would be too large");
  EXPECT_EQ(net.NumParents(child), 2);
  EXPECT_EQ(net.NumChildren(third), 0);
  EXPECT_EQ(Dims(Table(child)), (std::vector<int>{1024, 1024, 2}));
}

// P is emptied after its arc exists. The next rebuild of C's table drops P's arc with exactly one
// message, since message 1 is null, and keeps Q.
TEST_F(CptTest, RebuildDropsAParentItCannotTake) {
  ExpectMessages();
  int p = build.Node(VYN_CPT, "P");
  int q = build.Node(VYN_CPT, "Q", 3, {});
  int child = build.Node(VYN_CPT, "C");
  ASSERT_EQ(net.AddArc(p, child), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(q, child), VYN_NO_ERROR);
  Cpt(p)->CleanUp(1);
  ASSERT_EQ(Cpt(child)->SetNumberOfOutcomes(3), VYN_NO_ERROR);
  EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0), "Node [C] cannot take node [P] as a parent: the arc is removed");
  EXPECT_EQ(ErrorH.GetErrorMessage(1), nullptr);
  // The remaining parent's dimension is the first, as its list position says.
  EXPECT_EQ(net.NumParents(child), 1);
  // The table is Q's 3 outcomes by C's new 3 outcomes.
  EXPECT_EQ(Dims(Table(child)), (std::vector<int>{3, 3}));
}

// P, the first parent of C, is turned into the equation kind. The message gives the new kind's
// type name, FAKE, from the fake definition. C keeps Q and a {2, 2} table and stays ready.
TEST_F(CptTest, ParentChangingToAnotherKindLosesItsArc) {
  vyntest::KindOverride equation(EquationKind());
  ASSERT_EQ(equation.result, VYN_NO_ERROR);
  int p = build.Node(VYN_CPT, "P", 3, {});
  int q = build.Node(VYN_CPT, "Q");
  int child = build.Node(VYN_CPT, "C");
  ASSERT_EQ(net.AddArc(p, child), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(q, child), VYN_NO_ERROR);
  ExpectMessages();
  ASSERT_EQ(net.GetNode(p)->ChangeType(VYN_EQUATION), VYN_NO_ERROR);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0), "The type change of node [P] to FAKE removes the arc from node [P] to node [C]");
  EXPECT_EQ(ErrorH.GetErrorMessage(1), nullptr);
  EXPECT_EQ(net.NumParents(child), 1);
  EXPECT_EQ(Dims(Table(child)), (std::vector<int>{2, 2}));
  EXPECT_TRUE(Cpt(child)->IsReady());
}

// One column of a root, and whether IsConsistent should accept it.
struct ColumnCase {
  std::vector<double> column;
  bool consistent;
};

// Lets gtest print the case in test names and failure output.
void PrintTo(const ColumnCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.column) << (c.consistent ? " consistent" : " inconsistent"); }

class ColumnSumTest : public CptTest, public ::testing::WithParamInterface<ColumnCase> {};

// SetProbabilities takes every column listed below, even those with negative or NaN entries, since
// Set asserts success. Consistency is judged afterwards and never affects IsReady.
TEST_P(ColumnSumTest, ConsistentInsideTheWindowOnly) {
  int r = build.Node(VYN_CPT, "R");
  Set(r, GetParam().column);
  EXPECT_EQ(Cpt(r)->IsConsistent(), GetParam().consistent);
  EXPECT_TRUE(Cpt(r)->IsReady());
}

// The sums 0.999996 and 1.000004 pass, while 0.999994 and 1.000006 fail, so the allowed gap from 1
// lies between 4e-6 and 6e-6. (-0.25, 1.25) sums to 1 yet fails on its entries, and NaN fails.
INSTANTIATE_TEST_SUITE_P(
    Window, ColumnSumTest,
    ::testing::Values(ColumnCase{{1.0, 0.0}, true}, ColumnCase{{0.5, 0.499996}, true},
                      ColumnCase{{0.5, 0.500004}, true}, ColumnCase{{0.5, 0.499994}, false},
                      ColumnCase{{0.5, 0.500006}, false}, ColumnCase{{0.5, 0.4999}, false},
                      ColumnCase{{-0.25, 1.25}, false},
                      ColumnCase{{std::numeric_limits<double>::quiet_NaN(), 1.0}, false}),
                         vyntest::PrintedName());

// Inputs of 11 or 13 values, and a {3, 2, 2} matrix of the right count (12) but the wrong shape,
// are all refused, and the table is unchanged.
TEST_F(CptTest, SetDefinitionNeedsTheTablesLengthOrShape) {
  BuildTwoParents();
  std::vector<double> before = Data(Table(c));
  VYN_cpt* def = Cpt(c);
  vyntest::ExpectRefused(def->SetDefinition(Doubles(std::vector<double>(11, 0.5))), VYN_OUT_OF_RANGE,
                         "Node [C] takes 12 probabilities: 11 given");
  vyntest::ExpectRefused(def->SetDefinition(Doubles(std::vector<double>(13, 0.5))), VYN_OUT_OF_RANGE,
                         "Node [C] takes 12 probabilities: 13 given");
  VYN_Dmatrix wrongShape(Ints({3, 2, 2}));
  wrongShape.FillWith(0.5);
  vyntest::ExpectRefused(def->SetDefinition(wrongShape), VYN_OUT_OF_RANGE,
                         "Node [C] cannot take a table of another shape than its own");
  ExpectData(Table(c), before);

  // A flat list of 12 values is read in the same order as a {2, 3, 2} matrix whose last index
  // varies fastest, so both give the same data.
  VYN_doubleArray list;  // filled as a list
  for (int i = 0; i < 12; ++i) list.Add(i % 2 == 0 ? 0.25 : 0.75);
  ASSERT_EQ(def->SetDefinition(list), VYN_NO_ERROR);
  ExpectData(Table(c), Data([] {
               VYN_Dmatrix m(Ints({2, 3, 2}));
               for (int i = 0; i < 12; ++i) m.GetItems()[i] = i % 2 == 0 ? 0.25 : 0.75;
               return m;
             }()));
  VYN_Dmatrix same(Ints({2, 3, 2}));
  same.FillWith(0.5);
  ASSERT_EQ(def->SetDefinition(same), VYN_NO_ERROR);
  ExpectData(Table(c), std::vector<double>(12, 0.5));

  vyntest::ExpectRefused(def->SetProbabilities(Doubles({0.5, 0.5})), VYN_OUT_OF_RANGE,
                         "Node [C] takes 12 probabilities: 2 given");
  ExpectData(Table(c), std::vector<double>(12, 0.5));
}

// Coordinates hold one index per dimension: A, B, then C. {1, 2, 1} reads 1 - X(1, 2) = 0.25.
TEST_F(CptTest, ProbabilityCoordinatesAreChecked) {
  BuildTwoParents();
  VYN_cpt* def = Cpt(c);
  double value = -1.0;
  ASSERT_EQ(def->GetProbability(Ints({1, 2, 1}), value), VYN_NO_ERROR);
  EXPECT_NEAR(value, 1.0 - X(1, 2), 1e-9);

  // Each bad case fails in one way: an index too large in B, an index too large in A, a negative
  // index, too few coordinates, too many, or none at all.
  const std::vector<VYN_intArray> bad = {Ints({1, 3, 1}), Ints({2, 0, 0}), Ints({0, 0, -1}),
                                         Ints({1, 2}), Ints({1, 2, 1, 0}), VYN_intArray()};
  for (const VYN_intArray& coords : bad) {
    EXPECT_EQ(def->GetProbability(coords, value), VYN_OUT_OF_RANGE);
    vyntest::ExpectRefused(def->SetProbability(coords, 0.5), VYN_OUT_OF_RANGE,
                           "Node [C] has no table cell at these coordinates");
  }
  // Values outside [0, 1] are refused, and entry 0 still holds X(0, 0).
  vyntest::ExpectRefused(def->SetProbability(Ints({0, 0, 0}), 1.5), VYN_OUT_OF_RANGE,
                         "Node [C] cannot take the probability 1.5: a probability lies in [0, 1]");
  vyntest::ExpectRefused(def->SetProbability(Ints({0, 0, 0}), -0.1), VYN_OUT_OF_RANGE,
                         "Node [C] cannot take the probability -0.1: a probability lies in [0, 1]");
  EXPECT_NEAR(Table(c).GetItems()[0], X(0, 0), 1e-9);

  ASSERT_EQ(def->SetProbability(Ints({0, 1, 1}), 0.0), VYN_NO_ERROR);
  ASSERT_EQ(def->GetProbability(Ints({0, 1, 1}), value), VYN_NO_ERROR);
  EXPECT_EQ(value, 0.0);

  // Coordinates step like an odometer with the last index fastest. From {0, 2, 1}, C rolls over
  // from 1 to 0, B rolls over from 2 to 0, and A carries to 1, giving {1, 0, 0}. Prev undoes this.
  VYN_intArray coords = Ints({0, 2, 1});
  ASSERT_EQ(def->NextCoordinates(coords), VYN_NO_ERROR);
  EXPECT_EQ(coords, Ints({1, 0, 0}));
  ASSERT_EQ(def->PrevCoordinates(coords), VYN_NO_ERROR);
  EXPECT_EQ(coords, Ints({0, 2, 1}));
}

// A copy keeps the handle, the renamed outcome and the table. A CPT built afresh for the same
// handle starts uniform until CopyParameters moves the table into it.
TEST_F(CptTest, CopiesKeepNamesAndTable) {
  BuildTwoParents();
  ASSERT_EQ(Cpt(c)->RenameOutcome(0, "yes"), VYN_NO_ERROR);
  VYN_cpt copy(*Cpt(c));
  EXPECT_TRUE(copy.IsReady());
  EXPECT_EQ(copy.Handle(), c);
  EXPECT_EQ(Names(copy), (std::vector<std::string>{"yes", "State1"}));
  ExpectData(copy.Table(), Data(Table(c)));

  // Parameters only, into another CPT.
  VYN_cpt other(c, &net);
  ExpectData(other.Table(), std::vector<double>(12, 0.5));
  Cpt(c)->CopyParameters(other);
  ExpectData(other.Table(), Data(Table(c)));
}

// A one-column utility table over P's three outcomes becomes a {3, 2} CPT. The probability of
// State0 is (u - min)/(max - min). For {10, 20, 30} that gives 0, 0.5 and 1, and for {30, -10, 10}
// it gives 1, 0 and 0.5. When all the utilities are equal the range is zero, and every column is
// (0, 1).
TEST_F(CptTest, ConversionFromUtilities) {
  int p = build.Node(VYN_CPT, "P", 3, {});
  int u = build.Node(VYN_CPT, "U");
  ASSERT_EQ(net.AddArc(p, u), VYN_NO_ERROR);
  struct Case {
    std::vector<double> utilities;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {{10, 20, 30}, {0, 1, 0.5, 0.5, 1, 0}},
      {{30, -10, 10}, {1, 0, 0, 1, 0.5, 0.5}},
      {{7, 7, 7}, {0, 1, 0, 1, 0, 1}},
  };
  for (const Case& k : cases) {
    FakeDefinition table(u, &net, VYN_TABLE);
    table.table.Setup(Ints({3, 1}));
    for (int i = 0; i < 3; ++i) table.table.GetItems()[i] = k.utilities[static_cast<size_t>(i)];
    ASSERT_EQ(Cpt(u)->Clone(table), VYN_NO_ERROR);
    EXPECT_EQ(Names(*Cpt(u)), (std::vector<std::string>{"State0", "State1"}));
    EXPECT_EQ(Dims(Table(u)), (std::vector<int>{3, 2}));
    ExpectData(Table(u), k.expected);
  }

  // More utilities than the node has columns: nothing is written past the
  // table, whose columns stay uniform.
  FakeDefinition tooMany(u, &net, VYN_TABLE);
  tooMany.table.Setup(Ints({5, 1}));
  for (int i = 0; i < 5; ++i) tooMany.table.GetItems()[i] = 10.0 * i;
  ASSERT_EQ(Cpt(u)->Clone(tooMany), VYN_NO_ERROR);
  EXPECT_EQ(Dims(Table(u)), (std::vector<int>{3, 2}));
  ExpectData(Table(u), std::vector<double>(6, 0.5));
}

// A LIST source gives its names to the CPT. All parents are dropped, and the single column is
// uniform at 1/3 each.
TEST_F(CptTest, ConversionFromDecisionsDropsTheArcs) {
  BuildTwoParents();
  FakeDefinition decision(c, &net, VYN_LIST);
  decision.ids.Add("go");
  decision.ids.Add("stay");
  decision.ids.Add("wait");
  ASSERT_EQ(Cpt(c)->Clone(decision), VYN_NO_ERROR);
  EXPECT_EQ(net.NumParents(c), 0);
  EXPECT_EQ(Names(*Cpt(c)), (std::vector<std::string>{"go", "stay", "wait"}));
  ExpectData(Table(c), {1.0 / 3, 1.0 / 3, 1.0 / 3});
}

// For each table-bearing kind, names and a table of the same {2, 3, 2} shape are copied as they
// are. The same fake is then given a {3, 2, 2} table of zeros; the result is uniform, so neither
// the zeros nor the table copied just before are kept.
TEST_F(CptTest, ConversionFromTablesOfOtherKinds) {
  BuildTwoParents();
  for (int type : {VYN_CPT, VYN_TRUTHTABLE, VYN_NOISY_MAX, VYN_NOISY_ADDER}) {
    FakeDefinition source(c, &net, type);
    source.ids.Add("lo");
    source.ids.Add("hi");
    source.table.Setup(Ints({2, 3, 2}));
    for (int i = 0; i < 12; ++i) source.table.GetItems()[i] = i % 2 == 0 ? 0.125 : 0.875;
    ASSERT_EQ(Cpt(c)->Clone(source), VYN_NO_ERROR) << type;
    EXPECT_EQ(Names(*Cpt(c)), (std::vector<std::string>{"lo", "hi"}));
    ExpectData(Table(c), Data(source.table));

    // A table of another shape is not taken: the columns stay uniform.
    source.table.Setup(Ints({3, 2, 2}));
    source.table.FillWith(0.0);
    ASSERT_EQ(Cpt(c)->Clone(source), VYN_NO_ERROR);
    ExpectData(Table(c), std::vector<double>(12, 0.5));
  }
}

// A gate source has no names of its own, and the CPT takes True and False. On the root R the
// column is uniform.
TEST_F(CptTest, ConversionFromGates) {
  int r = build.Node(VYN_CPT, "R");
  int child = build.Node(VYN_CPT, "C");
  ASSERT_EQ(net.AddArc(r, child), VYN_NO_ERROR);
  for (int type : {VYN_CAST, VYN_DEMORGAN}) {
    FakeDefinition root(r, &net, type);
    ASSERT_EQ(Cpt(r)->Clone(root), VYN_NO_ERROR);
    EXPECT_EQ(Names(*Cpt(r)), (std::vector<std::string>{"True", "False"}));
    ExpectData(Table(r), {0.5, 0.5});

    // With parents the gate's outcomes come along and the table is made
    // for the parents the CPT takes (a gate's table of gate parents is not).
    FakeDefinition gate(child, &net, type);
    // The child's table is built for its CPT parent R, two columns of two, all 0.5.
    ASSERT_EQ(Cpt(child)->Clone(gate), VYN_NO_ERROR);
    EXPECT_EQ(Names(*Cpt(child)), (std::vector<std::string>{"True", "False"}));
    ExpectData(Table(child), {0.5, 0.5, 0.5, 0.5});
    EXPECT_TRUE(Cpt(child)->IsReady());
  }
}

// A MAU source gives the default two outcomes. An equation source leaves zero outcomes, so the
// count is reset to 2 before the next case. The unknown kind is refused, but it also leaves zero
// outcomes.
TEST_F(CptTest, ConversionOfOtherSources) {
  int r = build.Node(VYN_CPT, "R");
  FakeDefinition mau(r, &net, VYN_MAU);
  ASSERT_EQ(Cpt(r)->Clone(mau), VYN_NO_ERROR);
  EXPECT_EQ(Names(*Cpt(r)), (std::vector<std::string>{"State0", "State1"}));

  FakeDefinition equation(r, &net, VYN_EQUATION);
  ASSERT_EQ(Cpt(r)->Clone(equation), VYN_NO_ERROR);
  EXPECT_EQ(Cpt(r)->GetNumberOfOutcomes(), 0);
  ASSERT_EQ(Cpt(r)->SetNumberOfOutcomes(2), VYN_NO_ERROR);

  FakeDefinition unknown(r, &net, VYN_DISTRIBUTION);
  EXPECT_EQ(Cpt(r)->Clone(unknown), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Cpt(r)->GetNumberOfOutcomes(), 0);
  ASSERT_EQ(Cpt(r)->SetNumberOfOutcomes(2), VYN_NO_ERROR);

  // A source that is not ready changes nothing.
  FakeDefinition unbound(-1, nullptr, VYN_CPT);
  Set(r, {0.25, 0.75});
  EXPECT_EQ(Cpt(r)->Clone(unbound), VYN_OBJECT_NOT_READY);
  ExpectData(Table(r), {0.25, 0.75});
}

// A node outside the temporal plate refuses temporal tables as a wrong node type, both as a list
// and as a matrix. Inside the plate, order 1 is refused for lack of a temporal arc of that order,
// and the getter gives null.
TEST_F(CptTest, TemporalTablesNeedAPlateNode) {
  int r = build.Node(VYN_CPT, "R");
  VYN_Dmatrix m(Ints({2}));
  vyntest::ExpectRefused(Cpt(r)->SetTemporalProbabilities(1, Doubles({0.5, 0.5})), VYN_WRONG_NODE_TYPE,
                         "Node [R] is not in the temporal plate: it has no definitions per temporal order");
  vyntest::ExpectRefused(Cpt(r)->SetTemporalProbabilities(1, m), VYN_WRONG_NODE_TYPE,
                         "Node [R] is not in the temporal plate: it has no definitions per temporal order");
  ASSERT_EQ(net.SetTemporalType(r, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  vyntest::ExpectRefused(Cpt(r)->SetTemporalProbabilities(1, Doubles({0.5, 0.5})), VYN_OUT_OF_RANGE,
                         "Node [R] has no definition of temporal order 1: no temporal arc of that order comes into it");
  vyntest::ExpectRefused(Cpt(r)->SetTemporalProbabilities(1, m), VYN_OUT_OF_RANGE,
                         "Node [R] has no definition of temporal order 1: no temporal arc of that order comes into it");
  EXPECT_EQ(Cpt(r)->GetTemporalProbabilities(1), nullptr);
}

}  // namespace
}  // namespace defcpt_test

namespace defcpt_test {
namespace {

// Soft evidence on a CAST or DeMorgan gate. During a belief update it hangs
// under a temporary likelihood node "@", a CPT, which takes the gate as its
// parent, while a CPT of the user's refuses one. Every algorithm answers as
// for CPTs of the same tables: the exact ones as the oracle does (to 1e-9),
// the samplers (20,000 samples, seeded) to 0.03. Three gates of one kind:
//
//   X ---> Y ---> Z      Y weighs X, Z weighs Y
struct GateKind {
  // Used in the instance names.
  const char* name;
  int type;
};

void PrintTo(const GateKind& k, std::ostream* os) { *os << k.name; }

// The two gate kinds; each is combined with every evidence placement, 2 × 4 = 8 instances.
const GateKind kGateKinds[] = {{"Cast", VYN_CAST}, {"DeMorgan", VYN_DEMORGAN}};

// Where the evidence lies: soft evidence (weights of True, False) and hard
// evidence (an outcome, -1 for none) on X, Y and Z.
struct GateEvidence {
  const char* name;
  // One entry per node in the order X, Y, Z, each holding the weights of True and False.
  std::vector<std::vector<double>> soft;  // per node; empty for none
  // One outcome index per node in the same order; -1 leaves the node unobserved.
  std::vector<int> hard;
};

// SoftBesideHard puts soft evidence on Y and observes Z at outcome 0.
const GateEvidence kGateEvidence[] = {
    {"SoftOnTheRoot", {{0.2, 0.8}, {}, {}}, {-1, -1, -1}},
    {"SoftInTheMiddle", {{}, {0.9, 0.3}, {}}, {-1, -1, -1}},
    {"SoftOnTwoGates", {{0.2, 0.8}, {}, {0.6, 0.1}}, {-1, -1, -1}},
    {"SoftBesideHard", {{}, {0.25, 0.75}, {}}, {-1, -1, 0}},
};

// Sets the weights on parent 0 of the gate. For CAST, w goes to the True side and -w/2 to the
// False side; for DeMorgan the parent weight is w. The reference dynamic_cast throws std::bad_cast
// if the definition is of another kind. A failed ASSERT returns only from this helper.
void SetGateWeights(VYN_network& net, int type, int child, double w) {
  VYN_nodeDefinition* def = net.GetNode(child)->Definition();
  if (type == VYN_CAST) {
    auto& cast = dynamic_cast<VYN_cast&>(*def);
    ASSERT_EQ(cast.SetWeight(0, true, w), VYN_NO_ERROR);
    ASSERT_EQ(cast.SetWeight(0, false, -w / 2), VYN_NO_ERROR);
  } else {
    ASSERT_EQ(dynamic_cast<VYN_demorgan&>(*def).SetParentWeight(0, w), VYN_NO_ERROR);
  }
}

class GateSoftEvidenceTest : public vyntest::VynTest,
                             public ::testing::WithParamInterface<std::tuple<GateKind, GateEvidence>> {};

TEST_P(GateSoftEvidenceTest, EveryAlgorithmTakesItAsOnACptOfTheSameTable) {
  const int type = std::get<0>(GetParam()).type;
  const GateEvidence& e = std::get<1>(GetParam());
  VYN_network net;
  std::vector<int> gates;
  // Each gate after the first takes the one before as its parent, forming the chain X → Y → Z.
  for (const char* id : {"X", "Y", "Z"}) {
    gates.push_back(net.AddNode(type, id));
    ASSERT_GE(gates.back(), 0);
    if (gates.size() > 1) {
      ASSERT_EQ(net.AddArc(gates[gates.size() - 2], gates.back()), VYN_NO_ERROR);
    }
  }
  SetGateWeights(net, type, gates[1], 0.6);
  SetGateWeights(net, type, gates[2], 0.8);
  // A CPT of the user's still refuses a gate parent.
  const int plain = net.AddNode(VYN_CPT, "P");
  vyntest::ExpectRefused(net.AddArc(gates[0], plain), VYN_WRONG_NODE_TYPE, "Arc rejected by child node");
  ASSERT_EQ(net.DeleteNode(plain), VYN_NO_ERROR);
  for (std::size_t i = 0; i < gates.size(); ++i) {
    VYN_nodeValue* v = net.GetNode(gates[i])->Value();
    if (!e.soft[i].empty()) {
      ASSERT_EQ(v->SetSoftEvidence(e.soft[i]), VYN_NO_ERROR);
    }
    if (e.hard[i] >= 0) {
      ASSERT_EQ(v->SetEvidence(e.hard[i]), VYN_NO_ERROR);
    }
  }
  // The brute-force answer is computed once, after all evidence is set and before any algorithm
  // runs.
  const vyntest::BruteForce truth = vyntest::Enumerate(net);
  const int nodes = net.GetNumberOfNodes();
  const int exact[] = {VYN_ALG_BN_CLUSTERING, VYN_ALG_BN_PEARL, VYN_ALG_BN_LBP, VYN_ALG_BN_NEW_CLUSTERING,
                       VYN_ALG_BN_LINEAR_DECOMP, VYN_ALG_BN_RECURSIVE_DECOMP};
  // Each exact algorithm must match the enumeration to 1e-9. Checking the node count after each
  // update shows that no node added during the update is left behind.
  for (int algorithm : exact) {
    net.SetDefaultBNAlgorithm(algorithm);
    const vyntest::UpdateAnswer got = vyntest::AnswerUpdate(net, false);
    ASSERT_EQ(got.status, VYN_NO_ERROR) << "algorithm " << algorithm << ": " << got.message;
    vyntest::ExpectBeliefs(net, truth, gates, 1e-9, "algorithm " + std::to_string(algorithm));
    EXPECT_EQ(net.GetNumberOfNodes(), nodes);
  }
  // Each sampler draws 20,000 samples. The C library seed and the sampling test seed are both set
  // to 7 before each update, so the results repeat from run to run. The test seed is cleared right
  // after each update, so it does not reach other tests.
  net.numberOfSamples = 20000;
  const int samplers[] = {VYN_ALG_BN_HENRION,  VYN_ALG_BN_LSAMPLING,   VYN_ALG_BN_SELF_IMPORTANCE,
                          VYN_ALG_BN_BKSAMPLING, VYN_ALG_BN_AISSAMPLING, VYN_ALG_BN_EPISSAMPLING};
  for (int algorithm : samplers) {
    net.SetDefaultBNAlgorithm(algorithm);
    net.InvalidateAllBeliefs();
    std::srand(7);
    VYN_SetSamplingTestSeed(7);
    const int res = net.UpdateBeliefs();
    VYN_ClearSamplingTestSeed();
    ASSERT_EQ(res, VYN_NO_ERROR) << "algorithm " << algorithm << ": " << ErrorH.GetLastErrorMessage();
    vyntest::ExpectBeliefs(net, truth, gates, 0.03, "algorithm " + std::to_string(algorithm));
  }
}

// The instance name joins the kind and the placement, as in Cast_SoftOnTheRoot.
INSTANTIATE_TEST_SUITE_P(Gates, GateSoftEvidenceTest,
                         ::testing::Combine(::testing::ValuesIn(kGateKinds), ::testing::ValuesIn(kGateEvidence)),
                         [](const ::testing::TestParamInfo<std::tuple<GateKind, GateEvidence>>& param) {
                           return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
                         });

}  // namespace
}  // namespace defcpt_test
