// Shared helpers of the test programs: a fixture that checks the error log,
// per-test temporary folders, and the locations of fixture and shared data.
#ifndef VYN_TESTS_VYNTEST_H
#define VYN_TESTS_VYNTEST_H

#include "foundation/errorstrings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vyntest {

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
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "vyn-tests" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline std::string TestData(const std::string& relative) {
  return std::string(VYN_TEST_DATA_DIR) + "/" + relative;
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

}  // namespace vyntest

#endif
