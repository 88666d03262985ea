#include "screen/key_codes.h"

#include "screen/utf8.h"

Text KeyCodesOfCharacter(char32_t c) {
  if (c == 0) return {};
  if (c < 0x80) return Text(1, static_cast<char>(c));
  // Ａ-Ｚ U+FF21-FF3A and ａ-ｚ U+FF41-FF5A, 0xFEE0 above their ASCII letters.
  if ((c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A)) return Text(1, static_cast<char>(c - 0xFEE0));
  std::string utf8;
  AppendUtf8(utf8, c);
  Text codes = Utf8ToSjis(utf8);
  if (codes == "?") return {};  // no CP932 form
  return codes;
}

Text KeyCodesOfTyped(char32_t c, bool ctrl, bool alt) {
  if (c == 8 || c == 9 || c == 13 || c == 27) return Text(1, static_cast<char>(c));
  if (alt && !ctrl) return {};
  if (ctrl) {
    if (c >= 'a' && c <= 'z') return Text(1, static_cast<char>(c - 'a' + 1));
    if (c >= 'A' && c <= 'Z') return Text(1, static_cast<char>(c - 'A' + 1));
    switch (c) {
      case ' ': return " ";
      case '[': return "\x1b";
      case '\\': return "\x1c";
      case ']': return "\x1d";
      default: return {};
    }
  }
  return KeyCodesOfCharacter(c);
}
