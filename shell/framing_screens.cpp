// The screens around a game: get ready, pass, game over, and the farewell;
// and the two small key loops they share.
#include "screen/display.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/lifecycle.h"
#include "screen/text.h"
#include "shell/game.h"

void ShowGetReady() {
  StatementBoundary();
  SetColor(0, 2);
  LocateCursor(0, 25, 0);
  BeginPrint(0);
  PrintItem(SJ("★ ★ ★"), 2);
  PrintItem(SpacingItem(16), 2);
  PrintItem(SJ("★ ★ ★"), 0);
  EndPrint();

  StatementBoundary();
  SetColor(0, 6);
  LocateCursor(0, 34, 0);
  PrintText(SJ("タイプセイバー"));

  StatementBoundary();
  SetColor(0, 5);
  LocateCursor(0, 28, 1);
  if (gGame.challengeMode == 0) {
    PrintText(gGame.modeNames[RoundToInt(gGame.letterSet)]);
  } else {
    PrintText(gGame.modeNames[4]);
  }

  StatementBoundary();
  SetColor(0, 6);
  LocateCursor(0, 27, 8);
  PrintText(SJ("ホームポジションに指を置いて！"));

  StatementBoundary();
  WaitTicks(100);

  // Countdown: full-width 3, 2, 1, then "スタート", one second each.
  StatementBoundary();
  for (float n = 3; n >= 0; n -= 1) {
    StatementBoundary();
    SetColor(0, 2);
    LocateCursor(0, 38, 10);
    PrintText(ToFullWidth(NumberToText(n)));

    StatementBoundary();
    if (n == 0) {
      LocateCursor(0, 38, 10);
      PrintText(SJ("スタート"));
    }

    StatementBoundary();
    WaitTicks(100);
  }

  StatementBoundary();
  LocateCursor(0, 38, 10);
  BeginPrint(0);
  PrintItem(SpacingItem(8), 0);
  EndPrint();

  StatementBoundary();
  LocateCursor(0, 27, 8);
  BeginPrint(0);
  PrintItem(SpacingItem(30), 0);
  EndPrint();

  // Keys typed during the countdown must not fire shots or count as misses.
  StatementBoundary();
  FlushKeys();
}

void ShowPass() {
  StatementBoundary();
  ClearScreen(0, 0);

  StatementBoundary();
  SetColor(0, 6);
  LocateCursor(0, 28, 6);
  PrintText(SJ("★★★★★ 合   格 ★★★★★"));

  // Each test on its own: in challenge mode the challenge line, printed last
  // and at least as long, covers the set's name.
  StatementBoundary();
  if (gGame.letterSet == 1) {
    SetColor(0, 5);
    LocateCursor(0, 28, 8);
    PrintText(SJ("   ホームポジションの練習"));
  }
  StatementBoundary();
  if (gGame.letterSet == 2) {
    SetColor(0, 5);
    LocateCursor(0, 28, 8);
    PrintText(SJ("   上段(QWERTYUIOP)の練習"));
  }
  StatementBoundary();
  if (gGame.letterSet == 3) {
    SetColor(0, 5);
    LocateCursor(0, 28, 8);
    PrintText(SJ("    下段(ZXCVBNM)の練習   "));
  }
  StatementBoundary();
  if (gGame.challengeMode == 1) {
    SetColor(0, 5);
    LocateCursor(0, 28, 8);
    PrintText(SJ("  　 チャレンジモード    "));
  }

  StatementBoundary();
  if (gGame.missCount == 0 && gGame.rocketsLeft == 3) {
    SetColor(0, 6);
    LocateCursor(0, 28, 12);
    PrintText(SJ("☆すばらしいパーフェクトです☆"));
  }

  StatementBoundary();
  SetColor(0, 2);
  LocateCursor(0, 28, 14);
  PrintText(SJ(" スペースキーを押して下さい！"));

  StatementBoundary();
  WaitForSpace();

  StatementBoundary();
  SetColor(0, 7);
  ClearScreen(0, 0);
}

void ShowGameOver() {
  StatementBoundary();
  FlushKeys();

  StatementBoundary();
  ClearScreen(0, 0);

  // The box reaches past the window's bottom edge; it is clipped, and covers
  // the whole window.
  StatementBoundary();
  for (int flash = 1; flash <= 7; ++flash) {
    StatementBoundary();
    DrawLine(0, 0, 640, 480, 0, 15, 2);
    WaitTicks(15);
    DrawLine(0, 0, 640, 480, 0, 0, 2);
    WaitTicks(15);
  }

  StatementBoundary();
  DrawSymbolText(140, 160, SJ("ゲームオーバー"), 3, 3, 13, 0);

  StatementBoundary();
  WaitTicks(200);

  StatementBoundary();
  ClearScreen(0, 0);
}

void ShowClosingScreen() {
  StatementBoundary();
  ClearScreen(0, 0);

  StatementBoundary();
  SetColor(0, 7);
  LocateCursor(0, 28, 12);
  PrintText(SJ("タイプセイバーを終了しました。"));

  StatementBoundary();
  WaitTicks(300);

  StatementBoundary();
  EndProgram(0);
}

// Discards every key typed up to now. Keys typed during the last sleep may
// still wait in the window system, where a flush of the key buffer alone would
// miss them, depending on where the message processing happened to fall.
void FlushKeys() {
  TakePendingMessages();
  do {
    StatementBoundary();
    gGame.key = ReadKey(0);
  } while (!gGame.key.empty());
}

// The input method is forced off on every poll, so that Space arrives as a
// plain half-width blank even if the player switched it on meanwhile.
void WaitForSpace() {
  do {
    StatementBoundary();
    EnsureImeOff();
    gGame.key = ReadKey(0);
    // Nothing typed: wait for the next key rather than spin.
    if (gGame.key.empty()) WaitForEvent();
  } while (gGame.key != " ");
}
