// See desktop_text_reference.h. The desktop's files are included whole, with
// their functions renamed, so the reference is exactly the desktop's code.
#include "text/font.h"
#include "text/sjis.h"

#define Utf8ToSjis DesktopUtf8ToSjis
#define SjisToUtf8 DesktopSjisToUtf8
#define SjisCodeToUnicode DesktopSjisCodeToUnicode
#define OpenFonts DesktopOpenFonts
#define FontsOpen DesktopFontsOpen
#define TextGlyph DesktopTextGlyph
#define SerifGlyph DesktopSerifGlyph
#define SerifGlyphPart DesktopSerifGlyphPart
#define IsSjisLeadByte DesktopIsSjisLeadByte
// Declarations of the renamed functions, as the headers would give them.
bool IsSjisLeadByte(uint8_t b);
Text Utf8ToSjis(std::string_view utf8);
std::string SjisToUtf8(std::string_view sjis);
char32_t SjisCodeToUnicode(uint16_t code);
bool OpenFonts(std::string& problem);
bool FontsOpen();
const GlyphBitmap& TextGlyph(uint16_t code);
const GlyphBitmap& SerifGlyph(uint16_t code, int xmag, int ymag);
void SerifGlyphPart(uint16_t code, int xmag, int ymag, int64_t x, int64_t y, int width, int height,
                    GlyphBitmap& out);
#include "text/sjis_iconv.cpp"  // NOLINT: the desktop's code itself, under the names above
#include "text/sjis.cpp"  // NOLINT
#include "text/font_freetype.cpp"  // NOLINT
#include "text/font_faces.cpp"  // NOLINT

#undef Utf8ToSjis
#undef SjisToUtf8
#undef SjisCodeToUnicode
#undef OpenFonts
#undef FontsOpen
#undef TextGlyph
#undef SerifGlyph
#undef SerifGlyphPart
#undef IsSjisLeadByte

#include "tests/web/desktop_text_reference.h"

namespace desktop {
std::string Utf8ToSjis(std::string_view utf8) { return DesktopUtf8ToSjis(utf8); }
std::string SjisToUtf8(std::string_view sjis) { return DesktopSjisToUtf8(sjis); }
char32_t SjisCodeToUnicode(uint16_t code) { return DesktopSjisCodeToUnicode(code); }
bool OpenFonts(std::string& problem) { return DesktopOpenFonts(problem); }
const GlyphBitmap& TextGlyph(uint16_t code) { return DesktopTextGlyph(code); }
const GlyphBitmap& SerifGlyph(uint16_t code, int xmag, int ymag) { return DesktopSerifGlyph(code, xmag, ymag); }
void SerifGlyphPart(uint16_t code, int xmag, int ymag, int64_t x, int64_t y, int width, int height,
                    GlyphBitmap& out) {
  DesktopSerifGlyphPart(code, xmag, ymag, x, y, width, height, out);
}
}  // namespace desktop
