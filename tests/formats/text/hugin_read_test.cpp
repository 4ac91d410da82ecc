// Reading the Hugin format: a fixture with every field the reader keeps,
// then a table of inputs (broken fixtures of tests/data/hugin/bad and small
// inline texts) with the result, the first message and the network after
// the read.
//
// every_field.net (an influence diagram, node_size 80 x 40):
//
//   Rain ------> Forecast ------> Umbrella (decision)
//     \                              |
//      '-------> Comfort (utility) <-'
#include <string>
#include <vector>

#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/generalclases.h"
#include "netcompare.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/submodel.h"
#include "readcase.h"
#include "vyntest.h"

namespace hugin_read_test {
namespace {

using vyntest::ExpectNear;
using vyntest::OutcomeNamesOf;
using vyntest::ParentIdsOf;
using vyntest::ReadCase;
using vyntest::TableOf;
using Names = std::vector<std::string>;
using Numbers = std::vector<double>;

// Tests that reading Hugin .net text builds the expected VYN_network and reports each defect with
// the expected message. One fixture test loads every_field.net and checks nodes, tables, sizes and
// properties. A parameterised test runs each ReadCase through vyntest::RunReadCase on a fresh net.
// A case gives an input, the expected result code, the first message and an optional check lambda
// run on the network afterwards. The lambdas also query the ErrorH handler for later messages and
// error codes. H returns the handle FindNode gives for an id, and Node looks the node up through
// vyntest::NodeById.
int H(VYN_network& net, const char* id) { return net.FindNode(id); }
VYN_node* Node(VYN_network& net, const char* id) { return vyntest::NodeById(net, id); }

class HuginReadTest : public vyntest::VynTest {
 protected:
  // gtest builds a new fixture for each test, so every read starts from an empty network;
  // TruncatedNode relies on this when it expects zero nodes after a failed read.
  VYN_network net;
};

TEST_F(HuginReadTest, EveryFieldReadsIntoTheExpectedModel) {
  // VYN_FORMAT_BY_EXTENSION picks the reader from the ".net" suffix; on failure the streamed
  // LogText shows what the reader reported.
  ASSERT_EQ(net.ReadFile(vyntest::TestData("hugin/every_field.net").c_str(), VYN_FORMAT_BY_EXTENSION,
                         nullptr),
            VYN_NO_ERROR)
      << vyntest::LogText();
  // Rain, Forecast, Umbrella and Comfort: the two chance nodes, the decision and the utility of
  // the diagram above.
  ASSERT_EQ(net.GetNumberOfNodes(), 4);
  // The net block's own attributes are skipped; the node size is kept.
  EXPECT_EQ(net.UserProperties().GetNumberOfProperties(), 0);
  EXPECT_EQ(net.Submodels().DefaultNodeAspect().position.width, 80);
  EXPECT_EQ(net.Submodels().DefaultNodeAspect().position.height, 40);

  // y flipped around H = 300 - 40 / 2 = 280.
  const vyntest::NodeExpectation nodes[] = {
      {"Rain", VYN_CPT, "Rain \"today\"", 100, -20, {"yes", "no"}, {}},
      {"Forecast", VYN_CPT, "Forecast", 100, 80, {"sunny", "cloudy", "rainy"}, {"Rain"}},
      {"Umbrella", VYN_LIST, "Take umbrella", 250, 80, {"take", "leave"}, {"Forecast"}},
      {"Comfort", VYN_TABLE, "Comfort", 250, 180, {}, {"Umbrella", "Rain"}},
  };
  // ExpectNode checks the id, definition type, label, centre, outcome names and parent ids of each
  // entry.
  for (const vyntest::NodeExpectation& e : nodes) {
    vyntest::ExpectNode(net, e);
    EXPECT_EQ(Node(net, e.id)->Info()->screenInfo.position.width, 80);
    EXPECT_EQ(Node(net, e.id)->Info()->screenInfo.position.height, 40);
  }
  EXPECT_EQ(TableOf(net, H(net, "Rain")), (Numbers{0.3, 0.7}));
  // Forecast has one row of three states per Rain state: yes gives 0.1 0.2 0.7, no gives 0.6 0.3
  // 0.1. The rows are compared within 1e-12 rather than exactly.
  ExpectNear(TableOf(net, H(net, "Forecast")), {0.1, 0.2, 0.7, 0.6, 0.3, 0.1}, 1e-12);
  // The utility keeps its values as written, negatives included: one value for each of the 2 x 2
  // configurations of Umbrella and Rain.
  EXPECT_EQ(TableOf(net, H(net, "Comfort")), (Numbers{20, -10, -100, 50}));
  // A decision keeps no table, which matches DataOfADecision, where the reader expects 0 numbers.
  EXPECT_TRUE(TableOf(net, H(net, "Umbrella")).empty());

  // String attributes become user properties, escapes decoded.
  VYN_node* rain = Node(net, "Rain");
  // Exactly two properties, so only the string attributes are kept on Rain.
  ASSERT_EQ(rain->Info()->userProperties.GetNumberOfProperties(), 2);
  EXPECT_STREQ(rain->GetUserProperty("HR_Group"), "weather");
  EXPECT_STREQ(rain->GetUserProperty("HR_Desc"), "a line\nand a \\ backslash");
}

// Each ReadCase instance gets its own fixture and therefore its own empty net.
class HuginReadCaseTest : public HuginReadTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(HuginReadCaseTest, ReportsAndRecovers) {
  // Set up before the read, since the read itself produces the messages each case compares.
  ExpectMessages();
  // Inputs starting with "@" name fixtures under the "hugin" test data directory, and the others
  // are inline texts. The Hugin format is passed explicitly here instead of being picked by
  // extension.
  vyntest::RunReadCase(GetParam(), net, VYN_FORMAT_HUGIN, "hugin", ".net");
}

// A -> B, both with two states; `potentials` follows the two nodes.
std::string TwoNodes(const std::string& potentials) {
  return "net\n{\n}\nnode A\n{\n  states = (\"a1\" \"a2\");\n}\nnode B\n{\n  states = (\"b1\" \"b2\");\n}\n" +
         potentials;
}

// Row a1 is all zeros and row a2 sums to 4, so the reader must handle both a zero row and an
// unnormalised one.
const std::string kZeroAndUnnormalisedRows =
    TwoNodes("potential (B | A)\n{\n  data = ((0 0) (1 3));\n}\npotential (A) { data = (0.5 0.5); }\n");
// "A |" has an empty list after the bar and B has no bar, so both nodes end up without parents.
const std::string kBars = TwoNodes("potential (A |) { data = (0.2 0.8); }\npotential (B) { data = (1 0); }\n");
// "(A B)" without a bar is undirected. It is reported and dropped, so A falls back to 0.5 0.5,
// while B's later potential is still read.
const std::string kUndirected =
    TwoNodes("potential (A B)\n{\n  data = (0.2 0.8);\n}\npotential (B) { data = (1 0); }\n");
// Q names no node, so only its arc fails; A stays B's parent and the data is kept.
const std::string kUnknownParent = TwoNodes("potential (B | Q A)\n{\n  data = ((0 1) (1 0));\n}\n");
// The potential of Q is reported and skipped, and A's potential after it is still applied.
const std::string kPotentialOfUnknownNode =
    TwoNodes("potential (Q)\n{\n  data = (0.5 0.5);\n}\npotential (A) { data = (0.9 0.1); }\n");
const std::string kMissingSemicolon =
    "net\n{\n}\nnode A\n{\n  position = (10 20)\n  states = (\"x\" \"y\");\n  label = \"kept\";\n}\n";

// Shared check that both TwoNodes nodes survived and B's only parent is A.
void KeepsBothNodes(VYN_network& n) {
  EXPECT_EQ(n.GetNumberOfNodes(), 2);
  EXPECT_EQ(ParentIdsOf(n, H(n, "B")), (Names{"A"}));
}

// The fields are name, input, expected result, expected first message (nullptr when none) and
// check lambda (nullptr when none). When a result is VYN_NO_ERROR, the reader recovered from every
// reported problem.
const ReadCase kReadCases[] = {
    // Broken fixtures: the recovery reads what follows the defect.
    {"BareNameInNetBlock", "@bad/bare_name_in_net.net", VYN_NO_ERROR,
     "(line 3) : ERROR: 'tiny' : Unknown Net Statement",
     [](VYN_network& n) {
       // A null second message means the bare name produced exactly one report.
       EXPECT_EQ(ErrorH.GetErrorMessage(1), nullptr);
       KeepsBothNodes(n);
       // A's potential comes after the defect, so reading it proves recovery resumed.
       EXPECT_EQ(TableOf(n, H(n, "A")), (Numbers{0.2, 0.8}));
     }},
    {"NodeWithoutBrace", "@bad/node_without_brace.net", VYN_NO_ERROR,
     "(line 10) : ERROR: '.' : '{' expected",
     [](VYN_network& n) {
       // The node whose '{' is missing is not created at all; FindNode gives VYN_OUT_OF_RANGE for
       // an unknown id.
       EXPECT_EQ(n.GetNumberOfNodes(), 2);
       EXPECT_EQ(n.FindNode("Score_hmm"), VYN_OUT_OF_RANGE);
       ExpectNear(TableOf(n, H(n, "Next")), {0.2, 0.3, 0.5, 0.1, 0.1, 0.8}, 1e-12);
     }},
    {"DataCountShort", "@bad/data_count_short.net", VYN_NO_ERROR,
     "(line 23) : ERROR: Node [B] was expecting 4 numbers but 3 were read",
     [](VYN_network& n) {
       // The count mismatch is reported with VYN_OUT_OF_RANGE as its error code.
       EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
       KeepsBothNodes(n);
       // The short data is discarded and B gets the uniform 0.5 in each of its 4 cells, while A's
       // potential is still read.
       EXPECT_EQ(TableOf(n, H(n, "B")), (Numbers{0.5, 0.5, 0.5, 0.5}));
       EXPECT_EQ(TableOf(n, H(n, "A")), (Numbers{0.4, 0.6}));
     }},
    {"StrayStatement", "@bad/stray_statement.net", VYN_NO_ERROR, "(line 10) : ERROR: 'class' : Unexpected",
     [](VYN_network& n) {
       // Only one message, so the reader skipped the stray 'class' block without reporting further
       // errors inside it.
       EXPECT_EQ(ErrorH.GetErrorMessage(1), nullptr);
       KeepsBothNodes(n);
       EXPECT_EQ(TableOf(n, H(n, "B")), (Numbers{0.1, 0.9, 0.3, 0.7}));
     }},
    {"TruncatedNode", "@bad/truncated_node.net", VYN_UNEXPECTED_END_OF_FILE,
     "(line 12) : ERROR: End of File : Expecting '}'",
     [](VYN_network& n) {
       // The last message names the end of file as well, and the read returns
       // VYN_UNEXPECTED_END_OF_FILE.
       EXPECT_STREQ(ErrorH.GetLastErrorMessage(), "(line 12) : UNEXPECTED END OF FILE");
       EXPECT_EQ(n.GetNumberOfNodes(), 0);  // the network read into, as it was
     }},
    {"AttributeNotString", "@bad/attribute_not_string.net", VYN_NO_ERROR,
     "(line 9) : ERROR: 'number' : String expected",
     [](VYN_network& n) {
       EXPECT_STREQ(ErrorH.GetErrorMessage(1), "(line 10) : ERROR: '(' : String expected");
       // Only one of Z's attributes became a property.
       EXPECT_STREQ(Node(n, "Z")->GetUserProperty("HR_Group"), "0");
       EXPECT_EQ(Node(n, "Z")->Info()->userProperties.GetNumberOfProperties(), 1);
       // Free state texts made valid identifiers; the table normalised.
       EXPECT_EQ(OutcomeNamesOf(n, H(n, "Z")), (Names{"x0_0", "x1_0", "x2_0"}));
       EXPECT_EQ(TableOf(n, H(n, "Z")), (Numbers{0.25, 0.25, 0.5}));
     }},

    // Edge cases of the format.
    {"PositionsFlipAroundTheHighestNode",
     "net\n{\n  node_size = (0 0);\n}\nnode A\n{\n  position = (5 10);\n}\nnode B\n{\n  position = (7 50);\n}\n"
     "potential (A) { data = (0.5 0.5); }\npotential (B) { data = (0.5 0.5); }\n",
     VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       // With node_size 0 0, the flip height is the highest y, 50. A at y 10 becomes 50 - 10 = 40
       // and B at 50 becomes 0, while x is kept.
       EXPECT_EQ(Node(n, "A")->Info()->screenInfo.position.center_Y, 40);
       EXPECT_EQ(Node(n, "B")->Info()->screenInfo.position.center_Y, 0);
       EXPECT_EQ(Node(n, "B")->Info()->screenInfo.position.center_X, 7);
     }},
    {"ZeroAndUnnormalisedRows", kZeroAndUnnormalisedRows.c_str(), VYN_NO_ERROR, nullptr,
     [](VYN_network& n) { EXPECT_EQ(TableOf(n, H(n, "B")), (Numbers{0.5, 0.5, 0.25, 0.75})); }},
    {"UtilityKeepsItsValues",
     "net\n{\n}\nnode A { states = (\"a1\" \"a2\"); }\nutility U { }\n"
     "potential (U | A) { data = (3 -7); }\npotential (A) { data = (0.5 0.5); }\n",
     VYN_NO_ERROR, nullptr, [](VYN_network& n) { EXPECT_EQ(TableOf(n, H(n, "U")), (Numbers{3, -7})); }},
    {"PotentialWithEmptyBarOrNone", kBars.c_str(), VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       // An empty bar and a missing bar both leave a node without parents.
       EXPECT_TRUE(ParentIdsOf(n, H(n, "A")).empty());
       EXPECT_TRUE(ParentIdsOf(n, H(n, "B")).empty());
       EXPECT_EQ(TableOf(n, H(n, "A")), (Numbers{0.2, 0.8}));
       EXPECT_EQ(TableOf(n, H(n, "B")), (Numbers{1, 0}));
     }},
    {"UndirectedPotential", kUndirected.c_str(), VYN_NO_ERROR,
     "(line 12) : ERROR: Undirected arcs not (yet) supported",
     [](VYN_network& n) {
       EXPECT_TRUE(ParentIdsOf(n, H(n, "A")).empty());
       // A's undirected potential was dropped, so its table is the uniform default.
       EXPECT_EQ(TableOf(n, H(n, "A")), (Numbers{0.5, 0.5}));
       EXPECT_EQ(TableOf(n, H(n, "B")), (Numbers{1, 0}));
     }},
    {"CommentFieldBecomesAProperty",
     "net\n{\n}\nnode A\n{\n  comment = \"x\";\n  remark = 3;\n  states = (\"s\" \"t\");\n}\n", VYN_NO_ERROR,
     "(line 7) : ERROR: '3' : String expected",
     [](VYN_network& n) {
       // A string-valued comment becomes a property of that name, while the numeric remark is
       // rejected and reported. The states after it are still read.
       EXPECT_STREQ(Node(n, "A")->GetUserProperty("comment"), "x");
       EXPECT_EQ(Node(n, "A")->GetUserProperty("remark"), nullptr);
       EXPECT_EQ(OutcomeNamesOf(n, H(n, "A")), (Names{"s", "t"}));
     }},
    {"RepeatedStateMadeDistinct",
     "net\n{\n}\nnode A\n{\n  states = (\"on\" \"on\");\n}\npotential (A) { data = (0.5 0.5); }\n", VYN_NO_ERROR,
     nullptr,
     [](VYN_network& n) {
       const Names states = OutcomeNamesOf(n, H(n, "A"));
       // Both states are kept and the repeat is renamed; the check only requires the new name to
       // differ from "on".
       ASSERT_EQ(states.size(), 2u);
       EXPECT_EQ(states[0], "on");
       EXPECT_NE(states[1], "on");
     }},

    // Nodes and potentials in any order; other problems reported and
    // skipped.
    {"NodesAndPotentialsInAnyOrder",
     "net\n{\n}\nnode A { states = (\"a1\" \"a2\"); }\npotential (A) { data = (0.1 0.9); }\n"
     "node B { states = (\"b1\" \"b2\"); }\npotential (B | A) { data = ((1 0) (0 1)); }\n",
     VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       // A's potential comes before B is declared, and B's potential names A as a parent already
       // read.
       KeepsBothNodes(n);
       EXPECT_EQ(TableOf(n, H(n, "B")), (Numbers{1, 0, 0, 1}));
     }},
    {"ContinuousNode", "net\n{\n}\ncontinuous node X\n{\n  states = (\"lo\" \"hi\");\n}\n", VYN_NO_ERROR,
     "(line 4) : ERROR: : Continuous nodes not supported (yet)",
     [](VYN_network& n) {
       // A continuous node is reported but still created as a discrete CPT node with its listed
       // states.
       EXPECT_EQ(Node(n, "X")->Definition()->GetType(), VYN_CPT);
       EXPECT_EQ(OutcomeNamesOf(n, H(n, "X")), (Names{"lo", "hi"}));
     }},
    {"UnknownNodeType",
     "net\n{\n}\ndiscrete chance X\n{\n  states = (\"a\" \"b\");\n}\nnode Y\n{\n}\n", VYN_NO_ERROR,
     "(line 4) : ERROR: 'chance' : Unknown Node Type",
     [](VYN_network& n) {
       // "discrete chance" is rejected with VYN_OUT_OF_RANGE and X is not created, so only Y
       // remains.
       EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
       EXPECT_EQ(n.GetNumberOfNodes(), 1);
       EXPECT_NE(Node(n, "Y"), nullptr);
     }},
    {"DuplicatedNode", "net\n{\n}\nnode A\n{\n}\nnode A\n{\n  states = (\"x\" \"y\");\n}\nnode B\n{\n}\n",
     VYN_NO_ERROR, "DUPLICATED IDENTIFIER",
     [](VYN_network& n) {
       // The second A fails to be created, so its states are not applied and the first A keeps the
       // default State0 and State1.
       EXPECT_STREQ(ErrorH.GetErrorMessage(1), "(line 7) : ERROR: Couldn't Create Node (\"A\")");
       EXPECT_EQ(n.GetNumberOfNodes(), 2);
       EXPECT_EQ(OutcomeNamesOf(n, H(n, "A")), (Names{"State0", "State1"}));
     }},
    {"PotentialOfUnknownNode", kPotentialOfUnknownNode.c_str(), VYN_NO_ERROR,
     "(line 12) : ERROR: Node (\"Q\") not found",
     [](VYN_network& n) { EXPECT_EQ(TableOf(n, H(n, "A")), (Numbers{0.9, 0.1})); }},
    {"UnknownParent", kUnknownParent.c_str(), VYN_NO_ERROR,
     "(line 12) : ERROR: Couldn't add arc from parent node (\"Q\")",
     [](VYN_network& n) {
       KeepsBothNodes(n);
       // Q's arc failed, but the 2 x 2 data still fills B with A as its only parent.
       EXPECT_EQ(TableOf(n, H(n, "B")), (Numbers{0, 1, 1, 0}));
     }},
    {"UtilityListTooLong", "net\n{\n}\nutility U\n{\n}\npotential (U)\n{\n  data = (1 2);\n}\n", VYN_NO_ERROR,
     "(line 9) : ERROR: Node [U] was expecting 1 numbers but 2 were read",
     [](VYN_network& n) { EXPECT_EQ(TableOf(n, H(n, "U")), (Numbers{0})); }},
    {"DataOfADecision",
     "net\n{\n}\ndecision D\n{\n  states = (\"go\" \"stay\");\n}\npotential (D)\n{\n  data = (1 0);\n}\n",
     VYN_NO_ERROR, "(line 10) : ERROR: Node [D] was expecting 0 numbers but 2 were read",
     [](VYN_network& n) {
       // The decision's data is rejected because it expects 0 numbers, and GetDefinition then
       // returns an empty array.
       VYN_doubleArray* values = nullptr;
       ASSERT_EQ(Node(n, "D")->Definition()->GetDefinition(&values), VYN_NO_ERROR);
       EXPECT_EQ(values->NumItems(), 0);
     }},
    {"StatementWithoutSemicolon", kMissingSemicolon.c_str(), VYN_NO_ERROR,
     "(line 7) : ERROR: 'states' : ';' expected",
     [](VYN_network& n) {
       // The position line before the missing ';' is still applied.
       EXPECT_EQ(Node(n, "A")->Info()->screenInfo.position.center_X, 10);
       EXPECT_STREQ(Node(n, "A")->Info()->header.GetName(), "kept");
     }},
    {"WrongNodeSize", "net\n{\n  node_size = (80);\n}\nnode A\n{\n}\n", VYN_NO_ERROR,
     "(line 3) : ERROR: Wrong node size",
     [](VYN_network& n) { EXPECT_EQ(n.Submodels().DefaultNodeAspect().position.width, 76); }},
    {"PositionOutsideTheIntRange", "net\n{\n}\nnode A\n{\n  position = (1e12 5);\n}\n", VYN_NO_ERROR,
     "(line 6) : ERROR: Wrong position coordinates",
     [](VYN_network& n) { EXPECT_EQ(Node(n, "A")->Info()->screenInfo.position.center_X, 0); }},

    // Whole-file results.
    {"NotANetFile", "class C\n{\n  node A { }\n}\n", VYN_OUT_OF_RANGE, "No network found in <path>",
     [](VYN_network& n) { EXPECT_EQ(n.GetNumberOfNodes(), 0); }},
    {"NetBlockWithoutBrace", "net\nnode A\n{\n}\n", VYN_SYNTAX_ERROR, "(line 2) : ERROR: 'node' : '{' expected",
     nullptr},
    {"NetBlockNotClosed", "net\n{\n  node_size = (80 40);\n", VYN_SYNTAX_ERROR,
     "(line 3) : ERROR: End of File : Expecting '}'", nullptr},
    {"UnknownCharacter", "net\n{\n}\nnode A\n{\n}\nnode B \x01\n{\n}\n", VYN_LEXICAL_ERROR,
     "ERROR: Line 7 : UNKNOWN CHARACTER", [](VYN_network& n) { EXPECT_EQ(n.GetNumberOfNodes(), 0); }},
};

// ReadCaseName gives each instance its case name. The whole-file cases at the end stop the read
// with a syntax, lexical or not-a-network result, and the ones with a lambda check that no nodes
// were kept.
INSTANTIATE_TEST_SUITE_P(Cases, HuginReadCaseTest, ::testing::ValuesIn(kReadCases), vyntest::ReadCaseName);

}  // namespace
}  // namespace hugin_read_test
