#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/modules/connect/endpoints/brenk_config.h"

// Which printer and which till serve a station, read from the stations of the
// store configuration.
namespace qb::connect {

// The first station with exactly that ID; none for an empty ID.
const StationConfig* FindStationIn(const std::vector<StationConfig>& stations, std::string_view station_id);

// The station's printer in `role` with the lowest priority number (the first
// listed wins ties); the lowest of any role when none has it; "" for an
// unknown station or one without printers.
std::string PrinterForStation(const std::vector<StationConfig>& stations, std::string_view station_id,
                              std::string_view role);

// The printer and host till of the station's tickets. A station without
// printers routes nowhere, even when it names a host; the station's own host
// wins over the one its ticket printer is attached to.
StationRoute RouteOf(const std::vector<StationConfig>& stations, std::string_view station_id);

// The stations whose tickets `device_id` prints, with their ticket printer's
// name ("" without printers); empty for an empty device ID.
std::vector<HostedStation> StationsHostedBy(const std::vector<StationConfig>& stations, std::string_view device_id);

}  // namespace qb::connect
