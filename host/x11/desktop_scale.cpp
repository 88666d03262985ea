#include "host/x11/desktop_scale.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The whole part of a plain non-negative decimal number, blanks around it
// allowed ("  2.75 " is 2); nothing when the text is anything else or its
// whole part does not fit an int. Checked digit by digit before each step,
// so no value, however long, overflows, and nothing goes through a float.
std::optional<int> WholePart(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  if (i < s.size() && s[i] == '+') ++i;
  const size_t firstDigit = i;
  int value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    const int digit = s[i] - '0';
    if (value > (INT_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (i == firstDigit) return std::nullopt;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  }
  while (i < s.size() && IsBlank(s[i])) ++i;
  if (i != s.size()) return std::nullopt;
  return value;
}

}  // namespace

int ScaleFromGdkScale(std::string_view value) {
  const std::optional<int> k = WholePart(value);
  return k && *k >= 1 ? *k : 1;
}

int ScaleFromXftDpi(std::string_view value) {
  const std::optional<int> dpi = WholePart(value);
  if (!dpi) return 1;
  const int64_t k = (static_cast<int64_t>(*dpi) + 4) / 96;
  return k >= 1 ? static_cast<int>(k) : 1;
}

int FitScale(int requested, int baseWidth, int baseHeight, int limitWidth, int limitHeight) {
  if (requested < 1 || baseWidth < 1 || baseHeight < 1) return 1;
  const int k = std::min({requested, limitWidth / baseWidth, limitHeight / baseHeight});
  return k >= 1 ? k : 1;
}
