/*
 * Ties bus events and order alerts to the application window: sidebar badges, attention requests
 * and the pairing state. Handlers that change what the sidebar or the screen shows hand a closure
 * to PostEffect, which gets the window back as its argument. The handlers capture the window by
 * reference, so it must outlive the subscriptions and the attention hook; the caller ends the
 * former with the returned functions.
 */
#include "internal/ui/compose/window_effects.h"

#include "internal/events/topic.h"
#include "internal/modules/connect/ws/topics.h"
#include "internal/modules/incoming_orders/model/topics.h"
#include "internal/modules/incoming_orders/module.h"
#include "internal/modules/offline_orders/topics.h"
#include "internal/ui/shell/navigation/screens.h"
#include "internal/ui/shell/window/app_window.h"

namespace qb::compose {

events::UnsubscribeFunc FollowActionableOrders(shell::AppWindow& window, events::Bus& bus) {
  return events::Subscribe(bus, incoming_orders::kActionableChanged,
                           [&window](const Context&, const incoming_orders::ActionableChangedPayload& payload) {
                             // The count is copied into the effect because the payload reference
                             // need not outlive this handler.
                             window.PostEffect([count = payload.Count](shell::AppWindow& w) {
                               w.sidebar().SetBadge(shell::kIncomingOrdersScreen.ID, static_cast<int>(count));
                               w.Host().RequestRedraw();
                             });
                             return Ok();
                           });
}

// Level and entries are ignored: each call of the hook asks for attention alike.
void RaiseOnAlert(shell::AppWindow& window, incoming_orders::Module& orders) {
  orders.SetAttentionHook(
      [&window](incoming_orders::AlertLevel, const std::vector<incoming_orders::IncomingOrderEntry>&) {
        window.RequestAttention();
      });
}

// The event carries no count, so the effect has the window work out the badge anew.
events::UnsubscribeFunc FollowOfflineSales(shell::AppWindow& window, events::Bus& bus) {
  return events::Subscribe(bus, offline_orders::kChanged, [&window](const Context&, const events::NoPayload&) {
    window.PostEffect([](shell::AppWindow& w) {
      w.refreshOfflineBadge();
      w.Host().RequestRedraw();
    });
    return Ok();
  });
}

std::vector<events::UnsubscribeFunc> FollowPairing(shell::AppWindow& window, events::Bus& bus) {
  std::vector<events::UnsubscribeFunc> unsubs;
  unsubs.push_back(events::Subscribe(bus, connect::kDeviceRevoked, [&window](const Context&, const events::NoPayload&) {
    // The flag drops before the effect is posted, so the mode change comes after it.
    window.SetPaired(false);
    // Back to the mode choice, which redraws.
    window.PostEffect([](shell::AppWindow& w) { w.handleChangeMode(); });
    return Ok();
  }));
  unsubs.push_back(events::Subscribe(bus, connect::kDeviceNameChanged, [&window](const Context&, const std::string&) {
    // The new name is not used here; the handler just asks for a frame.
    window.Host().RequestRedraw();
    return Ok();
  }));
  return unsubs;
}

}  // namespace qb::compose
