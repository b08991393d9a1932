#pragma once

#include <memory>

#include "internal/clock/clock.h"
#include "internal/events/bus.h"
#include "internal/logging/logger.h"
#include "internal/offline_sync/order_sync.h"
#include "internal/offline_sync/receipt_sync.h"
#include "internal/ui/shell/window/lifecycle.h"

namespace qb::checkout {
class Module;
}
namespace qb::connect {
class Module;
}
namespace qb::offline_orders_panel {
class OfflineOrdersPanel;
}

namespace qb::compose {

class PrintPipeline;

// The window's two offline sync loops, in batches of 100: the receipts the
// local API printed and, with the checkout module, the sales it captured
// offline.
struct SyncLoops {
  std::unique_ptr<offline_sync::OfflineSync> receipts;
  std::unique_ptr<offline_sync::OfflineOrderSync> orders;  // only with the checkout module
};

// Built over the cloud link; starts nothing. `print` and `clock` must outlive them.
SyncLoops NewSyncLoops(PrintPipeline& print, const connect::Module& connect,
                       const std::shared_ptr<checkout::Module>& checkout, std::shared_ptr<events::Bus> bus,
                       const logging::Logger& logger, clock::Clock& clock);

// How the window starts and stops them, after and before the local API.
void AddSyncServices(const SyncLoops& loops, shell::WindowServices& services);

// The Offline Orders screen's Sync now sends the failed sales and the
// given-up receipts again at once, and the screen shows the receipts given
// up; nothing without the loops. `print` must outlive the screen's reloads.
void WireSyncNow(offline_orders_panel::OfflineOrdersPanel& screen, const SyncLoops& loops, PrintPipeline& print);

}  // namespace qb::compose
