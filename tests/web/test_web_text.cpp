// The browser's text: its CP932 tables give what glibc's iconv gives, and its
// glyph atlas holds exactly the bitmaps FreeType renders on the desktop.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/web/desktop_text_reference.h"
#include "text/font.h"
#include "text/glyph_atlas.h"
#include "text/sjis.h"
#include "text/utf8.h"

namespace {

std::string Utf8Of(char32_t u) {
  std::string s;
  AppendUtf8(s, u);
  return s;
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string h;
  // The unsigned loop variable keeps the index in range for bytes from 0x80 up: 0xE3 gives digits
  // 14 and 3, "E3 ".
  for (unsigned char c : bytes) {
    h += digits[c >> 4];
    h += digits[c & 15];
    h += ' ';
  }
  return h;
}

// The single-byte and double-byte codes of a Shift-JIS text.
std::vector<uint16_t> Codes(const Text& sjis) {
  std::vector<uint16_t> codes;
  for (size_t i = 0; i < sjis.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(sjis[i]);
    // A lead byte takes the next byte with it: 83 75 51 gives 0x8375 and 0x0051. A lead byte at
    // the very end has no partner and is kept as a single code.
    if (IsSjisLeadByte(b) && i + 1 < sjis.size()) {
      codes.push_back(static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(sjis[++i])));
    } else {
      codes.push_back(b);
    }
  }
  return codes;
}

bool SameGlyph(const GlyphBitmap& a, const GlyphBitmap& b) {
  // The offsets of an empty glyph place nothing, so they are compared only when there is a width;
  // the heights must agree even then.
  return a.width == b.width && a.height == b.height && (a.width == 0 || (a.left == b.left && a.top == b.top)) &&
         a.bits == b.bits;
}

std::string Describe(const GlyphBitmap& g) {
  return std::to_string(g.width) + "x" + std::to_string(g.height) + " at " + std::to_string(g.left) + "," +
         std::to_string(g.top);
}

TEST(WebCp932, EveryCodeDecodesAsIconvDecodesIt) {
  // Covers all 65536 values, including those that are no valid code, so the two must also agree on
  // what an undecodable code gives.
  for (unsigned code = 0; code < 0x10000; ++code) {
    ASSERT_EQ(SjisCodeToUnicode(static_cast<uint16_t>(code)), desktop::SjisCodeToUnicode(static_cast<uint16_t>(code)))
        << "code " << std::hex << code;
  }
}

TEST(WebCp932, EveryCharacterEncodesAsIconvEncodesIt) {
  for (char32_t u = 0; u < 0x110000; ++u) {
    // Surrogates are not characters and have no valid UTF-8 form; one encoded surrogate is among
    // the malformed cases below. The remaining 1,112,064 values include many that CP932 cannot
    // hold, and the result for those must match as well.
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    const std::string one = Utf8Of(u);
    ASSERT_EQ(Utf8ToSjis(one), desktop::Utf8ToSjis(one)) << "U+" << std::hex << static_cast<unsigned>(u);
  }
}

TEST(WebCp932, MalformedAndMixedTextConvertsAsWithIconv) {
  const std::vector<std::string> cases = {
      "",
      "ABC",
      "タイプセイバー",
      "～〜－−\\~",
      "\xE3\x81",             // cut off at the end
      "\xE3\x81" "A",         // cut off before a plain letter
      "\xC0\x80",             // overlong NUL
      "\xC1\x81",             // overlong 'A'
      "\xE0\x80\xAF",         // overlong '/'
      "\xED\xA0\x80",         // a surrogate
      "\xF4\x90\x80\x80",     // beyond U+10FFFF
      "\xF8\x88\x80\x80\x80",  // a five-byte form
      "\xFF\xFE",
      "\x80\x81\xBF",          // lone continuation bytes
      std::string("a\0b", 3),
      "é€😀ア",
  };
  for (const std::string& s : cases) {
    EXPECT_EQ(Utf8ToSjis(s), desktop::Utf8ToSjis(s)) << Hex(s);
  }
  // Random bytes, leaning towards the bytes of multi-byte forms.
  std::mt19937 random(932);
  const std::string alphabet = "A~\\ \x80\x81\x8F\xBF\xC0\xC2\xDF\xE0\xE3\xED\xEF\xF0\xF4\xF5\xF8\xFF\xA0\x82\x83";
  // The fixed seed and the plain remainder, instead of a library distribution, give the same
  // strings on every run, so a failure can be repeated.
  for (int n = 0; n < 20000; ++n) {
    // Lengths run from 1 to 12 bytes, short enough that many strings end inside a multi-byte form.
    std::string s(1 + random() % 12, ' ');
    for (char& c : s) c = alphabet[random() % alphabet.size()];
    ASSERT_EQ(Utf8ToSjis(s), desktop::Utf8ToSjis(s)) << Hex(s);
    // The same bytes are also read as Shift-JIS; 0x81 to 0x83 and 0xE0, for example, are lead
    // bytes there too.
    ASSERT_EQ(SjisToUtf8(s), desktop::SjisToUtf8(s)) << Hex(s);
  }
}

TEST(WebCp932, EveryBytePairReadsBackAsWithIconv) {
  for (unsigned a = 0; a < 0x100; ++a) {
    std::string pairs;
    for (unsigned b = 0; b < 0x100; ++b) {
      pairs += static_cast<char>(a);
      pairs += static_cast<char>(b);
      // The x gives the second byte something to pair with when the first stands alone: 41 83 78
      // reads as 41, then 83 78. After a complete pair such as 83 83 it stands by itself and keeps
      // the next pair in step.
      pairs += 'x';
    }
    ASSERT_EQ(SjisToUtf8(pairs), desktop::SjisToUtf8(pairs)) << "lead " << std::hex << a;
  }
}

TEST(WebAtlas, EveryGlyphIsTheDesktopsBitmap) {
  std::string problem;
  ASSERT_TRUE(desktop::OpenFonts(problem)) << problem;
  // An empty or nearly empty atlas would let the loop below pass without comparing much.
  ASSERT_GT(atlas::kEntryCount, 300u);
  size_t serif = 0;
  for (size_t k = 0; k < atlas::kEntryCount; ++k) {
    const atlas::Entry& e = atlas::kEntries[k];
    if (e.face == atlas::kText) {
      const GlyphBitmap& want = desktop::TextGlyph(e.code);
      const GlyphBitmap& got = TextGlyph(e.code);
      ASSERT_TRUE(SameGlyph(got, want)) << "text glyph " << std::hex << e.code << std::dec << ": atlas "
                                        << Describe(got) << ", FreeType " << Describe(want);
    } else {
      ++serif;
      const GlyphBitmap want = desktop::SerifGlyph(e.code, e.xmag, e.ymag);  // a copy: the cache may move on
      const GlyphBitmap& got = SerifGlyph(e.code, e.xmag, e.ymag);
      ASSERT_TRUE(SameGlyph(got, want)) << "serif glyph " << std::hex << e.code << std::dec << " at "
                                        << int{e.xmag} << "x" << int{e.ymag} << ": atlas " << Describe(got)
                                        << ", FreeType " << Describe(want);
    }
  }
  // Without this count an atlas holding only text glyphs would pass, as the serif branch would
  // never run.
  EXPECT_GT(serif, 10u) << "the large texts of the title and the game-over screen";
}

TEST(WebAtlas, HoldsWhatTheGameDrawsAndNothingForOtherCodes) {
  struct Case {
    const char* utf8;
    bool held;
  };
  // Printed texts, full-width forms, the star dot, a report's characters; and
  // a kanji no text of the game uses, and the user-defined area.
  const Case cases[] = {{"ブ", true},  {"ＵＦＯ", true}, {"０", true}, {"－", true},
                        {"･", true},   {"中断", true},   {"Q", true},  {"鬱", false}};
  for (const Case& c : cases) {
    for (uint16_t code : Codes(Utf8ToSjis(c.utf8))) {
      // A width above zero is the sign that the atlas holds a code; every character of the string
      // is checked, so "ＵＦＯ" makes three checks.
      EXPECT_EQ(TextGlyph(code).width > 0, c.held) << c.utf8 << " code " << std::hex << code;
    }
  }
  EXPECT_GT(desktop::TextGlyph(0x9F54).width, 0) << "FreeType has 鬱";
  const GlyphBitmap& none = TextGlyph(0xF040);
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(none.height, 0);
  EXPECT_TRUE(none.bits.empty());
  EXPECT_TRUE(SameGlyph(none, desktop::TextGlyph(0xF040))) << "a code without a glyph draws nothing on both";
  EXPECT_EQ(SerifGlyph(0x9F54, 2, 2).width, 0);
  EXPECT_EQ(SerifGlyph(0x8341, 17, 17).width, 0) << "beyond the cached magnifications, as on the desktop";
}

// Parts are cut from the whole glyph, as font.h promises: the part of a
// window equals the same window of SerifGlyph.
TEST(WebAtlas, PartsOfLargeGlyphsAreWindowsOfTheWholeGlyph) {
  std::string problem;
  ASSERT_TRUE(desktop::OpenFonts(problem)) << problem;
  struct Window {
    int64_t x, y;
    int w, h;
  };
  // In order: the full area, a piece inside it, one hanging over the top left corner and one over
  // the bottom right. The last three lie wholly outside, just past the right edge, just below the
  // bottom and far to the left.
  const Window windows[] = {{0, 0, 48, 54}, {10, 5, 20, 30}, {-5, -5, 12, 12}, {40, 50, 30, 30},
                            {48, 0, 10, 10}, {0, 54, 10, 10}, {-100, 0, 10, 10}};
  for (uint16_t code : Codes(Utf8ToSjis("ゲームオーバー"))) {
    // The whole glyph comes from the desktop's code and the parts from the browser's, so a wrong
    // atlas bitmap fails here as well as a wrong cut.
    const GlyphBitmap whole = desktop::SerifGlyph(code, 3, 3);
    for (const Window& w : windows) {
      // Fresh for each window, so nothing left from the previous one can satisfy the checks.
      GlyphBitmap got;
      SerifGlyphPart(code, 3, 3, w.x, w.y, w.w, w.h, got);
      std::vector<uint8_t> want(static_cast<size_t>(w.w) * w.h, 0);
      bool any = false;
      for (int y = 0; y < w.h; ++y) {
        for (int x = 0; x < w.w; ++x) {
          // Turns a window position into a bitmap position: with x 10 and a glyph whose left is 4,
          // window column 0 is bitmap column 6. Positions off the bitmap stay 0 in the expected
          // part.
          const int64_t gx = w.x + x - whole.left, gy = w.y + y - whole.top;
          if (gx < 0 || gy < 0 || gx >= whole.width || gy >= whole.height) continue;
          const uint8_t set = whole.bits[static_cast<size_t>(gy * whole.width + gx)];
          want[static_cast<size_t>(y * w.w + x)] = set;
          any = any || set;
        }
      }
      SCOPED_TRACE(::testing::Message() << std::hex << code << std::dec << " window " << w.x << "," << w.y << " "
                                        << w.w << "x" << w.h);
      // The offsets must be those of the window even when the part turns out empty.
      EXPECT_EQ(got.left, w.x);
      EXPECT_EQ(got.top, w.y);
      // A window that meets no set pixel must come back with width 0 and no bits, not as a block
      // of zeros, even if it overlaps the glyph's bitmap.
      if (any) {
        EXPECT_EQ(got.width, w.w);
        EXPECT_EQ(got.height, w.h);
        EXPECT_EQ(got.bits, want);
      } else {
        EXPECT_EQ(got.width, 0);
        EXPECT_TRUE(got.bits.empty());
      }
    }
  }
}

}  // namespace
