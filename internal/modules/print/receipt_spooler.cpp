/*
 * Takes receipt jobs from submission to paper. Submit stores a job per copy and queues it; workers
 * take jobs from jobCh_, and processJob rereads each from the database, renders it and hands it to
 * the driver or to the attached activity. The database decides and the queue is only a hint: jobs
 * not in it come back through retryLoop, a printer going online or resumeJobs. queueMu_ guards
 * jobCh_, queued_ and stopping_. An activity has to be set before Start, because workers read
 * activity_ without a lock.
 */
#include "internal/modules/print/receipt_spooler.h"

#include <fmt/format.h>

#include <algorithm>

#include "internal/clock/ticker.h"
#include "internal/modules/print/layouts/receipt_renderer.h"
#include "internal/modules/print/receipt_render_options.h"
#include "internal/timetext/timetext.h"

namespace qb::print {
namespace {

using namespace std::chrono_literals;

// Queue room grows with the workers: 2 workers give 8 places.
constexpr int kQueuePerWorker = 4;
// Limits the growth of the delay to 2^5 = 32 times RetryBase.
constexpr int kMaxBackoffDoublings = 5;

// Held, cancelled and unconfirmed have no topic here and end up as "unknown"; publishDeferred
// picks its topics itself for that reason.
std::string Topic(std::string_view status) {
  if (status == kReceiptQueued) return "receipt.job.submitted";
  for (const std::string_view known : {kReceiptRendering, kReceiptPrinting, kReceiptRetrying, kReceiptPrinted,
                                       kReceiptSkipped, kReceiptFailed, kReceiptSynced}) {
    if (status == known) return fmt::format("receipt.job.{}", status);
  }
  return "receipt.job.unknown";
}

// Status and error come from the arguments, not from the job, so the caller decides what is
// announced.
ReceiptJobEvent MakeEvent(const ReceiptJob& job, std::string_view status, std::string_view error) {
  const ReceiptPayload& doc = job.Payload;
  ReceiptJobEvent event;
  event.JobID = job.ID;
  event.IdempotencyKey = job.IdempotencyKey;
  event.PrinterID = job.PrinterID;
  event.StationID = job.StationID;
  event.Status = std::string(status);
  event.Attempts = job.Attempts;
  event.Error = std::string(error);
  event.Source = job.Source;
  event.StationName = doc.StationName;
  event.OrderNumber = doc.OrderReference();
  event.IsStationTicket = doc.IsStationTicket;
  event.IsCancelTicket = !doc.CancelBanner.empty();
  event.CreatedAt = job.CreatedAt;
  return event;
}

}  // namespace

const Error ErrNoReceiptPrinter = Error::Sentinel("no receipt printer is set up on this till");

ReceiptConfig DefaultReceiptConfig() {
  return ReceiptConfig{
      .PaperWidthMM = 80, .PrintableWidthMM = 72, .DPI = 300, .MarginMM = 3, .LogoMaxHeightMM = 15};
}

ReceiptSpooler::ReceiptSpooler(ReceiptJobRepo& jobs, PrinterRepo& printers, std::shared_ptr<PrinterDriver> driver,
                               std::shared_ptr<const Renderer> renderer, events::Bus& bus, logging::Logger logger,
                               SpoolerConfig cfg, ReceiptConfig receipt_cfg, clock::Clock& clock)
    : jobRepo_(jobs),
      printerRepo_(printers),
      driver_(std::move(driver)),
      renderer_(std::move(renderer)),
      bus_(bus),
      logger_(std::move(logger)),
      cfg_(WithDefaults(cfg)),
      receiptCfg_(receipt_cfg),
      clock_(clock) {
  // Each value of 0 or less is replaced on its own. A printable width of 0 therefore becomes 72
  // here and does not fall back to the paper width, as it would in EffectiveWidthMM.
  const ReceiptConfig fallback = DefaultReceiptConfig();
  if (receiptCfg_.PaperWidthMM <= 0) receiptCfg_.PaperWidthMM = fallback.PaperWidthMM;
  if (receiptCfg_.PrintableWidthMM <= 0) receiptCfg_.PrintableWidthMM = fallback.PrintableWidthMM;
  if (receiptCfg_.DPI <= 0) receiptCfg_.DPI = fallback.DPI;
  if (receiptCfg_.MarginMM <= 0) receiptCfg_.MarginMM = fallback.MarginMM;
  if (receiptCfg_.LogoMaxHeightMM <= 0) receiptCfg_.LogoMaxHeightMM = fallback.LogoMaxHeightMM;
}

// Joins the threads before the members they use are destroyed.
ReceiptSpooler::~ReceiptSpooler() { Stop(); }

// The spooler does not own the activity, so it has to outlive the workers. Null means jobs go
// straight to the driver.
void ReceiptSpooler::SetActivity(Activity* activity) { activity_ = activity; }

Status ReceiptSpooler::Start(const Context& ctx) {
  auto [own, cancel] = WithCancel(ctx);
  ctx_ = own;
  cancel_ = cancel;
  // Cancelling a context does not wake a condition variable, so this hook does. stopping_ is set
  // under the lock: otherwise a worker could test it, miss the change and then sleep through the
  // notify.
  wake_ = ctx_.OnDone([this] {
    {
      std::lock_guard lock(queueMu_);
      stopping_ = true;
    }
    jobReady_.notify_all();
  });
  for (int i = 0; i < cfg_.Workers; ++i) wg_.emplace_back([this] { worker(); });
  gate_.Open();
  // Events come in through the gate, which Stop closes before it joins the threads.
  unsubscribe_ = bus_.Subscribe("printer.status.changed", gate_.Guard([this](const Context&, const events::Event& event) {
                                  return onPrinterStatusChanged(event);
                                }));
  // Kept in wg_ with the workers, so Stop joins it too.
  wg_.emplace_back([this] { retryLoop(); });
  resumeJobs();
  logger_.Info("receipt spooler started", {{"workers", cfg_.Workers}});
  return Ok();
}

// An empty wg_ means not started or already stopped, so a second call returns at once. Event
// intake ends first, then the cancel wakes the workers for the join. Jobs still in jobCh_ are not
// printed; they keep their stored status and are listed again by resumeJobs at the next start.
void ReceiptSpooler::Stop() {
  if (wg_.empty()) return;
  if (unsubscribe_) unsubscribe_();
  gate_.Close();
  if (cancel_) cancel_();
  for (auto& task : wg_) task.join();
  wg_.clear();
  wake_.Reset();
  logger_.Info("receipt spooler stopped");
}

// Returns the IDs of newly stored copies only, so a request whose copies are all known succeeds
// with an empty list. A failure midway leaves the earlier copies stored and queued; sending the
// same request again skips them by their keys.
Result<std::vector<std::string>> ReceiptSpooler::Submit(const Context& ctx, const ReceiptSubmitRequest& request) {
  // Runs before any job is stored, so a failure here ends the submission with nothing queued.
  if (request.ReprintOf.empty()) {
    if (auto kept = jobRepo_.SaveReceiptOriginal(ctx, request.Payload); !kept) {
      return FailWrap(kept.error(), "save original receipt");
    }
  }
  const std::string source = request.Source.empty() ? "cloud" : request.Source;
  ReceiptPayload payload = request.Payload;
  if (activity_) {
    Attribution& attribution = payload.Attribution;
    // Must come before Capture, which receives the snapshot as part of the attribution.
    if (payload.IsStationTicket && !attribution.StationSnapshot) attribution.StationSnapshot = payload.StationEvidence();
    attribution = activity_->Capture(source, request.ReprintOf, attribution);
    // Must come after Capture, whose result replaces the whole attribution and could bring the
    // staff fields back.
    if (request.Unattributed) {
      attribution.StaffID.clear();
      attribution.StaffName.clear();
    }
  }

  std::vector<std::string> ids;
  const int copies = std::max(request.Copies, 1);
  for (int n = 1; n <= copies; ++n) {
    // The first copy keeps the bare key: three copies of "k" get "k", "k:copy:2" and "k:copy:3".
    // Each is checked for duplicates on its own, so a repeat can still add a copy that was
    // missing.
    const std::string key =
        n == 1 ? request.IdempotencyKey : fmt::format("{}:copy:{}", request.IdempotencyKey, n);
    auto printed = jobRepo_.HasPrintedKey(ctx, key);
    if (!printed) return FailWrap(printed.error(), "check receipt printed key");
    if (*printed) {
      logger_.Info("receipt idempotency key already printed, skipping", {{"key", key}});
      continue;
    }
    ReceiptJob job;
    job.IdempotencyKey = key;
    job.PrinterID = request.PrinterID;
    job.StationID = request.StationID;
    job.Status = std::string(kReceiptQueued);
    job.Payload = payload;
    job.MaxRetries = cfg_.MaxRetries;
    job.Source = source;
    if (auto saved = jobRepo_.Save(ctx, job); !saved) {
      // The key is already stored with another job, which stands; this copy is skipped without an
      // error.
      if (Is(saved.error(), ErrDuplicateIdempotencyKey)) {
        logger_.Info("duplicate receipt idempotency key, skipping", {{"key", key}});
        continue;
      }
      return FailWrap(saved.error(), "save receipt job");
    }
    ids.push_back(job.ID);
    // Goes out before enqueue, so the worker woken there cannot announce rendering first.
    publishEvent(ctx, job, kReceiptQueued, "");
    enqueue(job);
  }
  return ids;
}

// queued_ holds the waiting IDs and those being processed, so a job offered twice is not worked on
// by two threads at once. A full queue loses nothing: the job stays in the database and the retry
// loop offers it again.
void ReceiptSpooler::enqueue(const ReceiptJob& job) {
  {
    std::lock_guard lock(queueMu_);
    if (queued_.contains(job.ID)) return;
    if (jobCh_.size() < static_cast<std::size_t>(kQueuePerWorker * cfg_.Workers)) {
      queued_.insert(job.ID);
      jobCh_.push_back(job);
      jobReady_.notify_one();
      return;
    }
  }
  logger_.Warn("receipt job channel full, job will be picked up by retry loop", {{"job_id", job.ID}});
}

void ReceiptSpooler::worker() {
  for (;;) {
    ReceiptJob job;
    {
      std::unique_lock lock(queueMu_);
      jobReady_.wait(lock, [this] { return stopping_ || !jobCh_.empty(); });
      // Stops even with jobs waiting.
      if (stopping_) return;
      job = std::move(jobCh_.front());
      jobCh_.pop_front();
    }
    // Copied before the job is moved away. The ID leaves queued_ only after processJob ends, which
    // keeps the retry loop from handing the same job to another worker meanwhile.
    const std::string id = job.ID;
    processJob(std::move(job));
    std::lock_guard lock(queueMu_);
    queued_.erase(id);
  }
}

void ReceiptSpooler::processJob(ReceiptJob queued) {
  const Context& ctx = ctx_;
  // The queued copy may be stale, as the job can be cancelled or finished while it waits. Only its
  // ID is used; the stored row decides.
  auto read = jobRepo_.Get(ctx, queued.ID);
  if (!read) return;
  ReceiptJob job = std::move(*read);

  // Asked before the status check below, so that a job the activity holds is still announced.
  if (activity_ && !activity_->CanProcess(ctx, job.ID, "receipt", job.PrinterID, job.CreatedAt,
                                          job.Payload.IsStationTicket)) {
    publishDeferred(job, std::nullopt, true);
    return;
  }
  // Only waiting jobs print: a finished one, one the ledger owns (cancelled
  // without a ledger attached, among others) or one another worker left
  // half done (taken up at the next start) never does.
  if (job.Status != kReceiptQueued && job.Status != kReceiptRetrying) return;

  // Submit checked the key too, but it may have printed since then.
  auto printed = jobRepo_.HasPrintedKey(ctx, job.IdempotencyKey);
  if (!printed) {
    // Taken as not printed: the job goes ahead.
    logFailure("failed to check receipt printed key", job, printed.error());
  } else if (*printed) {
    updateStatus(ctx_, job, kReceiptSkipped);
    return;
  }

  // The resolved printer is not written back to the job, so a retry can choose a different one.
  std::string printer_id = job.PrinterID;
  if (printer_id.empty()) {
    auto resolved = resolveReceiptPrinter(ctx, job.StationID);
    // true fails the job at once. Lookup, settings and rendering errors are not retried; only an
    // error from the driver can be.
    if (!resolved) return handlePrintError(job, Wrap(resolved.error(), "resolve receipt printer"), true);
    printer_id = *resolved;
  }
  auto printer = printerRepo_.GetByAnyID(ctx, printer_id);
  if (!printer) return handlePrintError(job, Wrap(printer.error(), "printer lookup"), true);
  auto profile = printerRepo_.ReceiptConfig(ctx, printer->ID, receiptCfg_);
  // Err is a Status, so a false one is the failure.
  if (!profile.Err) return handlePrintError(job, Wrap(profile.Err.error(), "receipt printer settings"), true);

  updateStatus(ctx_, job, kReceiptRendering);
  if (!renderer_) return handlePrintError(job, Error("receipt renderer unavailable"), true);
  auto png = RenderReceipt(*renderer_, job.Payload, RenderOptionsFor(profile.Config));
  if (!png) return handlePrintError(job, Wrap(png.error(), "render receipt"), true);
  // The print goes on without the cached copy, since the PNG is still in memory.
  if (auto cached = jobRepo_.CacheImage(ctx, job.ID, *png); !cached) {
    logger_.Error("failed to cache receipt image", {{"job_id", job.ID}, {"error", cached.error()}});
  }

  updateStatus(ctx_, job, kReceiptPrinting);
  PrintOpts opts;
  // Submit has already split the copies into jobs of their own.
  opts.Copies = 1;
  opts.LabelWidth = profile.Config.EffectiveWidthMM();
  opts.DPI = profile.Config.DPI;
  // With an activity attached the driver is not called here. A refusal neither counts an attempt
  // nor sets a status; publishDeferred announces what the stored row says. A success goes on to
  // the printed status below, as it does for the driver.
  if (activity_) {
    if (auto submitted = activity_->Submit(ctx, job.ID, printer_id, printer->Address, *png, opts); !submitted) {
      logger_.Warn("receipt submission deferred", {{"job_id", job.ID}, {"error", submitted.error()}});
      publishDeferred(job, submitted.error(), false);
      if (auto cleared = jobRepo_.ClearFinishedImages(ctx, job.ID); !cleared) {
        logFailure("failed to clear receipt image", job, cleared.error());
      }
      return;
    }
  } else if (auto sent = driver_->Print(ctx, printer->Address, *png, opts); !sent) {
    return handlePrintError(job, sent.error(), isPermanentError(sent.error()));
  }

  // The paper is out: this must be kept even while the spooler stops, or a
  // restart or a replay would print the document again.
  const Context kept = Context::Background();
  updateStatus(kept, job, kReceiptPrinted);
  // The key is recorded even if the status update failed, and it is what stops a later job with
  // the same key.
  if (auto recorded = jobRepo_.RecordPrintedKey(kept, job.IdempotencyKey, job.ID); !recorded) {
    logFailure("failed to record receipt printed key", job, recorded.error());
  }
}

// Tries the printer of this station, then the default, then the first one listed. Printers without
// a station are passed over in the first step, so a job with no station goes on to the default.
Result<std::string> ReceiptSpooler::resolveReceiptPrinter(const Context& ctx, std::string_view station_id) {
  auto printers = printerRepo_.ListByType(ctx, kPrinterTypeReceipt);
  if (!printers) return Fail(printers.error());
  for (const auto& p : *printers) {
    if (p.StationID && !p.StationID->empty() && *p.StationID == station_id) return p.ID;
  }
  for (const auto& p : *printers) {
    if (p.IsDefault) return p.ID;
  }
  if (!printers->empty()) return printers->front().ID;
  if (!station_id.empty()) logger_.Warn("no receipt printer for station ticket", {{"station_id", station_id}});
  return Fail(ErrNoReceiptPrinter);
}

// Doubles with each failed attempt up to RetryCap. With a base of 2 s and a high enough cap,
// attempts 1, 2 and 3 wait 2, 4 and 8 s, and attempt 6 and later wait 64 s.
std::chrono::milliseconds ReceiptSpooler::calculateBackoff(int attempts) const {
  const int doublings = std::min(std::max(attempts - 1, 0), kMaxBackoffDoublings);
  return std::min(cfg_.RetryBase * (1 << doublings), cfg_.RetryCap);
}

// Counts the failed attempt, then schedules a retry or ends the job. MaxRetries is the total
// number of attempts: with 3, the third failure makes Attempts 3, which is no longer below the
// limit, and the job fails.
void ReceiptSpooler::handlePrintError(ReceiptJob& job, const Error& error, bool permanent) {
  job.Attempts += 1;
  const std::string& message = error.Message();
  if (!permanent && job.Attempts < job.MaxRetries) {
    const auto next = clock_.Now() + calculateBackoff(job.Attempts);
    // The retry time is written before the status, so a job that turns to retrying already has its
    // due time when both writes succeed.
    if (auto counted = jobRepo_.IncrementAttempts(ctx_, job.ID, next); !counted) {
      logFailure("failed to count receipt job attempt", job, counted.error());
    }
    if (auto set = jobRepo_.UpdateStatus(ctx_, job.ID, kReceiptRetrying, message); !set) {
      logFailure("failed to update receipt job status", job, set.error());
    }
    job.Status = std::string(kReceiptRetrying);
    publishEvent(ctx_, job, kReceiptRetrying, message);
    logger_.Warn("receipt job retrying", {{"job_id", job.ID},
                                          {"attempts", job.Attempts},
                                          {"next_retry", timetext::FormatRFC3339(next)},
                                          {"error", message}});
    return;
  }
  if (auto counted = jobRepo_.IncrementAttempts(ctx_, job.ID, std::nullopt); !counted) {
    logFailure("failed to count receipt job attempt", job, counted.error());
  }
  if (auto set = jobRepo_.UpdateStatus(ctx_, job.ID, kReceiptFailed, message); !set) {
    logFailure("failed to update receipt job status", job, set.error());
  }
  job.Status = std::string(kReceiptFailed);
  publishEvent(ctx_, job, kReceiptFailed, message);
  logger_.Error("receipt job failed permanently", {{"job_id", job.ID}, {"attempts", job.Attempts}, {"error", message}});
}

// Also the way back for jobs that enqueue turned away, since ListRetryReady returns queued jobs
// along with the retries that are due.
void ReceiptSpooler::retryLoop() {
  clock::Ticker ticker(clock_, cfg_.RetryTickInterval);
  while (ticker.Wait(ctx_)) processRetries();
}

void ReceiptSpooler::processRetries() {
  auto ready = jobRepo_.ListRetryReady(ctx_);
  if (!ready) {
    logger_.Error("failed to list retry-ready receipt jobs", {{"error", ready.error()}});
    return;
  }
  // The list can include jobs already waiting or being printed; enqueue drops those by ID.
  for (const auto& job : *ready) enqueue(job);
}

// Lets jobs waiting on a printer go again when it comes online instead of at the next tick.
// Failures are logged and Ok is returned, so they do not reach the bus.
Status ReceiptSpooler::onPrinterStatusChanged(const events::Event& event) {
  const auto* status = event.As<PrinterStatusEvent>();
  if (!status || !status->Status.Online) return Ok();
  auto retrying = jobRepo_.ListRetryingForPrinter(ctx_, status->PrinterID);
  if (!retrying) {
    logger_.Error("failed to list retrying receipt jobs for printer",
                  {{"printer_id", status->PrinterID}, {"error", retrying.error()}});
    return Ok();
  }
  for (const auto& job : *retrying) {
    logger_.Info("re-queuing retrying receipt job, printer back online",
                 {{"job_id", job.ID}, {"printer_id", status->PrinterID}});
    enqueue(job);
  }
  return Ok();
}

// Runs after the workers have started, so the jobs it queues are taken at once.
void ReceiptSpooler::resumeJobs() {
  // Images of jobs that ended while nobody cleared them (the ledger's own
  // outcomes) are dropped here, so the table stays bounded.
  if (auto cleared = jobRepo_.ClearFinishedImages(ctx_); !cleared) {
    logger_.Error("failed to clear finished receipt images", {{"error", cleared.error()}});
  }
  auto jobs = jobRepo_.ListByStatus(ctx_, {std::string(kReceiptQueued), std::string(kReceiptRendering),
                                           std::string(kReceiptPrinting), std::string(kReceiptRetrying)});
  if (!jobs) {
    logger_.Error("failed to resume receipt jobs from database", {{"error", jobs.error()}});
    return;
  }
  if (jobs->empty()) return;
  logger_.Info("resuming receipt jobs from database", {{"count", jobs->size()}});
  for (auto& job : *jobs) {
    // These stopped part-way, so paper may or may not have come out. An attached activity decides
    // for each whether to try again; without one the job is queued and can print again.
    const bool half_done = job.Status == kReceiptRendering || job.Status == kReceiptPrinting;
    if (half_done && activity_ && !activity_->Recoverable(ctx_, job.ID)) continue;
    // Only from the status just listed: a worker may already have taken the
    // job (a printer that came online, a submission before the start), and
    // its outcome must not be overwritten.
    auto requeued = jobRepo_.Requeue(ctx_, job.ID, job.Status);
    if (!requeued) {
      logFailure("failed to update receipt job status", job, requeued.error());
      continue;
    }
    if (!*requeued) continue;
    job.Status = std::string(kReceiptQueued);
    enqueue(job);
  }
}

// A failed write is only logged: the job in memory takes the new status and the event goes out
// regardless. The empty text clears the stored last error.
void ReceiptSpooler::updateStatus(const Context& ctx, ReceiptJob& job, std::string_view status) {
  if (auto set = jobRepo_.UpdateStatus(ctx, job.ID, status, ""); !set) {
    logFailure("failed to update receipt job status", job, set.error());
  }
  job.Status = std::string(status);
  publishEvent(ctx, job, status, "");
}

void ReceiptSpooler::publishEvent(const Context& ctx, const ReceiptJob& job, std::string_view status,
                                  std::string_view error) {
  if (auto published = bus_.Publish(ctx, events::Event{Topic(status), MakeEvent(job, status, error)}); !published) {
    logFailure("failed to publish receipt job event", job, published.error());
  }
}

// Rereads the row, because the activity may have changed it since job was loaded. Held and
// retrying are announced as retrying, failed and unconfirmed as failed, and other statuses not at
// all; the event's Status keeps the exact stored value. A stored error text wins over the one
// passed in.
void ReceiptSpooler::publishDeferred(const ReceiptJob& job, const std::optional<Error>& error, bool gated) {
  auto stored = jobRepo_.Get(ctx_, job.ID);
  if (!stored) return;
  std::string text = stored->LastError.value_or("");
  if (text.empty() && error) text = error->Message();
  const std::string& status = stored->Status;
  // After a refusal by CanProcess only a held job is announced.
  if (gated && status != kReceiptHeld) return;
  std::string topic;
  if (status == kReceiptHeld || status == kReceiptRetrying) {
    topic = "receipt.job.retrying";
  } else if (status == kReceiptFailed || status == kReceiptUnconfirmed) {
    topic = "receipt.job.failed";
  } else {
    return;
  }
  if (auto published = bus_.Publish(ctx_, events::Event{topic, MakeEvent(*stored, status, text)}); !published) {
    logFailure("failed to publish receipt job event", job, published.error());
  }
}

void ReceiptSpooler::logFailure(std::string_view message, const ReceiptJob& job, const Error& error) const {
  logger_.Error(message, {{"job_id", job.ID}, {"error", error}});
}

Result<ReceiptJob> ReceiptSpooler::GetJob(const Context& ctx, std::string_view id) { return jobRepo_.Get(ctx, id); }

Result<std::optional<ReceiptJob>> ReceiptSpooler::LastPrintedJob(const Context& ctx) {
  return jobRepo_.LastPrinted(ctx);
}

Result<ReceiptJob> ReceiptSpooler::JobByKey(const Context& ctx, std::string_view key) {
  return jobRepo_.GetByIdempotencyKey(ctx, key);
}

Result<ReceiptJob> ReceiptSpooler::JobByCloudID(const Context& ctx, std::string_view cloud_job_id) {
  return jobRepo_.GetByCloudJobID(ctx, cloud_job_id);
}

// The activity's answer comes first and the job's own status is used when it has none. An unknown
// job and a failed read both give an empty string.
std::string ReceiptSpooler::JobState(const Context& ctx, std::string_view id) {
  if (activity_) {
    if (auto state = activity_->StatusOf(ctx, id)) return *state;
  }
  auto job = jobRepo_.Get(ctx, id);
  return job ? job->Status : std::string();
}

// Without an activity only a queued or retrying job is cancelled. Another status comes back
// unchanged with Ok, so the caller must look at the returned status to learn whether the cancel
// took effect. A cancelled job still in jobCh_ is dropped by the status check in processJob.
CancelOutcome ReceiptSpooler::CancelUnsubmitted(const Context& ctx, std::string_view id, std::string_view reason) {
  if (activity_) return activity_->CancelUnsubmitted(ctx, id, reason);
  auto job = jobRepo_.Get(ctx, id);
  if (!job) return {"", Fail(job.error())};
  if (job->Status != kReceiptQueued && job->Status != kReceiptRetrying) return {job->Status, Ok()};
  if (auto set = jobRepo_.UpdateStatus(ctx, id, kReceiptCancelled, reason); !set) return {job->Status, set};
  return {std::string(kReceiptCancelled), Ok()};
}

// A failed lookup counts as not local, the same as an unknown ID.
bool ReceiptSpooler::IsLocalPrinter(const Context& ctx, std::string_view printer_id) {
  return !printer_id.empty() && printerRepo_.GetByAnyID(ctx, printer_id).has_value();
}

// Without an activity the attribution comes back as it was given.
Attribution ReceiptSpooler::CaptureAttribution(std::string_view source, std::string_view reprint_of,
                                               const Attribution& attribution) const {
  return activity_ ? activity_->Capture(source, reprint_of, attribution) : attribution;
}

Status ReceiptSpooler::SaveReceiptOriginal(const Context& ctx, const ReceiptPayload& document) {
  return jobRepo_.SaveReceiptOriginal(ctx, document);
}

Result<std::optional<ReceiptPayload>> ReceiptSpooler::ReceiptOriginal(const Context& ctx, std::string_view store_id,
                                                                      std::string_view sale_id) {
  return jobRepo_.ReceiptOriginal(ctx, store_id, sale_id);
}

// Without an activity nothing is recorded and the call succeeds.
Status ReceiptSpooler::ExpectStation(const Context& ctx, std::string_view order_id, std::string_view station_id) {
  if (!activity_) return Ok();
  return activity_->ExpectStation(ctx, order_id, station_id);
}

}  // namespace qb::print
