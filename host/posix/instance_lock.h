// The single-instance lock: one copy per user and lock name, whatever the
// environment, gone with the process that held it.
//
// Two locks are taken, in this order, both found from the user id alone:
//   - a listening unix socket in Linux's abstract namespace, named after the
//     uid and the lock name. It has no file: nobody can delete or swap it, and
//     it vanishes with the process;
//   - an flock on a file in /run/user/<uid> when that is a private directory
//     of ours; otherwise in ~/.cache/typesaber-<machine>, under the home the
//     password database names, or for a user without a home of its own in
//     /tmp/typesaber-<uid>; either made with mode 0700.
// A copy of ours listening on the socket holds the lock or is taking it, so
// the file is not even asked; the file finds a copy whose socket is out of
// sight (one with a network namespace of its own). Taken in this order, two
// copies can never hold one part each. A part held by a copy that may be
// between its two steps, or ending, is asked again for a short while.
// Anyone may bind an abstract name first, so a name in use counts as another
// copy only when it takes our connection and its holder has our uid; a
// squatted socket is ignored and the file decides. Likewise a file locked by
// a program of another name is no copy of ours, and the socket decides. Every
// descriptor is close-on-exec: a program started later never keeps the lock
// alive.
#pragma once

#include <string>

#include "host/host.h"

// Where the two locks live. UserLockPlaces() gives the real places of this
// user; tests give private ones so they never meet a running game's lock.
struct LockPlaces {
  std::string runtimeDirectory;   // used when it is a private directory of this user
  std::string fallbackDirectory;  // otherwise made here with mode 0700, and must stay so
  std::string socketPrefix;       // the socket's name: prefix, uid, '/', LockFileName
  // Without a private runtime directory, the lock is made in
  // HomeLockDirectory of this home when it is a directory of this user, and
  // in fallbackDirectory only otherwise ("": no home).
  std::string homeDirectory = "";
};
LockPlaces UserLockPlaces();
// The lock's directory under a home: .cache/typesaber-<this machine's name>.
std::string HomeLockDirectory(const std::string& home);

// Takes the lock called `name` for the rest of the process, within about
// 200 ms. HeldByOther when another copy of this user holds either part;
// Acquired when at least one part is ours and neither shows another copy;
// Failed, with `detail` saying why and where for both parts, when neither
// can be taken. Asking again for a lock this process holds is Acquired.
host::LockOutcome AcquireUserLock(const std::string& name);
host::LockOutcome AcquireUserLock(const std::string& name, const LockPlaces& places);

// The file part alone, in `directory` (a real directory owned by this user
// and writable by nobody else; with `exactMode` its mode must be 0700),
// asked once. Nothing is kept when the result is not Acquired.
host::LockOutcome AcquireFileLock(const std::string& directory, const std::string& name,
                                  bool exactMode = false);

// The socket's abstract name (without the leading NUL) for this user.
std::string LockSocketName(const std::string& prefix, const std::string& name);

// The lock file's name for a lock name: only letters, digits, '.', '_' and
// '-' are kept, every other byte becomes %XX, and a very long name is cut
// and completed with a hash, so that no name can leave the directory or
// exceed a file name's length, and different names give different files.
std::string LockFileName(const std::string& name);
