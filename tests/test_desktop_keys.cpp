// The desktop's keys as the game reads them with the input method off: the
// X layout's keysyms turned into characters, the keys' first-level keysyms into named keys.
#include <gtest/gtest.h>

#include "host/typed.h"

#include <cstdint>
#include <optional>
#include <string>

#include "host/x11/x11_named_keys.h"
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
  uint32_t keysym;  // the key's first level
  bool numLock;
  std::optional<host::NamedKey> key;
};

// Keysyms of the cursor block, the keypad and the function keys.
constexpr uint32_t kUp = 0xff52, kHome = 0xff50, kNext = 0xff56, kInsert = 0xff63, kClear = 0xff0b,
                   kExecute = 0xff62, kF12 = 0xffc9, kKpUp = 0xff97, kKpEnd = 0xff9c, kKpPrior = 0xff9a,
                   kKpInsert = 0xff9e, kKpDelete = 0xff9f, kKpBegin = 0xff9d, kKp8 = 0xffb8, kKp5 = 0xffb5,
                   kShiftR = 0xffe2, kControlL = 0xffe3, kControlR = 0xffe4, kAltL = 0xffe9, kCapsLock = 0xffe5;

TEST(DesktopKeys, NamedKeysAndTheKeypadWithoutNumLock) {
  using host::NamedKey;
  const Named cases[] = {
      {kRight, false, NamedKey::Right},     {kUp, true, NamedKey::Up},
      {kHome, false, NamedKey::Home},       {kNext, false, NamedKey::PageDown},
      {kInsert, false, NamedKey::Insert},   {kDelete, false, NamedKey::Delete},
      {kClear, false, NamedKey::Clear},     {kKpBegin, false, NamedKey::Clear},
      {kExecute, false, NamedKey::Execute},
      {kF1, false, NamedKey::F1},           {kF12, true, NamedKey::F12},
      {kKpUp, false, NamedKey::Up},         {kKpEnd, false, NamedKey::End},
      {kKpPrior, false, NamedKey::PageUp},  {kKpInsert, false, NamedKey::Insert},
      {kKpDelete, false, NamedKey::Delete}, {kKp8, false, NamedKey::Up},
      {kKp5, false, NamedKey::Clear},
      // With Num Lock the keypad types its digits: no named key.
      {kKpUp, true, std::nullopt},          {kKpBegin, true, std::nullopt},
      {kKp8, true, std::nullopt},
      {'a', false, std::nullopt},           {kReturn, false, std::nullopt},
      {kShiftL, false, std::nullopt},
  };
  for (const Named& c : cases)
    EXPECT_EQ(NamedKeyFor(c.keysym, c.numLock), c.key) << "keysym 0x" << std::hex << c.keysym << " num " << c.numLock;
}

TEST(DesktopKeys, ShiftAndCtrlOnEitherSide) {
  EXPECT_EQ(ModifierForKeysym(kShiftL)->modifier, host::Modifier::Shift);
  EXPECT_TRUE(ModifierForKeysym(kShiftL)->left);
  EXPECT_EQ(ModifierForKeysym(kShiftR)->modifier, host::Modifier::Shift);
  EXPECT_FALSE(ModifierForKeysym(kShiftR)->left);
  EXPECT_EQ(ModifierForKeysym(kControlL)->modifier, host::Modifier::Ctrl);
  EXPECT_TRUE(ModifierForKeysym(kControlL)->left);
  EXPECT_FALSE(ModifierForKeysym(kControlR)->left);
  EXPECT_FALSE(ModifierForKeysym(kAltL).has_value());
  EXPECT_FALSE(ModifierForKeysym(kCapsLock).has_value());
}

}  // namespace
