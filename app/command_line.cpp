#include "app/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifndef TYPESABER_VERSION
#error "TYPESABER_VERSION must be defined by the build"
#endif

namespace {

std::string UsageLine(const std::string& program) {
  return "Usage: " + program + " [--help | --version]\n";
}

// Kept to what a terminal shows plainly, in English and ASCII, so it reads
// the same in any locale; the game itself speaks Japanese.
std::string HelpText(const std::string& program, CommandLineHost host) {
  const bool windows = host == CommandLineHost::Windows;
  return UsageLine(program) +
         "TypeSaber, a Japanese touch-typing game for QWERTY keyboards: shoot down\n"
         "each UFO by typing the letter it carries. With no argument the game window\n"
         "opens.\n"
         "\n"
         "Options:\n"
         "  --help     show this help and exit\n"
         "  --version  show the version and exit\n"
         "\n"
         "Modes, chosen with a digit on the title screen:\n"
         "  1  home position  A S D F G H J K L\n"
         "  2  upper row      Q W E R T Y U I O P\n"
         "  3  lower row      Z X C V B N M\n"
         "  4  challenge      all three rows\n"
         "\n"
         "Keys:\n"
         "  A to Z  in a game, shoot the UFO carrying that letter (lower or upper case)\n"
         "  Space   on the pass screen, back to the title screen\n"
         "  Esc     on the title screen, quit after a closing message\n"
         "  Ctrl+C  end the program with a break report (press any key)\n"
         "Closing the window ends the program at once.\n" +
         (windows ? std::string("Other arguments (a file dropped on the program) are ignored.\n")
                  : std::string("\n"
                                "Environment:\n"
                                "  GDK_SCALE         whole-number window scale (never larger than the screen)\n"
                                "  ALSA_CONFIG_PATH  ALSA's configuration, whose default device beeps\n"
                                "\n"
                                "The manual page typesaber(6) tells more.\n"));
}

// An argument as the error line shows it: control characters written as
// \xNN, so a stray escape sequence cannot steer the terminal.
std::string Shown(const std::string& arg) {
  std::string shown;
  for (const unsigned char c : arg) {
    if (c < 0x20 || c == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

// The name the usage shows: the file name the program was started by.
std::string ProgramName(const char* argv0) {
  std::string name = argv0 ? argv0 : "";
  if (const auto slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
  return name.empty() ? "typesaber" : name;
}

bool Write(const std::string& text, std::FILE* stream) {
  if (text.empty()) return true;
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

}  // namespace

CommandLineOutcome ParseCommandLine(const std::string& program, const std::vector<std::string>& args,
                                    CommandLineHost host) {
  CommandLineOutcome outcome;
  outcome.program = program;
  const auto answer = [&](const std::string& arg) { return arg == "--help" || arg == "--version"; };
  if (host == CommandLineHost::Windows) {
    const auto first = std::find_if(args.begin(), args.end(), answer);
    if (first == args.end()) {
      outcome.startGame = true;
    } else {
      outcome.out = *first == "--help" ? HelpText(program, host) : std::string("typesaber ") + TYPESABER_VERSION + "\n";
    }
    return outcome;
  }
  if (args.empty()) {
    outcome.startGame = true;
    return outcome;
  }
  // Every argument is looked at first: a bad one anywhere makes the whole
  // line bad, even after a --help.
  for (const std::string& arg : args) {
    if (answer(arg)) continue;
    const char* what = !arg.empty() && arg[0] == '-' ? "unknown option" : "unexpected argument";
    outcome.exitCode = kBadCommandLine;
    outcome.err = program + ": " + what + " '" + Shown(arg) + "'\n" + UsageLine(program) +
                  "Try '" + program + " --help' for more information.\n";
    return outcome;
  }
  // The first of the two decides, as with most programs.
  outcome.out = args.front() == "--help" ? HelpText(program, host)
                                         : std::string("typesaber ") + TYPESABER_VERSION + "\n";
  return outcome;
}

int WriteOutcome(const CommandLineOutcome& outcome, std::FILE* out, std::FILE* err) {
  Write(outcome.err, err);
  std::fflush(err);
  if (!Write(outcome.out, out) || std::fflush(out) != 0) {
    // An answer nobody received is a failure, not a success.
    const int cause = errno;
    std::fprintf(err, "%s: cannot write to standard output: %s\n", outcome.program.c_str(),
                 std::strerror(cause));
    return 1;
  }
  return outcome.exitCode;
}

std::optional<int> HandleCommandLine(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const CommandLineOutcome outcome = ParseCommandLine(ProgramName(argc > 0 ? argv[0] : nullptr), args);
  if (outcome.startGame) return std::nullopt;
  return WriteOutcome(outcome, stdout, stderr);
}
