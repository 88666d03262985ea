// Keyboard, timing and random numbers.
#pragma once

#include <array>
#include <cstdint>

#include "host/host.h"
#include "text/sjis.h"

struct KeyBuffer {
  uint8_t readIndex = 0;
  uint8_t writeIndex = 0;
  uint8_t modifiers = 0;  // bit 0 Shift held, bit 1 Ctrl held
  std::array<uint8_t, 256> slots{};
};

// Puts one key code; a full buffer drops it and beeps.
void PutKeyCode(uint8_t code);
// Turns a keyboard event of the host into key codes (and the break request).
void HandleKeyEvent(const host::Event& e);
bool KeyWaiting();
void EmptyKeyBuffer();

Text ReadKey(int window = 0);
void WaitTicks(int32_t n);
void Beep();
float Random(float x);
void SeedRandom(int32_t n);
// `passes` times what an empty pass of the title screen's key loop does:
// SeedRandom(RoundToInt(FloorValue(Random(1) * 3000), 32)). The title
// screen's wait pays a hundred thousand of them for every second it waited,
// so they are worked out here in whole numbers, with the same result.
void StirRandom(int64_t passes);
int32_t ClockMillis();
float FloorValue(float x);
// Halves away from zero; error 6 outside the target's range (16 or 32 bits).
int32_t RoundToInt(float x, int bits = 16);
