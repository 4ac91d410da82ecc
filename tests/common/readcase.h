// Table rows for reader tests: an input (inline text, or a fixture file of
// the format's folder), the result the read must give, the first message of
// the error log (or none at all) and what must hold of the network
// afterwards; the error log as a list of texts for the checks; and the check
// of a writer's refusal.
#ifndef VYN_TESTS_READCASE_H
#define VYN_TESTS_READCASE_H

#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/nodedef.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace vyntest {

// The log on one line each, for failure output.
inline std::string LogText() {
  std::string all;
  for (const std::string& m : LoggedMessages()) all += "\n  " + m;
  return all;
}

// Copies of a text with other line ends: CR LF, a lone CR, and LF after a
// UTF-8 byte-order mark. Each has a name for traces and file names.
struct LineEndCopy {
  const char* name;
  std::string text;
};

inline std::vector<LineEndCopy> LineEndCopies(const std::string& text) {
  std::vector<LineEndCopy> copies = {{"crlf", ""}, {"cr", ""}, {"bom", "\xEF\xBB\xBF" + text}};
  for (char c : text) {
    copies[0].text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    copies[1].text += c == '\n' ? '\r' : c;
  }
  return copies;
}

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the log says why a read answered VYN_SYNTAX_ERROR, and where: a
// message with the line prefix, or an input error that the analyser logged
// alone (an unknown character or an over-long token with its line, or a
// file that ends inside a string or comment).
inline bool SyntaxErrorExplained() {
  for (int i = 0; ErrorH.GetErrorMessage(i) != nullptr; ++i) {
    const int code = ErrorH.GetError(i);
    if (code == VYN_LEXICAL_ERROR || code == VYN_UNEXPECTED_END_OF_FILE) return true;
    if (std::string(ErrorH.GetErrorMessage(i)).compare(0, 6, "(line ") == 0) return true;
  }
  return false;
}

struct ReadCase {
  const char* name;
  // Inline text; a text starting with "@" names a fixture file relative to
  // the format's folder under tests/data ("@bad/x.net").
  const char* text;
  int result;
  // The first message of the log, where "<path>" stands for the path of the
  // file read; null: the log stays empty.
  const char* message;
  std::function<void(VYN_network&)> check;
};

inline std::ostream& operator<<(std::ostream& os, const ReadCase& c) { return os << c.name; }

inline std::string ReadCaseName(const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; }

// Reads the case's input as `format` (the file gets `extension`) into net
// and checks result, first message and the case's own checks.
inline void RunReadCase(const ReadCase& c, VYN_network& net, int format, const std::string& folder,
                        const std::string& extension) {
  std::string text = c.text;
  if (!text.empty() && text[0] == '@') text = FileText(TestData(folder + "/" + text.substr(1)));
  const std::string path = (TempDir() / ("input" + extension)).string();
  std::ofstream(path, std::ios::binary) << text;
  EXPECT_EQ(net.ReadFile(path.c_str(), format, nullptr), c.result) << LogText();
  if (c.message == nullptr) {
    EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr) << LogText();
  } else {
    ASSERT_NE(ErrorH.GetErrorMessage(0), nullptr);
    std::string message = c.message;
    const std::size_t at = message.find("<path>");
    if (at != std::string::npos) message.replace(at, 6, path);
    EXPECT_EQ(ErrorH.GetErrorMessage(0), message) << LogText();
  }
  if (c.check) c.check(net);
}

// A network of a CPT "A" and a node "Odd" of definition type `type`,
// written in `format` over an existing file and to a new one in the empty
// folder dir: both writes are refused with `status` and `messages` (the
// log of one refusal) before anything is opened, so the existing file keeps
// its bytes, the new one is not made and the folder holds nothing else. The
// caller expects messages.
inline void ExpectWriteRefused(int type, int format, const std::filesystem::path& dir, const std::string& extension,
                               const std::vector<std::string>& messages, int status = VYN_OUT_OF_RANGE) {
  SCOPED_TRACE(type);
  ErrorH.Flush();
  VYN_network net;
  ASSERT_GE(net.AddNode(VYN_CPT, "A"), 0);
  ASSERT_GE(net.AddNode(type, "Odd"), 0);
  const std::string existing = (dir / ("existing" + extension)).string();
  const std::string fresh = (dir / ("new" + extension)).string();
  std::ofstream(existing, std::ios::binary) << "old contents\n";
  EXPECT_EQ(net.WriteFile(existing.c_str(), format, nullptr), status);
  EXPECT_EQ(net.WriteFile(fresh.c_str(), format, nullptr), status);
  EXPECT_EQ(FileText(existing), "old contents\n");
  EXPECT_FALSE(std::filesystem::exists(fresh));
  std::vector<std::string> twice = messages;
  twice.insert(twice.end(), messages.begin(), messages.end());
  EXPECT_EQ(LoggedMessages(), twice);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

}  // namespace vyntest

#endif  // VYN_TESTS_READCASE_H
