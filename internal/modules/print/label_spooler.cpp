/*
 * Carries a label request from submission to a printed, skipped or failed job. A job is saved
 * first and then offered to a bounded in-memory queue; a worker takes it from there, rereads its
 * row, renders it if it has no image, prints it and announces the status changes on the bus. The
 * database is the lasting record: a job that finds the queue full waits in its row for the retry
 * loop. One mutex guards the queue and another the set of queued IDs; where both are held, the one
 * for the IDs is taken first.
 */
#include "internal/modules/print/label_spooler.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "internal/clock/ticker.h"
#include "internal/modules/print/labels/label_render.h"
#include "internal/modules/print/job_errors.h"
#include "internal/timetext/timetext.h"

namespace qb::print {
namespace {

constexpr std::string_view kPrinterStatusTopic = "printer.status.changed";

// Looks the status up in a short table. A status without a row there is announced under the
// fallback topic, so a new status needs its own entry.
std::string_view Topic(std::string_view status) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kTopics = {{
      {kJobPending, "print.job.submitted"},
      {kJobRendering, "print.job.rendering"},
      {kJobPrinting, "print.job.printing"},
      {kJobRetrying, "print.job.retrying"},
      {kJobPrinted, "print.job.printed"},
      {kJobSkipped, "print.job.skipped"},
      {kJobFailed, "print.job.failed"},
      {kJobVoided, "print.job.voided"},
  }};
  for (const auto& [known, topic] : kTopics) {
    if (known == status) return topic;
  }
  return "print.job.unknown";
}

std::optional<std::string> Present(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Failed counts as finished, so a worker that meets such a job leaves it alone; retrying does not.
bool Finished(std::string_view status) {
  return status == kJobPrinted || status == kJobFailed || status == kJobSkipped || status == kJobVoided;
}

}  // namespace

Spooler::Spooler(JobRepo& jobs, PrinterRepo& printers, std::shared_ptr<PrinterDriver> driver,
                 std::shared_ptr<const Renderer> renderer, events::Bus& bus, logging::Logger logger,
                 SpoolerConfig cfg, clock::Clock& clock)
    : jobs_(jobs),
      printers_(printers),
      driver_(std::move(driver)),
      renderer_(std::move(renderer)),
      bus_(bus),
      logger_(std::move(logger)),
      cfg_(WithDefaults(cfg)),
      clock_(clock) {}

Spooler::~Spooler() { Stop(); }

Status Spooler::Start(const Context& ctx) {
  std::tie(ctx_, cancel_) = WithCancel(ctx);
  // Taking the queue mutex before notifying closes a gap: a worker that has just found the context
  // live and the queue empty still holds the mutex until it sleeps, so it cannot miss this
  // wake-up.
  wake_on_done_ = ctx_.OnDone([this] {
    std::lock_guard lock(queue_mu_);
    queue_cv_.notify_all();
  });
  for (int i = 0; i < cfg_.Workers; ++i) tasks_.emplace_back([this] { worker(); });
  gate_.Open();
  unsubscribe_ = bus_.Subscribe(std::string(kPrinterStatusTopic),
                                gate_.Guard([this](const Context&, const events::Event& event) {
                                  return onPrinterStatusChanged(event);
                                }));
  tasks_.emplace_back([this] { retryLoop(); });
  // Comes after the workers are running, so they can drain the bounded queue while the stored jobs
  // are being added.
  resumeJobs();
  logger_.Info("print spooler started", {{"workers", cfg_.Workers}});
  return Ok();
}

void Spooler::Stop() {
  // The status handler is shut out first because it can queue jobs, and the queue is about to be
  // emptied.
  if (unsubscribe_) {
    unsubscribe_();
    unsubscribe_ = nullptr;
  }
  gate_.Close();
  // Without a cancel function the spooler was never started or has already been stopped, which
  // makes a second call, such as the destructor's, harmless.
  if (!cancel_) return;
  cancel_();
  cancel_ = nullptr;
  // The tasks watch the context and not the thread's stop token, so this join would never return
  // if the cancel above had not come first.
  tasks_.clear();  // joins
  wake_on_done_.Reset();
  {
    std::lock_guard lock(queue_mu_);
    queue_.clear();
  }
  {
    // IDs left in the set would make enqueue turn those jobs away as already queued.
    std::lock_guard lock(mu_);
    queued_.clear();
  }
  logger_.Info("print spooler stopped");
}

Result<std::vector<std::string>> Spooler::Submit(const Context& ctx, const SubmitRequest& req) {
  LabelPayload payload = req.Payload;
  if (activity_ != nullptr) payload.Attribution = activity_->Capture("local", req.ReprintOf, payload.Attribution);

  // Looks among the keys of printed labels; the duplicate error from Save below covers a key whose
  // job is stored but may not have printed yet. Both end in an empty list, not in a failure.
  auto printed = jobs_.HasPrintedKey(ctx, req.IdempotencyKey);
  if (!printed) return FailWrap(printed.error(), "check printed key");
  if (*printed) {
    logger_.Info("idempotency key already printed, skipping", {{"key", req.IdempotencyKey}});
    return std::vector<std::string>{};
  }

  PrintJob job;
  job.IdempotencyKey = req.IdempotencyKey;
  job.PrinterID = req.PrinterID;
  job.Payload = std::move(payload);
  job.LabelSpec = req.LabelSpec;
  job.Status = std::string(kJobPending);
  job.Copies = std::max(req.Copies, 1);
  job.MaxRetries = cfg_.MaxRetries;
  job.BatchID = Present(req.BatchID);
  job.ItemType = Present(req.ItemType);
  job.ItemPublicID = Present(req.ItemPublicID);
  job.PrintDate = Present(req.PrintDate);
  if (auto saved = jobs_.Save(ctx, job); !saved) {
    if (Is(saved.error(), ErrDuplicateIdempotencyKey)) {
      logger_.Info("duplicate idempotency key, skipping", {{"key", req.IdempotencyKey}});
      return std::vector<std::string>{};
    }
    return FailWrap(saved.error(), "save job");
  }
  // Announced before the job is queued, so a worker cannot publish "rendering" ahead of
  // "submitted". The ID was filled in by Save.
  publishEvent(job, kJobPending);
  enqueue(job);
  return std::vector<std::string>{job.ID};
}

Result<PrintJob> Spooler::GetJob(const Context& ctx, std::string_view id) { return jobs_.Get(ctx, id); }

Status Spooler::VoidJob(const Context& ctx, std::string_view id, std::string_view reason) {
  if (auto voided = jobs_.VoidJob(ctx, id, reason); !voided) return voided;
  publishVoided(ctx, id);
  return Ok();
}

Status Spooler::PartialVoidJob(const Context& ctx, std::string_view id, int voided_copies, std::string_view reason) {
  if (auto voided = jobs_.PartialVoidJob(ctx, id, voided_copies, reason); !voided) return voided;
  publishVoided(ctx, id);
  return Ok();
}

// Reads the row again because the event needs the key, printer and attempts, not just the ID. The
// announced status is voided even after a partial void, where the row itself still says printed.
void Spooler::publishVoided(const Context& ctx, std::string_view id) {
  auto job = jobs_.Get(ctx, id);
  if (job) publishEvent(*job, kJobVoided);
}

void Spooler::enqueue(const PrintJob& job) {
  std::lock_guard lock(mu_);
  // Marking the ID and offering the job happen under one lock, so two callers with the same job
  // cannot both queue it.
  if (queued_.contains(job.ID)) return;
  queued_.insert(job.ID);
  bool offered = false;
  {
    std::lock_guard queue_lock(queue_mu_);
    // With 2 workers the queue holds 8 jobs; a ninth is turned away at once and the caller is not
    // held up.
    if (queue_.size() < static_cast<std::size_t>(4 * cfg_.Workers)) {
      queue_.push_back(job);
      offered = true;
    }
  }
  if (offered) {
    queue_cv_.notify_one();
    return;
  }
  // The mark must go again, or the retry loop would find the job in its row but never get it past
  // the check above.
  queued_.erase(job.ID);
  logger_.Warn("job channel full, job will be picked up by retry loop", {{"job_id", job.ID}});
}

void Spooler::worker() {
  while (true) {
    PrintJob job;
    {
      std::unique_lock lock(queue_mu_);
      queue_cv_.wait(lock, [this] { return ctx_.Done() || !queue_.empty(); });
      // Cancellation wins over waiting jobs: a worker leaves even when the queue is not empty.
      if (ctx_.Done()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    processJob(job);
    // The mark is lifted only after processing, so the retry loop and the status handler cannot
    // hand the job to a second worker in the meantime.
    std::lock_guard lock(mu_);
    queued_.erase(job.ID);
  }
}

void Spooler::processJob(const PrintJob& queued) {
  // The queued copy may be old by now, so just its ID is used and every decision below rests on
  // the current row.
  auto read = jobs_.Get(ctx_, queued.ID);
  if (!read) return;  // gone meanwhile
  PrintJob job = std::move(*read);

  if (activity_ != nullptr && !activity_->CanProcess(ctx_, job.ID, "label", job.PrinterID, job.CreatedAt, false)) {
    return;
  }
  if (Finished(job.Status)) return;
  // Another job may have printed the same key since this one was queued; it then ends as skipped
  // and nothing is sent to the printer.
  if (auto printed = jobs_.HasPrintedKey(ctx_, job.IdempotencyKey); printed && *printed) {
    updateStatus(job, kJobSkipped);
    return;
  }

  auto printer = printers_.Get(ctx_, job.PrinterID);
  if (!printer) {
    handlePrintError(job, Wrap(printer.error(), "printer lookup"), true);
    return;
  }

  // A job that already has its image, for example on a retry, goes straight to printing without a
  // "rendering" event. A missing renderer or a failed render ends the job without a retry.
  if (job.RenderedImage.empty()) {
    updateStatus(job, kJobRendering);
    if (!renderer_) {
      handlePrintError(job, Error("renderer unavailable"), true);
      return;
    }
    auto png = RenderLabel(*renderer_, job.Payload, job.LabelSpec);
    if (!png) {
      handlePrintError(job, Wrap(png.error(), "render"), true);
      return;
    }
    // Failing to store the image does not stop this print, since the bytes are at hand.
    if (auto cached = jobs_.CacheImage(ctx_, job.ID, *png); !cached) {
      logger_.Error("failed to cache rendered image", {{"job_id", job.ID}, {"error", cached.error()}});
    }
    job.RenderedImage = std::move(*png);
  }

  updateStatus(job, kJobPrinting);
  // The printer record, not the job, knows the loaded media.
  const PrintOpts opts{.DocumentName = "",
                       .Copies = std::max(job.Copies, 1),
                       .LabelWidth = printer->LabelWidthMM,
                       .LabelHeight = printer->LabelHeightMM,
                       .DPI = printer->DPI};
  // With a ledger attached the driver is not called from here, and a refused submission skips
  // handlePrintError, so no attempt is counted by the spooler. Without one, the kind of driver
  // error decides between a retry and failure.
  if (activity_ != nullptr) {
    if (auto submitted = activity_->Submit(ctx_, job.ID, job.PrinterID, printer->Address, job.RenderedImage, opts);
        !submitted) {
      // The ledger has written the job's next status.
      logger_.Warn("print submission deferred", {{"job_id", job.ID}, {"error", submitted.error()}});
      return;
    }
  } else if (auto printed = driver_->Print(ctx_, printer->Address, job.RenderedImage, opts); !printed) {
    handlePrintError(job, printed.error(), isPermanentError(printed.error()));
    return;
  }

  updateStatus(job, kJobPrinted);
  (void)jobs_.RecordPrintedKey(ctx_, job.IdempotencyKey, job.ID);
}

void Spooler::updateStatus(PrintJob& job, std::string_view status) {
  // A row the ledger holds keeps its status; the announcement goes out anyway.
  (void)jobs_.UpdateStatus(ctx_, job.ID, status, "");
  job.Status = std::string(status);
  publishEvent(job, status);
}

// Counts the attempt on the local copy, which feeds the limit, the backoff and the event, and
// separately in the row. With MaxRetries at 3, the first and second temporary errors lead to a
// retry and the third fails the job.
void Spooler::handlePrintError(PrintJob& job, const Error& error, bool permanent) {
  ++job.Attempts;
  if (!permanent && job.Attempts < job.MaxRetries) {
    // The due time is written before the status, so that a row does not turn to retrying while it
    // still carries an older time.
    const auto next = clock_.Now() + calculateBackoff(job.Attempts);
    (void)jobs_.IncrementAttempts(ctx_, job.ID, next);
    (void)jobs_.UpdateStatus(ctx_, job.ID, kJobRetrying, error.Message());
    job.Status = std::string(kJobRetrying);
    publishEvent(job, kJobRetrying, error.Message());
    logger_.Warn("print job retrying", {{"job_id", job.ID},
                                        {"attempts", job.Attempts},
                                        {"next_retry", timetext::FormatRFC3339(next)},
                                        {"error", error}});
    return;
  }
  (void)jobs_.IncrementAttempts(ctx_, job.ID, std::nullopt);
  (void)jobs_.UpdateStatus(ctx_, job.ID, kJobFailed, error.Message());
  job.Status = std::string(kJobFailed);
  publishEvent(job, kJobFailed, error.Message());
  logger_.Error("print job failed permanently", {{"job_id", job.ID}, {"attempts", job.Attempts}, {"error", error}});
}

// Doubles the wait with each attempt, up to 32 times the base, and never beyond the cap. A base of
// 2 s gives 2, 4, 8, 16, 32 and then 64 s from the sixth attempt on, while a cap of 30 s would
// hold the fifth at 30.
std::chrono::steady_clock::duration Spooler::calculateBackoff(int attempts) const {
  const int exponent = std::min(std::max(attempts - 1, 0), 5);
  return std::min(cfg_.RetryCap, cfg_.RetryBase * (1 << exponent));
}

void Spooler::publishEvent(const PrintJob& job, std::string_view status, std::string_view error) {
  PrintJobEvent event{.JobID = job.ID,
                      .IdempotencyKey = job.IdempotencyKey,
                      .PrinterID = job.PrinterID,
                      .Status = std::string(status),
                      .Attempts = job.Attempts,
                      .Error = std::string(error)};
  // A full bus drops the event; the job's state is in the database anyway.
  (void)bus_.Publish(ctx_, events::Event{std::string(Topic(status)), std::move(event)});
}

// Besides due retries this picks up pending jobs that found the queue full. A failed listing is
// logged and tried again at the next tick.
void Spooler::retryLoop() {
  clock::Ticker ticker(clock_, cfg_.RetryTickInterval);
  while (ticker.Wait(ctx_)) {
    auto ready = jobs_.ListRetryReady(ctx_);
    if (!ready) {
      logger_.Error("failed to list retry-ready jobs", {{"error", ready.error()}});
      continue;
    }
    for (const auto& job : *ready) enqueue(job);
  }
}

// Queues the printer's retrying jobs without looking at their due time, so they need not sit out
// the backoff. Events of another type and printers that are not online are ignored, and a failed
// listing is logged, not returned.
Status Spooler::onPrinterStatusChanged(const events::Event& event) {
  const auto* status = event.As<PrinterStatusEvent>();
  if (status == nullptr || !status->Status.Online) return Ok();
  auto retrying = jobs_.ListRetryingForPrinter(ctx_, status->PrinterID);
  if (!retrying) {
    logger_.Error("failed to list retrying jobs for printer",
                  {{"printer_id", status->PrinterID}, {"error", retrying.error()}});
    return Ok();
  }
  for (const auto& job : *retrying) {
    logger_.Info("re-queuing retrying job, printer back online",
                 {{"job_id", job.ID}, {"printer_id", status->PrinterID}});
    enqueue(job);
  }
  return Ok();
}

void Spooler::resumeJobs() {
  auto unfinished = jobs_.ListByStatus(ctx_, {kJobPending, kJobRendering, kJobPrinting, kJobRetrying});
  if (!unfinished) {
    logger_.Error("failed to resume jobs from database", {{"error", unfinished.error()}});
    return;
  }
  if (unfinished->empty()) return;
  logger_.Info("resuming jobs from database", {{"count", unfinished->size()}});
  for (auto& job : *unfinished) {
    // Such a job was cut off in mid-work. It is set back to pending because the retry loop lists
    // just pending and due retrying rows; left as it was, it would be stranded if the queue were
    // full.
    const bool interrupted = job.Status == kJobRendering || job.Status == kJobPrinting;
    if (interrupted) {
      // The ledger keeps an interrupted print for staff review when sending
      // it again might print it twice.
      if (activity_ != nullptr && !activity_->Recoverable(ctx_, job.ID)) continue;
      (void)jobs_.UpdateStatus(ctx_, job.ID, kJobPending, "");
      job.Status = std::string(kJobPending);
    }
    enqueue(job);
  }
}

}  // namespace qb::print
