// SIGTERM (the session ending) and SIGINT (Ctrl+C in the terminal) ask the
// program to close, as the window's close box does. They interrupt any wait
// of the thread that runs the game.
#pragma once

#include <functional>
#include <thread>

// Installs the handlers, which only note the request.
void InstallEndSignals();
// True once either signal has come.
bool EndSignalled();

// From now on SIGTERM, SIGINT and SIGHUP end the process at once with exit
// code `code`: for the box of a failure, after which the program ends as
// that failure however the box ends, and which has nothing to save.
void ExitOnEndSignals(int code);

// Every process forked from now on (SDL shows its own box in a forked child)
// dies with this one, even when this one is killed. A child whose parent is
// already gone when it is forked ends at once. The box of a crash is no such
// child: it is started so that it outlives the crashed process, and is made
// without the handlers this installs.
void ChildrenDieWithThisProcess();

// A thread that never takes the signals meant for the program, so that they
// always reach the game's thread and end its waits.
std::thread StartThreadWithoutSignals(std::function<void()> body);
