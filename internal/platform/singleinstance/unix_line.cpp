/*
 * Exchanges text lines between processes over unix stream sockets. One side gets a socket from
 * Listen and takes peers off it with Accept, the other reaches it with Connect, and both then use
 * WriteAll and ReadLine. The descriptors opened here are non-blocking, so the waiting is done in
 * poll, with the time left worked out afresh from one absolute deadline. Accept has no deadline
 * and is ended through a second descriptor.
 */
#include "internal/platform/singleinstance/unix_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qb::singleinstance::unixline {
namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

// Rounds down and stops at 0: with 0.4 ms left, or a deadline already past, poll only looks and
// returns. A negative value would make it wait for ever.
int MillisUntil(Deadline deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Waits for `events` on fd; false on time-out or error.
bool WaitFor(int fd, short events, Deadline deadline) {
  for (;;) {
    pollfd pfd{fd, events, 0};
    int ready = ::poll(&pfd, 1, MillisUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    // Also true for a hang-up or an error on fd, which the caller's next call on it then reports.
    return ready > 0;
  }
}

[[nodiscard]] Result<sockaddr_un> Address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating zero must fit too: sun_path has 108 bytes on Linux, so a path of 107
  // characters is the longest accepted.
  if (path.size() >= sizeof(address.sun_path)) return Fail("socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  // Moving a socket onto itself must not close the descriptor it is to keep.
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

void Socket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Status Socket::WriteAll(std::string_view data, Deadline deadline) const {
  while (!data.empty()) {
    if (!WaitFor(fd_, POLLOUT, deadline)) return Fail("i/o timeout");
    // May take only part of the data; the loop sends the rest under the same deadline.
    // MSG_NOSIGNAL makes a peer that has gone an EPIPE error instead of a SIGPIPE, which would end
    // the process.
    ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return Fail(ErrnoText(errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return Ok();
}

std::optional<std::string> Socket::ReadLine(Deadline deadline) const {
  std::string line;
  char buffer[512];
  for (;;) {
    if (!WaitFor(fd_, POLLIN, deadline)) return std::nullopt;
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return std::nullopt;
    line.append(buffer, static_cast<std::size_t>(n));
    if (auto newline = line.find('\n'); newline != std::string::npos) {
      // A newline at index 65536 still passes: it ends a line of exactly kMaxLine bytes.
      if (newline > kMaxLine) return std::nullopt;
      line.resize(newline);
      return line;
    }
    if (line.size() > kMaxLine) return std::nullopt;
  }
}

[[nodiscard]] Result<Socket> Connect(const std::string& path, Deadline deadline) {
  auto address = Address(path);
  if (!address) return Fail(address.error());
  Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socket.fd() < 0) return Fail(ErrnoText(errno));
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    if (errno != EINPROGRESS && errno != EAGAIN) return Fail("dial unix " + path + ": " + ErrnoText(errno));
    if (!WaitFor(socket.fd(), POLLOUT, deadline)) return Fail("dial unix " + path + ": i/o timeout");
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) return Fail("dial unix " + path + ": " + ErrnoText(error));
  }
  return socket;
}

[[nodiscard]] Result<Socket> Listen(const std::string& path) {
  auto address = Address(path);
  if (!address) return Fail(address.error());
  Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socket.fd() < 0) return Fail(ErrnoText(errno));
  if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return Fail("bind " + path + ": " + ErrnoText(errno));
  }
  // Done before listen, so that nobody can connect while the file still has the mode bind gave it.
  if (::chmod(path.c_str(), 0600) != 0) return Fail("chmod " + path + ": " + ErrnoText(errno));
  if (::listen(socket.fd(), 16) != 0) return Fail("listen " + path + ": " + ErrnoText(errno));
  return socket;
}

std::optional<Socket> Accept(const Socket& listener, int wake_fd) {
  for (;;) {
    pollfd fds[2] = {{listener.fd(), POLLIN, 0}, {wake_fd, POLLIN, 0}};
    int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    // Looked at before the listener, so a wake-up wins over waiting connections. It is not read
    // here and stays set for later calls.
    if (fds[1].revents != 0) return std::nullopt;
    if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0) return std::nullopt;
    int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      // Only processes of this user may command the instance.
      ucred peer{};
      socklen_t size = sizeof peer;
      if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid()) {
        return Socket(fd);
      }
      ::close(fd);
      continue;
    }
    if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
    return std::nullopt;
  }
}

}  // namespace qb::singleinstance::unixline
