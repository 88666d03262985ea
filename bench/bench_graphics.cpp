// Costs of the drawing the game does most: the ground of the play area, one
// explosion (36 rings and 36 discs), a full repaint and putting a rocket block.
#include <benchmark/benchmark.h>

#include <string>

#include "screen/blocks.h"
#include "screen/display.h"
#include "screen/graphics.h"
#include "screen/state.h"
#include "text/font.h"
#include "text/sjis.h"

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

// Shapes far bigger than the window cost what is visible of them: the ground
// fifty times, a ring and discs of radius 1e7, a pie of radius 1e9 and a box
// across the plane. A walk over their bounding boxes would take seconds.
void BM_HugeShapes(benchmark::State& state) {
  gScreen = ScreenState{};
  for (auto _ : state) {
    for (int i = 0; i < 50; ++i) DrawCircle(320, 1240, 840, 11, 1, 0.5f, 1, true);
    DrawCircle(320, 216, 1e7f, 15, 1, 0, 0, false);
    DrawCircle(320, 216, 1e7f, 3, 1, 0, 0, true);
    DrawCircle(320, 216, 1e7f, 15, 1, 0, 0.25f, true);
    DrawCircle(5e8f, 216, 1e9f, 15, 2, 0.25f, 0.75f, true);
    DrawLine(-1e9f, -1e9f, 1e9f, 1e9f, 0, 2);
    benchmark::DoNotOptimize(gScreen.surface.plane.data());
  }
}
BENCHMARK(BM_HugeShapes)->Unit(benchmark::kMillisecond);

// Large text at huge magnifications costs its visible part: each case draws
// "■鬱A■鬱A" at the magnification and place given (goal: well under 30 ms).
void BM_HugeSymbolText(benchmark::State& state) {
  std::string problem;
  if (!FontsOpen() && !OpenFonts(problem)) {
    state.SkipWithError(problem.c_str());
    return;
  }
  struct Case { int mag; float x, y; };
  static const Case cases[] = {{512, 0, 0},          {512, -4000, -4000},    {512, -2500, -9000}, {512, 600, 400},
                               {32767, -23388, -23388}, {32767, -300000, -200000}, {32767, 0, 0},
                               {32767, -1e6f, -5e5f}, {32767, -2e6f, 0}};
  const Case& c = cases[state.range(0)];
  const Text text = SJ("■鬱A■鬱A");
  gScreen = ScreenState{};
  for (auto _ : state) {
    DrawSymbolText(c.x, c.y, text, c.mag, c.mag, 15);
    benchmark::DoNotOptimize(gScreen.surface.plane.data());
  }
  state.SetLabel("mag " + std::to_string(c.mag) + " at " + std::to_string(static_cast<long>(c.x)) + "," +
                 std::to_string(static_cast<long>(c.y)));
}
BENCHMARK(BM_HugeSymbolText)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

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
