#include "host/posix/end_signals.h"

#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <utility>

namespace {

volatile std::sig_atomic_t gEndSignalled = 0;
void OnEndSignal(int) { gEndSignalled = 1; }

}  // namespace

void InstallEndSignals() {
  struct sigaction end {};
  end.sa_handler = OnEndSignal;
  sigemptyset(&end.sa_mask);
  sigaction(SIGTERM, &end, nullptr);
  sigaction(SIGINT, &end, nullptr);
}

bool EndSignalled() { return gEndSignalled != 0; }

std::thread StartThreadWithoutSignals(std::function<void()> body) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  std::thread t(std::move(body));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return t;
}
