// Where a key becomes a character on the desktop: SDL's key codes and
// modifiers read as a US QWERTY layout while the input method is off. Pure
// functions, tested without a display.
#pragma once

#include <SDL_keyboard.h>

#include <optional>

#include "host/host.h"

// The key that types no character, if it is one (the keypad without Num
// Lock is the cursor block, its 5 the Clear key).
std::optional<host::NamedKey> NamedKeyFor(SDL_Keycode sym, Uint16 mod);

// The character a key types with the modifiers `mod`, or -1 for none: Shift
// and Caps Lock for letters, Ctrl+letter 1-26, Enter 13, Esc 27.
int CharacterFor(SDL_Keycode sym, Uint16 mod);

// Shift or Ctrl, and whether on the left; nothing for other keys.
struct ModifierKey {
  host::Modifier modifier;
  bool left;
};
std::optional<ModifierKey> ModifierKeyFor(SDL_Keycode sym);
