// X protocol errors that need not end the program.
//
// Xlib's default error handler ends the process over any error. Most of
// them, here, are about a window that is gone or going: a window manager
// unmapping and mapping the window while the program asks the server about
// it (a BadWindow from X_TranslateCoordinates), a box closed while a request to
// it is on its way. Nothing of the game depends on such a request; the
// program logs the error and goes on. A broken connection (the server
// gone) is no protocol error: Xlib's I/O error handler still ends the
// program then, as before.
#pragma once

#include <string>

// Installs the lasting handler for every X connection of the process (Xlib
// has one for all). Handlers for a single request (the window manager's
// check) come and go on top of it. Calling it again changes nothing.
void ToleratePassingXErrors();

// A connection that breaks because memory ran out (the X library could not
// keep a reply) is that failure: `end` is called, and must not return. Any
// other loss still ends the program through Xlib's own handler. For every X
// connection of the process, from before the first is opened.
void EndWhenXConnectionLacksMemory(void (*end)());

// The line logged for an error, e.g. "typesaber: X error ignored: BadWindow
// (invalid Window parameter), request 40 (X_TranslateCoordinates), resource
// 0x1e00002". `errorText` and `requestText` as Xlib names them.
std::string PassingXErrorLine(const std::string& errorText, int requestCode, const std::string& requestName,
                              unsigned long resource);
