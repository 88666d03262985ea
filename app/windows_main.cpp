// The Windows program's entry: opens the window on the Windows host and
// hands over to the game's main sequence.
#include <windows.h>
#include <shellapi.h>
#undef MessageBox

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "host/windows/windows_host.h"
#include "screen/lifecycle.h"
#include "shell/game.h"

namespace win {
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);
void InstallFaultReport(const std::wstring& exePath, const std::string& textBefore,
                        const std::string& textAfter, const std::string& caption);
}  // namespace win

namespace {

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The executable's file name without folder and extension: TYPESABER for
// TYPESABER.EXE, as the lock's name and the boxes' caption take it.
std::string BaseName(const std::wstring& path) {
  std::wstring name = path;
  if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring::npos) name.erase(0, slash + 1);
  if (const auto dot = name.find_last_of(L'.'); dot != std::wstring::npos && dot > 0) name.erase(dot);
  return name.empty() ? "typesaber" : win::Narrow(name);
}

const char* FailureText(host::StartupFailure f) {
  switch (f) {
    case host::StartupFailure::NoDisplay: return "ウィンドウをオープンできません";
    case host::StartupFailure::Window: return "メモリが足りません";
    case host::StartupFailure::GraphicsPlane: return "グラフィックビットマップを作成できません";
    default: return "システムに異常があります";
  }
}

// The command line as UTF-8 arguments, for --help and --version.
std::optional<int> AnswerCommandLine() {
  int argc = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!wide) return std::nullopt;
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(win::Narrow(wide[i]));
  LocalFree(wide);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return HandleCommandLine(argc, argv.data());
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // A crashed copy started this process to show its report.
  if (FaultBoxRequested()) return RunFaultBox();
  if (const auto answered = AnswerCommandLine()) return *answered;
  const std::wstring exePath = ModulePath();
  const std::string exeName = BaseName(exePath);
  // A fault nothing caught: the report on stderr, the box from a fresh
  // process of this program, and the exception's code as the exit code.
  const FaultTextParts fault = UnrecoverableFaultTextParts();
  win::InstallFaultReport(exePath, fault.before, fault.after, exeName);

  host::StartupFailure failure = host::StartupFailure::None;
  std::string detail;
  std::unique_ptr<WindowsHost> windows = WindowsHost::Open(exeName, failure, detail);
  if (!windows) {
    std::string text = FailureText(failure);
    if (!detail.empty()) text += "\n\n" + detail;
    ShowSystemMessageBox(exeName + ".EXE", text, host::BoxIcon::Stop);
    return 1;
  }
  try {
    return RunProgram(*windows, exeName, MainSequence, ShowWhen::OnceLocked);
  } catch (const std::exception&) {
    ReportUnrecoverableFault();
    return 1;
  }
}
