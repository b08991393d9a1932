/*
 * Picks the printer and the host till for a station by searching the configured list from front to
 * back. PrinterForStation and RouteOf find the station by ID, then choose a printer by role and
 * priority, and RouteOf adds the host. StationsHostedBy makes the same choice for each station and
 * asks whether the given device is its host. Nothing here locks or keeps state, so a caller must
 * leave the vector unchanged while it uses a returned pointer.
 */
#include "internal/modules/connect/store_config/station_routing.h"

namespace qb::connect {
namespace {

// The lowest priority number among the assignments `admit` takes, the first
// listed winning ties.
template <typename Admit>
const PrinterAssignment* LowestPriority(const std::vector<PrinterAssignment>& printers, Admit admit) {
  const PrinterAssignment* best = nullptr;
  for (const PrinterAssignment& printer : printers) {
    // Strict less-than keeps the first of equals: priorities 3, 3 pick the first, and 2, 1 pick
    // the second.
    if (admit(printer) && (best == nullptr || printer.Priority < best->Priority)) best = &printer;
  }
  return best;
}

const PrinterAssignment* PreferredPrinter(const StationConfig& station, std::string_view role) {
  const auto* in_role =
      LowestPriority(station.Printers, [&](const PrinterAssignment& printer) { return printer.Role == role; });
  if (in_role != nullptr) return in_role;
  // Reached when no printer has the role, so null is left to mean a station without printers.
  return LowestPriority(station.Printers, [](const PrinterAssignment&) { return true; });
}

struct Host {
  std::string ID;
  std::string Name;
};

// The till that prints the station's tickets through `printer`: the
// station's own host, else the till the printer is attached to.
Host HostOf(const StationConfig& station, const PrinterAssignment* printer) {
  if (!station.HostDeviceID.empty()) return {station.HostDeviceID, station.HostDeviceName};
  if (printer != nullptr) return {printer->BrenkDeviceID, printer->BrenkDeviceName};
  return {};
}

}  // namespace

const StationConfig* FindStationIn(const std::vector<StationConfig>& stations, std::string_view station_id) {
  if (station_id.empty()) return nullptr;
  for (const StationConfig& station : stations) {
    if (station.ID == station_id) return &station;
  }
  return nullptr;
}

std::string PrinterForStation(const std::vector<StationConfig>& stations, std::string_view station_id,
                              std::string_view role) {
  const StationConfig* station = FindStationIn(stations, station_id);
  if (station == nullptr) return "";
  const PrinterAssignment* printer = PreferredPrinter(*station, role);
  return printer != nullptr ? printer->PrinterID : "";
}

StationRoute RouteOf(const std::vector<StationConfig>& stations, std::string_view station_id) {
  StationRoute route;
  const StationConfig* station = FindStationIn(stations, station_id);
  if (station == nullptr) return route;
  // Filled before the printer check, so a known station without printers still differs from an
  // unknown one.
  route.Station = *station;
  const PrinterAssignment* printer = PreferredPrinter(*station, "ticket");
  if (printer == nullptr) return route;
  route.TicketPrinterID = printer->PrinterID;
  Host host = HostOf(*station, printer);
  route.HostDeviceID = std::move(host.ID);
  route.HostDeviceName = std::move(host.Name);
  return route;
}

std::vector<HostedStation> StationsHostedBy(const std::vector<StationConfig>& stations, std::string_view device_id) {
  std::vector<HostedStation> hosted;
  // A station with neither host nor printers has an empty host ID, which an empty device ID would
  // match below.
  if (device_id.empty()) return hosted;
  for (const StationConfig& station : stations) {
    const PrinterAssignment* printer = PreferredPrinter(station, "ticket");
    // Unlike in RouteOf, a station without printers still counts here when it names this host.
    if (HostOf(station, printer).ID != device_id) continue;
    hosted.push_back({.StationName = station.Name, .PrinterName = printer != nullptr ? printer->Name : ""});
  }
  return hosted;
}

}  // namespace qb::connect
