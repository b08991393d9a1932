/*
 * Reads the updater's config section over the built-in defaults, so a missing or unusable address
 * or interval leaves its default standing.
 */
#include "internal/modules/updater/settings.h"

#include <algorithm>
#include <cstdint>

#include "internal/config/provider.h"

namespace qb::updater {
namespace {

// A longer interval overflows the clock's arithmetic and means "never" anyway.
constexpr std::int64_t kMaxCheckIntervalSeconds = std::int64_t{365} * 24 * 3600;

}  // namespace

Settings Settings::FromConfig(const config::Provider& section) {
  Settings settings;
  if (std::string url = section.GetString("manifest_url"); !url.empty()) settings.ManifestURL = std::move(url);
  if (std::int64_t seconds = section.GetInt("check_interval_seconds"); seconds > 0) {
    // Clamped as a plain count of seconds, before conversion to the clock's duration: 40000000
    // becomes 31536000.
    settings.CheckInterval = std::chrono::seconds(std::min(seconds, kMaxCheckIntervalSeconds));
  }
  // A missing key leaves the headless install on.
  auto auto_install = section.Get("headless_auto_install");
  settings.HeadlessAutoInstall = !(auto_install && config::TextOf(*auto_install) == "false");
  return settings;
}

}  // namespace qb::updater
