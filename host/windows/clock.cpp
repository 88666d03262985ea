// The clocks and the waits. A wait blocks in MsgWaitForMultipleObjectsEx
// until a message comes or its due time: on a high-resolution waitable
// timer where the system has one (Windows 10 1803 and later), else on the
// call's own time-out with the system timer at 1 ms (timeBeginPeriod) for
// as long as the program runs. The default tick of 15.6 ms would make
// every frame's wait late.
#include "host/windows/parts.h"

#include <mmsystem.h>

#include "host/windows/wait_rule.h"

namespace win {
namespace {

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, not yet in Debian's mingw-w64
// headers (the value is Windows' own).
constexpr DWORD kHighResolutionTimer = 0x00000002;

}  // namespace

Clock::Clock() {
  QueryPerformanceFrequency(&frequency_);
  timer_ = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
  if (!timer_) periodSet_ = timeBeginPeriod(1) == TIMERR_NOERROR;
}

Clock::~Clock() {
  if (timer_) CloseHandle(timer_);
  if (periodSet_) timeEndPeriod(1);
}

int64_t Clock::MonotonicMicros() const {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const int64_t f = frequency_.QuadPart > 0 ? frequency_.QuadPart : 1;
  return now.QuadPart / f * 1000000 + now.QuadPart % f * 1000000 / f;
}

int64_t Clock::LocalMicrosOfDay() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return ((int64_t{t.wHour} * 60 + t.wMinute) * 60 + t.wSecond) * 1000000 + int64_t{t.wMilliseconds} * 1000;
}

bool Clock::WaitUntil(int64_t deadlineMicros, DWORD wakeMask) {
  const bool noLimit = deadlineMicros == winrules::kNoDeadline;
  const int64_t left = noLimit ? 0 : deadlineMicros - MonotonicMicros();
  if (!noLimit && left <= 0) return true;
  if (timer_ && !noLimit) {
    LARGE_INTEGER due;
    due.QuadPart = winrules::TimerDue100ns(left);
    if (SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
      const DWORD r = MsgWaitForMultipleObjectsEx(1, &timer_, INFINITE, wakeMask, MWMO_INPUTAVAILABLE);
      // A timer that has fired is spent (it resets as the wait takes it):
      // only one still running is stopped.
      if (r == WAIT_OBJECT_0) return false;
      CancelWaitableTimer(timer_);
      return true;
    }
  }
  return MsgWaitForMultipleObjectsEx(0, nullptr, winrules::WaitMillis(left, noLimit), wakeMask, MWMO_INPUTAVAILABLE) !=
         WAIT_TIMEOUT;
}

}  // namespace win
