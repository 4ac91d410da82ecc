// Every reader side by side on a small file of one node A, read once as it
// is and once with a single mistake: a keyword misspelt, or a word where a
// number must stand. The clean file reads without a message; the mistake is
// logged with the line it stands on and the offending token, and the read
// answers what its format does with the statement: skipped and read on (0),
// or the end of the read (-127), the node read so far kept either way.
#include <cstddef>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/errorstrings.h"
#include "netcompare.h"
#include "network/network.h"
#include "network/node.h"
#include "readcase.h"
#include "vyntest.h"

namespace readers_test {
namespace {

struct Format {
  int id;
  const char* extension;
  const char* text;  // a clean file of one node A
};

const Format kNative = {VYN_FORMAT_VYN, ".vyn",
                        "net N\n"
                        "{\n"
                        " node A\n"
                        " {\n"
                        "  TYPE = CPT;\n"
                        "  PARENTS = ();\n"
                        "  DEFINITION =\n"
                        "  {\n"
                        "   NAMESTATES = (a1, a2);\n"
                        "   PROBABILITIES = (0.3, 0.7);\n"
                        "  };\n"
                        " };\n"
                        "};\n"};
const Format kHugin = {VYN_FORMAT_HUGIN, ".net",
                       "net\n"
                       "{\n"
                       "}\n"
                       "node A\n"
                       "{\n"
                       "    states = (\"a1\" \"a2\");\n"
                       "}\n"
                       "potential (A)\n"
                       "{\n"
                       "    data = (0.3 0.7);\n"
                       "}\n"};
const Format kMsbn = {VYN_FORMAT_MICROSOFT, ".dsc",
                      "belief network \"N\"\n"
                      "node A\n"
                      "{\n"
                      "    type : discrete[2] = { \"a1\", \"a2\" };\n"
                      "}\n"
                      "probability ( A )\n"
                      "{\n"
                      "    0.3, 0.7;\n"
                      "}\n"};
const Format kNetica = {VYN_FORMAT_NETICA, ".dne",
                        "bnet N {\n"
                        "node A {\n"
                        "\tkind = NATURE;\n"
                        "\tdiscrete = TRUE;\n"
                        "\tstates = (a1, a2);\n"
                        "\tparents = ();\n"
                        "\tprobs = (0.3, 0.7);\n"
                        "\t};\n"
                        "};\n"};
const Format kErgo = {VYN_FORMAT_ERGO, ".erg",
                      "1\n"
                      "2\n"
                      "0\n"
                      "/* Probabilities */\n"
                      "2 0.3 0.7\n"
                      "/* Names */\n"
                      "A\n"};
const Format kKi = {VYN_FORMAT_KI, ".dxp",
                    "diagnostic network \"N\"\n"
                    "kb {\n"
                    "}\n"
                    "nodes {\n"
                    "  standard A {\n"
                    "    type : discrete[2] = 3D {\n"
                    "      standard a1 { NAME : \"a1\" ; }\n"
                    "      standard a2 { NAME : \"a2\" ; }\n"
                    "    };\n"
                    "    position = 3D (10, 20);\n"
                    "  }\n"
                    "}\n"
                    "network {\n"
                    "}\n"};
const Format kXmlbif = {VYN_FORMAT_XML, ".xml",
                        "<BIF VERSION=\"0.3\">\n"
                        "<NETWORK>\n"
                        "<VARIABLE TYPE=\"nature\"><NAME>A</NAME><OUTCOME>a1</OUTCOME><OUTCOME>a2</OUTCOME></VARIABLE>\n"
                        "<DEFINITION>\n"
                        "<FOR>A</FOR>\n"
                        "<TABLE>0.3 0.7</TABLE>\n"
                        "</DEFINITION>\n"
                        "</NETWORK>\n"
                        "</BIF>\n"};

struct Mistake {
  const char* name;
  const Format* format;
  const char* clean;   // the first occurrence of this text in the file ...
  const char* broken;  // ... becomes this one
  int result;
  const char* message;  // logged
};

std::ostream& operator<<(std::ostream& os, const Mistake& m) { return os << m.name; }

const Mistake kMistakes[] = {
    {"NativeKeyword", &kNative, "PARENTS", "PARENST", VYN_NO_ERROR,
     "(line 6) : ERROR: 'PARENST' : Unknown Node Statement"},
    {"NativeNumber", &kNative, "0.7", "x", VYN_NO_ERROR, "(line 10) : ERROR: 'x' : Real Number expected"},
    {"HuginKeyword", &kHugin, "potential", "potentail", VYN_NO_ERROR, "(line 8) : ERROR: 'potentail' : Unexpected"},
    {"HuginNumber", &kHugin, "0.7", "x", VYN_NO_ERROR, "(line 10) : ERROR: 'x' : Unexpected"},
    {"MsbnKeyword", &kMsbn, "probability", "probabilty", VYN_NO_ERROR,
     "(line 6) : ERROR: 'probabilty' : Unknown Object"},
    {"MsbnNumber", &kMsbn, "[2]", "[x]", VYN_NO_ERROR, "(line 4) : ERROR: 'x' : Expecting number of states"},
    {"NeticaKeyword", &kNetica, "probs", "prbs", VYN_NO_ERROR, "(line 7) : ERROR: 'prbs' : Unknown Node Statement"},
    {"NeticaNumber", &kNetica, "0.7", "x", VYN_NO_ERROR, "(line 7) : ERROR: 'x' : Unexpected"},
    // Ergo's sections are positional: nothing after a failed one can be
    // placed, so the read ends there.
    {"ErgoKeyword", &kErgo, "Names", "Nmaes", VYN_SYNTAX_ERROR, "(line 6) : ERROR: (\"Nmaes\") : Unknown Section"},
    {"ErgoNumber", &kErgo, "2 0.3", "x 0.3", VYN_SYNTAX_ERROR, "(line 5) : ERROR: 'x' : Integer expected"},
    {"KiKeyword", &kKi, "position", "positon", VYN_NO_ERROR, "(line 10) : ERROR: 'positon' : Unknown Node Statement"},
    {"KiNumber", &kKi, "20", "x", VYN_NO_ERROR, "(line 10) : ERROR: 'x' : Integer expected"},
    {"XmlbifKeyword", &kXmlbif, "<FOR>A</FOR>", "<FRO>A</FRO>", VYN_NO_ERROR,
     "(line 5) : ERROR: 'FRO' : Unknown Definition Field"},
    {"XmlbifNumber", &kXmlbif, "0.7", "x", VYN_NO_ERROR, "(line 6) : ERROR: 'x' : Real Number expected"},
};

class ReaderMistakeTest : public vyntest::VynTest, public ::testing::WithParamInterface<Mistake> {
 protected:
  // Reads text as the case's format into a new network: its result; the
  // network's node count in `nodes`.
  int Read(const std::string& text, int& nodes) {
    const Format& f = *GetParam().format;
    const std::string path = (vyntest::TempDir() / (std::string("input") + f.extension)).string();
    std::ofstream(path, std::ios::binary) << text;
    VYN_network net;
    const int res = net.ReadFile(path.c_str(), f.id, nullptr);
    nodes = net.GetNumberOfNodes();
    return res;
  }
};

TEST_P(ReaderMistakeTest, IsLoggedWithItsLineAndToken) {
  ExpectMessages();
  const Mistake& m = GetParam();
  const std::string clean = m.format->text;
  const std::size_t at = clean.find(m.clean);
  ASSERT_NE(at, std::string::npos);
  int nodes = 0;
  ASSERT_EQ(Read(clean, nodes), VYN_NO_ERROR) << vyntest::LogText();
  ASSERT_EQ(ErrorH.GetErrorMessage(0), nullptr) << vyntest::LogText();
  EXPECT_EQ(nodes, 1);

  const std::string broken = clean.substr(0, at) + m.broken + clean.substr(at + std::string(m.clean).size());
  EXPECT_EQ(Read(broken, nodes), m.result) << vyntest::LogText();
  ASSERT_NE(ErrorH.GetErrorMessage(0), nullptr);
  EXPECT_STREQ(ErrorH.GetErrorMessage(0), m.message) << vyntest::LogText();
  EXPECT_EQ(ErrorH.GetError(0), VYN_SYNTAX_ERROR);
  // A read that goes on past the mistake keeps the node; one that fails
  // leaves the new network empty, as it was.
  EXPECT_EQ(nodes, m.result == VYN_NO_ERROR ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderMistakeTest, ::testing::ValuesIn(kMistakes),
                         [](const ::testing::TestParamInfo<Mistake>& param) { return param.param.name; });

// A column that sums to 1 with an entry of a float's rounding below 0 (an
// entry in [-1e-6, 0), which the engine counts as 0) reads without a
// message in every reader; an entry further below 0 still makes the node
// inconsistent, and the read logs so (-568) and succeeds. The Hugin and
// native files (fixtures) hold a root and a child column; the other
// readers read their clean file with the last "0.3" and "0.7", A's column,
// replaced.
struct ColumnCase {
  const char* name;
  const Format* format;
  const char* fixture;  // under tests/data; null: the format's clean file
  const char* first;    // with "0.3" and "0.7" replaced by these
  const char* second;
  bool warns;
};

std::ostream& operator<<(std::ostream& os, const ColumnCase& c) { return os << c.name; }

const ColumnCase kColumns[] = {
    {"HuginNoise", &kHugin, "hugin/noise_column.net", nullptr, nullptr, false},
    {"NativeNoise", &kNative, "vyn/noise_column.vyn", nullptr, nullptr, false},
    {"MsbnNoise", &kMsbn, nullptr, "1.0000001", "-1.0E-7", false},
    {"NeticaNoise", &kNetica, nullptr, "1.0000001", "-1.0E-7", false},
    {"ErgoNoise", &kErgo, nullptr, "1.0000001", "-1.0E-7", false},
    {"XmlbifNoise", &kXmlbif, nullptr, "1.0000001", "-1.0E-7", false},
    {"HuginNegative", &kHugin, "hugin/negative_column.net", nullptr, nullptr, true},
    {"NativeNegative", &kNative, "vyn/negative_column.vyn", nullptr, nullptr, true},
    {"MsbnNegative", &kMsbn, nullptr, "1.1", "-0.1", true},
};

class ReaderColumnTest : public vyntest::VynTest, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(ReaderColumnTest, WarnsOnlyOfEntriesBelowTheNoise) {
  ExpectMessages();
  const ColumnCase& c = GetParam();
  std::string text;
  if (c.fixture != nullptr) {
    text = vyntest::ReadWholeFile(vyntest::TestData(c.fixture));
    ASSERT_FALSE(text.empty()) << c.fixture;
  } else {
    text = c.format->text;
    for (const auto& swap : {std::make_pair("0.3", c.first), std::make_pair("0.7", c.second)}) {
      const std::size_t at = text.rfind(swap.first);  // XMLBIF's version is 0.3 too
      ASSERT_NE(at, std::string::npos);
      text.replace(at, 3, swap.second);
    }
  }
  const std::string path = (vyntest::TempDir() / (std::string("input") + c.format->extension)).string();
  std::ofstream(path, std::ios::binary) << text;
  VYN_network net;
  EXPECT_EQ(net.ReadFile(path.c_str(), c.format->id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  EXPECT_GE(net.FindNode("A"), 0);
  const std::vector<std::string> warning = {"ERROR: Node [A] is not consistent. Inference may not be correct"};
  EXPECT_EQ(vyntest::LoggedMessages(), c.warns ? warning : std::vector<std::string>{});
  if (c.warns) {
    EXPECT_EQ(ErrorH.GetLastError(), VYN_OBJECT_NOT_CONSISTENT);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderColumnTest, ::testing::ValuesIn(kColumns),
                         [](const ::testing::TestParamInfo<ColumnCase>& param) { return param.param.name; });


// A node whose name in the file is no identifier gets one the network
// generates ("Node0"), or, in XMLBIF, the name made valid. When the file
// gives a later node that identifier as its own, the later node takes it
// and the earlier one moves to another generated identifier; every
// definition, parent list and table then reaches the node the file names,
// by the name as the file writes it.
struct ClaimedNode {
  const char* id;
  const char* name;
  std::vector<std::string> parents;
  std::vector<double> table;
};

struct ClaimCase {
  const char* name;
  int format;
  const char* extension;
  const char* text;
  std::vector<std::string> messages;
  std::vector<ClaimedNode> nodes;  // in handle order
};

std::ostream& operator<<(std::ostream& os, const ClaimCase& c) { return os << c.name; }

const ClaimCase kClaims[] = {
    {"NetworkXmlNodeAfterAnIllegalOne", VYN_FORMAT_XVYN, ".xvyn",
     "<?xml version=\"1.0\"?>\n<marvo version=\"1.0\" id=\"N\">\n<nodes>\n"
     "<cpt id=\"@x\"><state id=\"a\"/><state id=\"b\"/><probabilities>0.9 0.1</probabilities></cpt>\n"
     "<cpt id=\"Node0\"><state id=\"c\"/><state id=\"d\"/><probabilities>0.3 0.7</probabilities></cpt>\n"
     "<cpt id=\"C\"><state id=\"e\"/><state id=\"f\"/><parents>Node0</parents>"
     "<probabilities>0.5 0.5 0.1 0.9</probabilities></cpt>\n"
     "</nodes>\n</marvo>\n",
     {"Illegal identifier"},
     {{"Node1", "@x", {}, {0.9, 0.1}},
      {"Node0", "Node0", {}, {0.3, 0.7}},
      {"C", "C", {"Node0"}, {0.5, 0.5, 0.1, 0.9}}}},
    {"KiNodeAfterAQuotedName", VYN_FORMAT_KI, ".dxp",
     "diagnostic network \"N\"\nkb {\n}\nnodes {\n"
     "  standard \"my node\" {\n    type : discrete[2] = 3D {\n"
     "      standard a { NAME : \"a\" ; }\n      standard b { NAME : \"b\" ; }\n    };\n  }\n"
     "  standard Node0 {\n    type : discrete[2] = 3D {\n"
     "      standard c { NAME : \"c\" ; }\n      standard d { NAME : \"d\" ; }\n    };\n  }\n"
     "}\nnetwork {\n"
     "  standard \"my node\" parent () {\n    PROB : {\n      () ; 0.9, 0.1 ;\n    }\n  }\n"
     "  standard Node0 parent (\"my node\") {\n    PROB : {\n      (0) ; 0.3, 0.7 ;\n      (1) ; 0.4, 0.6 ;\n"
     "    }\n  }\n}\n",
     {},
     {{"Node1", "my node", {}, {0.9, 0.1}}, {"Node0", "Node0", {"Node1"}, {0.3, 0.7, 0.4, 0.6}}}},
    {"XmlbifNodeAfterANamelessOne", VYN_FORMAT_XML, ".xml",
     "<BIF VERSION=\"0.3\">\n<NETWORK>\n"
     "<VARIABLE TYPE=\"nature\"><OUTCOME>a</OUTCOME><OUTCOME>b</OUTCOME></VARIABLE>\n"
     "<VARIABLE TYPE=\"nature\"><NAME>Node0</NAME><OUTCOME>c</OUTCOME><OUTCOME>d</OUTCOME></VARIABLE>\n"
     "<DEFINITION><FOR>Node0</FOR><TABLE>0.2 0.8</TABLE></DEFINITION>\n"
     "</NETWORK>\n</BIF>\n",
     {},
     {{"Node2", "Node2", {}, {0.5, 0.5}}, {"Node0", "Node0", {}, {0.2, 0.8}}}},
    // "@ad" is made xad, which a later node names as its own: that node
    // takes it, the first moves to a generated one, and each definition
    // still reaches its node.
    {"XmlbifNameMadeValidAsALaterOne", VYN_FORMAT_XML, ".xml",
     "<BIF VERSION=\"0.3\">\n<NETWORK>\n"
     "<VARIABLE TYPE=\"nature\"><NAME>@ad</NAME><OUTCOME>a</OUTCOME><OUTCOME>b</OUTCOME></VARIABLE>\n"
     "<VARIABLE TYPE=\"nature\"><NAME>xad</NAME><OUTCOME>c</OUTCOME><OUTCOME>d</OUTCOME></VARIABLE>\n"
     "<DEFINITION><FOR>@ad</FOR><TABLE>0.9 0.1</TABLE></DEFINITION>\n"
     "<DEFINITION><FOR>xad</FOR><GIVEN>@ad</GIVEN><TABLE>0.3 0.7 0.4 0.6</TABLE></DEFINITION>\n"
     "</NETWORK>\n</BIF>\n",
     {},
     {{"Node2", "@ad", {}, {0.9, 0.1}}, {"xad", "xad", {"Node2"}, {0.3, 0.7, 0.4, 0.6}}}},
    // The file's own xad comes first: "@ad" made xad takes nothing from it
    // and keeps a generated identifier.
    {"XmlbifNameMadeValidAsAnEarlierOne", VYN_FORMAT_XML, ".xml",
     "<BIF VERSION=\"0.3\">\n<NETWORK>\n"
     "<VARIABLE TYPE=\"nature\"><NAME>xad</NAME><OUTCOME>c</OUTCOME><OUTCOME>d</OUTCOME></VARIABLE>\n"
     "<VARIABLE TYPE=\"nature\"><NAME>@ad</NAME><OUTCOME>a</OUTCOME><OUTCOME>b</OUTCOME></VARIABLE>\n"
     "<DEFINITION><FOR>@ad</FOR><TABLE>0.9 0.1</TABLE></DEFINITION>\n"
     "<DEFINITION><FOR>xad</FOR><GIVEN>@ad</GIVEN><TABLE>0.3 0.7 0.4 0.6</TABLE></DEFINITION>\n"
     "</NETWORK>\n</BIF>\n",
     {"DUPLICATED IDENTIFIER", "(line 4) : ILLEGAL IDENTIFIER"},
     {{"xad", "xad", {"Node1"}, {0.3, 0.7, 0.4, 0.6}}, {"Node1", "@ad", {}, {0.9, 0.1}}}},
};

class ClaimedIdentifierTest : public vyntest::VynTest, public ::testing::WithParamInterface<ClaimCase> {};

TEST_P(ClaimedIdentifierTest, EveryNodeGetsWhatTheFileGivesIt) {
  ExpectMessages();
  const ClaimCase& c = GetParam();
  const std::string path = (vyntest::TempDir() / (std::string("input") + c.extension)).string();
  std::ofstream(path, std::ios::binary) << c.text;
  VYN_network net;
  ASSERT_EQ(net.ReadFile(path.c_str(), c.format, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  EXPECT_EQ(vyntest::LoggedMessages(), c.messages);
  ASSERT_EQ(net.GetNumberOfNodes(), static_cast<int>(c.nodes.size()));
  int h = net.GetFirstNode();
  for (const ClaimedNode& want : c.nodes) {
    SCOPED_TRACE(want.id);
    ASSERT_GE(h, 0);
    EXPECT_STREQ(net.GetNode(h)->GetId(), want.id);
    EXPECT_STREQ(net.GetNode(h)->Info()->header.GetName(), want.name);
    EXPECT_EQ(vyntest::ParentIdsOf(net, h), want.parents);
    EXPECT_EQ(vyntest::TableOf(net, h), want.table);
    h = net.GetNextNode(h);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ClaimedIdentifierTest, ::testing::ValuesIn(kClaims),
                         [](const ::testing::TestParamInfo<ClaimCase>& param) { return param.param.name; });

}  // namespace
}  // namespace readers_test
