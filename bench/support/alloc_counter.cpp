/*
 * Takes the place of the C allocation functions in the whole binary: the allocating ones add one
 * to a shared counter and hand the request to glibc, while free only hands its pointer on. The
 * counter is not lowered by free, so a caller reads it before and after a stretch of code and
 * takes the difference, which includes what other threads allocated meanwhile.
 */
#include "bench/support/alloc_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>

// glibc's own allocator, under the names it exports for wrappers like this one.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}

namespace {

std::atomic<std::uint64_t> g_allocations{0};

void Count() noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

namespace tq::bench {

std::uint64_t AllocationCount() noexcept {
  return g_allocations.load(std::memory_order_relaxed);
}

} // namespace tq::bench

extern "C" {

void* malloc(std::size_t size) {
  Count();
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  Count();
  return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size) {
  Count();
  return __libc_realloc(p, size);
}

void free(void* p) {
  __libc_free(p);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  // Rejected requests are not counted. With 8-byte pointers, 24 fails because 24 & 23 is 16, while
  // 32 passes because 32 & 31 is 0.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
    return EINVAL;
  }
  Count();
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) {
    return ENOMEM;
  }
  *out = p;
  return 0;
}

} // extern "C"
