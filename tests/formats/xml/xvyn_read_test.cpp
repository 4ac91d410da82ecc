// The network XML format's loader: its messages as a table of broken fixture
// files (one defect each), the reading rules as a table of small documents,
// and the speaker: format id and extensions, the extension object (none, the
// caller's own section reader and writer), missing and unwritable files.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "formats/xml/xmlload.h"
#include "formats/xml/xmlsave.h"
#include "formats/xml/xvyn.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "network/network.h"
#include "network/submodel.h"
#include "vyntest.h"
#include "xmltest.h"
#include "xvyntest.h"

namespace xvyn_read_test {
namespace {

namespace fs = std::filesystem;

// Fixture names are relative to the bad-fixture folder under the test data; each MessageCase row
// goes through here, and the coverage test below lists that same folder.
std::string Bad(const std::string& name) { return vyntest::TestData("xvyn/bad/" + name); }

// Loader messages

struct MessageCase {
  // Also gives the case its test name: the instantiation keeps everything before the first '.', so
  // "duplicate_node.xvyn" runs as
  // BadFiles/XvynMessageTest.StopsTheLoadWithItsMessageAndPosition/duplicate_node, and stems must
  // differ between rows because gtest refuses duplicate parameter names.
  const char* file;  // in tests/data/xvyn/bad
  // Line and column as the loader prints them in "Error at <line>, <column>"; they are compared as
  // text, so they must match the reported numbers exactly.
  int line;
  int column;
  // The loader's text after ": ", compared verbatim with its quoting and spelling.
  const char* message;
  // What the model logged itself before the loader stopped ("<code> <text>"),
  // or null.
  const char* before;
};

// Lets gtest print a failing row by its fixture name instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& os, const MessageCase& c) { return os << c.file; }

class XvynMessageTest : public vyntest::VynTest, public ::testing::WithParamInterface<MessageCase> {};

// A broken fixture must fail the whole read with VYN_FILE_IO_FAILED and log exactly the model's
// own entry, if the row has one, followed by the loader's single positioned entry. No other
// entries may appear.
TEST_P(XvynMessageTest, StopsTheLoadWithItsMessageAndPosition) {
  ExpectMessages();
  const MessageCase& c = GetParam();
  const std::string path = Bad(c.file);
  VYN_network net;
  // The .xvyn suffix picks the format, and nullptr takes the default extension object.
  EXPECT_EQ(net.ReadFile(path.c_str(), VYN_FORMAT_BY_EXTENSION, nullptr), VYN_FILE_IO_FAILED);
  std::vector<std::string> want;
  // The model's entry comes first because it is logged while the loader is still working, before
  // the loader gives up.
  if (c.before != nullptr) want.emplace_back(c.before);
  // For duplicate_node the expected entry is "<code> Error at 9, 2 while loading <path>:
  // Duplicated node identifier: 'A'", where <code> is the decimal value of VYN_FILE_IO_FAILED.
  want.push_back(std::to_string(VYN_FILE_IO_FAILED) + " Error at " + std::to_string(c.line) + ", " +
                 std::to_string(c.column) + " while loading " + path + ": " + c.message);
  // LogEntries is called without a path here, so " while loading <path>" stays in each entry,
  // which is why want spells the path out.
  EXPECT_EQ(xmltest::LogEntries(), want);
}

// One row per fixture, each file carrying a single defect. Only arc_refused and
// equation_without_equals expect an entry from the model before the loader's message.
const MessageCase kMessages[] = {
    // The network, its nodes and their common data.
    {"unknown_diagnosis_type.xvyn", 4, 2, "Unknown diagnosis node type: 'symptom'", nullptr},
    {"unknown_dynamic_type.xvyn", 4, 2, "Unknown dynamic node type: 'slice'", nullptr},
    {"duplicate_node.xvyn", 9, 2, "Duplicated node identifier: 'A'", nullptr},
    {"adder_function_unknown.xvyn", 4, 2, "Invalid noisy adder function: 'max'", nullptr},
    {"parent_defined_later.xvyn", 7, 13, "Node parent not found: 'B'", nullptr},
    {"duplicate_parent.xvyn", 12, 15, "Duplicate parent: 'A'", nullptr},
    {"duplicate_state.xvyn", 7, 3, "Duplicate state identifier: 'a'", nullptr},
    {"two_default_states.xvyn", 6, 3, "Duplicate default state attribute at state: 'b'", nullptr},
    {"arc_refused.xvyn", 12, 2, "AddArc failed", "-51 Arc rejected by child node"},
    {"noisymax_one_state.xvyn", 7, 2, "SetNumberOfOutcomes failed", nullptr},
    {"probability_not_a_number.xvyn", 8, 30, "Can't read list of doubles, failed at element 3", nullptr},
    {"strength_not_an_integer.xvyn", 13, 17, "Can't read list of integers, failed at element 2", nullptr},
    {"network_property_name.xvyn", 4, 25, "Can't add networkproperty: '9lives'", nullptr},
    {"node_property_name.xvyn", 7, 28, "Can't add node property: 'bad name'", nullptr},
    {"epis_out_of_order.xvyn", 4, 2, "Invalid EPIS parameters", nullptr},
    // Observation costs.
    {"cost_node_unknown.xvyn", 11, 2, "Invalid node identifier: 'Z'", nullptr},
    {"costs_too_many.xvyn", 13, 2, "SetCosts failed", nullptr},
    {"cost_arc_cycle.xvyn", 23, 2, "AddArc failed", nullptr},
    // The temporal section.
    {"slice_count_negative.xvyn", 10, 1, "Invalid slice count: -1, non-negative integer expected", nullptr},
    {"temporal_node_unknown.xvyn", 11, 2, "Invalid node identifier: 'Z'", nullptr},
    {"temporal_node_not_in_plate.xvyn", 11, 2, "Node is not part of temporal plate: 'A'", nullptr},
    {"temporal_order_zero.xvyn", 11, 2, "Invalid temporal order: 0, positive value expected", nullptr},
    {"temporal_parents_empty.xvyn", 14, 2, "No temporal parents specified", nullptr},
    {"temporal_parent_not_in_plate.xvyn", 19, 2, "AddTemporalArc failed", nullptr},
    {"temporal_element_of_other_kind.xvyn", 14, 2, "Invalid temporal defintion type", nullptr},
    // Cases.
    {"case_name_twice.xvyn", 12, 2, "Duplicate case name: 'c'", nullptr},
    {"evidence_node_unknown.xvyn", 12, 3, "Invalid node identifier: 'Z'", nullptr},
    {"evidence_state_unknown.xvyn", 12, 3, "Invalid outcome identifier: 's9'", nullptr},
    {"evidence_twice.xvyn", 13, 3, "Evidence 's1' of node 'A' cannot be added.", nullptr},
    {"target_unknown.xvyn", 12, 3, "Can't add target node: 'Z'", nullptr},
    // Definition parameters.
    {"probabilities_too_few.xvyn", 8, 2, "SetProbabilities failed", nullptr},
    {"utilities_too_many.xvyn", 6, 2, "SetUtilities failed", nullptr},
    {"mau_weights_too_many.xvyn", 15, 2, "SetWeights failed", nullptr},
    {"maux_expressions_too_few.xvyn", 15, 2, "Invalid number of expressions: 1, expected 2", nullptr},
    {"maux_expression_names_a_chance_node.xvyn", 21, 2,
     "SetExpressions failed: 'Invalid expression at index 1: only non-descendant utility/ALU/MAU nodes are allowed'",
     nullptr},
    {"resulting_states_too_few.xvyn", 14, 2, "Invalid number of resulting states: 1, expected 2", nullptr},
    {"resulting_state_unknown.xvyn", 14, 2, "Invalid resulting state: c", nullptr},
    {"expression_unparsable.xvyn", 5, 23, "Invalid expression: Factor expected", nullptr},
    {"equation_without_equals.xvyn", 6, 2, "SetEquation failed: 'Toplevel '=' sign missing in equation'",
     "-2 Toplevel '=' sign missing in equation"},
    {"intervals_not_rising.xvyn", 11, 2, "SetDiscIntervals failed: ''", nullptr},
    {"baseline_out_of_range.xvyn", 6, 2, "SetBaseline failed", nullptr},
    {"baseline_trailing_newline.xvyn", 6, 0, "Can't read baseline", nullptr},
    {"positive_weights_missing.xvyn", 11, 2, "SetPositiveWeights failed", nullptr},
    {"negative_weights_too_many.xvyn", 12, 2, "SetNegativeWeights failed", nullptr},
    {"prior_belief_out_of_range.xvyn", 6, 2, "SetPriorBelief failed", nullptr},
    {"prior_belief_not_a_number.xvyn", 5, 20, "Can't read prior belief", nullptr},
    {"demorgan_weight_out_of_range.xvyn", 12, 2, "SetParentWeights failed", nullptr},
    {"demorgan_types_missing.xvyn", 11, 2, "SetParentTypes failed", nullptr},
    {"demorgan_type_unknown.xvyn", 9, 18, "Invalid parent type 'promoter' at element 1", nullptr},
    {"strengths_run_too_short.xvyn", 16, 2, "Invalid strengths vector", nullptr},
    {"strengths_index_outside.xvyn", 16, 2, "Invalid strengths vector", nullptr},
    {"strengths_index_twice.xvyn", 16, 2, "Invalid strengths vector", nullptr},
    {"noisymax_parameters_too_few.xvyn", 16, 2, "Invalid weights vector size 2, expected 8", nullptr},
    {"noisyadder_without_dstates.xvyn", 15, 2, "Size of distinguished state vector is invalid: 0, expected 2",
     nullptr},
    {"noisyadder_state_outside.xvyn", 16, 2, "SetDistinguishedState call fails", nullptr},
    {"noisyadder_parent_state_outside.xvyn", 16, 2, "SetParentDistinguishedState call fails", nullptr},
    {"noisyadder_weights_missing.xvyn", 15, 2, "Invalid adder weights vector size 0, expected 2", nullptr},
    {"noisyadder_weight_zero.xvyn", 16, 2, "SetParentWeights failed", nullptr},
    {"noisyadder_parameters_too_many.xvyn", 16, 2, "Invalid weights vector size 7, expected 6", nullptr},
};

// Names come from the fixture file, so a newly added fixture gets a readable test name with no
// extra code.
INSTANTIATE_TEST_SUITE_P(BadFiles, XvynMessageTest, ::testing::ValuesIn(kMessages),
                         [](const ::testing::TestParamInfo<MessageCase>& param) {
                           std::string name = param.param.file;
                           // When a name has no '.', find returns npos and substr keeps the whole
                           // name.
                           return name.substr(0, name.find('.'));
                         });

// Every broken fixture has its row.
TEST(XvynMessageTable, CoversEveryBrokenFixture) {
  // Collects every file name in the bad folder; the rows then strike their own names out of this
  // list.
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(vyntest::TestData("xvyn/bad"))) {
    files.push_back(entry.path().filename().string());
  }
  for (const MessageCase& c : kMessages) {
    // Erase-remove deletes every occurrence of the row's name. A row whose file is absent removes
    // nothing here; that row's own test then fails instead.
    files.erase(std::remove(files.begin(), files.end(), c.file), files.end());
  }
  // Read directly, without the network's relaxed reading flags (below).
  files.erase(std::remove(files.begin(), files.end(), "node_named_as_network.xvyn"), files.end());
  // gtest evaluates the streamed message only when the expectation fails, so front() is called
  // only on a non-empty list. It names the first fixture that has no row.
  EXPECT_TRUE(files.empty()) << files.front();
}

class XvynLoaderTest : public vyntest::VynTest {};

// Outside ReadFile the network's own identifier test applies: a node may not
// take the network's (its main submodel's) identifier.
TEST_F(XvynLoaderTest, NodeTheNetworkRefusesStopsTheLoad) {
  // Messages are announced as expected before the load, because this read logs on purpose.
  ExpectMessages();
  const std::string path = Bad("node_named_as_network.xvyn");
  VYN_network net;
  // The cast hands the constant over as the binding pointer XmlLoad takes. XmlLoad returns false
  // when the load stops.
  EXPECT_FALSE(XmlLoad(path.c_str(), &net, static_cast<IXmlBinding*>(VYN_NO_EXTENSION)));
  // With the path given, LogEntries takes out " while loading <path>", which is why the expected
  // entry below has no path.
  const std::vector<std::string> log = xmltest::LogEntries(path);
  ASSERT_FALSE(log.empty());
  // Only the last entry is checked, so any entries the model logs before the loader's own are
  // allowed.
  EXPECT_EQ(log.back(), "-103 Error at 4, 2: MARVO failed to create node: 'Bad'");
}

// A node whose parents' outcome counts multiply beyond every size: the room
// reserved for its probabilities is capped (the product does not fit an
// int), and the model refuses the table for lack of memory, which ends the
// read with -42.
TEST_F(XvynLoaderTest, TableBeyondEverySizeIsRefusedWithoutAborting) {
  ExpectMessages();
  std::string text = "<?xml version=\"1.0\"?>\n<marvo version=\"1.0\" id=\"Huge\"><nodes>\n";
  std::string parents;
  // 2 * 1300^3 is above 2^32; the model refuses the third arc.
  for (int p = 0; p < 3; ++p) {
    text += "<cpt id=\"P" + std::to_string(p) + "\">";
    for (int s = 0; s < 1300; ++s) text += "<state id=\"s" + std::to_string(s) + "\" />";
    text += "<probabilities>";
    // Each of the 1300 outcomes gets 1/1300, so every parent's column sums to about 1 and the
    // parents themselves load.
    for (int s = 0; s < 1300; ++s) text += "0.0007692307692307692 ";
    text += "</probabilities></cpt>\n";
    // Builds " P0 P1 P2", the space-separated parent list of C.
    parents += " P" + std::to_string(p);
  }
  // C's "0.5 0.5" is far too short for its table, but the read must stop on the refused arc before
  // the size of the probabilities is ever checked.
  text += "<cpt id=\"C\"><state id=\"a\" /><state id=\"b\" /><parents>" + parents +
          "</parents><probabilities>0.5 0.5</probabilities></cpt>\n</nodes></marvo>\n";
  const std::string path = xmltest::WriteText(vyntest::TempDir() / "huge.xvyn", text);
  VYN_network net;
  // The read ends with the model's status, VYN_OUT_OF_MEMORY, not the generic failure that the
  // broken fixtures return.
  EXPECT_EQ(net.ReadFile(path.c_str(), VYN_FORMAT_XVYN, nullptr), VYN_OUT_OF_MEMORY);
  const std::vector<std::string> log = xmltest::LogEntries(path);
  // Exactly two entries: the model's refusal of the arc, then the loader's positioned stop.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "-42 Arc rejected by child node [C]: its table would be too large");
  EXPECT_EQ(log[1], "-42 Error at 6, 110: OUT OF MEMORY");
}

// Reading rules, as small documents

struct RuleCase {
  // Used as the gtest parameter name, so it must be a unique identifier.
  const char* name;
  const char* body;  // the document after the XML declaration
  // Chooses the expected return of ReadFile: VYN_NO_ERROR when true, VYN_FILE_IO_FAILED when
  // false.
  bool loads;
  // The log as "<code> <message>" with " while loading <path>" taken out.
  std::vector<std::string> log;
  // Optional; when it is set, it runs after the read whether or not the read succeeded.
  std::function<void(VYN_network&)> check;
};

// The closing notice that the loader logs after warnings about unknown content, with the download
// text appended.
std::string Notice() {
  return xmltest::Printable(std::string("File contains unknown elements and/or attributes. ") +
                            GetDownloadNewVersionMessage());
}

// The text has an embedded "\n" between the refusal and the download text; for "2.0" it starts
// "Invalid version number '2.0', expected 1.0\n".
std::string VersionMessage(const char* version) {
  return xmltest::Printable(std::string("Invalid version number '") + version + "', expected 1.0\n" +
                            GetDownloadNewVersionMessage());
}

// Prints a failing rule by its name.
std::ostream& operator<<(std::ostream& os, const RuleCase& c) { return os << c.name; }

// Used only for ids the document defines, so FindNode returns a real handle there.
VYN_node* NodeOf(VYN_network& net, const char* id) { return net.GetNode(net.FindNode(id)); }

using xvyntest::Items;

// Two outcomes, s0 and s1, matching the "0.5 0.5" probabilities in cpt below.
const char* const kTwoStates = "<state id=\"s0\" /><state id=\"s1\" />";

// Runs once, when the suite is instantiated. A second call would rebuild texts, and the bodies
// taken from the first call would then point at freed strings.
std::vector<RuleCase> RuleCases() {
  // Left unclosed so each composed text can put unknown content inside the node or close it first.
  const std::string cpt = std::string("<cpt id=\"A\">") + kTwoStates + "<probabilities>0.5 0.5</probabilities>";
  // RuleCase::body is a raw pointer, so composed documents must outlive the returned cases; the
  // static vector keeps them.
  static std::vector<std::string> texts;  // keeps the composed documents alive
  texts = {
      "<marvo version=\"1.0\" id=\"M\">\n<nodes>" + cpt + "<gadget><cpt id=\"X\" /></gadget></cpt></nodes></marvo>",
      "<marvo version=\"1.0\" id=\"M\">\n<nodes>" + cpt + "</cpt>\n<gadget /></nodes></marvo>",
      "<marvo version=\"1.0\" id=\"M\">\n<nodes>" + cpt + "</cpt></nodes>\n<future a=\"1\"><x /></future></marvo>",
  };
  return {
      {"MinimalDocument", "<marvo version=\"1.0\" id=\"Tiny\"><nodes /></marvo>", true, {},
       [](VYN_network& net) {
         // The test preset 3 samples, 4 discretization samples and no zero avoidance; seeing 1000,
         // 10000 and true shows the document's defaults replace what the network held before the
         // read. Versions 0.5 and 1 read, while 1.0001 and 2.0 are refused at the root's position,
         // 2, 0.
         EXPECT_EQ(net.GetNumberOfNodes(), 0);
         EXPECT_STREQ(net.Header().GetId(), "Tiny");
         EXPECT_EQ(net.GetNumberOfSamples(), 1000);
         EXPECT_EQ(net.GetNumberOfDiscretizationSamples(), 10000);
         EXPECT_TRUE(net.IsZeroAvoidanceEnabled());
       }},
      {"Version1_0001Refused", "<marvo version=\"1.0001\" id=\"M\"><nodes /></marvo>", false,
       {"-103 Error at 2, 0: " + VersionMessage("1.0001")}, nullptr},
      {"Version2Refused", "<marvo version=\"2.0\" id=\"M\"><nodes /></marvo>", false,
       {"-103 Error at 2, 0: " + VersionMessage("2.0")}, nullptr},
      {"Version0_5Read", "<marvo version=\"0.5\" id=\"M\" numsamples=\"7\"><nodes /></marvo>", true, {},
       [](VYN_network& net) { EXPECT_EQ(net.GetNumberOfSamples(), 7); }},
      {"Version1Read", "<marvo version=\"1\" id=\"M\"><nodes /></marvo>", true, {}, nullptr},
      {"SamplesNotAnInteger", "<marvo version=\"1.0\" id=\"M\" numsamples=\"abc\"><nodes /></marvo>", false,
       {"-103 Error at 2, 0: Integer value expected for attribute 'numsamples'"}, nullptr},
      {"UnknownElementInANode", texts[0].c_str(), true,
       {"-100 Warning: Ignored unknown element 'gadget' at 3, 91", "-100 " + Notice()},
       [](VYN_network& net) {
         // X lies inside the ignored 'gadget' element, so it is skipped along with it and only A
         // is created.
         EXPECT_EQ(net.GetNumberOfNodes(), 1);
         EXPECT_LT(net.FindNode("X"), 0);
       }},
      {"UnknownElementInNodes", texts[1].c_str(), true,
       {"-100 Warning: Ignored unknown element 'gadget' at 4, 0", "-100 " + Notice()},
       [](VYN_network& net) { EXPECT_EQ(net.GetNumberOfNodes(), 1); }},
      {"UnknownElementInTheRoot", texts[2].c_str(), true,
       {"-100 Warning: Ignored unknown element 'future' at 4, 0", "-100 " + Notice()},
       [](VYN_network& net) { EXPECT_EQ(net.GetNumberOfNodes(), 1); }},
      {"ResultingStatesByName",
       "<marvo version=\"1.0\" id=\"M\"><nodes>"
       "<cpt id=\"P\"><state id=\"x\" /><state id=\"y\" /><state id=\"z\" />"
       "<probabilities>0.2 0.3 0.5</probabilities></cpt>"
       "<deterministic id=\"D\"><state id=\"a\" /><state id=\"b\" /><parents>P</parents>"
       "<resultingstates>b a b</resultingstates></deterministic></nodes></marvo>",
       true, {},
       [](VYN_network& net) {
         // The names "b a b" are matched against D's own outcomes, a = 0 and b = 1, giving one
         // index per parent outcome x, y, z.
         VYN_intArray states;
         ASSERT_EQ(dynamic_cast<VYN_truthTable*>(NodeOf(net, "D")->Definition())->GetResultingStates(states),
                   VYN_NO_ERROR);
         EXPECT_EQ(Items(states), (std::vector<int>{1, 0, 1}));
       }},
      {"StrengthRanksBecomeTheStrengthArray",
       "<marvo version=\"1.0\" id=\"M\"><nodes>"
       "<cpt id=\"P\"><state id=\"x\" /><state id=\"y\" /><state id=\"z\" />"
       "<probabilities>0.2 0.3 0.5</probabilities></cpt>"
       "<noisymax id=\"N\"><state id=\"n0\" /><state id=\"n1\" /><parents>P</parents>"
       "<strengths>2 0 1</strengths><parameters>0.9 0.1 0.4 0.6 0 1 0.2 0.8</parameters></noisymax>"
       "</nodes></marvo>",
       true, {},
       [](VYN_network& net) {
         // The file gives each parent outcome its rank (x 2, y 0, z 1), while the array lists
         // outcomes by rank: rank 0 is y (1), rank 1 is z (2), rank 2 is x (0), so the array is
         // {1, 2, 0}.
         auto* noisyMax = dynamic_cast<VYN_noisyMAX*>(NodeOf(net, "N")->Definition());
         ASSERT_NE(noisyMax, nullptr);
         EXPECT_EQ(Items(*noisyMax->GetParentOutcomeStrengths(0)), (std::vector<int>{1, 2, 0}));
         // Eight parameters are (3 parent outcomes + 1) × 2 states. Item 2 is still the file's
         // third value, 0.4, so the strengths do not reorder the parameters.
         EXPECT_EQ(noisyMax->GetCiWeights().GetItems().Subscript(2), 0.4);
       }},
      {"EquationWithoutBounds",
       "<marvo version=\"1.0\" id=\"M\"><nodes><equation id=\"E\"><definition>E=2*3</definition></equation>"
       "</nodes></marvo>",
       true, {},
       [](VYN_network& net) {
         auto* equation = dynamic_cast<VYN_equation*>(NodeOf(net, "E")->Definition());
         ASSERT_NE(equation, nullptr);
         // Without bound attributes the equation takes -1 and 1.
         EXPECT_EQ(equation->GetLowerBound(), -1.0);
         EXPECT_EQ(equation->GetUpperBound(), 1.0);
         std::string text;
         equation->GetEquation().Write(text);
         // The definition text is kept as written, "E=2*3", not evaluated.
         EXPECT_EQ(text, "E=2*3");
       }},
      {"CastAndDeMorganWithoutParentsSetOnlyTheirBase",
       "<marvo version=\"1.0\" id=\"M\"><nodes>"
       "<cast id=\"C\"><pweights>0.5</pweights><nweights>7</nweights><baseline>0.25</baseline></cast>"
       "<demorgan id=\"D\"><weights>3</weights><types>cause cause</types><priorbelief> 0.125</priorbelief>"
       "</demorgan></nodes></marvo>",
       true, {},
       [](VYN_network& net) {
         // Neither node has parents, so the per-parent lists (pweights, nweights, weights, types)
         // end up empty, while baseline and prior belief are kept.
         auto* cast = dynamic_cast<VYN_cast*>(NodeOf(net, "C")->Definition());
         auto* demorgan = dynamic_cast<VYN_demorgan*>(NodeOf(net, "D")->Definition());
         ASSERT_TRUE(cast != nullptr && demorgan != nullptr);
         EXPECT_EQ(cast->GetBaseline(), 0.25);
         EXPECT_EQ(cast->GetPositiveWeights().NumItems(), 0);
         // The leading space in " 0.125" is accepted when the prior belief is read.
         EXPECT_EQ(demorgan->GetPriorBelief(), 0.125);
         EXPECT_EQ(demorgan->GetParentTypes().NumItems(), 0);
       }},
      {"CostsWithNotAvailable",
       "<marvo version=\"1.0\" id=\"M\"><nodes>"
       "<cpt id=\"P\"><state id=\"x\" /><state id=\"y\" /><state id=\"z\" />"
       "<probabilities>0.2 0.3 0.5</probabilities></cpt>"
       "<cpt id=\"A\"><state id=\"a\" /><state id=\"b\" /><probabilities>0.5 0.5</probabilities></cpt></nodes>"
       "<observationcost><node id=\"A\"><parents>P</parents><cost>0 n/a 2.5</cost></node></observationcost>"
       "</marvo>",
       true, {},
       [](VYN_network& net) {
         // A cost parent with three outcomes gives three costs, one per outcome of P.
         const VYN_doubleArray& costs = NodeOf(net, "A")->ObservCost()->GetCosts().GetItems();
         ASSERT_EQ(costs.GetSize(), 3);
         EXPECT_EQ(costs.Subscript(0), 0.0);
         // "n/a" is read as VYN_NA rather than failing as a number.
         EXPECT_EQ(costs.Subscript(1), VYN_NA);
         EXPECT_EQ(costs.Subscript(2), 2.5);
       }},
      {"EvidenceOfAPlateNodeInASlice",
       "<marvo version=\"1.0\" id=\"M\"><nodes>"
       "<cpt id=\"A\" dynamic=\"plate\"><state id=\"a\" /><state id=\"b\" /><probabilities>0.5 0.5</probabilities>"
       "</cpt></nodes><dynamic numslices=\"4\" />"
       "<cases><case name=\"c\"><evidence node=\"A\" state=\"b\" slice=\"2\" /></case></cases></marvo>",
       true, {},
       [](VYN_network& net) {
         // numslices comes from the dynamic element, which must precede the cases so that slice 2
         // exists.
         EXPECT_EQ(net.GetNumberOfSlices(), 4);
         ASSERT_EQ(net.GetNumberOfCases(), 1);
         std::vector<std::pair<int, int>> pairs;
         int handle = -1;
         ASSERT_EQ(net.GetCase(0)->GetEvidence(0, handle, pairs), VYN_NO_ERROR);
         EXPECT_EQ(handle, net.FindNode("A"));
         // Pairs are (slice, outcome): slice 2, outcome b = 1.
         EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{2, 1}}));
       }},
      {"EvidenceOfAnEquationNodeIsANumber",
       "<marvo version=\"1.0\" id=\"M\"><nodes><equation id=\"E\"><definition>E=1</definition></equation>"
       "</nodes><cases><case name=\"c\"><evidence node=\"E\" state=\"-2.75e-3\" /></case></cases></marvo>",
       true, {},
       [](VYN_network& net) {
         int handle = -1;
         double value = 0;
         // For an equation node the state attribute is read as a number, so "-2.75e-3" becomes the
         // value -0.00275.
         ASSERT_EQ(net.GetCase(0)->GetEvidence(0, handle, value), VYN_NO_ERROR);
         EXPECT_EQ(value, -2.75e-3);
       }},
  };
}

class XvynRuleTest : public vyntest::VynTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(XvynRuleTest, ReadsAsTheFormatSays) {
  ExpectMessages();
  const RuleCase& c = GetParam();
  const std::string path = xmltest::WriteText(vyntest::TempDir() / "rule.xvyn",
                                              std::string("<?xml version=\"1.0\"?>\n") + c.body);
  // A network that held other settings before: the document's defaults win.
  VYN_network net;
  net.numberOfSamples = 3;
  net.SetNumberOfDiscretizationSamples(4);
  net.EnableZeroAvoidance(false);
  EXPECT_EQ(net.ReadFile(path.c_str(), VYN_FORMAT_XVYN, nullptr), c.loads ? VYN_NO_ERROR : VYN_FILE_IO_FAILED);
  // The entries are compared whole and in order; an unexpected extra warning fails the rule.
  EXPECT_EQ(xmltest::LogEntries(path), c.log);
  // Runs after failed reads too, so a check must not assume the load succeeded.
  if (c.check) c.check(net);
}

// ValuesIn copies the cases; the body pointers stay valid through the static texts in RuleCases.
INSTANTIATE_TEST_SUITE_P(Documents, XvynRuleTest, ::testing::ValuesIn(RuleCases()),
                         [](const ::testing::TestParamInfo<RuleCase>& param) { return param.param.name; });

// The speaker

class XvynSpeakerTest : public vyntest::VynTest {
 protected:
  // The golden document, holding every node kind and the pelix section.
  static std::string Golden() { return vyntest::TestData("xvyn/all_kinds.xvyn"); }
};

TEST_F(XvynSpeakerTest, FormatEightAndItsExtensionsChooseTheSpeaker) {
  VYN_network net;
  // Reading the golden file and writing it back must reproduce it byte for byte, so the loop below
  // can compare each write with the file itself.
  ASSERT_EQ(net.ReadFile(Golden().c_str(), VYN_FORMAT_BY_EXTENSION, nullptr), VYN_NO_ERROR);
  const std::string golden = vyntest::ReadWholeFile(Golden());
  const fs::path dir = vyntest::TempDir();
  struct Choice {
    const char* file;
    int format;
  };
  // .xvyn, .qvyn and the upper-case .XVYN all select the format by extension; .vyn selects it only
  // through the explicit format.
  for (const Choice& c : {Choice{"a.xvyn", VYN_FORMAT_BY_EXTENSION}, Choice{"b.qvyn", VYN_FORMAT_BY_EXTENSION},
                          Choice{"c.XVYN", VYN_FORMAT_BY_EXTENSION}, Choice{"d.vyn", VYN_FORMAT_XVYN}}) {
    SCOPED_TRACE(c.file);
    const std::string path = (dir / c.file).string();
    // A copy, because CreateFileFormat writes the chosen format back through this argument:
    // BY_EXTENSION comes back as VYN_FORMAT_XVYN.
    int format = c.format;
    // The caller owns the returned speaker; unique_ptr frees it at the end of each iteration.
    std::unique_ptr<VYN_fileFormat> speaker(net.CreateFileFormat(path.c_str(), format));
    EXPECT_EQ(format, VYN_FORMAT_XVYN);
    EXPECT_NE(dynamic_cast<VYN_xvynSpeaker*>(speaker.get()), nullptr);
    ASSERT_EQ(net.WriteFile(path.c_str(), c.format, nullptr), VYN_NO_ERROR);
    EXPECT_EQ(vyntest::ReadWholeFile(path), golden);
    VYN_network back;
    // Read back with the same format choice the write used, so the extension choice is tested in
    // both directions.
    ASSERT_EQ(back.ReadFile(path.c_str(), c.format, nullptr), VYN_NO_ERROR);
    EXPECT_EQ(back.GetNumberOfNodes(), net.GetNumberOfNodes());
  }
}

// With VYN_NO_EXTENSION the pelix section is skipped as unknown content, and
// a write has no `extensions` element.
TEST_F(XvynSpeakerTest, NoExtensionSkipsThePelixSectionAndWritesNone) {
  ExpectMessages();
  VYN_network net;
  // Without an extension object the pelix element is unknown content, logged as a warning plus the
  // notice, and the read still succeeds.
  ASSERT_EQ(net.ReadFile(Golden().c_str(), VYN_FORMAT_XVYN, VYN_NO_EXTENSION), VYN_NO_ERROR);
  const std::vector<std::string> log = xmltest::LogEntries(Golden());
  ASSERT_EQ(log.size(), 2u);
  // rfind with position 0 is a prefix test; the position of the pelix element in the golden file
  // is left unchecked.
  EXPECT_EQ(log[0].rfind("-100 Warning: Ignored unknown element 'pelix' at ", 0), 0u) << log[0];
  EXPECT_EQ(log[1], "-100 " + Notice());
  // Clears the expected warnings before the write, so they cannot mix with its messages.
  ErrorH.Flush();
  // The submodel named "Outside" is defined only in the skipped pelix section, so it is not found.
  EXPECT_EQ(net.Submodels().FindSubmodel("Outside"), VYN_OUT_OF_RANGE);
  // Node names also live in the pelix section, so the name falls back to the node's id.
  EXPECT_STREQ(net.GetNode(net.FindNode("Season"))->Info()->header.GetName(), "Season");

  const std::string path = (vyntest::TempDir() / "bare.xvyn").string();
  ASSERT_EQ(net.WriteFile(path.c_str(), VYN_FORMAT_XVYN, VYN_NO_EXTENSION), VYN_NO_ERROR);
  const std::string text = vyntest::ReadWholeFile(path);
  EXPECT_EQ(text.find("<extensions"), std::string::npos);
  // The last 19 characters are tab, "</cases>", line feed, "</marvo>", line feed: nothing follows
  // the cases.
  EXPECT_EQ(text.substr(text.size() - 19), "\t</cases>\n</marvo>\n");
}

// A caller's section in classes with several bases, handed over as the
// interface pointers that ReadFile and WriteFile expect.
struct Recorder {
  // A virtual destructor, since both test classes derive from Recorder alongside an interface.
  virtual ~Recorder() = default;
  std::vector<std::string> events;
};

class NotesReader : public Recorder, public IXmlHandler, public XmlBinding {
 public:
  // The binding registers this object as the handler for elements named "notes" and declares their
  // count attribute.
  NotesReader() : XmlBinding(this, "notes", 0) { AddAttribute("count", true); }
  void OnStartElement(IXmlReader* reader) override {
    int count = 0;
    // count starts at 0 and the call gives 0 as its default, so the event always carries a number.
    reader->GetAttribute("count", count, 0);
    events.push_back("start " + std::to_string(count));
  }
  // Content arrives with its entities decoded: the file's "two &amp; more" is seen as "two &
  // more".
  void OnEndElement(IXmlReader* reader) override { events.push_back("end " + reader->GetContent()); }
};

class NotesWriter : public Recorder, public IXmlWriterExtension {
 public:
  void WriteExtension(IXmlWriter* writer) override {
    events.push_back("write");
    // The attribute is pushed before the element is written, so it lands on that element.
    writer->PushAttribute("count", 2);
    writer->WriteElement("notes", "two & more", false);
  }
  // Records the call, so the test can show WriteFile never calls Delete on the caller's writer.
  void Delete() override { events.push_back("delete"); }
};

TEST_F(XvynSpeakerTest, CallersOwnSectionGetsItsEvents) {
  VYN_network net;
  // The read without extension logs pelix warnings; the Flush below discards them so the write
  // starts from an empty log.
  ASSERT_EQ(net.ReadFile(Golden().c_str(), VYN_FORMAT_XVYN, VYN_NO_EXTENSION), VYN_NO_ERROR);
  ErrorH.Flush();
  const std::string path = (vyntest::TempDir() / "notes.xvyn").string();
  NotesWriter writer;
  // The cast selects the IXmlWriterExtension subobject of NotesWriter, which does not share the
  // Recorder's address.
  ASSERT_EQ(net.WriteFile(path.c_str(), VYN_FORMAT_XVYN, static_cast<IXmlWriterExtension*>(&writer)),
            VYN_NO_ERROR);
  // Exactly one write call, and no delete: the writer stays the caller's to destroy.
  EXPECT_EQ(writer.events, std::vector<std::string>{"write"});
  // The caller's section replaces pelix inside extensions, closes the document, and has its '&'
  // escaped.
  EXPECT_NE(vyntest::ReadWholeFile(path).find(
                "\t<extensions>\n\t\t<notes count=\"2\">two &amp; more</notes>\n\t</extensions>\n</marvo>\n"),
            std::string::npos);

  NotesReader reader;
  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.c_str(), VYN_FORMAT_XVYN, static_cast<IXmlBinding*>(&reader)), VYN_NO_ERROR);
  // The reader sees the start with the count 2 that was written, then the end with the decoded
  // text.
  EXPECT_EQ(reader.events, (std::vector<std::string>{"start 2", "end two & more"}));
  EXPECT_EQ(back.GetNumberOfNodes(), net.GetNumberOfNodes());
}

TEST_F(XvynSpeakerTest, MissingFileLeavesTheNetworkAsItWas) {
  ExpectMessages();
  VYN_network net;
  // The node gives the network something to lose if a failed read cleared it.
  ASSERT_GE(net.AddNode(VYN_CPT, "Kept"), 0);
  const std::string path = (vyntest::TempDir() / "missing.xvyn").string();
  EXPECT_EQ(net.ReadFile(path.c_str(), VYN_FORMAT_BY_EXTENSION, nullptr), VYN_FILE_IO_FAILED);
  // This message carries no code prefix and reports position 0, 0, since the file never opened.
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"Error at 0, 0 while loading " + path + ": Can't open file " + path});
  // The failed open leaves the network's existing node in place.
  EXPECT_GE(net.FindNode("Kept"), 0);
}

TEST_F(XvynSpeakerTest, UnwritablePathFailsAndLeavesNoFile) {
  ExpectMessages();
  VYN_network net;
  ASSERT_GE(net.AddNode(VYN_CPT, "A"), 0);
  const fs::path dir = vyntest::TempDir();
  // The "no folder" directory does not exist, so opening the target fails.
  const std::string path = (dir / "no folder" / "net.xvyn").string();
  EXPECT_EQ(net.WriteFile(path.c_str(), VYN_FORMAT_XVYN, nullptr), VYN_FILE_IO_FAILED);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"WRITE FILE FAILED: " + path + " (No such file or directory)"});
  // The temporary directory stays empty: the failed write neither creates the folder nor leaves a
  // partial file.
  EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
}  // namespace xvyn_read_test
