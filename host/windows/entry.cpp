// The Windows program's entry point: the Unicode command line, as UTF-8
// arguments, to the program's own entry.
#include <string>
#include <vector>

#include "host/windows/parts.h"
#include "host/windows/windows_host.h"

#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  std::vector<std::string> args;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &argc)) {
    for (int i = 0; i < argc; ++i) args.push_back(win::Narrow(wide[i]));
    LocalFree(wide);
  }
  // The program is named as its file is, without folder (a full path would
  // fill the usage lines).
  if (args.empty()) args.emplace_back();
  args[0] = ExecutableName(nullptr);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return ProgramMain(static_cast<int>(args.size()), argv.data());
}
