// The window's whole-number scale, one rule for the Linux desktop and
// Windows: the desktop's scale rounded halves up, at least 1, then made
// smaller until the window and its frame fit the work area and stay within
// the largest window the window system makes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "host/desktop/window_scale.h"

namespace {

using desktop::Room;

// WholeScale must take any int64_t. Zero and negative scales come out as 1, and results too big
// for an int stop at INT_MAX, so adding 50 before the division would overflow on the INT64_MAX
// row.
TEST(WindowScale, TheDesktopsScaleRoundedHalvesUpAtLeastOne) {
  struct Case { int64_t hundredths; int scale; };
  // Halves decide the step: 149 stays 1 while 150 becomes 2, and 249 stays 2 while 250 becomes 3.
  // 214748364700 is exactly INT_MAX times 100, the last value that needs no clamp.
  const Case cases[] = {
      {100, 1}, {125, 1}, {149, 1}, {150, 2}, {175, 2}, {200, 2}, {249, 2}, {250, 3},
      {300, 3}, {350, 4}, {99, 1},  {50, 1},  {1, 1},   {0, 1},   {-100, 1}, {INT64_MIN, 1},
      {214748364700, INT_MAX}, {INT64_MAX, INT_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(desktop::WholeScale(c.hundredths), c.scale) << c.hundredths << " %";
}

// 96 dpi counts as 100 %, so 144 dpi is 150 % and rounds up to 2, while 143 dpi is just under 149
// % and stays 1. The INT_MAX row needs 64-bit arithmetic, since dpi times 100 no longer fits an
// int.
TEST(WindowScale, WindowsDpiAsTheDesktopsScale) {
  struct Case { int dpi, scale; };
  const Case cases[] = {
      {96, 1},  {120, 1}, {143, 1}, {144, 2}, {168, 2}, {192, 2}, {239, 2},
      {240, 3}, {288, 3}, {336, 4}, {384, 4}, {48, 1},  {47, 1},  {1, 1}, {0, 1}, {-96, 1},
      {1536, 16}, {1584, 17}, {INT_MAX, 22369621},
  };
  for (const Case& c : cases)
    EXPECT_EQ(desktop::WholeScale(desktop::HundredthsOfDpi(c.dpi)), c.scale) << c.dpi << " dpi";
}

// The window at a desktop scale on a work area, the frame and the window
// system's limit given.
TEST(WindowScale, MadeSmallerUntilTheWindowFitsTheWorkArea) {
  // A Room lists the work area's width and height, the frame's width and height, then the largest
  // window's width and height.
  struct Case { int64_t hundredths; Room room; int scale; const char* what; };
  // The picture is 640 x 432, so this limit allows 51 (32640 wide) but not 52 (33280).
  constexpr int64_t kWin = 32767, kX11 = 32767;
  // At scale 2 with a 12 x 43 frame the window needs 2 * 640 + 12 = 1292 by 2 * 432 + 43 = 907.
  // One pixel less either way gives 1.
  const Case cases[] = {
      {100, {1024, 728, 6, 25, kWin, kWin}, 1, "100% on 1024 x 768"},
      {200, {1920, 1040, 12, 43, kWin, kWin}, 2, "200% on 1920 x 1080"},
      {300, {1920, 1040, 18, 62, kWin, kWin}, 2, "300% on 1920 x 1080: 3 would not fit"},
      {300, {3840, 2100, 18, 62, kWin, kWin}, 3, "300% on 4K"},
      {200, {1366, 728, 12, 43, kWin, kWin}, 1, "200% on 1366 x 768: 2 would not fit"},
      {200, {1292, 907, 12, 43, kWin, kWin}, 2, "fits to the pixel"},
      {200, {1291, 907, 12, 43, kWin, kWin}, 1, "one pixel too narrow"},
      {200, {1292, 906, 12, 43, kWin, kWin}, 1, "one pixel too low"},
      {100, {320, 200, 6, 25, kWin, kWin}, 1, "never below 1, even where nothing fits"},
      {150, {1920, 1040, 0, 0, kX11, kX11}, 2, "150% is 2 on the Linux desktop as on Windows"},
      {150, {1280, 864, 0, 0, kX11, kX11}, 2, "150% with the room to the pixel"},
      {150, {1279, 864, 0, 0, kX11, kX11}, 1, "150% one pixel too narrow"},
      {10000, {40000, 40000, 0, 0, kX11, kX11}, 51, "a huge screen at 100x: X's largest window"},
      {10000, {40000, 40000, 10, 30, kX11, kX11}, 51, "the same with a frame"},
      {10000, {20000, 20000, 0, 0, kX11, kX11}, 31, "a large screen at 100x: its room"},
      {10000, {20000, 20000, 0, 0, kX11, 100}, 1, "a window system that makes only small windows"},
      {INT64_MAX, {INT_MAX, INT_MAX, 0, 0, kWin, kWin}, 51, "at most the largest window, with no overflow"},
      {INT64_MAX, {INT_MAX, INT_MAX, INT_MAX, INT_MAX, kWin, kWin}, 1, "a frame beyond all measure"},
  };
  for (const Case& c : cases) EXPECT_EQ(desktop::WindowScale(c.hundredths, c.room), c.scale) << c.what;
}

// Any picture, as the message box of the Linux desktop takes it, with no frame.
TEST(WindowScale, FitsTheScreen) {
  // The tighter side decides: 3840 x 2160 has room for 6 across but only 5 down, so a request of
  // 100 gives 5. Requests below 1, and screens with no room, still give 1.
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
  // Room's remaining members keep their defaults, which must mean no frame and no limit that
  // binds, or the INT_MAX screen could not reach INT_MAX / 640.
  for (const Case& c : cases)
    EXPECT_EQ(desktop::FitScale(c.requested, 640, 432, Room{c.screenW, c.screenH}), c.scale)
        << c.requested << " on " << c.screenW << " x " << c.screenH;
  // The limit binds here, not the screen: 600 / 260 leaves 2, though 3000 / 260 would allow the
  // requested 4.
  EXPECT_EQ(desktop::FitScale(4, 260, 100, Room{3000, 3000, 0, 0, 600, 600}), 2) << "a box within a small limit";
}

}  // namespace
