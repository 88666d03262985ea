// The status panel: UFOs left at the top left, rockets left and input misses
// at the top right.
#include "screen/display.h"
#include "screen/lifecycle.h"
#include "screen/text.h"
#include "shell/game.h"

namespace {

// The counters are printed in full-width digits after a full-width blank.
Text FullWidthCount(float value) { return ToFullWidth(NumberToText(value)); }

}  // namespace

// Each counter is written twice: blanks over the old number first, so that a
// shorter number leaves no digit of the longer one behind.
void DrawStatusPanel() {
  StatementBoundary();
  SetColor(0, 6);
  LocateCursor(0, 0, 0);
  BeginPrint(0);
  PrintItem(SJ("ＵＦＯ"), 2);
  PrintItem(SpacingItem(6), 0);
  EndPrint();

  StatementBoundary();
  LocateCursor(0, 0, 0);
  BeginPrint(0);
  PrintItem(SJ("ＵＦＯ"), 2);
  PrintItem(FullWidthCount(gGame.ufosLeft), 0);
  EndPrint();

  StatementBoundary();
  SetColor(0, 5);
  LocateCursor(0, 62, 0);
  BeginPrint(0);
  PrintItem(SJ("ロケット残数"), 2);
  PrintItem("    ", 0);
  EndPrint();

  StatementBoundary();
  LocateCursor(0, 62, 0);
  BeginPrint(0);
  PrintItem(SJ("ロケット残数"), 2);
  PrintItem(FullWidthCount(gGame.rocketsLeft), 0);
  EndPrint();

  StatementBoundary();
  SetColor(0, 6);
  LocateCursor(0, 62, 1);
  BeginPrint(0);
  PrintItem(SJ("入力ミスの数"), 2);
  PrintItem("    ", 0);
  EndPrint();

  StatementBoundary();
  LocateCursor(0, 62, 1);
  BeginPrint(0);
  PrintItem(SJ("入力ミスの数"), 2);
  PrintItem(FullWidthCount(gGame.missCount), 0);
  EndPrint();
}
