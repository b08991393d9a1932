#include "internal/modules/print/jobs/spooler_config.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "internal/config/bounded.h"

namespace qb::print {
namespace {

constexpr std::string_view kWorkersKey = "print.spooler_workers";
// A retry waits at most a day; a larger base is a typing error.
constexpr std::int64_t kMaxRetryBaseSeconds = 24 * 60 * 60;

int Saturated(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
}

}  // namespace

SpoolerConfig SpoolerConfig::FromConfig(const config::Provider& cfg, const logging::Logger& logger) {
  SpoolerConfig spooler;
  spooler.Workers = config::BoundedCount(cfg, kWorkersKey, spooler.Workers, kMaxWorkers, logger);
  if (const std::int64_t retries = cfg.GetInt("print.max_retries"); retries > 0) spooler.MaxRetries = Saturated(retries);
  if (const std::int64_t base = cfg.GetInt("print.retry_base_seconds"); base > 0 && base <= kMaxRetryBaseSeconds) {
    spooler.RetryBase = std::chrono::seconds(base);
  }
  return spooler;
}

}  // namespace qb::print
