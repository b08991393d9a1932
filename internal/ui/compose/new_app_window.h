#pragma once

#include <memory>
#include <vector>

#include "internal/base/error.h"
#include "internal/clock/real_clock.h"
#include "internal/clock/task_pool.h"
#include "internal/events/bus.h"
#include "internal/ui/compose/app_window_config.h"
#include "internal/ui/compose/gate_screens.h"
#include "internal/ui/compose/host_window.h"
#include "internal/ui/compose/settings_screen.h"
#include "internal/ui/compose/sync_loops.h"

namespace qb::dashboard {
class DashboardPanel;
}
namespace qb::incoming {
class IncomingBanner;
class Panel;
}  // namespace qb::incoming
namespace qb::localapi {
class Server;
}
namespace qb::orders_panel {
class OrdersPanel;
}
namespace qb::print_panels {
class HistoryPanel;
class LabelPanel;
class ShippingPanel;
class PrintersPanel;
}
namespace qb::card_reader {
class Service;
}
namespace qb::scale {
class Module;
}
namespace qb::shell {
class AppWindow;
class QuarnTheme;
}  // namespace qb::shell

namespace qb::compose {

class PrintPipeline;

// The windowed program's window with everything it was built from: the
// theme, the print stack, the host window and the shell over them, and the
// bus subscriptions through which the shell follows the modules.
class ComposedWindow {
 public:
  ~ComposedWindow();
  ComposedWindow(const ComposedWindow&) = delete;
  ComposedWindow& operator=(const ComposedWindow&) = delete;

  shell::AppWindow& App() { return *app_; }
  // The strip of orders that need action; none without the online order monitor.
  incoming::IncomingBanner* IncomingBanner() { return incomingBanner_.get(); }

  // Draws frames on this thread, the one that made the window, until the
  // window closes; the shutdown has run by then.
  [[nodiscard]] Status Run();

 private:
  friend Result<std::unique_ptr<ComposedWindow>> NewAppWindow(AppWindowConfig config, const MakeWindow& make);
  ComposedWindow() = default;

  clock::RealClock clock_;
  std::unique_ptr<shell::QuarnTheme> theme_;
  std::unique_ptr<PrintPipeline> print_;
  std::unique_ptr<localapi::Server> localAPI_;  // only with the cloud link
  std::shared_ptr<scale::Module> scale_;         // with the local API, over a writable configuration
  std::shared_ptr<card_reader::Service> cardReader_;  // the same
  SyncLoops syncLoops_;                          // only with the cloud link; over the print stack
  std::unique_ptr<HostWindow> window_;
  // The window's blocking work; stopped first, as a pairing attempt ends by
  // marking the window paired.
  std::unique_ptr<clock::TaskPool> tasks_;
  GateScreens gates_;
  // Its writes end before the window goes; none over a read-only configuration.
  SettingsScreen settings_;
  std::unique_ptr<shell::AppWindow> app_;
  // Its bus handlers reach the host and the print repositories: they end
  // before those go, however long the screen itself is held.
  std::shared_ptr<dashboard::DashboardPanel> dashboard_;
  std::shared_ptr<incoming::Panel> incomingOrders_;  // likewise; none without the monitor
  // Kept for the offline sales screen, which opens a synced sale in it; none
  // without the checkout module.
  std::shared_ptr<orders_panel::OrdersPanel> orders_;
  std::shared_ptr<incoming::IncomingBanner> incomingBanner_;  // the same
  std::shared_ptr<print_panels::PrintersPanel> printers_;  // the same
  std::shared_ptr<print_panels::LabelPanel> printLabel_;   // the same
  std::shared_ptr<print_panels::HistoryPanel> history_;    // the same
  std::shared_ptr<print_panels::ShippingPanel> shipping_;  // the same
  // The Print Label screen's saved choices, written in order on the tasks.
  std::unique_ptr<clock::TaskRunner> labelWrites_;
  // The window follows the bus for its whole life; its handlers go with it.
  std::vector<events::UnsubscribeFunc> unsubs_;
};

// Builds the window over the prepared core and its modules, starting
// nothing. Every part that fails is logged and left out; only a window that
// cannot be made fails it, with the platform's reason.
//
// What an absent module switches off:
//   cloud link   the pairing screen, the cloud receipt handler, the local API and
//                the scale on it, the connection state, the revoked and renamed device (the till
//                counts as paired), the paired store and device in print
//                attributions
//   sign-in      the sign-in effects (the window starts on the dashboard),
//                the staff in print attributions and the handler's store name
//   checkout     the open-tabs and offline-sales screens, the offline badge,
//                the receipts of sales
//   online orders the Incoming Orders screen, the orders badge and the raised
//                window on an alert
[[nodiscard]] Result<std::unique_ptr<ComposedWindow>> NewAppWindow(AppWindowConfig config, const MakeWindow& make);

}  // namespace qb::compose
