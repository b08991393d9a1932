#pragma once

#include <functional>
#include <mutex>
#include <utility>

#include "internal/base/context.h"

namespace qb::shell {

// How the window starts and stops one of the services it built. Either may
// be empty; a service without both is absent.
struct ServiceControl {
  std::function<void(const Context& run)> start;
  std::function<void()> stop;

  explicit operator bool() const { return start || stop; }
};

// The services the window runs, each optional. They start in this order and
// stop the sync loops first, then from the local API back, except that the
// print activity ledger, whose tasks the spoolers hand work to, is waited
// for last.
struct WindowServices {
  ServiceControl printerPolling;
  ServiceControl printActivity;  // stop: wait until its tasks have ended
  ServiceControl labelSpooler;
  ServiceControl receiptSpooler;
  ServiceControl cloudReceiptHandler;
  ServiceControl localAPI;  // stop: bounded, so one hung connection cannot hold the shutdown
  ServiceControl receiptSync;  // the receipts printed through the local API
  ServiceControl orderSync;    // the sales captured offline
};

// Starting and stopping the window's services, mutually exclusive, so that a
// shutdown racing with the start stops only what started, or prevents the
// start. The run context ends at the first of Shutdown and EndRun.
class Lifecycle {
 public:
  explicit Lifecycle(WindowServices services);

  // The context the services run under.
  const Context& RunContext() const { return runCtx_; }

  // Starts every service, in order, on the calling thread; false, with
  // nothing started, when a shutdown came first. A second call finds them
  // started and starts nothing.
  bool Start();
  // The window's loop has returned.
  void EndRun() { runCancel_(); }

  // Once, from any thread: ends the run context, stops the services that
  // started, in order, on the calling thread, then calls `then`. Later calls
  // return when the first has finished.
  void Shutdown(const std::function<void()>& then);

 private:
  Lifecycle(WindowServices services, std::pair<Context, CancelFunc> run);
  void stopServices();

  WindowServices services_;
  Context runCtx_;
  CancelFunc runCancel_;
  std::mutex lifecycleMu_;
  bool started_ = false;  // guarded by lifecycleMu_
  std::once_flag shutdownOnce_;
};

}  // namespace qb::shell
