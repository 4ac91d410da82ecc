// Writes that fail, in every writable format: each allocation of a write of a
// network with every kind the format holds refused in turn gives either the
// whole file and 0 or an error with its message, the old file as it was and
// nothing beside it, and never an exception; many failed writes into one
// folder leave nothing behind and the next write succeeds.
//
// The network: "Kept" with a node of every other kind beside it (the shared
// builder's BuildEveryKind), less the kinds the format cannot hold.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "allocfail.h"
#include "filesizelimit.h"
#include "foundation/errorstrings.h"
#include "netbuild.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "readcase.h"
#include "vyntest.h"

namespace failed_write_test {
namespace {

namespace fs = std::filesystem;

using vyntest::operator<<;
using vyntest::FileSizeLimit;

struct WriteFormat {
  const char* name;
  int id;
  const char* extension;
  std::vector<int> refused;  // the kinds the format cannot hold
};

const std::vector<int> kHybrid = {VYN_EQUATION_SCC, VYN_DISTRIBUTION, VYN_HEQUATION, VYN_DCHILDHPARENT};

std::vector<int> HybridAnd(std::vector<int> more) {
  more.insert(more.end(), kHybrid.begin(), kHybrid.end());
  return more;
}

const WriteFormat kWriteFormats[] = {
    {"Native", VYN_FORMAT_VYN, ".vyn", {}},
    {"Ergo", VYN_FORMAT_ERGO, ".erg",
     HybridAnd({VYN_CAST, VYN_DEMORGAN, VYN_LIST, VYN_TABLE, VYN_MAU, VYN_NOISY_ADDER, VYN_NOISY_MAX, VYN_EQUATION})},
    {"Hugin", VYN_FORMAT_HUGIN, ".net", HybridAnd({VYN_CAST, VYN_DEMORGAN, VYN_MAU, VYN_EQUATION})},
    {"Msbn", VYN_FORMAT_MICROSOFT, ".dsc", HybridAnd({VYN_CAST, VYN_DEMORGAN, VYN_MAU, VYN_EQUATION})},
    {"Netica", VYN_FORMAT_NETICA, ".dne", HybridAnd({VYN_CAST, VYN_DEMORGAN, VYN_MAU})},
    {"NetworkXml", VYN_FORMAT_XVYN, ".xvyn", kHybrid},
    {"Xmlbif", VYN_FORMAT_XML, ".xml03", HybridAnd({VYN_MAU, VYN_EQUATION})},
};

// Every kind of BuildEveryKind that the format holds.
void BuildHeldKinds(VYN_network& net, const WriteFormat& f) {
  vyntest::BuildEveryKind(net);
  std::vector<int> gone;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    const VYN_nodeDefinition* def = net.GetNode(h)->Definition();
    if (std::find(f.refused.begin(), f.refused.end(), def->GetType()) != f.refused.end()) gone.push_back(h);
  }
  for (int h : gone) ASSERT_EQ(net.DeleteNode(h), VYN_NO_ERROR);
}

// Where two texts first differ: the line, and that line of each.
std::string FirstDifference(const std::string& got, const std::string& want) {
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const std::size_t start = got.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = start == std::string::npos ? 0 : start + 1;
  const long line = static_cast<long>(std::count(want.begin(), want.begin() + static_cast<long>(from), '\n')) + 1;
  auto lineOf = [from](const std::string& text) {
    return from >= text.size() ? std::string("(end)") : text.substr(from, text.find('\n', from) - from);
  };
  return "line " + std::to_string(line) + ": [" + lineOf(got) + "] where [" + lineOf(want) + "] was written";
}

class WriteMemoryTest : public vyntest::VynTest, public ::testing::WithParamInterface<WriteFormat> {};

TEST_P(WriteMemoryTest, EveryRefusedAllocationGivesTheWholeFileOrKeepsTheOld) {
  const WriteFormat& f = GetParam();
  ExpectMessages();
  const fs::path dir = vyntest::TempDir();
  const std::string whole = (dir / (std::string("whole") + f.extension)).string();
  const std::string path = (dir / (std::string("net") + f.extension)).string();
  const std::string old = "the old file\n";
  // A first write makes what the process keeps for later writes; the first
  // write of each network counts, with what the network keeps for its later
  // ones (its ordering) still to be made.
  {
    VYN_network first;
    BuildHeldKinds(first, f);
    if (HasFatalFailure()) return;
    ASSERT_EQ(first.WriteFile(whole.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  }
  ErrorH.Flush();
  long allocations = 0;
  {
    VYN_network counted;
    BuildHeldKinds(counted, f);
    vyntest::FailingAllocation none(0);
    ASSERT_EQ(counted.WriteFile(whole.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
    allocations = none.Count();
  }
  const std::vector<std::string> expectedLog = vyntest::TakeLoggedMessages();
  const std::string expected = vyntest::ReadWholeFile(whole);
  const std::vector<std::string> listing = {fs::path(path).filename().string(), fs::path(whole).filename().string()};
  ASSERT_GT(allocations, 10);
  const long step = vyntest::ScaleSize(1, 7);
  int refused = 0;
  for (long n = 1; n <= allocations; n += step) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations) + " refused");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << old;
    VYN_network net;
    BuildHeldKinds(net, f);
    ErrorH.Flush();
    const vyntest::RefusedRun run = vyntest::RunRefusing(n, [&] { return net.WriteFile(path.c_str(), f.id, nullptr); });
    EXPECT_FALSE(run.thrown);
    EXPECT_TRUE(run.reached);
    std::vector<std::string> folder = vyntest::FolderListing(dir);
    std::sort(folder.begin(), folder.end());
    std::vector<std::string> want = listing;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(folder, want);
    if (run.status == VYN_NO_ERROR) {
      const std::string written = vyntest::ReadWholeFile(path);
      EXPECT_TRUE(written == expected) << "the file is not whole, " << FirstDifference(written, expected);
      // Only notices the write gives (one may be lost, or be its code's own
      // text, without memory for it): no failure was hidden.
      for (int i = 0; ErrorH.GetErrorMessage(i) != nullptr; ++i) {
        const std::string message = ErrorH.GetErrorMessage(i);
        EXPECT_TRUE(ErrorH.GetError(i) == VYN_FAILED ||
                    std::find(expectedLog.begin(), expectedLog.end(), message) != expectedLog.end())
            << message;
      }
      continue;
    }
    ++refused;
    EXPECT_EQ(run.status, VYN_OUT_OF_MEMORY) << vyntest::LogText();
    // The write's message; the code's own text when not even the speaker
    // could be made; a node's refusal when its derived table could not be
    // built for the check before anything is opened.
    const std::vector<std::string> log = vyntest::LoggedMessages();
    ASSERT_FALSE(log.empty());
    const std::string& last = log.back();
    const std::string tableRefused = "its table cannot be built";
    EXPECT_TRUE(last == "Not enough memory to write " + path || last == "OUT OF MEMORY" ||
                (last.size() > tableRefused.size() &&
                 last.compare(last.size() - tableRefused.size(), tableRefused.size(), tableRefused) == 0))
        << last;
    EXPECT_TRUE(vyntest::ReadWholeFile(path) == old) << "the old file changed";
  }
  EXPECT_GT(refused, 0);
  ErrorH.Flush();
}

// 200 writes into one folder that fail after their temporary file was made
// (an allocation refused, a size limit playing a full disk), in every
// writable format in turn: each leaves the old file and nothing beside it,
// and a write afterwards succeeds.
TEST(FailedWriteFolderTest, ManyFailedWritesLeaveNothingBehind) {
  const fs::path dir = vyntest::TempDir();
  VYN_network net;
  vyntest::Builder(net).Cpt("A", 2, {}, {0.3, 0.7});
  const std::string old = "the old file\n";
  int failed = 0;
  for (int i = 0; failed < 200 && i < 2000; ++i) {
    const WriteFormat& f = kWriteFormats[static_cast<std::size_t>(i) % (sizeof kWriteFormats / sizeof kWriteFormats[0])];
    const std::string path = (dir / (std::string("net") + f.extension)).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << old;
    ErrorH.Flush();
    int res = VYN_NO_ERROR;
    if (i % 2 == 0) {
      FileSizeLimit limit(4);
      ASSERT_TRUE(limit.Ok());
      res = net.WriteFile(path.c_str(), f.id, nullptr);
    } else {
      // The allocations of a write from its temporary file on, in turn.
      res = vyntest::RunRefusing(10 + i / 2 % 40, [&] { return net.WriteFile(path.c_str(), f.id, nullptr); }).status;
    }
    if (res != VYN_NO_ERROR) {
      ++failed;
      EXPECT_EQ(vyntest::ReadWholeFile(path), old);
    }
    EXPECT_EQ(vyntest::FolderListing(dir), std::vector<std::string>{fs::path(path).filename().string()})
        << "after write " << i;
    fs::remove(path);
  }
  EXPECT_EQ(failed, 200);
  ErrorH.Flush();
  const std::string path = (dir / "net.vyn").string();
  EXPECT_EQ(net.WriteFile(path.c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  EXPECT_EQ(vyntest::FolderListing(dir), std::vector<std::string>{"net.vyn"});
}

INSTANTIATE_TEST_SUITE_P(Formats, WriteMemoryTest, ::testing::ValuesIn(kWriteFormats),
                         [](const ::testing::TestParamInfo<WriteFormat>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace failed_write_test
