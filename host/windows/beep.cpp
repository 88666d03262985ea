// The default beep: MessageBeep plays the system's sound and returns at
// once (Beep would block for the tone's length on Windows).
#include "host/windows/parts.h"

namespace win {

void DefaultBeep() { MessageBeep(MB_OK); }

}  // namespace win
