// Shows one message box the way the program shows its start-up failures and
// faults (ShowSystemMessageBox) and exits 0 once it is dismissed.
// Usage: boxshow CAPTION TEXT [stop|exclamation|error]   (UTF-8)
#include <cstdio>
#include <string_view>

#include "host/desktop/platform.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: boxshow CAPTION TEXT [stop|exclamation|error]\n");
    return 2;
  }
  const std::string_view kind = argc == 4 ? argv[3] : "error";
  const host::BoxIcon icon = kind == "exclamation" ? host::BoxIcon::Exclamation
                             : kind == "stop"      ? host::BoxIcon::Stop
                                                   : host::BoxIcon::Error;
  ShowSystemMessageBox(argv[1], argv[2], icon);
  return 0;
}
