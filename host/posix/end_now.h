// The end of the program, once the game has ended: the process goes at once.
//
// Everything it holds is the kernel's and the X server's to take back: the
// window and its pictures go with the X connection, the single-instance
// lock with its descriptor, the sound device and the memory with the
// process. Taking them down one by one first would only wait on the X
// server again and again (a destroy and a sync for each), several
// milliseconds on a busy machine, and nothing of the game is kept between
// runs, so nothing can be lost.
#pragma once

// Writes out what the C library still holds for stdout and stderr and ends
// the process with exit code `code`. In a build with the leak checker, the
// check that exit would make runs first, so leaks are still reported.
[[noreturn]] void EndProcessNow(int code);
