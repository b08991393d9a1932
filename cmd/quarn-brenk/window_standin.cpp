#include "cmd/quarn-brenk/window_standin.h"

namespace qb::cli {

WindowStandIn::WindowStandIn(WindowConfig config)
    : on_close_(std::move(config.OnClose)),
      version_(std::move(config.Version)),
      start_time_(config.StartTime),
      logger_(config.Print.Logger),
      own_(WithCancel(Context::Background())),
      closed_(WithCancel(Context::Background())),
      print_(std::move(config.Print)) {}

void WindowStandIn::StartPrintTasks() {
  const Context& ctx = own_.first;
  std::lock_guard lock(lifecycle_mu_);
  // A close that came first has already stopped everything.
  if (ctx.Done() || print_started_) return;
  print_started_ = true;
  print_.Start(ctx);
}

Status WindowStandIn::Run() {
  const Context& ctx = own_.first;
  if (ctx.Done()) return Ok();
  StartPrintTasks();
  // Whoever waits for Run goes on only after the print tasks have stopped.
  closed_.first.Wait();
  return Ok();
}

void WindowStandIn::Show() { logger_.Info("window shown"); }

void WindowStandIn::Close() { Shutdown(); }

void WindowStandIn::Shutdown() {
  std::call_once(shutdown_once_, [this] {
    own_.second();
    {
      std::lock_guard lock(lifecycle_mu_);
      print_.Stop();
    }
    on_close_();
    closed_.second();
  });
}

}  // namespace qb::cli
