#include "screen/reports.h"

#include <vector>

#include "screen/display.h"
#include "screen/input.h"
#include "screen/present.h"
#include "screen/program.h"
#include "screen/pump.h"
#include "screen/state.h"
#include "screen/text.h"

namespace {

constexpr std::string_view kModuleNameUtf8 = "タイプセイバー";
const Text& ModuleName() { return SJ(kModuleNameUtf8); }
// The constant parts of the fault's text quote the same module name.
static_assert(kFaultTextBefore.ends_with(" [") &&
              kFaultTextBefore.substr(kFaultTextBefore.size() - 2 - kModuleNameUtf8.size(), kModuleNameUtf8.size()) ==
                  kModuleNameUtf8);

// The signed 16-bit line is read as unsigned, so lines above 32767 print as themselves: a stored
// -25536 gives 40000.
std::string LineNumber() {
  return std::to_string(static_cast<unsigned>(static_cast<uint16_t>(gScreen.life.currentLine)));
}

// The text caret of the reports: 2 pixels wide, one cell high, at the text
// cursor, drawn on the on-screen image only (a repaint draws it again).
struct Caret {
  std::vector<uint32_t> saved;
  void Show() {
    Surface& s = gScreen.surface;
    s.caretX = s.cursorColumn * kCellWidth;
    s.caretY = s.cursorRow * kCellHeight;
    saved.clear();
    for (int j = 0; j < kCellHeight; ++j)
      for (int i = 0; i < 2; ++i) saved.push_back(s.screen[Index(s, i, j)]);
    s.caretVisible = true;
    DrawCaret();
  }
  void Hide() {
    Surface& s = gScreen.surface;
    size_t k = 0;
    for (int j = 0; j < kCellHeight; ++j)
      for (int i = 0; i < 2; ++i) s.screen[Index(s, i, j)] = saved[k++];
    s.caretVisible = false;
    MarkDirty(s.caretX, s.caretY, 2, kCellHeight);
    s.caretX = -1;
  }
  static size_t Index(const Surface& s, int i, int j) {
    return static_cast<size_t>((s.caretY + j) * host::kWidth + s.caretX + i);
  }
};

// Steps 2-4 of the break handling, shared by the error report: shows the
// text, waits for a key (a close ends the program at once) and ends.
[[noreturn]] void WaitForKeyAndEnd(int exitCode) {
  // Set before the wait, so that closing the window during it ends with the report's code: 0 for a
  // break, 1 for an error.
  gScreen.life.closeExitCode = exitCode;
  // A key typed before the report must not dismiss it unread.
  EmptyKeyBuffer();
  RepaintWindow();
  Caret caret;
  caret.Show();
  while (!KeyWaiting()) WaitAndDispatch(-1);
  // The saved pixels go back before anything more is written, or they would overwrite newer
  // output.
  caret.Hide();
  EmptyKeyBuffer();
  gScreen.life.breakRequest = false;
  WriteRun("\r\n");
  PresentNow();
  EndSequence(exitCode);
}

}  // namespace

void RunBreakHandling() {
  Lifecycle& life = gScreen.life;
  life.breakRequest = false;
  const Text text = SJ("\r\n中断しました") + " " + ModuleName() + "[" + LineNumber() + SJ("行]") + " " +
                    SJ("\r\n任意のキーを押してください");
  life.reporting = true;
  WriteRun(text);
  WaitForKeyAndEnd(0);
}

void RaiseError(int number) {
  Lifecycle& life = gScreen.life;
  // Errors while ending, or while a report is already shown, are not reported again.
  if (life.ending || life.reporting || gScreen.host == nullptr) EndSequence(life.ending ? life.exitCode : 1);
  life.reporting = true;
  const Text text = "\r\n" + ModuleName() + " [" + LineNumber() + SJ("行]:エラー[") + std::to_string(number) + "]" +
                    SJ("\r\n任意のキーを押してください");
  WriteRun(text);
  // An error is a failure: the program reports it with a nonzero exit code.
  WaitForKeyAndEnd(1);
}

FaultTextParts UnrecoverableFaultTextParts() {
  return {std::string(kFaultTextBefore), std::string(kFaultTextAfter)};
}

void ReportUnrecoverableFault() {
  if (gScreen.host == nullptr) return;
  const FaultTextParts parts = UnrecoverableFaultTextParts();
  gScreen.host->MessageBox(gScreen.life.titleUtf8, parts.before + LineNumber() + parts.after, host::BoxIcon::Error);
}

BoxText StartupFailureBox(const std::string& exeName, const Text& sjisText, const std::string& detailUtf8) {
  BoxText box{exeName + ".EXE", SjisToUtf8(sjisText)};
  if (!detailUtf8.empty()) box.text += "\n\n" + detailUtf8;
  return box;
}

BoxText StartupFailureBox(const std::string& exeName, host::StartupFailure failure,
                          const std::string& detailUtf8) {
  // Returning a reference is sound because each SJ text is a static that outlives the lambda. None
  // and Other leave the switch and take the general text below it.
  const auto text = [&]() -> const Text& {
    switch (failure) {
      case host::StartupFailure::NoDisplay: return SJ("ウィンドウをオープンできません");
      case host::StartupFailure::Window: return SJ("メモリが足りません");
      case host::StartupFailure::GraphicsPlane: return SJ("グラフィックビットマップを作成できません");
      case host::StartupFailure::None:
      case host::StartupFailure::Other: break;
    }
    return SJ("システムに異常があります");
  };
  return StartupFailureBox(exeName, text(), detailUtf8);
}

void ShowStartupFailure(host::Host& h, const std::string& exeName, const Text& sjisText,
                        const std::string& detailUtf8) {
  const BoxText box = StartupFailureBox(exeName, sjisText, detailUtf8);
  h.MessageBox(box.caption, box.text, host::BoxIcon::Stop);
}

std::string LockRefusalText(const std::string& detailUtf8) {
  return "cannot take the single-instance lock: " + detailUtf8;
}
