#pragma once

#include <chrono>
#include <string>

#include "internal/base/context.h"
#include "internal/logging/logger.h"
#include "internal/modules/checkout/orders/order_service.h"
#include "internal/modules/offline_orders/repo.h"

namespace qb::checkout {

// What sending one queued sale came to.
enum class SyncStepOutcome {
  kSynced,   // the backend took it
  kRetried,  // no reply, or one a later try may change: queued again (or
             // failed on its last try)
  kRefused,  // refused for good, by the backend or because the stored body
             // is damaged: failed, for staff to look at
  kSkipped,  // the row could not be marked; left for the next run
  kStopped,  // the row was left as it was, and the run should end: the
             // backend is judged offline, nobody is signed in, or the
             // caller's context ended
};

struct SyncStepResult {
  SyncStepOutcome Outcome = SyncStepOutcome::kSkipped;
  // With kSynced: the backend's order number, and whether it took the sale
  // with a stock shortfall for review.
  std::string OrderNumber;
  bool StockFlagged = false;
};

// How long one send may wait for the backend; its end counts as a try
// without a reply.
inline constexpr std::chrono::seconds kSyncRequestLimit{30};

// Sends one listed row of the offline queue and records the outcome on it.
// Only a final refusal fails a row: 400, 422 with validation messages, or 409
// with a final conflict code; and a stored body that cannot be sent is
// failed as "stored sale is damaged" with nothing posted. Every other answer
// counts a try, and so does a send that got no reply within `request_limit`
// or threw.
// Tries count only while a try can be made: a row is not touched while the
// backend is judged offline or no staff member is signed in (the sale goes
// with their credentials), and a try cut short by the caller's context stays
// "syncing" (listed again, put back at the next start) with no attempt
// counted. A row marked synced in the backend but not here is kSkipped: it
// is sent again, under the same key, next run.
SyncStepResult SyncQueuedOrder(const Context& ctx, OrderService& orders, offline_orders::Repo& queue,
                               const offline_orders::OfflineOrder& row, const logging::Logger& logger,
                               Context::Clock::duration request_limit = kSyncRequestLimit);

}  // namespace qb::checkout
