#pragma once

// What the cloud link announces. A light header: the print jobs' payload
// records are the print pipeline's own, which subscribes to them.

#include <string>

#include "internal/events/topic.h"

namespace qb::print {
struct CloudJob;
struct CloudFailover;
}  // namespace qb::print

namespace qb::connect {

// The till's new name, after every change the cloud link adopts.
inline constexpr events::Topic<std::string> kDeviceNameChanged{"connect.device.name_changed"};

// A print job pushed by the backend (the raw JSON of one is taken too).
inline constexpr events::Topic<print::CloudJob> kJobReceived{"connect.job.received"};
// The backend cancelled the print job with this ID.
inline constexpr events::Topic<std::string> kJobCancel{"connect.job.cancel"};
// The backend's word on a job of another till (station tickets).
inline constexpr events::Topic<print::CloudJob> kJobUpdate{"connect.job.update"};
// The backend asks this till to take over another till's station tickets.
inline constexpr events::Topic<print::CloudFailover> kJobFailover{"connect.job.failover"};

}  // namespace qb::connect
