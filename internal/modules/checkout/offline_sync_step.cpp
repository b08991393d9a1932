#include "internal/modules/checkout/offline_sync_step.h"

#include <exception>

#include "internal/modules/checkout/voids/texts/void_refusal.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/api_error.h"

namespace qb::checkout {
namespace {

// An answer no later try can change: a bad request, validation messages, or a
// conflict with a settled sale. Anything else is tried again.
bool finalRefusal(const Error& failure) {
  if (finalAPIError(failure) != nullptr) return true;
  const connect::APIError* reply = connect::AsAPIError(failure);
  return reply != nullptr && reply->StatusCode == 422 && !reply->ValidationErrors().empty();
}

void markFailed(const Context& ctx, offline_orders::Repo& queue, const offline_orders::OfflineOrder& row,
                const Error& failure, const logging::Logger& logger) {
  if (Status marked = queue.MarkFailed(ctx, row.ID, failure.Message()); !marked) {
    logger.Error("failed to mark offline order failed", {{"id", row.ID}, {"error", marked.error()}});
  }
}

// A refusal that is not final spends one of the row's tries; its last try
// fails the row for staff. Anything else a later try can pass leaves the
// tries alone, however long it lasts.
SyncStepResult retry(const Context& ctx, offline_orders::Repo& queue, const offline_orders::OfflineOrder& row,
                     const Error& failure, const logging::Logger& logger) {
  if (!connect::IsRefusal(failure)) {
    if (Status marked = queue.MarkUnsent(ctx, row.ID, failure.Message()); !marked) {
      logger.Warn("failed to mark offline order retry", {{"id", row.ID}, {"error", marked.error()}});
    }
    return {.Outcome = SyncStepOutcome::kRetried};
  }
  if (Status marked = queue.MarkRetry(ctx, row.ID, row.Attempts, failure.Message()); !marked) {
    logger.Warn("failed to mark offline order retry", {{"id", row.ID}, {"error", marked.error()}});
    return {.Outcome = SyncStepOutcome::kRetried};
  }
  if (row.Attempts + 1 < offline_orders::kMaxAttempts) return {.Outcome = SyncStepOutcome::kRetried};
  logger.Error("offline order refused on its last try — needs attention",
               {{"id", row.ID}, {"local_ref", row.LocalRef}, {"error", failure}});
  return {.Outcome = SyncStepOutcome::kRefused};
}

// The send, with an exception turned into a try without a reply: one row
// that trips the client never holds back the rows behind it.
OfflineSyncResult send(const Context& ctx, OrderService& orders, const offline_orders::OfflineOrder& row,
                       const logging::Logger& logger) {
  try {
    return orders.SyncOfflineOrder(ctx, row);
  } catch (const std::exception& e) {
    logger.Error("offline order send threw", {{"id", row.ID}, {"error", e.what()}});
    return {.Outcome = OfflineSyncOutcome::kRetry, .Failure = Error(std::string("send offline order: ") + e.what())};
  }
}

}  // namespace

SyncStepResult SyncQueuedOrder(const Context& ctx, OrderService& orders, offline_orders::Repo& queue,
                               const offline_orders::OfflineOrder& row, const logging::Logger& logger,
                               Context::Clock::duration request_limit) {
  if (orders.isOffline() || !orders.hasStaffSession() || ctx.Err()) return {.Outcome = SyncStepOutcome::kStopped};
  if (Status marked = queue.MarkSyncing(ctx, row.ID); !marked) {
    logger.Warn("failed to mark offline order syncing", {{"id", row.ID}, {"error", marked.error()}});
    return {.Outcome = SyncStepOutcome::kSkipped};
  }

  OfflineSyncResult sent = [&] {
    auto [limited, cancel] = WithTimeout(ctx, request_limit);
    OfflineSyncResult result = send(limited, orders, row, logger);
    cancel();
    return result;
  }();
  switch (sent.Outcome) {
    case OfflineSyncOutcome::kPlaced: {
      const OrderResult& order = *sent.Order;
      if (Status marked = queue.MarkSynced(ctx, row.ID, order.ID, order.OrderNumber, order.StockConflictPending);
          !marked) {
        // Sent again next run; the idempotency key keeps it one order.
        logger.Error("failed to mark offline order synced", {{"id", row.ID}, {"error", marked.error()}});
        return {.Outcome = SyncStepOutcome::kSkipped};
      }
      return {.Outcome = SyncStepOutcome::kSynced,
              .OrderNumber = order.OrderNumber,
              .StockFlagged = order.StockConflictPending};
    }
    case OfflineSyncOutcome::kRetry:
      // Only the caller's own end leaves the try unrecorded; the request's
      // limit running out is a try without a reply.
      if (ctx.Err() || Is(*sent.Failure, connect::ErrNoUserSession)) return {.Outcome = SyncStepOutcome::kStopped};
      return retry(ctx, queue, row, *sent.Failure, logger);
    case OfflineSyncOutcome::kRefused:
      if (!finalRefusal(*sent.Failure)) return retry(ctx, queue, row, *sent.Failure, logger);
      markFailed(ctx, queue, row, *sent.Failure, logger);
      logger.Error("offline order rejected by backend — needs attention",
                   {{"id", row.ID}, {"local_ref", row.LocalRef}, {"error", *sent.Failure}});
      return {.Outcome = SyncStepOutcome::kRefused};
    case OfflineSyncOutcome::kDamaged:
      markFailed(ctx, queue, row, *sent.Failure, logger);
      logger.Error("offline order not sent — needs attention",
                   {{"id", row.ID}, {"local_ref", row.LocalRef}, {"error", *sent.Failure}});
      return {.Outcome = SyncStepOutcome::kRefused};
  }
  return {.Outcome = SyncStepOutcome::kSkipped};
}

}  // namespace qb::checkout
