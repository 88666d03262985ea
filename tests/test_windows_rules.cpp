// The Windows host's own rules, which wine cannot show: the deadlines of
// the waits, the keys that type nothing, and the input-method switch over a pretend input method manager, through the
// game's own GetImeMode and SetImeMode.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/windows/ime_switch.h"
#include "host/windows/key_table.h"
#include "host/windows/wait_rule.h"
#include "screen/lifecycle.h"
#include "tests/support/harness.h"

namespace {

using host::NamedKey;

// ---------------------------------------------------------------------------
// The waits

TEST(WindowsWaits, DeadlinesNeverOverflow) {
  EXPECT_EQ(winrules::DeadlineMicros(1000, 0), 1000);
  EXPECT_EQ(winrules::DeadlineMicros(1000, 16667), 17667);
  // A negative time-out means no limit, whatever its size; INT64_MIN must not be added to the
  // clock.
  EXPECT_EQ(winrules::DeadlineMicros(1000, -1), winrules::kNoDeadline);
  EXPECT_EQ(winrules::DeadlineMicros(1000, INT64_MIN), winrules::kNoDeadline);
  // The sum would pass INT64_MAX by 5, so it turns into no deadline instead of wrapping to a
  // moment in the past.
  EXPECT_EQ(winrules::DeadlineMicros(INT64_MAX - 5, 10), winrules::kNoDeadline);
  // The largest sum that still fits is kept as it is.
  EXPECT_EQ(winrules::DeadlineMicros(INT64_MAX - 10, 10), INT64_MAX);
}

TEST(WindowsWaits, TheTimerIsSetToTheMicrosecondRelativeToNow) {
  // The timer counts in units of 100 ns, ten to a microsecond, and a negative due time means
  // relative to now: 16667 us becomes -166670. Nothing left, or a moment already past, gives 0,
  // which is due at once. INT64_MAX / 10 is the largest wait whose tenfold still fits.
  struct Case { int64_t left, due; };
  const Case cases[] = {
      {-5, 0}, {0, 0}, {1, -10}, {999, -9990}, {1000, -10000}, {16667, -166670}, {INT64_MAX / 10, -(INT64_MAX / 10) * 10},
  };
  for (const Case& c : cases) EXPECT_EQ(winrules::TimerDue100ns(c.left), c.due) << c.left << " us left";
  // Only the sign matters here: an overflow to a positive value would be read as an absolute time
  // and could end the wait at once.
  EXPECT_LT(winrules::TimerDue100ns(INT64_MAX), 0) << "a wait beyond the timer's range still waits";
}

TEST(WindowsWaits, MillisecondTimeOutsRoundUpSoNoWaitEndsEarly) {
  // Partial milliseconds round up: 1001 us waits 2 ms, since 1 ms would wake before the deadline.
  // A limited wait is capped one below kInfiniteMillis, because reaching that value would turn it
  // into an endless one. With noLimit set, the time left is ignored.
  struct Case { int64_t left; bool noLimit; uint32_t ms; };
  const Case cases[] = {
      {-1, false, 0},       {0, false, 0},         {1, false, 1},
      {999, false, 1},      {1000, false, 1},      {1001, false, 2},
      {16667, false, 17},   {0, true, winrules::kInfiniteMillis},
      {int64_t{0xFFFFFFFF} * 1000, false, winrules::kInfiniteMillis - 1},
      {INT64_MAX, false, winrules::kInfiniteMillis - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(winrules::WaitMillis(c.left, c.noLimit), c.ms) << c.left << " us left";
}

TEST(WindowsWaits, AModalLoopsTimerKeepsWithinTheSystemsLimits) {
  struct Case { int64_t left; uint32_t ms; };
  const Case cases[] = {
      {INT64_MIN, 10}, {-1, 10}, {0, 10}, {1, 10}, {9000, 10}, {10000, 10}, {10001, 11},
      {80000, 80}, {int64_t{0x7FFFFFFF} * 1000, 0x7FFFFFFF}, {int64_t{0x80000000} * 1000, 0x7FFFFFFF}, {INT64_MAX, 0x7FFFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(winrules::ModalTimerMillis(c.left), c.ms) << c.left << " us left";
}

TEST(WindowsWaits, APumpLooksAtTheQueueUnlessItWasJustFoundEmpty) {
  struct Case { bool foundEmpty; int64_t emptyFor; bool modal; bool look; };
  const Case cases[] = {
      {false, 0, false, true},       // not known empty: a message may wait
      {true, 0, false, false},       // found empty just now
      {true, 3999, false, false},
      {true, 4000, false, true},     // a game that computes still looks this often
      {true, INT64_MAX, false, true},
      {true, -1, false, true},       // a clock that went back: look
      {true, 0, true, true},         // a modal loop gets its turn at every pump
  };
  for (const Case& c : cases)
    EXPECT_EQ(winrules::WorthALook(c.foundEmpty, c.emptyFor, c.modal), c.look)
        << c.foundEmpty << " " << c.emptyFor << " " << c.modal;
}

// ---------------------------------------------------------------------------
// The keys

TEST(WindowsKeys, VirtualKeysThatTypeNothingAreTheNamedKeys) {
  struct Case { int vk; NamedKey key; };
  // The function keys run on from 0x70, so F5 is 0x74 and F12 is 0x7B; the samples take both ends
  // and points between. 0x0C is what the keypad's 5 sends with Num Lock off.
  const Case cases[] = {
      {0x27, NamedKey::Right},  {0x25, NamedKey::Left},     {0x26, NamedKey::Up},     {0x28, NamedKey::Down},
      {0x24, NamedKey::Home},   {0x23, NamedKey::End},      {0x21, NamedKey::PageUp}, {0x22, NamedKey::PageDown},
      {0x2D, NamedKey::Insert}, {0x2E, NamedKey::Delete},   {0x0C, NamedKey::Clear},  {0x2B, NamedKey::Execute},
      {0x70, NamedKey::F1},     {0x74, NamedKey::F5},       {0x79, NamedKey::F10},    {0x7B, NamedKey::F12},
  };
  for (const Case& c : cases) {
    const std::optional<NamedKey> k = winrules::NamedKeyForVirtualKey(c.vk);
    // An assertion, not an expectation, because the next line dereferences the optional.
    ASSERT_TRUE(k.has_value()) << std::hex << c.vk;
    EXPECT_EQ(*k, c.key) << std::hex << c.vk;
  }
}

// 0x7C comes right after F12 and catches a function-key range that runs one too far. 0x10 and
// 0x11, Shift and Ctrl, have no named key either; ModifierForKey reports them.
TEST(WindowsKeys, KeysThatTypeOrBelongToTheSystemAreNotNamedKeys) {
  // Letters, digits, the keypad's digits (Num Lock on), Return, Esc, Space,
  // Backspace and Tab type through WM_CHAR; F13, Alt, the Windows keys, the
  // kana and conversion keys belong to the system and the input method.
  for (const int vk : {0x41, 0x5A, 0x30, 0x39, 0x60, 0x65, 0x69, 0x0D, 0x1B, 0x20, 0x08, 0x09, 0x7C, 0x12,
                       0x5B, 0x5C, 0x15, 0x1C, 0x1D, 0x10, 0x11, 0x00, 0xFF})
    EXPECT_FALSE(winrules::NamedKeyForVirtualKey(vk).has_value()) << std::hex << vk;
}

TEST(WindowsKeys, ShiftAndCtrlArePressedOnceThroughAutoRepeat) {
  using winrules::ModifierForKey;
  // The arguments are the virtual key, whether it is down now, and whether it was down before.
  // Only a change of state yields a value, so a held key that repeats (true, true) yields none.
  const auto shiftDown = ModifierForKey(0x10, true, false);
  ASSERT_TRUE(shiftDown.has_value());
  EXPECT_EQ(shiftDown->modifier, host::Modifier::Shift);
  EXPECT_TRUE(shiftDown->pressed);
  EXPECT_FALSE(ModifierForKey(0x10, true, true).has_value()) << "auto-repeat";
  // A release is reported too, with pressed false, so the modifier does not stay held.
  const auto ctrlUp = ModifierForKey(0x11, false, true);
  ASSERT_TRUE(ctrlUp.has_value());
  EXPECT_EQ(ctrlUp->modifier, host::Modifier::Ctrl);
  EXPECT_FALSE(ctrlUp->pressed);
  // A letter yields no modifier even on a fresh press.
  EXPECT_FALSE(ModifierForKey(0x41, true, false).has_value());
}

// ---------------------------------------------------------------------------
// The input method

// An input method manager as a system may have it.
struct PretendManager final : winrules::InputMethodManager {
  bool context = true;         // the window has one
  bool canAssociate = true;    // a context of its own can be given
  bool refuseSet = false;      // ImmSetOpenStatus fails
  // Differs from refuseSet in that the caller is told all went well, so only reading OpenStatus
  // again reveals the failure.
  bool ignoreSet = false;      // it succeeds but changes nothing
  bool open = false;
  int associations = 0;
  bool HasContext() override { return context; }
  bool AssociateOwnContext() override {
    // Counts failed attempts as well, so a test can tell whether a context was asked for at all.
    ++associations;
    if (canAssociate) context = true;
    return canAssociate;
  }
  // Without a context the method reads as closed, whatever open holds.
  bool OpenStatus() override { return context && open; }
  bool SetOpenStatus(bool on) override {
    if (!context || refuseSet) return false;
    if (!ignoreSet) open = on;
    return true;
  }
};

// The headless host with its input method switched as the Windows host does.
struct ImeHost final : HeadlessHost {
  // Public, so that a test can set the starting state before the run and inspect it afterwards.
  PretendManager manager;
  bool TextInputActive() override { return winrules::ImeActive(manager); }
  bool SetTextInput(bool on) override { return winrules::SwitchIme(manager, on); }
};

// GetImeMode answers only 1 for on or 2 for off, so modes 4 to 7 all read back as 1. In the first
// case the method starts open, and the final 0 brings back 1 although the mode just before it was
// off. In the last, 0 comes with no earlier switch and leaves the state alone.
TEST(WindowsInputMethod, TheGamesModesOpenAndCloseTheWindowsContext) {
  // Mode 0 goes back to the state before the first switch; 2 is off; 1 and
  // 4-7 are on (hiragana, katakana, alphanumerics: all go through it).
  struct Case { std::vector<int> modes; bool startOpen; std::vector<int> seen; };
  const Case cases[] = {
      {{2, 4, 2, 0}, true, {1, 2, 1, 2, 1}},
      {{1, 2, 0}, false, {2, 1, 2, 2}},
      {{5, 6, 7, 2}, false, {2, 1, 1, 1, 2}},
      {{0}, true, {1, 1}},
  };
  for (const Case& c : cases) {
    ImeHost host;
    host.manager.open = c.startOpen;
    std::vector<int> seen;
    const int code = RunHeadless(host, [&] {
      // Read once before any switch, so seen holds one entry more than modes.
      seen.push_back(GetImeMode(0));
      for (int m : c.modes) {
        SetImeMode(0, m);
        seen.push_back(GetImeMode(0));
      }
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(seen, c.seen);
  }
}

TEST(WindowsInputMethod, AWindowWithoutAContextGetsOneOfItsOwnToSwitchOn) {
  ImeHost host;
  host.manager.context = false;
  std::vector<int> seen;
  EXPECT_EQ(RunHeadless(host, [&] {
              seen.push_back(GetImeMode(0));
              SetImeMode(0, 2);  // off needs no context
              seen.push_back(GetImeMode(0));
              SetImeMode(0, 1);
              seen.push_back(GetImeMode(0));
            }),
            0);
  EXPECT_EQ(seen, (std::vector<int>{2, 2, 1}));
  // One association in all: switching off asked for none, and switching on asked once.
  EXPECT_EQ(host.manager.associations, 1);
}

TEST(WindowsInputMethod, ASwitchRefusedOrNotTakenIsError75) {
  // Each case fails at a different stage: getting a context, setting the status, and the status
  // read back after a set that claimed success.
  struct Case { const char* what; bool context, canAssociate, refuseSet, ignoreSet; int mode; };
  const Case cases[] = {
      {"no context and none to be had", false, false, false, false, 1},
      {"ImmSetOpenStatus fails", true, true, true, false, 2},
      {"ImmSetOpenStatus changes nothing", true, true, false, true, 4},
  };
  for (const Case& c : cases) {
    ImeHost host;
    host.manager.context = c.context;
    host.manager.canAssociate = c.canAssociate;
    host.manager.refuseSet = c.refuseSet;
    host.manager.ignoreSet = c.ignoreSet;
    // Starts in the state opposite to the one asked for, so that the switch has something to
    // change; otherwise an ignored set would look like a success.
    host.manager.open = c.mode == 2;
    host.TypeAt(0, " ");  // the key the error report waits for
    // The error ends the program with exit code 1, and its message is still on the text plane
    // after the run.
    EXPECT_EQ(RunHeadless(host, [&] { SetImeMode(0, c.mode); }), 1) << c.what;
    EXPECT_NE(TextPlane().find("エラー[75]"), std::string::npos) << c.what;
  }
}

}  // namespace
