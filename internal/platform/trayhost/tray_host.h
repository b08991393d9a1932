#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/logging/logger.h"

// The desktop's status item ("tray"): an icon, a title, a tooltip and a menu
// of items that report clicks.
namespace qb::trayhost {

using ItemID = int;

// Every operation is safe from any thread. Items are added in menu order;
// their IDs count from 1.
class TrayHost {
 public:
  virtual ~TrayHost() = default;

  // Registers the item and attaches it to the host's loop: `onReady` runs on
  // the host's thread once the item may be filled, `onExit` once it is gone.
  virtual void Start(std::function<void()> onReady, std::function<void()> onExit) = 0;
  // Removes the item; later calls do nothing.
  virtual void End() = 0;

  virtual void SetIcon(std::vector<std::uint8_t> png) = 0;
  virtual void SetTitle(std::string title) = 0;
  virtual void SetTooltip(std::string tooltip) = 0;
  virtual ItemID AddItem(std::string title, std::string tooltip) = 0;
  virtual void AddSeparator() = 0;
  virtual void SetItemTitle(ItemID item, std::string title) = 0;
  // `listener` runs on the host's thread for each click; set before Start.
  virtual void OnClick(std::function<void(ItemID)> listener) = 0;
};

// Stands in where the desktop has no tray: it logs once, at info, when
// started, and shows nothing.
std::unique_ptr<TrayHost> NewNullTrayHost(logging::Logger logger);

}  // namespace qb::trayhost
