// Counts a program's reads of its sockets, loaded into it with LD_PRELOAD:
// the reads that got something (or the end), those that found nothing
// (EAGAIN / EWOULDBLOCK on a non-blocking socket) and those that failed
// otherwise; and its waits on sockets (poll, ppoll) that ran out of time
// with nothing to read. Calls about anything but sockets pass through
// uncounted, and every call does exactly what it would have done without
// this library.
//
// SOCKREADS_FILE names a file made anew (it must not exist) holding five
// 64-bit counters in the machine's byte order, kept up to date as the
// program runs, so that they can be read at any moment, during the game or
// after an end by _exit:
//   [0] the pid of the process counted
//   [1] socket reads that succeeded
//   [2] socket reads that found nothing to read
//   [3] socket reads that failed otherwise
//   [4] waits on sockets that timed out
// A forked child is not counted; a program it runs finds the file there
// and counts nothing either.

// These definitions replace the C library's, not its checking inline ones.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

enum Counter { kPid, kSucceeded, kNothing, kFailed, kTimedOut, kCounters };

uint64_t* gCounts = nullptr;
pid_t gPid = 0;

__attribute__((constructor)) void OpenCounts() {
  const char* path = std::getenv("SOCKREADS_FILE");
  if (!path || !*path) return;
  const int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const size_t size = kCounters * sizeof(uint64_t);
  void* map = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(size)) == 0)
    map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return;
  gPid = getpid();
  gCounts = static_cast<uint64_t*>(map);
  std::atomic_ref<uint64_t>(gCounts[kPid]).store(static_cast<uint64_t>(gPid));
}

bool Counting() { return gCounts && getpid() == gPid; }

void Add(Counter c) { std::atomic_ref<uint64_t>(gCounts[c]).fetch_add(1, std::memory_order_relaxed); }

bool IsSocket(int fd) {
  struct stat st {};
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Counts one finished read of `fd` that returned `result`, leaving errno as
// the read left it.
template <typename T>
T Count(int fd, T result) {
  if (!Counting()) return result;
  const int saved = errno;
  if (IsSocket(fd)) {
    Counter c = kSucceeded;
    if (result < 0) c = saved == EAGAIN || saved == EWOULDBLOCK ? kNothing : kFailed;
    Add(c);
  }
  errno = saved;
  return result;
}

// Counts one finished wait that returned `ready` after a time-out that was
// not zero (a zero one only looks), when it watched a socket.
int CountWait(const struct pollfd* fds, nfds_t n, bool timed, int ready) {
  if (!Counting() || ready != 0 || !timed) return ready;
  const int saved = errno;
  for (nfds_t i = 0; i < n; ++i) {
    if (IsSocket(fds[i].fd)) {
      Add(kTimedOut);
      break;
    }
  }
  errno = saved;
  return ready;
}

// The next definition of `name` after this library's: the C library's, or
// another wrapper's.
template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buf, size_t n) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
  return Count(fd, next(fd, buf, n));
}

ssize_t __read_chk(int fd, void* buf, size_t n, size_t buflen) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t, size_t)>("__read_chk");
  return Count(fd, next(fd, buf, n, buflen));
}

ssize_t readv(int fd, const struct iovec* iov, int count) {
  static const auto next = Next<ssize_t (*)(int, const struct iovec*, int)>("readv");
  return Count(fd, next(fd, iov, count));
}

ssize_t recv(int fd, void* buf, size_t n, int flags) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t, int)>("recv");
  return Count(fd, next(fd, buf, n, flags));
}

ssize_t __recv_chk(int fd, void* buf, size_t n, size_t buflen, int flags) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t, size_t, int)>("__recv_chk");
  return Count(fd, next(fd, buf, n, buflen, flags));
}

ssize_t recvfrom(int fd, void* buf, size_t n, int flags, struct sockaddr* from, socklen_t* fromlen) {
  static const auto next =
      Next<ssize_t (*)(int, void*, size_t, int, struct sockaddr*, socklen_t*)>("recvfrom");
  return Count(fd, next(fd, buf, n, flags, from, fromlen));
}

ssize_t recvmsg(int fd, struct msghdr* msg, int flags) {
  static const auto next = Next<ssize_t (*)(int, struct msghdr*, int)>("recvmsg");
  return Count(fd, next(fd, msg, flags));
}

int poll(struct pollfd* fds, nfds_t n, int timeoutMs) {
  static const auto next = Next<int (*)(struct pollfd*, nfds_t, int)>("poll");
  return CountWait(fds, n, timeoutMs != 0, next(fds, n, timeoutMs));
}

int ppoll(struct pollfd* fds, nfds_t n, const struct timespec* timeout, const sigset_t* mask) {
  static const auto next = Next<int (*)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*)>("ppoll");
  const bool timed = !timeout || timeout->tv_sec != 0 || timeout->tv_nsec != 0;
  return CountWait(fds, n, timed, next(fds, n, timeout, mask));
}

}  // extern "C"
