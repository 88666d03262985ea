/*
 * Shortages are found by trying: descriptors are opened and a stack-sized range is mapped, then
 * all of it is given back. ProcessShortage tries nothing, so its caller must already know that a
 * start failed. A limit that is unlimited or cannot be read is left out of the text.
 */
#include "host/posix/resource_limits.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

std::optional<std::string> DescriptorShortage(int needed) {
  std::vector<int> opened;
  int cause = 0;
  // All stay open together: closing each at once would prove only that one is free.
  for (int i = 0; i < needed; ++i) {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      cause = errno;
      break;
    }
    opened.push_back(fd);
  }
  for (const int fd : opened) close(fd);
  if (cause == ENFILE) return "too many open files: the system's table of open files is full";
  // Also the way out when every open succeeded and `cause` is still 0.
  if (cause != EMFILE) return std::nullopt;
  std::string text = "too many open files";
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    text += ": the limit of open files (ulimit -n) is " + std::to_string(limit.rlim_cur);
  return text;
}

std::string ProcessShortage() {
  std::string text = "too many processes and threads";
  rlimit limit{};
  if (getrlimit(RLIMIT_NPROC, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    text += ": the limit of this user's processes and threads (ulimit -u) is " + std::to_string(limit.rlim_cur);
  return text;
}

bool ThreadStackShort(std::string& why) {
  // The C library gives a thread a stack of ulimit -s, 8 MiB when unlimited.
  size_t stack = size_t{8} << 20;
  // A limit of 0 keeps the 8 MiB, as mmap refuses a zero length.
  if (rlimit s{}; getrlimit(RLIMIT_STACK, &s) == 0 && s.rlim_cur != RLIM_INFINITY && s.rlim_cur > 0)
    stack = static_cast<size_t>(s.rlim_cur);
  // PROT_NONE claims addresses, not memory.
  void* p = mmap(nullptr, stack, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p != MAP_FAILED) {
    munmap(p, stack);
    return false;
  }
  why = "out of memory: no room is left in the address space";
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    why += " (its limit, ulimit -v, is " + std::to_string(limit.rlim_cur / 1024) + " KiB)";
  return true;
}
