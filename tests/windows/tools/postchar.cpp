// Posts one typed character to a window as Windows delivers it, a WM_CHAR,
// for a character no key of the test's keyboard types under wine (wine
// gives a keysym on a spare keycode no virtual key):
//   postchar CAPTION CODEPOINT(hex)      (UTF-16: a pair for one beyond U+FFFF)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string caption = argv[1];
  const unsigned long cp = std::strtoul(argv[2], nullptr, 16);
  const HWND w = FindWindowA(nullptr, caption.c_str());
  if (!w) {
    std::fprintf(stderr, "postchar: no window \"%s\"\n", caption.c_str());
    return 1;
  }
  if (cp >= 0x10000) {
    PostMessageW(w, WM_CHAR, 0xD800 + ((cp - 0x10000) >> 10), 1);
    PostMessageW(w, WM_CHAR, 0xDC00 + ((cp - 0x10000) & 0x3FF), 1);
  } else {
    PostMessageW(w, WM_CHAR, cp, 1);
  }
  return 0;
}
