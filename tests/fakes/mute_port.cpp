#include "tests/fakes/mute_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace qb::fakes {

std::unique_ptr<MutePort> MutePort::Start() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // Never accepted: connections wait in the backlog, which is all a dial
  // needs to complete its TCP stage.
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    std::perror("mute port");
    std::abort();
  }
  return std::unique_ptr<MutePort>(new MutePort(fd, ntohs(address.sin_port)));
}

MutePort::~MutePort() { ::close(fd_); }

}  // namespace qb::fakes
