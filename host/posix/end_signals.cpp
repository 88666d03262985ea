/*
 * Turns end signals into a flag to poll or, later, into an immediate _exit, and sets what forked
 * children and new threads inherit. ExitOnEndSignals replaces the handlers of InstallEndSignals,
 * so it must come after it.
 */
#include "host/posix/end_signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <utility>

namespace {

volatile std::sig_atomic_t gEndSignalled = 0;
void OnEndSignal(int) { gEndSignalled = 1; }

volatile std::sig_atomic_t gExitCode = 1;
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
  // sa_flags stays 0, without SA_RESTART, so a blocking wait returns with EINTR.
  struct sigaction end {};
  end.sa_handler = OnEndSignal;
  sigemptyset(&end.sa_mask);
  sigaction(SIGTERM, &end, nullptr);
  sigaction(SIGINT, &end, nullptr);
}

bool EndSignalled() { return gEndSignalled != 0; }

void ExitOnEndSignals(int code) {
  // Set before the handlers go in: a signal may come right after sigaction.
  gExitCode = code;
  struct sigaction end {};
  end.sa_handler = ExitAtOnce;
  sigemptyset(&end.sa_mask);
  sigset_t these;
  sigemptyset(&these);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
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
