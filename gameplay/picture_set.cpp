// The picture set: the three UFOs and the rocket are drawn once on the window
// from boxes, ellipses and pie slices and captured as image blocks; the
// drawings stay on the window as the first title screen's decoration.
#include "screen/blocks.h"
#include "screen/display.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/lifecycle.h"
#include "shell/game.h"

namespace {

// The UFO at the origin (x, y) with body colour `body`. The parts of the body
// ellipse above row y are painted black again by the hollowing ellipse and the
// box over the top, so nothing is left outside the captured square.
void DrawUfoFigure(int body) {
  const float x = gGame.x;
  const float y = gGame.y;
  StatementBoundary();
  DrawLine(x, y, x + 32, y + 16, 0, body, 2);
  StatementBoundary();
  DrawCircle(x + 16, y + 8, 16, body, 1.5f, 0, 0, true);
  StatementBoundary();
  DrawCircle(x + 16, y, 16, 0, 0.6f, 0, 0, true);
  StatementBoundary();
  DrawCircle(x + 3, y + 10, 2, 5, 3, 0, 0, true);
  StatementBoundary();
  DrawCircle(x + 29, y + 10, 2, 5, 3, 0, 0, true);
  StatementBoundary();
  DrawCircle(x + 16, y + 26, 5, 3, 0.8f, 0, 0.5f, true);
  StatementBoundary();
  DrawLine(x + 1, y + 1, x + 32, y - 18, 0, 0, 2);
  // The window the UFO's letter is printed into.
  StatementBoundary();
  DrawLine(x + 8, y + 12, x + 24, y + 24, 0, 0, 2);
}

// The rocket with its flame at the origin (x, y).
void DrawRocketFigure() {
  const float x = gGame.x;
  const float y = gGame.y;
  // Nose.
  StatementBoundary();
  DrawCircle(x + 16, y + 16, 4, 5, 4, 0.5f, 0, true);
  StatementBoundary();
  DrawCircle(x + 16, y + 16, 3, 14, 4, 0.5f, 0, true);
  // Body.
  StatementBoundary();
  DrawLine(x + 4, y + 16, x + 28, y + 30, 0, 5, 2);
  StatementBoundary();
  DrawLine(x + 5, y + 16, x + 27, y + 30, 0, 14, 2);
  // Fins: black quarter-ellipses cut the body's upper corners, leaving red rims.
  StatementBoundary();
  DrawCircle(x + 4, y + 16, 8, 5, 1.4f, 0, 0.25f, true);
  StatementBoundary();
  DrawCircle(x + 4, y + 16, 7, 0, 1.4f, 0, 0.25f, true);
  StatementBoundary();
  DrawCircle(x + 28, y + 16, 8, 5, 1.4f, 0.25f, 0.5f, true);
  StatementBoundary();
  DrawCircle(x + 28, y + 16, 7, 0, 1.4f, 0.25f, 0.5f, true);
  // Nozzle and legs.
  StatementBoundary();
  DrawLine(x + 14, y + 30, x + 18, y + 32, 0, 1, 2);
  StatementBoundary();
  DrawLine(x + 10, y + 25, x + 12, y + 32, 0, 1, 2);
  StatementBoundary();
  DrawLine(x + 20, y + 25, x + 22, y + 32, 0, 1, 2);
  StatementBoundary();
  DrawLine(x + 15, y + 22, x + 17, y + 32, 0, 1, 2);
  // Window in the nose.
  StatementBoundary();
  DrawCircle(x + 16, y + 11, 2, 2, 1.4f, 0.5f, 0, true);
  StatementBoundary();
  DrawCircle(x + 16, y + 12, 1, 14, 1.4f, 0.5f, 0, true);
  // Flame with its core.
  StatementBoundary();
  DrawCircle(x + 16, y + 32, 4, 13, 2.6666667f, 0, 0.5f, true);
  StatementBoundary();
  DrawCircle(x + 16, y + 32, 2, 5, 3, 0, 0.5f, true);
}

// Captures the square (x, y)-(x + 32, y + 32) into `array`.
void GetSquare(BlockArray& array) {
  GetBlock(RoundToInt(gGame.x), RoundToInt(gGame.y), RoundToInt(gGame.x + 32), RoundToInt(gGame.y + 32),
           array);
}

// Captures the rocket's rectangle (x, y)-(x + 32, y + 48) into `array`.
void GetRocketRect(BlockArray& array) {
  GetBlock(RoundToInt(gGame.x), RoundToInt(gGame.y), RoundToInt(gGame.x + 32), RoundToInt(gGame.y + 48),
           array);
}

}  // namespace

void MakePictures() {
  StatementBoundary();
  gGame.blockElements = 4800;

  StatementBoundary();
  const int upper = RoundToInt(gGame.blockElements);
  gGame.rocketPicA.Dimension(upper);
  gGame.rocketPicB.Dimension(upper);
  gGame.blankPic.Dimension(upper);
  gGame.ufoPic1.Dimension(upper);
  gGame.ufoPic2.Dimension(upper);
  gGame.ufoPic3.Dimension(upper);

  StatementBoundary();
  ClearScreen(0, 0);

  // Captured before anything is drawn: pure background, to erase a UFO with.
  StatementBoundary();
  gGame.x = 1;
  gGame.y = 1;
  GetSquare(gGame.blankPic);

  StatementBoundary();
  gGame.x = 50;
  gGame.y = 20;
  gGame.ufoPic1X = gGame.x;
  gGame.ufoPic1Y = gGame.y;
  DrawUfoFigure(13);
  GetSquare(gGame.ufoPic1);

  StatementBoundary();
  gGame.x = 100;
  gGame.y = 120;
  gGame.ufoPic2X = gGame.x;
  gGame.ufoPic2Y = gGame.y;
  DrawUfoFigure(11);
  GetSquare(gGame.ufoPic2);

  StatementBoundary();
  gGame.x = 540;
  gGame.y = 180;
  gGame.ufoPic3X = gGame.x;
  gGame.ufoPic3Y = gGame.y;
  DrawUfoFigure(14);
  GetSquare(gGame.ufoPic3);

  StatementBoundary();
  gGame.x = 120;
  gGame.y = 360;
  gGame.rocketPicX = gGame.x;
  gGame.rocketPicY = gGame.y;
  DrawRocketFigure();
  GetRocketRect(gGame.rocketPicA);

  // A second rocket for the title screen, at a fixed place.
  StatementBoundary();
  PutBlock(540, 360, 572, 408, gGame.rocketPicA, 0);

  // The second frame: the same rocket with the flame area blacked out.
  StatementBoundary();
  DrawLine(gGame.x, gGame.y + 32, gGame.x + 32, gGame.y + 48, -1, 0, 2);

  StatementBoundary();
  GetRocketRect(gGame.rocketPicB);

  StatementBoundary();
  PutBlock(RoundToInt(gGame.x), RoundToInt(gGame.y), RoundToInt(gGame.x + 32), RoundToInt(gGame.y + 48),
           gGame.rocketPicA, 0);

  gGame.flameBox = BlockDifference(gGame.rocketPicA, gGame.rocketPicB);
  gGame.rocketPrintA = BlockPrint(gGame.rocketPicA);
  gGame.rocketPrintB = BlockPrint(gGame.rocketPicB);
}
