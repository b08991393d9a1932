#pragma once

#include "internal/logging/logger.h"

namespace qb::config {
class Provider;
}

namespace qb::events {

// How the bus is sized: "events.workers" and "events.buffer_size".
struct BusSettings {
  int Workers = 0;
  int BufferSize = 0;

  // The settings of the root configuration. A count below 1 gives the
  // declared default; one above its maximum (64 workers, 1,000,000 slots)
  // does too, with a warning.
  static BusSettings FromConfig(const config::Provider& config, const logging::Logger& logger);
};

}  // namespace qb::events
