/*
 * Simulates a window and its clocks on one counter, nowMicros_, which waits, sleeps and statement
 * ticks move forward without real delay. Scripted events sit in a time-ordered queue and come out
 * through PollEvent once the counter reaches them; WaitEvent jumps straight to the next one.
 * Output calls such as Present and Beep are recorded in public fields for a test to read.
 */
#include "host/headless/headless_host.h"

#include <algorithm>

#include "host/typed.h"

HeadlessHost::HeadlessHost() : lastFrame(host::kWidth * host::kHeight, 0xFF000000u) {}

void HeadlessHost::At(int64_t atMs, host::Event e) { AtMicros(atMs * 1000, e); }

void HeadlessHost::AtMicros(int64_t at, host::Event e) {
  // Stable: events scripted for the same moment come out in the order given.
  auto pos = std::upper_bound(script_.begin(), script_.end(), at,
                              [](int64_t t, const Scripted& s) { return t < s.atMicros; });
  script_.insert(pos, Scripted{at, e});
}

void HeadlessHost::CloseAt(int64_t atMs) { closeAtMicros_ = std::min(closeAtMicros_, atMs * 1000); }

// The characters all share one time and keep their order because AtMicros inserts after equal
// times.
void HeadlessHost::TypeAt(int64_t atMs, const std::string& chars) {
  for (const char32_t c : host::CodePointsOfUtf8(chars)) At(atMs, host::Event::Char(c));
}

bool HeadlessHost::PollEvent(host::Event& e) {
  // Runs before the queue is looked at, so an event it scripts for the current moment can be
  // returned by this same call.
  if (onPoll) onPoll(*this);
  if (script_.empty() || script_.front().atMicros > nowMicros_) return false;
  e = script_.front().e;
  script_.pop_front();
  return true;
}

bool HeadlessHost::WaitEvent(host::Event& e, int64_t timeoutMicros) {
  ++waitCount;
  if (PollEvent(e)) return true;
  if (CloseRequested()) return false;
  // A close scheduled within the wait ends it then, as a close box would.
  const int64_t deadline =
      std::min(nowMicros_ + (timeoutMicros < 0 ? idleStepMicros : timeoutMicros), closeAtMicros_);
  // With the clock at 0 and an event at 5 ms, a 10 ms wait moves the clock to 5 ms and returns the
  // event; a 2 ms wait stops at 2 ms with false. An event due exactly at the deadline still comes
  // out.
  if (!script_.empty() && script_.front().atMicros <= deadline) {
    nowMicros_ = std::max(nowMicros_, script_.front().atMicros);
    return PollEvent(e);
  }
  nowMicros_ = deadline;
  return false;
}

void HeadlessHost::Present(const uint32_t* pixels, std::span<const host::Rect> parts) {
  ++presentCount;
  presentedParts += static_cast<int>(parts.size());
  lastDirty = host::Rect{};
  for (const host::Rect& d : parts) {
    // Taken whole, since a union with the empty rectangle would stretch the box to (0, 0).
    if (lastDirty.Empty()) {
      lastDirty = d;
    } else {
      const int x0 = std::min(lastDirty.x, d.x), y0 = std::min(lastDirty.y, d.y);
      const int x1 = std::max(lastDirty.x + lastDirty.w, d.x + d.w);
      const int y1 = std::max(lastDirty.y + lastDirty.h, d.y + d.h);
      lastDirty = host::Rect{x0, y0, x1 - x0, y1 - y0};
    }
    // Only the changed parts differ from the last frame.
    const int x0 = std::clamp(d.x, 0, host::kWidth), x1 = std::clamp(d.x + d.w, 0, host::kWidth);
    // Clipped so that a part reaching outside the client area can't write beyond lastFrame;
    // lastDirty and the log keep the unclipped values.
    const int y0 = std::clamp(d.y, 0, host::kHeight), y1 = std::clamp(d.y + d.h, 0, host::kHeight);
    for (int y = y0; y < y1; ++y) {
      const size_t row = static_cast<size_t>(y) * host::kWidth;
      std::copy(pixels + row + x0, pixels + row + x1, lastFrame.begin() + static_cast<std::ptrdiff_t>(row) + x0);
    }
  }
  if (logPresents) presentLog.push_back({nowMicros_, lastDirty, {parts.begin(), parts.end()}});
  if (onPresent) onPresent(pixels);
}

void HeadlessHost::SleepMillis(int ms) {
  ++sleepCalls;
  // Without this return, a close time already past would set the clock back in the minimum below.
  if (CloseRequested()) return;
  const int64_t until = nowMicros_ + static_cast<int64_t>(std::max(ms, 0)) * 1000;
  // A close requested during the sleep ends it.
  nowMicros_ = std::min(until, closeAtMicros_);
}

int64_t HeadlessHost::LocalMicrosOfDay() {
  constexpr int64_t kDay = int64_t{86400000} * 1000;
  int64_t local = int64_t{startOfDayMillis} * 1000 + nowMicros_;
  for (const ClockStep& s : clockSteps_)
    if (s.atMicros <= nowMicros_) local += s.byMicros;
  // The second remainder handles a negative sum: 10:00 stepped back 11 hours is -1 hour, which
  // becomes 23:00.
  return (local % kDay + kDay) % kDay;
}

void HeadlessHost::Beep() {
  ++beepCount;
  beepTimesMs.push_back(NowMillis());
}

bool HeadlessHost::SetTextInput(bool on) {
  // Only switching off can be refused, and textInput then keeps its value.
  if (!on && refuseTextInputOff) return false;
  textInput = on;
  return true;
}

host::LockOutcome HeadlessHost::AcquireInstanceLock(const std::string& name) {
  lockName = name;
  return {lockResult, lockDetail};
}

void HeadlessHost::MessageBox(const std::string& caption, const std::string& text,
                              host::BoxIcon icon) {
  boxes.push_back({caption, text, icon});
}
