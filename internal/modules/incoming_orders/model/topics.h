#pragma once

// What the online order monitor announces on the bus. Every payload is sent
// as a value of its own.

#include <cstdint>
#include <optional>
#include <string>

#include "internal/events/topic.h"
#include "internal/modules/incoming_orders/model/entry.h"

namespace qb::incoming_orders {

struct NewOrdersPayload {
  std::int64_t Delta = 0;  // orders newly announced
  std::int64_t Total = 0;  // orders needing action after the change
  std::string Channel;     // of Entry
  std::optional<IncomingOrderEntry> Entry;  // the newest one announced
};

struct OrderReceivedPayload {
  std::optional<IncomingOrderEntry> Entry;  // none when the pushed entry did not read
};

struct OrderProgressPayload {
  std::string EntryID;
  std::string OrderStatus;
  std::string ActedOnBy;
};

struct OrderActedOnPayload {
  std::string EntryID;
  std::string NewStatus;
  std::string ActedOnBy;
};

struct OrderExpiredPayload {
  std::string EntryID;
};

// The backend's count of the store's incoming orders.
struct CountChangedPayload {
  std::int64_t Count = 0;
};

// The number of orders that need action at this till.
struct ActionableChangedPayload {
  std::int64_t Count = 0;
};

struct WSStatePayload {
  std::string State;  // "disconnected", "connecting" or "connected"
};

struct OpenEntryPayload {
  std::string EntryID;
};

inline constexpr events::Topic<NewOrdersPayload> kNewOrders{"incoming_orders.new_orders"};
inline constexpr events::Topic<OrderReceivedPayload> kOrderReceived{"incoming_orders.order_received"};
inline constexpr events::Topic<OrderProgressPayload> kOrderProgress{"incoming_orders.order_progress"};
inline constexpr events::Topic<OrderActedOnPayload> kOrderActedOn{"incoming_orders.order_acted_on"};
inline constexpr events::Topic<OrderExpiredPayload> kOrderExpired{"incoming_orders.order_expired"};
inline constexpr events::Topic<CountChangedPayload> kCountChanged{"incoming_orders.count_changed"};
inline constexpr events::Topic<ActionableChangedPayload> kActionableChanged{"incoming_orders.actionable_changed"};
inline constexpr events::Topic<WSStatePayload> kWSStateChanged{"incoming_orders.ws_state_changed"};
inline constexpr events::Topic<OpenEntryPayload> kOpenEntryRequested{"incoming_orders.open_entry_requested"};

}  // namespace qb::incoming_orders
