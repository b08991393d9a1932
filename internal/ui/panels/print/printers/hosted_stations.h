#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/ui/components/tones.h"

namespace qb::connect {
class StationSync;
}

namespace qb::print_panels {

// One station whose tickets this till prints for the store.
struct HostedStationInfo {
  std::string Station;
  std::string Printer;  // the station's printer name; may be empty

  friend bool operator==(const HostedStationInfo&, const HostedStationInfo&) = default;
};

using HostedStationsFunc = std::function<std::vector<HostedStationInfo>()>;
using DistributedFunc = std::function<bool()>;

// What the hosted-stations banner says.
struct HostedBanner {
  components::StatusTone tone = components::ToneInfo;
  std::string title;
  std::string message;
};

// The banner for these stations in a store whose station printing is, or
// is not, distributed.
HostedBanner HostedStationsBanner(const std::vector<HostedStationInfo>& hosted, bool distributed);

// The cloud link's answers for the Printers screen: the stations hosted by
// the till that `deviceID` names (none while there is no station sync), and
// whether the store's station printing is "distributed". Both read the
// station sync through `sync` at each call.
HostedStationsFunc HostedStationsOf(std::function<std::shared_ptr<connect::StationSync>()> sync,
                                    std::function<std::string()> deviceID);
DistributedFunc DistributedOf(std::function<std::shared_ptr<connect::StationSync>()> sync);

}  // namespace qb::print_panels
