#include "host/posix/instance_lock.h"

#include <cerrno>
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
#include <sys/un.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// Longest sanitised name kept before the hash; well below NAME_MAX (255)
// with the hash and the extension added.
constexpr size_t kMaxKept = 160;
// An abstract socket's name fills sun_path after its leading NUL.
constexpr size_t kMaxSocketName = sizeof(sockaddr_un::sun_path) - 1;
// A name bound but not yet listening is most likely a copy starting at this
// very moment, between its bind and its listen: ask again a few times.
constexpr int kConnectTries = 10;
constexpr long kConnectRetryNanos = 2'000'000;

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

Part TakeFileLock(const std::string& directory, const std::string& name, bool exactMode) {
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
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    close(fd);
    if (err == EWOULDBLOCK) return Refused(host::LockResult::HeldByOther, path + " is locked by another copy");
    return Refused(host::LockResult::Failed, path + " cannot be locked: " + ErrnoText(err));
  }
  return Taken(key, fd);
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
Part TakeFilePart(const LockPlaces& places, const std::string& name) {
  struct stat st {};
  if (lstat(places.runtimeDirectory.c_str(), &st) == 0 && IsPrivateDirectory(st, false))
    return TakeFileLock(places.runtimeDirectory, name, false);
  std::string directory = places.fallbackDirectory;
  if (IsOurHome(places.homeDirectory)) {
    // ~/.cache, when it is missing, is made as private as the directory in it.
    if (const std::string why = MakeFallbackDirectory(places.homeDirectory + "/.cache"); !why.empty())
      return Refused(host::LockResult::Failed, why);
    directory = HomeLockDirectory(places.homeDirectory);
  }
  if (const std::string why = MakeFallbackDirectory(directory); !why.empty())
    return Refused(host::LockResult::Failed, why);
  return TakeFileLock(directory, name, true);
}

// ---------------------------------------------------------------------------
// The socket part.

Part TakeSocketLock(const std::string& name) {
  const std::string key = "socket:" + name;
  if (HeldHere(key)) return AlreadyHeld();
  const std::string shown = "the socket @" + name;

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, name.data(), name.size());  // sun_path[0] is NUL: abstract
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  const auto* address = reinterpret_cast<const sockaddr*>(&addr);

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
  int err = 0;
  for (int attempt = 0; attempt < kConnectTries; ++attempt) {
    const int c = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (c < 0) return Refused(host::LockResult::Failed, shown + " cannot be asked: " + ErrnoText(errno));
    if (connect(c, address, length) == 0) {
      ucred peer{};
      socklen_t size = sizeof peer;
      const bool known = getsockopt(c, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
      close(c);
      if (!known) break;
      if (peer.uid == geteuid())
        return Refused(host::LockResult::HeldByOther,
                       shown + " is held by process " + std::to_string(peer.pid) + " of this user");
      return Refused(host::LockResult::Failed,
                     shown + " is held by uid " + std::to_string(static_cast<unsigned long>(peer.uid)));
    }
    err = errno;
    close(c);
    if (err != ECONNREFUSED && err != EINTR) break;
    const timespec pause{0, kConnectRetryNanos};
    nanosleep(&pause, nullptr);
  }
  if (err == ECONNREFUSED)
    return Refused(host::LockResult::Failed, shown + " is bound by a process that takes no connection");
  if (err == EAGAIN)
    return Refused(host::LockResult::Failed, shown + " is taken and takes no more connections");
  return Refused(host::LockResult::Failed, shown + " cannot be reached: " + ErrnoText(err));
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
  const Part p = TakeFileLock(directory, name, exactMode);
  if (p.result == host::LockResult::Acquired) Keep(p);
  return {p.result, p.detail};
}

host::LockOutcome AcquireUserLock(const std::string& name) { return AcquireUserLock(name, UserLockPlaces()); }

host::LockOutcome AcquireUserLock(const std::string& name, const LockPlaces& places) {
  const Part socketPart = TakeSocketLock(LockSocketName(places.socketPrefix, name));

  const Part filePart = TakeFilePart(places, name);

  using host::LockResult;
  if (socketPart.result == LockResult::HeldByOther || filePart.result == LockResult::HeldByOther) {
    Release(socketPart);
    Release(filePart);
    const Part& by = socketPart.result == LockResult::HeldByOther ? socketPart : filePart;
    return {LockResult::HeldByOther, by.detail};
  }
  if (socketPart.result == LockResult::Acquired || filePart.result == LockResult::Acquired) {
    Keep(socketPart);
    Keep(filePart);
    return {LockResult::Acquired, ""};
  }
  return {LockResult::Failed, filePart.detail + "; " + socketPart.detail};
}
