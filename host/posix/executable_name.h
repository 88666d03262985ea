// The name the program goes by (ExecutableName, host/desktop/platform.h):
// from the file the kernel ran (/proc/self/exe), since the caller's argv[0]
// can say anything (exec -a), and a copy of the file under another name is
// another program.
#pragma once

#include <string>

#include <sys/types.h>

#include "host/desktop/platform.h"

// The name another process goes by, by the same rule; "" when its
// executable cannot be read (another user's, a process gone, or out of
// sight in another pid namespace).
std::string ExecutableNameOf(pid_t pid);

// `path`'s last component without its extension (from the last dot on, a
// leading dot kept); "" for an empty one.
std::string NameWithoutFolderAndExtension(const std::string& path);
