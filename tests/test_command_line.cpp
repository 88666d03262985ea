// The command line: --help and --version answer on standard output, anything
// else is refused on standard error with exit code 2, no argument starts the
// game. The real binary's streams and exit codes are checked by the package
// test; this is the decision itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

// The constant ends in its newline, so the help test can compare it straight against the start of
// the output. It also holds the program name, so it fits only calls that pass "typesaber" as the
// name.
const std::string kUsage = "Usage: typesaber [--help | --version]\n";

// The newline ends a line and does not open another: "a\nb\n" gives {"a", "b"}, and empty text
// gives no lines. A blank line in the middle is kept as an empty string, so the line counts stay
// exact.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    // Without a further newline, end is npos and the substr above has already taken the rest of
    // the text. The loop must stop before end + 1, which would wrap round to 0 and start over.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string ReadBack(std::FILE* f) {
  // After writing, the position is at the end of the file. C also requires a repositioning between
  // writing and reading on the same stream. Closing the file is left to the caller.
  std::rewind(f);
  std::string text;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return text;
}

TEST(CommandLine, NoArgumentStartsTheGame) {
  const CommandLineOutcome o = ParseCommandLine("typesaber", {});
  EXPECT_TRUE(o.startGame);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");

  char name[] = "typesaber";
  char* argv[] = {name, nullptr};
  // nullopt means there is no exit code to leave with, so the caller carries on into the game.
  EXPECT_EQ(HandleCommandLine(1, argv), std::nullopt);
}

TEST(CommandLine, VersionIsTheProgramAndItsVersion) {
  const CommandLineOutcome o = ParseCommandLine("typesaber", {"--version"});
  EXPECT_FALSE(o.startGame);
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.out, std::string("typesaber ") + TYPESABER_VERSION + "\n");
  EXPECT_EQ(o.err, "");
  // The renamed program still reports what it is.
  EXPECT_EQ(ParseCommandLine("ts", {"--version"}).out, o.out);
}

TEST(CommandLine, HelpNamesUsageModesKeysAndEnvironment) {
  const CommandLineOutcome o = ParseCommandLine("typesaber", {"--help"});
  EXPECT_FALSE(o.startGame);
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.substr(0, kUsage.size()), kUsage);
  for (const char* needle :
       {"--help", "--version", "1  home position  A S D F G H J K L",
        "2  upper row      Q W E R T Y U I O P", "3  lower row      Z X C V B N M",
        "4  challenge      all three rows", "Esc", "Space", "Ctrl+C", "lower or upper case",
        "Closing the window", "GDK_SCALE", "ALSA_CONFIG_PATH", "typesaber(6)"}) {
    EXPECT_NE(o.out.find(needle), std::string::npos) << needle;
  }
  // The desktop host is Xlib's: no SDL variable means anything to it.
  EXPECT_EQ(o.out.find("SDL_"), std::string::npos);
  // Readable on any terminal: plain ASCII, at most 80 columns, no tabs.
  for (const std::string& line : Lines(o.out)) {
    EXPECT_LE(line.size(), 80u) << line;
    // The accepted range is 0x20 to 0x7E, so a tab or carriage return fails as well as a non-ASCII
    // byte. With one byte per character, the size check above really counts columns.
    for (const unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
  }
  // Lines gives the same result with or without a final newline, so the ending needs its own
  // check.
  EXPECT_EQ(o.out.back(), '\n');
  // The usage line takes its name from the argument, unlike the version text, which keeps
  // "typesaber".
  EXPECT_EQ(ParseCommandLine("ts", {"--help"}).out.substr(0, 10), "Usage: ts ");
}

TEST(CommandLine, TheFirstOfHelpAndVersionDecides) {
  // The expected answers come from the parser itself. This test settles which option wins, while
  // the tests above settle what each answer says.
  const std::string help = ParseCommandLine("typesaber", {"--help"}).out;
  const std::string version = ParseCommandLine("typesaber", {"--version"}).out;
  EXPECT_EQ(ParseCommandLine("typesaber", {"--help", "--version"}).out, help);
  EXPECT_EQ(ParseCommandLine("typesaber", {"--version", "--help"}).out, version);
  EXPECT_EQ(ParseCommandLine("typesaber", {"--version", "--version"}).out, version);
}

TEST(CommandLine, AnyOtherArgumentIsAnErrorWithTheUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string firstLine;
  };
  // A leading dash makes an argument an unknown option, even "-" or "--" alone; without one, the
  // empty string included, it is an unexpected argument. Options match whole and by case, so
  // "--HELP" and "--help=1" are refused.
  const std::vector<Case> cases = {
      {{"--bogus"}, "typesaber: unknown option '--bogus'"},
      {{"-h"}, "typesaber: unknown option '-h'"},
      {{"--HELP"}, "typesaber: unknown option '--HELP'"},
      {{"--help=1"}, "typesaber: unknown option '--help=1'"},
      {{"-"}, "typesaber: unknown option '-'"},
      {{"--"}, "typesaber: unknown option '--'"},
      {{"help"}, "typesaber: unexpected argument 'help'"},
      {{""}, "typesaber: unexpected argument ''"},
      {{"ファイル"}, "typesaber: unexpected argument 'ファイル'"},
      // A bad argument anywhere spoils the line, even after --help.
      {{"--help", "extra"}, "typesaber: unexpected argument 'extra'"},
      {{"--version", "-v"}, "typesaber: unknown option '-v'"},
      // The first bad one is named.
      {{"one", "two"}, "typesaber: unexpected argument 'one'"},
      // Control characters are shown, not sent to the terminal.
      {{"\x1b]0;x\x07"}, "typesaber: unexpected argument '\\x1B]0;x\\x07'"},
      {{"a\nb"}, "typesaber: unexpected argument 'a\\x0Ab'"},
  };
  // The loop compares exit codes with the constant, so this line is what ties the constant to the
  // number 2.
  ASSERT_EQ(kBadCommandLine, 2);
  for (const Case& c : cases) {
    const CommandLineOutcome o = ParseCommandLine("typesaber", c.args);
    EXPECT_FALSE(o.startGame) << c.firstLine;
    EXPECT_EQ(o.exitCode, kBadCommandLine) << c.firstLine;
    EXPECT_EQ(o.out, "") << c.firstLine;
    const std::vector<std::string> lines = Lines(o.err);
    // The assertion protects the indexing below. It also tests the escaping: a raw newline from
    // "a\nb" would split the message and give four lines.
    ASSERT_EQ(lines.size(), 3u) << o.err;
    EXPECT_EQ(lines[0], c.firstLine);
    EXPECT_EQ(lines[1] + "\n", kUsage);
    EXPECT_EQ(lines[2], "Try 'typesaber --help' for more information.");
  }
}

TEST(CommandLine, WriteOutcomeSendsEachTextToItsStream) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  const CommandLineOutcome bad = ParseCommandLine("typesaber", {"-x"});
  EXPECT_EQ(WriteOutcome(bad, out, err), 2);
  EXPECT_EQ(ReadBack(out), "");
  EXPECT_EQ(ReadBack(err), bad.err);
  std::fclose(out);
  std::fclose(err);

  // Fresh files keep the error text of the first half from being read back as part of the second.
  out = std::tmpfile();
  err = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  const CommandLineOutcome version = ParseCommandLine("typesaber", {"--version"});
  EXPECT_EQ(WriteOutcome(version, out, err), 0);
  EXPECT_EQ(ReadBack(out), version.out);
  EXPECT_EQ(ReadBack(err), "");
  std::fclose(out);
  std::fclose(err);
}

TEST(CommandLine, AnAnswerThatCannotBeWrittenFails) {
  // /dev/full opens normally but fails writes with "no space left". Because stdio buffers, the
  // failure may appear only at the flush, and the answer must still count as unwritten.
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
  std::FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  // A help outcome carries exit code 0, so the 1 comes from the failed write alone.
  EXPECT_EQ(WriteOutcome(ParseCommandLine("typesaber", {"--help"}), full, err), 1);
  EXPECT_EQ(ReadBack(err), "typesaber: cannot write to standard output: No space left on device\n");
  std::fclose(full);
  std::fclose(err);
}

}  // namespace

// The same arguments are errors under the default host. "--helpme" shows that a prefix of a known
// option is not enough, and "/?" is not taken as a request for help.
TEST(CommandLine, OnWindowsADroppedFileOrAShortcutsArgumentsStartTheGame) {
  const std::vector<std::vector<std::string>> lines = {
      {}, {"C:\\Users\\pupil\\Desktop\\notes.txt"}, {"-x"}, {"a", "b", "c"}, {""}, {"--helpme"}, {"/?"}};
  for (const auto& args : lines) {
    const CommandLineOutcome o = ParseCommandLine("typesaber", args, CommandLineHost::Windows);
    EXPECT_TRUE(o.startGame) << (args.empty() ? "(none)" : args.front());
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.exitCode, 0);
  }
}

TEST(CommandLine, OnWindowsHelpAndVersionAnswerWhateverElseIsThere) {
  // The stray file name is passed over, and of the two known options the first decides, as on the
  // other host.
  const CommandLineOutcome version = ParseCommandLine("typesaber", {"file.txt", "--version", "--help"},
                                                      CommandLineHost::Windows);
  EXPECT_FALSE(version.startGame);
  EXPECT_EQ(version.out, ParseCommandLine("typesaber", {"--version"}).out);
  const CommandLineOutcome help = ParseCommandLine("typesaber", {"-x", "--help"}, CommandLineHost::Windows);
  EXPECT_FALSE(help.startGame);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.err, "");
  for (const char* needle : {"Usage: typesaber ", "--help", "--version", "Ctrl+C", "Closing the window", "ignored"})
    EXPECT_NE(help.out.find(needle), std::string::npos) << needle;
  // Only what exists on Windows: no X11 scale, no ALSA, no manual page.
  for (const char* absent : {"GDK_SCALE", "ALSA", "SDL_", "typesaber(6)", "manual page", "Environment"})
    EXPECT_EQ(help.out.find(absent), std::string::npos) << absent;
  for (const std::string& line : Lines(help.out)) EXPECT_LE(line.size(), 80u) << line;
}
