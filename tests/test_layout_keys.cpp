// The keyboard table of tests/keyboard_layouts.txt, the part every host
// shares: the character a layout types becomes the row's key codes. The
// window tests of the desktop and of the Windows program and the page's
// browser test type the same rows through each host's keyboard.
#include <gtest/gtest.h>

#include "host/typed.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "screen/key_codes.h"

namespace {

struct Row {
  std::string layout, presses, key, codes;
};

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::vector<Row> TableRows() {
  std::ifstream in(TYPESABER_LAYOUT_TABLE);
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    std::vector<std::string> cols;
    std::istringstream parts(line);
    for (std::string col; std::getline(parts, col, '|');) cols.push_back(Trim(col));
    if (cols.size() == 4) rows.push_back({cols[0], cols[1], cols[2], cols[3]});
    else ADD_FAILURE() << "not a row of four columns: " << line;
  }
  return rows;
}

std::string Last(const std::string& words) {
  const size_t space = words.find_last_of(' ');
  return space == std::string::npos ? words : words.substr(space + 1);
}

// The character of a DOM `key`: one character, U+XXXX, or 0 for a key name.
char32_t CharacterOfKey(const std::string& key) {
  if (key.rfind("U+", 0) == 0 && key.size() > 2) return static_cast<char32_t>(std::stoul(key.substr(2), nullptr, 16));
  const auto b = static_cast<unsigned char>(key[0]);
  const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (key.size() != n) return 0;
  char32_t c = n == 1 ? b : b & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(key[i]) & 0x3F);
  return c;
}

std::string Codes(const std::string& text) {
  std::string out;
  for (const char c : text) out += (out.empty() ? "" : " ") + std::to_string(static_cast<unsigned char>(c));
  return out.empty() ? "-" : out;
}

TEST(LayoutKeys, EveryRowsCharacterGivesItsCodes) {
  const std::vector<Row> rows = TableRows();
  ASSERT_GE(rows.size(), 30u) << "the table at " << TYPESABER_LAYOUT_TABLE;
  int checked = 0;
  for (const Row& r : rows) {
    const std::string key = Last(r.key), press = Last(r.presses);
    char32_t c = CharacterOfKey(key);
    if (key == "Escape") c = 27;
    if (c == 0) continue;
    const bool ctrl = press.find('^') != std::string::npos;
    EXPECT_EQ(Codes(KeyCodesOfCharacter(host::TypedCharacter(c, ctrl, false))), r.codes) << r.layout << " " << r.presses << " (" << r.key << ")";
    ++checked;
  }
  EXPECT_GE(checked, 30);
}

}  // namespace
