/*
 * Runs a window's optional services under one cancellable context. Start and Shutdown share a
 * mutex and that context: Start refuses once the context is done, and Shutdown stops services only
 * if started_ was set before it got the mutex.
 */
#include "internal/ui/shell/window/lifecycle.h"

#include <utility>

namespace qb::shell {

Lifecycle::Lifecycle(WindowServices services) : Lifecycle(std::move(services), WithCancel(Context::Background())) {}

Lifecycle::Lifecycle(WindowServices services, std::pair<Context, CancelFunc> run)
    : services_(std::move(services)), runCtx_(std::move(run.first)), runCancel_(std::move(run.second)) {}

bool Lifecycle::Start() {
  std::lock_guard lock(lifecycleMu_);
  if (runCtx_.Done()) return false;
  if (started_) return true;
  started_ = true;
  for (ServiceControl* service :
       {&services_.printerPolling, &services_.printActivity, &services_.labelSpooler, &services_.receiptSpooler,
        &services_.cloudReceiptHandler, &services_.localAPI, &services_.receiptSync, &services_.orderSync}) {
    if (service->start) service->start(runCtx_);
  }
  return true;
}

void Lifecycle::Shutdown(const std::function<void()>& then) {
  std::call_once(shutdownOnce_, [&] {
    // Cancelled before the mutex is taken: a Start that has not yet checked the context gives up,
    // while one already past the check is waited for, and its services are then stopped.
    runCancel_();
    std::lock_guard lock(lifecycleMu_);
    if (started_) stopServices();
    // Runs with lifecycleMu_ held, so it must not call Start.
    if (then) then();
  });
}

void Lifecycle::stopServices() {
  // The sync loops first, then the local HTTP API, then the print stack.
  for (ServiceControl* service :
       {&services_.receiptSync, &services_.orderSync, &services_.localAPI, &services_.cloudReceiptHandler,
        &services_.receiptSpooler, &services_.labelSpooler, &services_.printerPolling, &services_.printActivity}) {
    if (service->stop) service->stop();
  }
}

}  // namespace qb::shell
