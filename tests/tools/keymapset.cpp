// Puts keysyms on spare keys of the X server's keyboard map, for as long as
// the server runs: a window test can then type characters the keyboard
// lacks with xdotool, which would otherwise map each one onto a spare key
// just for the moment (and race the program reading it on a loaded machine).
// Usage: keymapset KEYSYM...   (names as XStringToKeysym takes them, e.g. U30A2)
// Prints the keycode each keysym was put on, one a line.
#include <X11/Xlib.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "keymapset: cannot open the display\n");
    return 2;
  }
  int low = 0, high = 0;
  XDisplayKeycodes(display, &low, &high);
  int perKey = 0;
  KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &perKey);
  std::vector<bool> free(static_cast<size_t>(high - low + 1));
  for (int k = 0; k <= high - low; ++k) {
    bool none = true;
    for (int i = 0; i < perKey; ++i) none = none && map[k * perKey + i] == NoSymbol;
    free[static_cast<size_t>(k)] = none;
  }
  XFree(map);
  int next = high - low;
  for (int a = 1; a < argc; ++a) {
    const KeySym sym = XStringToKeysym(argv[a]);
    if (sym == NoSymbol) {
      std::fprintf(stderr, "keymapset: no keysym %s\n", argv[a]);
      return 2;
    }
    while (next >= 0 && !free[static_cast<size_t>(next)]) --next;
    if (next < 0) {
      std::fprintf(stderr, "keymapset: no spare key left for %s\n", argv[a]);
      return 1;
    }
    std::vector<KeySym> syms(static_cast<size_t>(perKey), NoSymbol);
    syms[0] = sym;
    syms[1 < perKey ? 1 : 0] = sym;  // the same with Shift
    XChangeKeyboardMapping(display, low + next, perKey, syms.data(), 1);
    std::printf("%d\n", low + next);
    --next;
  }
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
