/*
 * Keeps a small set of rectangles covering everything added: each new one absorbs the stored ones
 * worth joining, growing as it goes, and takes a slot only when no more join.
 */
#include "screen/dirty_parts.h"

#include <algorithm>
#include <cstdint>

namespace {

// What a rectangle more costs beside its pixels (a request, a call): about
// a 16 x 16 square.
constexpr int64_t kJoinSlackPixels = 256;

int64_t Area(host::Rect r) { return int64_t{r.w} * r.h; }

bool Overlap(host::Rect a, host::Rect b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace

host::Rect Union(host::Rect a, host::Rect b) {
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return host::Rect{x0, y0, x1 - x0, y1 - y0};
}

bool WorthJoining(host::Rect a, host::Rect b) {
  // Two 8 x 8 squares 32 pixels apart just join: the box is 48 x 8 = 384, equal to 64 + 64 + 256.
  return Overlap(a, b) || Area(Union(a, b)) <= Area(a) + Area(b) + kJoinSlackPixels;
}

template <size_t kMax>
void RectSet<kMax>::Add(host::Rect r) {
  if (r.Empty()) return;
  for (size_t i = 0; i < count;) {
    if (WorthJoining(rects[i], r)) {
      r = Union(rects[i], r);
      RemoveAt(i);
      i = 0;  // the bigger box may now reach others
    } else {
      ++i;
    }
  }
  if (count == kMax) {
    size_t best = 0;
    int64_t bestGrowth = INT64_MAX;
    for (size_t i = 0; i < count; ++i) {
      const int64_t growth = Area(Union(rects[i], r)) - Area(rects[i]);
      if (growth < bestGrowth) bestGrowth = growth, best = i;
    }
    r = Union(rects[best], r);
    RemoveAt(best);
    // The removal freed a slot, so this call cannot find the set full again; it rechecks the grown
    // box against the rest.
    Add(r);
    return;
  }
  rects[count++] = r;
}

template <size_t kMax>
void RectSet<kMax>::JoinAll() {
  const size_t n = count;
  count = 0;
  const std::array<host::Rect, kMax> all = rects;
  for (size_t i = 0; i < n; ++i) Add(all[i]);
}

// Add and JoinAll are defined here, so another size needs its own line.
template struct RectSet<16>;
template struct RectSet<64>;
