// The truth table: resulting states per column, the last-maximum rule that
// makes columns deterministic, its consistency rule, the checks of its
// readers and writers, and how its states follow parent and outcome changes
// and conversions. Networks are built per test from these shapes (arcs point
// down, outcome counts in brackets):
//
//   one parent:  A[3]        two parents:  A[3]   B[2]       alone:  T[2]
//                 |                           \   /
//                T[2]                          T[2]
#include "definitions/deftruthtable.h"

#include "definitions/defcast.h"
#include "definitions/defcpt.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"
#include "defarrays.h"
#include "netbuild.h"
#include "vyntest.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace deftruthtable_test {
namespace {

using vyntest::Data;
using vyntest::Doubles;
using vyntest::Ints;
using vyntest::Items;
using vyntest::Names;

class TruthTableTest : public vyntest::VynTest {
 protected:
  // Def returns the node's definition as a reference; TT casts it to a truth table.
  VYN_nodeDefinition& Def(int h) { return *net.GetNode(h)->Definition(); }
  // A reference dynamic_cast throws std::bad_cast on a mismatch, so a call on a node of another
  // kind fails at this point.
  VYN_truthTable& TT(int h) { return dynamic_cast<VYN_truthTable&>(Def(h)); }
  // The readers append, so each call fills a fresh array to return only this node's states.
  std::vector<int> States(int h) {
    VYN_intArray out;
    EXPECT_EQ(TT(h).GetResultingStates(out), VYN_NO_ERROR);
    return Items(out);
  }

  // net must come before build, which is constructed with a reference to it.
  VYN_network net;
  vyntest::Builder build{net};
};

TEST_F(TruthTableTest, NewTablePointsAtTheFirstOutcome) {
  int a = build.Node(VYN_CPT, "A", 3, {});
  int t = build.Node(VYN_TRUTHTABLE, "T");
  ASSERT_EQ(net.AddArc(a, t), VYN_NO_ERROR);
  EXPECT_EQ(Def(t).GetType(), VYN_TRUTHTABLE);
  EXPECT_STREQ(Def(t).GetTypeName(), "TRUTHTABLE");
  EXPECT_EQ(net.GetNode(t)->Value()->GetType(), VYN_BELIEFVECTOR);
  EXPECT_EQ(Names(Def(t)), (std::vector<std::string>{"State0", "State1"}));
  // Each of A's three columns holds T's two outcomes contiguously, with 1 on outcome 0.
  EXPECT_EQ(States(t), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Data(TT(t).Table()), (std::vector<double>{1, 0, 1, 0, 1, 0}));
  EXPECT_TRUE(TT(t).IsConsistent());

  // A new outcome count keeps the table deterministic.
  int lone = build.Node(VYN_TRUTHTABLE, "L", 3, {});
  // With no parents there is a single column over L's three outcomes.
  EXPECT_EQ(Data(TT(lone).Table()), (std::vector<double>{1, 0, 0}));
  EXPECT_TRUE(TT(lone).IsConsistent());
}

// A column made consistent keeps 1.0 at its last maximum.
TEST_F(TruthTableTest, MakeConsistentKeepsTheLastMaximum) {
  struct Case {
    std::vector<double> column;
    std::vector<double> expected;
    int state;  // GetResultingState; -2 for none
  };
  // Ties go to the later outcome: (0.5, 0.5, 0) gives 1, and an all-zero column gives 2. The
  // all-negative column comes out as zeros with no resulting state, while the all-zero one still
  // has one.
  const Case cases[] = {
      {{0.5, 0.5, 0.0}, {0, 1, 0}, 1},  {{0.7, 0.3, 0.0}, {1, 0, 0}, 0},
      {{0.0, 0.0, 0.0}, {0, 0, 1}, 2},  {{0.2, 0.6, 0.2}, {0, 1, 0}, 1},
      {{-1, -2, -0.5}, {0, 0, 0}, VYN_OUT_OF_RANGE},
  };
  int t = build.Node(VYN_TRUTHTABLE, "T", 3, {});
  for (const Case& k : cases) {
    ASSERT_EQ(TT(t).SetDefinition(Doubles(k.column)), VYN_NO_ERROR);
    ASSERT_EQ(TT(t).MakeConsistent(), VYN_NO_ERROR);
    EXPECT_EQ(Data(TT(t).Table()), k.expected) << k.column[0];
    // T has no parents, so the coordinate list holds only an entry for T's own outcome.
    VYN_intArray own = Ints({2});
    EXPECT_EQ(TT(t).GetResultingState(own), k.state);
    EXPECT_EQ(TT(t).IsConsistent(), k.state >= 0);
  }
}

TEST_F(TruthTableTest, OnlyZerosAndOnesAreConsistent) {
  int t = build.Node(VYN_TRUTHTABLE, "T");
  struct Case {
    double first;
    bool consistent;
  };
  // 0.999999 + 0.000001 sums to 1 within the CPT's window, yet is no state.
  for (const Case& k : {Case{0.999999, false}, Case{1.0, true}, Case{0.5, false}}) {
    // Each column's two entries sum to 1.
    ASSERT_EQ(TT(t).SetDefinition(Doubles({k.first, 1.0 - k.first})), VYN_NO_ERROR);
    // IsConsistent is read only after CheckConsistency has run on the new column.
    TT(t).CheckConsistency(1);
    EXPECT_EQ(TT(t).IsConsistent(), k.consistent) << k.first;
  }
  // Zeros and ones alone are not enough: every column needs its one.
  ASSERT_EQ(TT(t).SetDefinition(Doubles({0, 0})), VYN_NO_ERROR);
  TT(t).CheckConsistency(1);
  EXPECT_FALSE(TT(t).IsConsistent());
}

TEST_F(TruthTableTest, SetResultingStatesChecksBeforeWriting) {
  int a = build.Node(VYN_CPT, "A", 3, {});
  int t = build.Node(VYN_TRUTHTABLE, "T");
  ASSERT_EQ(net.AddArc(a, t), VYN_NO_ERROR);
  ASSERT_EQ(TT(t).SetResultingStates(Ints({1, 0, 1})), VYN_NO_ERROR);
  // Each column is one-hot over T's two outcomes: states 1, 0, 1 give {0, 1, 1, 0, 0, 1}.
  EXPECT_EQ(Data(TT(t).Table()), (std::vector<double>{0, 1, 1, 0, 0, 1}));

  // The table is saved to show that none of the four refused calls writes anything: a state of 2,
  // a state of -1, two states for three columns, and a null pointer.
  const std::vector<double> before = Data(TT(t).Table());
  vyntest::ExpectRefused(TT(t).SetResultingStates(Ints({1, 2, 0})), VYN_OUT_OF_RANGE,
                         "Node [T] cannot take the resulting state 2 in column 1: it has 2 outcomes");
  vyntest::ExpectRefused(TT(t).SetResultingStates(Ints({1, -1, 0})), VYN_OUT_OF_RANGE,
                         "Node [T] cannot take the resulting state -1 in column 1: it has 2 outcomes");
  vyntest::ExpectRefused(TT(t).SetResultingStates(Ints({1, 0})), VYN_INVALID_VALUE,
                         "Node [T] takes 3 resulting states, one per column: 2 given");
  vyntest::ExpectRefused(TT(t).SetResultingStates(static_cast<const int*>(nullptr)), VYN_OUT_OF_RANGE,
                         "Node [T] takes 3 resulting states, one per column: none given");
  EXPECT_EQ(Data(TT(t).Table()), before);

  // A list filled through its vector view counts by its size.
  VYN_intArray vector;
  vector.SetSize(3);
  vector[0] = 0;
  vector[1] = 1;
  vector[2] = 0;
  ASSERT_EQ(TT(t).SetDefinition(vector), VYN_NO_ERROR);
  EXPECT_EQ(States(t), (std::vector<int>{0, 1, 0}));

  // By names: an unknown name stands for outcome 0.
  VYN_stringArray names;
  // "nothing" is no outcome name, so column 1 gets outcome 0.
  for (const char* s : {"State1", "nothing", "State1"}) names.Add(s);
  ASSERT_EQ(TT(t).SetDefinition(names), VYN_NO_ERROR);
  EXPECT_EQ(States(t), (std::vector<int>{1, 0, 1}));
  VYN_stringArray read;
  // Reading back gives names, and column 1 reads State0.
  ASSERT_EQ(TT(t).GetResultingStates(read), VYN_NO_ERROR);
  ASSERT_EQ(read.NumItems(), 3);
  EXPECT_STREQ(read.Subscript(0), "State1");
  EXPECT_STREQ(read.Subscript(1), "State0");
  VYN_stringArray two;
  two.Add("State1");
  two.Add("State0");
  vyntest::ExpectRefused(TT(t).SetResultingStates(two), VYN_INVALID_VALUE,
                         "Node [T] takes 3 resulting states, one per column: 2 given");

  // The list readers append.
  VYN_intArray appended = Ints({9});
  // The 9 already in the array stays first, and the three states follow it.
  ASSERT_EQ(TT(t).GetResultingStates(appended), VYN_NO_ERROR);
  EXPECT_EQ(Items(appended), (std::vector<int>{9, 1, 0, 1}));
}

TEST_F(TruthTableTest, SingleStateCoordinatesAreChecked) {
  int a = build.Node(VYN_CPT, "A", 3, {});
  int b = build.Node(VYN_CPT, "B");
  int t = build.Node(VYN_TRUTHTABLE, "T", 3, {});
  ASSERT_EQ(net.AddArc(a, t), VYN_NO_ERROR);
  // Columns run over A x B, 3 x 2 = 6. A coordinate list is (a, b, own outcome).
  ASSERT_EQ(net.AddArc(b, t), VYN_NO_ERROR);

  VYN_intArray at = Ints({2, 1, 2});
  // Both the set and the read leave the last coordinate at 0: {2, 1, 2} and {2, 1, 1} both come
  // back as {2, 1, 0}.
  ASSERT_EQ(TT(t).SetResultingState(at), VYN_NO_ERROR);
  EXPECT_EQ(Items(at), (std::vector<int>{2, 1, 0}));
  at = Ints({2, 1, 1});
  EXPECT_EQ(TT(t).GetResultingState(at), 2);
  EXPECT_EQ(Items(at), (std::vector<int>{2, 1, 0}));
  // The last column (A=2, B=1) alone changed.
  EXPECT_EQ(States(t), (std::vector<int>{0, 0, 0, 0, 0, 2}));
  VYN_intArray viaProbability = Ints({0, 1, 1});
  // On this truth table, a probability of 0.25 still makes outcome 1 the resulting state of column
  // (0, 1), which is index 1.
  ASSERT_EQ(TT(t).SetProbability(viaProbability, 0.25), VYN_NO_ERROR);
  EXPECT_EQ(States(t), (std::vector<int>{0, 1, 0, 0, 0, 2}));

  // Too few, too many or out-of-range coordinates change nothing.
  const std::vector<double> before = Data(TT(t).Table());
  // The list holds two and four coordinates, A = 3, B = 2, own = 3, and a negative index; each is
  // outside the 3 x 2 x 3 table.
  const VYN_intArray bad[] = {Ints({2, 1}), Ints({2, 1, 0, 0}), Ints({3, 0, 0}),
                              Ints({0, 2, 0}), Ints({0, 0, 3}), Ints({-1, 0, 0})};
  for (const VYN_intArray& coordinates : bad) {
    VYN_intArray set = coordinates;
    VYN_intArray get = coordinates;
    vyntest::ExpectRefused(TT(t).SetResultingState(set), VYN_OUT_OF_RANGE,
                           "Node [T] has no table cell at these coordinates");
    EXPECT_EQ(TT(t).GetResultingState(get), VYN_OUT_OF_RANGE);
    // A refused set does not rewrite the trailing coordinate.
    EXPECT_EQ(Items(set), Items(coordinates));
  }
  EXPECT_EQ(Data(TT(t).Table()), before);
}

// A definition emptied by a refused conversion has no outcomes: every reader
// and writer of states answers -2 instead of dividing by zero.
TEST_F(TruthTableTest, NoOutcomesNoStates) {
  int t = build.Node(VYN_TRUTHTABLE, "T");
  TT(t).CleanUp(1);
  ASSERT_EQ(TT(t).GetNumberOfOutcomes(), 0);
  VYN_intArray states;
  EXPECT_EQ(TT(t).GetResultingStates(states), VYN_OUT_OF_RANGE);
  // The refused reader appends nothing.
  EXPECT_EQ(states.NumItems(), 0);
  VYN_stringArray names;
  EXPECT_EQ(TT(t).GetResultingStates(names), VYN_OUT_OF_RANGE);
  vyntest::ExpectRefused(TT(t).SetResultingStates(Ints({0})), VYN_OUT_OF_RANGE, "Node [T] has no outcomes");
  // The pointer form is refused as well, even for a single state.
  const int zero = 0;
  vyntest::ExpectRefused(TT(t).SetResultingStates(&zero), VYN_OUT_OF_RANGE, "Node [T] has no outcomes");
  VYN_intArray at = Ints({0});
  EXPECT_EQ(TT(t).GetResultingState(at), VYN_OUT_OF_RANGE);
  vyntest::ExpectRefused(TT(t).SetResultingState(at), VYN_OUT_OF_RANGE,
                         "Node [T] has no table cell at these coordinates");
  // Making an empty table consistent succeeds and has nothing to do.
  EXPECT_EQ(TT(t).MakeConsistent(), VYN_NO_ERROR);
}

TEST_F(TruthTableTest, StatesFollowTheParentsOutcomes) {
  int a = build.Node(VYN_CPT, "A", 3, {});
  int t = build.Node(VYN_TRUTHTABLE, "T", 3, {});
  ASSERT_EQ(net.AddArc(a, t), VYN_NO_ERROR);
  ASSERT_EQ(TT(t).SetResultingStates(Ints({2, 0, 1})), VYN_NO_ERROR);

  // New parent outcomes point at the node's last outcome.
  ASSERT_EQ(Def(a).AddOutcome("x"), VYN_NO_ERROR);
  EXPECT_EQ(States(t), (std::vector<int>{2, 0, 1, 2}));
  // y's column is inserted at 1 with state 2, and the old columns shift right.
  ASSERT_EQ(Def(a).InsertOutcome(1, "y"), VYN_NO_ERROR);
  EXPECT_EQ(States(t), (std::vector<int>{2, 2, 0, 1, 2}));
  EXPECT_TRUE(TT(t).IsConsistent());
  ASSERT_EQ(Def(a).RemoveOutcome(0), VYN_NO_ERROR);
  EXPECT_EQ(States(t), (std::vector<int>{2, 0, 1, 2}));
  // Reversing the four columns turns {2, 0, 1, 2} into {2, 1, 0, 2}.
  ASSERT_EQ(Def(a).ChangeOrderOfOutcomes(Ints({3, 2, 1, 0})), VYN_NO_ERROR);
  EXPECT_EQ(States(t), (std::vector<int>{2, 1, 0, 2}));
}

TEST_F(TruthTableTest, StatesFollowItsOwnOutcomesAndTheParentOrder) {
  int a = build.Node(VYN_CPT, "A", 3, {});
  int b = build.Node(VYN_CPT, "B");
  int t = build.Node(VYN_TRUTHTABLE, "T", 3, {});
  ASSERT_EQ(net.AddArc(a, t), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(b, t), VYN_NO_ERROR);
  // Columns (A, B): (0,0) (0,1) (1,0) (1,1) (2,0) (2,1).
  ASSERT_EQ(TT(t).SetResultingStates(Ints({0, 1, 2, 0, 1, 2})), VYN_NO_ERROR);

  // Column (b, a), at 3b + a, takes the old state at 2a + b. For example, (0, 1) takes old index
  // 2, which has state 2.
  ASSERT_EQ(net.ChangeOrderOfParents(t, Ints({1, 0})), VYN_NO_ERROR);
  // Columns (B, A): (0,0) (0,1) (0,2) (1,0) (1,1) (1,2).
  EXPECT_EQ(States(t), (std::vector<int>{0, 2, 1, 1, 0, 2}));

  // Inserting an outcome at 0 shifts every state index up by one.
  ASSERT_EQ(Def(t).InsertOutcome(0, "z"), VYN_NO_ERROR);
  EXPECT_EQ(States(t), (std::vector<int>{1, 3, 2, 2, 1, 3}));
  // Reversing four outcomes maps state s to 3 - s, for example 3 to 0 and 1 to 2.
  ASSERT_EQ(Def(t).ChangeOrderOfOutcomes(Ints({3, 2, 1, 0})), VYN_NO_ERROR);
  EXPECT_EQ(States(t), (std::vector<int>{2, 0, 1, 1, 2, 0}));
  EXPECT_TRUE(TT(t).IsConsistent());

  ASSERT_EQ(net.RemoveArc(b, t), VYN_NO_ERROR);  // keeps B's first outcome
  // In (B, A) order the B = 0 columns are the first three.
  EXPECT_EQ(States(t), (std::vector<int>{2, 0, 1}));
}

TEST_F(TruthTableTest, ConversionsWithTheCpt) {
  int a = build.Node(VYN_CPT, "A");
  int n = build.Node(VYN_CPT, "N");
  ASSERT_EQ(net.AddArc(a, n), VYN_NO_ERROR);
  ASSERT_EQ(Def(n).RenameOutcome(0, "lo"), VYN_NO_ERROR);
  // A has two outcomes, so N has two columns: (0.3, 0.7) and (0.5, 0.5).
  ASSERT_EQ(Def(n).SetDefinition(Doubles({0.3, 0.7, 0.5, 0.5})), VYN_NO_ERROR);

  // CPT to truth table: names kept, each column its last maximum.
  ASSERT_EQ(net.GetNode(n)->ChangeType(VYN_TRUTHTABLE), VYN_NO_ERROR);
  EXPECT_EQ(Names(Def(n)), (std::vector<std::string>{"lo", "State1"}));
  // The tie in the second column goes to the later outcome, State1.
  EXPECT_EQ(Data(TT(n).Table()), (std::vector<double>{0, 1, 0, 1}));
  EXPECT_TRUE(TT(n).IsConsistent());
  EXPECT_EQ(net.GetParents(n).NumItems(), 1);

  // Truth table to CPT: names and table stay.
  ASSERT_EQ(TT(n).SetResultingStates(Ints({0, 1})), VYN_NO_ERROR);
  ASSERT_EQ(net.GetNode(n)->ChangeType(VYN_CPT), VYN_NO_ERROR);
  VYN_cpt& cpt = dynamic_cast<VYN_cpt&>(Def(n));
  EXPECT_EQ(cpt.GetType(), VYN_CPT);
  EXPECT_EQ(Names(cpt), (std::vector<std::string>{"lo", "State1"}));
  EXPECT_EQ(Data(cpt.Table()), (std::vector<double>{1, 0, 0, 1}));

  // A copy of the network copies the truth table as it is.
  int c = build.Node(VYN_TRUTHTABLE, "C");
  ASSERT_EQ(net.AddArc(a, c), VYN_NO_ERROR);
  ASSERT_EQ(TT(c).SetResultingStates(Ints({1, 0})), VYN_NO_ERROR);
  VYN_network copy(net);
  VYN_node* copied = copy.GetNode(c);
  ASSERT_NE(copied, nullptr);
  ASSERT_EQ(copied->Definition()->GetType(), VYN_TRUTHTABLE);
  VYN_intArray states;
  ASSERT_EQ(dynamic_cast<VYN_truthTable&>(*copied->Definition()).GetResultingStates(states),
            VYN_NO_ERROR);
  EXPECT_EQ(Items(states), (std::vector<int>{1, 0}));
}

// A gate without parents converts into "True" and "False"; the uniform
// column keeps its last outcome.
TEST_F(TruthTableTest, ConversionFromAGateWithoutParents) {
  int g = build.Node(VYN_CAST, "G");
  ASSERT_EQ(net.GetNode(g)->ChangeType(VYN_TRUTHTABLE), VYN_NO_ERROR);
  EXPECT_EQ(Names(Def(g)), (std::vector<std::string>{"True", "False"}));
  // State 1 is the second name, "False".
  EXPECT_EQ(States(g), (std::vector<int>{1}));
}

TEST_F(TruthTableTest, TemporalStatesNeedAPlateNodeAndATable) {
  int t = build.Node(VYN_TRUTHTABLE, "T");
  const int state = 1;
  VYN_intArray states;
  const std::string notPlate = "Node [T] is not in the temporal plate: it has no definitions per temporal order";
  // Outside the temporal plate, the pointer form and the array form of the writer, and the reader,
  // all answer WRONG_NODE_TYPE.
  vyntest::ExpectRefused(TT(t).SetTemporalResultingStates(1, &state), VYN_WRONG_NODE_TYPE, notPlate);
  vyntest::ExpectRefused(TT(t).SetTemporalResultingStates(1, Ints({1})), VYN_WRONG_NODE_TYPE, notPlate);
  EXPECT_EQ(TT(t).GetTemporalResultingStates(1, states), VYN_WRONG_NODE_TYPE);
  ASSERT_EQ(net.SetTemporalType(t, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  // In the plate but with no temporal arc of order 1, the answer becomes OUT_OF_RANGE, and the
  // reader appends nothing.
  vyntest::ExpectRefused(TT(t).SetTemporalResultingStates(1, &state), VYN_OUT_OF_RANGE,
                         "Node [T] has no definition of temporal order 1: no temporal arc of that order comes into it");
  EXPECT_EQ(TT(t).GetTemporalResultingStates(1, states), VYN_OUT_OF_RANGE);
  EXPECT_EQ(states.NumItems(), 0);
}

}  // namespace
}  // namespace deftruthtable_test
