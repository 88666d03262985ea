// The Windows program's entry: opens the window on the Windows host and
// hands over to the game's main sequence. The host's wWinMain calls it.
#include <exception>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "host/windows/windows_host.h"
#include "screen/lifecycle.h"
#include "shell/game.h"

namespace {

const char* FailureText(host::StartupFailure f) {
  switch (f) {
    case host::StartupFailure::NoDisplay: return "ウィンドウをオープンできません";
    case host::StartupFailure::Window: return "メモリが足りません";
    case host::StartupFailure::GraphicsPlane: return "グラフィックビットマップを作成できません";
    default: return "システムに異常があります";
  }
}

}  // namespace

int ProgramMain(int argc, char** argv) {
  // A crashed copy started this process to show its report.
  if (FaultBoxRequested()) return RunFaultBox();
  // --help, --version and bad arguments are answered before anything starts.
  if (const auto answered = HandleCommandLine(argc, argv)) return *answered;
  const std::string exeName = ExecutableBaseName();
  // A fault nothing caught: the report on stderr, the box from a fresh
  // process of this program, and the exception's code as the exit code.
  const FaultTextParts fault = UnrecoverableFaultTextParts();
  InstallFaultReport(fault.before, fault.after, exeName);

  host::StartupFailure failure = host::StartupFailure::None;
  std::string detail;
  std::unique_ptr<WindowsHost> windows = WindowsHost::Open(exeName, failure, detail);
  if (!windows) {
    std::string text = FailureText(failure);
    if (!detail.empty()) text += "\n\n" + detail;
    ShowSystemMessageBox(exeName + ".EXE", text, host::BoxIcon::Stop);
    return 1;
  }
  try {
    return RunProgram(*windows, exeName, MainSequence, ShowWhen::OnceLocked);
  } catch (const std::exception&) {
    ReportUnrecoverableFault();
    return 1;
  }
}
