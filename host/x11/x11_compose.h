// The X input method without the Compose table. Xlib's own input method
// reads the whole Compose table of the locale (some 5,700 lines, about 16 ms
// here) as it opens; the game opens none at the start (host/x11/x11_text_input
// opens it at its first switch on) and composes dead keys itself, reading the
// table only when the first dead key is pressed (host/x11/x11_keys).
#pragma once

// Points XCOMPOSEFILE at an empty file, unless the user has set it (then
// their table is read, as they asked). Called as the window opens; it
// stays so for the process, whose input-method contexts read nothing.
void SkipComposeTable();
// Whether SkipComposeTable pointed XCOMPOSEFILE at the empty file.
bool ComposeTableSkipped();
