/*
 * Adds two separate database counts, so a failed read of one still leaves the other in the sum.
 */
#include "internal/ui/shell/window/offline_badge.h"

#include "internal/modules/offline_orders/repo.h"

namespace qb::shell {

std::int64_t OfflineBadgeCount(offline_orders::Repo& repo) {
  const Context ctx = Context::Background();
  return repo.CountPending(ctx).value_or(0) + repo.CountFailed(ctx).value_or(0);
}

}  // namespace qb::shell
