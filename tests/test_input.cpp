// Key buffer, ReadKey, WaitTicks, the random generator and the number conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "screen/display.h"
#include "screen/input.h"
#include "screen/lifecycle.h"
#include "tests/support/harness.h"

namespace {

// Reads every waiting key code.
std::vector<int> ReadAll() {
  std::vector<int> codes;
  for (Text k = ReadKey(); !k.empty(); k = ReadKey()) codes.push_back(static_cast<uint8_t>(k[0]));
  return codes;
}

TEST(Random, FirstDrawsFromTheStartStateArePinned) {
  gScreen = ScreenState{};
  EXPECT_EQ(Random(1), 620765.0f / 8388608.0f);
  EXPECT_EQ(Random(1), 7771819.0f / 8388608.0f);
  EXPECT_EQ(Random(1), 747984.0f / 8388608.0f);
}

TEST(Random, ZeroRepeatsTheLastValueAndNegativeReseeds) {
  gScreen = ScreenState{};
  const float a = Random(1);
  EXPECT_EQ(Random(0), a);
  EXPECT_EQ(Random(0), a);

  // A negative argument sets the state from its bit pattern (halves
  // exchanged) and then steps: the same argument always gives the same value.
  const float b = Random(-2.5f);
  Random(1);
  EXPECT_EQ(Random(-2.5f), b);
  const uint32_t bits = 0xC0200000u;  // -2.5f
  uint32_t s = (bits << 16) | (bits >> 16);
  s = s * 2058568021u + 1276750819u;
  EXPECT_EQ(gScreen.randomState, s);
}

TEST(Random, SeedIsXorAndNeverReturnsZero) {
  gScreen = ScreenState{};
  SeedRandom(0x0F0F);
  EXPECT_EQ(gScreen.randomState, 204u ^ 0x0F0Fu);
  SeedRandom(-1);
  EXPECT_EQ(gScreen.randomState, ~(204u ^ 0x0F0Fu));

  // A state whose 23 result bits are all zero is stepped past.
  gScreen.randomState = 0x000001FFu;
  const float r = Random(0);
  EXPECT_GT(r, 0.0f);
  EXPECT_LT(r, 1.0f);
  EXPECT_NE(gScreen.randomState, 0x000001FFu);
}

TEST(Random, StaysInTheUnitIntervalWithTwentyThreeBits) {
  gScreen = ScreenState{};
  for (int i = 0; i < 100000; ++i) {
    const float r = Random(1);
    ASSERT_GT(r, 0.0f);
    ASSERT_LT(r, 1.0f);
    ASSERT_EQ(r * 8388608.0f, std::floor(r * 8388608.0f));
  }
}

// StirRandom works out the title screen's empty passes in whole numbers; for
// every value Random(1) can take (all 2^23 - 1 of them, reached by choosing
// the state before the draw), and over a long run from the start state, it
// leaves the generator exactly where the pass itself does.
TEST(Random, StirringInWholeNumbersEqualsTheTitleScreensPass) {
  const auto pass = [] {
    const float seedValue = FloorValue(Random(1) * 3000);
    SeedRandom(RoundToInt(seedValue, 32));
  };
  // The multiplier's inverse modulo 2^32, so that a state can be chosen for
  // the draw it gives.
  uint32_t inverse = 1;
  for (int i = 0; i < 5; ++i) inverse *= 2 - 0x7AB34155u * inverse;
  ASSERT_EQ(inverse * 0x7AB34155u, 1u);
  for (uint32_t m = 0; m < (1u << 23); ++m) {
    for (uint32_t extra : {0u, 0x1FFu}) {  // the bits below the 23 drawn
      const uint32_t drawn = (m << 9) | extra;
      const uint32_t before = (drawn - 0x4C19ABE3u) * inverse;
      gScreen.randomState = before;
      pass();
      const uint32_t want = gScreen.randomState;
      gScreen.randomState = before;
      StirRandom(1);
      ASSERT_EQ(gScreen.randomState, want) << "m " << m;
    }
  }
  gScreen = ScreenState{};
  for (int i = 0; i < 1000000; ++i) pass();
  const uint32_t want = gScreen.randomState;
  gScreen = ScreenState{};
  StirRandom(400000);
  StirRandom(0);
  StirRandom(600000);
  EXPECT_EQ(gScreen.randomState, want);
}

TEST(Numbers, RoundToIntHalvesAwayFromZeroAndFloorGoesDown) {
  gScreen = ScreenState{};
  const struct { float x; int32_t want; } cases[] = {
      {2.5f, 3}, {-2.5f, -3}, {0.49f, 0}, {-0.49f, 0}, {0.0f, 0}, {1.5f, 2}, {32767.4f, 32767}, {-32768.0f, -32768},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundToInt(c.x, 16), c.want) << c.x;
  EXPECT_EQ(RoundToInt(100000.0f, 32), 100000);
  EXPECT_EQ(FloorValue(2.7f), 2.0f);
  EXPECT_EQ(FloorValue(-2.3f), -3.0f);
  EXPECT_EQ(FloorValue(-0.5f), -1.0f);
}

// Both conversions are computed without the maths library; over a sweep of
// floats (every float between -40000 and 40000 that is a quarter step, the
// neighbours of every half, and powers of two up to the 32-bit range) they
// agree bit for bit with floor and with rounding halves away from zero.
TEST(Numbers, FloorAndRoundAgreeWithTheirDefinitions) {
  gScreen = ScreenState{};
  std::vector<float> xs = {0.0f, -0.0f, 8388607.5f, -8388607.5f, 8388608.0f, -8388609.0f, 1e9f, -1e9f,
                           2147483520.0f, -2147483648.0f, INFINITY, -INFINITY};
  for (int q = -160000; q <= 160000; ++q) xs.push_back(static_cast<float>(q) / 4.0f);
  for (int h = -40000; h <= 40000; ++h) {
    const float half = static_cast<float>(h) + 0.5f;
    xs.push_back(std::nextafter(half, -INFINITY));
    xs.push_back(std::nextafter(half, INFINITY));
  }
  for (int e = 0; e < 31; ++e) {
    const float p = std::ldexp(1.0f, e);
    for (float x : {p, std::nextafter(p, 0.0f), -p, std::nextafter(-p, 0.0f)}) xs.push_back(x);
  }
  for (float x : xs) {
    const float f = FloorValue(x);
    const float want = std::floor(x);
    ASSERT_EQ(std::memcmp(&f, &want, sizeof f), 0) << "FloorValue(" << x << ")";
    const double r = x > 0 ? std::trunc(static_cast<double>(x) + 0.5) : x < 0 ? std::trunc(static_cast<double>(x) - 0.5) : 0;
    if (r >= -32768 && r <= 32767) {
      ASSERT_EQ(RoundToInt(x, 16), static_cast<int32_t>(r)) << x;
    }
    if (r >= -2147483648.0 && r <= 2147483647.0) {
      ASSERT_EQ(RoundToInt(x, 32), static_cast<int32_t>(r)) << x;
    }
  }
}

TEST(Numbers, RoundToIntOverflowIsError6) {
  for (const auto& [x, bits] : std::vector<std::pair<float, int>>{{32767.5f, 16}, {-32768.6f, 16}, {3e9f, 32}, {2147483648.0f, 32}, {NAN, 32}, {INFINITY, 16}, {-INFINITY, 32}}) {
    HeadlessHost host;
    host.TypeAt(0, "x");  // answers the report's wait for a key
    const int code = RunHeadless(host, [&] { RoundToInt(x, bits); });
    EXPECT_EQ(code, 1) << x;
    EXPECT_NE(TextPlane().find("エラー[6]"), std::string::npos) << x;
  }
}

TEST(KeyBuffer, HoldsAtMost255AndBeepsForEachDroppedKey) {
  HeadlessHost host;
  std::string typed;
  for (int i = 0; i < 300; ++i) typed.push_back(static_cast<char>('a' + i % 26));
  host.TypeAt(0, typed);
  std::vector<int> codes;
  RunHeadless(host, [&] {
    StatementBoundary();  // the first boundary pumps: all 300 arrive at once
    codes = ReadAll();
  });
  ASSERT_EQ(codes.size(), 255u);
  for (size_t i = 0; i < codes.size(); ++i) ASSERT_EQ(codes[i], typed[i]) << i;
  EXPECT_EQ(host.beepCount, 45);
}

TEST(KeyBuffer, NamedKeysAndModifiersGiveTheirCodes) {
  using host::Event;
  using host::NamedKey;
  HeadlessHost host;
  const std::vector<Event> events = {
      Event::Char('a'), Event::Char('A'), Event::Char(13), Event::Char(27), Event::Char(8), Event::Char(9),
      Event::Char(4),  // Ctrl+D
      Event::Named(NamedKey::Delete), Event::Named(NamedKey::Right), Event::Named(NamedKey::Left),
      Event::Named(NamedKey::Up), Event::Named(NamedKey::Down), Event::Named(NamedKey::Home),
      Event::Named(NamedKey::Home, true), Event::Mod(host::Modifier::Shift, true), Event::Named(NamedKey::Home),
      Event::Mod(host::Modifier::Shift, false), Event::Named(NamedKey::Home), Event::Named(NamedKey::End),
      Event::Named(NamedKey::PageUp), Event::Named(NamedKey::PageDown), Event::Named(NamedKey::Insert),
      Event::Named(NamedKey::Clear), Event::Named(NamedKey::Execute), Event::Named(NamedKey::F1),
      Event::Named(NamedKey::F10), Event::Named(NamedKey::F12), Event::Mod(host::Modifier::Ctrl, true),
      Event::Mod(host::Modifier::Ctrl, false),
  };
  for (const Event& e : events) host.At(0, e);
  std::vector<int> codes;
  uint8_t modifiersSeen = 0;
  RunHeadless(host, [&] {
    StatementBoundary();
    codes = ReadAll();
    modifiersSeen = gScreen.keys.modifiers;
  });
  const std::vector<int> want = {'a', 'A', 13, 27, 8, 9, 127, 127, 28, 29, 30, 31, 11, 12, 12, 11, 21, 19, 20, 18, 12, 13};
  EXPECT_EQ(codes, want);
  EXPECT_EQ(modifiersSeen, 0);
}

TEST(KeyBuffer, ModifierFlagsFollowPressAndRelease) {
  HeadlessHost host;
  host.At(0, host::Event::Mod(host::Modifier::Shift, true));
  host.At(0, host::Event::Mod(host::Modifier::Ctrl, true));
  host.At(1, host::Event::Mod(host::Modifier::Shift, false));
  std::vector<int> flags;
  RunHeadless(host, [&] {
    StatementBoundary();
    flags.push_back(gScreen.keys.modifiers);
    WaitTicks(1);
    for (int i = 0; i < 11; ++i) StatementBoundary();
    flags.push_back(gScreen.keys.modifiers);
  });
  EXPECT_EQ(flags, (std::vector<int>{3, 2}));
}

TEST(KeyBuffer, ReadKeyNeverWaitsNorPumps) {
  HeadlessHost host;
  host.TypeAt(0, "q");
  RunHeadless(host, [&] {
    const int64_t before = host.NowMicros();
    EXPECT_EQ(ReadKey(), "");  // typed, but no pump has run yet
    EXPECT_EQ(host.NowMicros(), before);
    StatementBoundary();
    EXPECT_EQ(ReadKey(), "q");
    EXPECT_EQ(ReadKey(), "");
  });
}

TEST(WaitTicks, SleepsHundredthsWithoutPumpingAndKeepsKeys) {
  HeadlessHost host;
  host.TypeAt(500, "k");
  std::vector<Text> seen;
  int64_t slept = 0;
  RunHeadless(host, [&] {
    StatementBoundary();
    const int64_t t0 = host.NowMicros();
    WaitTicks(100);
    slept = host.NowMicros() - t0;
    seen.push_back(ReadKey());  // typed during the sleep: still in the system's queue
    for (int i = 0; i < 11; ++i) StatementBoundary();
    seen.push_back(ReadKey());
    const int64_t t1 = host.NowMicros();
    WaitTicks(0);
    EXPECT_EQ(host.NowMicros(), t1);
  });
  EXPECT_EQ(slept, 1000000);
  EXPECT_EQ(seen, (std::vector<Text>{"", "k"}));
}

TEST(WaitTicks, OutOfRangeIsError5) {
  for (int32_t n : {65536, -1}) {
    HeadlessHost host;
    host.TypeAt(0, " ");
    EXPECT_EQ(RunHeadless(host, [&] { WaitTicks(n); }), 1);
    EXPECT_NE(TextPlane().find("エラー[5]"), std::string::npos);
  }
}

TEST(Clock, IsLocalTimeOfDayInMilliseconds) {
  HeadlessHost host;
  host.startOfDayMillis = 86399990;  // ten milliseconds before midnight
  std::vector<int32_t> readings;
  RunHeadless(host, [&] {
    readings.push_back(ClockMillis());
    WaitTicks(2);
    readings.push_back(ClockMillis());
  });
  EXPECT_EQ(readings, (std::vector<int32_t>{86399990, 10}));
}

}  // namespace
