#include "host/posix/instance_lock.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "host/posix/executable_name.h"

namespace {

// Longest sanitised name kept before the hash; well below NAME_MAX (255)
// with the hash and the extension added.
constexpr size_t kMaxKept = 160;
// An abstract socket's name fills sun_path after its leading NUL.
constexpr size_t kMaxSocketName = sizeof(sockaddr_un::sun_path) - 1;
// The lock is half-taken while a copy starting at this very moment is
// between its socket's bind and its listen, or between its socket and its
// file, and while a copy that is ending has let go of one part and not yet
// of the other. A copy that finds it so asks again, every millisecond, for
// at most this long in all, and then takes it or ends as the second copy.
constexpr int64_t kHalfTakenWaitNanos = 200'000'000;
// Of which the socket's name, bound but taking no connection: a copy
// between bind and listen is past it within microseconds, and a socket that
// stays so is a squatter's, to be ignored.
constexpr int64_t kUnansweredSocketWaitNanos = 50'000'000;
constexpr long kAskAgainNanos = 1'000'000;

int64_t MonotonicNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void PauseBeforeAskingAgain() {
  const timespec pause{0, kAskAgainNanos};
  nanosleep(&pause, nullptr);
}

// Lock parts this process holds: "file:<path>" and "socket:<name>". The
// descriptors stay open until the process ends: closing one would give the
// lock away. A forked child inherits the table but is another process: it
// takes its own lock or none.
struct Held {
  int fd;
  pid_t owner;
};
std::map<std::string, Held>& HeldLocks() {
  static std::map<std::string, Held> held;
  return held;
}

bool HeldHere(const std::string& key) {
  const auto it = HeldLocks().find(key);
  return it != HeldLocks().end() && it->second.owner == getpid();
}

// One part of the lock as just asked for: `fd` is a descriptor taken now,
// to be kept only if the whole lock is ours.
struct Part {
  host::LockResult result = host::LockResult::Failed;
  std::string detail;
  std::string key;
  int fd = -1;
};

Part Taken(std::string key, int fd) { return {host::LockResult::Acquired, "", std::move(key), fd}; }
Part AlreadyHeld() { return {host::LockResult::Acquired, "", "", -1}; }
Part Refused(host::LockResult result, std::string detail) { return {result, std::move(detail), "", -1}; }

void Keep(const Part& p) {
  if (p.fd >= 0) HeldLocks()[p.key] = Held{p.fd, getpid()};
}

void Release(const Part& p) {
  if (p.fd >= 0) close(p.fd);
}

std::string Uid() { return std::to_string(static_cast<unsigned long>(geteuid())); }

std::string OwnerAndMode(const struct stat& st) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return "owner uid " + std::to_string(static_cast<unsigned long>(st.st_uid)) + ", mode " + mode;
}

std::string ErrnoText(int err) { return std::strerror(err); }

bool KeptAsIs(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '.' || c == '_' || c == '-';
}

uint64_t Fnv1a(const std::string& s) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// Cuts `s` to `limit` bytes, the end replaced by a hash of the whole, so
// that different long names stay different.
std::string FitWithHash(const std::string& s, size_t limit) {
  if (s.size() <= limit) return s;
  char hash[24];
  std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(Fnv1a(s)));
  return s.substr(0, limit - std::strlen(hash)) + hash;
}

// ---------------------------------------------------------------------------
// The file part.

// A directory only this user can write to: a real directory (not a symlink),
// owned by us, neither group- nor world-writable. With `exactMode` its
// permissions must be exactly 0700 (the directory we make ourselves).
bool IsPrivateDirectory(const struct stat& st, bool exactMode) {
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  if (exactMode) return (st.st_mode & 07777) == 0700;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string DirectoryProblem(const std::string& path, const struct stat& st) {
  if (S_ISLNK(st.st_mode))
    return path + " is a symbolic link, not a private directory of this user (" + OwnerAndMode(st) + ")";
  if (!S_ISDIR(st.st_mode)) return path + " is not a directory (" + OwnerAndMode(st) + ")";
  return path + " is not a private directory of this user (" + OwnerAndMode(st) + ")";
}

// Opens `path` as a directory, refusing symlinks, and checks it is private.
// Returns the open descriptor, or -1 with `why` said.
int OpenPrivateDirectory(const std::string& path, bool exactMode, std::string& why) {
  struct stat before {};
  if (lstat(path.c_str(), &before) != 0) {
    why = path + " cannot be read: " + ErrnoText(errno);
    return -1;
  }
  if (!IsPrivateDirectory(before, exactMode)) {
    why = DirectoryProblem(path, before);
    return -1;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    why = path + " cannot be opened: " + ErrnoText(errno);
    return -1;
  }
  // The directory opened must be the one just checked (nothing swapped in between).
  struct stat after {};
  if (fstat(fd, &after) != 0 || after.st_dev != before.st_dev || after.st_ino != before.st_ino ||
      !IsPrivateDirectory(after, exactMode)) {
    why = path + " changed while it was opened";
    close(fd);
    return -1;
  }
  return fd;
}

// The process that took the flock on `fd`'s file, as the kernel's table of
// locks tells it; 0 when it does not (a holder out of sight in another pid
// namespace, or no table).
pid_t FlockHolder(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return 0;
  FILE* locks = std::fopen("/proc/locks", "re");
  if (!locks) return 0;
  pid_t holder = 0;
  char line[256];
  while (holder == 0 && std::fgets(line, sizeof line, locks)) {
    // "1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF"; a
    // waiter's line has "->" where "FLOCK" stands.
    int pid = 0;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(line, "%*d: FLOCK %*s %*s %d %x:%x:%llu", &pid, &major, &minor, &inode) == 4 &&
        major == major(st.st_dev) && minor == minor(st.st_dev) && inode == st.st_ino)
      holder = pid;
  }
  std::fclose(locks);
  return holder;
}

// The file is locked by someone else: a copy of ours (one in a sandbox of
// its own, whose socket we cannot see, or one that is ending), or no copy at
// all: a program of another name, or one that has ended and left the lock
// to a program it started (`flock FILE sleep 5` killed; a copy's lock never
// outlives its exec). That is a file part that cannot be had, like one in a
// directory that is not safe: the socket decides. "" when the locker may be
// a copy (or is out of sight).
std::string LockedByAnotherProgram(int fd, const std::string& path) {
  const pid_t holder = FlockHolder(fd);
  if (holder <= 0) return "";
  const std::string who = path + " is locked by process " + std::to_string(holder);
  if (kill(holder, 0) != 0 && errno == ESRCH)
    return who + ", which has ended and left it to a program it started";
  const std::string holderName = ExecutableNameOf(holder);
  if (holderName.empty() || holderName == ExecutableName(nullptr)) return "";
  return who + " (" + holderName + "), which is no copy of this program";
}

// Until `deadline` (MonotonicNanos), a file that a copy of ours has locked
// is asked again: the copy may be ending.
Part TakeFileLock(const std::string& directory, const std::string& name, bool exactMode, int64_t deadline) {
  const std::string path = directory + "/" + LockFileName(name);
  const std::string key = "file:" + path;
  if (HeldHere(key)) return AlreadyHeld();

  std::string why;
  const int dirFd = OpenPrivateDirectory(directory, exactMode, why);
  if (dirFd < 0) return Refused(host::LockResult::Failed, why);
  // Never truncated and never written: the file is only something to lock.
  const int fd = openat(dirFd, LockFileName(name).c_str(),
                        O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
  const int openErr = errno;
  close(dirFd);
  if (fd < 0) {
    if (openErr == ELOOP) return Refused(host::LockResult::Failed, path + " is a symbolic link");
    return Refused(host::LockResult::Failed, path + " cannot be opened: " + ErrnoText(openErr));
  }

  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    return Refused(host::LockResult::Failed,
                   path + " is not a regular file of this user (" + OwnerAndMode(st) + ")");
  }
  for (bool holderAsked = false;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return Taken(key, fd);
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK) {
      close(fd);
      return Refused(host::LockResult::Failed, path + " cannot be locked: " + ErrnoText(err));
    }
    if (!holderAsked) {
      holderAsked = true;
      if (const std::string other = LockedByAnotherProgram(fd, path); !other.empty()) {
        close(fd);
        return Refused(host::LockResult::Failed, other);
      }
    }
    if (MonotonicNanos() >= deadline) break;
    PauseBeforeAskingAgain();
  }
  close(fd);
  return Refused(host::LockResult::HeldByOther, path + " is locked by another copy");
}

// A fallback directory, made private by us. In /tmp, its sticky bit keeps
// anyone else from removing or renaming it once it is ours.
std::string MakeFallbackDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0) {
    if (errno == EEXIST) return "";  // checked when it is opened
    return path + " cannot be made: " + ErrnoText(errno);
  }
  // A restrictive umask may have taken bits away (even our own read bit, so
  // the directory is reached by an O_PATH descriptor); mode 0700 is what is
  // checked. The change goes through that descriptor to the very directory.
  const int fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 07777) != 0700)
      chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), 0700);
    close(fd);
  }
  return "";
}

// The user's home as the password database gives it ($HOME can say
// anything); "" when there is none, or it is no absolute path.
std::string PasswordHome() {
  const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  int rc;
  while ((rc = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (size_t{1} << 20))
    buffer.resize(buffer.size() * 2);
  if (rc != 0 || !found || !found->pw_dir || found->pw_dir[0] != '/') return "";
  return found->pw_dir;
}

// A home to keep the lock in: a directory (a symbolic link to one counts, as
// homes often are) that belongs to this user.
bool IsOurHome(const std::string& home) {
  struct stat st {};
  return !home.empty() && stat(home.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// This machine's name, as a file name: a home shared between machines (NFS)
// must not make one copy a user's for all of them.
std::string MachineName() {
  utsname u{};
  std::string name;
  if (uname(&u) == 0)
    for (const char* c = u.nodename; *c; ++c) name += KeptAsIs(static_cast<unsigned char>(*c)) ? *c : '_';
  return name.empty() || name == "." || name == ".." ? "localhost" : name;
}

// The session's runtime directory when it is ours alone (logind makes it
// so); otherwise a directory of our own under the home the password
// database names, or, for a user without one, under /tmp. Each follows from
// the uid: no variable of the environment can move the lock elsewhere, and
// neither a private /tmp (a sandbox's) nor a directory another user
// planted in /tmp keeps the lock from the one place all copies share.
Part TakeFilePart(const LockPlaces& places, const std::string& name, int64_t deadline) {
  struct stat st {};
  if (lstat(places.runtimeDirectory.c_str(), &st) == 0 && IsPrivateDirectory(st, false))
    return TakeFileLock(places.runtimeDirectory, name, false, deadline);
  std::string directory = places.fallbackDirectory;
  if (IsOurHome(places.homeDirectory)) {
    // ~/.cache, when it is missing, is made as private as the directory in it.
    if (const std::string why = MakeFallbackDirectory(places.homeDirectory + "/.cache"); !why.empty())
      return Refused(host::LockResult::Failed, why);
    directory = HomeLockDirectory(places.homeDirectory);
  }
  if (const std::string why = MakeFallbackDirectory(directory); !why.empty())
    return Refused(host::LockResult::Failed, why);
  return TakeFileLock(directory, name, true, deadline);
}

// ---------------------------------------------------------------------------
// The socket part.

// Binds the name, or finds who has it; a name bound by a socket that takes
// no connection is asked again until `deadline`, the name bound again
// first: its holder may be listening by then, or gone.
Part TakeSocketLock(const std::string& name, int64_t deadline) {
  const std::string key = "socket:" + name;
  if (HeldHere(key)) return AlreadyHeld();
  const std::string shown = "the socket @" + name;

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, name.data(), name.size());  // sun_path[0] is NUL: abstract
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  const auto* address = reinterpret_cast<const sockaddr*>(&addr);

  for (;;) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Refused(host::LockResult::Failed, shown + " cannot be made: " + ErrnoText(errno));
    if (bind(fd, address, length) == 0) {
      if (listen(fd, SOMAXCONN) == 0) return Taken(key, fd);
      const int err = errno;
      close(fd);
      return Refused(host::LockResult::Failed, shown + " cannot listen: " + ErrnoText(err));
    }
    const int bindErr = errno;
    close(fd);
    if (bindErr != EADDRINUSE)
      return Refused(host::LockResult::Failed, shown + " cannot be bound: " + ErrnoText(bindErr));

    // The name is taken: by another copy of ours, or by anyone at all (the
    // abstract namespace has no permissions). Only the holder's uid tells.
    const int c = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (c < 0) return Refused(host::LockResult::Failed, shown + " cannot be asked: " + ErrnoText(errno));
    if (connect(c, address, length) == 0) {
      ucred peer{};
      socklen_t size = sizeof peer;
      const bool known = getsockopt(c, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
      const int err = errno;
      close(c);
      if (!known) return Refused(host::LockResult::Failed, shown + " cannot be asked: " + ErrnoText(err));
      if (peer.uid == geteuid())
        return Refused(host::LockResult::HeldByOther,
                       shown + " is held by process " + std::to_string(peer.pid) + " of this user");
      return Refused(host::LockResult::Failed,
                     shown + " is held by uid " + std::to_string(static_cast<unsigned long>(peer.uid)));
    }
    const int err = errno;
    close(c);
    if (err == EAGAIN)
      return Refused(host::LockResult::Failed, shown + " is taken and takes no more connections");
    if (err != ECONNREFUSED && err != EINTR)
      return Refused(host::LockResult::Failed, shown + " cannot be reached: " + ErrnoText(err));
    if (MonotonicNanos() >= deadline)
      return Refused(host::LockResult::Failed, shown + " is bound by a process that takes no connection");
    PauseBeforeAskingAgain();
  }
}

}  // namespace

std::string LockFileName(const std::string& name) {
  std::string safe;
  for (unsigned char c : name) {
    if (KeptAsIs(c)) {
      safe += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      safe += hex;
    }
  }
  if (safe.size() > kMaxKept) {
    char hash[24];
    std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(Fnv1a(name)));
    safe.resize(kMaxKept);
    safe += hash;
  }
  // The extension also keeps "." and ".." (and the empty name) from ever
  // being the whole file name.
  return safe + ".lock";
}

std::string LockSocketName(const std::string& prefix, const std::string& name) {
  return FitWithHash(prefix + Uid() + "/" + LockFileName(name), kMaxSocketName);
}

LockPlaces UserLockPlaces() {
  const std::string uid = Uid();
  return {"/run/user/" + uid, "/tmp/typesaber-" + uid, "typesaber/", PasswordHome()};
}

std::string HomeLockDirectory(const std::string& home) { return home + "/.cache/typesaber-" + MachineName(); }

host::LockOutcome AcquireFileLock(const std::string& directory, const std::string& name, bool exactMode) {
  const Part p = TakeFileLock(directory, name, exactMode, MonotonicNanos());
  if (p.result == host::LockResult::Acquired) Keep(p);
  return {p.result, p.detail};
}

host::LockOutcome AcquireUserLock(const std::string& name) { return AcquireUserLock(name, UserLockPlaces()); }

// The socket first, then the file: every copy takes the two in this order,
// so a copy that holds the file has had the socket (or found it squatted),
// and two copies that see the same socket can never hold one part each.
host::LockOutcome AcquireUserLock(const std::string& name, const LockPlaces& places) {
  using host::LockResult;
  const int64_t start = MonotonicNanos();
  const Part socketPart =
      TakeSocketLock(LockSocketName(places.socketPrefix, name), start + kUnansweredSocketWaitNanos);
  // A copy of ours listens there: it holds the lock, or is taking it.
  if (socketPart.result == LockResult::HeldByOther) return {LockResult::HeldByOther, socketPart.detail};

  const Part filePart = TakeFilePart(places, name, start + kHalfTakenWaitNanos);
  if (filePart.result == LockResult::HeldByOther) {
    Release(socketPart);
    return {LockResult::HeldByOther, filePart.detail};
  }
  if (socketPart.result == LockResult::Acquired || filePart.result == LockResult::Acquired) {
    Keep(socketPart);
    Keep(filePart);
    return {LockResult::Acquired, ""};
  }
  return {LockResult::Failed, filePart.detail + "; " + socketPart.detail};
}
