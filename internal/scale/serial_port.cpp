#include "internal/scale/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "internal/scale/reading.h"

namespace qb::scale {

const Error ErrPortClosed = Error::Sentinel("serial port closed");
const Error ErrPortGone = Error::Sentinel("serial port gone");

namespace {

using namespace std::chrono_literals;

// How long a write waits for room on a line that does not drain.
constexpr auto kWriteLimit = 1s;

std::optional<speed_t> SpeedOf(int baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return std::nullopt;
  }
}

std::string ErrnoText(std::string_view step, std::string_view path) {
  return fmt::format("{} {}: {}", step, path, std::strerror(errno));
}

// A call on an open port that failed; a device that has gone answers EIO,
// ENXIO or ENODEV.
Error CallFailed(std::string_view step, std::string_view path) {
  const bool gone = errno == EIO || errno == ENXIO || errno == ENODEV;
  Error failed(ErrnoText(step, path));
  return gone ? ErrPortGone.Retexted(failed.Message()) : failed;
}

// Milliseconds until the context's deadline, rounded up; -1 without one.
int PollTimeout(const Context& ctx) {
  auto deadline = ctx.Deadline();
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Context::Clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
}

// An eventfd that wakes a port's waits. Shared with the callbacks of the
// contexts those waits watch, which may still run after the wait (and the
// port) are gone.
class Waker {
 public:
  explicit Waker(int fd) : fd_(fd) {}
  ~Waker() { Close(); }
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;

  int Fd() const { return fd_; }
  void Signal() {
    std::lock_guard lock(mu_);
    const std::uint64_t one = 1;
    if (fd_ >= 0) (void)!::write(fd_, &one, sizeof one);
  }
  void Drain() {
    std::uint64_t drained = 0;
    (void)!::read(fd_, &drained, sizeof drained);
  }
  // Later signals do nothing.
  void Close() {
    std::lock_guard lock(mu_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::mutex mu_;
  int fd_;  // guarded by mu_ for Signal and Close; read by the port's one waiting call
};

class TermiosPort final : public SerialPort {
 public:
  TermiosPort(int fd, int wake, std::string path)
      : fd_(fd), wake_(std::make_shared<Waker>(wake)), path_(std::move(path)) {}
  ~TermiosPort() override { Close(); }

  Status DiscardInput() override {
    std::lock_guard io(io_);
    if (closed_) return Fail(ErrPortClosed);
    if (::tcflush(fd_, TCIFLUSH) != 0) return Fail(CallFailed("flush", path_));
    return Ok();
  }

  Status Write(std::string_view bytes) override {
    std::lock_guard io(io_);
    const auto deadline = Context::Clock::now() + kWriteLimit;
    while (!bytes.empty()) {
      if (closed_) return Fail(ErrPortClosed);
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return Fail(CallFailed("write", path_));
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Context::Clock::now());
      if (left <= 0ms || !waitFor(POLLOUT, static_cast<int>(left.count()))) {
        if (closed_) return Fail(ErrPortClosed);
        return Fail(fmt::format("write {}: timed out", path_));
      }
    }
    return Ok();
  }

  Result<std::size_t> ReadSome(const Context& ctx, std::span<char> into) override {
    // The context's end wakes the wait below as Close does; a wake meant for
    // an earlier read is drained and the wait goes on.
    auto woken = ctx.OnDone([wake = wake_] { wake->Signal(); });
    std::lock_guard io(io_);
    while (true) {
      if (closed_) return Fail(ErrPortClosed);
      if (auto ended = ctx.Err()) return Fail(*ended);
      const ssize_t n = ::read(fd_, into.data(), into.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      // A terminal whose other end has gone answers EIO: the input has ended.
      if (errno == EIO) return 0;
      if (errno != EAGAIN && errno != EINTR) return Fail(CallFailed("read", path_));
      const short events = waitEvents(POLLIN, PollTimeout(ctx));
      if ((events & (POLLHUP | POLLERR)) && !(events & POLLIN)) return 0;
    }
  }

  void Close() override {
    if (closed_.exchange(true)) return;
    wake_->Signal();
    std::lock_guard io(io_);  // the call that was woken has left
    ::close(fd_);
    wake_->Close();
  }

 private:

  bool waitFor(short wanted, int timeout_ms) { return (waitEvents(wanted, timeout_ms) & wanted) != 0; }

  // The port's events once it has one, the wake-up has come or the time is
  // up; 0 for the latter two.
  short waitEvents(short wanted, int timeout_ms) {
    pollfd fds[2] = {{.fd = fd_, .events = wanted, .revents = 0},
                     {.fd = wake_->Fd(), .events = POLLIN, .revents = 0}};
    if (::poll(fds, 2, timeout_ms) <= 0) return 0;
    if (fds[1].revents & POLLIN) wake_->Drain();
    return fds[0].revents;
  }

  const int fd_;
  const std::shared_ptr<Waker> wake_;  // signalled by Close and by an ended context
  const std::string path_;
  std::atomic<bool> closed_ = false;
  std::mutex io_;  // held by each call on the descriptors, and by Close to free them
};

Result<int> OpenTerminal(const std::string& resolved, speed_t speed) {
  struct stat info {};
  if (::stat(resolved.c_str(), &info) != 0) return Fail(ErrnoText("stat", resolved));
  if (!S_ISCHR(info.st_mode)) return Fail(fmt::format("{} is not a terminal device", resolved));
  const int fd = ::open(resolved.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(ErrnoText("open", resolved));
  termios mode{};
  if (!::isatty(fd) || ::tcgetattr(fd, &mode) != 0) {
    ::close(fd);
    return Fail(fmt::format("{} is not a terminal device", resolved));
  }
  // Raw: else ETX would be taken as the interrupt character and CR turned into LF.
  ::cfmakeraw(&mode);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  mode.c_cflag |= CS8 | CLOCAL | CREAD;
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // A read with nothing to take fails with EAGAIN; with VMIN 0 it would
  // return 0, which could not be told from the end of input.
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  if (::cfsetispeed(&mode, speed) != 0 || ::cfsetospeed(&mode, speed) != 0 || ::tcsetattr(fd, TCSANOW, &mode) != 0) {
    Error failed(ErrnoText("configure", resolved));
    ::close(fd);
    return Fail(failed);
  }
  (void)::tcflush(fd, TCIOFLUSH);
  return fd;
}

Result<std::unique_ptr<SerialPort>> Open(std::string_view path, int baud) {
  const std::optional<speed_t> speed = SpeedOf(baud);
  if (!speed) return Fail("unsupported baud rate");
  // The path comes from any local request: only a terminal under /dev/ is
  // ever written to, whatever links lead elsewhere.
  char* resolved = ::realpath(std::string(path).c_str(), nullptr);
  if (resolved == nullptr) return Fail(ErrnoText("resolve", path));
  const std::string real(resolved);
  std::free(resolved);
  if (!real.starts_with("/dev/")) return Fail(fmt::format("{} is not under /dev/", real));
  auto fd = OpenTerminal(real, *speed);
  if (!fd) return Fail(fd.error());
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    Error failed(ErrnoText("eventfd for", real));
    ::close(*fd);
    return Fail(failed);
  }
  return std::unique_ptr<SerialPort>(std::make_unique<TermiosPort>(*fd, wake, real));
}

}  // namespace

Result<std::unique_ptr<SerialPort>> openSerialPort(std::string_view path, int baud) {
  auto port = Open(path, baud);
  if (port) return port;
  return Fail(ErrNotConfigured.Retexted(
      fmt::format("{}: {} (port={} baud={})", ErrNotConfigured.Message(), port.error().Message(), path, baud)));
}

}  // namespace qb::scale
