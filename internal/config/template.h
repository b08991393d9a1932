#pragma once

#include <string_view>

namespace qb::config {

// The commented configuration file written on first start. Its `device_id`
// line holds an empty quoted value for the generated ID to go into.
std::string_view ConfigTemplate();

}  // namespace qb::config
