#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "cmd/quarn-brenk/print_pipeline.h"
#include "internal/base/context.h"
#include "internal/logging/logger.h"

namespace qb::cli {

// What the entry point gives the window.
struct WindowConfig {
  PrintPipelineDeps Print;
  std::string Version;                              // the display version
  std::chrono::system_clock::time_point StartTime;  // just after the core was prepared
  std::function<void()> OnClose;                    // the close routine; ends the process
};

// Stands in for the application window until the shell exists: no screens,
// but the window's print objects and its lifecycle (Run until closed, Show,
// Close running the one-time shutdown that ends in the close routine).
class WindowStandIn {
 public:
  // Builds the print objects; starts nothing.
  explicit WindowStandIn(WindowConfig config);

  // Starts the print tasks, then blocks until the window's shutdown has run
  // to its end (the close routine included, which normally ends the
  // process); returns at once when the window was closed before.
  [[nodiscard]] Status Run();
  // Starts the print tasks ahead of Run (once; Run then only waits), so that
  // the handler of backend print jobs listens before the cloud link delivers.
  void StartPrintTasks();
  void Show();
  void Close();

  // Handed to the checkout engine before the modules start.
  print::ReceiptSpooler& ReceiptSpooler() { return print_.ReceiptSpooler(); }

  // For the window's about view and uptime.
  const std::string& Version() const { return version_; }
  std::chrono::system_clock::time_point StartTime() const { return start_time_; }

 private:
  void Shutdown();

  std::function<void()> on_close_;
  std::string version_;
  std::chrono::system_clock::time_point start_time_;
  logging::Logger logger_;
  // The window's own context, independent of the shutdown context, so that
  // the print tasks outlive a signal that stops the modules.
  std::pair<Context, CancelFunc> own_;
  std::pair<Context, CancelFunc> closed_;  // ends once the shutdown is over
  std::mutex lifecycle_mu_;  // Run's starts against the shutdown's stops
  PrintPipeline print_;
  bool print_started_ = false;  // guarded by lifecycle_mu_
  std::once_flag shutdown_once_;
};

}  // namespace qb::cli
