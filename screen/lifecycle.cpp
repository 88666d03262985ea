#include "screen/lifecycle.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "screen/display.h"
#include "screen/font.h"
#include "screen/input.h"
#include "screen/state.h"

ScreenState gScreen;

namespace {

host::Host* gHost = nullptr;

// Longest an idle pump waits when nothing the game does depends on the time
// (the title screen's or the pass screen's wait for a key).
constexpr int kIdleCapMillis = 250;

// The rockets' flames flip on every pass of the game loop, far more often than
// anyone can see; a change that lies wholly in the rocket row is shown at
// about 15 frames a second. Anything else is shown within one refresh.
constexpr int kRocketRowTop = 340;
constexpr int kRocketRowBottom = 388;  // inclusive
constexpr int64_t kFlameFrameMicros = 66667;

// The picture as the window shows it now. Presenting sends only the part that
// really differs from it, and nothing at all when nothing does.
std::vector<uint32_t> gShown;

// The game times its steps in hundredths of a second counted from a clock
// reading of its own (the start of a step interval), so the moments at which
// anything it computes from the clock can change are such a reading plus
// whole hundredths; the local clock's own hundredths would see them up to
// 10 ms late. Which reading starts an interval only the game knows; every
// reading that follows a change beyond the rocket row (a UFO step, a landing,
// a shot, the end of the countdown) is taken as one that may. Its millisecond
// phase (mod 10) is kept a little longer than the longest step interval, and
// an idle wait ends at the next moment of any phase kept. Readings between
// flame frames only repeat the phase of the wait before them.
class ClockPhases {
 public:
  void Reset() {
    seenAt_.fill(kNever);
    last_ = -1;
    lastMicros_ = kNever;
    lastStatement_ = 0;
  }
  void Reading(int32_t millis, int64_t nowMicros, uint64_t statement, bool mayStartInterval) {
    if (mayStartInterval) seenAt_[static_cast<size_t>(millis % 10)] = nowMicros;
    last_ = millis;
    lastMicros_ = nowMicros;
    lastStatement_ = statement;
  }
  // The game reads the clock in a loop: its last reading is recent, both in
  // time and in statements (a pass of the game loop is at most 17).
  bool Watching(int64_t nowMicros, uint64_t statement) const {
    return nowMicros - lastMicros_ <= kWatchingMicros && statement - lastStatement_ <= kWatchingStatements;
  }
  // Whole milliseconds from the clock reading `now` to the next moment of a
  // kept phase (of the local clock's own hundredths when none is kept); 0
  // when one has passed that the game has not seen yet.
  int MillisToNext(int32_t now, int64_t nowMicros) const {
    constexpr int32_t kDay = 86400000;
    const int32_t sinceLast = last_ < 0 ? 0 : (now - last_ + kDay) % kDay;
    int best = -1;
    for (int phase = 0; phase < 10; ++phase) {
      if (nowMicros - seenAt_[static_cast<size_t>(phase)] > kKeepMicros) continue;
      const int d = Until(phase, now, sinceLast);
      if (best < 0 || d < best) best = d;
    }
    return best >= 0 ? best : Until(0, now, sinceLast);
  }

 private:
  static int Until(int phase, int32_t now, int32_t sinceLast) {
    const int back = ((now - phase) % 10 + 10) % 10;  // since the phase last began
    return back < sinceLast ? 0 : 10 - back;
  }

  static constexpr int64_t kNever = INT64_MIN / 2;
  static constexpr int64_t kKeepMicros = 1100000;  // the longest step interval is 1010 ms
  static constexpr int64_t kWatchingMicros = 20000;
  static constexpr uint64_t kWatchingStatements = 40;
  std::array<int64_t, 10> seenAt_{};
  int32_t last_ = -1;
  int64_t lastMicros_ = kNever;
  uint64_t lastStatement_ = 0;
};

// Statement boundaries passed since the program started.
uint64_t gStatements = 0;

ClockPhases gPhases;

bool InRocketRow(host::Rect d) { return d.y >= kRocketRowTop && d.y + d.h <= kRocketRowBottom + 1; }

// What the game drew between two of its clock readings: anything at all, and
// whether the pending change reaches beyond the rocket row or such a change
// was shown meanwhile. (The pump's own flag only covers the time since the
// last pump; it is carried over here before the pump clears it.)
bool gDrewSinceReading = false;
bool gShownBeyondRowSinceReading = false;
bool gDrawnForPump = false;  // drawn since the last pump, before the last reading

bool ChangedBeyondRowSinceReading() {
  Lifecycle& life = gScreen.life;
  const host::Rect d = gScreen.surface.dirty;
  const bool drew = gDrewSinceReading || life.drawnSincePump;
  const bool beyond = drew && ((!d.Empty() && !InRocketRow(d)) || gShownBeyondRowSinceReading);
  gDrawnForPump = gDrawnForPump || life.drawnSincePump;
  life.drawnSincePump = false;
  gDrewSinceReading = false;
  gShownBeyondRowSinceReading = false;
  return beyond;
}

// The host as the services reach it through TheHost(): everything goes
// straight to the real host, except that the game's clock readings are
// noted, and a polling game waits for its clock's next hundredth right
// before reading it (IdleBeforeClockReading).
class ServiceHost final : public host::Host {
 public:
  bool PollEvent(host::Event& e) override { return gHost->PollEvent(e); }
  bool WaitEvent(host::Event& e, int timeoutMs) override { return gHost->WaitEvent(e, timeoutMs); }
  void Present(const uint32_t* pixels, host::Rect dirty) override { gHost->Present(pixels, dirty); }
  double RefreshMillis() override { return gHost->RefreshMillis(); }
  void SleepMillis(int ms) override { gHost->SleepMillis(ms); }
  int64_t MonotonicMicros() override { return gHost->MonotonicMicros(); }
  int32_t LocalMillisOfDay() override;
  void Beep() override { gHost->Beep(); }
  host::Size ScreenSize() override { return gHost->ScreenSize(); }
  host::Size WindowOuterSize() override { return gHost->WindowOuterSize(); }
  void MoveWindowOuter(int x, int y) override { gHost->MoveWindowOuter(x, y); }
  void SetTitle(const std::string& utf8) override { gHost->SetTitle(utf8); }
  bool TextInputActive() override { return gHost->TextInputActive(); }
  bool SetTextInput(bool on) override { return gHost->SetTextInput(on); }
  bool CloseRequested() override { return gHost->CloseRequested(); }
  host::LockOutcome AcquireInstanceLock(const std::string& name) override {
    return gHost->AcquireInstanceLock(name);
  }
  void MessageBox(const std::string& caption, const std::string& text, host::BoxIcon icon) override {
    gHost->MessageBox(caption, text, icon);
  }
  void StatementTick() override { gHost->StatementTick(); }
};

ServiceHost gServiceHost;

// Events that came while the game waited for its clock: the next pump
// dispatches them before anything newer, so keys still enter the key buffer
// only at a pump, in the order typed.
std::deque<host::Event> gHeldEvents;

bool NextEvent(host::Event& e) {
  if (gHeldEvents.empty()) return gHost->PollEvent(e);
  e = gHeldEvents.front();
  gHeldEvents.pop_front();
  return true;
}

// An empty key poll since the last pump, before the game's last clock reading.
bool gEmptyReadForPump = false;

// Microseconds between two refreshes of the display, asked once per present.
int64_t gRefreshMicros = 16667;
int64_t gLastBeyondRowPresentMicros = -1000000;

const Text& ModuleName() { return SJ("タイプセイバー"); }

// Exit code of a close granted now: 0, except while an error report waits,
// where the program ends as the failure it reports however the wait ends.
int gCloseExitCode = 0;

// The end sequence: nothing more is shown, the queue is drained, and the
// program unwinds to RunProgram with its exit code.
[[noreturn]] void EndSequence(int code) {
  Lifecycle& life = gScreen.life;
  if (!life.ending) {
    life.ending = true;
    life.exitCode = code;
    host::Event e;
    if (gHost) {
      while (NextEvent(e)) {
      }
    }
  }
  throw ProgramExit{life.exitCode};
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
    case host::Event::Type::Close:
      // Granted at once, with no question: the program ends within this pump.
      EndSequence(gCloseExitCode);
  }
}

// Shows `part` of the on-screen image and remembers it as shown.
void PresentPart(host::Rect part) {
  const Surface& s = gScreen.surface;
  gHost->Present(s.screen.data(), part);
  for (int y = part.y; y < part.y + part.h; ++y) {
    const size_t at = static_cast<size_t>(y) * host::kWidth + static_cast<size_t>(part.x);
    std::copy_n(s.screen.data() + at, part.w, gShown.data() + at);
  }
  const int64_t now = gHost->MonotonicMicros();
  gScreen.life.lastPresentMicros = now;
  if (!InRocketRow(part)) {
    gLastBeyondRowPresentMicros = now;
    gShownBeyondRowSinceReading = true;
  }
  gRefreshMicros = static_cast<int64_t>(gHost->RefreshMillis() * 1000.0);
}

// The smallest rectangle inside `d` holding every pixel that differs from
// what the window shows; empty when none does.
host::Rect ChangedPart(host::Rect d) {
  const uint32_t* now = gScreen.surface.screen.data();
  const uint32_t* shown = gShown.data();
  int top = -1, bottom = -1, left = d.x + d.w, right = d.x - 1;
  for (int y = d.y; y < d.y + d.h; ++y) {
    const size_t row = static_cast<size_t>(y) * host::kWidth;
    const uint32_t* a = now + row;
    const uint32_t* b = shown + row;
    if (std::equal(a + d.x, a + d.x + d.w, b + d.x)) continue;
    if (top < 0) top = y;
    bottom = y;
    int x = d.x;
    while (x < left && a[x] == b[x]) ++x;
    left = std::min(left, x);
    x = d.x + d.w - 1;
    while (x > right && a[x] == b[x]) --x;
    right = std::max(right, x);
  }
  if (top < 0) return host::Rect{};
  return host::Rect{left, top, right - left + 1, bottom - top + 1};
}

// Microseconds until the pending change may be shown: one flame frame after
// the last present when only the rocket row changed, otherwise one refresh
// after the last present of anything else (a flame frame just shown does not
// hold back a UFO's step).
int64_t MicrosUntilPresentDue() {
  const int64_t now = gHost->MonotonicMicros();
  if (InRocketRow(gScreen.surface.dirty))
    return gScreen.life.lastPresentMicros + std::max(gRefreshMicros, kFlameFrameMicros) - now;
  return gLastBeyondRowPresentMicros + gRefreshMicros - now;
}

// Narrows the pending change to what really differs from the window; true
// when something does.
// The same pending change is compared at most once a millisecond: a loop
// that pumps often would otherwise compare the same rows again and again.
host::Rect gNarrowed{};
int64_t gNarrowedAtMicros = -1000000;

bool NarrowDirty() {
  Surface& s = gScreen.surface;
  if (s.dirty.Empty()) return false;
  const host::Rect d = s.dirty;
  const int64_t now = gHost->MonotonicMicros();
  const bool same = d.x == gNarrowed.x && d.y == gNarrowed.y && d.w == gNarrowed.w && d.h == gNarrowed.h;
  if (same && now - gNarrowedAtMicros < 1000) return true;
  s.dirty = ChangedPart(d);
  gNarrowed = s.dirty;
  gNarrowedAtMicros = now;
  return !s.dirty.Empty();
}

void PresentFrame() {
  Surface& s = gScreen.surface;
  PresentPart(s.dirty);
  s.dirty = host::Rect{};
}

// At a pump: shows the pending change once it is due.
void PresentIfDue() {
  if (gScreen.surface.dirty.Empty() || MicrosUntilPresentDue() > 0) return;
  // A change that turns out to lie only in the rocket row may have to wait
  // for its flame frame after all.
  if (NarrowDirty() && MicrosUntilPresentDue() <= 0) PresentFrame();
}

// A game that polled the keys in vain and now reads the clock again is idling
// in its loop on the clock (the game loop, pass after pass). Right before the
// reading is where a wait belongs: the game then acts on a fresh reading at
// once, whereas a wait in a pump between the reading and what the game does
// with it would hold back a UFO step it has already decided on. The wait ends
// at the next moment the game's hundredths can change, when a frame is due,
// or at once when an event arrives (held for the next pump). Frames of such
// a loop are presented here too, rather than at a pump in mid-pass.
void IdleBeforeClockReading() {
  Lifecycle& life = gScreen.life;
  const bool polled = life.emptyReadSincePump || life.emptyReadSinceClock;
  gEmptyReadForPump = gEmptyReadForPump || life.emptyReadSincePump;
  life.emptyReadSincePump = false;
  life.emptyReadSinceClock = false;
  const int64_t now = gHost->MonotonicMicros();
  if (!polled || life.ending || !gPhases.Watching(now, gStatements)) return;
  // Here, between two passes, the picture is whole: what the last pass drew
  // is shown now when due, never a step half drawn.
  PresentIfDue();
  if (!gHeldEvents.empty()) return;
  int64_t waitMicros = int64_t{1000} * gPhases.MillisToNext(gHost->LocalMillisOfDay(), now);
  if (!gScreen.surface.dirty.Empty()) waitMicros = std::min(waitMicros, std::max<int64_t>(MicrosUntilPresentDue(), 0));
  if (waitMicros <= 0) return;
  host::Event e;
  if (gHost->WaitEvent(e, static_cast<int>((waitMicros + 999) / 1000))) gHeldEvents.push_back(e);
}

int32_t ServiceHost::LocalMillisOfDay() {
  IdleBeforeClockReading();
  const int32_t millis = gHost->LocalMillisOfDay();
  gPhases.Reading(millis, gHost->MonotonicMicros(), gStatements, ChangedBeyondRowSinceReading());
  return millis;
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
  while (!KeyWaiting()) {
    PresentNow();
    host::Event e;
    if (NextEvent(e) || gHost->WaitEvent(e, kIdleCapMillis)) {
      Dispatch(e);
      while (!KeyWaiting() && NextEvent(e)) Dispatch(e);
    }
  }
  caret.Hide();
  EmptyKeyBuffer();
  gScreen.life.breakRequest = false;
  WriteRun("\r\n");
  PresentNow();
  EndSequence(exitCode);
}

bool gReporting = false;

}  // namespace

host::Host& TheHost() { return gServiceHost; }

void CheckWindow(int window) {
  if (window != 0) RaiseError(kIllegalFunctionCall);
}

int RunProgram(host::Host& h, const std::string& exeName, const std::function<void()>& entry) {
  gHost = &h;
  gScreen = ScreenState{};
  gScreen.life.exeName = exeName;
  gScreen.life.titleUtf8 = exeName;
  gReporting = false;
  gCloseExitCode = 0;
  gPhases.Reset();
  gStatements = 0;
  gDrewSinceReading = false;
  gShownBeyondRowSinceReading = false;
  gDrawnForPump = false;
  gEmptyReadForPump = false;
  gHeldEvents.clear();
  gLastBeyondRowPresentMicros = -1000000;
  std::string problem;
  if (!FontsOpen() && !OpenFonts(problem)) {
    ShowStartupFailure(h, exeName, SJ("システムに異常があります"), problem);
    return 1;
  }
  try {
    // The window starts black; show it so, before the game's first statement.
    gShown = gScreen.surface.screen;
    gScreen.surface.dirty = host::Rect{0, 0, host::kWidth, host::kHeight};
    PresentFrame();
    entry();
    EndSequence(0);
  } catch (const ProgramExit& e) {
    return e.code;
  }
}

void StatementBoundary(std::source_location where) {
  Lifecycle& life = gScreen.life;
  gHost->StatementTick();
  ++gStatements;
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

void RunMessagePump() {
  Lifecycle& life = gScreen.life;
  host::Event e;
  bool any = false;
  while (NextEvent(e)) {
    any = true;
    Dispatch(e);
  }
  // A game that found no key waiting is polling; rather than spin, wait for
  // the next event. One that watches the clock waits right before its next
  // reading instead (IdleBeforeClockReading). Otherwise nothing it does
  // depends on time, except what it draws: that is shown within a refresh.
  const bool polled = life.emptyReadSincePump || gEmptyReadForPump;
  const bool watching = gPhases.Watching(gHost->MonotonicMicros(), gStatements);
  if (!any && polled && !watching) {
    const bool drawn = life.drawnSincePump || gDrawnForPump || !gScreen.surface.dirty.Empty();
    int64_t waitMicros = kIdleCapMillis * 1000;
    if (life.clockReadSincePump || drawn) waitMicros = (10 - gHost->LocalMillisOfDay() % 10) * 1000;
    if (drawn) waitMicros = std::min(waitMicros, std::max<int64_t>(MicrosUntilPresentDue(), 0));
    if (waitMicros > 0 && gHost->WaitEvent(e, static_cast<int>((waitMicros + 999) / 1000))) {
      Dispatch(e);
      while (NextEvent(e)) Dispatch(e);
    }
  }
  life.emptyReadSincePump = false;
  gEmptyReadForPump = false;
  life.clockReadSincePump = false;
  gDrewSinceReading = gDrewSinceReading || life.drawnSincePump;
  life.drawnSincePump = false;
  gDrawnForPump = false;
  if (!watching) PresentIfDue();
}

void TakePendingMessages() {
  host::Event e;
  while (NextEvent(e)) Dispatch(e);
}

void PresentNow() {
  if (NarrowDirty()) PresentFrame();
}

void EndProgram(int code) { EndSequence(code); }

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
  switch (gHost->AcquireInstanceLock("QKZW" + gScreen.life.exeName).result) {
    case host::LockResult::Acquired:
      return 0;
    case host::LockResult::HeldByOther:
      return -1;
    case host::LockResult::Failed:
      break;
  }
  RaiseError(kIllegalFunctionCall);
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
