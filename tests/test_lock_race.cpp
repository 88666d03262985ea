// Copies of the program asking for the single-instance lock at the same
// moment, or while another copy is half-way through taking it or letting it
// go, or while a program that is no copy holds its file: exactly one copy
// holds the lock, and none ends for a part that a copy ending holds.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/posix/instance_lock.h"
#include "tests/support/lock_test_support.h"

namespace {

class LockRace : public UserLock {};

// Copies that ask at the same moment: in every round exactly one gets the
// lock and every other finds it held, never two and never none. Each copy
// keeps what it got until all of its round have answered.
std::vector<LockResult> AskTogether(int copies, const std::function<LockResult()>& ask) {
  int gate[2], answers[2], done[2];
  EXPECT_EQ(pipe(gate), 0);
  EXPECT_EQ(pipe(answers), 0);
  EXPECT_EQ(pipe(done), 0);
  std::vector<pid_t> pids;
  for (int i = 0; i < copies; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      close(answers[0]);
      close(done[1]);
      char b;
      while (read(gate[0], &b, 1) < 0 && errno == EINTR) {
      }
      const char r = static_cast<char>(ask());
      if (write(answers[1], &r, 1) != 1) _exit(9);
      while (read(done[0], &b, 1) < 0 && errno == EINTR) {
      }
      _exit(0);
    }
    pids.push_back(pid);
  }
  close(gate[0]);
  close(answers[1]);
  close(done[0]);
  close(gate[1]);  // all of them go now
  std::vector<LockResult> results;
  char r;
  while (static_cast<int>(results.size()) < copies && read(answers[0], &r, 1) == 1)
    results.push_back(static_cast<LockResult>(r));
  close(answers[0]);
  close(done[1]);
  for (const pid_t pid : pids) waitpid(pid, nullptr, 0);
  return results;
}

TEST_F(LockRace, CopiesStartedTogetherGiveExactlyOneHolder) {
  struct Case {
    int copies, rounds;
  };
  for (const Case c : {Case{2, 1000}, Case{3, 200}, Case{10, 40}}) {
    int good = 0;
    for (int round = 0; round < c.rounds; ++round) {
      const std::string name = "QKZWtogether" + std::to_string(c.copies) + "-" + std::to_string(round);
      const std::vector<LockResult> results = AskTogether(c.copies, [&] { return Ask(name); });
      int acquired = 0, held = 0;
      for (const LockResult r : results) {
        acquired += r == LockResult::Acquired;
        held += r == LockResult::HeldByOther;
      }
      ASSERT_EQ(static_cast<int>(results.size()), c.copies);
      if (acquired == 1 && held == c.copies - 1) ++good;
      else ADD_FAILURE() << c.copies << " copies, round " << round << ": " << acquired << " got the lock, " << held
                         << " found it held";
    }
    std::printf("%d copies together: %d of %d rounds with exactly one holder\n", c.copies, good, c.rounds);
  }
}

// A copy that is ending: its socket gone, its file not yet. The copy that
// starts meanwhile waits for the file and takes the whole lock.
TEST_F(LockRace, ACopyEndingBetweenItsTwoPartsIsWaitedFor) {
  const std::string name = "QKZWending";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t ending = fork();
  if (ending == 0) {
    close(ready[0]);
    const char r = static_cast<char>(AcquireFileLock(places.runtimeDirectory, name).result);
    if (write(ready[1], &r, 1) != 1) _exit(9);
    const timespec pause{0, 60'000'000};
    nanosleep(&pause, nullptr);
    _exit(0);
  }
  close(ready[1]);
  char r = 0;
  ASSERT_EQ(read(ready[0], &r, 1), 1);
  close(ready[0]);
  ASSERT_EQ(static_cast<LockResult>(r), LockResult::Acquired);
  const timespec start = Now();
  EXPECT_EQ(Ask(name), LockResult::Acquired);
  std::printf("the lock taken %lld ms after asking, its file let go after 60 ms\n", MillisSince(start));
  waitpid(ending, nullptr, 0);
  EXPECT_TRUE(NameInUse(Socket(name))) << "the socket is ours as well";
  EXPECT_EQ(InChild([&] { return Ask(name); }), LockResult::HeldByOther);
}

// Runs `hold` in a forked child, which says so once it returns and then
// sleeps `millis` and exits. Returns the child's pid, once `hold` has
// returned.
pid_t HoldInChild(const std::function<bool()>& hold, int millis) {
  int ready[2];
  EXPECT_EQ(pipe2(ready, O_CLOEXEC), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    const char ok = hold() ? 1 : 0;
    if (write(ready[1], &ok, 1) != 1) _exit(9);
    const timespec pause{millis / 1000, (millis % 1000) * 1'000'000L};
    nanosleep(&pause, nullptr);
    _exit(0);
  }
  close(ready[1]);
  char ok = 0;
  EXPECT_EQ(read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 1);
  close(ready[0]);
  return pid;
}

// A socket's name bound but taking no connection (a copy between its bind
// and its listen, or one that is ending) is asked again, and bound again:
// once its holder has let go, the name is ours.
TEST_F(LockRace, ASocketNameLetGoWhileAskedIsTaken) {
  const std::string name = "QKZWletgo";
  const pid_t binder = HoldInChild([&] { return Squat(Socket(name), false) >= 0; }, 30);
  EXPECT_EQ(Ask(name), LockResult::Acquired);
  waitpid(binder, nullptr, 0);
  EXPECT_TRUE(NameInUse(Socket(name))) << "the socket is ours, not ignored";
  EXPECT_EQ(InChild([&] { return Ask(name); }), LockResult::HeldByOther);
}

// The file locked by a program that is no copy of ours: not another copy.
// Here `sleep` holds it, as `flock FILE sleep 5` leaves it: the locker
// became `sleep`, or it ended and left the lock to the `sleep` it started.
// The lock is taken on the socket alone, and copies after it find that
// socket. (A file held by a copy of ours is another copy: see
// TheFileFindsAHolderWhoseSocketIsAnother.)
TEST_F(LockRace, AFileLockedByAnotherProgramLeavesTheSocketToDecide) {
  for (const bool lockerEnds : {false, true}) {
    SCOPED_TRACE(lockerEnds ? "the locker ended, its child holds the lock" : "the locker is another program");
    const std::string name = lockerEnds ? "QKZWleftover" : "QKZWforeign";
    const std::string file = places.runtimeDirectory + "/" + LockFileName(name);
    int info[2];
    ASSERT_EQ(pipe2(info, O_CLOEXEC), 0);
    const pid_t locker = fork();
    if (locker == 0) {
      close(info[0]);
      const int fd = open(file.c_str(), O_RDWR | O_CREAT, 0600);  // kept across exec and fork
      if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) _exit(9);
      pid_t sleeper = getpid();
      if (lockerEnds && (sleeper = fork()) == 0) {
        execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        _exit(127);
      }
      if (write(info[1], &sleeper, sizeof sleeper) != sizeof sleeper) _exit(9);
      if (lockerEnds) _exit(0);
      execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(info[1]);
    pid_t sleeper = -1;
    ASSERT_EQ(read(info[0], &sleeper, sizeof sleeper), static_cast<ssize_t>(sizeof sleeper));
    // EOF once every end has gone through its exec: `sleep` holds the lock.
    char b;
    while (read(info[0], &b, 1) > 0) {
    }
    close(info[0]);
    if (lockerEnds) waitpid(locker, nullptr, 0);

    const timespec start = Now();
    const host::LockOutcome ours = AcquireUserLock(name, places);
    const long long waited = MillisSince(start);
    std::printf("the file held by sleep (%s): %s after %lld ms\n", lockerEnds ? "its locker ended" : "its locker",
                ours.result == LockResult::Acquired ? "taken" : "not taken", waited);
    EXPECT_EQ(ours.result, LockResult::Acquired) << ours.detail;
    EXPECT_LT(waited, 1000) << "no copy of ours to wait for";
    EXPECT_TRUE(NameInUse(Socket(name)));
    EXPECT_EQ(InChild([&] { return Ask(name); }), LockResult::HeldByOther);
    kill(sleeper, SIGKILL);
    if (!lockerEnds) waitpid(locker, nullptr, 0);
  }
}

}  // namespace
