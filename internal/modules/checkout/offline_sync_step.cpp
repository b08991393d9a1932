#include "internal/modules/checkout/offline_sync_step.h"

#include "internal/modules/checkout/voids/void_refusal.h"
#include "internal/modules/connect/client/api_error.h"

namespace qb::checkout {
namespace {

// An answer no later try can change: a bad request, validation messages, or a
// conflict with a settled sale. Anything else (an outage, a rate limit, an
// expired sign-in) may pass on the next try.
bool finalRefusal(const Error& failure) {
  if (finalAPIError(failure) != nullptr) return true;
  const connect::APIError* reply = connect::AsAPIError(failure);
  return reply != nullptr && reply->StatusCode == 422 && !reply->ValidationErrors().empty();
}

void markRetry(const Context& ctx, offline_orders::Repo& queue, const offline_orders::OfflineOrder& row,
               const Error& failure, const logging::Logger& logger) {
  if (Status marked = queue.MarkRetry(ctx, row.ID, row.Attempts, failure.Message()); !marked) {
    logger.Warn("failed to mark offline order retry", {{"id", row.ID}, {"error", marked.error()}});
  }
}

}  // namespace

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
      const OrderResult& order = *sent.Order;
      if (Status marked = queue.MarkSynced(ctx, row.ID, order.ID, order.OrderNumber, order.StockConflictPending);
          !marked) {
        // Sent again next run; the idempotency key keeps it one order.
        logger.Warn("failed to mark offline order synced", {{"id", row.ID}, {"error", marked.error()}});
      }
      return SyncStepOutcome::kSynced;
    }
    case OfflineSyncOutcome::kRetry:
      if (ctx.Err()) return SyncStepOutcome::kStopped;
      markRetry(ctx, queue, row, *sent.Failure, logger);
      return SyncStepOutcome::kRetried;
    case OfflineSyncOutcome::kRefused:
      if (!finalRefusal(*sent.Failure)) {
        markRetry(ctx, queue, row, *sent.Failure, logger);
        return SyncStepOutcome::kRetried;
      }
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
