/*
 * Reads the system clocks and folds seconds and nanoseconds into one count of microseconds,
 * dropping the remainder.
 */
#include "host/posix/clock.h"

#include <algorithm>
#include <ctime>

int64_t MonotonicMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t LocalMicrosOfDay() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  const int seconds = std::min(local.tm_sec, 59);  // a leap second stays within the day
  // 23:59:59 with 999,999,999 ns gives 86,399,000,000 + 999,999.
  return (int64_t{(local.tm_hour * 60 + local.tm_min) * 60 + seconds}) * 1000000 + ts.tv_nsec / 1000;
}
