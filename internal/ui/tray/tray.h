#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <optional>
#include <string>

#include "internal/clock/clock.h"
#include "internal/clock/task_group.h"
#include "internal/events/bus.h"
#include "internal/logging/logger.h"
#include "internal/platform/trayhost/tray_host.h"
#include "internal/ui/tray/tray_badge.h"

namespace qb::incoming_orders {
class Module;
}
namespace qb::shell {
class AppWindow;
}

namespace qb::tray {

// "Unmute Sounds" when muted, otherwise "Mute Sounds (30 min)".
std::string muteMenuTitle(bool muted);
// What the tooltip says with `count` orders needing action.
std::string badgeTooltip(std::int64_t count);

// What the tray is built from besides the window.
struct TrayParts {
  std::unique_ptr<trayhost::TrayHost> host;
  std::shared_ptr<incoming_orders::Module> orders;  // may be absent
  std::shared_ptr<events::Bus> bus;                 // may be absent
  clock::Clock* clock = nullptr;                    // when a mute runs out
  logging::Logger logger = logging::Discard();
};

// The tray item of a running window: its icon with the count badge, its
// tooltip, and the menu that shows the window, opens the online orders
// display, mutes the order sounds and quits.
class Tray {
 public:
  Tray(shell::AppWindow& window, TrayParts parts);
  // End, then waits for the menu handler; so never from the handler's own
  // work (the window's shutdown and what its close calls).
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // Removes the item and ends the menu handler; any thread, more than once.
  void End();

 private:
  friend std::unique_ptr<Tray> SetupTray(shell::AppWindow& window, TrayParts parts);
  void onTrayReady();
  void menuHandler();
  void onClick(trayhost::ItemID item);
  void toggleMute();
  // Retitles the mute item when a mute runs out by itself.
  void armMuteEnd();
  void onActionableChanged(std::int64_t count);

  shell::AppWindow& window_;
  std::unique_ptr<trayhost::TrayHost> host_;
  std::shared_ptr<incoming_orders::Module> orders_;
  std::shared_ptr<events::Bus> bus_;
  clock::Clock* clock_;
  logging::Logger logger_;
  BadgeIcons badges_{trayIconPNG()};

  trayhost::ItemID show_ = 0, openOrders_ = 0, mute_ = 0, quit_ = 0;  // set before the handler starts

  std::mutex mu_;
  std::condition_variable clicked_;
  std::deque<trayhost::ItemID> clicks_;  // guarded by mu_
  events::UnsubscribeFunc unsubscribe_;  // guarded by mu_
  bool ended_ = false;                   // guarded by mu_
  clock::Timer muteEnd_;                 // guarded by mu_

  clock::TaskGroup menuTask_;  // last: waited for before the rest goes
};

// Registers and starts the tray item of `window`; the returned tray's End
// removes it. A start that throws is logged at warn, and the program goes on
// without a tray (a tray that shows nothing).
std::unique_ptr<Tray> SetupTray(shell::AppWindow& window, TrayParts parts);

}  // namespace qb::tray
