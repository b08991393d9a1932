#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "internal/modules/print/jobs/label_job.h"

namespace qb::dashboard {

// The label-job figures over the most recent jobs, and today's prints.
struct dashJobStats {
  int Total = 0;
  int Printed = 0;
  int Failed = 0;
  int Pending = 0;  // pending, printing, retrying or rendering
  std::int64_t PrintedToday = 0;

  friend bool operator==(const dashJobStats&, const dashJobStats&) = default;
};

// Counts `jobs` by status; PrintedToday stays 0. Other statuses count only in
// Total.
dashJobStats CountJobs(std::span<const print::PrintJob> jobs);

std::string jobSubtitle(const dashJobStats& stats);
std::string printerSubtitle(int printerCount);

}  // namespace qb::dashboard
