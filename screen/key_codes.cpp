#include "screen/key_codes.h"

#include "text/utf8.h"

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
