// The keyboard. WM_CHAR gives the typed characters as the keyboard layout
// makes them (Shift, Caps Lock, Ctrl+letter as 1-26: Ctrl+C is 3, the
// break), WM_KEYDOWN the keys that type nothing. The Alt combinations, the
// Windows key and the rest of the system's keys go on to DefWindowProc and
// keep their meaning.
#include "host/windows/key_table.h"
#include "host/windows/parts.h"

namespace win {
namespace {

static_assert(winrules::vk::kClear == VK_CLEAR && winrules::vk::kPrior == VK_PRIOR &&
              winrules::vk::kNext == VK_NEXT && winrules::vk::kEnd == VK_END && winrules::vk::kHome == VK_HOME &&
              winrules::vk::kLeft == VK_LEFT && winrules::vk::kUp == VK_UP && winrules::vk::kRight == VK_RIGHT &&
              winrules::vk::kDown == VK_DOWN && winrules::vk::kExecute == VK_EXECUTE &&
              winrules::vk::kInsert == VK_INSERT && winrules::vk::kDelete == VK_DELETE &&
              winrules::vk::kF1 == VK_F1 && winrules::vk::kF12 == VK_F12 && winrules::vk::kShift == VK_SHIFT &&
              winrules::vk::kControl == VK_CONTROL);

// A UTF-16 pair's first half waits for its second.
wchar_t gHighSurrogate = 0;

void AddCharacter(WPARAM wp, std::deque<host::Event>& out) {
  const auto unit = static_cast<char32_t>(wp & 0xFFFF);
  if (unit < 0x80) {
    out.push_back(host::Event::Char(static_cast<uint8_t>(unit)));
    return;
  }
  char32_t cp = unit;
  if (unit >= 0xD800 && unit < 0xDC00) {
    gHighSurrogate = static_cast<wchar_t>(unit);
    return;
  }
  if (unit >= 0xDC00 && unit < 0xE000) {
    if (!gHighSurrogate) return;
    cp = 0x10000 + ((static_cast<char32_t>(gHighSurrogate) - 0xD800) << 10) + (unit - 0xDC00);
    gHighSurrogate = 0;
  }
  // Kana and the input method's text, as any typed character: the services
  // make its key codes, as on every host.
  out.push_back(host::Event::Char(cp));
}

bool ShiftHeld() { return GetKeyState(VK_SHIFT) < 0; }

}  // namespace

bool TranslateKeyMessage(UINT msg, WPARAM wp, LPARAM lp, std::deque<host::Event>& out) {
  const int key = static_cast<int>(wp);
  switch (msg) {
    case WM_CHAR:
      AddCharacter(wp, out);
      return true;
    case WM_KEYDOWN:
    case WM_KEYUP: {
      const bool down = msg == WM_KEYDOWN;
      if (const auto m = winrules::ModifierForKey(key, down, (lp & (1 << 30)) != 0)) {
        out.push_back(host::Event::Mod(m->modifier, m->pressed));
        return true;
      }
      if (down) {
        if (const auto named = winrules::NamedKeyForVirtualKey(key)) {
          out.push_back(host::Event::Named(*named, ShiftHeld()));
          return true;
        }
      }
      return false;  // TranslateMessage has made its WM_CHAR already
    }
    case WM_SYSKEYDOWN:
      // F10 alone would open the window's menu: to the game it is a key.
      if (key == VK_F10 && GetKeyState(VK_MENU) >= 0) {
        out.push_back(host::Event::Named(host::NamedKey::F10, ShiftHeld()));
        return true;
      }
      return false;
    case WM_SYSKEYUP:
      return key == VK_F10 && GetKeyState(VK_MENU) >= 0;
    default:
      return false;
  }
}

}  // namespace win
