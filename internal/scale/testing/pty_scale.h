#pragma once

// A scale on a pseudo-terminal, for the driver's tests: its path is put where
// a real port's would be, and a responder on the other side answers each
// weight request ("W" CR) with the reply scripted for it. Every byte the
// driver sends is recorded with the time it came, and every reply piece with
// the time it went out, so that tests can tell which bytes fell inside which
// exchange.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qb::scale::testing {

using SteadyTime = std::chrono::steady_clock::time_point;

// One write of a reply, made `after` the one before it (or the request).
struct Piece {
  std::chrono::milliseconds after{0};
  std::string bytes;
};

// What the scale does for one weight request: writes its pieces, then hangs
// up when asked to. No pieces: it stays silent.
struct Reply {
  std::vector<Piece> pieces;
  bool hang_up = false;
};

// A whole NCI frame: STX, the body, CR, ETX.
inline std::string NCIFrame(std::string_view body) { return "\x02" + std::string(body) + "\r\x03"; }
inline Reply Answer(std::string bytes, std::chrono::milliseconds after = {}) { return {{{after, std::move(bytes)}}}; }
inline Reply Silence() { return {}; }
inline Reply HangUp() { return {.pieces = {}, .hang_up = true}; }

class PtyScale {
 public:
  PtyScale() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    path_ = name;
    // Raw on the shared line, so that nothing is echoed or translated before
    // the driver sets its own mode.
    termios mode{};
    ::tcgetattr(slave_, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(slave_, TCSANOW, &mode);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    hangUp_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    reader_ = std::thread([this] { readRequests(); });
    writer_ = std::thread([this] { writeReplies(); });
  }
  ~PtyScale() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    cv_.notify_all();
    const std::uint64_t one = 1;
    (void)!::write(stop_, &one, sizeof one);
    reader_.join();
    writer_.join();
    if (master_ >= 0) ::close(master_);
    ::close(slave_);
    ::close(stop_);
    ::close(hangUp_);
  }
  PtyScale(const PtyScale&) = delete;
  PtyScale& operator=(const PtyScale&) = delete;

  // The device path a driver opens ("/dev/pts/N").
  const std::string& Path() const { return path_; }

  // Replies for the coming requests, in order; once they are used up, each
  // request gets `fallback` (silence unless set).
  void Script(std::vector<Reply> replies) {
    std::lock_guard lock(mu_);
    for (auto& reply : replies) script_.push_back(std::move(reply));
  }
  void Fallback(Reply reply) {
    std::lock_guard lock(mu_);
    fallback_ = std::move(reply);
  }

  struct Received {
    char byte;
    SteadyTime at;
  };
  std::vector<Received> ReceivedBytes() const {
    std::lock_guard lock(mu_);
    return received_;
  }
  std::string ReceivedText() const {
    std::lock_guard lock(mu_);
    std::string text;
    for (const Received& r : received_) text += r.byte;
    return text;
  }
  int Requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }
  // When each reply piece went out (just before it was written), in order.
  std::vector<SteadyTime> SentTimes() const {
    std::lock_guard lock(mu_);
    return sent_;
  }

 private:
  void readRequests() {
    char previous = 0;
    while (true) {
      // Once hung up only the stop is waited for (poll skips a negative descriptor).
      pollfd fds[3] = {{.fd = master_, .events = POLLIN, .revents = 0},
                       {.fd = stop_, .events = POLLIN, .revents = 0},
                       {.fd = hangUp_, .events = POLLIN, .revents = 0}};
      ::poll(fds, 3, -1);
      if (fds[1].revents & POLLIN) return;
      if (fds[2].revents & POLLIN) {
        std::lock_guard lock(mu_);
        ::close(master_);
        master_ = -1;
        std::uint64_t drained = 0;
        (void)!::read(hangUp_, &drained, sizeof drained);
        continue;
      }
      if (master_ < 0) continue;
      char buffer[256];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      const SteadyTime now = std::chrono::steady_clock::now();
      std::lock_guard lock(mu_);
      for (ssize_t i = 0; i < n; ++i) {
        received_.push_back({buffer[i], now});
        if (previous == 'W' && buffer[i] == '\r') {
          ++requests_;
          Reply reply = fallback_;
          if (!script_.empty()) {
            reply = std::move(script_.front());
            script_.pop_front();
          }
          pending_.push_back({now, std::move(reply)});
          cv_.notify_all();
        }
        previous = buffer[i];
      }
    }
  }

  void writeReplies() {
    std::unique_lock lock(mu_);
    while (true) {
      cv_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
      if (stopping_) return;
      auto [at, reply] = std::move(pending_.front());
      pending_.pop_front();
      for (const Piece& piece : reply.pieces) {
        at += piece.after;
        if (cv_.wait_until(lock, at, [this] { return stopping_; })) return;
        // Stamped before the write: the driver may read the piece and
        // answer it before this thread runs again.
        const SteadyTime sent = std::chrono::steady_clock::now();
        (void)!::write(master_, piece.bytes.data(), piece.bytes.size());
        sent_.push_back(sent);
      }
      if (reply.hang_up) {
        const std::uint64_t one = 1;
        (void)!::write(hangUp_, &one, sizeof one);
        return;
      }
    }
  }

  int master_ = -1;
  int slave_ = -1;  // held open for the fixture's life, so that the line stays up between opens
  int stop_ = -1;
  int hangUp_ = -1;  // the writer asks the reader to close its side
  std::string path_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::deque<Reply> script_;
  Reply fallback_;
  std::deque<std::pair<SteadyTime, Reply>> pending_;
  std::vector<Received> received_;
  std::vector<SteadyTime> sent_;
  int requests_ = 0;
  std::thread reader_;
  std::thread writer_;
};

}  // namespace qb::scale::testing
