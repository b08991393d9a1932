#pragma once

#include <string_view>

namespace qb::analytics {

// True for the event names the ingest service knows. Track warns about any
// other name but still sends the event.
bool IsRegisteredEvent(std::string_view name);

}  // namespace qb::analytics
