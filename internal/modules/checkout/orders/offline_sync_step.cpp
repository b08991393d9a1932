/*
 * Moves one queued row through a send: it is marked syncing, handed to OrderService, and then
 * marked synced, retry or failed by the outcome. When a mark after the send fails, that is logged
 * and the returned outcome still tells what the send came to.
 */
#include "internal/modules/checkout/orders/offline_sync_step.h"

namespace qb::checkout {

SyncStepOutcome SyncQueuedOrder(const Context& ctx, OrderService& orders, offline_orders::Repo& queue,
                                const offline_orders::OfflineOrder& row, const logging::Logger& logger) {
  if (orders.isOffline() || ctx.Err()) return SyncStepOutcome::kStopped;
  if (Status marked = queue.MarkSyncing(ctx, row.ID); !marked) {
    logger.Warn("failed to mark offline order syncing", {{"id", row.ID}, {"error", marked.error()}});
    return SyncStepOutcome::kSkipped;
  }

  OfflineSyncResult sent = orders.SyncOfflineOrder(ctx, row);
  switch (sent.Outcome) {
    case OfflineSyncOutcome::kPlaced: {
      // Relies on kPlaced coming with an order, as the other two outcomes rely on a Failure being
      // set.
      const OrderResult& order = *sent.Order;
      if (Status marked = queue.MarkSynced(ctx, row.ID, order.ID, order.OrderNumber, order.StockConflictPending);
          !marked) {
        // Sent again next run; the idempotency key keeps it one order.
        logger.Warn("failed to mark offline order synced", {{"id", row.ID}, {"error", marked.error()}});
      }
      return SyncStepOutcome::kSynced;
    }
    case OfflineSyncOutcome::kRetry:
      // A send cut short by the caller also arrives as kRetry, so this check must precede
      // MarkRetry; the row then stays marked syncing.
      if (ctx.Err()) return SyncStepOutcome::kStopped;
      if (Status marked = queue.MarkRetry(ctx, row.ID, row.Attempts, sent.Failure->Message()); !marked) {
        logger.Warn("failed to mark offline order retry", {{"id", row.ID}, {"error", marked.error()}});
      }
      return SyncStepOutcome::kRetried;
    case OfflineSyncOutcome::kRefused:
      if (Status marked = queue.MarkFailed(ctx, row.ID, sent.Failure->Message()); !marked) {
        logger.Warn("failed to mark offline order failed", {{"id", row.ID}, {"error", marked.error()}});
      }
      logger.Error("offline order rejected by backend — needs attention",
                   {{"id", row.ID}, {"local_ref", row.LocalRef}, {"error", *sent.Failure}});
      return SyncStepOutcome::kRefused;
  }
  return SyncStepOutcome::kSkipped;
}

}  // namespace qb::checkout
