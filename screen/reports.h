// The texts the program shows when it stops on its own: the break report
// (Ctrl+C), the error report, the box of a fault nothing caught, and the
// start-up failure box.
#pragma once

#include <string>
#include <string_view>

#include "host/host.h"
#include "text/sjis.h"

// Error numbers raised by the services.
enum ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kInputMethod = 75,
  kStringSpace = 89,
  kBadArgument = 1005,
};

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
// The same parts as constants, for a report installed before anything that
// could fail (an allocation, a conversion) has run.
inline constexpr std::string_view kFaultTextBefore = "続行不可能なエラーが発生しました タイプセイバー [";
inline constexpr std::string_view kFaultTextAfter = "行]\r\n";

// The box of a start-up that failed before the game ran: captioned
// "<NAME>.EXE", the failure's text, and the detail when there is one.
struct BoxText {
  std::string caption, text;  // UTF-8
};
BoxText StartupFailureBox(const std::string& exeName, const Text& sjisText, const std::string& detailUtf8);
// The same for a host that could not open its window.
BoxText StartupFailureBox(const std::string& exeName, host::StartupFailure failure,
                          const std::string& detailUtf8);
// Shows it on `h`.
void ShowStartupFailure(host::Host& h, const std::string& exeName, const Text& sjisText,
                        const std::string& detailUtf8);

// The English line, for stderr, of a single-instance lock that cannot be
// taken at all.
std::string LockRefusalText(const std::string& detailUtf8);
