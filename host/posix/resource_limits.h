// Whether the process has run out of file descriptors (its limit, ulimit -n,
// or the system's) or of processes and threads (ulimit -u): the true reason
// of a failure that a library reports as something else ("cannot open the
// display", a converter it cannot load, a thread it cannot start).
#pragma once

#include <optional>
#include <string>

// Tries to open `needed` descriptors (and closes them again). When one
// cannot be opened for want of descriptors, the reason in words, with the
// limit; nothing otherwise.
std::optional<std::string> DescriptorShortage(int needed);

// The reason in words, with the limit, of a thread or process that could
// not be started (EAGAIN).
std::string ProcessShortage();

// True when a thread's stack (the size ulimit -s gives) no longer fits in
// the address space (ulimit -v nearly reached): then a thread that could
// not be started lacked memory. The reason in words in `why`.
bool ThreadStackShort(std::string& why);
