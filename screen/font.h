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

// Glyph of the serif face for large text: a cell 8*xmag (half) or 16*xmag
// (full) wide and 18*ymag high, rendered by the font at that size. Cached.
const GlyphBitmap& SerifGlyph(uint16_t code, int xmag, int ymag);
