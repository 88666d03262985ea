// Prints every key code the program reads, one decimal number a line, so a
// window test can type into the real window and check what arrives.
//
// Runs on the real host exactly as the game does: statement boundaries pump
// the window's messages, ReadKey takes the codes, the input method is off.
// The close request ends it with exit code 0. With the argument "ime-on"
// the input method is switched on, so that typed text comes as text input.
#include <cstdio>
#include <memory>
#include <string>

#include "screen/input.h"
#include "screen/lifecycle.h"
#include "host/x11/x11_host.h"

int main(int argc, char** argv) {
  static bool imeOn = argc > 1 && std::string(argv[1]) == "ime-on";
  host::StartupFailure failure = host::StartupFailure::None;
  std::string detail;
  std::unique_ptr<X11Host> desktop = X11Host::Open("keyprobe", failure, detail);
  if (!desktop) {
    std::fprintf(stderr, "keyprobe: cannot open the window: %s\n", detail.c_str());
    return 2;
  }
  return RunProgram(*desktop, "keyprobe", [] {
    SetImeMode(0, imeOn ? 1 : 2);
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
