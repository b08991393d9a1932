/*
 * Feeds FromConfig() a table of raw settings and compares the record it returns, along with
 * whether a warning was logged. Each case builds its own provider and log, so a warning from one
 * case cannot count for the next.
 */
#include "internal/modules/print/jobs/spooler_config.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "internal/config/file_provider.h"
#include "internal/testsupport/testsupport.h"

namespace qb::print {
namespace {

using namespace std::chrono_literals;

TEST(SpoolerConfigTest, ReadsTheSettingsAndKeepsTheDefaultForValuesOutOfBounds) {
  struct Case {
    std::int64_t workers, retries, base_seconds;
    int want_workers, want_retries;
    std::chrono::milliseconds want_base;
    // Only a worker count above 16 warns. In the fourth case 17 workers warn and become 2, while
    // the last case's hugely negative count becomes 2 silently, as do retries and bases out of
    // bounds.
    bool warned;
  } cases[] = {
      {0, 0, 0, 2, 20, 2s, false},
      {5, 7, 3, 5, 7, 3s, false},
      {16, 1, 86400, 16, 1, 86400s, false},
      {17, -1, 86401, 2, 20, 2s, true},
      {30000, std::numeric_limits<std::int64_t>::max(), -5, 2, std::numeric_limits<int>::max(), 2s, true},
      {std::numeric_limits<std::int64_t>::min(), 3, 1, 2, 3, 1s, false},
  };
  for (const auto& c : cases) {
    auto cfg = config::NewProvider(config::Store{{"print.spooler_workers", config::Value(c.workers)},
                                                 {"print.max_retries", config::Value(c.retries)},
                                                 {"print.retry_base_seconds", config::Value(c.base_seconds)}},
                                   "");
    testsupport::CapturedLog log;
    const SpoolerConfig read = SpoolerConfig::FromConfig(*cfg, log.Logger());
    EXPECT_EQ(read.Workers, c.want_workers) << c.workers;
    EXPECT_EQ(read.MaxRetries, c.want_retries) << c.retries;
    EXPECT_EQ(read.RetryBase, c.want_base) << c.base_seconds;
    EXPECT_EQ(log.Has("configured count above its maximum, using the default"), c.warned) << c.workers;
  }
}

}  // namespace
}  // namespace qb::print
