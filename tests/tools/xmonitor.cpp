// Changes the display as a projector plugged in or a new resolution would:
// the X screen's first monitor (RandR's first CRTC) is given a mode of
// WIDTH x HEIGHT, made for it, at the screen's corner. Xvfb keeps the
// screen itself at its size; the monitor, which desktops and wine go by,
// changes. With --add the mode is only offered (for a program to choose,
// as wine's ChangeDisplaySettings does), the monitor left as it is.
// Usage: xmonitor [--add] <width> <height>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  const bool addOnly = argc == 4 && std::strcmp(argv[1], "--add") == 0;
  if (argc != 3 && !addOnly) {
    std::fprintf(stderr, "usage: xmonitor [--add] <width> <height>\n");
    return 2;
  }
  const unsigned w = static_cast<unsigned>(std::atoi(argv[argc - 2])), h = static_cast<unsigned>(std::atoi(argv[argc - 1]));
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "xmonitor: cannot open the display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(d);
  XRRScreenResources* res = XRRGetScreenResources(d, root);
  if (!res || res->ncrtc < 1 || res->noutput < 1) {
    std::fprintf(stderr, "xmonitor: no RandR monitor\n");
    return 1;
  }
  std::string name = std::to_string(w) + "x" + std::to_string(h) + "_xmonitor";
  XRRModeInfo mode{};
  mode.width = w;
  mode.height = h;
  mode.hTotal = w;
  mode.vTotal = h;
  mode.dotClock = static_cast<unsigned long>(w) * h * 60;
  mode.name = name.data();
  mode.nameLength = static_cast<unsigned>(name.size());
  const RRMode id = XRRCreateMode(d, root, &mode);
  XRRAddOutputMode(d, res->outputs[0], id);
  if (addOnly) {
    XSync(d, False);
    XRRFreeScreenResources(res);
    XCloseDisplay(d);
    return 0;
  }
  XRRCrtcInfo* crtc = XRRGetCrtcInfo(d, res, res->crtcs[0]);
  const Status s = XRRSetCrtcConfig(d, res, res->crtcs[0], CurrentTime, 0, 0, id, crtc ? crtc->rotation : RR_Rotate_0,
                                    res->outputs, 1);
  XSync(d, False);
  if (crtc) XRRFreeCrtcInfo(crtc);
  XRRFreeScreenResources(res);
  XCloseDisplay(d);
  if (s != RRSetConfigSuccess) {
    std::fprintf(stderr, "xmonitor: the mode was refused (%d)\n", s);
    return 1;
  }
  return 0;
}
