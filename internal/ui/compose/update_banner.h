#pragma once

#include <vector>

#include "internal/events/bus.h"
#include "internal/logging/logger.h"

namespace qb::shell {
class AppWindow;
}

namespace qb::compose {

// The sidebar's update card follows the updater: available, downloading,
// ready and failed. The four unsubscribe functions are handed back.
std::vector<events::UnsubscribeFunc> FollowUpdates(shell::AppWindow& window, events::Bus& bus);

// The card's "Install & Restart" and retry ask the updater on the bus.
void WireUpdateActions(shell::AppWindow& window, events::Bus& bus, logging::Logger logger);

}  // namespace qb::compose
