#include <fmt/format.h>

#include <optional>

#include "internal/clock/ticker.h"
#include "internal/modules/print/ledger/activity.h"
#include "internal/modules/print/ledger/activity_job.h"
#include "internal/modules/print/ledger/ledger_status.h"

namespace qb::print {
namespace {

using namespace std::chrono_literals;
using detail::kDriverCallLimit;
using detail::WithLimit;

constexpr auto kMonitorPeriod = 15s;
constexpr auto kMonitorBudget = 10s;
constexpr std::string_view kFollowedStatusesSQL = "('submitted', 'processing', 'submitting')";
// A job the driver cannot follow is taken as unconfirmed after this.
constexpr auto kUnfollowableAfter = 60s;
// How long a failing status query keeps a job's status.
constexpr auto kQueryFailureGrace = 5min;

}  // namespace

void Activity::Start(const Context& ctx) {
  std::lock_guard lock(monitor_mu_);
  if (monitor_.joinable()) return;
  monitor_ = std::jthread([this, ctx] {
    clock::Ticker ticker(clock_, kMonitorPeriod);
    // A failed pass is tried again on the next tick.
    while (ticker.Wait(ctx)) (void)Monitor(ctx);
  });
}

void Activity::Stop() {
  std::jthread monitor;
  {
    std::lock_guard lock(monitor_mu_);
    monitor = std::move(monitor_);
  }
  if (monitor.joinable()) monitor.join();
}

Status Activity::Monitor(const Context& ctx) {
  // The budget is kept on the injected clock; the context also bounds the
  // driver calls in real time.
  const auto deadline = clock_.SteadyNow() + kMonitorBudget;
  auto [pass, cancel] = WithTimeout(ctx, kMonitorBudget);
  auto result = [&]() -> Status {
    auto rows = readRows(pass, fmt::format("a.status IN {}", kFollowedStatusesSQL), {},
                         "a.checked_at, a.created_at, a.job_id", 0);
    if (!rows) return Fail(rows.error());
    for (const auto& row : *rows) {
      if (pass.Done()) return Fail(*pass.Err());
      if (clock_.SteadyNow() >= deadline) return Fail(ErrDeadlineExceeded);
      // Seen first, so the next pass starts with the rows not seen for longest.
      auto checked = db_.Exec(pass, "UPDATE print_activity SET checked_at = ? WHERE job_id = ?", now(), row.JobID);
      if (!checked) return Fail(checked.error());
      if (auto followed = monitorRow(pass, row); !followed) return followed;
    }
    return Ok();
  }();
  cancel();
  return result;
}

Status Activity::monitorRow(const Context& ctx, const PrintActivity& row) {
  const auto current = clock_.Now();
  if (!tracked_ || row.OSRef.empty()) {
    if (current - row.UpdatedAt > kUnfollowableAfter) {
      // Lost to a concurrent change or a failed write, it is looked at again next pass.
      auto given_up = db_.Exec(ctx,
                               "UPDATE print_activity SET status = 'unconfirmed', reason = ?, updated_at = ?, "
                               "revision = revision + 1 WHERE job_id = ? AND revision = ?",
                               ledger::kReasonNoConfirmation, now(), row.JobID, row.Revision);
      if (!given_up) warnUnchanged(row.JobID, ledger::kUnconfirmed, given_up.error());
    }
    return Ok();
  }

  auto queried = WithLimit(ctx, kDriverCallLimit,
                           [&](const Context& c) { return tracked_->JobStatus(c, row.PrinterAddress, row.OSRef); });
  std::string state;
  // Staff judge an unconfirmed job by its reason; other states keep theirs.
  std::optional<std::string_view> reason;
  if (queried) {
    state = std::move(*queried);
    if (state == ledger::kUnconfirmed) reason = ledger::kReasonOSLostJob;
  } else {
    if (current - row.UpdatedAt < kQueryFailureGrace) return Ok();
    state = ledger::kUnconfirmed;
    reason = ledger::kReasonStatusUnreadable;
  }
  if (!ledger::IsMonitorState(state)) return Ok();

  if (row.Kind == ledger::kKindStationTicket && state == ledger::kSubmitted &&
      oldStationTicket(row.CreatedAt, row.ReviewedUntil) && holdable_) {
    // Still waiting in the operating system's queue: hold it there for staff,
    // unless a control or the spooler changed the job since it was read.
    std::lock_guard lock(mu_);
    std::int64_t revision = 0;
    if (db_.QueryRow(ctx, "SELECT revision FROM print_activity WHERE job_id = ?", row.JobID).Scan(revision) &&
        revision == row.Revision &&
        WithLimit(ctx, kDriverCallLimit,
                  [&](const Context& c) { return holdable_->HoldJob(c, row.PrinterAddress, row.OSRef); })) {
      // The job is held in the queue either way; a row that did not follow
      // is still "submitted", and the next pass holds and records it again.
      auto held = db_.Exec(ctx,
                           "UPDATE print_activity SET status = 'held', reason = ?, completion_source = 'os', "
                           "updated_at = ?, revision = revision + 1 WHERE job_id = ? AND revision = ?",
                           ledger::kReasonOSHeld, now(), row.JobID, row.Revision);
      if (!held) warnUnchanged(row.JobID, ledger::kHeld, held.error());
    }
    return Ok();
  }

  if (state == row.Status) return Ok();
  // A row changed meanwhile is left to the next pass.
  auto changed = db_.Exec(ctx,
                          "UPDATE print_activity SET status = ?, reason = COALESCE(?, reason), completion_source = ?, "
                          "updated_at = ?, revision = revision + 1 WHERE job_id = ? AND revision = ?",
                          state, reason,
                          state == ledger::kCompleted ? ledger::kCompletionOS : std::string_view(), now(), row.JobID,
                          row.Revision);
  if (!changed) return Fail(changed.error());
  return Ok();
}

}  // namespace qb::print
