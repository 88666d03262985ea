// Opens the game's window on the desktop host, shows it, then shows a box
// the way the game shows its errors (Host::MessageBox, owned by the window);
// exits 0 once the box is dismissed.
// Usage: boxowner CAPTION TEXT   (UTF-8; the window is captioned "boxowner")
#include <cstdio>
#include <string>

#include "host/x11/x11_host.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: boxowner CAPTION TEXT\n");
    return 2;
  }
  host::StartupFailure failure = host::StartupFailure::None;
  std::string detail;
  const std::unique_ptr<X11Host> h = X11Host::Open("boxowner", failure, detail);
  if (!h) {
    std::fprintf(stderr, "boxowner: no window: %s\n", detail.c_str());
    return 2;
  }
  h->ShowWindow();
  h->MessageBox(argv[1], argv[2], host::BoxIcon::Error);
  return 0;
}
