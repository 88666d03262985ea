// The Windows program's entry: opens the window on the Windows host and
// hands over to the game's main sequence. The host's wWinMain calls it.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "host/desktop/platform.h"
#include "host/windows/windows_host.h"
#include "screen/lifecycle.h"
#include "screen/reports.h"
#include "screen/state.h"
#include "shell/game.h"

int ProgramMain(int argc, char** argv) {
  // A crashed copy started this process to show its report.
  if (FaultBoxRequested()) return RunFaultBox();
  const std::string exeName = ExecutableName(argc > 0 ? argv[0] : nullptr);
  // --help and --version are answered before anything starts; a file
  // dropped on the program or a shortcut's arguments are no reason not to play.
  const CommandLineOutcome line =
      ParseCommandLine(exeName, std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                       CommandLineHost::Windows);
  if (!line.startGame) return AnswerCommandLine(exeName, line.out);
  // A fault nothing caught: the report on stderr, the box from a fresh
  // process of this program, and the exception's code as the exit code.
  InstallFaultReport(kFaultTextBefore, kFaultTextAfter, exeName, &gScreen.life.currentLine);

  host::StartupFailure failure = host::StartupFailure::None;
  std::string detail;
  std::unique_ptr<WindowsHost> windows = WindowsHost::Open(exeName, failure, detail);
  if (!windows) {
    // The box says what failed in the program's words; the API's error
    // goes to stderr and the debugger's output.
    ReportStartupDetail(detail);
    const BoxText box = StartupFailureBox(exeName, failure, "");
    ShowSystemMessageBox(box.caption, box.text, host::BoxIcon::Stop);
    return 1;
  }
  try {
    return RunProgram(*windows, exeName, MainSequence, ShowWhen::OnceLocked);
  } catch (const std::exception&) {
    ReportUnrecoverableFault();
    return 1;
  }
}
