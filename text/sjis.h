// Texts are held as Shift-JIS (code page 932) bytes, as the game prints them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using Text = std::string;

// UTF-8 to CP932. Characters without a CP932 form become '?'.
Text Utf8ToSjis(std::string_view utf8);
// CP932 to UTF-8. Bytes that are no valid CP932 become U+FFFD.
std::string SjisToUtf8(std::string_view sjis);
// The Unicode character of one CP932 code (a single byte, or lead << 8 | trail);
// 0 when the code has none.
char32_t SjisCodeToUnicode(uint16_t code);

bool IsSjisLeadByte(uint8_t b);  // 0x81-0x9F, 0xE0-0xFC

// A constant text of the program, written in UTF-8 in the source and converted
// to Shift-JIS once, on first use.
#define SJ(literal)                                               \
  ([]() -> const Text& {                                          \
    static const Text converted = Utf8ToSjis(literal);            \
    return converted;                                             \
  }())
