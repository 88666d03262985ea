// The two Japanese faces: a gothic for printed text and a mincho for large
// text, opened where Debian puts them (or found through fontconfig) and
// rasterised by FreeType as one-bit bitmaps, so that every glyph pixel is
// exactly the colour it is drawn in.
#include "text/font.h"
#include "text/cells.h"
#include "text/font_faces.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "text/sjis.h"

namespace {

constexpr int kBaseline = 15;  // rows from the cell's top to the baseline
constexpr int kLargestMag = 32767;
// FreeType takes pixel sizes up to this; beyond it outlines are scaled here.
constexpr int64_t kLargestPixelSize = 0xFFFF;
// Bytes of cached serif glyphs beyond which the cache starts afresh.
constexpr size_t kSerifCacheBytes = size_t{32} << 20;
// Pixels rendered around a window so that the rasteriser's dropout control
// sees the same neighbours as in a whole glyph.
constexpr int64_t kWindowMargin = 2;

const GlyphBitmap kNoGlyph{};

bool IsDoubleByte(uint16_t code) { return code > 0xFF && IsSjisLeadByte(static_cast<uint8_t>(code >> 8)); }

bool BitmapPixel(const FT_Bitmap& bitmap, int x, int y) {
  const int pitch = bitmap.pitch;
  const unsigned char* row = pitch >= 0
                                 ? bitmap.buffer + y * pitch
                                 : bitmap.buffer + (static_cast<int>(bitmap.rows) - 1 - y) * -pitch;
  if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) return (row[x >> 3] >> (7 - (x & 7))) & 1;
  if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) return row[x] >= 128;
  return false;
}

// Renders `u` with the face's current size and clips it to a cell of the
// given size whose baseline lies `baseline` rows below its top. The bitmap is
// trimmed to its set pixels, so a glyph without any comes back 0 x 0.
std::unique_ptr<GlyphBitmap> Render(FT_Face face, char32_t u, int cellWidth, int cellHeight,
                                    int baseline) {
  auto glyph = std::make_unique<GlyphBitmap>();
  if (!face || u == 0) return glyph;
  const FT_UInt index = FT_Get_Char_Index(face, u);
  if (index == 0) return glyph;  // no such glyph: draw nothing rather than a box
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return glyph;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  const int originX = slot->bitmap_left;
  const int originY = baseline - slot->bitmap_top;

  // Bounding box of the set pixels inside the cell.
  int x0 = cellWidth, y0 = cellHeight, x1 = -1, y1 = -1;
  for (int y = 0; y < static_cast<int>(bitmap.rows); ++y) {
    const int cy = originY + y;
    if (cy < 0 || cy >= cellHeight) continue;
    for (int x = 0; x < static_cast<int>(bitmap.width); ++x) {
      const int cx = originX + x;
      if (cx < 0 || cx >= cellWidth || !BitmapPixel(bitmap, x, y)) continue;
      x0 = std::min(x0, cx);
      x1 = std::max(x1, cx);
      y0 = std::min(y0, cy);
      y1 = std::max(y1, cy);
    }
  }
  if (x1 < 0) return glyph;
  glyph->left = x0;
  glyph->top = y0;
  glyph->width = x1 - x0 + 1;
  glyph->height = y1 - y0 + 1;
  glyph->bits.assign(static_cast<size_t>(glyph->width) * glyph->height, 0);
  for (int cy = y0; cy <= y1; ++cy) {
    for (int cx = x0; cx <= x1; ++cx) {
      const int x = cx - originX, y = cy - originY;
      if (x < 0 || y < 0 || x >= static_cast<int>(bitmap.width) || y >= static_cast<int>(bitmap.rows)) {
        continue;
      }
      glyph->bits[static_cast<size_t>(cy - y0) * glyph->width + (cx - x0)] = BitmapPixel(bitmap, x, y);
    }
  }
  return glyph;
}

// Contours of an outline flattened to polygons (26.6 points) and clipped to
// a rectangle, for outlines too large for FreeType's rasteriser. Curve pieces
// whose control points all lie on one side outside the rectangle become their
// chords: that changes nothing inside it.
class ClippedPolygons {
 public:
  ClippedPolygons(int64_t x0, int64_t y0, int64_t x1, int64_t y1) : x0_(x0), y0_(y0), x1_(x1), y1_(y1) {}

  void Build(const FT_Outline& outline) {
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* self) { return Self(self).Move(*to); };
    funcs.line_to = [](const FT_Vector* to, void* self) { return Self(self).Line(*to); };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* self) {
      ClippedPolygons& p = Self(self);
      p.Conic(p.last_, P(*c), P(*to), 0);
      return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* self) {
      ClippedPolygons& p = Self(self);
      p.Cubic(p.last_, P(*c1), P(*c2), P(*to), 0);
      return 0;
    };
    FT_Outline_Decompose(const_cast<FT_Outline*>(&outline), &funcs, this);
    Close();
  }

  // Points and contour ends for an FT_Outline of straight lines.
  std::vector<FT_Vector> points;
  std::vector<std::remove_pointer_t<decltype(FT_Outline::contours)>> ends;

 private:
  struct Pt { int64_t x, y; };
  static ClippedPolygons& Self(void* p) { return *static_cast<ClippedPolygons*>(p); }
  static Pt P(const FT_Vector& v) { return {v.x, v.y}; }
  static Pt Mid(Pt a, Pt b) { return {(a.x + b.x) >> 1, (a.y + b.y) >> 1}; }

  int Move(const FT_Vector& to) {
    Close();
    last_ = P(to);
    contour_.push_back(last_);
    return 0;
  }
  int Line(const FT_Vector& to) {
    last_ = P(to);
    contour_.push_back(last_);
    return 0;
  }
  bool Outside(std::initializer_list<Pt> pts) const {
    bool l = true, r = true, b = true, t = true;
    for (Pt q : pts) {
      l = l && q.x < x0_;
      r = r && q.x > x1_;
      b = b && q.y < y0_;
      t = t && q.y > y1_;
    }
    return l || r || b || t;
  }
  void Conic(Pt a, Pt c, Pt b, int depth) {
    const int64_t dx = a.x - 2 * c.x + b.x, dy = a.y - 2 * c.y + b.y;
    if (depth >= 40 || Outside({a, c, b}) || std::max(std::abs(dx), std::abs(dy)) <= 32) {
      last_ = b;
      contour_.push_back(b);
      return;
    }
    const Pt ac = Mid(a, c), cb = Mid(c, b), m = Mid(ac, cb);
    Conic(a, ac, m, depth + 1);
    Conic(m, cb, b, depth + 1);
  }
  void Cubic(Pt a, Pt c1, Pt c2, Pt b, int depth) {
    const int64_t d = std::max({std::abs(a.x - 2 * c1.x + c2.x), std::abs(a.y - 2 * c1.y + c2.y),
                                std::abs(c1.x - 2 * c2.x + b.x), std::abs(c1.y - 2 * c2.y + b.y)});
    if (depth >= 40 || Outside({a, c1, c2, b}) || d <= 16) {
      last_ = b;
      contour_.push_back(b);
      return;
    }
    const Pt p01 = Mid(a, c1), p12 = Mid(c1, c2), p23 = Mid(c2, b);
    const Pt p012 = Mid(p01, p12), p123 = Mid(p12, p23), m = Mid(p012, p123);
    Cubic(a, p01, p012, m, depth + 1);
    Cubic(m, p123, p23, b, depth + 1);
  }

  // Sutherland-Hodgman against one side: keep points where inside(q).
  template <typename Inside, typename Cross>
  static std::vector<Pt> ClipSide(const std::vector<Pt>& in, Inside inside, Cross cross) {
    std::vector<Pt> out;
    for (size_t i = 0; i < in.size(); ++i) {
      const Pt a = in[i], b = in[(i + 1) % in.size()];
      const bool ia = inside(a), ib = inside(b);
      if (ia) out.push_back(a);
      if (ia != ib) out.push_back(cross(a, b));
    }
    return out;
  }
  static int64_t Lerp(int64_t a0, int64_t a1, int64_t b0, int64_t b1, int64_t at) {
    // The coordinate on the line from (a0, b0) to (a1, b1) where a == at.
    const double t = static_cast<double>(at - a0) / static_cast<double>(a1 - a0);
    return b0 + static_cast<int64_t>(std::llround(t * static_cast<double>(b1 - b0)));
  }
  void Close() {
    if (contour_.size() >= 3) {
      std::vector<Pt> c = std::move(contour_);
      c = ClipSide(c, [&](Pt q) { return q.x >= x0_; },
                   [&](Pt a, Pt b) { return Pt{x0_, Lerp(a.x, b.x, a.y, b.y, x0_)}; });
      c = ClipSide(c, [&](Pt q) { return q.x <= x1_; },
                   [&](Pt a, Pt b) { return Pt{x1_, Lerp(a.x, b.x, a.y, b.y, x1_)}; });
      c = ClipSide(c, [&](Pt q) { return q.y >= y0_; },
                   [&](Pt a, Pt b) { return Pt{Lerp(a.y, b.y, a.x, b.x, y0_), y0_}; });
      c = ClipSide(c, [&](Pt q) { return q.y <= y1_; },
                   [&](Pt a, Pt b) { return Pt{Lerp(a.y, b.y, a.x, b.x, y1_), y1_}; });
      if (c.size() >= 3 && points.size() + c.size() < 0x7FFF) {
        for (Pt q : c) points.push_back({static_cast<FT_Pos>(q.x), static_cast<FT_Pos>(q.y)});
        ends.push_back(static_cast<decltype(ends)::value_type>(points.size() - 1));
      }
    }
    contour_.clear();
  }

  int64_t x0_, y0_, x1_, y1_;
  Pt last_{0, 0};
  std::vector<Pt> contour_;
};

// Whether FreeType takes the pixel size of magnification xmag x ymag.
bool SerifSizeFits(int xmag, int ymag) {
  return int64_t{kTextPixelSize} * std::max(xmag, ymag) <= kLargestPixelSize;
}

// Sets the serif face to the pixel size of magnification xmag x ymag, unless
// FreeType cannot take that size (false).
bool SetSerifSize(Fonts& f, int xmag, int ymag) {
  if (!SerifSizeFits(xmag, ymag)) return false;
  const int pixelWidth = kTextPixelSize * xmag, pixelHeight = kTextPixelSize * ymag;
  if (f.serifWidth != pixelWidth || f.serifHeight != pixelHeight) {
    FT_Set_Pixel_Sizes(f.serif, static_cast<FT_UInt>(pixelWidth), static_cast<FT_UInt>(pixelHeight));
    f.serifWidth = pixelWidth;
    f.serifHeight = pixelHeight;
  }
  return true;
}

}  // namespace

const GlyphBitmap& TextGlyph(uint16_t code) {
  Fonts& f = TheFonts();
  std::unique_ptr<GlyphBitmap>& slot = f.textGlyphs[code];
  if (slot) return *slot;
  if (!FontsOpen()) {
    std::string problem;
    if (!OpenFonts(problem)) return kNoGlyph;
  }
  const int width = IsDoubleByte(code) ? 16 : 8;
  slot = Render(f.text, SjisCodeToUnicode(code), width, kCellHeight, kBaseline);
  return *slot;
}

const GlyphBitmap& SerifGlyph(uint16_t code, int xmag, int ymag) {
  Fonts& f = TheFonts();
  xmag = std::max(xmag, 1);
  ymag = std::max(ymag, 1);
  const uint64_t key = static_cast<uint64_t>(code) << 48 | static_cast<uint64_t>(xmag) << 24 |
                       static_cast<uint64_t>(ymag);
  auto found = f.serifGlyphs.find(key);
  if (found != f.serifGlyphs.end()) return *found->second;
  if (!FontsOpen()) {
    std::string problem;
    if (!OpenFonts(problem)) return kNoGlyph;
  }
  if (xmag > kLargestCachedSerifMag || ymag > kLargestCachedSerifMag) return kNoGlyph;
  // Rendered at the magnified size itself (not scaled up), hinted for that size.
  SetSerifSize(f, xmag, ymag);
  const int width = (IsDoubleByte(code) ? 16 : 8) * xmag;
  auto glyph = Render(f.serif, SjisCodeToUnicode(code), width, kCellHeight * ymag, kBaseline * ymag);
  const size_t bytes = glyph->bits.size() + sizeof(GlyphBitmap);
  if (f.serifGlyphBytes + bytes > kSerifCacheBytes) {
    f.serifGlyphs.clear();
    f.serifGlyphBytes = 0;
  }
  f.serifGlyphBytes += bytes;
  return *f.serifGlyphs.emplace(key, std::move(glyph)).first->second;
}

void SerifGlyphPart(uint16_t code, int xmag, int ymag, int64_t x, int64_t y, int width, int height,
                    GlyphBitmap& out) {
  out.left = static_cast<int>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
  out.top = static_cast<int>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
  out.width = out.height = 0;
  out.bits.clear();
  xmag = std::clamp(xmag, 1, kLargestMag);
  ymag = std::clamp(ymag, 1, kLargestMag);
  const int64_t cellWidth = int64_t{IsDoubleByte(code) ? 16 : 8} * xmag;
  const int64_t cellHeight = int64_t{kCellHeight} * ymag;
  // The window's part inside the cell; nothing to render when there is none.
  const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(x + std::max(width, 0), cellWidth);
  const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(y + std::max(height, 0), cellHeight);
  if (x0 >= x1 || y0 >= y1) return;

  Fonts& f = TheFonts();
  if (!FontsOpen()) {
    std::string problem;
    if (!OpenFonts(problem)) return;
  }
  const char32_t u = SjisCodeToUnicode(code);
  if (u == 0) return;
  const FT_UInt index = FT_Get_Char_Index(f.serif, u);
  if (index == 0) return;

  // The outline as the whole glyph would be drawn: hinted at the magnified
  // size while FreeType takes that size, beyond it scaled here from font units.
  FT_Face face = f.serif;
  if (SetSerifSize(f, xmag, ymag)) {
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) return;
  } else {
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0) return;
  }
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return;
  FT_Outline& outline = face->glyph->outline;
  if (!SerifSizeFits(xmag, ymag)) {
    const int64_t units = std::max<int64_t>(face->units_per_EM, 1);
    const int64_t sx = int64_t{kTextPixelSize} * xmag * 64, sy = int64_t{kTextPixelSize} * ymag * 64;
    const auto scale = [units](int64_t v, int64_t s) {
      const int64_t n = v * s;  // |v| < 2^16, s < 2^26
      return (n >= 0 ? n + units / 2 : n - units / 2) / units;
    };
    for (int i = 0; i < outline.n_points; ++i) {
      outline.points[i].x = static_cast<FT_Pos>(scale(outline.points[i].x, sx));
      outline.points[i].y = static_cast<FT_Pos>(scale(outline.points[i].y, sy));
    }
    outline.flags &= ~FT_OUTLINE_HIGH_PRECISION;
  }

  // Rasterise the window and a margin around it: the bitmap's bottom-left
  // corner goes to the outline's origin, the baseline lying kBaseline * ymag
  // rows below the cell's top.
  const int64_t rx = x0 - kWindowMargin, ry = y0 - kWindowMargin;
  const int64_t rw = x1 - x0 + 2 * kWindowMargin, rh = y1 - y0 + 2 * kWindowMargin;
  const int64_t baseline = int64_t{kBaseline} * ymag;
  FT_Outline_Translate(&outline, static_cast<FT_Pos>(-rx * 64), static_cast<FT_Pos>((ry + rh - baseline) * 64));
  f.partBuffer.assign(static_cast<size_t>(rw * rh), 0);
  FT_Bitmap bitmap{};
  bitmap.rows = static_cast<unsigned>(rh);
  bitmap.width = static_cast<unsigned>(rw);
  bitmap.pitch = static_cast<int>(rw);
  bitmap.buffer = f.partBuffer.data();
  bitmap.num_grays = 256;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  // FreeType renders outlines only within 2^24 (26.6) of the bitmap's corner;
  // a larger one is clipped to well around the window first.
  FT_BBox box;
  FT_Outline_Get_CBox(&outline, &box);
  constexpr FT_Pos kRasterLimit = FT_Pos{1} << 23;
  if (std::max({-box.xMin, -box.yMin, box.xMax, box.yMax}) < kRasterLimit) {
    if (FT_Outline_Get_Bitmap(f.library, &outline, &bitmap) != 0) return;
  } else {
    constexpr int64_t kAround = int64_t{100000} * 64;
    ClippedPolygons clipped(-kAround, -kAround, rw * 64 + kAround, rh * 64 + kAround);
    clipped.Build(outline);
    if (clipped.ends.empty()) return;
    std::vector<char> tags(clipped.points.size(), FT_CURVE_TAG_ON);
    FT_Outline lines{};
    lines.n_contours = static_cast<decltype(lines.n_contours)>(clipped.ends.size());
    lines.n_points = static_cast<decltype(lines.n_points)>(clipped.points.size());
    lines.points = clipped.points.data();
    lines.tags = tags.data();
    lines.contours = clipped.ends.data();
    lines.flags = outline.flags & FT_OUTLINE_EVEN_ODD_FILL;
    if (FT_Outline_Get_Bitmap(f.library, &lines, &bitmap) != 0) return;
  }

  const int w = std::max(width, 0), h = std::max(height, 0);
  std::vector<uint8_t> bits(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  bool any = false;
  for (int64_t cy = y0; cy < y1; ++cy) {
    uint8_t* row = bits.data() + static_cast<size_t>(cy - y) * static_cast<size_t>(w);
    for (int64_t cx = x0; cx < x1; ++cx) {
      const bool set = BitmapPixel(bitmap, static_cast<int>(cx - rx), static_cast<int>(cy - ry));
      row[cx - x] = set;
      any = any || set;
    }
  }
  if (!any) return;
  out.width = w;
  out.height = h;
  out.bits = std::move(bits);
}
