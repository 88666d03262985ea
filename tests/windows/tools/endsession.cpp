// Ends the user's session for the game's window as Windows does at logoff:
// WM_QUERYENDSESSION, and when that is granted, WM_ENDSESSION. Prints
// "granted" after the first; then waits for the game's process to end and
// prints "ended after N.N ms", timed from the moment the first message was
// sent, or "still running after N ms" when it has not ended in 5 s.
//   endsession
#include <windows.h>

#include <cstdio>

namespace {

double NowMs() {
  static LARGE_INTEGER frequency{};
  if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main() {
  const HWND w = FindWindowW(L"TypeSaberWindow", nullptr);
  DWORD pid = 0;
  if (!w || !GetWindowThreadProcessId(w, &pid)) {
    std::printf("no window\n");
    return 1;
  }
  // Opened first: once the session's end is granted, the process may be gone
  // before it could be found.
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!process) {
    std::printf("cannot open the game's process (error %lu)\n", GetLastError());
    return 1;
  }
  const double began = NowMs();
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
  const DWORD waited = WaitForSingleObject(process, 5000);
  const double elapsed = NowMs() - began;
  if (waited == WAIT_OBJECT_0) std::printf("ended after %.1f ms\n", elapsed);
  else std::printf("still running after %.0f ms\n", elapsed);
  std::fflush(stdout);
  CloseHandle(process);
  return waited == WAIT_OBJECT_0 ? 0 : 1;
}
