// Writing XMLBIF 0.3: the layout against a golden file, the written file
// against the XMLBIF convention (parsed with expat on its own), round trips
// of a network of every kind the format holds, refusals of the nodes it
// cannot hold before anything is opened, long identifiers, and the writing
// members on their own.
//
// The network written (arcs point down; outcome counts in brackets):
//
//   Rain[2] (CPT) ---> Sprinkler[2] (TRUTHTABLE)   Spout[2] (CAST) --> Gutter[2] (CAST)
//    |   |                  |
//    |   +--> Wet[3] (NOISY_MAX) <--+              Tree[2] (DEMORGAN) --> Leaves[2] (DEMORGAN)
//    |               |
//    v               v
//   Gain (TABLE) <-- Act[2] (LIST)
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bifcheck.h"
#include "definitions/defcast.h"
#include "definitions/defdemorgan.h"
#include "formats/xml/xmlbif.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/generalclases.h"
#include "foundation/stringarray.h"
#include "kindoverride.h"
#include "netbuild.h"
#include "netcompare.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "readcase.h"
#include "vyntest.h"

namespace xmlbif_write_test {
namespace {

namespace fs = std::filesystem;

using vyntest::FileText;
using vyntest::LoggedMessages;
using vyntest::LogText;
using Names = std::vector<std::string>;

// The network of the file comment.
void BuildAllKinds(VYN_network& net) {
  vyntest::Builder b(net);
  net.Header().SetId("Garden");
  // Each builder call returns the new node's handle, and later nodes name their parents by those
  // handles, so parents are made first; builder outcomes are named State0 and State1 until
  // renamed, as the member table's expected texts show.
  const int rain = b.Cpt("Rain", 2, {}, {0.2, 0.8});
  net.GetNode(rain)->Definition()->RenameOutcomes(vyntest::Strings({"yes", "no"}));
  // The truth table is given as Sprinkler's own outcome names rather than as numbers.
  const int sprinkler = b.Node(VYN_TRUTHTABLE, "Sprinkler", 2, {rain});
  EXPECT_EQ(net.GetNode(sprinkler)->Definition()->SetDefinition(vyntest::Strings({"State1", "State0"})),
            VYN_NO_ERROR);
  // The fifteen numbers are five triples over Wet's three outcomes, each summing to 1: (0.7, 0.2,
  // 0.1), (0, 0, 1), (0.5, 0.25, 0.25), (0, 0, 1) and (0.05, 0.05, 0.9).
  const int wet =
      b.Max("Wet", 3, {rain, sprinkler}, {0.7, 0.2, 0.1, 0, 0, 1, 0.5, 0.25, 0.25, 0, 0, 1, 0.05, 0.05, 0.9});
  const int spout = b.Node(VYN_CAST, "Spout", 2, {});
  const int gutter = b.Node(VYN_CAST, "Gutter", 2, {spout});
  // Gutter was made as VYN_CAST, so the downcast matches its definition; it gets one positive
  // weight for its one parent, Spout.
  auto* cast = static_cast<VYN_cast*>(net.GetNode(gutter)->Definition());
  EXPECT_EQ(cast->SetBaseline(0.3), VYN_NO_ERROR);
  // One array serves both weighted nodes: 0.6 for Gutter here, then overwritten with 0.7 for
  // Leaves only after SetPositiveWeights has returned.
  VYN_doubleArray weight;
  weight.Add(0.6);
  EXPECT_EQ(cast->SetPositiveWeights(weight), VYN_NO_ERROR);
  const int tree = b.Node(VYN_DEMORGAN, "Tree", 2, {});
  const int leaves = b.Node(VYN_DEMORGAN, "Leaves", 2, {tree});
  auto* morgan = static_cast<VYN_demorgan*>(net.GetNode(leaves)->Definition());
  EXPECT_EQ(morgan->SetPriorBelief(0.2), VYN_NO_ERROR);
  weight[0] = 0.7;
  EXPECT_EQ(morgan->SetParentWeights(weight), VYN_NO_ERROR);
  // Act, a LIST node with Wet as its parent, is written as a decision (see NodeKindWords).
  const int act = b.Node(VYN_LIST, "Act", 2, {wet});
  net.GetNode(act)->Definition()->RenameOutcomes(vyntest::Strings({"water", "wait"}));
  // Gain is added without the builder and gets Rain and then Act as parents through AddArc, so its
  // four values are one per pair of their two outcomes. 1/3 and 1.25e-9 do not survive eight
  // decimals: written as 0.33333333 and 0.00000000, they are off by about 3.3e-9 and 1.25e-9, both
  // under the 5e-9 tolerance used below.
  const int gain = net.AddNode(VYN_TABLE, "Gain");
  EXPECT_EQ(net.AddArc(rain, gain), VYN_NO_ERROR);
  EXPECT_EQ(net.AddArc(act, gain), VYN_NO_ERROR);
  EXPECT_EQ(net.GetNode(gain)->Definition()->SetDefinition(vyntest::Doubles({10, -5.5, 1.0 / 3, 1.25e-9})),
            VYN_NO_ERROR);
}

class XmlbifWriteTest : public vyntest::VynTest {
 protected:
  // Every file of a test is <stem>.xml in the fixture's temporary directory, so two calls with one
  // stem name the same file.
  std::string Path(const std::string& stem) const { return (dir / (stem + ".xml")).string(); }

  fs::path dir = vyntest::TempDir();
};

TEST_F(XmlbifWriteTest, WritesTheGoldenLayout) {
  VYN_network net;
  BuildAllKinds(net);
  // LogText() is streamed only when the assertion fails, to show what the writer logged.
  ASSERT_EQ(net.WriteFile(Path("all_kinds").c_str(), VYN_FORMAT_XML, nullptr), VYN_NO_ERROR) << LogText();
  const std::string golden = vyntest::TestData("xmlbif/all_kinds.xml.golden");
  // Compared byte for byte, so any change in spacing, decimals or element order shows here; a
  // failure prints the written path so it can be set beside the golden file.
  EXPECT_EQ(FileText(Path("all_kinds")), FileText(golden)) << "written: " << Path("all_kinds");
}

// The written file is a well-formed XMLBIF document holding the network:
// chance kinds as their tables, to the eight decimals written.
TEST_F(XmlbifWriteTest, WrittenFileHoldsTheNetworkUnderTheConvention) {
  VYN_network net;
  BuildAllKinds(net);
  ASSERT_EQ(net.WriteFile(Path("all_kinds").c_str(), VYN_FORMAT_XML, nullptr), VYN_NO_ERROR) << LogText();
  // 5e-9 is half of the last written decimal place, 1e-8, which is the largest rounding error of
  // the eight-decimal text.
  biftest::ExpectFileOfNetwork(Path("all_kinds"), net, 5e-9);
}

TEST_F(XmlbifWriteTest, RoundTripsKeepWhatTheFormatHolds) {
  VYN_network original;
  BuildAllKinds(original);
  ASSERT_EQ(original.WriteFile(Path("first").c_str(), VYN_FORMAT_XML, nullptr), VYN_NO_ERROR) << LogText();
  VYN_network read;
  ASSERT_EQ(read.ReadFile(Path("first").c_str(), VYN_FORMAT_XML, nullptr), VYN_NO_ERROR) << LogText();
  // Read back, the network matches the original to the same tolerance.
  vyntest::ExpectSameNetwork(original, read, 5e-9, false);
  EXPECT_STREQ(read.Header().GetId(), "Garden");
  // Every chance kind is expected back as a CPT, since the file stores chance nodes as tables; the
  // decision LIST and the utility TABLE keep their kinds.
  const struct {
    const char* id;
    int type;
  } kinds[] = {{"Rain", VYN_CPT},   {"Sprinkler", VYN_CPT}, {"Wet", VYN_CPT},  {"Spout", VYN_CPT},
               {"Gutter", VYN_CPT}, {"Tree", VYN_CPT},      {"Leaves", VYN_CPT}, {"Act", VYN_LIST},
               {"Gain", VYN_TABLE}};
  for (const auto& k : kinds) EXPECT_EQ(vyntest::NodeById(read, k.id)->Definition()->GetType(), k.type) << k.id;
  // Everything written is read back: the second write is the first.
  ASSERT_EQ(read.WriteFile(Path("second").c_str(), VYN_FORMAT_XML, nullptr), VYN_NO_ERROR) << LogText();
  // A byte-equal second file shows that reading keeps everything the first write put in the file.
  EXPECT_EQ(FileText(Path("second")), FileText(Path("first")));
}

// Identifiers are not bounded by a buffer of the speaker.
TEST_F(XmlbifWriteTest, LongIdentifiersRoundTrip) {
  // 300 characters each, well beyond any small fixed buffer.
  const std::string id = "N" + std::string(299, 'a');
  const std::string outcome = "o" + std::string(299, 'b');
  VYN_network net;
  const int h = vyntest::Builder(net).Cpt(id, 2, {}, {0.5, 0.5});
  // Only outcome 0 is renamed; outcome 1 keeps the builder's default name State1, which the last
  // check expects.
  net.GetNode(h)->Definition()->RenameOutcome(0, outcome.c_str());
  ASSERT_EQ(net.WriteFile(Path("long").c_str(), VYN_FORMAT_XML, nullptr), VYN_NO_ERROR);
  VYN_network read;
  ASSERT_EQ(read.ReadFile(Path("long").c_str(), VYN_FORMAT_XML, nullptr), VYN_NO_ERROR) << LogText();
  ASSERT_GE(read.FindNode(id.c_str()), 0);
  EXPECT_EQ(vyntest::OutcomeNamesOf(read, read.FindNode(id.c_str())), (Names{outcome, "State1"}));
}

// Numbers are not bounded by a buffer either: "%.8f" of a large utility
// takes over a hundred characters, and reads back to the same double.
TEST_F(XmlbifWriteTest, LargeNumbersRoundTrip) {
  VYN_network net;
  vyntest::Builder b(net);
  const int act = b.Decision("Act", 2, {});
  // Under "%.8f", 1e100 prints all 101 of its integer digits and then eight decimals; the exact
  // comparison below shows that the text parses back to the same doubles.
  b.Utility("Gain", {act}, {1e100, -2.5e70});
  ASSERT_EQ(net.WriteFile(Path("large").c_str(), VYN_FORMAT_XML, nullptr), VYN_NO_ERROR) << LogText();
  VYN_network read;
  ASSERT_EQ(read.ReadFile(Path("large").c_str(), VYN_FORMAT_XML, nullptr), VYN_NO_ERROR) << LogText();
  EXPECT_EQ(vyntest::TableOf(read, read.FindNode("Gain")), (std::vector<double>{1e100, -2.5e70}));
}

// Nodes the format cannot hold are refused before anything is opened, the
// refusal followed by the message naming the node's kind: an existing
// target keeps its bytes, a new one is not made.
TEST_F(XmlbifWriteTest, RefusesNodesItCannotHoldBeforeOpeningAnything) {
  ExpectMessages();
  vyntest::KindOverride mau(vyntest::StandInKind<VYN_MAU, VYN_MAUEXPECTEDUTILITY>());
  vyntest::KindOverride equation(vyntest::StandInKind<VYN_EQUATION, VYN_VALEQEVALUATION>());
  vyntest::KindOverride hybrid(vyntest::StandInKind<VYN_DCHILDHPARENT, VYN_BELIEFVECTOR>());
  // The three overrides must have taken effect before any case adds a node of their kinds.
  ASSERT_EQ(mau.result, VYN_NO_ERROR);
  ASSERT_EQ(equation.result, VYN_NO_ERROR);
  ASSERT_EQ(hybrid.result, VYN_NO_ERROR);
  const struct {
    const char* what;
    int type;
  } cases[] = {{"WithoutDefinition", VYN_NO_DEFINITION},
               {"MultiAttributeUtility", VYN_MAU},
               {"ChanceWithoutOutcomes", VYN_EQUATION},
               {"WithoutTypeWord", VYN_DCHILDHPARENT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the messages of the previous case, so the log check below sees only this case's four.
    ErrorH.Flush();
    VYN_network net;
    vyntest::Builder(net).Cpt("A", 2, {}, {0.5, 0.5});
    ASSERT_GE(net.AddNode(c.type, "Odd"), 0);
    // A file that already exists, to show that a refused write leaves its bytes alone.
    std::ofstream(Path("existing"), std::ios::binary) << "old contents\n";
    // Both writes are refused with VYN_OUT_OF_RANGE: one onto the existing file and one onto a
    // path not yet made.
    EXPECT_EQ(net.WriteFile(Path("existing").c_str(), VYN_FORMAT_XML, nullptr), VYN_OUT_OF_RANGE);
    EXPECT_EQ(net.WriteFile(Path("new").c_str(), VYN_FORMAT_XML, nullptr), VYN_OUT_OF_RANGE);
    EXPECT_EQ(FileText(Path("existing")), "old contents\n");
    EXPECT_FALSE(fs::exists(Path("new")));
    const std::string message = "ERROR: Node [Odd] cannot be written in the XMLBIF format";
    // The second message depends on the case: a node without a definition is said to have none,
    // and the other cases name the kind STAND_IN.
    const std::string kind = std::string("ERROR: Node [Odd] ") +
                             (c.type == VYN_NO_DEFINITION ? "has no definition" : "is of kind STAND_IN") +
                             ", which the XMLBIF format cannot hold";
    // Each refused write logs the general message and then the kind message, so two writes give
    // four messages in that order.
    EXPECT_EQ(LoggedMessages(), (Names{message, kind, message, kind}));
    // The directory holds a single entry, the existing file: neither write left a new or partial
    // file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  }
}

// The writing members on their own, each writing a file of its own.

// A -> B with two outcomes each, in a network named "Net".
void TwoNodes(VYN_network& net) {
  // The builder's default outcome names, State0 and State1, appear verbatim in the expected texts
  // of the member table.
  vyntest::Builder b(net);
  net.Header().SetId("Net");
  const int a = b.Cpt("A", 2, {}, {0.25, 0.75});
  b.Cpt("B", 2, {a}, {0.5, 0.5, 0.125, 0.875});
}

// One writing member: a test name, a call on the speaker, and the exact text the file must hold,
// or null when the test checks the order of the output instead.
struct MemberCase {
  const char* name;
  std::function<int(VYN_xmlSpeaker&)> call;
  const char* text;  // the file written
};

// Lets the test framework print a case by its name.
std::ostream& operator<<(std::ostream& os, const MemberCase& c) { return os << c.name; }

// The integer argument of the tag writers decides whether a line break follows the tag (1) or not
// (0); numbers come out with eight decimals and a trailing blank inside TABLE.
const MemberCase kMemberCases[] = {
    {"WriteXMLBIFVersion", [](VYN_xmlSpeaker& s) { return s.WriteXMLBIFVersion(); }, "\n<BIF VERSION=\"0.3\">\n"},
    {"WriteOpenningTag", [](VYN_xmlSpeaker& s) { return s.WriteOpenningTag("TABLE", 1); }, "<TABLE>\n"},
    {"WriteOpenningTagOnTheLine", [](VYN_xmlSpeaker& s) { return s.WriteOpenningTag("TABLE", 0); }, "<TABLE>"},
    {"WriteClosingTag", [](VYN_xmlSpeaker& s) { return s.WriteClosingTag("TABLE", 1); }, "</TABLE>\n"},
    {"WriteField", [](VYN_xmlSpeaker& s) { return s.WriteField("OUTCOME", "yes"); }, "<OUTCOME>yes</OUTCOME>\n"},
    {"WriteNetFields", [](VYN_xmlSpeaker& s) { return s.WriteNetFields(); }, "<NAME>Net</NAME>\n"},
    {"WriteNodes", [](VYN_xmlSpeaker& s) { return s.WriteNodes(); },
     "\n<VARIABLE TYPE=\"chance\">\n <NAME>A</NAME>\n <OUTCOME>State0</OUTCOME>\n <OUTCOME>State1</OUTCOME>\n"
     "</VARIABLE>\n\n"
     "\n<VARIABLE TYPE=\"chance\">\n <NAME>B</NAME>\n <OUTCOME>State0</OUTCOME>\n <OUTCOME>State1</OUTCOME>\n"
     "</VARIABLE>\n\n"},
    {"WriteDefinitions", [](VYN_xmlSpeaker& s) { return s.WriteDefinitions(); },
     "\n<DEFINITION>\n <FOR>A</FOR>\n <TABLE>\n  0.25000000 0.75000000 \n </TABLE>\n</DEFINITION>\n\n"
     "\n<DEFINITION>\n <FOR>B</FOR>\n <GIVEN>A</GIVEN>\n <TABLE>\n  0.50000000 0.50000000 0.12500000 0.87500000 \n"
     " </TABLE>\n</DEFINITION>\n\n"},
    {"WriteNetStatements",
     [](VYN_xmlSpeaker& s) {
       // An END field is written only when WriteNetStatements succeeded, so finding it below shows
       // the call returned success; the statements' exact text is not compared.
       const int res = s.WriteNetStatements();
       return res == VYN_NO_ERROR ? s.WriteField("END", "") : res;
     },
     nullptr},
    {"WriteDoubleList",
     [](VYN_xmlSpeaker& s) {
       VYN_doubleArray values;
       values.Add(0.5);
       values.Add(-2);
       // The expected text shows the values separated by a comma and a blank, with eight decimals
       // and no line break after the last value.
       return s.WriteDoubleList(values, 0);
     },
     "0.50000000, -2.00000000"},
};

class XmlbifWriteMemberTest : public vyntest::VynTest, public ::testing::WithParamInterface<MemberCase> {};

TEST_P(XmlbifWriteMemberTest, WritesWhatItsStepWrites) {
  const MemberCase& c = GetParam();
  VYN_network net;
  TwoNodes(net);
  // The speaker is bound to the network but has no file until WriteFileSafely is given a path.
  VYN_xmlSpeaker speaker(&net);
  const std::string path = (vyntest::TempDir() / "out.xml").string();
  // The member runs inside the callback passed to WriteFileSafely, which receives the path to
  // write.
  ASSERT_EQ(speaker.WriteFileSafely(path.c_str(), [&] { return c.call(speaker); }), VYN_NO_ERROR);
  if (c.text != nullptr) {
    EXPECT_EQ(FileText(path), c.text);
    return;
  }
  // The nodes, then the definitions.
  const std::string text = FileText(path);
  // The last closing VARIABLE tag comes before the first DEFINITION, so every node is written
  // before any definition.
  EXPECT_LT(text.rfind("</VARIABLE>"), text.find("<DEFINITION>"));
  EXPECT_NE(text.find("<END></END>"), std::string::npos);
}

// Each instance is named after its member case.
INSTANTIATE_TEST_SUITE_P(Members, XmlbifWriteMemberTest, ::testing::ValuesIn(kMemberCases),
                         [](const ::testing::TestParamInfo<MemberCase>& param) { return param.param.name; });

TEST_F(XmlbifWriteTest, NodeKindWords) {
  ExpectMessages();
  VYN_network net;
  VYN_xmlSpeaker speaker(&net);
  const struct {
    int bits;
    const char* word;
  } cases[] = {{VYN_TYPE_DECISION, "decision"},    {VYN_LIST & 0xFF, "decision"}, {VYN_TYPE_CHANCE, "chance"},
               {VYN_TYPE_DETERMINISTIC, "chance"}, {VYN_NOISY_MAX & 0xFF, "chance"}, {VYN_TYPE_UTILITY, "utility"},
               {VYN_MAU & 0xFF, "utility"}};
  for (const auto& c : cases) EXPECT_STREQ(speaker.GetNodeKind(c.bits), c.word) << c.bits;
  // None of the known bits logged an error.
  EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);
  // Discrete bits alone give no kind word: "Unknown" is returned, one message is logged and the
  // error is recorded as VYN_OUT_OF_RANGE.
  EXPECT_STREQ(speaker.GetNodeKind(VYN_TYPE_DISCRETE), "Unknown");
  EXPECT_EQ(LoggedMessages(), (Names{"ERROR: Unsupported node type"}));
  EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_RANGE);
}

// Inside an escaped string a broken line ends with a backslash and a blank;
// after it, with nothing.
TEST_F(XmlbifWriteTest, LiteralStringsBreakWithABackslash) {
  VYN_network net;
  VYN_xmlSpeaker speaker(&net);
  const std::string path = (vyntest::TempDir() / "out.xml").string();
  std::string words;
  // Twenty five-character words make 100 characters, too long for one written line.
  for (int i = 0; i < 20; ++i) words += "word ";
  ASSERT_EQ(speaker.WriteFileSafely(path.c_str(),
                                    [&] {
                                      // With 1, the string breaks after fourteen words (70
                                      // characters) with a backslash and a blank; the result of
                                      // this first call is not checked.
                                      speaker.WriteString(words.c_str(), 1);
                                      // The leading newline starts the second string on a fresh
                                      // line; with 0, its break ends in a plain blank.
                                      return speaker.WriteString(("\n" + words).c_str(), 0);
                                    }),
            VYN_NO_ERROR);
  std::vector<std::string> lines;
  std::istringstream in(FileText(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Four lines: each 100-character string is cut once, after 70 characters.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "word word word word word word word word word word word word word word \\ ");
  EXPECT_EQ(lines[2], "word word word word word word word word word word word word word word ");
}

}  // namespace
}  // namespace xmlbif_write_test
