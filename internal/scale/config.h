#pragma once

#include <string>

#include "internal/base/error.h"

namespace qb::config {
class Provider;
class WritableProvider;
}  // namespace qb::config

namespace qb::scale {

// The scale's settings, the "scale" section of the configuration file.
// TareOffsetG and UnitOverride are kept and reported for the sibling apps;
// no driver applies them to readings.
struct Config {
  bool Enabled = false;
  std::string Protocol = "mock";
  std::string Port;  // a serial port's path; empty for none
  int Baud = 9600;
  double TareOffsetG = 0;
  std::string UnitOverride;

  friend bool operator==(const Config&, const Config&) = default;
};

// The defaults, overlaid with what is set: the protocol trimmed and
// lower-cased when not empty, the port as it stands (empty too), the baud
// and a finite tare offset when above 0, the unit lower-cased when not empty.
Config Load(const config::Provider& cfg);

// The six keys in one rewrite of the file.
[[nodiscard]] Status Save(const Config& scale, config::WritableProvider& cfg);

// {"Enabled":true,"Protocol":"mock",...}: the field names as keys.
std::string Encode(const Config& scale);

}  // namespace qb::scale
