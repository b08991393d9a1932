/*
 * Cuts a device ID for display: 10 bytes stay whole, while 11 become 13 with the dots.
 */
#include "internal/ui/panels/settings/device_id.h"

namespace qb::settings {
namespace {

constexpr std::size_t kShownBytes = 10;

}  // namespace

std::string ShortDeviceID(std::string_view id) {
  if (id.size() <= kShownBytes) return std::string(id);
  return std::string(id.substr(0, kShownBytes)) + "...";
}

}  // namespace qb::settings
