// Takes the name of the game's single-instance mutex with an object that is
// no mutex (an event), as a squatter could, and holds it until its input
// ends: the game must then refuse clearly rather than run unlocked.
//   locksquat NAME      (prints "ready" once the name is taken)
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string name = std::string("Local\\") + argv[1];
  const HANDLE e = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
  if (!e || GetLastError() == ERROR_ALREADY_EXISTS) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  char buffer[64];
  while (std::fgets(buffer, sizeof buffer, stdin)) {
  }
  CloseHandle(e);
  return 0;
}
