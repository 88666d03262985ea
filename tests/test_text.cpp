// The text conversions: Shift-JIS, NumberToText, ToFullWidth, ConcatText.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "screen/text.h"
#include "text/sjis.h"

namespace {

// Three characters for each byte, so "A" gives "41 " and an empty string gives an empty one. No
// two byte strings share a result, so comparing two results is as strict as comparing the bytes,
// and a failure prints readable text where raw Shift-JIS would not be.
std::string Hex(const std::string& bytes) {
  std::string out;
  // Two hex digits, the blank and the closing NUL fill the four bytes exactly.
  char buf[4];
  // Unsigned, because where char is signed a byte such as 0x83 would reach "%02X" as a negative
  // int and print as FFFFFF83, cut short by the buffer.
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Shift-JIS

TEST(Sjis, Utf8ToSjisUsesTheWindowsCodePage) {
  // A character without a form gives one "?" however many UTF-8 bytes it had: four for the emoji,
  // two for the cut-off sequence. Two pairs of inputs share a code, so the conversion cannot be
  // undone exactly.
  struct Case { const char* utf8; std::string sjis; };
  const Case cases[] = {
      {"A", "A"},
      {"\\~", "\\~"},                  // stay ASCII in CP932
      {"ア", "\x83\x41"},
      {"　", "\x81\x40"},
      {"～", "\x81\x60"},              // U+FF5E
      {"〜", "\x81\x60"},              // U+301C, the same character on Windows
      {"−", "\x81\x7C"},               // U+2212
      {"－", "\x81\x7C"},              // U+FF0D
      {"ｱ", "\xB1"},
      {"①", "\x87\x40"},              // NEC extension
      {"a😀b", "a?b"},                 // no CP932 form
      {"x\xFFy", "x?y"},               // not UTF-8
      {"\xE3\x82", "?"},               // cut off
      {"タイプセイバー", "\x83\x5E\x83\x43\x83\x76\x83\x5A\x83\x43\x83\x6F\x81\x5B"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(Utf8ToSjis(c.utf8)), Hex(c.sjis)) << c.utf8;
}

TEST(Sjis, SjisToUtf8ReplacesInvalidBytes) {
  // Each bad byte gets its own U+FFFD (EF BF BD): FD FF gives two, and a lead byte at the end of
  // the text gives one.
  struct Case { std::string sjis; const char* utf8; };
  const Case cases[] = {
      {"Ab\\~", "Ab\\~"},
      {"\x81\x40\x83\x41\xB1\xDF", "　アｱﾟ"},
      {"\x81\xA1", "■"},
      {"\x80", "\xEF\xBF\xBD"},
      {"\xA0", "\xEF\xBF\xBD"},
      {"\xFD\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"A\x83", "A\xEF\xBF\xBD"},      // lead byte without trail
  };
  for (const Case& c : cases) EXPECT_EQ(SjisToUtf8(c.sjis), c.utf8) << Hex(c.sjis);
  // The length is passed because a string built from the literal alone would stop at the NUL and
  // test only "a".
  EXPECT_EQ(SjisToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Sjis, CodeToUnicodeAndLeadBytes) {
  // Single bytes and double-byte codes share the one 16-bit argument, the lead byte in the high
  // half. 0 means no character: a lead byte alone (0x83), or a trail byte out of range (0x7F,
  // 0x20).
  struct Case { uint16_t code; char32_t unicode; };
  const Case cases[] = {
      {0x41, U'A'},     {0x5C, U'\\'},   {0x7E, U'~'},    {0xB1, 0xFF71},  {0xDF, 0xFF9F},
      {0x8140, 0x3000}, {0x817C, 0xFF0D}, {0x81A1, 0x25A0}, {0x8160, 0xFF5E}, {0x889F, U'亜'},
      {0x80, 0},        {0xA0, 0},        {0x83, 0},       {0x817F, 0},     {0x8120, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<uint32_t>(SjisCodeToUnicode(c.code)), static_cast<uint32_t>(c.unicode))
        << std::hex << c.code;
  }
  // An int counter, since a uint8_t would wrap from 255 to 0 and never end the loop.
  for (int b = 0; b < 256; ++b) {
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    EXPECT_EQ(IsSjisLeadByte(static_cast<uint8_t>(b)), lead) << b;
  }
}

TEST(Sjis, ConstantTextsAreConvertedOnce) {
  const Text& a = SJ("ＵＦＯ");
  EXPECT_EQ(Hex(a), Hex("\x82\x74\x82\x65\x82\x6E"));
}

// ---------------------------------------------------------------------------
// NumberToText

TEST(NumberToText, SignPositionThenDigits) {
  // Six significant digits are kept: 999999 is still written out, 1000000 turns to an exponent,
  // and 1234567 is rounded to 1.23457E+06. Negative zero takes the blank, not a minus.
  struct Case { float x; const char* text; };
  const Case cases[] = {
      {0.0f, " 0"},       {-0.0f, " 0"},      {5.0f, " 5"},         {12.0f, " 12"},
      {100.0f, " 100"},   {-3.0f, "-3"},      {30.0f, " 30"},       {99999.0f, " 99999"},
      {123456.0f, " 123456"}, {999999.0f, " 999999"},
      {1000000.0f, " 1E+06"}, {1234567.0f, " 1.23457E+06"}, {-2.5e10f, "-2.5E+10"},
      {16777216.0f, " 1.67772E+07"},
      {0.5f, " 0.5"},     {-2.25f, "-2.25"},  {1.0f / 3.0f, " 0.333333"}, {3.14159265f, " 3.14159"},
      {0.001f, " 0.001"}, {0.00001f, " 1E-05"}, {-1.5e-7f, "-1.5E-07"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberToText(c.x), c.text) << c.x;
}

// ---------------------------------------------------------------------------
// ToFullWidth

TEST(ToFullWidth, AsciiGivesTheseCodes) {
  struct Case { std::string in; std::string out; };
  const Case cases[] = {
      {" ", "\x81\x40"},     {"0", "\x82\x4F"},     {"9", "\x82\x58"},     {"A", "\x82\x60"},
      {"Z", "\x82\x79"},     {"a", "\x82\x81"},     {"z", "\x82\x9A"},     {"-", "\x81\x7C"},
      {".", "\x81\x44"},     {"+", "\x81\x7B"},     {"!", "\x81\x49"},     {"\\", "\x81\x8F"},
      {"~", "\x81\x50"},     {"\"", "\x81\x68"},    {"'", "\x81\x66"},     {"\x7F", "\x81\x40"},
      {"\xA0", "\x81\x40"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(ToFullWidth(c.in)), Hex(c.out)) << Hex(c.in);
}

TEST(ToFullWidth, MarksAndKana) {
  // The expected text is UTF-8 for reading, so these cases also depend on SjisToUtf8.
  struct Case { std::string in; const char* utf8; };
  const Case cases[] = {
      {" 3", "　３"},
      {"-12", "－１２"},
      {"UFO", "ＵＦＯ"},
      {"#$%&()*,/:;<=>?@", "＃＄％＆（）＊，／：；＜＝＞？＠"},
      {"[]^_`{|}", "［］＾＿｀｛｜｝"},
      {"\xA1\xA2\xA3\xA4\xA5", "。「」、・"},
      {"\xA6\xA7\xAF\xB0", "ヲァッー"},
      {"\xB1\xB6\xC0\xC5\xCA\xCF\xD4\xD7\xDC\xDD", "アカタナハマヤラワン"},
      {"\xB6\xDE\xC4\xDE\xCA\xDE\xCE\xDE", "ガドバボ"},   // voiced
      {"\xCA\xDF\xCC\xDF\xCE\xDF", "パプポ"},             // semi-voiced
      {"\xB5\xDE", "オ゛"},    // below カ: the mark stays a mark
      {"\xC5\xDE", "ナ゛"},    // between ト and ハ
      {"\xCF\xDE", "マ゛"},    // after ホ
      {"\xC4\xDF", "ト゜"},    // voiced only
      {"\xB6\xDF", "カ゜"},
      {"\xDE\xDF", "゛゜"},    // nothing before
      {"A\xDE", "Ａ゛"},
      {"\xB6\xDE\xDE", "ガ゛"},  // the first mark used the kana up
      {"\x83\x4A\xDE", "カ゛"},  // a full-width kana takes no half-width mark
      {"\x82\xA0", "あ"},        // double-byte characters are kept
      {"A\x82\xA0" "b", "Ａあｂ"},
      {"\x82\xE1" "A", "ゃＡ"},  // trail byte in the lead range is still a trail byte
  };
  for (const Case& c : cases) EXPECT_EQ(SjisToUtf8(ToFullWidth(c.in)), c.utf8) << Hex(c.in);
}

TEST(ToFullWidth, OtherBytesBecomeBlackSquares) {
  const std::string square = "\x81\xA1";
  for (int b : {0x00, 0x01, 0x0A, 0x0D, 0x1F, 0x80, 0xFD, 0xFE, 0xFF}) {
    // The count-and-character constructor keeps byte 0x00 as a string of length one.
    EXPECT_EQ(Hex(ToFullWidth(std::string(1, static_cast<char>(b)))), Hex(square)) << b;
  }
  EXPECT_EQ(SjisToUtf8(ToFullWidth(std::string("A\0B", 3))), "Ａ■Ｂ");
}

TEST(ToFullWidth, EveryHalfWidthCharacterHasItsOwnFullWidthForm) {
  std::set<std::string> seen;
  for (int b = 0x20; b <= 0xDF; ++b) {
    // 0x7F and 0xA0 give the same blank as a space and would count as duplicates; 0x81 to 0x9F are
    // lead bytes, not characters. That leaves 158 bytes to check.
    if (b >= 0x7F && b <= 0xA0) continue;
    const Text out = ToFullWidth(std::string(1, static_cast<char>(b)));
    // Stops the test here on a wrong size, since out[0] and out[1] are read next.
    ASSERT_EQ(out.size(), 2u) << b;
    ASSERT_TRUE(IsSjisLeadByte(static_cast<uint8_t>(out[0]))) << b;
    // "A" gives 82 60, joined to 0x8260, which is U+FF21. The casts to uint8_t keep a signed char
    // from spreading its sign bit over the high byte.
    const char32_t u = SjisCodeToUnicode(static_cast<uint16_t>(static_cast<uint8_t>(out[0]) << 8 |
                                                               static_cast<uint8_t>(out[1])));
    // The bound is this low because the quotes become U+2019 and U+201D. It also catches 0, the
    // result for a code without a character.
    EXPECT_GE(static_cast<uint32_t>(u), 0x2000u) << b;
    EXPECT_TRUE(seen.insert(out).second) << "duplicate for " << b;
  }
}

TEST(ConcatText, JoinsBytes) {
  EXPECT_EQ(ConcatText("ab", "cd"), "abcd");
  EXPECT_EQ(ConcatText("", "x"), "x");
  // A lone lead byte and its trail byte are joined as they are, with no check for whole
  // characters.
  EXPECT_EQ(ConcatText("\x83", "\x41"), "\x83\x41");
  EXPECT_EQ(ConcatText(std::string("a\0", 2), "b"), std::string("a\0b", 3));
}

}  // namespace
