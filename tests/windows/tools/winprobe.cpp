// What the game's window is, as Windows keeps it, for the window tests:
//   winprobe            prints "client W H bars H V zoomed Z style S rect L T R B"
//                       (the client area, 1 for each scroll bar shown, 1
//                       when maximised, the style's sizing frame and boxes as
//                       "frame,min,max,sysmenu,menu" flags 0/1, the window's
//                       outer rectangle on the screen, the work area of
//                       its monitor)
//   winprobe scroll across|down N
//                       sends N one-cell steps (negative: back) to a bar
//   winprobe resize W H sets the window's outer size, as a program may
//   winprobe display W H
//                       changes the display's resolution, as the system's
//                       settings do (every window gets WM_DISPLAYCHANGE)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {


}  // namespace

int main(int argc, char** argv) {
  const HWND w = FindWindowW(L"TypeSaberWindow", nullptr);
  if (!w) {
    std::printf("no window\n");
    return 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "scroll") == 0) {
    const bool across = std::strcmp(argv[2], "across") == 0;
    const int n = std::atoi(argv[3]);
    for (int i = 0; i < std::abs(n); ++i)
      SendMessageW(w, across ? WM_HSCROLL : WM_VSCROLL, n > 0 ? SB_LINEDOWN : SB_LINEUP, 0);
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "resize") == 0) {
    SetWindowPos(w, nullptr, 0, 0, std::atoi(argv[2]), std::atoi(argv[3]), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "display") == 0) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = static_cast<DWORD>(std::atoi(argv[2]));
    mode.dmPelsHeight = static_cast<DWORD>(std::atoi(argv[3]));
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    const LONG rc = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
    if (rc != DISP_CHANGE_SUCCESSFUL) std::printf("refused %ld\n", static_cast<long>(rc));
    return rc == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
  }
  RECT c{}, r{};
  GetClientRect(w, &c);
  GetWindowRect(w, &r);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &mi);
  const LONG style = GetWindowLongW(w, GWL_STYLE);
  const auto has = [&](LONG bit) { return (style & bit) == bit ? 1 : 0; };
  std::printf("client %ld %ld bars %d %d zoomed %d style %d,%d,%d,%d,%d rect %ld %ld %ld %ld work %ld %ld %ld %ld\n", static_cast<long>(c.right),
              static_cast<long>(c.bottom), has(WS_HSCROLL), has(WS_VSCROLL),
              IsZoomed(w) ? 1 : 0, has(WS_THICKFRAME), has(WS_MINIMIZEBOX), has(WS_MAXIMIZEBOX), has(WS_SYSMENU),
              GetMenu(w) ? 1 : 0, static_cast<long>(r.left), static_cast<long>(r.top), static_cast<long>(r.right),
              static_cast<long>(r.bottom), static_cast<long>(mi.rcWork.left), static_cast<long>(mi.rcWork.top),
              static_cast<long>(mi.rcWork.right), static_cast<long>(mi.rcWork.bottom));
  return 0;
}
