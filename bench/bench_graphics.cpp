// Costs of the drawing the game does most: the ground of the play area, one
// explosion (36 rings and 36 discs), a full repaint and putting a rocket block.
#include <benchmark/benchmark.h>

#include <string>

#include "screen/display.h"
#include "screen/font.h"
#include "screen/graphics.h"
#include "screen/sjis.h"
#include "screen/state.h"

namespace {

void BM_Ground(benchmark::State& state) {
  gScreen = ScreenState{};
  for (auto _ : state) {
    DrawCircle(320, 1240, 840, 11, 1, 0.5f, 1, true);
    benchmark::DoNotOptimize(gScreen.surface.plane.data());
  }
}
BENCHMARK(BM_Ground)->Unit(benchmark::kMicrosecond);

void BM_Explosion72Circles(benchmark::State& state) {
  gScreen = ScreenState{};
  for (auto _ : state) {
    for (int r = 1; r <= 36; ++r) {
      const int colour = r <= 15 ? 5 : r <= 29 ? 13 : 15;
      DrawCircle(330, 364, static_cast<float>(r), colour, 1, 0, 0, false);
    }
    for (int r = 1; r <= 36; ++r) DrawCircle(330, 364, static_cast<float>(r), 0, 1, 0, 0, true);
    benchmark::DoNotOptimize(gScreen.surface.plane.data());
  }
}
BENCHMARK(BM_Explosion72Circles)->Unit(benchmark::kMicrosecond);

void BM_HugeRing(benchmark::State& state) {
  gScreen = ScreenState{};
  for (auto _ : state) {
    DrawCircle(320, 216, 1e7f, 15, 1, 0, 0, false);
    DrawCircle(320, 216, 1e7f, 3, 1, 0, 0.25f, true);
    benchmark::DoNotOptimize(gScreen.surface.plane.data());
  }
}
BENCHMARK(BM_HugeRing)->Unit(benchmark::kMicrosecond);

// A title-screen-like window: pictures in the plane, a screenful of text.
void BM_RepaintWindow(benchmark::State& state) {
  std::string problem;
  if (!FontsOpen() && !OpenFonts(problem)) {
    state.SkipWithError(problem.c_str());
    return;
  }
  gScreen = ScreenState{};
  DrawCircle(320, 1240, 840, 11, 1, 0.5f, 1, true);
  DrawLine(50, 20, 82, 36, 0, 13);
  const Text line = SJ("ブラインドタッチ練習ソフト　ＵＦＯ ABCDEFG 12345");
  for (int row = 0; row < kRows; row += 2) {
    LocateCursor(0, 0, row);
    PrintText(line);
  }
  for (auto _ : state) {
    RepaintWindow();
    benchmark::DoNotOptimize(gScreen.surface.screen.data());
  }
}
BENCHMARK(BM_RepaintWindow)->Unit(benchmark::kMicrosecond);

void BM_PutRocketBlock(benchmark::State& state) {
  gScreen = ScreenState{};
  DrawLine(124, 376, 148, 390, 0, 14);
  DrawCircle(136, 392, 4, 13, 2.6666667f, 0, 0.5f, true);
  BlockArray rocket;
  rocket.Dimension(4800);
  GetBlock(120, 360, 152, 408, rocket);
  for (auto _ : state) {
    PutBlock(312, 340, 344, 388, rocket);
    benchmark::DoNotOptimize(gScreen.surface.plane.data());
  }
}
BENCHMARK(BM_PutRocketBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
