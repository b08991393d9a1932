/*
 * Counts the pages and rows of one pull, decides whether to go on and logs how it ended.
 */
#include "internal/modules/connect/mirrors/pull_run.h"

#include <fmt/format.h>

namespace qb::connect {

PullRun::PullRun(const logging::Logger& logger, std::string name, PullLimits limits)
    : logger_(logger), name_(std::move(name)), limits_(limits) {}

Result<bool> PullRun::Next(std::int64_t page, std::size_t rows, bool has_next) {
  ++pages_;
  rows_ += static_cast<std::int64_t>(rows);
  // A last page returns before the checks, so it may be empty or sit exactly on the page limit.
  if (!has_next) return false;
  // A page with rows resets the streak, so just consecutive empty pages add up.
  emptyStreak_ = rows == 0 ? emptyStreak_ + 1 : 0;
  if (emptyStreak_ >= limits_.max_empty_pages) {
    return Fail(fmt::format("{} sync stopped after {} empty pages that claimed more", name_, emptyStreak_));
  }
  // With a limit of 4, page 4 is already stored when its claim of a fifth fails the run.
  if (page >= limits_.max_pages) return Fail(fmt::format("{} sync stopped after {} pages", name_, page));
  return true;
}

Error PullRun::Failed(std::string_view step, std::int64_t page, const Error& error) const {
  logger_.Warn(name_ + " sync stopped", {{"step", step},
                                         {"page", page},
                                         {"pages", pages_},
                                         {"rows", rows_},
                                         {"duration_ms", ElapsedMillis()},
                                         {"error", error}});
  // Handing the error back lets the caller log and return it in one expression.
  return error;
}

void PullRun::Succeeded() const {
  logger_.Debug(name_ + " sync run", {{"pages", pages_}, {"rows", rows_}, {"duration_ms", ElapsedMillis()}});
  if (rows_ > 0) logger_.Info(name_ + " sync complete", {{"synced", rows_}});
}

std::int64_t PullRun::ElapsedMillis() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_).count();
}

}  // namespace qb::connect
