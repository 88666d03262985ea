// Sounds the host's beep in a pattern a window test can check in the audio
// written by ALSA's file output: three beeps at once and one while that
// tone still sounds (only one of the four may sound), then after a pause
// one more. Prints how long each Beep call took.
// Given the audio file's path, it also tells whether the sound device (the
// file output holding that file) is open 300 ms after the last beep, and
// again once the device has had time to be closed.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "host/x11/x11_host.h"

namespace {

// How many of this process's descriptors are open on `path`.
int OpenOn(const std::filesystem::path& path) {
  int n = 0;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code ignored;
    if (std::filesystem::equivalent(fd.path(), path, ignored)) ++n;
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  host::StartupFailure failure = host::StartupFailure::None;
  std::string detail;
  std::unique_ptr<X11Host> desktop = X11Host::Open("beepprobe", failure, detail);
  if (!desktop) {
    std::fprintf(stderr, "beepprobe: cannot open the window: %s\n", detail.c_str());
    return 2;
  }
  desktop->ShowWindow();
  auto timedBeep = [&] {
    const int64_t t0 = desktop->MonotonicMicros();
    desktop->Beep();
    std::printf("beep %lld us\n", static_cast<long long>(desktop->MonotonicMicros() - t0));
  };
  timedBeep();
  timedBeep();
  timedBeep();
  desktop->SleepMillis(10);
  timedBeep();
  desktop->SleepMillis(300);
  timedBeep();
  desktop->SleepMillis(300);
  if (argc > 1) {
    std::printf("device open %d\n", OpenOn(argv[1]));
    desktop->SleepMillis(2500);
    std::printf("device open later %d\n", OpenOn(argv[1]));
  }
  std::fflush(stdout);
  return 0;
}
