#include "host/posix/executable_name.h"

#include <climits>
#include <string_view>

#include <unistd.h>

namespace {

// The kernel's name for a process's executable file ("/proc/<pid>/exe"),
// "" when it cannot be read.
std::string RunningFile(const std::string& link) {
  char buffer[PATH_MAX];
  const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return "";
  std::string path(buffer, static_cast<size_t>(n));
  // A file replaced on disk since it was started (a package upgrade).
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

}  // namespace

std::string NameWithoutFolderAndExtension(const std::string& path) {
  std::string name = path;
  if (const auto slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
  if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

std::string ExecutableName(const char* argv0) {
  std::string name = NameWithoutFolderAndExtension(RunningFile("/proc/self/exe"));
  if (name.empty()) name = NameWithoutFolderAndExtension(argv0 ? argv0 : "");
  return name.empty() ? "typesaber" : name;
}

std::string ExecutableNameOf(pid_t pid) {
  return NameWithoutFolderAndExtension(RunningFile("/proc/" + std::to_string(pid) + "/exe"));
}
