#pragma once

#include <string>

namespace qb::config {
class Provider;
}

namespace qb::telemetry {

// The "telemetry" section: crash reporting is on only with a DSN.
struct Settings {
  std::string DSN;
  std::string Environment;
  double SampleRate = 0;

  // Read from the section's view. An empty environment and a rate outside
  // (0, 1] give the declared defaults.
  static Settings FromConfig(const config::Provider& section);
};

}  // namespace qb::telemetry
