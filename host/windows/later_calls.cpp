// The calls newer than Windows 7, looked up when first used: the program
// imports nothing that Windows 7 SP1 lacks (tests/windows/test_imports.sh
// checks the .exe's import table), and each call has the way that works
// where it is missing.
#include "host/windows/parts.h"

namespace win {
namespace {

template <typename F>
F Lookup(const wchar_t* module, const char* name) {
  const HMODULE m = GetModuleHandleW(module);
  return m ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
}

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, as the Windows 10 headers give it.
const auto kPerMonitorV2 = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4));

}  // namespace

void MakeDpiAware() {
  // Windows 10 1703 and later; before, the manifest's dpiAware (system
  // aware on Windows 7 and 8, per monitor on 8.1) has done it already.
  using SetContext = BOOL(WINAPI*)(HANDLE);
  static const auto set = Lookup<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext");
  if (set) set(kPerMonitorV2);
}

int DpiForWindow(HWND hwnd) {
  // Windows 10 1607 and later; on 8.1 the monitor's (shcore's
  // GetDpiForMonitor, the manifest making the process per-monitor aware
  // there); else the system's DPI, which is the window's on Windows 7.
  using ForWindow = UINT(WINAPI*)(HWND);
  static const auto forWindow = Lookup<ForWindow>(L"user32.dll", "GetDpiForWindow");
  if (forWindow && hwnd) {
    if (const UINT dpi = forWindow(hwnd)) return static_cast<int>(dpi);
  }
  using ForMonitor = LONG(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto forMonitor = [] {
    const HMODULE shcore = LoadLibraryW(L"shcore.dll");
    return shcore ? reinterpret_cast<ForMonitor>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  if (!forWindow && forMonitor && hwnd) {
    UINT x = 0, y = 0;
    constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI
    if (forMonitor(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), kEffectiveDpi, &x, &y) == 0 && x > 0)
      return static_cast<int>(x);
  }
  const HDC dc = GetDC(nullptr);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 0;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : 96;
}

bool AdjustRectForDpi(RECT& r, DWORD style, DWORD exStyle, int dpi) {
  // Windows 10 1607 and later; else the frame at the system's DPI.
  using Adjust = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjust = Lookup<Adjust>(L"user32.dll", "AdjustWindowRectExForDpi");
  if (adjust && adjust(&r, style, FALSE, exStyle, static_cast<UINT>(dpi))) return true;
  return AdjustWindowRectEx(&r, style, FALSE, exStyle) != 0;
}

}  // namespace win
