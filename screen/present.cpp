#include "screen/present.h"

#include <algorithm>
#include <cstring>

#include "screen/display.h"
#include "screen/state.h"

namespace {

using RowChange = Presenting::RowChange;

// Shows `part` of the on-screen image, as ChangedPart has just found it, and
// remembers it as shown: only the pixels that differ are copied, so a beam
// and the flames far below it cost their own pixels, not the box around both.
void ShowChangedPart(host::Rect part) {
  const Surface& s = gScreen.surface;
  Presenting& p = gScreen.presenting;
  gScreen.host->Present(s.screen.data(), part);
  for (int y = part.y; y < part.y + part.h; ++y) {
    const RowChange c = p.rowChanges[static_cast<size_t>(y)];
    if (c.first > c.last) continue;
    const size_t at = static_cast<size_t>(y) * host::kWidth + static_cast<size_t>(c.first);
    std::copy_n(s.screen.data() + at, c.last - c.first + 1, p.shown.data() + at);
  }
  p.refreshMicros = static_cast<int64_t>(gScreen.host->RefreshMillis() * 1000.0);
}

// The smallest rectangle inside `d` holding every pixel that differs from
// what the window shows; empty when none does. Notes each row's changed
// span for ShowChangedPart.
host::Rect ChangedPart(host::Rect d) {
  const uint32_t* now = gScreen.surface.screen.data();
  const uint32_t* shown = gScreen.presenting.shown.data();
  int top = -1, bottom = -1, left = d.x + d.w, right = d.x - 1;
  constexpr int kChunk = 16;
  constexpr size_t kChunkBytes = kChunk * sizeof(uint32_t);
  for (int y = d.y; y < d.y + d.h; ++y) {
    const size_t row = static_cast<size_t>(y) * host::kWidth;
    const uint32_t* a = now + row;
    const uint32_t* b = shown + row;
    RowChange& c = gScreen.presenting.rowChanges[static_cast<size_t>(y)];
    // The first and the last differing pixel, found a chunk at a time.
    const int end = d.x + d.w;
    if (std::memcmp(a + d.x, b + d.x, static_cast<size_t>(d.w) * sizeof(uint32_t)) == 0) {
      c = RowChange{};
      continue;
    }
    int x = d.x;
    while (x + kChunk <= end && std::memcmp(a + x, b + x, kChunkBytes) == 0) x += kChunk;
    while (a[x] == b[x]) ++x;  // stops inside the row: a pixel of it differs
    int r = end - 1;
    while (r - kChunk >= x && std::memcmp(a + r - kChunk + 1, b + r - kChunk + 1, kChunkBytes) == 0) r -= kChunk;
    while (a[r] == b[r]) --r;  // stops at x at the latest: a[x] differs
    c = RowChange{static_cast<int16_t>(x), static_cast<int16_t>(r)};
    if (top < 0) top = y;
    bottom = y;
    left = std::min(left, x);
    right = std::max(right, r);
  }
  if (top < 0) return host::Rect{};
  return host::Rect{left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

void ResetShownImage() { gScreen.presenting.shown = gScreen.surface.screen; }

void PresentNow() {
  Surface& s = gScreen.surface;
  if (s.dirty.Empty()) return;
  s.dirty = ChangedPart(s.dirty);
  if (s.dirty.Empty()) return;
  ShowChangedPart(s.dirty);
  s.dirty = host::Rect{};
  gScreen.presenting.pendingSinceMicros = -1;
}

// Drawing that a wait or a sleep soon follows (nearly all) is shown there,
// whole: a pump in the middle of it shows nothing half drawn.
void PresentIfDue() {
  Presenting& p = gScreen.presenting;
  if (gScreen.surface.dirty.Empty()) {
    p.pendingSinceMicros = -1;
    return;
  }
  const int64_t now = gScreen.host->MonotonicMicros();
  if (p.pendingSinceMicros < 0) p.pendingSinceMicros = now;
  if (now - p.pendingSinceMicros < p.refreshMicros) return;
  PresentNow();
}
