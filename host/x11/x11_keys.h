// What a key press types by the X keyboard layout, with the input method
// off: the keysym its keycode gives with Shift, Caps Lock and the layout's
// other levels (XLookupString; no input context), a dead key composed with
// the key after it by the locale's Compose table (read at the first dead
// key, not at start-up), and Ctrl+letter as 1-26.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/x11/x11_connection.h"

// The character a keysym stands for; 0 for keys that type none (dead keys,
// modifiers, the cursor block, F1-F12, Delete: the named keys are read
// elsewhere). Backspace 8, Tab 9, Enter 13 and Esc 27 are characters.
char32_t CharacterOfKeysym(uint32_t keysym);

class XKeyReader {
 public:
  XKeyReader();
  ~XKeyReader();
  XKeyReader(const XKeyReader&) = delete;
  XKeyReader& operator=(const XKeyReader&) = delete;

  // The characters one KeyPress of `keycode` with the modifier `state`
  // types, Ctrl and Alt applied (host/typed.h).
  std::u32string Typed(Display* d, unsigned keycode, unsigned state);

 private:
  struct Compose;
  // The keysym with the Compose table applied: 0 while a sequence is open
  // or after one that composes nothing; the composed keysym at its end.
  uint32_t Composed(uint32_t keysym, std::string& utf8);
  std::unique_ptr<Compose> compose_;
  bool composeTried_ = false;
};
