// The title screen with its mode menu.
#include "screen/blocks.h"
#include "screen/display.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/lifecycle.h"
#include "shell/game.h"

void ShowTitleMenu() {
  // The first title screen shows the pictures MakePictures has just left on
  // the window; later ones put the same five back at the same places.
  StatementBoundary();
  if (gGame.firstTitle == 0) {
    ClearScreen(0, 0);
    PutBlock(RoundToInt(gGame.ufoPic1X), RoundToInt(gGame.ufoPic1Y), RoundToInt(gGame.ufoPic1X + 32),
             RoundToInt(gGame.ufoPic1Y + 32), gGame.ufoPic1, 0);
    PutBlock(RoundToInt(gGame.ufoPic2X), RoundToInt(gGame.ufoPic2Y), RoundToInt(gGame.ufoPic2X + 32),
             RoundToInt(gGame.ufoPic2Y + 32), gGame.ufoPic2, 0);
    PutBlock(RoundToInt(gGame.ufoPic3X), RoundToInt(gGame.ufoPic3Y), RoundToInt(gGame.ufoPic3X + 32),
             RoundToInt(gGame.ufoPic3Y + 32), gGame.ufoPic3, 0);
    PutBlock(RoundToInt(gGame.rocketPicX), RoundToInt(gGame.rocketPicY), RoundToInt(gGame.rocketPicX + 32),
             RoundToInt(gGame.rocketPicY + 48), gGame.rocketPicA, 0);
    PutBlock(540, 360, 572, 408, gGame.rocketPicA, 0);
  }

  StatementBoundary();
  gGame.firstTitle = 0;

  // Star dots. Rounding by adding 0.5 makes the end columns and rows half as
  // likely as the others; the title screen has always looked like that.
  StatementBoundary();
  for (int dot = 1; dot <= 120; ++dot) {
    StatementBoundary();
    const float starColumn = FloorValue(Random(1) * 78 + 0.5f);
    const float starRow = FloorValue(Random(1) * 21 + 0.5f);
    const float starColor = FloorValue(Random(1) * 1 + 0.5f) + 6;
    SetColor(0, RoundToInt(starColor));
    LocateCursor(0, RoundToInt(starColumn), RoundToInt(starRow));
    PrintText(SJ("･"));
  }

  // The texts and the large title, printed over any dots in their cells.
  StatementBoundary();
  SetColor(0, 5);
  LocateCursor(0, 28, 1);
  PrintText(SJ("ブラインドタッチ練習ソフト"));

  StatementBoundary();
  DrawSymbolText(124, 40, SJ("★　　　　　　　　   　　★"), 2, 2, 5, 0);

  StatementBoundary();
  DrawSymbolText(180, 40, SJ("タ イ プ セ イ バ ー"), 2, 2, 13, 0);

  StatementBoundary();
  SetColor(0, 7);
  LocateCursor(0, 22, 5);
  PrintText(SJ("－－－－－－－練習のやり方－－－－－－"));

  StatementBoundary();
  SetColor(0, 6);
  LocateCursor(0, 22, 6);
  PrintText(SJ("ホームポジションに指を置き、落ちてくる"));

  StatementBoundary();
  SetColor(0, 6);
  LocateCursor(0, 22, 7);
  PrintText(SJ("ＵＦＯの中の文字と同じキーを押してね！"));

  StatementBoundary();
  SetColor(0, 2);
  LocateCursor(0, 22, 9);
  PrintText(SJ("    １～４の数字キーを押して下さい！"));

  StatementBoundary();
  SetColor(0, 5);
  LocateCursor(0, 22, 11);
  PrintText(SJ("　   １  ホームポジションの練習"));

  StatementBoundary();
  SetColor(0, 5);
  LocateCursor(0, 22, 13);
  PrintText(SJ("  　 ２  上段(QWERTYUIOP)の練習"));

  StatementBoundary();
  SetColor(0, 5);
  LocateCursor(0, 22, 15);
  PrintText(SJ("   　３  下段(ZXCVBNM)の練習"));

  StatementBoundary();
  SetColor(0, 5);
  LocateCursor(0, 22, 17);
  PrintText(SJ("　   ４  チャレンジモード"));

  // Key loop. Every empty poll stirs the random generator, so the next game
  // depends on how long the player lingers here. Rather than spin, the loop
  // waits for the next key; the wait stirs the generator as though an empty
  // pass had run every 10 microseconds of it (StirRandom makes the same
  // passes, only faster).
  for (;;) {
    StatementBoundary();
    gGame.key = ReadKey(0);

    StatementBoundary();
    if (gGame.key.empty()) {
      const float seedValue = FloorValue(Random(1) * 3000);
      SeedRandom(RoundToInt(seedValue, 32));
      WaitForEventPolling(StirRandom);
      continue;
    }

    StatementBoundary();
    if (gGame.key == "\x1b") ShowClosingScreen();

    StatementBoundary();
    if (gGame.key == "1" || gGame.key == "2" || gGame.key == "3") {
      gGame.letterSet = static_cast<float>(gGame.key[0] - '0');
      gGame.challengeMode = 0;
      return;
    }

    // Challenge mode keeps letterSet: each UFO draws its own set.
    StatementBoundary();
    if (gGame.key == "4") {
      gGame.challengeMode = 1;
      return;
    }
  }
}
