// A limit on the size of the files the test process writes, to play a full
// disk in writes.
#ifndef VYN_TESTS_FILESIZELIMIT_H
#define VYN_TESTS_FILESIZELIMIT_H

#include <sys/resource.h>

#include <csignal>

namespace vyntest {

// For the life of the object, writes past `bytes` in a file fail with EFBIG
// (SIGXFSZ ignored meanwhile).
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

}  // namespace vyntest

#endif  // VYN_TESTS_FILESIZELIMIT_H
