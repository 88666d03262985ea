// The desktop's keys as the game reads them with the input method off: SDL's
// key codes and modifiers turned into characters and named keys, as a US
// QWERTY layout types them.
#include <gtest/gtest.h>

#include <SDL_keyboard.h>

#include <optional>

#include "host/sdl/sdl_keys.h"

namespace {

struct Typed {
  SDL_Keycode sym;
  Uint16 mod;
  int character;  // -1: none
};

TEST(SdlKeys, CharactersOfLettersDigitsAndMarks) {
  const Typed cases[] = {
      {SDLK_j, KMOD_NONE, 'j'},          {SDLK_j, KMOD_LSHIFT, 'J'},
      {SDLK_j, KMOD_CAPS, 'J'},          {SDLK_j, KMOD_CAPS | KMOD_RSHIFT, 'j'},
      {SDLK_a, KMOD_LCTRL, 1},           {SDLK_c, KMOD_RCTRL, 3},  // Ctrl+C: the break
      {SDLK_z, KMOD_LCTRL | KMOD_SHIFT, 26},
      {SDLK_1, KMOD_NONE, '1'},          {SDLK_1, KMOD_SHIFT, '!'},
      {SDLK_0, KMOD_SHIFT, ')'},         {SDLK_MINUS, KMOD_SHIFT, '_'},
      {SDLK_BACKSLASH, KMOD_NONE, '\\'}, {SDLK_BACKSLASH, KMOD_SHIFT, '|'},
      {SDLK_BACKQUOTE, KMOD_SHIFT, '~'}, {SDLK_QUOTE, KMOD_SHIFT, '"'},
      {SDLK_SPACE, KMOD_NONE, ' '},      {SDLK_SPACE, KMOD_LCTRL, ' '},
      {SDLK_RETURN, KMOD_NONE, 13},      {SDLK_KP_ENTER, KMOD_ALT, 13},
      {SDLK_ESCAPE, KMOD_NONE, 27},      {SDLK_BACKSPACE, KMOD_NONE, 8},
      {SDLK_TAB, KMOD_NONE, 9},
      {SDLK_LEFTBRACKET, KMOD_LCTRL, 27}, {SDLK_BACKSLASH, KMOD_LCTRL, 28},
      {SDLK_RIGHTBRACKET, KMOD_LCTRL, 29}, {SDLK_1, KMOD_LCTRL, -1},
      // Alt with a key is a menu shortcut; AltGr (Ctrl+Alt) still types.
      {SDLK_j, KMOD_LALT, -1},           {SDLK_j, KMOD_LALT | KMOD_LCTRL, 10},
      // The keypad: digits with Num Lock, its marks always.
      {SDLK_KP_7, KMOD_NUM, '7'},        {SDLK_KP_0, KMOD_NUM, '0'},
      {SDLK_KP_PERIOD, KMOD_NUM, '.'},   {SDLK_KP_7, KMOD_NONE, -1},
      {SDLK_KP_DIVIDE, KMOD_NONE, '/'},  {SDLK_KP_PLUS, KMOD_NUM, '+'},
      // A mark of another layout comes as it is; keys that type nothing, nothing.
      {'@', KMOD_NONE, '@'},             {SDLK_F1, KMOD_NONE, -1},
      {SDLK_LSHIFT, KMOD_LSHIFT, -1},    {SDLK_RIGHT, KMOD_NONE, -1},
  };
  for (const Typed& c : cases)
    EXPECT_EQ(CharacterFor(c.sym, c.mod), c.character) << "key " << c.sym << " mod " << c.mod;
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
  EXPECT_EQ(ModifierKeyFor(SDLK_LSHIFT)->modifier, host::Modifier::Shift);
  EXPECT_TRUE(ModifierKeyFor(SDLK_LSHIFT)->left);
  EXPECT_EQ(ModifierKeyFor(SDLK_RSHIFT)->modifier, host::Modifier::Shift);
  EXPECT_FALSE(ModifierKeyFor(SDLK_RSHIFT)->left);
  EXPECT_EQ(ModifierKeyFor(SDLK_LCTRL)->modifier, host::Modifier::Ctrl);
  EXPECT_FALSE(ModifierKeyFor(SDLK_RCTRL)->left);
  EXPECT_FALSE(ModifierKeyFor(SDLK_LALT).has_value());
  EXPECT_FALSE(ModifierKeyFor(SDLK_CAPSLOCK).has_value());
}

}  // namespace
