// SIGTERM, SIGINT and SIGHUP as a close: noted for the program to end
// cleanly, and, when a call that never returns for a signal holds it up (a
// library waiting on a server that does not answer), the process ended with
// exit code 0 by the watchdog all the same. Each case runs in a child.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "host/posix/end_signals.h"

namespace {

using Clock = std::chrono::steady_clock;

// What a library's wait on a silent server does: a poll without a time
// limit, taken up again after every signal.
[[noreturn]] void WaitLikeALibrary() {
  for (;;) {
    if (poll(nullptr, 0, -1) < 0 && errno == EINTR) continue;
  }
}

struct Ended {
  bool ended = false;
  int status = 0;
  double millis = 0;  // from the signal to the end
};

// Sends `sig` to `pid` once it is ready (it has written a byte to `ready`),
// and waits up to `limitMs` for it to end.
Ended SignalAndWait(pid_t pid, int ready, int sig, int limitMs) {
  char byte;
  EXPECT_EQ(read(ready, &byte, 1), 1) << "the child never got ready";
  const auto sent = Clock::now();
  kill(pid, sig);
  Ended e;
  while (Clock::now() - sent < std::chrono::milliseconds(limitMs)) {
    if (waitpid(pid, &e.status, WNOHANG) == pid) {
      e.ended = true;
      e.millis = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
      return e;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return e;
}

// Forks a child that runs `body` after saying it is ready.
template <typename Body>
pid_t Child(int& ready, Body body) {
  int p[2];
  EXPECT_EQ(pipe(p), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    body(p[1]);
    _exit(99);
  }
  close(p[1]);
  ready = p[0];
  return pid;
}

void SayReady(int fd) {
  const char byte = 1;
  (void)!write(fd, &byte, 1);
  close(fd);
}

void Reap(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

TEST(EndSignals, EachEndsACallThatNeverReturnsWithExitCodeZeroAfterTheGrace) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    int ready = -1;
    const pid_t pid = Child(ready, [](int fd) {
      InstallEndSignals();
      SayReady(fd);
      WaitLikeALibrary();
    });
    const Ended e = SignalAndWait(pid, ready, sig, 3000);
    close(ready);
    if (!e.ended) {
      Reap(pid);
      ADD_FAILURE() << "still running 3 s after the signal";
      continue;
    }
    ASSERT_TRUE(WIFEXITED(e.status)) << "ended by signal " << WTERMSIG(e.status);
    EXPECT_EQ(WEXITSTATUS(e.status), 0);
    // The close had its grace first, and the end came soon after it.
    EXPECT_GE(e.millis, kEndSignalGraceMillis - 5);
    EXPECT_LE(e.millis, 250.0);
  }
}

TEST(EndSignals, TheRequestIsSeenAndTheCloseComesFirst) {
  int ready = -1;
  const pid_t pid = Child(ready, [](int fd) {
    InstallEndSignals();
    SayReady(fd);
    while (!EndSignalled()) pause();
    _exit(7);  // the program's own end, not the watchdog's
  });
  const Ended e = SignalAndWait(pid, ready, SIGTERM, 3000);
  close(ready);
  if (!e.ended) Reap(pid);
  ASSERT_TRUE(e.ended);
  ASSERT_TRUE(WIFEXITED(e.status));
  EXPECT_EQ(WEXITSTATUS(e.status), 7);
}

TEST(EndSignals, AHangupIgnoredAtTheStartStaysIgnored) {
  int ready = -1;
  const pid_t pid = Child(ready, [](int fd) {
    signal(SIGHUP, SIG_IGN);  // as nohup starts a program
    InstallEndSignals();
    SayReady(fd);
    WaitLikeALibrary();
  });
  const Ended hup = SignalAndWait(pid, ready, SIGHUP, 2 * kEndSignalGraceMillis + 100);
  close(ready);
  EXPECT_FALSE(hup.ended) << "a hangup ended a program started under nohup";
  if (hup.ended) return;
  const auto sent = Clock::now();
  kill(pid, SIGTERM);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (Clock::now() - sent > std::chrono::seconds(3)) {
      Reap(pid);
      FAIL() << "SIGTERM did not end it";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(EndSignals, AFailureAfterTheRequestEndsAsThatFailureAtOnce) {
  int ready = -1;
  const pid_t pid = Child(ready, [](int fd) {
    InstallEndSignals();
    SayReady(fd);
    while (!EndSignalled()) pause();
    ExitOnEndSignals(1);  // the box of a failure would come next
    _exit(98);
  });
  const Ended e = SignalAndWait(pid, ready, SIGINT, 3000);
  close(ready);
  if (!e.ended) Reap(pid);
  ASSERT_TRUE(e.ended);
  ASSERT_TRUE(WIFEXITED(e.status));
  EXPECT_EQ(WEXITSTATUS(e.status), 1);
}
