// The single-instance lock: a per-user lock that vanishes with the process.
//
// It is an flock on a file in the user's runtime directory ($XDG_RUNTIME_DIR,
// or a private /tmp/typesaber-<uid> made for it). The file itself carries no
// data and is left behind; a copy that was killed leaves no lock, only the
// file, so it never blocks the next start.
#pragma once

#include <string>

#include "screen/host.h"

// Takes the lock called `name` for the rest of the process. HeldByOther when
// another process of this user holds it; Failed when no safe place for the
// lock file can be found or the file cannot be opened. Asking again for a
// lock this process already holds is Acquired.
host::LockResult AcquireUserLock(const std::string& name);

// The same, in the given directory instead of the runtime directory (which
// must be a real directory owned by this user and writable by nobody else).
// AcquireUserLock ends here once it has chosen its directory.
host::LockResult AcquireUserLockIn(const std::string& directory, const std::string& name);

// The lock file's name for a lock name: only letters, digits, '.', '_' and
// '-' are kept, every other byte becomes %XX, and a very long name is cut
// and completed with a hash, so that no name can leave the directory or
// exceed a file name's length, and different names give different files.
std::string LockFileName(const std::string& name);
