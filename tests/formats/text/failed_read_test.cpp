// Reads that cannot begin, in every format: a file that is missing, empty or
// holds no network fails with its status and one message, and the network
// read into keeps what it held; so does a FIFO of the same bytes. A network with no nodes, as the writers
// write it, still reads, and replaces what the network held.
//
// The network read into: A -> B, two states each, identifier "Kept".
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "fifowriter.h"
#include "foundation/errorstrings.h"
#include "netbuild.h"
#include "netcompare.h"
#include "network/network.h"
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
  vyntest::ExpectSameNetwork(before, net, 0.0, true);
  EXPECT_STREQ(net.Header().GetId(), "Kept");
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

}  // namespace
}  // namespace failed_read_test
