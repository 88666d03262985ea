// Runs a program and reports how it ended as the kernel tells it (the wait
// status), not as a shell folds it into one number: "signal N core|nocore T"
// or "exit N T", T the wall-clock milliseconds (as `date +%s%3N`) at which it
// ended. The program's pid goes to PIDFILE as soon as it runs.
// Usage: waitstatus PIDFILE STATUSFILE program args...
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Written whole or not at all: the test polls for the file.
bool WriteFile(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return false;
  std::fputs(text.c_str(), f);
  if (std::fclose(f) != 0) return false;
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

long long NowMillis() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: waitstatus PIDFILE STATUSFILE program args...\n");
    return 2;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return 1;
  }
  if (pid == 0) {
    execvp(argv[3], argv + 3);
    std::perror(argv[3]);
    _exit(127);
  }
  WriteFile(argv[1], std::to_string(pid) + "\n");
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      std::perror("waitpid");
      return 1;
    }
  }
  const long long at = NowMillis();
  char line[96];
  if (WIFSIGNALED(status)) {
    std::snprintf(line, sizeof line, "signal %d %s %lld\n", WTERMSIG(status), WCOREDUMP(status) ? "core" : "nocore", at);
  } else {
    std::snprintf(line, sizeof line, "exit %d %lld\n", WEXITSTATUS(status), at);
  }
  return WriteFile(argv[2], line) ? 0 : 1;
}
