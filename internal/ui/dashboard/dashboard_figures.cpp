/*
 * Reads the dashboard's numbers from the printer and job repositories and keeps the newest set.
 * The reads run without the lock, which covers only the counters and the copying of results, so
 * Current does not wait for the database.
 */
#include "internal/ui/dashboard/dashboard_figures.h"

#include <optional>

#include "internal/base/context.h"
#include "internal/modules/print/jobs/label_job_repo.h"
#include "internal/modules/print/printer_repo.h"

namespace qb::dashboard {

namespace {
constexpr int kRecentJobs = 50;
}  // namespace

FigureSource::FigureSource(std::shared_ptr<print::PrinterRepo> printers, std::shared_ptr<print::JobRepo> jobs,
                           clock::Clock& clock, logging::Logger logger)
    : printers_(std::move(printers)), jobs_(std::move(jobs)), clock_(clock), logger_(std::move(logger)) {}

void FigureSource::refreshStats() {
  std::uint64_t generation;
  {
    // The number is taken before reading, so reloads are ordered by start, not by finish.
    std::lock_guard lock(mu_);
    generation = ++started_;
  }
  // The base Context: a unity batch also sees the kit's.
  const qb::Context ctx = qb::Context::Background();
  std::optional<int> printerCount;
  if (auto listed = printers_->List(ctx); !listed) {
    logger_.Error("dashboard: list printers", {{"error", listed.error()}});
  } else {
    printerCount = static_cast<int>(listed->size());
  }
  std::optional<dashJobStats> stats;
  if (auto recent = jobs_->ListRecent(ctx, kRecentJobs, {}); !recent) {
    logger_.Error("dashboard: list recent jobs", {{"error", recent.error()}});
  } else {
    stats = CountJobs(*recent);
    // Counted only after the recent list was read; otherwise the earlier PrintedToday stays too.
    stats->PrintedToday = jobs_->CountToday(ctx, clock_.Now());
  }

  std::lock_guard lock(mu_);
  // If reload 1 finishes after reload 2 has stored, 1 < 2 and its older figures are dropped.
  if (generation < stored_) return;
  stored_ = generation;
  if (printerCount) figures_.printerCount = *printerCount;
  if (stats) figures_.jobStats = *stats;
}

Figures FigureSource::Current() const {
  std::lock_guard lock(mu_);
  return figures_;
}

}  // namespace qb::dashboard
