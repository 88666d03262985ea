// The per-user single-instance lock: held against other processes, gone with
// its holder, never led outside its directory by a name or a planted link,
// and neither moved by the environment nor beaten by deleting, swapping or
// squatting what it is made of.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/posix/instance_lock.h"
#include "tests/support/lock_test_support.h"

namespace {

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
  ASSERT_EQ(InDir(dir, "QKZWtypesaber"), LockResult::Acquired);
  EXPECT_EQ(AcquireInChild(dir, "QKZWtypesaber"), LockResult::HeldByOther);
  // Another name is another lock.
  EXPECT_EQ(AcquireInChild(dir, "QKZWother"), LockResult::Acquired);
  // The holder asking again still holds it.
  EXPECT_EQ(InDir(dir, "QKZWtypesaber"), LockResult::Acquired);
}

TEST_F(InstanceLock, KilledHolderLeavesNoLock) {
  Holder holder(dir, "QKZWgame");
  ASSERT_EQ(holder.result, LockResult::Acquired);
  EXPECT_EQ(InDir(dir, "QKZWgame"), LockResult::HeldByOther);
  holder.Kill();
  // The file stays behind, but the lock went with the process.
  struct stat st {};
  ASSERT_EQ(stat((dir + "/" + LockFileName("QKZWgame")).c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(InDir(dir, "QKZWgame"), LockResult::Acquired);
  EXPECT_EQ(AcquireInChild(dir, "QKZWgame"), LockResult::HeldByOther);
}

TEST_F(InstanceLock, ExistingFileIsNeitherTruncatedNorWritten) {
  const std::string path = dir + "/" + LockFileName("QKZWkeep");
  { std::ofstream(path) << "left by someone"; }
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(InDir(dir, "QKZWkeep"), LockResult::Acquired);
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
  for (const std::string& n : names) EXPECT_EQ(InDir(dir, n), LockResult::Acquired);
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
  const host::LockOutcome linked = AcquireFileLock(dir, "QKZWlinked");
  EXPECT_EQ(linked.result, LockResult::Failed);
  EXPECT_EQ(linked.detail, dir + "/QKZWlinked.lock is a symbolic link");
  EXPECT_EQ(ReadAll(target), "do not touch");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // A dangling link must not create its target either.
  const std::string missing = other + "/created";
  ASSERT_EQ(symlink(missing.c_str(), (dir + "/" + LockFileName("QKZWdangling")).c_str()), 0);
  EXPECT_EQ(InDir(dir, "QKZWdangling"), LockResult::Failed);
  EXPECT_NE(lstat(missing.c_str(), &st), 0);
  RemoveTree(other);
}

TEST_F(InstanceLock, NonRegularLockFileIsRefused) {
  ASSERT_EQ(mkdir((dir + "/" + LockFileName("QKZWdir")).c_str(), 0700), 0);
  EXPECT_EQ(InDir(dir, "QKZWdir"), LockResult::Failed);
  ASSERT_EQ(mkfifo((dir + "/" + LockFileName("QKZWfifo")).c_str(), 0600), 0);
  const host::LockOutcome fifo = AcquireFileLock(dir, "QKZWfifo");
  EXPECT_EQ(fifo.result, LockResult::Failed);
  EXPECT_EQ(fifo.detail, dir + "/QKZWfifo.lock is not a regular file of this user (owner uid " +
                             std::to_string(geteuid()) + ", mode 0600)");
}

TEST_F(InstanceLock, UnsafeDirectoriesAreRefused) {
  // Missing.
  EXPECT_EQ(InDir(base + "/missing", "QKZWa"), LockResult::Failed);
  // Writable by others.
  const std::string open = base + "/open";
  ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  const host::LockOutcome writable = AcquireFileLock(open, "QKZWa");
  EXPECT_EQ(writable.result, LockResult::Failed);
  EXPECT_EQ(writable.detail, open + " is not a private directory of this user (owner uid " +
                                 std::to_string(geteuid()) + ", mode 0777)");
  ASSERT_EQ(chmod(open.c_str(), 0770), 0);
  EXPECT_EQ(InDir(open, "QKZWa"), LockResult::Failed);
  EXPECT_TRUE(Entries(open).empty());
  // A symlink to a good directory.
  const std::string link = base + "/link";
  ASSERT_EQ(symlink(dir.c_str(), link.c_str()), 0);
  const host::LockOutcome linked = AcquireFileLock(link, "QKZWa");
  EXPECT_EQ(linked.result, LockResult::Failed);
  EXPECT_EQ(linked.detail.rfind(link + " is a symbolic link, not a private directory of this user (owner uid ", 0), 0u)
      << linked.detail;
  EXPECT_TRUE(Entries(dir).empty());
  // A file where the directory should be.
  { std::ofstream(base + "/file") << "x"; }
  EXPECT_EQ(InDir(base + "/file", "QKZWa"), LockResult::Failed);
}

// --- the whole lock: the file and the socket together ---------------------

TEST(UserLockPlacesTest, FollowTheUidAndNothingElse) {
  const std::string uid = std::to_string(geteuid());
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedValue = saved ? saved : "";
  const std::vector<const char*> environments = {"/tmp", "/elsewhere", "relative", "", nullptr};
  for (const char* value : environments) {
    SCOPED_TRACE(value ? value : "(unset)");
    if (value) ASSERT_EQ(setenv("XDG_RUNTIME_DIR", value, 1), 0);
    else ASSERT_EQ(unsetenv("XDG_RUNTIME_DIR"), 0);
    const LockPlaces p = UserLockPlaces();
    EXPECT_EQ(p.runtimeDirectory, "/run/user/" + uid);
    EXPECT_EQ(p.fallbackDirectory, "/tmp/typesaber-" + uid);
    EXPECT_EQ(LockSocketName(p.socketPrefix, "QKZWtypesaber"), "typesaber/" + uid + "/QKZWtypesaber.lock");
  }
  if (saved) setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");

  // Long names fit an abstract socket's 107 bytes and stay apart.
  const std::string a = LockSocketName("typesaber/", "QKZW" + std::string(300, 'a'));
  const std::string b = LockSocketName("typesaber/", "QKZW" + std::string(300, 'a') + "b");
  EXPECT_LE(a.size(), 107u);
  EXPECT_LE(b.size(), 107u);
  EXPECT_NE(a, b);
}

// The home is the password database's, whatever $HOME says.
TEST(UserLockPlacesTest, TheHomeComesFromThePasswordDatabase) {
  const passwd* pw = getpwuid(geteuid());
  const std::string want = pw && pw->pw_dir && pw->pw_dir[0] == '/' ? pw->pw_dir : "";
  const char* saved = std::getenv("HOME");
  const std::string savedValue = saved ? saved : "";
  for (const char* value : {"/tmp", "/elsewhere", "", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(value ? value : "(unset)");
    if (value) ASSERT_EQ(setenv("HOME", value, 1), 0);
    else ASSERT_EQ(unsetenv("HOME"), 0);
    EXPECT_EQ(UserLockPlaces().homeDirectory, want);
  }
  if (saved) setenv("HOME", savedValue.c_str(), 1);
  else unsetenv("HOME");
  // One directory a machine: a home shared over the network holds one lock
  // for each machine, and the name is a plain file name.
  const std::string dir = HomeLockDirectory("/h");
  ASSERT_EQ(dir.rfind("/h/.cache/typesaber-", 0), 0u) << dir;
  const std::string machine = dir.substr(std::strlen("/h/.cache/typesaber-"));
  EXPECT_FALSE(machine.empty());
  EXPECT_EQ(machine.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-"),
            std::string::npos) << machine;
  EXPECT_NE(machine, ".");
  EXPECT_NE(machine, "..");
}

// Without a private runtime directory the lock goes under the home, made
// private (~/.cache too, when it is missing): a copy with a /tmp and a
// network namespace of its own (another fallback, another socket) still
// finds the holder there, and a /tmp fallback someone else planted plays
// no part. A home that is not this user's directory leaves the /tmp one.
TEST_F(UserLock, WithoutARuntimeDirectoryTheHomeHoldsTheLock) {
  const std::string name = "QKZWhome";
  LockPlaces home = places;
  home.runtimeDirectory = base + "/missing";
  home.homeDirectory = base + "/home";
  ASSERT_EQ(mkdir(home.homeDirectory.c_str(), 0755), 0);
  const mode_t umaskBefore = umask(0777);
  Holder holder([&] { return AcquireUserLock(name, home).result; });
  umask(umaskBefore);
  ASSERT_EQ(holder.result, LockResult::Acquired);
  const std::string dir = HomeLockDirectory(home.homeDirectory);
  EXPECT_EQ(Entries(dir), std::vector<std::string>{LockFileName(name)});
  for (const std::string& made : {home.homeDirectory + "/.cache", dir}) {
    struct stat st {};
    ASSERT_EQ(lstat(made.c_str(), &st), 0) << made;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << made;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
  }
  struct stat st {};
  EXPECT_NE(lstat(home.fallbackDirectory.c_str(), &st), 0) << "the /tmp fallback was made as well";

  // A sandboxed copy: its own /tmp, its own network namespace.
  LockPlaces sandboxed = home;
  sandboxed.fallbackDirectory = base + "/private-tmp/typesaber";
  sandboxed.socketPrefix = PrivatePrefix();
  EXPECT_EQ(InChild([&] { return AcquireUserLock(name, sandboxed).result; }), LockResult::HeldByOther);

  // A /tmp fallback planted by someone else changes nothing.
  if (geteuid() == 0) {
    ASSERT_EQ(mkdir(home.fallbackDirectory.c_str(), 0700), 0);
    ASSERT_EQ(chown(home.fallbackDirectory.c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(InChild([&] { return AcquireUserLock(name, sandboxed).result; }), LockResult::HeldByOther);
    EXPECT_EQ(InChild([&] { return AcquireUserLock("QKZWhome2", home).result; }), LockResult::Acquired);
    ASSERT_EQ(rmdir(home.fallbackDirectory.c_str()), 0);
  }
  holder.Kill();
  EXPECT_EQ(InChild([&] { return AcquireUserLock(name, sandboxed).result; }), LockResult::Acquired);

  // Not a home of this user's: missing, a file, or (as root) another user's.
  struct Case {
    const char* what;
    std::string path;
    std::function<void()> prepare;
  };
  const std::string file = base + "/home-file";
  const std::string others = base + "/home-others";
  std::vector<Case> cases = {
      {"missing", base + "/no-home", [] {}},
      {"a file", file, [&] { std::ofstream(file) << "x"; }},
  };
  if (geteuid() == 0)
    cases.push_back({"another user's", others, [&] {
                       ASSERT_EQ(mkdir(others.c_str(), 0755), 0);
                       ASSERT_EQ(chown(others.c_str(), kNobody, kNobody), 0);
                     }});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    LockPlaces elsewhere = home;
    elsewhere.homeDirectory = c.path;
    elsewhere.fallbackDirectory = base + "/tmp-" + std::to_string(&c - cases.data());
    EXPECT_EQ(InChild([&] { return AcquireUserLock("QKZWnohome", elsewhere).result; }), LockResult::Acquired);
    EXPECT_EQ(Entries(elsewhere.fallbackDirectory), std::vector<std::string>{LockFileName("QKZWnohome")});
    EXPECT_NE(lstat((c.path + "/.cache").c_str(), &st), 0) << "something was made in it";
  }
}

TEST_F(UserLock, RuntimeDirectoryWhenPrivateElseAFallbackMadePrivate) {
  const std::string name = "QKZWplaces";
  ASSERT_EQ(Ask(name), LockResult::Acquired);
  EXPECT_EQ(Entries(places.runtimeDirectory), std::vector<std::string>{LockFileName(name)});
  EXPECT_TRUE(NameInUse(Socket(name)));
  EXPECT_EQ(Ask(name), LockResult::Acquired) << "asking again for a lock held";
  EXPECT_EQ(InChild([&] { return Ask(name); }), LockResult::HeldByOther);

  // A runtime directory others can write to is not trusted: the fallback is
  // made instead, with mode 0700 whatever the umask.
  ASSERT_EQ(chmod(places.runtimeDirectory.c_str(), 0777), 0);
  const mode_t umaskBefore = umask(0777);
  const LockResult fallback = Ask("QKZWfallback");
  umask(umaskBefore);
  EXPECT_EQ(fallback, LockResult::Acquired);
  struct stat st {};
  ASSERT_EQ(lstat(places.fallbackDirectory.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(Entries(places.fallbackDirectory), std::vector<std::string>{LockFileName("QKZWfallback")});
  EXPECT_EQ(Entries(places.runtimeDirectory).size(), 1u);

  // A fallback of ours with any other mode is refused for the file; the
  // socket still makes the lock ours.
  ASSERT_EQ(chmod(places.fallbackDirectory.c_str(), 0755), 0);
  const host::LockOutcome file = AcquireFileLock(places.fallbackDirectory, "QKZWloose", true);
  EXPECT_EQ(file.result, LockResult::Failed);
  EXPECT_EQ(file.detail, places.fallbackDirectory + " is not a private directory of this user (owner uid " +
                             std::to_string(geteuid()) + ", mode 0755)");
  EXPECT_EQ(Ask("QKZWloose"), LockResult::Acquired);
  EXPECT_EQ(Entries(places.fallbackDirectory).size(), 1u);
  EXPECT_EQ(InChild([&] { return Ask("QKZWloose"); }), LockResult::HeldByOther);
}

// Each bypass of a lock kept in a file alone: the copy that holds the lock
// is found through its socket, wherever the second copy's file lock ends up.
TEST_F(UserLock, DeletedSwappedOrElsewhereTheSocketStillFindsTheHolder) {
  const std::string name = "QKZWbypass";
  Holder holder([&] { return Ask(name); });
  ASSERT_EQ(holder.result, LockResult::Acquired);
  const std::string file = places.runtimeDirectory + "/" + LockFileName(name);

  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::function<LockResult()> ask;
  };
  LockPlaces elsewhere = places;
  elsewhere.runtimeDirectory = base + "/other-run";
  ASSERT_EQ(mkdir(elsewhere.runtimeDirectory.c_str(), 0700), 0);
  LockPlaces noRuntime = places;
  noRuntime.runtimeDirectory = base + "/missing";
  const Case cases[] = {
      {"another directory", [] {}, [&] { return AcquireUserLock(name, elsewhere).result; }},
      {"no runtime directory (the fallback)", [] {}, [&] { return AcquireUserLock(name, noRuntime).result; }},
      {"the file deleted", [&] { ASSERT_EQ(unlink(file.c_str()), 0); }, [&] { return Ask(name); }},
      {"the directory swapped",
       [&] {
         ASSERT_EQ(rename(places.runtimeDirectory.c_str(), (base + "/run-old").c_str()), 0);
         ASSERT_EQ(mkdir(places.runtimeDirectory.c_str(), 0700), 0);
       },
       [&] { return Ask(name); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    EXPECT_EQ(InChild(c.ask), LockResult::HeldByOther);
    const host::LockOutcome here = AcquireUserLock(name, places);
    EXPECT_EQ(here.result, LockResult::HeldByOther);
    EXPECT_EQ(here.detail, "the socket @" + Socket(name) + " is held by process " + std::to_string(holder.pid) +
                               " of this user");
  }
  // A copy that found the lock held keeps nothing of it.
  EXPECT_TRUE(Entries(places.runtimeDirectory).size() <= 1u);
  holder.Kill();
  EXPECT_EQ(Ask(name), LockResult::Acquired);
}

// And the file alone still finds a holder whose socket is another.
TEST_F(UserLock, TheFileFindsAHolderWhoseSocketIsAnother) {
  Holder holder([&] { return Ask("QKZWfile"); });
  ASSERT_EQ(holder.result, LockResult::Acquired);
  LockPlaces otherSocket = places;
  otherSocket.socketPrefix = PrivatePrefix();
  const timespec start = Now();
  const host::LockOutcome second = AcquireUserLock("QKZWfile", otherSocket);
  const long long waited = MillisSince(start);
  std::printf("a file held by a copy of ours: found held after %lld ms\n", waited);
  EXPECT_EQ(second.result, LockResult::HeldByOther);
  // It waits a while for a copy that may be ending, and no more.
  EXPECT_LT(waited, 1000);
  EXPECT_EQ(second.detail, places.runtimeDirectory + "/QKZWfile.lock is locked by another copy");
  // Nothing kept: once the holder is gone the lock is free for us.
  EXPECT_FALSE(NameInUse(LockSocketName(otherSocket.socketPrefix, "QKZWfile")));
  holder.Kill();
  EXPECT_EQ(AcquireUserLock("QKZWfile", otherSocket).result, LockResult::Acquired);
}

TEST_F(UserLock, AKilledHolderLeavesNothingAndNoProgramItStartedKeepsIt) {
  Holder holder([&] { return Ask("QKZWkilled"); }, /*execChild=*/true);
  ASSERT_EQ(holder.result, LockResult::Acquired);
  ASSERT_GT(holder.grandchild, 0);
  EXPECT_EQ(Ask("QKZWkilled"), LockResult::HeldByOther);
  EXPECT_TRUE(NameInUse(Socket("QKZWkilled")));
  holder.Kill();
  // The program it started still runs, and holds neither the socket nor the file.
  ASSERT_EQ(kill(holder.grandchild, 0), 0);
  EXPECT_FALSE(NameInUse(Socket("QKZWkilled")));
  EXPECT_EQ(InDir(places.runtimeDirectory, "QKZWkilled"), LockResult::Acquired);
  EXPECT_EQ(Ask("QKZWkilled"), LockResult::Acquired);
  EXPECT_EQ(InChild([&] { return Ask("QKZWkilled"); }), LockResult::HeldByOther);
}

// A name bound but never listened on (a copy of ours that has not got that
// far, or anyone at all) proves nothing: the file decides.
TEST_F(UserLock, ABoundNameThatTakesNoConnectionIsIgnored) {
  const int squatter = Squat(Socket("QKZWbound"), false);
  ASSERT_GE(squatter, 0);
  EXPECT_EQ(Ask("QKZWbound"), LockResult::Acquired);
  EXPECT_EQ(InChild([&] { return Ask("QKZWbound"); }), LockResult::HeldByOther);

  // With the file refused as well, nothing can be taken: both are named.
  LockPlaces linked = places;
  linked.runtimeDirectory = base + "/missing";
  ASSERT_EQ(symlink(places.runtimeDirectory.c_str(), linked.fallbackDirectory.c_str()), 0);
  const int squatter2 = Squat(Socket("QKZWrefused"), false);
  ASSERT_GE(squatter2, 0);
  const host::LockOutcome refused = AcquireUserLock("QKZWrefused", linked);
  EXPECT_EQ(refused.result, LockResult::Failed);
  const std::string prefix = linked.fallbackDirectory +
                             " is a symbolic link, not a private directory of this user (owner uid " +
                             std::to_string(geteuid()) + ", mode 0777); ";
  EXPECT_EQ(refused.detail, prefix + "the socket @" + LockSocketName(places.socketPrefix, "QKZWrefused") +
                                " is bound by a process that takes no connection");
  close(squatter);
  close(squatter2);
}

// Another user can bind our socket's name first (the abstract namespace has
// no permissions) and make our /tmp fallback first. Needs root, to be
// another user.
TEST_F(UserLock, SquattedByAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user (uid " << kNobody << ")";
  const std::string name = "QKZWsquatted";
  const std::string ours = Socket(name);  // named after our uid, not the squatter's
  Holder squatter([&] {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return LockResult::Failed;
    return Squat(ours, true) >= 0 ? LockResult::Acquired : LockResult::Failed;
  });
  ASSERT_EQ(squatter.result, LockResult::Acquired);
  ASSERT_TRUE(NameInUse(ours));

  // The socket is ignored; the file in a private directory decides.
  EXPECT_EQ(Ask(name), LockResult::Acquired);
  EXPECT_EQ(Entries(places.runtimeDirectory), std::vector<std::string>{LockFileName(name)});
  EXPECT_EQ(InChild([&] { return Ask(name); }), LockResult::HeldByOther);

  // With the fallback planted by that user as well, nothing can be taken.
  LockPlaces planted = places;
  planted.runtimeDirectory = base + "/missing";
  ASSERT_EQ(mkdir(planted.fallbackDirectory.c_str(), 0700), 0);
  ASSERT_EQ(chown(planted.fallbackDirectory.c_str(), kNobody, kNobody), 0);
  const host::LockOutcome refused = AcquireUserLock(name, planted);
  EXPECT_EQ(refused.result, LockResult::Failed);
  EXPECT_EQ(refused.detail, planted.fallbackDirectory + " is not a private directory of this user (owner uid 65534, "
                            "mode 0700); the socket @" + Socket(name) + " is held by uid 65534");
  EXPECT_TRUE(Entries(planted.fallbackDirectory).empty());
}

}  // namespace
