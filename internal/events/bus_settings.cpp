/*
 * Reads the two bus sizes from the configuration, each through the same bounded helper with its
 * own maximum.
 */
#include "internal/events/bus_settings.h"

#include "internal/config/bounded.h"
#include "internal/config/keys.h"

namespace qb::events {
namespace {

constexpr int kMaxWorkers = 64;
constexpr int kMaxBufferSize = 1'000'000;

// The fallback is looked up under the same key as the value, so only the maxima are written here.
int Count(const config::Provider& config, std::string_view key, int max, const logging::Logger& logger) {
  return config::BoundedCount(config, key, static_cast<int>(config::DefaultInt(key)), max, logger);
}

}  // namespace

BusSettings BusSettings::FromConfig(const config::Provider& config, const logging::Logger& logger) {
  return {.Workers = Count(config, "events.workers", kMaxWorkers, logger),
          .BufferSize = Count(config, "events.buffer_size", kMaxBufferSize, logger)};
}

}  // namespace qb::events
