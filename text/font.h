// Glyphs of the two Japanese faces, found through fontconfig and drawn by
// FreeType as one-bit bitmaps (no blending, so every pixel is exactly a colour).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GlyphBitmap {
  int width = 0, height = 0;  // in pixels; 0 x 0 for a glyph with nothing to draw
  int left = 0, top = 0;      // offset of the bitmap from the cell's top-left corner
  std::vector<uint8_t> bits;  // width * height, 1 = set
};

// Opens both faces. False when a face cannot be found; `problem` then says
// what is missing and which package brings it.
bool OpenFonts(std::string& problem);
bool FontsOpen();

// Glyph of one Shift-JIS code (single byte, or lead << 8 | trail) in the text
// font, placed in a cell 8 (half-width) or 16 (full-width) pixels wide and 18
// high. Cached; the reference stays valid until the program ends.
const GlyphBitmap& TextGlyph(uint16_t code);

// Largest magnification whose serif glyphs are kept whole (cells up to
// 256 x 288 pixels); larger text is drawn a visible piece at a time.
constexpr int kLargestCachedSerifMag = 16;

// Glyph of the serif face for large text: a cell 8*xmag (half) or 16*xmag
// (full) wide and 18*ymag high, rendered by the font at that size. Cached for
// xmag, ymag up to kLargestCachedSerifMag (the cache is emptied when it grows
// too big, so the reference stays valid only until the next call); larger
// magnifications give an empty glyph: use SerifGlyphPart.
const GlyphBitmap& SerifGlyph(uint16_t code, int xmag, int ymag);

// The pixels of the same cell (any magnification 1..32767) inside the window
// of `width` x `height` pixels whose top-left corner is (x, y) in the cell,
// rendered afresh into `out` and not cached; pixels where the window leaves
// the cell are clear. out.left, out.top = x, y; out.width, out.height = the
// window's size, or 0 x 0 when none of its pixels is set. A window wholly
// outside the cell costs no rendering. Equals SerifGlyph where both exist.
void SerifGlyphPart(uint16_t code, int xmag, int ymag, int64_t x, int64_t y, int width, int height,
                    GlyphBitmap& out);
