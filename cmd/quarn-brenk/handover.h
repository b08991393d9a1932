#pragma once

#include <mutex>
#include <optional>

#include "internal/base/error.h"
#include "internal/platform/singleinstance/instance.h"

namespace qb::cli {

// The activation listener and the lock, which the running program lets go of
// on its way out, or just before an installed update starts in its place.
// When that start fails the program runs on, and takes both back.
class Handover {
 public:
  explicit Handover(singleinstance::Instance& instance) : instance_(instance) {}
  Handover(const Handover&) = delete;
  Handover& operator=(const Handover&) = delete;

  // Listens for commands; the handlers are kept for listening again.
  [[nodiscard]] Status Listen(singleinstance::CommandHandlers handlers);

  // On the way out: closes the listener (the commands under way end first)
  // and lets nothing be taken back any more.
  void CloseListener();
  // On the way out: releases the lock; nothing is taken back after it.
  [[nodiscard]] Status ReleaseLock();

  // Before a relaunch: the new program must find the socket and the lock free.
  void ReleaseAll();
  // After a relaunch whose start failed: takes the lock back and, when it
  // was listening, listens again. Once the program is on its way out, or
  // when another process has taken the lock meanwhile, it does neither (the
  // socket is then that process's).
  void Restore();

 private:
  // The listener's closing function, taken out so that it runs outside the
  // mutex (it waits for handlers, which may close the window and with it
  // come here).
  singleinstance::CloseFunc TakeListener(bool for_good);

  singleinstance::Instance& instance_;
  std::mutex mu_;
  std::optional<singleinstance::CommandHandlers> handlers_;  // set while listening is wanted
  singleinstance::CloseFunc close_listener_;
  bool on_the_way_out_ = false;
};

}  // namespace qb::cli
