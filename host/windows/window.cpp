// The window: a normal top-level window (caption bar with system menu,
// sizing frame, minimise and maximise boxes, no menu), whose full client
// area is the 640 x 432 picture times a whole-number scale, drawn with
// StretchDIBits (nearest neighbour) from the host's copy of the picture it
// shows. It is never larger than that full size.
#include <algorithm>

#include "host/desktop/window_scale.h"
#include "host/windows/parts.h"

namespace win {
namespace {

constexpr wchar_t kClassName[] = L"TypeSaberWindow";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
// Window coordinates travel in 16 signed bits (WM_SIZE, WM_MOVE): the
// largest client area the window system makes.
constexpr int kLargestWindow = 32767;
constexpr DWORD kExStyle = 0;

MONITORINFO MonitorOf(HWND hwnd) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  const HMONITOR m = hwnd ? MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST)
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
  return desktop::WindowScale(desktop::HundredthsOfDpi(dpi),
                              desktop::Room{mi.rcWork.right - mi.rcWork.left, mi.rcWork.bottom - mi.rcWork.top, f.cx,
                                            f.cy, kLargestWindow, kLargestWindow});
}

int SystemDpi() {
  const HDC dc = GetDC(nullptr);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : desktop::kBaseDpi;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : desktop::kBaseDpi;
}

HICON LoadIconSized(HINSTANCE inst, int w, int h) {
  return static_cast<HICON>(LoadImageW(inst, MAKEINTRESOURCEW(1), IMAGE_ICON, w, h, LR_DEFAULTCOLOR));
}

}  // namespace

int MetricAt(int index, int dpi) {
  // Windows 10 1607 and later; before, the system's DPI is every window's.
  using ForDpi = int(WINAPI*)(int, UINT);
  static const auto forDpi = reinterpret_cast<ForDpi>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
  return forDpi ? forDpi(index, static_cast<UINT>(dpi)) : GetSystemMetrics(index);
}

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
  // The caption's and the taskbar's small icon drawn for its own size, not
  // the large one shrunk.
  wc.hIconSm = LoadIconSized(inst, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = kClassName;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    failure = host::StartupFailure::NoDisplay;  // "the window cannot be opened"
    why = ApiError("RegisterClassExW", GetLastError());
    return false;
  }
  const int dpi = SystemDpi();
  dpi_ = dpi;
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
  if (windowDpi > 0 && windowDpi != dpi) {
    RECT now{};
    GetWindowRect(hwnd_, &now);
    OnDpiChanged(windowDpi, now);
  } else {
    SetIcons();
  }
  return true;
}

Window::~Window() {
  if (hwnd_) DestroyWindow(hwnd_);
  if (bigIcon_) DestroyIcon(bigIcon_);
  if (smallIcon_) DestroyIcon(smallIcon_);
}

void Window::Show() {
  ::ShowWindow(hwnd_, SW_SHOWNORMAL);
  // Sends a pending WM_PAINT straight to the procedure, without waiting for the message loop.
  UpdateWindow(hwnd_);
  SetForegroundWindow(hwnd_);
}

SIZE Window::FullSize() const {
  const SIZE f = WindowFrameAt(dpi_);
  return SIZE{host::kWidth * scale_ + f.cx, host::kHeight * scale_ + f.cy};
}

SIZE Window::SizeAt(int dpi, int k) const {
  const ScrollLayout l = Layout();
  const SIZE f = WindowFrameAt(dpi);
  return SIZE{std::min(l.w, host::kWidth) * k + f.cx, std::min(l.h, host::kHeight) * k + f.cy};
}

void Window::SizeAtDpi(int dpi, SIZE& size) const { size = SizeAt(dpi, ScaleFor(hwnd_, dpi)); }

// The icons of the window for its DPI; the ones they replace go.
void Window::SetIcons() {
  const HINSTANCE inst = GetModuleHandleW(nullptr);
  const HICON big = LoadIconSized(inst, MetricAt(SM_CXICON, dpi_), MetricAt(SM_CYICON, dpi_));
  const HICON small = LoadIconSized(inst, MetricAt(SM_CXSMICON, dpi_), MetricAt(SM_CYSMICON, dpi_));
  if (big) SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  if (small) SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  if (big) {
    if (bigIcon_) DestroyIcon(bigIcon_);
    bigIcon_ = big;
  }
  if (small) {
    if (smallIcon_) DestroyIcon(smallIcon_);
    smallIcon_ = small;
  }
}

void Window::ApplySize(const RECT& at, SIZE size) {
  SetWindowPos(hwnd_, nullptr, at.left, at.top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  UpdateBars();
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void Window::OnDpiChanged(int dpi, const RECT& proposed) {
  // The size the answer to WM_GETDPISCALEDSIZE gave, which Windows proposes.
  const SIZE size = SizeAt(dpi, ScaleFor(hwnd_, dpi));
  dpi_ = dpi;
  scale_ = ScaleFor(hwnd_, dpi);
  SetIcons();
  ApplySize(proposed, size);
}

void Window::OnDisplayChange() {
  if (IsIconic(hwnd_) || IsZoomed(hwnd_)) {
    // Sized again when restored: the full size it may take follows the scale.
    scale_ = ScaleFor(hwnd_, dpi_);
    return;
  }
  const int k = ScaleFor(hwnd_, dpi_);
  const SIZE size = SizeAt(dpi_, k);
  scale_ = k;
  // Kept on the monitor it is nearest to, inside its work area.
  const RECT work = MonitorOf(hwnd_).rcWork;
  RECT at{};
  GetWindowRect(hwnd_, &at);
  at.left = std::max(std::min<LONG>(at.left, work.right - size.cx), work.left);
  at.top = std::max(std::min<LONG>(at.top, work.bottom - size.cy), work.top);
  ApplySize(at, size);
}

void Window::LimitSize(MINMAXINFO& info) const {
  const SIZE full = FullSize();
  info.ptMaxSize = POINT{full.cx, full.cy};
  info.ptMaxTrackSize = POINT{full.cx, full.cy};
}

void Window::LimitSize(WINDOWPOS& pos) {
  if (pos.flags & SWP_NOSIZE) return;
  const SIZE full = FullSize();
  if (pos.cx <= full.cx && pos.cy <= full.cy) return;
  pos.cx = std::min<int>(pos.cx, full.cx);
  pos.cy = std::min<int>(pos.cy, full.cy);
  // A window manager of its own (wine's on X11) may have made the window
  // larger on screen already, and then keeps it so: the size is set again.
  if (!sizeAgainPosted_ && !IsZoomed(hwnd_) && GetTickCount() - sizedAgainAt_ > 250)
    sizeAgainPosted_ = PostMessageW(hwnd_, SizeAgainMessage(), 0, 0) != 0;
}

UINT Window::SizeAgainMessage() {
  static const UINT message = RegisterWindowMessageW(L"TypeSaberSizeAgain");
  return message;
}

void Window::SizeAgain() {
  sizeAgainPosted_ = false;
  sizedAgainAt_ = GetTickCount();
  if (IsIconic(hwnd_) || IsZoomed(hwnd_)) return;
  RECT r{};
  GetWindowRect(hwnd_, &r);
  // A size the system thinks the window has already is not sent again: one
  // pixel less first (never enough for a scroll bar), then the size kept.
  const int w = r.right - r.left, h = r.bottom - r.top;
  constexpr UINT kFlags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
  SetWindowPos(hwnd_, nullptr, 0, 0, w - 1, h, kFlags);
  SetWindowPos(hwnd_, nullptr, 0, 0, w, h, kFlags);
}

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
  // A scrolled view shows the picture from its offset on.
  const int dx = (x - view_.X()) * k, dy = (y - view_.Y()) * k;
  if (k == 1) {
    SetDIBitsToDevice(dc, dx, dy, static_cast<DWORD>(w), static_cast<DWORD>(h), x, 0, 0, static_cast<UINT>(h),
                      rows, &bi, DIB_RGB_COLORS);
  } else {
    SetStretchBltMode(dc, COLORONCOLOR);  // nearest neighbour: every pixel a k x k square
    StretchDIBits(dc, dx, dy, w * k, h * k, x, 0, w, h, rows, &bi, DIB_RGB_COLORS, SRCCOPY);
  }
}

// The pixels are the whole picture, not just the dirty part. The rectangle is cut to the picture:
// x -5 with width 20 leaves columns 0 to 14.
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
    // Scrolled to its end, the view may reach past the picture by less than a cell: black there.
    RECT client{};
    GetClientRect(hwnd_, &client);
    const int right = (host::kWidth - view_.X()) * scale_, bottom = (host::kHeight - view_.Y()) * scale_;
    const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const RECT beside{right, 0, client.right, client.bottom}, below{0, bottom, client.right, client.bottom};
    if (beside.left < beside.right) FillRect(dc, &beside, black);
    if (below.top < below.bottom) FillRect(dc, &below, black);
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
  // Rounded to the nearest picture pixel: 1930 at scale 3 gives 643.
  return {(r.right - r.left + k / 2) / k, (r.bottom - r.top + k / 2) / k};
}

void Window::MoveOuter(int x, int y) {
  // Multiplied in 64 bits, then limited: 20000 at scale 2 is 40000 and becomes 30000.
  const int64_t px = int64_t{x} * scale_, py = int64_t{y} * scale_;
  const auto clampInt = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -30000, 30000)); };
  SetWindowPos(hwnd_, nullptr, clampInt(px), clampInt(py), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Window::SetCaption(const std::wstring& caption) { SetWindowTextW(hwnd_, caption.c_str()); }

double Window::RefreshMillis() const {
  const int hz = dc_ ? GetDeviceCaps(dc_, VREFRESH) : 0;
  // A rate of 0 or 1 stands for the hardware's default, so 60 Hz is assumed.
  return hz > 1 ? 1000.0 / hz : 1000.0 / 60.0;
}

}  // namespace win
