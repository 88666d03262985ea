// The glyphs the browser build draws, rendered at build time by tools/webgen
// from the same fonts and with the same code as the desktop (screen/font.cpp),
// and the CP932 tables that stand in for iconv there. The data lives in files
// webgen generates; screen/font_atlas.cpp and screen/sjis_table.cpp serve the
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

// Every CP932 code with its Unicode character (glibc's CP932), sorted by code.
struct Decoding {
  uint16_t code;
  uint16_t unicode;
};
extern const Decoding kDecodings[];
extern const size_t kDecodingCount;

// Every Unicode character with a CP932 form, sorted by character. More than
// one character may share a code (～ U+FF5E and 〜 U+301C are both 8160).
struct Encoding {
  uint16_t unicode;
  uint16_t code;  // a single byte, or lead << 8 | trail
};
extern const Encoding kEncodings[];
extern const size_t kEncodingCount;

// Ranges of characters the conversion leaves out without a trace (glibc
// drops the tag characters U+E0000-U+E007F), sorted.
struct Dropped {
  char32_t first, last;
};
extern const Dropped kDropped[];
extern const size_t kDroppedCount;

}  // namespace cp932
