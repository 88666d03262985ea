// What the two back ends of sjis.h (sjis_iconv.cpp, sjis_table.cpp) share:
// the lead bytes, and decoding a text code by code through their
// SjisCodeToUnicode.
#include "text/sjis.h"
#include "text/utf8.h"

bool IsSjisLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

std::string SjisToUtf8(std::string_view sjis) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::string out;
  out.reserve(sjis.size() * 3 / 2 + 1);
  for (size_t i = 0; i < sjis.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(sjis[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      continue;
    }
    char32_t u = 0;
    if (IsSjisLeadByte(b)) {
      if (i + 1 < sjis.size()) {
        u = SjisCodeToUnicode(static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(sjis[i + 1])));
        if (u != 0) ++i;
      }
    } else {
      u = SjisCodeToUnicode(b);
    }
    AppendUtf8(out, u != 0 ? u : kReplacement);
  }
  return out;
}
