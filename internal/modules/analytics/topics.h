#pragma once

// What analytics takes from the event bus. A light header, for publishers.

#include <string>

#include "internal/events/topic.h"
#include "internal/modules/analytics/envelope.h"

namespace qb::analytics {

// An event for the root facade, by value, with the user and store to set
// first (when not empty).
struct BusPayload {
  std::string Event;
  analytics::Properties Properties;
  std::string UserID;
  std::string StoreID;
};

inline constexpr events::Topic<BusPayload> kTrack{"analytics.track"};

}  // namespace qb::analytics
