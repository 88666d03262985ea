// SIGTERM (the session ending), SIGINT (Ctrl+C in the terminal) and SIGHUP
// (the terminal closed) ask the program to close, as the window's close box
// does, with exit code 0. They interrupt any wait of the thread that runs
// the game, which then ends as a close. A library call that waits on a
// server that no longer answers (a hung X server, a dead ssh -X link) does
// not return for a signal, though, and never lets the game see the request:
// so the first signal also starts a watchdog that ends the process with
// the same exit code once kEndSignalGraceMillis have passed without the
// close having ended it. Nothing is lost by that: the program keeps nothing.
#pragma once

#include <functional>
#include <thread>

// The time the close asked by a signal has before the watchdog ends the
// process; a close takes a few milliseconds.
inline constexpr int kEndSignalGraceMillis = 150;

// Installs the handlers, which note the request and start the watchdog.
// Installing them again changes nothing.
void InstallEndSignals();
// True once one of the signals has come.
bool EndSignalled();

// From now on SIGTERM, SIGINT and SIGHUP end the process at once with exit
// code `code`: for the box of a failure, after which the program ends as
// that failure however the box ends, and which has nothing to save. If one
// of them has come already, the process ends so now; a running watchdog
// ends it with `code` too.
void ExitOnEndSignals(int code);

// Every process forked from now on (a library's helper shown beside a box)
// dies with this one, even when this one is killed. A child whose parent is
// already gone when it is forked ends at once. The box of a crash is no such
// child: it is started so that it outlives the crashed process, and is made
// without the handlers this installs.
void ChildrenDieWithThisProcess();

// A thread that never takes the signals meant for the program, so that they
// always reach the game's thread and end its waits.
std::thread StartThreadWithoutSignals(std::function<void()> body);
