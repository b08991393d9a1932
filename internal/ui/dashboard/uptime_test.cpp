/*
 * Checks CompactDuration against a table of durations and expected texts, set around the points
 * where a unit first appears or a fraction is cut.
 */
#include "internal/ui/dashboard/uptime.h"

#include <gtest/gtest.h>

namespace qb::dashboard {
namespace {

using namespace std::chrono_literals;

TEST(CompactDurationTest, WritesWholeSecondsInTheUnitsReached) {
  const struct {
    std::chrono::nanoseconds d;
    const char* want;
  } cases[] = {
      {0s, "0s"},
      {-3s, "0s"},
      {999ms, "0s"},
      {1s, "1s"},
      {59900ms, "59s"},
      {60s, "1m0s"},
      {12min + 5s, "12m5s"},
      {59min + 59s + 999ms, "59m59s"},
      {1h, "1h0m0s"},
      {1h + 5s, "1h0m5s"},
      {3h + 4min + 5s, "3h4m5s"},
      {100h + 1min, "100h1m0s"},
  };
  for (const auto& c : cases) {
    // The count names the failing row: 59900ms shows as 59900000000 ns.
    EXPECT_EQ(CompactDuration(c.d), c.want) << c.d.count() << " ns";
  }
}

}  // namespace
}  // namespace qb::dashboard
