#pragma once

#include <chrono>

#include "internal/config/provider.h"
#include "internal/logging/logger.h"

namespace qb::print {

// How a spooler runs; both spoolers take the same record. A value of 0 or
// less stands for its default: for the three settings the default the
// configuration declares for its key, for the others the one given here.
struct SpoolerConfig {
  // More workers than this only wait on the ledger, which hands jobs over
  // one at a time.
  static constexpr int kMaxWorkers = 16;

  int Workers = 0;     // "print.spooler_workers"
  int MaxRetries = 0;  // "print.max_retries": attempts before a job fails
  std::chrono::milliseconds RetryBase{0};  // "print.retry_base_seconds"
  std::chrono::milliseconds RetryCap{std::chrono::seconds(60)};
  std::chrono::milliseconds RetryTickInterval{std::chrono::seconds(5)};

  // The three settings; a value of 0 or less, or a worker count above
  // kMaxWorkers (logged as a warning), keeps the default.
  static SpoolerConfig FromConfig(const config::Provider& cfg, const logging::Logger& logger);
};

// The configuration with every value of 0 or less replaced by its default.
SpoolerConfig WithDefaults(SpoolerConfig cfg);

}  // namespace qb::print
