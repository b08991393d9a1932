/*
 * Checks the counting by status and the caption texts with tables of inputs and expected results,
 * without a database or a screen.
 */
#include "internal/ui/dashboard/dashboard_stats.h"

#include <gtest/gtest.h>

#include <vector>

namespace qb::dashboard {
namespace {

// The other fields keep their defaults, since the counting looks at Status alone.
std::vector<print::PrintJob> JobsOf(std::initializer_list<std::string_view> statuses) {
  std::vector<print::PrintJob> jobs;
  for (std::string_view status : statuses) jobs.push_back({.Status = std::string(status)});
  return jobs;
}

// Figures left out of a row default to 0, so a job counted in the wrong one fails the comparison.
// The last row holds statuses without a figure of their own: Total is 6, the rest 0.
TEST(CountJobsTest, CountsEachStatusInItsFigureAndEveryJobInTotal) {
  const struct {
    std::vector<print::PrintJob> jobs;
    dashJobStats want;
  } cases[] = {
      {{}, {}},
      {JobsOf({"printed", "printed", "failed"}), {.Total = 3, .Printed = 2, .Failed = 1}},
      {JobsOf({"pending", "printing", "retrying", "rendering"}), {.Total = 4, .Pending = 4}},
      {JobsOf({"skipped", "voided", "held", "cancelled", "unconfirmed", ""}), {.Total = 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jobs.size());
    EXPECT_EQ(CountJobs(c.jobs), c.want);
  }
}

// Some rows hold figures CountJobs does not produce, such as a negative Failed, to pin down the
// order and limits of the checks.
TEST(SubtitlesTest, FollowTheFigures) {
  const struct {
    dashJobStats stats;
    const char* want;
  } jobs[] = {
      {{}, "no jobs yet"},
      {{.Total = 0, .Failed = 2}, "no jobs yet"},
      {{.Total = 5}, "recent jobs"},
      {{.Total = 5, .Failed = -1}, "recent jobs"},
      {{.Total = 5, .Failed = 3}, "recent jobs · 3 failed"},
  };
  for (const auto& c : jobs) EXPECT_EQ(jobSubtitle(c.stats), c.want);

  const struct {
    int count;
    const char* want;
  } printers[] = {{0, "printers"}, {1, "printer"}, {2, "printers"}, {-1, "printers"}};
  for (const auto& c : printers) EXPECT_EQ(printerSubtitle(c.count), c.want) << c.count;
}

}  // namespace
}  // namespace qb::dashboard
