#include "host/x11/x11_compose.h"

#include <stdlib.h>

namespace {
bool gSkipped = false;
}

void SkipComposeTable() {
  // Xlib reads this file as the Compose table: an empty one defines no
  // sequence and costs nothing to parse.
  if (getenv("XCOMPOSEFILE")) return;
  setenv("XCOMPOSEFILE", "/dev/null", 1);
  gSkipped = true;
}

bool ComposeTableSkipped() { return gSkipped; }
