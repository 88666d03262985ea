#include "screen/input.h"

#include <bit>
#include <cmath>
#include <limits>

#include "screen/key_codes.h"
#include "screen/lifecycle.h"
#include "screen/state.h"

namespace {

// Key codes of the keys that type no character; 0 puts nothing.
uint8_t NamedKeyCode(host::NamedKey k, bool shift) {
  using host::NamedKey;
  switch (k) {
    case NamedKey::Right: return 28;
    case NamedKey::Left: return 29;
    case NamedKey::Up: return 30;
    case NamedKey::Down: return 31;
    case NamedKey::Home: return shift ? 12 : 11;
    case NamedKey::End: return 21;
    case NamedKey::PageUp: return 19;
    case NamedKey::PageDown: return 20;
    case NamedKey::Insert: return 18;
    case NamedKey::Delete: return 4;
    case NamedKey::Clear: return 12;
    case NamedKey::Execute: return 13;
    default: return 0;  // F1-F12
  }
}

void StepRandom(uint32_t& state) { state = state * 0x7AB34155u + 0x4C19ABE3u; }

}  // namespace

void PutKeyCode(uint8_t code) {
  KeyBuffer& kb = gScreen.keys;
  if (static_cast<uint8_t>(kb.writeIndex + 1) == kb.readIndex) {
    Beep();
    return;
  }
  kb.slots[kb.writeIndex] = code;
  ++kb.writeIndex;
}

void HandleKeyEvent(const host::Event& e) {
  KeyBuffer& kb = gScreen.keys;
  switch (e.type) {
    case host::Event::Type::Character:
      for (const char c : KeyCodesOfCharacter(e.character)) {
        const auto code = static_cast<uint8_t>(c);
        if (code == 3) gScreen.life.breakRequest = true;
        PutKeyCode(code);
      }
      break;
    case host::Event::Type::Named:
      if (const uint8_t code = NamedKeyCode(e.key, e.shift || (kb.modifiers & 1))) PutKeyCode(code);
      break;
    case host::Event::Type::Modifier: {
      const uint8_t bit = e.modifier == host::Modifier::Shift ? 1 : 2;
      kb.modifiers = e.pressed ? (kb.modifiers | bit) : (kb.modifiers & ~bit);
      break;
    }
    default:
      break;
  }
}

bool KeyWaiting() { return gScreen.keys.readIndex != gScreen.keys.writeIndex; }

void EmptyKeyBuffer() { gScreen.keys.readIndex = gScreen.keys.writeIndex; }

Text ReadKey(int window) {
  CheckWindow(window);
  KeyBuffer& kb = gScreen.keys;
  if (kb.readIndex == kb.writeIndex) return Text();
  uint8_t code = kb.slots[kb.readIndex];
  ++kb.readIndex;
  if (code == 3) {
    // Ctrl+C never reaches the game: the break handling runs instead.
    RunBreakHandling();
  }
  if (code == 4) code = 127;
  return Text(1, static_cast<char>(code));
}

void WaitTicks(int32_t n) {
  if (n < 0 || n > 65535) RaiseError(kIllegalFunctionCall);
  // Nothing drawn stays unseen through the sleep.
  SleepUnpumped(n * 10);
}

void Beep() { TheHost().Beep(); }

float Random(float x) {
  uint32_t& state = gScreen.randomState;
  if (x < 0.0f) {
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    state = (bits << 16) | (bits >> 16);
    StepRandom(state);
  } else if (x > 0.0f) {
    StepRandom(state);
  }
  for (;;) {
    const uint32_t mantissa = (state >> 9) & 0x7FFFFFu;
    // Formed as 1 + r exactly, then 1 taken away.
    const float r = std::bit_cast<float>(0x3F800000u | mantissa) - 1.0f;
    if (r != 0.0f) return r;
    StepRandom(state);
  }
}

void SeedRandom(int32_t n) { gScreen.randomState ^= static_cast<uint32_t>(n); }

// Random(1) is m / 2^23 for the 23-bit m drawn; times 3000 that is
// m x 375 / 2^20, which single precision rounds to 24 significant bits
// (to nearest, ties to even) before FloorValue takes its whole part. The
// rounding moves the whole part only when it carries the product up to the
// next multiple of 2^20, that is when the product lies at most half a unit
// of its last place below it: adding that half unit before the shift gives
// exactly the whole part of the rounded product, ties included.
void StirRandom(int64_t passes) {
  uint32_t state = gScreen.randomState;
  for (int64_t i = 0; i < passes; ++i) {
    uint32_t m;
    do {
      StepRandom(state);
      m = (state >> 9) & 0x7FFFFFu;
    } while (m == 0);  // Random never returns 0
    const uint64_t n = uint64_t{m} * 375;  // below 2^32
    const int bits = 64 - std::countl_zero(n);
    const uint64_t half = bits > 24 ? uint64_t{1} << (bits - 25) : 0;
    state ^= static_cast<uint32_t>((n + half) >> 20);
  }
  gScreen.randomState = state;
}

int32_t ClockMillis() {
  host::Host& h = TheHost();
  Lifecycle::ClockReading& r = gScreen.life.clockReading;
  r.localMicros = h.LocalMicrosOfDay();
  r.monotonicMicros = h.MonotonicMicros();
  r.taken = true;
  return static_cast<int32_t>(r.localMicros / 1000);
}

// Both conversions run on every empty pass of the title screen's key loop,
// a hundred thousand times a second of waiting: plain integer arithmetic,
// no call into the maths library.
float FloorValue(float x) {
  // From 2^23 up every float is whole; NaN and the infinities stay as they are.
  if (!(std::fabs(x) < 8388608.0f) || x == 0.0f) return x;
  const float t = static_cast<float>(static_cast<int32_t>(x));  // towards zero
  return t > x ? t - 1.0f : t;
}

int32_t RoundToInt(float x, int bits) {
  const double v = x;
  // NaN, the infinities and anything far out of range overflow.
  if (!(v > -4294967296.0 && v < 4294967296.0)) RaiseError(kOverflow);
  // Halves away from zero: the integer part of x + 0.5, or of x - 0.5.
  const int64_t r = v > 0.0 ? static_cast<int64_t>(v + 0.5) : v < 0.0 ? static_cast<int64_t>(v - 0.5) : 0;
  const int64_t lo = bits == 16 ? -32768 : -2147483648LL;
  const int64_t hi = bits == 16 ? 32767 : 2147483647LL;
  if (r < lo || r > hi) RaiseError(kOverflow);
  return static_cast<int32_t>(r);
}
