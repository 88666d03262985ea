// Program lifecycle: start-up, statement boundaries and the message pump,
// Ctrl+C and error reports, the end of the program, and the host services the
// game's start-up uses.
#pragma once

#include <cstdint>
#include <functional>
#include <source_location>
#include <string>

#include "host/host.h"
#include "screen/sjis.h"

// Thrown by the end sequence and caught only by RunProgram: the one way the
// program ends. Deliberately not a std::exception, so that nothing in the
// game that catches standard exceptions can swallow it.
struct ProgramExit {
  int code = 0;
};

// Error numbers raised by the services.
enum ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kInputMethod = 75,
  kStringSpace = 89,
  kBadArgument = 1005,
};

struct Lifecycle {
  uint32_t pumpCountdown = 0;
  uint32_t pumpInterval = 10;
  int16_t currentLine = 0;
  bool breakRequest = false;
  bool ending = false;
  int exitCode = 0;
  std::string exeName;  // executable's file name without folder and extension
  std::string titleUtf8;  // the window's current caption

  bool showOnceLocked = false;  // see ShowWhen
  bool windowShown = false;

  bool imeContextSaved = false;
  bool imeSavedActive = false;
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
void RunMessagePump();
// Takes every message the window system holds right now, without waiting and
// without presenting: what was typed up to now is then in the key buffer.
void TakePendingMessages();
// Shows the on-screen image now if it changed (before a sleep or a wait).
void PresentNow();

// The waits a polling loop asks for instead of spinning. Each shows what
// changed, then blocks until a window event arrives; that event, and what
// else has come, is processed as at a pump (typed keys enter the key buffer,
// a close ends the program).
void WaitForEvent();
// The same, or until ClockMillis reaches `clockMillis`, whichever is first.
void WaitForEventUntil(int32_t clockMillis);
// The same as WaitForEvent, for a loop whose empty passes leave a trace:
// `emptyPasses` is given the number of passes the wait stands for, one for
// every 10 µs it lasted, so that the loop ends where polling all along would
// have left it. It is paid at least once a second while the wait goes on.
void WaitForEventPolling(const std::function<void(int64_t passes)>& emptyPasses);
// Sleeps without processing any message: keys typed meanwhile wait in the
// window system. A close request still ends the program at once.
void SleepUnpumped(int ms);

[[noreturn]] void EndProgram(int code);
// Ctrl+C: the break report, a wait for a key, then the end.
[[noreturn]] void RunBreakHandling();
// Ends the program through the error report (or ignores it while ending).
[[noreturn]] void RaiseError(int number);

// A fault nothing caught (a crash): a message box naming the module and the
// current line, captioned with the window's title. The caller ends the process.
void ReportUnrecoverableFault();
// That box's text (UTF-8) before and after the line number, for the report
// of a fatal signal, which is formatted without allocating.
struct FaultTextParts {
  std::string before, after;
};
FaultTextParts UnrecoverableFaultTextParts();

// Host services of the start-up.
// 0 once the lock is ours, -1 when another copy holds it; a lock that cannot
// be taken at all ends the program with exit code 1 and a box saying why
// (LockRefusalText of the host's detail), before anything is shown.
int IsAnotherInstanceRunning();
std::string LockRefusalText(const std::string& detailUtf8);
void SetWindowTitle(int window, const Text& text);
int GetScreenSize(int window, int which);
float GetWindowWidth(int window);
float GetWindowHeight(int window);
void MoveWindowTo(int window, float x, float y);
int GetImeMode(int window);
void SetImeMode(int window, int mode);

// Checks a window number; any number but 0 is an error.
void CheckWindow(int window);

// Start-up failure texts, shown in a message box before the game runs.
void ShowStartupFailure(host::Host& h, const std::string& exeName, const Text& sjisText,
                        const std::string& detailUtf8);
