// Mutated copies of the fixtures of each text format (byte flips, cuts,
// insertions of bytes and of format characters) never crash or hang the
// reader: every read answers a status. Fixed seed; the number of cases and
// the time are bounded.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundation/errorstrings.h"
#include "mutation.h"
#include "network/network.h"
#include "vyntest.h"

namespace {

struct FormatCase {
  const char* name;
  int format;
  const char* folder;  // under tests/data, with its bad/ folder
  const char* extension;
};

std::ostream& operator<<(std::ostream& os, const FormatCase& c) { return os << c.name; }

class MutatedInputTest : public vyntest::VynTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(MutatedInputTest, NeverCrashesOrHangs) {
  ExpectMessages();
  const FormatCase& c = GetParam();
  const std::filesystem::path folder = vyntest::TestData(c.folder);
  const std::vector<std::string> seeds = vyntest::FileContents({folder, folder / "bad"}, c.extension);
  ASSERT_FALSE(seeds.empty());
  std::mt19937 random(20240611u);
  const std::string path = (vyntest::TempDir() / (std::string("mutated") + c.extension)).string();
  const auto start = std::chrono::steady_clock::now();
  // The sanitizer pass reads fewer copies: it looks for faults in the same
  // paths, many times slower.
  const int wanted = vyntest::ScaleSize(3000, 1000);
  int cases = 0;
  for (; cases < wanted; ++cases) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) break;
    std::string text = seeds[random() % seeds.size()];
    vyntest::MutateText(text, random);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    VYN_network mutated;
    EXPECT_LE(mutated.ReadFile(path.c_str(), c.format, nullptr), 0);
    ErrorH.Flush();
  }
  EXPECT_GE(cases, wanted / 6);
}

const FormatCase kFormats[] = {
    {"Native", VYN_FORMAT_VYN, "vyn", ".vyn"},
    {"Hugin", VYN_FORMAT_HUGIN, "hugin", ".net"},
    {"Msbn", VYN_FORMAT_MICROSOFT, "msbn", ".dsc"},
};

INSTANTIATE_TEST_SUITE_P(Formats, MutatedInputTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& param) {
                           return param.param.name;
                         });

}  // namespace
