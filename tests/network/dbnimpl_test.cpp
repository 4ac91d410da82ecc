// The temporal extension of a network: temporal arcs with their orders and
// the per-order definitions behind them, the temporal types, the temporal
// forms of the definitions, evidence per slice and the temporal case items.
//
// Networks (arcs point down; "~k>" is a temporal arc of order k, "P" a plate
// node, "A" an anchor):
//
//   orders:     S         A1 ~1> B     per-order B,1: S, A1
//               |         A3 ~3> B               B,3: S, A1, A3
//               v         A2 ~2> B  (added last: B,2: S, A1, A2 and B,3:
//               B (P)                  S, A1, A2, A3)
//
//   anchor:     N1   A (A)   N2        X's parents in list order: N1, A, N2;
//                 \    |    /          X ~1> X. Turning A normal puts it
//                  X (P)               between N1 and N2 in the per-order
//                                      definition.
//
//   outcomes:   P (P, 3 outcomes) ~1> X (P, 2 outcomes)
//
//   leaving:    Cause -> X (P), X observed in slices 1 and 2 only; X
//               leaves the plate
//
//   sweep:      Cause -> State (P) -> Reading (P), State ~1> State,
//               Reading observed in slices 0 and 2;
//               State -> Alarm (P, noisy-MAX), State ~1> Alarm;
//               State ~1> Level (P, noisy-adder, 3 outcomes);
//               State ~1> Lamp (P, truth table)

#include "network/dbnimpl.h"

#include "allocfail.h"
#include "netbuild.h"
#include "bruteforce.h"
#include "dbntest.h"
#include "netcompare.h"
#include "definitions/cidefinition.h"
#include "definitions/defnoisyadder.h"
#include "definitions/defnoisymax.h"
#include "definitions/deftruthtable.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "foundation/rectanglearray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "network/simplecase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace dbnimpl_test {
namespace {

using vyntest::operator<<;
using dbntest::Items;
using dbntest::Pairs;
using vyntest::Doubles;
using vyntest::Ints;

using dbntest::kAnchor;
using dbntest::kNormal;
using dbntest::kPlate;
using dbntest::kTerminal;

// Fixture for the temporal tests; the network, the node builders and the per-order readers come
// from dbntest::DbnTest, and RunCases lets one TEST_F hold several small scenarios that each build
// and check their own nodes.
class DbnImplTest : public dbntest::DbnTest {
 protected:
  // One named scenario: the name goes into a trace so a failure reports which scenario it came
  // from, and run builds and checks its own nodes on the shared network.
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  // Runs every case on an emptied network.
  void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Flushing before each scenario rather than after gives the first scenario an empty network,
      // and also any scenario that follows one stopped by a failed ASSERT.
      net.Flush();
      c.run();
    }
  }
};

// Temporal arcs and per-order definitions

TEST_F(DbnImplTest, ArcsAndPerOrderDefinitions) {
  RunCases({
      {"a new extension",
       [&] {
         // Before any plate node exists there is no temporal extension: the slice count and the
         // maximum order both read 0.
         EXPECT_EQ(net.GetNumberOfSlices(), 0);
         EXPECT_EQ(net.GetMaxTemporalOrder(), 0);  // no extension yet
         // Creating the first plate node creates the extension with ten slices; with no temporal
         // arc yet the network maximum reads -1 while the node's own maximum reads 0.
         int x = Cpt("X", 2, kPlate, {});
         EXPECT_EQ(net.GetNumberOfSlices(), 10);
         EXPECT_EQ(net.GetMaxTemporalOrder(), -1);
         EXPECT_EQ(net.GetMaxTemporalOrder(x), 0);
         EXPECT_EQ(Orders(x), std::vector<int>{});
         VYN_rectangle plate;
         int left = 0, right = 0;
         // The extension also keeps a plate rectangle and two margins, and these are the values a
         // new extension starts with.
         Dbn().GetPlatePosition(plate, left, right);
         EXPECT_EQ(plate.center_X, 320);
         EXPECT_EQ(plate.center_Y, 170);
         EXPECT_EQ(plate.width, 600);
         EXPECT_EQ(plate.height, 300);
         EXPECT_EQ(left, 120);
         EXPECT_EQ(right, 120);
       }},
      {"self arcs of orders 1 and 2",
       [&] {
         int x = Cpt("X", 2, kPlate, {});
         // A temporal arc from a node to itself is allowed; the identical second arc is refused
         // with VYN_OUT_OF_RANGE, and the message names both ends and the order.
         EXPECT_EQ(net.AddTemporalArc(x, x, 1), VYN_NO_ERROR);
         vyntest::ExpectRefused(net.AddTemporalArc(x, x, 1), VYN_OUT_OF_RANGE,
                                "Temporal arc of order 1 from node [X] to node [X] refused: the arc is already there");
         EXPECT_EQ(net.AddTemporalArc(x, x, 2), VYN_NO_ERROR);
         // Order 0 is refused, so every temporal arc has order 1 or more.
         vyntest::ExpectRefused(
             net.AddTemporalArc(x, x, 0), VYN_OUT_OF_RANGE,
             "Temporal arc of order 0 from node [X] to node [X] refused: the order must be 1 or more");
         EXPECT_EQ(Orders(x), (std::vector<int>{1, 2}));
         EXPECT_EQ(TemporalParents(x, 2), std::vector<int>{x});
         EXPECT_TRUE(net.TemporalArcExists(x, x, 2));
         EXPECT_FALSE(net.TemporalArcExists(x, x, 3));
         EXPECT_EQ(net.GetMaxTemporalOrder(), 2);
         EXPECT_EQ(net.GetMaxTemporalOrder(x), 2);
         // Temporal children come as (child, order) pairs, one pair per arc, so X appears once for
         // each of its two self arcs.
         Pairs children;
         EXPECT_EQ(net.GetTemporalChildren(x, children), VYN_NO_ERROR);
         EXPECT_EQ(children, (Pairs{{x, 1}, {x, 2}}));
       }},
      {"temporal arcs join plate nodes only",
       [&] {
         int x = Cpt("X", 2, kPlate, {});
         int n = Cpt("N", 2, kNormal, {});
         // Both directions get the same tail of the message, whichever end is the normal node.
         const std::string plates = " refused: both nodes must be plate nodes";
         vyntest::ExpectRefused(net.AddTemporalArc(x, n, 1), VYN_OUT_OF_RANGE,
                                "Temporal arc of order 1 from node [X] to node [N]" + plates);
         vyntest::ExpectRefused(net.AddTemporalArc(n, x, 1), VYN_OUT_OF_RANGE,
                                "Temporal arc of order 1 from node [N] to node [X]" + plates);
         // A handle with no node behind it gets its own message rather than the plate message.
         vyntest::ExpectRefused(net.AddTemporalArc(x, 77, 1), VYN_OUT_OF_RANGE, "There is no node with handle 77");
         vyntest::ExpectRefused(net.RemoveTemporalArc(x, x, 1), VYN_OUT_OF_RANGE,
                                "There is no temporal arc of order 1 from node [X] to node [X] to remove");
         VYN_intArray orders;
         // Order queries on a node outside the plate answer VYN_OUT_OF_RANGE, and the refused arcs
         // leave the network maximum at -1.
         EXPECT_EQ(net.GetTemporalOrders(n, orders), VYN_OUT_OF_RANGE);
         EXPECT_EQ(net.GetMaxTemporalOrder(n), VYN_OUT_OF_RANGE);
         EXPECT_EQ(net.GetMaxTemporalOrder(), -1);
       }},
      {"orders 1 and 3, then 2",
       [&] {
         // Network "orders" of the sketch: S a normal root, B a plate child of S with its own 2 x
         // 2 table, and three plate parents that reach B over temporal arcs of orders 1, 3 and
         // then 2.
         int s = Cpt("S", 2, kNormal, {}, {0.5, 0.5});
         int a1 = Cpt("A1", 2, kPlate, {});
         int a2 = Cpt("A2", 2, kPlate, {});
         int a3 = Cpt("A3", 2, kPlate, {});
         int b = Cpt("B", 2, kPlate, {s}, {0.1, 0.9, 0.6, 0.4});
         ASSERT_EQ(net.AddTemporalArc(a1, b, 1), VYN_NO_ERROR);
         ASSERT_EQ(net.AddTemporalArc(a3, b, 3), VYN_NO_ERROR);
         // Orders come back ascending. B's own table has one column per outcome of S; adding A1
         // repeats each column for both outcomes of A1, giving (0.1,0.9) twice and then (0.6,0.4)
         // twice.
         EXPECT_EQ(Orders(b), (std::vector<int>{1, 3}));
         // The lowest order starts from B's own table, repeated along A1.
         EXPECT_EQ(PerOrderTable(b, 1), (std::vector<double>{0.1, 0.9, 0.1, 0.9, 0.6, 0.4, 0.6, 0.4}));
         // The order-1 table is overwritten before A2 arrives, so the order-2 table derived from
         // it can be told apart from B's own table.
         const std::vector<double> t1 = {0.11, 0.89, 0.12, 0.88, 0.13, 0.87, 0.14, 0.86};
         ASSERT_EQ(CptOf(b).SetTemporalProbabilities(1, Doubles(t1)), VYN_NO_ERROR);

         // Adding order 2 between the existing orders 1 and 3 builds B,2 from B,1 and also puts A2
         // into the parents of B,3.
         ASSERT_EQ(net.AddTemporalArc(a2, b, 2), VYN_NO_ERROR);
         EXPECT_EQ(Orders(b), (std::vector<int>{1, 2, 3}));
         EXPECT_EQ(TemporalParents(b, 2), std::vector<int>{a2});
         // Unrolled parents pair each parent with its order: the static parent S at 0, then every
         // temporal parent up to the asked order, ascending by order.
         EXPECT_EQ(UnrolledParents(b, 2), (Pairs{{s, 0}, {a1, 1}, {a2, 2}}));
         EXPECT_EQ(UnrolledParents(b, 3), (Pairs{{s, 0}, {a1, 1}, {a2, 2}, {a3, 3}}));
         // Order 2 is order 1 plus A2: the order-1 columns repeated along it.
         std::vector<double> t2;
         // sa runs over the four (S, A1) columns of t1 and a over A2's two outcomes, so each t1
         // column is copied twice in a row; for sa = 1 that appends 0.12, 0.88, 0.12, 0.88.
         for (int sa = 0; sa < 4; ++sa) {
           for (int a = 0; a < 2; ++a) {
             t2.push_back(t1[static_cast<std::size_t>(2 * sa)]);
             t2.push_back(t1[static_cast<std::size_t>(2 * sa + 1)]);
           }
         }
         EXPECT_EQ(PerOrderTable(b, 2), t2);
         // Order 3 has S, A1, A2 and A3 as parents, each with two outcomes, so 16 columns of 2
         // numbers give 32.
         EXPECT_EQ(PerOrderTable(b, 3).size(), 32u);
         Pairs children;
         EXPECT_EQ(net.GetTemporalChildren(a2, children), VYN_NO_ERROR);
         EXPECT_EQ(children, (Pairs{{b, 2}}));
       }},
      {"deleting the only order-1 arc",
       [&] {
         int a = Cpt("A", 2, kPlate, {});
         int c = Cpt("C", 2, kPlate, {});
         int b = Cpt("B", 2, kPlate, {});
         ASSERT_EQ(net.AddTemporalArc(a, b, 1), VYN_NO_ERROR);
         ASSERT_EQ(net.AddTemporalArc(c, b, 2), VYN_NO_ERROR);
         // Per-order B,1 and B,2, a flat A serving both and a flat C.
         VYN_network* own = Dbn().GetDefinition(b, 1)->Network();
         // own is the network that holds the per-order definitions, read through B,1; it is still
         // used after B,1 is gone. Its four nodes are B,1 and B,2, one flat A serving both orders,
         // and a flat C.
         EXPECT_EQ(own->GetNumberOfNodes(), 4);
         // Removing the only order-1 arc removes order 1 altogether, and B,2 loses A with it,
         // keeping only C at order 2.
         EXPECT_EQ(net.RemoveTemporalArc(a, b, 1), VYN_NO_ERROR);
         EXPECT_EQ(Orders(b), std::vector<int>{2});
         EXPECT_EQ(Dbn().GetDefinition(b, 1), nullptr);
         EXPECT_EQ(UnrolledParents(b, 2), (Pairs{{c, 2}}));
         // Down to B,2 and the flat C: the flat A goes once no per-order definition uses it.
         EXPECT_EQ(own->GetNumberOfNodes(), 2);
         Pairs children;
         EXPECT_EQ(net.GetTemporalChildren(a, children), VYN_NO_ERROR);
         EXPECT_TRUE(children.empty());
         // The network maximum is taken over the arcs that remain, so it stays at 2.
         EXPECT_EQ(net.GetMaxTemporalOrder(), 2);
       }},
      {"a static arc added and removed follows into the per-order definitions",
       [&] {
         int x = Cpt("X", 2, kPlate, {});
         int n = Cpt("N", 3, kNormal, {});
         ASSERT_EQ(net.AddTemporalArc(x, x, 1), VYN_NO_ERROR);
         // A static arc added after the temporal arc reaches the per-order definition too: N's
         // three outcomes times X's two as a temporal parent give 6 columns of 2 numbers, 12 in
         // all; removing it leaves 2 x 2 = 4.
         ASSERT_EQ(net.AddArc(n, x), VYN_NO_ERROR);
         EXPECT_EQ(UnrolledParents(x, 1), (Pairs{{n, 0}, {x, 1}}));
         EXPECT_EQ(PerOrderTable(x, 1).size(), 12u);
         ASSERT_EQ(net.RemoveArc(n, x), VYN_NO_ERROR);
         EXPECT_EQ(UnrolledParents(x, 1), (Pairs{{x, 1}}));
         EXPECT_EQ(PerOrderTable(x, 1).size(), 4u);
       }},
      {"deleting a node keeps unrelated per-order definitions",
       [&] {
         // A ~1> B, C ~1> D and A ~2> D; deleting A must remove B's only order and D's order 2,
         // while D,1, which comes from C, keeps its numbers.
         int a = Cpt("A", 2, kPlate, {});
         int b = Cpt("B", 2, kPlate, {});
         int c = Cpt("C", 2, kPlate, {});
         int d = Cpt("D", 2, kPlate, {});
         ASSERT_EQ(net.AddTemporalArc(a, b, 1), VYN_NO_ERROR);
         ASSERT_EQ(net.AddTemporalArc(c, d, 1), VYN_NO_ERROR);
         ASSERT_EQ(net.AddTemporalArc(a, d, 2), VYN_NO_ERROR);
         const std::vector<double> t = {0.3, 0.7, 0.4, 0.6};
         ASSERT_EQ(CptOf(d).SetTemporalProbabilities(1, Doubles(t)), VYN_NO_ERROR);
         // Evidence of A in a later slice, which must go with the node.
         ASSERT_EQ(Val(a).SetTemporalEvidence(2, 1), VYN_NO_ERROR);
         ASSERT_EQ(net.DeleteNode(a), VYN_NO_ERROR);
         EXPECT_EQ(Orders(b), std::vector<int>{});
         EXPECT_EQ(Orders(d), std::vector<int>{1});
         EXPECT_EQ(PerOrderTable(d, 1), t);
         // With only order 1 left, asking for the parents up to order 3 lists just C at order 1.
         EXPECT_EQ(UnrolledParents(d, 3), (Pairs{{c, 1}}));
         // The extension refuses evidence queries on the deleted handle rather than answering with
         // what A held.
         EXPECT_EQ(Dbn().GetEvidence(a, 2), VYN_OUT_OF_RANGE);
       }},
  });
}

// Temporal types

TEST_F(DbnImplTest, TemporalTypes) {
  RunCases({
      {"a plate node with temporal arcs keeps its type",
       [&] {
         int x = Cpt("X", 2, kPlate, {});
         int y = Cpt("Y", 2, kPlate, {});
         // A temporal arc pins both its ends in the plate: X has one going out and Y one coming
         // in, and each refusal says which.
         ASSERT_EQ(net.AddTemporalArc(x, y, 1), VYN_NO_ERROR);
         vyntest::ExpectRefused(net.SetTemporalType(x, kNormal), VYN_OUT_OF_RANGE,  // a temporal child
                                "Node [X] cannot change its temporal type: temporal arcs go out of it");
         vyntest::ExpectRefused(net.SetTemporalType(y, kNormal), VYN_OUT_OF_RANGE,  // a per-order definition
                                "Node [Y] cannot change its temporal type: temporal arcs come into it");
         vyntest::ExpectRefused(net.SetTemporalType(x, kTerminal), VYN_OUT_OF_RANGE,
                                "Node [X] cannot change its temporal type: temporal arcs go out of it");
         EXPECT_EQ(net.GetTemporalType(x), kPlate);
         // Once the arc is gone X has no temporal arcs left and may leave the plate.
         ASSERT_EQ(net.RemoveTemporalArc(x, y, 1), VYN_NO_ERROR);
         EXPECT_EQ(net.SetTemporalType(x, kNormal), VYN_NO_ERROR);
       }},
      {"the neighbours decide",
       [&] {
         // Chain N -> X -> T with N normal, X plate and T terminal; each change is judged against
         // the node's current parents and children.
         int n = Cpt("N", 2, kNormal, {});
         int x = Cpt("X", 2, kPlate, {n});
         int t = Cpt("T", 2, kTerminal, {x});
         // An anchor may have a plate child, so N can become an anchor; a terminal node may not,
         // since X is a plate child.
         EXPECT_EQ(net.SetTemporalType(n, kAnchor), VYN_NO_ERROR);        // a plate child
         vyntest::ExpectRefused(
             net.SetTemporalType(n, kTerminal), VYN_OUT_OF_RANGE,  // a plate child
             "Node [N] cannot change its temporal type: a terminal node takes only terminal children");
         // T's parent X is in the plate, which neither a normal node nor an anchor may have, while
         // a plate node may.
         vyntest::ExpectRefused(
             net.SetTemporalType(t, kNormal), VYN_OUT_OF_RANGE,  // a plate parent
             "Node [T] cannot change its temporal type: a normal node takes no plate or terminal parent");
         vyntest::ExpectRefused(
             net.SetTemporalType(t, kAnchor), VYN_OUT_OF_RANGE,
             "Node [T] cannot change its temporal type: an anchor node takes no plate or terminal parent");
         EXPECT_EQ(net.SetTemporalType(t, kPlate), VYN_NO_ERROR);
         // X now has the plate child T, so X cannot become terminal.
         vyntest::ExpectRefused(
             net.SetTemporalType(x, kTerminal), VYN_OUT_OF_RANGE,  // a plate child
             "Node [X] cannot change its temporal type: a terminal node takes only terminal children");
         // U -> V, both terminal: V cannot join the plate below a terminal parent, yet U can join
         // the plate with the terminal child V below it.
         int u = Cpt("U", 2, kTerminal, {});
         int v = Cpt("V", 2, kTerminal, {u});
         vyntest::ExpectRefused(net.SetTemporalType(v, kPlate), VYN_OUT_OF_RANGE,  // a terminal parent
                                "Node [V] cannot change its temporal type: a plate node takes no terminal parent");
         EXPECT_EQ(net.SetTemporalType(u, kPlate), VYN_NO_ERROR);  // a terminal child is fine
         EXPECT_EQ(net.GetTemporalType(v), kTerminal);
       }},
      {"a type outside the four",
       [&] {
         int x = Cpt("X", 2, kNormal, {});
         // Values outside 0 to 3, such as 7 and -1, are refused with VYN_INVALID_VALUE and the
         // type stays normal; a handle with no node gives VYN_OUT_OF_RANGE.
         vyntest::ExpectRefused(net.SetTemporalType(x, static_cast<vyn_temporalType>(7)), VYN_INVALID_VALUE,
                                "Node [X] cannot take the temporal type 7: the types are 0 to 3");
         vyntest::ExpectRefused(net.SetTemporalType(x, static_cast<vyn_temporalType>(-1)), VYN_INVALID_VALUE,
                                "Node [X] cannot take the temporal type -1: the types are 0 to 3");
         vyntest::ExpectRefused(net.SetTemporalType(9, kPlate), VYN_OUT_OF_RANGE, "There is no node with handle 9");
         EXPECT_EQ(net.GetTemporalType(x), kNormal);
       }},
      {"an anchor turned normal joins at its place among the other parents",
       [&] {
         // Network "anchor" of the sketch. The anchor A is left out of the per-order definition:
         // N1, N2 and X as parents, each with two outcomes, and X's own two outcomes make 2 x 2 x
         // 2 x 2 = 16 numbers.
         int n1 = Cpt("N1", 2, kNormal, {});
         int a = Cpt("A", 3, kAnchor, {});
         int n2 = Cpt("N2", 2, kNormal, {});
         int x = Cpt("X", 2, kPlate, {n1, a, n2});
         ASSERT_EQ(net.AddTemporalArc(x, x, 1), VYN_NO_ERROR);
         EXPECT_EQ(UnrolledParents(x, 1), (Pairs{{n1, 0}, {n2, 0}, {x, 1}}));
         EXPECT_EQ(PerOrderTable(x, 1).size(), 16u);
         // Turned normal, A enters at its place in X's parent list, between N1 and N2, and its
         // three outcomes triple the table from 16 to 48.
         ASSERT_EQ(net.SetTemporalType(a, kNormal), VYN_NO_ERROR);
         EXPECT_EQ(UnrolledParents(x, 1), (Pairs{{n1, 0}, {a, 0}, {n2, 0}, {x, 1}}));
         EXPECT_EQ(PerOrderTable(x, 1).size(), 48u);
       }},
      {"a normal parent turned anchor leaves them, keeping its first outcome",
       [&] {
         // The order-1 table set below has its columns over (N, X) with X fastest: (0,0), (0,1),
         // (1,0), (1,1).
         int n = Cpt("N", 2, kNormal, {});
         int x = Cpt("X", 2, kPlate, {n}, {0.2, 0.8, 0.7, 0.3});
         ASSERT_EQ(net.AddTemporalArc(x, x, 1), VYN_NO_ERROR);
         ASSERT_EQ(CptOf(x).SetTemporalProbabilities(1, Doubles({0.1, 0.9, 0.2, 0.8, 0.3, 0.7, 0.4, 0.6})),
                   VYN_NO_ERROR);
         // The new anchor leaves the per-order parents, and only the columns for N's first outcome
         // are kept: the first two, (0.1,0.9) and (0.2,0.8).
         ASSERT_EQ(net.SetTemporalType(n, kAnchor), VYN_NO_ERROR);
         EXPECT_EQ(UnrolledParents(x, 1), (Pairs{{x, 1}}));
         EXPECT_EQ(PerOrderTable(x, 1), (std::vector<double>{0.1, 0.9, 0.2, 0.8}));
         // A lowest-order definition made now starts from X's own table
         // without the anchor.
         ASSERT_EQ(net.RemoveTemporalArc(x, x, 1), VYN_NO_ERROR);
         // X's own table without N keeps N's first-outcome column (0.2, 0.8), which the new
         // order-2 table repeats for both outcomes of X.
         ASSERT_EQ(net.AddTemporalArc(x, x, 2), VYN_NO_ERROR);
         EXPECT_EQ(PerOrderTable(x, 2), (std::vector<double>{0.2, 0.8, 0.2, 0.8}));
       }},
  });
}

// A kind that refuses the parents of other kinds (CAST) drops flat parents
// in the per-order definitions: of the per-order definitions of the changed
// node, and of the CPTs it was a temporal parent of. Those temporal arcs go
// as a whole, and the other arcs keep their places.
//
//   A ~1> X, A ~1> Y, X ~2> Y, Y ~3> Y; X becomes a CAST node.
TEST_F(DbnImplTest, TypeChangeThatDropsParentsDeletesTheirTemporalArcs) {
  // Network of the sketch above; own, the network of per-order definitions, is read before the
  // change so its node count can be checked after it.
  int a = Cpt("A", 2, kPlate, {});
  int x = Cpt("X", 2, kPlate, {});
  int y = Cpt("Y", 2, kPlate, {});
  ASSERT_EQ(net.AddTemporalArc(a, x, 1), VYN_NO_ERROR);
  ASSERT_EQ(net.AddTemporalArc(a, y, 1), VYN_NO_ERROR);
  ASSERT_EQ(net.AddTemporalArc(x, y, 2), VYN_NO_ERROR);
  ASSERT_EQ(net.AddTemporalArc(y, y, 3), VYN_NO_ERROR);
  VYN_network* own = Dbn().GetDefinition(y, 1)->Network();

  // The kind is changed through the node, not through the extension, and the extension must still
  // drop X's arcs in both directions: X,1 goes, and so does Y's order 2, whose only temporal
  // parent was X.
  ASSERT_EQ(net.GetNode(x)->ChangeType(VYN_CAST), VYN_NO_ERROR);
  EXPECT_EQ(Orders(x), std::vector<int>{});
  EXPECT_FALSE(net.TemporalArcExists(a, x, 1));
  EXPECT_FALSE(net.TemporalArcExists(x, y, 2));
  // Y keeps orders 1 and 3; order 3, which had listed X at order 2, now lists A at 1 and Y at 3 in
  // their earlier relative places.
  EXPECT_EQ(Orders(y), (std::vector<int>{1, 3}));
  EXPECT_EQ(TemporalParents(y, 1), std::vector<int>{a});
  EXPECT_EQ(TemporalParents(y, 3), std::vector<int>{y});
  EXPECT_EQ(UnrolledParents(y, 3), (Pairs{{a, 1}, {y, 3}}));
  Pairs children;
  EXPECT_EQ(net.GetTemporalChildren(x, children), VYN_NO_ERROR);
  EXPECT_TRUE(children.empty());
  EXPECT_EQ(net.GetTemporalChildren(a, children), VYN_NO_ERROR);
  EXPECT_EQ(children, (Pairs{{y, 1}}));
  // Order 3 is still there, so the network maximum does not change.
  EXPECT_EQ(net.GetMaxTemporalOrder(), 3);
  // Per-order Y,1 and Y,3 with the flat nodes of A and Y.
  EXPECT_EQ(own->GetNumberOfNodes(), 4);
}

// Per-order definitions follow the outcomes of their nodes

struct PerOrderOutcomeCase {
  // Used as the instance name by the suite's name generator, so it must be a valid test name.
  const char* name;
  int node;  // 0: the temporal parent P, 1: the child X
  // The outcome edit made on that node: insert and remove act at outcome position 1, reorder
  // applies a fixed permutation.
  enum { kInsert, kRemove, kReorder } edit;
  std::vector<double> expected;  // the order-1 table of X afterwards
};

// Runs one outcome edit on network "outcomes" of the sketch and compares X's order-1 table
// afterwards.
class PerOrderOutcomeTest : public DbnImplTest, public ::testing::WithParamInterface<PerOrderOutcomeCase> {};

TEST_P(PerOrderOutcomeTest, PerOrderTablesFollow) {
  const PerOrderOutcomeCase& c = GetParam();
  int p = Cpt("P", 3, kPlate, {});
  int x = Cpt("X", 2, kPlate, {});
  ASSERT_EQ(net.AddTemporalArc(p, x, 1), VYN_NO_ERROR);
  // The columns of X,1 follow P's three outcomes: (0.1,0.9), (0.2,0.8), (0.3,0.7); every expected
  // row below is these columns after one edit.
  ASSERT_EQ(CptOf(x).SetTemporalProbabilities(1, Doubles({0.1, 0.9, 0.2, 0.8, 0.3, 0.7})), VYN_NO_ERROR);
  // The edit goes through the node's own definition, and X's per-order definition has to follow
  // it.
  VYN_nodeDefinition* def = net.GetNode(c.node == 0 ? p : x)->Definition();
  switch (c.edit) {
    case PerOrderOutcomeCase::kInsert:
      ASSERT_EQ(def->InsertOutcome(1, "Fresh"), VYN_NO_ERROR);
      break;
    case PerOrderOutcomeCase::kRemove:
      ASSERT_EQ(def->RemoveOutcome(1), VYN_NO_ERROR);
      break;
    case PerOrderOutcomeCase::kReorder:
      // P's new order {2, 0, 1} puts old outcome 2 first, so column (0.3,0.7) leads; X's {1, 0}
      // swaps the two numbers in every column.
      ASSERT_EQ(def->ChangeOrderOfOutcomes(c.node == 0 ? Ints({2, 0, 1}) : Ints({1, 0})), VYN_NO_ERROR);
      break;
  }
  dbntest::ExpectNear(PerOrderTable(x, 1), c.expected, 1e-12);
}

// Each instance names the edited node, the edit and the order-1 table of X it must leave.
INSTANTIATE_TEST_SUITE_P(
    Cases, PerOrderOutcomeTest,
    ::testing::Values(
        // A parent's new outcome has uniform columns, a lost one takes its
        // columns along, a reorder moves them.
        PerOrderOutcomeCase{"ParentGainsAnOutcome", 0, PerOrderOutcomeCase::kInsert,
                        {0.1, 0.9, 0.5, 0.5, 0.2, 0.8, 0.3, 0.7}},
        PerOrderOutcomeCase{"ParentLosesAnOutcome", 0, PerOrderOutcomeCase::kRemove, {0.1, 0.9, 0.3, 0.7}},
        PerOrderOutcomeCase{"ParentReordersItsOutcomes", 0, PerOrderOutcomeCase::kReorder,
                        {0.3, 0.7, 0.1, 0.9, 0.2, 0.8}},
        // The node's own new outcome has probability 0.
        PerOrderOutcomeCase{"NodeGainsAnOutcome", 1, PerOrderOutcomeCase::kInsert,
                        {0.1, 0.0, 0.9, 0.2, 0.0, 0.8, 0.3, 0.0, 0.7}},
        PerOrderOutcomeCase{"NodeReordersItsOutcomes", 1, PerOrderOutcomeCase::kReorder,
                        {0.9, 0.1, 0.8, 0.2, 0.7, 0.3}}),
    [](const ::testing::TestParamInfo<PerOrderOutcomeCase>& p) { return std::string(p.param.name); });

// The temporal forms of the definitions

struct FormCase {
  // Used as the instance name by the suite's name generator.
  const char* name;
  // The node kind both test nodes are made with, passed to Node.
  int type;
  // Sets the order-1 definition of a node whose only temporal parent is
  // itself (two outcomes) with the kind's own form: a well-shaped argument,
  // or one of the wrong shape. Returns the form's code.
  std::function<int(VYN_nodeDefinition&, bool)> set;
  // Status the wrong-shaped argument must be refused with; it differs per kind, as does the
  // message below.
  int wrongShape;
  const char* wrongShapeMessage;
  // Reads the order-1 parameters back through the kind's form.
  std::function<std::vector<double>(VYN_nodeDefinition&)> get;
  // What get must return after the well-shaped set.
  std::vector<double> expected;
};

// Builds a rows x columns matrix and fills its items in subscript order from values.
VYN_Dmatrix Matrix(int rows, int columns, const std::vector<double>& values) {
  VYN_Dmatrix m;
  const int sizes[2] = {rows, columns};
  m.Setup(sizes, 2);
  for (std::size_t i = 0; i < values.size(); ++i) m.Subscript(static_cast<int>(i)) = values[i];
  return m;
}

// One row per temporal setter. Every argument is sized for X with its self arc of order 1: two
// outcomes and one temporal parent with two outcomes, so a CPT takes 4 numbers and a truth table
// one state for each of its 2 columns.
const FormCase kForms[] = {
    {"CptNumbers",
     VYN_CPT,
     [](VYN_nodeDefinition& d, bool good) {
       // Two numbers instead of four are refused, and the message gives both counts.
       return static_cast<VYN_cpt&>(d).SetTemporalProbabilities(
           1, Doubles(good ? std::vector<double>{0.1, 0.9, 0.2, 0.8} : std::vector<double>{0.5, 0.5}));
     },
     VYN_INVALID_VALUE,
     "Node [X] takes 4 probabilities for its table of temporal order 1: 2 given",
     [](VYN_nodeDefinition& d) { return Items(*static_cast<VYN_cpt&>(d).GetTemporalProbabilities(1)); },
     {0.1, 0.9, 0.2, 0.8}},
    {"CptTable",
     VYN_CPT,
     [](VYN_nodeDefinition& d, bool good) {
       // The same four numbers as a 4 x 1 matrix are refused: the shape must match, not only the
       // count.
       VYN_Dmatrix m = good ? Matrix(2, 2, {0.4, 0.6, 0.7, 0.3}) : Matrix(4, 1, {0.4, 0.6, 0.7, 0.3});
       return static_cast<VYN_cpt&>(d).SetTemporalProbabilities(1, m);
     },
     VYN_INVALID_VALUE,
     "Node [X] cannot take a table of temporal order 1 of another shape than its own",
     [](VYN_nodeDefinition& d) { return Items(*static_cast<VYN_cpt&>(d).GetTemporalProbabilities(1)); },
     {0.4, 0.6, 0.7, 0.3}},
    {"TruthTableStates",
     VYN_TRUTHTABLE,
     [](VYN_nodeDefinition& d, bool good) {
       return static_cast<VYN_truthTable&>(d).SetTemporalResultingStates(1, good ? Ints({1, 0}) : Ints({1}));
     },
     VYN_INVALID_VALUE,
     "Node [X] takes 2 resulting states, one per column: 1 given",
     [](VYN_nodeDefinition& d) {
       VYN_intArray states;
       EXPECT_EQ(static_cast<VYN_truthTable&>(d).GetTemporalResultingStates(1, states), VYN_NO_ERROR);
       std::vector<double> out;
       for (int s : Items(states)) out.push_back(s);
       return out;
     },
     {1, 0}},
    {"NoisyMaxWeights",
     VYN_NOISY_MAX,
     [](VYN_nodeDefinition& d, bool good) {
       // Six weights in a 3 x 2 matrix are taken; a 2 x 2 matrix of four is refused.
       VYN_Dmatrix m = good ? Matrix(3, 2, {0.8, 0.2, 0.0, 1.0, 0.1, 0.9}) : Matrix(2, 2, {0.8, 0.2, 0.1, 0.9});
       return static_cast<VYN_noisyMAX&>(d).SetTemporalCiWeights(1, m);
     },
     VYN_INVALID_VALUE,
     "Node [X] cannot take weights of temporal order 1 of another shape than its own",
     [](VYN_nodeDefinition& d) { return Items(*static_cast<VYN_noisyMAX&>(d).GetTemporalCiWeights(1)); },
     {0.8, 0.2, 0.0, 1.0, 0.1, 0.9}},
    {"NoisyMaxStrengths",
     VYN_NOISY_MAX,
     [](VYN_nodeDefinition& d, bool good) {
       std::vector<VYN_intArray> orders;
       // An empty list for a node with one temporal parent is refused; the good list holds one
       // permutation of that parent's two outcomes.
       if (good) orders.push_back(Ints({1, 0}));
       return static_cast<VYN_noisyMAX&>(d).SetTemporalParentOutcomeStrengths(1, orders);
     },
     VYN_INVALID_VALUE,
     "Node [X] takes 1 strength orders, one per parent, for temporal order 1: 0 given",
     [](VYN_nodeDefinition& d) {
       std::vector<VYN_intArray> orders;
       EXPECT_EQ(static_cast<VYN_noisyMAX&>(d).GetTemporalParentOutcomeStrengths(1, orders), VYN_NO_ERROR);
       std::vector<double> out;
       for (const VYN_intArray& o : orders) {
         for (int k : Items(o)) out.push_back(k);
       }
       return out;
     },
     {1, 0}},
    {"NoisyAdderParentInfo",
     VYN_NOISY_ADDER,
     [](VYN_nodeDefinition& d, bool good) {
       // One weight per parent and one for the leak makes 2 for X with its single parent; one
       // weight is refused.
       VYN_doubleArray weights = Doubles(good ? std::vector<double>{2.0, 0.5} : std::vector<double>{2.0});
       return static_cast<VYN_noisyAdder&>(d).SetTemporalParentInfo(1, weights, Ints({0}));
     },
     VYN_OUT_OF_RANGE,
     "Node [X] takes 2 weights, one per parent and one for the leak: 1 given",
     [](VYN_nodeDefinition& d) {
       VYN_doubleArray weights;
       VYN_intArray states;
       EXPECT_EQ(static_cast<VYN_noisyAdder&>(d).GetTemporalParentInfo(1, weights, states), VYN_NO_ERROR);
       std::vector<double> out;
       for (int i = 0; i < weights.NumItems(); ++i) out.push_back(weights.Subscript(i));
       for (int s : Items(states)) out.push_back(s);
       return out;
     },
     {2.0, 0.5, 0}},
    {"NoisyAdderFunction",
     VYN_NOISY_ADDER,
     [](VYN_nodeDefinition& d, bool good) {
       // 5 is neither the average nor the single fault; the getter starts from the average so that
       // reading back the single fault shows the set took effect.
       return static_cast<VYN_noisyAdder&>(d).SetTemporalFunction(
           1, good ? VYN_noisyAdder::VYN_NOISY_ADDER_SINGLEFAULT : static_cast<VYN_noisyAdder::Function>(5));
     },
     VYN_OUT_OF_RANGE,
     "Node [X] cannot take the function 5: it is the average or the single fault",
     [](VYN_nodeDefinition& d) {
       VYN_noisyAdder::Function f = VYN_noisyAdder::VYN_NOISY_ADDER_AVERAGE;
       EXPECT_EQ(static_cast<VYN_noisyAdder&>(d).GetTemporalFunction(1, f), VYN_NO_ERROR);
       return std::vector<double>{static_cast<double>(f)};
     },
     {1}},
    {"NoisyAdderDistinguishedState",
     VYN_NOISY_ADDER,
     [](VYN_nodeDefinition& d, bool good) {
       // X has outcomes 0 and 1, so 2 lies past the end.
       return static_cast<VYN_noisyAdder&>(d).SetTemporalDistinguishedState(1, good ? 0 : 2);
     },
     VYN_OUT_OF_RANGE,
     "Node [X] has no outcome at position 2: it has 2 outcomes",
     [](VYN_nodeDefinition& d) {
       return std::vector<double>{
           static_cast<double>(static_cast<VYN_noisyAdder&>(d).GetTemporalDistinguishedState(1))};
     },
     {0}},
};

// Runs each row of kForms on a normal node N and a plate node X of that kind.
class TemporalFormTest : public DbnImplTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(TemporalFormTest, NeedAPlateNodeAPerOrderDefinitionAndTheRightShape) {
  const FormCase& c = GetParam();
  int n = Node(c.type, "N", 2, kNormal, {});
  int x = Node(c.type, "X", 2, kPlate, {});
  VYN_nodeDefinition& normal = *net.GetNode(n)->Definition();
  VYN_nodeDefinition& plate = *net.GetNode(x)->Definition();
  // Refusals come in this order: outside the plate with VYN_WRONG_NODE_TYPE, then for a plate node
  // without an order-1 arc with VYN_OUT_OF_RANGE, and only once the arc exists is the argument's
  // shape judged.
  vyntest::ExpectRefused(c.set(normal, true), VYN_WRONG_NODE_TYPE,
                         "Node [N] is not in the temporal plate: it has no definitions per temporal order");
  vyntest::ExpectRefused(c.set(plate, true), VYN_OUT_OF_RANGE,
                         "Node [X] has no definition of temporal order 1: no temporal arc of that order comes into it");
  ASSERT_EQ(net.AddTemporalArc(x, x, 1), VYN_NO_ERROR);
  // The values before the wrong-shaped call, so the test can show that the refusal changed
  // nothing.
  std::vector<double> before = c.get(plate);
  vyntest::ExpectRefused(c.set(plate, false), c.wrongShape, c.wrongShapeMessage);
  EXPECT_EQ(c.get(plate), before);
  EXPECT_EQ(c.set(plate, true), VYN_NO_ERROR);
  EXPECT_EQ(c.get(plate), c.expected);
  // The node's own definition is another one.
  EXPECT_NE(Dbn().GetDefinition(x, 1), &plate);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TemporalFormTest, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<FormCase>& p) { return std::string(p.param.name); });

// The numbers of a per-order definition of any kind.
TEST_F(DbnImplTest, TemporalDefinitionNumbers) {
  // N is made before any plate node, so the network has no extension yet and the setter refuses
  // with VYN_WRONG_NODE_TYPE.
  int n = Cpt("N", 2, kNormal, {});
  const VYN_doubleArray numbers = Doubles({0.25, 0.75, 0.5, 0.5});
  VYN_nodeDefinition& normal = *net.GetNode(n)->Definition();
  EXPECT_EQ(normal.GetTemporalDefinition(1), nullptr);
  vyntest::ExpectRefused(normal.SetTemporalDefinition(1, numbers), VYN_WRONG_NODE_TYPE,  // no extension
                         "Node [N] has no definitions per temporal order: the network is not dynamic");
  // Making the plate node X creates the extension; from then on N, though still normal, gets the
  // same VYN_OUT_OF_RANGE refusal for a missing order as X does.
  int x = Cpt("X", 2, kPlate, {});
  VYN_nodeDefinition& plate = *net.GetNode(x)->Definition();
  const std::string noOrder = " has no definition of temporal order 1: no temporal arc of that order comes into it";
  vyntest::ExpectRefused(normal.SetTemporalDefinition(1, numbers), VYN_OUT_OF_RANGE, "Node [N]" + noOrder);
  vyntest::ExpectRefused(plate.SetTemporalDefinition(1, numbers), VYN_OUT_OF_RANGE, "Node [X]" + noOrder);
  ASSERT_EQ(net.AddTemporalArc(x, x, 1), VYN_NO_ERROR);
  // With X ~1> X, order 1 exists and takes four numbers, X's two outcomes for each of its own two;
  // order 2 has no definition and reads null.
  EXPECT_EQ(plate.SetTemporalDefinition(1, numbers), VYN_NO_ERROR);
  VYN_doubleArray* stored = plate.GetTemporalDefinition(1);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(PerOrderTable(x, 1), (std::vector<double>{0.25, 0.75, 0.5, 0.5}));
  EXPECT_EQ(plate.GetTemporalDefinition(2), nullptr);
}

TEST_F(DbnImplTest, TemporalFormsCheckWhatTheirTwinsCheck) {
  // M is a two-outcome noisy-MAX node with a self arc, and A a three-outcome noisy-adder whose
  // only temporal parent of order 1 is M.
  int m = Node(VYN_NOISY_MAX, "M", 2, kPlate, {});
  int a = Node(VYN_NOISY_ADDER, "A", 3, kPlate, {});
  ASSERT_EQ(net.AddTemporalArc(m, m, 1), VYN_NO_ERROR);
  ASSERT_EQ(net.AddTemporalArc(m, a, 1), VYN_NO_ERROR);
  auto& max = static_cast<VYN_noisyMAX&>(*net.GetNode(m)->Definition());
  auto& adder = static_cast<VYN_noisyAdder&>(*net.GetNode(a)->Definition());

  // Strength orders: a permutation of the parent's outcomes each.
  for (const VYN_intArray& order : {Ints({0, 0}), Ints({0, 2}), Ints({0, 1, 2}), Ints({1})}) {
    // The lists repeat an outcome, name one past M's two, or have too many or too few entries, and
    // all get the same refusal.
    vyntest::ExpectRefused(max.SetTemporalParentOutcomeStrengths(1, {order}), VYN_OUT_OF_RANGE,
                           "Node [M] cannot take that strength order of the outcomes of its parent at position 0: "
                           "it is not a permutation of the parent's 2 outcomes");
  }
  // After the refusals the strength order is still {0, 1}.
  std::vector<VYN_intArray> kept;
  ASSERT_EQ(max.GetTemporalParentOutcomeStrengths(1, kept), VYN_NO_ERROR);
  EXPECT_EQ(Items(kept.at(0)), (std::vector<int>{0, 1}));

  // Parent information: P + 1 positive weights, P outcomes of the parents.
  const std::string outcomeOfParent = " of its parent at position 0: it has 2 outcomes";
  // Each bad row breaks one rule: a weight of 0 or below, a weight count other than 2, a parent
  // outcome outside M's 0 and 1, or a state count other than 1.
  const struct {
    std::vector<double> weights;
    VYN_intArray states;
    std::string message;
  } bad[] = {
      {{1.0, 0.0}, Ints({0}), "Node [A] cannot take the weight 0 at position 1: a weight is finite and above 0"},
      {{1.0, -1.0}, Ints({0}), "Node [A] cannot take the weight -1 at position 1: a weight is finite and above 0"},
      {{1.0, 1.0, 1.0}, Ints({0}), "Node [A] takes 2 weights, one per parent and one for the leak: 3 given"},
      {{1.0, 1.0}, Ints({2}), "Node [A] cannot distinguish outcome 2" + outcomeOfParent},
      {{1.0, 1.0}, Ints({-1}), "Node [A] cannot distinguish outcome -1" + outcomeOfParent},
      {{1.0, 1.0}, Ints({0, 1}), "Node [A] takes 1 distinguished parent outcomes, one per parent: 2 given"}};
  for (const auto& b : bad) {
    vyntest::ExpectRefused(adder.SetTemporalParentInfo(1, Doubles(b.weights), b.states), VYN_OUT_OF_RANGE, b.message);
  }
  VYN_doubleArray weights;
  VYN_intArray states;
  // The refusals left the parent's distinguished outcome at 1; the getter answers -1 for order 2,
  // which has no definition.
  ASSERT_EQ(adder.GetTemporalParentInfo(1, weights, states), VYN_NO_ERROR);
  EXPECT_EQ(Items(states), std::vector<int>{1});
  EXPECT_EQ(adder.GetTemporalDistinguishedState(2), -1);
  // The new distinguished outcome's row becomes the fixed row.
  ASSERT_EQ(adder.SetTemporalParentInfo(1, Doubles({1.0, 1.0}), Ints({0})), VYN_NO_ERROR);
  // After the parent state is set to 0, the first three weights, one per outcome of A, are 1 at
  // A's distinguished outcome d and 0 at the others.
  const VYN_Dmatrix* w = adder.GetTemporalCiWeights(1);
  ASSERT_NE(w, nullptr);
  const int d = adder.GetTemporalDistinguishedState(1);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(w->Subscript(j), j == d ? 1.0 : 0.0);
}

// Evidence per slice

TEST_F(DbnImplTest, EvidenceOfLaterSlices) {
  RunCases({
      {"setters check outcome, slice and weights",
       [&] {
         // N is normal and X in the plate, each with three outcomes, and the network has its
         // default ten slices.
         int n = Cpt("N", 3, kNormal, {});
         int x = Cpt("X", 3, kPlate, {});
         vyntest::ExpectRefused(Val(n).SetTemporalEvidence(2, 1), VYN_WRONG_NODE_TYPE,
                                "Node [N] is not in the temporal plate: it takes no evidence per time slice");
         const std::string outcomes = " of node [X] does not exist: the node has 3 outcomes";
         const std::string slices = " of node [X] does not exist: the network has 10 slices";
         vyntest::ExpectRefused(Val(x).SetTemporalEvidence(2, 3), VYN_OUT_OF_RANGE, "Outcome 3" + outcomes);
         vyntest::ExpectRefused(Val(x).SetTemporalEvidence(2, -1), VYN_OUT_OF_RANGE, "Outcome -1" + outcomes);
         // Slices run from 0 to 9, so 10 and -1 are both refused.
         vyntest::ExpectRefused(Val(x).SetTemporalEvidence(10, 0), VYN_OUT_OF_RANGE,  // the slice count
                                "Time slice 10" + slices);
         vyntest::ExpectRefused(Val(x).SetTemporalEvidence(-1, 0), VYN_OUT_OF_RANGE, "Time slice -1" + slices);
         // Soft weights must match the outcome count, be finite and not negative, not all be zero,
         // and not lie further apart than a double can hold.
         const std::pair<std::vector<double>, const char*> soft[] = {
             {{0.5, 0.5}, "Soft evidence on node [X] has 2 weights for its 3 outcomes"},
             {{0.2, -0.1, 0.9},
              "Soft evidence on node [X] gives outcome [State1] the weight -0.1: each weight must be finite and not "
              "negative"},
             {{0.0, 0.0, 0.0}, "Soft evidence on node [X] gives every outcome the weight 0"},
             {{1.0, 1.0, 1.0, 1.0}, "Soft evidence on node [X] has 4 weights for its 3 outcomes"},
             // Refused as on the node itself, not dropped when the slices
             // are unrolled.
             {{4.94e-324, 2.0, 1.0},
              "The soft evidence of node [X] cannot be held: its weight 4.94066e-324 of outcome 0 beside 2 is "
              "further apart than a double reaches"},
         };
         for (const auto& [w, message] : soft) {
           vyntest::ExpectRefused(Val(x).SetTemporalEvidence(3, w), VYN_OUT_OF_RANGE, message);
         }
         // Through the extension's own setter, a slice past the end and an outcome past N's three
         // are refused with the same messages.
         vyntest::ExpectRefused(Dbn().SetEvidence(x, 10, 0), VYN_OUT_OF_RANGE, "Time slice 10" + slices);
         vyntest::ExpectRefused(Dbn().SetEvidence(n, 1, 3), VYN_OUT_OF_RANGE,
                                "Outcome 3 of node [N] does not exist: the node has 3 outcomes");
         EXPECT_FALSE(Val(x).HasTemporalEvidence());
         // Slice 9 is the last one; one node can hold hard and soft evidence in different slices.
         EXPECT_EQ(Val(x).SetTemporalEvidence(9, 2), VYN_NO_ERROR);
         EXPECT_EQ(Val(x).SetTemporalEvidence(3, {0.0, 0.3, 0.7}), VYN_NO_ERROR);
         EXPECT_TRUE(Val(x).HasTemporalEvidence());
         EXPECT_EQ(Val(x).GetTemporalEvidence(9), 2);
         EXPECT_TRUE(Val(x).IsTemporalEvidence(9));
         // IsTemporalEvidence is true only for hard evidence; soft weights are read through the
         // vector getter.
         EXPECT_FALSE(Val(x).IsTemporalEvidence(3));  // soft evidence only
         std::vector<double> w;
         EXPECT_EQ(Val(x).GetTemporalEvidence(3, w), VYN_NO_ERROR);
         EXPECT_EQ(w, (std::vector<double>{0.0, 0.3, 0.7}));
         // Clearing a slice without evidence is refused with VYN_INVALID_VALUE; clearing slice 3
         // drops its soft weights, after which the getter refuses.
         EXPECT_EQ(Val(x).ClearTemporalEvidence(4), VYN_INVALID_VALUE);  // nothing to clear
         EXPECT_EQ(Val(x).ClearTemporalEvidence(3), VYN_NO_ERROR);
         EXPECT_EQ(Val(x).GetTemporalEvidence(3, w), VYN_OUT_OF_RANGE);
       }},
      {"slice 0 is the node's own evidence",
       [&] {
         int x = Cpt("X", 2, kPlate, {});
         // Marking the value valid first lets the test see each evidence change take the flag
         // away.
         Val(x).SetValueFlag(VYN_VALUE_VALID);
         EXPECT_EQ(Val(x).SetTemporalEvidence(0, 1), VYN_NO_ERROR);
         EXPECT_EQ(Val(x).GetEvidence(), 1);
         EXPECT_TRUE(Val(x).IsTemporalEvidence(0));
         // A plate node holds a row of beliefs per slice, which only an
         // update computes: observed in slice 0 it is not valid before
         // one, nor after a later slice changes, nor once unobserved.
         EXPECT_FALSE(Val(x).IsValueValid());
         EXPECT_EQ(Val(x).SetTemporalEvidence(2, 0), VYN_NO_ERROR);
         EXPECT_FALSE(Val(x).IsValueValid());
         EXPECT_EQ(Val(x).ClearTemporalEvidence(0), VYN_NO_ERROR);
         EXPECT_FALSE(Val(x).IsTemporalEvidence(0));
         EXPECT_FALSE(Val(x).IsValueValid());
       }},
      {"a smaller slice count drops the hard evidence of the slices it loses",
       [&] {
         int x = Cpt("X", 2, kPlate, {});
         ASSERT_EQ(Val(x).SetTemporalEvidence(4, 1), VYN_NO_ERROR);
         ASSERT_EQ(Val(x).SetTemporalEvidence(5, 1), VYN_NO_ERROR);
         ASSERT_EQ(Val(x).SetTemporalEvidence(7, {0.4, 0.6}), VYN_NO_ERROR);
         Val(x).SetValueFlag(VYN_VALUE_VALID);
         // Zero slices are refused, and the refusal keeps the value flag.
         vyntest::ExpectRefused(net.SetNumberOfSlices(0), VYN_INVALID_VALUE,
                                "A dynamic network needs at least 1 time slice: 0 given");
         EXPECT_TRUE(Val(x).IsValueValid());
         // Cutting to five slices keeps slices 0 to 4: the hard evidence at 4 stays, the one at 5
         // goes, and the value is no longer valid.
         EXPECT_EQ(net.SetNumberOfSlices(5), VYN_NO_ERROR);
         EXPECT_EQ(net.GetNumberOfSlices(), 5);
         EXPECT_FALSE(Val(x).IsValueValid());
         EXPECT_EQ(Val(x).GetTemporalEvidence(4), 1);
         EXPECT_EQ(Val(x).GetTemporalEvidence(5), VYN_OUT_OF_RANGE);
         std::vector<double> w;
         EXPECT_EQ(Val(x).GetTemporalEvidence(7, w), VYN_NO_ERROR);  // soft evidence stays
       }},
      {"a copy has the arcs and definitions but no evidence of later slices",
       [&] {
         int x = Cpt("X", 2, kPlate, {});
         ASSERT_EQ(net.AddTemporalArc(x, x, 2), VYN_NO_ERROR);
         ASSERT_EQ(CptOf(x).SetTemporalProbabilities(2, Doubles({0.3, 0.7, 0.6, 0.4})), VYN_NO_ERROR);
         ASSERT_EQ(net.SetNumberOfSlices(6), VYN_NO_ERROR);
         ASSERT_EQ(Val(x).SetTemporalEvidence(3, 1), VYN_NO_ERROR);
         ASSERT_EQ(Val(x).SetTemporalEvidence(4, {0.4, 0.6}), VYN_NO_ERROR);
         // The copy constructor copies the extension: the arc, the six slices and the order-2
         // table, the table into storage of its own.
         VYN_network copy(net);
         ASSERT_NE(copy.FindDbn(), nullptr);
         EXPECT_TRUE(copy.TemporalArcExists(x, x, 2));
         EXPECT_EQ(copy.GetNumberOfSlices(), 6);
         VYN_Dmatrix* table = static_cast<VYN_cpt*>(copy.GetNode(x)->Definition())->GetTemporalProbabilities(2);
         ASSERT_NE(table, nullptr);
         EXPECT_EQ(Items(*table), (std::vector<double>{0.3, 0.7, 0.6, 0.4}));
         EXPECT_NE(table, CptOf(x).GetTemporalProbabilities(2));
         // Evidence of later slices stays with the original only.
         EXPECT_FALSE(copy.GetNode(x)->Value()->HasTemporalEvidence());
         EXPECT_EQ(Val(x).GetTemporalEvidence(3), 1);
         VYN_network dropped;
         // Copy with true gives a network without the extension, and X comes back as a normal
         // node.
         ASSERT_EQ(dropped.Copy(net, true), VYN_NO_ERROR);
         EXPECT_EQ(dropped.FindDbn(), nullptr);
         EXPECT_EQ(dropped.GetTemporalType(x), kNormal);
       }},
      {"outcome edits move the stored outcomes",
       [&] {
         // X has four outcomes, hard evidence in slices 1, 2 and 3 on outcomes 0, 1 and 3, and
         // soft weights in slice 4.
         int x = Cpt("X", 4, kPlate, {});
         ASSERT_EQ(Val(x).SetTemporalEvidence(1, 0), VYN_NO_ERROR);
         ASSERT_EQ(Val(x).SetTemporalEvidence(2, 1), VYN_NO_ERROR);
         ASSERT_EQ(Val(x).SetTemporalEvidence(3, 3), VYN_NO_ERROR);
         ASSERT_EQ(Val(x).SetTemporalEvidence(4, {0.1, 0.2, 0.3, 0.4}), VYN_NO_ERROR);
         VYN_nodeDefinition* def = net.GetNode(x)->Definition();
         // Removing outcome 1: outcome 0 keeps its number, the evidence on outcome 1 goes, outcome
         // 3 becomes 2, and four weights no longer fit three outcomes.
         ASSERT_EQ(def->RemoveOutcome(1), VYN_NO_ERROR);
         EXPECT_EQ(Val(x).GetTemporalEvidence(1), 0);
         EXPECT_EQ(Val(x).GetTemporalEvidence(2), VYN_OUT_OF_RANGE);  // on the deleted outcome
         EXPECT_EQ(Val(x).GetTemporalEvidence(3), 2);
         std::vector<double> w;
         EXPECT_EQ(Val(x).GetTemporalEvidence(4, w), VYN_OUT_OF_RANGE);  // weights no longer fit
         // Inserting at 0 moves every stored outcome up by one: 0 becomes 1 and 2 becomes 3.
         ASSERT_EQ(def->InsertOutcome(0, "First"), VYN_NO_ERROR);
         EXPECT_EQ(Val(x).GetTemporalEvidence(1), 1);
         EXPECT_EQ(Val(x).GetTemporalEvidence(3), 3);
         ASSERT_EQ(Val(x).SetTemporalEvidence(5, {0.1, 0.2, 0.3, 0.4}), VYN_NO_ERROR);
         // The new order lists the old outcomes from last to first, so outcome k moves to 3 - k: 1
         // becomes 2, 3 becomes 0, and the weights come back reversed.
         ASSERT_EQ(def->ChangeOrderOfOutcomes(Ints({3, 2, 1, 0})), VYN_NO_ERROR);
         EXPECT_EQ(Val(x).GetTemporalEvidence(1), 2);
         EXPECT_EQ(Val(x).GetTemporalEvidence(3), 0);
         EXPECT_EQ(Val(x).GetTemporalEvidence(5, w), VYN_NO_ERROR);
         EXPECT_EQ(w, (std::vector<double>{0.4, 0.3, 0.2, 0.1}));
       }},
      {"no evidence outlives its node or the network's evidence",
       [&] {
         int x = Cpt("X", 2, kPlate, {});
         ASSERT_EQ(Val(x).SetTemporalEvidence(2, 1), VYN_NO_ERROR);
         ASSERT_EQ(Val(x).SetTemporalEvidence(3, {0.2, 0.8}), VYN_NO_ERROR);
         ASSERT_EQ(net.DeleteNode(x), VYN_NO_ERROR);
         int y = Cpt("Y", 2, kPlate, {});
         // The freed handle goes to Y, which must start without any of X's evidence.
         ASSERT_EQ(y, x);  // the handle comes back
         EXPECT_FALSE(Val(y).HasTemporalEvidence());
         std::vector<double> w;
         EXPECT_EQ(Val(y).GetTemporalEvidence(3, w), VYN_OUT_OF_RANGE);
         ASSERT_EQ(Val(y).SetTemporalEvidence(3, {0.2, 0.8}), VYN_NO_ERROR);
         ASSERT_EQ(Val(y).SetTemporalEvidence(0, 1), VYN_NO_ERROR);
         // ClearAllEvidence clears slice 0 and the later slices alike.
         EXPECT_EQ(net.ClearAllEvidence(), VYN_NO_ERROR);
         EXPECT_FALSE(Val(y).HasTemporalEvidence());
         // A node that leaves the plate takes no evidence of later slices.
         ASSERT_EQ(Val(y).SetTemporalEvidence(2, 0), VYN_NO_ERROR);
         // Leaving the plate and coming back, the node no longer has the evidence it held in slice
         // 2.
         ASSERT_EQ(net.SetTemporalType(y, kNormal), VYN_NO_ERROR);
         ASSERT_EQ(net.SetTemporalType(y, kPlate), VYN_NO_ERROR);
         EXPECT_FALSE(Val(y).IsTemporalEvidence(2));
       }},
  });
}

TEST_F(DbnImplTest, TemporalEvidenceSurvivesACase) {
  // X holds hard evidence in slices 0 and 3, and the normal node N holds its own.
  int x = Cpt("X", 2, kPlate, {});
  int n = Cpt("N", 2, kNormal, {});
  ASSERT_EQ(Val(x).SetTemporalEvidence(0, 1), VYN_NO_ERROR);
  ASSERT_EQ(Val(x).SetTemporalEvidence(3, 0), VYN_NO_ERROR);
  ASSERT_EQ(Val(n).SetEvidence(1), VYN_NO_ERROR);
  VYN_simpleCase* c = net.AddCase("saved");
  ASSERT_NE(c, nullptr);
  // NetworkToCase stores the evidence, and the item of X lists (slice, outcome) pairs in slice
  // order.
  c->NetworkToCase();
  int item = c->HandleToIndex(x);
  ASSERT_GE(item, 0);
  int node = -1;
  Pairs pairs;
  ASSERT_EQ(c->GetEvidence(item, node, pairs), VYN_NO_ERROR);
  EXPECT_EQ(pairs, (Pairs{{0, 1}, {3, 0}}));

  // After the network's evidence is cleared, restoring the case brings back both slices, leaves
  // slice 1 empty and restores N's evidence too.
  ASSERT_EQ(net.ClearAllEvidence(), VYN_NO_ERROR);
  EXPECT_FALSE(Val(x).HasTemporalEvidence());
  c->CaseToNetwork();
  EXPECT_EQ(Val(x).GetTemporalEvidence(0), 1);
  EXPECT_EQ(Val(x).GetTemporalEvidence(3), 0);
  EXPECT_FALSE(Val(x).IsTemporalEvidence(1));
  EXPECT_EQ(Val(n).GetEvidence(), 1);
}

// A plate node that leaves the plate takes its evidence of later slices
// with it, and when it was the last one the network is no longer dynamic:
// no belief computed from the unrolled network may stay valid, its parent's
// not either.
struct LeavingCase {
  // Used by PrintTo and by the suite's name generator.
  const char* name;
  vyn_temporalType type;
};

// gtest prints the parameter through this overload when a check fails.
void PrintTo(const LeavingCase& c, std::ostream* out) { *out << c.name; }

class LeavingThePlateTest : public DbnImplTest, public ::testing::WithParamInterface<LeavingCase> {};

TEST_P(LeavingThePlateTest, LeavesNoBeliefOfTheUnrolledNetworkValid) {
  // Network "leaving": X is the only plate node, so taking it out of the plate leaves the network
  // without any plate node.
  int cause = Cpt("Cause", 2, kNormal, {}, {0.4, 0.6});
  int x = Cpt("X", 2, kPlate, {cause}, {0.9, 0.1, 0.2, 0.8});
  ASSERT_EQ(net.SetNumberOfSlices(3), VYN_NO_ERROR);
  ASSERT_EQ(Val(x).SetTemporalEvidence(1, 0), VYN_NO_ERROR);
  ASSERT_EQ(Val(x).SetTemporalEvidence(2, 0), VYN_NO_ERROR);
  // The update over the unrolled slices marks Cause valid; these are the beliefs the type change
  // must not leave standing if they no longer hold.
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  ASSERT_TRUE(Val(cause).IsValueValid());

  ASSERT_EQ(net.SetTemporalType(x, GetParam().type), VYN_NO_ERROR);
  // Brute-force enumeration of the network as it is after the change gives the reference
  // posteriors.
  const vyntest::BruteForce truth = vyntest::Enumerate(net);
  for (int h : {cause, x}) {
    // A node whose value is no longer valid is skipped; any node still valid must already match
    // the enumeration within 1e-9.
    if (!Val(h).IsValueValid()) continue;
    SCOPED_TRACE(net.GetNode(h)->GetId());
    dbntest::ExpectNear(vyntest::Beliefs(net, h), truth.posterior.at(h), 1e-9);
  }
  // After a fresh update both nodes must match the enumeration.
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  vyntest::ExpectBeliefs(net, truth, {cause, x}, 1e-9, "after the update");
}

const LeavingCase kLeaving[] = {
    {"Normal", VYN_TEMPORAL_NORMAL},
    {"Anchor", VYN_TEMPORAL_ANCHOR},
    {"Terminal", VYN_TEMPORAL_TERMINAL},
};

INSTANTIATE_TEST_SUITE_P(Types, LeavingThePlateTest, ::testing::ValuesIn(kLeaving),
                         [](const ::testing::TestParamInfo<LeavingCase>& param) { return param.param.name; });

// Refused allocations. Each call runs once for every allocation it makes
// with that allocation refused: no exception leaves it; it answers as with
// all the memory it wants, or VYN_OUT_OF_MEMORY with "Not enough memory to
// ..." naming its node, and the network as it was (or, where a call says
// so, its change done whole).

enum SweepNode { kCause, kState, kReading, kAlarm, kLevel, kLamp };

// Everything a refused call must leave as it was: every node's facts (its
// definitions of each temporal order among them) but its beliefs, its
// evidence in every slice, its arcs and temporal arcs, and the slices.
std::vector<std::string> SweepState(VYN_network& n) {
  // Walks every node in handle order and emits text lines, so two states can be compared line by
  // line.
  std::vector<std::string> out;
  for (int h = n.GetFirstNode(); h >= 0; h = n.GetNextNode(h)) {
    for (const std::string& line : vyntest::NodeFacts::Of(n, h)) {
      // Lines with " value " or " result " carry beliefs, which a successful update changes, so
      // they are left out.
      if (line.find(" value ") == std::string::npos && line.find(" result ") == std::string::npos) out.push_back(line);
    }
    std::ostringstream line;
    line << n.GetNode(h)->GetId() << " temporal " << n.GetTemporalType(h) << " parents";
    const VYN_intArray& parents = n.GetParents(h);
    for (int i = 0; i < parents.NumItems(); ++i) line << " " << parents[i];
    // Temporal parents are read for orders 1 and 2 only; every temporal arc of the sweep network
    // has order 1.
    for (int order = 1; order <= 2; ++order) {
      VYN_intArray temporal;
      n.GetTemporalParents(h, order, temporal);
      line << " order " << order << ":";
      for (int i = 0; i < temporal.NumItems(); ++i) line << " " << temporal[i];
    }
    VYN_nodeValue* v = n.GetNode(h)->Value();
    // Slice 0 is read even when the slice count is 0; each slice writes the hard outcome or the
    // error code, followed by the soft weights when the vector getter succeeds.
    for (int slice = 0; v != nullptr && slice < std::max(n.GetNumberOfSlices(), 1); ++slice) {
      line << " slice " << slice << ": " << v->GetTemporalEvidence(slice);
      std::vector<double> soft;
      if (v->GetTemporalEvidence(slice, soft) == VYN_NO_ERROR) {
        for (double w : soft) line << " " << w;
      }
    }
    out.push_back(line.str());
  }
  // A last line with the node and slice counts catches a node or slice that was added or lost.
  out.push_back("nodes " + std::to_string(n.GetNumberOfNodes()) + " slices " + std::to_string(n.GetNumberOfSlices()));
  return out;
}



struct SweepCase {
  // Used by PrintTo and by the suite's name generator.
  const char* name;
  bool kinds;  // the network with Alarm, Level and Lamp
  // The call under test, made on a freshly built network; returns its status.
  int (*call)(VYN_network&);
  // The node the refusal names; null: the network (any message then).
  const char* node;
  // A refused call may also leave its change done whole.
  bool orDone = false;
};

// gtest prints the parameter through this overload when a check fails.
void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.name; }

template <class T>
T& DefOf(VYN_network& n, int h) {
  // Casts the node's definition to the given kind; the caller must name the kind the node was
  // built with.
  return static_cast<T&>(*n.GetNode(h)->Definition());
}

// Arguments made before any allocation is refused.
const std::vector<VYN_intArray> kStrengthOrders = {Ints({1, 0}), Ints({1, 0})};
// The allocations these make happen before the test runs, so they are not counted among the call's
// own allocations.
const VYN_doubleArray kLevelWeights = Doubles({2.0, 0.5});
const VYN_intArray kFirstOutcome = Ints({0});
const VYN_intArray kSwappedStates = Ints({1, 0});
const std::vector<double> kSoftWeights = {0.3, 0.7};

// One row per call on the sweep network; the handles are the SweepNode values, which Build makes
// match. Only the two DeleteNode rows accept a refused call that still finished its change.
const SweepCase kSweeps[] = {
    {"StrengthOrders", true,
     [](VYN_network& n) {
       return DefOf<VYN_noisyMAX>(n, kAlarm).SetTemporalParentOutcomeStrengths(1, kStrengthOrders);
     },
     "Alarm"},
    {"DistinguishedState", true,
     [](VYN_network& n) { return DefOf<VYN_noisyAdder>(n, kLevel).SetTemporalDistinguishedState(1, 0); }, "Level"},
    {"ParentInfo", true,
     [](VYN_network& n) {
       return DefOf<VYN_noisyAdder>(n, kLevel).SetTemporalParentInfo(1, kLevelWeights, kFirstOutcome);
     },
     "Level"},
    {"ResultingStates", true,
     [](VYN_network& n) { return DefOf<VYN_truthTable>(n, kLamp).SetTemporalResultingStates(1, kSwappedStates); },
     "Lamp"},
    {"HardSliceEvidence", false,
     [](VYN_network& n) { return n.GetNode(kReading)->Value()->SetTemporalEvidence(1, 0); }, "Reading"},
    {"SoftSliceEvidence", false,
     [](VYN_network& n) { return n.GetNode(kReading)->Value()->SetTemporalEvidence(1, kSoftWeights); }, "Reading"},
    {"UpdateBeliefs", false, [](VYN_network& n) { return n.UpdateBeliefs(); }, nullptr},
    {"AddOutcome", true, [](VYN_network& n) { return n.GetNode(kState)->Definition()->AddOutcome("maybe"); },
     "State"},
    {"RemoveOutcome", true, [](VYN_network& n) { return n.GetNode(kLevel)->Definition()->RemoveOutcome(2); },
     "Level"},
    {"ChangeType", true, [](VYN_network& n) { return n.GetNode(kState)->ChangeType(VYN_NOISY_MAX); }, "State"},
    {"DeleteNode", true, [](VYN_network& n) { return n.DeleteNode(kState); }, "State", true},
    {"DeleteStaticParent", true, [](VYN_network& n) { return n.DeleteNode(kCause); }, "Cause", true},
};

class TemporalSweepTest : public DbnImplTest, public ::testing::WithParamInterface<SweepCase> {
 protected:
  // The sweep network of the sketch; Alarm, Level and Lamp for the cases
  // that ask for them.
  void Build(VYN_network& n) {
    // Each node must get the handle named in SweepNode, since the calls in kSweeps use the enum
    // values as handles.
    ASSERT_EQ(Node(n, VYN_CPT, "Cause", 2, kNormal, {}, {0.4, 0.6}), kCause);
    ASSERT_EQ(Node(n, VYN_CPT, "State", 2, kPlate, {kCause}, {0.9, 0.1, 0.3, 0.7}), kState);
    ASSERT_EQ(Node(n, VYN_CPT, "Reading", 2, kPlate, {kState}, {0.8, 0.2, 0.1, 0.9}), kReading);
    ASSERT_EQ(n.AddTemporalArc(kState, kState, 1), VYN_NO_ERROR);
    auto& state = DefOf<VYN_cpt>(n, kState);
    // State's order-1 table: four columns over (Cause, State), two numbers each.
    ASSERT_EQ(state.SetTemporalProbabilities(1, Doubles({0.7, 0.3, 0.2, 0.8, 0.5, 0.5, 0.1, 0.9})), VYN_NO_ERROR);
    ASSERT_EQ(n.SetNumberOfSlices(3), VYN_NO_ERROR);
    // Reading is observed in slice 0 through its own evidence and in slice 2 through the
    // extension.
    ASSERT_EQ(n.GetNode(kReading)->Value()->SetEvidence(0), VYN_NO_ERROR);
    ASSERT_EQ(n.GetNode(kReading)->Value()->SetTemporalEvidence(2, 1), VYN_NO_ERROR);
    // Cases without kinds stop here with three nodes.
    if (!GetParam().kinds) return;
    ASSERT_EQ(Node(n, VYN_NOISY_MAX, "Alarm", 2, kPlate, {kState}), kAlarm);
    ASSERT_EQ(n.AddTemporalArc(kState, kAlarm, 1), VYN_NO_ERROR);
    ASSERT_EQ(Node(n, VYN_NOISY_ADDER, "Level", 3, kPlate, {}), kLevel);
    ASSERT_EQ(n.AddTemporalArc(kState, kLevel, 1), VYN_NO_ERROR);
    ASSERT_EQ(Node(n, VYN_TRUTHTABLE, "Lamp", 2, kPlate, {}), kLamp);
    ASSERT_EQ(n.AddTemporalArc(kState, kLamp, 1), VYN_NO_ERROR);
  }
};

TEST_P(TemporalSweepTest, RefusedAllocationLeavesTheNetworkAsItWas) {
  ExpectMessages();
  const SweepCase& c = GetParam();
  std::vector<std::string> before;
  std::vector<std::string> after;
  std::string beliefs;
  long allocations = 0;
  {
    // A first run on a reference network, with nothing refused, counts the call's allocations and
    // records the state and the valid beliefs a successful call leaves.
    VYN_network reference;
    Build(reference);
    ASSERT_FALSE(HasFatalFailure());
    before = SweepState(reference);
    ErrorH.Flush();
    int res = VYN_NO_ERROR;
    {
      vyntest::FailingAllocation none(0);
      res = c.call(reference);
      allocations = none.Count();
    }
    // With all the memory it wants, the call must succeed and log no error.
    ASSERT_EQ(res, VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
    ASSERT_EQ(ErrorH.GetErrorMessage(0), nullptr) << ErrorH.GetErrorMessage(0);
    after = SweepState(reference);
    beliefs = vyntest::ValidValues(reference);
  }
  // A call without allocations would leave nothing to refuse.
  ASSERT_GT(allocations, 0);
  // The suffix every refusal message must end with, such as " node [State]"; empty for the update,
  // which names no node.
  const std::string named = c.node != nullptr ? std::string(" node [") + c.node + "]" : "";

  // The refused allocation advances by this step rather than one at a time.
  const long step = vyntest::ScaleSize(1, 7);
  int refused = 0;
  // The loop stops once the test has any failure, so one fault is not reported again for every
  // later allocation.
  for (long n = 1; n <= allocations && !HasFailure(); n += step) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations) + " refused");
    VYN_network trial;
    // Each trial builds a fresh network, so no earlier refusal leaves anything behind.
    Build(trial);
    ASSERT_FALSE(HasFatalFailure());
    ErrorH.Flush();
    // RunRefusing refuses the n-th allocation made during the call and reports whether it threw
    // and what it returned.
    const vyntest::RefusedRun run = vyntest::RunRefusing(n, [&] { return c.call(trial); });
    ASSERT_FALSE(run.thrown);
    const std::vector<std::string> state = SweepState(trial);
    // A call that coped with the refusal must end exactly as the reference run did, valid beliefs
    // included.
    if (run.status == VYN_NO_ERROR) {
      EXPECT_TRUE(state == after) << vyntest::LinesDifference(state, after);
      EXPECT_EQ(vyntest::ValidValues(trial), beliefs);
    } else {
      ++refused;
      EXPECT_EQ(run.status, VYN_OUT_OF_MEMORY) << ErrorH.GetLastErrorMessage();
      // The first logged error must already be VYN_OUT_OF_MEMORY, even if later steps logged more.
      EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_MEMORY);
      // (A step may have said more before the call named itself.)
      const std::string message = ErrorH.GetLastErrorMessage();
      // A call on a node names it; an update says at least why.
      if (c.node != nullptr) {
        // The message must start with "Not enough memory to " and end with the node's name.
        EXPECT_EQ(message.rfind("Not enough memory to ", 0), 0u) << message;
        EXPECT_TRUE(message.size() >= named.size() &&
                    message.compare(message.size() - named.size(), named.size(), named) == 0)
            << message << " does not end with" << named;
      }
      // A refused call must leave the state from before it; for orDone rows a state equal to the
      // reference result is taken as well.
      if (!c.orDone || state != after) {
        EXPECT_TRUE(state == before) << vyntest::LinesDifference(state, before);
      }
    }
    // Clears the log so the next trial starts with none.
    ErrorH.Flush();
  }
  // At least one tried allocation must have led to a refusal, or the loop tested no refused path.
  EXPECT_GT(refused, 0);
}

// One instance per row of kSweeps, named after it.
INSTANTIATE_TEST_SUITE_P(Calls, TemporalSweepTest, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<SweepCase>& param) { return param.param.name; });

}  // namespace
}  // namespace dbnimpl_test
