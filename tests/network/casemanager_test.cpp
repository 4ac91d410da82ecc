// Cases of a network: names, targets and evidence items, how the items follow
// the network's structural news, and saving and restoring evidence. The
// network, on real CPTs and belief vectors (handles in brackets):
//
//   A[0] ---> B[1]        C[2]        E[3]
//
// A has the outcomes State0, State1, State2; B and C have two outcomes. E is
// an equation node with a test value that holds a number as evidence.

#include "network/casemanager.h"

#include "definitions/defcpt.h"
#include "definitions/deftable.h"
#include "definitions/deftruthtable.h"
#include "definitions/valbeliefvector.h"
#include "definitions/valexpectedutility.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "network/simplecase.h"
#include "kindoverride.h"
#include "testkinds.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace casemanager_test {
namespace {

using Pairs = std::vector<std::pair<int, int>>;


// The value of an equation node: a number as evidence.
class NumberValue : public VYN_nodeValue {
 public:
  using VYN_nodeValue::GetEvidence;
  using VYN_nodeValue::SetEvidence;
  using VYN_nodeValue::operator=;
  NumberValue(int h, VYN_network* n) : VYN_nodeValue(h, n) {}
  explicit NumberValue(VYN_nodeValue& s) : VYN_nodeValue(s) {}
  int GetType() const override { return VYN_VALEQEVALUATION; }
  int GetEvidence(double& out) const override {
    if ((valueFlags & VYN_VALUE_EVIDENCE) == 0) return VYN_OUT_OF_RANGE;
    out = number;
    return VYN_NO_ERROR;
  }
  int SetEvidence(double x) override {
    number = x;
    SetValueFlag(VYN_VALUE_EVIDENCE);
    return VYN_NO_ERROR;
  }
  int ClearEvidence() override {
    ClearValueFlag(VYN_VALUE_EVIDENCE);
    return VYN_NO_ERROR;
  }

 private:
  double number = 0.0;
};

class CaseTest : public vyntest::VynTest {
 protected:
  void SetUp() override {
    VynTest::SetUp();
    // Other tests of this program plug test kinds into the factories; these
    // tests use the real ones, and put back what they found.
    const VYN_nodeKind kinds[] = {
        {VYN_CPT, VYN_BELIEFVECTOR, &VYN_NewDefinition<VYN_cpt>, &VYN_NewValue<VYN_beliefVector>,
         &VYN_CopyDefinition<VYN_cpt>, &VYN_CopyValue<VYN_beliefVector>},
        {VYN_TRUTHTABLE, VYN_BELIEFVECTOR, &VYN_NewDefinition<VYN_truthTable>, &VYN_NewValue<VYN_beliefVector>,
         &VYN_CopyDefinition<VYN_truthTable>, &VYN_CopyValue<VYN_beliefVector>},
        {VYN_TABLE, VYN_EXPECTEDUTILITY, &VYN_NewDefinition<VYN_table>, &VYN_NewValue<VYN_expectedUtility>,
         &VYN_CopyDefinition<VYN_table>, &VYN_CopyValue<VYN_expectedUtility>},
        {VYN_EQUATION, VYN_VALEQEVALUATION, &vyntest::NewBareDefinition<VYN_EQUATION>,
         &VYN_NewValue<NumberValue>, &vyntest::CopyBareDefinition, &VYN_CopyValue<NumberValue>},
    };
    for (const VYN_nodeKind& kind : kinds) {
      const VYN_nodeKind* found = VYN_node::FindKind(kind.type);
      saved.emplace_back(kind.type, found != nullptr, found != nullptr ? *found : kind);
      ASSERT_EQ(VYN_node::RegisterKind(kind), VYN_NO_ERROR);
    }

    a = net.AddNode(VYN_CPT, "A");
    b = net.AddNode(VYN_CPT, "B");
    c = net.AddNode(VYN_CPT, "C");
    e = net.AddNode(VYN_EQUATION, "E");
    ASSERT_EQ(Def(a)->SetNumberOfOutcomes(3), VYN_NO_ERROR);
    ASSERT_EQ(net.AddArc(a, b), VYN_NO_ERROR);
    ASSERT_EQ(a, 0);
    ASSERT_EQ(e, 3);
  }

  void TearDown() override {
    for (const auto& [type, existed, kind] : saved) {
      if (existed) {
        VYN_node::RegisterKind(kind);
      } else {
        VYN_node::UnregisterKind(type);
      }
    }
    VynTest::TearDown();
  }

  VYN_nodeDefinition* Def(int h) { return net.GetNode(h)->Definition(); }
  VYN_nodeValue* Val(int h) { return net.GetNode(h)->Value(); }

  // The outcome of the node's item, or -9 when the case has no item for it.
  static int OutcomeOf(const VYN_simpleCase& sc, int node) {
    int index = sc.HandleToIndex(node);
    if (index < 0) return -9;
    int h = -1;
    int outcome = -1;
    EXPECT_EQ(sc.GetEvidence(index, h, outcome), VYN_NO_ERROR);
    EXPECT_EQ(h, node);
    return outcome;
  }
  static Pairs PairsOf(const VYN_simpleCase& sc, int node) {
    Pairs out;
    int h = -1;
    EXPECT_EQ(sc.GetEvidence(sc.HandleToIndex(node), h, out), VYN_NO_ERROR);
    return out;
  }

  std::vector<std::tuple<int, bool, VYN_nodeKind>> saved;
  VYN_network net;
  int a = -1, b = -1, c = -1, e = -1;
};

TEST_F(CaseTest, NamesAreNonEmptyUniqueAndComparedExactly) {
  EXPECT_EQ(net.AddCase(""), nullptr);
  EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{"A case needs a name"});
  VYN_simpleCase* one = net.AddCase("one");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(net.AddCase("one"), nullptr);
  EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{"There is already a case named [one]"});
  VYN_simpleCase* upper = net.AddCase("One");
  ASSERT_NE(upper, nullptr);
  EXPECT_EQ(net.GetNumberOfCases(), 2);
  EXPECT_EQ(net.GetCase("One"), upper);
  EXPECT_EQ(net.GetCase("one"), one);
  EXPECT_EQ(net.GetCase("on"), nullptr);
  EXPECT_EQ(net.GetCase(-1), nullptr);
  EXPECT_EQ(net.GetCase(2), nullptr);

  vyntest::ExpectRefused(upper->SetName("one"), VYN_DUPLICATED_IDENTIFIER, "There is already a case named [one]");
  vyntest::ExpectRefused(upper->SetName(""), VYN_ILLEGAL_IDENTIFIER, "A case needs a name");
  EXPECT_EQ(upper->GetName(), "One");
  EXPECT_EQ(upper->SetName("One"), VYN_NO_ERROR);  // its own name is no clash

  vyntest::ExpectRefused(net.DeleteCase(2), VYN_OUT_OF_RANGE, "There is no case with index 2");
  vyntest::ExpectRefused(net.DeleteCase(-1), VYN_OUT_OF_RANGE, "There is no case with index -1");
  EXPECT_EQ(net.DeleteCase(0), VYN_NO_ERROR);
  EXPECT_EQ(net.GetCase(0), upper);
  net.DeleteAllCases();
  EXPECT_EQ(net.GetNumberOfCases(), 0);
}

// A case is found by its name wherever the name came from: added, changed,
// freed by a deletion or by a change, in a copied network. A case of the
// caller's own is none of the network's.
TEST_F(CaseTest, NamesAreFoundAfterRenamesAndDeletions) {
  VYN_simpleCase* x = net.AddCase("x");
  VYN_simpleCase* y = net.AddCase("y");
  ASSERT_NE(x, nullptr);
  ASSERT_NE(y, nullptr);
  ASSERT_EQ(x->SetName("z"), VYN_NO_ERROR);
  EXPECT_EQ(net.GetCase("z"), x);
  EXPECT_EQ(net.GetCase("x"), nullptr);
  vyntest::ExpectRefused(y->SetName("z"), VYN_DUPLICATED_IDENTIFIER, "There is already a case named [z]");
  EXPECT_EQ(net.GetCase("y"), y);
  VYN_simpleCase* again = net.AddCase("x");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(net.GetCase("x"), again);

  ASSERT_EQ(net.DeleteCase(1), VYN_NO_ERROR);  // y
  EXPECT_EQ(net.GetCase("y"), nullptr);
  EXPECT_EQ(net.GetCase(1), again);
  EXPECT_NE(net.AddCase("y"), nullptr);

  VYN_network copy(net);
  VYN_simpleCase* copied = copy.GetCase("z");
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, x);
  ASSERT_EQ(copied->SetName("w"), VYN_NO_ERROR);
  EXPECT_EQ(copy.GetCase("w"), copied);
  EXPECT_EQ(copy.GetCase("z"), nullptr);
  EXPECT_EQ(net.GetCase("z"), x);
  EXPECT_EQ(net.GetCase("w"), nullptr);

  VYN_simpleCase own(net);
  vyntest::ExpectRefused(own.SetName("z"), VYN_DUPLICATED_IDENTIFIER, "There is already a case named [z]");
  ASSERT_EQ(own.SetName("v"), VYN_NO_ERROR);
  EXPECT_EQ(net.GetCase("v"), nullptr);
  EXPECT_NE(net.AddCase("v"), nullptr);
}

// An item and a target are found by their node after others were removed
// before them; slices appended in any order are each taken once.
TEST_F(CaseTest, ItemsTargetsAndSlicesAreFoundAfterRemovals) {
  VYN_simpleCase* sc = net.AddCase("r");
  for (int h : {a, b, c}) ASSERT_EQ(sc->AddEvidence(h, 1), VYN_NO_ERROR);
  ASSERT_EQ(sc->RemoveEvidence(0), VYN_NO_ERROR);
  EXPECT_EQ(sc->HandleToIndex(a), VYN_INVALID_VALUE);
  EXPECT_EQ(sc->HandleToIndex(b), 0);
  EXPECT_EQ(sc->HandleToIndex(c), 1);
  ASSERT_EQ(sc->AddEvidence(a, 2), VYN_NO_ERROR);
  EXPECT_EQ(sc->HandleToIndex(a), 2);
  ASSERT_EQ(net.GetNode(b)->ChangeType(VYN_TABLE), VYN_NO_ERROR);  // removes B's item
  EXPECT_EQ(sc->HandleToIndex(c), 0);
  EXPECT_EQ(OutcomeOf(*sc, a), 2);
  vyntest::ExpectRefused(sc->AddEvidence(c, 0), VYN_DUPLICATED_IDENTIFIER, "Node [C] already has evidence in case [r]");

  for (int h : {a, c, b}) ASSERT_EQ(sc->AddTarget(h), VYN_NO_ERROR);
  ASSERT_EQ(sc->RemoveTarget(a), VYN_NO_ERROR);
  EXPECT_EQ(sc->IsTarget(a), 0);
  ASSERT_EQ(sc->AddTarget(a), VYN_NO_ERROR);
  ASSERT_EQ(sc->AddTarget(c), VYN_NO_ERROR);
  ASSERT_EQ(sc->GetNumberOfTargets(), 3);
  EXPECT_EQ(sc->GetTarget(0), c);
  EXPECT_EQ(sc->GetTarget(2), a);

  ASSERT_EQ(net.SetTemporalType(c, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  ASSERT_EQ(sc->RemoveEvidence(sc->HandleToIndex(c)), VYN_NO_ERROR);
  ASSERT_EQ(Def(c)->InsertOutcome(2, "Third"), VYN_NO_ERROR);
  const std::string taken = "Node [C] already has evidence for time slice ";
  for (int slice : {5, 2, 7, 3}) ASSERT_EQ(sc->AppendTemporalEvidence(c, slice % 2, slice), VYN_NO_ERROR);
  for (int slice : {2, 3, 5, 7}) {
    vyntest::ExpectRefused(sc->AppendTemporalEvidence(c, 0, slice), VYN_DUPLICATED_IDENTIFIER,
                           taken + std::to_string(slice) + " in case [r]");
  }
  // A list given whole, then pairs removed with their outcome: the slices
  // left are taken, those removed free again.
  const int index = sc->HandleToIndex(c);
  ASSERT_EQ(sc->SetEvidence(index, Pairs{{9, 1}, {4, 0}}), VYN_NO_ERROR);
  vyntest::ExpectRefused(sc->AppendTemporalEvidence(c, 0, 9), VYN_DUPLICATED_IDENTIFIER,
                         taken + "9 in case [r]");
  ASSERT_EQ(Def(c)->RemoveOutcome(1), VYN_NO_ERROR);
  EXPECT_EQ(PairsOf(*sc, c), (Pairs{{4, 0}}));
  vyntest::ExpectRefused(sc->AppendTemporalEvidence(c, 0, 4), VYN_DUPLICATED_IDENTIFIER,
                         taken + "4 in case [r]");
  EXPECT_EQ(sc->AppendTemporalEvidence(c, 0, 9), VYN_NO_ERROR);
  EXPECT_EQ(sc->AppendTemporalEvidence(c, 0, 1), VYN_NO_ERROR);
  EXPECT_EQ(PairsOf(*sc, c), (Pairs{{4, 0}, {9, 0}, {1, 0}}));
}

TEST_F(CaseTest, TargetsAreKeptOnceInOrder) {
  VYN_simpleCase* sc = net.AddCase("t");
  ASSERT_NE(sc, nullptr);
  vyntest::ExpectRefused(sc->AddTarget(40), VYN_OUT_OF_RANGE, "There is no node with handle 40");
  vyntest::ExpectRefused(sc->AddTarget(-1), VYN_OUT_OF_RANGE, "There is no node with handle -1");
  EXPECT_EQ(sc->AddTarget(c), VYN_NO_ERROR);
  EXPECT_EQ(sc->AddTarget(a), VYN_NO_ERROR);
  EXPECT_EQ(sc->AddTarget(c), VYN_NO_ERROR);
  ASSERT_EQ(sc->GetNumberOfTargets(), 2);
  EXPECT_EQ(sc->GetTarget(0), c);
  EXPECT_EQ(sc->GetTarget(1), a);
  EXPECT_EQ(sc->GetTarget(2), VYN_OUT_OF_RANGE);
  EXPECT_EQ(sc->IsTarget(a), 1);
  EXPECT_EQ(sc->RemoveTarget(c), VYN_NO_ERROR);
  vyntest::ExpectRefused(sc->RemoveTarget(c), VYN_OUT_OF_RANGE, "Node [C] is not a target of case [t]");
  EXPECT_EQ(sc->IsTarget(c), 0);
  EXPECT_EQ(sc->GetTarget(0), a);
}

TEST_F(CaseTest, EvidenceItemsAreCheckedAndAddressedByIndex) {
  VYN_simpleCase* sc = net.AddCase("e");
  ASSERT_NE(sc, nullptr);
  vyntest::ExpectRefused(sc->AddEvidence(40, 0), VYN_OUT_OF_RANGE, "There is no node with handle 40");
  EXPECT_EQ(sc->GetNumberOfEvidence(), 0);

  // A refused outcome leaves an item without evidence; a second item for
  // the node is refused, and so is a number for a node that is no equation.
  const std::string noOutcome = " of node [A] does not exist: the node has 3 outcomes";
  vyntest::ExpectRefused(sc->AddEvidence(a, 5), VYN_OUT_OF_RANGE, "Outcome 5" + noOutcome);
  ASSERT_EQ(sc->GetNumberOfEvidence(), 1);
  EXPECT_EQ(OutcomeOf(*sc, a), -1);
  vyntest::ExpectRefused(sc->AddEvidence(a, 1), VYN_DUPLICATED_IDENTIFIER, "Node [A] already has evidence in case [e]");
  vyntest::ExpectRefused(sc->AddEvidence(a, 2.5), VYN_WRONG_NODE_TYPE,
                         "Node [A] takes one outcome as its evidence in a case");
  EXPECT_EQ(sc->SetEvidence(0, 2), VYN_NO_ERROR);
  vyntest::ExpectRefused(sc->SetEvidence(0, 3), VYN_OUT_OF_RANGE, "Outcome 3" + noOutcome);
  vyntest::ExpectRefused(sc->SetEvidence(0, -1), VYN_OUT_OF_RANGE, "Outcome -1" + noOutcome);
  EXPECT_EQ(OutcomeOf(*sc, a), 2);

  EXPECT_EQ(sc->AddEvidence(c, 1), VYN_NO_ERROR);
  EXPECT_EQ(sc->AddEvidence(e, 2.5), VYN_NO_ERROR);
  int h = -1;
  double x = 0.0;
  EXPECT_EQ(sc->GetEvidence(2, h, x), VYN_NO_ERROR);
  EXPECT_EQ(h, e);
  EXPECT_DOUBLE_EQ(x, 2.5);
  EXPECT_EQ(sc->SetEvidence(2, -7.25), VYN_NO_ERROR);
  EXPECT_EQ(sc->GetEvidence(2, h, x), VYN_NO_ERROR);
  EXPECT_DOUBLE_EQ(x, -7.25);

  EXPECT_EQ(sc->ValidateIndex(2), 1);
  EXPECT_EQ(sc->ValidateIndex(3), 0);
  EXPECT_EQ(sc->GetHandle(3), VYN_OUT_OF_RANGE);
  EXPECT_EQ(sc->GetHandle(-1), VYN_OUT_OF_RANGE);
  int outcome = 0;
  EXPECT_EQ(sc->GetEvidence(3, h, outcome), VYN_OUT_OF_RANGE);
  vyntest::ExpectRefused(sc->SetEvidence(3, 0), VYN_OUT_OF_RANGE, "Case [e] has no evidence item 3");
  EXPECT_EQ(sc->HandleToIndex(b), VYN_INVALID_VALUE);
  EXPECT_EQ(sc->ValidateOutcomeIndex(e, 0), 0);  // an equation has no outcomes
  EXPECT_EQ(sc->ValidateOutcomeIndex(40, 0), 0);

  EXPECT_EQ(sc->RemoveEvidence(0), VYN_NO_ERROR);
  vyntest::ExpectRefused(sc->RemoveEvidence(2), VYN_OUT_OF_RANGE, "Case [e] has no evidence item 2");
  EXPECT_EQ(sc->GetHandle(0), c);
  EXPECT_EQ(sc->GetHandle(1), e);
}

TEST_F(CaseTest, TemporalListsAreCheckedPairByPair) {
  // Lists of slices belong to plate nodes; a plate node's children are
  // plate or terminal nodes.
  for (int h : {b, a, c}) ASSERT_EQ(net.SetTemporalType(h, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  VYN_simpleCase* sc = net.AddCase("time");
  ASSERT_NE(sc, nullptr);
  ASSERT_EQ(sc->AddEvidence(a, Pairs{{0, 1}, {3, 2}}), VYN_NO_ERROR);
  int index = sc->HandleToIndex(a);
  // The first failing pair decides; the item keeps its list.
  vyntest::ExpectRefused(sc->SetEvidence(index, Pairs{{1, 0}, {-1, 9}}), VYN_INVALID_VALUE,
                         "Time slice -1 of node [A] does not exist: slices count from 0");
  vyntest::ExpectRefused(sc->SetEvidence(index, Pairs{{1, 9}, {-1, 0}}), VYN_OUT_OF_RANGE,
                         "Outcome 9 of node [A] does not exist: the node has 3 outcomes");
  EXPECT_EQ(PairsOf(*sc, a), (Pairs{{0, 1}, {3, 2}}));
  // The same slice twice is accepted here, but not when appended.
  EXPECT_EQ(sc->SetEvidence(index, Pairs{{2, 0}, {2, 1}}), VYN_NO_ERROR);
  vyntest::ExpectRefused(sc->AppendTemporalEvidence(a, 0, 2), VYN_DUPLICATED_IDENTIFIER,
                         "Node [A] already has evidence for time slice 2 in case [time]");
  vyntest::ExpectRefused(sc->AppendTemporalEvidence(a, 3, 5), VYN_OUT_OF_RANGE,
                         "Outcome 3 of node [A] does not exist: the node has 3 outcomes");
  EXPECT_EQ(sc->AppendTemporalEvidence(a, 2, 5), VYN_NO_ERROR);
  EXPECT_EQ(PairsOf(*sc, a), (Pairs{{2, 0}, {2, 1}, {5, 2}}));
  EXPECT_EQ(sc->SetEvidence(index, Pairs{}), VYN_NO_ERROR);
  EXPECT_EQ(PairsOf(*sc, a), Pairs{});

  // Without an item one is made; a refused pair leaves it empty.
  EXPECT_EQ(sc->AppendTemporalEvidence(b, 1, 4), VYN_NO_ERROR);
  EXPECT_EQ(PairsOf(*sc, b), (Pairs{{4, 1}}));
  vyntest::ExpectRefused(sc->AppendTemporalEvidence(c, 1, -1), VYN_INVALID_VALUE,
                         "Time slice -1 of node [C] does not exist: slices count from 0");
  EXPECT_EQ(PairsOf(*sc, c), Pairs{});
  vyntest::ExpectRefused(sc->AppendTemporalEvidence(40, 0, 0), VYN_OUT_OF_RANGE, "There is no node with handle 40");
}

// Each node takes one form of evidence in a case: an outcome, a number (an
// equation node) or outcomes per time slice (a plate node). A form that the
// node does not take would be stored and never applied: it is refused and
// nothing is added. An outcome for a plate node is its evidence in slice 0,
// as the node's own SetEvidence takes it. C is a plate node here.
struct ItemFormCase {
  const char* name;
  std::function<int(VYN_simpleCase&, int a, int c, int e)> add;
  int code;
  const char* message;  // null for an accepted item
  int items;            // items of the case afterwards
  Pairs cPairs;         // C's list afterwards
};

void PrintTo(const ItemFormCase& c, std::ostream* os) { *os << c.name; }

const char* const kOutcomeForm = "Node [A] takes one outcome as its evidence in a case";
const char* const kSlicesForm = "Node [C] takes an outcome per time slice as its evidence in a case";

const ItemFormCase kItemForms[] = {
    {"SlicesForANormalNode",
     [](VYN_simpleCase& sc, int a, int, int) { return sc.AppendTemporalEvidence(a, 1, 0); },
     VYN_WRONG_NODE_TYPE,
     kOutcomeForm,
     1,
     {}},
    {"SliceListForANormalNode",
     [](VYN_simpleCase& sc, int a, int, int) {
       return sc.AddEvidence(a, Pairs{{0, 1}});
     },
     VYN_WRONG_NODE_TYPE,
     kOutcomeForm,
     1,
     {}},
    {"NumberForANormalNode",
     [](VYN_simpleCase& sc, int a, int, int) { return sc.AddEvidence(a, 1.5); },
     VYN_WRONG_NODE_TYPE,
     kOutcomeForm,
     1,
     {}},
    {"NumberForAPlateNode",
     [](VYN_simpleCase& sc, int, int c, int) { return sc.AddEvidence(c, 1.5); },
     VYN_WRONG_NODE_TYPE,
     kSlicesForm,
     1,
     {}},
    // Existing items: a number or a list in place of an outcome.
    {"NumberIntoAnOutcomeItem",
     [](VYN_simpleCase& sc, int a, int, int) { return sc.SetEvidence(sc.HandleToIndex(a), 2.5); },
     VYN_WRONG_NODE_TYPE,
     kOutcomeForm,
     1,
     {}},
    {"ListIntoAnOutcomeItem",
     [](VYN_simpleCase& sc, int a, int, int) {
       return sc.SetEvidence(sc.HandleToIndex(a), Pairs{{1, 1}});
     },
     VYN_WRONG_NODE_TYPE,
     kOutcomeForm,
     1,
     {}},
    // An equation node has no outcomes: refused as before, its empty item
    // stays, and the log says which form it takes.
    {"OutcomeForAnEquationNode",
     [](VYN_simpleCase& sc, int, int, int e) { return sc.AddEvidence(e, 1); },
     VYN_OUT_OF_RANGE,
     "Node [E] takes a number as its evidence in a case",
     2,
     {}},
    {"OutcomeForAPlateNodeIsSliceZero",
     [](VYN_simpleCase& sc, int, int c, int) { return sc.AddEvidence(c, 1); },
     VYN_NO_ERROR,
     nullptr,
     2,
     {{0, 1}}},
    {"OutcomeIntoAPlateItemReplacesSliceZero",
     [](VYN_simpleCase& sc, int, int c, int) {
       int res = sc.AddEvidence(c, Pairs{{3, 0}, {0, 1}});
       return res != VYN_NO_ERROR ? res : sc.SetEvidence(sc.HandleToIndex(c), 0);
     },
     VYN_NO_ERROR,
     nullptr,
     2,
     {{3, 0}, {0, 0}}},
    {"OutcomeIntoAPlateItemAddsSliceZero",
     [](VYN_simpleCase& sc, int, int c, int) {
       int res = sc.AppendTemporalEvidence(c, 0, 4);
       return res != VYN_NO_ERROR ? res : sc.SetEvidence(sc.HandleToIndex(c), 1);
     },
     VYN_NO_ERROR,
     nullptr,
     2,
     {{4, 0}, {0, 1}}},
};

class ItemFormTest : public CaseTest, public ::testing::WithParamInterface<ItemFormCase> {};

TEST_P(ItemFormTest, EachNodeTakesItsOwnFormOfEvidence) {
  const ItemFormCase& k = GetParam();
  ASSERT_EQ(net.SetTemporalType(c, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  VYN_simpleCase* sc = net.AddCase("forms");
  ASSERT_NE(sc, nullptr);
  ASSERT_EQ(sc->AddEvidence(a, 2), VYN_NO_ERROR);
  if (k.message != nullptr) {
    vyntest::ExpectRefused(k.add(*sc, a, c, e), k.code, k.message);
  } else {
    EXPECT_EQ(k.add(*sc, a, c, e), k.code);
  }
  EXPECT_EQ(sc->GetNumberOfEvidence(), k.items);
  EXPECT_EQ(OutcomeOf(*sc, a), 2);
  if (sc->HandleToIndex(c) >= 0) {
    EXPECT_EQ(PairsOf(*sc, c), k.cPairs);
  }

  // What the case holds is what it sets.
  sc->CaseToNetwork();
  EXPECT_EQ(Val(a)->GetEvidence(), 2);
  for (int slice = 0; slice < net.GetNumberOfSlices(); ++slice) {
    int expected = VYN_OUT_OF_RANGE;
    for (const auto& p : k.cPairs) {
      if (p.first == slice) expected = p.second;
    }
    EXPECT_EQ(Val(c)->GetTemporalEvidence(slice), expected) << "slice " << slice;
  }
}

INSTANTIATE_TEST_SUITE_P(Items, ItemFormTest, ::testing::ValuesIn(kItemForms),
                         [](const ::testing::TestParamInfo<ItemFormCase>& p) { return std::string(p.param.name); });

// Outcome edits of A, with the item holding one outcome of A.

enum class Edit { kDelete, kInsert, kReorder };

struct OutcomeEditCase {
  const char* name;
  Edit edit;
  int position;  // deleted or inserted outcome
  int held;
  int expected;  // -9: the item is gone
};

void PrintTo(const OutcomeEditCase& c, std::ostream* os) { *os << c.name; }

class OutcomeEditTest : public CaseTest, public ::testing::WithParamInterface<OutcomeEditCase> {};

// The reorder of every case: new position i holds old outcome kOrder[i].
const int kOrder[] = {2, 0, 1};

TEST_P(OutcomeEditTest, ItemFollowsTheOutcome) {
  const OutcomeEditCase& k = GetParam();
  VYN_simpleCase* sc = net.AddCase("x");
  VYN_simpleCase* other = net.AddCase("y");
  ASSERT_NE(sc, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(sc->AddEvidence(a, k.held), VYN_NO_ERROR);
  ASSERT_EQ(other->AddEvidence(a, k.held), VYN_NO_ERROR);
  ASSERT_EQ(sc->AddEvidence(c, 1), VYN_NO_ERROR);
  switch (k.edit) {
    case Edit::kDelete:
      ASSERT_EQ(Def(a)->RemoveOutcome(k.position), VYN_NO_ERROR);
      break;
    case Edit::kInsert:
      ASSERT_EQ(Def(a)->InsertOutcome(k.position, "Fresh"), VYN_NO_ERROR);
      break;
    case Edit::kReorder: {
      VYN_intArray order;
      for (int v : kOrder) order.Add(v);
      ASSERT_EQ(Def(a)->ChangeOrderOfOutcomes(order), VYN_NO_ERROR);
      break;
    }
  }
  EXPECT_EQ(OutcomeOf(*sc, a), k.expected);
  EXPECT_EQ(OutcomeOf(*other, a), k.expected);  // every case hears it
  EXPECT_EQ(OutcomeOf(*sc, c), 1);              // other nodes' items stay
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutcomeEditTest,
    ::testing::Values(OutcomeEditCase{"DeleteBelowMovesDown", Edit::kDelete, 1, 2, 1},
                      OutcomeEditCase{"DeleteHeldRemovesItem", Edit::kDelete, 1, 1, -9},
                      OutcomeEditCase{"DeleteAboveKeeps", Edit::kDelete, 1, 0, 0},
                      OutcomeEditCase{"InsertAtHeldMovesUp", Edit::kInsert, 1, 1, 2},
                      OutcomeEditCase{"InsertAboveKeeps", Edit::kInsert, 1, 0, 0},
                      OutcomeEditCase{"InsertAtEndKeeps", Edit::kInsert, 3, 2, 2},
                      OutcomeEditCase{"ReorderFirst", Edit::kReorder, 0, 0, 1},
                      OutcomeEditCase{"ReorderMiddle", Edit::kReorder, 0, 1, 2},
                      OutcomeEditCase{"ReorderLast", Edit::kReorder, 0, 2, 0}),
    [](const ::testing::TestParamInfo<OutcomeEditCase>& p) { return std::string(p.param.name); });

TEST_F(CaseTest, PlateItemsFollowOutcomeEditsPairByPair) {
  // A plate node's children are plate or terminal nodes.
  ASSERT_EQ(net.SetTemporalType(b, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  ASSERT_EQ(net.SetTemporalType(a, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  VYN_simpleCase* sc = net.AddCase("plate");
  ASSERT_EQ(sc->AddEvidence(a, Pairs{{0, 1}, {3, 2}, {4, 0}, {6, 1}}), VYN_NO_ERROR);

  ASSERT_EQ(Def(a)->InsertOutcome(1, "Fresh"), VYN_NO_ERROR);
  EXPECT_EQ(PairsOf(*sc, a), (Pairs{{0, 2}, {3, 3}, {4, 0}, {6, 2}}));

  VYN_intArray order;  // new outcomes: old 3, 0, 1, 2
  for (int v : {3, 0, 1, 2}) order.Add(v);
  ASSERT_EQ(Def(a)->ChangeOrderOfOutcomes(order), VYN_NO_ERROR);
  EXPECT_EQ(PairsOf(*sc, a), (Pairs{{0, 3}, {3, 0}, {4, 1}, {6, 3}}));

  ASSERT_EQ(Def(a)->RemoveOutcome(3), VYN_NO_ERROR);
  EXPECT_EQ(PairsOf(*sc, a), (Pairs{{3, 0}, {4, 1}}));
  ASSERT_EQ(Def(a)->RemoveOutcome(0), VYN_NO_ERROR);
  EXPECT_EQ(PairsOf(*sc, a), (Pairs{{4, 0}}));
}

TEST_F(CaseTest, DeletedNodeLeavesItemsAndTargets) {
  VYN_simpleCase* sc = net.AddCase("d");
  ASSERT_EQ(sc->AddEvidence(c, 1), VYN_NO_ERROR);
  ASSERT_EQ(sc->AddEvidence(b, 0), VYN_NO_ERROR);
  ASSERT_EQ(sc->AddTarget(c), VYN_NO_ERROR);
  ASSERT_EQ(sc->AddTarget(a), VYN_NO_ERROR);

  ASSERT_EQ(net.DeleteNode(c), VYN_NO_ERROR);
  EXPECT_EQ(sc->HandleToIndex(c), VYN_INVALID_VALUE);
  EXPECT_EQ(OutcomeOf(*sc, b), 0);
  ASSERT_EQ(sc->GetNumberOfTargets(), 1);
  EXPECT_EQ(sc->GetTarget(0), a);

  // A node that takes the freed handle inherits nothing from the case.
  ASSERT_EQ(net.AddNode(VYN_CPT, "Late"), c);
  sc->CaseToNetwork();
  EXPECT_EQ(net.IsTarget(c), 0);
  EXPECT_FALSE(Val(c)->IsObserved());
  EXPECT_EQ(net.IsTarget(a), 1);
  EXPECT_EQ(Val(b)->GetEvidence(), 0);
}

TEST_F(CaseTest, WithSyncOffItemsStayAndStaleOnesAreSkipped) {
  VYN_simpleCase* sc = net.AddCase("s");
  ASSERT_EQ(sc->AddEvidence(c, 1), VYN_NO_ERROR);
  ASSERT_EQ(sc->AddEvidence(a, 2), VYN_NO_ERROR);
  ASSERT_EQ(sc->AddTarget(c), VYN_NO_ERROR);
  net.EnableSyncCases(false);
  EXPECT_FALSE(net.IsEnableSyncCases());

  ASSERT_EQ(Def(a)->RemoveOutcome(2), VYN_NO_ERROR);
  ASSERT_EQ(net.DeleteNode(c), VYN_NO_ERROR);
  EXPECT_EQ(OutcomeOf(*sc, c), 1);
  EXPECT_EQ(OutcomeOf(*sc, a), 2);
  EXPECT_EQ(sc->IsTarget(c), 1);

  // The free handle is passed over, and the outcome that A no longer has is
  // refused by its value.
  sc->CaseToNetwork();
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"Outcome 2 of node [A] does not exist: the node has 2 outcomes"});
  EXPECT_EQ(net.GetNumberOfTargets(), 0);
  EXPECT_FALSE(Val(a)->IsObserved());
  net.EnableSyncCases(true);
  EXPECT_TRUE(net.IsEnableSyncCases());
}

struct TypeChangeCase {
  const char* name;
  int type;
  bool kept;
};

void PrintTo(const TypeChangeCase& c, std::ostream* os) { *os << c.name; }

class TypeChangeTest : public CaseTest, public ::testing::WithParamInterface<TypeChangeCase> {};

TEST_P(TypeChangeTest, ItemStaysOnlyForTheSameKindOfEvidence) {
  const TypeChangeCase& k = GetParam();
  VYN_simpleCase* sc = net.AddCase("k");
  ASSERT_EQ(sc->AddEvidence(c, 1), VYN_NO_ERROR);
  ASSERT_EQ(net.GetNode(c)->ChangeType(k.type), VYN_NO_ERROR);
  EXPECT_EQ(OutcomeOf(*sc, c), k.kept ? 1 : -9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypeChangeTest,
    ::testing::Values(TypeChangeCase{"ToTruthTableKeeps", VYN_TRUTHTABLE, true},
                      TypeChangeCase{"ToEquationRemoves", VYN_EQUATION, false},
                      TypeChangeCase{"ToUtilityRemoves", VYN_TABLE, false}),
    [](const ::testing::TestParamInfo<TypeChangeCase>& p) { return std::string(p.param.name); });

TEST_F(CaseTest, EquationItemStaysWhileTheNodeStaysAnEquation) {
  VYN_simpleCase* sc = net.AddCase("q");
  ASSERT_EQ(sc->AddEvidence(e, 4.0), VYN_NO_ERROR);
  ASSERT_EQ(net.GetNode(e)->ChangeType(VYN_CPT), VYN_NO_ERROR);
  EXPECT_EQ(sc->HandleToIndex(e), VYN_INVALID_VALUE);
}

TEST_F(CaseTest, TemporalTypeChangesMoveEvidenceToAndFromSliceZero) {
  VYN_simpleCase* sc = net.AddCase("p");
  ASSERT_EQ(sc->AddEvidence(a, 2), VYN_NO_ERROR);
  // B and C are plate nodes when their lists are given.
  ASSERT_EQ(net.SetTemporalType(b, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  ASSERT_EQ(net.SetTemporalType(c, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  ASSERT_EQ(sc->AddEvidence(b, Pairs{{0, 1}, {3, 0}}), VYN_NO_ERROR);
  ASSERT_EQ(sc->AddEvidence(c, Pairs{{3, 0}}), VYN_NO_ERROR);

  ASSERT_EQ(net.SetTemporalType(a, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  EXPECT_EQ(OutcomeOf(*sc, a), -1);
  EXPECT_EQ(PairsOf(*sc, a), (Pairs{{0, 2}}));

  // B's parent A is a plate node now: B may become a terminal node.
  ASSERT_EQ(net.SetTemporalType(b, VYN_TEMPORAL_TERMINAL), VYN_NO_ERROR);
  EXPECT_EQ(OutcomeOf(*sc, b), 1);
  EXPECT_EQ(PairsOf(*sc, b), Pairs{});

  ASSERT_EQ(net.SetTemporalType(c, VYN_TEMPORAL_ANCHOR), VYN_NO_ERROR);
  EXPECT_EQ(sc->HandleToIndex(c), VYN_INVALID_VALUE);

  // Between two kinds that are not plate nothing moves; an item without an
  // outcome becomes a plate item with an empty list.
  ASSERT_EQ(sc->AddEvidence(c, 1), VYN_NO_ERROR);
  ASSERT_EQ(net.SetTemporalType(c, VYN_TEMPORAL_NORMAL), VYN_NO_ERROR);
  EXPECT_EQ(OutcomeOf(*sc, c), 1);
  ASSERT_EQ(sc->AddEvidence(e, 1.0), VYN_NO_ERROR);
  ASSERT_EQ(net.SetTemporalType(e, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  EXPECT_EQ(PairsOf(*sc, e), Pairs{});
}

TEST_F(CaseTest, NetworkToCaseAndBackGivesTheSameEvidenceAndTargets) {
  ASSERT_EQ(Val(a)->SetEvidence(2), VYN_NO_ERROR);
  ASSERT_EQ(Val(e)->SetEvidence(1.5), VYN_NO_ERROR);
  ASSERT_EQ(Val(c)->SetPropagatedEvidence(1), VYN_NO_ERROR);
  ASSERT_EQ(net.SetTarget(b), VYN_NO_ERROR);
  ASSERT_EQ(net.SetTarget(c), VYN_NO_ERROR);

  VYN_simpleCase* sc = net.AddCase("saved");
  sc->SetDescription("what was seen");
  sc->SetCategory("tests");
  sc->SetCreated(7);
  ASSERT_EQ(sc->AddEvidence(b, 0), VYN_NO_ERROR);  // replaced by the save
  sc->NetworkToCase();
  EXPECT_EQ(sc->GetName(), "saved");
  EXPECT_EQ(sc->GetDescription(), "what was seen");
  EXPECT_EQ(sc->GetCategory(), "tests");
  EXPECT_EQ(sc->GetCreated(), 7);
  ASSERT_EQ(sc->GetNumberOfEvidence(), 3);
  EXPECT_EQ(sc->GetHandle(0), a);
  EXPECT_EQ(sc->GetHandle(1), c);
  EXPECT_EQ(sc->GetHandle(2), e);
  ASSERT_EQ(sc->GetNumberOfTargets(), 2);
  EXPECT_EQ(sc->GetTarget(0), b);
  EXPECT_EQ(sc->GetTarget(1), c);

  // Change the network, then restore the case.
  net.ClearAllEvidence();
  ASSERT_EQ(Val(b)->SetEvidence(1), VYN_NO_ERROR);
  ASSERT_EQ(net.UnSetTarget(c), VYN_NO_ERROR);
  ASSERT_EQ(net.SetTarget(a), VYN_NO_ERROR);
  sc->CaseToNetwork();

  EXPECT_EQ(Val(a)->GetEvidence(), 2);
  EXPECT_FALSE(Val(b)->IsObserved());
  EXPECT_EQ(Val(c)->GetEvidence(), 1);
  EXPECT_EQ(Val(c)->GetValueFlags() & (VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE),
            VYN_VALUE_EVIDENCE);
  double x = 0.0;
  EXPECT_EQ(Val(e)->GetEvidence(x), VYN_NO_ERROR);
  EXPECT_DOUBLE_EQ(x, 1.5);
  EXPECT_EQ(net.GetNumberOfTargets(), 2);
  EXPECT_EQ(net.IsTarget(a), 0);
  EXPECT_EQ(net.IsTarget(b), 1);
  EXPECT_EQ(net.IsTarget(c), 1);
}

TEST_F(CaseTest, CopiedNetworkHasCasesOfItsOwn) {
  VYN_simpleCase* sc = net.AddCase("kept");
  ASSERT_EQ(sc->AddEvidence(a, 1), VYN_NO_ERROR);
  ASSERT_EQ(net.SetTemporalType(b, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  ASSERT_EQ(sc->AddEvidence(b, Pairs{{2, 1}}), VYN_NO_ERROR);
  ASSERT_EQ(sc->AddTarget(c), VYN_NO_ERROR);
  sc->SetModified(11);
  net.EnableSyncCases(false);

  VYN_network copy(net);
  ASSERT_EQ(copy.GetNumberOfCases(), 1);
  EXPECT_FALSE(copy.IsEnableSyncCases());
  VYN_simpleCase* cc = copy.GetCase("kept");
  ASSERT_NE(cc, nullptr);
  ASSERT_NE(cc, sc);
  EXPECT_EQ(cc->GetModified(), 11);
  EXPECT_EQ(OutcomeOf(*cc, a), 1);
  EXPECT_EQ(PairsOf(*cc, b), (Pairs{{2, 1}}));
  EXPECT_EQ(cc->GetTarget(0), c);

  // The copy's cases belong to the copy: its names, its nodes.
  EXPECT_EQ(copy.AddCase("kept"), nullptr);
  EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{"There is already a case named [kept]"});
  copy.EnableSyncCases(true);
  ASSERT_EQ(copy.DeleteNode(a), VYN_NO_ERROR);
  EXPECT_EQ(cc->HandleToIndex(a), VYN_INVALID_VALUE);
  EXPECT_EQ(OutcomeOf(*sc, a), 1);
  cc->CaseToNetwork();
  EXPECT_EQ(copy.IsTarget(c), 1);
  EXPECT_EQ(net.IsTarget(c), 0);

  // Assigning over a network with cases replaces them.
  VYN_network other;
  ASSERT_NE(other.AddCase("gone"), nullptr);
  ASSERT_EQ(other.Copy(net, false), VYN_NO_ERROR);
  EXPECT_EQ(other.GetCase("gone"), nullptr);
  EXPECT_NE(other.GetCase("kept"), nullptr);

  net.Flush();
  EXPECT_EQ(net.GetNumberOfCases(), 0);
}

}  // namespace
}  // namespace casemanager_test
