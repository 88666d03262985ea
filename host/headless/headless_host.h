// A host without a window, for tests: a virtual clock, window events scripted
// at given virtual times, and a record of everything presented.
#pragma once

#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "host/host.h"

class HeadlessHost : public host::Host {
 public:
  HeadlessHost();

  // --- the script -------------------------------------------------------
  // Events become visible to the program once the virtual clock reaches `atMs`
  // (milliseconds of virtual time since the host was made).
  void At(int64_t atMs, host::Event e);
  void AtMicros(int64_t atMicros, host::Event e);
  void TypeAt(int64_t atMs, const std::string& utf8);  // one Character event a character
  void KeyAt(int64_t atMs, host::NamedKey k, bool shift = false) { At(atMs, host::Event::Named(k, shift)); }
  // The user closes the window at `atMs` (the first such time counts).
  void CloseAt(int64_t atMs);
  // Called whenever the program looks for events; a test player can look at
  // the game and script its next keys from here.
  std::function<void(HeadlessHost&)> onPoll;

  // --- the virtual clock ------------------------------------------------
  int64_t NowMicros() const { return nowMicros_; }
  int64_t NowMillis() const { return nowMicros_ / 1000; }
  void Advance(int64_t micros) { nowMicros_ += micros; }
  // Local time of day at virtual time 0, in milliseconds since midnight.
  int32_t startOfDayMillis = 10 * 3600 * 1000;
  // From virtual time `atMs` on, the local clock reads `byMs` later (earlier
  // when negative), as when daylight saving begins or ends or the user sets
  // the clock; the monotonic clock goes on unmoved. Steps add up.
  void StepLocalClockAt(int64_t atMs, int64_t byMs) { clockSteps_.push_back({atMs * 1000, byMs * 1000}); }
  // Virtual time each statement boundary costs.
  int64_t statementMicros = 2;

  // A wait without a time limit with nothing scripted lets this much
  // virtual time pass before it returns empty-handed (a test player in
  // onPoll may then act).
  int64_t idleStepMicros = 1000000;
  // Past this much virtual time the host asks to close the window: a program
  // left waiting with nothing scripted ends instead of running forever.
  int64_t giveUpAtMicros = int64_t{7} * 24 * 3600 * 1000000;

  // --- what the program did ---------------------------------------------
  int presentCount = 0;                        // frames presented
  int presentedParts = 0;                      // rectangles presented, in all frames
  std::vector<uint32_t> lastFrame;             // the last presented image
  host::Rect lastDirty;                        // the box around what the last frame changed
  std::function<void(const uint32_t*)> onPresent;  // sees every presented frame
  // Every frame with its virtual time, when asked for: the box around it and
  // its rectangles, in the order presented.
  struct PresentRecord {
    int64_t micros;
    host::Rect dirty;
    std::vector<host::Rect> parts;
  };
  bool logPresents = false;
  std::vector<PresentRecord> presentLog;
  int waitCount = 0;  // calls of WaitEvent: how often the program blocked
  int beepCount = 0;
  std::vector<int64_t> beepTimesMs;
  std::string title;
  struct Box { std::string caption, text; host::BoxIcon icon; };
  std::vector<Box> boxes;
  int sleepCalls = 0;
  int shownAtPresent = -1;  // presents made before the window was shown; -1: never shown

  // --- the machine ------------------------------------------------------
  host::Size screenSize{1024, 768};
  host::Size frame{6, 73};  // frame and caption added to the 640 x 432 client area
  int windowX = 0, windowY = 0;
  bool textInput = true;         // the input method starts on, as on a real desktop
  bool refuseTextInputOff = false;
  host::LockResult lockResult = host::LockResult::Acquired;
  std::string lockDetail;  // given with a Failed lock
  std::string lockName;

  // host::Host
  bool PollEvent(host::Event& e) override;
  bool WaitEvent(host::Event& e, int64_t timeoutMicros) override;
  bool CloseRequested() override {
    return closeAtMicros_ <= nowMicros_ || nowMicros_ >= giveUpAtMicros;
  }
  void Present(const uint32_t* pixels, std::span<const host::Rect> parts) override;
  double RefreshMillis() override { return 1000.0 / 60.0; }
  void SleepMillis(int ms) override;
  int64_t MonotonicMicros() override { return nowMicros_; }
  int64_t LocalMicrosOfDay() override;
  void Beep() override;
  host::Size ScreenSize() override { return screenSize; }
  host::Size WindowOuterSize() override {
    return {host::kWidth + frame.width, host::kHeight + frame.height};
  }
  void MoveWindowOuter(int x, int y) override { windowX = x; windowY = y; }
  void SetTitle(const std::string& utf8) override { title = utf8; }
  void ShowWindow() override { shownAtPresent = presentCount; }
  bool TextInputActive() override { return textInput; }
  bool SetTextInput(bool on) override;
  host::LockOutcome AcquireInstanceLock(const std::string& name) override;
  void MessageBox(const std::string& caption, const std::string& text, host::BoxIcon icon) override;
  void StatementTick() override { nowMicros_ += statementMicros; }

 private:

  struct Scripted { int64_t atMicros; host::Event e; };
  std::deque<Scripted> script_;  // kept in time order
  int64_t nowMicros_ = 0;
  int64_t closeAtMicros_ = INT64_MAX;  // the first close scripted
  struct ClockStep { int64_t atMicros, byMicros; };
  std::vector<ClockStep> clockSteps_;
};
