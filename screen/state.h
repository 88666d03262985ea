// All state of the screen services in one place, so that a test can put it
// back to its start values with one assignment.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "screen/display.h"
#include "screen/input.h"
#include "screen/lifecycle.h"

// The program's run: where it is, and how it ends.
struct Lifecycle {
  uint32_t pumpCountdown = 0;
  uint32_t pumpInterval = 10;  // a pump at every eleventh statement
  int16_t currentLine = 0;
  bool breakRequest = false;
  bool ending = false;
  int exitCode = 0;
  std::string exeName;  // executable's file name without folder and extension
  std::string titleUtf8;  // the window's current caption

  bool showOnceLocked = false;  // see ShowWhen
  bool windowShown = false;

  // Exit code of a close granted now: 0, except while an error report waits,
  // where the program ends as the failure it reports however the wait ends.
  int closeExitCode = 0;
  bool reporting = false;  // a break or error report is shown

  // Waiting time of WaitForEventPolling not yet paid for in empty passes.
  int64_t unpaidPassMicros = 0;

  // The local clock as ClockMillis last read it, with the monotonic clock
  // beside it: the time a loop waits until is reckoned from that reading,
  // so the wait keeps to it even if the local clock is set back meanwhile.
  struct ClockReading {
    int64_t localMicros = 0, monotonicMicros = 0;
    bool taken = false;
  } clockReading;

  bool imeContextSaved = false;
  bool imeSavedActive = false;
};

// What the window shows, against which each present is compared.
struct Presenting {
  // The picture as the window shows it now.
  std::vector<uint32_t> shown;
  int64_t refreshMicros = 16667;
  int64_t pendingSinceMicros = -1;  // when a pump first saw the pending change
};

struct ScreenState {
  host::Host* host = nullptr;
  Surface surface;
  KeyBuffer keys;
  uint32_t randomState = 204;
  Lifecycle life;
  Presenting presenting;
};

extern ScreenState gScreen;
