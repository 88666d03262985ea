#include "host/x11/desktop_scale.h"

#include <climits>
#include <cstdint>
#include <optional>

#include "host/desktop/window_scale.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A plain non-negative decimal number in hundredths, blanks around it
// allowed ("  2.75 " is 275, "1.999" 199); nothing when the text is anything
// else or its whole part does not fit an int. Checked digit by digit before
// each step, so no value, however long, overflows, and nothing goes through
// a float.
std::optional<int64_t> Hundredths(std::string_view s) {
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
  int64_t hundredths = int64_t{value} * 100;
  if (i < s.size() && s[i] == '.') {
    ++i;
    for (int64_t place = 10; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, place /= 10)
      hundredths += (s[i] - '0') * place;
  }
  while (i < s.size() && IsBlank(s[i])) ++i;
  if (i != s.size()) return std::nullopt;
  return hundredths;
}

}  // namespace

int ScaleFromGdkScale(std::string_view value) {
  const std::optional<int64_t> h = Hundredths(value);
  return h ? desktop::WholeScale(*h) : 1;
}

int ScaleFromXftDpi(std::string_view value) {
  const std::optional<int64_t> h = Hundredths(value);
  return h ? desktop::WholeScale(desktop::HundredthsOfDpi(*h / 100)) : 1;
}

int DesktopScaleFrom(const char* gdkScale, const char* xftDpi) {
  if (gdkScale && gdkScale[0]) return ScaleFromGdkScale(gdkScale);
  return xftDpi ? ScaleFromXftDpi(xftDpi) : 1;
}
