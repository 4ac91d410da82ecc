// VYN_submodelHandler and VYN_submodel, and how the network and its nodes use
// them (header, identifiers, copies, moving nodes, default node aspect).
//
// The arc-query tests use this network (submodel handles in brackets, node
// handles after the node names):
//
//   Main [0x4000]: a0, e4          arcs (child lists in this order):
//    +- S1 [0x4001]: b1, f5          a -> b, a -> c
//    |   +- S2 [0x4002]: c2          b -> c, b -> d, b -> e, b -> f
//    +- S3 [0x4003]: d3              c -> d, d -> e
//                                  observation-cost arc a => d

#include "network/submodel.h"

#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "testkinds.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace submodel_test {
namespace {

constexpr int kMain = VYN_MAIN_SUBMODEL;

std::vector<int> Items(const VYN_intArray& a) {
  std::vector<int> v;
  for (int i = 0; i < a.NumItems(); ++i) v.push_back(a.Subscript(i));
  return v;
}

std::string IdOf(const VYN_submodelHandler& h, int handle) {
  const VYN_submodel* s = h.GetSubmodel(handle);
  return s != nullptr && s->header.GetId() != nullptr ? s->header.GetId() : "<none>";
}

class SubmodelTest : public vyntest::VynTest {
 protected:
  void SetUp() override {
    VynTest::SetUp();
    ASSERT_EQ(vyntest::RegisterTestKinds(), VYN_NO_ERROR);
  }

  VYN_submodelHandler& Tree() { return net.Submodels(); }
  int SubmodelOf(int node) { return net.GetNode(node)->Submodel(); }

  // The network of the sketch at the top of the file.
  void BuildSketch() {
    ASSERT_EQ(Tree().CreateSubmodel(kMain, "S1"), kMain | 1);
    ASSERT_EQ(Tree().CreateSubmodel(kMain | 1, "S2"), kMain | 2);
    ASSERT_EQ(Tree().CreateSubmodel(kMain, "S3"), kMain | 3);
    const char* ids[] = {"a", "b", "c", "d", "e", "f"};
    const int where[] = {kMain, kMain | 1, kMain | 2, kMain | 3, kMain, kMain | 1};
    for (int i = 0; i < 6; ++i) {
      ASSERT_EQ(net.AddNode(VYN_CPT, ids[i]), i);
      ASSERT_EQ(net.GetNode(i)->SetSubmodel(where[i]), VYN_NO_ERROR);
    }
    const int arcs[][2] = {{a, b}, {a, c}, {b, c}, {b, d}, {b, e}, {b, f}, {c, d}, {d, e}};
    for (const auto& arc : arcs) ASSERT_EQ(net.AddArc(arc[0], arc[1]), VYN_NO_ERROR);
    ASSERT_EQ(net.AddObservCostArc(a, d), VYN_NO_ERROR);
  }

  static constexpr int a = 0, b = 1, c = 2, d = 3, e = 4, f = 5;
  VYN_network net;
};

TEST_F(SubmodelTest, FreshNetworkHasOnlyTheMainSubmodel) {
  VYN_submodelHandler& tree = Tree();
  EXPECT_TRUE(tree.IsReady());
  EXPECT_EQ(tree.GetSlotCount(), 1);
  EXPECT_EQ(tree.GetNumberOfSubmodels(), 1);
  EXPECT_EQ(tree.GetFirstSubmodel(), 16384);
  EXPECT_EQ(tree.GetNextSubmodel(kMain), VYN_OUT_OF_RANGE);
  EXPECT_EQ(tree.GetParent(kMain), VYN_SUBMODEL_NO_PARENT);
  EXPECT_EQ(tree.iGetParent(0), -8888);
  VYN_intArray order;
  order.Add(99);  // emptied first
  EXPECT_EQ(tree.PartialOrdering(order), VYN_NO_ERROR);
  EXPECT_EQ(Items(order), std::vector<int>({kMain}));

  // The main submodel's header is the network's header.
  EXPECT_EQ(&net.Header(), &tree.GetSubmodel(kMain)->header);
  EXPECT_STREQ(net.Header().GetId(), "Unnamed");
  EXPECT_STREQ(net.Header().GetName(), "Unnamed");
  EXPECT_EQ(tree.FindSubmodel("Unnamed"), kMain);

  // Default appearance: main submodel and submodel aspect (border 3), node
  // aspect (border 1); centres stay 0.
  const VYN_submodel& main = *tree.GetSubmodel(kMain);
  EXPECT_EQ(main.backgroundColor, 16777215);
  const VYN_screenInfo* looks[] = {&main.screenInfo, &tree.DefaultSubmodelAspect(),
                                   &tree.DefaultNodeAspect()};
  for (const VYN_screenInfo* s : looks) {
    EXPECT_EQ(s->position.center_X, 0);
    EXPECT_EQ(s->position.center_Y, 0);
    EXPECT_EQ(s->position.width, 76);
    EXPECT_EQ(s->position.height, 36);
    EXPECT_EQ(s->color, 16250597);
    EXPECT_EQ(s->selColor, 12303291);
    EXPECT_EQ(s->font, 1);
    EXPECT_EQ(s->fontColor, 0);
    EXPECT_EQ(s->borderColor, 12255232);
    EXPECT_EQ(s->flags, VYN_SCREEN_SHOW_IN_ARCS | VYN_SCREEN_SHOW_OUT_ARCS);
  }
  EXPECT_EQ(main.screenInfo.borderThickness, 3);
  EXPECT_EQ(tree.DefaultSubmodelAspect().borderThickness, 3);
  EXPECT_EQ(tree.DefaultNodeAspect().borderThickness, 1);
}

TEST_F(SubmodelTest, UnboundHandlerRefusesWhatNeedsTheNetwork) {
  VYN_submodelHandler tree;
  EXPECT_FALSE(tree.IsReady());
  // What does not look at readiness still answers.
  EXPECT_EQ(tree.GetNumberOfSubmodels(), 1);
  EXPECT_EQ(IdOf(tree, kMain), "Sub0");
  EXPECT_EQ(tree.GetParent(kMain), VYN_SUBMODEL_NO_PARENT);
  VYN_intArray out;
  EXPECT_EQ(tree.PartialOrdering(out), VYN_NO_ERROR);
  EXPECT_EQ(Items(out), std::vector<int>({kMain}));
  out.Flush();
  EXPECT_EQ(tree.GetSelectedSubmodels(out), 0);
  char buffer[16];
  EXPECT_EQ(tree.CreateUniqueSubmodelIdentifier(buffer, sizeof buffer, 0), VYN_NO_ERROR);
  EXPECT_STREQ(buffer, "Sub0");  // no clash test without a network

  EXPECT_EQ(tree.GetFirstSubmodel(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(tree.GetNextSubmodel(kMain), VYN_OBJECT_NOT_READY);
  EXPECT_EQ(tree.CreateSubmodel(kMain, "S"), VYN_OBJECT_NOT_READY);
  EXPECT_EQ(tree.FindSubmodel("Sub0"), VYN_OBJECT_NOT_READY);
  EXPECT_EQ(tree.IsThisIdentifierInUse("Sub0"), VYN_OBJECT_NOT_READY);
  EXPECT_EQ(tree.IsIncluded(0, 0), VYN_OBJECT_NOT_READY);
  EXPECT_EQ(tree.GetIncludedNodes(kMain, out), VYN_OBJECT_NOT_READY);

  // Cleaned up, it has no table at all.
  tree.CleanUp(1);
  EXPECT_EQ(tree.GetSlotCount(), 0);
  EXPECT_EQ(tree.GetSubmodel(kMain), nullptr);
  EXPECT_EQ(tree.CreateMainSubmodel(), VYN_OBJECT_NOT_READY);
  EXPECT_EQ(tree.PartialOrdering(out), VYN_NO_ERROR);
  EXPECT_EQ(out.NumItems(), 0);
}

TEST_F(SubmodelTest, CreatingFillsSlotsAndGrowsByTen) {
  VYN_submodelHandler& tree = Tree();
  for (int i = 1; i <= 10; ++i) {
    EXPECT_EQ(tree.CreateSubmodel(kMain, nullptr), kMain | i);
    EXPECT_EQ(IdOf(tree, kMain | i), "Sub" + std::to_string(i));
    EXPECT_EQ(tree.GetSlotCount(), 11);
  }
  EXPECT_EQ(tree.GetNumberOfSubmodels(), 11);
  EXPECT_EQ(tree.FindEmptySlot(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(tree.CreateSubmodel(kMain | 10, nullptr), kMain | 11);
  EXPECT_EQ(tree.GetSlotCount(), 21);
  EXPECT_EQ(tree.GetParent(kMain | 11), kMain | 10);
  EXPECT_EQ(tree.iGetParent(11), 10);

  // A new submodel takes the default submodel aspect and has no background.
  const VYN_submodel* s = tree.GetSubmodel(kMain | 11);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->header.GetName(), "Sub11");
  EXPECT_EQ(s->screenInfo.borderThickness, 3);
  EXPECT_EQ(s->screenInfo.color, 16250597);
  EXPECT_EQ(s->backgroundColor, VYN_SCREEN_UNSET);

  // Walking the used slots.
  std::vector<int> walk;
  for (int h = tree.GetFirstSubmodel(); h >= 0; h = tree.GetNextSubmodel(h)) walk.push_back(h);
  ASSERT_EQ(walk.size(), 12u);
  EXPECT_EQ(walk.front(), kMain);
  EXPECT_EQ(walk.back(), kMain | 11);
}

TEST_F(SubmodelTest, CreationRefusals) {
  ExpectMessages();
  VYN_submodelHandler& tree = Tree();
  ASSERT_EQ(tree.CreateSubmodel(kMain, "Sub2"), kMain | 1);
  // The generated identifier skips the one already taken.
  EXPECT_EQ(tree.CreateSubmodel(kMain, nullptr), kMain | 2);
  EXPECT_EQ(IdOf(tree, kMain | 2), "Sub3");

  struct Case {
    int parent;
    const char* id;
    int expected;
    const char* message;
  };
  const Case cases[] = {
      // identifier of another submodel
      {kMain, "Sub2", VYN_OUT_OF_RANGE, "There is already a submodel [Sub2]"},
      // the main submodel's identifier
      {kMain, "Unnamed", VYN_OUT_OF_RANGE, "There is already a submodel [Unnamed]"},
      {kMain | 5, "X", VYN_OUT_OF_RANGE, "There is no submodel with handle 16389"},   // free slot as parent
      {kMain | 40, "X", VYN_OUT_OF_RANGE, "There is no submodel with handle 16424"},  // beyond the table
      {-1, "X", VYN_OUT_OF_RANGE, "There is no submodel with handle -1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.parent << " " << k.id);
    vyntest::ExpectRefused(tree.CreateSubmodel(k.parent, k.id), k.expected, k.message);
  }

  // The header refuses an invalid identifier and logs it, and the refusal
  // is named; the slot stays free.
  EXPECT_EQ(tree.CreateSubmodel(kMain, "1bad"), VYN_ILLEGAL_IDENTIFIER);
  EXPECT_EQ(vyntest::LoggedMessages(),
            (std::vector<std::string>{"Illegal identifier",
                                      "A new submodel in submodel [Unnamed] cannot take the identifier [1bad]: it is "
                                      "not a letter followed by letters, digits and \"_\""}));
  EXPECT_EQ(tree.GetNumberOfSubmodels(), 3);
  EXPECT_EQ(tree.FindEmptySlot(), 3);
  EXPECT_EQ(tree.GetSubmodel(kMain | 3), nullptr);
  ErrorH.Flush();

  // A node's identifier is not compared, on creation nor by the header.
  ASSERT_EQ(net.AddNode(VYN_CPT, "Shared"), 0);
  EXPECT_EQ(tree.CreateSubmodel(kMain, "Shared"), kMain | 3);
  ASSERT_EQ(net.AddNode(VYN_CPT, "Other"), 1);
  EXPECT_EQ(tree.GetSubmodel(kMain | 3)->header.SetId("Other"), VYN_NO_ERROR);
  EXPECT_EQ(tree.FindSubmodel("Other"), kMain | 3);
}

TEST_F(SubmodelTest, NodeAndSubmodelIdentifiersAreOneNamespace) {
  ExpectMessages();
  VYN_submodelHandler& tree = Tree();
  ASSERT_EQ(tree.CreateSubmodel(kMain, "Node0"), kMain | 1);
  EXPECT_EQ(tree.IsThisIdentifierInUse("Node0"), 1);
  EXPECT_EQ(tree.IsThisIdentifierInUse("Node1"), 0);
  EXPECT_EQ(net.IsThisIdentifierInUse("Node0", -1), 1);
  EXPECT_EQ(net.IsThisIdentifierInUse("Unnamed", -1), 1);

  // A generated node identifier skips submodel identifiers.
  int n = net.AddNode(VYN_CPT, nullptr);
  ASSERT_EQ(n, 0);
  EXPECT_STREQ(net.GetNode(n)->GetId(), "Node1");
  EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);

  // A node cannot take a submodel's identifier, neither when added nor later.
  EXPECT_LT(net.AddNode(VYN_CPT, "Node0"), 0);
  EXPECT_LT(net.AddNode(VYN_CPT, "Unnamed"), 0);
  EXPECT_NE(net.GetNode(n)->SetId("Node0"), VYN_NO_ERROR);
  EXPECT_STREQ(net.GetNode(n)->GetId(), "Node1");
  EXPECT_EQ(net.GetNumberOfNodes(), 1);
  ErrorH.Flush();

  // While a file is read with the test suppressed, the duplicate is accepted.
  net.readingFlags = VYN_SUPPRESS_ID_IN_USE;
  EXPECT_EQ(net.AddNode(VYN_CPT, "Node0"), 1);
  net.readingFlags = 0;
}

TEST_F(SubmodelTest, NestingAndMovingSubmodels) {
  VYN_submodelHandler& tree = Tree();
  // Main > A > B > C, Main > D
  const int A = tree.CreateSubmodel(kMain, "A");
  const int B = tree.CreateSubmodel(A, "B");
  const int C = tree.CreateSubmodel(B, "C");
  const int D = tree.CreateSubmodel(kMain, "D");
  ASSERT_EQ(std::vector<int>({A, B, C, D}),
            std::vector<int>({kMain | 1, kMain | 2, kMain | 3, kMain | 4}));

  EXPECT_EQ(tree.IsIncluded(3, 1), 1);
  EXPECT_EQ(tree.IsIncluded(3, 0), 1);
  EXPECT_EQ(tree.IsIncluded(1, 3), 0);
  EXPECT_EQ(tree.IsIncluded(1, 1), 0);  // proper ancestors only
  EXPECT_EQ(tree.IsIncluded(1, 9), VYN_OUT_OF_RANGE);

  VYN_intArray out;
  EXPECT_EQ(tree.GetIncludedSubmodels(kMain, out), 2);
  EXPECT_EQ(Items(out), std::vector<int>({A, D}));
  out.Flush();
  EXPECT_EQ(tree.GetDeepIncludedSubmodels(A, out), 2);
  EXPECT_EQ(Items(out), std::vector<int>({B, C}));
  out.Flush();
  EXPECT_EQ(tree.iGetDeepIncludedSubmodels(0, out), VYN_NO_ERROR);
  EXPECT_EQ(Items(out), std::vector<int>({1, 2, 3, 4}));  // slots, not handles

  // Refused moves change nothing.
  const std::string inside = " is refused: the target is that submodel or lies inside it";
  vyntest::ExpectRefused(tree.MoveSubmodel(A, C), VYN_OUT_OF_RANGE,  // into its own descendant
                         "Moving submodel [A] into submodel [C]" + inside);
  vyntest::ExpectRefused(tree.MoveSubmodel(A, A), VYN_OUT_OF_RANGE, "Moving submodel [A] into submodel [A]" + inside);
  vyntest::ExpectRefused(tree.MoveSubmodel(kMain, D), VYN_OUT_OF_RANGE, "The main submodel cannot be moved");
  vyntest::ExpectRefused(tree.MoveSubmodel(A, kMain | 7), VYN_OUT_OF_RANGE, "There is no submodel with handle 16391");
  EXPECT_EQ(tree.GetParent(A), kMain);

  // B moves under D with C; nodes keep their submodel.
  ASSERT_EQ(net.AddNode(VYN_CPT, "n"), 0);
  ASSERT_EQ(net.GetNode(0)->SetSubmodel(C), VYN_NO_ERROR);
  EXPECT_EQ(tree.MoveSubmodel(B, D), VYN_NO_ERROR);
  EXPECT_EQ(tree.GetParent(B), D);
  EXPECT_EQ(tree.IsIncluded(3, 4), 1);
  EXPECT_EQ(tree.IsIncluded(3, 1), 0);
  EXPECT_EQ(SubmodelOf(0), C);
  EXPECT_EQ(tree.MoveSubmodel(C, kMain), VYN_NO_ERROR);

  // Breadth first: Main, its children in slot order, then the next level.
  // Now Main > A, Main > C, Main > D > B.
  EXPECT_EQ(tree.PartialOrdering(out), VYN_NO_ERROR);
  EXPECT_EQ(Items(out), std::vector<int>({kMain, A, C, D, B}));
}

TEST_F(SubmodelTest, MovingNodesAndListingThem) {
  ExpectMessages();
  BuildSketch();
  VYN_submodelHandler& tree = Tree();
  VYN_intArray out;
  EXPECT_EQ(tree.GetIncludedNodes(kMain, out), 2);
  EXPECT_EQ(Items(out), std::vector<int>({a, e}));
  out.Flush();
  EXPECT_EQ(tree.GetIncludedNodes(kMain | 1, out), 2);
  EXPECT_EQ(Items(out), std::vector<int>({b, f}));
  out.Flush();
  EXPECT_EQ(tree.GetDeepIncludedNodes(kMain | 1, out), 3);
  EXPECT_EQ(Items(out), std::vector<int>({b, c, f}));
  out.Flush();
  EXPECT_EQ(tree.GetDeepIncludedNodes(kMain, out), 6);
  EXPECT_EQ(Items(out), std::vector<int>({a, b, c, d, e, f}));
  EXPECT_EQ(tree.GetNodeSubmodel(c), 2);
  EXPECT_EQ(tree.GetNodeSubmodel(17), VYN_OUT_OF_RANGE);

  VYN_intArray nodes;
  for (int n : {f, c, b, e, a}) nodes.Add(n);
  out.Flush();
  out.Add(7);  // appended to, not cleared
  EXPECT_EQ(tree.GetSubmodelsOfManyNodes(nodes, out), 3);
  EXPECT_EQ(Items(out), std::vector<int>({7, kMain | 1, kMain | 2, kMain}));
  nodes.Add(42);
  EXPECT_EQ(tree.GetSubmodelsOfManyNodes(nodes, out), VYN_OUT_OF_RANGE);
  EXPECT_EQ(out.NumItems(), 4);

  // A node moves by handle or by identifier; bad targets leave it in place.
  VYN_node& node = *net.GetNode(e);
  EXPECT_EQ(node.SetSubmodel(kMain | 3), VYN_NO_ERROR);
  EXPECT_EQ(node.SetSubmodel("S2"), VYN_NO_ERROR);
  EXPECT_EQ(node.Submodel(), kMain | 2);
  const std::string cannotMove = "Node [" + std::string(node.GetId()) + "] cannot move to submodel handle ";
  vyntest::ExpectRefused(node.SetSubmodel(-1), VYN_OUT_OF_RANGE, cannotMove + "-1: there is no such submodel");
  vyntest::ExpectRefused(node.SetSubmodel(kMain | 4), VYN_OUT_OF_RANGE,  // free slot
                         cannotMove + "16388: there is no such submodel");
  vyntest::ExpectRefused(node.SetSubmodel(kMain | 99), VYN_OUT_OF_RANGE,  // beyond the table
                         cannotMove + "16483: there is no such submodel");
  EXPECT_EQ(node.SetSubmodel("S9"), VYN_ILLEGAL_IDENTIFIER);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{"Unknown submodel", "Node [" + std::string(node.GetId()) +
                                                              "] cannot move to submodel [S9]: there is no such submodel"}));
  EXPECT_EQ(node.Submodel(), kMain | 2);
  out.Flush();
  EXPECT_EQ(tree.GetIncludedNodes(kMain | 2, out), 2);
  EXPECT_EQ(Items(out), std::vector<int>({c, e}));

  // Selected submodels, in slot order.
  tree.GetSubmodel(kMain | 3)->screenInfo.flags |= VYN_SCREEN_SELECTED;
  tree.GetSubmodel(kMain | 1)->screenInfo.flags |= VYN_SCREEN_SELECTED;
  out.Flush();
  EXPECT_EQ(tree.GetSelectedSubmodels(out), 2);
  EXPECT_EQ(Items(out), std::vector<int>({kMain | 1, kMain | 3}));
}

TEST_F(SubmodelTest, DeletingMovesContentsUpAndFreesTheSlot) {
  BuildSketch();
  VYN_submodelHandler& tree = Tree();
  vyntest::ExpectRefused(tree.DeleteSubmodel(kMain), VYN_OUT_OF_RANGE, "The main submodel cannot be deleted");
  vyntest::ExpectRefused(tree.DeleteSubmodel(kMain | 8), VYN_OUT_OF_RANGE, "There is no submodel with handle 16392");

  // S1 goes: its node b and f and its child S2 move to Main; c stays in S2.
  EXPECT_EQ(tree.DeleteSubmodel(kMain | 1), VYN_NO_ERROR);
  EXPECT_EQ(tree.GetNumberOfSubmodels(), 3);
  EXPECT_EQ(tree.GetSubmodel(kMain | 1), nullptr);
  EXPECT_EQ(tree.GetParent(kMain | 1), VYN_OUT_OF_RANGE);
  EXPECT_EQ(tree.GetParent(kMain | 2), kMain);
  EXPECT_EQ(SubmodelOf(b), kMain);
  EXPECT_EQ(SubmodelOf(f), kMain);
  EXPECT_EQ(SubmodelOf(c), kMain | 2);
  EXPECT_EQ(tree.FindSubmodel("S1"), VYN_OUT_OF_RANGE);
  // The freed slot cannot hold a node any more.
  vyntest::ExpectRefused(net.GetNode(a)->SetSubmodel(kMain | 1), VYN_OUT_OF_RANGE,
                         "Node [a] cannot move to submodel handle 16385: there is no such submodel");
  vyntest::ExpectRefused(tree.DeleteSubmodel(kMain | 1), VYN_OUT_OF_RANGE, "There is no submodel with handle 16385");

  // The next creation takes the freed slot again.
  EXPECT_EQ(tree.CreateSubmodel(kMain | 3, nullptr), kMain | 1);
  EXPECT_EQ(IdOf(tree, kMain | 1), "Sub1");
  EXPECT_EQ(tree.GetParent(kMain | 1), kMain | 3);
  EXPECT_EQ(tree.GetSlotCount(), 11);  // the table never shrinks

  // Deleting a nested one moves its nodes one level up only.
  ASSERT_EQ(net.GetNode(e)->SetSubmodel(kMain | 1), VYN_NO_ERROR);
  EXPECT_EQ(tree.DeleteSubmodel(kMain | 1), VYN_NO_ERROR);
  EXPECT_EQ(SubmodelOf(e), kMain | 3);
}

TEST_F(SubmodelTest, ArcQueriesOfANode) {
  BuildSketch();
  VYN_submodelHandler& tree = Tree();
  struct Case {
    const char* what;
    int (VYN_submodelHandler::*query)(int, VYN_intArray&, vyn_arcType) const;
    int handle;
    vyn_arcType type;
    std::vector<int> expected;
  };
  using H = VYN_submodelHandler;
  const Case cases[] = {
      {"children of b in S1", &H::GetChildNodes, b, VYN_ARC_NORMAL, {f}},
      {"children of b outside S1", &H::GetOutsideChildNodes, b, VYN_ARC_NORMAL, {d, e}},
      {"submodels in S1 with children of b", &H::GetChildSubmodels, b, VYN_ARC_NORMAL,
       {kMain | 2}},
      {"children of a in Main", &H::GetChildNodes, a, VYN_ARC_NORMAL, {}},
      {"nothing lies outside Main", &H::GetOutsideChildNodes, a, VYN_ARC_NORMAL, {}},
      {"b and c both count once for S1", &H::GetChildSubmodels, a, VYN_ARC_NORMAL, {kMain | 1}},
      {"cost children lead to S3", &H::GetChildSubmodels, a, VYN_ARC_OBSERVATION_COST,
       {kMain | 3}},
      {"parents of d in S3", &H::GetParentNodes, d, VYN_ARC_NORMAL, {}},
      {"parents of d outside S3", &H::GetOutsideParentNodes, d, VYN_ARC_NORMAL, {b, c}},
      {"cost parents of d outside S3", &H::GetOutsideParentNodes, d, VYN_ARC_OBSERVATION_COST,
       {a}},
      {"parents of e in Main", &H::GetParentNodes, e, VYN_ARC_NORMAL, {}},
      {"submodels in Main with parents of e", &H::GetParentSubmodels, e, VYN_ARC_NORMAL,
       {kMain | 1, kMain | 3}},
      {"parent of c in S2 is outside", &H::GetOutsideParentNodes, c, VYN_ARC_NORMAL, {a, b}},
  };
  for (const Case& k : cases) {
    VYN_intArray out;
    out.Add(-5);
    EXPECT_EQ((tree.*k.query)(k.handle, out, k.type), static_cast<int>(k.expected.size()))
        << k.what;
    std::vector<int> expected = {-5};
    expected.insert(expected.end(), k.expected.begin(), k.expected.end());
    EXPECT_EQ(Items(out), expected) << k.what;
  }
  VYN_intArray out;
  EXPECT_EQ(tree.GetChildNodes(9, out, VYN_ARC_NORMAL), VYN_OUT_OF_RANGE);
  EXPECT_EQ(tree.iGetChildSubmodelsOfNode(a, out, VYN_ARC_NORMAL), VYN_NO_ERROR);
  EXPECT_EQ(Items(out), std::vector<int>({1}));  // the twin gives slots
}

TEST_F(SubmodelTest, ArcQueriesOfASubmodel) {
  BuildSketch();
  VYN_submodelHandler& tree = Tree();
  struct Case {
    const char* what;
    int (VYN_submodelHandler::*query)(int, VYN_intArray&, vyn_arcType) const;
    int handle;
    vyn_arcType type;
    std::vector<int> expected;
  };
  using H = VYN_submodelHandler;
  const int S1 = kMain | 1, S2 = kMain | 2, S3 = kMain | 3;
  const Case cases[] = {
      // S1 holds b, f and (in S2) c; its parent is Main with a and e.
      {"Main nodes fed by S1", &H::GetChildNodes, S1, VYN_ARC_NORMAL, {e}},
      {"Main nodes feeding S1", &H::GetParentNodes, S1, VYN_ARC_NORMAL, {a}},
      {"children of S1 not in Main", &H::GetOutsideChildNodes, S1, VYN_ARC_NORMAL, {c, d, f}},
      {"parents of S1 not in Main", &H::GetOutsideParentNodes, S1, VYN_ARC_NORMAL, {b}},
      {"siblings fed by S1", &H::GetChildSubmodels, S1, VYN_ARC_NORMAL, {S3}},
      {"siblings feeding S3", &H::GetParentSubmodels, S3, VYN_ARC_NORMAL, {S1}},
      {"parent submodels follow normal arcs", &H::GetParentSubmodels, S3,
       VYN_ARC_OBSERVATION_COST, {S1}},
      {"S2 feeds no node directly in S1", &H::GetChildNodes, S2, VYN_ARC_NORMAL, {}},
      {"S2 is fed by b in S1", &H::GetParentNodes, S2, VYN_ARC_NORMAL, {b}},
      {"the main submodel has no view around it", &H::GetChildNodes, kMain, VYN_ARC_NORMAL, {}},
      {"nor outside nodes", &H::GetOutsideChildNodes, kMain, VYN_ARC_NORMAL, {}},
      {"nor sibling submodels", &H::GetChildSubmodels, kMain, VYN_ARC_NORMAL, {}},
  };
  for (const Case& k : cases) {
    VYN_intArray out;
    EXPECT_EQ((tree.*k.query)(k.handle, out, k.type), static_cast<int>(k.expected.size()))
        << k.what;
    EXPECT_EQ(Items(out), k.expected) << k.what;
  }
  VYN_intArray out;
  EXPECT_EQ(tree.GetChildNodes(kMain | 6, out, VYN_ARC_NORMAL), VYN_OUT_OF_RANGE);

  // Arcs between groups: first from the first group to the second, then back.
  VYN_intArray from, to;
  EXPECT_EQ(tree.IdentifyArcs(S3, S1, VYN_ARC_NORMAL, from, to), 2);
  EXPECT_EQ(Items(from), std::vector<int>({b, c}));
  EXPECT_EQ(Items(to), std::vector<int>({d, d}));
  from.Flush();
  to.Flush();
  EXPECT_EQ(tree.IdentifyArcs(a, S1, VYN_ARC_NORMAL, from, to), 2);
  EXPECT_EQ(Items(from), std::vector<int>({a, a}));
  EXPECT_EQ(Items(to), std::vector<int>({b, c}));
  EXPECT_EQ(tree.IdentifyArcs(a, d, VYN_ARC_OBSERVATION_COST, from, to), 1);
  EXPECT_EQ(tree.IdentifyArcs(a, kMain | 9, VYN_ARC_NORMAL, from, to), VYN_OUT_OF_RANGE);
  EXPECT_EQ(from.NumItems(), 3);
}

TEST_F(SubmodelTest, CopiesCarryTheTreeWithTextBoxesAndAspects) {
  BuildSketch();
  VYN_submodel& s1 = *Tree().GetSubmodel(kMain | 1);
  s1.window.center_X = 300;
  s1.backgroundColor = 255;
  s1.header.SetComment("first");
  s1.textBoxes.texts.Add("note");
  VYN_rectangle box;
  box.width = 40;
  s1.textBoxes.rectangles.Add(box);
  Tree().DefaultSubmodelAspect().position.width = 111;
  Tree().DefaultNodeAspect().color = 5;
  net.Header().SetId("Net");

  VYN_network copy(net);
  VYN_submodelHandler& tree = copy.Submodels();
  EXPECT_TRUE(tree.IsReady());
  EXPECT_EQ(tree.Network(), &copy);
  EXPECT_EQ(tree.GetNumberOfSubmodels(), 4);
  EXPECT_EQ(tree.GetSlotCount(), Tree().GetSlotCount());
  EXPECT_STREQ(copy.Header().GetId(), "Net");
  EXPECT_EQ(tree.GetParent(kMain | 2), kMain | 1);
  const VYN_submodel& c1 = *tree.GetSubmodel(kMain | 1);
  EXPECT_STREQ(c1.header.GetComment(), "first");
  EXPECT_EQ(c1.window.center_X, 300);
  EXPECT_EQ(c1.backgroundColor, 255);
  ASSERT_EQ(c1.textBoxes.texts.NumItems(), 1);
  EXPECT_STREQ(c1.textBoxes.texts.Subscript(0), "note");
  ASSERT_EQ(c1.textBoxes.rectangles.NumItems(), 1);
  EXPECT_EQ(c1.textBoxes.rectangles.Subscript(0).width, 40);
  EXPECT_NE(c1.textBoxes.texts.Subscript(0), s1.textBoxes.texts.Subscript(0));
  EXPECT_EQ(tree.DefaultSubmodelAspect().position.width, 111);
  EXPECT_EQ(tree.DefaultNodeAspect().color, 5);
  // The copy's node lists are its own network's.
  VYN_intArray out;
  EXPECT_EQ(tree.GetIncludedNodes(kMain | 1, out), 2);
  EXPECT_EQ(copy.GetNode(b)->Submodel(), kMain | 1);
  // Changing the copy leaves the source alone.
  EXPECT_EQ(tree.DeleteSubmodel(kMain | 1), VYN_NO_ERROR);
  EXPECT_EQ(Tree().GetNumberOfSubmodels(), 4);
  EXPECT_EQ(SubmodelOf(b), kMain | 1);

  // Copying into a network keeps its handler, which takes the tree.
  VYN_network target;
  VYN_submodelHandler& held = target.Submodels();
  ASSERT_EQ(target.Copy(net, false), VYN_NO_ERROR);
  EXPECT_EQ(&target.Submodels(), &held);
  EXPECT_EQ(held.GetNumberOfSubmodels(), 4);
  EXPECT_EQ(held.Network(), &target);
  EXPECT_EQ(held.GetSubmodel(kMain | 1)->textBoxes.texts.NumItems(), 1);

  // A fast copy has no submodel tree of its own; copying it keeps its header.
  VYN_network fast(net, true);
  EXPECT_FALSE(fast.Submodels().IsReady());
  VYN_network again(fast);
  EXPECT_TRUE(again.Submodels().IsReady());
  EXPECT_EQ(again.Submodels().GetNumberOfSubmodels(), 1);
}

TEST_F(SubmodelTest, HandlerAssignmentAndSubmodelCopies) {
  VYN_submodelHandler& tree = Tree();
  ASSERT_EQ(tree.CreateSubmodel(kMain, "A"), kMain | 1);
  tree.DefaultNodeAspect().color = 5;
  tree.DefaultSubmodelAspect().color = 6;

  VYN_submodelHandler other;
  other.DefaultSubmodelAspect().color = 7;
  EXPECT_EQ(other = tree, VYN_NO_ERROR);
  EXPECT_FALSE(other.IsReady());  // no network bound
  EXPECT_EQ(other.GetSlotCount(), 11);
  EXPECT_EQ(IdOf(other, kMain | 1), "A");
  EXPECT_EQ(other.DefaultNodeAspect().color, 5);
  EXPECT_EQ(other.DefaultSubmodelAspect().color, 6);
  VYN_submodelHandler third;
  EXPECT_EQ(third = other, VYN_OBJECT_NOT_READY);
  EXPECT_EQ(third.GetSlotCount(), 1);

  // Submodel copies and appearance.
  VYN_submodel source;
  source.header.SetId("Src");
  source.screenInfo.color = 11;
  source.window.width = 12;
  source.backgroundColor = 13;
  source.textBoxes.texts.Add("t");
  VYN_submodel copy(source);
  EXPECT_STREQ(copy.header.GetId(), "Src");
  EXPECT_EQ(copy.window.width, 12);
  ASSERT_EQ(copy.textBoxes.texts.NumItems(), 1);
  EXPECT_STREQ(copy.textBoxes.texts.Subscript(0), "t");
  VYN_submodel assigned;
  EXPECT_EQ(assigned = source, VYN_NO_ERROR);
  EXPECT_STREQ(assigned.header.GetId(), "Src");
  ASSERT_EQ(assigned.textBoxes.texts.NumItems(), 1);
  EXPECT_STREQ(assigned.textBoxes.texts.Subscript(0), "t");
  VYN_submodel look;
  EXPECT_EQ(look.CopyAppearance(source), VYN_NO_ERROR);
  EXPECT_EQ(look.screenInfo.color, 11);
  EXPECT_EQ(look.backgroundColor, 13);
  EXPECT_EQ(look.header.GetId(), nullptr);
  EXPECT_EQ(look.window.width, 0);
}

TEST_F(SubmodelTest, FlushCleanUpAndReCreate) {
  BuildSketch();
  net.Header().SetId("Net");
  EXPECT_EQ(net.Flush(), VYN_NO_ERROR);
  VYN_submodelHandler& tree = Tree();
  // The main submodel is made afresh with a generated identifier until a
  // reader sets the network's own.
  EXPECT_EQ(tree.GetNumberOfSubmodels(), 1);
  EXPECT_EQ(tree.GetSlotCount(), 11);
  EXPECT_STREQ(net.Header().GetId(), "Sub0");
  EXPECT_TRUE(tree.IsReady());
  EXPECT_EQ(tree.CreateSubmodel(kMain, nullptr), kMain | 1);

  // CleanUp drops the tree; the header answers from a detached record and a
  // node can still be added. ReCreate brings the tree back.
  net.CleanUp(1);
  EXPECT_FALSE(tree.IsReady());
  EXPECT_EQ(tree.GetNumberOfSubmodels(), 0);
  EXPECT_EQ(net.Header().GetId(), nullptr);
  EXPECT_EQ(net.Header().SetId("Kept"), VYN_NO_ERROR);
  EXPECT_EQ(net.AddNode(VYN_CPT, "x"), 0);
  EXPECT_EQ(net.GetNode(0)->Info()->screenInfo.position.width, 76);
  EXPECT_EQ(net.ReCreate(10, 5), VYN_NO_ERROR);
  EXPECT_TRUE(tree.IsReady());
  EXPECT_STREQ(net.Header().GetId(), "Unnamed");
}

TEST_F(SubmodelTest, NewNodesTakeTheDefaultNodeAspect) {
  VYN_screenInfo& aspect = Tree().DefaultNodeAspect();
  aspect.color = 123;
  aspect.position.width = 90;
  int n = net.AddNode(VYN_CPT, "n");
  ASSERT_EQ(n, 0);
  const VYN_screenInfo& screen = net.GetNode(n)->Info()->screenInfo;
  EXPECT_EQ(screen.color, 123);
  EXPECT_EQ(screen.position.width, 90);
  EXPECT_EQ(screen.position.height, 36);
  EXPECT_EQ(screen.borderThickness, 1);
  EXPECT_EQ(net.GetNode(n)->Submodel(), kMain);
}

TEST_F(SubmodelTest, UniqueSubmodelIdentifiers) {
  VYN_submodelHandler& tree = Tree();
  ASSERT_EQ(tree.CreateSubmodel(kMain, "Sub4"), kMain | 1);
  ASSERT_EQ(tree.CreateSubmodel(kMain, "Sub5"), kMain | 2);
  char buffer[8];
  EXPECT_EQ(tree.CreateUniqueSubmodelIdentifier(buffer, sizeof buffer, 4), VYN_NO_ERROR);
  EXPECT_STREQ(buffer, "Sub6");
  EXPECT_EQ(tree.CreateUniqueSubmodelIdentifier(buffer, sizeof buffer, 2), VYN_NO_ERROR);
  EXPECT_STREQ(buffer, "Sub2");
  // The buffer bounds the text.
  EXPECT_EQ(tree.CreateUniqueSubmodelIdentifier(buffer, 4, 2), VYN_OUT_OF_RANGE);
  EXPECT_EQ(tree.CreateUniqueSubmodelIdentifier(buffer, sizeof buffer, 12345), VYN_OUT_OF_RANGE);
  EXPECT_EQ(tree.CreateUniqueSubmodelIdentifier(nullptr, 8, 0), VYN_OUT_OF_RANGE);
  EXPECT_EQ(VYN_SUBMODEL_FREE_SLOT, -8889);
  EXPECT_EQ(VYN_SUBMODEL_NO_PARENT, -8888);
}

// Finding a submodel by identifier follows every way its identifier
// changes: creation, its header (also the network's, which is the main
// submodel's), an assigned record, deletion, a copy of the network, Flush.
TEST_F(SubmodelTest, FindingFollowsEveryChangeOfAnIdentifier) {
  VYN_submodelHandler& tree = Tree();
  const int A = tree.CreateSubmodel(kMain, "A");
  const int B = tree.CreateSubmodel(kMain, "B");
  ASSERT_EQ(tree.GetSubmodel(A)->header.SetId("Renamed"), VYN_NO_ERROR);
  EXPECT_EQ(tree.FindSubmodel("Renamed"), A);
  EXPECT_EQ(tree.FindSubmodel("A"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(net.IsThisIdentifierInUse("Renamed", -1), 1);
  EXPECT_EQ(net.IsThisIdentifierInUse("A", -1), 0);
  ASSERT_EQ(net.Header().SetId("Net"), VYN_NO_ERROR);
  EXPECT_EQ(tree.FindSubmodel("Net"), kMain);
  EXPECT_EQ(tree.FindSubmodel("Unnamed"), VYN_OUT_OF_RANGE);

  // A header refuses an identifier another submodel has (the refusal is
  // covered with the other refused identifiers); it takes one that is free
  // again once its holder is gone.
  ExpectMessages();
  EXPECT_EQ(tree.GetSubmodel(B)->header.SetId("Renamed"), VYN_ILLEGAL_IDENTIFIER);
  ErrorH.Flush();
  EXPECT_EQ(tree.FindSubmodel("Renamed"), A);
  EXPECT_EQ(tree.FindSubmodel("B"), B);
  ASSERT_EQ(tree.DeleteSubmodel(A), VYN_NO_ERROR);
  EXPECT_EQ(tree.FindSubmodel("Renamed"), VYN_OUT_OF_RANGE);
  ASSERT_EQ(tree.GetSubmodel(B)->header.SetId("Renamed"), VYN_NO_ERROR);
  EXPECT_EQ(tree.FindSubmodel("Renamed"), B);
  EXPECT_EQ(tree.CreateSubmodel(kMain, "A"), A);  // the first free slot again
  EXPECT_EQ(tree.FindSubmodel("A"), A);

  VYN_submodel record;
  ASSERT_EQ(record.header.SetId("Assigned"), VYN_NO_ERROR);
  ASSERT_EQ(*tree.GetSubmodel(B) = record, VYN_NO_ERROR);
  EXPECT_EQ(tree.FindSubmodel("Assigned"), B);
  EXPECT_EQ(tree.FindSubmodel("Renamed"), VYN_OUT_OF_RANGE);
  // The record assigned is not tied to the tree.
  ASSERT_EQ(record.header.SetId("Loose"), VYN_NO_ERROR);
  EXPECT_EQ(tree.FindSubmodel("Loose"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(tree.FindSubmodel("Assigned"), B);

  // A copy of the network finds in its own tree.
  VYN_network copy(net);
  VYN_submodelHandler& copied = copy.Submodels();
  EXPECT_EQ(copied.FindSubmodel("Assigned"), B);
  EXPECT_EQ(copied.FindSubmodel("Net"), kMain);
  ASSERT_EQ(copied.GetSubmodel(B)->header.SetId("Other"), VYN_NO_ERROR);
  EXPECT_EQ(copied.FindSubmodel("Other"), B);
  EXPECT_EQ(tree.FindSubmodel("Other"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(tree.FindSubmodel("Assigned"), B);

  EXPECT_EQ(net.Flush(), VYN_NO_ERROR);
  EXPECT_EQ(tree.FindSubmodel("Assigned"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(tree.FindSubmodel("A"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(tree.FindSubmodel("Sub0"), kMain);
  EXPECT_EQ(copied.FindSubmodel("Other"), B);
}

// The submodels inside each one stay in slot order through creations in
// freed slots, moves and deletions.
TEST_F(SubmodelTest, ListsKeepSlotOrderThroughMovesAndDeletions) {
  VYN_submodelHandler& tree = Tree();
  // Main > A > D; Main > B, C
  const int A = tree.CreateSubmodel(kMain, "A");
  const int B = tree.CreateSubmodel(kMain, "B");
  const int C = tree.CreateSubmodel(kMain, "C");
  const int D = tree.CreateSubmodel(A, "D");
  auto included = [&tree](int h) {
    VYN_intArray out;
    tree.GetIncludedSubmodels(h, out);
    return Items(out);
  };
  ASSERT_EQ(tree.DeleteSubmodel(A), VYN_NO_ERROR);
  EXPECT_EQ(included(kMain), std::vector<int>({B, C, D}));
  EXPECT_EQ(tree.GetNumberOfSubmodels(), 4);

  // E takes A's slot, before B in the list; F goes into C, and C into E.
  const int E = tree.CreateSubmodel(kMain, "E");
  ASSERT_EQ(E, A);
  const int F = tree.CreateSubmodel(C, "F");
  ASSERT_EQ(F, kMain | 5);
  EXPECT_EQ(included(kMain), std::vector<int>({E, B, C, D}));
  ASSERT_EQ(tree.MoveSubmodel(C, E), VYN_NO_ERROR);
  EXPECT_EQ(included(kMain), std::vector<int>({E, B, D}));
  EXPECT_EQ(included(E), std::vector<int>({C}));
  VYN_intArray out;
  EXPECT_EQ(tree.PartialOrdering(out), VYN_NO_ERROR);
  EXPECT_EQ(Items(out), std::vector<int>({kMain, E, B, D, C, F}));

  ExpectMessages();
  vyntest::ExpectRefused(tree.MoveSubmodel(E, F), VYN_OUT_OF_RANGE,
                         "Moving submodel [E] into submodel [F] is refused: the target is that submodel or lies "
                         "inside it");
  EXPECT_EQ(tree.GetParent(E), kMain);
  ASSERT_EQ(tree.MoveSubmodel(F, kMain), VYN_NO_ERROR);
  EXPECT_EQ(included(kMain), std::vector<int>({E, B, D, F}));
  EXPECT_EQ(included(C), std::vector<int>());
  out.Flush();
  EXPECT_EQ(tree.GetDeepIncludedSubmodels(kMain, out), 5);
  EXPECT_EQ(Items(out), std::vector<int>({E, B, C, D, F}));
  out.Flush();
  EXPECT_EQ(tree.GetDeepIncludedSubmodels(E, out), 1);
  EXPECT_EQ(Items(out), std::vector<int>({C}));

  // Deleting E hands C to the main submodel, in its place by slot.
  ASSERT_EQ(tree.DeleteSubmodel(E), VYN_NO_ERROR);
  EXPECT_EQ(included(kMain), std::vector<int>({B, C, D, F}));
  EXPECT_EQ(tree.GetParent(C), kMain);
}

// A chain of submodels each inside the one before, as deep as the table
// goes (16,383 below the main one): every operation works along it, none
// recurses, and the table refuses one more submodel.
TEST_F(SubmodelTest, DeepestChainTheTableHolds) {
  ExpectMessages();
  VYN_submodelHandler& tree = Tree();
  constexpr int kSlots = 0x4000;
  int bottom = kMain;
  for (int i = 1; i < kSlots; ++i) {
    bottom = tree.CreateSubmodel(bottom, nullptr);
    ASSERT_EQ(bottom, kMain | i);
  }
  EXPECT_EQ(tree.GetNumberOfSubmodels(), kSlots);
  vyntest::ExpectRefused(tree.CreateSubmodel(kMain, "One_more"), VYN_OUT_OF_RANGE,
                         "No submodel can be added: a network holds at most 16384 submodels, the main one "
                         "included");
  EXPECT_EQ(tree.GetNumberOfSubmodels(), kSlots);
  EXPECT_EQ(tree.FindSubmodel("One_more"), VYN_OUT_OF_RANGE);

  const int top = kMain | 1;
  vyntest::ExpectRefused(tree.MoveSubmodel(top, bottom), VYN_OUT_OF_RANGE,
                         "Moving submodel [Sub1] into submodel [Sub16383] is refused: the target is that "
                         "submodel or lies inside it");
  EXPECT_EQ(tree.IsIncluded(kSlots - 1, 1), 1);
  EXPECT_EQ(tree.IsIncluded(1, kSlots - 1), 0);
  EXPECT_EQ(tree.MoveSubmodel(bottom, top), VYN_NO_ERROR);
  EXPECT_EQ(tree.MoveSubmodel(bottom, kMain | (kSlots - 2)), VYN_NO_ERROR);

  VYN_intArray out;
  ASSERT_EQ(tree.PartialOrdering(out), VYN_NO_ERROR);
  ASSERT_EQ(out.NumItems(), kSlots);
  for (int i = 0; i < kSlots; ++i) ASSERT_EQ(out[i], kMain | i);
  out.Flush();
  EXPECT_EQ(tree.GetDeepIncludedSubmodels(top, out), kSlots - 2);
  const int n = net.AddNode(VYN_CPT, "deep");
  ASSERT_EQ(net.GetNode(n)->SetSubmodel(bottom), VYN_NO_ERROR);
  out.Flush();
  EXPECT_EQ(tree.GetDeepIncludedNodes(top, out), 1);

  VYN_network copy(net);
  for (int i = 1; i < kSlots; ++i) ASSERT_EQ(copy.Submodels().GetParent(kMain | i), kMain | (i - 1));
  EXPECT_EQ(copy.Submodels().FindSubmodel("Sub16383"), bottom);

  // Deleting one in the middle joins the chain around it; its slot is taken
  // again first.
  const int middle = kMain | 8000;
  ASSERT_EQ(tree.DeleteSubmodel(middle), VYN_NO_ERROR);
  EXPECT_EQ(tree.GetParent(kMain | 8001), kMain | 7999);
  EXPECT_EQ(tree.CreateSubmodel(kMain, nullptr), middle);
  EXPECT_EQ(IdOf(tree, middle), "Sub8000");
}

}  // namespace
}  // namespace submodel_test
