// Makes one allocation of a program fail, loaded into it with LD_PRELOAD:
// the FAILALLOC_AT-th call (counted from 1) of malloc, calloc, realloc,
// posix_memalign, aligned_alloc or memalign returns nothing with errno
// ENOMEM, as a machine out of memory would answer it; every other call is
// the C library's own. C++'s operator new allocates through malloc, so it
// throws std::bad_alloc there. Without FAILALLOC_AT (or with 0) nothing
// fails.
//
// Only the process started with it counts: it takes LD_PRELOAD and
// FAILALLOC_AT out of its environment at its start, so that no program it
// runs inherits them, and a forked child fails nothing.

// These definitions replace the C library's, not its checking inline ones.
#undef _FORTIFY_SOURCE
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

std::atomic<long> gCalls{0};
std::atomic<long> gFailAt{-1};  // -1 until read; 0 for never
std::atomic<pid_t> gCounted{0};

// Reads the setting once; getenv allocates nothing.
long FailAt() {
  long at = gFailAt.load(std::memory_order_relaxed);
  if (at >= 0) return at;
  at = 0;
  if (const char* s = getenv("FAILALLOC_AT")) {
    for (; *s >= '0' && *s <= '9'; ++s) at = at * 10 + (*s - '0');
  }
  gCounted.store(getpid(), std::memory_order_relaxed);
  gFailAt.store(at, std::memory_order_relaxed);
  return at;
}

// True for the one call that is to fail.
bool ThisOneFails() {
  const long at = FailAt();
  if (at == 0 || getpid() != gCounted.load(std::memory_order_relaxed)) return false;
  if (gCalls.fetch_add(1, std::memory_order_relaxed) + 1 != at) return false;
  errno = ENOMEM;
  return true;
}

// The programs this one runs start without it.
[[gnu::constructor]] void ForgetForChildren() {
  FailAt();
  unsetenv("LD_PRELOAD");
  unsetenv("FAILALLOC_AT");
}

}  // namespace

extern "C" {

void* malloc(size_t n) { return ThisOneFails() ? nullptr : __libc_malloc(n); }

void* calloc(size_t count, size_t n) { return ThisOneFails() ? nullptr : __libc_calloc(count, n); }

void* realloc(void* p, size_t n) { return ThisOneFails() ? nullptr : __libc_realloc(p, n); }

void* memalign(size_t alignment, size_t n) { return ThisOneFails() ? nullptr : __libc_memalign(alignment, n); }

void* aligned_alloc(size_t alignment, size_t n) {
  return ThisOneFails() ? nullptr : __libc_memalign(alignment, n);
}

int posix_memalign(void** out, size_t alignment, size_t n) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  if (ThisOneFails()) return ENOMEM;
  void* p = __libc_memalign(alignment, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

}  // extern "C"
