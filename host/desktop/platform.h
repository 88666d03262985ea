// What each desktop platform gives the entry, under the same names on all of
// them: host/posix with host/x11 on Linux, host/windows on Windows. The
// entries (app/main.cpp, app/windows_main.cpp) take the same steps with them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/host.h"

// The name the program goes by: its executable's file name, without folder
// and extension (typesaber, TYPESABER for C:\Games\TYPESABER.EXE). The
// single-instance lock and the first caption follow it. From the file the
// system ran: `argv0` counts only where that file cannot be read;
// "typesaber" when neither gives a name.
std::string ExecutableName(const char* argv0);

// Installs the report of a fault nothing caught (a fatal signal, an access
// violation): on stderr, then in a box shown by a fresh process of this
// program, and the crashed process ends at once as the fault ends it. The
// box's text is textBefore + the number at `line` + textAfter, the number
// read when the fault comes; its caption starts as `caption` and follows the
// window's title. On Linux it allocates nothing, so that it may run before
// any global exists.
void InstallFaultReport(std::string_view textBefore, std::string_view textAfter, std::string_view caption,
                        const int16_t* line);

// The box of a copy that crashed is shown by a fresh process of the
// program: true when this process is one.
bool FaultBoxRequested();
// Shows that box and returns the exit code (0), also when it cannot be shown.
int RunFaultBox();

// The system's message box, for a failure to start: no window of the
// program's own is needed. The caption and the text go to stderr as well,
// when there is one.
void ShowSystemMessageBox(const std::string& captionUtf8, const std::string& textUtf8, host::BoxIcon icon);
