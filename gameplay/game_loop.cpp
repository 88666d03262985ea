// One game: the play area, the get-ready countdown, then the polling loop
// that reads one key a pass, steps the UFO on the clock and tests the endings.
#include <algorithm>
#include <cstdint>

#include "screen/blocks.h"
#include "screen/display.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/lifecycle.h"
#include "shell/game.h"

namespace {

// The clock counts from local midnight and starts again at 0 there.
constexpr int32_t kMillisPerDay = 86400000;

// The flames are shown at 15 frames a second once the interval is 60 ms old
// (once elapsedCentis exceeds tickCentis): frame k of an interval is due
// this many milliseconds after it began.
int32_t FlameFrameDueMillis(float frame) {
  const int32_t first = 10 * (static_cast<int32_t>(gGame.tickCentis) + 1);
  return first + (static_cast<int32_t>(frame) * 200 + 2) / 3;
}

}  // namespace

void SetGameStartValues() {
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
}

void RunGame() {
  StatementBoundary();
  ClearScreen(0, 0);

  StatementBoundary();
  SetGameStartValues();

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
  gGame.flameFrames = 0;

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

    // The flames flicker once the interval is 60 ms old: one flip for each
    // flame frame shown. Flips between two frames would never be seen, so
    // they are not drawn.
    StatementBoundary();
    if (gGame.elapsedCentis > gGame.tickCentis && elapsedMillis >= FlameFrameDueMillis(gGame.flameFrames)) {
      gGame.rocketFrame = -gGame.rocketFrame;
      DrawRocketRow();
      while (elapsedMillis >= FlameFrameDueMillis(gGame.flameFrames)) gGame.flameFrames = gGame.flameFrames + 1;
    }

    StatementBoundary();
    gGame.speedFactor = gGame.ufosLeft - 10;
    if (gGame.speedFactor <= 1) gGame.speedFactor = 1;

    // The interval starts again after the step, so a landing's explosions do
    // not eat into the next one.
    StatementBoundary();
    const bool stepped = gGame.elapsedCentis > gGame.tickCentis * gGame.speedFactor;
    if (stepped) {
      StepUfo();
      gGame.stepStartMillis = ClockMillis();
      gGame.flameFrames = 0;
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

    // Nothing read and nothing stepped: rather than spin, wait for a key, the
    // next step or the next flame frame, whichever comes first.
    StatementBoundary();
    if (gGame.key.empty() && !stepped) {
      const int32_t stepDue = 10 * (static_cast<int32_t>(gGame.tickCentis * gGame.speedFactor) + 1);
      const int32_t due = std::min(stepDue, FlameFrameDueMillis(gGame.flameFrames));
      WaitForEventUntil((gGame.stepStartMillis + due) % kMillisPerDay);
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
    const bool first = gGame.rocketFrame == 1;
    const BlockArray& picture = first ? gGame.rocketPicA : gGame.rocketPicB;
    const int x = RoundToInt(rocketX - 8), y = RoundToInt(gGame.rocketY);
    // A rocket still shown whole needs nothing, or in its other picture only
    // the flame's box: the same pixels as putting it whole.
    if (ShowsBlock(x, y, first ? gGame.rocketPrintA : gGame.rocketPrintB)) continue;
    if (gGame.flameBox.w > 0 && ShowsBlock(x, y, first ? gGame.rocketPrintB : gGame.rocketPrintA)) {
      PutBlockBox(x, y, picture, gGame.flameBox);
      continue;
    }
    PutBlock(x, y, RoundToInt(rocketX + 24), RoundToInt(gGame.rocketY + 48), picture, 0);
  }
}
