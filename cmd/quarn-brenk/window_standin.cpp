#include "cmd/quarn-brenk/window_standin.h"

namespace qb::cli {

WindowStandIn::WindowStandIn(std::function<void()> on_close, logging::Logger logger)
    : on_close_(std::move(on_close)), logger_(std::move(logger)), own_(WithCancel(Context::Background())) {}

Status WindowStandIn::Run() {
  own_.first.Wait();
  return Ok();
}

void WindowStandIn::Show() { logger_.Info("window shown"); }

void WindowStandIn::Close() { Shutdown(); }

void WindowStandIn::Shutdown() {
  std::call_once(shutdown_once_, [this] {
    own_.second();
    on_close_();
  });
}

}  // namespace qb::cli
