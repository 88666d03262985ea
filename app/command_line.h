// The command line: `--help` and `--version` answer on the terminal, anything
// else is refused, and no argument at all starts the game. Decided before
// anything else happens, so an answer never opens a window or takes the lock.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

struct CommandLineOutcome {
  bool startGame = false;  // no argument: the game runs as usual
  int exitCode = 0;        // otherwise the program ends at once with this code
  std::string out;         // what goes to standard output
  std::string err;         // what goes to standard error
  std::string program;     // the name messages begin with
};

// Exit code of a command line that names anything but --help or --version.
inline constexpr int kBadCommandLine = 2;

// Where the program runs: the Linux desktop refuses what it does not know;
// on Windows a file dropped on the program or a shortcut's arguments are
// no command line at all, so anything but --help and --version is ignored,
// and the help names only what Windows has.
enum class CommandLineHost { Desktop, Windows };

// What the given arguments (without the program name) ask for. `program` is
// the name the usage lines show.
CommandLineOutcome ParseCommandLine(const std::string& program, const std::vector<std::string>& args,
                                    CommandLineHost host = CommandLineHost::Desktop);

// Writes an outcome's texts to the given streams. Returns the outcome's exit
// code, or 1 when its text could not be written (a full disk, a closed pipe).
int WriteOutcome(const CommandLineOutcome& outcome, std::FILE* out, std::FILE* err);

// For main(): nothing when the game should start, otherwise the exit code the
// program ends with after answering on standard output or standard error.
std::optional<int> HandleCommandLine(int argc, char** argv);
