// Prints every key code the Windows program reads, one decimal number a
// line, so a test under wine can type into the real window and check what
// arrives: the Windows host's window, its message pump at the statement
// boundaries, ReadKey, and the input method off, as the game runs them.
// The close request ends it with exit code 0.
#include <cstdio>
#include <memory>
#include <string>

#include "host/windows/windows_host.h"
#include "screen/input.h"
#include "screen/lifecycle.h"

int main() {
  host::StartupFailure failure = host::StartupFailure::None;
  std::string detail;
  std::unique_ptr<WindowsHost> windows = WindowsHost::Open("keyprobe", failure, detail);
  if (!windows) {
    std::fprintf(stderr, "keyprobe: cannot open the window: %s\n", detail.c_str());
    return 2;
  }
  return RunProgram(*windows, "keyprobe", [] {
    SetImeMode(0, 2);
    std::printf("ready ime=%d\n", GetImeMode(0));
    std::fflush(stdout);
    for (;;) {
      StatementBoundary();
      const Text key = ReadKey(0);
      if (!key.empty()) {
        std::printf("%d\n", static_cast<unsigned char>(key[0]));
        std::fflush(stdout);
      }
    }
  });
}
