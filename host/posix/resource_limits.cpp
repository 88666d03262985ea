#include "host/posix/resource_limits.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

std::optional<std::string> DescriptorShortage(int needed) {
  std::vector<int> opened;
  int cause = 0;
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
