/*
 * Replaces the global operator new and delete with malloc and free plus a check. Guards set the
 * file-scope state in their constructors and reset it in their destructors. While a
 * FailingAllocation lives, each new is counted and the numbered one, or with onward every one
 * after it too, is refused. FailingArrays refuses large nothrow array requests without counting.
 */
#include "allocfail.h"

#include <cstdlib>
#include <new>

namespace allocfail {
namespace {

// Only the test's thread allocates while a guard lives.
long counted = 0;
long failAt = 0;
bool counting = false;
bool reached = false;
bool onward = false;
std::size_t arraysFrom = 0;

// Whether this allocation fails; a nothrow array of `bytes` bytes when
// nothrowArray.
bool Refused(std::size_t bytes, bool nothrowArray) {
  // This test comes before counting, so such refusals work without a FailingAllocation and never
  // advance the count.
  if (nothrowArray && arraysFrom > 0 && bytes >= arraysFrom) return true;
  if (!counting) return false;
  ++counted;
  // With failAt 3, only the third call is refused; with onward, calls 3, 4, 5 and on are. failAt 0
  // refuses none, since the count starts at 1.
  if (counted != failAt && !(onward && failAt > 0 && counted > failAt)) return false;
  reached = true;
  return true;
}

// A zero-byte request asks for one byte, so a null from malloc(0) is not taken as a refusal.
void* Allocate(std::size_t bytes) { return std::malloc(bytes > 0 ? bytes : 1); }

void* AllocateOrThrow(std::size_t bytes) {
  void* p = Refused(bytes, false) ? nullptr : Allocate(bytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace
}  // namespace allocfail

namespace vyntest {

FailingAllocation::FailingAllocation(long fail, bool andAfter) {
  allocfail::onward = andAfter;
  allocfail::counted = 0;
  allocfail::failAt = fail;
  allocfail::reached = false;
  allocfail::counting = true;
}

FailingAllocation::~FailingAllocation() {
  allocfail::counting = false;
  allocfail::failAt = 0;
  allocfail::onward = false;
}

long FailingAllocation::Count() const { return allocfail::counted; }

bool FailingAllocation::Failed() const { return allocfail::reached; }

FailingArrays::FailingArrays(std::size_t bytes) { allocfail::arraysFrom = bytes; }

FailingArrays::~FailingArrays() { allocfail::arraysFrom = 0; }

}  // namespace vyntest

void* operator new(std::size_t bytes) { return allocfail::AllocateOrThrow(bytes); }

void* operator new[](std::size_t bytes) { return allocfail::AllocateOrThrow(bytes); }

void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  return allocfail::Refused(bytes, false) ? nullptr : allocfail::Allocate(bytes);
}

// Only this form passes true, so the FailingArrays threshold touches nothrow array requests alone.
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  return allocfail::Refused(bytes, true) ? nullptr : allocfail::Allocate(bytes);
}

void operator delete(void* p) noexcept { std::free(p); }

void operator delete[](void* p) noexcept { std::free(p); }

void operator delete(void* p, std::size_t) noexcept { std::free(p); }

void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
