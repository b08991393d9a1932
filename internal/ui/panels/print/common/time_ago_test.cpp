/*
 * Checks TimeAgo at the edges of its units and for the zero time. Each `now` is a fixed date, so
 * the results do not depend on the machine's clock.
 */
#include "internal/ui/panels/print/common/time_ago.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace qb::print_panels {
namespace {

using namespace std::chrono_literals;

TEST(TimeAgoTest, EachUnitIsTruncatedAtItsBoundary) {
  const auto now = std::chrono::sys_days{std::chrono::year{2027} / 3 / 5} + 10h;
  struct Case {
    std::chrono::seconds elapsed;
    std::string text;
  };
  // The values sit on both sides of each boundary; -5s stands for a time later than `now`. "1 days
  // ago" is expected, as the day text has no singular.
  const Case cases[] = {{-5s, "just now"},       {0s, "just now"},           {59s, "just now"},
                        {60s, "1 min ago"},      {61s, "1 min ago"},         {59min + 59s, "59 min ago"},
                        {60min, "1 hr ago"},     {23h + 59min, "23 hr ago"}, {24h, "1 days ago"},
                        {49h, "2 days ago"},     {24h * 400, "400 days ago"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed.count());
    EXPECT_EQ(TimeAgo(now - c.elapsed, now), c.text);
  }
}

// An unreadable stamp arrives as the zero time: a very old age, not a crash.
TEST(TimeAgoTest, TheZeroTimeReadsAsManyDaysAgo) {
  const auto now = std::chrono::sys_days{std::chrono::year{2027} / 3 / 5};
  // `{}` is the clock's epoch, so the expected age is the days since then: 20882 for this date.
  EXPECT_EQ(TimeAgo({}, now), fmt::format("{} days ago", (now.time_since_epoch() / std::chrono::hours(24))));
}

}  // namespace
}  // namespace qb::print_panels
