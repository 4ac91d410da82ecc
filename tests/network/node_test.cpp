// Nodes: the factories and their kind table, the change of type, the node's
// copies and the copy rules of its information, placement, and the minimal
// observation-cost table and diagnosis extension that every node carries.
//
// The network of most tests (arcs point down), every node a test CPT with the
// outcomes State0 and State1:
//
//     a     b
//      \   /
//       v v
//        c
//
// The type changes between the built-in kinds take X of
//
//     P ---> X ---> K
//
// (P and K CPTs of 2 outcomes, X a CPT of 3 turned into the first kind of
// the pair; where that kind is a gate, P is a gate of the same kind, so that
// X keeps a parent). A canonical child K of 3 outcomes under P and X (a root
// of 2 or 3 outcomes) sees X turned into a gate or a utility:
//
//     P ---> K <--- X
#include "network/node.h"

#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/syscoord.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/nodecost.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "bruteforce.h"
#include "kindoverride.h"
#include "testkinds.h"
#include "vyntest.h"

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace node_test {
namespace {

using vyntest::TestDefinition;
using vyntest::TestValue;

// A second test-only kind for conversions: a decision list without outcomes,
// which answers the base interface for everything but its type.
const VYN_nodeKind kBareList = {VYN_LIST,
                                VYN_LISTOFDECISIONS,
                                &vyntest::NewBareDefinition<VYN_LIST>,
                                &vyntest::NewBareValue<VYN_LISTOFDECISIONS>,
                                &vyntest::CopyBareDefinition,
                                &vyntest::CopyBareValue};

// Definition factory that always answers null; a kind registered with it makes ChangeType fail
// with VYN_OUT_OF_MEMORY, as the factory-failure test checks.
VYN_nodeDefinition* NoDefinition(int, VYN_network*) { return nullptr; }
// Value factory that always answers null, for the second failing kind of the same test.
VYN_nodeValue* NoValue(int, VYN_network*) { return nullptr; }

// Kinds that only some tests register; all are taken out after every test.
const int kExtraKinds[] = {VYN_LIST, VYN_NOISY_MAX, VYN_NOISY_ADDER, VYN_EQUATION_SCC};

// Flattens a matrix by its flat subscript so that a whole table compares with EXPECT_EQ in one
// step; a two-entry table of 0.2 and 0.8 gives {0.2, 0.8}.
std::vector<double> Items(const VYN_Dmatrix& m) {
  std::vector<double> out;
  for (int i = 0; i < m.GetSize(); ++i) out.push_back(m.Subscript(i));
  return out;
}

// Same flattening for integer arrays, used for parent lists and fault flags.
std::vector<int> Items(const VYN_intArray& a) {
  std::vector<int> out;
  for (int i = 0; i < a.NumItems(); ++i) out.push_back(a[i]);
  return out;
}

// Number of records in the error log.
int LoggedCount() {
  // Counts upward from index 0 and stops at the first index without a message, so an empty log
  // gives 0.
  int n = 0;
  while (ErrorH.GetErrorMessage(n) != nullptr) ++n;
  return n;
}

// Builds an integer array in the order of the brace list, for outcome permutations and fault flag
// sets.
VYN_intArray Ints(std::initializer_list<int> values) {
  VYN_intArray out;
  for (int v : values) out.Add(v);
  return out;
}

// Each test starts with the test kinds and kBareList registered and the network a, b -> c built.
// TearDown unregisters kExtraKinds, which includes the VYN_LIST kind that SetUp registers, so no
// kind added by one test reaches the next.
class NodeTest : public vyntest::VynTest {
 protected:
  void SetUp() override {
    VynTest::SetUp();
    // An ASSERT inside SetUp stops the test before any node is made if registration fails.
    ASSERT_EQ(vyntest::RegisterTestKinds(), VYN_NO_ERROR);
    // From here on, any change to VYN_LIST in these tests gets the bare list kind, which has no
    // outcomes.
    ASSERT_EQ(VYN_node::RegisterKind(kBareList), VYN_NO_ERROR);
    a = net.AddNode(VYN_CPT, "a");
    b = net.AddNode(VYN_CPT, "b");
    c = net.AddNode(VYN_CPT, "c");
    // a and b become parents of c in this order, and the tests compare GetParents(c) with {a, b}.
    ASSERT_EQ(net.AddArc(a, c), VYN_NO_ERROR);
    ASSERT_EQ(net.AddArc(b, c), VYN_NO_ERROR);
  }
  void TearDown() override {
    // The return codes are ignored because a given test registers few of these kinds;
    // UnregisterKind answers VYN_OUT_OF_RANGE for a type that has no kind.
    for (int type : kExtraKinds) VYN_node::UnregisterKind(type);
    VynTest::TearDown();
  }

  // The handle must exist in net, because the pointer is dereferenced without a check.
  VYN_node& Node(int handle) { return *net.GetNode(handle); }
  TestDefinition& Def(int handle) {
    // Only valid while the node's definition is a TestDefinition. A reference dynamic_cast throws
    // std::bad_cast otherwise, for example after a change to VYN_LIST.
    return dynamic_cast<TestDefinition&>(*Node(handle).Definition());
  }
  // Gives node a descriptive data and diagnosis data that the copies must
  // carry or drop.
  void Describe(int handle) {
    // The node must carry information, so this cannot be used on a fast copy.
    VYN_nodeInfo& info = *Node(handle).Info();
    info.header.SetName("Alpha");
    info.header.SetComment("first");
    info.userProperties.AddProperty("p", "1");
    info.documentation.AddDocument("manual", "manual.pdf");
    info.screenInfo.color = 5;
    VYN_extraDefinition& extra = *Node(handle).ExtraDefinition();
    // Outcome 1 becomes a fault state; the copy tests read it back with IsFaultState(1).
    extra.SetFaultState(1, 1);
    extra.SetQuestion("Is it on?");
    extra.SetTroubleType(VYN_TROUBLE_TARGET);
    VYN_doubleArray numbers;
    numbers.SetSize(2);
    numbers[0] = 0.2;
    numbers[1] = 0.8;
    // The node has no parents, so its table holds the two entries {0.2, 0.8}.
    Def(handle).SetDefinition(numbers);
  }

  VYN_network net;
  int a = -1;
  int b = -1;
  int c = -1;
};

TEST_F(NodeTest, NodeWithoutTypeGetsDefinitionValueAndExtensionFromChangeType) {
  // A node created without a type still gets its information and its cost table, but no
  // definition, value or extension, and it is not ready.
  int x = net.AddNode(VYN_NO_DEFINITION, "x");
  VYN_node& n = Node(x);
  EXPECT_NE(n.Info(), nullptr);
  EXPECT_NE(n.ObservCost(), nullptr);
  EXPECT_EQ(n.Definition(), nullptr);
  EXPECT_EQ(n.Value(), nullptr);
  EXPECT_EQ(n.ExtraDefinition(), nullptr);
  EXPECT_EQ(n.Submodel(), VYN_MAIN_SUBMODEL);
  EXPECT_FALSE(n.IsReady());

  // The name overload is used here; the later checks show that the definition, the value and the
  // extension all arrive together.
  ASSERT_EQ(n.ChangeType("CPT"), VYN_NO_ERROR);
  ASSERT_NE(n.Definition(), nullptr);
  EXPECT_EQ(n.Definition()->GetType(), VYN_CPT);
  // The new definition is bound to the node's own handle.
  EXPECT_EQ(n.Definition()->Handle(), x);
  ASSERT_NE(n.Value(), nullptr);
  EXPECT_EQ(n.Value()->GetType(), VYN_BELIEFVECTOR);
  ASSERT_NE(n.ExtraDefinition(), nullptr);
  // The extension that arrives with the definition holds one fault flag per outcome, all 0 for the
  // two outcomes of a test CPT.
  EXPECT_EQ(Items(n.ExtraDefinition()->GetFaultStates()), (std::vector<int>{0, 0}));
  EXPECT_TRUE(n.IsReady());
}

TEST_F(NodeTest, ChangeTypeToThePresentTypeTouchesNothing) {
  VYN_nodeDefinition* def = Node(a).Definition();
  VYN_nodeValue* val = Node(a).Value();
  // A change that reached c would append to its log, as RemoveParent does in a later test.
  size_t heard = Def(c).log.size();
  // Asking for the present type answers no error and keeps both objects.
  EXPECT_EQ(Node(a).ChangeType(VYN_CPT), VYN_NO_ERROR);
  EXPECT_EQ(Node(a).Definition(), def);
  EXPECT_EQ(Node(a).Value(), val);
  EXPECT_EQ(Def(c).log.size(), heard);
}

TEST_F(NodeTest, ChangeTypeRefusesTypesWithoutKindBeforeChangingAnything) {
  ExpectMessages();
  // Takes the MAU kind out for the scope of this test, so VYN_MAU has no kind here.
  vyntest::KindRemoval noMau(VYN_MAU);
  struct Case {
    int type;           // used when name is null and byName is false
    const char* name;   // used when byName is true
    bool byName;
    const char* message;
  };
  // The cases cover type 0, an unregistered number, the removed kind, a name outside the name
  // table, a lower-case name, and a null name, which the message prints as empty brackets.
  const Case cases[] = {
      {VYN_NO_DEFINITION, nullptr, false, "Node [a] cannot take the definition type 0"},
      {12345, nullptr, false, "Node [a] cannot take the definition type 12345"},
      {VYN_MAU, nullptr, false, "Node [a] cannot take the definition type 520"},
      {0, "EQUATION", true, "Node [a]: unknown definition type name [EQUATION]"},
      {0, "cpt", true, "Node [a]: unknown definition type name [cpt]"},
      {0, nullptr, true, "Node [a]: unknown definition type name []"},
  };
  VYN_nodeDefinition* def = Node(a).Definition();
  VYN_nodeValue* val = Node(a).Value();
  for (const Case& k : cases) {
    // The log is flushed for each case, so LoggedCount sees only that case's record.
    ErrorH.Flush();
    int res = k.byName ? Node(a).ChangeType(k.name) : Node(a).ChangeType(k.type);
    EXPECT_EQ(res, VYN_OUT_OF_RANGE) << k.message;
    EXPECT_EQ(Node(a).Definition(), def) << k.message;
    EXPECT_EQ(Node(a).Value(), val) << k.message;
    EXPECT_EQ(LoggedCount(), 1) << k.message;
    EXPECT_EQ(ErrorH.GetLastError(), VYN_OUT_OF_RANGE);
    EXPECT_STREQ(ErrorH.GetLastErrorMessage(), k.message);
  }
  // After every refusal the arcs are as SetUp built them, and the node is still ready.
  EXPECT_EQ(Items(net.GetParents(c)), (std::vector<int>{a, b}));
  EXPECT_TRUE(Node(a).IsReady());
}

TEST_F(NodeTest, ChangeTypeConvertsThroughTheNewKindsClone) {
  ASSERT_EQ(Def(a).RenameOutcome(0, "lo"), VYN_NO_ERROR);
  ASSERT_EQ(Def(a).RenameOutcome(1, "hi"), VYN_NO_ERROR);
  Describe(a);
  // Evidence on outcome 1, which must survive in the value of the new kind.
  ASSERT_EQ(Node(a).Value()->SetEvidence(1), VYN_NO_ERROR);
  VYN_nodeDefinition* oldDef = Node(a).Definition();
  VYN_extraDefinition* extra = Node(a).ExtraDefinition();

  // CPT to truth table: the new definition keeps names and table, the new
  // value the evidence; the diagnosis extension and the arcs stay.
  ASSERT_EQ(Node(a).ChangeType(VYN_TRUTHTABLE), VYN_NO_ERROR);
  // The conversion puts a new definition object in place of the old one.
  ASSERT_NE(Node(a).Definition(), oldDef);
  EXPECT_EQ(Node(a).Definition()->GetType(), VYN_TRUTHTABLE);
  EXPECT_EQ(Node(a).Definition()->Handle(), a);
  EXPECT_STREQ(Def(a).GetOutcomesNames()->Subscript(0), "lo");
  EXPECT_STREQ(Def(a).GetOutcomesNames()->Subscript(1), "hi");
  EXPECT_EQ(Items(Def(a).Table()), (std::vector<double>{0.2, 0.8}));
  EXPECT_EQ(Node(a).Value()->GetEvidence(), 1);
  // The extension keeps its object through the change, with its fault flag intact.
  EXPECT_EQ(Node(a).ExtraDefinition(), extra);
  EXPECT_EQ(Node(a).ExtraDefinition()->IsFaultState(1), 1);
  EXPECT_EQ(Items(net.GetParents(c)), (std::vector<int>{a, b}));
  EXPECT_TRUE(Node(a).IsReady());

  // To a kind without outcomes: the child's structure check drops the arc,
  // and the type change names it.
  ExpectMessages();
  ASSERT_EQ(Node(a).ChangeType(VYN_LIST), VYN_NO_ERROR);
  EXPECT_EQ(ErrorH.GetLastError(), VYN_WRONG_NODE_TYPE);
  // The message names the new type by its name, LIST, and names the arc that was removed.
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "The type change of node [a] to LIST removes the arc from node [a] to node [c]");
  EXPECT_EQ(Node(a).Definition()->GetType(), VYN_LIST);
  EXPECT_EQ(Node(a).Value()->GetType(), VYN_LISTOFDECISIONS);
  // A kind without outcomes answers VYN_WRONG_NODE_TYPE where a count is asked for.
  EXPECT_EQ(Node(a).Definition()->GetNumberOfOutcomes(), VYN_WRONG_NODE_TYPE);
  EXPECT_EQ(Items(net.GetParents(c)), (std::vector<int>{b}));
  // The child's definition hears of the removal as RemoveParent with the handle of a.
  EXPECT_EQ(Def(c).log.back(), "RemoveParent " + std::to_string(a));
  // c's table now has two dimensions: the outcomes of b and c's own outcomes.
  EXPECT_EQ(Def(c).Table().GetNumberOfDimensions(), 2);

  // And back: nothing to take over from a kind without outcomes.
  ASSERT_EQ(Node(a).ChangeType("CPT"), VYN_NO_ERROR);
  // No names come over from the list, so the CPT has the default outcome names again.
  EXPECT_STREQ(Def(a).GetOutcomesNames()->Subscript(0), "State0");
  EXPECT_EQ(Node(a).Value()->GetType(), VYN_BELIEFVECTOR);
}

TEST_F(NodeTest, ChangeTypeLeavesTheNodeAsItWasWhenAFactoryFails) {
  ExpectMessages();
  // The NOISY_ADDER kind fails in its definition factory and the NOISY_MAX kind fails in its value
  // factory. Both types are in kExtraKinds, so TearDown takes them out again.
  const VYN_nodeKind noDefinition = {VYN_NOISY_ADDER, VYN_BELIEFVECTOR, &NoDefinition,
                                     &vyntest::NewTestValue, nullptr, nullptr};
  const VYN_nodeKind noValue = {VYN_NOISY_MAX, VYN_BELIEFVECTOR, &vyntest::NewTestDefinition<146>,
                                &NoValue, nullptr, nullptr};
  ASSERT_EQ(VYN_node::RegisterKind(noDefinition), VYN_NO_ERROR);
  ASSERT_EQ(VYN_node::RegisterKind(noValue), VYN_NO_ERROR);

  VYN_nodeDefinition* def = Node(a).Definition();
  VYN_nodeValue* val = Node(a).Value();
  // Whichever factory fails, the call answers VYN_OUT_OF_MEMORY and the node keeps its old
  // definition and value, still bound to a.
  EXPECT_EQ(Node(a).ChangeType(VYN_NOISY_ADDER), VYN_OUT_OF_MEMORY);
  EXPECT_EQ(Node(a).ChangeType(VYN_NOISY_MAX), VYN_OUT_OF_MEMORY);
  EXPECT_EQ(Node(a).Definition(), def);
  EXPECT_EQ(Node(a).Value(), val);
  EXPECT_EQ(Def(a).Handle(), a);

  // A node without type gets no diagnosis extension from a failed change.
  int x = net.AddNode(VYN_NO_DEFINITION, "x");
  EXPECT_EQ(Node(x).ChangeType(VYN_NOISY_MAX), VYN_OUT_OF_MEMORY);
  EXPECT_EQ(Node(x).Definition(), nullptr);
  EXPECT_EQ(Node(x).Value(), nullptr);
  EXPECT_EQ(Node(x).ExtraDefinition(), nullptr);
  // One record per failed change: two for a and one for x.
  EXPECT_EQ(LoggedCount(), 3);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "Not enough memory to change the type of node [x]");
}

TEST_F(NodeTest, TypeNamesLookUpExactlyAndLeaveOutTheEquations) {
  const struct {
    const char* name;
    int type;
  } cases[] = {{"CPT", VYN_CPT},
               {"TRUTHTABLE", VYN_TRUTHTABLE},
               {"LIST", VYN_LIST},
               {"TABLE", VYN_TABLE},
               {"NOISY_MAX", VYN_NOISY_MAX},
               {"NOISY_ADDER", VYN_NOISY_ADDER},
               {"MAU", VYN_MAU},
               {"CAST", VYN_CAST},
               {"DEMORGAN", VYN_DEMORGAN},
               {"DCHILDHPARENT", VYN_DCHILDHPARENT},
               {"DISTRIBUTION", VYN_DISTRIBUTION},
               {"HEQUATION", VYN_HEQUATION},
               {"EQUATION", VYN_OUT_OF_RANGE},
               {"EQUATION_SCC", VYN_OUT_OF_RANGE},
               {"cpt", VYN_OUT_OF_RANGE},
               {"CPT ", VYN_OUT_OF_RANGE},
               {"", VYN_OUT_OF_RANGE},
               {nullptr, VYN_OUT_OF_RANGE}};
  // The lookup is exact: it is case-sensitive, it does not trim spaces, EQUATION and EQUATION_SCC
  // are not in the name table, and the empty name and the null name both answer VYN_OUT_OF_RANGE.
  for (const auto& k : cases) {
    // A null name is printed as "(null)", because streaming a null char pointer is undefined.
    EXPECT_EQ(VYN_node::NodeTypeFromName(k.name), k.type) << (k.name ? k.name : "(null)");
  }
}

TEST_F(NodeTest, FactoriesRefuseBeforeReleasingThePart) {
  vyntest::KindRemoval noMau(VYN_MAU);
  VYN_node& n = Node(a);
  VYN_nodeDefinition* def = n.Definition();
  VYN_nodeValue* val = n.Value();
  // A type without a kind is refused before anything is released; the checks at the end of this
  // block confirm that both pointers are kept.
  EXPECT_EQ(n.CreateDefinition(VYN_MAU), VYN_OUT_OF_RANGE);
  EXPECT_EQ(n.CreateValue(999), VYN_OUT_OF_RANGE);

  // Copy sources: not ready, a class without copy form, an unknown value type.
  vyntest::BareDefinition loose(40, &net, VYN_CPT);
  // This definition is built on a handle outside the node's use and is not ready.
  EXPECT_FALSE(loose.IsReady());
  // A source that is not ready gives VYN_OBJECT_NOT_READY.
  EXPECT_EQ(n.CreateDefinition(loose), VYN_OBJECT_NOT_READY);
  // The kind is registered with null copy functions, so even a ready definition of this type
  // cannot be copied and is refused with VYN_OUT_OF_RANGE.
  const VYN_nodeKind scc = {VYN_EQUATION_SCC, VYN_VALEQEVALUATION,
                            &vyntest::NewBareDefinition<VYN_EQUATION_SCC>,
                            &vyntest::NewBareValue<VYN_VALEQEVALUATION>, nullptr, nullptr};
  ASSERT_EQ(VYN_node::RegisterKind(scc), VYN_NO_ERROR);
  vyntest::BareDefinition coupled(b, &net, VYN_EQUATION_SCC);
  ASSERT_TRUE(coupled.IsReady());
  EXPECT_EQ(n.CreateDefinition(coupled), VYN_OUT_OF_RANGE);
  // A value whose type has no registered kind is refused in the same way.
  vyntest::BareValue odd(b, &net, 5);
  EXPECT_EQ(n.CreateValue(odd), VYN_OUT_OF_RANGE);
  EXPECT_EQ(n.Definition(), def);
  EXPECT_EQ(n.Value(), val);

  // A copy is made by the source's class and bound to this node.
  ASSERT_EQ(n.CreateDefinition(*Node(c).Definition()), VYN_NO_ERROR);
  // The copy is its own object, not shared with c.
  EXPECT_NE(n.Definition(), Node(c).Definition());
  EXPECT_EQ(n.Definition()->GetType(), VYN_CPT);
  EXPECT_EQ(n.Definition()->Handle(), a);
  ASSERT_EQ(n.CreateValue(*Node(c).Value()), VYN_NO_ERROR);
  EXPECT_EQ(n.Value()->Handle(), a);
  // Copying a node's own definition into itself is safe.
  ASSERT_EQ(n.CreateDefinition(*n.Definition()), VYN_NO_ERROR);
  // After copying itself the definition is still bound to a.
  EXPECT_EQ(n.Definition()->Handle(), a);

  // Type 0 releases the part.
  EXPECT_EQ(n.CreateDefinition(VYN_NO_DEFINITION), VYN_NO_ERROR);
  EXPECT_EQ(n.CreateValue(VYN_NO_DEFINITION), VYN_NO_ERROR);
  EXPECT_EQ(n.Definition(), nullptr);
  EXPECT_EQ(n.Value(), nullptr);
  // Readiness is read after CheckReadiness, which sees the released parts and leaves the node not
  // ready.
  n.CheckReadiness(0);
  EXPECT_FALSE(n.IsReady());
}

TEST_F(NodeTest, RegisterKindAcceptsOnlyTheTypesOfTheFactoryTable) {
  ExpectMessages();
  vyntest::KindRemoval noMau(VYN_MAU);
  // Refused: type 0, an unknown type 999, a MAU paired with the wrong value type, and a MAU
  // missing either factory. Null copy functions are accepted, as other tests register kinds with
  // them.
  const VYN_nodeKind refused[] = {
      {VYN_NO_DEFINITION, VYN_BELIEFVECTOR, &vyntest::NewTestDefinition<0>, &vyntest::NewTestValue,
       nullptr, nullptr},
      {999, VYN_BELIEFVECTOR, &vyntest::NewTestDefinition<999>, &vyntest::NewTestValue, nullptr,
       nullptr},
      // A MAU goes with multi-attribute expected utilities, not expected utilities.
      {VYN_MAU, VYN_EXPECTEDUTILITY, &vyntest::NewTestDefinition<520>, &vyntest::NewTestValue,
       nullptr, nullptr},
      {VYN_MAU, VYN_MAUEXPECTEDUTILITY, nullptr, &vyntest::NewTestValue, nullptr, nullptr},
      {VYN_MAU, VYN_MAUEXPECTEDUTILITY, &vyntest::NewTestDefinition<520>, nullptr, nullptr,
       nullptr},
  };
  for (const VYN_nodeKind& kind : refused) {
    // Flushing for each kind makes the compared message that kind's own.
    ErrorH.Flush();
    EXPECT_EQ(VYN_node::RegisterKind(kind), VYN_OUT_OF_RANGE) << kind.type;
    EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "Node kind not accepted by the factories");
  }
  // No refused entry left a MAU kind behind, and unregistering the missing kind is refused as
  // well.
  EXPECT_EQ(VYN_node::FindKind(VYN_MAU), nullptr);
  EXPECT_EQ(VYN_node::UnregisterKind(VYN_MAU), VYN_OUT_OF_RANGE);
  // VYN_LIST is the kBareList kind that SetUp registered.
  ASSERT_NE(VYN_node::FindKind(VYN_LIST), nullptr);
  EXPECT_EQ(VYN_node::FindKind(VYN_LIST)->valueType, VYN_LISTOFDECISIONS);
}

TEST_F(NodeTest, FullCopyCopiesEveryPartAndAsksTheNetworkAboutItsIdentifier) {
  Describe(a);
  VYN_node& src = Node(a);
  // Copy construction from a ready node.
  VYN_node copy(src);
  ASSERT_TRUE(copy.IsReady());
  EXPECT_EQ(copy.Network(), &net);
  // The copy keeps the source's network and handle without being added to the network.
  EXPECT_EQ(copy.Handle(), a);
  EXPECT_EQ(copy.Submodel(), VYN_MAIN_SUBMODEL);

  ASSERT_NE(copy.Info(), nullptr);
  EXPECT_NE(copy.Info(), src.Info());
  // GetId answers the identifier "a", not the header name "Alpha".
  EXPECT_STREQ(copy.GetId(), "a");
  EXPECT_STREQ(copy.Info()->header.GetName(), "Alpha");
  EXPECT_STREQ(copy.Info()->header.GetComment(), "first");
  EXPECT_STREQ(copy.GetUserProperty("p"), "1");
  // The documentation is not copied: the source had one document and the copy has none.
  EXPECT_EQ(copy.Info()->documentation.GetNumberOfDocuments(), 0);
  EXPECT_EQ(copy.Info()->screenInfo.color, 5);

  ASSERT_NE(copy.Definition(), nullptr);
  EXPECT_NE(copy.Definition(), src.Definition());
  EXPECT_EQ(Items(dynamic_cast<TestDefinition&>(*copy.Definition()).Table()),
            (std::vector<double>{0.2, 0.8}));
  ASSERT_NE(copy.Value(), nullptr);
  EXPECT_NE(copy.Value(), src.Value());
  ASSERT_NE(copy.ObservCost(), nullptr);
  EXPECT_NE(copy.ObservCost(), src.ObservCost());
  // The copied cost table is bound to the same handle as the source's.
  EXPECT_EQ(copy.ObservCost()->Handle(), a);
  ASSERT_NE(copy.ExtraDefinition(), nullptr);
  EXPECT_NE(copy.ExtraDefinition(), src.ExtraDefinition());
  EXPECT_EQ(copy.ExtraDefinition()->IsFaultState(1), 1);
  EXPECT_STREQ(copy.ExtraDefinition()->GetQuestion(), "Is it on?");
  EXPECT_EQ(copy.ExtraDefinition()->GetTroubleType(), VYN_TROUBLE_TARGET);

  // The copy's header belongs to the copy: a new identifier goes to the
  // network under the copy's handle, and the children hear of it.
  ASSERT_EQ(copy.SetId("z"), VYN_NO_ERROR);
  EXPECT_STREQ(copy.GetId(), "z");
  // The source's header is untouched by the copy's new identifier.
  EXPECT_STREQ(src.GetId(), "a");
  // The child's log records the parent's handle together with the old and the new identifier.
  EXPECT_EQ(Def(c).log.back(), "ParentIdChanged " + std::to_string(a) + " a z");

  // A source that is not ready gives an empty node.
  int x = net.AddNode(VYN_NO_DEFINITION, "x");
  // Copying a node that is not ready yields an empty node: no information, no cost table, no
  // network, handle -1 and an empty identifier.
  VYN_node empty(Node(x));
  EXPECT_FALSE(empty.IsReady());
  EXPECT_EQ(empty.Info(), nullptr);
  EXPECT_EQ(empty.ObservCost(), nullptr);
  EXPECT_EQ(empty.Network(), nullptr);
  EXPECT_EQ(empty.Handle(), -1);
  EXPECT_STREQ(empty.GetId(), "");
}

TEST_F(NodeTest, FastCopyHasNoInformationAndTreatsItAsAbsent) {
  ExpectMessages();
  Describe(a);
  // The second argument makes a fast copy, which carries no information.
  VYN_node light(Node(a), true);
  EXPECT_TRUE(light.IsReady());
  EXPECT_EQ(light.Info(), nullptr);
  // Without information, GetId answers an empty string rather than null, a user property answers
  // null, and InheritAspect has nothing to do.
  EXPECT_STREQ(light.GetId(), "");
  EXPECT_EQ(light.GetUserProperty("p"), nullptr);
  EXPECT_EQ(light.InheritAspect(), VYN_NO_ERROR);

  ASSERT_NE(light.Definition(), nullptr);
  EXPECT_EQ(Items(dynamic_cast<TestDefinition&>(*light.Definition()).Table()),
            (std::vector<double>{0.2, 0.8}));
  ASSERT_NE(light.Value(), nullptr);
  ASSERT_NE(light.ObservCost(), nullptr);
  ASSERT_NE(light.ExtraDefinition(), nullptr);
  EXPECT_EQ(light.ExtraDefinition()->IsFaultState(1), 1);
  EXPECT_EQ(light.ExtraDefinition()->GetTroubleType(), VYN_TROUBLE_TARGET);
  // The fault flags and the trouble type come over to the fast copy, but the question does not.
  EXPECT_STREQ(light.ExtraDefinition()->GetQuestion(), "");

  // Readiness does not ask a fast copy for information, so a deep check
  // (and a copy of the copy) keeps it.
  light.CheckReadiness(1);
  EXPECT_TRUE(light.IsReady());
  VYN_node again(light);
  EXPECT_TRUE(again.IsReady());
  EXPECT_EQ(again.Info(), nullptr);

  // A fast copy cannot take an identifier, and the refusal leaves a single record.
  EXPECT_EQ(light.SetId("q"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(LoggedCount(), 1);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "Node without information cannot take an identifier");
}

TEST_F(NodeTest, AssignmentCopiesIntoOwnPartsAndKeepsTheBinding) {
  // The source lives in another network, so the assignment must not move the node there.
  VYN_network other;
  int y = other.AddNode(VYN_CPT, "y");
  VYN_node& src = *other.GetNode(y);
  src.Info()->header.SetName("Why");
  src.Info()->userProperties.AddProperty("q", "2");
  src.Info()->documentation.AddDocument("other", "other.pdf");
  src.Info()->screenInfo.color = 7;
  src.ExtraDefinition()->SetQuestion("Why?");
  VYN_doubleArray numbers;
  numbers.SetSize(2);
  numbers[0] = 0.9;
  numbers[1] = 0.1;
  dynamic_cast<TestDefinition&>(*src.Definition()).SetDefinition(numbers);
  // A document of a's own, which the assignment has to keep.
  Node(a).Info()->documentation.AddDocument("own", "own.pdf");

  // The assignment answers an error code, not a reference.
  ASSERT_EQ(Node(a) = src, VYN_NO_ERROR);
  VYN_node& n = Node(a);
  EXPECT_STREQ(n.GetId(), "y");
  // The network's lookup follows the new identifier to handle a.
  EXPECT_EQ(net.FindNode("y"), a);
  EXPECT_STREQ(n.Info()->header.GetName(), "Why");
  EXPECT_STREQ(n.GetUserProperty("q"), "2");
  ASSERT_EQ(n.Info()->documentation.GetNumberOfDocuments(), 1);
  // The documentation stays the target's own; the source's document does not come over.
  EXPECT_STREQ(n.Info()->documentation.GetDocumentTitle(0), "own");
  EXPECT_EQ(n.Info()->screenInfo.color, 7);
  EXPECT_EQ(Items(Def(a).Table()), (std::vector<double>{0.9, 0.1}));
  EXPECT_STREQ(n.ExtraDefinition()->GetQuestion(), "Why?");

  // Every part stays bound to this node, whatever its own assignment copied.
  EXPECT_EQ(n.Network(), &net);
  EXPECT_EQ(n.Handle(), a);
  EXPECT_EQ(n.Definition()->Network(), &net);
  EXPECT_EQ(n.Definition()->Handle(), a);
  EXPECT_EQ(n.Value()->Network(), &net);
  EXPECT_EQ(n.ObservCost()->Network(), &net);
  EXPECT_EQ(n.ExtraDefinition()->Network(), &net);
  EXPECT_TRUE(n.IsReady());

  int x = net.AddNode(VYN_NO_DEFINITION, "x");
  // Assigning from a node that is not ready is refused, and the target keeps its identifier.
  EXPECT_EQ(Node(b) = Node(x), VYN_OBJECT_NOT_READY);
  EXPECT_STREQ(Node(b).GetId(), "b");
}

// Information that its owner has marked not ready.
class UnreadyInfo : public VYN_nodeInfo {
 public:
  // A fresh VYN_nodeInfo is ready, as the test below shows, so the flag is cleared after the base
  // constructor has run.
  UnreadyInfo() { ClearFlag(VYN_OBJECT_READY); }
};

TEST_F(NodeTest, InformationCopiesDropTheDocumentation) {
  VYN_nodeInfo src;
  ASSERT_TRUE(src.IsReady());
  src.header.SetId("s");
  src.header.SetName("Source");
  src.userProperties.AddProperty("k", "v");
  src.documentation.AddDocument("doc", "doc.txt");
  src.screenInfo.borderThickness = 4;

  // Copy construction keeps the header, the properties and the screen data, and drops the
  // documentation.
  VYN_nodeInfo copy(src);
  EXPECT_TRUE(copy.IsReady());
  EXPECT_STREQ(copy.header.GetId(), "s");
  EXPECT_STREQ(copy.header.GetName(), "Source");
  // The one copied property is found at index 0.
  EXPECT_EQ(copy.userProperties.FindProperty("k"), 0);
  EXPECT_EQ(copy.screenInfo.borderThickness, 4);
  EXPECT_EQ(copy.documentation.GetNumberOfDocuments(), 0);

  VYN_nodeInfo target;
  target.documentation.AddDocument("mine", "mine.txt");
  // Assignment copies the same parts and keeps the target's own documentation.
  ASSERT_EQ(target = src, VYN_NO_ERROR);
  EXPECT_STREQ(target.header.GetId(), "s");
  EXPECT_EQ(target.userProperties.FindProperty("k"), 0);
  ASSERT_EQ(target.documentation.GetNumberOfDocuments(), 1);
  EXPECT_STREQ(target.documentation.GetDocumentTitle(0), "mine");

  UnreadyInfo unready;
  unready.header.SetId("u");
  // Assigning from information that is not ready is refused and leaves the target as it was.
  EXPECT_EQ(target = unready, VYN_OBJECT_NOT_READY);
  EXPECT_STREQ(target.header.GetId(), "s");
  // Copying unready information gives a fresh, ready object whose identifier is null, so nothing
  // is taken from the source.
  VYN_nodeInfo fresh(unready);
  EXPECT_TRUE(fresh.IsReady());
  EXPECT_EQ(fresh.header.GetId(), nullptr);
}

TEST_F(NodeTest, SubmodelsAndScreenDefaults) {
  ExpectMessages();
  VYN_node& n = Node(a);
  const std::string noSubmodel = ": there is no such submodel";
  // ExpectRefused checks both the code and the message; neither -1 nor this combined value is a
  // submodel handle.
  vyntest::ExpectRefused(n.SetSubmodel(-1), VYN_OUT_OF_RANGE,
                         "Node [a] cannot move to submodel handle -1" + noSubmodel);
  vyntest::ExpectRefused(n.SetSubmodel(VYN_MAIN_SUBMODEL | 3), VYN_OUT_OF_RANGE,
                         "Node [a] cannot move to submodel handle 16387" + noSubmodel);
  // The cast selects the const char* overload with a null identifier.
  vyntest::ExpectRefused(n.SetSubmodel(static_cast<const char*>(nullptr)), VYN_OUT_OF_RANGE,
                         "Node [a] cannot move to a submodel: no identifier given");
  // The log is empty at this point, after the three refusals above.
  EXPECT_EQ(LoggedCount(), 0);
  // An unknown submodel name answers VYN_ILLEGAL_IDENTIFIER and logs two messages, the lookup's
  // first and the node's second.
  EXPECT_EQ(n.SetSubmodel("Elsewhere"), VYN_ILLEGAL_IDENTIFIER);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{"Unknown submodel", "Node [a] cannot move to submodel [Elsewhere]" + noSubmodel}));
  EXPECT_EQ(n.Submodel(), VYN_MAIN_SUBMODEL);
  EXPECT_EQ(n.SetSubmodel(VYN_MAIN_SUBMODEL), VYN_NO_ERROR);
  // "Unnamed" is accepted, and the node stays in the main submodel.
  EXPECT_EQ(n.SetSubmodel("Unnamed"), VYN_NO_ERROR);
  EXPECT_EQ(n.Submodel(), VYN_MAIN_SUBMODEL);

  // A new node took the default node aspect; set fields stay.
  VYN_screenInfo& screen = n.Info()->screenInfo;
  EXPECT_EQ(screen.position.width, 76);
  EXPECT_EQ(screen.position.height, 36);
  EXPECT_EQ(screen.selColor, 12303291);
  EXPECT_EQ(screen.font, 1);
  EXPECT_EQ(screen.fontColor, 0);
  EXPECT_EQ(screen.borderColor, 12255232);
  EXPECT_EQ(screen.flags, VYN_SCREEN_DEFAULT_FLAGS);
  screen.color = 9;
  // InheritAspect fills only unset fields: the color 9 that was set stays, and the unset border
  // thickness becomes 1.
  screen.borderThickness = VYN_SCREEN_UNSET;
  EXPECT_EQ(n.InheritAspect(), VYN_NO_ERROR);
  EXPECT_EQ(screen.color, 9);
  EXPECT_EQ(screen.borderThickness, 1);
}

TEST_F(NodeTest, SetNetworkMovesEveryPartAndCleanUpReleasesThem) {
  VYN_network other;
  // The copy carries net as its network.
  VYN_node moved(Node(a));
  // A null network is refused and the copy keeps net.
  EXPECT_EQ(moved.SetNetwork(nullptr), VYN_OUT_OF_RANGE);
  EXPECT_EQ(moved.Network(), &net);
  ASSERT_EQ(moved.SetNetwork(&other), VYN_NO_ERROR);
  EXPECT_EQ(moved.Network(), &other);
  EXPECT_EQ(moved.Definition()->Network(), &other);
  EXPECT_EQ(moved.Value()->Network(), &other);
  EXPECT_EQ(moved.ObservCost()->Network(), &other);
  EXPECT_EQ(moved.ExtraDefinition()->Network(), &other);

  // CleanUp(1) releases every part, the information included, so the node is no longer ready and
  // its identifier is empty.
  moved.CleanUp(1);
  EXPECT_FALSE(moved.IsReady());
  EXPECT_EQ(moved.Info(), nullptr);
  EXPECT_EQ(moved.Definition(), nullptr);
  EXPECT_EQ(moved.Value(), nullptr);
  EXPECT_EQ(moved.ObservCost(), nullptr);
  EXPECT_EQ(moved.ExtraDefinition(), nullptr);
  EXPECT_STREQ(moved.GetId(), "");
}

TEST_F(NodeTest, CostTableFollowsItsCostParent) {
  // d (three outcomes) is a cost parent of b.
  int d = net.AddNode(VYN_CPT, "d");
  // A test CPT has two outcomes, so adding s2 gives d three.
  ASSERT_EQ(Def(d).AddOutcome("s2"), VYN_NO_ERROR);
  VYN_nodeCost& cost = *Node(b).ObservCost();
  // With no cost parents, b's cost table is a single entry of 0.
  EXPECT_EQ(Items(cost.GetCosts()), (std::vector<double>{0}));
  // The observation-cost arc resizes b's table to d's three outcomes.
  ASSERT_EQ(net.AddArc(d, b, VYN_ARC_OBSERVATION_COST), VYN_NO_ERROR);
  ASSERT_EQ(cost.GetCosts().GetSize(), 3);
  // The costs become {1, 2, 3}.
  for (int i = 0; i < 3; ++i) cost.GetCosts().Subscript(i) = i + 1;

  // A new outcome of d at position 1 gets cost 0 and shifts the rest along: {1, 2, 3} becomes {1,
  // 0, 2, 3}.
  ASSERT_EQ(cost.DaddyGetsBigger(d, 1), VYN_NO_ERROR);
  EXPECT_EQ(Items(cost.GetCosts()), (std::vector<double>{1, 0, 2, 3}));
  // Positions that do not exist are refused, and the table stays {1, 0, 2, 3}, as the next removal
  // shows.
  EXPECT_EQ(cost.DaddyGetsBigger(d, 5), VYN_OUT_OF_RANGE);
  EXPECT_EQ(cost.DaddyGetsSmaller(d, 4), VYN_OUT_OF_RANGE);
  // Removing position 0 drops its entry: {1, 0, 2, 3} becomes {0, 2, 3}.
  ASSERT_EQ(cost.DaddyGetsSmaller(d, 0), VYN_NO_ERROR);
  EXPECT_EQ(Items(cost.GetCosts()), (std::vector<double>{0, 2, 3}));
  // New entry i takes old entry order[i]: from {0, 2, 3} the order {2, 0, 1} gives {3, 0, 2}.
  ASSERT_EQ(cost.DaddyChangedOrderOfOutcomes(d, Ints({2, 0, 1})), VYN_NO_ERROR);
  EXPECT_EQ(Items(cost.GetCosts()), (std::vector<double>{3, 0, 2}));
  EXPECT_EQ(cost.DaddyGetsBigger(a, 0), VYN_OUT_OF_RANGE);  // not a cost parent of b
  EXPECT_EQ(Items(cost.GetCosts()), (std::vector<double>{3, 0, 2}));

  // A copy is independent of its source.
  VYN_nodeCost copy(cost);
  // The copy owns its own table, so writing to it leaves the source at 3.
  copy.GetCosts().Subscript(0) = 8;
  EXPECT_EQ(cost.GetCosts().Subscript(0), 3);

  // Absorbing the observed parent keeps the slice of its outcome.
  ASSERT_EQ(cost.AbsorbEvidenceFromParent(d), VYN_OUT_OF_RANGE);  // not observed
  ASSERT_EQ(Node(d).Value()->SetEvidence(2), VYN_NO_ERROR);
  // With d observed in outcome 2, only entry 2 of {3, 0, 2} is kept, which gives {2}.
  ASSERT_EQ(cost.AbsorbEvidenceFromParent(d), VYN_NO_ERROR);
  EXPECT_EQ(Items(cost.GetCosts()), (std::vector<double>{2}));

  // Removing the cost arc takes the parent's dimension out again.
  VYN_nodeCost fresh(b, &net);
  // A cost table built from the network while d is still a cost parent has 3 entries.
  EXPECT_EQ(fresh.GetCosts().GetSize(), 3);
  ASSERT_EQ(net.RemoveArc(d, b, VYN_ARC_OBSERVATION_COST), VYN_NO_ERROR);
  // After the arc is removed, rebuilding from the structure leaves the single entry 0.
  ASSERT_EQ(fresh.ReCreateFromNetworkStructure(), VYN_NO_ERROR);
  EXPECT_EQ(Items(fresh.GetCosts()), (std::vector<double>{0}));
}

TEST_F(NodeTest, CostTableRefusesParentsWithoutOutcomes) {
  ExpectMessages();
  int e = net.AddNode(VYN_EQUATION, "e");
  // An equation node has no outcomes, so its extension holds no fault flags.
  EXPECT_EQ(Node(e).ExtraDefinition()->GetFaultStates().NumItems(), 0);
  // An observation-cost arc from it is refused with one record, and b's table stays a single entry
  // of 0.
  EXPECT_EQ(net.AddArc(e, b, VYN_ARC_OBSERVATION_COST), VYN_OUT_OF_RANGE);
  EXPECT_EQ(net.GetParents(b, VYN_ARC_OBSERVATION_COST).NumItems(), 0);
  EXPECT_EQ(Items(Node(b).ObservCost()->GetCosts()), (std::vector<double>{0}));
  EXPECT_EQ(LoggedCount(), 1);
}

TEST_F(NodeTest, DiagnosisExtensionFollowsTheOutcomes) {
  VYN_extraDefinition& extra = *Node(a).ExtraDefinition();
  // Defaults: an auxiliary trouble type, a display inherited, and default outcome 0.
  EXPECT_EQ(extra.GetTroubleType(), VYN_TROUBLE_AUXILIARY);
  EXPECT_EQ(extra.GetShowAs(), VYN_SHOWAS_INHERIT);
  EXPECT_EQ(extra.GetDefaultOutcome(), 0);
  // A nonzero flag is accepted and later reads as 1, as the flags after the next insertion show.
  ASSERT_EQ(extra.SetFaultState(1, 7), VYN_NO_ERROR);
  vyntest::ExpectRefused(extra.SetFaultState(2, 1), VYN_OUT_OF_RANGE,
                         "Outcome 2 of node [a] does not exist: the node has 2 outcomes");
  ASSERT_EQ(extra.SetDefaultOutcome(1), VYN_NO_ERROR);

  // A new outcome at 0 gets flag 0: {0, 1} becomes {0, 0, 1}, and the default outcome 1 moves to
  // 2.
  ASSERT_EQ(extra.NodeGetsBigger(0), VYN_NO_ERROR);
  EXPECT_EQ(Items(extra.GetFaultStates()), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(extra.GetDefaultOutcome(), 2);
  // The flags follow the order, new i taking old order[i]: {0, 0, 1} becomes {1, 0, 0}. The old
  // default 2 sits at position 0.
  ASSERT_EQ(extra.NodeChangedOrderOfStates(Ints({2, 0, 1})), VYN_NO_ERROR);
  EXPECT_EQ(Items(extra.GetFaultStates()), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(extra.GetDefaultOutcome(), 0);
  // {0, 0, 1} is not a permutation, so it is refused.
  EXPECT_EQ(extra.NodeChangedOrderOfStates(Ints({0, 0, 1})), VYN_OUT_OF_RANGE);
  ASSERT_EQ(extra.NodeGetsSmaller(0), VYN_NO_ERROR);  // the default goes back to 0
  // Removing outcome 0 from {1, 0, 0} leaves {0, 0}.
  EXPECT_EQ(Items(extra.GetFaultStates()), (std::vector<int>{0, 0}));
  EXPECT_EQ(extra.GetDefaultOutcome(), 0);
  // With two outcomes left, index 2 does not exist.
  EXPECT_EQ(extra.NodeGetsSmaller(2), VYN_OUT_OF_RANGE);

  vyntest::ExpectRefused(extra.SetFaultStates(Ints({1, 0, 1})), VYN_OUT_OF_RANGE,
                         "Node [a] takes one fault flag per outcome: 3 given for 2 outcomes");
  // The nonzero flag 3 is stored as 1.
  ASSERT_EQ(extra.SetFaultStates(Ints({3, 0})), VYN_NO_ERROR);
  EXPECT_EQ(Items(extra.GetFaultStates()), (std::vector<int>{1, 0}));
  ASSERT_EQ(extra.SetDefaultOutcome(1), VYN_NO_ERROR);
  // An outcome that does not exist is refused, and the default is reset to 0, as the message says.
  vyntest::ExpectRefused(
      extra.SetDefaultOutcome(5), VYN_OUT_OF_RANGE,
      "Outcome 5 of node [a] does not exist: the node has 2 outcomes, and its default outcome becomes 0");
  EXPECT_EQ(extra.GetDefaultOutcome(), 0);
  // Rebuilding from the structure resets every flag to 0 for the node's two outcomes.
  ASSERT_EQ(extra.ReCreateFromNetworkStructure(), VYN_NO_ERROR);
  EXPECT_EQ(Items(extra.GetFaultStates()), (std::vector<int>{0, 0}));
}

TEST_F(NodeTest, CoordinateIteratorLinksToTablesOfDefinitionsAndValues) {
  // c's table has one coordinate for each of a, b and c, which gives 2 * 2 * 2 = 8 positions; the
  // start counts as the first position, and Next is called until it stops answering no error.
  VYN_sysCoordinates onTable(*Node(c).Definition());
  EXPECT_EQ(onTable.Matrix(), &Def(c).Table());
  EXPECT_EQ(onTable.Coordinates().NumItems(), 3);
  int visited = 1;
  while (onTable.Next() == VYN_NO_ERROR) ++visited;
  EXPECT_EQ(visited, 8);

  VYN_Dmatrix* beliefs = nullptr;
  // GetValue hands back the value's matrix through its out-parameter, which the iterator on the
  // value must match.
  ASSERT_EQ(Node(c).Value()->GetValue(&beliefs), VYN_NO_ERROR);
  VYN_sysCoordinates onValue(*Node(c).Value());
  EXPECT_EQ(onValue.Matrix(), beliefs);

  // A kind without a matrix answers -51 and the iterator stays as it was.
  ExpectMessages();  // the arc a -> c goes with the type change
  ASSERT_EQ(Node(a).ChangeType(VYN_LIST), VYN_NO_ERROR);
  // Linking to a definition without a matrix is refused, and the iterator keeps its link to c's
  // table.
  EXPECT_EQ(onTable.LinkTo(*Node(a).Definition()), VYN_WRONG_NODE_TYPE);
  EXPECT_EQ(onTable.Matrix(), &Def(c).Table());
  EXPECT_EQ(onValue.LinkTo(*Node(a).Value()), VYN_WRONG_NODE_TYPE);
  EXPECT_EQ(onValue.Matrix(), beliefs);
  // An iterator built on a matrixless definition has no matrix, and Next is refused.
  VYN_sysCoordinates unlinked(*Node(a).Definition());
  EXPECT_EQ(unlinked.Matrix(), nullptr);
  EXPECT_EQ(unlinked.Next(), VYN_OUT_OF_RANGE);
}

// Type changes between the built-in kinds

struct Kind {
  int type;
  // The name is used only for printing and for the names of the test instances.
  const char* name;
};

// Lets googletest print a parameter by its kind name instead of its bytes.
void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

// Nine kinds; the names call VYN_LIST "Decision" and VYN_TABLE "Utility".
const Kind kKinds[] = {{VYN_CPT, "Cpt"},         {VYN_TRUTHTABLE, "TruthTable"}, {VYN_NOISY_MAX, "NoisyMax"},
                       {VYN_NOISY_ADDER, "NoisyAdder"}, {VYN_CAST, "Cast"},      {VYN_DEMORGAN, "Demorgan"},
                       {VYN_MAU, "Mau"},         {VYN_LIST, "Decision"},     {VYN_TABLE, "Utility"}};

// The two gate kinds; X gets a gate parent only when its first kind is one of them.
bool IsGate(int type) { return type == VYN_CAST || type == VYN_DEMORGAN; }

// The parameter is the pair of the first kind and the kind X is changed into.
class KindPairTest : public vyntest::VynTest, public ::testing::WithParamInterface<std::tuple<Kind, Kind>> {};

// Every pair of kinds: the node has the new kind with its outcomes (where
// the kind has outcomes) and a table shaped for its parents, every arc the
// change removes is named in the log, and the network updates: a Bayesian
// network to the enumeration's beliefs.
TEST_P(KindPairTest, GivesTheNodeItsOutcomesAndATableAndNamesTheArcsItRemoves) {
  const int from = std::get<0>(GetParam()).type;
  const int to = std::get<1>(GetParam()).type;
  // Pairs of the same kind change nothing, so they are skipped.
  if (from == to) GTEST_SKIP() << "no change";
  vyntest::BuiltInKinds kinds;
  // The registration of the built-in kinds must succeed before anything is built.
  ASSERT_EQ(kinds.result, VYN_NO_ERROR);
  VYN_network net;
  vyntest::Builder build(net);
  // P is a root with beliefs {0.3, 0.7}. Each group of X's entries is a distribution for one
  // outcome of P: {0.2, 0.3, 0.5} and {0.6, 0.3, 0.1}.
  const int p = build.Cpt("P", 2, {}, {0.3, 0.7});
  const int x = build.Cpt("X", 3, {p}, {0.2, 0.3, 0.5, 0.6, 0.3, 0.1});
  // K has one pair of entries for each of X's three outcomes.
  const int k = build.Cpt("K", 2, {x}, {0.9, 0.1, 0.2, 0.8, 0.5, 0.5});
  ExpectMessages();
  if (IsGate(from)) {
    ASSERT_EQ(net.GetNode(p)->ChangeType(from), VYN_NO_ERROR);
  }
  ASSERT_EQ(net.GetNode(x)->ChangeType(from), VYN_NO_ERROR);
  if (IsGate(from)) {
    // The arc is added after both changes, so that X enters the change under test with P as a
    // parent.
    ASSERT_EQ(net.AddArc(p, x), VYN_NO_ERROR);
  }
  // After the flush, the log holds only the messages of the change under test.
  ErrorH.Flush();
  // Parents and children are copied before the change so that the arcs it removes can be found
  // afterwards.
  const VYN_intArray parents(net.GetParents(x));
  const VYN_intArray children(net.GetChildren(x));

  ASSERT_EQ(net.GetNode(x)->ChangeType(to), VYN_NO_ERROR);
  VYN_node& node = *net.GetNode(x);
  VYN_nodeDefinition& def = *node.Definition();
  EXPECT_EQ(def.GetType(), to);
  EXPECT_TRUE(node.IsReady());
  std::vector<std::string> named;
  const std::string change = std::string("The type change of node [X] to ") + def.GetTypeName();
  for (int i = 0; i < parents.NumItems(); ++i) {
    // An arc that is gone after the change must be named, parents first and then children, in the
    // order of these lists.
    if (net.IsThisGuyMyParent(x, parents[i]) == 0) {
      named.push_back(change + " removes the arc from node [" + net.GetNode(parents[i])->GetId() + "] to node [X]");
    }
  }
  for (int i = 0; i < children.NumItems(); ++i) {
    if (net.IsThisGuyMyParent(children[i], x) == 0) {
      named.push_back(change + " removes the arc from node [X] to node [" + net.GetNode(children[i])->GetId() + "]");
    }
  }
  // The whole list is compared, so messages the change should not give and the order of messages
  // both count.
  EXPECT_EQ(vyntest::TakeLoggedMessages(), named);

  if ((to & VYN_TYPE_DISCRETE) != 0) {
    // Discrete kinds have at least two outcomes.
    EXPECT_GE(def.GetNumberOfOutcomes(), 2);
  }
  if ((to & VYN_TYPE_CHANCE) != 0) {
    // A chance table has one dimension per parent, holding that parent's outcomes, and then one
    // for the node itself; X as a CPT under P gives {2, 3}.
    std::vector<int> shape;
    for (int i = 0; i < net.NumParents(x); ++i) shape.push_back(vyntest::Outcomes(net, net.GetParents(x)[i]));
    shape.push_back(def.GetNumberOfOutcomes());
    const VYN_Dmatrix& table = vyntest::Cpt(net, x);
    std::vector<int> dims;
    for (int d = 0; d < table.GetNumberOfDimensions(); ++d) dims.push_back(table.GetSizeOfDimension(d));
    EXPECT_EQ(dims, shape);
  }
  if (net.IsThisGuyMyParent(k, x) != 0) {
    // If K kept X as a parent, its first dimension matches X's present number of outcomes.
    EXPECT_EQ(vyntest::Cpt(net, k).GetSizeOfDimension(0), def.GetNumberOfOutcomes());
  }

  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
  // MAU, list and utility kinds make the network a diagram, so no beliefs are compared with the
  // enumeration.
  const bool diagram = to == VYN_MAU || to == VYN_LIST || to == VYN_TABLE;
  if (diagram) return;
  // The enumeration's posterior for each of P, X and K must match the updated beliefs to within
  // 1e-9.
  const vyntest::BruteForce truth = vyntest::Enumerate(net);
  for (int h : {p, x, k}) {
    ASSERT_TRUE(net.GetNode(h)->Value()->IsValueValid()) << net.GetNode(h)->GetId();
    const std::vector<double> got = vyntest::Beliefs(net, h);
    ASSERT_EQ(got.size(), truth.posterior.at(h).size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], truth.posterior.at(h)[i], 1e-9);
  }
}

// 9 x 9 = 81 instances named like CptToTruthTable, of which the 9 same-kind pairs skip.
INSTANTIATE_TEST_SUITE_P(EveryPair, KindPairTest, ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(kKinds)),
                         [](const ::testing::TestParamInfo<std::tuple<Kind, Kind>>& pair) {
                           return std::string(std::get<0>(pair.param).name) + "To" + std::get<1>(pair.param).name;
                         });

// A canonical child of a node turned into a gate (2 outcomes) or a
// multi-attribute utility (none) lets the arc go, named, and keeps a table
// that fits its parents, whether the node had 2 outcomes or another number;
// beside a gate the update then answers the enumeration.
class GateParentTest : public vyntest::VynTest,
                       public ::testing::WithParamInterface<std::tuple<Kind, int, Kind>> {};

TEST_P(GateParentTest, CanonicalChildLetsTheArcGoAndKeepsItsTableInShape) {
  const int childKind = std::get<0>(GetParam()).type;
  const int outcomes = std::get<1>(GetParam());
  const Kind parentKind = std::get<2>(GetParam());
  vyntest::BuiltInKinds kinds;
  ASSERT_EQ(kinds.result, VYN_NO_ERROR);
  VYN_network net;
  vyntest::Builder build(net);
  const int p = build.Cpt("P", 2, {}, {0.3, 0.7});
  std::vector<double> table;
  // A uniform root, each entry 1/outcomes, so that only the number of outcomes differs between the
  // instances.
  for (int i = 0; i < outcomes; ++i) table.push_back(1.0 / outcomes);
  const int x = build.Cpt("X", outcomes, {}, table);
  // K has three outcomes and the parents P and X, in this order.
  const int k = build.Node(childKind, "K", 3, {p, x});
  ExpectMessages();
  // Turning X into a gate or a MAU drops the arc X -> K with exactly one message.
  ASSERT_EQ(net.GetNode(x)->ChangeType(parentKind.type), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"The type change of node [X] to " +
                                     std::string(net.GetNode(x)->Definition()->GetTypeName()) +
                                     " removes the arc from node [X] to node [K]"});
  EXPECT_EQ(net.NumParents(k), 1);
  // Only P is left as a parent, so K's table holds P's 2 outcomes times K's 3.
  EXPECT_EQ(vyntest::Cpt(net, k).GetSize(), 2 * 3);
  // A MAU makes no belief network, so the comparison with the enumeration is left out.
  if (parentKind.type == VYN_MAU) return;
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
  const vyntest::BruteForce truth = vyntest::Enumerate(net);
  for (int h : {p, x, k}) {
    const std::vector<double> got = vyntest::Beliefs(net, h);
    ASSERT_EQ(got.size(), truth.posterior.at(h).size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], truth.posterior.at(h)[i], 1e-9);
  }
}

// The canonical child kinds under test.
const Kind kCanonicalKinds[] = {{VYN_NOISY_MAX, "NoisyMax"}, {VYN_NOISY_ADDER, "NoisyAdder"}};

// The kinds that X is turned into: a gate and a multi-attribute utility.
const Kind kParentKinds[] = {{VYN_CAST, "Cast"}, {VYN_MAU, "Mau"}};

INSTANTIATE_TEST_SUITE_P(ChildKindsAndOutcomes, GateParentTest,
                         ::testing::Combine(::testing::ValuesIn(kCanonicalKinds), ::testing::Values(2, 3),
                                            ::testing::ValuesIn(kParentKinds)),
                         [](const ::testing::TestParamInfo<std::tuple<Kind, int, Kind>>& c) {
                           // 2 x 2 x 2 = 8 instances, named like NoisyMaxUnder2OutcomesTurnedCast.
                           return std::string(std::get<0>(c.param).name) + "Under" +
                                  std::to_string(std::get<1>(c.param)) + "OutcomesTurned" +
                                  std::get<2>(c.param).name;
                         });

}  // namespace
}  // namespace node_test
