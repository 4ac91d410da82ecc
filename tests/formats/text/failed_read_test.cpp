// Reads that cannot begin, in every format: a file that is missing, empty or
// holds no network fails with its status and one message, and the network
// read into keeps what it held; so does a FIFO of the same bytes. A network with no nodes, as the writers
// write it, still reads, and replaces what the network held. Reads that fail
// late, after nodes, arcs, tables, submodels, records and the temporal
// section have been built, leave the network read into as it was too, whole,
// with the reader's message and line logged; everything a caller held of it
// (the submodel table, a submodel, the header, a case, a node, the records)
// is the same object afterwards. Refusing each allocation of such a read in
// turn leaves the network whole as well, and no exception leaves the read;
// refusing each allocation of a read of a whole or cut fixture in every
// format gives -42 with the network as it was, or the read's own answer.
//
// The network read into: "Kept" of the shared builder (A -> B and more).
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "allocfail.h"
#include "fifowriter.h"
#include "foundation/errorstrings.h"
#include "netbuild.h"
#include "netcompare.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "network/simplecase.h"
#include "network/submodel.h"
#include "readcase.h"
#include "vyntest.h"

namespace failed_read_test {
namespace {

namespace fs = std::filesystem;

using vyntest::operator<<;

using vyntest::BuildKept;

// The messages of the open and of the analyser for the text formats and
// XMLBIF; the network XML format reports as its loader does.
const char* const kMissing = "OPEN FILE FAILED: <path> (No such file or directory)";
const char* const kEmpty = "READ FILE FAILED: <path> (empty file)";
const char* const kNoNetwork = "No network found in <path>";
const char* const kXmlMissing = "Error at 0, 0 while loading <path>: Can't open file <path>";

struct Case {
  const char* name;
  int format;
  const char* extension;
  bool missing;      // no file at all
  const char* text;  // the file's bytes otherwise
  int result;
  const char* message;  // the only message; "<path>" stands for the file's path
};

const Case kCases[] = {
    {"ErgoMissing", VYN_FORMAT_ERGO, ".erg", true, "", VYN_FILE_IO_FAILED, kMissing},
    {"ErgoEmpty", VYN_FORMAT_ERGO, ".erg", false, "", VYN_END_OF_FILE, kEmpty},
    {"ErgoOnlyBlanks", VYN_FORMAT_ERGO, ".erg", false, " \n\t\n", VYN_OUT_OF_RANGE, kNoNetwork},
    {"ErgoWordFirst", VYN_FORMAT_ERGO, ".erg", false, "Names 2\n", VYN_OUT_OF_RANGE, kNoNetwork},

    {"NeticaMissing", VYN_FORMAT_NETICA, ".dne", true, "", VYN_FILE_IO_FAILED, kMissing},
    {"NeticaEmpty", VYN_FORMAT_NETICA, ".dne", false, "", VYN_END_OF_FILE, kEmpty},
    {"NeticaOnlyComment", VYN_FORMAT_NETICA, ".dne", false, "// ~->[DNET-1]->~\n\n", VYN_OUT_OF_RANGE,
     kNoNetwork},

    {"MsbnMissing", VYN_FORMAT_MICROSOFT, ".dsc", true, "", VYN_FILE_IO_FAILED, kMissing},
    {"MsbnEmpty", VYN_FORMAT_MICROSOFT, ".dsc", false, "", VYN_END_OF_FILE, kEmpty},
    {"MsbnOnlyComment", VYN_FORMAT_MICROSOFT, ".dsc", false, "/* belief network */\n", VYN_OUT_OF_RANGE,
     kNoNetwork},

    {"NativeMissing", VYN_FORMAT_VYN, ".vyn", true, "", VYN_FILE_IO_FAILED, kMissing},
    {"NativeEmpty", VYN_FORMAT_VYN, ".vyn", false, "", VYN_END_OF_FILE, kEmpty},
    {"NativeOnlyComment", VYN_FORMAT_VYN, ".vyn", false, "// net N { };\n", VYN_OUT_OF_RANGE, kNoNetwork},

    {"HuginMissing", VYN_FORMAT_HUGIN, ".net", true, "", VYN_FILE_IO_FAILED, kMissing},
    {"HuginEmpty", VYN_FORMAT_HUGIN, ".net", false, "", VYN_END_OF_FILE, kEmpty},
    {"HuginOnlyComment", VYN_FORMAT_HUGIN, ".net", false, "% net\n%{\n", VYN_OUT_OF_RANGE, kNoNetwork},

    {"XmlbifMissing", VYN_FORMAT_XML, ".xml03", true, "", VYN_FILE_IO_FAILED, kMissing},
    {"XmlbifEmpty", VYN_FORMAT_XML, ".xml03", false, "", VYN_END_OF_FILE, kEmpty},
    {"XmlbifOnlyComment", VYN_FORMAT_XML, ".xml03", false, "<?xml version=\"1.0\"?>\n<!-- <BIF> -->\n",
     VYN_OUT_OF_RANGE, "(line 2) : ERROR: [BIF] : Tag Not found"},

    {"KiMissing", VYN_FORMAT_KI, ".dxp", true, "", VYN_FILE_IO_FAILED, kMissing},
    {"KiEmpty", VYN_FORMAT_KI, ".dxp", false, "", VYN_END_OF_FILE, kEmpty},
    {"KiOnlyComment", VYN_FORMAT_KI, ".dxp", false, "// diagnostic network \"n\"\n", VYN_OUT_OF_RANGE,
     kNoNetwork},

    {"NetworkXmlMissing", VYN_FORMAT_XVYN, ".xvyn", true, "", VYN_FILE_IO_FAILED, kXmlMissing},
    {"NetworkXmlEmpty", VYN_FORMAT_XVYN, ".xvyn", false, "", VYN_FILE_IO_FAILED,
     "Error at 1, 0 while loading <path>: no element found"},
    {"NetworkXmlOnlyComment", VYN_FORMAT_XVYN, ".xvyn", false, "<?xml version=\"1.0\"?>\n<!-- marvo -->\n",
     VYN_FILE_IO_FAILED, "Error at 3, 0 while loading <path>: no element found"},
    {"NetworkXmlNotXml", VYN_FORMAT_XVYN, ".xvyn", false, "net N { };\n", VYN_FILE_IO_FAILED,
     "Error at 1, 0 while loading <path>: syntax error"},
    {"NetworkXmlOtherRoot", VYN_FORMAT_XVYN, ".xvyn", false,
     "<?xml version=\"1.0\"?>\n<BIF VERSION=\"0.3\">\n<NETWORK/>\n</BIF>\n", VYN_FILE_IO_FAILED,
     "Error at 2, 0 while loading <path>: Unknown root element 'BIF', expected 'marvo'"},
};

// Reads path into A -> B: the case's result and only message, and the
// network as it was.
void ExpectFailedRead(const Case& c, const std::string& path) {
  VYN_network net;
  BuildKept(net);
  VYN_network before;
  BuildKept(before);
  ErrorH.Flush();

  EXPECT_EQ(net.ReadFile(path.c_str(), c.format, nullptr), c.result);
  std::string message = c.message;
  for (std::size_t at = message.find("<path>"); at != std::string::npos; at = message.find("<path>")) {
    message.replace(at, 6, path);
  }
  EXPECT_EQ(vyntest::LoggedMessages(), std::vector<std::string>{message});
  vyntest::ExpectSameWholeNetwork(before, net);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& param) { return param.param.name; }

class FailedReadTest : public vyntest::VynTest, public ::testing::WithParamInterface<Case> {};

TEST_P(FailedReadTest, LeavesTheNetworkAsItWas) {
  const Case& c = GetParam();
  ExpectMessages();
  const std::string path = (vyntest::TempDir() / (std::string("input") + c.extension)).string();
  if (!c.missing) std::ofstream(path, std::ios::binary) << c.text;
  ExpectFailedRead(c, path);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedReadTest, ::testing::ValuesIn(kCases), CaseName);

// The cases of a file that exists, read from a FIFO written once: the
// check is made on the input the read opened, and fails as on the file.
std::vector<Case> ExistingFileCases() {
  std::vector<Case> cases;
  for (const Case& c : kCases) {
    if (!c.missing) cases.push_back(c);
  }
  return cases;
}

class FailedFifoReadTest : public FailedReadTest {};

TEST_P(FailedFifoReadTest, LeavesTheNetworkAsItWas) {
  const Case& c = GetParam();
  ExpectMessages();
  const std::string path = (vyntest::TempDir() / (std::string("input") + c.extension)).string();
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  vyntest::FifoWriter writer(path, c.text);
  ExpectFailedRead(c, path);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedFifoReadTest, ::testing::ValuesIn(ExistingFileCases()), CaseName);

struct Writer {
  const char* name;
  int format;
  const char* extension;
};

std::ostream& operator<<(std::ostream& os, const Writer& w) { return os << w.name; }

const Writer kWriters[] = {
    {"Ergo", VYN_FORMAT_ERGO, ".erg"},     {"Netica", VYN_FORMAT_NETICA, ".dne"},
    {"Msbn", VYN_FORMAT_MICROSOFT, ".dsc"}, {"Native", VYN_FORMAT_VYN, ".vyn"},
    {"Hugin", VYN_FORMAT_HUGIN, ".net"},   {"Xmlbif", VYN_FORMAT_XML, ".xml03"},
    {"NetworkXml", VYN_FORMAT_XVYN, ".xvyn"},
};

class EmptyNetworkReadTest : public vyntest::VynTest, public ::testing::WithParamInterface<Writer> {};

// What a writer writes for a network without nodes holds a network: read
// into A -> B it answers 0 and leaves no node.
TEST_P(EmptyNetworkReadTest, ReplacesTheNodes) {
  const Writer& w = GetParam();
  const std::string path = (vyntest::TempDir() / (std::string("empty") + w.extension)).string();
  VYN_network empty;
  ASSERT_EQ(empty.WriteFile(path.c_str(), w.format, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  VYN_network net;
  BuildKept(net);
  EXPECT_EQ(net.ReadFile(path.c_str(), w.format, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  EXPECT_EQ(net.GetNumberOfNodes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Writers, EmptyNetworkReadTest, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<Writer>& param) { return std::string(param.param.name); });

// Reads that stop late. The input is a fixture of tests/data ("@" and its
// path), a text, or (null) what the format's writer writes for "Other"
// (below) cut short before its last `cut` bytes, so that everything but the
// end has been read: nodes, arcs, tables, submodels, records, the temporal
// section and, in the network XML format, the pelix layout.
struct LateCase {
  const char* name;
  int format;
  const char* extension;
  const char* input;
  std::size_t cut;
  int result;
  const char* message;  // a message the log must hold; "<path>" is the file's path
};

const LateCase kLateCases[] = {
    {"NativeCutShort", VYN_FORMAT_VYN, ".vyn", nullptr, 3, VYN_UNEXPECTED_END_OF_FILE,
     "(line 346) : UNEXPECTED END OF FILE"},
    {"NativeBlockNotClosed", VYN_FORMAT_VYN, ".vyn", "@vyn/bad/truncated_net_block.vyn", 0,
     VYN_UNEXPECTED_END_OF_FILE, "(line 10) : UNEXPECTED END OF FILE"},
    {"HuginCutShort", VYN_FORMAT_HUGIN, ".net", nullptr, 2, VYN_UNEXPECTED_END_OF_FILE,
     "(line 58) : UNEXPECTED END OF FILE"},
    {"HuginUnknownCharacter", VYN_FORMAT_HUGIN, ".net", "net\n{\n}\nnode A\n{\n}\nnode B \x01\n{\n}\n", 0,
     VYN_LEXICAL_ERROR, "ERROR: Line 7 : UNKNOWN CHARACTER"},
    {"NeticaCutShort", VYN_FORMAT_NETICA, ".dne", nullptr, 3, VYN_SYNTAX_ERROR,
     "(line 69) : ERROR: End of File : Expecting '}'"},
    {"MsbnCutShort", VYN_FORMAT_MICROSOFT, ".dsc", nullptr, 2, VYN_UNEXPECTED_END_OF_FILE,
     "(line 72) : UNEXPECTED END OF FILE"},
    {"ErgoCutShort", VYN_FORMAT_ERGO, ".erg", nullptr, 6, VYN_SYNTAX_ERROR,
     "(line 43) : ERROR: End of File : Expecting Integer"},
    {"ErgoTableSizeNotANumber", VYN_FORMAT_ERGO, ".erg", "@ergo/bad/table_size_not_a_number.erg", 0,
     VYN_SYNTAX_ERROR, "(line 8) : ERROR: 'four' : Integer expected"},
    {"XmlbifCutShort", VYN_FORMAT_XML, ".xml03", nullptr, 21, VYN_UNEXPECTED_END_OF_FILE,
     "(line 93) : ERROR: End of File : Expecting '<'"},
    {"XmlbifVariableInBif", VYN_FORMAT_XML, ".xml03", "@xmlbif/bad/variable_in_bif.xml", 0, VYN_SYNTAX_ERROR,
     "(line 5) : ERROR: 'VARIABLE' : Misplaced statement"},
    {"KiOutcomeCap", VYN_FORMAT_KI, ".dxp",
     "diagnostic network \"n\"\nkb {\n}\nnodes {\n  standard A {\n  }\n  standard B {\n"
     "    type : discrete[10001] = 3D {\n      standard a { NAME : \"A\" ; } standard b { NAME : \"B\" ; }\n"
     "    };\n  }\n}\nnetwork {\n}\n",
     0, VYN_OUT_OF_RANGE, "(line 8) : ERROR: Node (\"B\") : 10001 outcomes, more than the 10000 this reader takes"},
    {"NetworkXmlCutShort", VYN_FORMAT_XVYN, ".xvyn", nullptr, 9, VYN_FILE_IO_FAILED,
     "Error at 82, 0 while loading <path>: no element found"},
};

// The bytes of the case's input.
std::string LateText(const LateCase& c, const std::string& dir) {
  if (c.input != nullptr && c.input[0] == '@') return vyntest::ReadWholeFile(vyntest::TestData(c.input + 1));
  if (c.input != nullptr) return c.input;
  VYN_network other;
  vyntest::BuildOther(other);
  const std::string whole = dir + "/whole" + c.extension;
  EXPECT_EQ(other.WriteFile(whole.c_str(), c.format, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  std::string text = vyntest::ReadWholeFile(whole);
  EXPECT_GT(text.size(), c.cut);
  text.resize(text.size() - c.cut);
  return text;
}

// Reads path into "Kept": the case's result and message, the network whole
// as it was, and its beliefs updated as those of a network never read into.
void ExpectLateFailure(const LateCase& c, const std::string& path) {
  VYN_network net;
  BuildKept(net);
  VYN_network before;
  BuildKept(before);
  ErrorH.Flush();

  EXPECT_EQ(net.ReadFile(path.c_str(), c.format, nullptr), c.result) << vyntest::LogText();
  const std::vector<std::string> log = vyntest::LoggedMessages();
  std::string message = c.message;
  const std::size_t at = message.find("<path>");
  if (at != std::string::npos) message.replace(at, 6, path);
  EXPECT_NE(std::find(log.begin(), log.end(), message), log.end()) << vyntest::LogText();
  vyntest::ExpectSameWholeNetwork(before, net);
  if (::testing::Test::HasFailure()) return;

  ASSERT_EQ(before.UpdateBeliefs(), VYN_NO_ERROR) << vyntest::LogText();
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR) << vyntest::LogText();
  for (const char* id : {"A", "B", "M", "T"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(vyntest::Beliefs(net, net.FindNode(id)), vyntest::Beliefs(before, before.FindNode(id)));
  }
}

std::string LateCaseName(const ::testing::TestParamInfo<LateCase>& param) { return param.param.name; }

class LateFailureTest : public vyntest::VynTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateFailureTest, FromAFileLeavesTheNetworkAsItWas) {
  const LateCase& c = GetParam();
  ExpectMessages();
  const std::string dir = vyntest::TempDir().string();
  const std::string path = dir + "/input" + c.extension;
  std::ofstream(path, std::ios::binary) << LateText(c, dir);
  ExpectLateFailure(c, path);
}

TEST_P(LateFailureTest, FromAFifoLeavesTheNetworkAsItWas) {
  const LateCase& c = GetParam();
  ExpectMessages();
  const std::string dir = vyntest::TempDir().string();
  const std::string path = dir + "/input" + c.extension;
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  vyntest::FifoWriter writer(path, LateText(c, dir));
  ExpectLateFailure(c, path);
}

// What a caller holds of "Kept" before a read is the very object it was
// afterwards, and whole: the submodel table and its default aspect, the
// submodels with their text boxes, the header, a case, a node, the records,
// the temporal extension.
TEST_P(LateFailureTest, HeldObjectsStayTheSameObjects) {
  const LateCase& c = GetParam();
  ExpectMessages();
  const std::string dir = vyntest::TempDir().string();
  const std::string path = dir + "/input" + c.extension;
  std::ofstream(path, std::ios::binary) << LateText(c, dir);
  VYN_network net;
  BuildKept(net);
  VYN_submodelHandler& tree = net.Submodels();
  const int partHandle = tree.FindSubmodel("Part");
  ASSERT_GE(partHandle, 0);
  VYN_submodel* part = tree.GetSubmodel(partHandle);
  VYN_submodel* main = tree.GetSubmodel(VYN_MAIN_SUBMODEL);
  VYN_header& header = net.Header();
  const char* headerId = header.GetId();
  VYN_simpleCase* kase = net.GetCase(0);
  VYN_node* a = net.GetNode(net.FindNode("A"));
  VYN_dbnImpl* extension = net.FindDbn();
  VYN_userProperties& properties = net.UserProperties();
  const char* property = properties.GetPropertyValue(0);
  const char* creator = net.Creation().GetCreator();
  const char* document = net.Documentation().GetDocumentPath(0);
  const std::vector<std::string> partBoxes = vyntest::TextBoxesOf(part->textBoxes);
  const std::vector<std::string> mainBoxes = vyntest::TextBoxesOf(main->textBoxes);

  EXPECT_EQ(net.ReadFile(path.c_str(), c.format, nullptr), c.result) << vyntest::LogText();

  EXPECT_EQ(&net.Submodels(), &tree);
  EXPECT_EQ(tree.Network(), &net);
  EXPECT_EQ(tree.GetSubmodel(partHandle), part);
  EXPECT_EQ(tree.GetSubmodel(VYN_MAIN_SUBMODEL), main);
  EXPECT_EQ(&net.Header(), &header);
  EXPECT_EQ(header.GetId(), headerId);
  EXPECT_STREQ(header.GetId(), "Kept");
  EXPECT_STREQ(part->header.GetId(), "Part");
  EXPECT_EQ(tree.FindSubmodel("Part"), partHandle);
  EXPECT_EQ(vyntest::TextBoxesOf(part->textBoxes), partBoxes);
  EXPECT_EQ(vyntest::TextBoxesOf(main->textBoxes), mainBoxes);
  EXPECT_EQ(partBoxes, std::vector<std::string>{"part note at 60 90 80 30"});
  EXPECT_EQ(tree.DefaultSubmodelAspect().position.width, 111);
  EXPECT_EQ(tree.DefaultNodeAspect().color, 0x123456);
  EXPECT_EQ(net.GetCase(0), kase);
  EXPECT_EQ(kase->GetName(), "seen");
  EXPECT_EQ(kase->GetNumberOfEvidence(), 1);
  EXPECT_EQ(net.GetNode(net.FindNode("A")), a);
  EXPECT_EQ(a->Network(), &net);
  EXPECT_EQ(net.FindDbn(), extension);
  EXPECT_EQ(&net.UserProperties(), &properties);
  EXPECT_EQ(properties.GetPropertyValue(0), property);
  EXPECT_EQ(net.Creation().GetCreator(), creator);
  EXPECT_EQ(net.Documentation().GetDocumentPath(0), document);
  // The held table still works on the network: a new submodel and a case.
  EXPECT_GE(tree.CreateSubmodel(partHandle, "Later"), 0);
  EXPECT_EQ(tree.GetParent(tree.FindSubmodel("Later")), partHandle);
  EXPECT_NE(net.AddCase("later"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, LateFailureTest, ::testing::ValuesIn(kLateCases), LateCaseName);

// Reads with every allocation refused in turn. The input is a fixture of
// tests/data, whole or cut in half; it is read into "Kept" once for every
// allocation the read makes, that allocation refused. The read either is
// refused for lack of memory (-42, its reason logged) and leaves "Kept" as
// it was, or it comes to the answer of a read that could allocate all it
// wanted: the same network for a whole file, the same failure, with no
// message that read did not log, for a cut one. Nothing is thrown out of
// the read; a step that finds another way when memory runs out may log that
// it did. The sanitizer pass refuses every `smallStep`-th allocation.
struct MemoryCase {
  const char* name;
  int format;
  const char* fixture;  // under tests/data
  bool cut;             // read the first half only
  int smallStep;
};

const MemoryCase kMemoryCases[] = {
    {"NativeWhole", VYN_FORMAT_VYN, "vyn/every_statement.vyn", false, 5},
    {"NativeCut", VYN_FORMAT_VYN, "vyn/every_statement.vyn", true, 5},
    {"HuginWhole", VYN_FORMAT_HUGIN, "hugin/all_kinds.net.golden", false, 5},
    {"HuginCut", VYN_FORMAT_HUGIN, "hugin/all_kinds.net.golden", true, 5},
    {"NeticaWhole", VYN_FORMAT_NETICA, "netica/every_kind.dne.golden", false, 5},
    {"NeticaCut", VYN_FORMAT_NETICA, "netica/every_kind.dne.golden", true, 5},
    {"ErgoWhole", VYN_FORMAT_ERGO, "ergo/tables.erg.golden", false, 5},
    {"ErgoCut", VYN_FORMAT_ERGO, "ergo/tables.erg.golden", true, 5},
    {"MsbnWhole", VYN_FORMAT_MICROSOFT, "msbn/all_kinds.dsc.golden", false, 5},
    {"MsbnCut", VYN_FORMAT_MICROSOFT, "msbn/all_kinds.dsc.golden", true, 5},
    {"XmlbifWhole", VYN_FORMAT_XML, "xmlbif/all_kinds.xml.golden", false, 5},
    {"XmlbifCut", VYN_FORMAT_XML, "xmlbif/all_kinds.xml.golden", true, 5},
    {"KiWhole", VYN_FORMAT_KI, "ki/car.dxp", false, 5},
    {"KiCut", VYN_FORMAT_KI, "ki/car.dxp", true, 5},
    {"NetworkXmlWhole", VYN_FORMAT_XVYN, "xvyn/all_kinds.xvyn", false, 5},
    {"NetworkXmlCut", VYN_FORMAT_XVYN, "xvyn/all_kinds.xvyn", true, 5},
    // Fixtures that reach more of some readers: node names from identifiers,
    // equations, noisy parameters and state names.
    {"HuginEveryField", VYN_FORMAT_HUGIN, "hugin/every_field.net", false, 5},
    {"NeticaEquations", VYN_FORMAT_NETICA, "netica/equations.dne", false, 5},
    {"ErgoEverySection", VYN_FORMAT_ERGO, "ergo/every_section.erg", false, 5},
};

// Whether the log holds a record of the code.
bool Logged(int code) {
  for (int i = 0; ErrorH.GetErrorMessage(i) != nullptr; ++i) {
    if (ErrorH.GetError(i) == code) return true;
  }
  return false;
}

// The messages of the log that are not in `expected` and not of the code.
std::vector<std::string> MessagesBeside(const std::vector<std::string>& expected, int code) {
  std::vector<std::string> out;
  for (int i = 0; ErrorH.GetErrorMessage(i) != nullptr; ++i) {
    const std::string message = ErrorH.GetErrorMessage(i);
    if (ErrorH.GetError(i) != code && std::find(expected.begin(), expected.end(), message) == expected.end()) {
      out.push_back(message);
    }
  }
  return out;
}

class MemoryReadTest : public vyntest::VynTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(MemoryReadTest, EveryRefusedAllocationGivesTheAnswerOrNothing) {
  const MemoryCase& c = GetParam();
  ExpectMessages();
  const std::string fixture = vyntest::TestData(c.fixture);
  const std::string path = (vyntest::TempDir() / fs::path(fixture).filename()).string();
  {
    std::string text = vyntest::ReadWholeFile(fixture);
    if (c.cut) text.resize(text.size() / 2);
    std::ofstream(path, std::ios::binary) << text;
  }
  VYN_network before;
  BuildKept(before);
  // A first read makes what the engine keeps for later reads; the second
  // one counts.
  {
    VYN_network first;
    BuildKept(first);
    first.ReadFile(path.c_str(), c.format, nullptr);
  }
  VYN_network answer;
  BuildKept(answer);
  ErrorH.Flush();
  long allocations = 0;
  int expected = VYN_NO_ERROR;
  {
    vyntest::FailingAllocation none(0);
    expected = answer.ReadFile(path.c_str(), c.format, nullptr);
    allocations = none.Count();
  }
  const std::vector<std::string> expectedLog = vyntest::TakeLoggedMessages();
  ASSERT_EQ(expected == VYN_NO_ERROR, !c.cut) << vyntest::LogText();
  ASSERT_GT(allocations, 50);
  const long step = vyntest::ScaleSize(1, c.smallStep);
  int refused = 0;
  for (long n = 1; n <= allocations && !::testing::Test::HasFailure(); n += step) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations) + " refused");
    VYN_network net;
    BuildKept(net);
    ErrorH.Flush();
    const vyntest::RefusedRun run =
        vyntest::RunRefusing(n, [&] { return net.ReadFile(path.c_str(), c.format, nullptr); });
    const int res = run.status;
    EXPECT_FALSE(run.thrown);
    EXPECT_TRUE(run.reached);
    if (res == VYN_OUT_OF_MEMORY && res != expected) {
      ++refused;
      EXPECT_TRUE(Logged(VYN_OUT_OF_MEMORY)) << vyntest::LogText();
      vyntest::ExpectSameCopy(before, net);
      continue;
    }
    ASSERT_EQ(res, expected) << vyntest::LogText();
    // A step that found another way when memory ran out may say so; any
    // other message is one the read would not have logged.
    EXPECT_EQ(MessagesBeside(expectedLog, VYN_OUT_OF_MEMORY), std::vector<std::string>{});
    vyntest::ExpectSameCopy(res == VYN_NO_ERROR ? answer : before, net);
  }
  EXPECT_GT(refused, 0);
  ErrorH.Flush();
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoryReadTest, ::testing::ValuesIn(kMemoryCases),
                         [](const ::testing::TestParamInfo<MemoryCase>& param) { return std::string(param.param.name); });

// A native file of "Other" cut in half, read into "Kept" once for every
// allocation the read makes, that allocation refused: the read is refused
// before anything changes (-42, with its message; -2 when not even the
// speaker can be made) or fails on its own; the network is whole either
// way, and nothing is thrown out of the read.
TEST(FailedReadMemoryTest, EveryRefusedAllocationLeavesTheNetworkWhole) {
  const std::string dir = vyntest::TempDir().string();
  const std::string path = dir + "/half.vyn";
  {
    VYN_network other;
    vyntest::BuildOther(other);
    ASSERT_EQ(other.WriteFile(path.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR) << vyntest::LogText();
    std::string text = vyntest::ReadWholeFile(path);
    text.resize(text.size() / 2);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
  const std::string refusal =
      "Not enough memory to keep the network while " + path + " is read; the read is refused";
  VYN_network before;
  BuildKept(before);
  long allocations = 0;
  int failure = VYN_NO_ERROR;
  {
    VYN_network net;
    BuildKept(net);
    vyntest::FailingAllocation none(0);
    failure = net.ReadFile(path.c_str(), VYN_FORMAT_VYN, nullptr);
    allocations = none.Count();
  }
  ASSERT_NE(failure, VYN_NO_ERROR);
  ASSERT_GT(allocations, 50);
  int refused = 0;
  for (long n = 1; n <= allocations && !::testing::Test::HasFailure(); ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations) + " refused");
    VYN_network net;
    BuildKept(net);
    ErrorH.Flush();
    const vyntest::RefusedRun run =
        vyntest::RunRefusing(n, [&] { return net.ReadFile(path.c_str(), VYN_FORMAT_VYN, nullptr); });
    const int res = run.status;
    EXPECT_FALSE(run.thrown);
    EXPECT_TRUE(run.reached);
    const std::vector<std::string> log = vyntest::LoggedMessages();
    if (res == VYN_OUT_OF_MEMORY && std::find(log.begin(), log.end(), refusal) != log.end()) {
      ++refused;
      EXPECT_EQ(log, std::vector<std::string>{refusal});
    } else {
      EXPECT_NE(res, VYN_NO_ERROR) << vyntest::LogText();
    }
    vyntest::ExpectSameWholeNetwork(before, net);
  }
  EXPECT_GT(refused, 0);
  ErrorH.Flush();
}

// The evidence a network held before a failed read still forces what it
// forces afterwards, and clearing it frees what it forced, as in a network
// no read touched: A observed forces B, which copies it.
TEST(FailedReadEvidenceTest, ObservationsKeepForcingAfterTheRead) {
  const std::string path = (vyntest::TempDir() / "cut.vyn").string();
  std::ofstream(path, std::ios::binary) << "net\n{\n";
  VYN_network read;
  VYN_network untouched;
  for (VYN_network* net : {&read, &untouched}) {
    vyntest::Builder b(*net);
    const int a = b.Cpt("A", 2, {}, {0.5, 0.5});
    b.Cpt("B", 2, {a}, {1, 0, 0, 1});
    b.Cpt("C", 2, {}, {1, 0});
    b.Evidence(a, 1);
  }
  EXPECT_NE(read.ReadFile(path.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  ErrorH.Flush();
  for (VYN_network* net : {&read, &untouched}) {
    SCOPED_TRACE(net == &read ? "after the failed read" : "untouched");
    VYN_nodeValue* b = net->GetNode(1)->Value();
    EXPECT_TRUE(b->IsObserved());
    // C's one row is certain: under the observed A it is forced too.
    EXPECT_FALSE(net->GetNode(2)->Value()->IsObserved());
    ASSERT_EQ(net->AddArc(0, 2), VYN_NO_ERROR);
    EXPECT_TRUE(net->GetNode(2)->Value()->IsObserved());
    ASSERT_EQ(net->AddArc(2, 1), VYN_NO_ERROR);
    ASSERT_EQ(net->GetNode(1)->Definition()->SetDefinition(vyntest::Doubles({1, 0, 1, 0, 0, 1, 0, 1})),
              VYN_NO_ERROR);
    ASSERT_EQ(net->GetNode(0)->Value()->ClearEvidence(), VYN_NO_ERROR);
    EXPECT_FALSE(b->IsObserved());
    ASSERT_EQ(net->GetNode(0)->Value()->SetEvidence(0), VYN_NO_ERROR);
    EXPECT_TRUE(b->IsObserved());
  }
}


}  // namespace
}  // namespace failed_read_test
