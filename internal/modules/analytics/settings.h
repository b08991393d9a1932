#pragma once

#include <string>

namespace qb::config {
class Provider;
}

namespace qb::analytics {

// The "analytics" section. Capture needs all three: the switch on, the
// ingest address and the write key that comes with the installation.
struct Settings {
  bool Enabled = false;
  std::string IngestURL;
  std::string WriteKey;

  // Read from the section's view.
  static Settings FromConfig(const config::Provider& section);
};

}  // namespace qb::analytics
