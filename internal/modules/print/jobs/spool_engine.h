#pragma once

// The engine both spoolers run on: a bounded queue in memory over the job
// table (the durable queue), worker tasks that pass the ledger's gate and
// print, back-off on driver failures, the retry tick, the requeue when a
// printer comes back and the resume of unfinished jobs (at start, and at each
// tick for those a failed write left). What differs between receipts
// and labels comes from the job kind (see ReceiptKind and LabelKind):
//
//   using Job, Repo;         the job record and its repository
//   kQueue                   the ledger's queue name
//   kStatuses, kTexts        the table's statuses and the log texts
//   StationTicket(job)       what the ledger's gate asks
//   TargetOf(ctx, job)       printer ID, address and print options; a failure is permanent
//   NeedsRender(job)         whether the run renders the document
//   Render(job, target)      the PNG page
//   Publish(ctx, job, status, error)
//   Refused(job)             after the ledger's gate said no
//   Deferred(job, error)     after the ledger did not hand the job over
//
// Private to the spoolers' own files.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/backoff.h"
#include "internal/clock/clock.h"
#include "internal/clock/ticker.h"
#include "internal/events/bus.h"
#include "internal/events/handler_gate.h"
#include "internal/logging/logger.h"
#include "internal/modules/print/ledger/activity.h"
#include "internal/modules/print/drivers/printer_driver.h"
#include "internal/modules/print/drivers/topics.h"
#include "internal/modules/print/jobs/job_errors.h"
#include "internal/modules/print/jobs/spooler_config.h"
#include "internal/timetext/timetext.h"

namespace qb::print::detail {

// Jobs the queue in memory holds per worker.
inline constexpr int kQueuePerWorker = 4;
// Retries double their wait at most this many times before the cap.
inline constexpr int kMaxBackoffDoublings = 5;

// The statuses of one job table that the engine writes and reads.
struct SpoolStatuses {
  std::string_view Waiting;  // "queued" or "pending"
  std::string_view Rendering;
  std::string_view Printing;
  std::string_view Retrying;
  std::string_view Printed;
  std::string_view Failed;
  std::string_view Skipped;
};

// The log texts of one spooler.
struct SpoolTexts {
  std::string_view Started;
  std::string_view Stopped;
  std::string_view QueueFull;
  std::string_view KeyPrinted;  // a submitted copy whose key has printed
  std::string_view Duplicate;   // a submitted copy whose key exists
  std::string_view KeyCheckFailed;
  std::string_view KeyRecordFailed;
  std::string_view StatusWriteFailed;
  std::string_view AttemptWriteFailed;
  std::string_view CacheFailed;
  std::string_view Deferred;
  std::string_view Retrying;
  std::string_view FailedPermanently;
  std::string_view RetryListFailed;
  std::string_view PrinterListFailed;
  std::string_view PrinterBack;
  std::string_view ResumeFailed;
  std::string_view Resuming;
};

template <typename Kind>
class SpoolEngine {
 public:
  using Job = typename Kind::Job;
  using Repo = typename Kind::Repo;

  SpoolEngine(Kind& kind, Repo& jobs, std::shared_ptr<PrinterDriver> driver, events::Bus& bus,
              logging::Logger logger, SpoolerConfig cfg, clock::Clock& clock)
      : kind_(kind),
        jobs_(jobs),
        driver_(std::move(driver)),
        bus_(bus),
        logger_(std::move(logger)),
        cfg_(WithDefaults(cfg)),
        backoff_{.Base = cfg_.RetryBase, .Cap = cfg_.RetryCap, .MaxDoublings = kMaxBackoffDoublings},
        clock_(clock) {}
  ~SpoolEngine() { Stop(); }
  SpoolEngine(const SpoolEngine&) = delete;
  SpoolEngine& operator=(const SpoolEngine&) = delete;

  void SetActivity(Activity* activity) { activity_ = activity; }
  Activity* Ledger() const { return activity_; }
  const SpoolerConfig& Config() const { return cfg_; }
  const Context& RunContext() const { return ctx_; }
  const logging::Logger& Log() const { return logger_; }

  void Start(const Context& ctx) {
    std::tie(ctx_, cancel_) = WithCancel(ctx);
    wake_ = ctx_.OnDone([this] {
      {
        std::lock_guard lock(mu_);
        stopping_ = true;
      }
      ready_.notify_all();
    });
    for (int i = 0; i < cfg_.Workers; ++i) tasks_.emplace_back([this] { worker(); });
    gate_.Open();
    unsubscribe_ = bus_.Subscribe(kPrinterStatusChanged.Key(),
                                  gate_.Guard([this](const Context&, const events::Event& event) {
                                    if (const auto* status = event.As<PrinterStatusEvent>()) printerChanged(*status);
                                    return Ok();
                                  }));
    tasks_.emplace_back([this] { retryLoop(); });
    resume();
    logger_.Info(Kind::kTexts.Started, {{"workers", cfg_.Workers}});
  }

  // A worker finishes the job in hand; jobs still queued stay in the table
  // for the next start.
  void Stop() {
    if (tasks_.empty()) return;
    if (unsubscribe_) unsubscribe_();
    unsubscribe_ = nullptr;
    gate_.Close();
    if (cancel_) cancel_();
    tasks_.clear();  // joins
    wake_.Reset();
    {
      std::lock_guard lock(mu_);
      queue_.clear();
      queued_.clear();
      stopping_ = false;
    }
    logger_.Info(Kind::kTexts.Stopped);
  }

  // Whether a copy with this key is still to be made: false when its key has
  // printed (logged).
  Result<bool> KeyIsNew(const Context& ctx, std::string_view key) {
    auto printed = jobs_.HasPrintedKey(ctx, key);
    if (!printed) return Fail(printed.error());
    if (*printed) logger_.Info(Kind::kTexts.KeyPrinted, {{"key", key}});
    return !*printed;
  }

  // Saves a new job, announces it as waiting and queues it; false (logged)
  // when a job with its key exists already.
  Result<bool> Add(const Context& ctx, Job& job) {
    if (auto saved = jobs_.Save(ctx, job); !saved) {
      if (!Is(saved.error(), ErrDuplicateIdempotencyKey)) return Fail(saved.error());
      logger_.Info(Kind::kTexts.Duplicate, {{"key", job.IdempotencyKey}});
      return false;
    }
    kind_.Publish(ctx, job, Kind::kStatuses.Waiting, "");
    enqueue(job);
    return true;
  }

 private:
  void enqueue(const Job& job) {
    {
      std::lock_guard lock(mu_);
      if (queued_.contains(job.ID)) return;
      if (queue_.size() < static_cast<std::size_t>(kQueuePerWorker * cfg_.Workers)) {
        queued_.insert(job.ID);
        queue_.push_back(job);
        ready_.notify_one();
        return;
      }
    }
    logger_.Warn(Kind::kTexts.QueueFull, {{"job_id", job.ID}});
  }

  void worker() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mu_);
        ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      const std::string id = job.ID;
      process(id);
      std::lock_guard lock(mu_);
      queued_.erase(id);
    }
  }

  static bool Waiting(std::string_view status) {
    return status == Kind::kStatuses.Waiting || status == Kind::kStatuses.Retrying;
  }

  void process(const std::string& id) {
    const Context& ctx = ctx_;
    // The queued copy may be stale (a control, another run): the row decides.
    auto read = jobs_.Get(ctx, id);
    if (!read) return;
    Job job = std::move(*read);

    if (activity_ && !activity_->CanProcess(ctx, job.ID, Kind::kQueue, job.PrinterID, job.CreatedAt,
                                            kind_.StationTicket(job))) {
      kind_.Refused(job);
      return;
    }
    // Only waiting jobs print: a finished one, one the ledger owns, or one
    // another run left half done (settled at the next start) never does.
    if (!Waiting(job.Status)) return;

    auto printed = jobs_.HasPrintedKey(ctx, job.IdempotencyKey);
    if (!printed) {
      // Without the answer it might print twice; the retry tick asks again.
      logFailure(Kind::kTexts.KeyCheckFailed, job, printed.error());
      return;
    }
    if (*printed) return announce(ctx, job, Kind::kStatuses.Skipped);

    auto target = kind_.TargetOf(ctx, job);
    if (!target) return fail(job, target.error(), true);
    if (kind_.NeedsRender(job)) {
      announce(ctx, job, Kind::kStatuses.Rendering);
      auto page = kind_.Render(job, *target);
      if (!page) return fail(job, page.error(), true);
      if (auto cached = jobs_.CacheImage(ctx, job.ID, page->Data); !cached) {
        logFailure(Kind::kTexts.CacheFailed, job, cached.error());
      }
      job.RenderedImage = std::move(page->Data);
      target->Opts.ImageHeight = page->Height;
    }

    announce(ctx, job, Kind::kStatuses.Printing);
    if (activity_) {
      if (auto submitted =
              activity_->Submit(ctx, job.ID, target->PrinterID, target->Address, job.RenderedImage, target->Opts);
          !submitted) {
        logger_.Warn(Kind::kTexts.Deferred, {{"job_id", job.ID}, {"error", submitted.error()}});
        kind_.Deferred(job, submitted.error());
        return;
      }
    } else if (auto sent = driver_->Print(ctx, target->Address, job.RenderedImage, target->Opts); !sent) {
      return fail(job, sent.error(), isPermanentError(sent.error()));
    }
    printedOut(job);
  }

  // The paper is out: kept even while the spooler stops, or a restart or a
  // replay would print the document again. The key comes first, so whoever
  // hears of the print finds it recorded.
  void printedOut(Job& job) {
    const Context kept = Context::Background();
    if (auto recorded = jobs_.RecordPrintedKey(kept, job.IdempotencyKey, job.ID); !recorded) {
      logFailure(Kind::kTexts.KeyRecordFailed, job, recorded.error());
    }
    announce(kept, job, Kind::kStatuses.Printed);
  }

  // The event goes out even when the row kept a status the ledger owns.
  void announce(const Context& ctx, Job& job, std::string_view status, std::string_view error = {}) {
    if (auto set = jobs_.UpdateStatus(ctx, job.ID, status, error); !set) {
      logFailure(Kind::kTexts.StatusWriteFailed, job, set.error());
    }
    job.Status = std::string(status);
    kind_.Publish(ctx, job, status, error);
  }

  void fail(Job& job, const Error& error, bool permanent) {
    job.Attempts += 1;
    const std::string& message = error.Message();
    if (!permanent && job.Attempts < job.MaxRetries) {
      const auto next = clock_.Now() + backoff_.After(job.Attempts);
      if (auto counted = jobs_.IncrementAttempts(ctx_, job.ID, next); !counted) {
        logFailure(Kind::kTexts.AttemptWriteFailed, job, counted.error());
      }
      announce(ctx_, job, Kind::kStatuses.Retrying, message);
      logger_.Warn(Kind::kTexts.Retrying, {{"job_id", job.ID},
                                           {"attempts", job.Attempts},
                                           {"next_retry", timetext::FormatRFC3339(next)},
                                           {"error", message}});
      return;
    }
    if (auto counted = jobs_.IncrementAttempts(ctx_, job.ID, std::nullopt); !counted) {
      logFailure(Kind::kTexts.AttemptWriteFailed, job, counted.error());
    }
    announce(ctx_, job, Kind::kStatuses.Failed, message);
    logger_.Error(Kind::kTexts.FailedPermanently,
                  {{"job_id", job.ID}, {"attempts", job.Attempts}, {"error", message}});
  }

  void retryLoop() {
    clock::Ticker ticker(clock_, cfg_.RetryTickInterval);
    while (ticker.Wait(ctx_)) {
      auto ready = jobs_.ListRetryReady(ctx_, clock_.Now());
      if (!ready) {
        logger_.Error(Kind::kTexts.RetryListFailed, {{"error", ready.error()}});
        continue;
      }
      for (const auto& job : *ready) enqueue(job);
      resumeStalled();
    }
  }

  void printerChanged(const PrinterStatusEvent& status) {
    if (!status.Status.Online) return;
    auto retrying = jobs_.ListRetryingForPrinter(ctx_, status.PrinterID);
    if (!retrying) {
      logger_.Error(Kind::kTexts.PrinterListFailed, {{"printer_id", status.PrinterID}, {"error", retrying.error()}});
      return;
    }
    for (const auto& job : *retrying) {
      logger_.Info(Kind::kTexts.PrinterBack, {{"job_id", job.ID}, {"printer_id", status.PrinterID}});
      enqueue(job);
    }
  }

  void resume() {
    const SpoolStatuses& s = Kind::kStatuses;
    auto unfinished = jobs_.ListByStatus(ctx_, {std::string(s.Waiting), std::string(s.Rendering),
                                                std::string(s.Printing), std::string(s.Retrying)});
    if (!unfinished) {
      logger_.Error(Kind::kTexts.ResumeFailed, {{"error", unfinished.error()}});
      return;
    }
    if (unfinished->empty()) return;
    logger_.Info(Kind::kTexts.Resuming, {{"count", unfinished->size()}});
    for (auto& job : *unfinished) {
      if (Unfinished(job.Status) && !settle(job)) continue;
      enqueue(job);
    }
  }

  // Jobs this run left rendering or printing: a step whose write failed (a
  // full disk) ended their run there, and only a start would look at them
  // again. Each tick settles them as a start does, so that they go on once
  // the store takes writes again.
  void resumeStalled() {
    const SpoolStatuses& s = Kind::kStatuses;
    auto stalled = jobs_.ListByStatus(ctx_, {std::string(s.Rendering), std::string(s.Printing)});
    if (!stalled) {
      logger_.Error(Kind::kTexts.ResumeFailed, {{"error", stalled.error()}});
      return;
    }
    for (auto& job : *stalled) {
      if (settle(job)) enqueue(job);
    }
  }

  static bool Unfinished(std::string_view status) {
    return status == Kind::kStatuses.Rendering || status == Kind::kStatuses.Printing;
  }

  // A job left rendering or printing that no worker has in hand: the ledger
  // tells whether it may be queued again (then true), printed, or is settled
  // for staff. One a worker holds is left to it.
  bool settle(Job& job) {
    {
      std::lock_guard lock(mu_);
      if (!queued_.insert(job.ID).second) return false;
    }
    const bool requeued = settleClaimed(job);
    std::lock_guard lock(mu_);
    queued_.erase(job.ID);
    return requeued;
  }

  bool settleClaimed(Job& job) {
    // Listed before it was claimed: a worker may have finished it meanwhile.
    auto current = jobs_.Get(ctx_, job.ID);
    if (!current || !Unfinished(current->Status)) return false;
    job = std::move(*current);
    const Resume resume = activity_ ? activity_->Recover(ctx_, job.ID) : Resume::kRequeue;
    if (resume == Resume::kPrinted) printedOut(job);
    if (resume != Resume::kRequeue) return false;
    // Only from the status just read: a control may have changed it since.
    auto requeued = jobs_.Requeue(ctx_, job.ID, job.Status);
    if (!requeued) {
      logFailure(Kind::kTexts.StatusWriteFailed, job, requeued.error());
      return false;
    }
    if (!*requeued) return false;
    job.Status = std::string(Kind::kStatuses.Waiting);
    return true;
  }

  void logFailure(std::string_view message, const Job& job, const Error& error) const {
    logger_.Error(message, {{"job_id", job.ID}, {"error", error}});
  }

  Kind& kind_;
  Repo& jobs_;
  std::shared_ptr<PrinterDriver> driver_;
  events::Bus& bus_;
  logging::Logger logger_;
  SpoolerConfig cfg_;
  clock::Backoff backoff_;
  clock::Clock& clock_;
  Activity* activity_ = nullptr;

  std::mutex mu_;  // guards queue_, queued_ and stopping_
  std::condition_variable ready_;
  std::deque<Job> queue_;         // at most kQueuePerWorker × Workers
  std::set<std::string> queued_;  // in the queue, being processed or being settled
  bool stopping_ = false;

  Context ctx_ = Context::Background();
  CancelFunc cancel_;
  Context::Registration wake_;  // wakes the workers when ctx_ ends
  std::vector<std::jthread> tasks_;
  events::UnsubscribeFunc unsubscribe_;
  events::HandlerGate gate_;  // no status handler runs on after Stop
};

}  // namespace qb::print::detail
