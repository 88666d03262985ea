// What a typed key is when it crosses the seam: a Unicode code point, the
// same on every host. The hosts find it (the layout's character, with Shift,
// Caps Lock and a dead key applied), apply Ctrl and Alt the one way here,
// and the services turn it into key codes (screen/key_codes.h).
#pragma once

#include <string>
#include <string_view>

namespace host {

// The character a key types with Ctrl or Alt held: Ctrl+letter 1-26 and
// Ctrl+[ \ ] 27-29, Ctrl+Space a space, Alt with a key none (a menu
// shortcut), Ctrl+Alt (AltGr on some layouts) as Ctrl; Backspace 8, Tab 9,
// Enter 13 and Esc 27 whatever is held; otherwise the character itself.
// 0: the key types nothing.
inline char32_t TypedCharacter(char32_t c, bool ctrl, bool alt) {
  if (c == 8 || c == 9 || c == 13 || c == 27) return c;
  if (alt && !ctrl) return 0;
  if (!ctrl) return c;
  if (c >= 'a' && c <= 'z') return c - 'a' + 1;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
  switch (c) {
    case ' ': return ' ';
    case '[': return 0x1B;
    case '\\': return 0x1C;
    case ']': return 0x1D;
    default: return 0;
  }
}

// The characters of UTF-8 text, as the window system hands typed text over;
// a byte that starts no well-formed sequence stands for nothing.
inline std::u32string CodePointsOfUtf8(std::string_view utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > utf8.size()) {
      ++i;
      continue;
    }
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    bool good = true;
    for (size_t k = 1; k < n; ++k) {
      const auto t = static_cast<unsigned char>(utf8[i + k]);
      good = good && (t & 0xC0) == 0x80;
      c = (c << 6) | (t & 0x3F);
    }
    if (good) out.push_back(c);
    i += good ? n : 1;
  }
  return out;
}

}  // namespace host
