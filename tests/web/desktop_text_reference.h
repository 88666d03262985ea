// The desktop's own text code (text/sjis_iconv.cpp on glibc's iconv, text/font_freetype.cpp
// on FreeType and fontconfig), compiled under other names beside the browser's
// table-driven versions, so that a test can hold the two side by side.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/font.h"

namespace desktop {
std::string Utf8ToSjis(std::string_view utf8);
std::string SjisToUtf8(std::string_view sjis);
char32_t SjisCodeToUnicode(uint16_t code);
bool OpenFonts(std::string& problem);
const GlyphBitmap& TextGlyph(uint16_t code);
const GlyphBitmap& SerifGlyph(uint16_t code, int xmag, int ymag);
void SerifGlyphPart(uint16_t code, int xmag, int ymag, int64_t x, int64_t y, int width, int height,
                    GlyphBitmap& out);
}  // namespace desktop
