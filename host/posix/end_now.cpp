#include "host/posix/end_now.h"

#include <unistd.h>

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

void EndProcessNow(int code) {
  std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
  // What is still held is reachable from here (the host in main's frame,
  // the game's globals): only what was lost is reported.
  __lsan_do_leak_check();
#endif
  _exit(code);
}
