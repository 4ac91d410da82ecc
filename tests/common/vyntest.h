// Shared helpers of the test programs: a fixture that checks the error log,
// per-test temporary folders, the locations of fixture and shared data, and
// the printing of parameterised cases.
#ifndef VYN_TESTS_VYNTEST_H
#define VYN_TESTS_VYNTEST_H

#include "foundation/errorstrings.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <langinfo.h>
#include <locale.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vyntest {

// The lines in which two lists of lines differ, for a failure message.
inline std::string LinesDifference(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  std::string out;
  for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
    const std::string a = i < got.size() ? got[i] : "(none)";
    const std::string b = i < want.size() ? want[i] : "(none)";
    if (a != b) out += "\n  got:  " + a + "\n  want: " + b;
  }
  return out;
}

// Flushes ErrorH before each test; afterwards the log must be empty unless the
// test called ExpectMessages() (and then checked the messages itself).
class VynTest : public ::testing::Test {
 protected:
  void SetUp() override { ErrorH.Flush(); }
  void TearDown() override {
    if (!expectMessages_) {
      EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr)
          << "unexpected message in the error log: " << ErrorH.GetErrorMessage(0);
    }
    ErrorH.Flush();
  }
  void ExpectMessages() { expectMessages_ = true; }

 private:
  bool expectMessages_ = false;
};

// A fresh folder for the current test's output files.
inline std::filesystem::path TempDir() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  // One folder per checkout, so that test runs of two checkouts never meet.
  const std::string checkout = std::to_string(std::hash<std::string>{}(VYN_TEST_DATA_DIR));
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vyn-tests-" + checkout) / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline std::string TestData(const std::string& relative) {
  return std::string(VYN_TEST_DATA_DIR) + "/" + relative;
}

// The bytes of a file ("" when it cannot be read).
inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a folder, sorted: a listing shows what a write left behind.
inline std::vector<std::string> FolderListing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every message in the error log, in order.
inline std::vector<std::string> LoggedMessages() {
  std::vector<std::string> out;
  for (int i = 0; ErrorH.GetErrorMessage(i) != nullptr; ++i) out.emplace_back(ErrorH.GetErrorMessage(i));
  return out;
}

// LoggedMessages(), and the log emptied for what follows.
inline std::vector<std::string> TakeLoggedMessages() {
  std::vector<std::string> out = LoggedMessages();
  ErrorH.Flush();
  return out;
}

// A refused call: it answered `got`, which must be `code`, and logged exactly
// `message` into a log that was empty before it; the log is emptied again.
inline void ExpectRefused(int got, int code, const std::string& message) {
  EXPECT_EQ(got, code) << message;
  EXPECT_EQ(TakeLoggedMessages(), std::vector<std::string>{message});
}

// The folder of model files from public sources beside the repository. Where it
// is absent the calling test is skipped, unless VYN_REQUIRE_SHARED_DATA=1 asks
// for a failure instead (CI).
inline bool SharedDataAvailable(std::string* dir) {
  *dir = VYN_SHARED_DATA_DIR;
  return std::filesystem::is_directory(*dir);
}

#define VYN_REQUIRE_SHARED_DATA(dirVar)                                             \
  std::string dirVar;                                                             \
  if (!::vyntest::SharedDataAvailable(&dirVar)) {                                 \
    const char* req = std::getenv("VYN_REQUIRE_SHARED_DATA");                     \
    if (req != nullptr && std::string(req) == "1") {                              \
      FAIL() << "shared data folder missing: " << dirVar;                         \
    }                                                                             \
    GTEST_SKIP() << "shared data folder missing: " << dirVar;                     \
  }

// Runs body in a child process that, when this process is root (as tests
// run in CI), first drops to the unprivileged user and group 65534, so that
// file permissions hold for it as for any user. The body answers a text
// saying what happened, for the caller to compare (a child that ends
// otherwise answers a text that says so); nothing when the child could not be
// made or could not drop its privileges (the caller skips).
inline std::optional<std::string> RunAsUnprivilegedUser(const std::function<std::string()>& body) {
  int channel[2];
  if (pipe(channel) != 0) return std::nullopt;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(channel[0]);
    close(channel[1]);
    return std::nullopt;
  }
  if (child == 0) {
    close(channel[0]);
    constexpr unsigned kNobody = 65534;
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(2);
    }
    const std::string text = body();
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
      const ssize_t n = write(channel[1], data, left);
      if (n <= 0) _exit(3);
      data += n;
      left -= static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(channel[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(channel[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "the child process ended abnormally (wait status " + std::to_string(status) + ")";
  }
  return text;
}

// The size of a scale test (long chains, large networks): `full` in the
// normal pass, `small` where VYN_TEST_SCALE=small. The sanitizer pass sets
// it: it looks for memory faults, which small inputs on the same code path
// show as well, and it runs many times slower.
inline int ScaleSize(int full, int small) {
  const char* scale = std::getenv("VYN_TEST_SCALE");
  return scale != nullptr && std::string(scale) == "small" ? small : full;
}

// A parameterised case with a name field prints as its name, so the test
// listing and the log show "GetParam() = <name>" rather than the case's bytes.
// A test file takes it with `using vyntest::operator<<;` in the namespace of
// its case types, where the test framework finds it by argument-dependent
// lookup; a case without a name field gets a PrintTo of its own.
template <class Case, class = decltype(std::declval<const Case&>().name)>
std::ostream& operator<<(std::ostream& os, const Case& c) {
  return os << c.name;
}

// Name generator of parameterised tests whose cases have no name field: the
// case as PrintTo prints it, with every run of characters that a test name
// cannot hold turned into one "_", and the case's index in front.
struct PrintedName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    std::string name = "c" + std::to_string(info.index);
    bool gap = true;
    for (char c : ::testing::PrintToString(info.param)) {
      if (std::isalnum(static_cast<unsigned char>(c))) {
        if (gap) name += '_';
        name += c;
        gap = false;
      } else {
        gap = true;
      }
    }
    return name;
  }
};

// About the stack of a Java thread, on which the engine runs under the bridge.
constexpr std::size_t kJavaThreadStack = 512 * 1024;

// Runs body on a thread with a stack of `bytes` (kJavaThreadStack is about a
// Java thread's): a walk that recursed once per node of a long chain
// overflows it.
inline void RunOnStack(std::size_t bytes, const std::function<void()>& body) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  pthread_t thread;
  int created = pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attr);
  ASSERT_EQ(created, 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

// The name of an installed locale whose decimal separator is a comma, or ""
// when there is none (./test makes one where it can).
inline std::string CommaLocale() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                           "it_IT.UTF-8", "es_ES.UTF-8", "ru_RU.UTF-8", "de_DE", "fr_FR"}) {
    locale_t l = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
    if (l == static_cast<locale_t>(nullptr)) continue;
    const bool comma = std::string(nl_langinfo_l(RADIXCHAR, l)) == ",";
    freelocale(l);
    if (comma) return name;
  }
  return std::string();
}

// Sets the process locale, as a Java virtual machine does from its
// environment, for the life of the object; the C locale afterwards.
class ProcessLocale {
 public:
  explicit ProcessLocale(const std::string& name) { ok_ = std::setlocale(LC_ALL, name.c_str()) != nullptr; }
  ~ProcessLocale() { std::setlocale(LC_ALL, "C"); }
  ProcessLocale(const ProcessLocale&) = delete;
  ProcessLocale& operator=(const ProcessLocale&) = delete;
  bool Ok() const { return ok_; }

 private:
  bool ok_;
};

// Skips the calling test with a message where no comma locale is installed,
// else sets the process locale to one for the rest of the scope.
#define VYN_WITH_COMMA_LOCALE(guardVar)                                              \
  const std::string guardVar##Name = ::vyntest::CommaLocale();                     \
  if (guardVar##Name.empty()) {                                                    \
    GTEST_SKIP() << "no locale with a decimal comma is installed (./test makes one)"; \
  }                                                                                \
  ::vyntest::ProcessLocale guardVar(guardVar##Name);                               \
  ASSERT_TRUE(guardVar.Ok()) << guardVar##Name;

}  // namespace vyntest

#endif
