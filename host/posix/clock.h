// The clocks of a POSIX system, in microseconds.
#pragma once

#include <cstdint>

// A clock that never goes back, for pacing and deadlines.
int64_t MonotonicMicros();
// The local time of day since midnight, 0 .. 86,399,999,999.
int64_t LocalMicrosOfDay();
