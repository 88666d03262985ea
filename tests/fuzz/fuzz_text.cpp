// Fuzzes the text conversions of the print statement's items on any input:
// ToFullWidth on any bytes, NumberToText on any single-precision number (NaN,
// infinities, denormals, the largest values), ConcatText, and the Shift-JIS
// conversions the window title and the harness use.
//
// Checked for every input:
//  - ToFullWidth: each input character gives exactly one double-byte
//    character of the documented form, in order: a double-byte character is
//    copied; ASCII becomes its full-width form (the exact codes where they are
//    listed, otherwise the character U+FF01 + (c - '!')); 0x7F and 0xA0 the
//    ideographic space; half-width katakana the full-width katakana (checked
//    against Unicode's own half-width/full-width pairs); a voiced or
//    semi-voiced mark after a kana that takes it turns that kana into its
//    voiced (+1) or semi-voiced (+2) form and adds nothing; every other byte
//    gives "■". The one byte that can come out alone is a lead byte that ends
//    the input with no trail byte after it: it is copied as it is.
//  - NumberToText: a sign position (blank, or "-" for a negative number), then
//    for whole numbers of at most five digits exactly their digits, otherwise
//    at most 6 significant digits, plain or in the exponent form
//    d[.ddddd]E±dd, and the value read back within 6-digit rounding. NaN and
//    the infinities come out as "NAN" and "INF" after the sign position.
//  - ToFullWidth of NumberToText's result is full-width throughout.
//  - SjisToUtf8 always gives well-formed UTF-8; Utf8ToSjis never fails.
//
// These conversions raise no error for any input but out of memory, so they
// run directly rather than as a program; an error would end in ProgramExit,
// which is caught here and reported as a failure.
//
// Input: the first byte picks the case (see LLVMFuzzerTestOneInput), the rest
// is its data. Seeds: tests/fuzz/corpus/fuzz_text/.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "screen/lifecycle.h"
#include "screen/text.h"
#include "tests/fuzz/fuzz_support.h"
#include "text/sjis.h"

namespace {

uint16_t CodeAt(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) << 8 | static_cast<uint8_t>(s[at + 1]));
}

// Full-width forms of the half-width katakana and marks U+FF61-U+FF9F, as
// Unicode pairs them; the two marks stand alone as U+309B and U+309C.
constexpr char32_t kFullKana[] = {
    U'。', U'「', U'」', U'、', U'・', U'ヲ', U'ァ', U'ィ', U'ゥ', U'ェ', U'ォ', U'ャ', U'ュ', U'ョ', U'ッ', U'ー',
    U'ア', U'イ', U'ウ', U'エ', U'オ', U'カ', U'キ', U'ク', U'ケ', U'コ', U'サ', U'シ', U'ス', U'セ', U'ソ', U'タ',
    U'チ', U'ツ', U'テ', U'ト', U'ナ', U'ニ', U'ヌ', U'ネ', U'ノ', U'ハ', U'ヒ', U'フ', U'ヘ', U'ホ', U'マ', U'ミ',
    U'ム', U'メ', U'モ', U'ヤ', U'ユ', U'ヨ', U'ラ', U'リ', U'ル', U'レ', U'ロ', U'ワ', U'ン', U'゛', U'゜',
};
static_assert(sizeof kFullKana / sizeof kFullKana[0] == 0xDF - 0xA1 + 1);

// The Unicode character ToFullWidth must give for a single byte.
char32_t FullWidthOf(uint8_t b) {
  switch (b) {
    case 0x20: return U'\u3000';
    case 0x22: return U'”';
    case 0x27: return U'’';
    case 0x5C: return U'￥';
    case 0x7E: return U'￣';
    case 0x7F: return U'\u3000';
    case 0xA0: return U'\u3000';
    default: break;
  }
  if (b >= 0x21 && b <= 0x7E) return U'\uFF01' + (b - 0x21);
  if (b >= 0xA1 && b <= 0xDF) return kFullKana[b - 0xA1];
  return U'■';
}

// Codes the table of conversions names one by one.
int ListedCode(uint8_t b) {
  if (b == ' ') return 0x8140;
  if (b >= '0' && b <= '9') return 0x824F + (b - '0');
  if (b >= 'A' && b <= 'Z') return 0x8260 + (b - 'A');
  if (b >= 'a' && b <= 'z') return 0x8281 + (b - 'a');
  switch (b) {
    case '-': return 0x817C;
    case '.': return 0x8144;
    case '+': return 0x817B;
    case '!': return 0x8149;
    case '\\': return 0x818F;
    case '~': return 0x8150;
    case '"': return 0x8168;
    case '\'': return 0x8166;
    case 0x7F: return 0x8140;
    case 0xA0: return 0x8140;
    case 0xA1: return 0x8142;  // 。
    case 0xB1: return 0x8341;  // ア
    case 0xDD: return 0x8393;  // ン
    default: return -1;
  }
  return -1;
}

bool TakesVoicedMark(uint8_t b) { return (b >= 0xB6 && b <= 0xC4) || (b >= 0xCA && b <= 0xCE); }
bool TakesSemiVoicedMark(uint8_t b) { return b >= 0xCA && b <= 0xCE; }

void CheckFullWidth(const std::string& in, const std::string& out) {
  const auto detail = [&] { return "input " + fuzz::Hex(in) + "\noutput " + fuzz::Hex(out); };
  size_t o = 0;
  for (size_t i = 0; i < in.size();) {
    const auto b = static_cast<uint8_t>(in[i]);
    if (IsSjisLeadByte(b)) {
      if (i + 1 == in.size()) {
        // A lead byte with nothing after it: copied alone, and nothing follows.
        FUZZ_CHECK(o + 1 == out.size() && out[o] == in[i], detail());
        return;
      }
      FUZZ_CHECK(o + 2 <= out.size() && out.compare(o, 2, in, i, 2) == 0, detail());
      o += 2;
      i += 2;
      continue;
    }
    // A voiced or semi-voiced mark right after a kana that takes it joins
    // that kana instead of standing alone.
    const int next = i + 1 < in.size() ? static_cast<uint8_t>(in[i + 1]) : -1;
    int added = 0;
    if (next == 0xDE && TakesVoicedMark(b)) added = 1;
    if (next == 0xDF && TakesSemiVoicedMark(b)) added = 2;
    FUZZ_CHECK(o + 2 <= out.size(), detail());
    const uint16_t code = CodeAt(out, o);
    FUZZ_CHECK(IsSjisLeadByte(static_cast<uint8_t>(code >> 8)), detail());
    FUZZ_CHECK(SjisCodeToUnicode(code) == FullWidthOf(b) + added, detail());
    const int listed = ListedCode(b);
    FUZZ_CHECK(added != 0 || listed < 0 || code == listed, detail());
    o += 2;
    i += added != 0 ? 2 : 1;
  }
  FUZZ_CHECK(o == out.size(), detail());
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void CheckNumber(float x, const std::string& text) {
  const auto detail = [&] {
    char buf[64];
    std::snprintf(buf, sizeof buf, "x = %.9g (bits %08X)\n", static_cast<double>(x), [&] {
      uint32_t bits;
      std::memcpy(&bits, &x, sizeof bits);
      return bits;
    }());
    return std::string(buf) + "text \"" + text + "\"";
  };
  FUZZ_CHECK(text.size() >= 2, detail());
  FUZZ_CHECK(text[0] == (x < 0 ? '-' : ' '), detail());
  const std::string rest = text.substr(1);
  if (std::isnan(x)) {
    FUZZ_CHECK(rest == "NAN", detail());
    return;
  }
  if (std::isinf(x)) {
    FUZZ_CHECK(rest == "INF", detail());
    return;
  }
  const double magnitude = std::fabs(static_cast<double>(x));
  if (magnitude < 100000.0 && magnitude == std::floor(magnitude)) {
    FUZZ_CHECK(rest == std::to_string(static_cast<long>(magnitude)), detail());
    return;
  }

  // digits [. digits] [E sign digit digit], or . digits
  size_t i = 0;
  std::string mantissaDigits;
  size_t beforePoint = 0;
  while (i < rest.size() && IsDigit(rest[i])) mantissaDigits += rest[i++], ++beforePoint;
  if (i < rest.size() && rest[i] == '.') {
    ++i;
    const size_t start = i;
    while (i < rest.size() && IsDigit(rest[i])) mantissaDigits += rest[i++];
    FUZZ_CHECK(i > start, detail());  // a point is followed by digits
  }
  FUZZ_CHECK(!mantissaDigits.empty(), detail());
  FUZZ_CHECK(beforePoint <= 1 || rest[0] != '0', detail());  // no leading zeros
  if (i < rest.size()) {
    // The exponent form: one digit before the point, E, a sign, two digits.
    FUZZ_CHECK(rest[i] == 'E' && i + 4 == rest.size(), detail());
    FUZZ_CHECK((rest[i + 1] == '+' || rest[i + 1] == '-') && IsDigit(rest[i + 2]) && IsDigit(rest[i + 3]),
               detail());
    FUZZ_CHECK(beforePoint == 1 && rest[0] != '0', detail());
  }
  const size_t firstSignificant = mantissaDigits.find_first_not_of('0');
  const size_t significant =
      firstSignificant == std::string::npos ? 1 : mantissaDigits.size() - firstSignificant;
  FUZZ_CHECK(significant <= 6, detail());

  // Read back, it is the number rounded to 6 significant digits.
  const double back = std::strtod(rest.c_str(), nullptr);
  FUZZ_CHECK(std::fabs(back - magnitude) <= magnitude * 5.0000001e-6, detail());
}

void CheckUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    size_t n = 0;
    if (b < 0x80) {
      n = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 4;
    }
    FUZZ_CHECK(n != 0 && i + n <= s.size(), fuzz::Hex(s));
    for (size_t k = 1; k < n; ++k) FUZZ_CHECK((static_cast<uint8_t>(s[i + k]) & 0xC0) == 0x80, fuzz::Hex(s));
    i += n;
  }
}

float FloatFrom(const uint8_t* p) {
  uint32_t bits = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                  static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

void Number(float x) {
  const Text text = NumberToText(x);
  CheckNumber(x, text);
  CheckFullWidth(text, ToFullWidth(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    switch (data[0] % 4) {
      case 0:  // ToFullWidth of any bytes
        CheckFullWidth(rest, ToFullWidth(rest));
        break;
      case 1:  // NumberToText of every 4 bytes read as a float's bits
        for (size_t i = 1; i + 4 <= size; i += 4) Number(FloatFrom(data + i));
        break;
      case 2: {  // numbers near the edges, and sums and products of them
        fuzz::Reader in(data + 1, size - 1);
        while (!in.Empty()) {
          const float a = in.F32(), b = in.F32();
          Number(a);
          Number(a * b);
          Number(a + b);
          Number(std::nextafter(a, b));
        }
        break;
      }
      case 3: {  // ConcatText and the Shift-JIS conversions
        const size_t cut = rest.empty() ? 0 : static_cast<uint8_t>(rest[0]) % rest.size();
        const std::string a = rest.substr(0, cut), b = rest.substr(cut);
        FUZZ_CHECK(ConcatText(a, b) == rest, fuzz::Hex(rest));
        CheckUtf8(SjisToUtf8(rest));
        const Text sjis = Utf8ToSjis(rest);
        FUZZ_CHECK(sjis.size() <= rest.size(), fuzz::Hex(rest));
        CheckUtf8(SjisToUtf8(sjis));
        break;
      }
    }
  } catch (const ProgramExit&) {
    fuzz::Fail("a text conversion raised an error", fuzz::Hex(rest));
  }
  return 0;
}
