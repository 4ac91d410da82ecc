// Diagnosis extension: roles and defaults, per-outcome data kept in step with
// the node's outcome edits, fault labels unique across the network, fault
// names in each format, copies.
//
// Nodes are built by the tests, without arcs:
//
//   pump (CPT: ok, worn, broken)    valve (CPT: 2 outcomes)    u (utility)
#include "definitions/defcpt.h"
#include "foundation/errorstrings.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/node.h"
#include "network/sfodef.h"
#include "kindoverride.h"
#include "testkinds.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

namespace extradefinition_test {
namespace {

using vyntest::CopyCpt;
using vyntest::Ints;
using vyntest::KindOverride;
using vyntest::NewCpt;
using vyntest::Texts;

// Maps null to "(null)" so that rows tell a missing text from an empty one; building a std::string
// from a null pointer is undefined behaviour.
std::string Text(const char* s) { return s == nullptr ? "(null)" : s; }

// Copies the string items in order, with null items shown as "(null)".
std::vector<std::string> Items(const VYN_stringArray& a) {
  std::vector<std::string> out;
  for (int i = 0; i < a.NumItems(); ++i) out.push_back(Text(a.Subscript(i)));
  return out;
}

// Copies the int items in order into a vector that gtest can compare and print.
std::vector<int> Items(const VYN_intArray& a) {
  std::vector<int> out;
  for (int i = 0; i < a.NumItems(); ++i) out.push_back(a[i]);
  return out;
}

// One line per outcome: fault flag, description, label, fault name, repair
// information, documentation title and SFO state; a list out of step with
// the fault states shows as a missing or extra field.
std::vector<std::string> Rows(VYN_extraDefinition& e) {
  std::vector<std::string> rows;
  // Taken once before the loop; a mismatch between its size and the fault states is reported by
  // the EXPECT below.
  const VYN_intArray& sfo = e.SfoDef()->GetSFOStates();
  // The fault-state count is the reference length, and every other per-outcome list is checked
  // against it.
  int n = e.GetFaultStates().NumItems();
  EXPECT_EQ(e.GetStateDescriptions().NumItems(), n);
  EXPECT_EQ(e.GetFaultLabels().NumItems(), n);
  EXPECT_EQ(e.GetFaultNames().NumItems(), n);
  EXPECT_EQ(e.GetStateRepairInfos().NumItems(), n);
  EXPECT_EQ(sfo.NumItems(), n);
  // One past the last outcome must give no documentation, so an extra entry in that list shows up
  // here.
  EXPECT_EQ(e.GetDocumentation(n), nullptr);
  for (int i = 0; i < n; ++i) {
    VYN_documentation* doc = e.GetDocumentation(i);
    // For example, outcome 0 of the filled pump gives "1|d0|L0|f0|r0|t0|10": fault flag,
    // description, label, fault name, repair information, document title and SFO state.
    rows.push_back(std::to_string(e.IsFaultState(i)) + "|" + Text(e.GetStateDescription(i)) +
                   "|" + Text(e.GetFaultLabels().Subscript(i)) + "|" +
                   Text(e.GetFaultName(i)) + "|" + Text(e.GetStateRepairInfo(i)) +
                   "|" + (doc == nullptr ? "(none)" : Text(doc->GetDocumentTitle(0))) + "|" +
                   std::to_string(sfo[i]));
  }
  return rows;
}

// Gives a three-outcome node's lists a distinct entry per outcome (fault
// states 1, 0, 1; d0.., L0.., f0.., r0.., a document t0.. each; SFO states
// 10, 11, 12) and the default outcome 1.
void FillPumpLists(VYN_extraDefinition& e) {
  for (int i = 0; i < 3; ++i) {
    const std::string t = std::to_string(i);
    // i != 1 gives the fault flags 1, 0, 1, so the middle outcome is the only one that is not a
    // fault.
    EXPECT_EQ(e.SetFaultState(i, i != 1), VYN_NO_ERROR);
    EXPECT_EQ(e.SetStateDescription(i, ("d" + t).c_str()), VYN_NO_ERROR);
    EXPECT_EQ(e.SetLabel(i, ("L" + t).c_str()), VYN_NO_ERROR);
    EXPECT_EQ(e.SetFaultName(i, ("f" + t).c_str()), VYN_NO_ERROR);
    EXPECT_EQ(e.SetStateRepairInfo(i, ("r" + t).c_str()), VYN_NO_ERROR);
    // Each outcome's documentation object already exists, and the document added here gives that
    // outcome a title, t0 to t2.
    EXPECT_EQ(e.GetDocumentation(i)->AddDocument(("t" + t).c_str(), "p"), VYN_NO_ERROR);
  }
  // The SFO states are set as a whole list of three, which matches the node's outcome count.
  EXPECT_EQ(e.SfoDef()->SetSFOStates(Ints({10, 11, 12})), VYN_NO_ERROR);
  // The default outcome is set last, after every per-outcome list has been filled.
  EXPECT_EQ(e.SetDefaultOutcome(1), VYN_NO_ERROR);
}

// Fixture on the test kinds: CPT nodes take the test's own CPT and value classes, and utility
// nodes take bare definitions without outcomes.
class ExtraDefTest : public vyntest::VynTest {
 protected:
  void SetUp() override {
    VynTest::SetUp();
    // A fatal failure in SetUp stops gtest from running the test body.
    ASSERT_EQ(vyntest::RegisterTestKinds(), VYN_NO_ERROR);
    Override({VYN_CPT, VYN_BELIEFVECTOR, &NewCpt, &vyntest::NewTestValue, &CopyCpt,
              &vyntest::CopyTestValue});
    Override({VYN_TABLE, VYN_EXPECTEDUTILITY, &vyntest::NewBareDefinition<VYN_TABLE>,
              &vyntest::NewBareValue<VYN_EXPECTEDUTILITY>, &vyntest::CopyBareDefinition,
              &vyntest::CopyBareValue});
  }
  void TearDown() override {
    overrides.clear();
    VynTest::TearDown();
  }
  // As in the dynamic-network fixture, a failed ASSERT here returns only from this helper.
  void Override(const VYN_nodeKind& kind) {
    overrides.push_back(std::make_unique<KindOverride>(kind));
    ASSERT_EQ(overrides.back()->result, VYN_NO_ERROR);
  }

  // Adds a CPT node and names its outcomes, so the outcome count is the length of the list.
  int AddCpt(const char* id, std::initializer_list<const char*> outcomes) {
    int h = net.AddNode(VYN_CPT, id);
    EXPECT_GE(h, 0);
    EXPECT_EQ(Def(h).SetNumberOfOutcomes(Texts(outcomes)), VYN_NO_ERROR);
    return h;
  }
  // Dereferences without a check, so the handle must belong to a node that exists.
  VYN_nodeDefinition& Def(int h) { return *net.GetNode(h)->Definition(); }
  VYN_extraDefinition& Extra(int h) { return *net.GetNode(h)->ExtraDefinition(); }

  // pump with outcomes ok, worn, broken and a distinct entry in every
  // per-outcome list; default outcome 1.
  int Pump() {
    int h = AddCpt("pump", {"ok", "worn", "broken"});
    FillPumpLists(Extra(h));
    return h;
  }

  VYN_network net;
  std::vector<std::unique_ptr<KindOverride>> overrides;
};

// A new CPT node is ready, auxiliary and inheriting its format, has no question or switches, and
// holds one empty entry per outcome.
TEST_F(ExtraDefTest, NewNodeHasTheDefaultsAndOneEmptyEntryPerOutcome) {
  int h = AddCpt("a", {"a0", "a1"});
  VYN_extraDefinition& e = Extra(h);
  EXPECT_TRUE(e.IsReady());
  EXPECT_EQ(e.GetTroubleType(), VYN_TROUBLE_AUXILIARY);
  EXPECT_EQ(e.GetShowAs(), VYN_SHOWAS_INHERIT);
  EXPECT_EQ(e.GetDefaultOutcome(), 0);
  EXPECT_STREQ(e.GetQuestion(), "");
  EXPECT_FALSE(e.IsRanked());
  EXPECT_FALSE(e.IsMandatory());
  EXPECT_FALSE(e.IsSetAsDefault());
  // "(null)" and not "(none)" in the document field shows that each outcome already has a
  // documentation object, only without a title.
  EXPECT_EQ(Rows(e), (std::vector<std::string>{"0|||||(null)|0", "0|||||(null)|0"}));

  // A utility node keeps no per-outcome data.
  int u = net.AddNode(VYN_TABLE, "u");
  // Checked first because Rows dereferences the extra definition and its SFO record.
  ASSERT_NE(net.GetNode(u)->ExtraDefinition(), nullptr);
  EXPECT_EQ(Rows(Extra(u)), std::vector<std::string>{});
}

// Each role and switch reads back exactly as it was set.
TEST_F(ExtraDefTest, RolesAndSwitchesAreStoredAsGiven) {
  VYN_extraDefinition& e = Extra(AddCpt("a", {"a0", "a1"}));
  for (VYN_extraDefinition::troubleType role :
       {VYN_TROUBLE_TARGET, VYN_TROUBLE_OBSERVATION, VYN_TROUBLE_AUXILIARY}) {
    e.SetTroubleType(role);
    EXPECT_EQ(e.GetTroubleType(), role);
  }
  e.SetRanked(true);
  e.SetMandatory(true);
  e.SetSetAsDefault(true);
  e.SetShowAs(VYN_SHOWAS_USER);
  e.SetQuestion("Does it hum?");
  EXPECT_TRUE(e.IsRanked() && e.IsMandatory() && e.IsSetAsDefault());
  EXPECT_EQ(e.GetShowAs(), VYN_SHOWAS_USER);
  EXPECT_STREQ(e.GetQuestion(), "Does it hum?");
  // A null question reads back as an empty string, not null.
  e.SetQuestion(nullptr);
  EXPECT_STREQ(e.GetQuestion(), "");
}

// Every setter refuses an index outside 0 to 2 with a message naming the index, and every getter
// gives null, an error code or an empty name.
TEST_F(ExtraDefTest, IndexesOutsideTheOutcomesAreRefusedWithoutAnyWrite) {
  int h = Pump();
  VYN_extraDefinition& e = Extra(h);
  std::vector<std::string> before = Rows(e);
  // 3 is inside the capacity of the text lists but outside the outcomes.
  for (int index : {-1, 3, 8, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(index);
    // The expected message depends on the index, for example "Outcome -1 of node [pump] does not
    // exist: the node has 3 outcomes".
    const std::string noOutcome =
        "Outcome " + std::to_string(index) + " of node [pump] does not exist: the node has 3 outcomes";
    vyntest::ExpectRefused(e.SetFaultState(index, 1), VYN_OUT_OF_RANGE, noOutcome);
    // The flag getter returns the error code itself, not a 0 or 1 flag.
    EXPECT_EQ(e.IsFaultState(index), VYN_OUT_OF_RANGE);
    vyntest::ExpectRefused(e.SetStateDescription(index, "x"), VYN_OUT_OF_RANGE, noOutcome);
    vyntest::ExpectRefused(e.SetStateRepairInfo(index, "x"), VYN_OUT_OF_RANGE, noOutcome);
    vyntest::ExpectRefused(e.SetFaultName(index, "x"), VYN_OUT_OF_RANGE, noOutcome);
    EXPECT_EQ(e.GetFaultName(index), nullptr);
    vyntest::ExpectRefused(e.SetLabel(index, "x"), VYN_OUT_OF_RANGE, noOutcome);
    EXPECT_EQ(e.GetStateDescription(index), nullptr);
    EXPECT_EQ(e.GetStateRepairInfo(index), nullptr);
    EXPECT_EQ(e.GetDocumentation(index), nullptr);
    // Even with the forced argument true, an outcome that does not exist gets an empty name in
    // both formats.
    EXPECT_EQ(e.GetEffectiveFaultName(index, VYN_SHOWAS_USER, nullptr, true), "");
    EXPECT_EQ(e.GetEffectiveFaultName(index, VYN_SHOWAS_STATE, nullptr, true), "");
  }
  // Rows equal to the snapshot prove that none of the refused calls wrote anything.
  EXPECT_EQ(Rows(e), before);
}

TEST_F(ExtraDefTest, FaultStatesAndDefaultOutcomeSetters) {
  VYN_extraDefinition& e = Extra(AddCpt("a", {"a0", "a1"}));
  // Any nonzero flag is stored as 1, so 7 reads back as 1.
  EXPECT_EQ(e.SetFaultState(1, 7), VYN_NO_ERROR);
  EXPECT_EQ(e.IsFaultState(1), 1);
  // A list longer than the outcomes is refused, and the flags stay {0, 1}.
  vyntest::ExpectRefused(e.SetFaultStates(Ints({1, 0, 1})), VYN_OUT_OF_RANGE,
                         "Node [a] takes one fault flag per outcome: 3 given for 2 outcomes");
  EXPECT_EQ(Items(e.GetFaultStates()), (std::vector<int>{0, 1}));
  // -3 is nonzero, so it is stored as 1, giving {1, 0}.
  EXPECT_EQ(e.SetFaultStates(Ints({-3, 0})), VYN_NO_ERROR);
  EXPECT_EQ(Items(e.GetFaultStates()), (std::vector<int>{1, 0}));
  // A vector-view array (no items) counts by its size.
  VYN_intArray sized;
  ASSERT_EQ(sized.SetSize(2), VYN_NO_ERROR);
  sized[0] = 0;
  sized[1] = 5;
  // Read by its size, {0, 5} is taken and normalized to {0, 1}.
  EXPECT_EQ(e.SetFaultStates(sized), VYN_NO_ERROR);
  EXPECT_EQ(Items(e.GetFaultStates()), (std::vector<int>{0, 1}));

  EXPECT_EQ(e.SetDefaultOutcome(1), VYN_NO_ERROR);
  EXPECT_EQ(e.GetDefaultOutcome(), 1);
  // An out-of-range default outcome is refused but still resets the default to 0, as the message
  // says and the next check confirms.
  const std::string becomesZero =
      " of node [a] does not exist: the node has 2 outcomes, and its default outcome becomes 0";
  vyntest::ExpectRefused(e.SetDefaultOutcome(5), VYN_OUT_OF_RANGE, "Outcome 5" + becomesZero);
  EXPECT_EQ(e.GetDefaultOutcome(), 0);
  EXPECT_EQ(e.SetDefaultOutcome(1), VYN_NO_ERROR);
  // A negative outcome is handled the same way: it is refused and the default becomes 0.
  vyntest::ExpectRefused(e.SetDefaultOutcome(-1), VYN_OUT_OF_RANGE, "Outcome -1" + becomesZero);
  EXPECT_EQ(e.GetDefaultOutcome(), 0);
}

// One outcome edit: the gtest name, the edit made on the pump's definition, the rows expected
// after it and the expected default outcome.
struct OutcomeEdit {
  const char* name;
  std::function<int(VYN_nodeDefinition&)> edit;
  std::vector<std::string> rows;
  int defaultOutcome;
};
// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const OutcomeEdit& c, std::ostream* os) { *os << c.name; }

class ExtraDefOutcomeEditTest : public ExtraDefTest,
                                public ::testing::WithParamInterface<OutcomeEdit> {};

// Starting rows: ok "1|d0|L0|f0|r0|t0|10", worn "0|d1|...", broken "1|d2|...";
// default outcome 1 (worn).
TEST_P(ExtraDefOutcomeEditTest, PerOutcomeDataFollowsTheEdit) {
  int h = Pump();
  EXPECT_EQ(GetParam().edit(Def(h)), VYN_NO_ERROR);
  EXPECT_EQ(Rows(Extra(h)), GetParam().rows);
  EXPECT_EQ(Extra(h).GetDefaultOutcome(), GetParam().defaultOutcome);
}

// The pump's three rows as FillPumpLists leaves them; kNew is the row of an outcome that has just
// been added.
const char* const kOk = "1|d0|L0|f0|r0|t0|10";
const char* const kWorn = "0|d1|L1|f1|r1|t1|11";
const char* const kBroken = "1|d2|L2|f2|r2|t2|12";
const char* const kNew = "0|||||(null)|0";

// The default follows the worn outcome. Inserting at 0 or 1 moves worn to 2, inserting at 2 leaves
// it at 1, and removing index 0 moves it to 0. Removing worn itself gives 0. The order {2, 0, 1}
// puts worn at 2, and {1, 0, 2} puts it at 0.
INSTANTIATE_TEST_SUITE_P(
    Edits, ExtraDefOutcomeEditTest,
    ::testing::Values(
        OutcomeEdit{"InsertFirst", [](VYN_nodeDefinition& d) { return d.InsertOutcome(0, "n"); },
                    {kNew, kOk, kWorn, kBroken}, 2},
        OutcomeEdit{"InsertAtDefault",
                    [](VYN_nodeDefinition& d) { return d.InsertOutcome(1, "n"); },
                    {kOk, kNew, kWorn, kBroken}, 2},
        OutcomeEdit{"InsertAfterDefault",
                    [](VYN_nodeDefinition& d) { return d.InsertOutcome(2, "n"); },
                    {kOk, kWorn, kNew, kBroken}, 1},
        OutcomeEdit{"Append", [](VYN_nodeDefinition& d) { return d.AddOutcome("n"); },
                    {kOk, kWorn, kBroken, kNew}, 1},
        OutcomeEdit{"RemoveFirst", [](VYN_nodeDefinition& d) { return d.RemoveOutcome(0); },
                    {kWorn, kBroken}, 0},
        OutcomeEdit{"RemoveDefault", [](VYN_nodeDefinition& d) { return d.RemoveOutcome(1); },
                    {kOk, kBroken}, 0},
        OutcomeEdit{"RemoveLast", [](VYN_nodeDefinition& d) { return d.RemoveOutcome(2); },
                    {kOk, kWorn}, 1},
        OutcomeEdit{"Rotate",
                    [](VYN_nodeDefinition& d) { return d.ChangeOrderOfOutcomes(Ints({2, 0, 1})); },
                    {kBroken, kOk, kWorn}, 2},
        OutcomeEdit{"Swap",
                    [](VYN_nodeDefinition& d) { return d.ChangeOrderOfOutcomes(Ints({1, 0, 2})); },
                    {kWorn, kOk, kBroken}, 0}),
    [](const ::testing::TestParamInfo<OutcomeEdit>& c) { return c.param.name; });

// A reorder with a repeated index, too few entries or an index past the end is refused, and so are
// size changes the pump cannot take; the rows and the default stay as they were.
TEST_F(ExtraDefTest, ABadReorderChangesNothing) {
  int h = Pump();
  std::vector<std::string> before = Rows(Extra(h));
  for (const VYN_intArray& order : {Ints({0, 0, 1}), Ints({0, 1}), Ints({0, 1, 3})}) {
    EXPECT_EQ(Extra(h).NodeChangedOrderOfStates(order), VYN_OUT_OF_RANGE);
  }
  EXPECT_EQ(Extra(h).NodeGetsBigger(4), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Extra(h).NodeGetsSmaller(3), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Rows(Extra(h)), before);
  EXPECT_EQ(Extra(h).GetDefaultOutcome(), 1);
}

// Setting a new outcome count empties every per-outcome entry, while the trouble type, which is
// not per outcome, is kept.
TEST_F(ExtraDefTest, ANewOutcomeListEmptiesEveryPerOutcomeEntry) {
  int h = Pump();
  Extra(h).SetTroubleType(VYN_TROUBLE_TARGET);
  ASSERT_EQ(Def(h).SetNumberOfOutcomes(2), VYN_NO_ERROR);
  EXPECT_EQ(Rows(Extra(h)), (std::vector<std::string>{kNew, kNew}));
  EXPECT_EQ(Extra(h).GetTroubleType(), VYN_TROUBLE_TARGET);
  // The old labels are free again.
  EXPECT_EQ(Extra(h).IsLabelInUse("L0", -2), 0);
}

// A label must be an identifier and held by no other outcome in the network, unless the network is
// reading a file.
TEST_F(ExtraDefTest, LabelsAreUniqueAcrossTheNetwork) {
  int a = AddCpt("a", {"a0", "a1"});
  int b = AddCpt("b", {"b0", "b1"});
  EXPECT_EQ(Extra(a).SetLabel(0, "f1"), VYN_NO_ERROR);
  vyntest::ExpectRefused(Extra(b).SetLabel(0, "f1"), VYN_OUT_OF_RANGE,
                         "Fault label [f1] of node [b] is refused: another node has it");
  vyntest::ExpectRefused(Extra(a).SetLabel(1, "f1"), VYN_OUT_OF_RANGE,  // twice in one node
                         "Fault label [f1] of node [a] is refused: another outcome of the node has it");
  vyntest::ExpectRefused(Extra(b).SetLabel(0, "1f"), VYN_OUT_OF_RANGE,
                         "Fault label [1f] of node [b] is refused: it is not an identifier");
  vyntest::ExpectRefused(Extra(b).SetLabel(0, "f 1"), VYN_OUT_OF_RANGE,
                         "Fault label [f 1] of node [b] is refused: it is not an identifier");
  // Setting the label a node already holds at that outcome is no conflict.
  EXPECT_EQ(Extra(a).SetLabel(0, "f1"), VYN_NO_ERROR);       // its own label again
  EXPECT_EQ(Extra(b).SetLabel(0, ""), VYN_NO_ERROR);
  // Empty and null labels read back as "" and may be repeated.
  EXPECT_EQ(Extra(b).SetLabel(1, nullptr), VYN_NO_ERROR);    // empty, any number of times
  EXPECT_EQ(Items(Extra(b).GetFaultLabels()), (std::vector<std::string>{"", ""}));

  EXPECT_EQ(Extra(b).IsLabelInUse("f1", -2), 1);
  // With a, the node that holds f1, as the second argument, the label counts as not in use.
  EXPECT_EQ(Extra(b).IsLabelInUse("f1", a), 0);
  EXPECT_EQ(Extra(b).IsLabelInUse("", -2), 0);

  // A file may hold anything: while it is read the label is stored as given.
  net.readingFlags = VYN_READING_FILE;
  EXPECT_EQ(Extra(b).SetLabel(0, "f1"), VYN_NO_ERROR);
  net.readingFlags = 0;
  EXPECT_EQ(Items(Extra(b).GetFaultLabels()), (std::vector<std::string>{"f1", ""}));
  // After the file read, a and b both hold f1.
  EXPECT_EQ(Items(Extra(a).GetFaultLabels()), (std::vector<std::string>{"f1", ""}));
}

// The network has 2 + 3 + 4 = 9 outcomes, so the numbers of generated labels start at 10; once L10
// is taken, the next free one is L11.
TEST_F(ExtraDefTest, GeneratedLabelsCountFromTheOutcomesOfTheNetwork) {
  AddCpt("a", {"a0", "a1"});
  int b = AddCpt("b", {"b0", "b1", "b2"});
  int c = AddCpt("c", {"c0", "c1", "c2", "c3"});
  net.AddNode(VYN_TABLE, "u");  // no outcomes: adds nothing
  std::string label;
  EXPECT_EQ(Extra(b).GenerateUniqueLabel("L", label), VYN_NO_ERROR);
  EXPECT_EQ(label, "L10");
  ASSERT_EQ(Extra(c).SetLabel(3, "L10"), VYN_NO_ERROR);
  EXPECT_EQ(Extra(b).GenerateUniqueLabel("L", label), VYN_NO_ERROR);
  EXPECT_EQ(label, "L11");

  // The generated label is inserted as a new entry at index 1, so b's three-entry list grows to
  // four.
  EXPECT_EQ(Extra(b).CreateAndInsertValidLabel("L", 1), VYN_NO_ERROR);
  EXPECT_EQ(Items(Extra(b).GetFaultLabels()), (std::vector<std::string>{"", "L11", "", ""}));
}

// SetLabels stores conflicting labels with replacements and reports that, but refuses a list of
// the wrong length outright.
TEST_F(ExtraDefTest, SetLabelsReplacesTheLabelsItCannotStore) {
  int a = AddCpt("a", {"a0", "a1"});
  int b = AddCpt("b", {"b0", "b1"});
  ASSERT_EQ(Extra(b).SetLabel(0, "taken"), VYN_NO_ERROR);
  ASSERT_EQ(Extra(a).SetLabels(Texts({"x", "y"})), VYN_NO_ERROR);

  // A new order of the node's own labels is no conflict.
  EXPECT_EQ(Extra(a).SetLabels(Texts({"y", "x"})), VYN_NO_ERROR);
  EXPECT_EQ(Items(Extra(a).GetFaultLabels()), (std::vector<std::string>{"y", "x"}));

  // Four outcomes in the network: generated numbers start at 5.
  VYN_stringArray twice;
  twice.Add("f1");
  twice.Add("f1");
  // Stored with replacements: the answer is -2, and the log says why.
  const std::string replaced =
      "Fault labels of node [a] that another outcome or node has, or that are not "
      "identifiers, were replaced by generated ones";
  vyntest::ExpectRefused(Extra(a).SetLabels(twice), VYN_OUT_OF_RANGE, replaced);
  // The first f1 is kept; the duplicate becomes the given text followed by 5, giving f15.
  EXPECT_EQ(Items(Extra(a).GetFaultLabels()), (std::vector<std::string>{"f1", "f15"}));

  vyntest::ExpectRefused(Extra(a).SetLabels(Texts({"taken", "2bad"})), VYN_OUT_OF_RANGE, replaced);
  // "taken" is held by b, so it becomes taken5; "2bad" is not an identifier and is stored empty.
  EXPECT_EQ(Items(Extra(a).GetFaultLabels()), (std::vector<std::string>{"taken5", ""}));

  // A list of the wrong length is refused without any write, so the labels stay as they were.
  vyntest::ExpectRefused(Extra(a).SetLabels(Texts({"only"})), VYN_OUT_OF_RANGE,
                         "Node [a] takes one fault label per outcome: 1 given for 2 outcomes");
  EXPECT_EQ(Items(Extra(a).GetFaultLabels()), (std::vector<std::string>{"taken5", ""}));
}

// format is an int so that a case can pass 9, which is not one of the formats; networkFormat is
// the network-wide format used when the node inherits.
struct FaultNameCase {
  const char* name;
  int format;
  int networkFormat;
  std::string expected;
};
void PrintTo(const FaultNameCase& c, std::ostream* os) { *os << c.name; }

class ExtraDefFaultNameTest : public ExtraDefTest,
                              public ::testing::WithParamInterface<FaultNameCase> {};

TEST_P(ExtraDefFaultNameTest, FaultOutcomeOfATarget) {
  int h = AddCpt("pump", {"ok", "broken"});
  // Sets the node name that the node and node-state formats use.
  ASSERT_EQ(net.GetNode(h)->Info()->header.SetName("Main pump"), VYN_NO_ERROR);
  VYN_extraDefinition& e = Extra(h);
  e.SetTroubleType(VYN_TROUBLE_TARGET);
  ASSERT_EQ(e.SetFaultState(1, 1), VYN_NO_ERROR);
  ASSERT_EQ(e.SetFaultName(1, "Pump failure"), VYN_NO_ERROR);
  net.faultNameFormat = GetParam().networkFormat;
  e.SetShowAs(static_cast<VYN_extraDefinition::showAsType>(GetParam().format));
  // The expected names: user gives the fault name, node gives the node name, state gives the
  // outcome name, and node-state joins node and outcome with ':'. An inherit format on both node
  // and network, or an unknown format, gives "ERROR!".
  EXPECT_EQ(e.GetEffectiveFaultName(1, false), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ExtraDefFaultNameTest,
    ::testing::Values(
        FaultNameCase{"User", VYN_SHOWAS_USER, VYN_SHOWAS_NODESTATE, "Pump failure"},
        FaultNameCase{"Node", VYN_SHOWAS_NODE, VYN_SHOWAS_NODESTATE, "Main pump"},
        FaultNameCase{"State", VYN_SHOWAS_STATE, VYN_SHOWAS_NODESTATE, "broken"},
        FaultNameCase{"NodeState", VYN_SHOWAS_NODESTATE, VYN_SHOWAS_USER, "Main pump:broken"},
        FaultNameCase{"InheritNodeState", VYN_SHOWAS_INHERIT, VYN_SHOWAS_NODESTATE,
                      "Main pump:broken"},
        FaultNameCase{"InheritUser", VYN_SHOWAS_INHERIT, VYN_SHOWAS_USER, "Pump failure"},
        FaultNameCase{"InheritState", VYN_SHOWAS_INHERIT, VYN_SHOWAS_STATE, "broken"},
        FaultNameCase{"InheritInherit", VYN_SHOWAS_INHERIT, VYN_SHOWAS_INHERIT, "ERROR!"},
        FaultNameCase{"Unknown", 9, VYN_SHOWAS_NODESTATE, "ERROR!"}),
    [](const ::testing::TestParamInfo<FaultNameCase>& c) { return c.param.name; });

// A fault name is given only for a fault outcome of a target node unless the last argument is
// true; the default format here is node-state.
TEST_F(ExtraDefTest, FaultNamesOnlyForFaultsOfTargetsUnlessForced) {
  int h = AddCpt("pump", {"ok", "broken"});
  ASSERT_EQ(net.GetNode(h)->Info()->header.SetName("Main pump"), VYN_NO_ERROR);
  VYN_extraDefinition& e = Extra(h);
  ASSERT_EQ(e.SetFaultState(1, 1), VYN_NO_ERROR);
  EXPECT_EQ(e.GetEffectiveFaultName(1, false), "");  // auxiliary
  e.SetTroubleType(VYN_TROUBLE_OBSERVATION);
  EXPECT_EQ(e.GetEffectiveFaultName(1, false), "");
  EXPECT_EQ(e.GetEffectiveFaultName(1, true), "Main pump:broken");
  e.SetTroubleType(VYN_TROUBLE_TARGET);
  EXPECT_EQ(e.GetEffectiveFaultName(1, false), "Main pump:broken");
  EXPECT_EQ(e.GetEffectiveFaultName(0, false), "");  // not a fault
  EXPECT_EQ(e.GetEffectiveFaultName(0, true), "Main pump:ok");
  // When a name is passed in, it is returned even though the format asks for the state.
  EXPECT_EQ(e.GetEffectiveFaultName(1, VYN_SHOWAS_STATE, "Broken down", false), "Broken down");
}

// The full copy takes every entry, while the light copy keeps fault flags, SFO states and the
// settings that are not per outcome but empties the texts and document titles.
TEST_F(ExtraDefTest, FullCopyTakesEverythingLightCopyDropsTheTexts) {
  int h = Pump();
  VYN_extraDefinition& e = Extra(h);
  e.SetTroubleType(VYN_TROUBLE_TARGET);
  e.SetQuestion("Noise?");
  e.SetRanked(true);
  e.SetShowAs(VYN_SHOWAS_STATE);

  VYN_extraDefinition full(e);
  EXPECT_EQ(Rows(full), Rows(e));
  // Different pointers show that the copy owns its own documentation and SFO record.
  EXPECT_NE(full.GetDocumentation(0), e.GetDocumentation(0));
  EXPECT_NE(full.SfoDef(), e.SfoDef());
  EXPECT_EQ(full.SfoDef()->GetMode(), 2);
  EXPECT_STREQ(full.GetQuestion(), "Noise?");
  EXPECT_EQ(full.GetDefaultOutcome(), 1);
  EXPECT_EQ(full.Handle(), h);

  VYN_extraDefinition light(e, true);
  EXPECT_EQ(Rows(light), (std::vector<std::string>{"1|||||(null)|10", "0|||||(null)|11",
                                                  "1|||||(null)|12"}));
  EXPECT_STREQ(light.GetQuestion(), "");
  EXPECT_EQ(light.GetTroubleType(), VYN_TROUBLE_TARGET);
  EXPECT_TRUE(light.IsRanked());
  EXPECT_EQ(light.GetShowAs(), VYN_SHOWAS_STATE);
  EXPECT_EQ(light.GetDefaultOutcome(), 1);

  // Assignment replaces what the target held.
  int other = AddCpt("other", {"x", "y"});
  // Cloning takes e's three rows over the target's two, and cloning a definition into itself
  // leaves it unchanged.
  EXPECT_EQ(Extra(other).Clone(e), VYN_NO_ERROR);
  EXPECT_EQ(Rows(Extra(other)), Rows(e));
  EXPECT_EQ(Extra(other).Clone(Extra(other)), VYN_NO_ERROR);
  EXPECT_EQ(Rows(Extra(other)), Rows(e));
}

// The SFO record stays the same object across calls, refuses mismatched lists and bad direct
// edits, reorders with the outcomes and is set to zeros by a new outcome count.
TEST_F(ExtraDefTest, SfoRecordFollowsTheOutcomes) {
  int h = AddCpt("a", {"a0", "a1"});
  VYN_sfoDefinition* sfo = Extra(h).SfoDef();
  ASSERT_NE(sfo, nullptr);
  EXPECT_EQ(Extra(h).SfoDef(), sfo);
  EXPECT_EQ(sfo->GetMode(), 2);
  EXPECT_EQ(Items(sfo->GetSFOStates()), (std::vector<int>{0, 0}));
  EXPECT_EQ(sfo->GetValues().NumItems(), 2);
  vyntest::ExpectRefused(sfo->SetSFOStates(Ints({4})), VYN_OUT_OF_RANGE,
                         "Node [a] takes one single-fault state per outcome: 1 given for 2 outcomes");
  EXPECT_EQ(sfo->SetSFOStates(Ints({4, -5})), VYN_NO_ERROR);
  EXPECT_EQ(Items(sfo->GetSFOStates()), (std::vector<int>{4, -5}));
  EXPECT_EQ(sfo->NodeGetsBigger(3), VYN_OUT_OF_RANGE);
  EXPECT_EQ(sfo->NodeGetsSmaller(2), VYN_OUT_OF_RANGE);
  EXPECT_EQ(sfo->NodeChangedOrderOfStates(Ints({1, 1})), VYN_OUT_OF_RANGE);
  EXPECT_EQ(Items(sfo->GetSFOStates()), (std::vector<int>{4, -5}));

  ASSERT_EQ(Def(h).ChangeOrderOfOutcomes(Ints({1, 0})), VYN_NO_ERROR);
  // The outcome order {1, 0} swaps the states, so {4, -5} becomes {-5, 4}.
  EXPECT_EQ(Items(sfo->GetSFOStates()), (std::vector<int>{-5, 4}));
  ASSERT_EQ(Def(h).SetNumberOfOutcomes(3), VYN_NO_ERROR);
  // After the new count of three, every state is 0 and the values list has three entries.
  EXPECT_EQ(Items(Extra(h).SfoDef()->GetSFOStates()), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Extra(h).SfoDef()->GetValues().NumItems(), 3);
}

// A change of kind: the per-outcome lists follow the outcomes the node ends
// with. The engine's own kinds, whatever other tests registered.
struct KindChange {
  const char* name;
  int from;                 // pump's kind; a utility kind has no outcomes to fill
  std::vector<int> to;      // the kinds it is changed to, in turn
  // The rows expected after the last change of kind; an empty list means the final kind has no
  // outcomes.
  std::vector<std::string> rows;
  int defaultOutcome;
};
void PrintTo(const KindChange& c, std::ostream* os) { *os << c.name; }

// Uses the engine's built-in kinds instead of overrides, so ChangeType meets the real definition
// classes.
class ExtraDefKindTest : public vyntest::VynTest {
 protected:
  void SetUp() override {
    VynTest::SetUp();
    kinds = std::make_unique<vyntest::BuiltInKinds>();
    ASSERT_EQ(kinds->result, VYN_NO_ERROR);
  }
  void TearDown() override {
    kinds.reset();
    VynTest::TearDown();
  }

  // pump of the given kind; with outcomes, they are ok, worn and broken with
  // the entries of ExtraDefTest's pump, default outcome 1.
  int Pump(int kind) {
    int h = net.AddNode(kind, "pump");
    EXPECT_GE(h, 0);
    VYN_extraDefinition& e = *net.GetNode(h)->ExtraDefinition();
    // Utility kinds have no outcomes to fill, so they return before any list is set.
    if (kind == VYN_TABLE || kind == VYN_MAU) return h;
    EXPECT_EQ(net.GetNode(h)->Definition()->SetNumberOfOutcomes(Texts({"ok", "worn", "broken"})), VYN_NO_ERROR);
    FillPumpLists(e);
    return h;
  }

  VYN_network net;
  std::unique_ptr<vyntest::BuiltInKinds> kinds;
};

class ExtraDefKindChangeTest : public ExtraDefKindTest, public ::testing::WithParamInterface<KindChange> {};

TEST_P(ExtraDefKindChangeTest, PerOutcomeListsMatchTheNewOutcomes) {
  const KindChange& c = GetParam();
  const int h = Pump(c.from);
  VYN_node* node = net.GetNode(h);
  node->ExtraDefinition()->SetTroubleType(VYN_TROUBLE_TARGET);
  node->ExtraDefinition()->SetQuestion("Does it hum?");
  // Each change of kind runs in turn on the same node, and each must succeed.
  for (int kind : c.to) ASSERT_EQ(node->ChangeType(kind), VYN_NO_ERROR) << kind;
  VYN_extraDefinition& e = *node->ExtraDefinition();
  EXPECT_EQ(Rows(e), c.rows);
  EXPECT_EQ(e.GetDefaultOutcome(), c.defaultOutcome);
  // What is not per outcome stays.
  EXPECT_EQ(e.GetTroubleType(), VYN_TROUBLE_TARGET);
  EXPECT_STREQ(e.GetQuestion(), "Does it hum?");
  // The lists are in step: an outcome edit is taken (a CAST node's two
  // outcomes are fixed).
  if (!c.rows.empty() && c.to.back() != VYN_CAST) {
    ASSERT_EQ(node->Definition()->InsertOutcome(0, "fresh"), VYN_NO_ERROR);
    // The expected rows after the insert are the case's rows with a fresh row in front.
    std::vector<std::string> rows = c.rows;
    rows.insert(rows.begin(), kNew);
    EXPECT_EQ(Rows(e), rows);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ExtraDefKindChangeTest,
    ::testing::Values(
        // Kinds without outcomes keep nothing per outcome.
        KindChange{"CptToUtility", VYN_CPT, {VYN_TABLE}, {}, 0},
        KindChange{"CptToMultiAttributeUtility", VYN_CPT, {VYN_MAU}, {}, 0},
        // Kinds that take the outcomes over keep every entry.
        KindChange{"CptToDecision", VYN_CPT, {VYN_LIST}, {kOk, kWorn, kBroken}, 1},
        KindChange{"CptToNoisyMaxAndBack", VYN_CPT, {VYN_NOISY_MAX, VYN_CPT}, {kOk, kWorn, kBroken}, 1},
        // A CAST node has two outcomes of its own: the third entry goes.
        KindChange{"CptToCast", VYN_CPT, {VYN_CAST}, {kOk, kWorn}, 1},
        // Outcomes that a utility kind had not: empty entries.
        KindChange{"UtilityToCpt", VYN_TABLE, {VYN_CPT}, {kNew, kNew}, 0},
        KindChange{"CptToUtilityAndBack", VYN_CPT, {VYN_TABLE, VYN_CPT}, {kNew, kNew}, 0}),
    [](const ::testing::TestParamInfo<KindChange>& c) { return c.param.name; });

// A removed outcome that was the default one leaves the default at 0.
TEST_F(ExtraDefKindTest, ADefaultOutcomeThatGoesBecomesTheFirst) {
  const int h = Pump(VYN_CPT);
  VYN_node* node = net.GetNode(h);
  // Default 2 is broken, which the two-outcome CAST kind drops, so the default falls back to 0.
  ASSERT_EQ(node->ExtraDefinition()->SetDefaultOutcome(2), VYN_NO_ERROR);
  ASSERT_EQ(node->ChangeType(VYN_CAST), VYN_NO_ERROR);
  EXPECT_EQ(Rows(*node->ExtraDefinition()), (std::vector<std::string>{kOk, kWorn}));
  EXPECT_EQ(node->ExtraDefinition()->GetDefaultOutcome(), 0);
}

}  // namespace
}  // namespace extradefinition_test
