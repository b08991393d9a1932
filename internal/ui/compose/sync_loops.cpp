/*
 * Builds the background loops that send offline work to the backend and connects them to the
 * window and the Offline Orders screen. The receipt loop is always built, the order loop only with
 * checkout, and the later functions skip whichever is missing. Services and screen callbacks refer
 * to the loops without owning them, so the SyncLoops value must be kept for as long as either may
 * call them.
 */
#include "internal/ui/compose/sync_loops.h"

#include "internal/modules/checkout/module.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/print/jobs/receipt_job_repo.h"
#include "internal/ui/compose/print_pipeline.h"
#include "internal/ui/panels/offline_orders/offline_orders_panel.h"

namespace qb::compose {
namespace {

constexpr int kSyncBatch = 100;

// The two loop types differ, so a template wraps their Start and Stop. The result holds a
// reference to the loop, not a share in it.
template <typename Loop>
shell::ServiceControl ControlOf(Loop& loop) {
  return {[&loop](const Context& ctx) { loop.Start(ctx); }, [&loop] { loop.Stop(); }};
}

}  // namespace

SyncLoops NewSyncLoops(PrintPipeline& print, const connect::Module& connect,
                       const std::shared_ptr<checkout::Module>& checkout, std::shared_ptr<events::Bus> bus,
                       const logging::Logger& logger, clock::Clock& clock) {
  SyncLoops loops;
  loops.receipts = std::make_unique<offline_sync::OfflineSync>(offline_sync::ReceiptSyncDeps{.Jobs = &print.ReceiptJobs(),
                                                                                             .Client = connect.APIClient(),
                                                                                             .Connection = connect.WSClient(),
                                                                                             .Bus = bus,
                                                                                             .Logger = logger,
                                                                                             .Clock = &clock,
                                                                                             .MaxBatch = kSyncBatch});
  if (checkout) {
    loops.orders = std::make_unique<offline_sync::OfflineOrderSync>(
        offline_sync::OrderSyncDeps{.Queue = checkout->OfflineRepo(),
                                    .Orders = [module = std::weak_ptr(checkout)] {
                                      auto held = module.lock();
                                      return held ? held->Orders() : nullptr;
                                    },
                                    .Reachability = connect.Reachability(),
                                    .Bus = std::move(bus),
                                    .Logger = logger,
                                    .Clock = &clock,
                                    .MaxBatch = kSyncBatch});
  }
  return loops;
}

// References taken here survive a move of the SyncLoops value, because the loops themselves are on
// the heap. A missing loop leaves its service entry untouched.
void AddSyncServices(const SyncLoops& loops, shell::WindowServices& services) {
  if (loops.receipts) services.receiptSync = ControlOf(*loops.receipts);
  if (loops.orders) services.orderSync = ControlOf(*loops.orders);
}

void WireSyncNow(offline_orders_panel::OfflineOrdersPanel& screen, const SyncLoops& loops, PrintPipeline& print) {
  if (!loops.receipts && !loops.orders) return;
  // The raw pointers are null for a missing loop, hence the checks inside. Sales are triggered
  // before receipts.
  screen.OnSyncNow = [orders = loops.orders.get(), receipts = loops.receipts.get()] {
    if (orders) orders->TriggerSync();
    if (receipts) receipts->TriggerSync();
  };
  if (loops.receipts) {
    // The list is read anew on each call, with a background context that is never cancelled, so a
    // reload isn't cut short by it.
    screen.ReadGivenUpReceipts = [&jobs = print.ReceiptJobs()] { return jobs.ListGivenUpUploads(Context::Background()); };
  }
}

}  // namespace qb::compose
