/*
 * Turns a list of jobs into counts by status, and the counts into the captions of the dashboard's
 * cards, without keeping any state.
 */
#include "internal/ui/dashboard/dashboard_stats.h"

#include <fmt/format.h>

namespace qb::dashboard {

dashJobStats CountJobs(std::span<const print::PrintJob> jobs) {
  dashJobStats stats;
  stats.Total = static_cast<int>(jobs.size());
  for (const print::PrintJob& job : jobs) {
    const std::string_view status = job.Status;
    if (status == print::kJobPrinted) {
      ++stats.Printed;
    } else if (status == print::kJobFailed) {
      ++stats.Failed;
    } else if (status == print::kJobPending || status == print::kJobPrinting || status == print::kJobRetrying ||
               status == print::kJobRendering) {
      ++stats.Pending;
    }
  }
  return stats;
}

// Total is checked first, so 0 jobs with 2 failed still reads "no jobs yet".
std::string jobSubtitle(const dashJobStats& stats) {
  if (stats.Total == 0) return "no jobs yet";
  if (stats.Failed <= 0) return "recent jobs";
  return fmt::format("recent jobs · {} failed", stats.Failed);
}

// Exactly 1 is singular; 0 gives "printers".
std::string printerSubtitle(int printerCount) { return printerCount == 1 ? "printer" : "printers"; }

}  // namespace qb::dashboard
