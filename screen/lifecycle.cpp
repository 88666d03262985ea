#include "screen/lifecycle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "screen/display.h"
#include "screen/font.h"
#include "screen/input.h"
#include "screen/state.h"

ScreenState gScreen;

namespace {

host::Host* gHost = nullptr;

// A pump takes everything the window system holds, but never more than its
// queue can: a flood that goes on as fast as it is taken cannot hold a pump.
constexpr int kEventsPerPump = 1 << 16;
// The end sequence's drain of the queue is bounded in events and in time.
constexpr int kEventsAtEnd = 4096;
constexpr int64_t kDrainMicrosAtEnd = 50000;

// A polling loop that waits instead of spinning is paid its empty passes at
// this rate, and at least once a second while the wait goes on.
constexpr int64_t kPassMicros = 10;
constexpr int64_t kPassSliceMicros = 1000000;

constexpr int64_t kMicrosPerDay = int64_t{86400000} * 1000;

// The picture as the window shows it now. Presenting sends only the part that
// really differs from it, and nothing at all when nothing does.
std::vector<uint32_t> gShown;
int64_t gRefreshMicros = 16667;

// Waiting time not yet paid for in empty passes.
int64_t gUnpaidPassMicros = 0;

const Text& ModuleName() { return SJ("タイプセイバー"); }

// Exit code of a close granted now: 0, except while an error report waits,
// where the program ends as the failure it reports however the wait ends.
int gCloseExitCode = 0;
bool gReporting = false;

// The end sequence: nothing more is shown, the queue is drained (within
// bounds: a flood must not hold the end), and the program unwinds to
// RunProgram with its exit code.
[[noreturn]] void EndSequence(int code) {
  Lifecycle& life = gScreen.life;
  if (!life.ending) {
    life.ending = true;
    life.exitCode = code;
    if (gHost) {
      host::Event e;
      const int64_t until = gHost->MonotonicMicros() + kDrainMicrosAtEnd;
      for (int n = 0; n < kEventsAtEnd && gHost->MonotonicMicros() < until && gHost->PollEvent(e); ++n) {
      }
    }
  }
  throw ProgramExit{life.exitCode};
}

// A close is granted at once, with no question, wherever the request waits in
// the queue: nothing the program could still do would be seen.
void TakeCloseRequest() {
  if (gHost->CloseRequested()) EndSequence(gCloseExitCode);
}

void Dispatch(const host::Event& e) {
  switch (e.type) {
    case host::Event::Type::Character:
    case host::Event::Type::Named:
    case host::Event::Type::Modifier:
      HandleKeyEvent(e);
      break;
    case host::Event::Type::Repaint:
      RepaintWindow();
      break;
  }
}

// Dispatches what the window system holds now, up to a pump's worth.
void DispatchQueued() {
  TakeCloseRequest();
  host::Event e;
  for (int n = 0; n < kEventsPerPump && gHost->PollEvent(e); ++n) Dispatch(e);
}

// What the last ChangedPart found on each row: its first and last pixel that
// differ from what the window shows (first > last: the row is the same).
struct RowChange {
  int16_t first = 1, last = 0;
};
std::array<RowChange, host::kHeight> gRowChanges;

// Shows `part` of the on-screen image, as ChangedPart has just found it, and
// remembers it as shown: only the pixels that differ are copied, so a beam
// and the flames far below it cost their own pixels, not the box around both.
void PresentPart(host::Rect part) {
  const Surface& s = gScreen.surface;
  gHost->Present(s.screen.data(), part);
  for (int y = part.y; y < part.y + part.h; ++y) {
    const RowChange c = gRowChanges[static_cast<size_t>(y)];
    if (c.first > c.last) continue;
    const size_t at = static_cast<size_t>(y) * host::kWidth + static_cast<size_t>(c.first);
    std::copy_n(s.screen.data() + at, c.last - c.first + 1, gShown.data() + at);
  }
  gRefreshMicros = static_cast<int64_t>(gHost->RefreshMillis() * 1000.0);
}

// The smallest rectangle inside `d` holding every pixel that differs from
// what the window shows; empty when none does. Notes each row's changed
// span for PresentPart.
host::Rect ChangedPart(host::Rect d) {
  const uint32_t* now = gScreen.surface.screen.data();
  const uint32_t* shown = gShown.data();
  int top = -1, bottom = -1, left = d.x + d.w, right = d.x - 1;
  constexpr int kChunk = 16;
  constexpr size_t kChunkBytes = kChunk * sizeof(uint32_t);
  for (int y = d.y; y < d.y + d.h; ++y) {
    const size_t row = static_cast<size_t>(y) * host::kWidth;
    const uint32_t* a = now + row;
    const uint32_t* b = shown + row;
    RowChange& c = gRowChanges[static_cast<size_t>(y)];
    // The first and the last differing pixel, found a chunk at a time.
    const int end = d.x + d.w;
    if (std::memcmp(a + d.x, b + d.x, static_cast<size_t>(d.w) * sizeof(uint32_t)) == 0) {
      c = RowChange{};
      continue;
    }
    int x = d.x;
    while (x + kChunk <= end && std::memcmp(a + x, b + x, kChunkBytes) == 0) x += kChunk;
    while (a[x] == b[x]) ++x;  // stops inside the row: a pixel of it differs
    int r = end - 1;
    while (r - kChunk >= x && std::memcmp(a + r - kChunk + 1, b + r - kChunk + 1, kChunkBytes) == 0) r -= kChunk;
    while (a[r] == b[r]) --r;  // stops at x at the latest: a[x] differs
    c = RowChange{static_cast<int16_t>(x), static_cast<int16_t>(r)};
    if (top < 0) top = y;
    bottom = y;
    left = std::min(left, x);
    right = std::max(right, r);
  }
  if (top < 0) return host::Rect{};
  return host::Rect{left, top, right - left + 1, bottom - top + 1};
}

// At a pump: what changed is shown once it has waited for a refresh, so a
// long stretch of drawing without a wait is still seen. Drawing that a wait
// or a sleep soon follows (nearly all) is shown there, whole: a pump in the
// middle of it shows nothing half drawn.
int64_t gPendingSinceMicros = -1;  // when a pump first saw the pending change
void PresentIfDue() {
  if (gScreen.surface.dirty.Empty()) {
    gPendingSinceMicros = -1;
    return;
  }
  const int64_t now = gHost->MonotonicMicros();
  if (gPendingSinceMicros < 0) gPendingSinceMicros = now;
  if (now - gPendingSinceMicros < gRefreshMicros) return;
  PresentNow();
}

// Presents, then waits at most `timeoutMicros` (no limit when negative) for a
// window event and processes it with whatever else came, as a pump does.
// True when an event came, or when a key already waits in the key buffer (a
// pump just before the wait may have brought it): the loop reads it at once.
bool WaitAndDispatch(int64_t timeoutMicros) {
  PresentNow();
  TakeCloseRequest();
  if (KeyWaiting()) return true;
  host::Event e;
  if (!gHost->WaitEvent(e, timeoutMicros)) {
    TakeCloseRequest();
    return false;
  }
  Dispatch(e);
  DispatchQueued();
  return true;
}

// Microseconds from the local time `now` to `until`, across midnight; 0
// once it has passed (a time up to half a day back counts as passed).
int64_t MicrosUntil(int64_t until, int64_t now) {
  int64_t d = (until - now) % kMicrosPerDay;
  if (d < 0) d += kMicrosPerDay;
  return d > kMicrosPerDay / 2 ? 0 : d;
}

// The text caret of the reports: 2 pixels wide, one cell high, at the text
// cursor, drawn on the on-screen image only.
struct Caret {
  std::vector<uint32_t> saved;
  int x = 0, y = 0;
  void Show() {
    Surface& s = gScreen.surface;
    x = s.cursorColumn * kCellWidth;
    y = s.cursorRow * kCellHeight;
    saved.clear();
    for (int j = 0; j < kCellHeight; ++j) {
      for (int i = 0; i < 2; ++i) {
        uint32_t& p = s.screen[static_cast<size_t>((y + j) * host::kWidth + x + i)];
        saved.push_back(p);
        p = kTextColours[static_cast<size_t>(s.textColour & 7)];
      }
    }
    s.caretVisible = true;
    MarkDirty(x, y, 2, kCellHeight);
  }
  void Hide() {
    Surface& s = gScreen.surface;
    size_t k = 0;
    for (int j = 0; j < kCellHeight; ++j)
      for (int i = 0; i < 2; ++i) s.screen[static_cast<size_t>((y + j) * host::kWidth + x + i)] = saved[k++];
    s.caretVisible = false;
    MarkDirty(x, y, 2, kCellHeight);
  }
};

// Steps 2-4 of the break handling, shared by the error report: shows the
// text, waits for a key (a close ends the program at once) and ends.
[[noreturn]] void WaitForKeyAndEnd(int exitCode) {
  gCloseExitCode = exitCode;
  EmptyKeyBuffer();
  RepaintWindow();
  Caret caret;
  caret.Show();
  while (!KeyWaiting()) WaitAndDispatch(-1);
  caret.Hide();
  EmptyKeyBuffer();
  gScreen.life.breakRequest = false;
  WriteRun("\r\n");
  PresentNow();
  EndSequence(exitCode);
}

}  // namespace

host::Host& TheHost() { return *gHost; }

void ShowMainWindow() {
  Lifecycle& life = gScreen.life;
  if (life.windowShown) return;
  life.windowShown = true;
  gHost->ShowWindow();
}

void CheckWindow(int window) {
  if (window != 0) RaiseError(kIllegalFunctionCall);
}

int RunProgram(host::Host& h, const std::string& exeName, const std::function<void()>& entry,
               ShowWhen show) {
  gHost = &h;
  gScreen = ScreenState{};
  gScreen.life.exeName = exeName;
  gScreen.life.titleUtf8 = exeName;
  gReporting = false;
  gCloseExitCode = 0;
  gUnpaidPassMicros = 0;
  gPendingSinceMicros = -1;
  std::string problem;
  if (!FontsOpen() && !OpenFonts(problem)) {
    ShowStartupFailure(h, exeName, SJ("システムに異常があります"), problem);
    return 1;
  }
  try {
    // The window starts black, as the on-screen image does: nothing to show
    // before the game draws.
    gShown = gScreen.surface.screen;
    gScreen.life.showOnceLocked = show == ShowWhen::OnceLocked;
    if (!gScreen.life.showOnceLocked) ShowMainWindow();
    entry();
    EndSequence(0);
  } catch (const ProgramExit& e) {
    return e.code;
  }
}

void StatementBoundary(std::source_location where) {
  Lifecycle& life = gScreen.life;
  gHost->StatementTick();
  if (life.pumpCountdown == 0) {
    life.pumpCountdown = life.pumpInterval;
    RunMessagePump();
  } else {
    --life.pumpCountdown;
  }
  if (life.breakRequest) {
    life.breakRequest = false;
    RunBreakHandling();
  }
  life.currentLine = static_cast<int16_t>(where.line());
}

void RunMessagePump() {
  DispatchQueued();
  PresentIfDue();
}

void TakePendingMessages() { DispatchQueued(); }

void PresentNow() {
  Surface& s = gScreen.surface;
  if (s.dirty.Empty()) return;
  s.dirty = ChangedPart(s.dirty);
  if (s.dirty.Empty()) return;
  PresentPart(s.dirty);
  s.dirty = host::Rect{};
  gPendingSinceMicros = -1;
}

void WaitForEvent() {
  while (!WaitAndDispatch(-1)) {
  }
}

void WaitForEventUntil(int32_t clockMillis) {
  for (;;) {
    const int64_t left = MicrosUntil(int64_t{clockMillis} * 1000, gHost->LocalMicrosOfDay());
    if (left <= 0 || WaitAndDispatch(left)) return;
  }
}

void WaitForEventPolling(const std::function<void(int64_t passes)>& emptyPasses) {
  PresentNow();
  TakeCloseRequest();
  if (KeyWaiting()) return;
  int64_t from = gHost->MonotonicMicros();
  for (;;) {
    host::Event e;
    const bool got = gHost->WaitEvent(e, kPassSliceMicros);
    const int64_t now = gHost->MonotonicMicros();
    gUnpaidPassMicros += now - from;
    from = now;
    emptyPasses(gUnpaidPassMicros / kPassMicros);
    gUnpaidPassMicros %= kPassMicros;
    if (got) {
      Dispatch(e);
      DispatchQueued();
      return;
    }
    TakeCloseRequest();
  }
}

void SleepUnpumped(int ms) {
  PresentNow();
  if (ms > 0) gHost->SleepMillis(ms);
  TakeCloseRequest();
}

void EndProgram(int code) { EndSequence(code); }

void RunBreakHandling() {
  Lifecycle& life = gScreen.life;
  life.breakRequest = false;
  const Text text = SJ("\r\n中断しました") + " " + ModuleName() + "[" +
                    std::to_string(static_cast<unsigned>(static_cast<uint16_t>(life.currentLine))) +
                    SJ("行]") + " " + SJ("\r\n任意のキーを押してください");
  gReporting = true;
  WriteRun(text);
  WaitForKeyAndEnd(0);
}

void RaiseError(int number) {
  Lifecycle& life = gScreen.life;
  // Errors while ending, or while a report is already shown, are not reported again.
  if (life.ending || gReporting || gHost == nullptr) EndSequence(life.ending ? life.exitCode : 1);
  gReporting = true;
  const Text text = "\r\n" + ModuleName() + " [" +
                    std::to_string(static_cast<unsigned>(static_cast<uint16_t>(life.currentLine))) +
                    SJ("行]:エラー[") + std::to_string(number) + "]" +
                    SJ("\r\n任意のキーを押してください");
  WriteRun(text);
  // An error is a failure: the program reports it with a nonzero exit code.
  WaitForKeyAndEnd(1);
}

int IsAnotherInstanceRunning() {
  const host::LockOutcome lock = gHost->AcquireInstanceLock("QKZW" + gScreen.life.exeName);
  switch (lock.result) {
    case host::LockResult::Acquired:
      if (gScreen.life.showOnceLocked) ShowMainWindow();
      return 0;
    case host::LockResult::HeldByOther:
      return -1;
    case host::LockResult::Failed:
      break;
  }
  // Nothing has been shown yet, and nothing will be: the box says why and
  // where (the SDL host writes it to stderr as well), and the program ends
  // as the failure it is.
  gHost->MessageBox(gScreen.life.exeName, LockRefusalText(lock.detail), host::BoxIcon::Stop);
  EndSequence(1);
}

std::string LockRefusalText(const std::string& detailUtf8) {
  return "cannot take the single-instance lock: " + detailUtf8;
}

void SetWindowTitle(int window, const Text& text) {
  CheckWindow(window);
  if (text.size() > 64) RaiseError(kIllegalFunctionCall);
  gScreen.life.titleUtf8 = SjisToUtf8(text);
  gHost->SetTitle(gScreen.life.titleUtf8);
}

int GetScreenSize(int window, int which) {
  CheckWindow(window);
  if (which < 0 || which > 108) RaiseError(kBadArgument);
  const host::Size s = gHost->ScreenSize();
  switch (which) {
    case 8: return s.width;
    case 10: return s.height;
    case 12: return 32;  // bits per pixel
    case 14: return 1;   // planes
    default: return 0;
  }
}

float GetWindowWidth(int window) {
  CheckWindow(window);
  return static_cast<float>(gHost->WindowOuterSize().width);
}

float GetWindowHeight(int window) {
  CheckWindow(window);
  return static_cast<float>(gHost->WindowOuterSize().height);
}

void MoveWindowTo(int window, float x, float y) {
  CheckWindow(window);
  const auto toPixel = [](float v) {
    const float r = std::nearbyint(v);  // ties to even in the default rounding mode
    if (!(r >= -2147483648.0f && r < 2147483648.0f)) RaiseError(kBadArgument);
    return static_cast<int>(r);
  };
  const int px = toPixel(x);
  const int py = toPixel(y);
  gHost->MoveWindowOuter(px, py);
}

int GetImeMode(int window) {
  CheckWindow(window);
  return gHost->TextInputActive() ? 1 : 2;
}

void SetImeMode(int window, int mode) {
  CheckWindow(window);
  if (mode < 0 || mode > 7 || mode == 3) RaiseError(kIllegalFunctionCall);
  Lifecycle& life = gScreen.life;
  if (!life.imeContextSaved) {
    life.imeContextSaved = true;
    life.imeSavedActive = gHost->TextInputActive();
  }
  const bool on = mode == 0 ? life.imeSavedActive : mode != 2;
  if (!gHost->SetTextInput(on)) RaiseError(kInputMethod);
}

FaultTextParts UnrecoverableFaultTextParts() {
  return {"続行不可能なエラーが発生しました " + SjisToUtf8(ModuleName()) + " [", "行]\r\n"};
}

void ReportUnrecoverableFault() {
  if (gHost == nullptr) return;
  const Lifecycle& life = gScreen.life;
  const FaultTextParts parts = UnrecoverableFaultTextParts();
  const std::string text =
      parts.before + std::to_string(static_cast<unsigned>(static_cast<uint16_t>(life.currentLine))) + parts.after;
  gHost->MessageBox(life.titleUtf8, text, host::BoxIcon::Error);
}

void ShowStartupFailure(host::Host& h, const std::string& exeName, const Text& sjisText,
                        const std::string& detailUtf8) {
  std::string text = SjisToUtf8(sjisText);
  if (!detailUtf8.empty()) text += "\n\n" + detailUtf8;
  h.MessageBox(exeName + ".EXE", text, host::BoxIcon::Stop);
}
