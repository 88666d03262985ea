// Ends the user's session for the game's window as Windows does at logoff:
// WM_QUERYENDSESSION, and when that is granted, WM_ENDSESSION. Prints
// "granted" after the first and "ended" once the second has been handled.
//   endsession
#include <windows.h>

#include <cstdio>

int main() {
  const HWND w = FindWindowW(L"TypeSaberWindow", nullptr);
  if (!w) {
    std::printf("no window\n");
    return 1;
  }
  DWORD_PTR granted = 0;
  if (!SendMessageTimeoutW(w, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &granted) ||
      !granted) {
    std::printf("refused\n");
    return 1;
  }
  std::printf("granted\n");
  std::fflush(stdout);
  // A program that ended already has nobody left to answer: no error.
  SendMessageTimeoutW(w, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, nullptr);
  std::printf("ended\n");
  std::fflush(stdout);
  return 0;
}
