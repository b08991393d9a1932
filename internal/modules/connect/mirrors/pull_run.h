#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/logging/logger.h"

namespace qb::connect {

// Bounds that make every paged pull end, whatever the backend claims.
struct PullLimits {
  std::int64_t max_pages = 10000;
  // Empty pages in a row that still claim a next page.
  std::int64_t max_empty_pages = 3;
};

// The bookkeeping of one paged pull: counts pages and rows, stops a run the
// backend would keep going forever, and logs the outcome under the sync's
// name ("product", "asset", ...).
class PullRun {
 public:
  PullRun(const logging::Logger& logger, std::string name, PullLimits limits);

  // After page `page` with `rows` records was taken up: whether to fetch the
  // next one. A run past its limits fails (see Stopped).
  [[nodiscard]] Result<bool> Next(std::int64_t page, std::size_t rows, bool has_next);

  // Logs the failure of `step` on `page` at warn level and returns it.
  [[nodiscard]] Error Failed(std::string_view step, std::int64_t page, const Error& error) const;
  // Logs what the run did at debug level, and "<name> sync complete" with
  // "synced" = the records taken up at info level when there were any.
  void Succeeded() const;

  std::int64_t Pages() const { return pages_; }
  std::int64_t Rows() const { return rows_; }

 private:
  std::int64_t ElapsedMillis() const;

  logging::Logger logger_;
  std::string name_;
  PullLimits limits_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::int64_t pages_ = 0;
  std::int64_t rows_ = 0;
  std::int64_t emptyStreak_ = 0;
};

}  // namespace qb::connect
