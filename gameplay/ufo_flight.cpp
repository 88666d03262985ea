// The UFO's flight: a new UFO above the lane of its letter, one row down per
// step, and the landing with its explosions; the explosion is shared with a hit.
#include <string_view>

#include "screen/blocks.h"
#include "screen/display.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/lifecycle.h"
#include "screen/text.h"
#include "shell/game.h"

namespace {

// The letters each finger types, lanes 1 to 8 from the left little finger to
// the right little finger.
constexpr std::string_view kLaneLetters[9] = {
    "", "AQZ", "SWX", "DEC", "FGRTVB", "HJYUNM", "KI", "LO", "P",
};

// The picture of a UFO carrying a letter of the given set.
const BlockArray& UfoPicture(float letterSet) {
  switch (RoundToInt(letterSet)) {
    case 1: return gGame.ufoPic1;
    case 2: return gGame.ufoPic2;
    default: return gGame.ufoPic3;
  }
}

// The UFO's 33 x 33 square on a row, drawn with a picture block.
void PutUfoBlock(float row, const BlockArray& picture) {
  const float left = gGame.ufoColumn * gGame.cellWidth - 8;
  const float top = row * gGame.rowHeight - 10;
  PutBlock(RoundToInt(left), RoundToInt(top), RoundToInt(gGame.ufoColumn * gGame.cellWidth + 24),
           RoundToInt(row * gGame.rowHeight + 22), picture, 0);
}

}  // namespace

int LaneOf(const Text& letter) {
  if (letter.size() != 1) return 0;
  for (int lane = 1; lane <= 8; ++lane) {
    if (kLaneLetters[lane].find(letter[0]) != std::string_view::npos) return lane;
  }
  return 0;
}

void StepUfo() {
  StatementBoundary();
  if (gGame.ufoRow == 3) {
    StatementBoundary();
    gGame.previousLetterIndex = gGame.letterIndex;
    // Never the position of the UFO before; in the challenge mode the set is
    // drawn again too, so no two UFOs in a row share a position in any set.
    do {
      StatementBoundary();
      if (gGame.challengeMode == 1) gGame.letterSet = static_cast<float>(RoundToInt(Random(1) * 2) + 1);
      StatementBoundary();
      const float setSize = gGame.setSize[static_cast<size_t>(RoundToInt(gGame.letterSet))];
      gGame.letterIndex = static_cast<float>(RoundToInt((setSize - 1) * Random(1)) + 1);
      StatementBoundary();
    } while (gGame.letterIndex == gGame.previousLetterIndex);
    StatementBoundary();
    const Text& letter = gGame.letters[static_cast<size_t>(RoundToInt(gGame.letterSet))]
                                      [static_cast<size_t>(RoundToInt(gGame.letterIndex))];
    gGame.ufoColumn = gGame.laneX[static_cast<size_t>(LaneOf(letter))] / gGame.cellWidth;
  }

  StatementBoundary();
  PutUfoBlock(gGame.ufoRow, gGame.blankPic);

  StatementBoundary();
  gGame.ufoRow = gGame.ufoRow + 1;

  StatementBoundary();
  PutUfoBlock(gGame.ufoRow, UfoPicture(gGame.letterSet));

  StatementBoundary();
  SetColor(0, 7);
  LocateCursor(0, RoundToInt(gGame.ufoColumn), RoundToInt(gGame.ufoRow));
  PrintText(ToFullWidth(gGame.letters[static_cast<size_t>(RoundToInt(gGame.letterSet))]
                                     [static_cast<size_t>(RoundToInt(gGame.letterIndex))]));

  StatementBoundary();
  if (gGame.ufoRow >= 19) {
    LandUfo();
    gGame.ufoRow = 3;
  }
}

void LandUfo() {
  StatementBoundary();
  DrawExplosion();
  StatementBoundary();
  DrawExplosion();
  StatementBoundary();
  gGame.rocketsLeft = gGame.rocketsLeft - 1;
  StatementBoundary();
  DrawStatusPanel();
}

// Centred on the lower edge of the UFO's picture. The black discs wipe out
// everything within 36 pixels, a low UFO's rocket included; the flame
// animation draws the rocket again afterwards.
void DrawExplosion() {
  const float cx = gGame.ufoColumn * gGame.cellWidth + 10;
  const float cy = gGame.ufoRow * gGame.rowHeight + 22;

  StatementBoundary();
  gGame.rocketFrame = 1;
  DrawRocketRow();

  StatementBoundary();
  Beep();

  StatementBoundary();
  for (float blastRadius = 1; blastRadius <= 36; blastRadius = blastRadius + 1) {
    StatementBoundary();
    int blastColor = 5;
    if (blastRadius >= 16) blastColor = 13;
    if (blastRadius >= 30) blastColor = 15;
    DrawCircle(cx, cy, blastRadius, blastColor, 1.0f, 0, 0, false);
  }

  StatementBoundary();
  WaitTicks(8);

  StatementBoundary();
  for (float blastRadius = 1; blastRadius <= 36; blastRadius = blastRadius + 1) {
    StatementBoundary();
    DrawCircle(cx, cy, blastRadius, 0, 1.0f, 0, 0, true);
  }
}
