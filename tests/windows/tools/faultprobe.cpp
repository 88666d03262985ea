// The Windows host with a fault planted: the window opens with its caption,
// waits for a key, then writes through a null pointer at a statement of its
// own. Shows the report of a fault nothing caught as the game would (the
// game itself has no way to be made to crash).
#include <string>

#include "host/windows/windows_host.h"
#include "screen/display.h"
#include "screen/lifecycle.h"
#include "screen/reports.h"
#include "screen/state.h"
#include "text/sjis.h"

namespace {

void Crash() {
  SetWindowTitle(0, "faultprobe caption");
  IsAnotherInstanceRunning();
  WaitForEvent();
  StatementBoundary();  // the fault's line
  *static_cast<volatile int*>(nullptr) = 1;
}

}  // namespace

int main() {
  if (FaultBoxRequested()) return RunFaultBox();
  InstallFaultReport(kFaultTextBefore, kFaultTextAfter, "faultprobe", &gScreen.life.currentLine);
  host::StartupFailure failure;
  std::string detail;
  auto h = WindowsHost::Open("faultprobe", failure, detail);
  if (!h) return 2;
  return RunProgram(*h, "faultprobe", Crash, ShowWhen::OnceLocked);
}
