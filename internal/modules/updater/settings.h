#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "internal/clock/clock.h"

namespace qb::config {
class Provider;
}

namespace qb::updater {

// Where the manifest is read unless `updater.manifest_url` says otherwise.
inline constexpr std::string_view kDefaultManifestURL = "https://updates.quarnbrenk.com/downloads/brenk/latest.json";
inline constexpr std::chrono::seconds kDefaultCheckInterval{1800};

// The "updater" section; none of its keys is in the template.
struct Settings {
  std::string ManifestURL = std::string(kDefaultManifestURL);
  clock::Duration CheckInterval = kDefaultCheckInterval;
  bool HeadlessAutoInstall = true;

  // Read from the section's view: an empty address gives the built-in one
  // (checked by the module), an interval below one second the built-in one
  // and one above a year a year; only "false" turns the headless install off.
  static Settings FromConfig(const config::Provider& section);
};

}  // namespace qb::updater
