#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace qb::incoming_orders {

// One message the backend pushes on the orders WebSocket. Every member but
// "type" may be missing; missing texts are empty.
struct wsMessage {
  std::string Type;
  // The "entry" of a "new_order" as it came, read once the type is known;
  // none when missing or null.
  std::optional<std::string> Entry;
  std::string EntryID;
  std::string NewStatus;
  std::string ActedOnBy;
  std::string OrderStatus;
};

// Fails on anything but one JSON object whose texts are texts.
[[nodiscard]] Result<wsMessage> decodeWSMessage(std::string_view text);

}  // namespace qb::incoming_orders
