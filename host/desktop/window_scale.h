// The whole-number scale of the game's window on a desktop, one rule for
// every desktop host: the desktop's scale rounded to the nearest whole
// number, halves up, at least 1; then made smaller until the window with its
// frame fits the work area and its client area stays within the largest
// window the window system makes. Pure, no platform header: the native and
// the Windows suites test it alike.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

#include "host/host.h"

namespace desktop {

inline constexpr int kBaseDpi = 96;

// A DPI as a scale in hundredths (144 dpi is 150, 120 is 125); nonsense (0
// or below) counts as 96.
constexpr int64_t HundredthsOfDpi(int64_t dpi) { return dpi > 0 ? dpi * 100 / kBaseDpi : 100; }

// A scale in hundredths rounded to the nearest whole number, halves up, at
// least 1: 149 is 1, 150 is 2, 250 is 3.
constexpr int WholeScale(int64_t hundredths) {
  if (hundredths < 150) return 1;
  const int64_t k = hundredths / 100 + (hundredths % 100 >= 50 ? 1 : 0);
  return k > INT_MAX ? INT_MAX : static_cast<int>(k);
}

// Where the window goes, in device pixels.
struct Room {
  int64_t workW = 0, workH = 0;    // the work area: the screen less its panels and docks
  int64_t frameW = 0, frameH = 0;  // what the frame and caption add to the client area
  int64_t maxW = INT_MAX, maxH = INT_MAX;  // the window system's largest client area
};

// The largest k <= `wanted` at which a client area of baseW*k x baseH*k
// plus the frame fits the work area and stays within the largest window;
// 1 when none does (or `wanted` is below 1). Never overflows.
constexpr int FitScale(int wanted, int baseW, int baseH, const Room& r) {
  if (wanted < 1 || baseW < 1 || baseH < 1) return 1;
  const int64_t k = std::min({int64_t{wanted}, (r.workW - r.frameW) / baseW, (r.workH - r.frameH) / baseH,
                              r.maxW / baseW, r.maxH / baseH});
  return k >= 1 ? static_cast<int>(k) : 1;
}

// The game's window at a desktop scale of `hundredths`.
constexpr int WindowScale(int64_t hundredths, const Room& r) {
  return FitScale(WholeScale(hundredths), host::kWidth, host::kHeight, r);
}

}  // namespace desktop
