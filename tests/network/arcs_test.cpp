// Arcs and graph queries of VYN_network.
//
// Most tests use this graph (handles in brackets, given in the order the
// nodes were added, so that handle order is not a topological order):
//
//   A[2]    B[4]
//    |  \    |
//    |   \   |
//    v    v  v
//   C[1]  D[3]
//    |   / |
//    v  v  v
//   E[0]  F[5]
//
// Arcs added in this order: A->C, A->D, B->D, C->E, D->E, D->F, so the parent
// lists are C: A; D: A, B; E: C, D; F: D.

#include "network/network.h"

#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "testkinds.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace arcs_test {
namespace {

// Number of records in the error log.
int LogCount() {
  // Counts by asking for record 0, 1, 2 and so on until GetErrorMessage gives null, so the result
  // is the first index with no record; an empty log gives 0.
  int n = 0;
  while (ErrorH.GetErrorMessage(n) != nullptr) ++n;
  return n;
}

// Copies the array into a std::vector so that whole lists can be compared and printed by
// EXPECT_EQ.
std::vector<int> Items(const VYN_intArray& a) {
  std::vector<int> v;
  for (int i = 0; i < a.NumItems(); ++i) v.push_back(a.Subscript(i));
  return v;
}

// Builds a VYN_intArray in the vector's order, for the position lists and node lists handed to the
// network.
VYN_intArray Array(const std::vector<int>& v) {
  VYN_intArray a;
  for (int x : v) a.Add(x);
  return a;
}

// The cast is unchecked: the caller must pass a node whose definition is a
// vyntest::TestDefinition, as are the nodes this file inspects with it.
vyntest::TestDefinition* Def(VYN_network& net, int handle) {
  return static_cast<vyntest::TestDefinition*>(net.GetNode(handle)->Definition());
}

// Looks for an exact match in the log that the test definition keeps of the calls it received,
// such as "RemoveParent 3"; a line that differs only in the handle does not count.
bool Logged(VYN_network& net, int handle, const std::string& line) {
  for (const std::string& s : Def(net, handle)->log) {
    if (s == line) return true;
  }
  return false;
}

// A definition that refuses a new order of its parents.
class NoReorderDefinition : public vyntest::TestDefinition {
 public:
  using vyntest::TestDefinition::TestDefinition;
  using vyntest::TestDefinition::operator=;
  // Refuses every new order, whatever the positions, so that RefusedParentReorderKeepsTheList can
  // check that the network passes the definition's code on and leaves the parent list as it was.
  int OrderOfParentsGetsChanged(const VYN_intArray&) override { return VYN_WRONG_NODE_TYPE; }
};

// Factory for the VYN_NOISY_MAX kind registered below; the nothrow form makes a failed allocation
// come back as null rather than as an exception.
VYN_nodeDefinition* NewNoReorder(int handle, VYN_network* net) {
  return new (std::nothrow) NoReorderDefinition(handle, net, VYN_NOISY_MAX);
}

// The test kinds, plus decisions (VYN_LIST) and a kind that refuses parent
// reorders (VYN_NOISY_MAX) for this program's arc tests only.
class ArcsTest : public vyntest::VynTest {
 protected:
  // The base setup runs first, then the test kinds, then the two kinds of this file; an ASSERT in
  // SetUp ends the test before its body when a registration fails.
  void SetUp() override {
    VynTest::SetUp();
    ASSERT_EQ(vyntest::RegisterTestKinds(), VYN_NO_ERROR);
    // Decisions made by the test definition, with copy functions; TemporalOrderOnRandomDiagrams
    // picks them out through VYN_TYPE_DECISION.
    ASSERT_EQ(VYN_node::RegisterKind({VYN_LIST, VYN_LISTOFDECISIONS,
                                      &vyntest::NewTestDefinition<VYN_LIST>, &vyntest::NewTestValue,
                                      &vyntest::CopyTestDefinition, &vyntest::CopyTestValue}),
              VYN_NO_ERROR);
    // No copy functions for this kind: the tests that use it never copy its nodes.
    ASSERT_EQ(VYN_node::RegisterKind({VYN_NOISY_MAX, VYN_BELIEFVECTOR, &NewNoReorder,
                                      &vyntest::NewTestValue, nullptr, nullptr}),
              VYN_NO_ERROR);
  }
  // Both kinds of this file are taken out again before the base teardown, so that later tests of
  // the program meet only the kinds they register themselves.
  void TearDown() override {
    VYN_node::UnregisterKind(VYN_LIST);
    VYN_node::UnregisterKind(VYN_NOISY_MAX);
    VynTest::TearDown();
  }

  // EXPECT rather than ASSERT, so a failed add is reported with its id while the test goes on with
  // the negative handle.
  int Add(const char* id, int type = VYN_CPT) {
    int h = net.AddNode(type, id);
    EXPECT_GE(h, 0) << id;
    return h;
  }

  // The graph of the sketch above.
  void BuildSketch() {
    // Handles come in the order of adding: E 0, C 1, A 2, D 3, B 4, F 5, as in the sketch, so that
    // handle order differs from any topological order.
    E = Add("E");
    C = Add("C");
    A = Add("A");
    D = Add("D");
    B = Add("B");
    F = Add("F");
    // The order of this list fixes the order of every parent and child list that the tests below
    // compare.
    const int arcs[][2] = {{A, C}, {A, D}, {B, D}, {C, E}, {D, E}, {D, F}};
    for (const auto& arc : arcs) ASSERT_EQ(net.AddArc(arc[0], arc[1]), VYN_NO_ERROR);
  }

  // The fields start at -1 and hold handles only after BuildSketch.
  VYN_network net;
  int A = -1, B = -1, C = -1, D = -1, E = -1, F = -1;
};

// The table of D has three dimensions with two parents and two with one, so the test definition's
// table follows the parent list.
TEST_F(ArcsTest, ListsFollowAddRemoveAndReorder) {
  BuildSketch();
  EXPECT_EQ(Items(net.GetParents(D)), (std::vector<int>{A, B}));
  EXPECT_EQ(Items(net.GetChildren(D)), (std::vector<int>{E, F}));
  EXPECT_EQ(Items(net.GetParents(E)), (std::vector<int>{C, D}));
  EXPECT_EQ(Def(net, D)->Table().GetNumberOfDimensions(), 3);

  // The array gives, for each new place, the position in the old list: {1, 0} puts old position 1
  // (B) first, turning A, B into B, A.
  EXPECT_EQ(net.ChangeOrderOfParents(D, Array({1, 0})), VYN_NO_ERROR);
  EXPECT_EQ(Items(net.GetParents(D)), (std::vector<int>{B, A}));
  EXPECT_TRUE(Logged(net, D, "OrderOfParentsGetsChanged"));
  // Not a permutation, the wrong length, or a bad handle: nothing changes.
  const std::string refused = "The new order of the parents of node [D] is refused: ";
  // {0, 0} repeats a position, {0} has one position for two parents, and VYN_OUT_OF_RANGE used as
  // a handle is -2; each is refused before the list or the definition is touched.
  vyntest::ExpectRefused(net.ChangeOrderOfParents(D, Array({0, 0})), VYN_OUT_OF_RANGE,
                         refused + "it is not a permutation of the positions 0 to 1");
  vyntest::ExpectRefused(net.ChangeOrderOfParents(D, Array({0})), VYN_OUT_OF_RANGE,
                         refused + "it has 1 positions for 2 parents");
  vyntest::ExpectRefused(net.ChangeOrderOfParents(VYN_OUT_OF_RANGE, Array({})), VYN_OUT_OF_RANGE,
                         "There is no node with handle -2");
  EXPECT_EQ(Items(net.GetParents(D)), (std::vector<int>{B, A}));

  // The network tells D's definition of the lost parent, and the table drops the dimension of A.
  EXPECT_EQ(net.RemoveArc(A, D), VYN_NO_ERROR);
  EXPECT_TRUE(Logged(net, D, "RemoveParent " + std::to_string(A)));
  EXPECT_EQ(Items(net.GetParents(D)), (std::vector<int>{B}));
  EXPECT_EQ(Items(net.GetChildren(A)), (std::vector<int>{C}));
  EXPECT_EQ(Def(net, D)->Table().GetNumberOfDimensions(), 2);
  // A second removal of the same arc is refused with VYN_OUT_OF_RANGE.
  vyntest::ExpectRefused(net.RemoveArc(A, D), VYN_OUT_OF_RANGE, "There is no arc from node [A] to node [D] to remove");

  // A re-added arc goes to the end of both lists.
  EXPECT_EQ(net.AddArc(A, D), VYN_NO_ERROR);
  // B keeps its place, and A comes after it rather than going back to the front it had before the
  // removal.
  EXPECT_EQ(Items(net.GetParents(D)), (std::vector<int>{B, A}));
  EXPECT_EQ(Items(net.GetChildren(A)), (std::vector<int>{C, D}));
}

// X is made by NewNoReorder, whose definition refuses; the network turns that into the message
// checked below and keeps P, Q in the order they were added.
TEST_F(ArcsTest, RefusedParentReorderKeepsTheList) {
  int p = Add("P");
  int q = Add("Q");
  int x = Add("X", VYN_NOISY_MAX);
  ASSERT_EQ(net.AddArc(p, x), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(q, x), VYN_NO_ERROR);
  vyntest::ExpectRefused(
      net.ChangeOrderOfParents(x, Array({1, 0})), VYN_WRONG_NODE_TYPE,
      "The new order of the parents of node [X] is refused: the definition of the node cannot take it");
  EXPECT_EQ(Items(net.GetParents(x)), (std::vector<int>{p, q}));
}

// Every refusal below is VYN_OUT_OF_RANGE, told apart only by its message; b->a counts as a
// repeated arc because a->b already joins the pair.
TEST_F(ArcsTest, AddArcRefusals) {
  int a = Add("a");
  int b = Add("b");
  int c = Add("c");
  ASSERT_EQ(net.AddArc(a, b), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(b, c), VYN_NO_ERROR);
  const struct {
    int parent, child;
    const char* message;
  } cases[] = {
      {a, a, "Arc from node [a] to node [a] refused: it would join the node to itself"},
      {a, b, "Arc from node [a] to node [b] refused: an arc already joins the two nodes"},  // repeated
      {b, a, "Arc from node [b] to node [a] refused: an arc already joins the two nodes"},  // reverse
      {c, a, "Arc from node [c] to node [a] refused: it would close a cycle"},
      {VYN_OUT_OF_RANGE, a, "There is no node with handle -2"},  // a failed FindNode
      {a, 99, "There is no node with handle 99"},                // outside the table
  };
  // Each case runs on the same network, which stays valid because a refused arc leaves no trace.
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.parent << "->" << k.child);
    vyntest::ExpectRefused(net.AddArc(k.parent, k.child), VYN_OUT_OF_RANGE, k.message);
  }
  // After all the refusals the ends of the chain still have no parent (a) and no child (c).
  EXPECT_EQ(Items(net.GetParents(a)), std::vector<int>{});
  EXPECT_EQ(Items(net.GetChildren(c)), std::vector<int>{});

  // The cycle test: 1 for an arc that would close a cycle, lists untouched.
  EXPECT_EQ(net.BecomesAcyclic(c, a), 1);
  // a->c adds a shortcut beside a->b->c, which is no cycle, so 0; a->b is already there, and the
  // test answers VYN_OUT_OF_RANGE rather than 0 or 1.
  EXPECT_EQ(net.BecomesAcyclic(a, c), 0);
  EXPECT_EQ(net.BecomesAcyclic(a, b), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Items(net.GetChildren(c)), std::vector<int>{});
  EXPECT_EQ(Items(net.GetParents(a)), std::vector<int>{});
  EXPECT_EQ(Items(net.GetChildren(a)), (std::vector<int>{b}));
  // The cycle tests above only ask: none of them adds an arc.
  EXPECT_EQ(net.IsAcyclic(), 1);
}

// A cycle can enter through the reader's path, and walks over it must still end.
TEST_F(ArcsTest, CycleReadFromAFileDoesNotTrapTheWalks) {
  int a = Add("a");
  int b = Add("b");
  int c = Add("c");
  ASSERT_EQ(net.AddArc(a, b), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(b, c), VYN_NO_ERROR);
  // While reading a file with the acyclic check suppressed, AddArc accepts c->a and so closes
  // a->b->c->a.
  net.readingFlags = VYN_READING_FILE | VYN_SUPPRESS_ACYCLIC;
  ASSERT_EQ(net.AddArc(c, a), VYN_NO_ERROR);
  // The flags go back to 0 so that every later AddArc is checked as usual.
  net.readingFlags = 0;

  // Both shape tests report the cycle instead of looping on it.
  EXPECT_EQ(net.IsAcyclic(), 0);
  EXPECT_EQ(net.IsPolyTree(), 0);
  // The walk from a goes up through c to b, whose parent a is still on the
  // walk's path: the cycle is cut there.
  EXPECT_EQ(Items(net.PartialOrdering()), (std::vector<int>{b, c, a}));
  // The depth over a cycle is not fixed here; the call only has to return a value that is not
  // negative.
  EXPECT_GE(net.GetDepthOfNet(), 0);
  // The count includes a itself, since a walk up from a comes round to it again.
  EXPECT_EQ(net.GetNumOfAncestors(a), 3);  // a itself lies on the cycle

  // The cycle test sees the whole graph: an arc between two new nodes is
  // refused while the cycle read from the file is there.
  int d = Add("d");
  // d and e touch nothing, yet the answer is 1: the test reports a cycle anywhere in the graph,
  // not only one that the new arc would close.
  int e = Add("e");
  EXPECT_EQ(net.BecomesAcyclic(d, e), 1);
  vyntest::ExpectRefused(net.AddArc(d, e), VYN_OUT_OF_RANGE,
                         "Arc from node [d] to node [e] refused: it would close a cycle");
  // With c->a gone the graph is acyclic again, so d->e is accepted.
  ASSERT_EQ(net.RemoveArc(c, a), VYN_NO_ERROR);
  EXPECT_EQ(net.BecomesAcyclic(d, e), 0);
  EXPECT_EQ(net.AddArc(d, e), VYN_NO_ERROR);
  // Now c->a really would close a->b->c->a, and it is refused.
  vyntest::ExpectRefused(net.AddArc(c, a), VYN_OUT_OF_RANGE,
                         "Arc from node [c] to node [a] refused: it would close a cycle");
  EXPECT_EQ(net.IsAcyclic(), 1);
}

// The cycle test against reachability computed on the side: arcs between
// random pairs are tried on a growing graph and accepted exactly when the
// child does not already reach the parent.
TEST_F(ArcsTest, CycleTestMatchesReachability) {
  // The network is fresh, so the ASSERT on each handle makes handle i equal to index i of the
  // reach matrix.
  const int n = 40;
  for (int i = 0; i < n; ++i) ASSERT_EQ(Add(("n" + std::to_string(i)).c_str()), i);
  std::vector<std::vector<char>> reach(n, std::vector<char>(n, 0));  // reach[u][v]: u -> ... -> v
  // A fixed seed makes the 600 trials the same on every run.
  std::mt19937 rng(4);
  for (int trial = 0; trial < 600; ++trial) {
    int p = static_cast<int>(rng() % n);
    int c = static_cast<int>(rng() % n);
    // Self arcs and pairs already joined in either direction are skipped, because AddArc refuses
    // them with other messages.
    if (p == c || net.Related(p, c)) continue;
    SCOPED_TRACE(testing::Message() << "arc " << p << "->" << c);
    // An arc p->c closes a cycle exactly when c already reaches p.
    int expected = reach[c][p] ? 1 : 0;
    ASSERT_EQ(net.BecomesAcyclic(p, c), expected);
    if (expected) {
      vyntest::ExpectRefused(net.AddArc(p, c), VYN_OUT_OF_RANGE,
                             "Arc from node [n" + std::to_string(p) + "] to node [n" + std::to_string(c) +
                                 "] refused: it would close a cycle");
      continue;
    }
    ASSERT_EQ(net.AddArc(p, c), VYN_NO_ERROR);
    // Keeps the matrix transitive: each u that reaches p, and p itself, now reaches c and all that
    // c reaches. Example: with 0->1 known, adding 1->2 sets reach[0][2] and reach[1][2].
    for (int u = 0; u < n; ++u) {
      // reach[p][p] is never set, so p is let through by name.
      if (u != p && !reach[u][p]) continue;
      reach[u][c] = 1;
      for (int v = 0; v < n; ++v) {
        if (reach[c][v]) reach[u][v] = 1;
      }
    }
  }
  EXPECT_EQ(net.IsAcyclic(), 1);
}

// The messages name p and c because every case builds its own two-node network with those ids.
TEST_F(ArcsTest, TemporalTypeRules) {
  const char* const terminal = "Arc from node [p] to node [c] refused: a terminal node takes only terminal children";
  const char* const plate = "Arc from node [p] to node [c] refused: a plate node takes only plate or terminal children";
  const struct {
    vyn_temporalType parent, child;
    int expected;
    const char* message;  // of a refusal
  } cases[] = {
      {VYN_TEMPORAL_TERMINAL, VYN_TEMPORAL_PLATE, VYN_WRONG_NODE_TYPE, terminal},
      {VYN_TEMPORAL_TERMINAL, VYN_TEMPORAL_NORMAL, VYN_WRONG_NODE_TYPE, terminal},
      {VYN_TEMPORAL_PLATE, VYN_TEMPORAL_NORMAL, VYN_WRONG_NODE_TYPE, plate},
      {VYN_TEMPORAL_PLATE, VYN_TEMPORAL_ANCHOR, VYN_WRONG_NODE_TYPE, plate},
      {VYN_TEMPORAL_TERMINAL, VYN_TEMPORAL_TERMINAL, VYN_NO_ERROR, nullptr},
      {VYN_TEMPORAL_PLATE, VYN_TEMPORAL_PLATE, VYN_NO_ERROR, nullptr},
      {VYN_TEMPORAL_PLATE, VYN_TEMPORAL_TERMINAL, VYN_NO_ERROR, nullptr},
      {VYN_TEMPORAL_ANCHOR, VYN_TEMPORAL_PLATE, VYN_NO_ERROR, nullptr},
      {VYN_TEMPORAL_NORMAL, VYN_TEMPORAL_TERMINAL, VYN_NO_ERROR, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.parent << "->" << k.child);
    // A fresh network per case, so no type or arc carries over into the next case.
    VYN_network n;
    int p = n.AddNode(VYN_CPT, "p");
    int c = n.AddNode(VYN_CPT, "c");
    ASSERT_EQ(n.SetTemporalType(p, k.parent), VYN_NO_ERROR);
    ASSERT_EQ(n.SetTemporalType(c, k.child), VYN_NO_ERROR);
    if (k.message != nullptr) {
      vyntest::ExpectRefused(n.AddArc(p, c), k.expected, k.message);
    } else {
      EXPECT_EQ(n.AddArc(p, c), k.expected);
    }
    // The child counts a parent only when the arc was accepted.
    EXPECT_EQ(n.NumParents(c), k.expected == VYN_NO_ERROR ? 1 : 0);
  }
}

// The child's refusal gives the arc's answer: a lack of memory for a small
// table is said to be one (-42), any other refusal is -51.
TEST_F(ArcsTest, ChildDefinitionVetoesTheArc) {
  // The veto field makes the test definition refuse AddParent with that code; the network passes
  // VYN_OUT_OF_MEMORY on with its own message and turns any other refusal into
  // VYN_WRONG_NODE_TYPE.
  struct Case {
    int veto;
    int result;
    const char* message;
  };
  const Case cases[] = {
      {VYN_WRONG_NODE_TYPE, VYN_WRONG_NODE_TYPE, "Arc rejected by child node"},
      {VYN_OUT_OF_RANGE, VYN_WRONG_NODE_TYPE, "Arc rejected by child node"},
      {VYN_OUT_OF_MEMORY, VYN_OUT_OF_MEMORY, "Not enough memory to add an arc to node [C]"},
  };
  ExpectMessages();
  int p = Add("P");
  int c = Add("C");
  // P and C are reused for every case, which works because each refused arc leaves both lists
  // empty.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.veto);
    Def(net, c)->veto = k.veto;
    EXPECT_EQ(net.AddArc(p, c), k.result);
    EXPECT_EQ(ErrorH.GetLastError(), k.result);
    EXPECT_STREQ(ErrorH.GetLastErrorMessage(), k.message);
    // The child was asked, through AddParent, before the arc was kept, and its refusal left no arc
    // in either list.
    EXPECT_TRUE(Logged(net, c, "AddParent " + std::to_string(p)));
    EXPECT_EQ(net.NumChildren(p), 0);
    EXPECT_EQ(net.NumParents(c), 0);
  }
}

// -2 and -1 lie below the table, 6 is one past the last of the six handles, and 1000 is far
// outside.
TEST_F(ArcsTest, BadHandlesAreRefused) {
  BuildSketch();
  const int bad[] = {VYN_OUT_OF_RANGE, -1, 6, 1000};
  // A const reference reaches the const overload of GetChildren, which takes an arc type.
  const VYN_network& constNet = net;
  for (int h : bad) {
    // The list getters give empty lists for a bad handle, while the counters and the tests give
    // VYN_OUT_OF_RANGE.
    EXPECT_EQ(net.GetParents(h).NumItems(), 0) << h;
    EXPECT_EQ(constNet.GetChildren(h, VYN_ARC_OBSERVATION_COST).NumItems(), 0) << h;
    EXPECT_EQ(net.NumParents(h), VYN_OUT_OF_RANGE);
    EXPECT_EQ(net.NumChildren(h), VYN_OUT_OF_RANGE);
    EXPECT_EQ(net.GetTemporalType(h), VYN_OUT_OF_RANGE);
    const std::string noNode = "There is no node with handle " + std::to_string(h);
    vyntest::ExpectRefused(net.SetTemporalType(h, VYN_TEMPORAL_PLATE), VYN_OUT_OF_RANGE, noNode);
    // Related answers false rather than giving an error code.
    EXPECT_FALSE(net.Related(h, A));
    EXPECT_EQ(net.IsThisGuyMyParent(h, A), VYN_OUT_OF_RANGE);
    EXPECT_EQ(net.IsThisGuyMyChild(h, A), VYN_OUT_OF_RANGE);
    VYN_intArray out;
    EXPECT_EQ(net.GetDiscreteParents(h, out), VYN_OUT_OF_RANGE);
    EXPECT_EQ(net.GetAncestors(h, out), VYN_OUT_OF_RANGE);
    EXPECT_EQ(net.GetDescendants(h, out), VYN_OUT_OF_RANGE);
    EXPECT_EQ(net.GetCostDescendants(h, out), VYN_OUT_OF_RANGE);
    EXPECT_EQ(net.MarkAncestors(h), VYN_OUT_OF_RANGE);
    EXPECT_EQ(net.RecursiveMarkRelevant(h), VYN_OUT_OF_RANGE);
    vyntest::ExpectRefused(net.RemoveArcsFromParents(h), VYN_OUT_OF_RANGE, noNode);
    vyntest::ExpectRefused(net.SetTarget(h), VYN_OUT_OF_RANGE, noNode);
    EXPECT_EQ(net.IsTarget(h), VYN_OUT_OF_RANGE);
    EXPECT_FALSE(net.IsGroupCost(h));
  }
  // Temporal types run from 0 to 3, so 4 is refused with VYN_INVALID_VALUE rather than
  // VYN_OUT_OF_RANGE.
  vyntest::ExpectRefused(net.SetTemporalType(A, static_cast<vyn_temporalType>(4)), VYN_INVALID_VALUE,
                         "Node [A] cannot take the temporal type 4: the types are 0 to 3");
  // An unknown arc type gives 0, not an error.
  EXPECT_EQ(net.IsThisGuyMyChild(A, C, static_cast<vyn_arcType>(7)), 0);

  // An order function handed a bad handle leaves its list alone.
  VYN_intArray nodes = Array({E, 77, A});
  // The 77 in the list makes all three order functions refuse, and none of them reorders the part
  // before it.
  EXPECT_EQ(net.OrderPartially(nodes), VYN_OUT_OF_RANGE);
  EXPECT_EQ(net.OrderTemporally(nodes), VYN_OUT_OF_RANGE);
  EXPECT_EQ(net.OrderPartiallyByCost(nodes), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Items(nodes), (std::vector<int>{E, 77, A}));
}

TEST_F(ArcsTest, RelationQueries) {
  BuildSketch();
  // The first argument is the node asked about and the second the candidate, so B is a parent of D
  // but D is not one of B.
  EXPECT_EQ(net.IsThisGuyMyParent(D, B), 1);
  EXPECT_EQ(net.IsThisGuyMyParent(B, D), 0);
  EXPECT_EQ(net.IsThisGuyMyChild(D, F), 1);
  // D->F is a normal arc only, so asking for a cost child gives 0.
  EXPECT_EQ(net.IsThisGuyMyChild(D, F, VYN_ARC_OBSERVATION_COST), 0);
  // Related holds in either direction, but only for a direct arc: A reaches E in two steps, and
  // still they are not related.
  EXPECT_TRUE(net.Related(D, A));
  EXPECT_TRUE(net.Related(A, D));
  EXPECT_FALSE(net.Related(A, E));
  // D and E have two parents each, the most of any node in the sketch; an empty network gives 0.
  EXPECT_EQ(net.InDegree(), 2);
  EXPECT_EQ(VYN_network().InDegree(), 0);
}

// The child has no definition, so it takes the equation, the table and the typeless parent alike.
TEST_F(ArcsTest, DiscreteParentsAndDefinitionFilter) {
  int cpt = Add("Chance");
  int eq = Add("Eq", VYN_EQUATION);
  int bare = Add("Typeless", VYN_NO_DEFINITION);
  int child = Add("Child", VYN_NO_DEFINITION);  // a node without definition takes any parent
  ASSERT_EQ(net.AddArc(eq, child), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(cpt, child), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(bare, child), VYN_NO_ERROR);

  // The 42 shows that the output is replaced; of the three parents only the table kind counts as
  // discrete, so the count is 1.
  VYN_intArray out = Array({42});
  EXPECT_EQ(net.GetDiscreteParents(child, out), 1);
  EXPECT_EQ(Items(out), (std::vector<int>{cpt}));
  out = Array({42});
  // Arc type 5 yields 0 and leaves the output array untouched.
  EXPECT_EQ(net.GetDiscreteParents(child, out, static_cast<vyn_arcType>(5)), 0);
  EXPECT_EQ(Items(out), (std::vector<int>{42}));

  VYN_intArray in = Array({bare, eq, cpt});
  // The filter keeps the input order and drops the nodes without the flag.
  EXPECT_EQ(net.FilterByDefinitionFlag(in, VYN_TYPE_DISCRETE, out), VYN_NO_ERROR);
  EXPECT_EQ(Items(out), (std::vector<int>{cpt}));
  // The same array as input and output.
  EXPECT_EQ(net.FilterByDefinitionFlag(in, VYN_EQUATION, in), VYN_NO_ERROR);
  EXPECT_EQ(Items(in), (std::vector<int>{eq}));
}

// Ancestors of E are appended after the 99 in ascending handle order: C 1, A 2, D 3, B 4.
TEST_F(ArcsTest, AncestorsDescendantsAndShape) {
  BuildSketch();
  VYN_intArray out = Array({99});
  EXPECT_EQ(net.GetAncestors(E, out), VYN_NO_ERROR);
  EXPECT_EQ(Items(out), (std::vector<int>{99, C, A, D, B}));  // appended, ascending
  // Flush empties the array, so the descendants start at index 0.
  out.Flush();
  EXPECT_EQ(net.GetDescendants(A, out), VYN_NO_ERROR);
  // Descendants of A come in ascending handle order as well: E 0, C 1, D 3, F 5.
  EXPECT_EQ(Items(out), (std::vector<int>{E, C, D, F}));
  // F's ancestors are D, A and B; B's descendants are D, E and F.
  EXPECT_EQ(net.GetNumOfAncestors(F), 3);
  EXPECT_EQ(net.GetNumOfDescendants(B), 3);
  EXPECT_EQ(net.GetNumOfDescendants(E), 0);

  EXPECT_EQ(net.IsAcyclic(), 1);
  EXPECT_EQ(net.IsPolyTree(), 0);  // A-C-E-D-A is a loop without direction
  // Depth counts arcs on the longest path, A->C->E or A->D->E: 2.
  EXPECT_EQ(net.GetDepthOfNet(), 2);
  // E->A would close A->C->E, and F->B would close B->D->F; B->C closes nothing.
  EXPECT_EQ(net.BecomesAcyclic(E, A), 1);
  EXPECT_EQ(net.BecomesAcyclic(F, B), 1);
  EXPECT_EQ(net.BecomesAcyclic(B, C), 0);

  // G joins no arc.
  int g = Add("G");  // not connected
  // The flag is cleared first, so that only marks from the walk below are counted.
  net.CleanFlag(VYN_ENTRY_RELEVANT);
  // C and E are not ancestors of F, yet the mark reaches them as well as A, B and D; the
  // unconnected G stays unmarked.
  EXPECT_EQ(net.RecursiveMarkRelevant(F), VYN_NO_ERROR);
  for (int h : {A, B, C, D, E, F}) EXPECT_TRUE(net.GetEntryFlags(h) & VYN_ENTRY_RELEVANT) << h;
  EXPECT_FALSE(net.GetEntryFlags(g) & VYN_ENTRY_RELEVANT);
}

// a->b->c and then a->d keep one path between any two nodes; d->c makes a loop a-b-c-d-a without
// direction, so the poly tree test answers 0.
TEST_F(ArcsTest, ShapeOfChainsAndDiamonds) {
  int a = Add("a");
  int b = Add("b");
  int c = Add("c");
  ASSERT_EQ(net.AddArc(a, b), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(b, c), VYN_NO_ERROR);
  EXPECT_EQ(net.IsPolyTree(), 1);
  EXPECT_EQ(net.GetDepthOfNet(), 2);
  int d = Add("d");
  ASSERT_EQ(net.AddArc(a, d), VYN_NO_ERROR);
  EXPECT_EQ(net.IsPolyTree(), 1);
  ASSERT_EQ(net.AddArc(d, c), VYN_NO_ERROR);
  EXPECT_EQ(net.IsPolyTree(), 0);
  EXPECT_EQ(VYN_network().GetDepthOfNet(), 0);
}

// Trace: from E (handle 0) come C's parent A, then C, then D's unplaced parent B, then D, then E
// itself; F (5) comes last.
TEST_F(ArcsTest, PartialOrderings) {
  BuildSketch();
  // Each node after its parents; the lowest handle's unplaced ancestors come
  // first, each parent list in its own order.
  EXPECT_EQ(Items(net.PartialOrdering()), (std::vector<int>{A, C, B, D, E, F}));
  // Order partially keeps the given nodes in the same relative order as the full ordering.
  VYN_intArray some = Array({F, E, B, C});
  EXPECT_EQ(net.OrderPartially(some), VYN_NO_ERROR);
  EXPECT_EQ(Items(some), (std::vector<int>{C, B, E, F}));

  // In the second case node 0's parent is 2, whose parent is 1, so the order is 1, 2, 0.
  const struct {
    std::vector<std::pair<int, int>> arcs;
    std::vector<int> expected;
  } cases[] = {
      {{}, {0, 1, 2}},
      {{{2, 0}, {1, 2}}, {1, 2, 0}},
      {{{0, 1}, {0, 2}}, {0, 1, 2}},
      {{{2, 1}, {1, 0}}, {2, 1, 0}},
  };
  for (const auto& k : cases) {
    VYN_network n;
    // The three ids get handles 0, 1 and 2, which the arc pairs below use.
    for (const char* id : {"n0", "n1", "n2"}) n.AddNode(VYN_CPT, id);
    for (const auto& arc : k.arcs) ASSERT_EQ(n.AddArc(arc.first, arc.second), VYN_NO_ERROR);
    EXPECT_EQ(Items(n.PartialOrdering()), k.expected);
  }
}

// Y has a lower handle than X, yet comes after D: the decision is placed right after its parent,
// and the other nodes follow.
TEST_F(ArcsTest, TemporalOrderPutsDecisionsAfterTheirParents) {
  int d = Add("D", VYN_LIST);
  int y = Add("Y");
  int x = Add("X");
  ASSERT_EQ(net.AddArc(x, d), VYN_NO_ERROR);
  VYN_intArray out = Array({5});
  // The 5 in front is gone afterwards, so the output is replaced, not appended.
  EXPECT_EQ(net.TemporalOrder(out), VYN_NO_ERROR);
  EXPECT_EQ(Items(out), (std::vector<int>{x, d, y}));

  VYN_intArray nodes = Array({y, d});
  EXPECT_EQ(net.OrderTemporally(nodes), VYN_NO_ERROR);
  EXPECT_EQ(Items(nodes), (std::vector<int>{d, y}));
}

// On seeded random graphs with decisions, with handles out of topological
// order and freed slots among them, TemporalOrder is the order written out
// step by step: the partial order's decisions in turn, each after its
// parents not yet placed (in partial order), then every node not placed.
TEST_F(ArcsTest, TemporalOrderOnRandomDiagrams) {
  // Thirty fixed seeds, so each run meets the same diagrams.
  for (unsigned seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    VYN_network n;
    // Between 12 and 31 nodes; about one in three is made a decision.
    const int count = 12 + static_cast<int>(rng() % 20);
    for (int i = 0; i < count; ++i) {
      ASSERT_GE(n.AddNode(rng() % 3 == 0 ? VYN_LIST : VYN_CPT, ("n" + std::to_string(i)).c_str()), 0);
    }
    for (int k = 0; k < 3 * count; ++k) {
      const int p = static_cast<int>(rng() % count);
      const int c = static_cast<int>(rng() % count);
      // Only arcs that pass these checks are tried, so every AddArc here must succeed.
      if (p != c && !n.Related(p, c) && n.BecomesAcyclic(p, c) == 0) {
        ASSERT_EQ(n.AddArc(p, c), VYN_NO_ERROR);
      }
    }
    // Up to count/6 deletions leave freed slots among the handles; a handle drawn twice is skipped
    // on its second draw.
    for (int k = 0; k < count / 6; ++k) {
      const int h = static_cast<int>(rng() % count);
      if (n.GetNode(h) != nullptr) {
        ASSERT_EQ(n.DeleteNode(h), VYN_NO_ERROR);
      }
    }

    const std::vector<int> partial = Items(n.PartialOrdering());
    std::vector<int> expected;
    // Appends a handle only the first time it is placed.
    auto place = [&expected](int h) {
      if (std::find(expected.begin(), expected.end(), h) == expected.end()) expected.push_back(h);
    };
    // For each decision in partial order, its parents not yet placed go first in partial order,
    // then the decision itself.
    for (int d : partial) {
      if ((n.GetNode(d)->Definition()->GetType() & VYN_TYPE_DECISION) == 0) continue;
      for (int h : partial) {
        // A result of 1 means h is a parent of d.
        if (n.IsThisGuyMyParent(d, h) == 1) place(h);
      }
      place(d);
    }
    // Every node not placed yet follows, in partial order.
    for (int h : partial) place(h);

    VYN_intArray out = Array({-7});
    ASSERT_EQ(n.TemporalOrder(out), VYN_NO_ERROR);
    EXPECT_EQ(Items(out), expected);
    std::vector<int> some;
    // A random half of the nodes must come back in the order of the full list filtered to them.
    for (int h : partial) {
      if (rng() % 2 == 0) some.push_back(h);
    }
    VYN_intArray nodes = Array(some);
    ASSERT_EQ(n.OrderTemporally(nodes), VYN_NO_ERROR);
    std::vector<int> filtered;
    for (int h : expected) {
      if (std::find(some.begin(), some.end(), h) != some.end()) filtered.push_back(h);
    }
    EXPECT_EQ(Items(nodes), filtered);
  }
}

TEST_F(ArcsTest, ObservationCostArcs) {
  ExpectMessages();
  int a = Add("A");
  int b = Add("B");
  int c = Add("C");
  // The arc type on AddArc and AddObservCostArc both make cost arcs.
  ASSERT_EQ(net.AddArc(a, b, VYN_ARC_OBSERVATION_COST), VYN_NO_ERROR);
  ASSERT_EQ(net.AddObservCostArc(b, c), VYN_NO_ERROR);
  EXPECT_EQ(Items(net.GetChildren(a, VYN_ARC_OBSERVATION_COST)), (std::vector<int>{b}));
  EXPECT_EQ(Items(net.GetParents(c, VYN_ARC_OBSERVATION_COST)), (std::vector<int>{b}));
  EXPECT_EQ(net.NumParents(b), 0);  // no normal arc came with it

  // Repeated cost arcs and cost cycles are refused.
  const std::string cycle = "refused: it would close a cycle of cost arcs";
  // b->a would close a cost cycle directly, and c->a would close one through a->b->c.
  vyntest::ExpectRefused(net.AddObservCostArc(a, b), VYN_OUT_OF_RANGE,
                         "Observation-cost arc from node [A] to node [B] refused: the arc is already there");
  vyntest::ExpectRefused(net.AddObservCostArc(b, a), VYN_OUT_OF_RANGE,
                         "Observation-cost arc from node [B] to node [A] " + cycle);
  vyntest::ExpectRefused(net.AddObservCostArc(c, a), VYN_OUT_OF_RANGE,
                         "Observation-cost arc from node [C] to node [A] " + cycle);
  vyntest::ExpectRefused(net.AddObservCostArc(a, a), VYN_OUT_OF_RANGE,
                         "Observation-cost arc from node [A] to node [A] refused: it would join the node to itself");
  EXPECT_EQ(Items(net.GetParents(a, VYN_ARC_OBSERVATION_COST)), std::vector<int>{});
  EXPECT_EQ(LogCount(), 0);

  VYN_intArray out = Array({7, 8});
  EXPECT_EQ(net.GetCostDescendants(a, out), VYN_NO_ERROR);
  EXPECT_EQ(Items(out), (std::vector<int>{b, c}));  // replaced, not appended
  // The cost order also replaces the contents of out.
  EXPECT_EQ(net.CostPartialOrdering(out), VYN_NO_ERROR);
  EXPECT_EQ(Items(out), (std::vector<int>{a, b, c}));
  VYN_intArray nodes = Array({c, a});
  EXPECT_EQ(net.OrderPartiallyByCost(nodes), VYN_NO_ERROR);
  EXPECT_EQ(Items(nodes), (std::vector<int>{a, c}));

  // A cost table takes only parents of the discrete table kinds.
  int typeless = Add("T", VYN_NO_DEFINITION);
  // A typeless parent is refused with a plain message, unlike the worded refusals above, and the
  // lists stay as they were.
  EXPECT_EQ(net.AddObservCostArc(typeless, c), VYN_OUT_OF_RANGE);
  EXPECT_EQ(ErrorH.GetLastError(), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "Arc cannot be added");
  EXPECT_EQ(net.NumChildren(typeless, VYN_ARC_OBSERVATION_COST), 0);
  EXPECT_EQ(net.NumParents(c, VYN_ARC_OBSERVATION_COST), 1);

  // RemoveArc with the cost type takes the cost arc away; the second removal, of an arc no longer
  // there, still answers VYN_NO_ERROR, unlike a missing normal arc.
  EXPECT_EQ(net.RemoveArc(b, c, VYN_ARC_OBSERVATION_COST), VYN_NO_ERROR);
  EXPECT_EQ(net.NumParents(c, VYN_ARC_OBSERVATION_COST), 0);
  EXPECT_EQ(net.RemoveObservCostArc(b, c), VYN_NO_ERROR);  // missing: still 0
}

TEST_F(ArcsTest, LastCostArcTakesTheTestGroupCostAlong) {
  int p = Add("P");
  int c1 = Add("C1");
  int c2 = Add("C2");
  ASSERT_EQ(net.AddObservCostArc(p, c1), VYN_NO_ERROR);
  ASSERT_EQ(net.AddObservCostArc(p, c2), VYN_NO_ERROR);
  VYN_userProperties& props = net.GetNode(p)->Info()->userProperties;
  // The mixed case "tRUe" still makes IsGroupCost true.
  ASSERT_EQ(props.AddProperty("DIAG_TESTGROUPCOST", "tRUe"), VYN_NO_ERROR);
  EXPECT_TRUE(net.IsGroupCost(p));
  EXPECT_FALSE(net.IsGroupCost(c1));

  // One cost arc remains, so the group cost stays; removing the last cost arc deletes the property
  // itself.
  EXPECT_EQ(net.RemoveObservCostArc(p, c1), VYN_NO_ERROR);
  EXPECT_TRUE(net.IsGroupCost(p));
  EXPECT_EQ(net.RemoveObservCostArc(p, c2), VYN_NO_ERROR);
  EXPECT_FALSE(net.IsGroupCost(p));
  EXPECT_EQ(props.FindProperty("DIAG_TESTGROUPCOST"), VYN_OUT_OF_RANGE);
}

TEST_F(ArcsTest, AbsorbAndMarginalize) {
  int a = Add("A");
  int b = Add("B");
  int c = Add("C");
  int u = Add("U");
  ASSERT_EQ(net.AddArc(a, b), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(b, c), VYN_NO_ERROR);
  ASSERT_EQ(net.AddObservCostArc(a, c), VYN_NO_ERROR);

  // Unobserved: absorbing is refused, marginalising works.
  const std::string notParent = ": it is not a parent of that node";
  vyntest::ExpectRefused(net.AbsorbEvidenceNode(b, c), VYN_OUT_OF_RANGE,
                         "Node [B] cannot be absorbed into node [C]: it is not observed");
  vyntest::ExpectRefused(net.AbsorbObservCostArc(a, c), VYN_OUT_OF_RANGE,
                         "Node [A] cannot be absorbed into the observation cost of node [C]: it is not observed");
  // a is b's parent, not its child
  vyntest::ExpectRefused(net.MarginalizeNode(b, a), VYN_OUT_OF_RANGE,
                         "Node [B] cannot be marginalized out of node [A]" + notParent);
  vyntest::ExpectRefused(net.MarginalizeNode(b, u), VYN_OUT_OF_RANGE,
                         "Node [B] cannot be marginalized out of node [U]" + notParent);
  vyntest::ExpectRefused(net.MarginalizeNode(b, b), VYN_OUT_OF_RANGE,
                         "Node [B] cannot be marginalized out of node [B]" + notParent);
  // Every refusal above left B's parent A in place.
  EXPECT_EQ(net.NumParents(b), 1);
  // Marginalizing removes the arc B->C and tells C's definition.
  EXPECT_EQ(net.MarginalizeNode(b, c), VYN_NO_ERROR);
  EXPECT_TRUE(Logged(net, c, "MarginalizeParent " + std::to_string(b)));
  EXPECT_EQ(net.NumParents(c), 0);
  EXPECT_EQ(net.NumChildren(b), 0);

  // After A is observed, marginalizing it is refused and absorbing it is allowed.
  ASSERT_EQ(net.GetNode(a)->Value()->SetEvidence(1), VYN_NO_ERROR);
  vyntest::ExpectRefused(net.MarginalizeNode(a, b), VYN_OUT_OF_RANGE,
                         "Node [A] cannot be marginalized out of node [B]: it is observed");
  // wrong direction
  vyntest::ExpectRefused(net.AbsorbEvidenceNode(b, a), VYN_OUT_OF_RANGE,
                         "Node [B] cannot be absorbed into node [A]" + notParent);
  vyntest::ExpectRefused(
      net.AbsorbObservCostArc(a, b), VYN_OUT_OF_RANGE,  // no cost arc there
      "Node [A] cannot be absorbed into the observation cost of node [B]: it is not a cost parent of that node");
  // Absorbing removes the arc A->B and is reported to B's definition.
  EXPECT_EQ(net.AbsorbEvidenceNode(a, b), VYN_NO_ERROR);
  EXPECT_TRUE(Logged(net, b, "AbsorbEvidenceFromParent " + std::to_string(a)));
  EXPECT_EQ(net.NumParents(b), 0);
  // Absorbing into the cost removes the cost arc from both of its ends.
  EXPECT_EQ(net.AbsorbObservCostArc(a, c), VYN_NO_ERROR);
  EXPECT_EQ(net.NumParents(c, VYN_ARC_OBSERVATION_COST), 0);
  EXPECT_EQ(net.NumChildren(a, VYN_ARC_OBSERVATION_COST), 0);
}

TEST_F(ArcsTest, RemovingArcsInBulk) {
  BuildSketch();
  ASSERT_EQ(net.AddObservCostArc(A, F), VYN_NO_ERROR);
  // Both of E's parent arcs go, each reported to E's definition.
  EXPECT_EQ(net.RemoveArcsFromParents(E), VYN_NO_ERROR);
  EXPECT_EQ(net.NumParents(E), 0);
  EXPECT_TRUE(Logged(net, E, "RemoveParent " + std::to_string(C)));
  EXPECT_TRUE(Logged(net, E, "RemoveParent " + std::to_string(D)));

  // The deleted B leaves handle 4 free, which RemoveAllArcs has to pass over.
  ASSERT_EQ(net.DeleteNode(B), VYN_NO_ERROR);  // a hole in the handles
  EXPECT_EQ(net.RemoveAllArcs(), VYN_NO_ERROR);
  for (int h : {A, C, D, E, F}) {
    EXPECT_EQ(net.NumParents(h), 0) << h;
    EXPECT_EQ(net.NumChildren(h), 0) << h;
  }
  // RemoveAllArcs takes away only the normal arcs: the cost arc A->F remains.
  EXPECT_EQ(Items(net.GetChildren(A, VYN_ARC_OBSERVATION_COST)), (std::vector<int>{F}));
}

TEST_F(ArcsTest, Targets) {
  BuildSketch();
  EXPECT_EQ(net.SetTarget(C), VYN_NO_ERROR);
  // Setting a target twice is refused.
  vyntest::ExpectRefused(net.SetTarget(C), VYN_OUT_OF_RANGE, "Node [C] is already a target");
  EXPECT_EQ(net.SetTarget(E), VYN_NO_ERROR);
  EXPECT_EQ(net.GetNumberOfTargets(), 2);
  EXPECT_EQ(net.IsTarget(C), 1);
  EXPECT_EQ(net.IsTarget(A), 0);
  vyntest::ExpectRefused(net.UnSetTarget(A), VYN_OUT_OF_RANGE, "Node [A] is not a target");
  EXPECT_EQ(net.UnSetTarget(C), VYN_NO_ERROR);
  EXPECT_EQ(net.GetNumberOfTargets(), 1);
  // Walks clear only their own marks.
  VYN_intArray out;
  net.GetAncestors(E, out);
  net.PartialOrdering();
  // E is still a target after the walks.
  EXPECT_EQ(net.IsTarget(E), 1);
  EXPECT_EQ(net.ClearAllTargets(), VYN_NO_ERROR);
  EXPECT_EQ(net.IsTarget(E), 0);
  EXPECT_EQ(net.GetNumberOfTargets(), 0);
}

// Graph walks run on explicit stacks: a chain of 100,000 nodes (fewer under
// the sanitizers) must not exhaust the thread's stack. Arcs point from the
// higher handle to the lower one, normal and cost alike, so that every walk
// that starts at a low handle has to go the whole length.
TEST_F(ArcsTest, WalksHandleALongChain) {
  // 100,000 nodes, or 2000 under the sanitizers.
  const int n = vyntest::ScaleSize(100000, 2000);
  VYN_network chain(n, 50);
  // Built as a reader builds: without the per-change checks and relevance
  // walks, each of which visits the whole table.
  chain.readingFlags = VYN_READING_FILE | VYN_SUPPRESS_ACYCLIC | VYN_SUPPRESS_ID_IN_USE;
  chain.changeMask = 0;
  // A fresh network, so handle i is node Ni.
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(chain.AddNode(VYN_CPT, ("N" + std::to_string(i)).c_str()), i);
  }
  // Each step adds a normal arc and a cost arc from i + 1 to i.
  for (int i = n - 2; i >= 0; --i) {
    ASSERT_EQ(chain.AddArc(i + 1, i), VYN_NO_ERROR);
    ASSERT_EQ(chain.AddObservCostArc(i + 1, i), VYN_NO_ERROR);
  }
  // Flags and mask are restored before the queries, so these run as in normal use.
  chain.readingFlags = 0;
  chain.changeMask = VYN_CHANGE_DEFAULT_MASK;

  // n - 1 is the only root, so it comes first and 0 comes last.
  const VYN_intArray& order = chain.PartialOrdering();
  ASSERT_EQ(order.NumItems(), n);
  EXPECT_EQ(order.Subscript(0), n - 1);
  EXPECT_EQ(order.Subscript(n - 1), 0);
  VYN_intArray costOrder;
  EXPECT_EQ(chain.CostPartialOrdering(costOrder), VYN_NO_ERROR);
  // The cost arcs mirror the normal ones, so the two orders agree.
  EXPECT_EQ(Items(costOrder), Items(order));

  // Node 0 has all the others as ancestors, and n - 1 has all of them as descendants.
  EXPECT_EQ(chain.GetNumOfAncestors(0), n - 1);
  EXPECT_EQ(chain.GetNumOfDescendants(n - 1), n - 1);
  VYN_intArray costDescendants;
  EXPECT_EQ(chain.GetCostDescendants(n - 1, costDescendants), VYN_NO_ERROR);
  EXPECT_EQ(costDescendants.NumItems(), n - 1);
  // The depth is n - 1 arcs.
  EXPECT_EQ(chain.GetDepthOfNet(), n - 1);
  EXPECT_EQ(chain.IsAcyclic(), 1);
  EXPECT_EQ(chain.BecomesAcyclic(0, n - 1), 1);  // the search runs the whole chain
  EXPECT_EQ(chain.IsPolyTree(), 1);
  vyntest::ExpectRefused(chain.AddObservCostArc(0, n - 1), VYN_OUT_OF_RANGE,
                         "Observation-cost arc from node [N0] to node [N" + std::to_string(n - 1) +
                             "] refused: it would close a cycle of cost arcs");
  // The mark from 0 reaches the far end n - 1.
  EXPECT_EQ(chain.RecursiveMarkRelevant(0), VYN_NO_ERROR);
  EXPECT_TRUE(chain.GetEntryFlags(n - 1) & VYN_ENTRY_RELEVANT);
}

}  // namespace
}  // namespace arcs_test
