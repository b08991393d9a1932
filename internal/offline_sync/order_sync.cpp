/*
 * Sends the queued offline sales to the order service one after another, in passes on a
 * LoopRunner's task. A "reachable" event and TriggerSync send nothing themselves: they wake the
 * loop, and TriggerSync also leaves a flag for the next pass. That pass waits for the order
 * service, puts failed sales back if the flag is set, sends the sales that are due and returns
 * when the back-off wants another. The back-off belongs to the passes alone, so syncOnce must not
 * be called from elsewhere while the loop runs.
 */
#include "internal/offline_sync/order_sync.h"

#include <optional>
#include <utility>
#include <vector>

#include "internal/events/topic.h"
#include "internal/modules/checkout/offline_sync_step.h"
#include "internal/modules/connect/client/reachability.h"
#include "internal/modules/offline_orders/repo.h"
#include "internal/modules/offline_orders/topics.h"

namespace qb::offline_sync {
OfflineOrderSync::OfflineOrderSync(OrderSyncDeps deps)
    : deps_(std::move(deps)),
      loop_("offlineOrderSync.loop", *deps_.Clock, kSyncPeriod,
            [this](const Context& ctx) -> std::optional<clock::SteadyTime> {
              if (!awaitOrderService(ctx)) return std::nullopt;
              // Reads and clears the request in one step, so a TriggerSync that comes later sets
              // it again for a further pass.
              if (requeueAsked_.exchange(false)) requeueFailed(ctx);
              syncOnce(ctx);
              return backoff_.NextDue(deps_.Clock->SteadyNow());
            },
            deps_.Logger) {}

OfflineOrderSync::~OfflineOrderSync() { Stop(); }

void OfflineOrderSync::Start(const Context& ctx) {
  if (std::exchange(started_, true)) return;
  if (deps_.Bus) {
    unsubscribe_ = deps_.Bus->Subscribe(connect::kReachabilityChangedTopic,
                                        [this](const Context&, const events::Event& event) -> Status {
                                          const auto* payload = event.As<std::string>();
                                          return payload ? onReachabilityChanged(*payload) : Ok();
                                        });
  }
  // An event that arrives between the subscription and this line is not lost, as the loop keeps a
  // request made before its start.
  loop_.Start(ctx);
  deps_.Logger.Info("offline order sync started");
}

void OfflineOrderSync::Stop() {
  if (!std::exchange(started_, false)) return;
  if (unsubscribe_) unsubscribe_();
  loop_.Stop();
  deps_.Logger.Info("offline order sync stopped");
}

void OfflineOrderSync::TriggerSync() {
  // Set before the trigger, since the pass it wakes may begin at once and would otherwise miss the
  // requeue.
  requeueAsked_ = true;
  loop_.Trigger();
}

Status OfflineOrderSync::onReachabilityChanged(const std::string& payload) {
  if (payload != "reachable") return Ok();
  deps_.Logger.Info("backend reachable, syncing offline orders");
  loop_.Trigger();
  return Ok();
}

void OfflineOrderSync::requeueFailed(const Context& ctx) {
  // Comes before anything that can return, so staff's request also frees the queued sales that are
  // waiting, even when the requeue fails.
  backoff_.Clear();
  if (!deps_.Queue) return;
  auto moved = deps_.Queue->RequeueFailed(ctx);
  if (!moved) {
    deps_.Logger.Warn("requeue failed offline orders for manual sync failed", {{"error", moved.error()}});
    return;
  }
  if (*moved == 0) return;
  deps_.Logger.Info("requeued failed offline orders for manual sync", {{"count", *moved}});
  publishChanged(ctx);
}

void OfflineOrderSync::publishChanged(const Context& ctx) {
  // A full bus drops the event; the screens read the queue again on the next one.
  if (deps_.Bus) (void)events::Publish(*deps_.Bus, ctx, offline_orders::kChanged);
}

bool OfflineOrderSync::awaitOrderService(const Context& ctx) {
  if (!deps_.Orders) return true;
  while (!deps_.Orders()) {
    if (!deps_.Clock->Sleep(ctx, std::chrono::seconds(1))) return false;
  }
  return true;
}

void OfflineOrderSync::syncOnce(const Context& ctx) {
  // Held for the whole pass, so the service stays alive while sales are being sent.
  std::shared_ptr<checkout::OrderService> orders = deps_.Orders ? deps_.Orders() : nullptr;
  if (!deps_.Queue || !orders) return;
  if (deps_.Reachability && deps_.Reachability->DefinitelyOffline()) return;
  auto listed = deps_.Queue->ListUnsynced(ctx, deps_.MaxBatch);
  if (!listed) {
    deps_.Logger.Error("failed to list unsynced offline orders", {{"error", listed.error()}});
    return;
  }
  // One time serves the whole pass: with a wait of 2 min, a sale that takes 20 s to fail in a pass
  // begun at minute 0 is due at minute 2, not 20 s later.
  const clock::SteadyTime started = deps_.Clock->SteadyNow();
  std::vector<offline_orders::OfflineOrder>& rows = *listed;
  backoff_.KeepDue(rows, started);
  if (rows.empty()) return;
  deps_.Logger.Info("syncing offline orders", {{"count", static_cast<std::int64_t>(rows.size())}});
  std::int64_t synced = 0, flagged = 0, failed = 0;
  for (const offline_orders::OfflineOrder& row : rows) {
    const checkout::SyncStepResult step =
        checkout::SyncQueuedOrder(ctx, *orders, *deps_.Queue, row, deps_.Logger, deps_.RequestLimit);
    // Leaves the remaining sales for a later pass, but those already settled are still reported
    // below.
    if (step.Outcome == checkout::SyncStepOutcome::kStopped) break;
    if (step.Outcome == checkout::SyncStepOutcome::kRetried) backoff_.Failed(row.ID, started);
    if (step.Outcome == checkout::SyncStepOutcome::kSynced || step.Outcome == checkout::SyncStepOutcome::kRefused) {
      backoff_.Forget(row.ID);
    }
    if (step.Outcome == checkout::SyncStepOutcome::kRefused) ++failed;
    if (step.Outcome != checkout::SyncStepOutcome::kSynced) continue;
    ++synced;
    // A flagged sale is counted under synced as well.
    if (step.StockFlagged) {
      ++flagged;
      deps_.Logger.Warn("offline order synced with a stock shortfall flagged for review",
                        {{"local_ref", row.LocalRef}, {"order_number", step.OrderNumber}});
    }
  }
  // Sales that were only retried change neither count, so a pass during an outage publishes
  // nothing.
  if (synced == 0 && failed == 0) return;
  deps_.Logger.Info("offline order sync complete", {{"synced", synced},
                                                    {"flagged", flagged},
                                                    {"failed", failed},
                                                    {"total", static_cast<std::int64_t>(rows.size())}});
  publishChanged(ctx);
}

}  // namespace qb::offline_sync
