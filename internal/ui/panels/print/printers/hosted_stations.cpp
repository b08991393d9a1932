/*
 * Words the hosted-stations banner and builds the two callbacks that supply its inputs. Each
 * callback fetches the station sync again on every call, so a sync that appears, changes or goes
 * away later is picked up without rebuilding the callback.
 */
#include "internal/ui/panels/print/printers/hosted_stations.h"

#include "internal/modules/connect/store_config/station_sync.h"

namespace qb::print_panels {

namespace {

// Bar with "Bar printer" and Grill with no printer give "Bar (on Bar printer), Grill".
std::string hostedEntries(const std::vector<HostedStationInfo>& hosted) {
  std::string joined;
  for (const HostedStationInfo& info : hosted) {
    if (!joined.empty()) joined += ", ";
    joined += info.Station;
    if (!info.Printer.empty()) joined += " (on " + info.Printer + ")";
  }
  return joined;
}

}  // namespace

HostedBanner HostedStationsBanner(const std::vector<HostedStationInfo>& hosted, bool distributed) {
  // Hosting decides the tone and title; `distributed` only picks the message beneath them.
  if (!hosted.empty()) {
    return {components::ToneSuccess, "This till hosts: " + hostedEntries(hosted),
            distributed ? "Every till sends these stations' tickets here. Keep this till on and its printer stocked."
                        : "Hosting takes effect when the store's station printing is set to Distributed."};
  }
  return {components::ToneInfo, "Station tickets",
          distributed ? "This till hosts no stations. Its printers print only this till's own sales."
                      : "Every till prints its own orders' station tickets (store setting: not distributed)."};
}

HostedStationsFunc HostedStationsOf(std::function<std::shared_ptr<connect::StationSync>()> sync,
                                    std::function<std::string()> deviceID) {
  return [sync = std::move(sync), deviceID = std::move(deviceID)] {
    std::vector<HostedStationInfo> infos;
    // The local shared_ptr keeps the sync alive until the list is built, even if its owner drops
    // it meanwhile.
    std::shared_ptr<connect::StationSync> stations = sync();
    if (!stations) return infos;
    for (const connect::HostedStation& hosted : stations->HostedStations(deviceID())) {
      infos.push_back({.Station = hosted.StationName, .Printer = hosted.PrinterName});
    }
    return infos;
  };
}

DistributedFunc DistributedOf(std::function<std::shared_ptr<connect::StationSync>()> sync) {
  return [sync = std::move(sync)] {
    const std::shared_ptr<connect::StationSync> stations = sync();
    // Without a sync the store counts as not distributed, which selects the banner's "not
    // distributed" wording.
    if (!stations) return false;
    return stations->DistributedPrinting();
  };
}

}  // namespace qb::print_panels
