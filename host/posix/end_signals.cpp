#include "host/posix/end_signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <utility>

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The signal of the watchdog's timer.
constexpr int kWatchdogSignal = SIGALRM;

// The exit code of an end by signal: 0, a close, until a failure's box
// makes it that failure's.
volatile std::sig_atomic_t gExitCode = 0;
volatile std::sig_atomic_t gEndSignalled = 0;

// The watchdog: a one-shot timer made beforehand, so that the handler only
// has to start it (timer_settime is async-signal-safe). Where no timer could
// be made, the process's interval timer does the same.
timer_t gWatchdog{};
bool gWatchdogMade = false;

void StartWatchdog() {
  constexpr long kNanos = kEndSignalGraceMillis * 1000000L;
  if (gWatchdogMade) {
    itimerspec once{};
    once.it_value.tv_sec = kNanos / 1000000000L;
    once.it_value.tv_nsec = kNanos % 1000000000L;
    if (timer_settime(gWatchdog, 0, &once, nullptr) == 0) return;
  }
  itimerval once{};
  once.it_value.tv_sec = kNanos / 1000000000L;
  once.it_value.tv_usec = kNanos % 1000000000L / 1000;
  setitimer(ITIMER_REAL, &once, nullptr);
}

void OnEndSignal(int) {
  if (gEndSignalled) return;
  gEndSignalled = 1;
  StartWatchdog();
}

void ExitAtOnce(int) { _exit(gExitCode); }

// The process that forks, noted just before each fork.
pid_t gForkingParent = 0;
void NoteForkingParent() { gForkingParent = getpid(); }
// In the child: killed when the parent dies; the check after the setting
// catches a parent that died before it.
void DieWithParent() {
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != gForkingParent) _exit(1);
}

}  // namespace

void InstallEndSignals() {
  static const bool installed = [] {
    struct sigaction watchdog {};
    watchdog.sa_handler = ExitAtOnce;
    sigemptyset(&watchdog.sa_mask);
    sigaction(kWatchdogSignal, &watchdog, nullptr);
    sigevent fire{};
    fire.sigev_notify = SIGEV_SIGNAL;
    fire.sigev_signo = kWatchdogSignal;
    gWatchdogMade = timer_create(CLOCK_MONOTONIC, &fire, &gWatchdog) == 0;

    struct sigaction end {};
    end.sa_handler = OnEndSignal;
    sigemptyset(&end.sa_mask);
    for (int sig : kEndSignals) {
      // Started under nohup: a hangup stays ignored, as it was asked.
      struct sigaction before {};
      if (sig == SIGHUP && sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
      sigaction(sig, &end, nullptr);
    }
    return true;
  }();
  (void)installed;
}

bool EndSignalled() { return gEndSignalled != 0; }

void ExitOnEndSignals(int code) {
  gExitCode = code;
  // Asked to end before the failure came: it ends so now.
  if (gEndSignalled) _exit(code);
  struct sigaction end {};
  end.sa_handler = ExitAtOnce;
  sigemptyset(&end.sa_mask);
  sigset_t these;
  sigemptyset(&these);
  for (int sig : kEndSignals) {
    sigaction(sig, &end, nullptr);
    sigaddset(&these, sig);
  }
  pthread_sigmask(SIG_UNBLOCK, &these, nullptr);
}

void ChildrenDieWithThisProcess() {
  static const bool installed = pthread_atfork(NoteForkingParent, nullptr, DieWithParent) == 0;
  (void)installed;
}

std::thread StartThreadWithoutSignals(std::function<void()> body) {
  sigset_t all, before;
  sigfillset(&all);
  // A new thread inherits its creator's mask, so the block must precede its construction.
  pthread_sigmask(SIG_BLOCK, &all, &before);
  std::thread t(std::move(body));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return t;
}
