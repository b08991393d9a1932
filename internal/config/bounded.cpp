/*
 * Reads a configured count and replaces one outside 1 to the maximum with the fallback; the range
 * check on 64 bits comes before the narrowing to int.
 */
#include "internal/config/bounded.h"

#include <cstdint>

namespace qb::config {

int BoundedCount(const Provider& config, std::string_view key, int fallback, int max, const logging::Logger& logger) {
  std::int64_t value = config.GetInt(key);
  if (value < 1) return fallback;
  if (value > max) {
    logger.Warn("configured count above its maximum, using the default",
                {{"key", std::string(key)}, {"value", value}, {"max", std::int64_t{max}}, {"default", std::int64_t{fallback}}});
    return fallback;
  }
  return static_cast<int>(value);
}

}  // namespace qb::config
