// Mutated copies of the fixtures of each file format (byte flips, cuts,
// insertions of bytes and of format characters) never crash or hang the
// reader: every read answers a status, and a syntax error comes with a
// message that says where. Fixed seed; the number of cases and the time are
// bounded.
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/errorstrings.h"
#include "mutation.h"
#include "network/network.h"
#include "readcase.h"
#include "vyntest.h"

namespace mutated_input_test {
namespace {

struct FormatCase {
  const char* name;
  int format;
  const char* folder;  // under tests/data, with its bad/ folder
  const char* extension;
  const char* specials;  // the characters that matter to the format
};

std::ostream& operator<<(std::ostream& os, const FormatCase& c) { return os << c.name; }

class MutatedInputTest : public vyntest::VynTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(MutatedInputTest, NeverCrashesOrHangs) {
  ExpectMessages();
  const FormatCase& c = GetParam();
  const std::filesystem::path folder = vyntest::TestData(c.folder);
  vyntest::MutationLoop loop;
  loop.seeds = vyntest::FileContents({folder, folder / "bad"}, c.extension);
  ASSERT_FALSE(loop.seeds.empty());
  loop.specials = c.specials;
  loop.path = (vyntest::TempDir() / (std::string("mutated") + c.extension)).string();
  // The sanitizer pass reads fewer copies: it looks for faults in the same
  // paths, many times slower.
  loop.maxCases = vyntest::ScaleSize(3000, 1000);
  const int format = c.format;
  const int cases = vyntest::RunMutationLoop(loop, [format](const std::string& path) {
    VYN_network mutated;
    const int res = mutated.ReadFile(path.c_str(), format, nullptr);
    EXPECT_LE(res, 0);
    if (res == VYN_SYNTAX_ERROR) {
      EXPECT_TRUE(vyntest::SyntaxErrorExplained()) << vyntest::FileText(path);
    }
    ErrorH.Flush();
  });
  EXPECT_GE(cases, loop.maxCases / 6);
}

const FormatCase kFormats[] = {
    {"Native", VYN_FORMAT_VYN, "vyn", ".vyn", "{};=(),\"\\/*#\n\r\t -.0123456789eE"},
    {"Hugin", VYN_FORMAT_HUGIN, "hugin", ".net", "{};=()|\"\\%\n\r\t -.0123456789eE"},
    {"Msbn", VYN_FORMAT_MICROSOFT, "msbn", ".dsc", "{};:=()[],|\"\\/*\n\r\t -.0123456789eE"},
    {"Ergo", VYN_FORMAT_ERGO, "ergo", ".erg", "/*\n\r\t -.0123456789eE"},
    {"Netica", VYN_FORMAT_NETICA, "netica", ".dne", "{};=(),@\"\\|/*\n\r\t -.0123456789eEx"},
    {"Ki", VYN_FORMAT_KI, "ki", ".dxp", "{};:=()[],\"\\/*\n\r\t -.0123456789eE"},
    {"NetworkXml", VYN_FORMAT_XVYN, "xvyn", ".xvyn", "<>/=\"'&;#\n\t -.0123456789eEn"},
};

INSTANTIATE_TEST_SUITE_P(Formats, MutatedInputTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace mutated_input_test
