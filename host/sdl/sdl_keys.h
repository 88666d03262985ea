// The desktop's keys that type no character, as SDL names them: the named
// keys and the modifiers, the same on every layout. What a key types comes
// from the X layout (host/x11/x11_keys). Pure functions, tested without a
// display.
#pragma once

#include <SDL_keyboard.h>

#include <optional>

#include "host/host.h"

// The key that types no character, if it is one (the keypad without Num
// Lock is the cursor block, its 5 the Clear key).
std::optional<host::NamedKey> NamedKeyFor(SDL_Keycode sym, Uint16 mod);

// Shift or Ctrl, and whether on the left; nothing for other keys.
struct ModifierKey {
  host::Modifier modifier;
  bool left;
};
std::optional<ModifierKey> ModifierForKey(SDL_Keycode sym);
