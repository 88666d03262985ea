// The pieces of the Windows host, one file each, as windows_host.cpp joins
// them. Included only by this folder's .cpp files.
#pragma once

#include <windows.h>
// The seam has a MessageBox of its own.
#undef MessageBox

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "host/desktop/scroll_view.h"
#include "host/host.h"

namespace win {

// --- text.cpp: UTF-8 and UTF-16 ---------------------------------------------
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);
// Writes UTF-8 text to stderr when the process has one.
void WriteStderr(const std::string& utf8);
// The full path of the program's file.
std::wstring ModulePath();
// A failed call's detail, for whoever looks: stderr and the debugger's
// output (OutputDebugStringW), never a box.
void ReportDetail(const std::string& utf8);
// "<call> failed with error N: <the system's text>", reported so.
std::string ApiError(const char* call, DWORD error);
void ReportApiError(const char* call, DWORD error);

// --- later_calls.cpp: calls newer than Windows 7, looked up at run time -------
// Per-monitor DPI awareness where the system has it (else the manifest's).
void MakeDpiAware();
// The window's DPI; the system's where the call is missing.
int DpiForWindow(HWND hwnd);
// AdjustWindowRectExForDpi, or AdjustWindowRectEx where it is missing.
bool AdjustRectForDpi(RECT& r, DWORD style, DWORD exStyle, int dpi);

// --- window.cpp: the window, its scale and its picture -----------------------
// What the window's frame and caption add to the client area at `dpi`.
SIZE WindowFrameAt(int dpi);
// A system metric at `dpi` (the system's own DPI where Windows cannot say).
int MetricAt(int index, int dpi);

class Window {
 public:
  // Hidden, black, client area 640k x 432k; false with the failure and
  // `why` (the API's error) when it cannot be made.
  bool Create(const std::wstring& caption, WNDPROC proc, void* owner, host::StartupFailure& failure,
              std::string& why);
  ~Window();
  HWND Handle() const { return hwnd_; }
  int Scale() const { return scale_; }
  void Show();
  void Present(const uint32_t* pixels, host::Rect dirty);
  void Paint();  // WM_PAINT: the picture shown last, whole
  // WM_GETDPISCALEDSIZE: the size the window takes at `dpi`, into `size`.
  void SizeAtDpi(int dpi, SIZE& size) const;
  // WM_DPICHANGED: the new monitor's scale, at the place the system proposes.
  void OnDpiChanged(int dpi, const RECT& proposed);
  // WM_DISPLAYCHANGE: the scale fitted to the monitor again, the window kept on it.
  void OnDisplayChange();
  // WM_GETMINMAXINFO and WM_WINDOWPOSCHANGING: never larger than the full size.
  void LimitSize(MINMAXINFO& info) const;
  void LimitSize(WINDOWPOS& pos);
  // The message LimitSize posts when it held back a size the window system
  // had already given the window on screen; `SizeAgain` then shows the size kept.
  static UINT SizeAgainMessage();
  void SizeAgain();
  host::Size ScreenSize() const;  // the monitor, in picture pixels
  host::Size OuterSize() const;   // the window with its frame, in picture pixels
  void MoveOuter(int x, int y);
  void SetCaption(const std::wstring& caption);
  double RefreshMillis() const;  // between two refreshes of the monitor

  // window_bars.cpp: the scroll bars of a window smaller than its full size.
  void OnSize();                              // WM_SIZE: the bars shown or hidden
  void OnScroll(bool across, int code);       // WM_HSCROLL, WM_VSCROLL
  void OnWheel(int delta, bool across);       // WM_MOUSEWHEEL, WM_MOUSEHWHEEL

 private:
  SIZE FullSize() const;  // the window with its frame at its full size
  // The size the window takes at `dpi` and scale `k`: its inside as now, in
  // picture pixels, at most the full size.
  SIZE SizeAt(int dpi, int k) const;
  void SetIcons();
  void ApplySize(const RECT& at, SIZE size);
  ScrollLayout Layout() const;
  void UpdateBars();
  void ViewMoved();
  void Blit(HDC dc, int x, int y, int w, int h);
  HWND hwnd_ = nullptr;
  HDC dc_ = nullptr;  // the window's own (CS_OWNDC): kept, never released
  int scale_ = 1;
  int dpi_ = 96;
  HICON bigIcon_ = nullptr, smallIcon_ = nullptr;  // the window's, at its DPI
  ScrollView view_;
  bool updatingBars_ = false;
  bool sizeAgainPosted_ = false;
  DWORD sizedAgainAt_ = 0;
  int wheelAcross_ = 0, wheelDown_ = 0;  // wheel turns short of a notch
  std::vector<uint32_t> shown_;  // what the window shows, 640 x 432
};

// --- keys.cpp: window messages as the game's key events ----------------------
// True when the message was a key message the game takes (it is then not
// given to DefWindowProc); the events it stands for are added to `out`.
bool TranslateKeyMessage(UINT msg, WPARAM wp, LPARAM lp, std::deque<host::Event>& out);

// --- clock.cpp: the clocks and the waits --------------------------------------
class Clock {
 public:
  Clock();
  ~Clock();
  int64_t MonotonicMicros() const;
  static int64_t LocalMicrosOfDay();
  // Blocks until the deadline (monotonic micros; winrules::kNoDeadline for
  // none) or until a message of `wakeMask` arrives; never spins.
  // True when the wait ended for a message (or may have): false only when
  // it ran to its due time with the queue empty.
  bool WaitUntil(int64_t deadlineMicros, DWORD wakeMask);

 private:
  HANDLE timer_ = nullptr;  // high resolution, when the system has one
  bool periodSet_ = false;  // timeBeginPeriod(1) instead
  LARGE_INTEGER frequency_{};
};

// --- ime.cpp: the input method of the window ----------------------------------
bool ImeOpen(HWND hwnd);
bool SwitchIme(HWND hwnd, bool on);
// Destroys the context SwitchIme had to make for the window, if it made one.
void ReleaseOwnImeContext(HWND hwnd);

// --- message_box.cpp, beep.cpp -----------------------------------------------
// A box owned by `owner` (may be null); `systemModal` for the fault's box.
void ShowBox(HWND owner, const std::string& captionUtf8, const std::string& textUtf8, host::BoxIcon icon,
             bool systemModal);
void DefaultBeep();

// --- instance_lock.cpp ----------------------------------------------------------
host::LockOutcome AcquireMutex(const std::string& name);

// --- fatal_fault.cpp --------------------------------------------------------------
// Installs the filter for faults nothing caught: the report on stderr, the
// box from a fresh process of `exePath`, then the exception's code as the
// exit code. The text is before + the number at `line` + after.
void InstallFaultReport(const std::wstring& exePath, std::string_view textBefore, std::string_view textAfter,
                        std::string_view caption, const int16_t* line);
void SetFaultCaption(const std::string& captionUtf8);

}  // namespace win
