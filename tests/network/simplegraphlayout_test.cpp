// The layered layout: VYN_simpleGraphLayout, the free SimpleGraphLayout and
// VYN_network::SimpleGraphLayout, against positions worked out by hand.

#include "network/simplegraphlayout.h"

#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "testkinds.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace simplegraphlayout_test {
namespace {

using Pairs = std::vector<std::pair<int, int>>;

class SimpleGraphLayoutTest : public vyntest::VynTest {
 protected:
  void SetUp() override {
    VynTest::SetUp();
    ASSERT_EQ(vyntest::RegisterTestKinds(), VYN_NO_ERROR);
  }

  std::pair<int, int> Centre(const VYN_network& net, int h) {
    const VYN_rectangle& r = net.GetNode(h)->Info()->screenInfo.position;
    return {r.center_X, r.center_Y};
  }
};

TEST_F(SimpleGraphLayoutTest, LayersOfSmallGraphs) {
  struct Case {
    const char* what;
    int n;
    Pairs edges;
    Pairs expected;
  };
  const Case cases[] = {
      {"no nodes", 0, {}, {}},
      {"a chain through a shortcut", 3, {{0, 1}, {0, 2}, {1, 2}}, {{0, 0}, {1, 0}, {2, 0}}},
      {"two roots", 3, {{0, 2}, {1, 2}}, {{0, 0}, {0, 1}, {1, 0}}},
      // The parent may come after its child in number order.
      {"reverse numbering", 2, {{1, 0}}, {{1, 0}, {0, 0}}},
      // Worked out by hand. Edges 0->2, 1->2, 2->3, 0->4, 4->3; node 5 alone.
      // In-degrees at the start: 0 0 2 2 1 0.
      // Pass 0 (layer 0): 0, 1 and 5 have in-degree 0 and take positions
      //   0, 1, 2. Placing 0 clears {0,2} and {0,4}; placing 1 clears {1,2}.
      //   In-degrees now: - - 0 2 0 -.
      // Pass 1 (layer 1): 2 then 4 take positions 0 and 1; they clear {2,3}
      //   and {4,3}, so 3 drops to 0.
      // Pass 2 (layer 2): 3 at position 0.
      {"hand-worked six nodes", 6, {{0, 2}, {1, 2}, {2, 3}, {0, 4}, {4, 3}},
       {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {1, 1}, {0, 2}}},
  };
  for (const Case& k : cases) {
    Pairs positions = {{9, 9}};
    EXPECT_TRUE(SimpleGraphLayout(k.n, k.edges, positions)) << k.what;
    EXPECT_EQ(positions, k.expected) << k.what;
  }
}

TEST_F(SimpleGraphLayoutTest, RefusedEdgeListsLeavePositionsAlone) {
  struct Case {
    const char* what;
    int n;
    Pairs edges;
  };
  const Case cases[] = {
      {"an edge and its reverse", 2, {{0, 1}, {1, 0}}},
      {"a repeated edge", 3, {{0, 1}, {1, 2}, {0, 1}}},
      {"a cycle", 3, {{0, 1}, {1, 2}, {2, 0}}},
      {"a self-edge", 3, {{0, 1}, {2, 2}}},
      {"a node beyond n", 3, {{0, 3}}},
      {"a negative node", 3, {{-1, 0}}},
      {"edges without nodes", 0, {{0, 1}}},
  };
  for (const Case& k : cases) {
    Pairs positions = {{9, 9}};
    EXPECT_FALSE(SimpleGraphLayout(k.n, k.edges, positions)) << k.what;
    EXPECT_EQ(positions, Pairs({{9, 9}})) << k.what;
  }
}

TEST_F(SimpleGraphLayoutTest, TheLayoutClassDirectly) {
  VYN_simpleGraphLayout layout(5);
  EXPECT_EQ(layout.AddEdge(0, 1), 1);
  EXPECT_EQ(layout.AddEdge(1, 0), 0);  // the cell has no direction
  EXPECT_EQ(layout.AddEdge(1, 1), VYN_OUT_OF_RANGE);
  EXPECT_EQ(layout.AddEdge(0, 5), VYN_OUT_OF_RANGE);
  EXPECT_EQ(layout.Edge(1, 0), 1);
  EXPECT_EQ(layout.Edge(0, 1), 1);
  EXPECT_EQ(layout.Edge(4, 3), 0);
  // A pair without a cell reads 0, and writing it touches no real cell.
  layout.Edge(2, 2) = 1;
  EXPECT_EQ(layout.Edge(2, 2), 0);
  layout.Edge(4, 3) = 1;  // cell 4*3/2 + 3 = 9, the last one
  EXPECT_EQ(layout.Edge(3, 4), 1);
  EXPECT_EQ(layout.Edge(4, 2), 0);

  // 0->1, 1->2, 2->3, 3->1 and 0->4: the cycle 1-2-3 stops the layering
  // after 0 (layer 0) and 4 (layer 1); the rest keep (0, 0).
  VYN_simpleGraphLayout cyclic(5);
  for (const auto& e : Pairs({{0, 1}, {1, 2}, {2, 3}, {3, 1}, {0, 4}})) {
    ASSERT_EQ(cyclic.AddEdge(e.first, e.second), 1);
  }
  EXPECT_FALSE(cyclic.DoLayout());
  EXPECT_EQ(cyclic.Positions(), Pairs({{0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}}));
}

TEST_F(SimpleGraphLayoutTest, NetworkOfUnconnectedNodes) {
  // Width 76 and height 36 everywhere: x0 = 76/2 + 10 = 48, y0 = 36/2 + 10 =
  // 28, stepX = 76 * 130 / 100 = 98, stepY = 36 * 130 / 100 = 46.
  VYN_network net;
  for (const char* id : {"A", "B", "C"}) ASSERT_GE(net.AddNode(VYN_CPT, id), 0);
  net.SimpleGraphLayout(nullptr);
  EXPECT_EQ(Centre(net, 0), std::make_pair(48, 28));
  EXPECT_EQ(Centre(net, 1), std::make_pair(48, 74));
  EXPECT_EQ(Centre(net, 2), std::make_pair(48, 120));

  VYN_SimpleGraphLayoutParams swap;
  swap.swapAxes = true;
  net.SimpleGraphLayout(&swap);
  EXPECT_EQ(Centre(net, 0), std::make_pair(48, 28));
  EXPECT_EQ(Centre(net, 1), std::make_pair(146, 28));
  EXPECT_EQ(Centre(net, 2), std::make_pair(244, 28));
  EXPECT_EQ(net.GetNode(2)->Info()->screenInfo.position.width, 76);  // size stays
}

TEST_F(SimpleGraphLayoutTest, NetworkNumbersNodesInHandleOrder) {
  // Handles 0 (A), 2 (C), 3 (D) after deleting 1; arcs D->A, D->C, C->A.
  // Numbers A=0, C=1, D=2; edges in handle order of the parents: C->A, then
  // D->A, D->C. Layers: D 0, C 1, A 2, all at position 0.
  VYN_network net;
  for (const char* id : {"A", "X", "C", "D"}) ASSERT_GE(net.AddNode(VYN_CPT, id), 0);
  ASSERT_EQ(net.DeleteNode(1), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(3, 0), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(3, 2), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(2, 0), VYN_NO_ERROR);
  // The largest node decides the cell: 90 x 50 gives x0 = 55, y0 = 35,
  // stepX = 90 * 120 / 100 = 108 with spacing 20.
  net.GetNode(2)->Info()->screenInfo.position.width = 90;
  net.GetNode(0)->Info()->screenInfo.position.height = 50;
  VYN_SimpleGraphLayoutParams params;
  params.spacing = 20;
  net.SimpleGraphLayout(&params);
  EXPECT_EQ(Centre(net, 3), std::make_pair(55, 35));
  EXPECT_EQ(Centre(net, 2), std::make_pair(163, 35));
  EXPECT_EQ(Centre(net, 0), std::make_pair(271, 35));

  // Fixed size 100 x 40, spacing 50: x0 = 60, y0 = 30, stepX = 150,
  // stepY = 60; top to bottom with swap; every node gets the size.
  params.fixedSize = true;
  params.width = 100;
  params.height = 40;
  params.spacing = 50;
  params.swapAxes = true;
  net.SimpleGraphLayout(&params);
  EXPECT_EQ(Centre(net, 3), std::make_pair(60, 30));
  EXPECT_EQ(Centre(net, 2), std::make_pair(60, 90));
  EXPECT_EQ(Centre(net, 0), std::make_pair(60, 150));
  for (int h : {0, 2, 3}) {
    EXPECT_EQ(net.GetNode(h)->Info()->screenInfo.position.width, 100);
    EXPECT_EQ(net.GetNode(h)->Info()->screenInfo.position.height, 40);
  }
}

TEST_F(SimpleGraphLayoutTest, EmptyNetworkAndTwoRootsSideBySide) {
  VYN_network empty;
  empty.SimpleGraphLayout(nullptr);  // nothing to place, nothing breaks
  EXPECT_EQ(empty.GetNumberOfNodes(), 0);

  // A -> C <- B: A and B in layer 0 at positions 0 and 1, C in layer 1.
  VYN_network net;
  for (const char* id : {"A", "B", "C"}) ASSERT_GE(net.AddNode(VYN_CPT, id), 0);
  ASSERT_EQ(net.AddArc(0, 2), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(1, 2), VYN_NO_ERROR);
  net.SimpleGraphLayout(nullptr);
  EXPECT_EQ(Centre(net, 0), std::make_pair(48, 28));
  EXPECT_EQ(Centre(net, 1), std::make_pair(48, 74));
  EXPECT_EQ(Centre(net, 2), std::make_pair(146, 28));
}

}  // namespace
}  // namespace simplegraphlayout_test
