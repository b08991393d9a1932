#pragma once

#include <string>
#include <vector>

#include "internal/modules/print/stations/station_board.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

// The station ticket strip: how each station's ticket of one printing is
// doing, one row a station, for any list of the station board's rows.
namespace qb::payment_panel {

// The row's tone: danger when it failed, success once printed, warning while
// its printer has a problem or a reroute waits for someone, else info.
components::ToneColors stationRowColor(const toolkit::Theme& theme, const print::StationRow& row);

// Where the ticket prints: "This till", the hosting till's name or "Another
// till", then " · " and the row's detail when it has one.
std::string stationRowLocation(const print::StationRow& row);

// A card captioned "STATION TICKETS" with a row per station row, in list
// order; an empty list draws nothing and takes no space.
toolkit::Dimensions layoutStationStrip(toolkit::Context& ctx, const toolkit::Theme& theme,
                                       const std::vector<print::StationRow>& rows);

// The tone's dot, the station's name over its location, and the state label.
toolkit::Dimensions layoutStationRow(toolkit::Context& ctx, const toolkit::Theme& theme, const print::StationRow& row);

}  // namespace qb::payment_panel
