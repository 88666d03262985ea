/*
 * Holds the single screen state and runs the game's entry against it. Statement boundaries pump
 * messages and act on a pending break, while endings throw ProgramExit from EndSequence, which
 * unwinds to RunProgram for the exit code. RunProgram must come first, since it sets the host the
 * rest dereferences.
 */
#include "screen/program.h"

#include "screen/present.h"
#include "screen/pump.h"
#include "screen/reports.h"
#include "screen/state.h"
#include "text/font.h"

ScreenState gScreen;

namespace {

// The end sequence's drain of the queue is bounded in events and in time.
constexpr int kEventsAtEnd = 4096;
constexpr int64_t kDrainMicrosAtEnd = 50000;

}  // namespace

host::Host& TheHost() { return *gScreen.host; }

void ShowMainWindow() {
  Lifecycle& life = gScreen.life;
  if (life.windowShown) return;
  life.windowShown = true;
  gScreen.host->ShowWindow();
}

int RunProgram(host::Host& h, const std::string& exeName, const std::function<void()>& entry,
               ShowWhen show) {
  gScreen = ScreenState{};
  gScreen.host = &h;
  gScreen.life.exeName = exeName;
  gScreen.life.titleUtf8 = exeName;
  std::string problem;
  if (!FontsOpen() && !OpenFonts(problem)) {
    ShowStartupFailure(h, exeName, SJ("システムに異常があります"), problem);
    return 1;
  }
  try {
    ResetShownImage();
    gScreen.life.showOnceLocked = show == ShowWhen::OnceLocked;
    if (!gScreen.life.showOnceLocked) ShowMainWindow();
    entry();
    EndSequence(0);
  } catch (const ProgramExit& e) {
    return e.code;
  }
}

void StatementBoundary(std::source_location where) {
  Lifecycle& life = gScreen.life;
  gScreen.host->StatementTick();
  // An interval of 3 pumps on every fourth statement: three calls count down to 0, the next pumps.
  if (life.pumpCountdown == 0) {
    life.pumpCountdown = life.pumpInterval;
    RunMessagePump();
  } else {
    --life.pumpCountdown;
  }
  if (life.breakRequest) {
    life.breakRequest = false;
    RunBreakHandling();
  }
  life.currentLine = static_cast<int16_t>(where.line());
}

void EndProgram(int code) { EndSequence(code); }

void EndSequence(int code) {
  Lifecycle& life = gScreen.life;
  // A repeated call skips the drain and rethrows the first code.
  if (!life.ending) {
    life.ending = true;
    life.exitCode = code;
    if (host::Host* h = gScreen.host) {
      host::Event e;
      const int64_t until = h->MonotonicMicros() + kDrainMicrosAtEnd;
      for (int n = 0; n < kEventsAtEnd && h->MonotonicMicros() < until && h->PollEvent(e); ++n) {
      }
    }
  }
  throw ProgramExit{life.exitCode};
}
