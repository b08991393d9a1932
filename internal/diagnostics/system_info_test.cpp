/*
 * Pins the uptime format at its unit boundaries, and the cut to whole seconds and the time zone in
 * the report's lines.
 */
#include "internal/diagnostics/system_info.h"

#include <gtest/gtest.h>

#include "internal/testsupport/testsupport.h"

namespace qb::diagnostics {
namespace {

using std::chrono::seconds;

TEST(FormatUptimeTest, LeavesOutLeadingZeroUnits) {
  struct Case {
    long long seconds;
    std::string_view want;
  };
  const Case cases[] = {{0, "0s"},          {45, "45s"},     {123, "2m3s"},     {3600, "1h0m0s"},
                        {3605, "1h0m5s"},   {90061, "25h1m1s"}, {-65, "-1m5s"}};
  for (const Case& c : cases) EXPECT_EQ(FormatUptime(seconds{c.seconds}), c.want) << c.seconds;
}

TEST(SystemInfoLinesTest, CutsUptimeToWholeSecondsAndWritesUTCAsZ) {
  testsupport::ScopedEnv env;
  // Set before the call, since the timestamp line uses the local zone; UTC is what makes it end in
  // Z.
  env.Set("TZ", "UTC");
  const SystemTime now = std::chrono::sys_days{std::chrono::year{2026} / 6 / 30} + std::chrono::hours{23};
  // 45999 ms is 45.999 s: cutting gives 45s where rounding would give 46s.
  auto lines = SystemInfoLines("dev", now - std::chrono::milliseconds{45999}, now);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], "Uptime: 45s");
  EXPECT_EQ(lines[4], "Timestamp: 2026-06-30T23:00:00Z");
}

}  // namespace
}  // namespace qb::diagnostics
