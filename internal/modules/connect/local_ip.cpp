/*
 * Finds the local IPv4 address by connecting a datagram socket towards the probe and asking the
 * socket which source address it was given. Each step that fails ends the search with an empty
 * string.
 */
#include "internal/modules/connect/local_ip.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

namespace qb::connect {
namespace {

// Closes the socket on every way out.
class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would hold the same descriptor, and the second destructor would close it again.
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string DetectLocalIP(const Context& ctx, std::string_view probe) {
  if (ctx.Done()) return {};
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(80);
  // inet_pton needs a terminated string, which a string_view does not promise, hence the copy.
  if (::inet_pton(AF_INET, std::string(probe).c_str(), &remote.sin_addr) != 1) return {};
  Socket socket;
  if (socket.fd() < 0) return {};
  // Connecting a datagram socket only picks the route; nothing goes out.
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) return {};
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&local), &length) != 0) return {};
  const in_addr_t address = ntohl(local.sin_addr.s_addr);
  if (address == INADDR_ANY || (address >> 24) == 127) return {};
  std::array<char, INET_ADDRSTRLEN> text{};
  if (::inet_ntop(AF_INET, &local.sin_addr, text.data(), text.size()) == nullptr) return {};
  return text.data();
}

}  // namespace qb::connect
