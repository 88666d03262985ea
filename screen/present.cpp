#include "screen/present.h"

#include <algorithm>
#include <cstring>

#include "screen/dirty_parts.h"
#include "screen/display.h"
#include "screen/state.h"

namespace {

// What one present sends: the changed pixels of every part, as tight boxes.
using Changes = RectSet<64>;

// Changed rows this far apart inside one part are two boxes.
constexpr int kRowGap = 8;

// The first and the last pixel of row `y`, inside [x0, x1), that differ from
// what the window shows; false when none does.
bool ChangedSpan(int y, int x0, int x1, int& first, int& last) {
  const size_t row = static_cast<size_t>(y) * host::kWidth;
  const uint32_t* a = gScreen.surface.screen.data() + row;
  const uint32_t* b = gScreen.presenting.shown.data() + row;
  if (std::memcmp(a + x0, b + x0, static_cast<size_t>(x1 - x0) * sizeof(uint32_t)) == 0) return false;
  constexpr int kChunk = 16;
  constexpr size_t kChunkBytes = kChunk * sizeof(uint32_t);
  int x = x0;
  while (x + kChunk <= x1 && std::memcmp(a + x, b + x, kChunkBytes) == 0) x += kChunk;
  while (a[x] == b[x]) ++x;  // stops inside the row: a pixel of it differs
  int r = x1 - 1;
  while (r - kChunk >= x && std::memcmp(a + r - kChunk + 1, b + r - kChunk + 1, kChunkBytes) == 0) r -= kChunk;
  while (a[r] == b[r]) --r;  // stops at x at the latest: a[x] differs
  first = x;
  last = r;
  return true;
}

// Adds to `out` the pixels inside `part` that differ from what the window
// shows, as the boxes around runs of changed rows.
void FindChanges(host::Rect part, Changes& out) {
  host::Rect run{};
  int runBottom = -1;
  for (int y = part.y; y < part.y + part.h; ++y) {
    int first = 0, last = 0;
    if (!ChangedSpan(y, part.x, part.x + part.w, first, last)) continue;
    if (!run.Empty() && y - runBottom > kRowGap) {
      out.Add(run);
      run = host::Rect{};
    }
    const host::Rect row{first, y, last - first + 1, 1};
    run = run.Empty() ? row : Union(run, row);
    runBottom = y;
  }
  out.Add(run);
}

// Sends every changed box, as one frame, and remembers them as shown.
void Show(const Changes& changes) {
  std::array<host::Rect, 64> order{};
  const size_t n = static_cast<size_t>(changes.end() - changes.begin());
  std::copy(changes.begin(), changes.end(), order.begin());
  std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n),
            [](const host::Rect& a, const host::Rect& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  const uint32_t* now = gScreen.surface.screen.data();
  gScreen.host->Present(now, std::span<const host::Rect>(order.data(), n));
  uint32_t* shown = gScreen.presenting.shown.data();
  for (size_t i = 0; i < n; ++i) {
    const host::Rect r = order[i];
    for (int y = r.y; y < r.y + r.h; ++y) {
      const size_t at = static_cast<size_t>(y) * host::kWidth + static_cast<size_t>(r.x);
      std::copy_n(now + at, r.w, shown + at);
    }
  }
  gScreen.presenting.refreshMicros = static_cast<int64_t>(gScreen.host->RefreshMillis() * 1000.0);
}

}  // namespace

void ResetShownImage() { gScreen.presenting.shown = gScreen.surface.screen; }

void PresentNow() {
  Surface& s = gScreen.surface;
  if (s.dirty.Empty()) {
    s.dirtyParts.Clear();
    return;
  }
  // The parts marked, unless the dirty box was set some other way: then
  // that box is looked at whole.
  host::Rect around{};
  for (const host::Rect& p : s.dirtyParts) around = around.Empty() ? p : Union(around, p);
  const bool partsHoldAll = around.x == s.dirty.x && around.y == s.dirty.y && around.w == s.dirty.w &&
                            around.h == s.dirty.h;
  Changes changes;
  if (partsHoldAll) {
    for (const host::Rect& p : s.dirtyParts) FindChanges(p, changes);
  } else {
    FindChanges(s.dirty, changes);
  }
  s.dirty = host::Rect{};
  s.dirtyParts.Clear();
  if (changes.count == 0) return;
  Show(changes);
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
