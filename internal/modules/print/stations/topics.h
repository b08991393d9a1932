#pragma once

// The topics of the station tickets: the board's changes and the failover
// manager's items.

#include <string>

#include "internal/events/topic.h"

namespace qb::print {

struct FailoverItem;

// A station ticket taken over by this till changed.
inline constexpr events::Topic<FailoverItem> kFailoverChanged{"print.failover.changed"};
// A sale's station tickets changed; the payload is the batch key.
inline constexpr events::Topic<std::string> kStationBoardChanged{"print.station_board.changed"};

}  // namespace qb::print
