// The per-user single-instance lock: held against other processes, gone with
// its holder, and never led outside its directory by a name or a planted link.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "screen/instance_lock.h"

namespace {

using host::LockResult;

std::string MakeTempDir() {
  char pattern[] = "/tmp/lock-test-XXXXXX";
  const char* dir = mkdtemp(pattern);
  EXPECT_NE(dir, nullptr);
  return dir ? dir : "";
}

void RemoveTree(const std::string& path) {
  const std::string cmd = "rm -rf '" + path + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

std::vector<std::string> Entries(const std::string& dir) {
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

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Asks for the lock in a forked child, which exits with the result.
LockResult AcquireInChild(const std::string& dir, const std::string& name) {
  const pid_t pid = fork();
  if (pid == 0) _exit(static_cast<int>(AcquireUserLockIn(dir, name)));
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  return static_cast<LockResult>(WEXITSTATUS(status));
}

// A child that takes the lock and keeps it until killed.
struct Holder {
  pid_t pid = -1;
  LockResult result = LockResult::Failed;
  Holder(const std::string& dir, const std::string& name) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      const char r = static_cast<char>(AcquireUserLockIn(dir, name));
      if (write(fds[1], &r, 1) != 1) _exit(9);
      for (;;) pause();
    }
    close(fds[1]);
    char r = static_cast<char>(LockResult::Failed);
    EXPECT_EQ(read(fds[0], &r, 1), 1);
    close(fds[0]);
    result = static_cast<LockResult>(r);
  }
  void Kill() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~Holder() { Kill(); }
};

class InstanceLock : public ::testing::Test {
 protected:
  void SetUp() override {
    base = MakeTempDir();
    dir = base + "/locks";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  }
  void TearDown() override { RemoveTree(base); }
  std::string base, dir;
};

TEST_F(InstanceLock, SecondProcessFindsItHeld) {
  ASSERT_EQ(AcquireUserLockIn(dir, "QKZWtypesaber"), LockResult::Acquired);
  EXPECT_EQ(AcquireInChild(dir, "QKZWtypesaber"), LockResult::HeldByOther);
  // Another name is another lock.
  EXPECT_EQ(AcquireInChild(dir, "QKZWother"), LockResult::Acquired);
  // The holder asking again still holds it.
  EXPECT_EQ(AcquireUserLockIn(dir, "QKZWtypesaber"), LockResult::Acquired);
}

TEST_F(InstanceLock, KilledHolderLeavesNoLock) {
  Holder holder(dir, "QKZWgame");
  ASSERT_EQ(holder.result, LockResult::Acquired);
  EXPECT_EQ(AcquireUserLockIn(dir, "QKZWgame"), LockResult::HeldByOther);
  holder.Kill();
  // The file stays behind, but the lock went with the process.
  struct stat st {};
  ASSERT_EQ(stat((dir + "/" + LockFileName("QKZWgame")).c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(AcquireUserLockIn(dir, "QKZWgame"), LockResult::Acquired);
  EXPECT_EQ(AcquireInChild(dir, "QKZWgame"), LockResult::HeldByOther);
}

TEST_F(InstanceLock, ExistingFileIsNeitherTruncatedNorWritten) {
  const std::string path = dir + "/" + LockFileName("QKZWkeep");
  { std::ofstream(path) << "left by someone"; }
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(AcquireUserLockIn(dir, "QKZWkeep"), LockResult::Acquired);
  EXPECT_EQ(ReadAll(path), "left by someone");
}

TEST(LockFileNameTest, HostileNamesStayOneSafeFileName) {
  const std::vector<std::string> names = {
      "QKZWtypesaber", "QKZW../../etc/passwd", "QKZW/abs/path", "..", ".", "", "a/b", "a%2Fb",
      "QKZW\x01\n\t\x7F", "QKZW\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x97",
      "QKZW" + std::string(1000, 'x'), "QKZW" + std::string(1000, 'x') + "y",
      "QKZW" + std::string(300, '/'),
  };
  std::set<std::string> files;
  for (const std::string& n : names) {
    const std::string f = LockFileName(n);
    SCOPED_TRACE(f);
    EXPECT_EQ(f.find('/'), std::string::npos);
    EXPECT_NE(f, ".");
    EXPECT_NE(f, "..");
    EXPECT_LE(f.size(), 255u);
    for (unsigned char c : f) {
      EXPECT_GE(c, 0x20);
      EXPECT_LT(c, 0x7F);
    }
    files.insert(f);
  }
  EXPECT_EQ(files.size(), names.size()) << "different names must give different files";
  EXPECT_EQ(LockFileName("QKZWtypesaber"), "QKZWtypesaber.lock");
}

TEST_F(InstanceLock, HostileNamesCreateFilesOnlyInsideTheDirectory) {
  const std::vector<std::string> names = {"QKZW../../escape", "../x", "..", "/tmp/evil",
                                          "QKZW" + std::string(400, 'z'), "QKZW\x02\x03"};
  for (const std::string& n : names) EXPECT_EQ(AcquireUserLockIn(dir, n), LockResult::Acquired);
  EXPECT_EQ(Entries(dir).size(), names.size());
  EXPECT_EQ(Entries(base), std::vector<std::string>{"locks"});
  struct stat st {};
  EXPECT_NE(lstat("/tmp/evil.lock", &st), 0);
}

TEST_F(InstanceLock, PlantedSymlinkIsRefusedAndItsTargetUntouched) {
  const std::string other = MakeTempDir();
  const std::string target = other + "/precious";
  { std::ofstream(target) << "do not touch"; }
  ASSERT_EQ(chmod(target.c_str(), 0644), 0);
  ASSERT_EQ(symlink(target.c_str(), (dir + "/" + LockFileName("QKZWlinked")).c_str()), 0);
  EXPECT_EQ(AcquireUserLockIn(dir, "QKZWlinked"), LockResult::Failed);
  EXPECT_EQ(ReadAll(target), "do not touch");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // A dangling link must not create its target either.
  const std::string missing = other + "/created";
  ASSERT_EQ(symlink(missing.c_str(), (dir + "/" + LockFileName("QKZWdangling")).c_str()), 0);
  EXPECT_EQ(AcquireUserLockIn(dir, "QKZWdangling"), LockResult::Failed);
  EXPECT_NE(lstat(missing.c_str(), &st), 0);
  RemoveTree(other);
}

TEST_F(InstanceLock, NonRegularLockFileIsRefused) {
  ASSERT_EQ(mkdir((dir + "/" + LockFileName("QKZWdir")).c_str(), 0700), 0);
  EXPECT_EQ(AcquireUserLockIn(dir, "QKZWdir"), LockResult::Failed);
  ASSERT_EQ(mkfifo((dir + "/" + LockFileName("QKZWfifo")).c_str(), 0600), 0);
  EXPECT_EQ(AcquireUserLockIn(dir, "QKZWfifo"), LockResult::Failed);
}

TEST_F(InstanceLock, UnsafeDirectoriesAreRefused) {
  // Missing.
  EXPECT_EQ(AcquireUserLockIn(base + "/missing", "QKZWa"), LockResult::Failed);
  // Writable by others.
  const std::string open = base + "/open";
  ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  EXPECT_EQ(AcquireUserLockIn(open, "QKZWa"), LockResult::Failed);
  ASSERT_EQ(chmod(open.c_str(), 0770), 0);
  EXPECT_EQ(AcquireUserLockIn(open, "QKZWa"), LockResult::Failed);
  EXPECT_TRUE(Entries(open).empty());
  // A symlink to a good directory.
  const std::string link = base + "/link";
  ASSERT_EQ(symlink(dir.c_str(), link.c_str()), 0);
  EXPECT_EQ(AcquireUserLockIn(link, "QKZWa"), LockResult::Failed);
  EXPECT_TRUE(Entries(dir).empty());
  // A file where the directory should be.
  { std::ofstream(base + "/file") << "x"; }
  EXPECT_EQ(AcquireUserLockIn(base + "/file", "QKZWa"), LockResult::Failed);
}

TEST_F(InstanceLock, RuntimeDirectoryIsUsedWhenPrivate) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedValue = saved ? saved : "";
  const std::string name = "QKZWruntime-test-" + std::to_string(getpid());
  ASSERT_EQ(setenv("XDG_RUNTIME_DIR", dir.c_str(), 1), 0);
  EXPECT_EQ(AcquireUserLock(name), LockResult::Acquired);
  EXPECT_EQ(Entries(dir), std::vector<std::string>{LockFileName(name)});
  const pid_t pid = fork();
  if (pid == 0) _exit(static_cast<int>(AcquireUserLock(name)));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(static_cast<LockResult>(WEXITSTATUS(status)), LockResult::HeldByOther);

  // A runtime directory others can write to is not trusted: the private
  // directory under /tmp is used instead.
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  const std::string fallbackName = name + "-fallback";
  EXPECT_EQ(AcquireUserLock(fallbackName), LockResult::Acquired);
  const std::string privateDir = "/tmp/typesaber-" + std::to_string(geteuid());
  struct stat st {};
  ASSERT_EQ(lstat(privateDir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  const std::string fallbackFile = privateDir + "/" + LockFileName(fallbackName);
  EXPECT_EQ(lstat(fallbackFile.c_str(), &st), 0);
  unlink(fallbackFile.c_str());
  EXPECT_EQ(Entries(dir).size(), 1u);

  if (saved) setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
