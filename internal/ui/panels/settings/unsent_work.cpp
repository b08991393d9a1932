/*
 * Builds a check for unsent work from up to three optional sources: open voids, then offline
 * sales, then receipts. The first yes or failed read ends it, so a later source is read only when
 * the earlier ones hold nothing.
 */
#include "internal/ui/panels/settings/unsent_work.h"

#include <utility>

#include "internal/clock/real_clock.h"
#include "internal/modules/offline_orders/repo.h"
#include "internal/modules/print/jobs/receipt_job_repo.h"

namespace qb::settings {
namespace {

// One unsynced receipt is enough to answer.
constexpr int kUnsyncedProbe = 1;

Result<bool> AnyOfflineSales(offline_orders::Repo& sales, const Context& ctx) {
  auto pending = sales.CountPending(ctx);
  if (!pending) return Fail(pending.error());
  auto failed = sales.CountFailed(ctx);
  if (!failed) return Fail(failed.error());
  // Failed sales count as unsent too: none pending and two failed gives 0 + 2 > 0, so true.
  return *pending + *failed > 0;
}

Result<bool> AnyUnsyncedReceipts(store::Store& db, clock::Clock& clock, const Context& ctx) {
  auto unsynced = print::ReceiptJobRepo(db, clock).ListUnsynced(ctx, kUnsyncedProbe);
  if (!unsynced) return Fail(unsynced.error());
  return !unsynced->empty();
}

}  // namespace

UnsentWorkCheck NewUnsentWorkCheck(UnsentWorkSources sources) {
  // The repository stamps only what it writes; the check writes nothing.
  auto clock = std::make_shared<clock::RealClock>();
  return [sources = std::move(sources), clock](const Context& ctx) -> Result<bool> {
    if (sources.openVoids && sources.openVoids()) return true;
    if (sources.offlineSales) {
      auto any = AnyOfflineSales(*sources.offlineSales, ctx);
      // A read error and a yes both end the check here; only a no goes on to the receipts.
      if (!any || *any) return any;
    }
    if (sources.receipts) return AnyUnsyncedReceipts(*sources.receipts, *clock, ctx);
    return false;
  };
}

}  // namespace qb::settings
