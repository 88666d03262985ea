/*
 * Carries out the game's window, screen-size and input-method calls by passing them to the host in
 * gScreen. Window numbers and other arguments are checked first, so a bad one raises its error
 * before the host is called. The instance test builds its lock's name from life.exeName, which
 * must be set by then.
 */
#include "screen/window_calls.h"

#include <cmath>
#include <cstdio>

#include "screen/program.h"
#include "screen/reports.h"
#include "screen/state.h"

void CheckWindow(int window) {
  if (window != 0) RaiseError(kIllegalFunctionCall);
}

int IsAnotherInstanceRunning() {
  host::Host& h = *gScreen.host;
  const host::LockOutcome lock = h.AcquireInstanceLock("QKZW" + gScreen.life.exeName);
  switch (lock.result) {
    case host::LockResult::Acquired:
      // A window held back until the lock is ours appears here, so a second copy returns -1
      // without showing one.
      if (gScreen.life.showOnceLocked) ShowMainWindow();
      return 0;
    case host::LockResult::HeldByOther:
      return -1;
    case host::LockResult::Failed:
      break;
  }
  // Nothing has been shown yet, and nothing will be: the box says it in
  // the start-up boxes' words, stderr says why and where, and the program
  // ends as the failure it is.
  std::fprintf(stderr, "%s: %s\n", gScreen.life.exeName.c_str(), LockRefusalText(lock.detail).c_str());
  std::fflush(stderr);
  const BoxText box = StartupFailureBox(gScreen.life.exeName, SJ("システムに異常があります"), "");
  h.MessageBox(box.caption, box.text, host::BoxIcon::Stop);
  EndSequence(1);
}

void SetWindowTitle(int window, const Text& text) {
  CheckWindow(window);
  // The limit counts Shift-JIS bytes: 32 double-byte characters fill it.
  if (text.size() > 64) RaiseError(kIllegalFunctionCall);
  gScreen.life.titleUtf8 = SjisToUtf8(text);
  gScreen.host->SetTitle(gScreen.life.titleUtf8);
}

int GetScreenSize(int window, int which) {
  CheckWindow(window);
  if (which < 0 || which > 108) RaiseError(kBadArgument);
  const host::Size s = gScreen.host->ScreenSize();
  switch (which) {
    case 8: return s.width;
    case 10: return s.height;
    case 12: return 32;  // bits per pixel
    case 14: return 1;   // planes
    // Other indexes up to 108 answer 0; 109 raises an error.
    default: return 0;
  }
}

float GetWindowWidth(int window) {
  CheckWindow(window);
  return static_cast<float>(gScreen.host->WindowOuterSize().width);
}

float GetWindowHeight(int window) {
  CheckWindow(window);
  return static_cast<float>(gScreen.host->WindowOuterSize().height);
}

void MoveWindowTo(int window, float x, float y) {
  CheckWindow(window);
  const auto toPixel = [](float v) {
    const float r = std::nearbyint(v);  // ties to even in the default rounding mode
    // Written negated so that NaN fails too; the check must precede the cast, which is undefined
    // outside int's range. 100.5 gives 100, 101.5 gives 102.
    if (!(r >= -2147483648.0f && r < 2147483648.0f)) RaiseError(kBadArgument);
    return static_cast<int>(r);
  };
  const int px = toPixel(x);
  const int py = toPixel(y);
  gScreen.host->MoveWindowOuter(px, py);
}

int GetImeMode(int window) {
  CheckWindow(window);
  return gScreen.host->TextInputActive() ? 1 : 2;
}

void SetImeMode(int window, int mode) {
  CheckWindow(window);
  if (mode < 0 || mode > 7 || mode == 3) RaiseError(kIllegalFunctionCall);
  Lifecycle& life = gScreen.life;
  // Only the first call saves the state, so mode 0 still restores it after later changes.
  if (!life.imeContextSaved) {
    life.imeContextSaved = true;
    life.imeSavedActive = gScreen.host->TextInputActive();
  }
  // Mode 2 switches off; 1 and 4 to 7 switch on.
  const bool on = mode == 0 ? life.imeSavedActive : mode != 2;
  if (!gScreen.host->SetTextInput(on)) RaiseError(kInputMethod);
}
