// Reads of the XML formats that cannot begin: text where XML allows none
// before the root element (an input that is no XML at all, or free text
// among the declarations) is refused at its first token, and white space,
// a comment or a declaration that never ends is read to the end of the
// input, failing there; either leaves the network read into as it was, from
// a file as from a FIFO written once. So does a network XML file that fails
// late, in its nodes, temporal section or pelix layout. Inputs without end (a stream of "y"
// lines, as `yes` writes them) fail at once, and a long stream of white
// space or comment is passed over without being kept (but for a comment in
// the network XML format, held as a token up to its limit).
//
// The network read into: "Kept" of the shared builder (A -> B and more).
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "fifowriter.h"
#include "foundation/errorstrings.h"
#include "netbuild.h"
#include "netcompare.h"
#include "network/network.h"
#include "vyntest.h"
#include "xmltest.h"

namespace xml_failed_read_test {
namespace {

using vyntest::operator<<;

using vyntest::BuildKept;

const char* const kBif = "<BIF VERSION=\"0.3\"><NETWORK><NAME>N</NAME></NETWORK></BIF>\n";

struct Case {
  const char* name;
  int format;
  std::string text;
  // The only log entry, "<code> <message>", " while loading <path>" taken
  // out of it.
  const char* entry;
};

const Case kCases[] = {
    // What `yes` writes, and a file of another format.
    {"XmlbifTextFirst", VYN_FORMAT_XML, "y\ny\ny\n",
     "-2 (line 1) : ERROR: 'y' : Not XML: text before the root element"},
    {"XmlbifNativeFile", VYN_FORMAT_XML, "net N\n{\n}\n",
     "-2 (line 1) : ERROR: 'net' : Not XML: text before the root element"},
    {"XmlbifTextAfterByteOrderMark", VYN_FORMAT_XML, "\xEF\xBB\xBFy\n",
     "-2 (line 1) : ERROR: 'y' : Not XML: text before the root element"},
    {"XmlbifTextAfterDeclaration", VYN_FORMAT_XML, "<?xml version=\"1.0\"?>\n\n  stray " + std::string(kBif),
     "-2 (line 3) : ERROR: 'stray' : Not XML: text before the root element"},
    // The BIF inside the comment is no element.
    {"XmlbifTextAfterComment", VYN_FORMAT_XML, "<!-- <BIF VERSION=\"0.3\"> -->\nBIF\n",
     "-2 (line 2) : ERROR: 'BIF' : Not XML: text before the root element"},
    {"XmlbifTextInDocumentType", VYN_FORMAT_XML,
     "<!DOCTYPE BIF [\n<!ELEMENT BIF (NETWORK)*>\nstray\n]>\n" + std::string(kBif),
     "-2 (line 3) : ERROR: 'stray' : Not XML: text before the root element"},
    {"XmlbifTextAfterQuotedGreaterThan", VYN_FORMAT_XML,
     "<!DOCTYPE BIF [\n<!ENTITY gt2 \">\">\nstray\n]>\n" + std::string(kBif),
     "-2 (line 3) : ERROR: 'stray' : Not XML: text before the root element"},
    {"XmlbifDocumentTypeNotClosed", VYN_FORMAT_XML, "<!DOCTYPE BIF [ <!ELEMENT BIF (NETWORK)*> ] " + std::string(kBif),
     "-2 (line 1) : ERROR: '<' : Not XML: text before the root element"},
    {"XmlbifClosingTagFirst", VYN_FORMAT_XML, "\n</BIF>\n",
     "-2 (line 2) : ERROR: '/' : Not XML: text before the root element"},
    // Read to the end of the input.
    {"XmlbifOnlyBlanks", VYN_FORMAT_XML, " \n\t\r\n  ", "-2 (line 3) : ERROR: [BIF] : Tag Not found"},
    {"XmlbifCommentNotClosed", VYN_FORMAT_XML, "<?xml version=\"1.0\"?>\n<!-- " + std::string(kBif),
     "-2 (line 2) : ERROR: [BIF] : Tag Not found"},
    {"XmlbifInstructionNotClosed", VYN_FORMAT_XML, "<?xml version=\"1.0\"\n" + std::string(kBif),
     "-2 (line 2) : ERROR: [BIF] : Tag Not found"},

    {"NetworkXmlTextFirst", VYN_FORMAT_XVYN, "y\ny\ny\n", "-103 Error at 1, 0: syntax error"},
    {"NetworkXmlTextAfterDeclaration", VYN_FORMAT_XVYN,
     "<?xml version=\"1.0\"?>\n\n  stray <marvo version=\"1.0\" id=\"N\"><nodes/></marvo>\n",
     "-103 Error at 3, 2: syntax error"},
    {"NetworkXmlOnlyBlanks", VYN_FORMAT_XVYN, " \n\t\r\n  ", "-103 Error at 3, 2: no element found"},
};

std::string CaseName(const ::testing::TestParamInfo<Case>& param) { return param.param.name; }

// Reads path into A -> B: the case's only log entry, and the network as it
// was.
void ExpectFailedRead(const Case& c, const std::string& path) {
  VYN_network net;
  BuildKept(net);
  VYN_network before;
  BuildKept(before);
  ErrorH.Flush();

  EXPECT_NE(net.ReadFile(path.c_str(), c.format, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(xmltest::LogEntries(path), std::vector<std::string>{c.entry});
  vyntest::ExpectSameWholeNetwork(before, net);
}

class XmlFailedReadTest : public vyntest::VynTest, public ::testing::WithParamInterface<Case> {};

TEST_P(XmlFailedReadTest, FromAFileLeavesTheNetworkAsItWas) {
  ExpectMessages();
  const std::string path = xmltest::WriteText(vyntest::TempDir() / "input", GetParam().text);
  ExpectFailedRead(GetParam(), path);
}

TEST_P(XmlFailedReadTest, FromAFifoLeavesTheNetworkAsItWas) {
  ExpectMessages();
  const std::string path = (vyntest::TempDir() / "input").string();
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  vyntest::FifoWriter writer(path, GetParam().text);
  ExpectFailedRead(GetParam(), path);
}

INSTANTIATE_TEST_SUITE_P(Cases, XmlFailedReadTest, ::testing::ValuesIn(kCases), CaseName);

// Network XML files that fail late: what the writer writes for "Other" with
// one mistake, in the nodes, the temporal section or the pelix layout, read
// from a file and from a FIFO into "Kept", which comes back whole.
struct LateCase {
  const char* name;
  const char* clean;   // the last occurrence of this text in the file ...
  const char* broken;  // ... becomes this one
  const char* entry;   // the log's entry, " while loading <path>" taken out
};

const LateCase kLateCases[] = {
    {"UnknownParent", "<parents>X Y</parents>", "<parents>X Ghost</parents>",
     "-103 Error at 22, 19: Node parent not found: 'Ghost'"},
    {"WordInTemporalTable", "0.4 0.6 0.4 0.6</probabilities>", "0.4 0.6 0.4 x</probabilities>",
     "-103 Error at 34, 31: Can't read list of doubles, failed at element 4"},
    {"PelixPositionShort", "-38 -18 38 18</position>", "-38 -18 38</position>",
     "-103 Error at 78, 24: Error while reading object position"},
};

class XmlLateFailureTest : public vyntest::VynTest, public ::testing::WithParamInterface<LateCase> {
 protected:
  std::string Text() {
    VYN_network other;
    vyntest::BuildOther(other);
    const std::string whole = (vyntest::TempDir() / "whole.xvyn").string();
    EXPECT_EQ(other.WriteFile(whole.c_str(), VYN_FORMAT_XVYN, nullptr), VYN_NO_ERROR);
    std::string text = vyntest::ReadWholeFile(whole);
    const std::size_t at = text.rfind(GetParam().clean);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) text.replace(at, std::string(GetParam().clean).size(), GetParam().broken);
    return text;
  }
  void ExpectLateFailure(const std::string& path) {
    VYN_network net;
    BuildKept(net);
    VYN_network before;
    BuildKept(before);
    ErrorH.Flush();
    EXPECT_EQ(net.ReadFile(path.c_str(), VYN_FORMAT_XVYN, nullptr), VYN_FILE_IO_FAILED);
    EXPECT_EQ(xmltest::LogEntries(path), std::vector<std::string>{GetParam().entry});
    vyntest::ExpectSameWholeNetwork(before, net);
    if (HasFailure()) return;
    ASSERT_EQ(before.UpdateBeliefs(), VYN_NO_ERROR);
    ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
    for (const char* id : {"A", "B", "M", "T"}) {
      EXPECT_EQ(vyntest::Beliefs(net, net.FindNode(id)), vyntest::Beliefs(before, before.FindNode(id))) << id;
    }
  }
};

TEST_P(XmlLateFailureTest, FromAFileLeavesTheNetworkAsItWas) {
  ExpectMessages();
  const std::string path = xmltest::WriteText(vyntest::TempDir() / "input.xvyn", Text());
  ExpectLateFailure(path);
}

TEST_P(XmlLateFailureTest, FromAFifoLeavesTheNetworkAsItWas) {
  ExpectMessages();
  const std::string text = Text();
  const std::string path = (vyntest::TempDir() / "input.xvyn").string();
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  vyntest::FifoWriter writer(path, text);
  ExpectLateFailure(path);
}

INSTANTIATE_TEST_SUITE_P(Cases, XmlLateFailureTest, ::testing::ValuesIn(kLateCases),
                         [](const ::testing::TestParamInfo<LateCase>& p) { return std::string(p.param.name); });

// Inputs from a FIFO longer than any reader may hold, or without end.

// The process's peak resident memory in KiB from now on (false when the
// system cannot be asked); a read that kept what it passes over would grow
// it by the input's size.
bool ResetPeakMemory(long& current) {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return false;
  const bool reset = std::fputs("5", f) >= 0;
  if (std::fclose(f) != 0 || !reset) return false;
  current = -1;
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return false;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) current = std::atol(line + 6);
  }
  std::fclose(status);
  return current >= 0;
}

long PeakMemory() {
  long peak = -1;
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return peak;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) peak = std::atol(line + 6);
  }
  std::fclose(status);
  return peak;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasured = false;  // the sanitizer's own heap grows
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryMeasured = false;
#else
constexpr bool kMemoryMeasured = true;
#endif
#else
constexpr bool kMemoryMeasured = true;
#endif

struct Stream {
  const char* name;
  int format;
  const char* head;  // written first
  const char* fill;  // then written over and over
  // The only log entry; in it "<last>" stands for the input's last line
  // (the count of its line feeds), "<after>" for the line after it.
  const char* entry;
};

const char* const kTextFirstBif = "-2 (line 1) : ERROR: 'y' : Not XML: text before the root element";

const Stream kStreams[] = {
    {"XmlbifLinesOfText", VYN_FORMAT_XML, "", "y\n", kTextFirstBif},
    {"XmlbifTextAfterDeclaration", VYN_FORMAT_XML, "<?xml version=\"1.0\"?>\n", "y\n",
     "-2 (line 2) : ERROR: 'y' : Not XML: text before the root element"},
    {"NetworkXmlLinesOfText", VYN_FORMAT_XVYN, "", "y\n", "-103 Error at 1, 0: syntax error"},
};

class XmlEndlessTextTest : public vyntest::VynTest, public ::testing::WithParamInterface<Stream> {};

// Refused at the first line: the reader takes what the pipe holds and a
// block of its own, of 64 MiB.
TEST_P(XmlEndlessTextTest, FailsAtOnce) {
  const Stream& s = GetParam();
  ExpectMessages();
  const std::string path = (vyntest::TempDir() / "endless").string();
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  vyntest::FifoWriter writer(path, s.head, 64LL << 20, s.fill);
  VYN_network net;
  BuildKept(net);
  VYN_network before;
  BuildKept(before);
  EXPECT_NE(net.ReadFile(path.c_str(), s.format, nullptr), VYN_NO_ERROR);
  writer.Stop();
  EXPECT_EQ(xmltest::LogEntries(path), std::vector<std::string>{s.entry});
  vyntest::ExpectSameWholeNetwork(before, net);
  EXPECT_LT(writer.Written(), 1LL << 20);
}

INSTANTIATE_TEST_SUITE_P(Streams, XmlEndlessTextTest, ::testing::ValuesIn(kStreams),
                         [](const ::testing::TestParamInfo<Stream>& p) { return std::string(p.param.name); });

const Stream kLongStreams[] = {
    {"XmlbifBlanks", VYN_FORMAT_XML, "<?xml version=\"1.0\"?>\n", "  \t  \n",
     "-2 (line <last>) : ERROR: [BIF] : Tag Not found"},
    {"XmlbifComment", VYN_FORMAT_XML, "<?xml version=\"1.0\"?>\n<!-- ", "<BIF> -- ->\n",
     "-2 (line <last>) : ERROR: [BIF] : Tag Not found"},
    {"XmlbifDocumentType", VYN_FORMAT_XML, "<!DOCTYPE BIF [\n", "<!ELEMENT BIF (NETWORK)*> <!-- ] -->\n",
     "-2 (line <last>) : ERROR: [BIF] : Tag Not found"},
    {"NetworkXmlBlanks", VYN_FORMAT_XVYN, "<?xml version=\"1.0\"?>\n", "  \t  \n",
     "-103 Error at <after>, 0: no element found"},
};

class XmlLongStreamTest : public vyntest::VynTest, public ::testing::WithParamInterface<Stream> {};

// White space, a comment or a document type that goes on for 16 MiB (2 MiB
// at the small scale) is read through to the end of the input, where the
// read fails, without being kept.
TEST_P(XmlLongStreamTest, IsReadToItsEndWithoutBeingKept) {
  const Stream& s = GetParam();
  ExpectMessages();
  const long long bytes = static_cast<long long>(vyntest::ScaleSize(16, 2)) << 20;
  const std::string path = (vyntest::TempDir() / "long").string();
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // Whole copies of the fill, so that the input ends after a line.
  const std::size_t fill = std::strlen(s.fill);
  const long long copies = bytes / static_cast<long long>(fill);
  vyntest::FifoWriter writer(path, s.head, copies * static_cast<long long>(fill), s.fill);
  long start = 0;
  const bool measured = kMemoryMeasured && ResetPeakMemory(start);
  VYN_network net;
  EXPECT_NE(net.ReadFile(path.c_str(), s.format, nullptr), VYN_NO_ERROR);
  const long peak = PeakMemory();
  writer.Stop();
  EXPECT_EQ(writer.Written(), static_cast<long long>(std::strlen(s.head)) + copies * static_cast<long long>(fill));
  // Each copy of the fill ends a line, as the head does.
  const long long last = copies + 1;
  std::string entry = s.entry;
  for (const char* mark : {"<last>", "<after>"}) {
    const std::size_t at = entry.find(mark);
    if (at != std::string::npos) entry.replace(at, std::strlen(mark), std::to_string(last + (mark[1] == 'a' ? 1 : 0)));
  }
  EXPECT_EQ(xmltest::LogEntries(path), std::vector<std::string>{entry});
  if (measured) {
    EXPECT_LT(peak - start, bytes / 1024 / 4) << "KiB over " << start << " KiB";
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, XmlLongStreamTest, ::testing::ValuesIn(kLongStreams),
                         [](const ::testing::TestParamInfo<Stream>& p) { return std::string(p.param.name); });

// The network XML format's parser holds a comment whole, as any token: one
// that goes on is held up to 64 MiB and then refused, with its position,
// rather than read for ever.
class XmlStreamTest : public vyntest::VynTest {};

TEST_F(XmlStreamTest, NetworkXmlCommentWithoutEndStopsAtTheTokenLimit) {
  if (vyntest::ScaleSize(1, 0) == 0) GTEST_SKIP() << "64 MiB through a FIFO: the normal pass only";
  ExpectMessages();
  const std::string path = (vyntest::TempDir() / "comment").string();
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  vyntest::FifoWriter writer(path, "<?xml version=\"1.0\"?>\n<!-- ", 256LL << 20, "x");
  VYN_network net;
  EXPECT_EQ(net.ReadFile(path.c_str(), VYN_FORMAT_XVYN, nullptr), VYN_FILE_IO_FAILED);
  writer.Stop();
  EXPECT_EQ(xmltest::LogEntries(path),
            std::vector<std::string>{"-103 Error at 2, 0: Token longer than 67108864 bytes"});
  EXPECT_LT(writer.Written(), 66LL << 20);
}

}  // namespace
}  // namespace xml_failed_read_test
