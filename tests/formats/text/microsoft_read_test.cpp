// Reading the MSBN format: a fixture with every field the reader keeps, a
// utility node (utility.dsc: U below C) written in every format that holds
// one and read back, then a table of inputs (broken fixtures of
// tests/data/msbn/bad and small inline texts) with the result, the first
// message and the network after the read.
//
// every_field.dsc (a decision network):
//
//   Rain ------> Forecast ------> Umbrella (decision)
//     \                              |
//      '-------> Comfort (utility) <-'
#include <ostream>
#include <string>
#include <vector>

#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/generalclases.h"
#include "netcompare.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "readcase.h"
#include "vyntest.h"

namespace microsoft_read_test {
namespace {

using vyntest::OutcomeNamesOf;
using vyntest::ParentIdsOf;
using vyntest::ReadCase;
using vyntest::TableOf;
using Names = std::vector<std::string>;
using Numbers = std::vector<double>;

int H(VYN_network& net, const char* id) { return net.FindNode(id); }
VYN_node* Node(VYN_network& net, const char* id) { return vyntest::NodeById(net, id); }

// Each test gets a fresh fixture, so `net` starts empty and the read cases below all read into an
// empty network.
class MicrosoftReadTest : public vyntest::VynTest {
 protected:
  VYN_network net;
};

TEST_F(MicrosoftReadTest, EveryFieldReadsIntoTheExpectedModel) {
  // The format is left to the file's extension, .dsc here, where the other tests name
  // VYN_FORMAT_MICROSOFT outright.
  ASSERT_EQ(net.ReadFile(vyntest::TestData("msbn/every_field.dsc").c_str(), VYN_FORMAT_BY_EXTENSION,
                         nullptr),
            VYN_NO_ERROR)
      << vyntest::LogText();
  // The expected name carries quote characters of its own, so the reader must keep them inside the
  // network name.
  EXPECT_STREQ(net.Header().GetName(), "Weather \"decision\"");
  // Comfort counts among the four nodes although it lists no outcomes.
  ASSERT_EQ(net.GetNumberOfNodes(), 4);
  // The utility node starts as a chance node and takes its kind from its
  // definition.
  const vyntest::NodeExpectation nodes[] = {
      {"Rain", VYN_CPT, "Rain today", 100, 300, {"yes", "no"}, {}},
      {"Forecast", VYN_CPT, "Forecast", 100, 200, {"sunny", "cloudy", "rainy"}, {"Rain"}},
      {"Umbrella", VYN_LIST, "Take umbrella", 250, 200, {"take", "leave"}, {"Forecast"}},
      {"Comfort", VYN_TABLE, "Comfort", 250, 100, {}, {"Umbrella", "Rain"}},
  };
  // ExpectNode checks each node's id, definition type, label, position, outcomes and parents from
  // one row of the table above.
  for (const vyntest::NodeExpectation& e : nodes) vyntest::ExpectNode(net, e);
  EXPECT_EQ(TableOf(net, H(net, "Rain")), (Numbers{0.3, 0.7}));
  // Forecast has two Rain rows of three outcomes each, so six numbers; each row sums to 1.
  EXPECT_EQ(TableOf(net, H(net, "Forecast")), (Numbers{0.1, 0.2, 0.7, 0.6, 0.3, 0.1}));
  // The utility table has no outcomes, so it holds one value for each of the 2 x 2 combinations of
  // Umbrella and Rain.
  EXPECT_EQ(TableOf(net, H(net, "Comfort")), (Numbers{20, -10, -100, 50}));
}

// Whether the node keeps no per-outcome diagnosis entry, as a utility node
// must.
void ExpectNoDiagnosisEntries(VYN_network& n, const char* id) {
  // The helper runs for both the read network and the one read back, so the trace tells the two
  // failures apart.
  SCOPED_TRACE(id);
  const VYN_extraDefinition* e = Node(n, id)->ExtraDefinition();
  // An ASSERT failure here leaves only this helper; the calling test carries on.
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetFaultStates().NumItems(), 0);
  EXPECT_EQ(e->GetFaultNames().NumItems(), 0);
  EXPECT_EQ(e->GetFaultLabels().NumItems(), 0);
  EXPECT_EQ(e->GetStateDescriptions().NumItems(), 0);
  EXPECT_EQ(e->GetStateRepairInfos().NumItems(), 0);
  // A default outcome of 0 is also a per-outcome entry, so it is checked with the lists.
  EXPECT_EQ(e->GetDefaultOutcome(), 0);
}

struct TripFormat {
  const char* name;
  int id;
  const char* extension;
};
// Lets googletest print a parameter by its name in failure output rather than as raw bytes.
std::ostream& operator<<(std::ostream& os, const TripFormat& f) { return os << f.name; }

// Inherits the fixture so the test reads into its `net`.
class MicrosoftUtilityTripTest : public MicrosoftReadTest, public ::testing::WithParamInterface<TripFormat> {};

// utility.dsc: the utility node, made a chance node of two outcomes before
// its definition gives it its kind, keeps no per-outcome diagnosis entry; so
// every format that holds a utility node writes it as its own reader takes
// it back, without a message.
TEST_P(MicrosoftUtilityTripTest, UtilityNodeComesBackWholeWithoutAMessage) {
  const TripFormat& f = GetParam();
  ASSERT_EQ(net.ReadFile(vyntest::TestData("msbn/utility.dsc").c_str(), VYN_FORMAT_MICROSOFT, nullptr),
            VYN_NO_ERROR)
      << vyntest::LogText();
  // The log must stay empty through the first read, the write and the read back.
  ASSERT_EQ(vyntest::LoggedMessages(), Names{});
  // U must already be a utility node before any writer sees it.
  ASSERT_EQ(vyntest::TypeOf(net, "U"), VYN_TABLE);
  ExpectNoDiagnosisEntries(net, "U");

  // The extension here carries its own dot, so the file is named utility plus the extension.
  const std::string path = (vyntest::TempDir() / (std::string("utility") + f.extension)).string();
  ASSERT_EQ(net.WriteFile(path.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  EXPECT_EQ(vyntest::LoggedMessages(), Names{});
  VYN_network back;
  // The file is read back with the same format id it was written in.
  ASSERT_EQ(back.ReadFile(path.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  EXPECT_EQ(vyntest::LoggedMessages(), Names{});
  vyntest::ExpectSameNetwork(net, back, 0.0, true);
  ExpectNoDiagnosisEntries(back, "U");
  // The three utility values must return exactly, the negative fraction and the zero included.
  EXPECT_EQ(TableOf(back, H(back, "U")), (Numbers{10, -2.5, 0}));
}

// Each name becomes the test's suffix; only formats that write a utility node without refusing are
// listed.
INSTANTIATE_TEST_SUITE_P(Formats, MicrosoftUtilityTripTest,
                         ::testing::Values(TripFormat{"Native", VYN_FORMAT_VYN, ".vyn"},
                                           TripFormat{"Hugin", VYN_FORMAT_HUGIN, ".net"},
                                           TripFormat{"Msbn", VYN_FORMAT_MICROSOFT, ".dsc"},
                                           TripFormat{"Netica", VYN_FORMAT_NETICA, ".dne"},
                                           TripFormat{"Xmlbif", VYN_FORMAT_XML, ".xml03"},
                                           TripFormat{"NetworkXml", VYN_FORMAT_XVYN, ".xvyn"}),
                         [](const ::testing::TestParamInfo<TripFormat>& c) { return c.param.name; });

class MicrosoftReadCaseTest : public MicrosoftReadTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(MicrosoftReadCaseTest, ReportsAndRecovers) {
  // Declares that messages are expected, since most cases below log one.
  ExpectMessages();
  vyntest::RunReadCase(GetParam(), net, VYN_FORMAT_MICROSOFT, "msbn", ".dsc");
}

// Nodes A and B with two states each; `definitions` follows them.
std::string TwoNodes(const std::string& definitions) {
  return "belief network \"two\"\nnode A {\n  type : discrete [ 2 ] = { \"a1\", \"a2\" };\n}\n"
         "node B {\n  type : discrete [ 2 ] = { \"b1\", \"b2\" };\n}\n" +
         definitions;
}

// Each row of B's table is chosen by A's outcome index in parentheses: (0) gives 0.2, 0.8 and (1)
// gives 0.3, 0.7.
const std::string kRowsByCoordinates = TwoNodes(
    "probability ( A ) {\n  0.1, 0.9;\n}\nprobability ( B | A ) {\n  (0) : 0.2, 0.8;\n  (1) : 0.3, 0.7;\n}\n");
// A's own table, for the inputs whose subject is B's.
const std::string kTableOfA = "probability ( A ) {\n  0.5, 0.5;\n}\n";
// Without coordinates the four numbers fill B's rows in order; B's table is given before A's.
const std::string kWholeTable = TwoNodes("probability ( B | A ) {\n  0.2, 0.8, 0.3, 0.7;\n}\n" + kTableOfA);
const std::string kRowTooLong =
    TwoNodes("probability ( B | A ) {\n  (0) : 0.2, 0.8, 0.5;\n  (1) : 0.3, 0.7;\n}\n");
// A utility block turns B into a utility node holding one value per outcome of A: 5 for a1 and -1
// for a2.
const std::string kUtility = TwoNodes("utility ( B | A ) {\n  (0) : 5;\n  (1) : -1;\n};\n" + kTableOfA);
// Q names no node, so only that arc fails; A still becomes B's parent and both rows are read.
const std::string kUnknownParent =
    TwoNodes("probability ( B | Q, A ) {\n  (0) : 0.2, 0.8;\n  (1) : 0.3, 0.7;\n}\n");
// The reader skips the unknown color statement and still reads the position that follows it.
const std::string kUnknownStatement = TwoNodes("node C {\n  color : 3;\n  position : (1, 2);\n}\n");

// Shared check for the cases where a defect must not cost B its node or its arc from A.
void KeepsBothNodes(VYN_network& n) {
  EXPECT_EQ(n.GetNumberOfNodes(), 2);
  EXPECT_EQ(ParentIdsOf(n, H(n, "B")), (Names{"A"}));
}

// Each case lists a name, an input (an @ path for a fixture, else the file's text), the expected
// code, the first message (nullptr for none) and a check on the network (nullptr for none).
const ReadCase kReadCases[] = {
    // Broken fixtures: the recovery reads what follows the defect.
    {"DefaultLine", "@bad/default_line.dsc", VYN_NO_ERROR, "(line 13) : ERROR: 'default' : Unexpected",
     [](VYN_network& n) {
       KeepsBothNodes(n);
       // B's table comes out as 0.5, 0.5 per row here, while A's own table from the fixture gives
       // 0.1, 0.9.
       EXPECT_EQ(TableOf(n, H(n, "B")), (Numbers{0.1, 0.9, 0.5, 0.5}));
     }},
    {"FailedBodylessDefinition", "@bad/failed_bodyless_definition.dsc", VYN_NO_ERROR,
     "(line 8) : ERROR: Node (\"Nowhere\") not found",
     [](VYN_network& n) {
       // With no message at index 1, the node that is not found yields exactly one message.
       EXPECT_EQ(ErrorH.GetErrorMessage(1), nullptr);
       KeepsBothNodes(n);
       EXPECT_EQ(TableOf(n, H(n, "B")), (Numbers{0.1, 0.9, 0.4, 0.6}));
     }},
    {"ValueLineShort", "@bad/value_line_short.dsc", VYN_NO_ERROR,
     "(line 10) : ERROR: Node [B] was expecting 2 numbers but 1 were read",
     [](VYN_network& n) {
       // The read as a whole succeeds, yet the message it logged carries the out-of-range code.
       EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
       EXPECT_EQ(TableOf(n, H(n, "B")), (Numbers{0.1, 0.9, 0.5, 0.5}));
     }},
    {"ValueLineOfDecision", "@bad/value_line_of_decision.dsc", VYN_NO_ERROR,
     "(line 9) : ERROR: Node [D] was expecting 0 numbers but 2 were read",
     [](VYN_network& n) {
       // The two numbers given to decision D are refused, so D stays a decision node with its two
       // outcomes.
       EXPECT_EQ(Node(n, "D")->Definition()->GetType(), VYN_LIST);
       EXPECT_EQ(OutcomeNamesOf(n, H(n, "D")), (Names{"go", "stay"}));
       VYN_doubleArray* values = nullptr;
       ASSERT_EQ(Node(n, "D")->Definition()->GetDefinition(&values), VYN_NO_ERROR);
       // The refused numbers leave the decision's definition empty, not partly filled.
       EXPECT_EQ(values->NumItems(), 0);
     }},
    {"InvalidCoordinates", "@bad/invalid_coordinates.dsc", VYN_NO_ERROR,
     "(line 10) : ERROR: Invalid coordinates",
     [](VYN_network& n) { EXPECT_EQ(TableOf(n, H(n, "B")), (Numbers{0.1, 0.9, 0.3, 0.7})); }},
    {"StatesAnnouncedThreeListedTwo", "@bad/states_announced_three_listed_two.dsc", VYN_NO_ERROR,
     "(line 3) : ERROR: '3' : Size of list doesn't match number of outcomes. Using list size",
     [](VYN_network& n) { EXPECT_EQ(OutcomeNamesOf(n, H(n, "A")), (Names{"a1", "a2"})); }},
    {"TypeNotDiscrete", "@bad/type_not_discrete.dsc", VYN_NO_ERROR,
     "(line 3) : ERROR: 'continuous' : 'discrete' expected",
     [](VYN_network& n) {
       // After the type error the reader still takes X's position, 5 and 6.
       EXPECT_EQ(Node(n, "X")->Info()->screenInfo.position.center_X, 5);
       EXPECT_EQ(Node(n, "X")->Info()->screenInfo.position.center_Y, 6);
     }},
    {"NodeWithoutBrace", "@bad/node_without_brace.dsc", VYN_NO_ERROR, "(line 3) : ERROR: 'type' : '{' expected",
     [](VYN_network& n) {
       // The missing brace costs node A alone; B is read with its outcomes and only one message is
       // logged.
       EXPECT_EQ(ErrorH.GetErrorMessage(1), nullptr);
       EXPECT_EQ(n.GetNumberOfNodes(), 1);
       EXPECT_EQ(OutcomeNamesOf(n, H(n, "B")), (Names{"b1", "b2"}));
     }},
    {"TruncatedDefinition", "@bad/truncated_definition.dsc", VYN_UNEXPECTED_END_OF_FILE,
     "(line 6) : ERROR: End of File : Expecting '}'",
     [](VYN_network& n) { EXPECT_EQ(n.GetNumberOfNodes(), 0); }},
    {"UnknownObject", "@bad/unknown_object.dsc", VYN_NO_ERROR, "(line 5) : ERROR: 'potential' : Unknown Object",
     [](VYN_network& n) {
       // The unknown potential block is skipped and A's table after it is still read.
       EXPECT_EQ(ErrorH.GetErrorMessage(1), nullptr);
       EXPECT_EQ(TableOf(n, H(n, "A")), (Numbers{0.2, 0.8}));
     }},

    // Edge cases of the format.
    {"RowsByCoordinates", kRowsByCoordinates.c_str(), VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       EXPECT_EQ(TableOf(n, H(n, "A")), (Numbers{0.1, 0.9}));
       EXPECT_EQ(TableOf(n, H(n, "B")), (Numbers{0.2, 0.8, 0.3, 0.7}));
     }},
    {"WholeTableWithoutCoordinates", kWholeTable.c_str(), VYN_NO_ERROR, nullptr,
     [](VYN_network& n) { EXPECT_EQ(TableOf(n, H(n, "B")), (Numbers{0.2, 0.8, 0.3, 0.7})); }},
    {"UtilityThroughItsDefinition", kUtility.c_str(), VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       EXPECT_EQ(Node(n, "B")->Definition()->GetType(), VYN_TABLE);
       // Two values, one per outcome of parent A, since a utility node has no outcomes of its own.
       EXPECT_EQ(TableOf(n, H(n, "B")), (Numbers{5, -1}));
     }},
    {"RowTooLong", kRowTooLong.c_str(), VYN_NO_ERROR,
     "(line 9) : ERROR: Node [B] was expecting 2 numbers but 3 were read",
     [](VYN_network& n) { EXPECT_EQ(TableOf(n, H(n, "B")), (Numbers{0.5, 0.5, 0.3, 0.7})); }},
    {"UnknownParent", kUnknownParent.c_str(), VYN_NO_ERROR,
     "(line 8) : ERROR: Couldn't add arc from parent node (\"Q\")",
     [](VYN_network& n) {
       // Losing the arc from Q keeps B's arc from A and both of its rows.
       KeepsBothNodes(n);
       EXPECT_EQ(TableOf(n, H(n, "B")), (Numbers{0.2, 0.8, 0.3, 0.7}));
     }},
    {"UnknownNodeStatement", kUnknownStatement.c_str(), VYN_NO_ERROR,
     "(line 9) : ERROR: 'color' : Unknown Node Statement",
     [](VYN_network& n) { EXPECT_EQ(Node(n, "C")->Info()->screenInfo.position.center_Y, 2); }},
    {"WrongPosition", "belief network \"p\"\nnode A {\n  position : (1);\n}\n", VYN_NO_ERROR,
     "(line 3) : ERROR: Wrong position coordinates", nullptr},

    // Whole-file results.
    {"NotANetworkFile", "node A {\n}\n", VYN_OUT_OF_RANGE, "No network found in <path>",
     [](VYN_network& n) { EXPECT_EQ(n.GetNumberOfNodes(), 0); }},
    {"MissingNetworkKeyword", "belief net \"x\"\nnode A {\n}\n", VYN_SYNTAX_ERROR,
     "(line 1) : ERROR: 'net' : 'network' expected", nullptr},
    {"MissingNetworkName", "trouble network\nnode A {\n}\n", VYN_SYNTAX_ERROR,
     "(line 2) : ERROR: 'node' : String expected", nullptr},
    {"UnknownCharacter", "belief network \"x\"\nnode A {\n}\nnode B \x01 {\n}\n", VYN_LEXICAL_ERROR,
     "ERROR: Line 4 : UNKNOWN CHARACTER", [](VYN_network& n) { EXPECT_EQ(n.GetNumberOfNodes(), 0); }},
};

// ReadCaseName turns each case's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Cases, MicrosoftReadCaseTest, ::testing::ValuesIn(kReadCases),
                         vyntest::ReadCaseName);

}  // namespace
}  // namespace microsoft_read_test
