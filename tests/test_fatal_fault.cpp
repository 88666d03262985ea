// The report of a fatal signal: formatted without allocating, written to
// stderr, handed to a fresh box process through its environment (with none
// of the crashed process's descriptors, the single-instance lock least of
// all), and the crashed process dies of its own signal without waiting for
// the box.
// Assertions live in this file whatever the build: a failed one must be
// reported as the release build's libraries (and any code built with them)
// raise it.
#undef NDEBUG
#include <cassert>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/posix/fatal_fault.h"
#include "host/posix/instance_lock.h"
#include "screen/lifecycle.h"
#include "screen/state.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/fatal-fault-XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    path_ = made ? made : "/tmp";
    mkdir((path_ + "/run").c_str(), 0700);
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }
  // Lock places of this directory's own, never those of a running game.
  LockPlaces places() const {
    return {path_ + "/run", path_ + "/fallback", "typesaber-test" + path_ + "/"};
  }

 private:
  std::string path_;
};

// ---------------------------------------------------------------------------
// The formatter

TEST(FatalFaultFormat, Decimal) {
  for (unsigned long v : {0ul, 7ul, 10ul, 65535ul, 4294967295ul, ULONG_MAX}) {
    char out[32];
    EXPECT_EQ(AppendDecimal(out, sizeof out, 0, v), std::to_string(v).size());
    EXPECT_EQ(std::string(out), std::to_string(v));
  }
}

TEST(FatalFaultFormat, CutsWhatDoesNotFitAndAlwaysEnds) {
  struct Case {
    size_t cap, at;
    const char* text;
    const char* result;
  } const cases[] = {
      {8, 0, "abc", "abc"},  {4, 0, "abcdef", "abc"}, {1, 0, "abc", ""},
      {8, 2, "abc", "xxabc"}, {6, 5, "abc", "xxxxx"}, {6, 9, "abc", "xxxxx"},
  };
  for (const Case& c : cases) {
    char out[16] = "xxxxxxxxxxxxxxx";
    const size_t n = AppendText(out, c.cap, c.at, c.text);
    EXPECT_EQ(std::string(out), c.result) << c.cap << " " << c.at << " " << c.text;
    EXPECT_EQ(n, std::string(c.result).size());
  }
  char digits[4];
  EXPECT_EQ(AppendDecimal(digits, sizeof digits, 0, 123456), 3u);
  EXPECT_EQ(std::string(digits), "123");
  EXPECT_EQ(AppendText(digits, 0, 0, "a"), 0u);  // nothing to write into, nothing written
}

TEST(FatalFaultFormat, TheBoxTextOfTheCurrentLine) {
  const FaultTextParts parts = UnrecoverableFaultTextParts();
  for (unsigned line : {0u, 42u, 65535u}) {
    char out[256];
    const size_t n = FormatFaultText(out, sizeof out, parts.before, line, parts.after);
    const std::string want = "続行不可能なエラーが発生しました タイプセイバー [" + std::to_string(line) + "行]\r\n";
    EXPECT_EQ(std::string(out, n), want);
  }
}

// ---------------------------------------------------------------------------
// The handler, in a child process that really faults

// The stand-in for the box program: writes its environment and its open
// descriptors, then stays until the test lets it go.
const char kBoxScript[] = R"(#!/bin/sh
std=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)
env > "$FAULT_TEST_DIR/env.tmp"
echo "$std" > "$FAULT_TEST_DIR/std"
ls -l /proc/$$/fd > "$FAULT_TEST_DIR/fds.tmp"
mv "$FAULT_TEST_DIR/env.tmp" "$FAULT_TEST_DIR/env"
mv "$FAULT_TEST_DIR/fds.tmp" "$FAULT_TEST_DIR/fds"
i=0
while [ ! -e "$FAULT_TEST_DIR/release" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i + 1)); done
touch "$FAULT_TEST_DIR/finished"
)";

// Abort, Terminate and Assert are the ways a C++ program ends in SIGABRT.
enum class Fault { WildWrite, Trap, Raise, StackOverflow, Abort, Terminate, Assert };

// Deeper and deeper until the stack runs out (the bound is never reached).
[[gnu::noinline]] int Recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth == INT_MAX) return 0;
  return Recurse(depth + 1) + frame[0];
}

// An address no program has mapped, from a number the compiler cannot see through.
volatile uintptr_t gWildAddress = 16;

[[noreturn]] void Crash(Fault how, int sig) {
  switch (how) {
    case Fault::WildWrite:
      *reinterpret_cast<volatile int*>(gWildAddress) = 1;
      break;
    case Fault::Trap:
      __builtin_trap();
    case Fault::StackOverflow:
      Recurse(0);
      break;
    case Fault::Raise:
      break;
    case Fault::Abort:
      std::abort();
    case Fault::Terminate:
      std::terminate();
    case Fault::Assert:
      assert(gWildAddress == 0 && "the address is wild");
      break;
  }
  raise(sig);
  _exit(99);
}

struct Outcome {
  int status = 0;
  bool boxStillRunning = false;  // when the crashed process was gone
  std::string stderrText;
};

// Runs `how` in a child holding a lock and a stray descriptor, with the
// handler installed and the box program `box`; waits for it with a deadline.
Outcome CrashChild(const TempDir& dir, Fault how, int sig, const std::string& box) {
  Outcome o;
  const std::string errPath = dir.path() + "/stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, STDERR_FILENO);
    setenv("FAULT_TEST_DIR", dir.path().c_str(), 1);
    setenv(kFaultBoxTextVar, "stale", 1);  // replaced, not repeated
    if (AcquireUserLock("fatal", dir.places()).result != host::LockResult::Acquired) _exit(98);
    open((dir.path() + "/stray").c_str(), O_RDWR | O_CREAT, 0600);  // not close-on-exec
    // The line's number is read where the entry said, when the fault comes.
    static int16_t line = 0;
    InstallFaultReport(box.c_str(), "typesaber", "before [", "] after\r\n", "first caption", &line);
    line = 1234;
    SetFaultCaption("タイプセイバー caption");
    Crash(how, sig);
  }
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  pid_t done = 0;
  while ((done = waitpid(pid, &o.status, WNOHANG)) == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (done != pid) {
    kill(pid, SIGKILL);
    waitpid(pid, &o.status, 0);
    ADD_FAILURE() << "the crashed process did not end";
  }
  o.boxStillRunning = !Exists(dir.path() + "/finished");
  o.stderrText = ReadFile(errPath);
  return o;
}

bool WaitFor(const std::string& path) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!Exists(path)) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

TEST(FatalFault, ReportsStartsTheBoxAndDiesOfItsSignal) {
  struct Case {
    Fault how;
    int sig;
    const char* name;
  } const cases[] = {
      {Fault::WildWrite, SIGSEGV, "SIGSEGV"},
      {Fault::Trap, SIGILL, "SIGILL"},
      {Fault::Raise, SIGBUS, "SIGBUS"},
      {Fault::Raise, SIGFPE, "SIGFPE"},
      {Fault::StackOverflow, SIGSEGV, "SIGSEGV"},
      {Fault::Raise, SIGABRT, "SIGABRT"},
      {Fault::Raise, SIGTRAP, "SIGTRAP"},
      {Fault::Raise, SIGSYS, "SIGSYS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(c.how == Fault::StackOverflow ? " (stack overflow)" : ""));
    TempDir dir;
    const std::string box = dir.path() + "/box.sh";
    std::ofstream(box) << kBoxScript;
    chmod(box.c_str(), 0700);

    const Outcome o = CrashChild(dir, c.how, c.sig, box);
    ASSERT_TRUE(WIFSIGNALED(o.status)) << "status " << o.status;
    EXPECT_EQ(WTERMSIG(o.status), c.sig);
    EXPECT_TRUE(o.boxStillRunning) << "the crashed process waited for the box";
    EXPECT_EQ(o.stderrText, "タイプセイバー caption: before [1234] after (" + std::string(c.name) + ")\n");

    ASSERT_TRUE(WaitFor(dir.path() + "/fds")) << "the box program never ran";
    const std::vector<std::string> env = Lines(ReadFile(dir.path() + "/env"));
    int texts = 0;
    bool caption = false, kept = false;
    for (const std::string& e : env) {
      if (e.rfind(std::string(kFaultBoxTextVar) + "=", 0) == 0) {
        ++texts;
        EXPECT_EQ(e, std::string(kFaultBoxTextVar) + "=before [1234] after\r");  // getline ate the \n
      }
      caption = caption || e == std::string(kFaultBoxCaptionVar) + "=タイプセイバー caption";
      kept = kept || e == "FAULT_TEST_DIR=" + dir.path();
    }
    EXPECT_EQ(texts, 1);
    EXPECT_TRUE(caption);
    EXPECT_TRUE(kept) << "the rest of the environment is handed on";

    // Nothing of the crashed process stays open in the box: neither part of
    // the lock, nor a descriptor that was left inheritable.
    const std::string fds = ReadFile(dir.path() + "/fds");
    EXPECT_EQ(fds.find(".lock"), std::string::npos) << fds;
    EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
    EXPECT_EQ(fds.find("/stray"), std::string::npos) << fds;
    // Nor its standard descriptors (its caller's pipes): the box's own are /dev/null.
    EXPECT_EQ(ReadFile(dir.path() + "/std"), "/dev/null\n/dev/null\n/dev/null\n");
    // ... so the lock is free for the next copy at once.
    EXPECT_EQ(AcquireUserLock("fatal", dir.places()).result, host::LockResult::Acquired);

    std::ofstream(dir.path() + "/release") << "";
    EXPECT_TRUE(WaitFor(dir.path() + "/finished"));
  }
}

// abort(), std::terminate and a failed assertion each write their own line
// first; the report follows it, the box starts and the process dies of
// SIGABRT, as though it had never been caught.
TEST(FatalFault, AbortTerminateAndAFailedAssertionAreReportedAsSigabrt) {
  struct Case {
    Fault how;
    const char* name;
    const char* ownLine;  // what the library writes before the report; "" for nothing
  } const cases[] = {
      {Fault::Abort, "std::abort", ""},
      {Fault::Terminate, "std::terminate", "terminate called without an active exception"},
      {Fault::Assert, "assert", "the address is wild"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string box = dir.path() + "/box.sh";
    std::ofstream(box) << kBoxScript;
    chmod(box.c_str(), 0700);
    const Outcome o = CrashChild(dir, c.how, SIGABRT, box);
    ASSERT_TRUE(WIFSIGNALED(o.status)) << "status " << o.status;
    EXPECT_EQ(WTERMSIG(o.status), SIGABRT);
    const std::vector<std::string> lines = Lines(o.stderrText);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "タイプセイバー caption: before [1234] after (SIGABRT)");
    if (*c.ownLine) {
      ASSERT_EQ(lines.size(), 2u) << o.stderrText;
      EXPECT_NE(lines[0].find(c.ownLine), std::string::npos) << lines[0];
    } else {
      EXPECT_EQ(lines.size(), 1u) << o.stderrText;
    }
    ASSERT_TRUE(WaitFor(dir.path() + "/env")) << "the box program never ran";
    EXPECT_NE(ReadFile(dir.path() + "/env").find(std::string(kFaultBoxTextVar) + "=before [1234] after\r"),
              std::string::npos);
    std::ofstream(dir.path() + "/release") << "";
    EXPECT_TRUE(WaitFor(dir.path() + "/finished"));
  }
}

TEST(FatalFault, DiesOfItsSignalWhenTheBoxCannotStart) {
  TempDir dir;
  const Outcome o = CrashChild(dir, Fault::WildWrite, SIGSEGV, dir.path() + "/no-such-program");
  ASSERT_TRUE(WIFSIGNALED(o.status));
  EXPECT_EQ(WTERMSIG(o.status), SIGSEGV);
  EXPECT_EQ(o.stderrText, "タイプセイバー caption: before [1234] after (SIGSEGV)\n");
}

TEST(FatalFault, TheCaptionIsCutAtACharacterBoundary) {
  TempDir dir;
  const std::string box = dir.path() + "/box.sh";
  std::ofstream(box) << kBoxScript;
  chmod(box.c_str(), 0700);
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = open((dir.path() + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, STDERR_FILENO);
    setenv("FAULT_TEST_DIR", dir.path().c_str(), 1);
    InstallFaultReport(box.c_str(), "typesaber", "x", "y", "", nullptr);
    std::string caption;
    while (caption.size() < 2000) caption += "あ";  // 3 bytes each
    SetFaultCaption(caption);
    std::ofstream(dir.path() + "/release") << "";
    raise(SIGSEGV);
    _exit(99);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
  const std::string err = ReadFile(dir.path() + "/stderr");
  const size_t colon = err.find(": x");
  ASSERT_NE(colon, std::string::npos);
  EXPECT_GT(colon, 300u);
  EXPECT_EQ(colon % 3, 0u) << "a character was cut in two";
  ASSERT_TRUE(WaitFor(dir.path() + "/finished"));
}

// Every descriptor of the single-instance lock (its file and its socket)
// is close-on-exec: nothing the program starts, the box of a crash above
// all, keeps the lock alive.
std::set<int> OpenDescriptors() {
  std::set<int> fds;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return fds;
  while (const dirent* e = readdir(d))
    if (e->d_name[0] != '.') fds.insert(std::atoi(e->d_name));
  const int own = dirfd(d);
  closedir(d);
  fds.erase(own);
  return fds;
}

TEST(FatalFault, TheLockIsCloseOnExec) {
  TempDir dir;
  const std::set<int> before = OpenDescriptors();
  ASSERT_EQ(AcquireUserLock("cloexec", dir.places()).result, host::LockResult::Acquired);
  int file = 0, socket = 0;
  for (const int fd : OpenDescriptors()) {
    if (before.count(fd)) continue;
    char target[4096];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    const std::string what = n > 0 ? std::string(target, static_cast<size_t>(n)) : "?";
    file += what == dir.path() + "/run/" + LockFileName("cloexec");
    socket += what.rfind("socket:", 0) == 0;
    const int flags = fcntl(fd, F_GETFD);
    EXPECT_TRUE(flags >= 0 && (flags & FD_CLOEXEC)) << "descriptor " << fd << " (" << what << ")";
  }
  EXPECT_EQ(file, 1);
  EXPECT_EQ(socket, 1);
}

}  // namespace
