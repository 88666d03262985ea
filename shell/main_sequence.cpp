// The game's entry: start-up once, then title screen and game, forever.
#include "screen/input.h"
#include "screen/lifecycle.h"
#include "shell/game.h"

void MainSequence() {
  // A second copy ends silently, before it shows anything.
  StatementBoundary();
  if (IsAnotherInstanceRunning() != 0) EndProgram(0);

  StatementBoundary();
  SetWindowTitle(0, SJ("タイプセイバーＶｅｒ2002.1.5　by ミナモ舎"));

  StatementBoundary();
  gGame.screenWidth = static_cast<float>(GetScreenSize(0, 8));
  gGame.screenHeight = static_cast<float>(GetScreenSize(0, 10));

  StatementBoundary();
  gGame.windowWidth = GetWindowWidth(0);
  gGame.windowHeight = GetWindowHeight(0);

  // Halves are kept: MoveWindowTo rounds them to the even neighbour itself.
  StatementBoundary();
  gGame.x = (gGame.screenWidth - gGame.windowWidth) / 2;
  gGame.y = (gGame.screenHeight - gGame.windowHeight) / 2;

  StatementBoundary();
  MoveWindowTo(0, gGame.x, gGame.y);

  StatementBoundary();
  gGame.firstTitle = 1;

  StatementBoundary();
  EnsureImeOff();

  StatementBoundary();
  InitTables();

  StatementBoundary();
  MakePictures();

  StatementBoundary();
  LoadLetterSets();

  for (;;) {
    StatementBoundary();
    ShowTitleMenu();

    StatementBoundary();
    RunGame();
  }
}

// Mode 2 is "input method closed": keys then arrive as plain characters.
void EnsureImeOff() {
  StatementBoundary();
  if (GetImeMode(0) != 2) SetImeMode(0, 2);
}
