// The local time of day of the desktop's clock: converted through the zone's
// rules once for each second read, and still exact across midnight, a clock
// set back or forward, and the zone's own changes of offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "host/posix/clock.h"

namespace {

constexpr int64_t kSecond = 1000000;
int gConversions = 0;

tm* CountedLocaltime(const time_t* t, tm* out) {
  ++gConversions;
  return localtime_r(t, out);
}

// Central European time, with its summer time: no zone file needed.
class LocalClock : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    savedTz_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    gConversions = 0;
  }
  void TearDown() override {
    if (hadTz_) setenv("TZ", savedTz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::string savedTz_;
  bool hadTz_ = false;
};

int64_t Micros(int h, int m, int s, int64_t us = 0) { return ((h * 60 + m) * 60 + s) * kSecond + us; }

TEST_F(LocalClock, OneConversionForEachSecondRead) {
  constexpr time_t kJan3 = 1799017199;   // 2027-01-03 22:59:59 UTC, a second before local midnight
  constexpr time_t kMar28 = 1806195599;  // 2027-03-28 00:59:59 UTC, a second before summer time
  constexpr time_t kOct31 = 1824944399;  // 2027-10-31 00:59:59 UTC, a second before it ends
  const struct {
    time_t sec;
    long nsec;
    int64_t local;
    int conversions;  // so far
    const char* what;
  } readings[] = {
      {kJan3, 0, Micros(23, 59, 59), 1, "the first reading converts"},
      {kJan3, 250000000, Micros(23, 59, 59, 250000), 1, "the same second does not"},
      {kJan3, 999999999, Micros(23, 59, 59, 999999), 1, "nor its last microsecond"},
      {kJan3 + 1, 0, Micros(0, 0, 0), 2, "midnight"},
      {kJan3 + 1, 1000, Micros(0, 0, 0, 1), 2, "after midnight"},
      {kJan3 + 1 - 3600, 5000, Micros(23, 0, 0, 5), 3, "the clock set back an hour"},
      {kJan3 + 1 - 3600, 6000, Micros(23, 0, 0, 6), 3, "within the second set back"},
      {kJan3 + 1, 7000, Micros(0, 0, 0, 7), 4, "and forward again"},
      {kJan3 + 1 + 7 * 3600 + 30, 0, Micros(7, 0, 30), 5, "set forward seven hours"},
      {kMar28, 900000000, Micros(1, 59, 59, 900000), 6, "before summer time"},
      {kMar28 + 1, 0, Micros(3, 0, 0), 7, "summer time begins: the clock leaps an hour"},
      {kMar28 + 1, 1000, Micros(3, 0, 0, 1), 7, "in its first second"},
      {kOct31, 0, Micros(2, 59, 59), 8, "summer time's last second"},
      {kOct31 + 1, 0, Micros(2, 0, 0), 9, "it ends: the clock goes back an hour"},
      {kOct31 + 1, 500000000, Micros(2, 0, 0, 500000), 9, "in its first second"},
  };
  LocalDayClock clock(CountedLocaltime);
  for (const auto& r : readings) {
    EXPECT_EQ(clock.MicrosOfDay(timespec{r.sec, r.nsec}), r.local) << r.what;
    EXPECT_EQ(gConversions, r.conversions) << r.what;
  }
}

tm* LeapSecond(const time_t*, tm* out) {
  *out = tm{};
  out->tm_hour = 23;
  out->tm_min = 59;
  out->tm_sec = 60;
  return out;
}

tm* Unconvertible(const time_t*, tm*) { return nullptr; }

TEST_F(LocalClock, ALeapSecondStaysInTheDayAndAnUnconvertibleTimeCountsFromMidnight) {
  LocalDayClock leap(LeapSecond);
  EXPECT_EQ(leap.MicrosOfDay(timespec{100, 999999000}), Micros(23, 59, 59, 999999));
  LocalDayClock none(Unconvertible);
  EXPECT_EQ(none.MicrosOfDay(timespec{100, 42000}), 42);
}

// The program's own clock agrees with the zone's rules on the real time.
TEST_F(LocalClock, TheSystemClockReadsAsTheZoneHasIt) {
  for (int i = 0; i < 3; ++i) {
    timespec before{}, after{};
    clock_gettime(CLOCK_REALTIME, &before);
    const int64_t local = LocalMicrosOfDay();
    clock_gettime(CLOCK_REALTIME, &after);
    if (before.tv_sec != after.tv_sec) continue;  // a second turned meanwhile: read again
    tm t{};
    localtime_r(&before.tv_sec, &t);
    const int64_t second = (t.tm_hour * 60 + t.tm_min) * 60 + std::min(t.tm_sec, 59);
    EXPECT_GE(local, second * kSecond + before.tv_nsec / 1000);
    EXPECT_LE(local, second * kSecond + after.tv_nsec / 1000);
    return;
  }
  FAIL() << "three readings in a row fell across a second";
}

}  // namespace
