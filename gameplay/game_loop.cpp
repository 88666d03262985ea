// One game: the play area, the get-ready countdown, then the polling loop
// that reads one key a pass, steps the UFO on the clock and tests the endings.
#include <cstdint>

#include "screen/display.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/lifecycle.h"
#include "shell/game.h"

namespace {

// The clock counts from local midnight and starts again at 0 there.
constexpr int32_t kMillisPerDay = 86400000;

}  // namespace

void RunGame() {
  StatementBoundary();
  ClearScreen(0, 0);

  StatementBoundary();
  gGame.rocketFrame = 1;
  gGame.ufoColumn = 2;
  gGame.ufoRow = 3;
  gGame.cellWidth = 8;
  gGame.rowHeight = 18;
  gGame.missCount = 0;
  gGame.ufosLeft = 30;
  gGame.rocketsLeft = 3;
  gGame.hitFlag = 0;
  gGame.tickCentis = 5;

  StatementBoundary();
  DrawStatusPanel();
  StatementBoundary();
  DrawRocketRow();
  StatementBoundary();
  DrawGround();
  StatementBoundary();
  DrawStars();
  StatementBoundary();
  ShowGetReady();
  StatementBoundary();
  gGame.stepStartMillis = ClockMillis();

  for (;;) {
    StatementBoundary();
    gGame.key = ReadKey();

    // A game running across midnight sees the clock start again at 0; the
    // interval goes on across it, so the UFO neither stalls nor jumps.
    StatementBoundary();
    gGame.nowMillis = ClockMillis();
    int32_t elapsedMillis = gGame.nowMillis - gGame.stepStartMillis;
    if (gGame.nowMillis < gGame.stepStartMillis) elapsedMillis += kMillisPerDay;
    gGame.elapsedCentis = FloorValue(static_cast<float>(elapsedMillis) / 10);

    // Only letters are shots, in either case; every other key does nothing.
    StatementBoundary();
    if (!gGame.key.empty()) {
      const auto code = static_cast<unsigned char>(gGame.key[0]);
      if (code >= 97 && code <= 122) gGame.key = Text(1, static_cast<char>(code - 32));
      const auto folded = static_cast<unsigned char>(gGame.key[0]);
      if (folded >= 65 && folded <= 90) JudgeKey();
    }

    // The flames flicker at the loop's pass rate once the interval is 60 ms old.
    StatementBoundary();
    if (gGame.elapsedCentis > gGame.tickCentis) {
      gGame.rocketFrame = -gGame.rocketFrame;
      DrawRocketRow();
    }

    StatementBoundary();
    gGame.speedFactor = gGame.ufosLeft - 10;
    if (gGame.speedFactor <= 1) gGame.speedFactor = 1;

    // The interval starts again after the step, so a landing's explosions do
    // not eat into the next one.
    StatementBoundary();
    if (gGame.elapsedCentis > gGame.tickCentis * gGame.speedFactor) {
      StepUfo();
      gGame.stepStartMillis = ClockMillis();
    }

    StatementBoundary();
    if (gGame.rocketsLeft <= 0) {
      ShowGameOver();
      return;
    }
    StatementBoundary();
    if (gGame.missCount >= 5) {
      ShowGameOver();
      return;
    }
    StatementBoundary();
    if (gGame.ufosLeft <= 0) {
      ShowPass();
      return;
    }
  }
}

// Rounding a uniform draw makes the end columns and rows half as likely as
// the others; the sky has always looked that way.
void DrawStars() {
  for (int star = 1; star <= 120; ++star) {
    StatementBoundary();
    const float starColumn = FloorValue(Random(1) * 78 + 0.5f);
    const float starRow = FloorValue(Random(1) * 16 + 0.5f) + 2;
    const float starColor = FloorValue(Random(1) * 1 + 0.5f) + 6;
    SetColor(0, RoundToInt(starColor));
    LocateCursor(0, RoundToInt(starColumn), RoundToInt(starRow));
    PrintText(SJ("･"));
  }
}

// The upper half of a huge disc far below the window: only its top shows,
// as a dome under the rockets.
void DrawGround() {
  StatementBoundary();
  DrawCircle(320, 1240, 840, 11, 1.0f, 0.5f, 1.0f, true);
}

void DrawRocketRow() {
  for (int lane = 1; lane <= 8; ++lane) {
    StatementBoundary();
    const float rocketX = gGame.laneX[static_cast<size_t>(lane)];
    const BlockArray& picture = gGame.rocketFrame == 1 ? gGame.rocketPicA : gGame.rocketPicB;
    PutBlock(RoundToInt(rocketX - 8), RoundToInt(gGame.rocketY), RoundToInt(rocketX + 24),
             RoundToInt(gGame.rocketY + 48), picture, 0);
  }
}
