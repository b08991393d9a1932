/*
 * Runs the label history's blocking calls on a task runner and leaves their outcomes for the frame
 * thread to collect. Each action passes run a closure that calls the ledger or spooler, stages a
 * status through report and, on success, asks for a Reload. Reload starts readList, which stages a
 * fresh job list. Take hands both over, and mu_ guards what the threads share but is not held
 * during the blocking calls.
 */
#include "internal/ui/panels/print/history/history_work.h"

#include <fmt/format.h>

#include "internal/base/context.h"
#include "internal/modules/print/jobs/label_job_repo.h"
#include "internal/modules/print/jobs/label_spooler.h"
#include "internal/modules/print/ledger/activity.h"
#include "internal/modules/telemetry/safe_go.h"

namespace qb::print_panels {

HistoryWork::HistoryWork(std::shared_ptr<print::JobRepo> jobs, print::Spooler& spooler, toolkit::WindowHost& window,
                         clock::TaskRunner& tasks, logging::Logger logger)
    : jobs_(std::move(jobs)), spooler_(spooler), window_(window), tasks_(tasks), logger_(std::move(logger)) {}

void HistoryWork::run(const char* name, std::function<void(HistoryWork&)> fn) {
  // The task's own shared_ptr keeps this object alive until it ends; shared_from_this throws
  // unless a shared_ptr already owns the object.
  auto started = telemetry::SafeGo(tasks_, logger_, name, [self = shared_from_this(), fn = std::move(fn)] {
    fn(*self);
    // Comes after fn returns, so the frame it brings finds the status already staged, on the
    // failure paths too.
    self->window_.RequestRedraw();
  });
  if (!started) logger_.Warn("background task not started", {{"task", name}, {"error", started.error()}});
}

void HistoryWork::report(StatusReport status) {
  std::lock_guard lock(mu_);
  staged_.status = std::move(status);
}

HistoryStaged HistoryWork::Take() {
  std::lock_guard lock(mu_);
  // Both parts are emptied under the lock, so an outcome is handed over once and a frame with
  // nothing new gets two empty optionals.
  return std::exchange(staged_, {});
}

std::uint64_t HistoryWork::ListReads() const {
  std::lock_guard lock(mu_);
  return listReads_;
}

void HistoryWork::SetFilter(std::optional<std::string> status) {
  std::lock_guard lock(mu_);
  filter_ = std::move(status);
}

void HistoryWork::Reload() {
  if (!reads_.Ask()) return;
  auto started =
      telemetry::SafeGo(tasks_, logger_, "history.refreshJobs", [self = shared_from_this()] { self->readList(); });
  if (!started) {
    // Ask granted this read, but no task will run to reach Again, so the grant is given up here.
    reads_.Abandon();
    logger_.Warn("background task not started", {{"task", "history.refreshJobs"}, {"error", started.error()}});
  }
}

void HistoryWork::readList() {
  do {
    std::optional<std::string> filter;
    {
      std::lock_guard lock(mu_);
      // Copied afresh in each pass, so a repeat uses the latest filter. The view in statuses
      // points at this local copy, which SetFilter cannot replace during the query.
      filter = filter_;
      ++listReads_;
    }
    std::vector<std::string_view> statuses;
    if (filter) statuses.push_back(*filter);
    auto listed = jobs_->ListRecent(Context::Background(), kListLimit, statuses);
    if (listed) {
      std::lock_guard lock(mu_);
      staged_.jobs = std::move(*listed);
    } else {
      // A failed read leaves staged_.jobs as it was, though listReads_ has already counted it.
      logger_.Error("failed to list jobs", {{"error", listed.error()}});
    }
    window_.RequestRedraw();
  } while (reads_.Again());
}

void HistoryWork::RetryNow(print::Activity& activity, print::PrintJob job) {
  // The ledger is held by reference and must outlive the task; the ID is moved in.
  run("history.retryNow", [&activity, id = std::move(job.ID)](HistoryWork& w) {
    Status done = activity.RetryWaiting(Context::Background(), id);
    w.report(done ? StatusReport{"Retry scheduled", false} : StatusReport{done.error().Message(), true});
    // Reloaded either way: the refusal may mean the job moved on.
    w.Reload();
  });
}

void HistoryWork::Cancel(print::Activity& activity, print::PrintJob job) {
  run("history.cancel", [&activity, id = std::move(job.ID)](HistoryWork& w) {
    Status done = activity.Cancel(Context::Background(), id);
    // A refused cancel returns before Reload, so unlike RetryNow it leaves the list unread.
    if (!done) return w.report({"Cancel failed: " + done.error().Message(), true});
    w.report({"Job cancelled", false});
    w.Reload();
  });
}

void HistoryWork::Reprint(print::PrintJob job, std::string key) {
  run("history.reprint", [job = std::move(job), key = std::move(key)](HistoryWork& w) {
    // No copy count, batch, item or date: one copy of the label as it was.
    print::SubmitRequest request{.ReprintOf = job.ID,
                                 .IdempotencyKey = key,
                                 .PrinterID = job.PrinterID,
                                 .Payload = job.Payload,
                                 .LabelSpec = job.LabelSpec,
                                 .Copies = 0};
    auto submitted = w.spooler_.Submit(Context::Background(), request);
    if (!submitted) return w.report({"Reprint failed: " + submitted.error().Message(), true});
    w.report({"Reprint queued", false});
    w.Reload();
  });
}

void HistoryWork::VoidAll(print::PrintJob job) {
  run("history.void", [id = std::move(job.ID)](HistoryWork& w) {
    Status done = w.spooler_.VoidJob(Context::Background(), id, "Voided by user");
    if (!done) return w.report({"Void failed: " + done.error().Message(), true});
    w.report({"Job voided", false});
    w.Reload();
  });
}

void HistoryWork::CancelAll(print::Activity& activity) {
  run("history.cancelAll", [&activity](HistoryWork& w) {
    print::CancelWaitingOutcome outcome = activity.CancelWaiting(Context::Background(), "", "label");
    // Err tests true on success, so the negation is the failure branch.
    if (!outcome.Err) return w.report({"Cancel all failed: " + outcome.Err.error().Message(), true});
    // With nothing waiting this still reports success, as "0 job(s) cancelled".
    w.report({fmt::format("{} job(s) cancelled", outcome.Count), false});
    w.Reload();
  });
}

}  // namespace qb::print_panels
