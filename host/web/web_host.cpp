#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>


namespace {

// Events come from the page's queue packed into one number (see web/host.js):
// bits 0-3 the type, 8-15 the character, 16-23 the named key, bit 24 Shift
// held, bit 25 pressed, bit 26 Ctrl rather than Shift; type 4, a character
// beyond ASCII, has its code point from bit 8 on.
constexpr int kTypedCharacter = 4;
bool Unpack(int packed, host::Event& e) {
  if (packed < 0) return false;
  const int type = packed & 0xF;
  const uint8_t code = static_cast<uint8_t>(packed >> 8);
  const int key = (packed >> 16) & 0xFF;
  const bool shift = (packed >> 24) & 1;
  const bool pressed = (packed >> 25) & 1;
  const host::Modifier modifier = (packed >> 26) & 1 ? host::Modifier::Ctrl : host::Modifier::Shift;
  switch (type) {
    case 0: e = host::Event::Char(code); return true;
    case 1:
      if (key > static_cast<int>(host::NamedKey::F12)) return false;
      e = host::Event::Named(static_cast<host::NamedKey>(key), shift);
      return true;
    case 2: e = host::Event::Mod(modifier, pressed); return true;
    case 3: e = host::Event::RepaintRequest(); return true;
    case kTypedCharacter: e = host::Event::Char(static_cast<char32_t>(packed >> 8)); return true;
    default: return false;
  }
}

}  // namespace

EM_JS(int, ts_poll, (), { return TypesaberHost.poll(); });
EM_ASYNC_JS(void, ts_wait, (int ms), { await TypesaberHost.wait(ms); });
EM_ASYNC_JS(void, ts_yield, (), { await TypesaberHost.yieldNow(); });
EM_JS(void, ts_present, (const uint32_t* rgba, int x, int y, int w, int h),
      { TypesaberHost.present(rgba, x, y, w, h); });
EM_JS(double, ts_refresh_ms, (), { return TypesaberHost.refreshMillis(); });
EM_JS(int, ts_local_ms, (), {
  const d = new Date();
  return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 1000 + d.getMilliseconds();
});
EM_JS(double, ts_now_ms, (), { return performance.now(); });
EM_JS(void, ts_beep, (), { TypesaberHost.beep(); });
EM_JS(int, ts_view_width, (), { return window.innerWidth | 0; });
EM_JS(int, ts_view_height, (), { return window.innerHeight | 0; });
EM_JS(void, ts_set_title, (const char* utf8), { document.title = UTF8ToString(utf8); });
EM_ASYNC_JS(int, ts_lock, (const char* name), { return await TypesaberHost.lock(UTF8ToString(name)); });
EM_JS(void, ts_message_box, (const char* caption, const char* text, int icon),
      { TypesaberHost.messageBox(UTF8ToString(caption), UTF8ToString(text), icon); });
EM_JS(void, ts_end, (int code, int refused), { TypesaberHost.end(code, !!refused); });
EM_JS(void, ts_menu_wait, (int waiting), { TypesaberUpdate.menuWait(!!waiting); });
EM_JS(void, ts_fault_text, (const char* before, const char* after, const int16_t* line),
      { TypesaberHost.faultText(UTF8ToString(before), UTF8ToString(after), line); });

WebHost::WebHost() : rgba_(static_cast<size_t>(host::kWidth) * host::kHeight, 0xFF000000u) {}

void WebHost::ShowEnd(int exitCode) { ts_end(exitCode, lockRefused_ ? 1 : 0); }

void WebHost::InstallFaultReport(const std::string& before, const std::string& after, const int16_t* line) {
  ts_fault_text(before.c_str(), after.c_str(), line);
}

bool WebHost::PollEvent(host::Event& e) {
  // The page takes keys and shows frames only while the program waits: a
  // program that kept polling without ever waiting would freeze it. However
  // the program polls, the browser gets a turn at least this often.
  constexpr double kLongestTurnMillis = 50;
  if (ts_now_ms() - lastTurnEndMillis_ > kLongestTurnMillis) {
    ts_yield();
    lastTurnEndMillis_ = ts_now_ms();
  }
  for (;;) {
    const int packed = ts_poll();
    if (packed < 0) return false;
    if (Unpack(packed, e)) return true;
  }
}

bool WebHost::WaitEvent(host::Event& e, int64_t timeoutMicros) {
  if (PollEvent(e)) return true;
  const double deadline = ts_now_ms() + static_cast<double>(timeoutMicros) / 1000.0;
  for (;;) {
    int left = -1;  // no limit
    if (timeoutMicros >= 0) {
      const double remaining = deadline - ts_now_ms();
      if (remaining <= 0) return false;
      left = static_cast<int>(remaining + 0.999);
    }
    // The page ends the wait at the next key or when the time is up.
    ts_wait(left);
    lastTurnEndMillis_ = ts_now_ms();
    if (PollEvent(e)) return true;
  }
}

void WebHost::Present(const uint32_t* pixels, std::span<const host::Rect> parts) {
  for (const host::Rect& part : parts) PresentPart(pixels, part);
}

void WebHost::PresentPart(const uint32_t* pixels, host::Rect part) {
  const int x0 = std::clamp(part.x, 0, host::kWidth), x1 = std::clamp(part.x + part.w, 0, host::kWidth);
  const int y0 = std::clamp(part.y, 0, host::kHeight), y1 = std::clamp(part.y + part.h, 0, host::kHeight);
  if (x1 <= x0 || y1 <= y0) return;
  // 0xAARRGGBB words lie in memory as B, G, R, A; the canvas wants R, G, B, A.
  for (int y = y0; y < y1; ++y) {
    const size_t row = static_cast<size_t>(y) * host::kWidth;
    for (int x = x0; x < x1; ++x) {
      const uint32_t p = pixels[row + static_cast<size_t>(x)];
      rgba_[row + static_cast<size_t>(x)] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    }
  }
  ts_present(rgba_.data(), x0, y0, x1 - x0, y1 - y0);
}

double WebHost::RefreshMillis() { return ts_refresh_ms(); }

void WebHost::SleepMillis(int ms) {
  if (ms <= 0) return;
  emscripten_sleep(static_cast<unsigned>(ms));
  lastTurnEndMillis_ = ts_now_ms();
}

int64_t WebHost::MonotonicMicros() { return static_cast<int64_t>(ts_now_ms() * 1000.0); }

// The page's clock of the day has whole milliseconds.
int64_t WebHost::LocalMicrosOfDay() { return int64_t{ts_local_ms()} * 1000; }

void WebHost::Beep() { ts_beep(); }

host::Size WebHost::ScreenSize() { return {std::max(ts_view_width(), 1), std::max(ts_view_height(), 1)}; }

void WebHost::SetTitle(const std::string& utf8) { ts_set_title(utf8.c_str()); }

bool WebHost::SetTextInput(bool on) {
  // Nothing to switch: the page has no text field, and keys are always read
  // by where they are on the keyboard when an input method would take them.
  textInput_ = on;
  return true;
}

host::LockOutcome WebHost::AcquireInstanceLock(const std::string& name) {
  switch (ts_lock(name.c_str())) {
    case 0: return {host::LockResult::Acquired, ""};
    case 1: lockRefused_ = true; return {host::LockResult::HeldByOther, ""};
    default: return {host::LockResult::Failed, "the browser refused the Web Locks request for " + name};
  }
}

void WebHost::MessageBox(const std::string& captionUtf8, const std::string& textUtf8, host::BoxIcon icon) {
  // Shown over the page and left there: every box ends the program, which
  // the page then shows as ended beneath it.
  ts_message_box(captionUtf8.c_str(), textUtf8.c_str(), static_cast<int>(icon));
}

void WebHost::MenuWait(bool waiting) { ts_menu_wait(waiting ? 1 : 0); }
