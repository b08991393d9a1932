#pragma once

// A bare TCP client for the server's tests: it sends exactly the bytes a
// test gives, so that slow, cut-short and oversized requests can be played.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace qb::httpserver::testing {

class RawConn {
 public:
  explicit RawConn(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConn() { ::close(fd_); }
  RawConn(const RawConn&) = delete;
  RawConn& operator=(const RawConn&) = delete;

  bool Connected() const { return connected_; }
  bool Send(std::string_view bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // What arrives until the server closes the connection or nothing more has
  // come for `quiet`.
  std::string Receive(std::chrono::milliseconds quiet = std::chrono::seconds(5)) {
    std::string received;
    char buffer[4096];
    while (Readable(quiet)) {
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
  }
  // True once the server has closed the connection (seen within `wait`).
  bool ClosedWithin(std::chrono::milliseconds wait) {
    while (!closed_ && Readable(wait)) {
      char buffer[4096];
      if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) closed_ = true;
    }
    return closed_;
  }

 private:
  bool Readable(std::chrono::milliseconds wait) const {
    pollfd entry{.fd = fd_, .events = POLLIN, .revents = 0};
    return ::poll(&entry, 1, static_cast<int>(wait.count())) > 0;
  }

  int fd_;
  bool connected_ = false;
  bool closed_ = false;
};

}  // namespace qb::httpserver::testing
