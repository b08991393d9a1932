#pragma once

#include <chrono>

#include "internal/config/provider.h"
#include "internal/logging/logger.h"

namespace qb::print {

// How a spooler runs; both spoolers take the same record. A value of 0 or
// less stands for its default.
struct SpoolerConfig {
  // More workers than this only wait on the ledger, which hands jobs over
  // one at a time.
  static constexpr int kMaxWorkers = 16;

  int Workers = 2;
  int MaxRetries = 20;  // attempts before a job fails
  std::chrono::milliseconds RetryBase{std::chrono::seconds(2)};
  std::chrono::milliseconds RetryCap{std::chrono::seconds(60)};
  std::chrono::milliseconds RetryTickInterval{std::chrono::seconds(5)};

  // "print.spooler_workers", "print.max_retries" and
  // "print.retry_base_seconds"; a value of 0 or less, or a worker count above
  // kMaxWorkers (logged as a warning), keeps the default.
  static SpoolerConfig FromConfig(const config::Provider& cfg, const logging::Logger& logger);
};

// The configuration with every value of 0 or less replaced by its default.
inline SpoolerConfig WithDefaults(SpoolerConfig cfg) {
  const SpoolerConfig defaults;
  if (cfg.Workers <= 0) cfg.Workers = defaults.Workers;
  if (cfg.MaxRetries <= 0) cfg.MaxRetries = defaults.MaxRetries;
  if (cfg.RetryBase <= std::chrono::milliseconds::zero()) cfg.RetryBase = defaults.RetryBase;
  if (cfg.RetryCap <= std::chrono::milliseconds::zero()) cfg.RetryCap = defaults.RetryCap;
  if (cfg.RetryTickInterval <= std::chrono::milliseconds::zero()) cfg.RetryTickInterval = defaults.RetryTickInterval;
  return cfg;
}

}  // namespace qb::print
