// Reads from inputs that can be read only once or never end, in every
// format: a FIFO that a thread writes once (a second open of the path would
// wait for a writer that never comes), zero bytes (/dev/zero, an input that
// never ends), and a regular file with a zero byte.
//
// A FIFO is written by a FifoWriter thread, so that a reader that opens the
// path again, or reads without end, makes a test fail instead of hang.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "fifowriter.h"
#include "foundation/errorstrings.h"
#include "netbuild.h"
#include "netcompare.h"
#include "network/network.h"
#include "readcase.h"
#include "vyntest.h"

namespace pipe_read_test {
namespace {

struct Format {
  const char* name;
  int format;
  const char* fixture;  // in the test data folder
  // The result of a read that meets a zero byte at the start of a line,
  // and the first message ("<line>" and "<path>" stand for the line and
  // the file's path).
  int zeroResult;
  const char* zeroMessage;
};

const char* const kTextZero = "ERROR: Line <line> : UNKNOWN CHARACTER";
const char* const kXmlZero = "Error at <line>, 0 while loading <path>: not well-formed (invalid token)";

const Format kFormats[] = {
    {"Ergo", VYN_FORMAT_ERGO, "ergo/every_section.erg", VYN_SYNTAX_ERROR, kTextZero},
    {"Netica", VYN_FORMAT_NETICA, "netica/every_field.dne", VYN_LEXICAL_ERROR, kTextZero},
    {"Msbn", VYN_FORMAT_MICROSOFT, "msbn/every_field.dsc", VYN_LEXICAL_ERROR, kTextZero},
    {"Native", VYN_FORMAT_VYN, "vyn/every_statement.vyn", VYN_LEXICAL_ERROR, kTextZero},
    {"Hugin", VYN_FORMAT_HUGIN, "hugin/every_field.net", VYN_LEXICAL_ERROR, kTextZero},
    {"Xmlbif", VYN_FORMAT_XML, "xmlbif/every_element.xml", VYN_LEXICAL_ERROR, kTextZero},
    {"Ki", VYN_FORMAT_KI, "ki/car.dxp", VYN_LEXICAL_ERROR, kTextZero},
    {"NetworkXml", VYN_FORMAT_XVYN, "xvyn/all_kinds.xvyn", VYN_FILE_IO_FAILED, kXmlZero},
};

std::ostream& operator<<(std::ostream& os, const Format& f) { return os << f.name; }

std::string Replaced(std::string text, const std::string& what, const std::string& by) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size())) {
    text.replace(at, what.size(), by);
  }
  return text;
}

// The log's messages with the path written as "<path>".
std::vector<std::string> MessagesOf(const std::string& path) {
  std::vector<std::string> messages = vyntest::TakeLoggedMessages();
  for (std::string& m : messages) m = Replaced(m, path, "<path>");
  return messages;
}

using vyntest::BuildKept;

class PipeReadTest : public vyntest::VynTest, public ::testing::WithParamInterface<Format> {
 protected:
  std::string MakeFifo(const char* name) {
    const std::string fifo = (vyntest::TempDir() / name).string();
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    return fifo;
  }
};

// The FIFO is opened and read once, and gives the network and the messages
// the regular file gives.
TEST_P(PipeReadTest, ReadsAFifoWrittenOnce) {
  const Format& f = GetParam();
  ExpectMessages();
  const std::string fixture = vyntest::TestData(f.fixture);
  VYN_network want;
  ASSERT_EQ(want.ReadFile(fixture.c_str(), f.format, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  const std::vector<std::string> messages = MessagesOf(fixture);

  const std::string fifo = MakeFifo("input");
  vyntest::FifoWriter writer(fifo, vyntest::ReadWholeFile(fixture));
  VYN_network net;
  EXPECT_EQ(net.ReadFile(fifo.c_str(), f.format, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  writer.Stop();
  EXPECT_EQ(MessagesOf(fifo), messages);
  vyntest::ExpectSameNetwork(want, net, 0.0, true);
}

// An input of zero bytes without end fails at once, before the network is
// touched: first a FIFO of 64 MiB of zero bytes, of which the reader must
// take little, then /dev/zero itself.
TEST_P(PipeReadTest, ZeroBytesWithoutEndFailAtOnce) {
  const Format& f = GetParam();
  ExpectMessages();
  const bool xml = f.format == VYN_FORMAT_XVYN;
  const int code = xml ? VYN_FILE_IO_FAILED : VYN_LEXICAL_ERROR;
  const std::string message = xml ? "Error at 1, 0 while loading <path>: not well-formed (invalid token)"
                                  : "ERROR: Line 1 : UNKNOWN CHARACTER";
  VYN_network before;
  BuildKept(before);

  const std::string fifo = MakeFifo("zeros");
  const long long kZeros = 64LL << 20;
  vyntest::FifoWriter writer(fifo, "", kZeros);
  VYN_network net;
  BuildKept(net);
  EXPECT_EQ(net.ReadFile(fifo.c_str(), f.format, nullptr), code);
  writer.Stop();
  EXPECT_EQ(MessagesOf(fifo), std::vector<std::string>{message});
  vyntest::ExpectSameNetwork(before, net, 0.0, true);
  // What a pipe holds and a block or two of the reader's: far from all.
  ASSERT_LT(writer.Written(), 1LL << 20);

  EXPECT_EQ(net.ReadFile("/dev/zero", f.format, nullptr), code);
  EXPECT_EQ(MessagesOf("/dev/zero"), std::vector<std::string>{message});
  vyntest::ExpectSameNetwork(before, net, 0.0, true);
}

// A zero byte in a regular file stops the read where it stands, reported
// with its line, as an unknown character is.
TEST_P(PipeReadTest, AZeroByteStopsTheRead) {
  const Format& f = GetParam();
  ExpectMessages();
  std::string text = vyntest::ReadWholeFile(vyntest::TestData(f.fixture));
  // At the start of the first line of at least three characters from the
  // middle of the file on.
  const int middle = static_cast<int>(std::count(text.begin(), text.end(), '\n')) / 2;
  std::size_t at = 0;
  int line = 1;
  for (;;) {
    const std::size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    if (line > middle && end - at >= 3) break;
    at = end + 1;
    ++line;
  }
  text.insert(at, 1, '\0');
  const std::string path = (vyntest::TempDir() / "input").string();
  std::ofstream(path, std::ios::binary) << text;
  VYN_network net;
  EXPECT_EQ(net.ReadFile(path.c_str(), f.format, nullptr), f.zeroResult);
  const std::vector<std::string> messages = MessagesOf(path);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0], Replaced(f.zeroMessage, "<line>", std::to_string(line)));
}

INSTANTIATE_TEST_SUITE_P(Formats, PipeReadTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& param) { return std::string(param.param.name); });

// From an input whose size is not known beforehand, the Ergo reader takes
// counts of nodes (and of states) up to 100,000; a larger one is a damaged
// number.
TEST(ErgoPipeTest, CountsAreBoundedWithoutAFileSize) {
  ErrorH.Flush();
  const std::string fifo = (vyntest::TempDir() / "count.erg").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  vyntest::FifoWriter writer(fifo, "100001\n2 2\n");
  VYN_network net;
  EXPECT_EQ(net.ReadFile(fifo.c_str(), VYN_FORMAT_ERGO, nullptr), VYN_OUT_OF_RANGE);
  writer.Stop();
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            std::vector<std::string>{"(line 1) : ERROR: (\"100001\") : Invalid number of nodes"});
  EXPECT_EQ(net.GetNumberOfNodes(), 0);
}

}  // namespace
}  // namespace pipe_read_test
