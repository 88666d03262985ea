// Windows' virtual keys that type no character, as the game's named keys.
// No Windows header: the native suite tests it too; keys.cpp checks each
// value against windows.h.
//
// The keypad with Num Lock off arrives as the cursor block's keys (its 5 as
// VK_CLEAR); with Num Lock on it types digits through WM_CHAR.
#pragma once

#include <cstdint>
#include <optional>

#include "host/host.h"

namespace winrules {

namespace vk {
inline constexpr int kClear = 0x0C, kPrior = 0x21, kNext = 0x22, kEnd = 0x23, kHome = 0x24, kLeft = 0x25,
                     kUp = 0x26, kRight = 0x27, kDown = 0x28, kExecute = 0x2B, kInsert = 0x2D,
                     kDelete = 0x2E, kF1 = 0x70, kF12 = 0x7B, kShift = 0x10, kControl = 0x11;
}  // namespace vk

constexpr std::optional<host::NamedKey> NamedKeyForVirtualKey(int key) {
  using host::NamedKey;
  switch (key) {
    case vk::kRight: return NamedKey::Right;
    case vk::kLeft: return NamedKey::Left;
    case vk::kUp: return NamedKey::Up;
    case vk::kDown: return NamedKey::Down;
    case vk::kHome: return NamedKey::Home;
    case vk::kEnd: return NamedKey::End;
    case vk::kPrior: return NamedKey::PageUp;
    case vk::kNext: return NamedKey::PageDown;
    case vk::kInsert: return NamedKey::Insert;
    case vk::kDelete: return NamedKey::Delete;
    case vk::kClear: return NamedKey::Clear;
    case vk::kExecute: return NamedKey::Execute;
    default: break;
  }
  if (key >= vk::kF1 && key <= vk::kF12)
    return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (key - vk::kF1));
  return std::nullopt;
}

// What a WM_KEYDOWN / WM_KEYUP of Shift or Ctrl means to the game: a press
// only when the key was up before (auto-repeat sends more key-downs).
struct ModifierChange {
  host::Modifier modifier;
  bool pressed;
};
constexpr std::optional<ModifierChange> ModifierForKey(int key, bool down, bool wasDown) {
  if (key != vk::kShift && key != vk::kControl) return std::nullopt;
  if (down && wasDown) return std::nullopt;
  return ModifierChange{key == vk::kShift ? host::Modifier::Shift : host::Modifier::Ctrl, down};
}

}  // namespace winrules
