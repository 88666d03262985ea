/*
 * Two stateless lookups sort SDL keycodes into named keys and left or right modifiers; a code that
 * belongs to neither comes back empty from both.
 */
#include "host/sdl/sdl_keys.h"

// Only the Num Lock bit of `mod` is looked at, so Shift or Ctrl held down never changes the
// result.
std::optional<host::NamedKey> NamedKeyFor(SDL_Keycode sym, Uint16 mod) {
  using host::NamedKey;
  switch (sym) {
    case SDLK_RIGHT: return NamedKey::Right;
    case SDLK_LEFT: return NamedKey::Left;
    case SDLK_UP: return NamedKey::Up;
    case SDLK_DOWN: return NamedKey::Down;
    case SDLK_HOME: return NamedKey::Home;
    case SDLK_END: return NamedKey::End;
    case SDLK_PAGEUP: return NamedKey::PageUp;
    case SDLK_PAGEDOWN: return NamedKey::PageDown;
    case SDLK_INSERT: return NamedKey::Insert;
    case SDLK_DELETE: return NamedKey::Delete;
    case SDLK_CLEAR:
    case SDLK_KP_CLEAR: return NamedKey::Clear;
    case SDLK_EXECUTE: return NamedKey::Execute;
    case SDLK_F1: return NamedKey::F1;
    case SDLK_F2: return NamedKey::F2;
    case SDLK_F3: return NamedKey::F3;
    case SDLK_F4: return NamedKey::F4;
    case SDLK_F5: return NamedKey::F5;
    case SDLK_F6: return NamedKey::F6;
    case SDLK_F7: return NamedKey::F7;
    case SDLK_F8: return NamedKey::F8;
    case SDLK_F9: return NamedKey::F9;
    case SDLK_F10: return NamedKey::F10;
    case SDLK_F11: return NamedKey::F11;
    case SDLK_F12: return NamedKey::F12;
    // Must not return here: the keypad's digits and period are still to be tried below.
    default: break;
  }
  // The keypad without Num Lock is the cursor block, its 5 the Clear key.
  if (!(mod & KMOD_NUM)) {
    // SDLK_KP_8 gives Up with KMOD_NUM clear; with it set this switch is skipped and the result is
    // empty.
    switch (sym) {
      case SDLK_KP_8: return NamedKey::Up;
      case SDLK_KP_2: return NamedKey::Down;
      case SDLK_KP_4: return NamedKey::Left;
      case SDLK_KP_6: return NamedKey::Right;
      case SDLK_KP_7: return NamedKey::Home;
      case SDLK_KP_1: return NamedKey::End;
      case SDLK_KP_9: return NamedKey::PageUp;
      case SDLK_KP_3: return NamedKey::PageDown;
      case SDLK_KP_0: return NamedKey::Insert;
      case SDLK_KP_PERIOD: return NamedKey::Delete;
      case SDLK_KP_5: return NamedKey::Clear;
      default: break;
    }
  }
  // Letters, Enter, Esc and the keypad's digits under Num Lock all end here.
  return std::nullopt;
}

// The side is kept because SdlEvents holds a down flag for each: SDLK_RCTRL gives Ctrl with `left`
// false. Alt gives nothing.
std::optional<ModifierKey> ModifierForKey(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_LSHIFT: return ModifierKey{host::Modifier::Shift, true};
    case SDLK_RSHIFT: return ModifierKey{host::Modifier::Shift, false};
    case SDLK_LCTRL: return ModifierKey{host::Modifier::Ctrl, true};
    case SDLK_RCTRL: return ModifierKey{host::Modifier::Ctrl, false};
    default: return std::nullopt;
  }
}
