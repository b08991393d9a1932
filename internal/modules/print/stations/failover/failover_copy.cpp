// Printing the duplicate here, following it to its end, and dismissing.
#include <utility>

#include "internal/base/context.h"
#include "internal/modules/print/cloud/cloud_status.h"
#include "internal/modules/print/stations/failover/failover_manager.h"

namespace qb::print::failover {

// Claims the item by moving it to "printing" under the lock, then submits the copy with both locks
// released. A second call meanwhile finds "printing" and returns Ok without submitting again. Only
// "pending" and "failed" items are taken.
Status FailoverManager::PrintHere(std::string_view id) {
  RecordPtr rec;
  Record started;
  {
    std::lock_guard commit(commitMu_);
    {
      std::lock_guard lock(mu_);
      auto it = byKey_.find(id);
      if (it == byKey_.end()) return Ok();
      rec = it->second;
      FailoverItem& item = rec->item;
      if (item.State != "pending" && item.State != "failed") return Ok();
      item.State = "printing";
      item.Error.clear();
      item.PrinterProblem = false;
      item.UpdatedAt = now_();
      // Each attempt gets a new copy key, so the spooler does not take a retry for the copy that
      // failed before.
      ++rec->attempts;
      rec->copyKey = failoverCopyKey(item, rec->attempts);
      // Entered before Submit, so that an outcome that overtakes Submit's
      // return still finds its item.
      byLocal_.insert_or_assign(rec->copyKey, rec);
      started = *rec;
    }
    persist(started);
    publish(started.item);
  }

  // What finish expects to find: if the item has left "printing" or carries another copy's key by
  // then, its state is left alone.
  const Sight printing{"printing", started.copyKey};
  // From here on commitMu_ must be free, since finish locks it again through settle.
  if (!spooler_) return finish(rec, printing, "failed", "printing is not available on this till");
  if (started.item.Payload.LineItems.empty()) {
    return finish(rec, printing, "failed", "the ticket's details were not available to reprint");
  }
  ReceiptSubmitRequest request;
  request.IdempotencyKey = started.copyKey;
  request.StationID = started.item.StationID;
  request.Payload = CopyTicket(started.item);
  request.Copies = 1;
  request.Source = "local";
  Result<std::vector<std::string>> jobs = spooler_->Submit(Context::Background(), request);
  if (!jobs) return finish(rec, printing, "failed", jobs.error().Message());
  // The copy's outcome events settle the item.
  if (!jobs->empty()) return Ok();
  // This copy was handled before: its job, or its printed key, tells the end.
  return settleFromSpooler(rec, started.copyKey, true);
}

// Settles the item as dismissed. A copy in "printing" can be dismissed only after a printer
// problem was marked on it, and only if the spooler still lets it go.
Status FailoverManager::Dismiss(std::string_view id) {
  // Until the settlement meets the item as it was read: a copy's outcome may
  // move it on meanwhile.
  for (;;) {
    RecordPtr rec;
    Sight seen;
    bool problem = false;
    {
      std::lock_guard lock(mu_);
      auto it = byKey_.find(id);
      if (it == byKey_.end()) return Ok();
      rec = it->second;
      seen = {rec->item.State, rec->copyKey};
      problem = rec->item.PrinterProblem;
    }
    if (seen.state == "printed") {
      // Already settled and remembered as printed, so it only leaves the list.
      Clear(id);
      return Ok();
    }
    if (seen.state == "printing") {
      if (!problem) return Fail("the duplicate is already printing");
      if (Status withdrawn = withdrawCopy(seen.copyKey); !withdrawn) return withdrawn;
    }
    // A false result means the item changed after it was read; the loop then reads it again and
    // decides anew.
    if (settle(rec, seen, "dismissed", "")) return Ok();
  }
}

// Ok means that no copy is expected to come out any more: there was no job, it was cancelled, or
// it had already failed.
Status FailoverManager::withdrawCopy(const std::string& copyKey) {
  if (!spooler_) return Ok();
  Result<ReceiptJob> job = spooler_->JobByKey(Context::Background(), copyKey);
  if (!job) return Ok();
  const CancelOutcome cancelled =
      spooler_->CancelUnsubmitted(Context::Background(), job->ID, "Failover dismissed by staff");
  if (cancelled.Err && cancelled.State == kReceiptCancelled) return Ok();
  if (CloudStatusForState(cancelled.State) == kCloudFailed) return Ok();
  return Fail("the duplicate is already at the printer and cannot be withdrawn");
}

// Brings the item in line with the copy's job in the spooler. When no job is found, assumePrinted
// decides: PrintHere passes true because Submit accepted the key but returned no job. spooler_
// must be set, which PrintHere checks first.
Status FailoverManager::settleFromSpooler(const RecordPtr& rec, const std::string& copyKey, bool assumePrinted) {
  const Sight printing{"printing", copyKey};
  Result<ReceiptJob> job = spooler_->JobByKey(Context::Background(), copyKey);
  if (!job) {
    if (assumePrinted) return finish(rec, printing, "printed", "");
    return finish(rec, printing, "failed", "Interrupted before printing; try again");
  }
  const std::string status = CloudStatusForState(spooler_->JobState(Context::Background(), job->ID));
  const std::string lastError = job->LastError.value_or("");
  if (status == kCloudPrinted) return finish(rec, printing, "printed", "");
  if (status == kCloudFailed || status == kCloudCancelled) {
    return finish(rec, printing, "failed", lastError.empty() ? "the duplicate did not print" : lastError);
  }
  // A job that has not ended leaves the item in "printing", for its outcome event to settle.
  if (status == kCloudRetrying) markPrinterProblem(copyKey, lastError);
  return Ok();
}

// The state stays "printing" because the spooler is still retrying; the flag is what lets Dismiss
// withdraw the copy. A notice that comes after the copy has settled is ignored.
void FailoverManager::markPrinterProblem(std::string_view copyKey, const std::string& error) {
  std::lock_guard commit(commitMu_);
  Record marked;
  {
    std::lock_guard lock(mu_);
    auto it = byLocal_.find(copyKey);
    if (it == byLocal_.end() || it->second->item.State != "printing") return;
    FailoverItem& item = it->second->item;
    item.PrinterProblem = true;
    item.Error = error.empty() ? "This till's printer has a problem; still retrying" : error;
    item.UpdatedAt = now_();
    marked = *it->second;
  }
  persist(marked);
  publish(marked.item);
}

Status FailoverManager::finish(const RecordPtr& rec, const Sight& seen, std::string_view state,
                               const std::string& error) {
  // The result is ignored on purpose: if an outcome event settled the item first, that settlement
  // stands, and the caller still gets this path's error.
  settle(rec, seen, state, error);
  if (state == "failed" && !error.empty()) return Fail(error);
  return Ok();
}

// Changes the item only if it is still as the caller saw it, and returns false otherwise.
bool FailoverManager::settle(const RecordPtr& rec, const Sight& seen, std::string_view state,
                             const std::string& error) {
  std::unique_lock commit(commitMu_);
  Record settled;
  {
    std::lock_guard lock(mu_);
    // The state alone is not enough. If "T7-failover" failed and "T7-failover-2" is now running,
    // both were seen as "printing", and only the key keeps the first copy's late result off the
    // second.
    if (!heldLocked(rec) || rec->item.State != seen.state || rec->copyKey != seen.copyKey) return false;
    settled = settleLocked(rec, state, error, now_());
  }
  afterSettle(settled, commit);
  return true;
}

// Needs mu_ held. Returns a copy of the record, so that the caller can persist and publish it
// after releasing the lock.
FailoverManager::Record FailoverManager::settleLocked(const RecordPtr& rec, std::string_view state,
                                                      const std::string& error, Time now) {
  FailoverItem& item = rec->item;
  item.State = std::string(state);
  item.Error = error;
  item.UpdatedAt = now;
  item.PrinterProblem = false;
  if (state != "printing") dropCopyLocked(rec);
  // A failed item is not remembered as resolved; it stays in the list, where PrintHere accepts it
  // again.
  if (state == "printed" || state == "dismissed") rememberLocked(item, state, now);
  if (state == "dismissed") removeLocked(rec);
  return *rec;
}

// Expects commit to be locked and unlocks it before report, so that a slow backend does not hold
// up other changes.
void FailoverManager::afterSettle(const Record& settled, std::unique_lock<std::mutex>& commit) {
  persist(settled);
  publish(settled.item);
  commit.unlock();
  const FailoverItem& item = settled.item;
  report(item.JobID, item.State, item.State == "failed" ? item.Error : std::string());
}

}  // namespace qb::print::failover
