// Starts several copies of a program at the same moment, as a launcher or a
// session restore that starts it more than once would: every copy is forked
// first and waits on one pipe, and closing that pipe lets them all exec at
// once. Prints one line each, flushed at once:
//   start <pid>                 a copy is ready to run (all before "go")
//   go                          they were let go
//   end <pid> exit <n>          a copy ended ...
//   end <pid> signal <n>        ... or was killed
// and exits 0 once every copy has ended. With --apart MICROS the copies are
// let go one after another, MICROS microseconds apart, in the order started.
// Usage: together [--apart MICROS] COUNT program args...
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  long apartMicros = 0;
  if (argc >= 3 && std::strcmp(argv[1], "--apart") == 0) {
    apartMicros = std::atol(argv[2]);
    argv += 2;
    argc -= 2;
  }
  const int count = argc >= 3 ? std::atoi(argv[1]) : 0;
  if (count < 1 || apartMicros < 0) {
    std::fprintf(stderr, "usage: together [--apart MICROS] COUNT program args...\n");
    return 2;
  }
  int gate[2];
  if (pipe(gate) != 0) {
    std::perror("together: pipe");
    return 1;
  }
  std::vector<pid_t> pids;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid < 0) {
      std::perror("together: fork");
      return 1;
    }
    if (pid == 0) {
      close(gate[1]);
      char b;
      while (read(gate[0], &b, 1) < 0 && errno == EINTR) {
      }
      close(gate[0]);
      const long wait = apartMicros * i;
      const timespec pause{wait / 1000000, (wait % 1000000) * 1000};
      if (wait > 0) nanosleep(&pause, nullptr);
      execvp(argv[2], argv + 2);
      _exit(127);
    }
    pids.push_back(pid);
    std::printf("start %d\n", static_cast<int>(pid));
  }
  std::printf("go\n");
  std::fflush(stdout);
  close(gate[1]);  // every copy's read returns now
  close(gate[0]);
  for (size_t left = pids.size(); left > 0;) {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (WIFEXITED(status)) std::printf("end %d exit %d\n", static_cast<int>(pid), WEXITSTATUS(status));
    else if (WIFSIGNALED(status)) std::printf("end %d signal %d\n", static_cast<int>(pid), WTERMSIG(status));
    else continue;
    std::fflush(stdout);
    --left;
  }
  return 0;
}
