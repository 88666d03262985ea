// The window: a top-level window with a caption and a system menu, whose
// client area is the 640 x 432 picture times a whole-number scale, drawn
// with StretchDIBits (nearest neighbour) from the host's copy of the
// picture it shows.
#include <algorithm>

#include "host/windows/parts.h"
#include "host/windows/scale_rule.h"

namespace win {
namespace {

constexpr wchar_t kClassName[] = L"TypeSaberWindow";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kExStyle = 0;

MONITORINFO MonitorOf(HWND hwnd) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  const HMONITOR m = hwnd ? MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY)
                          : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (!GetMonitorInfoW(m, &mi)) {
    mi.rcMonitor = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    mi.rcWork = mi.rcMonitor;
  }
  return mi;
}

int ScaleFor(HWND hwnd, int dpi) {
  const MONITORINFO mi = MonitorOf(hwnd);
  const SIZE f = WindowFrameAt(dpi);
  return winrules::FittedScale(dpi, host::kWidth, host::kHeight, f.cx, f.cy, mi.rcWork.right - mi.rcWork.left,
                               mi.rcWork.bottom - mi.rcWork.top);
}

int SystemDpi() {
  const HDC dc = GetDC(nullptr);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : winrules::kBaseDpi;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : winrules::kBaseDpi;
}



}  // namespace

SIZE WindowFrameAt(int dpi) {
  RECT r{0, 0, 0, 0};
  AdjustRectForDpi(r, kStyle, kExStyle, dpi);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

bool Window::Create(const std::wstring& caption, WNDPROC proc, void* owner, host::StartupFailure& failure,
                    std::string& why) {
  shown_.assign(static_cast<size_t>(host::kWidth) * host::kHeight, 0xFF000000u);
  const HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
  wc.lpfnWndProc = proc;
  wc.hInstance = inst;
  wc.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(1));
  if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = kClassName;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    failure = host::StartupFailure::NoDisplay;  // "the window cannot be opened"
    why = ApiError("RegisterClassExW", GetLastError());
    return false;
  }
  const int dpi = SystemDpi();
  scale_ = ScaleFor(nullptr, dpi);
  const SIZE f = WindowFrameAt(dpi);
  hwnd_ = CreateWindowExW(kExStyle, kClassName, caption.c_str(), kStyle, 0, 0, host::kWidth * scale_ + f.cx,
                          host::kHeight * scale_ + f.cy, nullptr, nullptr, inst, owner);
  if (!hwnd_) {
    failure = host::StartupFailure::Window;
    why = ApiError("CreateWindowExW", GetLastError());
    return false;
  }
  dc_ = GetDC(hwnd_);
  // The monitor the window is on may differ from the system's DPI.
  const int windowDpi = DpiForWindow(hwnd_);
  if (windowDpi > 0 && windowDpi != dpi) ApplyScale(windowDpi, nullptr);
  return true;
}

Window::~Window() {
  if (hwnd_) DestroyWindow(hwnd_);
}

void Window::Show() {
  ::ShowWindow(hwnd_, SW_SHOWNORMAL);
  UpdateWindow(hwnd_);
  SetForegroundWindow(hwnd_);
}

void Window::ApplyScale(int dpi, const RECT* proposed) {
  scale_ = ScaleFor(hwnd_, dpi);
  const SIZE f = WindowFrameAt(dpi);
  RECT now{};
  GetWindowRect(hwnd_, &now);
  const RECT& at = proposed ? *proposed : now;
  SetWindowPos(hwnd_, nullptr, at.left, at.top, host::kWidth * scale_ + f.cx, host::kHeight * scale_ + f.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void Window::OnDpiChanged(int dpi, const RECT& proposed) { ApplyScale(dpi, &proposed); }

void Window::Blit(HDC dc, int x, int y, int w, int h) {
  // The rows from y on, as a top-down DIB of their own: the source rectangle
  // then starts at row 0 whatever the bitmap's orientation rules say.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = host::kWidth;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  const uint32_t* rows = shown_.data() + static_cast<size_t>(y) * host::kWidth;
  const int k = scale_;
  if (k == 1) {
    SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(w), static_cast<DWORD>(h), x, 0, 0, static_cast<UINT>(h),
                      rows, &bi, DIB_RGB_COLORS);
  } else {
    SetStretchBltMode(dc, COLORONCOLOR);  // nearest neighbour: every pixel a k x k square
    StretchDIBits(dc, x * k, y * k, w * k, h * k, x, 0, w, h, rows, &bi, DIB_RGB_COLORS, SRCCOPY);
  }
}

void Window::Present(const uint32_t* pixels, host::Rect d) {
  const int x0 = std::clamp(d.x, 0, host::kWidth), x1 = std::clamp(d.x + d.w, 0, host::kWidth);
  const int y0 = std::clamp(d.y, 0, host::kHeight), y1 = std::clamp(d.y + d.h, 0, host::kHeight);
  if (x0 >= x1 || y0 >= y1) return;
  for (int y = y0; y < y1; ++y) {
    const size_t row = static_cast<size_t>(y) * host::kWidth;
    std::copy(pixels + row + x0, pixels + row + x1, shown_.begin() + static_cast<std::ptrdiff_t>(row + x0));
  }
  if (dc_) Blit(dc_, x0, y0, x1 - x0, y1 - y0);
}

void Window::Paint() {
  PAINTSTRUCT ps;
  if (const HDC dc = BeginPaint(hwnd_, &ps)) {
    Blit(dc, 0, 0, host::kWidth, host::kHeight);
    EndPaint(hwnd_, &ps);
  }
}

host::Size Window::ScreenSize() const {
  const MONITORINFO mi = MonitorOf(hwnd_);
  return {(mi.rcMonitor.right - mi.rcMonitor.left) / scale_, (mi.rcMonitor.bottom - mi.rcMonitor.top) / scale_};
}

host::Size Window::OuterSize() const {
  RECT r{};
  GetWindowRect(hwnd_, &r);
  const int k = scale_;
  return {(r.right - r.left + k / 2) / k, (r.bottom - r.top + k / 2) / k};
}

void Window::MoveOuter(int x, int y) {
  const int64_t px = int64_t{x} * scale_, py = int64_t{y} * scale_;
  const auto clampInt = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -30000, 30000)); };
  SetWindowPos(hwnd_, nullptr, clampInt(px), clampInt(py), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Window::SetCaption(const std::wstring& caption) { SetWindowTextW(hwnd_, caption.c_str()); }

double Window::RefreshMillis() const {
  const int hz = dc_ ? GetDeviceCaps(dc_, VREFRESH) : 0;
  return hz > 1 ? 1000.0 / hz : 1000.0 / 60.0;
}

}  // namespace win
