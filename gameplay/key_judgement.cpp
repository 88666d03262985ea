// Every letter the game loop reads becomes a shot from the rocket of the
// finger that types it: a hit on the UFO's letter, an input miss otherwise.
#include "screen/display.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/lifecycle.h"
#include "shell/game.h"

namespace {

// The beam rises from the nose of the lane's rocket, 3 pixels wide.
void DrawBeam(int colour) {
  const float beamX = gGame.laneX[static_cast<size_t>(RoundToInt(gGame.keyLane))];
  DrawLine(beamX + 8, gGame.rocketY, beamX + 10, gGame.shotTopY, 0, colour, 2);
}

}  // namespace

void JudgeKey() {
  StatementBoundary();
  gGame.keyLane = static_cast<float>(LaneOf(gGame.key));
  StatementBoundary();
  FireShot();
}

void FireShot() {
  // While no UFO is on its way (before the first one of a game, and from a
  // hit or a landing until the next step) a letter still fires its beam up to
  // y 46 like an input miss, but there is nothing to hit or to miss: it
  // counts neither as a hit nor as an input miss.
  StatementBoundary();
  const Text& target = gGame.letters[static_cast<size_t>(RoundToInt(gGame.letterSet))]
                                    [static_cast<size_t>(RoundToInt(gGame.letterIndex))];
  if (gGame.ufoRow != 3 && gGame.key == target) {
    gGame.shotTopY = gGame.ufoRow * gGame.rowHeight + 24;
    gGame.hitFlag = 1;
  } else {
    gGame.shotTopY = 46;
    gGame.hitFlag = 0;
  }

  StatementBoundary();
  DrawBeam(5);

  StatementBoundary();
  Beep();
  WaitTicks(10);

  // Black, not the picture beneath: the beam takes away whatever it crossed.
  StatementBoundary();
  DrawBeam(0);

  StatementBoundary();
  if (gGame.hitFlag == 1) {
    ShootDown();
    gGame.ufoRow = 3;
    gGame.hitFlag = 0;
  } else if (gGame.ufoRow != 3) {
    gGame.missCount = gGame.missCount + 1;
    DrawStatusPanel();
  }
}

void ShootDown() {
  StatementBoundary();
  DrawExplosion();

  // Keys typed during the shot and the explosion are thrown away on purpose:
  // one hit, one UFO, however eagerly the player typed.
  StatementBoundary();
  FlushKeys();

  StatementBoundary();
  DrawRocketRow();

  StatementBoundary();
  gGame.ufosLeft = gGame.ufosLeft - 1;

  // Clears stars in columns 64 to 77 of row 2.
  StatementBoundary();
  LocateCursor(0, 64, 2);
  BeginPrint(0);
  PrintItem(SpacingItem(14), 0);
  EndPrint();

  StatementBoundary();
  DrawStatusPanel();
}
