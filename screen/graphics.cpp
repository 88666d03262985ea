// Graphics primitives and image blocks.
//
// Every shape is drawn row by row, and only the rows and the part of each row
// that fall inside the 640 x 432 client area are ever computed: the ground is
// a half disc whose centre lies 800 pixels below the window, and an ellipse
// may be far larger than the window, so the cost must follow what is visible,
// not the shape's bounding box.
#include "screen/graphics.h"
#include "screen/blocks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "screen/display.h"
#include "screen/lifecycle.h"
#include "screen/state.h"
#include "text/font.h"

namespace {

constexpr int kW = host::kWidth;
constexpr int kH = host::kHeight;

__extension__ using Wide = __int128;  // products of two 33-bit pixel distances

// Eight pixels a store where the span is long enough: the spans of the
// ground and the explosion discs are the bulk of all drawing.
void FillPixels(uint32_t* p, size_t n, uint32_t colour) {
  const uint64_t pair = (static_cast<uint64_t>(colour) << 32) | colour;
  for (; n >= 8; n -= 8, p += 8) {
    std::memcpy(p, &pair, sizeof pair);
    std::memcpy(p + 2, &pair, sizeof pair);
    std::memcpy(p + 4, &pair, sizeof pair);
    std::memcpy(p + 6, &pair, sizeof pair);
  }
  for (; n > 0; --n) *p++ = colour;
}

// The part of the on-screen image one operation changed, marked once at the end.
class Painter {
 public:
  explicit Painter(uint32_t colour) : colour_(colour) {}
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;
  ~Painter() { Finish(); }

  // Pixels x0..x1 of row y (both included), clipped to the client area.
  void Span(int64_t y, int64_t x0, int64_t x1) {
    if (y < 0 || y >= kH) return;
    x0 = std::max<int64_t>(x0, 0);
    x1 = std::min<int64_t>(x1, kW - 1);
    if (x0 > x1) return;
    Surface& s = gScreen.surface;
    const size_t row = static_cast<size_t>(y) * kW;
    uint32_t* plane = s.plane.data() + row + x0;
    const size_t n = static_cast<size_t>(x1 - x0 + 1);
    if (n <= 8 && !s.minimised) {
      // A ring's or a beam's few pixels: both images in one short loop.
      uint32_t* screen = s.screen.data() + row + x0;
      for (size_t i = 0; i < n; ++i) plane[i] = screen[i] = colour_;
    } else {
      FillPixels(plane, n, colour_);
      if (!s.minimised) FillPixels(s.screen.data() + row + x0, n, colour_);
    }
    Touch(static_cast<int>(x0), static_cast<int>(y), static_cast<int>(x1), static_cast<int>(y));
  }

  void Pixel(int64_t x, int64_t y) {
    if (x < 0 || x >= kW || y < 0 || y >= kH) return;
    Surface& s = gScreen.surface;
    const size_t at = static_cast<size_t>(y) * kW + static_cast<size_t>(x);
    s.plane[at] = colour_;
    if (!s.minimised) s.screen[at] = colour_;
    Touch(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x), static_cast<int>(y));
  }

  // Records an already clipped rectangle written by the caller.
  void Touch(int x0, int y0, int x1, int y1) {
    if (!any_) {
      left_ = x0; top_ = y0; right_ = x1; bottom_ = y1;
      any_ = true;
      return;
    }
    left_ = std::min(left_, x0);
    top_ = std::min(top_, y0);
    right_ = std::max(right_, x1);
    bottom_ = std::max(bottom_, y1);
  }

 private:
  void Finish() {
    if (!any_) return;
    const int w = right_ - left_ + 1, h = bottom_ - top_ + 1;
    // While minimised nothing is marked (marking forgets the blocks put
    // there), but the plane has changed.
    if (gScreen.surface.minimised) ForgetPutBlocks(left_, top_, w, h);
    else MarkDirty(left_, top_, w, h);
    any_ = false;
  }

  uint32_t colour_;
  bool any_ = false;
  int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

uint32_t GraphicsColour(int colour) {
  if (colour < 0 || colour > 15) RaiseError(kIllegalFunctionCall);
  return kGraphicsColours[static_cast<size_t>(colour)];
}


// A closed interval of integers; empty when lo > hi.
struct Interval {
  int64_t lo = 0, hi = -1;
  bool Empty() const { return lo > hi; }
};

Interval Intersect(Interval a, Interval b) { return {std::max(a.lo, b.lo), std::min(a.hi, b.hi)}; }

// The ellipse inscribed in a pixel box. A pixel belongs to it when its centre
// lies inside the ellipse through the box's outer edges; the middle row(s)
// always reach the left and right edges and every row keeps at least its
// middle pixel(s), so the shape touches all four sides. Rows are computed from
// their distance to the centre only, so the shape is symmetric about both
// centre lines.
// The span of a row of a w x h ellipse, in half pixels either side of the
// centre line, for the row `dy` half pixels from the centre.
int64_t RowSpan(int64_t w, int64_t h, int64_t dy) {
  const int64_t parity = (w - 1) & 1;  // |2x - (left + right)| is odd for even widths
  if (dy <= 1) return w - 1;
  const double q = static_cast<double>(dy) / static_cast<double>(h);
  const double m = static_cast<double>(w) * std::sqrt(std::max(0.0, 1.0 - q * q));
  int64_t k = static_cast<int64_t>(m);  // m >= 0: truncation is the floor
  if (((k - parity) & 1) != 0) --k;
  return std::clamp<int64_t>(k, parity, w - 1);
}

// The spans of every row of the ellipses of the last sizes drawn: an
// explosion draws the same 36 sizes of ring twice over, thirty times a game.
// A size's rows are made when it is first drawn and kept until 64 other sizes
// have been drawn since (at most 2 bytes a row: widths stay under 1024).
constexpr int64_t kLargestKeptHeight = 256;
constexpr size_t kKeptSizes = 64;
const int16_t* KeptSpans(int64_t w, int64_t h) {
  if (h > kLargestKeptHeight || w > 4 * kLargestKeptHeight) return nullptr;
  struct Kept {
    int64_t w = -1, h = -1;
    std::vector<int16_t> spans;
  };
  static std::array<Kept, kKeptSizes> kept;
  static size_t oldest = 0;
  for (const Kept& k : kept) {
    if (k.w == w && k.h == h) return k.spans.data();
  }
  Kept& k = kept[oldest];
  oldest = (oldest + 1) % kKeptSizes;
  k.w = w;
  k.h = h;
  k.spans.resize(static_cast<size_t>(h) + 1);
  for (int64_t dy = 0; dy <= h; ++dy) k.spans[static_cast<size_t>(dy)] = static_cast<int16_t>(RowSpan(w, h, dy));
  return k.spans.data();
}

struct Ellipse {
  int64_t left, right, top, bottom;
  const int16_t* spans = KeptSpans(right - left + 1, bottom - top + 1);

  int64_t Width() const { return right - left + 1; }
  int64_t Height() const { return bottom - top + 1; }

  Interval Row(int64_t y) const {
    if (y < top || y > bottom) return {};
    // Distances in half pixels, so that even sizes have a whole-number centre.
    const int64_t dy = std::llabs(2 * y - (top + bottom));
    const int64_t k = spans ? spans[dy] : RowSpan(Width(), Height(), dy);
    return {(left + right - k) / 2, (left + right + k) / 2};
  }
};

// All x with a * (x - cx) >= b.
Interval HalfLine(Wide a, Wide b, int64_t cx) {
  constexpr Wide kFar = Wide(1) << 80;
  auto floorDiv = [](Wide n, Wide d) {
    Wide q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0))) --q;
    return q;
  };
  auto clamp = [](Wide v) {
    constexpr Wide kLimit = Wide(1) << 62;
    return static_cast<int64_t>(std::clamp(v, -kLimit, kLimit));
  };
  if (a == 0) return b <= 0 ? Interval{-(int64_t(1) << 62), int64_t(1) << 62} : Interval{};
  if (a > 0) return {clamp(-floorDiv(-b, a) + cx), clamp(kFar)};
  return {clamp(-kFar), clamp(floorDiv(b, a) + cx)};
}

void ValidateEndsInRange(float v) {
  if (v < 0.0f || v > 1.0f) RaiseError(kIllegalFunctionCall);
}

// The point of the ellipse at angle `turns`, as the pie's straight edges see it.
void AnglePoint(float cx, float cy, float rx, float ry, float turns, int64_t& x, int64_t& y) {
  const float theta = turns * 360.0f * 3.14159f / 180.0f;
  const float px = cx + rx * std::cos(theta);
  const float py = cy + ry * std::sin(theta);
  x = RoundHalfEven(px);
  y = RoundHalfEven(py);
}


}  // namespace

void CheckCopyMode(int mode) {
  // Copy is the only drawing mode the window has; -1 names its default.
  if (mode != 0 && mode != -1) RaiseError(kIllegalFunctionCall);
}

int RoundHalfEven(float v) {
  // A value that is no 32-bit pixel number (NaN included) is an overflow.
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) RaiseError(kOverflow);
  const float below = std::floor(v);
  const float fraction = v - below;  // exact for any float
  int64_t r = static_cast<int64_t>(below);
  if (fraction > 0.5f || (fraction == 0.5f && (r & 1) != 0)) ++r;
  if (r > INT32_MAX) RaiseError(kOverflow);
  return static_cast<int>(r);
}

void DrawLine(float x1, float y1, float x2, float y2, int mode, int colour, int form) {
  if (form != 2) RaiseError(kIllegalFunctionCall);
  CheckCopyMode(mode);
  const uint32_t rgb = GraphicsColour(colour);
  const int64_t ax = RoundHalfEven(x1), ay = RoundHalfEven(y1);
  const int64_t bx = RoundHalfEven(x2), by = RoundHalfEven(y2);
  const int64_t top = std::max<int64_t>(std::min(ay, by), 0);
  const int64_t bottom = std::min<int64_t>(std::max(ay, by), kH - 1);
  Painter paint(rgb);
  for (int64_t y = top; y <= bottom; ++y) paint.Span(y, std::min(ax, bx), std::max(ax, bx));
}

void DrawCircle(float cx, float cy, float radius, int colour, float aspect, float start, float end,
                bool filled) {
  const uint32_t rgb = GraphicsColour(colour);
  if (radius < 0.0f || aspect < 0.0f) RaiseError(kIllegalFunctionCall);
  ValidateEndsInRange(start);
  ValidateEndsInRange(end);
  if (start == 1.0f) start = 0.0f;
  if (end == 1.0f) end = 0.0f;

  const float rx = radius;
  const float ry = radius * aspect;
  const Ellipse e{RoundHalfEven(cx - rx), RoundHalfEven(cx + rx), RoundHalfEven(cy - ry),
                  RoundHalfEven(cy + ry)};
  const int64_t firstRow = std::max<int64_t>(e.top, 0);
  const int64_t lastRow = std::min<int64_t>(e.bottom, kH - 1);
  Painter paint(rgb);

  if (start == end && filled) {
    for (int64_t y = firstRow; y <= lastRow; ++y) {
      const Interval s = e.Row(y);
      paint.Span(y, s.lo, s.hi);
    }
    return;
  }

  if (start == end) {
    // The ring: pixels of the ellipse with a neighbour outside it.
    Interval above = e.Row(firstRow - 1), s = e.Row(firstRow);
    for (int64_t y = firstRow; y <= lastRow; ++y) {
      const Interval below = e.Row(y + 1);
      Interval inner{s.lo + 1, s.hi - 1};
      inner = Intersect(inner, Intersect(above, below));
      if (inner.Empty()) {
        paint.Span(y, s.lo, s.hi);
      } else {
        paint.Span(y, s.lo, inner.lo - 1);
        paint.Span(y, inner.hi + 1, s.hi);
      }
      above = s;
      s = below;
    }
    return;
  }

  // A pie slice: the ellipse cut by the two rays from the centre pixel to the
  // points of the start and end angles, keeping the side swept clockwise on
  // the screen from start to end. Both rays belong to it.
  const int64_t ox = RoundHalfEven(cx), oy = RoundHalfEven(cy);
  int64_t sx, sy, ex, ey;
  AnglePoint(cx, cy, rx, ry, start, sx, sy);
  AnglePoint(cx, cy, rx, ry, end, ex, ey);
  const Wide ux = sx - ox, uy = sy - oy;  // towards the start point
  const Wide vx = ex - ox, vy = ey - oy;  // towards the end point
  // With y growing downwards, cross(a, b) > 0 means b lies clockwise of a.
  const Wide turn = ux * vy - uy * vx;
  const Wide along = ux * vx + uy * vy;
  float sweep = end - start;
  if (sweep < 0.0f) sweep += 1.0f;
  // Up to half a turn the slice is the intersection of the two half planes,
  // beyond it their union.
  const bool narrow = turn > 0 || (turn == 0 && (along < 0 || sweep < 0.5f));

  for (int64_t y = firstRow; y <= lastRow; ++y) {
    const Interval s = e.Row(y);
    if (s.Empty()) continue;
    const Wide py = y - oy;
    // cross(u, p) >= 0: p clockwise of (or on) the start ray.
    const Interval afterStart = HalfLine(-uy, -ux * py, ox);
    // cross(p, v) >= 0: p anticlockwise of (or on) the end ray.
    const Interval beforeEnd = HalfLine(vy, vx * py, ox);
    if (narrow) {
      const Interval r = Intersect(s, Intersect(afterStart, beforeEnd));
      paint.Span(y, r.lo, r.hi);
    } else {
      const Interval a = Intersect(s, afterStart);
      const Interval b = Intersect(s, beforeEnd);
      paint.Span(y, a.lo, a.hi);
      paint.Span(y, b.lo, b.hi);
    }
  }
}


void DrawSymbolText(float x, float y, const Text& text, int xmag, int ymag, int colour,
                    float rotation) {
  const uint32_t rgb = GraphicsColour(colour);
  if (!(rotation >= 0.0f && rotation < 4.0f)) RaiseError(kIllegalFunctionCall);
  if (xmag < 1 || ymag < 1) RaiseError(kIllegalFunctionCall);
  const int64_t left = RoundHalfEven(x);
  const int64_t top = RoundHalfEven(y);
  // Only upright text is drawn; the game never turns it.
  if (text.empty() || rotation != 0.0f) return;

  const int64_t cellHeight = int64_t{18} * ymag;
  if (top >= kH || top + cellHeight <= 0) return;

  Painter paint(rgb);
  const bool small = xmag <= kLargestCachedSerifMag && ymag <= kLargestCachedSerifMag;
  GlyphBitmap part;
  int64_t penX = left;
  for (size_t i = 0; i < text.size() && penX < kW;) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    uint16_t code = lead;
    int64_t advance = int64_t{8} * xmag;
    if (IsSjisLeadByte(lead)) {
      if (i + 1 >= text.size()) break;  // a lead byte without its trail shows nothing
      code = static_cast<uint16_t>((lead << 8) | static_cast<uint8_t>(text[i + 1]));
      advance = int64_t{16} * xmag;
      i += 2;
    } else {
      i += 1;
    }
    if (penX + advance > 0) {
      // Small cells are cached whole; of larger ones only the part inside the
      // client area is rendered, so the cost follows what can be seen.
      const GlyphBitmap* glyph = &part;
      if (small) {
        glyph = &SerifGlyph(code, xmag, ymag);
      } else {
        const int64_t wx = std::max<int64_t>(-penX, 0), wy = std::max<int64_t>(-top, 0);
        const int64_t ww = std::min<int64_t>(penX + advance, kW) - std::max<int64_t>(penX, 0);
        const int64_t wh = std::min<int64_t>(top + cellHeight, kH) - std::max<int64_t>(top, 0);
        SerifGlyphPart(code, xmag, ymag, wx, wy, static_cast<int>(ww), static_cast<int>(wh), part);
      }
      const GlyphBitmap& g = *glyph;
      for (int gy = 0; gy < g.height; ++gy) {
        const int64_t py = top + g.top + gy;
        if (py < 0 || py >= kH) continue;
        const uint8_t* bits = g.bits.data() + static_cast<size_t>(gy) * g.width;
        for (int gx = 0; gx < g.width; ++gx) {
          if (bits[gx] != 0) paint.Pixel(penX + g.left + gx, py);
        }
      }
    }
    penX += advance;
  }
}
