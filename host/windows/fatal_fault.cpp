// A fault nothing caught (an access violation, a division by zero): the
// report goes to stderr, a fresh process of the program shows it in a
// system-modal box, and the crashed process ends at once with the
// exception's code. No debugger dialog, no error-reporting dialog, nothing
// on the crashed side waits.
//
// The filter runs on a process that may be broken (its heap included):
// everything it needs is made ready beforehand, and it only formats into
// static buffers and calls the system.
#include <algorithm>
#include <cwchar>

#include "host/desktop/platform.h"
#include "host/windows/fatal_fault.h"
#include "host/windows/parts.h"

namespace win {
namespace {

constexpr size_t kTextMax = 1024;
constexpr size_t kEnvMax = 1 << 16;

wchar_t gExe[MAX_PATH + 1];
wchar_t gBefore[kTextMax], gAfter[kTextMax];
char gBeforeUtf8[kTextMax * 3], gAfterUtf8[kTextMax * 3];
// The box process's environment: this one's, with the caption and the
// text after it; rebuilt whenever the caption changes, outside the filter.
wchar_t gEnv[kEnvMax];
size_t gEnvUsed = 0;  // up to where the text goes
const volatile int16_t* gLine = nullptr;  // the current line, read at the fault
// The report on stderr, formatted here and not on the stack: a stack
// overflow leaves the filter only the little the system reserves.
char gReport[kTextMax * 7];

size_t Put(wchar_t* out, size_t cap, size_t at, const wchar_t* s) {
  while (*s && at + 1 < cap) out[at++] = *s++;
  out[at] = L'\0';
  return at;
}

size_t PutNumber(wchar_t* out, size_t cap, size_t at, unsigned v) {
  wchar_t digits[12];
  int n = 0;
  do digits[n++] = static_cast<wchar_t>(L'0' + v % 10); while ((v /= 10) != 0 && n < 11);
  while (n > 0 && at + 1 < cap) out[at++] = digits[--n];
  out[at] = L'\0';
  return at;
}

void BuildEnvironment(const std::wstring& caption) {
  size_t at = 0;
  if (wchar_t* env = GetEnvironmentStringsW()) {
    for (const wchar_t* p = env; *p; p += wcslen(p) + 1) {
      const size_t len = wcslen(p);
      if (wcsncmp(p, L"TYPESABER_FAULT_BOX_", 20) == 0 || at + len + 2 >= kEnvMax / 2) continue;
      wmemcpy(gEnv + at, p, len + 1);
      at += len + 1;
    }
    FreeEnvironmentStringsW(env);
  }
  const std::wstring var = std::wstring(kFaultBoxCaptionVarW) + L"=" + caption.substr(0, kTextMax);
  wmemcpy(gEnv + at, var.c_str(), var.size() + 1);
  gEnvUsed = at + var.size() + 1;
  gEnv[gEnvUsed] = L'\0';
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info) {
  const DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 1;
  const unsigned line = gLine ? static_cast<uint16_t>(*gLine) : 0u;
  // stderr, in UTF-8.
  char* const report = gReport;
  constexpr size_t kReportMax = sizeof gReport;
  size_t n = 0;
  for (const char* s = gBeforeUtf8; *s && n < kReportMax - 16; ++s) report[n++] = *s;
  char digits[12];
  int d = 0;
  unsigned v = line;
  do digits[d++] = static_cast<char>('0' + v % 10); while ((v /= 10) != 0);
  while (d > 0) report[n++] = digits[--d];
  for (const char* s = gAfterUtf8; *s && n < kReportMax - 1; ++s) report[n++] = *s;
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  if (err && err != INVALID_HANDLE_VALUE) WriteFile(err, report, static_cast<DWORD>(n), &written, nullptr);
  // The box's text at the end of the prepared environment.
  size_t at = Put(gEnv, kEnvMax, gEnvUsed, kFaultBoxTextVarW);
  at = Put(gEnv, kEnvMax, at, L"=");
  at = Put(gEnv, kEnvMax, at, gBefore);
  at = PutNumber(gEnv, kEnvMax, at, line);
  at = Put(gEnv, kEnvMax, at, gAfter);
  if (at + 1 < kEnvMax) gEnv[at + 1] = L'\0';
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(gExe, nullptr, nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, gEnv, nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  TerminateProcess(GetCurrentProcess(), code);
  return EXCEPTION_EXECUTE_HANDLER;
}

void CopyText(wchar_t* wide, char* utf8, std::string_view text) {
  const std::wstring w = Widen(std::string(text));
  wcsncpy(wide, w.c_str(), kTextMax - 1);
  wide[kTextMax - 1] = L'\0';
  const size_t n = std::min(text.size(), kTextMax * 3 - 1);
  text.copy(utf8, n);
  utf8[n] = '\0';
}

}  // namespace

void InstallFaultReport(const std::wstring& exePath, std::string_view textBefore, std::string_view textAfter,
                        std::string_view caption, const int16_t* line) {
  wcsncpy(gExe, exePath.c_str(), MAX_PATH);
  gExe[MAX_PATH] = L'\0';
  CopyText(gBefore, gBeforeUtf8, textBefore);
  CopyText(gAfter, gAfterUtf8, textAfter);
  gLine = line;
  BuildEnvironment(Widen(std::string(caption)));
  // No system dialog for the crash, whatever the error mode was.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(OnUnhandledException);
}

void SetFaultCaption(const std::string& captionUtf8) { BuildEnvironment(Widen(captionUtf8)); }

}  // namespace win

void InstallFaultReport(std::string_view textBefore, std::string_view textAfter, std::string_view caption,
                        const int16_t* line) {
  win::InstallFaultReport(win::ModulePath(), textBefore, textAfter, caption, line);
}
