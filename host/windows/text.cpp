// UTF-8 and UTF-16 (the game speaks UTF-8, the Unicode API UTF-16), stderr,
// and the program's own file.
#include "host/windows/parts.h"
#include "host/windows/windows_host.h"

namespace win {

std::wstring Widen(const std::string& utf8) {
  // An explicit length of zero makes the conversion call fail, so empty text returns before it.
  if (utf8.empty()) return {};
  // The first call only measures: 3 UTF-8 bytes of one kana give n = 1. As the length is passed,
  // no terminator is counted, and a zero inside the text is kept. Malformed bytes do not fail with
  // flags 0; they become U+FFFD.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(const std::wstring& utf16) {
  if (utf16.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

void WriteStderr(const std::string& utf8) {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  // The handle is null in a process without a stderr and INVALID_HANDLE_VALUE when the query
  // failed; the text is then dropped silently.
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(err, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

void ReportDetail(const std::string& utf8) {
  const std::string line = utf8 + (utf8.ends_with('\n') ? "" : "\n");
  WriteStderr(line);
  OutputDebugStringW(Widen(line).c_str());
}

// The caller passes the error code in, since any call made on the way here could replace the
// thread's last error.
std::string ApiError(const char* call, DWORD error) {
  std::string text = std::string(call) + " failed with error " + std::to_string(error);
  // In English where the system has it (stderr is English), else in its own language.
  wchar_t* message = nullptr;
  DWORD n = 0;
  constexpr WORD kLanguages[] = {static_cast<WORD>(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)),
                                 static_cast<WORD>(MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT))};
  for (const WORD language : kLanguages) {
    // With ALLOCATE_BUFFER the system stores its own buffer's address in `message`, hence the cast
    // and the LocalFree below. IGNORE_INSERTS leaves marks such as %1 alone, as no arguments are
    // given for them.
    n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                           FORMAT_MESSAGE_MAX_WIDTH_MASK,
                       nullptr, error, language, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    if (n > 0) break;
  }
  if (n > 0 && message) {
    std::wstring m(message, n);
    while (!m.empty() && (m.back() == L' ' || m.back() == L'\r' || m.back() == L'\n')) m.pop_back();
    if (!m.empty()) text += ": " + Narrow(m);
  }
  if (message) LocalFree(message);
  return text;
}

void ReportApiError(const char* call, DWORD error) { ReportDetail("typesaber: " + ApiError(call, error)); }

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A path that does not fit returns the buffer's full size, so equality means cut off: 260
    // grows to 520 and the call is repeated. A failure returns 0 and ends the loop with an empty
    // path.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace win

void ReportStartupDetail(const std::string& detailUtf8) {
  if (!detailUtf8.empty()) win::ReportDetail(ExecutableName(nullptr) + ": " + detailUtf8);
}

// The file the system ran; argv[0] says nothing more on Windows.
std::string ExecutableName(const char*) {
  std::wstring name = win::ModulePath();
  if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring::npos) name.erase(0, slash + 1);
  // Only the last extension goes: C:\Games\saber.old.exe gives saber.old. A dot in first place
  // stays, or the name would become empty.
  if (const auto dot = name.find_last_of(L'.'); dot != std::wstring::npos && dot > 0) name.erase(dot);
  return name.empty() ? "typesaber" : win::Narrow(name);
}
