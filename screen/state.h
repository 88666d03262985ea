// All state of the screen services in one place, so that a test can put it
// back to its start values with one assignment.
#pragma once

#include <cstdint>

#include "screen/display.h"
#include "screen/input.h"
#include "screen/lifecycle.h"

struct ScreenState {
  Surface surface;
  KeyBuffer keys;
  uint32_t randomState = 204;
  Lifecycle life;
};

extern ScreenState gScreen;
