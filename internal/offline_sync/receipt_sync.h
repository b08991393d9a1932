#pragma once

#include <atomic>
#include <memory>

#include "internal/base/context.h"
#include "internal/clock/clock.h"
#include "internal/events/bus.h"
#include "internal/logging/logger.h"
#include "internal/offline_sync/loop_runner.h"
#include "internal/offline_sync/retry_backoff.h"

namespace qb::print {
class ReceiptJobRepo;
struct ReceiptJob;
}  // namespace qb::print
namespace qb::connect {
class APIClient;
class WSClient;
}  // namespace qb::connect

namespace qb::offline_sync {

// What the receipt upload works with; all must outlive it.
struct ReceiptSyncDeps {
  print::ReceiptJobRepo* Jobs = nullptr;
  std::shared_ptr<connect::APIClient> Client;
  std::shared_ptr<connect::WSClient> Connection;  // uploads run only while it is "connected"
  std::shared_ptr<events::Bus> Bus;
  logging::Logger Logger = logging::Discard();
  clock::Clock* Clock = nullptr;
  int MaxBatch = 100;
  // How long one upload may wait for the backend.
  Context::Clock::duration RequestLimit = std::chrono::seconds(30);
};

// Uploads the receipts printed through the local API once they have printed,
// while the device WebSocket is connected: at once when it connects, every
// 2 min, and when staff ask. Each job goes with its own idempotency key, so
// an upload repeated after a crash stays one receipt at the backend. Only a
// refusal spends one of a job's 10 uploads; a job that failed waits out its
// back-off before it is sent again, whatever starts the pass.
class OfflineSync {
 public:
  explicit OfflineSync(ReceiptSyncDeps deps);
  ~OfflineSync();
  OfflineSync(const OfflineSync&) = delete;
  OfflineSync& operator=(const OfflineSync&) = delete;

  // Once; the loop is not restarted after Stop.
  void Start(const Context& ctx);
  // Cancels the pass under way and waits for it.
  void Stop();
  // Staff's "sync now": the receipts given up go back for upload, and a
  // pass runs with no job waiting out a back-off. Returns at once; both run
  // on the loop.
  void TriggerSync();

  // One pass over the waiting jobs due by now, at most the batch size,
  // oldest first.
  void syncOnce(const Context& ctx);

 private:
  Status onConnectionChanged();
  void resendGivenUp(const Context& ctx);
  // Uploads one job; false when it failed (and was recorded).
  bool upload(const Context& ctx, const print::ReceiptJob& job, clock::SteadyTime passStart);

  ReceiptSyncDeps deps_;
  std::atomic<bool> resendAsked_{false};
  RetryBackoff backoff_;  // the loop's passes only
  LoopRunner loop_;
  events::UnsubscribeFunc unsubscribe_;
  bool started_ = false;  // Start and Stop come from one thread
};

}  // namespace qb::offline_sync
