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
  kRetried,  // no reply, or one a later try may change: queued again
  kRefused,  // refused for good, by the backend or because the stored body
             // is damaged, or refused on its last try: failed, for staff
             // to look at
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
// A final refusal fails a row at once: 400, 422 with validation messages, or
// 409 with a final conflict code; and a stored body that cannot be sent is
// failed as "stored sale is damaged" with nothing posted. Any other 4xx but
// 408 and 429 spends one of the row's tries, and its last fails the row.
// What a later try can pass spends none: no reply within `request_limit`, a
// send that threw, a 5xx, a 408 or a 429 leave the row queued with its error.
// Nothing is recorded while no try can be made: a row is not touched while the
// backend is judged offline or no staff member is signed in (the sale goes
// with their credentials), and a try cut short by the caller's context stays
// "syncing" (listed again, put back at the next start) with no attempt
// counted. A row marked synced in the backend but not here is kSkipped: it
// is sent again, under the same key, next run.
SyncStepResult SyncQueuedOrder(const Context& ctx, OrderService& orders, offline_orders::Repo& queue,
                               const offline_orders::OfflineOrder& row, const logging::Logger& logger,
                               Context::Clock::duration request_limit = kSyncRequestLimit);

}  // namespace qb::checkout
