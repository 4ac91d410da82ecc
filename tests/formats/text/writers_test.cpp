// Every writer side by side, each file read back by its own format's reader:
// an empty and a one-node network, and a write that fails half-way, which
// leaves the target as it was and no temporary file beside it.
//
// The networks are empty or a single chance node A.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/errorstrings.h"
#include "netbuild.h"
#include "netcompare.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "readcase.h"
#include "vyntest.h"

namespace {

namespace fs = std::filesystem;

struct Format {
  const char* name;
  int id;
  const char* extension;
};

const Format kFormats[] = {
    {"Native", VYN_FORMAT_VYN, ".vyn"},        {"Ergo", VYN_FORMAT_ERGO, ".erg"},
    {"Hugin", VYN_FORMAT_HUGIN, ".net"},       {"Msbn", VYN_FORMAT_MICROSOFT, ".dsc"},
    {"Netica", VYN_FORMAT_NETICA, ".dne"},     {"NetworkXml", VYN_FORMAT_XVYN, ".xvyn"},
    {"Xmlbif", VYN_FORMAT_XML, ".xml03"},
};

std::ostream& operator<<(std::ostream& os, const Format& f) { return os << f.name; }

// The one chance node, or nothing.
void BuildOneNode(VYN_network& net) { vyntest::Builder(net).Cpt("A", 2, {}, {0.3, 0.7}); }

// A limit on the size of files this process writes, for the life of the
// object: writes past it fail with EFBIG (SIGXFSZ ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    if (getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
    struct rlimit limited = saved_;
    limited.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    if (ok_) setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool Ok() const { return ok_; }

 private:
  struct rlimit saved_ {};
  void (*oldHandler_)(int) = nullptr;
  bool ok_ = false;
};

class WriterTest : public vyntest::VynTest {
 protected:
  fs::path dir = vyntest::TempDir();
};

class EveryWriterTest : public WriterTest, public ::testing::WithParamInterface<std::tuple<Format, bool>> {};

// An empty network and a one-node network: written (0, nothing logged,
// nothing but the file in the folder) and read back into the same
// structure.
TEST_P(EveryWriterTest, WritesWhatItsReaderReadsBack) {
  const Format& f = std::get<0>(GetParam());
  const bool oneNode = std::get<1>(GetParam());
  VYN_network net;
  if (oneNode) BuildOneNode(net);
  const std::string path = (dir / (std::string("net") + f.extension)).string();
  ASSERT_EQ(net.WriteFile(path.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  EXPECT_EQ(vyntest::FolderListing(dir), std::vector<std::string>{std::string("net") + f.extension});

  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  vyntest::ExpectSameNetwork(net, back, 0.0, true);
}

// A write that fails half-way (a file-size limit plays a full disk) answers
// -103 with the reason, leaves the old target whole and nothing beside it.
TEST_P(EveryWriterTest, FailedWriteLeavesNothingBehind) {
  const Format& f = std::get<0>(GetParam());
  VYN_network net;
  if (std::get<1>(GetParam())) BuildOneNode(net);
  const fs::path target = dir / (std::string("net") + f.extension);
  const std::string old = "old contents of a file larger than the limit\n";
  std::ofstream(target, std::ios::binary) << old;
  ExpectMessages();

  int res = VYN_NO_ERROR;
  {
    FileSizeLimit limit(10);
    ASSERT_TRUE(limit.Ok());
    res = net.WriteFile(target.c_str(), f.id, nullptr);
  }

  EXPECT_EQ(res, VYN_FILE_IO_FAILED);
  EXPECT_EQ(vyntest::LoggedMessages(),
            std::vector<std::string>{"WRITE FILE FAILED: " + target.string() + " (File too large)"});
  EXPECT_EQ(vyntest::ReadWholeFile(target.string()), old);
  EXPECT_EQ(vyntest::FolderListing(dir), std::vector<std::string>{target.filename().string()});
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryWriterTest,
                         ::testing::Combine(::testing::ValuesIn(kFormats), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Format, bool>>& param) {
                           return std::string(std::get<0>(param.param).name) +
                                  (std::get<1>(param.param) ? "OneNode" : "Empty");
                         });

}  // namespace
