// The deadline arithmetic of the Windows host's waits. No Windows header: the
// native suite tests it too.
//
// A wait is given in microseconds (negative: no limit). It ends at its due
// time on the high-resolution waitable timer, whose due time is in 100 ns
// units, negative for "from now"; without that timer it ends on the
// millisecond time-out of MsgWaitForMultipleObjectsEx, rounded up so that a
// wait never ends before it is due (with timeBeginPeriod(1) it is then late
// by under a millisecond more).
#pragma once

#include <cstdint>
#include <limits>

namespace winrules {

inline constexpr uint32_t kInfiniteMillis = 0xFFFFFFFFu;  // INFINITE
inline constexpr int64_t kNoDeadline = std::numeric_limits<int64_t>::max();

// The monotonic time at which a wait begun at `now` ends, kNoDeadline when
// it has no limit; never overflows.
constexpr int64_t DeadlineMicros(int64_t now, int64_t timeoutMicros) {
  if (timeoutMicros < 0) return kNoDeadline;
  if (timeoutMicros > kNoDeadline - now) return kNoDeadline;
  return now + timeoutMicros;
}

// The waitable timer's due time for what is left, in 100 ns units from now
// (negative, as SetWaitableTimer reads a relative time); 0 when it is due.
constexpr int64_t TimerDue100ns(int64_t leftMicros) {
  if (leftMicros <= 0) return 0;
  if (leftMicros > std::numeric_limits<int64_t>::max() / 10) return std::numeric_limits<int64_t>::min() + 1;
  return -leftMicros * 10;
}

// The time-out of one MsgWaitForMultipleObjectsEx call for what is left:
// whole milliseconds rounded up, never INFINITE for a wait with a limit
// (a very long one is waited for in steps of about 49 days).
constexpr uint32_t WaitMillis(int64_t leftMicros, bool noLimit) {
  if (noLimit) return kInfiniteMillis;
  if (leftMicros <= 0) return 0;
  // Rounded up without overflow, however long the wait.
  const int64_t ms = leftMicros / 1000 + (leftMicros % 1000 != 0 ? 1 : 0);
  return ms >= int64_t{kInfiniteMillis} ? kInfiniteMillis - 1 : static_cast<uint32_t>(ms);
}

// The SetTimer period that resumes the game inside a modal loop when
// `leftMicros` of its wait are left: rounded up, within the system's
// USER_TIMER_MINIMUM (10 ms) and USER_TIMER_MAXIMUM.
inline constexpr uint32_t kTimerMinimumMillis = 10;
inline constexpr uint32_t kTimerMaximumMillis = 0x7FFFFFFF;
constexpr uint32_t ModalTimerMillis(int64_t leftMicros) {
  const uint32_t ms = WaitMillis(leftMicros, false);
  return ms < kTimerMinimumMillis ? kTimerMinimumMillis : ms > kTimerMaximumMillis ? kTimerMaximumMillis : ms;
}

// Whether a pump looks at the queue. A look is a call to the system (on
// wine a round trip to its server), so none is made while the queue was
// found empty less than kQuietMicros ago, by a look that took everything or
// a wait that ran to its due time: a wait ends at once when a message
// comes, and a game that computes without waiting still looks this often.
// Inside a modal loop the pump is what hands back to the loop: always.
inline constexpr int64_t kQuietMicros = 4000;
constexpr bool WorthALook(bool foundEmpty, int64_t emptyForMicros, bool inModalLoop) {
  return !foundEmpty || inModalLoop || emptyForMicros >= kQuietMicros || emptyForMicros < 0;
}

}  // namespace winrules
