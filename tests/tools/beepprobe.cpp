// Sounds the host's beep in a pattern a window test can check in the audio
// written by SDL's disk driver: three beeps at once (only one may sound),
// then after a pause one more. Prints how long each Beep call took.
#include <cstdio>
#include <memory>
#include <string>

#include "host/sdl/sdl_host.h"

int main() {
  host::StartupFailure failure = host::StartupFailure::None;
  std::string detail;
  std::unique_ptr<SdlHost> sdl = SdlHost::Open("beepprobe", failure, detail);
  if (!sdl) {
    std::fprintf(stderr, "beepprobe: cannot open the window: %s\n", detail.c_str());
    return 2;
  }
  sdl->ShowWindow();
  auto timedBeep = [&] {
    const int64_t t0 = sdl->MonotonicMicros();
    sdl->Beep();
    std::printf("beep %lld us\n", static_cast<long long>(sdl->MonotonicMicros() - t0));
  };
  timedBeep();
  timedBeep();
  timedBeep();
  sdl->SleepMillis(300);
  timedBeep();
  sdl->SleepMillis(300);
  std::fflush(stdout);
  return 0;
}
