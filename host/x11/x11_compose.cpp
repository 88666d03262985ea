#include "host/x11/x11_compose.h"

#include <stdlib.h>

void SkipComposeTable() {
  // Xlib reads this file as the Compose table: an empty one defines no
  // sequence and costs nothing to parse.
  setenv("XCOMPOSEFILE", "/dev/null", 0);
}
