// The definition and value interfaces: the base answers of a kind that
// implements nothing, binding and readiness, the common outcome operations
// with their news to the children, the one-step outcome edit, indexing
// parents and evidence per time slice. Networks are built from the test kinds:
//
//   fork:   A        edit:  X        indexing:  D   E   U   (no arcs)
//          / \              |
//         B   C             Y
//
// The assignments of a definition taken over whole use the built-in kinds:
//
//   A ---> C        P ---> E        S (a root of 2 outcomes)
//
// (A of 2 outcomes; P of 2 or 3, or no arc P -> E).
#include "network/nodedef.h"
#include "network/nodeval.h"

#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/network.h"
#include "network/node.h"
#include "bruteforce.h"
#include "defarrays.h"
#include "kindoverride.h"
#include "netbuild.h"
#include "testkinds.h"
#include "vyntest.h"

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace nodedef_test {
namespace {

using vyntest::BareDefinition;
using vyntest::BareValue;
using vyntest::Names;
using vyntest::TestDefinition;
using vyntest::TestValue;

// Adds the items in order, so position k of the array holds the k-th item.
VYN_intArray Ints(std::initializer_list<int> items) {
  VYN_intArray out;
  for (int v : items) out.Add(v);
  return out;
}

// Sizes the array first and then writes by index. The result has exactly as many entries as the
// list.
VYN_doubleArray Doubles(std::initializer_list<double> items) {
  VYN_doubleArray out;
  out.SetSize(static_cast<int>(items.size()));
  int i = 0;
  for (double v : items) out[i++] = v;
  return out;
}

// Copies the matrix's items flat, in storage order, through GetItems.
std::vector<double> Data(const VYN_Dmatrix& m) {
  std::vector<double> out;
  for (int i = 0; i < m.GetSize(); ++i) out.push_back(m.GetItems()[i]);
  return out;
}

// Lists the size of each dimension in order. A child's table after BuildFork is {2, 2}: A's
// outcomes first, then the child's own.
std::vector<int> Dims(const VYN_Dmatrix& m) {
  std::vector<int> out;
  for (int d = 0; d < m.GetNumberOfDimensions(); ++d) out.push_back(m.GetSizeOfDimension(d));
  return out;
}

// The table's data against independently worked-out numbers.
void ExpectData(const VYN_Dmatrix& m, const std::vector<double>& expected) {
  // The sizes are asserted first, so the indexing below never runs past either vector. Each entry
  // is then checked within 1e-9 and named by its position.
  std::vector<double> got = Data(m);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], expected[k], 1e-9) << "entry " << k;
}

// True only when the definition's log holds an entry equal to the whole string. Entries look like
// "DaddyGetsBigger <handle> <position>".
bool Logged(const TestDefinition& def, const std::string& entry) {
  for (const std::string& e : def.log) {
    if (e == entry) return true;
  }
  return false;
}

// A value that never counts as ready, as a copy source.
class NotReadyValue : public BareValue {
 public:
  using BareValue::operator=;
  // The ready flag is cleared at construction and again on every readiness check. Nothing can
  // therefore make this value ready, which lets it serve as a copy source that is never ready.
  NotReadyValue() : BareValue(0, nullptr, VYN_BELIEFVECTOR) { ClearFlag(VYN_OBJECT_READY); }
  void CheckReadiness(int) override { ClearFlag(VYN_OBJECT_READY); }
};

class NodeDefTest : public vyntest::VynTest {
 protected:
  // Registers the test kinds that the fixture's nodes are built from.
  void SetUp() override {
    VynTest::SetUp();
    ASSERT_EQ(vyntest::RegisterTestKinds(), VYN_NO_ERROR);
  }

  // A failed AddNode is reported with the node's id, but the handle is still returned. The test
  // can then go on to its other checks.
  int Add(int type, const char* id) {
    int h = net.AddNode(type, id);
    EXPECT_GE(h, 0) << id;
    return h;
  }
  // Precondition: the node's definition is a TestDefinition. The static_cast checks nothing.
  TestDefinition& Def(int h) {
    return *static_cast<TestDefinition*>(net.GetNode(h)->Definition());
  }
  VYN_nodeValue& Val(int h) { return *net.GetNode(h)->Value(); }
  const VYN_Dmatrix& Table(int h) { return Def(h).Table(); }

  // A is added first and is the parent of B and C. B's arc is added before C's, which gives the
  // order in which the children hear about A's edits.
  void BuildFork() {
    a = Add(VYN_CPT, "A");
    b = Add(VYN_CPT, "B");
    c = Add(VYN_CPT, "C");
    ASSERT_EQ(net.AddArc(a, b), VYN_NO_ERROR);
    ASSERT_EQ(net.AddArc(a, c), VYN_NO_ERROR);
  }

  VYN_network net;
  int a = -1, b = -1, c = -1;
};

// The equation kind implements none of these operations, so every call falls back to the base
// answer VYN_WRONG_NODE_TYPE. The setters also log one message each, and the other calls log
// nothing. TakeLoggedMessages drains the log after each case, so a message is matched to the call
// that wrote it.
TEST_F(NodeDefTest, BaseDefinitionAnswersWrongNodeTypeForWhatAKindLacks) {
  int h = Add(VYN_EQUATION, "E");
  VYN_nodeDefinition& def = *net.GetNode(h)->Definition();
  ASSERT_TRUE(def.IsReady());
  VYN_intArray order = Ints({0, 1});
  VYN_stringArray texts;
  texts.Add("a");
  VYN_idArray ids;
  ids.Add("a");
  VYN_doubleArray numbers = Doubles({0.5});
  VYN_Dmatrix table;
  VYN_Dmatrix* m = nullptr;
  VYN_doubleArray* d = nullptr;
  VYN_intArray* i = nullptr;
  VYN_stringArray* s = nullptr;
  BareDefinition other(h, &net, VYN_EQUATION);

  // The setters say so in the log; the other defaults answer the engine.
  const std::string kind = "Node [E] is of kind EQUATION, which has no ";
  const std::vector<std::tuple<const char*, std::function<int()>, std::string>> cases = {
      {"AddParent", [&] { return def.AddParent(h); }, ""},
      {"RemoveParent", [&] { return def.RemoveParent(h); }, ""},
      {"AbsorbEvidenceFromParent", [&] { return def.AbsorbEvidenceFromParent(h); }, ""},
      {"MarginalizeParent", [&] { return def.MarginalizeParent(h); }, ""},
      {"DaddyGetsBigger", [&] { return def.DaddyGetsBigger(h, 0); }, ""},
      {"DaddyGetsSmaller", [&] { return def.DaddyGetsSmaller(h, 0); }, ""},
      {"DaddyChangedOrderOfOutcomes", [&] { return def.DaddyChangedOrderOfOutcomes(h, order); }, ""},
      {"OrderOfParentsGetsChanged", [&] { return def.OrderOfParentsGetsChanged(order); }, ""},
      {"GetSize", [&] { return def.GetSize(); }, ""},
      {"operator=", [&] { return def = other; }, ""},
      {"ReCreateFromNetworkStructure", [&] { return def.ReCreateFromNetworkStructure(); }, ""},
      {"CheckParentsStructure", [&] { return def.CheckParentsStructure(); }, ""},
      {"AddOutcome", [&] { return def.AddOutcome("a"); }, kind + "outcomes to edit"},
      {"InsertOutcome", [&] { return def.InsertOutcome(0, "a"); }, kind + "outcomes to edit"},
      {"RemoveOutcome", [&] { return def.RemoveOutcome(0); }, kind + "outcomes to edit"},
      {"GetNumberOfOutcomes", [&] { return def.GetNumberOfOutcomes(); }, ""},
      {"RenameOutcome", [&] { return def.RenameOutcome(0, "a"); }, kind + "outcomes to edit"},
      {"RenameOutcomes", [&] { return def.RenameOutcomes(texts); }, kind + "outcomes to edit"},
      {"SetNumberOfOutcomes(int)", [&] { return def.SetNumberOfOutcomes(2); }, kind + "outcomes to edit"},
      {"SetNumberOfOutcomes(names)", [&] { return def.SetNumberOfOutcomes(texts); }, kind + "outcomes to edit"},
      {"ChangeOrderOfOutcomes", [&] { return def.ChangeOrderOfOutcomes(order); }, kind + "outcomes to edit"},
      {"ChangeOrderOfOutcomesWithAddAndRemove",
       [&] { return def.ChangeOrderOfOutcomesWithAddAndRemove(ids, Ints({-1})); }, kind + "outcomes to edit"},
      {"GetDefinition(matrix)", [&] { return def.GetDefinition(&m); }, ""},
      {"GetDefinition(doubles)", [&] { return def.GetDefinition(&d); }, ""},
      {"GetDefinition(ints)", [&] { return def.GetDefinition(&i); }, ""},
      {"GetDefinition(strings)", [&] { return def.GetDefinition(&s); }, ""},
      {"SetDefinition(doubles)", [&] { return def.SetDefinition(numbers); }, kind + "definition as a list of numbers"},
      {"SetDefinition(ints)", [&] { return def.SetDefinition(order); }, kind + "definition as a list of integers"},
      {"SetDefinition(strings)", [&] { return def.SetDefinition(texts); }, kind + "definition as a list of texts"},
      {"SetDefinition(matrix)", [&] { return def.SetDefinition(table); }, kind + "definition as a table"},
      {"SetTemporalDefinition", [&] { return def.SetTemporalDefinition(1, numbers); },
       "Node [E] has no definitions per temporal order: the network is not dynamic"},
  };
  // SCOPED_TRACE names the case in any failure. An empty expected message stands for an empty log.
  for (const auto& [name, call, message] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call(), VYN_WRONG_NODE_TYPE);
    EXPECT_EQ(vyntest::TakeLoggedMessages(),
              message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
  }
  // The out pointers passed to GetDefinition stay null after the refusals.
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(d, nullptr);

  // The operations that do not refuse.
  EXPECT_EQ(def.GetOutcomesNames(), nullptr);
  EXPECT_EQ(def.GetTemporalDefinition(1), nullptr);
  EXPECT_EQ(def.BeforeDirectChange(VYN_DIRECT_CHANGE), VYN_NO_ERROR);
  EXPECT_EQ(def.AfterDirectChange(VYN_DIRECT_CHANGE), VYN_NO_ERROR);
  EXPECT_EQ(def.AfterDirectChange(VYN_CHANGE_PARAMETERS), VYN_NO_ERROR);
  def.ParentIdChanged(h, "old", "new");
  def.CopyParameters(other);
  EXPECT_EQ(def.Handle(), h);
  EXPECT_EQ(def.Network(), &net);
  EXPECT_STREQ(def.GetTypeName(), "EQUATION");
}

// A value of the equation kind answers the same way as the definition above. Only the three
// evidence setters log a message. GetValue leaves its pointer null, the flags stay 0, and the
// value type is the equation's evaluation type.
TEST_F(NodeDefTest, BaseValueAnswersWrongNodeTypeForWhatAKindLacks) {
  int h = Add(VYN_EQUATION, "E");
  VYN_nodeValue& val = Val(h);
  ASSERT_TRUE(val.IsReady());
  double number = 0;
  std::vector<double> weights = {0.5, 0.5};
  VYN_Dmatrix matrix;
  VYN_Dmatrix* m = nullptr;

  // The evidence setters say so in the log; the other defaults answer the
  // engine.
  const std::vector<std::tuple<const char*, std::function<int()>, std::string>> cases = {
      {"ReCreateFromNetworkStructure", [&] { return val.ReCreateFromNetworkStructure(); }, ""},
      {"GetSize", [&] { return val.GetSize(); }, ""},
      {"GetEvidence()", [&] { return val.GetEvidence(); }, ""},
      {"GetEvidence(double)", [&] { return val.GetEvidence(number); }, ""},
      {"SetEvidence(double)", [&] { return val.SetEvidence(1.5); }, "Node [E] takes no number as evidence"},
      {"SetEvidence(int)", [&] { return val.SetEvidence(1); }, "Node [E] takes no outcome as evidence"},
      {"ClearEvidence", [&] { return val.ClearEvidence(); }, ""},
      {"ClearPropagatedEvidence", [&] { return val.ClearPropagatedEvidence(); }, ""},
      {"SetPropagatedEvidence(int)", [&] { return val.SetPropagatedEvidence(1); }, ""},
      {"SetPropagatedEvidence(double)", [&] { return val.SetPropagatedEvidence(0.5); }, ""},
      {"GetSoftEvidence", [&] { return val.GetSoftEvidence(weights); }, ""},
      {"SetSoftEvidence", [&] { return val.SetSoftEvidence(weights); }, "Node [E] takes no soft evidence"},
      {"GetValue", [&] { return val.GetValue(&m); }, ""},
      {"SetValue", [&] { return val.SetValue(matrix); }, ""},
  };
  for (const auto& [name, call, message] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call(), VYN_WRONG_NODE_TYPE);
    EXPECT_EQ(vyntest::TakeLoggedMessages(),
              message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
  }
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(val.GetValueFlags(), 0);
  EXPECT_EQ(val.GetType(), VYN_VALEQEVALUATION);
}

// early is bound to handle 0 before any node exists, so it is not ready. unbound has no network.
// After A is added, slot 0 is occupied and early becomes ready on its next check. Rebinding
// unbound changes nothing until CheckReadiness runs. The empty slot h + 1 and the handle -2 both
// leave it not ready.
TEST_F(NodeDefTest, DefinitionIsReadyExactlyWhenBoundToAnOccupiedSlot) {
  BareDefinition early(0, &net, VYN_EQUATION);
  EXPECT_FALSE(early.IsReady());
  BareDefinition unbound(0, nullptr, VYN_EQUATION);
  EXPECT_FALSE(unbound.IsReady());

  int h = Add(VYN_CPT, "A");
  early.CheckReadiness(0);
  EXPECT_TRUE(early.IsReady());
  unbound.SetNetworkAndHandle(&net, h);
  EXPECT_FALSE(unbound.IsReady());  // binding alone does not re-check
  unbound.CheckReadiness(0);
  EXPECT_TRUE(unbound.IsReady());

  unbound.SetNetworkAndHandle(&net, h + 1);
  unbound.CheckReadiness(0);
  EXPECT_FALSE(unbound.IsReady());
  unbound.SetNetworkAndHandle(&net, -2);  // the answer of a failed FindNode
  unbound.CheckReadiness(0);
  EXPECT_FALSE(unbound.IsReady());
}

// Copying a ready definition takes its network and handle. Copying a definition that is not ready
// yields network null, handle -1 and not ready. Clone from a source that is not ready returns
// VYN_OBJECT_NOT_READY and keeps the target's binding. Clone from a ready source binds the target,
// and cloning a definition from itself keeps it as it was.
TEST_F(NodeDefTest, CopyAndCloneTakeOverTheBindingOfAReadySourceOnly) {
  int h = Add(VYN_CPT, "A");
  BareDefinition ready(h, &net, VYN_EQUATION);
  BareDefinition notReady(h + 5, &net, VYN_EQUATION);
  ASSERT_TRUE(ready.IsReady());
  ASSERT_FALSE(notReady.IsReady());

  BareDefinition copy(ready);
  EXPECT_EQ(copy.Network(), &net);
  EXPECT_EQ(copy.Handle(), h);
  EXPECT_TRUE(copy.IsReady());
  BareDefinition empty(notReady);
  EXPECT_EQ(empty.Network(), nullptr);
  EXPECT_EQ(empty.Handle(), -1);
  EXPECT_FALSE(empty.IsReady());

  EXPECT_EQ(empty.Clone(notReady), VYN_OBJECT_NOT_READY);
  EXPECT_EQ(empty.Network(), nullptr);
  EXPECT_EQ(empty.Handle(), -1);
  EXPECT_EQ(empty.Clone(ready), VYN_NO_ERROR);
  EXPECT_EQ(empty.Network(), &net);
  EXPECT_EQ(empty.Handle(), h);
  EXPECT_EQ(ready.Clone(ready), VYN_NO_ERROR);
  EXPECT_EQ(ready.Handle(), h);
}

// Null is refused for both the definition and the value, and both keep net. A real network is
// taken, and the handle stays h. The last two lines bind both back to net, so net's own node
// points at net again before the test ends.
TEST_F(NodeDefTest, SetNetworkRebindsDefinitionsAndValuesButRefusesNull) {
  int h = Add(VYN_CPT, "A");
  VYN_network other;
  VYN_nodeDefinition& def = Def(h);
  VYN_nodeValue& val = Val(h);
  EXPECT_EQ(def.SetNetwork(nullptr), VYN_OUT_OF_RANGE);
  EXPECT_EQ(val.SetNetwork(nullptr), VYN_OUT_OF_RANGE);
  EXPECT_EQ(def.Network(), &net);
  EXPECT_EQ(val.Network(), &net);
  EXPECT_EQ(def.SetNetwork(&other), VYN_NO_ERROR);
  EXPECT_EQ(val.SetNetwork(&other), VYN_NO_ERROR);
  EXPECT_EQ(def.Network(), &other);
  EXPECT_EQ(val.Network(), &other);
  EXPECT_EQ(def.Handle(), h);
  EXPECT_EQ(val.Handle(), h);
  def.SetNetworkAndHandle(&net, h);
  val.SetNetworkAndHandle(&net, h);
}

// Inserting Mid at position 1 tells B and C in that order. B gets a new column (0.5, 0.5) between
// its old ones, and C's table grows to {3, 2}. Reordering with {2, 0, 1} puts old outcome 2 first:
// State1, State0, Mid. B's columns follow as (0.6, 0.4), (0.1, 0.9), (0.5, 0.5). Removing position
// 2 then drops Mid and its column, and both tables shrink to {2, 2}.
TEST_F(NodeDefTest, OutcomeEditsTellEveryChildInListOrder) {
  BuildFork();
  // B's columns per outcome of A: (0.1, 0.9) and (0.6, 0.4).
  ASSERT_EQ(Def(b).SetDefinition(Doubles({0.1, 0.9, 0.6, 0.4})), VYN_NO_ERROR);
  const std::string sa = std::to_string(a);

  ASSERT_EQ(Def(a).InsertOutcome(1, "Mid"), VYN_NO_ERROR);
  EXPECT_EQ(Names(Def(a)), (std::vector<std::string>{"State0", "Mid", "State1"}));
  EXPECT_TRUE(Logged(Def(b), "DaddyGetsBigger " + sa + " 1"));
  EXPECT_TRUE(Logged(Def(c), "DaddyGetsBigger " + sa + " 1"));
  EXPECT_EQ(Dims(Table(b)), (std::vector<int>{3, 2}));
  ExpectData(Table(b), {0.1, 0.9, 0.5, 0.5, 0.6, 0.4});
  EXPECT_EQ(Dims(Table(c)), (std::vector<int>{3, 2}));

  ASSERT_EQ(Def(a).ChangeOrderOfOutcomes(Ints({2, 0, 1})), VYN_NO_ERROR);
  EXPECT_EQ(Names(Def(a)), (std::vector<std::string>{"State1", "State0", "Mid"}));
  ExpectData(Table(b), {0.6, 0.4, 0.1, 0.9, 0.5, 0.5});
  EXPECT_TRUE(Logged(Def(c), "DaddyChangedOrderOfOutcomes " + sa));

  ASSERT_EQ(Def(a).RemoveOutcome(2), VYN_NO_ERROR);
  EXPECT_EQ(Names(Def(a)), (std::vector<std::string>{"State1", "State0"}));
  EXPECT_TRUE(Logged(Def(b), "DaddyGetsSmaller " + sa + " 2"));
  EXPECT_TRUE(Logged(Def(c), "DaddyGetsSmaller " + sa + " 2"));
  ExpectData(Table(b), {0.6, 0.4, 0.1, 0.9});
  EXPECT_EQ(Dims(Table(c)), (std::vector<int>{2, 2}));
}

// B refuses every news from A with VYN_INVALID_VALUE. B is told first, so C never hears. A's own
// edit is still kept. After AddOutcome A has three outcomes. The reorder {1, 0, 2} turns State0,
// State1, Extra into State1, State0, Extra. Removing position 0 then leaves State0, Extra.
TEST_F(NodeDefTest, FirstRefusingChildEndsTheOutcomeNewsAndOwnEditStays) {
  BuildFork();
  Def(b).daddyVeto = VYN_INVALID_VALUE;
  const std::string sa = std::to_string(a);

  EXPECT_EQ(Def(a).AddOutcome("Extra"), VYN_INVALID_VALUE);
  EXPECT_EQ(Def(a).GetNumberOfOutcomes(), 3);
  EXPECT_FALSE(Logged(Def(c), "DaddyGetsBigger " + sa + " 2"));

  EXPECT_EQ(Def(a).ChangeOrderOfOutcomes(Ints({1, 0, 2})), VYN_INVALID_VALUE);
  EXPECT_EQ(Names(Def(a)), (std::vector<std::string>{"State1", "State0", "Extra"}));
  EXPECT_FALSE(Logged(Def(c), "DaddyChangedOrderOfOutcomes " + sa));

  EXPECT_EQ(Def(a).RemoveOutcome(0), VYN_INVALID_VALUE);
  EXPECT_EQ(Names(Def(a)), (std::vector<std::string>{"State0", "Extra"}));
  EXPECT_FALSE(Logged(Def(c), "DaddyGetsSmaller " + sa + " 0"));
}

// Positions 5 and -1 lie outside A's two outcomes. They are refused before any child is told, so A
// keeps both outcomes and B logs nothing.
TEST_F(NodeDefTest, CommonRemoveOutcomeRefusesABadPositionBeforeTellingAnyone) {
  BuildFork();
  VYN_idArray* names = Def(a).GetOutcomesNames();
  EXPECT_EQ(Def(a).CommonRemoveOutcome(5, *names), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Def(a).CommonRemoveOutcome(-1, *names), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Def(a).GetNumberOfOutcomes(), 2);
  EXPECT_FALSE(Logged(Def(b), "DaddyGetsSmaller " + std::to_string(a) + " 5"));
}

// Each map entry gives the old position of the outcome now at that place, or -1 for a new outcome.
// The table holds X's numbers after the edit.
struct EditCase {
  const char* name;
  std::vector<std::string> startNames;
  std::vector<double> startTable;
  std::vector<std::string> ids;
  std::vector<int> map;
  std::vector<double> table;  // X's table afterwards
};

// New outcomes get 0 in X's table, and kept outcomes bring their old numbers. In "keep one between
// new ones", the map {-1, 2, -1} gives k old State2's 0.5, which yields {0, 0.5, 0}. In "drop one,
// keep two", {2, 0} keeps 0.5 and 0.2 and drops State1. Each case builds a fresh network, so one
// case's edits do not leak into the next.
TEST_F(NodeDefTest, ChangeOrderOfOutcomesWithAddAndRemoveEditsInOneStep) {
  const std::vector<EditCase> cases = {
      {"all new on two outcomes", {"State0", "State1"}, {0.25, 0.75}, {"p", "q", "r"},
       {-1, -1, -1}, {0, 0, 0}},
      {"swap and rename", {"State0", "State1"}, {0.25, 0.75}, {"Y", "X"}, {1, 0}, {0.75, 0.25}},
      {"keep one between new ones", {"State0", "State1", "State2"}, {0.2, 0.3, 0.5},
       {"n0", "k", "n1"}, {-1, 2, -1}, {0, 0.5, 0}},
      {"drop one, keep two", {"State0", "State1", "State2"}, {0.2, 0.3, 0.5}, {"c", "a"},
       {2, 0}, {0.5, 0.2}},
  };
  for (const EditCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    VYN_network edit;
    int x = edit.AddNode(VYN_CPT, "X");
    int y = edit.AddNode(VYN_CPT, "Y");
    ASSERT_EQ(edit.AddArc(x, y), VYN_NO_ERROR);
    auto& dx = *static_cast<TestDefinition*>(edit.GetNode(x)->Definition());
    auto& dy = *static_cast<TestDefinition*>(edit.GetNode(y)->Definition());
    // X starts with its two default outcomes, so only names past the second are added.
    for (size_t k = 2; k < tc.startNames.size(); ++k) {
      ASSERT_EQ(dx.AddOutcome(tc.startNames[k].c_str()), VYN_NO_ERROR);
    }
    VYN_doubleArray start;
    start.SetSize(static_cast<int>(tc.startTable.size()));
    for (size_t k = 0; k < tc.startTable.size(); ++k) start[static_cast<int>(k)] = tc.startTable[k];
    ASSERT_EQ(dx.SetDefinition(start), VYN_NO_ERROR);

    VYN_idArray ids;
    for (const std::string& id : tc.ids) ids.Add(id.c_str());
    VYN_intArray map;
    for (int v : tc.map) map.Add(v);

    ASSERT_EQ(dx.ChangeOrderOfOutcomesWithAddAndRemove(ids, map), VYN_NO_ERROR);
    EXPECT_EQ(Names(dx), tc.ids);
    ExpectData(dx.Table(), tc.table);
    // The child followed every step: one dimension slice per outcome of X.
    EXPECT_EQ(Dims(dy.Table()), (std::vector<int>{static_cast<int>(tc.ids.size()), 2}));
    // The caller's map is left as given.
    for (size_t k = 0; k < tc.map.size(); ++k) EXPECT_EQ(map[static_cast<int>(k)], tc.map[k]);
  }
}

// Each bad map is refused with VYN_OUT_OF_RANGE and its message, and X keeps State0 and State1.
// The map must have exactly one entry per identifier. Each entry must be -1 or an old position in
// range that has not been named before.
TEST_F(NodeDefTest, ChangeOrderOfOutcomesWithAddAndRemoveRefusesBadMapsUnchanged) {
  int x = Add(VYN_CPT, "X");
  VYN_idArray two;
  two.Add("a");
  two.Add("b");
  const std::string badEntry =
      "Node [X] cannot take that outcome map: entry 1 names no outcome of its 2 outcomes, or one named before";
  const std::vector<std::tuple<const char*, VYN_intArray, std::string>> cases = {
      {"map shorter than ids", Ints({0}), "Node [X] takes 2 map entries, one per identifier: 1 given"},
      {"map longer than ids", Ints({0, 1, -1}), "Node [X] takes 2 map entries, one per identifier: 3 given"},
      {"position past the outcomes", Ints({0, 2}), badEntry},
      {"negative position other than -1", Ints({0, -3}), badEntry},
      {"position named twice", Ints({1, 1}), badEntry},
  };
  for (const auto& [name, map, message] : cases) {
    SCOPED_TRACE(name);
    vyntest::ExpectRefused(Def(x).ChangeOrderOfOutcomesWithAddAndRemove(two, map), VYN_OUT_OF_RANGE, message);
    EXPECT_EQ(Names(Def(x)), (std::vector<std::string>{"State0", "State1"}));
  }

  // Lists of ids that the edit could not finish with: refused before the
  // temporary outcomes go in.
  VYN_idArray one;
  one.Add("a");
  VYN_idArray none;
  // This array accepts an empty entry, so AddBlank can put in an identifier that the edit must
  // refuse.
  VYN_idArray blank(true);  // accepts empty entries
  blank.Add("a");
  blank.AddBlank();
  VYN_idArray raw;  // filled without the identifier checks
  VYN_stringArray texts;
  texts.Add("a");
  texts.Add("a");
  // Assigning from a string array fills raw with a repeated "a", which adding through the id array
  // would not allow.
  ASSERT_EQ(raw = texts, VYN_NO_ERROR);
  const std::vector<std::tuple<const char*, const VYN_idArray*, VYN_intArray, std::string>> lists = {
      {"one id", &one, Ints({0}), "Node [X] needs at least 2 outcomes: 1 given"},
      {"no ids", &none, VYN_intArray(), "Node [X] needs at least 2 outcomes: 0 given"},
      {"empty id", &blank, Ints({0, -1}),
       "Node [X] cannot take the outcome identifier []: it is not a letter followed by letters, digits and \"_\""},
      {"repeated id", &raw, Ints({-1, -1}), "Node [X] cannot take the outcome identifier [a]: outcome 1 has it"},
  };
  // Lists of ids are refused with their own messages. These cover fewer than two ids, an empty id
  // and a repeated id. X still has its two outcomes after each one.
  for (const auto& tc : lists) {
    SCOPED_TRACE(std::get<0>(tc));
    vyntest::ExpectRefused(Def(x).ChangeOrderOfOutcomesWithAddAndRemove(*std::get<1>(tc), std::get<2>(tc)),
                           VYN_OUT_OF_RANGE, std::get<3>(tc));
    EXPECT_EQ(Names(Def(x)), (std::vector<std::string>{"State0", "State1"})) << std::get<0>(tc);
  }
}

// A network that is not dynamic has no temporal definition to return, and setting one is refused
// with a message.
TEST_F(NodeDefTest, TemporalDefinitionsNeedATemporalExtension) {
  int x = Add(VYN_CPT, "X");
  EXPECT_EQ(Def(x).GetTemporalDefinition(1), nullptr);
  vyntest::ExpectRefused(Def(x).SetTemporalDefinition(1, Doubles({0.5, 0.5})), VYN_WRONG_NODE_TYPE,
                         "Node [X] has no definitions per temporal order: the network is not dynamic");
}

// CopyParameters copies from the object it is called on into its argument. Y takes X's 0.3 and
// 0.7, and X keeps them.
TEST_F(NodeDefTest, CopyParametersCopiesIntoTheGivenDefinition) {
  int x = Add(VYN_CPT, "X");
  int y = Add(VYN_CPT, "Y");
  ASSERT_EQ(Def(x).SetDefinition(Doubles({0.3, 0.7})), VYN_NO_ERROR);
  Def(x).CopyParameters(Def(y));
  ExpectData(Table(y), {0.3, 0.7});
  ExpectData(Table(x), {0.3, 0.7});
}

// D gets a third outcome, so indexing U's value by D shapes U's matrix to {3, 2}. m points at that
// matrix and sees the change. Adding D a second time keeps a single entry. The equation E is
// listed but adds no dimension.
TEST_F(NodeDefTest, AddIndexingParentListsOnceAndShapesTheValue) {
  int d = Add(VYN_CPT, "D");
  int e = Add(VYN_EQUATION, "E");
  int u = Add(VYN_CPT, "U");
  ASSERT_EQ(Def(d).AddOutcome("Third"), VYN_NO_ERROR);
  VYN_nodeValue& vu = Val(u);
  VYN_Dmatrix* m = nullptr;
  ASSERT_EQ(vu.GetValue(&m), VYN_NO_ERROR);

  EXPECT_EQ(vu.AddIndexingParent(d), VYN_NO_ERROR);
  EXPECT_EQ(Dims(*m), (std::vector<int>{3, 2}));
  EXPECT_EQ(vu.AddIndexingParent(d), VYN_NO_ERROR);
  EXPECT_EQ(vu.GetIndexingParents().NumItems(), 1);
  EXPECT_EQ(Dims(*m), (std::vector<int>{3, 2}));

  // A parent of a kind without a table dimension is listed without one.
  EXPECT_EQ(vu.AddIndexingParent(e), VYN_NO_ERROR);
  EXPECT_EQ(vu.GetIndexingParents().NumItems(), 2);
  EXPECT_EQ(Dims(*m), (std::vector<int>{3, 2}));

  // U indexes D, so D's value does not index U.
  EXPECT_EQ(Val(d).AddIndexingParent(u), VYN_NO_ERROR);
  EXPECT_EQ(Val(d).GetIndexingParents().NumItems(), 0);

  // -2, -1, 99 and the handle past U name no node. Each is refused, and the list keeps its two
  // entries.
  for (int bad : {-2, -1, 99, u + 1}) {
    EXPECT_EQ(vu.AddIndexingParent(bad), VYN_OUT_OF_RANGE) << bad;
  }
  EXPECT_EQ(vu.GetIndexingParents().NumItems(), 2);

  // A value without a matrix cannot take a dimension: refused, not listed.
  VYN_nodeValue& ve = Val(e);
  // E's value has no matrix, so indexing it by D is refused and nothing is listed.
  EXPECT_EQ(ve.AddIndexingParent(d), VYN_WRONG_NODE_TYPE);
  EXPECT_EQ(ve.GetIndexingParents().NumItems(), 0);
}

// Copying a value takes its binding, its flags and its list of indexing parents.
TEST_F(NodeDefTest, ValueCopiesTakeBindingFlagsAndIndexingParents) {
  int d = Add(VYN_CPT, "D");
  int u = Add(VYN_CPT, "U");
  VYN_nodeValue& vu = Val(u);
  ASSERT_EQ(vu.AddIndexingParent(d), VYN_NO_ERROR);
  vu.SetValueFlag(VYN_VALUE_VALID | VYN_VALUE_CONTROLLED);

  BareValue copy(vu);
  EXPECT_TRUE(copy.IsReady());
  EXPECT_EQ(copy.Network(), &net);
  EXPECT_EQ(copy.Handle(), u);
  EXPECT_EQ(copy.GetValueFlags(), VYN_VALUE_VALID | VYN_VALUE_CONTROLLED);
  EXPECT_EQ(copy.GetIndexingParents(), vu.GetIndexingParents());

  // Unlike a definition copy, a value copied from a source that is not ready is still ready. It
  // simply has no network and handle -1.
  NotReadyValue notReady;
  BareValue fromNotReady(notReady);
  EXPECT_TRUE(fromNotReady.IsReady());
  EXPECT_EQ(fromNotReady.Network(), nullptr);
  EXPECT_EQ(fromNotReady.Handle(), -1);

  BareValue target(d, &net, VYN_BELIEFVECTOR);
  VYN_nodeValue& assign = target;
  // Assignment and Clone from a source that is not ready are both refused, and target keeps handle
  // d. Assigning target to itself succeeds. Clone from U then takes U's handle, U's flags and U's
  // single indexing parent.
  EXPECT_EQ(assign = notReady, VYN_OBJECT_NOT_READY);
  EXPECT_EQ(target.Clone(notReady), VYN_OBJECT_NOT_READY);
  EXPECT_EQ(target.Handle(), d);
  EXPECT_EQ(assign = target, VYN_NO_ERROR);
  EXPECT_EQ(target.Clone(vu), VYN_NO_ERROR);
  EXPECT_EQ(target.Handle(), u);
  EXPECT_EQ(target.GetValueFlags(), VYN_VALUE_VALID | VYN_VALUE_CONTROLLED);
  EXPECT_EQ(target.GetIndexingParents().NumItems(), 1);

  // CleanUp(0) clears only the flags. CleanUp(1) also empties the indexing parents, and the value
  // stays ready either way.
  target.CleanUp(0);
  EXPECT_EQ(target.GetValueFlags(), 0);
  EXPECT_EQ(target.GetIndexingParents().NumItems(), 1);
  target.CleanUp(1);
  EXPECT_EQ(target.GetIndexingParents().NumItems(), 0);
  EXPECT_TRUE(target.IsReady());
}

// A node outside the temporal plate refuses evidence per slice for any slice, including slice 0,
// and refuses clearing it too.
TEST_F(NodeDefTest, TemporalEvidenceBelongsToPlateNodes) {
  int p = Add(VYN_CPT, "P");
  const std::string notPlate = "Node [P] is not in the temporal plate: it takes no evidence per time slice";
  vyntest::ExpectRefused(Val(p).SetTemporalEvidence(2, 1), VYN_WRONG_NODE_TYPE, notPlate);
  vyntest::ExpectRefused(Val(p).SetTemporalEvidence(0, 1), VYN_WRONG_NODE_TYPE, notPlate);
  vyntest::ExpectRefused(Val(p).ClearTemporalEvidence(0), VYN_WRONG_NODE_TYPE, notPlate);

  // A fast copy keeps the plate node but has no temporal extension.
  ASSERT_EQ(net.SetTemporalType(p, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  VYN_network bare(net, true);
  ASSERT_EQ(bare.FindDbn(), nullptr);
  VYN_nodeValue& val = *bare.GetNode(p)->Value();
  // No temporal extension; the light copy's node has no identifier.
  vyntest::ExpectRefused(val.SetTemporalEvidence(2, 1), VYN_OUT_OF_RANGE,
                         "Time slice 2 of node [] does not exist: the network has no temporal extension");
  // Slice 0 goes through the ordinary evidence: outcome 5 is refused, outcome 1 is taken, and the
  // valid flag survives both. Slice 1 holds no evidence. HasTemporalEvidence is still false
  // without an extension. Soft evidence for slice 0 is refused with SetSoftEvidence's message.
  val.SetValueFlag(VYN_VALUE_VALID);
  EXPECT_EQ(val.SetTemporalEvidence(0, 5), VYN_OUT_OF_RANGE);  // SetEvidence's refusal
  EXPECT_TRUE(val.IsValueValid());
  EXPECT_EQ(val.SetTemporalEvidence(0, 1), VYN_NO_ERROR);
  EXPECT_TRUE(val.IsValueValid());  // an observed value holds its evidence
  EXPECT_EQ(val.GetTemporalEvidence(0), 1);
  EXPECT_EQ(val.GetTemporalEvidence(1), VYN_OUT_OF_RANGE);
  EXPECT_TRUE(val.IsTemporalEvidence(0));
  EXPECT_FALSE(val.IsTemporalEvidence(1));
  EXPECT_FALSE(val.HasTemporalEvidence());  // false without an extension
  std::vector<double> weights = {0.5, 0.5};
  vyntest::ExpectRefused(val.SetTemporalEvidence(0, weights), VYN_WRONG_NODE_TYPE, "Node [] takes no soft evidence");
  EXPECT_EQ(val.GetTemporalEvidence(1, weights), VYN_OUT_OF_RANGE);

  // Clearing slice 1 is refused and leaves the evidence on slice 0. Clearing slice 0 then removes
  // it.
  EXPECT_EQ(val.ClearTemporalEvidence(1), VYN_INVALID_VALUE);
  EXPECT_TRUE(val.IsTemporalEvidence(0));
  EXPECT_EQ(val.ClearTemporalEvidence(0), VYN_NO_ERROR);
  EXPECT_FALSE(val.IsTemporalEvidence(0));
}

// Definitions taken over whole (operator=)

struct AssignCase {
  // The number of outcomes of the source's parent P, or 0 when the source E has no parent.
  const char* name;
  int sourceParentOutcomes;  // 0: the source has no parent
  // True when the assignment of E's definition to C must be refused.
  bool refused;
};

void PrintTo(const AssignCase& c, std::ostream* os) { *os << c.name; }

// C has the single parent A with 2 outcomes. Only a source shaped over a 2-outcome parent fits it.
// A 3-outcome parent or no parent leaves the table the wrong size.
const AssignCase kAssignCases[] = {
    {"SourceForAParentOfTheSameSize", 2, false},
    {"SourceForAParentOfOtherSize", 3, true},
    {"SourceWithoutParents", 0, true},
};

class AssignTest : public vyntest::VynTest, public ::testing::WithParamInterface<AssignCase> {};

// A table shaped for other parents is refused, naming both nodes, and the
// refusal changes nothing (numbers, arcs, valid beliefs); one that fits is
// taken, and the update then answers the enumeration.
TEST_P(AssignTest, SourceShapedForOtherParentsIsRefusedAndChangesNothing) {
  // Beliefs are updated before the assignment, so the later comparison can show that a refusal
  // leaves the valid values untouched.
  const AssignCase& c = GetParam();
  vyntest::BuiltInKinds kinds;
  ASSERT_EQ(kinds.result, VYN_NO_ERROR);
  VYN_network net;
  vyntest::Builder build(net);
  const int a = build.Cpt("A", 2, {}, {0.3, 0.7});
  const int child = build.Cpt("C", 2, {a}, {0.9, 0.1, 0.2, 0.8});
  int e = -1;
  if (c.sourceParentOutcomes == 0) {
    e = build.Cpt("E", 2, {}, {0.6, 0.4});
  } else {
    // P is uniform, and E's columns are (0.1 + 0.3i, 0.9 - 0.3i). For 2 outcomes this gives {0.1,
    // 0.9, 0.4, 0.6}, and for 3 outcomes the columns (0.1, 0.9), (0.4, 0.6), (0.7, 0.3).
    const int p = build.Cpt("P", c.sourceParentOutcomes, {}, std::vector<double>(c.sourceParentOutcomes, 1.0 / c.sourceParentOutcomes));
    std::vector<double> table;
    for (int i = 0; i < c.sourceParentOutcomes; ++i) {
      table.push_back(0.1 + 0.3 * i);
      table.push_back(0.9 - 0.3 * i);
    }
    e = build.Cpt("E", 2, {p}, table);
  }
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  const std::string before = vyntest::ValidValues(net);
  const std::vector<double> numbers = vyntest::Data(vyntest::Cpt(net, child));

  // Assigning definitions returns an error code instead of a reference. res holds that code.
  const int res = *net.GetNode(child)->Definition() = *net.GetNode(e)->Definition();
  // On refusal, C's numbers, C's one parent and every valid value must match the snapshots.
  if (c.refused) {
    vyntest::ExpectRefused(res, VYN_OUT_OF_RANGE,
                           "Node [C] cannot take the definition of node [E]: its outcomes or its table do not fit the "
                           "node's");
    EXPECT_EQ(vyntest::Data(vyntest::Cpt(net, child)), numbers);
    EXPECT_EQ(net.NumParents(child), 1);
    EXPECT_EQ(vyntest::ValidValues(net), before);
    return;
  }
  // A taken table is E's numbers, and A's beliefs are no longer valid. After a new update, every
  // node's beliefs must match brute-force enumeration within 1e-9.
  ASSERT_EQ(res, VYN_NO_ERROR);
  EXPECT_EQ(vyntest::Data(vyntest::Cpt(net, child)), vyntest::Data(vyntest::Cpt(net, e)));
  EXPECT_FALSE(net.GetNode(a)->Value()->IsValueValid());
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  const vyntest::BruteForce truth = vyntest::Enumerate(net);
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    const std::vector<double> got = vyntest::Beliefs(net, h);
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], truth.posterior.at(h)[i], 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, AssignTest, ::testing::ValuesIn(kAssignCases),
                         [](const ::testing::TestParamInfo<AssignCase>& p) { return std::string(p.param.name); });

// A noisy-adder whose parent lost its outcomes behind the network's back:
// the copy it builds for a source cannot take that parent, so the
// assignment is refused, and the node keeps its arc and its table.
TEST(AssignRefusedParentTest, RefusedAssignmentKeepsTheArcAndTheTable) {
  ErrorH.Flush();
  vyntest::BuiltInKinds kinds;
  ASSERT_EQ(kinds.result, VYN_NO_ERROR);
  VYN_network net;
  vyntest::Builder build(net);
  const int n2 = build.Cpt("N2", 2, {}, {0.3, 0.7});
  const int n1 = build.Node(VYN_NOISY_ADDER, "N1", 3, {n2});
  const int n3 = build.Cpt("N3", 3, {}, {0.2, 0.3, 0.5});
  const std::vector<double> numbers = vyntest::Data(vyntest::Cpt(net, n1));
  // CleanUp(1) on N2's definition is called directly, so the network does not hear about the
  // change.
  net.GetNode(n2)->Definition()->CleanUp(1);
  // The assignment from N3 is refused. N1 keeps its arc from N2 and its numbers.
  vyntest::ExpectRefused(*net.GetNode(n1)->Definition() = *net.GetNode(n3)->Definition(), VYN_OUT_OF_RANGE,
                         "Node [N1] cannot take the definition of node [N3]: its outcomes or its table do not fit the "
                         "node's");
  EXPECT_EQ(net.NumParents(n1), 1);
  EXPECT_EQ(vyntest::Data(vyntest::Cpt(net, n1)), numbers);
}

// A noisy-adder child of a node turned into a gate lets the arc go (named),
// and its table fits its parents as they then are.
TEST(AssignRefusedParentTest, ChildOfANodeTurnedIntoAGateLetsItGo) {
  ErrorH.Flush();
  vyntest::BuiltInKinds kinds;
  ASSERT_EQ(kinds.result, VYN_NO_ERROR);
  VYN_network net;
  vyntest::Builder build(net);
  const int n2 = build.Cpt("N2", 2, {}, {0.3, 0.7});
  const int n1 = build.Node(VYN_NOISY_ADDER, "N1", 3, {n2});
  // Turning N2 into a cast logs exactly one message, naming the arc it removes. N1 is left with no
  // parent, and its table shrinks to its own three cells.
  ASSERT_EQ(net.GetNode(n2)->ChangeType(VYN_CAST), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"The type change of node [N2] to CAST removes the arc from node [N2] to node [N1]"});
  EXPECT_EQ(net.NumParents(n1), 0);
  EXPECT_EQ(vyntest::Cpt(net, n1).GetSize(), 3);
}

}  // namespace
}  // namespace nodedef_test
