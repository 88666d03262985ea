// Plays another user who took an abstract unix socket's name first: binds
// the name (without its leading NUL), listens on it, says "ready" and waits
// until killed. Usage: locksquat <name>.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2 || std::strlen(argv[1]) + 1 > sizeof(sockaddr_un::sun_path)) {
    std::fprintf(stderr, "usage: locksquat <abstract name, up to 107 bytes>\n");
    return 2;
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const size_t n = std::strlen(argv[1]);
  std::memcpy(addr.sun_path + 1, argv[1], n);
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0 || listen(fd, 8) != 0) {
    std::fprintf(stderr, "locksquat: cannot take @%s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) pause();
}
