// Decision lists and the list-of-decisions value: the choices and their
// values, the parents a decision accepts, the conversions to and from the
// CPT, and the decision as the node's evidence. Networks are built per test
// from these shapes (arcs point down, outcome counts in brackets):
//
//   informed decision:   P[2] (CPT)      decision with a child:   D (decision)
//                          |                                        |
//                          D (decision)                             C[2] (CPT)
//
//   chance node turned decision:   P[2] -> C[Low, Mid, High] -> K[2]
#include "definitions/deflist.h"

#include "definitions/defcpt.h"
#include "definitions/valbeliefvector.h"
#include "definitions/vallistofdecisions.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "netbuild.h"
#include "vyntest.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace deflist_test {
namespace {

// Each item is appended in order.
VYN_intArray Ints(std::initializer_list<int> items) {
  VYN_intArray out;
  for (int v : items) out.Add(v);
  return out;
}

// Filled through the vector view, as the readers do.
VYN_doubleArray Doubles(const std::vector<double>& items) {
  VYN_doubleArray out;
  out.SetSize(static_cast<int>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) out[static_cast<int>(i)] = items[i];
  return out;
}

// Each C string is appended in order.
VYN_stringArray Strings(std::initializer_list<const char*> items) {
  VYN_stringArray out;
  for (const char* s : items) out.Add(s);
  return out;
}

// A definition with no outcome list yields an empty vector instead of a failure.
std::vector<std::string> Names(VYN_nodeDefinition& def) {
  std::vector<std::string> out;
  VYN_idArray* ids = def.GetOutcomesNames();
  for (int i = 0; ids != nullptr && i < ids->NumItems(); ++i) out.push_back(ids->Subscript(i));
  return out;
}

// The entries are copied in index order.
std::vector<double> Items(const VYN_doubleArray& a) {
  std::vector<double> out;
  for (int i = 0; i < a.NumItems(); ++i) out.push_back(a[i]);
  return out;
}

// The matrix is read flat in its storage order, for example the child's table column by column in
// ReorderingMovesNamesValuesAndTheChildsColumns.
std::vector<double> Data(const VYN_Dmatrix& m) {
  std::vector<double> out;
  for (int i = 0; i < m.GetSize(); ++i) out.push_back(m.GetItems()[i]);
  return out;
}

// Each entry is allowed an error of 1e-9. The size ASSERT returns early so the loop never reads
// past either vector.
void ExpectData(const VYN_Dmatrix& m, const std::vector<double>& expected) {
  std::vector<double> got = Data(m);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], expected[k], 1e-9) << "entry " << k;
}

// A ready definition of any kind id, standing for kinds that are not built
// here (equations) or that a decision refuses.
class FakeDefinition : public VYN_nodeDefinition {
 public:
  using VYN_nodeDefinition::operator=;
  // GetType reports whatever kind id is passed here, so Clone can be handed a source of any kind
  // without building that kind. Handle -1 with no network makes an unbound source.
  FakeDefinition(int nodeHandle, VYN_network* net, int typeId)
      : VYN_nodeDefinition(nodeHandle, net), type(typeId) {}
  int GetType() const override { return type; }
  const char* GetTypeName() const override { return "FAKE"; }

 private:
  // This is the kind id returned by GetType.
  int type;
};

class ListTest : public vyntest::VynTest {
 protected:
  // These use dynamic_cast on pointers, so a node of another kind yields nullptr. The tests check
  // for this with ASSERT_NE.
  VYN_list* List(int h) { return dynamic_cast<VYN_list*>(net.GetNode(h)->Definition()); }
  VYN_cpt* Cpt(int h) { return dynamic_cast<VYN_cpt*>(net.GetNode(h)->Definition()); }
  // This is the node's value, not its definition. For a decision it is the list of decisions that
  // holds evidence and utilities.
  VYN_listOfDecisions* Decisions(int h) {
    return dynamic_cast<VYN_listOfDecisions*>(net.GetNode(h)->Value());
  }
  std::vector<std::string> Choices(int h) { return Names(*net.GetNode(h)->Definition()); }

  // net is declared first, so it is alive when build binds to it.
  VYN_network net;
  vyntest::Builder build{net};
};

// These are the names a new decision starts with, and what it falls back to when fewer than two
// choices are asked for.
const std::vector<std::string> kTwoChoices = {"Choice0", "Choice1"};

TEST_F(ListTest, NewDecisionHasTwoChoicesNoValuesAndAValuePerChoice) {
  int d = build.Node(VYN_LIST, "D");
  VYN_list* list = List(d);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetType(), VYN_LIST);
  EXPECT_STREQ(list->GetTypeName(), "LIST");
  EXPECT_EQ(Choices(d), kTwoChoices);
  EXPECT_EQ(list->GetNumberOfOutcomes(), 2);
  EXPECT_EQ(list->GetSize(), 2);
  EXPECT_EQ(list->Values().NumItems(), 0);
  EXPECT_TRUE(list->IsReady());
  EXPECT_TRUE(list->IsConsistent());

  // GetDefinition hands back the outcome-name array itself, the same pointer that GetOutcomesNames
  // returns.
  VYN_stringArray* texts = nullptr;
  ASSERT_EQ(list->GetDefinition(&texts), VYN_NO_ERROR);
  EXPECT_EQ(texts, list->GetOutcomesNames());

  ASSERT_NE(Decisions(d), nullptr);
  EXPECT_EQ(Decisions(d)->GetType(), VYN_LISTOFDECISIONS);
  EXPECT_EQ(Decisions(d)->GetSize(), 2);
  // No decision has been made yet, so GetEvidence returns the OUT_OF_RANGE code instead of an
  // index.
  EXPECT_EQ(Decisions(d)->GetEvidence(), VYN_OUT_OF_RANGE);
  EXPECT_TRUE(net.GetNode(d)->IsReady());
}

TEST_F(ListTest, SetNumberOfChoicesKeepsAtLeastTwoAndDropsTheValues) {
  const struct {
    int count;
    std::vector<std::string> names;
  } cases[] = {
      {1, kTwoChoices},
      {0, kTwoChoices},
      {-4, kTwoChoices},
      {3, {"Choice0", "Choice1", "Choice2"}},
  };
  // Each case uses a fresh decision given the values {4, 5}. Any count below 2 still gives two
  // choices, and every call clears the values.
  for (const auto& c : cases) {
    int d = build.Node(VYN_LIST, nullptr);
    ASSERT_EQ(List(d)->ChangeChoicesValues(Doubles({4, 5})), VYN_NO_ERROR);
    EXPECT_EQ(List(d)->SetNumberOfChoices(c.count), VYN_NO_ERROR) << c.count;
    EXPECT_EQ(Choices(d), c.names) << c.count;
    EXPECT_EQ(List(d)->GetSize(), static_cast<int>(c.names.size())) << c.count;
    EXPECT_EQ(List(d)->Values().NumItems(), 0) << c.count;
  }
}

TEST_F(ListTest, NameListsAreRepairedAndTheirCountTaken) {
  int d = build.Node(VYN_LIST, "D");
  ASSERT_EQ(List(d)->SetNumberOfChoices(Strings({"Go", "Stay", "Wait"})), VYN_NO_ERROR);
  EXPECT_EQ(Choices(d), (std::vector<std::string>{"Go", "Stay", "Wait"}));
  EXPECT_EQ(List(d)->GetSize(), 3);

  // The duplicate and the name with a space are repaired, not refused. Only the kept first name,
  // the count of 3 and consistency are checked.
  ASSERT_EQ(List(d)->SetNumberOfChoices(Strings({"Go", "Go", "bad name"})), VYN_NO_ERROR);
  EXPECT_EQ(List(d)->GetNumberOfOutcomes(), 3);
  EXPECT_EQ(Choices(d)[0], "Go");
  EXPECT_TRUE(List(d)->IsConsistent());

  // The names of SetDefinition replace the choices and bring their count.
  ASSERT_EQ(List(d)->ChangeChoicesValues(Doubles({1, 2, 3})), VYN_NO_ERROR);
  // The values {1, 2, 3} survive the new names, even though there are now four choices.
  ASSERT_EQ(List(d)->SetDefinition(Strings({"A", "B", "C", "E"})), VYN_NO_ERROR);
  EXPECT_EQ(Choices(d), (std::vector<std::string>{"A", "B", "C", "E"}));
  EXPECT_EQ(List(d)->GetNumberOfOutcomes(), 4);
  EXPECT_EQ(List(d)->GetSize(), 4);
  EXPECT_EQ(Items(List(d)->Values()), (std::vector<double>{1, 2, 3}));
  // A one-name list is padded to the minimum of two with the default name Choice1.
  ASSERT_EQ(List(d)->SetDefinition(Strings({"Only"})), VYN_NO_ERROR);
  EXPECT_EQ(Choices(d), (std::vector<std::string>{"Only", "Choice1"}));
  EXPECT_EQ(List(d)->GetNumberOfOutcomes(), 2);
  // A choice added afterwards goes at the end of the real list.
  ASSERT_EQ(List(d)->AddChoice("Late"), VYN_NO_ERROR);
  EXPECT_EQ(Choices(d), (std::vector<std::string>{"Only", "Choice1", "Late"}));
}

TEST_F(ListTest, NewChoiceListsAreRefusedWhileTheDecisionHasChildren) {
  int d = build.Node(VYN_LIST, "D");
  int c = build.Node(VYN_CPT, "C");
  ASSERT_EQ(net.AddArc(d, c), VYN_NO_ERROR);

  // Every route to a whole new list is refused while C depends on D. The names and count checked
  // below stay as they were.
  vyntest::ExpectRefused(List(d)->SetNumberOfChoices(3), VYN_NODE_HAS_CHILDREN,
                         "Node [D] cannot take a new outcome list: it has children");
  vyntest::ExpectRefused(List(d)->SetNumberOfChoices(Strings({"A", "B", "C"})), VYN_NODE_HAS_CHILDREN,
                         "Node [D] cannot take a new outcome list: it has children");
  vyntest::ExpectRefused(List(d)->SetDefinition(Strings({"A", "B", "C"})), VYN_NODE_HAS_CHILDREN,
                         "Node [D] cannot take a new outcome list: it has children");
  EXPECT_EQ(Choices(d), kTwoChoices);
  EXPECT_EQ(List(d)->GetNumberOfOutcomes(), 2);

  // A single new choice is told to the child, whose table grows.
  ASSERT_EQ(List(d)->AddChoice("Wait"), VYN_NO_ERROR);
  EXPECT_EQ(Choices(d), (std::vector<std::string>{"Choice0", "Choice1", "Wait"}));
  EXPECT_EQ(Cpt(c)->Table().GetSizeOfDimension(0), 3);
  EXPECT_EQ(Cpt(c)->GetSize(), 6);
}

TEST_F(ListTest, ChoiceEdits) {
  int d = build.Node(VYN_LIST, "D");
  VYN_list* list = List(d);
  // Trace: [Choice0, Choice1] gets "Go". The name with spaces is stored as Choice3. The taken "Go"
  // inserted at 0 is stored as Choice4.
  ASSERT_EQ(list->AddChoice("Go"), VYN_NO_ERROR);
  ASSERT_EQ(list->AddChoice("not an identifier"), VYN_NO_ERROR);
  ASSERT_EQ(list->InsertChoice(0, "Go"), VYN_NO_ERROR);  // taken: a free name instead
  EXPECT_EQ(Choices(d),
            (std::vector<std::string>{"Choice4", "Choice0", "Choice1", "Go", "Choice3"}));
  const std::string noChoice = ": it has 5 outcomes";
  // With 5 choices, position 6 and position -1 are both outside the list.
  vyntest::ExpectRefused(list->InsertChoice(6, "Far"), VYN_OUT_OF_RANGE,
                         "Node [D] has no outcome at position 6" + noChoice);
  vyntest::ExpectRefused(list->InsertChoice(-1, "Far"), VYN_OUT_OF_RANGE,
                         "Node [D] has no outcome at position -1" + noChoice);

  EXPECT_EQ(list->RenameChoice(0, "First"), VYN_NO_ERROR);
  // Renaming to a name held by another choice is refused, and the message names the holder,
  // position 3.
  vyntest::ExpectRefused(list->RenameChoice(1, "Go"), VYN_OUT_OF_RANGE,
                         "Node [D] cannot take the outcome identifier [Go]: outcome 3 has it");
  vyntest::ExpectRefused(list->RenameChoice(5, "Sixth"), VYN_OUT_OF_RANGE,
                         "Node [D] has no outcome at position 5" + noChoice);
  vyntest::ExpectRefused(list->RemoveChoice(5), VYN_OUT_OF_RANGE, "Node [D] has no outcome at position 5" + noChoice);
  // Removing position 1 drops Choice0. The size follows the choice count, now 4.
  ASSERT_EQ(list->RemoveChoice(1), VYN_NO_ERROR);
  EXPECT_EQ(Choices(d), (std::vector<std::string>{"First", "Choice1", "Go", "Choice3"}));
  EXPECT_EQ(list->GetSize(), 4);

  char buffer[16];
  // "Choice4" is free again after position 0 was renamed to First, so it fits in the 16-byte
  // buffer.
  ASSERT_EQ(list->CreateUniqueChoiceName(buffer, sizeof buffer), VYN_NO_ERROR);
  EXPECT_STREQ(buffer, "Choice4");
  char tiny[4];
  // "Choice4" plus its terminator needs 8 bytes. A 4-byte buffer is refused and left holding the
  // empty string.
  EXPECT_EQ(list->CreateUniqueChoiceName(tiny, sizeof tiny), VYN_OUT_OF_RANGE);
  EXPECT_STREQ(tiny, "");

  vyntest::ExpectRefused(list->RenameChoices(Strings({"A", "B"})), VYN_OUT_OF_RANGE,
                         "Node [D] takes 4 outcome identifiers, one per outcome: 2 given");
  // With the right count, duplicates and a name starting with a digit are repaired instead of
  // refused.
  ASSERT_EQ(list->RenameChoices(Strings({"A", "B", "A", "9x"})), VYN_NO_ERROR);
  EXPECT_EQ(list->GetNumberOfOutcomes(), 4);
  EXPECT_EQ(Choices(d)[0], "A");
  EXPECT_TRUE(list->IsConsistent());

  int two = build.Node(VYN_LIST, "Two");
  // The minimum of two choices makes removal from a two-choice decision fail, and both names stay.
  vyntest::ExpectRefused(List(two)->RemoveChoice(0), VYN_OUT_OF_RANGE,
                         "Node [Two] cannot lose an outcome: it keeps at least 2");
  EXPECT_EQ(Choices(two), kTwoChoices);
}

TEST_F(ListTest, ValuesOfChoices) {
  int d = build.Node(VYN_LIST, "D");
  VYN_list* list = List(d);
  // Fewer values than choices is refused, but three values for two choices is accepted as given.
  vyntest::ExpectRefused(list->ChangeChoicesValues(Doubles({1.5})), VYN_OUT_OF_RANGE,
                         "Node [D] takes 2 values, one per choice: 1 given");
  ASSERT_EQ(list->ChangeChoicesValues(Doubles({1.5, -2.5, 9})), VYN_NO_ERROR);
  EXPECT_EQ(Items(list->Values()), (std::vector<double>{1.5, -2.5, 9}));
  // The position is checked against the choice count, 2, not the values count, 3.
  vyntest::ExpectRefused(list->ChangeChoiceValue(2, 7), VYN_OUT_OF_RANGE,
                         "Node [D] has no outcome at position 2: it has 2 outcomes");
  vyntest::ExpectRefused(list->ChangeChoiceValue(-1, 7), VYN_OUT_OF_RANGE,
                         "Node [D] has no outcome at position -1: it has 2 outcomes");
  ASSERT_EQ(list->ChangeChoiceValue(1, 7), VYN_NO_ERROR);
  EXPECT_EQ(Items(list->Values()), (std::vector<double>{1.5, 7, 9}));

  // An ordinary name numerises to its index; one that starts like a number
  // spelling reads as that number.
  ASSERT_EQ(list->NumerizeChoice(1), VYN_NO_ERROR);
  // Choice1 at position 1 has no leading number, so it takes its index 1.
  EXPECT_EQ(list->Values()[1], 1.0);
  ASSERT_EQ(list->iRenameChoice(0, "infinite"), VYN_NO_ERROR);
  // "infinite" begins with the spelling inf, so the value becomes infinity. "nanny" likewise reads
  // as NaN.
  EXPECT_EQ(list->Values()[0], std::numeric_limits<double>::infinity());
  ASSERT_EQ(list->iRenameChoice(1, "nanny"), VYN_NO_ERROR);
  EXPECT_TRUE(std::isnan(list->Values()[1]));
  vyntest::ExpectRefused(list->iRenameChoice(1, "infinite"), VYN_OUT_OF_RANGE,  // taken
                         "Node [D] cannot take the outcome identifier [infinite]: outcome 0 has it");
  vyntest::ExpectRefused(list->NumerizeChoice(3), VYN_OUT_OF_RANGE,
                         "Node [D] has no outcome at position 3: it has 2 outcomes");

  // Numbers set as the definition are taken without a test.
  ASSERT_EQ(list->SetDefinition(Doubles({3, 4, 5, 6})), VYN_NO_ERROR);
  // GetDefinition with a number array returns the values just set, four of them for two choices.
  VYN_doubleArray* values = nullptr;
  ASSERT_EQ(list->GetDefinition(&values), VYN_NO_ERROR);
  EXPECT_EQ(Items(*values), (std::vector<double>{3, 4, 5, 6}));

  // A fresh decision has no values: setting one makes room for it.
  int fresh = build.Node(VYN_LIST, "Fresh");
  // Numerizing needs an existing value at that position, and a fresh decision has none.
  vyntest::ExpectRefused(List(fresh)->NumerizeChoice(0), VYN_OUT_OF_RANGE,
                         "Node [Fresh] has no value for its choice at position 0: it has 0 values");
  // Setting position 1 grows the values to two and fills the gap with 0.
  ASSERT_EQ(List(fresh)->ChangeChoiceValue(1, 4.25), VYN_NO_ERROR);
  EXPECT_EQ(Items(List(fresh)->Values()), (std::vector<double>{0, 4.25}));
  // "Go" is not a number, and the values are unchanged.
  ASSERT_EQ(List(fresh)->iRenameChoice(0, "Go"), VYN_NO_ERROR);
  EXPECT_EQ(Items(List(fresh)->Values()), (std::vector<double>{0, 4.25}));
}

// Only the leading number is read, and leading spaces are skipped. When nothing is read, the
// result is OUT_OF_RANGE and value is reset to 0. The start value 99 shows that the write happens.
void ExpectLeadingNumbersRead() {
  const struct {
    const char* text;
    int result;
    double value;
  } cases[] = {
      {"2.5abc", VYN_NO_ERROR, 2.5},  {"-1e3", VYN_NO_ERROR, -1000.0},
      {" 7", VYN_NO_ERROR, 7.0},      {"abc", VYN_OUT_OF_RANGE, 0.0},
      {"", VYN_OUT_OF_RANGE, 0.0},    {nullptr, VYN_OUT_OF_RANGE, 0.0},
  };
  for (const auto& c : cases) {
    double value = 99.0;
    // StringToDouble is static, so no decision is needed. A null text is printed as "null" so the
    // failure message stays readable.
    EXPECT_EQ(VYN_list::StringToDouble(c.text, value), c.result) << (c.text ? c.text : "null");
    EXPECT_EQ(value, c.value) << (c.text ? c.text : "null");
  }
}

TEST_F(ListTest, StringToDoubleReadsTheLeadingNumber) { ExpectLeadingNumbersRead(); }

// The same cases must hold under the locale the macro sets, so "2.5abc" still reads 2.5.
TEST_F(ListTest, StringToDoubleIgnoresACommaLocale) {
  VYN_WITH_COMMA_LOCALE(locale);
  ExpectLeadingNumbersRead();
}

TEST_F(ListTest, ReorderingMovesNamesValuesAndTheChildsColumns) {
  int d = build.Node(VYN_LIST, "D");
  int c = build.Node(VYN_CPT, "C");
  ASSERT_EQ(net.AddArc(d, c), VYN_NO_ERROR);
  ASSERT_EQ(List(d)->ChangeChoicesValues(Doubles({10, 20})), VYN_NO_ERROR);
  // Column 0 {0.9, 0.1} belongs to Choice0 and column 1 {0.2, 0.8} to Choice1.
  ASSERT_EQ(Cpt(c)->SetProbabilities(Doubles({0.9, 0.1, 0.2, 0.8})), VYN_NO_ERROR);

  // The order must be a permutation of exactly the choice positions. A repeated index and a third
  // index are both refused.
  vyntest::ExpectRefused(List(d)->ChangeOrderOfChoices(Ints({0, 0})), VYN_OUT_OF_RANGE,
                         "Node [D] cannot take that order of its outcomes: it is not a permutation of the 2 positions");
  vyntest::ExpectRefused(List(d)->ChangeOrderOfChoices(Ints({1, 0, 2})), VYN_OUT_OF_RANGE,
                         "Node [D] cannot take that order of its outcomes: it is not a permutation of the 2 positions");
  // The names and values swap, and the child's two columns swap with them.
  ASSERT_EQ(List(d)->ChangeOrderOfChoices(Ints({1, 0})), VYN_NO_ERROR);
  EXPECT_EQ(Choices(d), (std::vector<std::string>{"Choice1", "Choice0"}));
  EXPECT_EQ(Items(List(d)->Values()), (std::vector<double>{20, 10}));
  ExpectData(Cpt(c)->Table(), {0.2, 0.8, 0.9, 0.1});

  // A values list of another length stays as it is.
  ASSERT_EQ(List(d)->SetDefinition(Doubles({1, 2, 3})), VYN_NO_ERROR);
  // Values whose count differs from the choice count are not reordered.
  ASSERT_EQ(List(d)->ChangeOrderOfChoices(Ints({1, 0})), VYN_NO_ERROR);
  EXPECT_EQ(Items(List(d)->Values()), (std::vector<double>{1, 2, 3}));
}

TEST_F(ListTest, ParentsOfOtherKindsAreRefused) {
  ExpectMessages();
  int d = build.Node(VYN_LIST, "D");
  int p = build.Node(VYN_CPT, "P");
  int q = build.Node(VYN_LIST, "Q");
  int u = build.Node(VYN_TABLE, "U");
  int g = build.Node(VYN_CAST, "G");
  // CPT and decision parents are accepted. TABLE and CAST parents are refused with
  // WRONG_NODE_TYPE, and no arc is made.
  EXPECT_EQ(net.AddArc(p, d), VYN_NO_ERROR);
  EXPECT_EQ(net.AddArc(q, d), VYN_NO_ERROR);
  for (int refused : {u, g}) {
    ErrorH.Flush();
    EXPECT_EQ(net.AddArc(refused, d), VYN_WRONG_NODE_TYPE);
    EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "Arc rejected by child node");
    EXPECT_EQ(net.IsThisGuyMyParent(d, refused), 0);
  }
  // Handles -1 and 1000 name no node, so AddParent refuses them and the parent count stays 2.
  EXPECT_EQ(List(d)->AddParent(-1), VYN_OUT_OF_RANGE);
  EXPECT_EQ(List(d)->AddParent(1000), VYN_OUT_OF_RANGE);
  EXPECT_EQ(net.NumParents(d), 2);
}

TEST_F(ListTest, StructureCheckDropsAParentThatLostItsOutcomes) {
  int p = build.Node(VYN_CPT, "P");
  int d = build.Node(VYN_LIST, "D");
  ASSERT_EQ(net.AddArc(p, d), VYN_NO_ERROR);
  ExpectMessages();
  // Once P is a TABLE, D can no longer have it as a parent. The arc is removed with one logged
  // message, and D's choices are untouched.
  ASSERT_EQ(net.GetNode(p)->ChangeType(VYN_TABLE), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"The type change of node [P] to TABLE removes the arc from node [P] to node [D]"});
  EXPECT_EQ(net.NumParents(d), 0);
  EXPECT_EQ(Choices(d), kTwoChoices);
}

TEST_F(ListTest, ChanceNodeTurnsIntoDecisionAndBack) {
  int p = build.Node(VYN_CPT, "P");
  int c = build.Node(VYN_CPT, "C");
  int k = build.Node(VYN_CPT, "K");
  // C gets three named states, so K's table has 3 columns of 2 entries.
  ASSERT_EQ(Cpt(c)->SetNumberOfStates(Strings({"Low", "Mid", "High"})), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(p, c), VYN_NO_ERROR);
  ASSERT_EQ(net.AddArc(c, k), VYN_NO_ERROR);
  const std::vector<std::string> names = {"Low", "Mid", "High"};

  // A decision keeps no parents of a chance node's; the type change says so.
  ExpectMessages();
  // C keeps its names, loses P's arc, and keeps its child. K's size stays 3 * 2 = 6, and the new
  // decision has no values.
  ASSERT_EQ(net.GetNode(c)->ChangeType(VYN_LIST), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"The type change of node [C] to LIST removes the arc from node [P] to node [C]"});
  ASSERT_NE(List(c), nullptr);
  EXPECT_EQ(Choices(c), names);
  EXPECT_EQ(net.NumParents(c), 0);
  EXPECT_EQ(net.IsThisGuyMyParent(k, c), 1);
  EXPECT_EQ(Cpt(k)->GetSize(), 6);
  EXPECT_EQ(Decisions(c)->GetSize(), 3);
  EXPECT_EQ(List(c)->Values().NumItems(), 0);

  // The arc from P is added again while C is a decision. Turning C back into a CPT removes it once
  // more.
  ASSERT_EQ(net.AddArc(p, c), VYN_NO_ERROR);
  ASSERT_EQ(net.GetNode(c)->ChangeType(VYN_CPT), VYN_NO_ERROR);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"The type change of node [C] to CPT removes the arc from node [P] to node [C]"});
  ASSERT_NE(Cpt(c), nullptr);
  EXPECT_EQ(Names(*Cpt(c)), names);
  EXPECT_EQ(net.NumParents(c), 0);
  // With no parents, the new CPT is a single uniform column over its three states.
  ExpectData(Cpt(c)->Table(), {1.0 / 3, 1.0 / 3, 1.0 / 3});
  EXPECT_TRUE(Cpt(c)->IsConsistent());
}

TEST_F(ListTest, ConversionsFromOtherKinds) {
  int u = build.Node(VYN_TABLE, "U");
  // A TABLE node has no choices to hand over, so the decision starts with the default two.
  ASSERT_EQ(net.GetNode(u)->ChangeType(VYN_LIST), VYN_NO_ERROR);
  EXPECT_EQ(Choices(u), kTwoChoices);
  EXPECT_EQ(Decisions(u)->GetSize(), 2);

  int d = build.Node(VYN_LIST, "D");
  FakeDefinition equation(d, &net, VYN_EQUATION);
  // The fake equation source leaves the list with no outcomes, yet the list still counts as ready.
  ASSERT_EQ(List(d)->Clone(equation), VYN_NO_ERROR);
  EXPECT_EQ(List(d)->GetNumberOfOutcomes(), 0);
  EXPECT_TRUE(List(d)->IsReady());

  // A source that is not ready changes nothing.
  ASSERT_EQ(List(d)->SetNumberOfChoices(3), VYN_NO_ERROR);
  FakeDefinition unbound(-1, nullptr, VYN_CPT);
  // The unbound fake is not ready. Clone refuses it and the three choices stay.
  EXPECT_EQ(List(d)->Clone(unbound), VYN_OBJECT_NOT_READY);
  EXPECT_EQ(List(d)->GetNumberOfOutcomes(), 3);
  // A gate hands over its outcomes (this fake one none), a multi-attribute
  // utility none: the list has its two choices.
  for (int type : {VYN_CAST, VYN_MAU, VYN_DEMORGAN}) {
    FakeDefinition other(d, &net, type);
    EXPECT_EQ(List(d)->Clone(other), VYN_NO_ERROR) << type;
    EXPECT_EQ(List(d)->GetNumberOfOutcomes(), 2) << type;
  }
  // A gate turned into a decision keeps its outcomes.
  int g = build.Node(VYN_CAST, "G");
  // A real CAST node carries True and False into the decision.
  ASSERT_EQ(net.GetNode(g)->ChangeType(VYN_LIST), VYN_NO_ERROR);
  ASSERT_NE(List(g), nullptr);
  EXPECT_EQ(Choices(g), (std::vector<std::string>{"True", "False"}));
}

TEST_F(ListTest, CopiesKeepChoicesAndValues) {
  int p = build.Node(VYN_CPT, "P");
  int d = build.Node(VYN_LIST, "D");
  ASSERT_EQ(net.AddArc(p, d), VYN_NO_ERROR);
  ASSERT_EQ(List(d)->SetNumberOfChoices(Strings({"Go", "Stay", "Wait"})), VYN_NO_ERROR);
  ASSERT_EQ(List(d)->ChangeChoicesValues(Doubles({1, 2, 3})), VYN_NO_ERROR);
  // Choice 2 is entered as the decision, so the copy can be checked for evidence as well as
  // structure.
  ASSERT_EQ(Decisions(d)->SetEvidence(2), VYN_NO_ERROR);

  // The network copy keeps names, values, the parent arc and the entered decision under the same
  // handle.
  VYN_network copy(net);
  VYN_list* list = dynamic_cast<VYN_list*>(copy.GetNode(d)->Definition());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Names(*list), (std::vector<std::string>{"Go", "Stay", "Wait"}));
  EXPECT_EQ(Items(list->Values()), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(copy.NumParents(d), 1);
  EXPECT_EQ(copy.GetNode(d)->Value()->GetEvidence(), 2);

  // Assignment from another decision list copies the values as well.
  int e = build.Node(VYN_LIST, "E");
  // The assignment goes through the base-class reference and still copies the values, not only the
  // names.
  ASSERT_EQ(List(e)->operator=(static_cast<VYN_nodeDefinition&>(*List(d))), VYN_NO_ERROR);
  EXPECT_EQ(Names(*List(e)), (std::vector<std::string>{"Go", "Stay", "Wait"}));
  EXPECT_EQ(Items(List(e)->Values()), (std::vector<double>{1, 2, 3}));
}

// Value

TEST_F(ListTest, DecisionsAsEvidence) {
  int d = build.Node(VYN_LIST, "D");
  VYN_listOfDecisions* value = Decisions(d);
  // Setting a decision marks the value both as evidence and as valid.
  ASSERT_EQ(value->SetEvidence(1), VYN_NO_ERROR);
  EXPECT_EQ(value->GetEvidence(), 1);
  EXPECT_EQ(value->GetValueFlags() & (VYN_VALUE_EVIDENCE | VYN_VALUE_VALID),
            VYN_VALUE_EVIDENCE | VYN_VALUE_VALID);
  EXPECT_EQ(value->SetEvidence(1), VYN_NO_ERROR);  // the same again
  // Out-of-range decisions are refused and leave decision 1 in place.
  vyntest::ExpectRefused(value->SetEvidence(2), VYN_OUT_OF_RANGE,
                         "Outcome 2 of node [D] does not exist: the node has 2 outcomes");
  vyntest::ExpectRefused(value->SetEvidence(-1), VYN_OUT_OF_RANGE,
                         "Outcome -1 of node [D] does not exist: the node has 2 outcomes");
  EXPECT_EQ(value->GetEvidence(), 1);
  // Propagated evidence is refused while a decision is entered.
  vyntest::ExpectRefused(value->SetPropagatedEvidence(0), VYN_OUT_OF_RANGE,  // already decided
                         "Propagated evidence on node [D] is refused: the node is already observed");
  // Clearing resets every flag. A second clear, or a read with nothing entered, returns
  // OUT_OF_RANGE.
  ASSERT_EQ(value->ClearEvidence(), VYN_NO_ERROR);
  EXPECT_EQ(value->GetValueFlags(), 0);
  EXPECT_EQ(value->ClearEvidence(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(value->GetEvidence(), VYN_OUT_OF_RANGE);

  // A derived decision: only confirmed by a set one, cleared on its own.
  vyntest::ExpectRefused(value->SetPropagatedEvidence(2), VYN_OUT_OF_RANGE,
                         "Outcome 2 of node [D] does not exist: the node has 2 outcomes");
  // A propagated decision reads like evidence, but ClearEvidence does not remove it. A different
  // entered decision conflicts with it.
  ASSERT_EQ(value->SetPropagatedEvidence(0), VYN_NO_ERROR);
  EXPECT_EQ(value->GetEvidence(), 0);
  EXPECT_EQ(value->ClearEvidence(), VYN_OUT_OF_RANGE);
  vyntest::ExpectRefused(value->SetEvidence(1), VYN_OUT_OF_RANGE,
                         "Outcome [Choice1] of node [D] conflicts with the evidence already entered");
  EXPECT_EQ(value->GetEvidence(), 0);
  // Only ClearPropagatedEvidence removes a propagated decision, and a second call finds nothing.
  ASSERT_EQ(value->ClearPropagatedEvidence(), VYN_NO_ERROR);
  EXPECT_EQ(value->ClearPropagatedEvidence(), VYN_OUT_OF_RANGE);
  // An entered decision equal to the propagated one confirms it. Afterwards only the evidence flag
  // remains set.
  ASSERT_EQ(value->SetPropagatedEvidence(1), VYN_NO_ERROR);
  ASSERT_EQ(value->SetEvidence(1), VYN_NO_ERROR);
  EXPECT_EQ(value->GetValueFlags() & (VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE),
            VYN_VALUE_EVIDENCE);

  // Quiet forms.
  ASSERT_EQ(value->CleanEvidence(), VYN_NO_ERROR);
  // CleanEvidence keeps decision 1 but marks the value invalid. StoreEvidence checks the range and
  // makes the value valid again.
  EXPECT_FALSE(value->IsValueValid());
  EXPECT_EQ(value->GetEvidence(), 1);
  EXPECT_EQ(value->StoreEvidence(2), VYN_OUT_OF_RANGE);
  ASSERT_EQ(value->StoreEvidence(0), VYN_NO_ERROR);
  EXPECT_TRUE(value->IsValueValid());

  // A decision takes only an outcome index. Soft weights and a numeric value are refused.
  std::vector<double> weights = {0.5, 0.5};
  vyntest::ExpectRefused(value->SetSoftEvidence(weights), VYN_WRONG_NODE_TYPE, "Node [D] takes no soft evidence");
  vyntest::ExpectRefused(value->SetEvidence(1.0), VYN_WRONG_NODE_TYPE, "Node [D] takes no number as evidence");
}

TEST_F(ListTest, DecisionRefusedByTheNetworkIsWithdrawn) {
  ExpectMessages();
  int d = build.Node(VYN_LIST, "D");
  int c = build.Node(VYN_CPT, "C");
  ASSERT_EQ(net.AddArc(d, c), VYN_NO_ERROR);
  // C copies the decision and is observed in outcome 1.
  ASSERT_EQ(Cpt(c)->SetProbabilities(Doubles({1, 0, 0, 1})), VYN_NO_ERROR);
  ASSERT_EQ(net.GetNode(c)->Value()->SetEvidence(1), VYN_NO_ERROR);
  VYN_listOfDecisions* value = Decisions(d);

  // The conflicting decision is withdrawn. The error is left in ErrorH, and no evidence flag
  // remains.
  EXPECT_EQ(value->SetEvidence(0), VYN_CONFLICTING_EVIDENCE);
  EXPECT_EQ(ErrorH.GetLastError(), VYN_CONFLICTING_EVIDENCE);
  EXPECT_EQ(value->GetEvidence(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(value->GetValueFlags() & VYN_VALUE_EVIDENCE, 0);

  // An earlier decision is set again when the new one is refused.
  ASSERT_EQ(value->SetEvidence(1), VYN_NO_ERROR);
  // The error from the first refusal is flushed, so the next check sees only this attempt's error.
  ErrorH.Flush();
  EXPECT_EQ(value->SetEvidence(0), VYN_CONFLICTING_EVIDENCE);
  EXPECT_EQ(ErrorH.GetLastError(), VYN_CONFLICTING_EVIDENCE);
  // Decision 1, entered before, is restored after the refused change.
  EXPECT_EQ(value->GetEvidence(), 1);
  EXPECT_EQ(value->GetValueFlags() & VYN_VALUE_EVIDENCE, VYN_VALUE_EVIDENCE);
}

TEST_F(ListTest, ValueTakesOverOtherValues) {
  // A chance node observed in outcome 1 becomes a decision: the index is
  // kept, but not as a decision, and nothing computed for the decision is
  // valid yet.
  int c = build.Node(VYN_CPT, "C");
  // C's observed outcome 1 survives the change as the observed outcome, but not as a decision, and
  // every flag is cleared.
  ASSERT_EQ(net.GetNode(c)->Value()->SetEvidence(1), VYN_NO_ERROR);
  ASSERT_EQ(net.GetNode(c)->ChangeType(VYN_LIST), VYN_NO_ERROR);
  VYN_listOfDecisions* value = Decisions(c);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetEvidence(), VYN_OUT_OF_RANGE);
  EXPECT_EQ(value->GetObservedOutcome(), 1);
  EXPECT_EQ(value->GetValueFlags(), 0);
  EXPECT_EQ(value->GetSize(), 2);

  // Another list of decisions hands over its utilities and its decision.
  int d = build.Node(VYN_LIST, "D");
  ASSERT_EQ(List(d)->SetNumberOfChoices(3), VYN_NO_ERROR);
  // The rebuild sizes the utilities to the three choices. GetValue hands out the matrix itself, so
  // the write of 42 is seen through the same pointer.
  ASSERT_EQ(Decisions(d)->ReCreateFromNetworkStructure(), VYN_NO_ERROR);
  VYN_Dmatrix* utilities = nullptr;
  ASSERT_EQ(Decisions(d)->GetValue(&utilities), VYN_NO_ERROR);
  utilities->GetItems()[2] = 42.0;
  ASSERT_EQ(Decisions(d)->SetEvidence(2), VYN_NO_ERROR);
  // The copy, built through the base-value reference, takes the decision. Clone then brings the
  // utilities as well.
  VYN_listOfDecisions copy(static_cast<VYN_nodeValue&>(*Decisions(d)));
  EXPECT_EQ(copy.GetEvidence(), 2);
  ExpectData(*utilities, {0, 0, 42});
  ASSERT_EQ(copy.Clone(*Decisions(d)), VYN_NO_ERROR);
  EXPECT_EQ(copy.GetEvidence(), 2);
  VYN_Dmatrix* copied = nullptr;
  ASSERT_EQ(copy.GetValue(&copied), VYN_NO_ERROR);
  ExpectData(*copied, {0, 0, 42});

  // A decision node turned into a chance node keeps its decision as evidence.
  ASSERT_EQ(net.GetNode(d)->ChangeType(VYN_CPT), VYN_NO_ERROR);
  EXPECT_EQ(net.GetNode(d)->Value()->GetEvidence(), 2);
}

}  // namespace
}  // namespace deflist_test
