// A thread that writes a FIFO once, for tests of reads from inputs that can
// be read only once or never end.
#ifndef VYN_TESTS_FIFOWRITER_H
#define VYN_TESTS_FIFOWRITER_H

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <utility>

namespace vyntest {

// Writes `text` and then `zeros` bytes of `fill` (zero bytes, or the fill
// text over and over) into a FIFO once a reader has it open, then closes
// it; until Stop it opens and closes the FIFO again whenever a reader waits
// for a writer, so that a second open of the path
// gets an empty input instead of waiting for ever. Writing ends early when
// the reader closes the FIFO (SIGPIPE is ignored while a writer lives).
class FifoWriter {
 public:
  FifoWriter(std::string fifo, std::string text, long long zeros = 0, const std::string& fill = std::string(1, '\0'))
      : path(std::move(fifo)), bytes(std::move(text)), zeroCount(zeros), filler(fill.empty() ? std::string(1, '\0') : fill) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &saved);
    thread = std::thread([this] { Run(); });
  }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;
  ~FifoWriter() {
    Stop();
    sigaction(SIGPIPE, &saved, nullptr);
  }

  void Stop() {
    done = true;
    if (thread.joinable()) thread.join();
  }
  // The bytes the reader took (written before it closed).
  long long Written() const { return written; }

 private:
  static void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

  void Run() {
    // A non-blocking open for writing fails until a reader has the FIFO open.
    int fd = -1;
    while (!done && (fd = open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0) Pause();
    if (fd >= 0) {
      fcntl(fd, F_SETFL, 0);
      bool open = WriteAll(fd, bytes.data(), bytes.size());
      std::string block;
      while (block.size() < 65536) block += filler;
      for (long long left = zeroCount; open && left > 0; left -= static_cast<long long>(block.size())) {
        const std::size_t n = left < static_cast<long long>(block.size()) ? static_cast<std::size_t>(left)
                                                                          : block.size();
        open = WriteAll(fd, block.data(), n);
      }
      close(fd);
    }
    while (!done) {
      const int again = open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (again >= 0) close(again);
      Pause();
    }
  }

  // False once the reader has closed the FIFO.
  bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = write(fd, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      written += n;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  const std::string path;
  const std::string bytes;
  const long long zeroCount;
  const std::string filler;
  std::atomic<bool> done{false};
  std::atomic<long long> written{0};
  struct sigaction saved = {};
  std::thread thread;
};

}  // namespace vyntest

#endif  // VYN_TESTS_FIFOWRITER_H
