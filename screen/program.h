// The program's run: its start-up on a host, the statement boundaries of the
// game, and its one way out.
#pragma once

#include <cstdint>
#include <functional>
#include <source_location>
#include <string>

#include "host/host.h"

// Thrown by the end sequence and caught only by RunProgram: the one way the
// program ends. Deliberately not a std::exception, so that nothing in the
// game that catches standard exceptions can swallow it.
struct ProgramExit {
  int code = 0;
};

// When the start-up puts the window on the desktop: at once, or, for a
// program that asks for the single-instance lock, once the lock is ours, so
// that a second copy never flashes a window.
enum class ShowWhen { AtStart, OnceLocked };

// Runs the game's entry on the given host: opens the display surface, shows
// the window when `show` says, runs `entry` until the program ends, and
// returns the exit code. Services state is reset first, so tests can run one
// program after another.
int RunProgram(host::Host& h, const std::string& exeName, const std::function<void()>& entry,
               ShowWhen show = ShowWhen::AtStart);
// The start-up's step that puts the window on the desktop; once.
void ShowMainWindow();

host::Host& TheHost();

// Called before every statement of the game, with the statement's line.
void StatementBoundary(std::source_location where = std::source_location::current());

[[noreturn]] void EndProgram(int code);
// The end sequence: nothing more is shown, the queue is drained (within
// bounds: a flood must not hold the end), and the program unwinds to
// RunProgram with its exit code. Once ending, the first code stays.
[[noreturn]] void EndSequence(int code);
