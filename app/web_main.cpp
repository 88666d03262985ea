// The program's entry in the browser: runs the game on the page's host and,
// once it has ended, leaves the last frame on the canvas with a line saying so.
#include <exception>

#include "screen/lifecycle.h"
#include "screen/state.h"
#include "host/web/web_host.h"
#include "shell/game.h"

int main() {
  static WebHost host;  // outlives main: the page keeps showing it
  int code = 1;
  const FaultTextParts fault = UnrecoverableFaultTextParts();
  host.InstallFaultReport(fault.before, fault.after, &gScreen.life.currentLine);
  try {
    // Called from a lambda rather than through a pointer to it: the game's
    // entry then shares no pointer type with the other calls through a
    // pointer, and the build instruments for waits only what really waits.
    code = RunProgram(host, "typesaber", [] { MainSequence(); });
  } catch (const std::exception&) {
    ReportUnrecoverableFault();
  }
  host.ShowEnd(code);
  return code;
}
