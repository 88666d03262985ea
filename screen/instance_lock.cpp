#include "screen/instance_lock.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Longest sanitised name kept before the hash; well below NAME_MAX (255)
// with the hash and the extension added.
constexpr size_t kMaxKept = 160;

// Locks this process holds, by file path. The descriptors stay open until
// the process ends: closing one would give the lock away. A forked child
// inherits the table but is another process: it takes its own lock or none.
struct Held {
  int fd;
  pid_t owner;
};
std::map<std::string, Held>& HeldLocks() {
  static std::map<std::string, Held> held;
  return held;
}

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

// A directory only this user can write to: a real directory (not a symlink),
// owned by us, neither group- nor world-writable. With `exactMode` its
// permissions must be exactly 0700 (the directory we make ourselves).
bool IsPrivateDirectory(const struct stat& st, bool exactMode) {
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  if (exactMode) return (st.st_mode & 07777) == 0700;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opens `path` as a directory, refusing symlinks, and checks it is private.
// Returns the open descriptor or -1.
int OpenPrivateDirectory(const std::string& path, bool exactMode) {
  struct stat before {};
  if (lstat(path.c_str(), &before) != 0 || !IsPrivateDirectory(before, exactMode)) return -1;
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  // The directory opened must be the one just checked (nothing swapped in between).
  struct stat after {};
  if (fstat(fd, &after) != 0 || after.st_dev != before.st_dev || after.st_ino != before.st_ino ||
      !IsPrivateDirectory(after, exactMode)) {
    close(fd);
    return -1;
  }
  return fd;
}

host::LockResult AcquireInDirectory(const std::string& directory, bool exactMode,
                                    const std::string& name) {
  const std::string file = LockFileName(name);
  const std::string key = directory + "/" + file;
  if (const auto it = HeldLocks().find(key); it != HeldLocks().end() && it->second.owner == getpid())
    return host::LockResult::Acquired;

  const int dirFd = OpenPrivateDirectory(directory, exactMode);
  if (dirFd < 0) return host::LockResult::Failed;
  // Never truncated and never written: the file is only something to lock.
  const int fd = openat(dirFd, file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  close(dirFd);
  if (fd < 0) return host::LockResult::Failed;

  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    return host::LockResult::Failed;
  }
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    close(fd);
    return err == EWOULDBLOCK ? host::LockResult::HeldByOther : host::LockResult::Failed;
  }
  HeldLocks()[key] = Held{fd, getpid()};
  return host::LockResult::Acquired;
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

host::LockResult AcquireUserLockIn(const std::string& directory, const std::string& name) {
  return AcquireInDirectory(directory, false, name);
}

host::LockResult AcquireUserLock(const std::string& name) {
  // The session's runtime directory is the natural place: private to the
  // user and emptied when the user logs out.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    if (const int fd = OpenPrivateDirectory(runtime, false); fd >= 0) {
      close(fd);
      return AcquireInDirectory(runtime, false, name);
    }
  }
  // Otherwise a directory of our own under /tmp, which we make private. If
  // someone else made it first (or planted a symlink), it fails the checks.
  const std::string dir = "/tmp/typesaber-" + std::to_string(static_cast<unsigned long>(geteuid()));
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return host::LockResult::Failed;
  return AcquireInDirectory(dir, true, name);
}
