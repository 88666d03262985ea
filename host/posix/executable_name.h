// The name the program goes by: its executable's file name, without folder
// and extension. The single-instance lock and the first caption follow it.
#pragma once

#include <string>

#include <sys/types.h>

// From the file the kernel ran (/proc/self/exe): the caller's argv[0] can
// say anything (exec -a), a copy of the file under another name is another
// program. `argv0` counts only where that file cannot be read; "typesaber"
// when neither gives a name.
std::string ExecutableName(const char* argv0);

// The name another process goes by, by the same rule; "" when its
// executable cannot be read (another user's, a process gone, or out of
// sight in another pid namespace).
std::string ExecutableNameOf(pid_t pid);

// `path`'s last component without its extension (from the last dot on, a
// leading dot kept); "" for an empty one.
std::string NameWithoutFolderAndExtension(const std::string& path);
