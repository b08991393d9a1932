#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"

// Blocking line exchange over unix stream sockets with deadlines.
namespace qb::singleinstance::unixline {

using Deadline = std::chrono::steady_clock::time_point;

inline constexpr std::size_t kMaxLine = 64 * 1024;

// A connected socket; closes on destruction.
class Socket {
 public:
  explicit Socket(int fd = -1) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(other.Release()) {}
  Socket& operator=(Socket&& other) noexcept;
  ~Socket() { Close(); }

  int fd() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  void Close();

  // Writes all of `data` before the deadline.
  [[nodiscard]] Status WriteAll(std::string_view data, Deadline deadline) const;
  // One line without its newline; nothing on end of stream, time-out or a
  // line longer than kMaxLine.
  std::optional<std::string> ReadLine(Deadline deadline) const;

 private:
  int fd_;
};

[[nodiscard]] Result<Socket> Connect(const std::string& path, Deadline deadline);
// A listening socket at `path`, mode 0600 (any file there is removed first by
// the caller).
[[nodiscard]] Result<Socket> Listen(const std::string& path);
// The next connection from a process of this user, or nothing once `wake_fd`
// is readable or accept fails.
std::optional<Socket> Accept(const Socket& listener, int wake_fd);

}  // namespace qb::singleinstance::unixline
