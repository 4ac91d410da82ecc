// Reading XMLBIF 0.3: a fixture with every element the reader knows and the
// markup it passes over, a table of inputs (broken fixtures of
// tests/data/xmlbif/bad and small inline texts for the format's edge cases)
// with the result, the first message and the network afterwards, line ends,
// the reading members on their own, and mutated copies of the fixtures.
//
// every_element.xml (an influence diagram):
//
//   rain_today ---> Forecast ---> Umbrella (decision)
//       \                            |
//        '-----> Comfort (utility) <-'
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "formats/xml/xmlbif.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/generalclases.h"
#include "mutation.h"
#include "netcompare.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "readcase.h"
#include "vyntest.h"

namespace xmlbif_read_test {
namespace {

namespace fs = std::filesystem;

using vyntest::LoggedMessages;
using vyntest::LogText;
using vyntest::OutcomeNamesOf;
using vyntest::ParentIdsOf;
using vyntest::ReadCase;
using vyntest::TableOf;
using Names = std::vector<std::string>;
using Numbers = std::vector<double>;

// Looks a node up by identifier through vyntest::NodeById. Callers that are not sure the node
// exists compare the result with nullptr first; TypeOf dereferences it at once, so it needs the
// node to exist.
VYN_node* Node(VYN_network& net, const char* id) { return vyntest::NodeById(net, id); }
int TypeOf(VYN_network& net, const char* id) { return Node(net, id)->Definition()->GetType(); }

// Each test gets a new, empty network from this member.
class XmlbifReadTest : public vyntest::VynTest {
 protected:
  VYN_network net;
};

TEST_F(XmlbifReadTest, EveryElementReadsIntoTheExpectedModel) {
  // On failure the whole log is printed, so the first error in the fixture is visible.
  ASSERT_EQ(net.ReadFile(vyntest::TestData("xmlbif/every_element.xml").c_str(), VYN_FORMAT_XML, nullptr),
            VYN_NO_ERROR)
      << LogText();
  // The network's name with its entity decoded; the identifier made of it.
  EXPECT_STREQ(net.Header().GetName(), "Umbrella & rain");
  // The identifier is the name with the space, "&" and space each turned into "_": "Umbrella &
  // rain" becomes "Umbrella___rain", with three underscores.
  EXPECT_STREQ(net.Header().GetId(), "Umbrella___rain");
  ASSERT_EQ(net.GetNumberOfNodes(), 4);
  // Each row gives the identifier, the definition type and the name, then the outcomes and the
  // parents in order; a utility has no outcomes.
  const vyntest::NodeExpectation nodes[] = {
      {"rain_today", VYN_CPT, "rain today", 0, 0, {"yes", "no"}, {}},
      {"Forecast", VYN_CPT, "Forecast", 0, 0, {"sunny", "cloudy", "rainy"}, {"rain_today"}},
      {"Umbrella", VYN_LIST, "Umbrella", 0, 0, {"take", "leave"}, {"Forecast"}},
      {"Comfort", VYN_TABLE, "Comfort", 0, 0, {}, {"rain_today", "Umbrella"}},
  };
  for (const auto& n : nodes) vyntest::ExpectNode(net, n);
  EXPECT_EQ(TableOf(net, net.FindNode("rain_today")), (Numbers{0.3, 0.7}));
  // rain_today is the only parent and the slowest index. The first three numbers are Forecast
  // given "yes", the last three given "no", and each triple sums to 1: 0.15 + 0.25 + 0.6 and 0.7 +
  // 0.2 + 0.1.
  EXPECT_EQ(TableOf(net, net.FindNode("Forecast")), (Numbers{0.15, 0.25, 0.6, 0.7, 0.2, 0.1}));
  // U(rain, umbrella): the last parent fastest.
  EXPECT_EQ(TableOf(net, net.FindNode("Comfort")), (Numbers{20, -100, 0, 100}));
  // A decision node has no table, so TableOf gives an empty vector.
  EXPECT_TRUE(TableOf(net, net.FindNode("Umbrella")).empty());
}

// A file without a BIF element leaves the network as it was.
TEST_F(XmlbifReadTest, FileWithoutNetworkLeavesTheNetworkAlone) {
  ExpectMessages();
  // The node added before the read is how the test sees that a failed read touched nothing.
  ASSERT_GE(net.AddNode(VYN_CPT, "Kept"), 0);
  EXPECT_EQ(net.ReadFile(vyntest::TestData("xmlbif/bad/no_bif_element.xml").c_str(), VYN_FORMAT_XML, nullptr),
            VYN_OUT_OF_RANGE);
  EXPECT_EQ(LoggedMessages(), (Names{"(line 5) : ERROR: [BIF] : Tag Not found"}));
  // Exactly the one node is left: the read added nothing and removed nothing.
  EXPECT_EQ(net.GetNumberOfNodes(), 1);
  EXPECT_GE(net.FindNode("Kept"), 0);
}

// Inputs with their result, first message and network.

const ReadCase kCases[] = {
    // Broken fixtures, one defect each.
    {"VersionOtherThan03", "@bad/version_0_2.xml", VYN_OUT_OF_RANGE, "(line 2) : ERROR: Incorrect BIF Version",
     [](VYN_network& n) { EXPECT_EQ(n.GetNumberOfNodes(), 0); }},
    {"VariableWithoutType", "@bad/variable_without_type.xml", VYN_NO_ERROR,
     "(line 3) : ERROR: > : Unknown node type",
     [](VYN_network& n) {
       // The variable without TYPE makes no node, yet the read goes on and returns VYN_NO_ERROR,
       // so B after it is read whole.
       ASSERT_EQ(n.GetNumberOfNodes(), 1);
       EXPECT_EQ(OutcomeNamesOf(n, n.FindNode("B")), (Names{"b1", "b2"}));
     }},
    {"TypeNotAKind", "@bad/type_unknown.xml", VYN_NO_ERROR, "(line 3) : ERROR: random : Unknown node type",
     [](VYN_network& n) { EXPECT_EQ(n.GetNumberOfNodes(), 1); }},
    // The other parent is added; the table counted the unknown one.
    {"GivenUnknown", "@bad/given_unknown.xml", VYN_NO_ERROR, "(line 7) : ERROR: Ghost : Invalid parent",
     [](VYN_network& n) {
       EXPECT_EQ(ParentIdsOf(n, n.FindNode("B")), (Names{"A"}));
       // B keeps 4 entries, its 2 outcomes times A's 2. The 8 numbers written do not fit, so the
       // table stays at 0.5 for each entry.
       EXPECT_EQ(TableOf(n, n.FindNode("B")), (Numbers{0.5, 0.5, 0.5, 0.5}));
       // The count mismatch is logged last, after the unknown GIVEN that caused it.
       EXPECT_EQ(LoggedMessages().back(), "(line 10) : ERROR: Node [B] was expecting 4 numbers but 8 were read");
     }},
    {"TableTooShort", "@bad/table_too_short.xml", VYN_NO_ERROR,
     "(line 9) : ERROR: Node [B] was expecting 4 numbers but 3 were read",
     [](VYN_network& n) { EXPECT_EQ(TableOf(n, n.FindNode("B")), (Numbers{0.5, 0.5, 0.5, 0.5})); }},
    // The table with a word is dropped whole; the next definition is read.
    {"TableWord", "@bad/table_word.xml", VYN_NO_ERROR, "(line 8) : ERROR: 'nan' : Real Number expected",
     [](VYN_network& n) {
       // Only the word is reported; the dropped table adds no count mismatch.
       EXPECT_EQ(LoggedMessages().size(), 1u);
       EXPECT_EQ(TableOf(n, n.FindNode("A")), (Numbers{0.5, 0.5}));
     }},
    {"ForUnknown", "@bad/for_unknown.xml", VYN_NO_ERROR, "(line 5) : ERROR: Ghost : Node not found",
     [](VYN_network& n) { EXPECT_EQ(n.NumParents(n.FindNode("A")), 0); }},
    {"SecondFor", "@bad/second_for.xml", VYN_NO_ERROR, "(line 7) : ERROR: B : Extra [FOR] entry. Ignored.",
     [](VYN_network& n) {
       // The TABLE in the definition with two FOR elements goes to A, the first one named. B keeps
       // 0.5 for each entry.
       EXPECT_EQ(TableOf(n, n.FindNode("A")), (Numbers{0.25, 0.75}));
       EXPECT_EQ(TableOf(n, n.FindNode("B")), (Numbers{0.5, 0.5}));
     }},
    {"OutcomeInNetwork", "@bad/outcome_in_network.xml", VYN_NO_ERROR,
     "(line 3) : ERROR: 'OUTCOME' : Misplaced statement",
     [](VYN_network& n) {
       EXPECT_EQ(LoggedMessages().size(), 1u);
       // The misplaced OUTCOME is reported once and does not touch A's own outcomes.
       EXPECT_EQ(OutcomeNamesOf(n, n.FindNode("A")), (Names{"a1", "a2"}));
     }},
    // A failed element directly inside BIF ends the read; the network read
    // into is left as it was, empty.
    {"VariableInBif", "@bad/variable_in_bif.xml", VYN_SYNTAX_ERROR,
     "(line 5) : ERROR: 'VARIABLE' : Misplaced statement",
     [](VYN_network& n) { EXPECT_EQ(n.GetNumberOfNodes(), 0); }},
    {"TruncatedNetwork", "@bad/truncated_network.xml", VYN_UNEXPECTED_END_OF_FILE,
     "(line 7) : ERROR: End of File : Expecting '<'",
     [](VYN_network& n) { EXPECT_EQ(n.GetNumberOfNodes(), 0); }},
    // The NAME is skipped through the next closing tag, an OUTCOME's.
    {"NameNotClosed", "@bad/name_not_closed.xml", VYN_NO_ERROR, "(line 5) : ERROR: 'OUTCOME' : '/' expected",
     [](VYN_network& n) {
       ASSERT_EQ(n.GetNumberOfNodes(), 1);
       // The node is found as the first node because its identifier is not checked. Skipping the
       // unclosed NAME consumed the first OUTCOME, so the outcomes begin at a2.
       EXPECT_EQ(OutcomeNamesOf(n, n.GetFirstNode()), (Names{"a2", "a3"}));
     }},
    {"ArcMakesCycle", "@bad/arc_makes_cycle.xml", VYN_NO_ERROR,
     "(line 14) : ERROR: Couldn't add arc from node [B] to node [A]",
     [](VYN_network& n) { EXPECT_EQ(n.NumParents(n.FindNode("A")), 0); }},
    // Both names make the same identifier: the second node names it as its
    // own and takes it; the first, whose name was made valid, moves to a
    // generated one.
    {"SameIdentifier", "@bad/same_identifier.xml", VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       ASSERT_EQ(n.GetNumberOfNodes(), 2);
       const int first = n.GetFirstNode();
       // The first node keeps its place in the order: it is still first and light_on follows it.
       // Only its identifier changed, while its name stays "light-on".
       EXPECT_STREQ(n.GetNode(first)->Info()->header.GetName(), "light-on");
       EXPECT_STREQ(n.GetNode(first)->GetId(), "Node2");
       EXPECT_EQ(n.GetNextNode(first), n.FindNode("light_on"));
       EXPECT_STREQ(Node(n, "light_on")->Info()->header.GetName(), "light_on");
     }},
    // Where one of the format's elements must stand, an element of another
    // name is reported with its line and skipped whole, what it holds
    // included; a definition left without FOR is refused as a whole.
    {"ForMisspelt", "@bad/for_misspelt.xml", VYN_NO_ERROR, "(line 10) : ERROR: 'FRO' : Unknown Definition Field",
     [](VYN_network& n) {
       EXPECT_EQ(LoggedMessages(), (Names{"(line 10) : ERROR: 'FRO' : Unknown Definition Field",
                                       "(line 9) : ERROR: DEFINITION without [FOR] entry. Ignored."}));
       EXPECT_EQ(ErrorH.GetError(1), VYN_SYNTAX_ERROR);
       EXPECT_EQ(TableOf(n, n.FindNode("a")), (Numbers{0.3, 0.7}));
       // b's definition was refused whole, so b has no parents and its table keeps 0.5 for each
       // entry. a's definition, read before it, is intact.
       EXPECT_EQ(n.NumParents(n.FindNode("b")), 0);
       EXPECT_EQ(TableOf(n, n.FindNode("b")), (Numbers{0.5, 0.5}));
     }},
    {"DefinitionWithoutFor", "@bad/definition_without_for.xml", VYN_NO_ERROR,
     "(line 4) : ERROR: DEFINITION without [FOR] entry. Ignored.",
     [](VYN_network& n) {
       // The refused definition is the only message; a's table is still read.
       EXPECT_EQ(LoggedMessages().size(), 1u);
       EXPECT_EQ(TableOf(n, n.FindNode("a")), (Numbers{0.4, 0.6}));
     }},
    {"OutcomeMisspelt", "@bad/outcome_misspelt.xml", VYN_NO_ERROR, "(line 6) : ERROR: 'OUTCOM' : Unknown Node Field",
     [](VYN_network& n) {
       EXPECT_EQ(LoggedMessages().size(), 1u);
       // The misspelt element is skipped with its text, so the outcome inside it is lost; a1 and
       // a3 remain.
       EXPECT_EQ(OutcomeNamesOf(n, n.FindNode("a")), (Names{"a1", "a3"}));
     }},
    // Directly inside BIF it ends the read, as a misplaced element does.
    {"NetworkMisspelt", "@bad/network_misspelt.xml", VYN_SYNTAX_ERROR,
     "(line 2) : ERROR: 'NETWROK' : Misplaced statement",
     [](VYN_network& n) {
       // Nothing is read after the misplaced element inside BIF, so the network is left empty and
       // only one message is logged.
       EXPECT_EQ(LoggedMessages().size(), 1u);
       EXPECT_EQ(n.GetNumberOfNodes(), 0);
     }},
    // Processing instructions, free text, what a PROPERTY holds and what
    // follows BIF pass without a message.
    {"ForeignElementInNetwork",
     "<BIF VERSION=\"0.3\">\n<NETWORK>\n<?tool settings?>\n"
     "<STYLE colour=\"blue\"><NAME>Styled</NAME><PROPERTY>inside</PROPERTY></STYLE> free text\n"
     "<PROPERTY><STYLE>held</STYLE></PROPERTY>\n"
     "<VARIABLE TYPE=\"nature\"><NAME>A</NAME><OUTCOME>a1</OUTCOME><OUTCOME>a2</OUTCOME></VARIABLE>\n"
     "</NETWORK>\n</BIF>\n<STYLE/>\n",
     VYN_NO_ERROR, "(line 4) : ERROR: 'STYLE' : Unknown Net Field",
     [](VYN_network& n) {
       // The one message is the STYLE element in NETWORK. The processing instruction, the free
       // text, the PROPERTY holding a STYLE and the STYLE after BIF add none.
       EXPECT_EQ(LoggedMessages().size(), 1u);
       // The NAME inside it is not the network's.
       const char* name = n.Header().GetName();
       // The network had no NAME of its own, so its name may be null, which the test accepts.
       EXPECT_TRUE(name == nullptr || std::string(name) != "Styled") << name;
       EXPECT_EQ(OutcomeNamesOf(n, n.FindNode("A")), (Names{"a1", "a2"}));
     }},
    {"ByteInTag", "@bad/byte_in_tag.xml", VYN_LEXICAL_ERROR, "ERROR: Line 3 : UNKNOWN CHARACTER",
     [](VYN_network&) { EXPECT_EQ(LoggedMessages().size(), 1u); }},

    // The format's edge cases.
    {"TypePrefixes",
     "<BIF VERSION=\"0.3\">\n<NETWORK>\n"
     "<VARIABLE TYPE=\"dec\"><NAME>D</NAME><OUTCOME>d1</OUTCOME><OUTCOME>d2</OUTCOME></VARIABLE>\n"
     "<VARIABLE TYPE=\"nat\"><NAME>N</NAME><OUTCOME>n1</OUTCOME><OUTCOME>n2</OUTCOME></VARIABLE>\n"
     "<VARIABLE TYPE=\"u\"><NAME>U</NAME></VARIABLE>\n"
     "</NETWORK>\n</BIF>\n",
     VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       // TYPE is matched by prefix: "dec" gives VYN_LIST, "nat" gives VYN_CPT and "u" gives
       // VYN_TABLE. An empty TYPE matches no kind (TypeEmpty).
       EXPECT_EQ(TypeOf(n, "D"), VYN_LIST);
       EXPECT_EQ(TypeOf(n, "N"), VYN_CPT);
       EXPECT_EQ(TypeOf(n, "U"), VYN_TABLE);
     }},
    {"TypeEmpty",
     "<BIF VERSION=\"0.3\">\n<NETWORK>\n"
     "<VARIABLE TYPE=\"\"><NAME>E</NAME><OUTCOME>e1</OUTCOME><OUTCOME>e2</OUTCOME></VARIABLE>\n"
     "</NETWORK>\n</BIF>\n",
     VYN_NO_ERROR, "(line 3) : ERROR:  : Unknown node type",
     [](VYN_network& n) { EXPECT_EQ(n.GetNumberOfNodes(), 0); }},
    // A variable whose opening tag fails is skipped whole; the next one is read.
    {"TypeNotQuoted",
     "<BIF VERSION=\"0.3\">\n<NETWORK>\n"
     "<VARIABLE TYPE=nature><NAME>A</NAME><OUTCOME>a1</OUTCOME><OUTCOME>a2</OUTCOME></VARIABLE>\n"
     "<VARIABLE TYPE=\"nature\"><NAME>B</NAME><OUTCOME>b1</OUTCOME><OUTCOME>b2</OUTCOME></VARIABLE>\n"
     "</NETWORK>\n</BIF>\n",
     VYN_NO_ERROR, "(line 3) : ERROR: 'nature' : String expected",
     [](VYN_network& n) {
       EXPECT_EQ(LoggedMessages(), (Names{"(line 3) : ERROR: 'nature' : String expected",
                                       "(line 3) : ERROR: nature : Unknown node type"}));
       ASSERT_EQ(n.GetNumberOfNodes(), 1);
       EXPECT_EQ(OutcomeNamesOf(n, n.FindNode("B")), (Names{"b1", "b2"}));
     }},
    {"AttributeUnknown",
     "<BIF VERSION=\"0.3\">\n<NETWORK>\n"
     "<VARIABLE TYPE=\"nature\" ID=\"7\"><NAME>A</NAME><OUTCOME>a1</OUTCOME><OUTCOME>a2</OUTCOME></VARIABLE>\n"
     "<VARIABLE TYPE=\"nature\"/>\n"
     "<VARIABLE TYPE=\"nature\"><NAME>B</NAME><OUTCOME>b1</OUTCOME><OUTCOME>b2</OUTCOME></VARIABLE>\n"
     "</NETWORK>\n</BIF>\n",
     VYN_NO_ERROR, "(line 3) : ERROR: 'ID' : '>' expected",
     [](VYN_network& n) {
       // Only the unknown ID attribute is logged. A is dropped, and the self-closing VARIABLE and
       // B make the two nodes.
       EXPECT_EQ(LoggedMessages().size(), 1u);
       // The empty element makes a node of the defaults.
       ASSERT_EQ(n.GetNumberOfNodes(), 2);
       EXPECT_EQ(OutcomeNamesOf(n, n.FindNode("B")), (Names{"b1", "b2"}));
     }},
    // Names of several tokens or starting with a digit or a sign: made valid,
    // the node keeping the text as its name; FOR and GIVEN find them alike.
    {"NamesMadeValid",
     "<BIF VERSION=\"0.3\">\n<NETWORK>\n"
     "<VARIABLE TYPE=\"nature\"><NAME>light on</NAME><OUTCOME>t</OUTCOME><OUTCOME>f</OUTCOME></VARIABLE>\n"
     "<VARIABLE TYPE=\"nature\"><NAME>0</NAME><OUTCOME>t</OUTCOME><OUTCOME>f</OUTCOME></VARIABLE>\n"
     "<VARIABLE TYPE=\"nature\"><NAME>-2</NAME><OUTCOME>t</OUTCOME><OUTCOME>f</OUTCOME></VARIABLE>\n"
     "<VARIABLE TYPE=\"nature\"><NAME>2_5ABOVE</NAME><OUTCOME>t</OUTCOME><OUTCOME>f</OUTCOME></VARIABLE>\n"
     "<VARIABLE TYPE=\"nature\"><NAME>@ad</NAME><OUTCOME>t</OUTCOME><OUTCOME>f</OUTCOME></VARIABLE>\n"
     "<DEFINITION><FOR> 2_5ABOVE </FOR><GIVEN>light on</GIVEN><GIVEN>0</GIVEN><GIVEN>-2</GIVEN>\n"
     "<TABLE>1 0 0 1 1 0 0 1 1 0 0 1 1 0 0 1</TABLE></DEFINITION>\n"
     "</NETWORK>\n</BIF>\n",
     VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       // The expected identifiers follow the node rule. The space in "light on" becomes "_". A
       // first character that is not a letter is replaced by "x": "0" becomes "x", "-2" becomes
       // "x2", "2_5ABOVE" becomes "x_5ABOVE" and "@ad" becomes "xad".
       const struct {
         const char* id;
         const char* name;
       } nodes[] = {{"light_on", "light on"}, {"x", "0"}, {"x2", "-2"}, {"x_5ABOVE", "2_5ABOVE"}, {"xad", "@ad"}};
       for (const auto& e : nodes) {
         ASSERT_NE(Node(n, e.id), nullptr) << e.id;
         EXPECT_STREQ(Node(n, e.id)->Info()->header.GetName(), e.name);
       }
       // FOR " 2_5ABOVE " is found after its blanks are trimmed. The GIVEN texts "light on", "0"
       // and "-2" resolve to the made-valid identifiers, in the order written.
       EXPECT_EQ(ParentIdsOf(n, n.FindNode("x_5ABOVE")), (Names{"light_on", "x", "x2"}));
       // The table has 16 numbers: 2 outcomes times 2 × 2 × 2 parent states. Entry 1 is the second
       // number written, 0.
       EXPECT_EQ(TableOf(n, n.FindNode("x_5ABOVE"))[1], 0.0);
     }},
    // Equal texts become distinct identifiers, numbered from 0 past the
    // ones taken; an outcome's first character that is not a letter gets an
    // "x" in front (a node's is replaced by one: "@ad" above is "xad").
    {"OutcomesMadeValidAndDistinct",
     "<BIF VERSION=\"0.3\">\n<NETWORK>\n<VARIABLE TYPE=\"nature\"><NAME>A</NAME>\n"
     "<OUTCOME>a</OUTCOME><OUTCOME>a</OUTCOME><OUTCOME>-2</OUTCOME><OUTCOME>0</OUTCOME>\n"
     "<OUTCOME>2_5ABOVE</OUTCOME><OUTCOME> light-on </OUTCOME><OUTCOME>@ad</OUTCOME>\n"
     "<OUTCOME>a1</OUTCOME><OUTCOME>a</OUTCOME><OUTCOME>a0</OUTCOME></VARIABLE>\n"
     "</NETWORK>\n</BIF>\n",
     VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       // The first "a" stays "a", and the second takes "a0". "-2" becomes "x_2", "0" becomes "x0"
       // and "2_5ABOVE" becomes "x2_5ABOVE". " light-on " is trimmed and its "-" replaced, giving
       // "light_on", and "@ad" becomes "x_ad". "a1" is kept. The third "a" finds "a0" and "a1"
       // taken and becomes "a2". "a0" is already taken, so it becomes "a00".
       EXPECT_EQ(OutcomeNamesOf(n, n.FindNode("A")),
                 (Names{"a", "a0", "x_2", "x0", "x2_5ABOVE", "light_on", "x_ad", "a1", "a2", "a00"}));
     }},
    // A utility's OUTCOME elements are none of its business.
    {"UtilityOutcomesIgnored",
     "<BIF VERSION=\"0.3\">\n<NETWORK>\n"
     "<VARIABLE TYPE=\"utility\"><NAME>U</NAME><OUTCOME>0</OUTCOME></VARIABLE>\n"
     "</NETWORK>\n</BIF>\n",
     VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       EXPECT_EQ(TypeOf(n, "U"), VYN_TABLE);
       // The OUTCOME of a utility leaves it with no outcome names at all.
       EXPECT_EQ(Node(n, "U")->Definition()->GetOutcomesNames(), nullptr);
     }},
    // Under parents of 2 and 3 outcomes a utility takes 6 values, a chance
    // node of two outcomes 12.
    {"TableSizes",
     "<BIF VERSION=\"0.3\">\n<NETWORK>\n"
     "<VARIABLE TYPE=\"nature\"><NAME>A</NAME><OUTCOME>a1</OUTCOME><OUTCOME>a2</OUTCOME></VARIABLE>\n"
     "<VARIABLE TYPE=\"nature\"><NAME>B</NAME><OUTCOME>b1</OUTCOME><OUTCOME>b2</OUTCOME><OUTCOME>b3</OUTCOME>"
     "</VARIABLE>\n"
     "<VARIABLE TYPE=\"utility\"><NAME>U</NAME></VARIABLE>\n"
     "<VARIABLE TYPE=\"nature\"><NAME>C</NAME><OUTCOME>c1</OUTCOME><OUTCOME>c2</OUTCOME></VARIABLE>\n"
     "<DEFINITION><FOR>U</FOR><GIVEN>A</GIVEN><GIVEN>B</GIVEN><TABLE>1 2 3 4 5 6</TABLE></DEFINITION>\n"
     "<DEFINITION><FOR>C</FOR><GIVEN>A</GIVEN><GIVEN>B</GIVEN>\n"
     "<TABLE>.1 .9 .2 .8 .3 .7 .4 .6 .5 .5 .6 .4</TABLE></DEFINITION>\n"
     "<DEFINITION><FOR>U</FOR><TABLE>1 2 3 4 5 6 7 8 9 10 11 12</TABLE></DEFINITION>\n"
     "</NETWORK>\n</BIF>\n",
     VYN_NO_ERROR, "(line 10) : ERROR: Node [U] was expecting 6 numbers but 12 were read",
     [](VYN_network& n) {
       // U has 6 entries, 2 × 3 for parents A and B. The later definition for U has no GIVEN, yet
       // its 12 numbers are still checked against those parents and rejected, so the first table
       // stays.
       EXPECT_EQ(TableOf(n, n.FindNode("U")), (Numbers{1, 2, 3, 4, 5, 6}));
       // C has 12 entries, its 2 outcomes times the 6 parent states; each pair sums to 1.
       EXPECT_EQ(TableOf(n, n.FindNode("C")), (Numbers{.1, .9, .2, .8, .3, .7, .4, .6, .5, .5, .6, .4}));
     }},
    // A decision's definition gives its information arcs only.
    {"DecisionWithoutTable",
     "<BIF VERSION=\"0.3\">\n<NETWORK>\n"
     "<VARIABLE TYPE=\"nature\"><NAME>A</NAME><OUTCOME>a1</OUTCOME><OUTCOME>a2</OUTCOME></VARIABLE>\n"
     "<VARIABLE TYPE=\"decision\"><NAME>D</NAME><OUTCOME>go</OUTCOME><OUTCOME>stay</OUTCOME></VARIABLE>\n"
     "<DEFINITION><FOR>D</FOR><GIVEN>A</GIVEN></DEFINITION>\n"
     "</NETWORK>\n</BIF>\n",
     VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       // A definition of a decision without a TABLE is accepted. It adds the arc from A and leaves
       // the outcomes as declared.
       EXPECT_EQ(ParentIdsOf(n, n.FindNode("D")), (Names{"A"}));
       EXPECT_EQ(OutcomeNamesOf(n, n.FindNode("D")), (Names{"go", "stay"}));
     }},
    // Free text of any form, quotes and comment marks included.
    {"PropertyIsFreeText",
     "<BIF VERSION=\"0.3\">\n<NETWORK>\n"
     "<PROPERTY>a \"quote, /* a star and // slashes</PROPERTY>\n"
     "<VARIABLE TYPE=\"nature\"><NAME>A</NAME><PROPERTY>x = \"</PROPERTY>\n"
     "<OUTCOME>a1</OUTCOME><PROPERTY/><OUTCOME>a2</OUTCOME></VARIABLE>\n"
     "<DEFINITION><PROPERTY>'</PROPERTY><FOR>A</FOR><TABLE>0.2 0.8</TABLE></DEFINITION>\n"
     "</NETWORK>\n</BIF>\n",
     VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       // The quotes and comment marks inside PROPERTY start no string or comment, so the elements
       // after them are read normally. The self-closing PROPERTY between the outcomes drops
       // neither of them.
       EXPECT_EQ(OutcomeNamesOf(n, n.FindNode("A")), (Names{"a1", "a2"}));
       EXPECT_EQ(TableOf(n, n.FindNode("A")), (Numbers{0.2, 0.8}));
     }},
    // The network's identifier is set when its element ends: a node may
    // have the same one.
    {"NetworkNamedAsANode",
     "<BIF VERSION=\"0.3\">\n<NETWORK>\n<NAME>A</NAME>\n"
     "<VARIABLE TYPE=\"nature\"><NAME>A</NAME><OUTCOME>a1</OUTCOME><OUTCOME>a2</OUTCOME></VARIABLE>\n"
     "</NETWORK>\n</BIF>\n",
     VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       EXPECT_STREQ(n.Header().GetId(), "A");
       // The network's identifier "A" and the node "A" coexist.
       EXPECT_GE(n.FindNode("A"), 0);
     }},
    // What XML allows before the root element passes without a message;
    // text there is refused (xml_failed_read_test).
    {"PrologOfEveryKind",
     "  \n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?xml-stylesheet href=\"bif.xsl\"?>\n"
     "<!-- <BIF VERSION=\"0.3\"> - and -> inside -->\n"
     "<!DOCTYPE BIF [\n  <!ELEMENT BIF ( NETWORK )*>\n  <!-- ] > -->\n  <?tool ]>?>\n"
     "  <!ENTITY % pe \"x\">\n  %pe;\n  <!ATTLIST BIF VERSION CDATA #REQUIRED>\n]>\n"
     "<BIF VERSION=\"0.3\">\n<NETWORK>\n"
     "<VARIABLE TYPE=\"nature\"><NAME>A</NAME><OUTCOME>a1</OUTCOME><OUTCOME>a2</OUTCOME></VARIABLE>\n"
     "</NETWORK>\n</BIF>\n",
     VYN_NO_ERROR, nullptr, [](VYN_network& n) { EXPECT_EQ(OutcomeNamesOf(n, n.FindNode("A")), (Names{"a1", "a2"})); }},
    // A ">" or "]" inside a quoted literal ends nothing.
    {"QuotedLiteralsInDocumentType",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE BIF SYSTEM 'a>b].dtd' [\n  <!ENTITY gt2 \">\">\n"
     "  <!ATTLIST BIF NOTE CDATA \"a>b\" ALSO CDATA 'c>\"]>d'>\n]>\n"
     "<BIF VERSION=\"0.3\"><NETWORK><NAME>N</NAME></NETWORK></BIF>\n",
     VYN_NO_ERROR, nullptr, [](VYN_network& n) { EXPECT_STREQ(n.Header().GetId(), "N"); }},
    {"DocumentTypeWithExternalIdentifier",
     "<!DOCTYPE BIF PUBLIC \"-//bif//EN\" 'bif.dtd'>\n<BIF VERSION=\"0.3\"><NETWORK><NAME>N</NAME></NETWORK></BIF>\n",
     VYN_NO_ERROR, nullptr, [](VYN_network& n) { EXPECT_STREQ(n.Header().GetId(), "N"); }},
    // An element of another name first: the BIF element inside it is read.
    {"BifInsideAnotherElement",
     "<WRAPPER>\nfree text\n<BIF VERSION=\"0.3\"><NETWORK><NAME>N</NAME></NETWORK></BIF>\n</WRAPPER>\n",
     VYN_NO_ERROR, nullptr, [](VYN_network& n) { EXPECT_STREQ(n.Header().GetId(), "N"); }},
    {"EmptyBif", "<?xml version=\"1.0\"?>\n<BIF VERSION=\"0.3\"></BIF>\n", VYN_NO_ERROR, nullptr,
     [](VYN_network& n) { EXPECT_EQ(n.GetNumberOfNodes(), 0); }},
    {"VersionAbsent", "<BIF>\n<NETWORK></NETWORK>\n</BIF>\n", VYN_OUT_OF_RANGE,
     "(line 1) : ERROR: Incorrect BIF Version", nullptr},
    {"EntitiesDecoded",
     "<BIF VERSION=\"0.3\">\n<NETWORK>\n"
     "<VARIABLE TYPE=\"nature\"><NAME>R&amp;D &lt;1&gt;</NAME><OUTCOME>a&apos;</OUTCOME>"
     "<OUTCOME>&quot;b</OUTCOME></VARIABLE>\n"
     "</NETWORK>\n</BIF>\n",
     VYN_NO_ERROR, nullptr,
     [](VYN_network& n) {
       // Entities are decoded before the identifier is made. "R&D <1>" has "&", a space, "<" and
       // ">" each turned into "_", giving "R_D__1_".
       ASSERT_NE(Node(n, "R_D__1_"), nullptr);
       EXPECT_STREQ(Node(n, "R_D__1_")->Info()->header.GetName(), "R&D <1>");
       // "a'" becomes "a_". "\"b" starts with a quote, so it gets "x" in front and the quote
       // becomes "_", giving "x_b".
       EXPECT_EQ(OutcomeNamesOf(n, n.FindNode("R_D__1_")), (Names{"a_", "x_b"}));
     }},
};

// Runs each entry of kCases. Entries starting with "@" name fixtures under the xmlbif test data;
// the others are inline texts.
class XmlbifReadCaseTest : public vyntest::VynTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(XmlbifReadCaseTest, ReadsAsExpected) {
  ExpectMessages();
  VYN_network net;
  // The format, the data folder and the file extension are given to the shared runner, which reads
  // the case and checks its result, first message and network.
  vyntest::RunReadCase(GetParam(), net, VYN_FORMAT_XML, "xmlbif", ".xml");
}

INSTANTIATE_TEST_SUITE_P(Cases, XmlbifReadCaseTest, ::testing::ValuesIn(kCases), vyntest::ReadCaseName);

// Line ends

// Copies with other line ends read into the same network with the same
// messages, line numbers included.
TEST_F(XmlbifReadTest, LineEndsLeaveTheReadUnchanged) {
  ExpectMessages();
  const fs::path dir = vyntest::TempDir();
  for (const char* fixture : {"every_element.xml", "bad/given_unknown.xml"}) {
    SCOPED_TRACE(fixture);
    const std::string text = vyntest::FileText(vyntest::TestData(std::string("xmlbif/") + fixture));
    // The log is flushed so that `messages` holds only this reference read's entries.
    ErrorH.Flush();
    VYN_network reference;
    ASSERT_EQ(reference.ReadFile(vyntest::TestData(std::string("xmlbif/") + fixture).c_str(), VYN_FORMAT_XML,
                                 nullptr),
              VYN_NO_ERROR);
    const std::vector<std::string> messages = LoggedMessages();
    // Each copy holds the same text with other line ends, and must give the same messages, with
    // the same line numbers as the reference.
    for (const vyntest::LineEndCopy& copy : vyntest::LineEndCopies(text)) {
      SCOPED_TRACE(copy.name);
      ErrorH.Flush();
      const std::string path = (dir / (std::string(copy.name) + ".xml")).string();
      // The copy is written in binary so that its line ends reach the reader unchanged.
      std::ofstream(path, std::ios::binary) << copy.text;
      VYN_network read;
      ASSERT_EQ(read.ReadFile(path.c_str(), VYN_FORMAT_XML, nullptr), VYN_NO_ERROR) << LogText();
      EXPECT_EQ(LoggedMessages(), messages);
      vyntest::ExpectSameNetwork(reference, read, 0.0, true);
      // The node names are checked by identifier as well, since names are kept apart from
      // identifiers.
      for (int h = reference.GetFirstNode(); h >= 0; h = reference.GetNextNode(h)) {
        const char* id = reference.GetNode(h)->GetId();
        EXPECT_STREQ(Node(read, id)->Info()->header.GetName(), reference.GetNode(h)->Info()->header.GetName());
      }
    }
  }
}

// The reading members on their own, each on a text of its own.

class OpenSpeaker : public VYN_xmlSpeaker {
 public:
  using VYN_xmlSpeaker::VYN_xmlSpeaker;
  // Opens the file with the general lexic. It must succeed before any other member is called; the
  // tests assert VYN_NO_ERROR.
  int Start(const std::string& path) { return StartAnalyser(VYN_LEXIC_GENERAL, path.c_str()); }
  // The text of the next token, or "" at the end of the input.
  std::string Next() {
    // Peek does not consume, so calling Next twice gives the same token. The cases rely on this to
    // see where a member stopped.
    Peek();
    return CurrentToken().text;
  }
};

// `call` drives one member and returns its int result, which must equal `result`. `next` is the
// token the speaker must be at afterwards, with "" meaning the end of the input.
struct MemberCase {
  const char* name;
  const char* text;
  std::function<int(OpenSpeaker&)> call;
  int result;
  const char* next;  // the next token afterwards
};

// Lets gtest print a case by its name instead of its bytes.
std::ostream& operator<<(std::ostream& os, const MemberCase& c) { return os << c.name; }

const MemberCase kMemberCases[] = {
    {"ReadOpeningTag", "<NAME>x", [](OpenSpeaker& s) { return s.ReadOpeningTag("NAME"); }, VYN_NO_ERROR, "x"},
    {"ReadOpeningTagOfAnother", "<FOR>x", [](OpenSpeaker& s) { return s.ReadOpeningTag("NAME"); },
     VYN_SYNTAX_ERROR, "FOR"},
    {"ReadClosingTag", "</NAME> y", [](OpenSpeaker& s) { return s.ReadClosingTag("NAME"); }, VYN_NO_ERROR, "y"},
    {"AcknowledgeOpeningTag", "NAME>", [](OpenSpeaker& s) { return s.AcknowledgeOpeningTag("NAME"); },
     VYN_NO_ERROR, ">"},
    {"CheckBIFVersion", "VERSION=\"0.3\">", [](OpenSpeaker& s) { return s.CheckBIFVersion("0.3"); },
     VYN_NO_ERROR, ">"},
    {"CheckBIFVersionOther", "VERSION=\"0.2\">", [](OpenSpeaker& s) { return s.CheckBIFVersion("0.3"); },
     VYN_OUT_OF_RANGE, ">"},
    // Compared over the value's length.
    {"CheckBIFVersionPrefix", "VERSION=\"0.\">", [](OpenSpeaker& s) { return s.CheckBIFVersion("0.3"); },
     VYN_NO_ERROR, ">"},
    {"CheckBIFVersionLonger", "VERSION=\"0.30\">", [](OpenSpeaker& s) { return s.CheckBIFVersion("0.3"); },
     VYN_OUT_OF_RANGE, ">"},
    {"CheckBIFVersionAbsent", "TYPE=\"0.3\">", [](OpenSpeaker& s) { return s.CheckBIFVersion("0.3"); },
     VYN_FIELD_NOT_MATCHED, "TYPE"},
    {"IdentifyDecision", "TYPE=\"decision\">", [](OpenSpeaker& s) { return s.IdentifyNodeType(); }, VYN_LIST, ">"},
    {"IdentifyUtilityPrefix", "TYPE=\"util\">", [](OpenSpeaker& s) { return s.IdentifyNodeType(); }, VYN_TABLE,
     ">"},
    {"IdentifyChance", "TYPE=\"chance\">", [](OpenSpeaker& s) { return s.IdentifyNodeType(); }, VYN_CPT, ">"},
    {"IdentifyNature", "TYPE=\"nature\">", [](OpenSpeaker& s) { return s.IdentifyNodeType(); }, VYN_CPT, ">"},
    {"IdentifyOther", "TYPE=\"chancy\">", [](OpenSpeaker& s) { return s.IdentifyNodeType(); }, VYN_OUT_OF_RANGE,
     ">"},
    {"IdentifyAbsent", ">", [](OpenSpeaker& s) { return s.IdentifyNodeType(); }, VYN_FIELD_NOT_MATCHED, ">"},
    // Two tokens read, one stepped over again.
    {"TryPushingBack", "a b c",
     [](OpenSpeaker& s) {
       // Two tokens are consumed, "a" and then "b". TryPushingBack returns one, so the next token
       // is "b" again.
       s.AcknowledgeOpeningTag("a");
       s.AcknowledgeOpeningTag("b");
       return s.TryPushingBack();
     },
     VYN_NO_ERROR, "b"},
    {"TryPushingBackWithoutToken", "a", [](OpenSpeaker& s) { return s.TryPushingBack(); }, VYN_NO_MORE_TOKENS,
     "a"},
    // The element tests look and consume nothing.
    {"IsNet", "<NETWORK>", [](OpenSpeaker& s) { return s.IsNet(); }, 1, "<"},
    {"IsNode", "<VARIABLE TYPE", [](OpenSpeaker& s) { return s.IsNode(); }, 1, "<"},
    {"IsNodeNot", "<NAME>", [](OpenSpeaker& s) { return s.IsNode(); }, 0, "<"},
    {"IsDefinition", "<DEFINITION>", [](OpenSpeaker& s) { return s.IsDefinition(); }, 1, "<"},
    {"IsNetField", "<PROPERTY>", [](OpenSpeaker& s) { return s.IsNetField(); }, 1, "<"},
    {"IsNodeField", "<OUTCOME>", [](OpenSpeaker& s) { return s.IsNodeField(); }, 1, "<"},
    {"IsNodeFieldNot", "<TABLE>", [](OpenSpeaker& s) { return s.IsNodeField(); }, 0, "<"},
    {"IsDefinitionField", "<GIVEN>", [](OpenSpeaker& s) { return s.IsDefinitionField(); }, 1, "<"},
    {"IsNetStatement", "<SCREENCOMMENT>", [](OpenSpeaker& s) { return s.IsNetStatement(); }, 1, "<"},
    {"IsNotAnElement", "NAME", [](OpenSpeaker& s) { return s.IsNetField(); }, 0, "NAME"},
    // The token tests look at the current token.
    {"IsValidTag", "TABLE",
     [](OpenSpeaker& s) {
       // Next only peeks, so "TABLE" becomes the current token for IsValidTag and is still next
       // afterwards.
       s.Next();
       return s.IsValidTag(nullptr);
     },
     1, "TABLE"},
    {"IsValidTagNot", "STYLE",
     [](OpenSpeaker& s) {
       s.Next();
       return s.IsValidTag(nullptr);
     },
     0, "STYLE"},
    {"IsPunctuator", "<",
     [](OpenSpeaker& s) {
       s.Next();
       return s.IsPunctuator("<");
     },
     1, "<"},
    {"IsDivide", "/",
     [](OpenSpeaker& s) {
       s.Next();
       return s.IsDivide();
     },
     1, "/"},
    {"IsMinusSign", "- >",
     [](OpenSpeaker& s) {
       // "- >" gives "-" as a token of its own, which is a minus sign. "-2" in the next case is a
       // single token, so IsMinusSign gives 0.
       s.Next();
       return s.IsMinusSign();
     },
     1, "-"},
    {"IsMinusSignNot", "-2",
     [](OpenSpeaker& s) {
       s.Next();
       return s.IsMinusSign();
     },
     0, "-2"},
    // Scanners.
    {"EndOfBlock", "</VARIABLE>", [](OpenSpeaker& s) { return s.EndOfBlock("VARIABLE"); }, 1, "<"},
    {"EndOfBlockOfAnother", "</NAME>", [](OpenSpeaker& s) { return s.EndOfBlock("VARIABLE"); }, 0, "<"},
    {"EndOfBlockAtTheEnd", "text without markup", [](OpenSpeaker& s) { return s.EndOfBlock("BIF"); }, 1, ""},
    // After "<!": a comment ends at "->", whatever it holds before.
    {"SkipXMLComment", "-- a > b \" // -->tail", [](OpenSpeaker& s) { return s.SkipXMLComment(); },
     VYN_NO_ERROR, "tail"},
    {"SkipXMLCommentOneDash", "- outcomes -2 ... 10 ->tail", [](OpenSpeaker& s) { return s.SkipXMLComment(); },
     VYN_NO_ERROR, "tail"},
    {"SkipDeclaration", "DOCTYPE BIF SYSTEM \"bif.dtd\"> <BIF", [](OpenSpeaker& s) { return s.SkipXMLComment(); },
     VYN_NO_ERROR, "<"},
    {"FindXMLTag", "<?xml?><!-- <BIF> --><FOO/><BIF VERSION", [](OpenSpeaker& s) { return s.FindXMLTag("BIF", 1); },
     VYN_NO_ERROR, "VERSION"},
    {"FindNextValidXMLTag", "text <STYLE a=\"1\"><NAME>n</NAME></STYLE><!-- x --><OUTCOME>",
     [](OpenSpeaker& s) { return s.FindNextValidXMLTag(); }, VYN_NO_ERROR, "<"},
    {"FindClosingXMLTag", "a <B>b</B> </NAME> c", [](OpenSpeaker& s) { return s.FindClosingXMLTag("NAME", 0); },
     VYN_NO_ERROR, "c"},
    {"FindClosingXMLTagAbsent", "a </B>", [](OpenSpeaker& s) { return s.FindClosingXMLTag("NAME", 0); },
     VYN_NO_MORE_TOKENS, ""},
    {"SkipStatement", "x <A> </B> y", [](OpenSpeaker& s) { return s.SkipStatement(); }, VYN_NO_ERROR, "y"},
    {"ReadTagIdData", "<NAME>  a&lt;b c </NAME>d",
     [](OpenSpeaker& s) {
       std::string out;
       // The entity is decoded and the blanks at both ends are trimmed, while the inner space is
       // kept. The read goes through the closing tag, leaving "d" next.
       int res = s.ReadTagIdData("NAME", out);
       EXPECT_EQ(out, "a<b c");
       return res;
     },
     VYN_NO_ERROR, "d"},
    {"ReadTagIdDataEmpty", "<NAME/>d",
     [](OpenSpeaker& s) {
       std::string out = "x";
       // A self-closing element reads as empty and overwrites the "x" already held.
       int res = s.ReadTagIdData("NAME", out);
       EXPECT_EQ(out, "");
       return res;
     },
     VYN_NO_ERROR, "d"},
    {"ReadTagIdDataOfAnother", "<FOR>a</FOR>",
     [](OpenSpeaker& s) {
       std::string out;
       // The other tag gives VYN_FIELD_NOT_MATCHED and consumes nothing, so "<" is still next.
       return s.ReadTagIdData("NAME", out);
     },
     VYN_FIELD_NOT_MATCHED, "<"},
    {"ReadTagDoubleListData", "<TABLE> 1 -2.5\n 1e-06 0.0E-2 </TABLE>",
     [](OpenSpeaker& s) {
       VYN_doubleArray values;
       values.Add(7);
       int res = s.ReadTagDoubleListData("TABLE", values);
       // The numbers are appended after the 7 already held, giving 5 items. The loop is bounded by
       // both counts, so it never indexes past `want`.
       EXPECT_EQ(values.NumItems(), 5);
       const Numbers want = {7, 1, -2.5, 1e-06, VYN_UNDEF};
       for (int i = 0; i < values.NumItems() && i < 5; ++i) EXPECT_EQ(values[i], want[static_cast<std::size_t>(i)]);
       return res;
     },
     VYN_NO_ERROR, ""},
};

class XmlbifMemberTest : public vyntest::VynTest, public ::testing::WithParamInterface<MemberCase> {};

TEST_P(XmlbifMemberTest, DoesWhatItsStepDoes) {
  const MemberCase& c = GetParam();
  // Each case writes its text to the same temporary file and reads it with a new network and
  // speaker.
  const std::string path = (vyntest::TempDir() / "input.xml").string();
  std::ofstream(path, std::ios::binary) << c.text;
  VYN_network net;
  OpenSpeaker speaker(&net);
  ASSERT_EQ(speaker.Start(path), VYN_NO_ERROR);
  EXPECT_EQ(c.call(speaker), c.result);
  // The token left next shows how much input the member consumed.
  EXPECT_EQ(speaker.Next(), c.next);
}

INSTANTIATE_TEST_SUITE_P(Members, XmlbifMemberTest, ::testing::ValuesIn(kMemberCases),
                         [](const ::testing::TestParamInfo<MemberCase>& param) { return param.param.name; });

// FindXMLTag reports a tag that is not there.
TEST_F(XmlbifReadTest, MissingTagIsReported) {
  ExpectMessages();
  const std::string path = (vyntest::TempDir() / "input.xml").string();
  std::ofstream(path, std::ios::binary) << "<NETWORK>\n</NETWORK>\n";
  OpenSpeaker speaker(&net);
  ASSERT_EQ(speaker.Start(path), VYN_NO_ERROR);
  // The input has a NETWORK but no BIF, so the search fails with VYN_OUT_OF_RANGE and logs one
  // message.
  EXPECT_EQ(speaker.FindXMLTag("BIF", 1), VYN_OUT_OF_RANGE);
  EXPECT_EQ(LoggedMessages(), (Names{"(line 2) : ERROR: [BIF] : Tag Not found"}));
}

// Bad input never crashes or hangs, and a syntax error says where.

TEST_F(XmlbifReadTest, MutatedFixturesNeverCrashOrHang) {
  ExpectMessages();
  const fs::path folder = vyntest::TestData("xmlbif");
  vyntest::MutationLoop loop;
  // The seeds are the .xml fixtures of both folders; an empty seed list would make the loop
  // meaningless, hence the assert.
  loop.seeds = vyntest::FileContents({folder, folder / "bad"}, ".xml");
  ASSERT_FALSE(loop.seeds.empty());
  // The mutations use markup, quote, entity and comment characters, line ends, digits and exponent
  // letters, which are the characters the lexer tells apart.
  loop.specials = "<>/=\"'!-?&;\n\r\t .0123456789eE";
  loop.path = (vyntest::TempDir() / "mutated.xml").string();
  // 3000 cases at the normal scale, 1000 at the small one.
  loop.maxCases = vyntest::ScaleSize(3000, 1000);
  const int cases = vyntest::RunMutationLoop(loop, [](const std::string& path) {
    VYN_network mutated;
    const int res = mutated.ReadFile(path.c_str(), VYN_FORMAT_XML, nullptr);
    // Any result above zero fails the case; errors and VYN_NO_ERROR are expected at or below zero.
    EXPECT_LE(res, 0);
    if (res == VYN_SYNTAX_ERROR) {
      // A syntax error must come with an explanation in the log; on failure the mutated text is
      // printed.
      EXPECT_TRUE(vyntest::SyntaxErrorExplained()) << vyntest::FileText(path);
    }
    // The log is flushed so that each read's messages are checked on their own.
    ErrorH.Flush();
  });
  // At least a sixth of the cases must have run: 500 at 3000, and 166 at 1000 by integer division.
  EXPECT_GE(cases, loop.maxCases / 6);
}

}  // namespace
}  // namespace xmlbif_read_test
