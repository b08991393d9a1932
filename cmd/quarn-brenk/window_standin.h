#pragma once

#include <functional>
#include <mutex>

#include "internal/base/context.h"
#include "internal/logging/logger.h"

namespace qb::cli {

// Stands in for the application window until the shell exists: no window
// and no print services, but the window's lifecycle (Run until closed, Show,
// Close running the one-time shutdown that ends in the close routine).
class WindowStandIn {
 public:
  WindowStandIn(std::function<void()> on_close, logging::Logger logger);

  // Blocks until the window is closed; returns at once when it already is.
  Status Run();
  void Show();
  void Close();

 private:
  void Shutdown();

  std::function<void()> on_close_;
  logging::Logger logger_;
  std::pair<Context, CancelFunc> own_;  // the window's own context, independent of the shutdown context
  std::once_flag shutdown_once_;
};

}  // namespace qb::cli
