// The two faces the desktop draws text with, and how they are found: shared
// by the font's files (font_faces.cpp opens them, font_freetype.cpp draws
// with them).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "text/font.h"
#include "text/font_files.h"
#include "text/paged_table.h"

inline constexpr int kTextPixelSize = 16;

struct Fonts {
  FT_Library library = nullptr;
  bool fontconfigStarted = false;
  FontFiles files;
  FT_Face text = nullptr;
  FT_Face serif = nullptr;
  int serifWidth = 0, serifHeight = 0;  // pixel size currently set on `serif`
  PagedTable<std::unique_ptr<GlyphBitmap>> textGlyphs;
  std::unordered_map<uint64_t, std::unique_ptr<GlyphBitmap>> serifGlyphs;
  size_t serifGlyphBytes = 0;
  std::vector<unsigned char> partBuffer;  // monochrome bitmap of SerifGlyphPart
};

Fonts& TheFonts();
