// Shift-JIS (code page 932) conversions from tables, for the browser, whose
// libc has no CP932 converter. tools/webgen asks the desktop's glibc iconv for
// every code and every character at build time, so these conversions give
// what screen/sjis.cpp gives, byte for byte.
#include <algorithm>
#include <vector>

#include "screen/glyph_atlas.h"
#include "screen/sjis.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Unicode of every CP932 code, indexed by the code. Built once, on first use.
const std::vector<char32_t>& DecodingTable() {
  static const std::vector<char32_t> table = [] {
    std::vector<char32_t> t(0x10000, 0);
    for (size_t k = 0; k < cp932::kDecodingCount; ++k) t[cp932::kDecodings[k].code] = cp932::kDecodings[k].unicode;
    return t;
  }();
  return table;
}

// The CP932 code of a character; -1 when it has none.
int EncodeOne(char32_t u) {
  if (u > 0xFFFF) return -1;
  const cp932::Encoding* end = cp932::kEncodings + cp932::kEncodingCount;
  const cp932::Encoding* e = std::lower_bound(cp932::kEncodings, end, u,
                                              [](const cp932::Encoding& a, char32_t v) { return a.unicode < v; });
  return e != end && e->unicode == u ? e->code : -1;
}

bool Dropped(char32_t u) {
  for (size_t k = 0; k < cp932::kDroppedCount; ++k) {
    if (u >= cp932::kDropped[k].first && u <= cp932::kDropped[k].last) return true;
  }
  return false;
}

void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// Length of the UTF-8 sequence at `p` as far as it is well formed, at least
// 1: how much one '?' stands for.
size_t Utf8SequenceLength(const unsigned char* p, size_t left) {
  size_t expected = 1;
  if (p[0] >= 0xF0 && p[0] <= 0xF7) expected = 4;
  else if (p[0] >= 0xE0) expected = 3;
  else if (p[0] >= 0xC0) expected = 2;
  size_t n = 1;
  while (n < expected && n < left && (p[n] & 0xC0) == 0x80) ++n;
  return n;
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

bool IsSjisLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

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

std::string SjisToUtf8(std::string_view sjis) {
  const std::vector<char32_t>& table = DecodingTable();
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
        u = table[b << 8 | static_cast<uint8_t>(sjis[i + 1])];
        if (u != 0) ++i;
      }
    } else {
      u = table[b];
    }
    AppendUtf8(out, u != 0 ? u : kReplacement);
  }
  return out;
}

char32_t SjisCodeToUnicode(uint16_t code) { return DecodingTable()[code]; }
