// The clocks of a POSIX system, in microseconds.
#pragma once

#include <cstdint>
#include <ctime>

// A clock that never goes back, for pacing and deadlines.
int64_t MonotonicMicros();
// The local time of day since midnight, 0 .. 86,399,999,999.
int64_t LocalMicrosOfDay();

// The local time of day of readings of the system clock. The zone's offset
// changes only at a whole second, so a second's conversion through the zone's
// rules serves every reading within it: the game reads the clock at every
// pass of its loops, and converts at most once for each second it sees.
class LocalDayClock {
 public:
  // The zone's rules: localtime_r, or a stand-in that counts its calls.
  using Convert = tm* (*)(const time_t*, tm*);
  explicit LocalDayClock(Convert convert = localtime_r) : convert_(convert) {}

  int64_t MicrosOfDay(const timespec& now);

 private:
  Convert convert_;
  bool converted_ = false;
  time_t second_ = 0;          // the second last converted
  int64_t secondOfDay_ = 0;    // its local time of day, in whole seconds
};
