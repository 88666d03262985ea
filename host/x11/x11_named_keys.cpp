/*
 * Sorts X keysyms into the host's named keys and the Shift and Ctrl modifiers by two separate
 * lookups that share no state. NamedKeyFor first tries the keys that Num Lock leaves alone, then
 * the keypad when Num Lock is off. ModifierForKeysym also tells the left key from the right. Both
 * answer nullopt for a keysym they do not list.
 */
#include "host/x11/x11_named_keys.h"

#include <X11/keysym.h>

std::optional<host::NamedKey> NamedKeyFor(uint32_t keysym, bool numLock) {
  using host::NamedKey;
  switch (keysym) {
    case XK_Right: return NamedKey::Right;
    case XK_Left: return NamedKey::Left;
    case XK_Up: return NamedKey::Up;
    case XK_Down: return NamedKey::Down;
    case XK_Home: return NamedKey::Home;
    case XK_End: return NamedKey::End;
    case XK_Prior: return NamedKey::PageUp;
    case XK_Next: return NamedKey::PageDown;
    case XK_Insert: return NamedKey::Insert;
    case XK_Delete: return NamedKey::Delete;
    case XK_Clear: return NamedKey::Clear;
    case XK_Execute: return NamedKey::Execute;
    case XK_F1: return NamedKey::F1;
    case XK_F2: return NamedKey::F2;
    case XK_F3: return NamedKey::F3;
    case XK_F4: return NamedKey::F4;
    case XK_F5: return NamedKey::F5;
    case XK_F6: return NamedKey::F6;
    case XK_F7: return NamedKey::F7;
    case XK_F8: return NamedKey::F8;
    case XK_F9: return NamedKey::F9;
    case XK_F10: return NamedKey::F10;
    case XK_F11: return NamedKey::F11;
    case XK_F12: return NamedKey::F12;
    default: break;
  }
  // Must stay between the two switches: with numLock set, XK_KP_8 ends here as nullopt, while
  // XK_Up has already returned Up.
  if (numLock) return std::nullopt;
  switch (keysym) {
    // Both keysyms of a keypad key are listed, the cursor one and the digit, so the answer is the
    // same whichever of them the caller passes.
    case XK_KP_Up:
    case XK_KP_8: return NamedKey::Up;
    case XK_KP_Down:
    case XK_KP_2: return NamedKey::Down;
    case XK_KP_Left:
    case XK_KP_4: return NamedKey::Left;
    case XK_KP_Right:
    case XK_KP_6: return NamedKey::Right;
    case XK_KP_Home:
    case XK_KP_7: return NamedKey::Home;
    case XK_KP_End:
    case XK_KP_1: return NamedKey::End;
    case XK_KP_Prior:
    case XK_KP_9: return NamedKey::PageUp;
    case XK_KP_Next:
    case XK_KP_3: return NamedKey::PageDown;
    case XK_KP_Insert:
    case XK_KP_0: return NamedKey::Insert;
    case XK_KP_Delete:
    case XK_KP_Decimal: return NamedKey::Delete;
    case XK_KP_Begin:
    case XK_KP_5: return NamedKey::Clear;
    default: return std::nullopt;
  }
}

// The flag is true for the left key; Alt and Caps Lock give nullopt.
std::optional<ModifierKey> ModifierForKeysym(uint32_t keysym) {
  switch (keysym) {
    case XK_Shift_L: return ModifierKey{host::Modifier::Shift, true};
    case XK_Shift_R: return ModifierKey{host::Modifier::Shift, false};
    case XK_Control_L: return ModifierKey{host::Modifier::Ctrl, true};
    case XK_Control_R: return ModifierKey{host::Modifier::Ctrl, false};
    default: return std::nullopt;
  }
}
