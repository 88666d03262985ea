// The text conversions of the print statement's items.
#include "screen/text.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "screen/lifecycle.h"

namespace {

// Full-width forms of ASCII 0x20-0x7E, in code order. A backslash is the yen
// sign and a tilde the overline on a Japanese keyboard, so those are their
// full-width forms; quotes become the closing quotation marks.
const Text& FullWidthAscii() {
  return SJ("　！”＃＄％＆’（）＊＋，－．／０１２３４５６７８９：；＜＝＞？"
            "＠ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ［￥］＾＿"
            "｀ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ｛｜｝￣");
}

// Full-width forms of the half-width katakana and marks 0xA1-0xDF, in code order.
const Text& FullWidthKana() {
  return SJ("。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソ"
            "タチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜");
}

constexpr char kIdeographicSpace[] = "\x81\x40";
constexpr char kBlackSquare[] = "\x81\xA1";

// Kana that take the voiced mark (カ-ト and ハ-ホ) and the semi-voiced mark (ハ-ホ).
bool TakesVoicedMark(uint8_t b) { return (b >= 0xB6 && b <= 0xC4) || (b >= 0xCA && b <= 0xCE); }
bool TakesSemiVoicedMark(uint8_t b) { return b >= 0xCA && b <= 0xCE; }

}  // namespace

Text NumberToText(float x) {
  // Six significant digits; whole numbers below a million come out as plain
  // digits, and the exponent form ("1.23457E+06", "1E-05") is used from 1E+06
  // up and below 1E-04.
  const double magnitude = std::fabs(static_cast<double>(x));
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.6G", magnitude);
  Text out(1, x < 0 ? '-' : ' ');
  out += digits;
  return out;
}

Text ToFullWidth(const Text& text) {
  try {
    const Text& ascii = FullWidthAscii();
    const Text& kana = FullWidthKana();
    Text out;
    out.reserve(text.size() * 2);
    uint8_t previous = 0;  // the preceding character when it was a single byte
    for (size_t i = 0; i < text.size(); ++i) {
      const uint8_t b = static_cast<uint8_t>(text[i]);
      if (IsSjisLeadByte(b)) {
        out += text[i];
        if (i + 1 < text.size()) out += text[++i];
        previous = 0;
        continue;
      }
      if (b == 0xDE && TakesVoicedMark(previous)) {
        ++out.back();
      } else if (b == 0xDF && TakesSemiVoicedMark(previous)) {
        out.back() = static_cast<char>(out.back() + 2);
      } else if (b >= 0x20 && b <= 0x7E) {
        out.append(ascii, (b - 0x20) * 2u, 2);
      } else if (b == 0x7F || b == 0xA0) {
        out += kIdeographicSpace;
      } else if (b >= 0xA1 && b <= 0xDF) {
        out.append(kana, (b - 0xA1) * 2u, 2);
      } else {
        out += kBlackSquare;
      }
      previous = b;
    }
    return out;
  } catch (const std::bad_alloc&) {
    RaiseError(kOutOfMemory);
  }
}

Text ConcatText(const Text& a, const Text& b) {
  Text out;
  out.reserve(a.size() + b.size());
  out += a;
  out += b;
  return out;
}
