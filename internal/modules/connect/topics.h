#pragma once

#include <string>

#include "internal/events/topic.h"

namespace qb::connect {

// The till's new name, after every change the cloud link adopts.
inline constexpr events::Topic<std::string> kDeviceNameChanged{"connect.device.name_changed"};

}  // namespace qb::connect
