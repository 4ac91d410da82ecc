// Allocations that fail on purpose. allocfail.cpp, linked into the test
// programs that include this header, replaces the global operator new and
// delete (all but the aligned forms) by malloc and free with a check in
// front: while no guard below lives they behave as the standard ones.
#ifndef VYN_TESTS_ALLOCFAIL_H
#define VYN_TESTS_ALLOCFAIL_H

#include <cstddef>

namespace vyntest {

// While it lives, counts the operator new calls, and the one numbered `fail`
// (the first is 1; 0 fails none) fails: a throwing form throws
// std::bad_alloc, a nothrow form answers null. Only that one fails, so a
// refusal can still be logged. With andAfter every later one fails too (a
// lasting shortage).
class FailingAllocation {
 public:
  explicit FailingAllocation(long fail, bool andAfter = false);
  ~FailingAllocation();
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;

  // The allocations counted so far.
  long Count() const;
  // Whether the allocation numbered `fail` was asked for (and failed).
  bool Failed() const;
};

// While it lives, nothrow array allocations of at least `bytes` bytes
// answer null (a table that cannot be had, while small requests such as
// string copies still succeed).
class FailingArrays {
 public:
  explicit FailingArrays(std::size_t bytes);
  ~FailingArrays();
  FailingArrays(const FailingArrays&) = delete;
  FailingArrays& operator=(const FailingArrays&) = delete;
};

// What a call made while one allocation was refused did: its status, whether
// an exception left it, and whether the refused allocation was asked for.
struct RefusedRun {
  int status = 0;
  bool thrown = false;
  bool reached = false;
};

// Runs call() (which answers a status) with the allocation numbered `fail`
// refused, and with andAfter every later one too.
template <class Call>
RefusedRun RunRefusing(long fail, Call call, bool andAfter = false) {
  RefusedRun run;
  FailingAllocation failing(fail, andAfter);
  try {
    run.status = call();
  } catch (...) {
    run.thrown = true;
  }
  run.reached = failing.Failed();
  return run;
}

}  // namespace vyntest

#endif  // VYN_TESTS_ALLOCFAIL_H
