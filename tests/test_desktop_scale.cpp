// The desktop's scale: what GDK_SCALE and Xft.dpi ask for, every malformed
// value counting as 1, and the largest scale up to it at which the window
// fits the screen.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "host/x11/desktop_scale.h"

namespace {

// The text of a desktop setting and the scale it should give.
struct Asked {
  const char* value;
  int scale;
};

TEST(DesktopScale, GdkScale) {
  // Fractions are cut off, not rounded: "2.5" gives 2, while "0.9" would give 0 and so counts as
  // 1. Blanks around the number and one plus sign are accepted; exponents, hexadecimal and
  // trailing text are not.
  const Asked cases[] = {
      {"1", 1},          {"2", 2},           {"3", 3},         {"100", 100},
      {"2147483647", INT_MAX},                                  // large but an int: fitted later
      {"2147483648", 1}, {"99999999999999999999999", 1},       // beyond an int
      {"0", 1},          {"-1", 1},          {"-0", 1},        {"", 1},
      {"abc", 1},        {"inf", 1},         {"-inf", 1},      {"nan", 1},
      {"infinity", 1},   {"3e9", 1},         {"1e1", 1},       {"0x2", 1},
      {"2x", 1},         {"2 x", 1},         {"2..5", 1},      {".5", 1},
      {"2.5", 2},        {"1.5", 1},         {"2.", 2},        {"0.9", 1},
      {" 2\t", 2},       {"+2", 2},          {"++2", 1},       {"2 2", 1},
  };
  for (const Asked& c : cases) EXPECT_EQ(ScaleFromGdkScale(c.value), c.scale) << '"' << c.value << '"';
}

TEST(DesktopScale, XftDpi) {
  // The expected scales match (dpi + 4) / 96 rounded down, and at least 1: 187 gives 191 / 96, so
  // 1, and 188 gives 192 / 96, so 2. The values from 2147483643 upwards straddle the point where
  // adding 4 would pass INT_MAX.
  const Asked cases[] = {
      {"96", 1},          {"96.0", 1},    {"144", 1},    {"187", 1},    {"188", 2},
      {"191.9", 2},       {"192", 2},     {"288", 3},    {"384", 4},    {"767", 8},
      {"768", 8},         {"100", 1},     {"0", 1},      {"91", 1},     {"92", 1},
      {"2147483643", 22369621},           {"2147483644", 22369621},     {"2147483647", 22369621},
      {"2147483648", 1},  {"-1", 1},      {"-1e10", 1},  {"3e9", 1},    {"abc", 1},
      {"inf", 1},         {"nan", 1},     {"", 1},       {"192dpi", 1},
  };
  for (const Asked& c : cases) EXPECT_EQ(ScaleFromXftDpi(c.value), c.scale) << '"' << c.value << '"';
}

// The window is 640 x 432 at scale 1. On 3840 x 2160 the width allows 6 but the height only 5, so
// 5 is the limit. The result is 1 even where scale 1 does not fit. On the INT_MAX screen the width
// decides, and the next scale up would overflow an int when multiplied by 640.
TEST(DesktopScale, FitsTheScreen) {
  struct Case {
    int requested, screenW, screenH, scale;
  } const cases[] = {
      {1, 1024, 768, 1},       {2, 1024, 768, 1},       {100, 1024, 768, 1},
      {INT_MAX, 1024, 768, 1}, {2, 1280, 864, 2},       {2, 1279, 864, 1},
      {2, 1280, 863, 1},       {3, 3840, 2160, 3},      {100, 3840, 2160, 5},
      {INT_MAX, 3840, 2160, 5}, {8, 5120, 3456, 8},     {9, 5120, 3456, 8},
      {2, 2048, 1536, 2},      {3, 2048, 1536, 3},      {4, 2048, 1536, 3},
      {0, 3840, 2160, 1},      {-5, 3840, 2160, 1},     {INT_MIN, 3840, 2160, 1},
      {4, 639, 432, 1},        {4, 0, 0, 1},            {4, -1, -1, 1},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX / 640},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitScale(c.requested, 640, 432, c.screenW, c.screenH), c.scale)
        << c.requested << " on " << c.screenW << " x " << c.screenH;
}

}  // namespace
