// The desktop's keys that type no character, by the X keysym of the key's
// first level (the one without Shift or Num Lock, which names where the key
// is): the named keys and the modifiers, the same on every layout. What a
// key types comes from the layout itself (x11_keys). Pure functions, tested
// without a display.
#pragma once

#include <cstdint>
#include <optional>

#include "host/host.h"

// The key that types no character, if it is one. The keypad without Num
// Lock is the cursor block, its 5 the Clear key; with Num Lock it types
// digits, which are no named keys.
std::optional<host::NamedKey> NamedKeyFor(uint32_t firstLevelKeysym, bool numLock);

// Shift or Ctrl, and whether on the left; nothing for other keys.
struct ModifierKey {
  host::Modifier modifier;
  bool left;
};
std::optional<ModifierKey> ModifierForKeysym(uint32_t firstLevelKeysym);
