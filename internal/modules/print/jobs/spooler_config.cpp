/*
 * Fills in and reads a spooler's settings. WithDefaults() replaces unset fields; FromConfig()
 * starts from its result and overwrites a setting only with an acceptable configured value, so a
 * rejected one leaves a usable default in place.
 */
#include "internal/modules/print/jobs/spooler_config.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "internal/config/bounded.h"
#include "internal/config/keys.h"

namespace qb::print {
namespace {

constexpr std::string_view kWorkersKey = "print.spooler_workers";
constexpr std::string_view kRetriesKey = "print.max_retries";
constexpr std::string_view kRetryBaseKey = "print.retry_base_seconds";
// A retry waits at most a day; a larger base is a typing error.
constexpr std::int64_t kMaxRetryBaseSeconds = 24 * 60 * 60;

// Narrows without wrapping round: 3000000000 becomes 2147483647 and -1 becomes 0.
int Saturated(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
}

}  // namespace

SpoolerConfig WithDefaults(SpoolerConfig cfg) {
  // A freshly built record supplies the cap of 60 s and the tick of 5 s.
  const SpoolerConfig fixed;
  if (cfg.Workers <= 0) cfg.Workers = Saturated(config::DefaultInt(kWorkersKey));
  if (cfg.MaxRetries <= 0) cfg.MaxRetries = Saturated(config::DefaultInt(kRetriesKey));
  if (cfg.RetryBase <= std::chrono::milliseconds::zero()) cfg.RetryBase = std::chrono::seconds(config::DefaultInt(kRetryBaseKey));
  if (cfg.RetryCap <= std::chrono::milliseconds::zero()) cfg.RetryCap = fixed.RetryCap;
  if (cfg.RetryTickInterval <= std::chrono::milliseconds::zero()) cfg.RetryTickInterval = fixed.RetryTickInterval;
  return cfg;
}

SpoolerConfig SpoolerConfig::FromConfig(const config::Provider& cfg, const logging::Logger& logger) {
  SpoolerConfig spooler = WithDefaults({});
  spooler.Workers = config::BoundedCount(cfg, kWorkersKey, spooler.Workers, kMaxWorkers, logger);
  // A huge count is cut to the largest int, not rejected.
  if (const std::int64_t retries = cfg.GetInt(kRetriesKey); retries > 0) spooler.MaxRetries = Saturated(retries);
  // Exactly 86400 is accepted; 86401 keeps the default.
  if (const std::int64_t base = cfg.GetInt(kRetryBaseKey); base > 0 && base <= kMaxRetryBaseSeconds) {
    spooler.RetryBase = std::chrono::seconds(base);
  }
  return spooler;
}

}  // namespace qb::print
