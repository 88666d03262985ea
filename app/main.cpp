// The Linux desktop's entry: opens the window on the SDL host and hands over to the
// game's main sequence.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "host/posix/fatal_fault.h"
#include "screen/lifecycle.h"
#include "host/sdl/sdl_host.h"
#include "shell/game.h"

namespace {

// The executable's file name without folder and extension.
std::string BaseName(const char* argv0) {
  std::string name = argv0 ? argv0 : "";
  if (const auto slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
  if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  return name.empty() ? "typesaber" : name;
}

}  // namespace

int main(int argc, char** argv) {
  // A crashed copy started this process to show its report.
  if (FaultBoxRequested()) return RunFaultBox();
  // --help, --version and bad arguments are answered before anything starts.
  if (const auto answered = HandleCommandLine(argc, argv)) return *answered;
  const std::string exeName = BaseName(argv[0]);
  // A fatal signal: the report on stderr, the box from a fresh process of
  // this program, and the process dies of the signal.
  const FaultTextParts fault = UnrecoverableFaultTextParts();
  InstallFatalFaultReport("/proc/self/exe", exeName, fault.before, fault.after, exeName);

  host::StartupFailure failure = host::StartupFailure::None;
  std::string detail;
  std::unique_ptr<SdlHost> sdl = SdlHost::Open(exeName, failure, detail);
  if (!sdl) {
    const BoxText box = StartupFailureBox(exeName, failure, detail);
    ShowSystemMessageBox(box.caption, box.text, host::BoxIcon::Stop);
    return 1;
  }
  try {
    return RunProgram(*sdl, exeName, MainSequence, ShowWhen::OnceLocked);
  } catch (const std::exception&) {
    ReportUnrecoverableFault();
    return 1;
  }
}
