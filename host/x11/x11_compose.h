// The X input method without the Compose table. SDL's video start opens the
// X input method, which reads the whole Compose table of the locale (some
// 5,700 lines, about 16 ms here) before the first window can open; the game
// turns text input off and composes dead keys itself, reading the table
// only when the first dead key is pressed (host/x11/x11_keys).
#pragma once

// Points XCOMPOSEFILE at an empty file, unless the user has set it (then
// their table is read, as they asked). Called before SDL's video starts; it
// stays so for the process, whose later input-method contexts read nothing
// either.
void SkipComposeTable();
// Whether SkipComposeTable pointed XCOMPOSEFILE at the empty file.
bool ComposeTableSkipped();
