// VYN_network: the node table, identifiers, copies, readiness and settings.
//
// Copy tests use this network (handles in brackets; => is an
// observation-cost arc):
//
//     A[0] ---> B[1]        A[0] => C[2]

#include "network/network.h"

#include "foundation/errorstrings.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "network/algparams.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "network/submodel.h"
#include "allocfail.h"
#include "kindoverride.h"
#include "netbuild.h"
#include "netcompare.h"
#include "testkinds.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace network_test {
namespace {

// Number of records in the error log.
int LogCount() {
  // Counts records by asking for messages from index 0 up until one answers null.
  int n = 0;
  while (ErrorH.GetErrorMessage(n) != nullptr) ++n;
  return n;
}

std::vector<int> Items(const VYN_intArray& a) {
  std::vector<int> v;
  for (int i = 0; i < a.NumItems(); ++i) v.push_back(a.Subscript(i));
  return v;
}

// Steps from GetFirstNode through GetNextNode until VYN_OUT_OF_RANGE, so the result lists live
// handles in iteration order.
std::vector<int> Walk(const VYN_network& net) {
  std::vector<int> v;
  for (int h = net.GetFirstNode(); h != VYN_OUT_OF_RANGE; h = net.GetNextNode(h)) v.push_back(h);
  return v;
}

vyntest::TestDefinition* Def(VYN_network& net, int handle) {
  // The static_cast holds only when the definition really is a vyntest::TestDefinition; the tests
  // use it on VYN_CPT nodes after SetUp registers the test kinds, to read its log of notices.
  return static_cast<vyntest::TestDefinition*>(net.GetNode(handle)->Definition());
}

// A network whose ready bit can be cleared, to stand for a source that is not ready.
class BrokenNetwork : public VYN_network {
 public:
  // Only the ready bit is cleared; nodes and settings stay as they are.
  void Break() { ClearFlag(VYN_OBJECT_READY); }
};

class NetworkTest : public vyntest::VynTest {
 protected:
  void SetUp() override {
    VynTest::SetUp();
    // The test kinds must be in place before any node is added.
    ASSERT_EQ(vyntest::RegisterTestKinds(), VYN_NO_ERROR);
  }

  // The network of the sketch above, with a target, a user property, a plate
  // node and settings that differ from the defaults.
  static void BuildSource(VYN_network& net) {
    // A new network gives handles 0, 1 and 2 in order; ExpectSourceShape depends on them.
    ASSERT_EQ(net.AddNode(VYN_CPT, "A"), 0);
    ASSERT_EQ(net.AddNode(VYN_CPT, "B"), 1);
    ASSERT_EQ(net.AddNode(VYN_CPT, "C"), 2);
    ASSERT_EQ(net.AddArc(0, 1), VYN_NO_ERROR);
    ASSERT_EQ(net.AddObservCostArc(0, 2), VYN_NO_ERROR);
    ASSERT_EQ(net.SetTarget(1), VYN_NO_ERROR);
    // The plate type lets a copy that drops temporal types be seen turning it back to normal.
    ASSERT_EQ(net.SetTemporalType(2, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
    ASSERT_EQ(net.UserProperties().AddProperty("origin", "test"), VYN_NO_ERROR);
    ASSERT_EQ(net.GetNode(0)->Info()->userProperties.AddProperty("p", "1"), VYN_NO_ERROR);
    // Settings away from their defaults (77 samples against 1000, propagation length 9 against 5),
    // so a copy that kept defaults is caught.
    net.SetDefaultBNAlgorithm(VYN_ALG_BN_EPISSAMPLING);
    net.numberOfSamples = 77;
    VYN_LBPParams lbp;
    lbp.propagationLength = 9;
    ASSERT_EQ(net.SetLBPParams(lbp), VYN_NO_ERROR);
  }

  // The structure and settings of BuildSource, seen in a copy.
  static void ExpectSourceShape(VYN_network& copy, const VYN_network& source) {
    EXPECT_EQ(Walk(copy), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(copy.GetNumberOfNodes(), 3);
    EXPECT_EQ(Items(copy.GetParents(1)), (std::vector<int>{0}));
    EXPECT_EQ(Items(copy.GetChildren(0, VYN_ARC_OBSERVATION_COST)), (std::vector<int>{2}));
    EXPECT_EQ(copy.IsTarget(1), 1);
    EXPECT_EQ(copy.GetNumberOfTargets(), 1);
    EXPECT_EQ(copy.GetDefaultBNAlgorithm(), VYN_ALG_BN_EPISSAMPLING);
    EXPECT_EQ(copy.numberOfSamples, 77);
    EXPECT_EQ(copy.GetLBPParams().propagationLength, 9);
    for (int h = 0; h < 3; ++h) {
      VYN_node* node = copy.GetNode(h);
      ASSERT_NE(node, nullptr);
      EXPECT_NE(node, source.GetNode(h)) << "a copy never shares a node";
      // Each node and its definition point back to the copy, so later calls on them reach the
      // copy's tables.
      EXPECT_EQ(node->Network(), &copy);
      EXPECT_EQ(node->Handle(), h);
      ASSERT_NE(node->Definition(), nullptr);
      EXPECT_EQ(node->Definition()->Network(), &copy);
    }
  }
};

TEST_F(NetworkTest, NewNetworkIsEmpty) {
  VYN_network net;
  EXPECT_TRUE(net.IsReady());
  EXPECT_EQ(net.GetCapacity(), 50);
  EXPECT_EQ(net.GetNumberOfNodes(), 0);
  EXPECT_STREQ(net.Header().GetId(), "Unnamed");
  EXPECT_STREQ(net.Header().GetName(), "Unnamed");
  EXPECT_EQ(net.GetFirstNode(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(net.GetLastNode(), VYN_OUT_OF_RANGE);
  // A negative handle does not start iteration; only GetFirstNode does.
  EXPECT_EQ(net.GetNextNode(-1), VYN_OUT_OF_RANGE);
  EXPECT_EQ(net.GetNode(0), nullptr);
  EXPECT_EQ(net.GetNode(-2), nullptr);
  EXPECT_EQ(net.ErrorHandler(), &ErrorH);
}

TEST_F(NetworkTest, TableGrowsByItsStep) {
  VYN_network net;
  // Fifty nodes fill the default table exactly; the fifty-first grows it by one step, 50 to 100,
  // and a null identifier gets one generated from the handle.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(net.AddNode(VYN_CPT, nullptr), i);
  EXPECT_EQ(net.GetCapacity(), 50);
  EXPECT_EQ(net.AddNode(VYN_CPT, nullptr), 50);
  EXPECT_EQ(net.GetCapacity(), 100);
  EXPECT_STREQ(net.GetNode(50)->GetId(), "Node50");

  // The arguments are initial capacity and grow step: capacity 2 holds two nodes and the third
  // grows it by 3 to 5; 0 and -1 fall back to 50 for both.
  VYN_network small(2, 3);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(small.AddNode(VYN_CPT, nullptr), i);
  EXPECT_EQ(small.GetCapacity(), 5);
  VYN_network defaults(0, -1);
  EXPECT_EQ(defaults.GetCapacity(), 50);
  EXPECT_EQ(defaults.GetGrowStep(), 50);
}

TEST_F(NetworkTest, ReserveGrowsTheTableOnce) {
  VYN_network net;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(net.AddNode(VYN_CPT, nullptr), i);
  // Reserve counts room beyond the nodes held: with 3 nodes, 40 more fit in 50 so nothing changes,
  // while 120 more needs 123, reached in one go rather than by steps of 50.
  EXPECT_EQ(net.Reserve(40), VYN_NO_ERROR);
  EXPECT_EQ(net.GetCapacity(), 50);  // room enough
  EXPECT_EQ(net.Reserve(120), VYN_NO_ERROR);
  EXPECT_EQ(net.GetCapacity(), 123);
  EXPECT_EQ(net.GetNode(2)->Handle(), 2);
  EXPECT_EQ(net.AddNode(VYN_CPT, nullptr), 3);
  // Reserve leaves the grow step alone.
  EXPECT_EQ(net.GetGrowStep(), 50);
}

TEST_F(NetworkTest, HandlesOfDeletedNodesAreReused) {
  const struct {
    std::vector<int> deleted;
    int expected;
  } cases[] = {{{1}, 1}, {{2}, 2}, {{0, 1}, 1}};
  for (const auto& k : cases) {
    VYN_network net;
    for (const char* id : {"a", "b", "c"}) net.AddNode(VYN_CPT, id);
    for (int h : k.deleted) ASSERT_EQ(net.DeleteNode(h), VYN_NO_ERROR);
    EXPECT_EQ(net.AddNode(VYN_CPT, "n"), k.expected);
  }
}

TEST_F(NetworkTest, IterationIsInAscendingHandleOrder) {
  VYN_network net;
  for (const char* id : {"a", "b", "c", "d", "e"}) net.AddNode(VYN_CPT, id);
  ASSERT_EQ(net.DeleteNode(3), VYN_NO_ERROR);
  ASSERT_EQ(net.DeleteNode(1), VYN_NO_ERROR);
  EXPECT_EQ(Walk(net), (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(net.GetLastNode(), 4);
  EXPECT_EQ(net.GetNextNode(4), VYN_OUT_OF_RANGE);
  EXPECT_EQ(net.GetNextNode(1000), VYN_OUT_OF_RANGE);
  VYN_intArray all;
  // GetAllNodes appends: the -7 already there stays at the front.
  all.Add(-7);
  EXPECT_EQ(net.GetAllNodes(all), VYN_NO_ERROR);
  EXPECT_EQ(Items(all), (std::vector<int>{-7, 0, 2, 4}));
  VYN_idArray ids(false);
  EXPECT_EQ(net.GetAllNodeIds(ids), VYN_NO_ERROR);
  // Identifiers follow handle order, so the third is "e".
  ASSERT_EQ(ids.NumItems(), 3);
  EXPECT_STREQ(ids.Subscript(2), "e");
}

TEST_F(NetworkTest, DuplicateIdentifierIsRefused) {
  ExpectMessages();
  VYN_network net;
  ASSERT_EQ(net.AddNode(VYN_CPT, "A"), 0);
  EXPECT_EQ(net.AddNode(VYN_CPT, "A"), VYN_DUPLICATED_IDENTIFIER);
  EXPECT_EQ(ErrorH.GetLastError(), VYN_DUPLICATED_IDENTIFIER);
  // Two records: the code's own text, then a line naming the refused identifier and the node that
  // holds it.
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{"DUPLICATED IDENTIFIER", "A new node cannot take the identifier [A]: node [A] has it"}));
  EXPECT_EQ(net.GetNumberOfNodes(), 1);

  // A reader names the refusal itself, with its line.
  net.readingFlags = VYN_READING_FILE;
  EXPECT_EQ(net.AddNode(VYN_CPT, "A"), VYN_DUPLICATED_IDENTIFIER);
  EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{"DUPLICATED IDENTIFIER"});
  // While a file is read with the uniqueness test off the identifier is taken.
  net.readingFlags = VYN_READING_FILE | VYN_SUPPRESS_ID_IN_USE;
  EXPECT_EQ(net.AddNode(VYN_CPT, "A"), 1);
  net.readingFlags = 0;
  // Of the two nodes named "A", FindNode answers handle 0.
  EXPECT_EQ(net.FindNode("A"), 0);
  // Accepting the duplicate added nothing to the log.
  EXPECT_EQ(LogCount(), 0);
}

TEST_F(NetworkTest, IllegalIdentifierIsReplacedButKeptAsName) {
  ExpectMessages();
  VYN_network net;
  // "1abc" starts with a digit; the node is still made with a generated identifier, and the text
  // is kept as its name.
  int h = net.AddNode(VYN_CPT, "1abc");
  ASSERT_EQ(h, 0);
  EXPECT_STREQ(net.GetNode(h)->GetId(), "Node0");
  EXPECT_STREQ(net.GetNode(h)->Info()->header.GetName(), "1abc");
  EXPECT_EQ(ErrorH.GetLastError(), VYN_ILLEGAL_IDENTIFIER);
  EXPECT_EQ(vyntest::LoggedMessages(),
            (std::vector<std::string>{
                "Illegal identifier",
                "A new node cannot take the identifier [1abc]: it is not a letter followed by letters, digits and \"_\""}));
}

TEST_F(NetworkTest, TemporaryIdentifiersAreNeverInUse) {
  VYN_network net;
  // Identifiers starting with "@" are exempt from uniqueness: two nodes share "@" and
  // IsThisIdentifierInUse answers 0 for it.
  EXPECT_EQ(net.AddNode(VYN_CPT, "@"), 0);
  EXPECT_EQ(net.AddNode(VYN_CPT, "@"), 1);
  EXPECT_STREQ(net.GetNode(1)->GetId(), "@");
  EXPECT_EQ(net.IsThisIdentifierInUse("@", -1), 0);
  ASSERT_EQ(net.AddNode(VYN_CPT, "X"), 2);
  EXPECT_EQ(net.IsThisIdentifierInUse("X", -1), 1);
  // The second argument is a handle left out of the test, so a node's identifier is not in use
  // against itself.
  EXPECT_EQ(net.IsThisIdentifierInUse("X", 2), 0);
  EXPECT_EQ(net.IsThisIdentifierInUse(nullptr, -1), 0);
}

TEST_F(NetworkTest, UniqueIdentifiersAndFindNode) {
  VYN_network net;
  for (const char* id : {"A", "Node3", "b"}) net.AddNode(VYN_CPT, id);
  char buf[16];
  // "Node3" is taken, so the answer is "Node4".
  EXPECT_EQ(net.CreateUniqueNodeIdentifier(buf, sizeof buf), VYN_NO_ERROR);
  EXPECT_STREQ(buf, "Node4");
  EXPECT_EQ(net.CreateUniqueNodeIdentifier(buf, 5), VYN_OUT_OF_RANGE);  // no room for "Node4"
  EXPECT_EQ(net.CreateUniqueNodeIdentifier(nullptr, 16), VYN_OUT_OF_RANGE);

  EXPECT_EQ(net.FindNode("A"), 0);
  // Lookups are case-sensitive: "a" does not find "A", nor "B" find "b".
  EXPECT_EQ(net.FindNode("a"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(net.FindNode("B"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(net.FindNode(nullptr), VYN_OUT_OF_RANGE);
}

TEST_F(NetworkTest, RenamingANodeAsksTheNetwork) {
  ExpectMessages();
  VYN_network net;
  int a = net.AddNode(VYN_CPT, "A");
  int b = net.AddNode(VYN_CPT, "B");
  ASSERT_EQ(net.AddArc(a, b), VYN_NO_ERROR);

  const std::size_t heard = Def(net, b)->log.size();
  // A taken identifier is refused and the node keeps "A"; the answer is VYN_ILLEGAL_IDENTIFIER
  // while the log names the duplicate.
  EXPECT_EQ(net.GetNode(a)->SetId("B"), VYN_ILLEGAL_IDENTIFIER);
  EXPECT_STREQ(net.GetNode(a)->GetId(), "A");
  EXPECT_EQ(ErrorH.GetLastError(), VYN_ILLEGAL_IDENTIFIER);
  EXPECT_EQ(vyntest::LoggedMessages(),
            (std::vector<std::string>{"DUPLICATED IDENTIFIER", "Node [A] cannot take the identifier [B]: node [B] has it"}));
  EXPECT_EQ(Def(net, b)->log.size(), heard);  // a refused name is not announced

  EXPECT_EQ(net.GetNode(a)->SetId("Z"), VYN_NO_ERROR);
  // A successful rename reaches the child's definition with the parent's handle and its old and
  // new identifier.
  EXPECT_EQ(Def(net, b)->log.back(), "ParentIdChanged 0 A Z");
  EXPECT_EQ(net.FindNode("Z"), a);
  EXPECT_EQ(net.GetNode(a)->SetId("Z"), VYN_NO_ERROR);  // unchanged text: allowed at once
  // Asking about the identifier the node already holds answers 0.
  EXPECT_EQ(net.OnNodeIdChanging(a, "Z", nullptr), 0);
}

// The identifier index against a scan of the table: a seeded mix of adds
// (duplicates while a read allows them, "@" identifiers, generated ones),
// deletions, renames, copies and flushes; after every step FindNode and
// IsThisIdentifierInUse answer as a scan of the nodes (and the submodels)
// would.
TEST_F(NetworkTest, IdentifierIndexAnswersAsAScanOfTheTable) {
  ExpectMessages();  // refused duplicates and renames are logged
  const char* const pool[] = {"A", "B", "C", "Sub", "Node0", "Node3", "@", "@x", ""};
  // scanFind walks the table comparing each identifier, the answer the index must match.
  auto scanFind = [](const VYN_network& n, const char* id) {
    for (int h = n.GetFirstNode(); h >= 0; h = n.GetNextNode(h)) {
      if (std::strcmp(n.GetNode(h)->GetId(), id) == 0) return h;
    }
    return static_cast<int>(VYN_OUT_OF_RANGE);
  };
  // scanInUse follows the same rules: "@" identifiers never count, the excepted handle is skipped,
  // and an identifier held by a submodel counts too.
  auto scanInUse = [](const VYN_network& n, const char* id, int except) {
    if (id[0] == '@') return 0;
    for (int h = n.GetFirstNode(); h >= 0; h = n.GetNextNode(h)) {
      if (h != except && std::strcmp(n.GetNode(h)->GetId(), id) == 0) return 1;
    }
    return n.Submodels().IsThisIdentifierInUse(id) == 1 ? 1 : 0;
  };
  auto check = [&](const VYN_network& n, int step) {
    for (const char* id : pool) {
      SCOPED_TRACE(testing::Message() << "step " << step << ", identifier '" << id << "'");
      EXPECT_EQ(n.FindNode(id), scanFind(n, id));
      // Handles -1 to 2 cover no exception as well as excepting nodes that may or may not exist.
      for (int except : {-1, 0, 1, 2}) EXPECT_EQ(n.IsThisIdentifierInUse(id, except), scanInUse(n, id, except));
    }
  };

  VYN_network net;
  ASSERT_GE(net.Submodels().CreateSubmodel(VYN_MAIN_SUBMODEL, "Sub"), 0);
  // A fixed seed makes the 400 steps the same on every run.
  std::mt19937 rng(26);
  for (int step = 0; step < 400; ++step) {
    // The last pool entry, "", is left out of the draw and only looked up, which the fast copy at
    // the end needs.
    const char* id = pool[rng() % (sizeof pool / sizeof pool[0] - 1)];
    switch (rng() % 6) {
      case 0:
        net.AddNode(VYN_CPT, id);
        break;
      case 1:  // as a reader that admits duplicates
        // Set and cleared around one call, so the index must hold several handles under one
        // identifier.
        net.readingFlags = VYN_READING_FILE | VYN_SUPPRESS_ID_IN_USE;
        net.AddNode(VYN_CPT, id);
        net.readingFlags = 0;
        break;
      case 2:
        net.AddNode(VYN_CPT, nullptr);
        break;
      case 3:
        // Deletes the lowest live handle, so deletions reach old and new nodes alike.
        if (net.GetNumberOfNodes() > 0) net.DeleteNode(net.GetFirstNode());
        break;
      case 4: {
        int h = net.GetLastNode();
        // The new identifier may be taken, in which case the rename is refused.
        if (h >= 0) net.GetNode(h)->SetId(id);
        break;
      }
      default:
        // Once in 50 steps the network is flushed and "Sub" is made again, so the submodel rule
        // stays in play.
        if (step % 50 == 49) {
          net.Flush();
          ASSERT_GE(net.Submodels().CreateSubmodel(VYN_MAIN_SUBMODEL, "Sub"), 0);
        } else {
          VYN_network copy;
          // The copy is checked on its own index and then renamed; the check of net that ends the
          // step shows the rename did not reach the source.
          ASSERT_EQ(copy.Copy(net, false), VYN_NO_ERROR);
          check(copy, step);
          if (copy.GetNumberOfNodes() > 0) copy.GetNode(copy.GetFirstNode())->SetId("C");
        }
        break;
    }
    check(net, step);
  }
  // A fast copy has nodes without identifiers: only "" finds them.
  VYN_network fast;
  // FastCopy leaves identifiers empty, so "" finds the first node and no other pool entry finds
  // any.
  ASSERT_EQ(fast.FastCopy(net), VYN_NO_ERROR);
  ASSERT_GT(fast.GetNumberOfNodes(), 0);
  check(fast, -1);
  EXPECT_EQ(fast.FindNode(""), fast.GetFirstNode());
}

TEST_F(NetworkTest, UnknownTypeLeavesANodeWithoutDefinition) {
  ExpectMessages();
  VYN_network net;
  // Type 999 has no registered kind: the node is still added at handle 0 but has neither
  // definition nor value and is not ready.
  int h = net.AddNode(999, "X");
  ASSERT_EQ(h, 0);
  EXPECT_EQ(net.GetNode(h)->Definition(), nullptr);
  EXPECT_EQ(net.GetNode(h)->Value(), nullptr);
  EXPECT_FALSE(net.GetNode(h)->IsReady());
  // One record for the missing definition and one for the missing value.
  ASSERT_EQ(LogCount(), 2);  // the definition and the value
  EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0), "OUT OF RANGE");
}

// A definition or value that cannot be made for lack of memory (its maker
// answers null, or the part it makes is not ready) leaves no node: -42,
// logged, and the identifier and the slot are free again.
VYN_nodeDefinition* NoMemoryForDefinition(int, VYN_network*) { return nullptr; }
VYN_nodeValue* NoMemoryForValue(int, VYN_network*) { return nullptr; }
// Not ready: bound to no node (as a definition that ran out of memory is).
VYN_nodeDefinition* BrokenDefinition(int, VYN_network* net) {
  // Handle -1 binds the definition to no node, which is what leaves it not ready.
  return new (std::nothrow) vyntest::BareDefinition(-1, net, VYN_CPT);
}

TEST_F(NetworkTest, ANodeWhosePartsCannotBeMadeIsNotAdded) {
  const VYN_nodeKind* real = VYN_node::FindKind(VYN_CPT);
  ASSERT_NE(real, nullptr);
  struct Case {
    const char* name;
    VYN_nodeDefinition* (*definition)(int, VYN_network*);
    VYN_nodeValue* (*value)(int, VYN_network*);
  };
  // Each case swaps one maker of the real CPT kind: null definition, null value, or a definition
  // that is not ready.
  const Case cases[] = {{"no definition", &NoMemoryForDefinition, real->newValue},
                        {"no value", real->newDefinition, &NoMemoryForValue},
                        {"a definition not made whole", &BrokenDefinition, real->newValue}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VYN_network net;
    ASSERT_EQ(net.AddNode(VYN_CPT, "A"), 0);
    VYN_nodeKind kind = *real;
    kind.newDefinition = c.definition;
    kind.newValue = c.value;
    {
      // The override holds only inside this block; the add after it uses the real makers.
      vyntest::KindOverride failing(kind);
      ASSERT_EQ(failing.result, VYN_NO_ERROR);
      ErrorH.Flush();
      // Whichever part failed, the node is refused with VYN_OUT_OF_MEMORY and one record.
      EXPECT_EQ(net.AddNode(VYN_CPT, "B"), VYN_OUT_OF_MEMORY);
      EXPECT_EQ(LogCount(), 1);
      EXPECT_EQ(ErrorH.GetLastError(), VYN_OUT_OF_MEMORY);
      ErrorH.Flush();
    }
    EXPECT_EQ(net.GetNumberOfNodes(), 1);
    EXPECT_EQ(net.FindNode("B"), VYN_OUT_OF_RANGE);
    // Nothing of the refused node remains: "B" is free and handle 1 is given out.
    EXPECT_EQ(net.AddNode(VYN_CPT, "B"), 1);
  }
}

TEST_F(NetworkTest, DeletingANodeRemovesEveryArcAndTellsItsChildren) {
  VYN_network net;
  int p = net.AddNode(VYN_CPT, "P");
  int q = net.AddNode(VYN_CPT, "Q");
  int x = net.AddNode(VYN_CPT, "X");
  int c1 = net.AddNode(VYN_CPT, "C1");
  int c2 = net.AddNode(VYN_CPT, "C2");
  int c3 = net.AddNode(VYN_CPT, "C3");
  // x gets normal parent p and children c1 and c2, observation-cost parent q and child c3, and a
  // target mark; c2 also has p, so one of its arcs must survive.
  ASSERT_EQ(net.AddArc(p, x), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(x, c1), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(x, c2), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(p, c2), VYN_NO_ERROR);
  ASSERT_EQ(net.AddObservCostArc(q, x), VYN_NO_ERROR);
  ASSERT_EQ(net.AddObservCostArc(x, c3), VYN_NO_ERROR);
  ASSERT_EQ(net.SetTarget(x), VYN_NO_ERROR);

  // x must vanish from every list of both arc types on each remaining node and from the targets.
  EXPECT_EQ(net.DeleteNode(x), VYN_NO_ERROR);
  EXPECT_EQ(net.GetNode(x), nullptr);
  EXPECT_EQ(net.GetNumberOfNodes(), 5);
  EXPECT_EQ(net.GetNumberOfTargets(), 0);
  for (int h : {p, q, c1, c2, c3}) {
    for (vyn_arcType t : {VYN_ARC_NORMAL, VYN_ARC_OBSERVATION_COST}) {
      EXPECT_FALSE(net.GetParents(h, t).IsInList(x)) << h;
      EXPECT_FALSE(net.GetChildren(h, t).IsInList(x)) << h;
    }
  }
  EXPECT_EQ(Items(net.GetParents(c2)), (std::vector<int>{p}));
  // c1's definition is told its parent went, and its table shrinks to its own single dimension.
  EXPECT_EQ(Def(net, c1)->log.back(), "RemoveParent " + std::to_string(x));
  EXPECT_EQ(Def(net, c1)->Table().GetNumberOfDimensions(), 1);
  vyntest::ExpectRefused(net.DeleteNode(x), VYN_OUT_OF_RANGE, "There is no node with handle " + std::to_string(x));
  // VYN_OUT_OF_RANGE used as a handle is refused with its value, -2, in the message.
  vyntest::ExpectRefused(net.DeleteNode(VYN_OUT_OF_RANGE), VYN_OUT_OF_RANGE, "There is no node with handle -2");

  // The slot comes back clean.
  EXPECT_EQ(net.AddNode(VYN_CPT, "Y"), x);
  EXPECT_EQ(net.NumParents(x), 0);
  EXPECT_EQ(net.NumChildren(x, VYN_ARC_OBSERVATION_COST), 0);
  EXPECT_EQ(net.IsTarget(x), 0);

  EXPECT_EQ(net.DeleteAllNodes(), VYN_NO_ERROR);
  EXPECT_EQ(net.GetNumberOfNodes(), 0);
  EXPECT_EQ(net.GetFirstNode(), VYN_OUT_OF_RANGE);
}

TEST_F(NetworkTest, CopyIsDeepAndIndependent) {
  VYN_network source;
  BuildSource(source);

  VYN_network copy(source);
  ExpectSourceShape(copy, source);
  EXPECT_EQ(copy.GetTemporalType(2), VYN_TEMPORAL_PLATE);
  EXPECT_STREQ(copy.GetNode(0)->GetId(), "A");
  EXPECT_STREQ(copy.GetNode(0)->GetUserProperty("p"), "1");
  EXPECT_EQ(copy.UserProperties().FindProperty("origin"), 0);
  EXPECT_TRUE(copy.IsReady());

  // Neither side sees the other's changes.
  ASSERT_EQ(source.DeleteNode(1), VYN_NO_ERROR);
  EXPECT_EQ(copy.GetNumberOfNodes(), 3);
  EXPECT_EQ(copy.NumParents(1), 1);
  EXPECT_EQ(copy.AddNode(VYN_CPT, "D"), 3);
  EXPECT_EQ(source.FindNode("D"), VYN_OUT_OF_RANGE);
  // Each copied node asks its own network about new identifiers.
  EXPECT_EQ(source.GetNode(0)->SetId("B"), VYN_NO_ERROR);
  // Source node 0 could take "B" because node 1 was deleted there; the copy's node 0 is still "A".
  EXPECT_STREQ(copy.GetNode(0)->GetId(), "A");
  EXPECT_EQ(copy.GetNode(0)->SetId("E"), VYN_NO_ERROR);
  EXPECT_EQ(source.FindNode("E"), VYN_OUT_OF_RANGE);
}

TEST_F(NetworkTest, CopyReplacesAndCanDropTemporalTypes) {
  VYN_network source;
  BuildSource(source);
  VYN_network target;
  ASSERT_EQ(target.AddNode(VYN_CPT, "Old"), 0);
  ASSERT_EQ(target.AddNode(VYN_CPT, "Older"), 1);
  ASSERT_EQ(target.AddNode(VYN_CPT, "Oldest"), 2);
  ASSERT_EQ(target.AddNode(VYN_CPT, "Gone"), 3);

  // The target's four nodes are all replaced; true drops temporal types, so the plate node is
  // normal in the target while the source keeps it.
  EXPECT_EQ(target.Copy(source, true), VYN_NO_ERROR);
  ExpectSourceShape(target, source);
  EXPECT_EQ(target.FindNode("Gone"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(target.GetTemporalType(2), VYN_TEMPORAL_NORMAL);
  EXPECT_EQ(source.GetTemporalType(2), VYN_TEMPORAL_PLATE);

  VYN_network cloned;
  // Clone and assignment make the same copy and answer a status; copying a network into itself
  // changes nothing.
  EXPECT_EQ(cloned.Clone(source), VYN_NO_ERROR);
  ExpectSourceShape(cloned, source);
  VYN_network assigned;
  EXPECT_EQ(assigned = source, VYN_NO_ERROR);
  ExpectSourceShape(assigned, source);
  EXPECT_EQ(assigned.Copy(assigned, false), VYN_NO_ERROR);  // itself: nothing changes
  ExpectSourceShape(assigned, source);
}

// Copy with each of its allocations refused in turn: it answers -42 and
// leaves the target ("Kept" of the shared builder) as it was, or it succeeds
// and the target is what a copy without failures makes; nothing is thrown
// out of it. The source holds what the network itself copies (the copies of
// node definitions do not all report running out of memory yet): submodels
// with text boxes, default aspects, the header, records and a case.
// A copy of a network with a node of every kind, its records, submodels,
// cases and temporal extension, once for every allocation it makes, that
// allocation refused: -42 with the network copied into as it was, or a
// copy that holds everything the source holds; nothing is thrown. The
// sanitizer pass refuses every seventh allocation only.
TEST_F(NetworkTest, CopyWithAnAllocationRefusedIsWholeOrNothing) {
  ExpectMessages();
  vyntest::BuiltInKinds kinds;
  ASSERT_EQ(kinds.result, VYN_NO_ERROR);
  VYN_network source;
  vyntest::BuildEveryKind(source);
  ASSERT_EQ(source.Header().SetId("Every"), VYN_NO_ERROR);
  // A copy starts without the evidence of later time slices.
  ASSERT_EQ(source.GetNode(source.FindNode("T"))->Value()->ClearTemporalEvidence(2), VYN_NO_ERROR);
  ASSERT_EQ(source.Header().SetComment("the source"), VYN_NO_ERROR);
  ASSERT_EQ(source.UserProperties().AddProperty("source", "copy"), VYN_NO_ERROR);
  ASSERT_NE(source.AddCase("other"), nullptr);
  source.numberOfSamples = 77;
  // Beliefs the source holds stay valid through its copies.
  std::vector<std::vector<std::string>> sourceNodes;
  for (int h = source.GetFirstNode(); h >= 0; h = source.GetNextNode(h)) {
    source.GetNode(h)->Value()->SetValueFlag(VYN_VALUE_VALID);
  }
  for (int h = source.GetFirstNode(); h >= 0; h = source.GetNextNode(h)) {
    sourceNodes.push_back(vyntest::NodeFacts::Of(source, h));
  }
  // reference is what a copy with nothing refused makes of a "Kept" network; before is a "Kept"
  // network nothing is copied into.
  VYN_network reference;
  vyntest::BuildKept(reference);
  ASSERT_EQ(reference.Copy(source, false), VYN_NO_ERROR);
  vyntest::ExpectSameCopy(source, reference);
  VYN_network before;
  vyntest::BuildKept(before);
  long allocations = 0;
  {
    VYN_network target;
    vyntest::BuildKept(target);
    // With nothing refused this run counts the allocations a whole copy makes, the bound of the
    // loop below.
    vyntest::FailingAllocation none(0);
    ASSERT_EQ(target.Copy(source, false), VYN_NO_ERROR);
    allocations = none.Count();
  }
  const long step = vyntest::ScaleSize(1, 7);
  int refused = 0;
  // Stops at the first failure so one broken step is not repeated for every later allocation.
  for (long n = 1; n <= allocations && !HasFailure(); n += step) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations) + " refused");
    VYN_network target;
    // A fresh target each time, since a refused copy must leave exactly what BuildKept made.
    vyntest::BuildKept(target);
    ErrorH.Flush();
    // RunRefusing reports the status and whether anything was thrown, instead of letting an
    // exception end the test.
    const vyntest::RefusedRun run = vyntest::RunRefusing(n, [&] { return target.Copy(source, false); });
    const int res = run.status;
    EXPECT_FALSE(run.thrown);
    if (res == VYN_NO_ERROR) {
      vyntest::ExpectSameCopy(reference, target);
    } else {
      ++refused;
      EXPECT_EQ(res, VYN_OUT_OF_MEMORY);
      vyntest::ExpectSameCopy(before, target);
    }
  }
  // At least one refusal must reach the out-of-memory path, or the loop proved nothing about it.
  EXPECT_GT(refused, 0);
  // Copies leave the source's nodes as they were.
  std::vector<std::vector<std::string>> after;
  for (int h = source.GetFirstNode(); h >= 0; h = source.GetNextNode(h)) after.push_back(vyntest::NodeFacts::Of(source, h));
  EXPECT_EQ(after, sourceNodes);
  ErrorH.Flush();
}

// The fast copy of the same network (no node information), each
// allocation refused in turn: -42 with the network as it was, or every node
// as the fast copy that could allocate all it wanted makes it.
TEST_F(NetworkTest, FastCopyWithAnAllocationRefusedIsWholeOrNothing) {
  ExpectMessages();
  vyntest::BuiltInKinds kinds;
  ASSERT_EQ(kinds.result, VYN_NO_ERROR);
  VYN_network source;
  vyntest::BuildEveryKind(source);
  VYN_network reference;
  // Fast copies carry no node information, so they are compared by node facts only.
  ASSERT_EQ(reference.FastCopy(source), VYN_NO_ERROR);
  auto nodes = [](VYN_network& net) {
    std::vector<std::vector<std::string>> out;
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) out.push_back(vyntest::NodeFacts::Of(net, h));
    return out;
  };
  const std::vector<std::vector<std::string>> expected = nodes(reference);
  ASSERT_EQ(static_cast<int>(expected.size()), source.GetNumberOfNodes());
  VYN_network before;
  vyntest::BuildKept(before);
  long allocations = 0;
  {
    VYN_network target;
    // The counting target starts empty, while the refused runs copy into a "Kept" network.
    vyntest::FailingAllocation none(0);
    ASSERT_EQ(target.FastCopy(source), VYN_NO_ERROR);
    allocations = none.Count();
  }
  const long step = vyntest::ScaleSize(1, 7);
  int refused = 0;
  for (long n = 1; n <= allocations && !HasFailure(); n += step) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations) + " refused");
    VYN_network target;
    vyntest::BuildKept(target);
    ErrorH.Flush();
    const vyntest::RefusedRun run = vyntest::RunRefusing(n, [&] { return target.FastCopy(source); });
    const int res = run.status;
    EXPECT_FALSE(run.thrown);
    if (res == VYN_NO_ERROR) {
      EXPECT_EQ(nodes(target), expected);
    } else {
      ++refused;
      EXPECT_EQ(res, VYN_OUT_OF_MEMORY);
      vyntest::ExpectSameCopy(before, target);
    }
  }
  EXPECT_GT(refused, 0);
  ErrorH.Flush();
}

TEST_F(NetworkTest, CopyRefusesASourceThatIsNotReady) {
  BrokenNetwork source;
  BuildSource(source);
  // Only the ready bit is cleared; the source still holds its three nodes.
  source.Break();

  VYN_network target;
  ASSERT_EQ(target.AddNode(VYN_CPT, "Mine"), 0);
  const std::string notReady = "A network that is not ready cannot be copied";
  // Copy, Clone and assignment refuse with the same message and leave the target's node "Mine".
  vyntest::ExpectRefused(target.Copy(source, false), VYN_OBJECT_NOT_READY, notReady);
  vyntest::ExpectRefused(target.Clone(source), VYN_OBJECT_NOT_READY, notReady);
  vyntest::ExpectRefused(target = source, VYN_OBJECT_NOT_READY, notReady);
  EXPECT_EQ(target.GetNumberOfNodes(), 1);
  EXPECT_STREQ(target.GetNode(0)->GetId(), "Mine");

  // A constructor cannot answer a status, so it logs the same message and leaves an empty network
  // that is ready and usable.
  VYN_network copy(source);
  EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{notReady});
  EXPECT_EQ(copy.GetNumberOfNodes(), 0);
  EXPECT_TRUE(copy.IsReady());
  EXPECT_EQ(copy.AddNode(VYN_CPT, "New"), 0);  // an empty network still works
}

TEST_F(NetworkTest, FastCopyLeavesOutDescriptiveData) {
  VYN_network source;
  BuildSource(source);

  // The second argument true asks for the fast copy.
  VYN_network fast(source, true);
  ExpectSourceShape(fast, source);
  EXPECT_TRUE(fast.IsReady());
  EXPECT_EQ(fast.GetTemporalType(2), VYN_TEMPORAL_PLATE);
  // No node information means no identifier and no properties, so FindNode("A") fails; the
  // network's user properties are left out too.
  EXPECT_EQ(fast.GetNode(0)->Info(), nullptr);
  EXPECT_STREQ(fast.GetNode(0)->GetId(), "");
  EXPECT_EQ(fast.GetNode(0)->GetUserProperty("p"), nullptr);
  EXPECT_EQ(fast.FindNode("A"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(fast.UserProperties().GetNumberOfProperties(), 0);
  // The partial ordering still covers all three nodes.
  EXPECT_EQ(fast.PartialOrdering().NumItems(), 3);
  EXPECT_EQ(fast.SelectAllNodes(), VYN_NO_ERROR);  // nodes without screen data are skipped
  VYN_intArray selected;
  EXPECT_EQ(fast.GetSelectedNodes(selected), VYN_NO_ERROR);
  EXPECT_EQ(selected.NumItems(), 0);

  // Deleting in the fast copy leaves the source's nodes and arcs whole.
  ASSERT_EQ(fast.DeleteNode(0), VYN_NO_ERROR);
  EXPECT_EQ(source.GetNumberOfNodes(), 3);
  EXPECT_EQ(source.NumChildren(0), 1);

  // A fast copy of a network into itself keeps its three nodes.
  EXPECT_EQ(source.FastCopy(source), VYN_NO_ERROR);
  EXPECT_EQ(source.GetNumberOfNodes(), 3);
  VYN_network again;
  EXPECT_EQ(again.FastCopy(source), VYN_NO_ERROR);
  ExpectSourceShape(again, source);
}

TEST_F(NetworkTest, FlushKeepsRecordsAndSettings) {
  VYN_network net;
  BuildSource(net);
  // The ordering is asked for before the flush, so Flush runs with one in place.
  net.PartialOrdering();
  // Flush drops nodes and targets and puts the samples back to 1000, but keeps the algorithm, the
  // LBP parameters and the user property.
  EXPECT_EQ(net.Flush(), VYN_NO_ERROR);
  EXPECT_EQ(net.GetNumberOfNodes(), 0);
  EXPECT_EQ(net.GetNumberOfTargets(), 0);
  EXPECT_EQ(net.GetCapacity(), 50);
  EXPECT_EQ(net.numberOfSamples, 1000);
  EXPECT_EQ(net.GetDefaultBNAlgorithm(), VYN_ALG_BN_EPISSAMPLING);
  EXPECT_EQ(net.GetLBPParams().propagationLength, 9);
  EXPECT_EQ(net.UserProperties().FindProperty("origin"), 0);
  // The main submodel is made again, with a generated identifier.
  EXPECT_STREQ(net.Header().GetId(), "Sub0");

  // The first node after a flush gets handle 0 with no arcs, the normal temporal type and no
  // target mark.
  int h = net.AddNode(VYN_CPT, "A");
  EXPECT_EQ(h, 0);
  EXPECT_EQ(net.NumParents(h), 0);
  EXPECT_EQ(net.NumChildren(h), 0);
  EXPECT_EQ(net.NumChildren(h, VYN_ARC_OBSERVATION_COST), 0);
  EXPECT_EQ(net.GetTemporalType(h), VYN_TEMPORAL_NORMAL);
  EXPECT_EQ(net.IsTarget(h), 0);
}

TEST_F(NetworkTest, CleanUpReleasesTheTable) {
  VYN_network net;
  BuildSource(net);
  // CleanUp(1) goes further than Flush: capacity 0 and the user properties gone.
  net.CleanUp(1);
  EXPECT_TRUE(net.IsReady());
  EXPECT_EQ(net.GetCapacity(), 0);
  EXPECT_EQ(net.GetNumberOfNodes(), 0);
  EXPECT_EQ(net.numberOfSamples, 1000);
  EXPECT_EQ(net.UserProperties().GetNumberOfProperties(), 0);
  EXPECT_EQ(net.GetDefaultBNAlgorithm(), VYN_ALG_BN_EPISSAMPLING);  // settings stay
  // Adding a node after CleanUp gives the table its default capacity of 50 again.
  EXPECT_EQ(net.AddNode(VYN_CPT, "A"), 0);
  EXPECT_EQ(net.GetCapacity(), 50);

  // ReCreate sets the new capacity of 10 and resets the header identifier to "Unnamed".
  EXPECT_EQ(net.ReCreate(10, 5), VYN_NO_ERROR);
  EXPECT_EQ(net.GetCapacity(), 10);
  EXPECT_EQ(net.GetNumberOfNodes(), 0);
  EXPECT_STREQ(net.Header().GetId(), "Unnamed");
}

TEST_F(NetworkTest, ReadinessCheckDeletesNodesThatAreNotReady) {
  VYN_network net;
  int typeless = net.AddNode(VYN_NO_DEFINITION, "T");
  int a = net.AddNode(VYN_CPT, "A");
  int b = net.AddNode(VYN_NO_DEFINITION, "B");
  // The arc between the two nodes that are not ready goes with them.
  ASSERT_EQ(net.AddArc(typeless, b), VYN_NO_ERROR);
  EXPECT_FALSE(net.GetNode(typeless)->IsReady());

  // Deletes both nodes without definitions, keeps A and leaves the network ready.
  net.CheckReadiness(1);
  EXPECT_TRUE(net.IsReady());
  EXPECT_EQ(net.GetNode(typeless), nullptr);
  EXPECT_EQ(net.GetNode(b), nullptr);
  EXPECT_NE(net.GetNode(a), nullptr);
  EXPECT_EQ(net.GetNumberOfNodes(), 1);

  net.CheckConsistency(1);
  EXPECT_TRUE(net.IsConsistent());
}

TEST_F(NetworkTest, Selection) {
  VYN_network net;
  for (const char* id : {"a", "b", "c"}) net.AddNode(VYN_CPT, id);
  VYN_intArray out;
  EXPECT_EQ(net.GetSelectedNodes(out), VYN_NO_ERROR);
  EXPECT_EQ(out.NumItems(), 0);
  // New nodes start with the default screen flags, which lack the selected bit.
  EXPECT_EQ(net.GetNode(0)->Info()->screenInfo.flags, VYN_SCREEN_DEFAULT_FLAGS);

  // GetSelectedNodes looks only at the VYN_SCREEN_SELECTED bit of each node's screen flags.
  net.GetNode(2)->Info()->screenInfo.flags |= VYN_SCREEN_SELECTED;
  EXPECT_EQ(net.GetSelectedNodes(out), VYN_NO_ERROR);
  EXPECT_EQ(Items(out), (std::vector<int>{2}));

  out.Flush();
  EXPECT_EQ(net.SelectAllNodes(), VYN_NO_ERROR);
  EXPECT_EQ(net.GetSelectedNodes(out), VYN_NO_ERROR);
  EXPECT_EQ(Items(out), (std::vector<int>{0, 1, 2}));
  // Unselecting puts every node's flags back to the default.
  EXPECT_EQ(net.UnselectAllNodes(), VYN_NO_ERROR);
  out.Flush();
  EXPECT_EQ(net.GetSelectedNodes(out), VYN_NO_ERROR);
  EXPECT_EQ(out.NumItems(), 0);
  EXPECT_EQ(net.GetNode(1)->Info()->screenInfo.flags, VYN_SCREEN_DEFAULT_FLAGS);
}

TEST_F(NetworkTest, EntryMarks) {
  // Capacity 4 and step 4; after one add, slots 1 to 3 are free.
  VYN_network net(4, 4);
  net.AddNode(VYN_CPT, "a");
  // SetFlag marks every slot up to the capacity, free ones included; CleanFlag with a bit clears
  // that bit, and without one clears all.
  EXPECT_EQ(net.SetFlag(VYN_ENTRY_LEAF | VYN_ENTRY_ON_PATH), VYN_NO_ERROR);
  EXPECT_EQ(net.GetEntryFlags(3), VYN_ENTRY_LEAF | VYN_ENTRY_ON_PATH);  // free slots too
  EXPECT_EQ(net.CleanFlag(VYN_ENTRY_LEAF), VYN_NO_ERROR);
  EXPECT_EQ(net.GetEntryFlags(0), VYN_ENTRY_ON_PATH);
  EXPECT_EQ(net.CleanFlag(), VYN_NO_ERROR);
  EXPECT_EQ(net.GetEntryFlags(0), 0);
  // Handle 4 lies past the capacity and answers 0.
  EXPECT_EQ(net.GetEntryFlags(4), 0);
}

TEST_F(NetworkTest, DefaultSettings) {
  VYN_network net;
  EXPECT_EQ(net.GetDefaultBNAlgorithm(), VYN_ALG_BN_CLUSTERING);
  EXPECT_EQ(net.GetDefaultHBNAlgorithm(), VYN_ALG_HBN_HLW);
  EXPECT_EQ(net.GetDefaultIDAlgorithm(), VYN_ALG_ID_COOPER);
  EXPECT_EQ(net.GetNumberOfSamples(), 1000);
  EXPECT_EQ(net.GetNumberOfDiscretizationSamples(), 10000);
  EXPECT_TRUE(net.IsZeroAvoidanceEnabled());
  EXPECT_FALSE(net.IsAutoDiscretizeEnabled());
  EXPECT_FALSE(net.IsNoisyMAXRelevance());
  EXPECT_EQ(net.GetFaultNameFormat(), VYN_SHOWAS_NODESTATE);
  EXPECT_EQ(net.GetNetworkFlags(), VYN_NET_RELEVANCE | VYN_NET_FUNCTION_DETERMINE);
  EXPECT_EQ(net.GetChangeMask(), 0x1CF);
  EXPECT_EQ(net.GetReadingFlags(), 0);
  EXPECT_TRUE(net.GetEPISParams().Equals(VYN_EPISParams()));
  EXPECT_EQ(net.GetLBPParams().propagationLength, 5);
  // The in-place edit code passes the default mask but names no real change.
  static_assert((VYN_DIRECT_CHANGE & VYN_CHANGE_DEFAULT_MASK) != 0, "shares a bit");
  static_assert(VYN_DIRECT_CHANGE != VYN_CHANGE_OUTCOMES && VYN_DIRECT_CHANGE != VYN_CHANGE_PARAMETERS &&
                    VYN_DIRECT_CHANGE != VYN_CHANGE_DEFINITION,
                "differs from the real change codes");
}

TEST_F(NetworkTest, AlgorithmSettersKeepTheirRanges) {
  enum Which { kBN, kHBN, kID };
  const struct {
    Which which;
    int id;
    int expected;
  } cases[] = {
      {kBN, 12, 12},  {kBN, 0, 0},    {kBN, 13, 0},   {kBN, -1, 0},
      {kHBN, 13, 13}, {kHBN, 16, 16}, {kHBN, 12, 14}, {kHBN, 17, 14},
      {kID, 1, 1},    {kID, 2, 0},    {kID, -1, 0},
  };
  // Stored ids among those tried: BN 0 and 12, HBN 13 and 16, ID 1; for any other the getter
  // answers 0, 14 or 0 respectively.
  for (const auto& k : cases) {
    VYN_network net;
    switch (k.which) {
      case kBN:
        net.SetDefaultBNAlgorithm(k.id);
        EXPECT_EQ(net.GetDefaultBNAlgorithm(), k.expected) << k.id;
        break;
      case kHBN:
        net.SetDefaultHBNAlgorithm(k.id);
        EXPECT_EQ(net.GetDefaultHBNAlgorithm(), k.expected) << k.id;
        break;
      case kID:
        net.SetDefaultIDAlgorithm(k.id);
        EXPECT_EQ(net.GetDefaultIDAlgorithm(), k.expected) << k.id;
        break;
    }
    // An id left unstored is logged.
    const std::vector<std::string> log = vyntest::TakeLoggedMessages();
    // An id not stored leaves exactly one record; a stored one leaves none.
    ASSERT_EQ(log.size(), k.expected == k.id ? 0u : 1u) << k.id;
    if (!log.empty()) {
      // rfind from position 0 tests only for the prefix; the rest of the message is not checked.
      EXPECT_EQ(log[0].rfind("Algorithm " + std::to_string(k.id) + " is not ", 0), 0u) << log[0];
    }
  }
  VYN_network net;
  // A negative count is stored and returned as given.
  EXPECT_EQ(net.SetNumberOfDiscretizationSamples(-5), -5);  // stored without a check
  EXPECT_EQ(net.GetNumberOfDiscretizationSamples(), -5);
  net.EnableZeroAvoidance(false);
  EXPECT_FALSE(net.IsZeroAvoidanceEnabled());
}

TEST_F(NetworkTest, RecordSettersRefuseBrokenRecords) {
  VYN_network net;
  VYN_EPISParams epis;
  // numstates1 equal to numstates2 breaks the strict order; the message gives the three values 5,
  // 5 and 20.
  epis.numstates2 = epis.numstates1;
  vyntest::ExpectRefused(net.SetEPISParams(epis), VYN_OUT_OF_RANGE,
                         "EPIS parameters refused: numstates1 < numstates2 < numstates3 must hold (5, 5, 20 given)");
  EXPECT_TRUE(net.GetEPISParams().Equals(VYN_EPISParams()));
  epis = VYN_EPISParams();
  // proplen 7 with eps4 0 is accepted and the record stored.
  epis.proplen = 7;
  epis.eps4 = 0;
  EXPECT_EQ(net.SetEPISParams(epis), VYN_NO_ERROR);
  EXPECT_EQ(net.GetEPISParams().proplen, 7);

  VYN_LBPParams lbp;
  // Zero is below the range, so the default 5 stays.
  lbp.propagationLength = 0;
  vyntest::ExpectRefused(net.SetLBPParams(lbp), VYN_OUT_OF_RANGE,
                         "Loopy belief propagation parameters refused: propagationLength must be above 0 (0 given)");
  EXPECT_EQ(net.GetLBPParams().propagationLength, 5);

  VYN_AnnealedMAPParams map;
  // 0.49 lies just under the lower bound 0.5.
  map.coolingFactor = 0.49;
  vyntest::ExpectRefused(net.SetAnnealedMAPParams(map), VYN_OUT_OF_RANGE,
                         "Annealed MAP parameters refused: coolingFactor must lie in [0.5, 0.99] (0.49 given)");
  map = VYN_AnnealedMAPParams();
  // One below reheatAfter, 9 against 10; after the refusal stopAfter keeps its default.
  map.stopAfter = map.reheatAfter - 1;
  vyntest::ExpectRefused(net.SetAnnealedMAPParams(map), VYN_OUT_OF_RANGE,
                         "Annealed MAP parameters refused: stopAfter >= reheatAfter must hold (9, 10 given)");
  EXPECT_EQ(net.GetAnnealedMAPParams().stopAfter, VYN_AnnealedMAPParams().stopAfter);
  map = VYN_AnnealedMAPParams();
  map.coolingFactor = 0.9;
  EXPECT_EQ(net.SetAnnealedMAPParams(map), VYN_NO_ERROR);
  EXPECT_EQ(net.GetAnnealedMAPParams().coolingFactor, 0.9);
}

TEST_F(NetworkTest, AutoDiscretizeInvalidatesUnobservedBeliefsOnChange) {
  VYN_network net;
  int a = net.AddNode(VYN_CPT, "A");
  int b = net.AddNode(VYN_CPT, "B");
  VYN_nodeValue* va = net.GetNode(a)->Value();
  VYN_nodeValue* vb = net.GetNode(b)->Value();
  va->SetValueFlag(VYN_VALUE_VALID);
  vb->SetValueFlag(VYN_VALUE_VALID);
  ASSERT_EQ(vb->SetEvidence(0), VYN_NO_ERROR);

  // Turning auto-discretize on invalidates A's unobserved beliefs, while B, which holds evidence,
  // keeps its valid bit.
  net.EnableAutoDiscretize(true);
  EXPECT_TRUE(net.IsAutoDiscretizeEnabled());
  EXPECT_FALSE(va->IsValueValid());
  EXPECT_TRUE(vb->IsValueValid());  // observed values keep their bit

  va->SetValueFlag(VYN_VALUE_VALID);
  net.EnableAutoDiscretize(true);  // no change: nothing is invalidated
  EXPECT_TRUE(va->IsValueValid());
  // Switching back off is a change too and invalidates A again.
  net.EnableAutoDiscretize(false);
  EXPECT_FALSE(va->IsValueValid());
}

TEST_F(NetworkTest, EntryCopySharesTheNodeAndSwapExchanges) {
  VYN_nodeEntry source;
  source.parents.Add(4);
  source.children.Add(5);
  source.entryFlags = VYN_ENTRY_TARGET;
  source.temporalType = VYN_TEMPORAL_ANCHOR;
  // The copy shares the node pointer but copies the parent and child lists, the flags and the
  // temporal type.
  VYN_nodeEntry copy(source);
  EXPECT_EQ(copy.node, source.node);
  EXPECT_EQ(Items(copy.parents), (std::vector<int>{4}));
  EXPECT_EQ(copy.entryFlags, VYN_ENTRY_TARGET);
  EXPECT_EQ(copy.temporalType, VYN_TEMPORAL_ANCHOR);

  VYN_nodeEntry other;
  EXPECT_EQ(other = source, VYN_NO_ERROR);
  EXPECT_EQ(Items(other.children), (std::vector<int>{5}));
  VYN_nodeEntry fresh;
  // Swap moves the lists across, leaving other empty.
  fresh.Swap(other);
  EXPECT_EQ(other.parents.NumItems(), 0);
  EXPECT_EQ(Items(fresh.parents), (std::vector<int>{4}));
  // CleanUp(1) empties the lists and clears the flags.
  fresh.CleanUp(1);
  EXPECT_EQ(fresh.parents.NumItems(), 0);
  EXPECT_EQ(fresh.entryFlags, 0);
}

}  // namespace
}  // namespace network_test
