/*
 * Writes a character as one to four UTF-8 bytes, and measures how far a sequence holds together
 * before it breaks off.
 */
#include "text/utf8.h"

void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    // U+00E9 becomes C3 A9.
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

// Reads p[0] without looking at `left`, which must therefore be at least 1.
size_t Utf8SequenceLength(const unsigned char* p, size_t left) {
  size_t expected = 1;
  if (p[0] >= 0xF0 && p[0] <= 0xF7) expected = 4;
  else if (p[0] >= 0xE0) expected = 3;
  else if (p[0] >= 0xC0) expected = 2;
  // E3 81 41 gives 2, as 41 is no continuation byte.
  size_t n = 1;
  while (n < expected && n < left && (p[n] & 0xC0) == 0x80) ++n;
  return n;
}
