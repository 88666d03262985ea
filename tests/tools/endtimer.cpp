// Asks a running program to end and times how long it takes: either the
// window's close (a WM_DELETE_WINDOW client message, as a window manager's
// close box sends) or a signal: SIGTERM (as a session that logs out sends),
// SIGINT (Ctrl+C in its terminal) or SIGHUP (its terminal closed). The time
// runs from the moment the request has been delivered to the X server (or
// the signal sent) until the process has ended, watched through a pidfd.
// A signal needs no window: the id may be 0.
// Or `run`: the command after the deadline (xdotool key alt+F4, as the
// keyboard would), timed from the moment it has ended, its keys sent.
// Usage: endtimer <pid> <window id> close|term|int|hup [deadline ms]
//        endtimer <pid> <window id> run <deadline ms> <command> [args...]
// Prints "ended after N.N ms", or "still running after N ms" and exits 1.
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

}  // namespace

// The signal a request names; 0 for the close.
int SignalOf(const char* how) {
  if (std::strcmp(how, "term") == 0) return SIGTERM;
  if (std::strcmp(how, "int") == 0) return SIGINT;
  if (std::strcmp(how, "hup") == 0) return SIGHUP;
  return 0;
}

int main(int argc, char** argv) {
  const bool run = argc >= 6 && std::strcmp(argv[3], "run") == 0;
  if (argc < 4 || (std::strcmp(argv[3], "close") != 0 && SignalOf(argv[3]) == 0 && !run)) {
    std::fprintf(stderr,
                 "usage: endtimer <pid> <window id> close|term|int|hup [deadline ms]\n"
                 "       endtimer <pid> <window id> run <deadline ms> <command> [args...]\n");
    return 2;
  }
  const pid_t pid = static_cast<pid_t>(std::atol(argv[1]));
  const Window window = std::strtoul(argv[2], nullptr, 0);
  const int deadlineMs = argc > 4 ? std::atoi(argv[4]) : 10000;
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    std::perror("endtimer: pidfd_open");
    return 2;
  }
  double sent = 0;
  if (run) {
    const pid_t child = fork();
    if (child == 0) {
      execvp(argv[5], argv + 5);
      _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "endtimer: %s failed\n", argv[5]);
      return 2;
    }
    sent = NowMs();
  } else if (const int sig = SignalOf(argv[3])) {
    sent = NowMs();
    if (kill(pid, sig) != 0) {
      std::perror("endtimer: kill");
      return 2;
    }
  } else {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
      std::fprintf(stderr, "endtimer: cannot open the display\n");
      return 2;
    }
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &ev);
    XSync(display, False);  // delivered to the server: from here the program has it
    sent = NowMs();
    XCloseDisplay(display);
  }
  std::fprintf(stderr, "sent\n");
  pollfd p{pidfd, POLLIN, 0};
  const int ready = poll(&p, 1, deadlineMs);
  const double elapsed = NowMs() - sent;
  if (ready == 1) {
    std::printf("ended after %.1f ms\n", elapsed);
    return 0;
  }
  std::printf("still running after %.0f ms\n", elapsed);
  return 1;
}
