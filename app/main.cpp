// The Linux desktop's entry: opens the window on the SDL host and hands over to the
// game's main sequence.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "host/posix/end_now.h"
#include "host/posix/end_signals.h"
#include "host/posix/executable_name.h"
#include "host/posix/fatal_fault.h"
#include "host/posix/standard_descriptors.h"
#include "screen/lifecycle.h"
#include "host/sdl/sdl_host.h"
#include "shell/game.h"

int main(int argc, char** argv) {
  // Before anything opens a descriptor: none of the X connection, the lock or
  // a font may take the number of a closed stdin, stdout or stderr.
  OpenStandardDescriptors();
  // A crashed copy started this process to show its report.
  if (FaultBoxRequested()) return RunFaultBox();
  // --help, --version and bad arguments are answered before anything starts.
  if (const auto answered = HandleCommandLine(argc, argv)) return *answered;
  const std::string exeName = ExecutableName(argv[0]);
  // A fatal signal: the report on stderr, the box from a fresh process of
  // this program, and the process dies of the signal.
  const FaultTextParts fault = UnrecoverableFaultTextParts();
  InstallFatalFaultReport("/proc/self/exe", exeName, fault.before, fault.after, exeName);

  host::StartupFailure failure = host::StartupFailure::None;
  std::string detail;
  std::unique_ptr<SdlHost> sdl;
  try {
    sdl = SdlHost::Open(exeName, failure, detail);
  } catch (const std::exception& e) {
    // Memory or threads running out this early: the box says so, as it
    // says any other failure to start.
    failure = host::StartupFailure::Window;
    detail = std::string("the window could not be opened: ") + e.what();
  }
  if (!sdl) {
    // The box of a failure to start: an end signal ends the program as that
    // failure at once, and SDL's box in a child of its own goes with it.
    ExitOnEndSignals(1);
    ChildrenDieWithThisProcess();
    const BoxText box = StartupFailureBox(exeName, failure, detail);
    ShowSystemMessageBox(box.caption, box.text, host::BoxIcon::Stop);
    return 1;
  }
  int code = 1;
  try {
    code = RunProgram(*sdl, exeName, MainSequence, ShowWhen::OnceLocked);
  } catch (const std::exception&) {
    ReportUnrecoverableFault();
  }
  // A close or the session's end is over the moment the game has ended:
  // nothing is taken down piece by piece (see EndProcessNow).
  EndProcessNow(code);
}
