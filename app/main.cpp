// The Linux desktop's entry: opens the window on the X11 host and hands over to the
// game's main sequence.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include "app/command_line.h"
#include "host/desktop/platform.h"
#include "host/posix/end_now.h"
#include "host/posix/end_signals.h"
#include "host/posix/resource_limits.h"
#include "host/posix/standard_descriptors.h"
#include "host/x11/x11_host.h"
#include "host/x11/x11_errors.h"
#include "screen/lifecycle.h"
#include "screen/reports.h"
#include "screen/state.h"
#include "shell/game.h"

namespace {

// The file name the program was started by, without its folder; nothing is
// allocated.
std::string_view StartedName(const char* argv0) {
  const std::string_view path = argv0 && argv0[0] ? argv0 : "typesaber";
  const size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Memory gone even for the box of a failure, or the X connection lost for
// want of it: the failure's text alone, on stderr, written from a constant.
[[noreturn]] void EndForWantOfMemory() {
  static constexpr char kText[] = "メモリが足りません (out of memory)\n";
  (void)!write(STDERR_FILENO, kText, sizeof kText - 1);
  _exit(1);
}

// An exception nothing caught: memory running out is that failure (the
// game's globals are allocated as the program loads, before main), anything
// else a fault, reported as one.
[[noreturn]] void OnUncaughtException() {
  if (const std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      EndForWantOfMemory();
    } catch (...) {
    }
  }
  std::abort();
}

// Before any global of the program is made (the lowest priority number runs
// first, before the constructors of ordinary globals): the fault report,
// from constants, and the answer to an exception nothing catches. The name
// is the one the program was started by until main knows the file's own.
// The C library hands the program's arguments to it.
[[gnu::constructor(101)]] void PrepareForFaults(int argc, char** argv, char**) {
  // A crash's box is no game: a fault of its own is not reported again.
  if (FaultBoxRequested()) return;
  const std::string_view name = StartedName(argc > 0 ? argv[0] : nullptr);
  InstallFaultReport(kFaultTextBefore, kFaultTextAfter, name, &gScreen.life.currentLine);
  std::set_terminate(OnUncaughtException);
}

// The box of a failure to start: an end signal ends the program as that
// failure at once, and anything it forked goes with it.
int ShowStartupFailure(const std::string& exeName, host::StartupFailure failure, const std::string& detail) {
  ExitOnEndSignals(1);
  ChildrenDieWithThisProcess();
  const BoxText box = StartupFailureBox(exeName, failure, detail);
  ShowSystemMessageBox(box.caption, box.text, host::BoxIcon::Stop);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a descriptor: none of the X connection, the lock or
  // a font may take the number of a closed stdin, stdout or stderr.
  OpenStandardDescriptors();
  // A crashed copy started this process to show its report.
  if (FaultBoxRequested()) return RunFaultBox();
  // A signal to end is a close from here on, however far the start has come.
  InstallEndSignals();

  std::string exeName = "typesaber";
  host::StartupFailure failure = host::StartupFailure::None;
  std::string detail;
  std::unique_ptr<X11Host> desktop;
  try {
    exeName = ExecutableName(argc > 0 ? argv[0] : nullptr);
    // --help, --version and bad arguments are answered before anything starts.
    if (const auto answered = HandleCommandLine(argc, argv)) return *answered;
    // A fatal signal: the report on stderr, the box from a fresh process of
    // this program, and the process dies of the signal (see PrepareForFaults).
    InstallFaultReport(kFaultTextBefore, kFaultTextAfter, exeName, &gScreen.life.currentLine);
    EndWhenXConnectionLacksMemory(EndForWantOfMemory);
    desktop = X11Host::Open(exeName, failure, detail);
  } catch (const std::bad_alloc&) {
    failure = host::StartupFailure::Window;
    detail = "out of memory";
  } catch (const std::exception& e) {
    // Threads running out this early: the box says so, as it says any
    // other failure to start; the user's limit of processes by its name.
    failure = host::StartupFailure::Window;
    detail = std::string("the window could not be opened: ") + e.what();
    if (const auto* s = dynamic_cast<const std::system_error*>(&e);
        s && s->code() == std::errc::resource_unavailable_try_again) {
      // A thread's stack that found no room is memory, not the process limit.
      if (!ThreadStackShort(detail)) {
        failure = host::StartupFailure::Other;
        detail = ProcessShortage();
      }
    }
  }
  if (!desktop) {
    try {
      return ShowStartupFailure(exeName, failure, detail);
    } catch (const std::bad_alloc&) {
      EndForWantOfMemory();
    }
  }
  int code = 1;
  try {
    code = RunProgram(*desktop, exeName, MainSequence, ShowWhen::OnceLocked);
  } catch (const std::bad_alloc&) {
    // Memory ran out before the game could report it itself (its pictures
    // are made as it starts): that failure, not a fault.
    EndForWantOfMemory();
  } catch (const std::exception&) {
    // A library that could not load what it needed (the text converter, a
    // font) for want of descriptors: that is the reason, not a fault.
    if (const std::optional<std::string> shortage = DescriptorShortage(2)) {
      try {
        code = ShowStartupFailure(exeName, host::StartupFailure::Other, *shortage);
      } catch (const std::exception&) {
        // Not even the box's text could be made.
        std::fprintf(stderr, "%s.EXE: %s\n", exeName.c_str(), shortage->c_str());
      }
    } else {
      ReportUnrecoverableFault();
    }
  }
  // A close or the session's end is over the moment the game has ended:
  // nothing is taken down piece by piece (see EndProcessNow).
  EndProcessNow(code);
}
