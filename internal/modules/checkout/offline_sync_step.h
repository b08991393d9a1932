#pragma once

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
  kRefused,  // the backend refused it for good: failed, for staff to look at
  kSkipped,  // the row could not be marked; left for the next run
  kStopped,  // the row was left as it was, and the run should end: the
             // backend is judged offline, or the caller's context ended
};

// Sends one listed row of the offline queue and records the outcome on it.
// Only a final refusal fails a row: 400, 422 with validation messages, or 409
// with a final conflict code; every other answer counts a try.
// Tries count only while the backend is judged reachable: a row is not
// touched while it is judged offline, and a try cut short by the caller's
// context stays "syncing" (listed again, put back at the next start) with no
// attempt counted.
SyncStepOutcome SyncQueuedOrder(const Context& ctx, OrderService& orders, offline_orders::Repo& queue,
                                const offline_orders::OfflineOrder& row, const logging::Logger& logger);

}  // namespace qb::checkout
