// The answer to --help or --version of a program that has no console of
// its own (a GUI program): its standard output where it has one (a pipe, a
// file), else the console of the command prompt that started it, else a
// message box.
#include "host/windows/parts.h"
#include "host/windows/windows_host.h"

namespace {

bool Usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN; }

enum class Written { Yes, NoSuchOutput, Failed };

Written WriteAll(HANDLE h, const std::string& bytes) {
  DWORD written = 0;
  if (WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
    return written == bytes.size() ? Written::Yes : Written::Failed;
  // A handle that is no output at all (a closed descriptor passed on) is
  // as good as none; a pipe closed or a disk full is an answer lost.
  const DWORD e = GetLastError();
  if (e == ERROR_INVALID_HANDLE || e == ERROR_ACCESS_DENIED) return Written::NoSuchOutput;
  win::WriteStderr("cannot write to standard output: " + win::ApiError("WriteFile", e) + "\n");
  return Written::Failed;
}

}  // namespace

int AnswerCommandLine(const std::string& captionUtf8, const std::string& textUtf8) {
  if (const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE); Usable(out)) {
    const Written w = WriteAll(out, textUtf8);
    if (w != Written::NoSuchOutput) return w == Written::Yes ? 0 : 1;
  }
  std::wstring text = win::Widen(textUtf8);
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    const HANDLE con = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    if (con != INVALID_HANDLE_VALUE) {
      // A console's lines end in CR LF; the prompt was printed before the
      // answer (the shell does not wait for a GUI program): a new line first.
      std::wstring lines = L"\r\n";
      for (const wchar_t c : text) lines += c == L'\n' ? std::wstring(L"\r\n") : std::wstring(1, c);
      DWORD written = 0;
      const bool ok = WriteConsoleW(con, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
      CloseHandle(con);
      FreeConsole();
      if (ok) return 0;
    } else {
      FreeConsole();
    }
  }
  win::MakeDpiAware();
  return MessageBoxW(nullptr, text.c_str(), win::Widen(captionUtf8).c_str(), MB_OK | MB_ICONINFORMATION) ? 0 : 1;
}
