// The glyphs the browser build draws, rendered at build time by tools/webgen
// from the same fonts and with the same code as the desktop (text/font_freetype.cpp),
// and the CP932 tables that stand in for iconv there. The data lives in files
// webgen generates; text/font_atlas.cpp and text/sjis_table.cpp serve the
// font.h and sjis.h functions from it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace atlas {

enum Face : uint8_t { kText = 0, kSerif = 1 };

// One glyph bitmap as TextGlyph or SerifGlyph returns it. Entries are sorted
// by (face, xmag, ymag, code); text glyphs have xmag = ymag = 1.
struct Entry {
  uint8_t face;
  uint8_t xmag, ymag;
  uint16_t code;
  int16_t left, top;
  uint16_t width, height;
  uint32_t offset;  // first bit in kBits; rows follow each other, bit 7 of a byte first
};

extern const Entry kEntries[];
extern const size_t kEntryCount;
extern const uint8_t kBits[];

}  // namespace atlas

namespace cp932 {

// The codes the decoding walks, in its order: every single byte, then each
// lead byte's trails 0x40-0xFC.
template <class F>
void ForEachCode(F&& f) {
  for (unsigned code = 0; code < 0x100; ++code) f(static_cast<uint16_t>(code));
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) f(static_cast<uint16_t>(lead << 8 | trail));
  }
}

// The Unicode character of each code of ForEachCode (glibc's CP932), held as
// its step from the last code's character that was not 0, modulo 0x10000;
// 0 where a code has none. Steps are mostly 1 where the codes follow
// Unicode, so the page carries them small.
extern const uint16_t kDecodingSteps[];
extern const size_t kDecodingStepCount;

// A code that no code decodes to.
constexpr uint16_t kNoCode = 0xFFFF;

// A character's code where it is not the highest code that decodes to it:
// the characters no code decodes to (〜 U+301C shares 8160 with ～ U+FF5E,
// ¥ is 5C), and the symbols found twice, which encode as their first copy;
// kNoCode where such a character has none. Sorted by character.
struct Encoding {
  uint16_t unicode;
  uint16_t code;  // a single byte, or lead << 8 | trail
};
extern const Encoding kEncodingExceptions[];
extern const size_t kEncodingExceptionCount;

// Ranges of characters the conversion leaves out without a trace (glibc
// drops the tag characters U+E0000-U+E007F), sorted.
struct Dropped {
  char32_t first, last;
};
extern const Dropped kDropped[];
extern const size_t kDroppedCount;

}  // namespace cp932
