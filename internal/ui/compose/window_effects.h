#pragma once

#include <memory>
#include <vector>

#include "internal/events/bus.h"

namespace qb::incoming_orders {
class Module;
}
namespace qb::shell {
class AppWindow;
}

namespace qb::compose {

// The online orders waiting for action count on the sidebar's item.
events::UnsubscribeFunc FollowActionableOrders(shell::AppWindow& window, events::Bus& bus);
// A new alert raises the window unless it has the focus.
void RaiseOnAlert(shell::AppWindow& window, incoming_orders::Module& orders);
// A changed offline-sales queue counts the sidebar's badge again.
events::UnsubscribeFunc FollowOfflineSales(shell::AppWindow& window, events::Bus& bus);
// A revoked device goes back to the mode choice, then the pairing screen; a
// renamed one redraws.
std::vector<events::UnsubscribeFunc> FollowPairing(shell::AppWindow& window, events::Bus& bus);

}  // namespace qb::compose
