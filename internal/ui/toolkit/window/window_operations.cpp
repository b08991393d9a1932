/*
 * Carries requests from any thread over to the window's thread: each public call wraps its work in
 * a task and submits it to the frame queue. The tasks capture `this`, so the object must still
 * exist when the queue runs them.
 */
#include "internal/ui/toolkit/window/window_operations.h"

#include "internal/ui/toolkit/frame/frame_queue.h"
#include "internal/ui/toolkit/window/window_calls.h"

namespace qb::toolkit {

WindowOperations::WindowOperations(FrameQueue& queue, WindowCalls& calls, logging::Logger log)
    : queue_(queue), calls_(calls), log_(std::move(log)) {}

void WindowOperations::Show() {
  Post([this] { ShowNow(); });
}

void WindowOperations::Raise() {
  Post([this] { calls_.Raise(); });
}

void WindowOperations::Flash() {
  Post([this] { FlashNow(); });
}

// The UI queue takes every task.
void WindowOperations::Post(clock::Task task) { (void)queue_.Submit(std::move(task)); }

void WindowOperations::ShowNow() {
  const WindowFlags flags = calls_.Flags();
  // Restoring a maximised window would shrink it, so only a minimised one is.
  if (flags.minimized) calls_.Restore();
  // Not an else-branch: a window minimised from full screen needs both steps. A refusal is only
  // logged, and showing and raising still follow.
  if (flags.fullScreen) {
    if (Status left = calls_.LeaveFullScreen(); !left) log_.Warn("window stays full screen", {{"error", left.error()}});
  }
  calls_.Show();
  calls_.Raise();
}

void WindowOperations::FlashNow() {
  if (Status flashed = calls_.Flash(); !flashed) log_.Debug("window flash refused", {{"error", flashed.error()}});
}

}  // namespace qb::toolkit
