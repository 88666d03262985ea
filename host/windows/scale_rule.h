// The window's whole-number scale on Windows: the monitor's scale (its DPI
// over 96) rounded to the nearest whole number, halves up, at least 1, then
// made smaller until the window with its frame fits the monitor's work area.
// No Windows header: the native suite tests it too.
#pragma once

#include <cstdint>

namespace winrules {

inline constexpr int kBaseDpi = 96;
// No display comes near 16 times 96 dpi; a DPI beyond it is a wrong reading.
inline constexpr int kMaxScale = 16;

// 96 dpi is 1, 120 (125%) is 1, 144 (150%) is 2, 192 is 2, 240 (250%) is 3,
// 288 is 3. Nonsense (0 or negative) counts as 96.
constexpr int ScaleForDpi(int dpi) {
  if (dpi <= 0) return 1;
  const int64_t k = (int64_t{dpi} + kBaseDpi / 2) / kBaseDpi;
  return k < 1 ? 1 : k > kMaxScale ? kMaxScale : static_cast<int>(k);
}

// The largest k <= ScaleForDpi(dpi) at which a client area of 640k x 432k
// plus the frame (`frameW` x `frameH` at this DPI) fits a work area of
// `workW` x `workH`; 1 when none does.
constexpr int FittedScale(int dpi, int clientW, int clientH, int frameW, int frameH, int workW, int workH) {
  for (int k = ScaleForDpi(dpi); k > 1; --k) {
    const int64_t w = int64_t{clientW} * k + frameW, h = int64_t{clientH} * k + frameH;
    if (w <= workW && h <= workH) return k;
  }
  return 1;
}

}  // namespace winrules
