// Message boxes: MessageBoxW with the icon asked for, the text on stderr too.
#include "host/windows/parts.h"

namespace win {

void ShowBox(HWND owner, const std::string& captionUtf8, const std::string& textUtf8, host::BoxIcon icon,
             bool systemModal) {
  WriteStderr(captionUtf8 + ": " + textUtf8 + (textUtf8.ends_with('\n') ? "" : "\n"));
  UINT style = MB_OK | MB_SETFOREGROUND;
  switch (icon) {
    case host::BoxIcon::Stop: style |= MB_ICONSTOP; break;
    case host::BoxIcon::Exclamation: style |= MB_ICONEXCLAMATION; break;
    case host::BoxIcon::Error: style |= MB_ICONERROR; break;
  }
  style |= systemModal ? MB_SYSTEMMODAL : (owner ? MB_APPLMODAL : MB_TASKMODAL);
  MessageBoxW(owner, Widen(textUtf8).c_str(), Widen(captionUtf8).c_str(), style);
}

}  // namespace win
