// The safe output of the writers over the kinds of target it may meet: what
// is replaced, what is written in place, and what is refused; and that a
// failed writing leaves every kind of target as it was.
#include "formats/text/fileformat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/errorstrings.h"
#include "vyntest.h"

namespace safeoutput_test {
namespace {

namespace fs = std::filesystem;

const char kContents[] = "net Written\n{\n};\n";
const char kOld[] = "old contents\n";

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Spit(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Opens, writes kContents and finishes with `status`; the result of Open
// when it fails, else that of Finish.
int WriteThrough(const fs::path& path, int status) {
  VYN_safeOutput out;
  int res = out.Open(path.c_str());
  if (res != VYN_NO_ERROR) return res;
  std::fputs(kContents, out.Stream());
  return out.Finish(status);
}

// Reads a FIFO to its end on a thread of its own.
class FifoReader {
 public:
  explicit FifoReader(const fs::path& fifo) {
    // Opened here, before the writer, so that the writer finds a reader.
    fd_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    thread_ = std::thread([this] {
      fcntl(fd_, F_SETFL, 0);
      char buf[256];
      for (;;) {
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n > 0) {
          received_.append(buf, static_cast<std::size_t>(n));
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 && !writerSeen_) {
          // No writer has come yet: wait for one.
          usleep(1000);
          if (++waits_ < 5000) continue;
        }
        break;
      }
    });
  }
  ~FifoReader() { Join(); }
  // Tells that a writer has come and gone; the reader then stops at the end.
  std::string Join() {
    writerSeen_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return received_;
  }

 private:
  int fd_ = -1;
  std::thread thread_;
  std::string received_;
  std::atomic<bool> writerSeen_{false};
  int waits_ = 0;
};

struct TargetCase {
  const char* name;
  bool needsRoot;
  // Makes the target in dir; answers the path to write.
  std::function<fs::path(const fs::path& dir)> make;
  int expected;  // result of a successful writing
  // Checks the folder after the successful writing.
  std::function<void(const fs::path& dir)> check;
  // Where the writing fails: the reason the message gives.
  const char* reason = "";
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const ::testing::TestParamInfo<TargetCase>& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

const TargetCase kTargets[] = {
    {"missing file", false, [](const fs::path& d) { return d / "net.vyn"; }, VYN_NO_ERROR,
     [](const fs::path& d) {
       EXPECT_EQ(Slurp(d / "net.vyn"), kContents);
       EXPECT_EQ(Listing(d), std::vector<std::string>{"net.vyn"});
     }},
    {"regular file", false,
     [](const fs::path& d) {
       Spit(d / "net.vyn", kOld);
       fs::permissions(d / "net.vyn", fs::perms::owner_read | fs::perms::owner_write);
       return d / "net.vyn";
     },
     VYN_NO_ERROR,
     [](const fs::path& d) {
       EXPECT_EQ(Slurp(d / "net.vyn"), kContents);
       EXPECT_EQ(fs::status(d / "net.vyn").permissions() & fs::perms::all,
                 fs::perms::owner_read | fs::perms::owner_write);
       EXPECT_EQ(Listing(d), std::vector<std::string>{"net.vyn"});
     }},
    {"file of another owner", true,
     [](const fs::path& d) {
       Spit(d / "net.vyn", kOld);
       EXPECT_EQ(chown((d / "net.vyn").c_str(), 4242, 4343), 0);
       return d / "net.vyn";
     },
     VYN_NO_ERROR,
     [](const fs::path& d) {
       struct stat st;
       ASSERT_EQ(stat((d / "net.vyn").c_str(), &st), 0);
       EXPECT_EQ(st.st_uid, 4242u);
       EXPECT_EQ(st.st_gid, 4343u);
       EXPECT_EQ(Slurp(d / "net.vyn"), kContents);
     }},
    {"live symbolic link", false,
     [](const fs::path& d) {
       fs::create_directory(d / "real");
       Spit(d / "real" / "net.vyn", kOld);
       fs::create_symlink("real/net.vyn", d / "link.vyn");
       return d / "link.vyn";
     },
     VYN_NO_ERROR,
     [](const fs::path& d) {
       EXPECT_TRUE(fs::is_symlink(d / "link.vyn"));
       EXPECT_EQ(Slurp(d / "real" / "net.vyn"), kContents);
       EXPECT_EQ(Listing(d / "real"), std::vector<std::string>{"net.vyn"});
     }},
    {"dangling symbolic link through a chain", false,
     [](const fs::path& d) {
       fs::create_directory(d / "real");
       fs::create_symlink("real/missing.vyn", d / "first.vyn");
       fs::create_symlink("first.vyn", d / "link.vyn");
       return d / "link.vyn";
     },
     VYN_NO_ERROR,
     [](const fs::path& d) {
       EXPECT_TRUE(fs::is_symlink(d / "link.vyn"));
       EXPECT_TRUE(fs::is_symlink(d / "first.vyn"));
       EXPECT_EQ(Slurp(d / "real" / "missing.vyn"), kContents);
       EXPECT_EQ(Listing(d / "real"), std::vector<std::string>{"missing.vyn"});
     }},
    {"hard link", false,
     [](const fs::path& d) {
       Spit(d / "net.vyn", std::string(kOld) + std::string(200, 'x'));
       fs::create_hard_link(d / "net.vyn", d / "other.vyn");
       return d / "net.vyn";
     },
     VYN_NO_ERROR,
     [](const fs::path& d) {
       // Written in place and cut to the new length: both names still share
       // one file.
       EXPECT_EQ(Slurp(d / "other.vyn"), kContents);
       EXPECT_EQ(fs::hard_link_count(d / "net.vyn"), 2u);
       EXPECT_TRUE(fs::equivalent(d / "net.vyn", d / "other.vyn"));
       EXPECT_EQ(Listing(d), (std::vector<std::string>{"net.vyn", "other.vyn"}));
     }},
    {"FIFO without a reader", false,
     [](const fs::path& d) {
       EXPECT_EQ(mkfifo((d / "pipe").c_str(), 0600), 0);
       return d / "pipe";
     },
     VYN_FILE_IO_FAILED,
     [](const fs::path& d) {
       EXPECT_TRUE(fs::is_fifo(d / "pipe"));
       EXPECT_EQ(Listing(d), std::vector<std::string>{"pipe"});
     },
     "No such device or address"},
    {"folder", false,
     [](const fs::path& d) {
       fs::create_directory(d / "net.vyn");
       return d / "net.vyn";
     },
     VYN_FILE_IO_FAILED,
     [](const fs::path& d) {
       EXPECT_TRUE(fs::is_directory(d / "net.vyn"));
       EXPECT_EQ(Listing(d), std::vector<std::string>{"net.vyn"});
     },
     "Is a directory"},
    {"missing folder", false, [](const fs::path& d) { return d / "missing" / "net.vyn"; },
     VYN_FILE_IO_FAILED, [](const fs::path& d) { EXPECT_TRUE(Listing(d).empty()); },
     "No such file or directory"},
    {"empty path", false, [](const fs::path&) { return fs::path(); }, VYN_FILE_IO_FAILED,
     [](const fs::path& d) { EXPECT_TRUE(Listing(d).empty()); }, "No such file or directory"},
    // A private node with the numbers of /dev/full, whose every write fails
    // with a full disk; the test never writes to a system device.
    {"character device like dev full", true,
     [](const fs::path& d) {
       EXPECT_EQ(mknod((d / "full").c_str(), S_IFCHR | 0600, makedev(1, 7)), 0);
       return d / "full";
     },
     VYN_FILE_IO_FAILED,
     [](const fs::path& d) {
       EXPECT_TRUE(fs::is_character_file(d / "full"));
       EXPECT_EQ(Listing(d), std::vector<std::string>{"full"});
     },
     "No space left on device"},
};

class SafeOutputTargetTest : public vyntest::VynTest,
                             public ::testing::WithParamInterface<TargetCase> {};

TEST_P(SafeOutputTargetTest, WritesOnlyWhatItMay) {
  const TargetCase& c = GetParam();
  if (c.needsRoot && geteuid() != 0) GTEST_SKIP() << "this target needs root to be made";
  const fs::path dir = vyntest::TempDir();
  const fs::path target = c.make(dir);
  ExpectMessages();
  ASSERT_EQ(WriteThrough(target, VYN_NO_ERROR), c.expected);
  if (c.expected == VYN_NO_ERROR) {
    EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);
  } else {
    EXPECT_EQ(ErrorH.GetLastError(), c.expected);
    EXPECT_EQ(std::string(ErrorH.GetLastErrorMessage()),
              "WRITE FILE FAILED: " + target.string() + " (" + c.reason + ")");
  }
  c.check(dir);
}

// A writing that fails leaves every kind of target as it was.
TEST_P(SafeOutputTargetTest, FailedWritingChangesNothing) {
  const TargetCase& c = GetParam();
  if (c.needsRoot && geteuid() != 0) GTEST_SKIP() << "this target needs root to be made";
  const fs::path dir = vyntest::TempDir();
  const fs::path target = c.make(dir);
  const std::vector<std::string> before = Listing(dir);
  const std::string contents = fs::is_regular_file(target) ? Slurp(target) : "";
  const fs::file_type kind = fs::symlink_status(target).type();
  ExpectMessages();
  EXPECT_NE(WriteThrough(target, VYN_INVALID_VALUE), VYN_NO_ERROR);
  EXPECT_EQ(Listing(dir), before);
  if (fs::is_regular_file(target)) {
    EXPECT_EQ(Slurp(target), contents);
  }
  EXPECT_EQ(fs::symlink_status(target).type(), kind);
}

INSTANTIATE_TEST_SUITE_P(Targets, SafeOutputTargetTest, ::testing::ValuesIn(kTargets), CaseName);

class SafeOutputTest : public vyntest::VynTest {};

// A FIFO with a reader gets the bytes and stays a FIFO; so does one reached
// through a symbolic link.
TEST_F(SafeOutputTest, FifoWithAReaderGetsTheBytes) {
  const fs::path dir = vyntest::TempDir();
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::create_symlink("pipe", dir / "link");
  for (const char* name : {"pipe", "link"}) {
    SCOPED_TRACE(name);
    FifoReader reader(dir / "pipe");
    EXPECT_EQ(WriteThrough(dir / name, VYN_NO_ERROR), VYN_NO_ERROR);
    EXPECT_EQ(reader.Join(), kContents);
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
  }
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"link", "pipe"}));
}

// A reader that goes away before the bytes come makes the write fail; the
// process does not die of SIGPIPE.
TEST_F(SafeOutputTest, FifoWhoseReaderLeavesFailsTheWrite) {
  const fs::path dir = vyntest::TempDir();
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  const int readerFd = open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(readerFd, 0);
  VYN_safeOutput out;
  ASSERT_EQ(out.Open((dir / "pipe").c_str()), VYN_NO_ERROR);
  close(readerFd);
  std::fputs(kContents, out.Stream());
  ExpectMessages();
  EXPECT_EQ(out.Finish(VYN_NO_ERROR), VYN_FILE_IO_FAILED);
  EXPECT_EQ(std::string(ErrorH.GetLastErrorMessage()),
            "WRITE FILE FAILED: " + (dir / "pipe").string() + " (Broken pipe)");
}

// The rename that replaces a file needs only the folder's permission; a file
// that the caller may not write is still refused, as the shell's ">" refuses
// it, and stays as it was. Run as an unprivileged user (root may write any
// file).
TEST_F(SafeOutputTest, FileTheCallerMayNotWriteIsRefused) {
  const fs::path dir = vyntest::TempDir() / "open";
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::all);  // anyone may write the folder
  Spit(dir / "net.vyn", kOld);
  fs::permissions(dir / "net.vyn", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::optional<std::string> result = vyntest::RunAsUnprivilegedUser([&dir] {
    ErrorH.Flush();
    const int res = WriteThrough(dir / "net.vyn", VYN_NO_ERROR);
    const char* message = ErrorH.GetLastErrorMessage();
    return std::to_string(res) + " " + (message != nullptr ? message : "");
  });
  if (!result) GTEST_SKIP() << "no unprivileged child process could be made";
  EXPECT_EQ(*result, std::to_string(VYN_FILE_IO_FAILED) + " WRITE FILE FAILED: " + (dir / "net.vyn").string() +
                         " (Permission denied)");
  EXPECT_EQ(Slurp(dir / "net.vyn"), kOld);
  EXPECT_EQ(Listing(dir), std::vector<std::string>{"net.vyn"});
}

}  // namespace
}  // namespace safeoutput_test
