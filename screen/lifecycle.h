// Program lifecycle: start-up, statement boundaries and the message pump,
// Ctrl+C and error reports, the end of the program, and the host services the
// game's start-up uses. One header for all of them.
#pragma once

#include "screen/present.h"
#include "screen/program.h"
#include "screen/pump.h"
#include "screen/reports.h"
#include "screen/window_calls.h"
