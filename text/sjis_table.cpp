// Shift-JIS (code page 932) conversions from tables, for the browser, whose
// libc has no CP932 converter. tools/webgen asks the desktop's glibc iconv for
// every code and every character at build time, so these conversions give
// what text/sjis_iconv.cpp gives, byte for byte.
#include <vector>

#include "text/glyph_atlas.h"
#include "text/sjis.h"
#include "text/utf8.h"

namespace {

// The Unicode character of every code (0 for none), indexed by the code.
// Built once, on first use, from the steps.
const std::vector<uint16_t>& DecodingTable() {
  static const std::vector<uint16_t> table = [] {
    std::vector<uint16_t> t(0x10000, 0);
    size_t k = 0;
    uint16_t last = 0;
    cp932::ForEachCode([&](uint16_t code) {
      const uint16_t step = k < cp932::kDecodingStepCount ? cp932::kDecodingSteps[k++] : 0;
      if (step == 0) return;
      last = static_cast<uint16_t>(last + step);
      t[code] = last;
    });
    return t;
  }();
  return table;
}

// The code of every BMP character (cp932::kNoCode for none): the highest
// code that decodes to it, unless the exceptions say otherwise.
const std::vector<uint16_t>& EncodingTable() {
  static const std::vector<uint16_t> table = [] {
    std::vector<uint16_t> t(0x10000, cp932::kNoCode);
    const std::vector<uint16_t>& decoding = DecodingTable();
    for (unsigned code = 0; code < 0x10000; ++code) {
      if (decoding[code] != 0) t[decoding[code]] = static_cast<uint16_t>(code);
    }
    for (size_t k = 0; k < cp932::kEncodingExceptionCount; ++k) {
      t[cp932::kEncodingExceptions[k].unicode] = cp932::kEncodingExceptions[k].code;
    }
    return t;
  }();
  return table;
}

// The CP932 code of a character; -1 when it has none.
int EncodeOne(char32_t u) {
  if (u > 0xFFFF) return -1;
  const uint16_t code = EncodingTable()[u];
  return code == cp932::kNoCode ? -1 : code;
}

bool Dropped(char32_t u) {
  for (size_t k = 0; k < cp932::kDroppedCount; ++k) {
    if (u >= cp932::kDropped[k].first && u <= cp932::kDropped[k].last) return true;
  }
  return false;
}

// Decodes one well-formed UTF-8 character (shortest form, no surrogate, at
// most U+10FFFF) at `p`; its length, or 0 when there is none.
size_t DecodeUtf8(const unsigned char* p, size_t left, char32_t& u) {
  const unsigned char b = p[0];
  size_t n = 0;
  char32_t least = 0;
  if (b < 0x80) {
    u = b;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    n = 2, u = b & 0x1F, least = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3, u = b & 0x0F, least = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4, u = b & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (left < n) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    u = u << 6 | (p[k] & 0x3F);
  }
  if (u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

Text Utf8ToSjis(std::string_view utf8) {
  Text out;
  out.reserve(utf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  size_t left = utf8.size();
  while (left > 0) {
    char32_t u = 0;
    const size_t n = DecodeUtf8(p, left, u);
    const int code = n > 0 ? EncodeOne(u) : -1;
    if (code < 0 && n > 0 && Dropped(u)) {
      p += n;
      left -= n;
      continue;
    }
    if (code < 0) {
      // No CP932 form, malformed or cut off: one '?' for the whole sequence.
      const size_t skip = Utf8SequenceLength(p, left);
      out += '?';
      p += skip;
      left -= skip;
      continue;
    }
    if (code > 0xFF) out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
    p += n;
    left -= n;
  }
  return out;
}

char32_t SjisCodeToUnicode(uint16_t code) { return DecodingTable()[code]; }
