// What the single-instance lock's tests share: temporary directories,
// forked copies that ask for the lock or hold it, sockets bound as a
// squatter binds them, and the whole lock in places of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/posix/instance_lock.h"

using host::LockResult;

inline std::string MakeTempDir() {
  char pattern[] = "/tmp/lock-test-XXXXXX";
  const char* dir = mkdtemp(pattern);
  EXPECT_NE(dir, nullptr);
  return dir ? dir : "";
}

inline void RemoveTree(const std::string& path) {
  const std::string cmd = "rm -rf '" + path + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

inline std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline LockResult InDir(const std::string& dir, const std::string& name) { return AcquireFileLock(dir, name).result; }

// Runs `ask` in a forked child, which exits with the result.
inline LockResult InChild(const std::function<LockResult()>& ask) {
  const pid_t pid = fork();
  if (pid == 0) _exit(static_cast<int>(ask()));
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  return static_cast<LockResult>(WEXITSTATUS(status));
}

// Asks for the file lock in a forked child, which exits with the result.
inline LockResult AcquireInChild(const std::string& dir, const std::string& name) {
  return InChild([&] { return InDir(dir, name); });
}

// A child that runs `take` (its answer is `result`) and then waits until
// killed. With `execChild` it first starts a program of its own (`sleep`,
// whose pid is `grandchild`), which must not inherit any lock.
struct Holder {
  pid_t pid = -1;
  pid_t grandchild = -1;
  LockResult result = LockResult::Failed;
  Holder(const std::function<LockResult()>& take, bool execChild = false) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      const char r = static_cast<char>(take());
      pid_t started = -1;
      if (execChild) {
        // The grandchild's end closes at its exec: reading EOF means it runs `sleep`.
        int execd[2];
        if (pipe2(execd, O_CLOEXEC) != 0) _exit(9);
        started = fork();
        if (started == 0) {
          close(execd[0]);
          execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
          _exit(127);
        }
        close(execd[1]);
        char b;
        while (read(execd[0], &b, 1) > 0) {
        }
      }
      if (write(fds[1], &r, 1) != 1 || write(fds[1], &started, sizeof started) != sizeof started) _exit(9);
      for (;;) pause();
    }
    close(fds[1]);
    char r = static_cast<char>(LockResult::Failed);
    EXPECT_EQ(read(fds[0], &r, 1), 1);
    EXPECT_EQ(read(fds[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
    close(fds[0]);
    result = static_cast<LockResult>(r);
  }
  Holder(const std::string& dir, const std::string& name) : Holder([=] { return InDir(dir, name); }) {}
  void Kill() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~Holder() {
    Kill();
    if (grandchild > 0) {
      kill(grandchild, SIGKILL);
      waitpid(grandchild, nullptr, 0);
    }
  }
};

inline sockaddr_un AbstractAddress(const std::string& name, socklen_t& length) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return addr;
}

// Binds the abstract `name` (and listens on it when `listening`), as a
// squatter would; the descriptor, or -1.
inline int Squat(const std::string& name, bool listening) {
  socklen_t length = 0;
  const sockaddr_un addr = AbstractAddress(name, length);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0 ||
      (listening && listen(fd, 8) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

// True while something is bound to the abstract `name`.
inline bool NameInUse(const std::string& name) {
  const int fd = Squat(name, false);
  if (fd >= 0) close(fd);
  return fd < 0;
}

// A socket prefix no other test (and no running game) uses.
inline std::string PrivatePrefix() {
  static int n = 0;
  return "typesaber-test/" + std::to_string(getpid()) + "-" + std::to_string(++n) + "/";
}

inline constexpr uid_t kNobody = 65534;

inline long long MillisSince(const timespec& start) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
}

inline timespec Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

// The whole lock, the file and the socket together, in places of its own.
class UserLock : public ::testing::Test {
 protected:
  void SetUp() override {
    base = MakeTempDir();
    places = {base + "/run", base + "/fallback", PrivatePrefix()};
    ASSERT_EQ(mkdir(places.runtimeDirectory.c_str(), 0700), 0);
  }
  void TearDown() override { RemoveTree(base); }
  LockResult Ask(const std::string& name) { return AcquireUserLock(name, places).result; }
  std::string Socket(const std::string& name) const { return LockSocketName(places.socketPrefix, name); }
  std::string base;
  LockPlaces places;
};
