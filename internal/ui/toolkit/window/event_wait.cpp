#include "internal/ui/toolkit/window/event_wait.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace qb::toolkit {
namespace {

using std::chrono::milliseconds;

// Even with nothing to do the loop looks at the queue this often: an event
// whose wake-up was missed waits no longer than this.
constexpr milliseconds kLongestSleep{1000};
// SDL calls its watch just before it queues the event, so a waiter woken
// by it can look too early; it looks again, briefly.
constexpr int kLateLooks = 20;
constexpr milliseconds kLateLookGap{1};

bool CannotWait(std::string_view driver) { return driver == "offscreen" || driver == "dummy"; }

}  // namespace

EventWait::EventWait(std::string_view video_driver) : own_(CannotWait(video_driver)) {
  if (own_) SDL_AddEventWatch(&EventWait::Watch, this);
}

EventWait::~EventWait() {
  if (own_) SDL_DelEventWatch(&EventWait::Watch, this);
}

int EventWait::Watch(void* self, SDL_Event* event) {
  // SDL marks the end of each pump of the queue with an event of its own.
  if (event->type == SDL_POLLSENTINEL) return 1;
  auto* wait = static_cast<EventWait*>(self);
  {
    std::lock_guard lock(wait->mu_);
    ++wait->pushes_;
  }
  wait->pushed_.notify_one();
  return 1;
}

bool EventWait::look(SDL_Event& e) {
  ++looks_;
  return SDL_PollEvent(&e) == 1;
}

bool EventWait::Next(SDL_Event& e, int timeout_ms) {
  if (!own_) {
    if (timeout_ms == 0) return SDL_PollEvent(&e) == 1;
    return (timeout_ms < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeout_ms)) == 1;
  }
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = timeout_ms < 0 ? std::chrono::steady_clock::time_point::max() : start + milliseconds(timeout_ms);
  for (;;) {
    std::uint64_t seen = 0;
    {
      std::lock_guard lock(mu_);
      seen = pushes_;
    }
    if (look(e)) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::unique_lock lock(mu_);
    const bool woken =
        pushed_.wait_until(lock, std::min(deadline, now + kLongestSleep), [&] { return pushes_ != seen; });
    lock.unlock();
    if (!woken) continue;
    for (int late = 0; late < kLateLooks; ++late) {
      if (look(e)) return true;
      std::this_thread::sleep_for(kLateLookGap);
    }
  }
}

}  // namespace qb::toolkit
