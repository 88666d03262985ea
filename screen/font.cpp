// The two Japanese faces: a gothic for printed text and a mincho for large
// text, found through fontconfig and rasterised by FreeType as one-bit
// bitmaps, so that every glyph pixel is exactly the colour it is drawn in.
#include "screen/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <unordered_map>

#include "screen/sjis.h"

namespace {

constexpr int kTextPixelSize = 16;
constexpr int kCellHeight = 18;
constexpr int kBaseline = 15;  // rows from the cell's top to the baseline
constexpr char32_t kJapaneseProbe = U'ア';

struct Fonts {
  FT_Library library = nullptr;
  FT_Face text = nullptr;
  FT_Face serif = nullptr;
  int serifWidth = 0, serifHeight = 0;  // pixel size currently set on `serif`
  std::vector<std::unique_ptr<GlyphBitmap>> textGlyphs =
      std::vector<std::unique_ptr<GlyphBitmap>>(0x10000);
  std::unordered_map<uint64_t, std::unique_ptr<GlyphBitmap>> serifGlyphs;
};

Fonts& TheFonts() {
  static Fonts fonts;
  return fonts;
}

const GlyphBitmap kNoGlyph{};

// The face fontconfig picks for the first of `patterns` whose match really
// carries Japanese glyphs (fontconfig always answers with some face).
FT_Face FindJapaneseFace(FT_Library library, std::initializer_list<const char*> patterns) {
  for (const char* name : patterns) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    if (!pattern) continue;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) continue;
    FcChar8* file = nullptr;
    int index = 0;
    FT_Face face = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      if (FT_New_Face(library, reinterpret_cast<const char*>(file), index, &face) != 0) {
        face = nullptr;
      }
    }
    FcPatternDestroy(match);
    if (face && FT_Get_Char_Index(face, kJapaneseProbe) != 0) return face;
    if (face) FT_Done_Face(face);
  }
  return nullptr;
}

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

}  // namespace

bool OpenFonts(std::string& problem) {
  Fonts& f = TheFonts();
  if (FontsOpen()) return true;
  if (!f.library) {
    if (!FcInit() || FT_Init_FreeType(&f.library) != 0) {
      f.library = nullptr;
      problem = "The font system (fontconfig/FreeType) could not be started.";
      return false;
    }
    // Faces are found once; fontconfig's configuration is released at exit.
    std::atexit(FcFini);
  }
  if (!f.text) f.text = FindJapaneseFace(f.library, {"IPAGothic:lang=ja", "monospace:lang=ja"});
  if (!f.serif) f.serif = FindJapaneseFace(f.library, {"IPAMincho:lang=ja", "serif:lang=ja"});
  problem.clear();
  if (!f.text) {
    problem += "The Japanese gothic font IPAGothic was not found (install the Debian package "
               "fonts-ipafont-gothic).";
  }
  if (!f.serif) {
    if (!problem.empty()) problem += ' ';
    problem += "The Japanese mincho font IPAMincho was not found (install the Debian package "
               "fonts-ipafont-mincho).";
  }
  if (!problem.empty()) return false;
  FT_Set_Pixel_Sizes(f.text, 0, kTextPixelSize);
  return true;
}

bool FontsOpen() {
  const Fonts& f = TheFonts();
  return f.text && f.serif;
}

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
  // Rendered at the magnified size itself (not scaled up), hinted for that size.
  const int pixelWidth = kTextPixelSize * xmag, pixelHeight = kTextPixelSize * ymag;
  if (f.serifWidth != pixelWidth || f.serifHeight != pixelHeight) {
    FT_Set_Pixel_Sizes(f.serif, static_cast<FT_UInt>(pixelWidth), static_cast<FT_UInt>(pixelHeight));
    f.serifWidth = pixelWidth;
    f.serifHeight = pixelHeight;
  }
  const int width = (IsDoubleByte(code) ? 16 : 8) * xmag;
  auto glyph = Render(f.serif, SjisCodeToUnicode(code), width, kCellHeight * ymag, kBaseline * ymag);
  return *f.serifGlyphs.emplace(key, std::move(glyph)).first->second;
}
