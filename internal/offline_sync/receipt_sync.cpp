/*
 * Sends printed receipt jobs to the backend from one loop and records each outcome in the job
 * store. Connection events and TriggerSync only trigger the loop; its body requeues given-up jobs
 * if asked, runs a pass and returns the next time a waiting job falls due. A pass lists unsynced
 * jobs, drops those backing off and uploads the rest one by one. An accepted job is marked synced,
 * a refused one is charged an attempt, and other failures only make it wait. Since backoff_ has no
 * lock, syncOnce must not be called from another thread while the loop runs.
 */
#include "internal/offline_sync/receipt_sync.h"

#include <exception>
#include <utility>
#include <vector>

#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/api_error.h"
#include "internal/modules/connect/endpoints/endpoint_records.h"
#include "internal/modules/connect/ws/topics.h"
#include "internal/modules/connect/ws/ws_client.h"
#include "internal/modules/print/jobs/receipt_job_repo.h"
#include "internal/modules/print/receipt/receipt_json.h"
#include "internal/timetext/timetext.h"

namespace qb::offline_sync {
namespace {

// The tenth refused upload is the last.
constexpr int kMaxSyncAttempts = 10;

connect::SyncReceiptJobRequest RequestFor(const print::ReceiptJob& job) {
  // The job's update time is the time it was marked printed: failed uploads
  // leave it alone.
  return {.IdempotencyKey = job.IdempotencyKey,
          .Kind = "customer_receipt",
          .Payload = print::ToJSON(job.Payload),
          .PrinterID = job.PrinterID,
          .StationID = job.StationID,
          .PrintedAt = timetext::FormatRFC3339(job.UpdatedAt)};
}

}  // namespace

// Members are initialised in declaration order, so deps_ is filled before loop_ reads Clock and
// Logger from it. Clock is dereferenced here and must not be null.
OfflineSync::OfflineSync(ReceiptSyncDeps deps)
    : deps_(std::move(deps)),
      loop_("offlineSync.loop", *deps_.Clock, kSyncPeriod,
            [this](const Context& ctx) {
              // The flag is cleared before the requeue, so a request arriving during this pass
              // stays set for a later one.
              if (resendAsked_.exchange(false)) resendGivenUp(ctx);
              syncOnce(ctx);
              return backoff_.NextDue(deps_.Clock->SteadyNow());
            },
            deps_.Logger) {}

OfflineSync::~OfflineSync() { Stop(); }

void OfflineSync::Start(const Context& ctx) {
  if (std::exchange(started_, true)) return;
  if (deps_.Bus) {
    unsubscribe_ =
        events::Subscribe(*deps_.Bus, connect::kConnectionChanged,
                          [this](const Context&, const std::string&) { return onConnectionChanged(); });
  }
  loop_.Start(ctx);
  deps_.Logger.Info("offline sync started");
}

void OfflineSync::Stop() {
  if (!std::exchange(started_, false)) return;
  // Unsubscribing first keeps new connection events from triggering a loop that is stopping.
  if (unsubscribe_) unsubscribe_();
  loop_.Stop();
  deps_.Logger.Info("offline sync stopped");
}

void OfflineSync::TriggerSync() {
  // Set before the trigger: the other way round, the woken pass could find the flag unset and
  // leave the given-up jobs where they are.
  resendAsked_ = true;
  loop_.Trigger();
}

void OfflineSync::resendGivenUp(const Context& ctx) {
  // Cleared even if the requeue below fails, so the pass that follows still sends the waiting jobs
  // at once.
  backoff_.Clear();
  auto moved = deps_.Jobs->RequeueGivenUpUploads(ctx);
  if (!moved) {
    deps_.Logger.Warn("requeue given-up receipt jobs for manual sync failed", {{"error", moved.error()}});
    return;
  }
  if (*moved > 0) deps_.Logger.Info("requeued given-up receipt jobs for manual sync", {{"count", *moved}});
}

Status OfflineSync::onConnectionChanged() {
  // The payload may be stale by now; the client's own state is not.
  if (deps_.Connection && deps_.Connection->State() == connect::kStateConnected) {
    deps_.Logger.Info("connection restored, syncing offline receipt jobs");
    loop_.Trigger();
  }
  return Ok();
}

void OfflineSync::syncOnce(const Context& ctx) {
  if (!deps_.Connection || deps_.Connection->State() != connect::kStateConnected) return;
  auto listed = deps_.Jobs->ListUnsynced(ctx, deps_.MaxBatch);
  if (!listed) {
    deps_.Logger.Error("failed to list unsynced receipt jobs", {{"error", listed.error()}});
    return;
  }
  // One start time serves both the due check and the back-offs, so slow uploads do not push a
  // failed job's next try later.
  const clock::SteadyTime started = deps_.Clock->SteadyNow();
  std::vector<print::ReceiptJob>& jobs = *listed;
  backoff_.KeepDue(jobs, started);
  if (jobs.empty()) return;
  deps_.Logger.Info("syncing offline receipt jobs", {{"count", static_cast<std::int64_t>(jobs.size())}});
  std::int64_t synced = 0;
  for (const print::ReceiptJob& job : jobs) {
    if (ctx.Err()) break;
    if (upload(ctx, job, started)) ++synced;
  }
  if (synced > 0) {
    deps_.Logger.Info("synced offline receipt jobs",
                      {{"synced", synced}, {"total", static_cast<std::int64_t>(jobs.size())}});
  }
}

bool OfflineSync::upload(const Context& ctx, const print::ReceiptJob& job, clock::SteadyTime passStart) {
  Status sent = [&]() -> Status {
    // Derived from ctx, so the call ends at the request limit or when the loop is stopped,
    // whichever comes first.
    auto [limited, cancel] = WithTimeout(ctx, deps_.RequestLimit);
    try {
      Status result = deps_.Client->SyncReceiptJobDirect(limited, RequestFor(job));
      cancel();
      return result;
    } catch (const std::exception& e) {
      cancel();
      deps_.Logger.Error("receipt job upload threw", {{"job_id", job.ID}, {"error", e.what()}});
      return Fail(std::string("upload receipt job: ") + e.what());
    }
  }();
  if (sent) {
    // If marking fails, the backend already has the receipt but the job stays unsynced; a repeat
    // carries the same idempotency key.
    if (Status marked = deps_.Jobs->MarkSynced(ctx, job.ID); !marked) {
      deps_.Logger.Error("failed to mark receipt job as synced", {{"job_id", job.ID}, {"error", marked.error()}});
      return false;
    }
    backoff_.Forget(job.ID);
    return true;
  }
  // Cut short by the loop's own stop: not the job's failure.
  if (ctx.Err()) return false;
  if (!connect::IsRefusal(sent.error())) {
    // An outage, a busy backend, no reply: a later upload can pass.
    (void)deps_.Jobs->NoteSyncFailure(ctx, job.ID, sent.error().Message());
    backoff_.Failed(job.ID, passStart);
    deps_.Logger.Warn("failed to sync receipt job",
                      {{"job_id", job.ID}, {"attempt", job.SyncAttempts}, {"error", sent.error()}});
    return false;
  }
  (void)deps_.Jobs->IncrementSyncAttempts(ctx, job.ID, sent.error().Message());
  // The job is the copy read when the pass listed it, so the refusal just recorded is added by
  // hand: 8 becomes 9 and waits, 9 becomes 10 and is given up.
  const std::int64_t attempts = job.SyncAttempts + 1;
  if (attempts < kMaxSyncAttempts) {
    backoff_.Failed(job.ID, passStart);
    deps_.Logger.Warn("failed to sync receipt job",
                      {{"job_id", job.ID}, {"attempt", attempts}, {"error", sent.error()}});
  } else {
    // A given-up job is no longer listed, so a leftover entry would only make NextDue report a
    // time for nothing.
    backoff_.Forget(job.ID);
    deps_.Logger.Error("receipt job sync abandoned after max attempts",
                       {{"job_id", job.ID}, {"attempts", attempts}, {"error", sent.error()}});
  }
  return false;
}

}  // namespace qb::offline_sync
