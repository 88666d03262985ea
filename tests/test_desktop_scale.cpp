// The desktop's scale: what GDK_SCALE and Xft.dpi ask for, rounded to a
// whole number halves up, every malformed value counting as 1 (the fit to
// the screen: test_window_scale).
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
  const Asked cases[] = {
      {"1", 1},          {"2", 2},           {"3", 3},         {"100", 100},
      {"2147483647", INT_MAX},                                  // large but an int: fitted later
      {"2147483648", 1}, {"99999999999999999999999", 1},       // beyond an int
      {"0", 1},          {"-1", 1},          {"-0", 1},        {"", 1},
      {"abc", 1},        {"inf", 1},         {"-inf", 1},      {"nan", 1},
      {"infinity", 1},   {"3e9", 1},         {"1e1", 1},       {"0x2", 1},
      {"2x", 1},         {"2 x", 1},         {"2..5", 1},      {".5", 1},
      {"2.5", 3},        {"1.5", 2},         {"2.", 2},        {"0.9", 1},
      {"1.49", 1},       {"1.4999", 1},      {"2.25", 2},      {"0.5", 1},
      {" 2\t", 2},       {"+2", 2},          {"++2", 1},       {"2 2", 1},
  };
  for (const Asked& c : cases) EXPECT_EQ(ScaleFromGdkScale(c.value), c.scale) << '"' << c.value << '"';
}

TEST(DesktopScale, XftDpi) {
  const Asked cases[] = {
      {"96", 1},          {"96.0", 1},    {"143", 1},    {"143.9", 1},  {"144", 2},
      {"187", 2},         {"188", 2},     {"239", 2},    {"240", 3},
      {"191.9", 2},       {"192", 2},     {"288", 3},    {"384", 4},    {"767", 8},
      {"768", 8},         {"100", 1},     {"0", 1},      {"91", 1},     {"92", 1},
      {"2147483643", 22369621},           {"2147483644", 22369621},     {"2147483647", 22369621},
      {"2147483648", 1},  {"-1", 1},      {"-1e10", 1},  {"3e9", 1},    {"abc", 1},
      {"inf", 1},         {"nan", 1},     {"", 1},       {"192dpi", 1},
  };
  for (const Asked& c : cases) EXPECT_EQ(ScaleFromXftDpi(c.value), c.scale) << '"' << c.value << '"';
}

// GDK_SCALE, when set and not empty, is asked before Xft.dpi; neither is 1.
TEST(DesktopScale, GdkScaleBeforeXftDpi) {
  struct Both {
    const char* gdk;
    const char* dpi;
    int scale;
  };
  const Both cases[] = {
      {"2", "288", 2}, {"1", "192", 1}, {"abc", "192", 1}, {"", "192", 2}, {nullptr, "192", 2},
      {nullptr, "96", 1}, {nullptr, nullptr, 1}, {"", nullptr, 1}, {"3", nullptr, 3},
  };
  for (const Both& c : cases)
    EXPECT_EQ(DesktopScaleFrom(c.gdk, c.dpi), c.scale) << (c.gdk ? c.gdk : "(unset)") << " " << (c.dpi ? c.dpi : "(none)");
}

}  // namespace
