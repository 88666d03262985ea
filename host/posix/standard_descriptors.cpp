#include "host/posix/standard_descriptors.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// Opens something harmless on exactly `fd`, which is closed.
void FillIn(int fd) {
  int got = open("/dev/null", (fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_NOCTTY);
  // Writes to a directory fail: as safe for stderr as /dev/null is.
  if (got < 0) got = open("/", O_RDONLY | O_DIRECTORY);
  if (got < 0 || got == fd) return;
  // Lower ones are open already, so this happens only if a signal handler or
  // another thread closed one meanwhile: put it in place all the same.
  dup2(got, fd);
  close(got);
}

}  // namespace

void OpenStandardDescriptors() {
  // In order: while 0 is closed, the open for it lands on 0 and nowhere else.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
    if (!IsOpen(fd)) FillIn(fd);
}
