// The desktop's keys as the game reads them with the input method off: the
// X layout's keysyms turned into characters, SDL's key codes into named keys.
#include <gtest/gtest.h>

#include "host/typed.h"

#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>
#include <string>

#include "host/sdl/sdl_keys.h"
#include "host/x11/x11_keys.h"
#include "screen/key_codes.h"

namespace {

// X keysyms, as the layout gives them with Shift and Caps Lock applied.
constexpr uint32_t kReturn = 0xff0d, kKpEnter = 0xff8d, kEscape = 0xff1b, kBackSpace = 0xff08, kTab = 0xff09,
                   kIsoLeftTab = 0xfe20, kDelete = 0xffff, kKp7 = 0xffb7, kKpDivide = 0xffaf, kKpHome = 0xff95,
                   kF1 = 0xffbe, kShiftL = 0xffe1, kRight = 0xff53, kDeadAcute = 0xfe51, kEacute = 0xe9,
                   kFullWidthA = 0x100ff21, kFullWidthZ = 0x100ff5a, kKanaA = 0x4b1;

struct Typed {
  uint32_t keysym;
  bool ctrl, alt;
  std::string codes;
};

TEST(DesktopKeys, CharactersOfKeysymsWithCtrlAndAlt) {
  const Typed cases[] = {
      {'j', false, false, "j"},       {'J', false, false, "J"},
      {'a', true, false, "\x01"},    {'C', true, false, "\x03"},  // Ctrl+C: the break
      {'z', true, false, "\x1a"},
      // The number row and the marks as the layout types them.
      {'1', false, false, "1"},       {'&', false, false, "&"},
      {'"', false, false, "\""},     {'@', false, false, "@"},
      {' ', false, false, " "},       {' ', true, false, " "},
      {kReturn, false, false, "\r"}, {kKpEnter, false, true, "\r"},
      {kEscape, false, false, "\x1b"}, {kBackSpace, false, false, "\b"},
      {kTab, false, false, "\t"},    {kIsoLeftTab, false, false, "\t"},
      {'[', true, false, "\x1b"},    {'\\', true, false, "\x1c"},
      {']', true, false, "\x1d"},    {'1', true, false, ""},
      // Alt with a key is a menu shortcut; Ctrl+Alt still types.
      {'j', false, true, ""},         {'j', true, true, "\n"},
      // The keypad with Num Lock: digits and marks.
      {kKp7, false, false, "7"},      {kKpDivide, false, false, "/"},
      // Keys that type nothing: named keys, modifiers, a dead key alone.
      {kKpHome, false, false, ""},    {kF1, false, false, ""},
      {kShiftL, false, false, ""},    {kRight, false, false, ""},
      {kDelete, false, false, ""},    {kDeadAcute, false, false, ""},
      // A letter CP932 has no form for types nothing; full-width letters
      // are their ASCII letters; a kana its CP932 bytes (kana_A is ア).
      {kEacute, false, false, ""},    {kFullWidthA, false, false, "A"},
      {kFullWidthZ, false, false, "z"}, {kKanaA, false, false, "\x83" "A"},
  };
  for (const Typed& c : cases)
    EXPECT_EQ(KeyCodesOfCharacter(host::TypedCharacter(CharacterOfKeysym(c.keysym), c.ctrl, c.alt)), c.codes)
        << "keysym 0x" << std::hex << c.keysym << " ctrl " << c.ctrl << " alt " << c.alt;
}

struct Named {
  SDL_Keycode sym;
  Uint16 mod;
  std::optional<host::NamedKey> key;
};

TEST(SdlKeys, NamedKeysAndTheKeypadWithoutNumLock) {
  using host::NamedKey;
  const Named cases[] = {
      {SDLK_RIGHT, KMOD_NONE, NamedKey::Right},   {SDLK_UP, KMOD_SHIFT, NamedKey::Up},
      {SDLK_HOME, KMOD_NONE, NamedKey::Home},     {SDLK_PAGEDOWN, KMOD_NONE, NamedKey::PageDown},
      {SDLK_INSERT, KMOD_NONE, NamedKey::Insert}, {SDLK_DELETE, KMOD_NONE, NamedKey::Delete},
      {SDLK_CLEAR, KMOD_NONE, NamedKey::Clear},   {SDLK_KP_CLEAR, KMOD_NONE, NamedKey::Clear},
      {SDLK_EXECUTE, KMOD_NONE, NamedKey::Execute},
      {SDLK_F1, KMOD_NONE, NamedKey::F1},         {SDLK_F12, KMOD_CTRL, NamedKey::F12},
      {SDLK_KP_8, KMOD_NONE, NamedKey::Up},       {SDLK_KP_1, KMOD_NONE, NamedKey::End},
      {SDLK_KP_9, KMOD_NONE, NamedKey::PageUp},   {SDLK_KP_0, KMOD_NONE, NamedKey::Insert},
      {SDLK_KP_PERIOD, KMOD_NONE, NamedKey::Delete}, {SDLK_KP_5, KMOD_NONE, NamedKey::Clear},
      {SDLK_KP_8, KMOD_NUM, std::nullopt},        {SDLK_KP_5, KMOD_NUM, std::nullopt},
      {SDLK_a, KMOD_NONE, std::nullopt},          {SDLK_RETURN, KMOD_NONE, std::nullopt},
  };
  for (const Named& c : cases) EXPECT_EQ(NamedKeyFor(c.sym, c.mod), c.key) << "key " << c.sym << " mod " << c.mod;
}

TEST(SdlKeys, ShiftAndCtrlOnEitherSide) {
  EXPECT_EQ(ModifierForKey(SDLK_LSHIFT)->modifier, host::Modifier::Shift);
  EXPECT_TRUE(ModifierForKey(SDLK_LSHIFT)->left);
  EXPECT_EQ(ModifierForKey(SDLK_RSHIFT)->modifier, host::Modifier::Shift);
  EXPECT_FALSE(ModifierForKey(SDLK_RSHIFT)->left);
  EXPECT_EQ(ModifierForKey(SDLK_LCTRL)->modifier, host::Modifier::Ctrl);
  EXPECT_FALSE(ModifierForKey(SDLK_RCTRL)->left);
  EXPECT_FALSE(ModifierForKey(SDLK_LALT).has_value());
  EXPECT_FALSE(ModifierForKey(SDLK_CAPSLOCK).has_value());
}

}  // namespace
