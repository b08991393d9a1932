#pragma once

#include <memory>

// A port on 127.0.0.1 that takes TCP connections and never says a word: the
// kernel completes the connection, nobody reads it or answers. Stands in for
// a server that hangs a TLS handshake or a WebSocket upgrade.
namespace qb::fakes {

class MutePort {
 public:
  // Aborts the test binary when it cannot listen, since no test can go on
  // without it.
  static std::unique_ptr<MutePort> Start();
  ~MutePort();
  MutePort(const MutePort&) = delete;
  MutePort& operator=(const MutePort&) = delete;

  int Port() const { return port_; }

 private:
  MutePort(int fd, int port) : fd_(fd), port_(port) {}
  int fd_;
  int port_;
};

}  // namespace qb::fakes
