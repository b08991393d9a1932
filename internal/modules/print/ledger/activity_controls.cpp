/*
 * Pauses printers and releases, cancels or expedites jobs on request, writing an audit row after
 * each change. A spooler job still on this till is changed through its spooler's table, and the
 * ledger row follows; one with an operating system reference is changed through the driver first,
 * and the ledger is updated once the driver has confirmed. The public methods except Paused hold
 * mu_ throughout, driver calls included. The private helpers don't lock, since a std::mutex can't
 * be taken twice by one thread. The audit comes last, so a returned failure may follow a change
 * that stands.
 */
#include <fmt/format.h>

#include "internal/modules/print/ledger/activity.h"
#include "internal/modules/print/ledger/activity_job.h"
#include "internal/modules/print/ledger/ledger_status.h"
#include "internal/modules/print/receipt/receipt_json.h"
#include "internal/store/errors.h"
#include "internal/timetext/timetext.h"

namespace qb::print {

using detail::kDriverCallLimit;
using detail::kReviewWindow;
using detail::WithLimit;

// External output has no spooler table, so its ledger row is written directly; receipts and labels
// go through their spooler. An expectation row has neither path and is refused. Callers hold mu_.
Status Activity::changeLocal(const Context& ctx, std::string_view job_id, std::string_view queue,
                             std::string_view status, std::string_view reason) {
  if (queue == ledger::kQueueExternal) {
    // One-shot output has nobody to wait for it.
    if (status == ledger::kHeld || status == ledger::kRetrying) status = ledger::kFailed;
    // Raising the revision makes the row pending again: synced at 3, it goes from 3 to 4 and is
    // uploaded once more.
    auto changed = db_.Exec(ctx,
                            "UPDATE print_activity SET status = ?, reason = ?, completion_source = '', "
                            "updated_at = ?, revision = revision + 1 WHERE job_id = ?",
                            status, reason, now(), job_id);
    if (!changed) return Fail(changed.error());
    return Ok();
  }
  SpoolerRows* spooler = spoolerOf(queue);
  if (!spooler) return Fail("unknown print queue");
  // The ledger row follows through its trigger.
  auto changed = spooler->MarkOutcome(db_, ctx, job_id, status, reason, clock_.Now());
  if (!changed) return Fail(changed.error());
  return Ok();
}

// Takes a Querier so that CancelWaiting can pass its transaction and have the list and the changes
// see the same state. An empty os_ref is what tells a job held here from one held in the operating
// system's queue. The IDs are collected before returning, so the caller can change the rows
// without reading them at the same time.
Result<std::vector<std::string>> Activity::waitingHere(store::Querier& db, const Context& ctx,
                                                       std::string_view queue, std::string_view printer_id) {
  std::string sql = "SELECT job_id FROM print_activity WHERE queue = ? AND os_ref = '' AND status IN (?, ?, ?, ?, ?)";
  std::vector<store::Value> args{queue,           ledger::kQueued,   ledger::kRendering,
                                 ledger::kPrinting, ledger::kRetrying, ledger::kHeld};
  // Bound twice, for rows stored under this ID and for rows stored under the backend ID of the
  // printer it names locally.
  if (!printer_id.empty()) {
    sql += " AND (printer_id = ? OR printer_id IN (SELECT server_id FROM printers WHERE id = ? "
           "AND server_id IS NOT NULL AND server_id <> ''))";
    args.emplace_back(printer_id);
    args.emplace_back(printer_id);
  }
  auto rows = db.Query(ctx, sql, args);
  if (!rows) return Fail(rows.error());
  std::vector<std::string> ids;
  while (rows->Next()) {
    std::string id;
    if (auto read = rows->Scan(id); !read) return Fail(read.error());
    ids.push_back(std::move(id));
  }
  if (auto failed = rows->Err(); !failed) return Fail(failed.error());
  return ids;
}

// The actor is the till's attribution at the time of the action, not the one stored with the job.
// Actions on a whole printer pass an empty `job_id`. It writes through db_ and not a caller's
// transaction, so its failure undoes nothing.
Status Activity::audit(const Context& ctx, std::string_view job_id, std::string_view printer_id,
                       std::string_view action) {
  const std::string actor = ToJSON(Capture(ledger::kSourceLocal, "", Attribution{}));
  auto inserted = db_.Exec(ctx,
                           "INSERT INTO print_queue_actions (job_id, printer_id, action, actor, created_at) "
                           "VALUES (?, ?, ?, ?, ?)",
                           job_id, printer_id, action, actor, now());
  if (!inserted) return Fail(inserted.error());
  return Ok();
}

// Expects the ID that canonicalPrinterID returns, because Pause stores the flag under that one. A
// printer without a row has never been paused or resumed and counts as running; other read errors
// are passed on for the caller to decide.
Result<bool> Activity::pausedLocal(const Context& ctx, std::string_view local_id) {
  bool paused = false;
  auto read = db_.QueryRow(ctx, "SELECT paused FROM print_queue_controls WHERE printer_id = ?", local_id).Scan(paused);
  if (!read) {
    if (Is(read.error(), store::ErrNoRows)) return false;
    return Fail(read.error());
  }
  return paused;
}

// The ID is translated first, so pausing by backend ID and resuming by local ID change the same
// row. Repeating a pause overwrites the flag with the same value but still adds an audit row.
Status Activity::Pause(const Context& ctx, std::string_view printer_id, bool paused) {
  std::lock_guard lock(mu_);
  const std::string local = canonicalPrinterID(ctx, printer_id);
  auto set = db_.Exec(ctx,
                      "INSERT INTO print_queue_controls (printer_id, paused) VALUES (?, ?) "
                      "ON CONFLICT(printer_id) DO UPDATE SET paused = excluded.paused",
                      local, paused);
  if (!set) return Fail(set.error());
  return audit(ctx, "", local, paused ? "pause_printer" : "resume_printer");
}

bool Activity::Paused(const Context& ctx, std::string_view printer_id) {
  auto paused = pausedLocal(ctx, canonicalPrinterID(ctx, printer_id));
  // A failed read gives false here. Release calls pausedLocal itself, so that it can refuse when
  // the state is unknown.
  return paused && *paused;
}

// The held and pause checks come before any change, so a refused release leaves the job as it was.
// After them the reference decides the route: empty means the spooler has the job, otherwise the
// operating system's queue does.
Status Activity::Release(const Context& ctx, std::string_view job_id) {
  std::lock_guard lock(mu_);
  auto job = readJob(ctx, job_id);
  if (!job) return Fail(job.error());
  if (job->status != ledger::kHeld) return Fail("only held work can be released");
  auto paused = pausedLocal(ctx, canonicalPrinterID(ctx, job->printer_id));
  if (!paused) return Fail(paused.error());
  if (*paused) return Fail("resume this printer before releasing a job");

  const auto current = clock_.Now();
  // Counted from the release, not from the ticket's creation: with the 30-minute window, a release
  // at 12:00 lasts until 12:30 however old the ticket is.
  const std::string until = timetext::FormatSQLite(current + kReviewWindow);
  if (job->os_ref.empty()) {
    // Held here: the spooler's retry loop prints it, and the review window
    // lets an old station ticket through the gate.
    auto reviewed = db_.Exec(ctx, "UPDATE print_activity SET reviewed_until = ? WHERE job_id = ?", until, job_id);
    if (!reviewed) return Fail(reviewed.error());
    SpoolerRows* spooler = spoolerOf(job->queue);
    if (!spooler) return Fail("unknown print queue");
    if (auto released = spooler->MarkRetained(db_, ctx, job_id, "", current, current); !released) return released;
    return audit(ctx, job_id, job->printer_id, "release");
  }

  // From here the job is held in the operating system's queue, and only a driver with the holding
  // face can let it go.
  if (!holdable_) return Fail("resume this job in the OS print queue");
  // The ledger isn't touched until the driver confirms, so after a failure the row is still held
  // and the release can be tried again.
  if (!WithLimit(ctx, kDriverCallLimit,
                 [&](const Context& c) { return holdable_->ResumeJob(c, job->printer_address, job->os_ref); })) {
    return Fail("OS resume could not be confirmed");
  }
  // Back to submitted, as the scheduler has the job again and its outcome is open, which is also
  // why completion_source is emptied. The raised revision sends the change to the backend.
  auto updated = db_.Exec(ctx,
                          "UPDATE print_activity SET reviewed_until = ?, status = 'submitted', reason = ?, "
                          "completion_source = '', updated_at = ?, revision = revision + 1 WHERE job_id = ?",
                          until, ledger::kReasonOSReleased, now(), job_id);
  if (!updated) return Fail(updated.error());
  return audit(ctx, job_id, job->printer_id, "release_os");
}

Status Activity::Cancel(const Context& ctx, std::string_view job_id) {
  std::lock_guard lock(mu_);
  auto job = readJob(ctx, job_id);
  if (!job) return Fail(job.error());
  // Held with a reference means held in the operating system's queue.
  const std::string status = job->status == ledger::kHeld && !job->os_ref.empty() ? std::string(ledger::kSubmitted)
                                                                                   : job->status;
  if (ledger::IsCancellableHere(status)) {
    if (auto changed = changeLocal(ctx, job_id, job->queue, ledger::kCancelled, ledger::kReasonCancelledByStaff);
        !changed) {
      return changed;
    }
    return audit(ctx, job_id, job->printer_id, "cancel");
  }
  // An unconfirmed job may still be in the scheduler's queue, so it can be cancelled like a
  // followed one if its reference is known. A settled job ends here with its status in the
  // message.
  if (!ledger::IsFollowed(status) && status != ledger::kUnconfirmed) {
    return Fail(fmt::format("job is already {}", status));
  }
  if (!tracked_ || job->os_ref.empty()) return Fail("OS job cannot be identified; open the operating system print queue");
  // The scheduler is asked first: recording the cancellation before it confirms could show a job
  // as cancelled that still prints.
  if (!WithLimit(ctx, kDriverCallLimit,
                 [&](const Context& c) { return tracked_->CancelJob(c, job->printer_address, job->os_ref); })) {
    return Fail("OS cancellation could not be confirmed; check the printer queue");
  }
  auto updated = db_.Exec(ctx,
                          "UPDATE print_activity SET status = 'cancelled', reason = ?, completion_source = 'os', "
                          "updated_at = ?, revision = revision + 1 WHERE job_id = ?",
                          ledger::kReasonOSCancelled, now(), job_id);
  if (!updated) return Fail(updated.error());
  return audit(ctx, job_id, job->printer_id, "cancel");
}

// Doesn't ask the driver to cancel anything. Callers must look at State, not just Err: a job
// already handed over returns its state with Ok and is left alone. State is empty when the row
// can't be read, and keeps the old status when the change fails.
CancelOutcome Activity::CancelUnsubmitted(const Context& ctx, std::string_view job_id, std::string_view reason) {
  std::lock_guard lock(mu_);
  auto job = readJob(ctx, job_id);
  if (!job) return {"", Fail(job.error())};
  if (job->status == ledger::kHeld && !job->os_ref.empty()) return {std::string(ledger::kSubmitted), Ok()};
  if (!ledger::IsCancellableHere(job->status)) return {job->status, Ok()};
  if (auto changed = changeLocal(ctx, job_id, job->queue, ledger::kCancelled, reason); !changed) {
    return {job->status, changed};
  }
  return {std::string(ledger::kCancelled), audit(ctx, job_id, job->printer_id, "cancel_rerouted")};
}

CancelWaitingOutcome Activity::CancelWaiting(const Context& ctx, std::string_view printer_id,
                                             std::string_view queue) {
  std::lock_guard lock(mu_);
  std::int64_t count = 0;
  const auto current = clock_.Now();
  // Both queues are handled in one transaction, so a failure at one job cancels none of them and
  // the count returned is 0.
  Status cancelled = db_.Tx(ctx, [&](store::Transaction& tx) -> Status {
    // Starts afresh inside the body, so the count stays right even if the body is run more than
    // once.
    count = 0;
    for (const std::string_view spooler_queue : {ledger::kQueueLabel, ledger::kQueueReceipt}) {
      // Only "label" narrows the work; with another value, an empty one included, both queues are
      // cancelled.
      if (spooler_queue == ledger::kQueueReceipt && queue == ledger::kQueueLabel) continue;
      auto waiting = waitingHere(tx, ctx, spooler_queue, printer_id);
      if (!waiting) return Fail(waiting.error());
      for (const std::string& job_id : *waiting) {
        // The result of spoolerOf needs no null check, as the loop names just the two queues that
        // have a table.
        auto changed = spoolerOf(spooler_queue)->MarkOutcome(tx, ctx, job_id, ledger::kCancelled,
                                                             ledger::kReasonWaitingCancelled, current);
        if (!changed) return Fail(changed.error());
        // Counts the jobs reported as changed, not those listed: five waiting with four changed
        // gives 4.
        if (*changed) ++count;
      }
    }
    return Ok();
  });
  if (!cancelled) return {0, cancelled};
  // Written after the commit, with the printer ID as the caller gave it; it is empty when the work
  // of every printer was cancelled.
  return {count, audit(ctx, "", printer_id, "cancel_waiting")};
}

Status Activity::RetryWaiting(const Context& ctx, std::string_view job_id) {
  std::lock_guard lock(mu_);
  auto job = readJob(ctx, job_id);
  if (!job) return Fail(job.error());
  // A held job is refused too: it has to go through Release, which checks the pause and opens the
  // review window.
  if (job->status != ledger::kRetrying) return Fail("only waiting retries can be expedited");
  // Must come before spoolerOf below, whose result is used unchecked and is null for other queues.
  if (job->queue != ledger::kQueueReceipt && job->queue != ledger::kQueueLabel) {
    return Fail("one-shot output cannot be retried automatically");
  }
  // Only the retry time moves, so the ledger's revision stays as it is.
  if (auto due = spoolerOf(job->queue)->MakeDue(db_, ctx, job_id, clock_.Now()); !due) return due;
  return audit(ctx, job_id, job->printer_id, "retry_now");
}

}  // namespace qb::print
