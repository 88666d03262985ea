// The rectangles a game nobody plays presents, taken from the headless
// host's present log, for bench/limit_x11 to replay on a real X server: the
// title screen, key "1", then from 6 s later (the countdown over, the UFOs
// flying: where bench/measure_window.sh measures the game) `seconds` of play.
//
// Usage: present_trace [seconds] > trace.txt     (default 10)
// Prints "<microseconds> <x> <y> <w> <h>", one line a rectangle, the time
// from the start of the stretch; the rectangles of one frame share it. The
// last line is "end <microseconds>", the stretch's length.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host/headless/headless_host.h"
#include "screen/program.h"
#include "shell/game.h"

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: present_trace [seconds]\n");
    return 2;
  }
  constexpr int64_t kKeyMs = 3000;  // the title screen waits by then
  const int64_t fromUs = (kKeyMs + 6000) * 1000;
  const int64_t toUs = fromUs + int64_t{seconds} * 1000000;
  HeadlessHost host;
  host.logPresents = true;
  host.TypeAt(kKeyMs, "1");
  host.CloseAt(toUs / 1000 + 1000);
  gGame = GameState{};
  RunProgram(host, "typesaber", MainSequence);
  for (const HeadlessHost::PresentRecord& r : host.presentLog) {
    if (r.micros < fromUs || r.micros >= toUs) continue;
    for (const host::Rect& p : r.parts)
      std::printf("%lld %d %d %d %d\n", static_cast<long long>(r.micros - fromUs), p.x, p.y, p.w, p.h);
  }
  std::printf("end %lld\n", static_cast<long long>(toUs - fromUs));
  return 0;
}
