#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "internal/clock/task_runner.h"
#include "internal/logging/logger.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::hardware {

// A hardware screen's one action at a time: the work runs on a background
// runner and never touches the screen; what it returns waits under a lock
// until the next frame takes it. The screen is busy from the start until
// that take, so that clicks in between can be dropped.
template <typename Outcome>
class StagedWork {
 public:
  // The window outlives every task started here.
  StagedWork(toolkit::WindowHost& window, logging::Logger logger) : window_(window), logger_(std::move(logger)) {}

  // Frame thread.
  bool Busy() const { return busy_; }

  // Frame thread: runs `work` on `runner` and asks for a redraw, now and
  // when the outcome is staged. A runner that refuses it leaves the screen
  // idle, logged as "background task not started".
  void Start(clock::TaskRunner& runner, const std::string& name, std::function<Outcome()> work) {
    busy_ = true;
    window_.RequestRedraw();
    auto task = [inbox = inbox_, window = &window_, work = std::move(work)] {
      Outcome outcome = work();
      {
        std::lock_guard lock(inbox->mu);
        inbox->outcome = std::move(outcome);
      }
      window->RequestRedraw();
    };
    if (auto started = telemetry::SafeGo(runner, logger_, name, std::move(task)); !started) {
      busy_ = false;
      logger_.Warn("background task not started", {{"task", name}, {"error", started.error()}});
    }
  }

  // Frame thread: the outcome of the action that ended, once; the screen is
  // idle again from then on.
  std::optional<Outcome> Take() {
    std::optional<Outcome> outcome;
    {
      std::lock_guard lock(inbox_->mu);
      outcome.swap(inbox_->outcome);
    }
    if (outcome) busy_ = false;
    return outcome;
  }

 private:
  // Shared with the tasks, which may outlive the screen.
  struct Inbox {
    std::mutex mu;
    std::optional<Outcome> outcome;
  };

  toolkit::WindowHost& window_;
  logging::Logger logger_;
  bool busy_ = false;
  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
};

}  // namespace qb::hardware
