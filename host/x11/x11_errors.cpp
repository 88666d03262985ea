#include "host/x11/x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

// A storm of errors (a window manager's unmap/map loop) is logged in part:
// the first ones, then a count now and then.
constexpr unsigned long kLoggedInFull = 10;
constexpr unsigned long kLogEvery = 1000;
unsigned long gErrors = 0;
bool gInstalled = false;

// Called by Xlib; Xlib's own lookups of error and request names are what
// its default handler uses here too.
int LogAndGoOn(Display* d, XErrorEvent* e) {
  ++gErrors;
  if (gErrors > kLoggedInFull && gErrors % kLogEvery != 0) return 0;
  char error[256] = "";
  XGetErrorText(d, e->error_code, error, sizeof error);
  char request[128] = "";
  const std::string code = std::to_string(e->request_code);
  XGetErrorDatabaseText(d, "XRequest", code.c_str(), "", request, sizeof request);
  std::string line = PassingXErrorLine(error, e->request_code, request, e->resourceid);
  if (gErrors > kLoggedInFull) line += " (" + std::to_string(gErrors) + " X errors so far)";
  std::fprintf(stderr, "%s\n", line.c_str());
  return 0;
}

// The end of a connection lost for want of memory, and Xlib's handler
// before it for every other loss.
void (*gOnMemoryLost)() = nullptr;
XIOErrorHandler gEarlierLossHandler = nullptr;

// The connection's own word for why it closed: it gives up when it cannot
// keep a packet it read, whatever errno says by the time Xlib calls here.
bool LostForWantOfMemory(Display* d) {
  if (errno == ENOMEM) return true;
  xcb_connection_t* c = XGetXCBConnection(d);
  return c && xcb_connection_has_error(c) == XCB_CONN_CLOSED_MEM_INSUFFICIENT;
}

int OnConnectionLost(Display* d) {
  if (gOnMemoryLost && LostForWantOfMemory(d)) gOnMemoryLost();
  return gEarlierLossHandler ? gEarlierLossHandler(d) : 0;
}

}  // namespace

std::string PassingXErrorLine(const std::string& errorText, int requestCode, const std::string& requestName,
                              unsigned long resource) {
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", resource);
  std::string line = "typesaber: X error ignored: " + (errorText.empty() ? "unknown error" : errorText) +
                     ", request " + std::to_string(requestCode);
  if (!requestName.empty()) line += " (" + requestName + ")";
  return line + ", resource " + id;
}

void ToleratePassingXErrors() {
  if (gInstalled) return;
  gInstalled = true;
  XSetErrorHandler(LogAndGoOn);
}

void EndWhenXConnectionLacksMemory(void (*end)()) {
  if (gOnMemoryLost == nullptr) gEarlierLossHandler = XSetIOErrorHandler(OnConnectionLost);
  gOnMemoryLost = end;
}
