// A copy that dies of a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGTRAP, SIGSYS; abort() and std::terminate among them): the
// report goes to stderr from the signal handler, a fresh process is started
// to show it in a box, and the crashed process dies at once of the same
// signal, so its exit status and core dump stay true. Nothing on the
// crashed side waits for anything.
//
// Everything the handler needs is prepared when it is installed; the handler
// itself only formats into static buffers and makes async-signal-safe calls
// (write, open, dup2, close, _Fork, execve, sigaction, sigprocmask, raise).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/desktop/platform.h"

// The box process is the program itself with these set: the entry checks
// them before anything else and shows the box instead of the game.
inline constexpr char kFaultBoxTextVar[] = "TYPESABER_FAULT_BOX_TEXT";        // UTF-8
inline constexpr char kFaultBoxCaptionVar[] = "TYPESABER_FAULT_BOX_CAPTION";  // UTF-8

// Async-signal-safe pieces of the report. Each appends to out[0..cap) at
// `at`, always leaves out NUL-terminated (cap > 0), cuts what does not fit,
// and returns the new length.
size_t AppendText(char* out, size_t cap, size_t at, std::string_view text);
size_t AppendDecimal(char* out, size_t cap, size_t at, unsigned long value);
// The fault's text: before + the current line in decimal + after.
size_t FormatFaultText(char* out, size_t cap, std::string_view before, unsigned line,
                       std::string_view after);

// Installs the handlers. `boxProgram` is executed for the box with argv
// {boxArgv0} and the environment plus the two variables above. The box's
// text is textBefore + the number at `line` (0 when null) + textAfter; its
// caption starts as `caption` (all UTF-8). Calling it again replaces the
// settings. The platform's InstallFaultReport is this with the program
// itself (/proc/self/exe) started by the name in `caption`.
void InstallFaultReport(const char* boxProgram, std::string_view boxArgv0, std::string_view textBefore,
                        std::string_view textAfter, std::string_view caption, const int16_t* line);

// The box's caption from now on: the window's title (UTF-8, cut to fit at a
// character boundary). Not for a signal handler; the fatal handler always
// sees the last complete caption.
void SetFaultCaption(std::string_view utf8);
