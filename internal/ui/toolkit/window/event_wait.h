#pragma once

#include <SDL2/SDL_events.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace qb::toolkit {

// The window loop's wait for its next event, until a deadline.
//
// SDL waits in the kernel for a display's events, but on a driver without a
// display (the offscreen one, on which a till started before its display
// runs) its wait reads the queue every millisecond. There this wait sleeps on
// a condition that SDL's event watch signals for every event put on the
// queue, from any thread: an idle window wakes about once a second.
class EventWait {
 public:
  // Waits on its own when `video_driver` has no display to wait on.
  explicit EventWait(std::string_view video_driver);
  ~EventWait();
  EventWait(const EventWait&) = delete;
  EventWait& operator=(const EventWait&) = delete;

  // As SDL_WaitEventTimeout: a `timeout_ms` below 0 waits as long as it
  // takes, 0 only looks. True with the event in `e`.
  bool Next(SDL_Event& e, int timeout_ms);

  // Whether this wait sleeps on its own condition.
  bool OwnWait() const { return own_; }
  // How often the queue was read, which is what an idle wait costs.
  std::uint64_t Looks() const { return looks_.load(); }

 private:
  static int Watch(void* self, SDL_Event* event);
  bool look(SDL_Event& e);

  const bool own_;
  std::mutex mu_;
  std::condition_variable pushed_;
  std::uint64_t pushes_ = 0;  // guarded by mu_
  std::atomic<std::uint64_t> looks_ = 0;
};

}  // namespace qb::toolkit
