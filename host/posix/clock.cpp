#include "host/posix/clock.h"

#include <algorithm>

int64_t MonotonicMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t LocalDayClock::MicrosOfDay(const timespec& now) {
  // A clock set back or forward reads another second, and so converts anew.
  if (!converted_ || now.tv_sec != second_) {
    tm local{};
    convert_(&now.tv_sec, &local);  // a time it cannot convert counts from midnight
    const int seconds = std::min(local.tm_sec, 59);  // a leap second stays within the day
    secondOfDay_ = (local.tm_hour * 60 + local.tm_min) * 60 + seconds;
    second_ = now.tv_sec;
    converted_ = true;
  }
  return secondOfDay_ * 1000000 + now.tv_nsec / 1000;
}

int64_t LocalMicrosOfDay() {
  thread_local LocalDayClock clock;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return clock.MicrosOfDay(ts);
}
