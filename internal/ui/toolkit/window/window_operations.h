#pragma once

#include "internal/clock/task_runner.h"
#include "internal/logging/logger.h"

namespace qb::toolkit {

class FrameQueue;
class WindowCalls;

// The operations any thread may ask of the window. Each is queued for the
// window's thread and makes its platform calls there at the next frame
// start; queueing wakes the loop.
class WindowOperations {
 public:
  // `queue` and `calls` must outlive the operations.
  WindowOperations(FrameQueue& queue, WindowCalls& calls, logging::Logger log);

  // A minimised or full-screen window comes back (a maximised one stays
  // maximised), is shown and raised.
  void Show();
  void Raise();
  // Asks for attention until the window is focused. A driver that lacks it
  // refuses, which is logged at debug level: there is nothing else to try.
  void Flash();

 private:
  void Post(clock::Task task);
  void ShowNow();
  void FlashNow();

  FrameQueue& queue_;
  WindowCalls& calls_;
  logging::Logger log_;
};

}  // namespace qb::toolkit
