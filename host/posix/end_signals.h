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

// A thread that never takes the signals meant for the program, so that they
// always reach the game's thread and end its waits.
std::thread StartThreadWithoutSignals(std::function<void()> body);
