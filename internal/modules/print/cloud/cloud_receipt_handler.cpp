/*
 * Takes print jobs from the cloud off the event bus, submits them to the receipt spooler, and
 * sends acknowledgements and statuses back. HandleJob converts a job and enters a watch under its
 * local key before submitting; the spooler's events later find that watch by the same key and
 * report the outcome. A cancellation can arrive at any moment, so remembered cancellations and a
 * pending flag on the watch, both guarded by mu_, settle who answers the backend. The spooler, the
 * acknowledger and the reporter are called with mu_ released.
 */
#include "internal/modules/print/cloud/cloud_receipt_handler.h"

#include <chrono>
#include <optional>
#include <tuple>
#include <utility>

#include "internal/events/gated_subscribe.h"
#include "internal/modules/connect/ws/topics.h"
#include "internal/modules/print/cloud/cloud_job_receipt.h"
#include "internal/modules/print/cloud/cloud_status.h"
#include "internal/modules/print/jobs/receipt_spooler.h"

namespace qb::print {
namespace {

// How long a cancelled job ID is remembered, so that a job delivered after its cancellation is
// still not printed.
constexpr std::chrono::minutes kTombstoneLife{30};
constexpr std::string_view kRerouteReason = "Rerouted by Quarn; the ordering till prints it instead";

bool Printable(std::string_view kind) {
  return kind == "customer_receipt" || kind == "station_ticket" || kind == "amendment";
}

// Statuses that end a job for the backend. Retrying is not one of them, so its watch has to stay.
bool Final(std::string_view status) {
  return status == kCloudPrinted || status == kCloudFailed || status == kCloudCancelled;
}

}  // namespace

// The resolver, reporter and acknowledger may be null; the steps that need them are then skipped.
// Without a runner, the handler uses its own.
CloudReceiptHandler::CloudReceiptHandler(ReceiptSpooler& spooler, PrinterRepo& printers,
                                         StationPrinterResolver* resolver, JobStatusReporter* reporter,
                                         JobAcknowledger* acknowledger, events::Bus& bus, logging::Logger logger,
                                         clock::Clock& clock, TestPrinter* test_printer, clock::TaskRunner* runner)
    : receiptSpooler_(spooler),
      printerRepo_(printers),
      stationResolver_(resolver),
      statusReporter_(reporter),
      acknowledger_(acknowledger),
      bus_(bus),
      logger_(std::move(logger)),
      clock_(clock),
      testPrinter_(test_printer),
      tasks_(runner ? *runner : ownTasks_) {
  std::tie(lifetime_, endLifetime_) = WithCancel(Context::Background());
}

// Stop runs only while subscriptions are still held, so a handler that was stopped before is not
// stopped twice. The lock is released first because Stop takes mu_ itself.
CloudReceiptHandler::~CloudReceiptHandler() {
  bool subscribed;
  {
    std::lock_guard lock(mu_);
    subscribed = !unsubscribe_.empty();
  }
  if (subscribed) Stop();
  endLifetime_();
  ownTasks_.Close();
}

void CloudReceiptHandler::SetStoreNameFunc(StoreNameFunc store_name) {
  std::lock_guard lock(mu_);
  storeName_ = std::move(store_name);
}

void CloudReceiptHandler::Start() {
  // Opened before the first subscription, so that an event arriving during the set-up already
  // finds the gate open.
  gate_.Open();
  // Subscribes to one spooler topic and ties it to the status to report. The status is captured as
  // a view, so its text has to outlive the subscription, as that of a constant does.
  const auto outcome = [this](const events::Topic<ReceiptJobEvent>& topic, std::string_view status) {
    return events::SubscribeGated(bus_, gate_, topic, [this, status](const Context&, const ReceiptJobEvent& job) {
      onLocalOutcome(status, job);
      return Ok();
    });
  };
  std::vector<events::UnsubscribeFunc> subs;
  // Jobs come as the record, or as the backend's JSON text of one.
  subs.push_back(bus_.Subscribe(connect::kJobReceived.Key(),
                                gate_.Guard([this](const Context& ctx, const events::Event& e) {
                                  onCloudJob(ctx, e);
                                  return Ok();
                                })));
  subs.push_back(events::SubscribeGated(bus_, gate_, connect::kJobCancel,
                                        [this](const Context& ctx, const std::string& job_id) {
                                          if (!job_id.empty()) HandleCancel(ctx, job_id);
                                          return Ok();
                                        }));
  subs.push_back(outcome(kReceiptJobPrinted, kCloudPrinted));
  // A skipped job goes to the backend as printed, which also ends its watch.
  subs.push_back(outcome(kReceiptJobSkipped, kCloudPrinted));
  subs.push_back(outcome(kReceiptJobFailed, kCloudFailed));
  subs.push_back(outcome(kReceiptJobRetrying, kCloudRetrying));
  {
    std::lock_guard lock(mu_);
    for (events::UnsubscribeFunc& unsubscribe : subs) unsubscribe_.push_back(std::move(unsubscribe));
  }
  logger_.Info("cloud receipt handler started");
}

void CloudReceiptHandler::Stop() {
  std::vector<events::UnsubscribeFunc> subs;
  {
    // The list is swapped out under the lock and worked through without it, so that running
    // handlers can still take mu_. A second call finds it empty.
    std::lock_guard lock(mu_);
    subs.swap(unsubscribe_);
  }
  for (const events::UnsubscribeFunc& unsubscribe : subs) unsubscribe();
  // Handlers already running finish before the watches are forgotten.
  gate_.Close();
  {
    std::lock_guard lock(mu_);
    // Only the watches go; remembered cancellations outlast a stop and still count after the next
    // Start.
    watches_.clear();
  }
  logger_.Info("cloud receipt handler stopped");
}

// Accepts both shapes of the event and ignores any other. A text that cannot be parsed yields no
// job ID to answer to, so it is only logged.
void CloudReceiptHandler::onCloudJob(const Context& ctx, const events::Event& event) {
  if (const CloudJob* job = event.As<CloudJob>()) return HandleJob(ctx, *job);
  const std::string* raw = event.As<std::string>();
  if (!raw) return;
  Result<CloudJob> job = ParseCloudJob(*raw);
  if (!job) {
    logger_.Error("failed to parse cloud job", {{"error", job.error()}});
    return;
  }
  HandleJob(ctx, *job);
}

// Checks and converts the job, enters its watch, looks for a receipt job already made under the
// key, and only then submits. The backend gets its acknowledgement once the job is held here or
// refused for good.
void CloudReceiptHandler::HandleJob(const Context& ctx, const CloudJob& job) {
  if (job.Kind == "test_print") return handleTestPrint(ctx, job);
  if (!Printable(job.Kind)) {
    logger_.Warn("cloud job kind not printable on Brenk", {{"job_id", job.ID}, {"kind", job.Kind}});
    reject(job.ID, "unsupported job kind " + job.Kind);
    return;
  }
  logger_.Info("processing cloud print job", {{"job_id", job.ID},
                                              {"kind", job.Kind},
                                              {"payload_format", job.PayloadFormat},
                                              {"station_id", job.StationID}});

  // Done before a watch exists, so a refused document leaves nothing to tidy up.
  Result<ReceiptPayload> document = CloudJobReceipt(job, storeName());
  if (!document) {
    logger_.Error("cloud job payload rejected", {{"job_id", job.ID}, {"error", document.error()}});
    reject(job.ID, document.error().Message());
    return;
  }
  if (Status valid = document->Validate(); !valid) {
    logger_.Error("cloud job payload validation failed", {{"job_id", job.ID}, {"error", valid.error()}});
    reject(job.ID, valid.error().Message());
    return;
  }

  const std::string key = job.LocalKey();
  // Shared by this call and the map, so the call can still read its flags after an event or a
  // cancellation has removed the entry.
  auto watch = std::make_shared<CloudWatch>();
  watch->cloudJobID = job.ID;
  {
    // The look at the cancellations and the entry of the watch happen under one hold of the lock.
    // A cancellation therefore comes either before, and is seen here, or after, and finds the
    // watch; between two separate holds it could slip through.
    std::unique_lock lock(mu_);
    pruneTombstonesLocked();
    if (cancelled_.contains(job.ID)) {
      lock.unlock();
      logger_.Info("cloud job already cancelled, not printing", {{"job_id", job.ID}});
      acknowledge(job.ID);
      return;
    }
    // A job delivered again while in flight: acknowledged again once its
    // receipt job is written; while the first delivery still submits it, that
    // one acknowledges.
    auto found = watches_.find(key);
    // A different cloud job under the same key does not stop here: its watch replaces the earlier
    // one, which is why forget compares the watch and not just the key.
    if (found != watches_.end() && found->second->cloudJobID == job.ID) {
      const bool held = !found->second->localJobID.empty();
      lock.unlock();
      if (held) acknowledge(job.ID);
      return;
    }
    watches_[key] = watch;
  }
  // The spooler may already have a job under this key although no watch was found, for instance
  // when Stop has cleared the watches.
  if (reportExisting(ctx, key, watch)) return;

  // Has to be set before the document is moved into the request below.
  document->Attribution.CloudJobID = job.ID;
  ReceiptSubmitRequest request;
  // Has to be the key of the watch, since onLocalOutcome finds the watch by the idempotency key in
  // the spooler's event.
  request.IdempotencyKey = key;
  request.PrinterID = resolvePrinter(ctx, job);
  request.StationID = job.StationID;
  request.Payload = std::move(*document);
  request.Copies = 1;
  request.Source = "cloud";
  Result<std::vector<std::string>> ids = receiptSpooler_.Submit(ctx, request);
  if (!ids) {
    // Not held here: left unacknowledged, so that the backend sends it again.
    logger_.Error("failed to submit cloud print job", {{"job_id", job.ID}, {"error", ids.error()}});
    bool cancel_pending;
    {
      std::lock_guard lock(mu_);
      // HandleCancel returned without an answer when it set this flag, so the answer falls to this
      // call: with nothing submitted, the job counts as cancelled and not as failed.
      cancel_pending = watch->cancelPending;
    }
    forget(key, watch);
    if (cancel_pending) {
      reportAttempts(job.ID, kCloudCancelled, "");
    } else {
      reportAttempts(job.ID, kCloudFailed, ids.error().Message());
    }
    return;
  }
  if (!ids->empty()) {
    bool cancel_pending;
    {
      // Storing the local ID and reading the flag under one lock leaves no gap: a cancellation
      // either set the flag before this, or comes later and finds the ID.
      std::lock_guard lock(mu_);
      watch->localJobID = ids->front();
      cancel_pending = watch->cancelPending;
    }
    acknowledge(job.ID);
    logger_.Info("cloud print job submitted to spooler", {{"job_id", job.ID}, {"local_job_id", ids->front()}});
    // The outcome arrives later through the spooler's events.
    if (cancel_pending) HandleCancel(ctx, job.ID);
    return;
  }
  // The key was printed or saved before this delivery.
  if (reportExisting(ctx, key, watch)) return;
  // No job was made, and none is found under the key either, so the job is closed as printed and
  // the watch removed; no later event would do it.
  acknowledge(job.ID);
  forget(key, watch);
  reportAttempts(job.ID, kCloudPrinted, "");
}

// Answers for a receipt job that already exists under the key, and returns false when there is
// none. A final state is reported at once and ends the watch. Otherwise the watch stays, now with
// its local ID, and the spooler's events bring the outcome.
bool CloudReceiptHandler::reportExisting(const Context& ctx, const std::string& key,
                                         const std::shared_ptr<CloudWatch>& watch) {
  Result<ReceiptJob> job = receiptSpooler_.JobByKey(ctx, key);
  if (!job) return false;
  acknowledge(watch->cloudJobID);
  bool cancel_pending;
  {
    std::lock_guard lock(mu_);
    watch->localJobID = job->ID;
    cancel_pending = watch->cancelPending;
  }
  // A cancellation that came while the job was looked up waits for the local
  // ID; answering with the job's state alone would leave it undone.
  if (cancel_pending) {
    HandleCancel(ctx, watch->cloudJobID);
    return true;
  }
  const std::string status = CloudStatusForState(receiptSpooler_.JobState(ctx, job->ID));
  const std::string error_text = job->LastError.value_or("");
  if (Final(status)) {
    forget(key, watch);
    reportAttempts(watch->cloudJobID, status, error_text);
  } else if (status == kCloudRetrying) {
    {
      std::lock_guard lock(mu_);
      // Marked before the report goes out, so that a retry event arriving meanwhile does not send
      // the same status again.
      watch->retryingSent = true;
    }
    reportAttempts(watch->cloudJobID, status, error_text);
  }
  return true;
}

// Tries the printer the job names, then the one set for its station, and accepts either only if it
// is local. An empty result leaves the choice to the default printer. A job naming a printer
// elsewhere thus still prints here, at its station's printer if that is local.
std::string CloudReceiptHandler::resolvePrinter(const Context& ctx, const CloudJob& job) {
  if (receiptSpooler_.IsLocalPrinter(ctx, job.PrinterID)) return job.PrinterID;
  if (stationResolver_ && !job.StationID.empty()) {
    // Amendments share the ticket role, so a cancellation is looked up the same way as the ticket
    // it concerns.
    const std::string_view role = job.Kind == "station_ticket" || job.Kind == "amendment" ? "ticket" : "receipt";
    std::string station_printer = stationResolver_->FindPrinterForStation(job.StationID, role);
    if (receiptSpooler_.IsLocalPrinter(ctx, station_printer)) return station_printer;
  }
  if (!job.PrinterID.empty()) {
    logger_.Warn("cloud job names a printer not attached to this device; using the default printer",
                 {{"job_id", job.ID}, {"printer_id", job.PrinterID}});
  }
  return "";
}

void CloudReceiptHandler::onLocalOutcome(std::string_view status, const ReceiptJobEvent& job) {
  const ReceiptJobEvent* outcome = &job;
  std::string job_id;
  {
    std::lock_guard lock(mu_);
    // Events of receipt jobs without a watch end here, among them those that did not come from the
    // cloud.
    auto found = watches_.find(outcome->IdempotencyKey);
    if (found == watches_.end()) return;
    std::shared_ptr<CloudWatch> watch = found->second;
    // Retrying is reported once and keeps the watch, while any other status removes it. Two
    // retries followed by a print therefore send two reports: retrying, then printed.
    if (status == kCloudRetrying) {
      if (watch->retryingSent) return;
      watch->retryingSent = true;
    } else {
      watches_.erase(found);
    }
    job_id = watch->cloudJobID;
  }
  reportAttempts(job_id, status, outcome->Error, outcome->Attempts);
}

// Stops a job where that is still possible and reports how it ended. It may run twice for one
// cancellation: first while the submission is under way, which only sets the flag, then again from
// HandleJob or reportExisting once the local ID is known.
void CloudReceiptHandler::HandleCancel(const Context& ctx, std::string_view job_id) {
  std::string local_id;
  {
    std::lock_guard lock(mu_);
    // Noted before anything else and even for an unknown job, so that a delivery arriving after
    // its cancellation is caught in HandleJob.
    cancelled_[std::string(job_id)] = clock_.Now();
    // The map is keyed by local key, not by cloud job ID, so the entries have to be searched.
    for (auto it = watches_.begin(); it != watches_.end(); ++it) {
      CloudWatch& watch = *it->second;
      if (watch.cloudJobID != job_id) continue;
      // The submission has not returned yet: it finishes the cancellation.
      if (watch.localJobID.empty()) {
        watch.cancelPending = true;
        return;
      }
      local_id = watch.localJobID;
      // Removed before the spooler is asked to cancel, so that an event caused by the cancellation
      // finds no watch and only this method reports the end.
      watches_.erase(it);
      break;
    }
  }
  // Without a watch the job may still be known to the spooler, for example when its outcome was
  // reported earlier.
  if (local_id.empty()) {
    if (Result<ReceiptJob> job = receiptSpooler_.JobByCloudID(ctx, job_id)) local_id = job->ID;
  }
  if (local_id.empty()) {
    // Nothing was printed here.
    reportAttempts(job_id, kCloudCancelled, "");
    return;
  }

  CancelOutcome outcome = receiptSpooler_.CancelUnsubmitted(ctx, local_id, kRerouteReason);
  std::optional<Error> error;
  if (!outcome.Err) {
    error = outcome.Err.error();
    logger_.Warn("cancel rerouted cloud job", {{"job_id", job_id}, {"local_job_id", local_id}, {"error", *error}});
  }
  // The state the spooler gives back decides, not the request: a job that was already printed is
  // reported as printed.
  std::string reported = CloudStatusForState(outcome.State);
  if (reported.empty() || reported == kCloudRetrying) {
    // Still on its way: it was not stopped.
    reported = kCloudFailed;
    if (!error) error = Error("job could not be cancelled in state " + outcome.State);
  }
  // The error text goes along only with a failure; a printed or cancelled job is reported without
  // one, even if the spooler returned an error.
  const std::string error_text = reported == kCloudFailed && error ? error->Message() : "";
  logger_.Info("cloud job cancel handled",
               {{"job_id", job_id}, {"local_job_id", local_id}, {"state", outcome.State}, {"reported", reported}});
  reportAttempts(job_id, reported, error_text);
}

void CloudReceiptHandler::forget(const std::string& key, const std::shared_ptr<CloudWatch>& watch) {
  std::lock_guard lock(mu_);
  // Another job under the same key may have taken the place meanwhile.
  auto found = watches_.find(key);
  if (found != watches_.end() && found->second == watch) watches_.erase(found);
}

// Acknowledged although it failed: the job cannot be printed as it is, and unacknowledged it would
// be sent again.
void CloudReceiptHandler::reject(std::string_view job_id, std::string_view error_text) {
  acknowledge(job_id);
  reportAttempts(job_id, kCloudFailed, error_text);
}

void CloudReceiptHandler::acknowledge(std::string_view job_id) {
  if (!acknowledger_ || job_id.empty()) return;
  // Sent under the background context, so a cancelled caller does not hold the answer back. A
  // failure is logged and not retried here.
  if (Status acked = acknowledger_->SendJobAck(Context::Background(), job_id); !acked) {
    logger_.Warn("job ack failed", {{"job_id", job_id}, {"error", acked.error()}});
  }
}

void CloudReceiptHandler::reportAttempts(std::string_view job_id, std::string_view status,
                                         std::string_view error_text, int attempts) {
  if (!statusReporter_ || job_id.empty()) return;
  Status sent = statusReporter_->SendJobStatus(Context::Background(), job_id, status, error_text, attempts);
  if (!sent) {
    logger_.Warn("failed to report job status to cloud",
                 {{"job_id", job_id}, {"status", status}, {"error", sent.error()}});
  }
}

// The caller has to hold mu_. A cancellation noted at 10:00 is dropped by the first job handled
// after 10:30. Test prints go by the same age, but only once they have a status; one without
// stays, however old it is.
void CloudReceiptHandler::pruneTombstonesLocked() {
  const clock::SystemTime cutoff = clock_.Now() - kTombstoneLife;
  std::erase_if(cancelled_, [&](const auto& entry) { return entry.second < cutoff; });
  std::erase_if(testPrints_,
                [&](const auto& entry) { return !entry.second.status.empty() && entry.second.at < cutoff; });
}

std::string CloudReceiptHandler::storeName() {
  StoreNameFunc store_name;
  {
    std::lock_guard lock(mu_);
    // Copied under the lock and called outside it, so the function may take its time or even call
    // SetStoreNameFunc. With none set, the name is empty and CloudJobReceipt falls back on its
    // own.
    store_name = storeName_;
  }
  return store_name ? store_name() : std::string();
}

}  // namespace qb::print
