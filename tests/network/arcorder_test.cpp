// The order of the arc lists through removals. Two hubs whose lists outgrow
// the inline storage: the root R of a star, whose child list loses its arcs,
// and a multi-attribute node M, whose parent list does:
//
//            R                    U0   U1  ...  U(n-1)     (utility tables)
//         /  |   \                  \   |        /
//       C0  C1 .. C(n-1)             `- M (MAU) -'
//
// The arcs go one at a time in every order (either end first, the ends in
// turn, from the middle out, at random), arcs come back in between, the
// hubs or their neighbours are deleted. After every edit each list equals
// the list of a network built afresh with the arcs that remain, added in the
// order they were first added; at the end the network written in the native
// text format reads back as the same network.

#include "network/network.h"

#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "kindoverride.h"
#include "netcompare.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace arcorder_test {
namespace {

constexpr int kSpokes = 40;

// Handles: R 0, C_i 1 + i, M 1 + n, U_i 2 + n + i.
struct Hubs {
  int root = 0;
  int mau = 1 + kSpokes;
  int child(int i) const { return 1 + i; }
  int utility(int i) const { return 2 + kSpokes + i; }
};

// One edit: RemoveArc(a, b), AddArc(a, b) or DeleteNode(a).
struct Edit {
  enum Kind { kRemove, kAdd, kDelete } kind;
  int a;
  int b;
};

// The nodes and, in the order they were added, the arcs of the hubs.
void AddNodes(VYN_network& net) {
  ASSERT_EQ(net.AddNode(VYN_CPT, "R"), 0);
  for (int i = 0; i < kSpokes; ++i) ASSERT_GE(net.AddNode(VYN_CPT, ("C" + std::to_string(i)).c_str()), 0);
  ASSERT_GE(net.AddNode(VYN_MAU, "M"), 0);
  for (int i = 0; i < kSpokes; ++i) ASSERT_GE(net.AddNode(VYN_TABLE, ("U" + std::to_string(i)).c_str()), 0);
}

std::vector<std::pair<int, int>> HubArcs() {
  Hubs h;
  std::vector<std::pair<int, int>> arcs;
  for (int i = 0; i < kSpokes; ++i) {
    arcs.emplace_back(h.root, h.child(i));
    arcs.emplace_back(h.utility(i), h.mau);
  }
  return arcs;
}

std::vector<int> Items(const VYN_intArray& a) {
  std::vector<int> v;
  for (int i = 0; i < a.NumItems(); ++i) v.push_back(a.Subscript(i));
  return v;
}

// A network built afresh: the same nodes, those deleted since taken out
// before any arc, then the arcs that remain in their order.
void ExpectListsOfAFreshNetwork(VYN_network& edited, const std::vector<int>& deleted,
                                const std::vector<std::pair<int, int>>& arcs) {
  VYN_network fresh;
  AddNodes(fresh);
  for (int h : deleted) ASSERT_EQ(fresh.DeleteNode(h), VYN_NO_ERROR);
  for (const auto& arc : arcs) ASSERT_EQ(fresh.AddArc(arc.first, arc.second), VYN_NO_ERROR);
  ASSERT_EQ(edited.GetNumberOfNodes(), fresh.GetNumberOfNodes());
  for (int h = fresh.GetFirstNode(); h >= 0; h = fresh.GetNextNode(h)) {
    ASSERT_NE(edited.GetNode(h), nullptr) << h;
    EXPECT_EQ(Items(edited.GetParents(h)), Items(fresh.GetParents(h))) << "parents of " << h;
    EXPECT_EQ(Items(edited.GetChildren(h)), Items(fresh.GetChildren(h))) << "children of " << h;
  }
}

// The order in which the spokes of both hubs lose their arcs.
std::vector<int> SpokeOrder(const std::string& how) {
  std::vector<int> order;
  for (int i = 0; i < kSpokes; ++i) order.push_back(i);
  if (how == "last_to_first") std::reverse(order.begin(), order.end());
  if (how == "ends_in_turn") {
    order.clear();
    for (int lo = 0, hi = kSpokes - 1; lo <= hi; ++lo, --hi) {
      order.push_back(lo);
      if (hi != lo) order.push_back(hi);
    }
  }
  if (how == "middle_out") {
    order.clear();
    for (int k = 0; k < kSpokes; ++k) order.push_back(k % 2 == 0 ? kSpokes / 2 + k / 2 : kSpokes / 2 - 1 - k / 2);
  }
  if (how == "shuffled") std::shuffle(order.begin(), order.end(), std::mt19937(11));
  return order;
}

std::vector<Edit> RemoveSpokes(const std::string& how) {
  Hubs h;
  std::vector<Edit> edits;
  for (int i : SpokeOrder(how)) {
    edits.push_back({Edit::kRemove, h.root, h.child(i)});
    edits.push_back({Edit::kRemove, h.utility(i), h.mau});
  }
  return edits;
}

struct Case {
  const char* name;
  std::function<std::vector<Edit>()> edits;
};

using vyntest::operator<<;

const Case kCases[] = {
    {"first_to_last", [] { return RemoveSpokes("first_to_last"); }},
    {"last_to_first", [] { return RemoveSpokes("last_to_first"); }},
    {"ends_in_turn", [] { return RemoveSpokes("ends_in_turn"); }},
    {"middle_out", [] { return RemoveSpokes("middle_out"); }},
    {"shuffled", [] { return RemoveSpokes("shuffled"); }},
    // Arcs go and come back at the end, also past the growth of a list
    // whose front has moved: three rounds over the spokes, each spoke's arcs
    // removed when they are there (and two in three put back at once),
    // added when they are not.
    {"readded_between",
     [] {
       Hubs h;
       std::vector<Edit> edits;
       std::vector<bool> present(kSpokes, true);
       for (int step = 0; step < 3 * kSpokes; ++step) {
         const int k = (7 * step) % kSpokes;
         const bool there = present[static_cast<std::size_t>(k)];
         const Edit::Kind first = there ? Edit::kRemove : Edit::kAdd;
         edits.push_back({first, h.root, h.child(k)});
         edits.push_back({first, h.utility(k), h.mau});
         if (there && step % 3 != 2) {
           edits.push_back({Edit::kAdd, h.root, h.child(k)});
           edits.push_back({Edit::kAdd, h.utility(k), h.mau});
         } else {
           present[static_cast<std::size_t>(k)] = !there;
         }
       }
       return edits;
     }},
    // The spokes deleted from the last handle down, then from the first up.
    {"spokes_deleted",
     [] {
       Hubs h;
       std::vector<Edit> edits;
       for (int i = kSpokes - 1; i >= kSpokes / 2; --i) {
         edits.push_back({Edit::kDelete, h.utility(i), 0});
         edits.push_back({Edit::kDelete, h.child(i), 0});
       }
       for (int i = 0; i < kSpokes / 2 - 5; ++i) {
         edits.push_back({Edit::kDelete, h.child(i), 0});
         edits.push_back({Edit::kDelete, h.utility(i), 0});
       }
       return edits;
     }},
    // A few arcs from the middle first, then the hubs deleted.
    {"hubs_deleted",
     [] {
       Hubs h;
       std::vector<Edit> edits;
       for (int i = 10; i < 15; ++i) {
         edits.push_back({Edit::kRemove, h.root, h.child(i)});
         edits.push_back({Edit::kRemove, h.utility(i), h.mau});
       }
       edits.push_back({Edit::kDelete, h.root, 0});
       edits.push_back({Edit::kDelete, h.mau, 0});
       return edits;
     }},
};

// On the engine's own kinds, whatever other tests of this program plugged
// into the factories.
class ArcRemovalTest : public vyntest::VynTest {
 protected:
  void SetUp() override {
    VynTest::SetUp();
    ASSERT_EQ(kinds.result, VYN_NO_ERROR);
  }

  vyntest::BuiltInKinds kinds;
};

class ArcOrderTest : public ArcRemovalTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ArcOrderTest, ListsAreThoseOfTheRemainingArcsInTheirOrder) {
  VYN_network net;
  AddNodes(net);
  std::vector<std::pair<int, int>> arcs = HubArcs();
  for (const auto& arc : arcs) ASSERT_EQ(net.AddArc(arc.first, arc.second), VYN_NO_ERROR);
  std::vector<int> deleted;

  const std::vector<Edit> edits = GetParam().edits();
  for (std::size_t k = 0; k < edits.size(); ++k) {
    const Edit& e = edits[k];
    SCOPED_TRACE(testing::Message() << "edit " << k << ": " << e.kind << " " << e.a << " " << e.b);
    if (e.kind == Edit::kRemove) {
      ASSERT_EQ(net.RemoveArc(e.a, e.b), VYN_NO_ERROR);
      arcs.erase(std::find(arcs.begin(), arcs.end(), std::make_pair(e.a, e.b)));
    } else if (e.kind == Edit::kAdd) {
      ASSERT_EQ(net.AddArc(e.a, e.b), VYN_NO_ERROR);
      arcs.emplace_back(e.a, e.b);
    } else {
      ASSERT_EQ(net.DeleteNode(e.a), VYN_NO_ERROR);
      arcs.erase(std::remove_if(arcs.begin(), arcs.end(),
                                [&e](const std::pair<int, int>& arc) { return arc.first == e.a || arc.second == e.a; }),
                 arcs.end());
      deleted.push_back(e.a);
    }
    ExpectListsOfAFreshNetwork(net, deleted, arcs);
    if (HasFatalFailure()) return;
  }

  const std::string path = (vyntest::TempDir() / "edited.vyn").string();
  ASSERT_EQ(net.WriteFile(path.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::NetworkDifferences(net, back, vyntest::Allowance{}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Orders, ArcOrderTest, ::testing::ValuesIn(kCases), vyntest::PrintedName());

// A hub's arcs that are not there, or name no node, are refused as before
// and leave the lists alone.
TEST_F(ArcRemovalTest, MissingArcsOfAHubAreRefused) {
  ExpectMessages();
  VYN_network net;
  AddNodes(net);
  Hubs h;
  for (const auto& arc : HubArcs()) ASSERT_EQ(net.AddArc(arc.first, arc.second), VYN_NO_ERROR);
  ASSERT_EQ(net.RemoveArc(h.root, h.child(0)), VYN_NO_ERROR);
  ASSERT_EQ(net.RemoveArc(h.root, h.child(kSpokes - 1)), VYN_NO_ERROR);
  const std::vector<int> children = Items(net.GetChildren(h.root));
  ErrorH.Flush();
  vyntest::ExpectRefused(net.RemoveArc(h.root, h.child(0)), VYN_OUT_OF_RANGE,
                         "There is no arc from node [R] to node [C0] to remove");
  vyntest::ExpectRefused(net.RemoveArc(h.child(5), h.root), VYN_OUT_OF_RANGE,
                         "There is no arc from node [C5] to node [R] to remove");
  vyntest::ExpectRefused(net.RemoveArc(h.utility(3), h.child(3)), VYN_OUT_OF_RANGE,
                         "There is no arc from node [U3] to node [C3] to remove");
  EXPECT_EQ(Items(net.GetChildren(h.root)), children);
  EXPECT_EQ(net.NumParents(h.mau), kSpokes);
}

}  // namespace
}  // namespace arcorder_test
