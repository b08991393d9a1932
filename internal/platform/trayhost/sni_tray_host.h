#pragma once

#include <memory>
#include <string>

#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/platform/trayhost/tray_host.h"

namespace qb::trayhost {

// The freedesktop StatusNotifierItem on the session bus at `busAddress`
// (the environment's session bus when empty), with its menu over dbusmenu.
// It runs a main context of its own on a thread of its own; every operation
// is handed to it. It registers with the StatusNotifierWatcher once the
// watcher is there, also when it comes later. Fails when the bus cannot be
// reached.
[[nodiscard]] Result<std::unique_ptr<TrayHost>> NewSNITrayHost(const std::string& busAddress,
                                                                logging::Logger logger);

// The desktop's tray: the StatusNotifierItem on the session bus, else the
// null host.
std::unique_ptr<TrayHost> NewTrayHost(logging::Logger logger);

}  // namespace qb::trayhost
