// The two faces for the browser: the glyphs tools/webgen rendered at build
// time with text/font_freetype.cpp, served through the same functions. There is
// nothing to open; a code without a glyph in the atlas draws nothing, as a
// character the font lacks does on the desktop.
#include <algorithm>
#include <climits>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "text/cells.h"
#include "text/font.h"
#include "text/glyph_atlas.h"
#include "text/sjis.h"

namespace {

const GlyphBitmap kNoGlyph{};

// Binary search, so kEntries must be sorted ascending by face, xmag, ymag, then code; out of that
// order, entries that exist would be missed. The magnifications are narrowed to 8 bits, which
// loses nothing for the 1 to 16 the callers pass.
const atlas::Entry* Find(atlas::Face face, int xmag, int ymag, uint16_t code) {
  const auto key = [](const atlas::Entry& e) { return std::tuple(e.face, e.xmag, e.ymag, e.code); };
  const auto wanted = std::tuple(static_cast<uint8_t>(face), static_cast<uint8_t>(xmag), static_cast<uint8_t>(ymag), code);
  const atlas::Entry* end = atlas::kEntries + atlas::kEntryCount;
  const atlas::Entry* e = std::lower_bound(atlas::kEntries, end, wanted,
                                           [&](const atlas::Entry& a, const auto& w) { return key(a) < w; });
  return e != end && key(*e) == wanted ? e : nullptr;
}

// A null entry gives an empty 0 x 0 glyph rather than null, so the callers can cache a missing
// code and dereference their slot without a check.
std::unique_ptr<GlyphBitmap> Unpack(const atlas::Entry* e) {
  auto g = std::make_unique<GlyphBitmap>();
  if (!e) return g;
  g->left = e->left;
  g->top = e->top;
  g->width = e->width;
  g->height = e->height;
  g->bits.resize(static_cast<size_t>(e->width) * e->height);
  for (size_t k = 0; k < g->bits.size(); ++k) {
    // The offset counts bits, not bytes, and rows follow each other without padding. The highest
    // bit of a byte comes first: bit 13 is in byte 1, shifted right by 7 - 5 = 2.
    const size_t bit = e->offset + k;
    g->bits[k] = (atlas::kBits[bit >> 3] >> (7 - (bit & 7))) & 1;
  }
  return g;
}

bool IsDoubleByte(uint16_t code) { return code > 0xFF && IsSjisLeadByte(static_cast<uint8_t>(code >> 8)); }

}  // namespace

bool OpenFonts(std::string& problem) {
  problem.clear();
  return true;
}

bool FontsOpen() { return true; }

const GlyphBitmap& TextGlyph(uint16_t code) {
  // One slot for each 16-bit value, so no code can index out of range; a slot is filled on first
  // use.
  static std::vector<std::unique_ptr<GlyphBitmap>> glyphs(0x10000);
  std::unique_ptr<GlyphBitmap>& slot = glyphs[code];
  if (!slot) slot = Unpack(Find(atlas::kText, 1, 1, code));
  return *slot;
}

const GlyphBitmap& SerifGlyph(uint16_t code, int xmag, int ymag) {
  static std::unordered_map<uint64_t, std::unique_ptr<GlyphBitmap>> glyphs;
  xmag = std::max(xmag, 1);
  ymag = std::max(ymag, 1);
  if (xmag > kLargestCachedSerifMag || ymag > kLargestCachedSerifMag) return kNoGlyph;
  // Both magnifications are 1 to 16 by now, so the three fields cannot overlap.
  const uint64_t key = static_cast<uint64_t>(code) << 32 | static_cast<uint64_t>(xmag) << 16 |
                       static_cast<uint64_t>(ymag);
  // The map owns glyphs through pointers, so a rehash does not move them.
  std::unique_ptr<GlyphBitmap>& slot = glyphs[key];
  if (!slot) slot = Unpack(Find(atlas::kSerif, xmag, ymag, code));
  return *slot;
}

void SerifGlyphPart(uint16_t code, int xmag, int ymag, int64_t x, int64_t y, int width, int height,
                    GlyphBitmap& out) {
  out.left = static_cast<int>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
  out.top = static_cast<int>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
  out.width = out.height = 0;
  out.bits.clear();
  xmag = std::max(xmag, 1);
  ymag = std::max(ymag, 1);
  const int64_t cellWidth = int64_t{IsDoubleByte(code) ? 16 : 8} * xmag;
  const int64_t cellHeight = int64_t{kCellHeight} * ymag;
  // The window clipped to the cell, in cell pixels: x = -4 and width = 10 on an 8-pixel cell give
  // columns 0 up to, not including, 6.
  const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(x + std::max(width, 0), cellWidth);
  const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(y + std::max(height, 0), cellHeight);
  if (x0 >= x1 || y0 >= y1) return;
  // The atlas holds whole glyphs only: the window is cut out of one.
  const GlyphBitmap& g = SerifGlyph(code, xmag, ymag);
  if (g.width == 0) return;
  const int w = std::max(width, 0), h = std::max(height, 0);
  std::vector<uint8_t> bits(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  bool any = false;
  // Clipping to the glyph's box as well keeps both indices in range. With g.top = 3 and y = 20,
  // cell row 25 is read from glyph row 22 and written to window row 5.
  for (int64_t cy = std::max<int64_t>(y0, g.top); cy < std::min<int64_t>(y1, g.top + g.height); ++cy) {
    for (int64_t cx = std::max<int64_t>(x0, g.left); cx < std::min<int64_t>(x1, g.left + g.width); ++cx) {
      const uint8_t set = g.bits[static_cast<size_t>((cy - g.top) * g.width + (cx - g.left))];
      bits[static_cast<size_t>((cy - y) * w + (cx - x))] = set;
      any = any || set;
    }
  }
  if (!any) return;
  out.width = w;
  out.height = h;
  out.bits = std::move(bits);
}
