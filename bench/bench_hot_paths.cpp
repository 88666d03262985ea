// The drawing the game does over and over, measured as the game does it: on
// the play area as a game leaves it, through the game's own routines (their
// statement boundaries and message pumps included), on the headless host.
// Presenting costs nothing here (the frame is not copied), so the figures are
// the game's and the services' own. The last benchmark plays one whole
// scripted game of 30 UFOs, title screen to closing screen.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "host/headless/headless_host.h"
#include "screen/blocks.h"
#include "screen/display.h"
#include "screen/lifecycle.h"
#include "screen/state.h"
#include "shell/game.h"
#include "tests/support/player.h"

namespace {

// A headless host whose presents cost nothing but a count.
class BenchHost final : public HeadlessHost {
 public:
  void Present(const uint32_t*, std::span<const host::Rect>) override { ++presentCount; }
};

BenchHost& Host() {
  static BenchHost host;
  return host;
}

// The play area of a game that has just begun: status panel, rockets, ground
// and stars, drawn by the game's own set-up routines. The services stay
// attached to the bench host afterwards, so the game's routines can run on.
bool PlayAreaReady() {
  static const bool ready = [] {
    gGame = GameState{};
    const int code = RunProgram(Host(), "typesaber", [] {
      InitTables();
      MakePictures();
      LoadLetterSets();
      ClearScreen(0, 0);
      SetGameStartValues();
      DrawStatusPanel();
      DrawRocketRow();
      DrawGround();
      DrawStars();
    });
    // The set-up ended as a program ends; the game's routines run on as in a game.
    gScreen.life.ending = false;
    return code == 0;
  }();
  return ready;
}

#define REQUIRE_PLAY_AREA(state)                               \
  if (!PlayAreaReady()) {                                      \
    (state).SkipWithError("the play area could not be drawn"); \
    return;                                                    \
  }

// A full repaint from the two planes (a window uncovered).
void BM_RepaintWindow(benchmark::State& state) {
  REQUIRE_PLAY_AREA(state);
  for (auto _ : state) {
    RepaintWindow();
    benchmark::DoNotOptimize(gScreen.surface.screen.data());
  }
}
BENCHMARK(BM_RepaintWindow)->Unit(benchmark::kMicrosecond);

// The flame animation: the eight rockets in the other frame, every pass of
// the game loop once an interval is 60 ms old.
void BM_RocketRow(benchmark::State& state) {
  REQUIRE_PLAY_AREA(state);
  for (auto _ : state) {
    gGame.rocketFrame = -gGame.rocketFrame;
    DrawRocketRow();
    benchmark::DoNotOptimize(gScreen.surface.screen.data());
  }
}
BENCHMARK(BM_RocketRow)->Unit(benchmark::kMicrosecond);

// One rocket block on its own.
void BM_PutBlockRocket(benchmark::State& state) {
  REQUIRE_PLAY_AREA(state);
  for (auto _ : state) {
    PutBlock(312, 340, 344, 388, gGame.rocketPicB, 0);
    PutBlock(312, 340, 344, 388, gGame.rocketPicA, 0);
    benchmark::DoNotOptimize(gScreen.surface.screen.data());
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_PutBlockRocket)->Unit(benchmark::kMicrosecond);

// The rocket row as the real program meets it: after 10 ms of sleep, when
// the caches have gone to others. Wall time per row, the sleep left out.
void BM_RocketRowAfterSleep(benchmark::State& state) {
  REQUIRE_PLAY_AREA(state);
  for (auto _ : state) {
    state.PauseTiming();
    timespec ts{0, 10 * 1000 * 1000};
    nanosleep(&ts, nullptr);
    state.ResumeTiming();
    gGame.rocketFrame = -gGame.rocketFrame;
    DrawRocketRow();
    benchmark::DoNotOptimize(gScreen.surface.screen.data());
  }
}
BENCHMARK(BM_RocketRowAfterSleep)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The flame frame shown: the rocket row redrawn, then presented, which finds
// the part that differs from the window and keeps a copy of it.
void BM_RocketRowPresented(benchmark::State& state) {
  REQUIRE_PLAY_AREA(state);
  for (auto _ : state) {
    gGame.rocketFrame = -gGame.rocketFrame;
    DrawRocketRow();
    PresentNow();
  }
}
BENCHMARK(BM_RocketRowPresented)->Unit(benchmark::kMicrosecond);

// One explosion: the rocket row, 36 rings, the pause (virtual), 36 discs.
void BM_Explosion(benchmark::State& state) {
  REQUIRE_PLAY_AREA(state);
  gGame.ufoColumn = 48;  // lane 5
  gGame.ufoRow = 10;
  for (auto _ : state) {
    DrawExplosion();
    benchmark::DoNotOptimize(gScreen.surface.screen.data());
  }
}
BENCHMARK(BM_Explosion)->Unit(benchmark::kMicrosecond);

// The ground: the top of a disc of radius 840.
void BM_Ground(benchmark::State& state) {
  REQUIRE_PLAY_AREA(state);
  for (auto _ : state) {
    DrawGround();
    benchmark::DoNotOptimize(gScreen.surface.plane.data());
  }
}
BENCHMARK(BM_Ground)->Unit(benchmark::kMicrosecond);

// The status panel: three counters printed as text (after every hit and miss).
void BM_StatusPanel(benchmark::State& state) {
  REQUIRE_PLAY_AREA(state);
  for (auto _ : state) {
    DrawStatusPanel();
    benchmark::DoNotOptimize(gScreen.surface.screen.data());
  }
}
BENCHMARK(BM_StatusPanel)->Unit(benchmark::kMicrosecond);

// A message pump with nothing to take and nothing to show.
void BM_IdlePump(benchmark::State& state) {
  REQUIRE_PLAY_AREA(state);
  PresentNow();
  for (auto _ : state) RunMessagePump();
}
BENCHMARK(BM_IdlePump)->Unit(benchmark::kNanosecond);

// One second of waiting on the title screen: the hundred thousand empty
// passes (one every 10 µs) the wait pays for, as the title screen's loop
// makes them. Goal: at most 1 ms of CPU per second of waiting.
void BM_TitleSecondOfStirring(benchmark::State& state) {
  BenchHost host;
  host.statementMicros = 0;
  host.idleStepMicros = 1000000;
  host.giveUpAtMicros = INT64_MAX;
  int64_t passes = 0;
  RunProgram(host, "typesaber", [&] {
    for (auto _ : state) {
      // One wait of one second with nothing typed: 100,000 passes.
      host.AtMicros(host.NowMicros() + 1000000, host::Event::Char(' '));
      WaitForEventPolling([&](int64_t n) {
        StirRandom(n);
        passes += n;
      });
      ReadKey();
    }
  });
  state.counters["passes_per_second_waited"] =
      benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TitleSecondOfStirring)->Unit(benchmark::kMillisecond);

// One whole game on the headless host: the title screen, a home-position
// game in which every UFO is shot down, the pass screen, the title screen
// again and the closing screen. CPU time per game.
void BM_WholeScriptedGame(benchmark::State& state) {
  int64_t ufos = 0;
  for (auto _ : state) {
    BenchHost host;
    player::ScriptedPlayer p;
    p.modes.assign(1, '1');  // (not = "1": GCC 12 warns falsely of an overlapping copy there)
    p.Attach(host);
    gGame = GameState{};
    const int code = RunProgram(host, "typesaber", MainSequence);
    host.onPoll = nullptr;
    if (code != 0 || p.games.size() != 1 || !p.games[0].passScreen) {
      state.SkipWithError("the scripted game did not end with the pass screen");
      break;
    }
    ufos += static_cast<int64_t>(p.games[0].ufos.size());
  }
  state.counters["ufos_per_game"] = benchmark::Counter(static_cast<double>(ufos), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WholeScriptedGame)->Unit(benchmark::kMillisecond);

}  // namespace
