/*
 * Turns receipt requests into stored jobs and supplies the shared spool engine with the parts that
 * are particular to receipts. Submit keeps the original, captures the attribution once and adds
 * one job per copy; Kind then finds the printer, renders the page and publishes events for a job.
 * Kind and the engine point at each other, so the constructor must link them before Start. Where a
 * ledger is set it answers first for states and cancels; without one the job rows decide.
 */
#include "internal/modules/print/jobs/receipt_spooler.h"

#include <fmt/format.h>

#include <algorithm>

#include "internal/modules/print/layouts/receipt_renderer.h"
#include "internal/modules/print/ledger/ledger_status.h"
#include "internal/modules/print/jobs/spool_engine.h"

namespace qb::print {
namespace {

// A status missing from the table, such as held or unconfirmed, gives kReceiptJobUnknown.
// publishDecided therefore names its topics itself and does not go through this lookup.
const events::Topic<ReceiptJobEvent>& ReceiptTopicOf(std::string_view status) {
  static constexpr std::pair<std::string_view, const events::Topic<ReceiptJobEvent>*> kTopics[] = {
      {kReceiptQueued, &kReceiptJobSubmitted}, {kReceiptRendering, &kReceiptJobRendering},
      {kReceiptPrinting, &kReceiptJobPrinting}, {kReceiptRetrying, &kReceiptJobRetrying},
      {kReceiptPrinted, &kReceiptJobPrinted},   {kReceiptSkipped, &kReceiptJobSkipped},
      {kReceiptFailed, &kReceiptJobFailed},     {kReceiptSynced, &kReceiptJobSynced},
  };
  for (const auto& [known, topic] : kTopics) {
    if (known == status) return *topic;
  }
  return kReceiptJobUnknown;
}

// Status and error come from the caller and not from the job, so an event can announce a step that
// the job passed in does not carry yet.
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

// The constructor falls back to these numbers for any field that is not positive, so each must
// stay above zero.
ReceiptConfig DefaultReceiptConfig() {
  return ReceiptConfig{
      .PaperWidthMM = 80, .PrintableWidthMM = 72, .DPI = 300, .MarginMM = 3, .LogoMaxHeightMM = 15};
}

// Only a positive setting overrides the default: 48 gives a printable width of 48 mm, while 0 or a
// negative number leaves it at 72.
ReceiptConfig ReceiptDefaultsFromConfig(const config::Provider& cfg) {
  ReceiptConfig profile = DefaultReceiptConfig();
  if (const double width = cfg.GetFloat("print.printable_width_mm"); width > 0) profile.PrintableWidthMM = width;
  return profile;
}

// Receipts: one job per copy, the printer chosen at print time when the job
// names none, rendered afresh at every run with the printer's profile, and
// an event for every status the ledger decided.
struct ReceiptSpooler::Kind {
  using Job = ReceiptJob;
  using Repo = ReceiptJobRepo;

  static constexpr std::string_view kQueue = ledger::kQueueReceipt;
  // Held, cancelled and unconfirmed have no place here, because those statuses belong to the
  // ledger.
  static constexpr detail::SpoolStatuses kStatuses{.Waiting = kReceiptQueued,
                                                   .Rendering = kReceiptRendering,
                                                   .Printing = kReceiptPrinting,
                                                   .Retrying = kReceiptRetrying,
                                                   .Printed = kReceiptPrinted,
                                                   .Failed = kReceiptFailed,
                                                   .Skipped = kReceiptSkipped};
  static constexpr detail::SpoolTexts kTexts{
      .Started = "receipt spooler started",
      .Stopped = "receipt spooler stopped",
      .QueueFull = "receipt job channel full, job will be picked up by retry loop",
      .KeyPrinted = "receipt idempotency key already printed, skipping",
      .Duplicate = "duplicate receipt idempotency key, skipping",
      .KeyCheckFailed = "failed to check receipt printed key",
      .KeyRecordFailed = "failed to record receipt printed key",
      .StatusWriteFailed = "failed to update receipt job status",
      .AttemptWriteFailed = "failed to count receipt job attempt",
      .CacheFailed = "failed to cache receipt image",
      .Deferred = "receipt submission deferred",
      .Retrying = "receipt job retrying",
      .FailedPermanently = "receipt job failed permanently",
      .RetryListFailed = "failed to list retry-ready receipt jobs",
      .PrinterListFailed = "failed to list retrying receipt jobs for printer",
      .PrinterBack = "re-queuing retrying receipt job, printer back online",
      .ResumeFailed = "failed to resume receipt jobs from database",
      .Resuming = "resuming receipt jobs from database",
  };

  // What one print needs once the printer is known. The full profile travels beside Opts because
  // rendering also needs the margin and logo height, which Opts is not given here.
  struct Target {
    std::string PrinterID;
    std::string Address;
    PrintOpts Opts;
    ReceiptConfig Profile;
  };

  ReceiptSpooler& spooler;
  std::shared_ptr<const Renderer> renderer;
  events::Bus& bus;
  // Null until the ReceiptSpooler constructor sets it, since the engine is itself built from this
  // Kind. Methods that log or use the run context depend on it.
  detail::SpoolEngine<Kind>* engine = nullptr;

  bool StationTicket(const Job& job) const { return job.Payload.IsStationTicket; }
  // The printer and its profile are looked up again for each target, so an image from an earlier
  // run could have the wrong width.
  bool NeedsRender(const Job&) const { return true; }

  // The printer found for a job that names none is not written back to the job, so a later run may
  // choose another one. Each step wraps its error with its own prefix, which shows where the
  // lookup stopped.
  [[nodiscard]] Result<Target> TargetOf(const Context& ctx, const Job& job) const {
    std::string printer_id = job.PrinterID;
    if (printer_id.empty()) {
      auto resolved = resolvePrinter(ctx, job.StationID);
      if (!resolved) return FailWrap(resolved.error(), "resolve receipt printer");
      printer_id = *resolved;
    }
    auto printer = spooler.printerRepo_.GetByAnyID(ctx, printer_id);
    if (!printer) return FailWrap(printer.error(), "printer lookup");
    // Uses the ID from the printer record, as the job may have named the printer by another of its
    // IDs. The target below keeps the ID the job gave.
    auto profile = spooler.printerRepo_.ReceiptConfig(ctx, printer->ID, spooler.receiptCfg_);
    // Err is a status that tests false on failure, so the negation is the error case.
    if (!profile.Err) return FailWrap(profile.Err.error(), "receipt printer settings");
    Target target{.PrinterID = printer_id, .Address = printer->Address, .Opts = {}, .Profile = profile.Config};
    // Submit already makes one job per copy; a higher number here would multiply the copies.
    target.Opts.Copies = 1;
    target.Opts.LabelWidth = profile.Config.EffectiveWidthMM();
    target.Opts.DPI = profile.Config.DPI;
    return target;
  }

  // The constructor accepts a null renderer, and its absence shows up here as a failed render
  // instead of a crash.
  [[nodiscard]] Result<PNGPage> Render(const Job& job, const Target& target) const {
    if (!renderer) return Fail("receipt renderer unavailable");
    auto png = RenderReceipt(*renderer, job.Payload, target.Profile);
    if (!png) return FailWrap(png.error(), "render receipt");
    return png;
  }

  void Publish(const Context& ctx, const Job& job, std::string_view status, std::string_view error) const {
    publish(ctx, job, ReceiptTopicOf(status), status, error);
  }

  // Only a hold is news after the gate: other refusals leave the job as it was.
  void Refused(const Job& job) const { publishDecided(job, std::nullopt, true); }

  void Deferred(const Job& job, const Error& error) const {
    publishDecided(job, error, false);
    // A job the ledger failed did not pass through UpdateStatus, so its image is dropped here. The
    // repository clears only final jobs, which leaves a retrying or held one its image. The ID
    // must not be empty, as that would clear the images of every final job.
    if (auto cleared = spooler.jobRepo_.ClearFinishedImages(engine->RunContext(), job.ID); !cleared) {
      engine->Log().Error("failed to clear receipt image", {{"job_id", job.ID}, {"error", cleared.error()}});
    }
  }

 private:
  // Tries the receipt printer assigned to the station, then the default, then the first listed.
  // The separate passes let a station match win even when the default comes earlier: with A as
  // default and B assigned to S1, a job for S1 goes to B and a job for S9 goes to A.
  [[nodiscard]] Result<std::string> resolvePrinter(const Context& ctx, std::string_view station_id) const {
    auto printers = spooler.printerRepo_.ListByType(ctx, kPrinterTypeReceipt);
    if (!printers) return Fail(printers.error());
    for (const auto& p : *printers) {
      // Without the empty check, a printer with a blank station would match every job that has no
      // station, ahead of the default.
      if (p.StationID && !p.StationID->empty() && *p.StationID == station_id) return p.ID;
    }
    for (const auto& p : *printers) {
      if (p.IsDefault) return p.ID;
    }
    if (!printers->empty()) return printers->front().ID;
    if (!station_id.empty()) {
      engine->Log().Warn("no receipt printer for station ticket", {{"station_id", station_id}});
    }
    return Fail(ErrNoReceiptPrinter);
  }

  // A failed publish is logged and goes no further, so it cannot change the outcome of the job.
  void publish(const Context& ctx, const Job& job, const events::Topic<ReceiptJobEvent>& topic,
               std::string_view status, std::string_view error) const {
    if (auto published = events::Publish(bus, ctx, topic, MakeEvent(job, status, error)); !published) {
      engine->Log().Error("failed to publish receipt job event", {{"job_id", job.ID}, {"error", published.error()}});
    }
  }

  // The status the ledger wrote, announced from the stored row.
  void publishDecided(const Job& job, const std::optional<Error>& error, bool gated) const {
    const Context& ctx = engine->RunContext();
    auto stored = spooler.jobRepo_.Get(ctx, job.ID);
    if (!stored) return;
    std::string text = stored->LastError.value_or("");
    if (text.empty() && error) text = error->Message();
    const std::string& status = stored->Status;
    if (gated && status != kReceiptHeld) return;
    // Held shares the retrying topic and unconfirmed the failed one, but the event still carries
    // the exact status, so subscribers can tell them apart. Other statuses are not announced from
    // here.
    if (status == kReceiptHeld || status == kReceiptRetrying) {
      publish(ctx, *stored, kReceiptJobRetrying, status, text);
    } else if (status == kReceiptFailed || status == kReceiptUnconfirmed) {
      publish(ctx, *stored, kReceiptJobFailed, status, text);
    }
  }
};

// The engine takes a reference to *kind_, so kind_ must be initialised first; that order follows
// the member declarations in the class, not this list. Kind reads receiptCfg_ through the spooler,
// so it sees the corrections made below.
ReceiptSpooler::ReceiptSpooler(ReceiptJobRepo& jobs, PrinterRepo& printers, std::shared_ptr<PrinterDriver> driver,
                               std::shared_ptr<const Renderer> renderer, events::Bus& bus, logging::Logger logger,
                               SpoolerConfig cfg, ReceiptConfig receipt_cfg, clock::Clock& clock)
    : jobRepo_(jobs),
      printerRepo_(printers),
      receiptCfg_(receipt_cfg),
      kind_(std::make_unique<Kind>(Kind{.spooler = *this, .renderer = std::move(renderer), .bus = bus})),
      engine_(std::make_unique<detail::SpoolEngine<Kind>>(*kind_, jobs, std::move(driver), bus, std::move(logger),
                                                          cfg, clock)) {
  kind_->engine = engine_.get();
  const ReceiptConfig fallback = DefaultReceiptConfig();
  // Each field falls back by itself: a profile with only DPI 203 set becomes 80, 72, 203, 3 and
  // 15. A margin of 0 cannot be asked for this way, as it turns into 3.
  if (receiptCfg_.PaperWidthMM <= 0) receiptCfg_.PaperWidthMM = fallback.PaperWidthMM;
  if (receiptCfg_.PrintableWidthMM <= 0) receiptCfg_.PrintableWidthMM = fallback.PrintableWidthMM;
  if (receiptCfg_.DPI <= 0) receiptCfg_.DPI = fallback.DPI;
  if (receiptCfg_.MarginMM <= 0) receiptCfg_.MarginMM = fallback.MarginMM;
  if (receiptCfg_.LogoMaxHeightMM <= 0) receiptCfg_.LogoMaxHeightMM = fallback.LogoMaxHeightMM;
}

// Stops the engine while the Kind and the settings it works with still exist.
ReceiptSpooler::~ReceiptSpooler() { Stop(); }

void ReceiptSpooler::SetActivity(Activity* activity) { engine_->SetActivity(activity); }

// Null when no ledger is set, so callers have to check it before use.
Activity* ReceiptSpooler::Ledger() const { return engine_->Ledger(); }

Status ReceiptSpooler::Start(const Context& ctx) {
  engine_->Start(ctx);
  return Ok();
}

void ReceiptSpooler::Stop() { engine_->Stop(); }

// Returns the IDs of the jobs added by this call. Copies whose key is not new are left out, so a
// repeated request can succeed with an empty list. An error part-way returns no IDs, though copies
// added before it remain as jobs.
Result<std::vector<std::string>> ReceiptSpooler::Submit(const Context& ctx, const ReceiptSubmitRequest& request) {
  // Runs before any job is added, so a receipt whose original cannot be kept is not queued. A
  // reprint skips it because it is not the first issue.
  if (request.ReprintOf.empty()) {
    if (auto kept = jobRepo_.SaveReceiptOriginal(ctx, request.Payload); !kept) {
      return FailWrap(kept.error(), "save original receipt");
    }
  }
  const std::string source = request.Source.empty() ? "cloud" : request.Source;
  ReceiptPayload payload = request.Payload;
  if (Activity* activity = Ledger()) {
    Attribution& attribution = payload.Attribution;
    // Taken before Capture so that the ledger receives the station details; a snapshot that came
    // with the request is kept.
    if (payload.IsStationTicket && !attribution.StationSnapshot) attribution.StationSnapshot = payload.StationEvidence();
    attribution = activity->Capture(source, request.ReprintOf, attribution);
    // Has to follow Capture, whose result replaces the whole attribution and could bring staff
    // details back.
    if (request.Unattributed) {
      attribution.StaffID.clear();
      attribution.StaffName.clear();
    }
  }

  std::vector<std::string> ids;
  // Zero or a negative number still prints one copy.
  const int copies = std::max(request.Copies, 1);
  for (int n = 1; n <= copies; ++n) {
    // Key "R7" with three copies gives "R7", "R7:copy:2" and "R7:copy:3". The first keeps the
    // plain key so that JobByKey finds it by the request's key. Changing this format would make a
    // repeated request look new for its extra copies.
    const std::string key =
        n == 1 ? request.IdempotencyKey : fmt::format("{}:copy:{}", request.IdempotencyKey, n);
    auto fresh = engine_->KeyIsNew(ctx, key);
    if (!fresh) return FailWrap(fresh.error(), "check receipt printed key");
    // Goes on to the next copy instead of returning, because a repeat asking for more copies may
    // still have new keys.
    if (!*fresh) continue;
    ReceiptJob job;
    job.IdempotencyKey = key;
    job.PrinterID = request.PrinterID;
    job.StationID = request.StationID;
    job.Status = std::string(kReceiptQueued);
    job.Payload = payload;
    // Stored with the job, so a later change of the setting does not reach jobs already saved.
    job.MaxRetries = engine_->Config().MaxRetries;
    job.Source = source;
    auto added = engine_->Add(ctx, job);
    if (!added) return FailWrap(added.error(), "save receipt job");
    // The ID is read only after Add, because it is empty until the job has been saved.
    if (*added) ids.push_back(job.ID);
  }
  return ids;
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

// The ledger's answer comes first, and the row is used when there is no ledger or it has no state
// for the job. An empty string covers both an unknown job and a failed read.
std::string ReceiptSpooler::JobState(const Context& ctx, std::string_view id) {
  if (Activity* activity = Ledger()) {
    if (auto state = activity->StatusOf(ctx, id)) return *state;
  }
  auto job = jobRepo_.Get(ctx, id);
  return job ? job->Status : std::string();
}

// Ok does not by itself mean cancelled: without a ledger, a job that is already printing gives
// back "printing" with Ok, so callers must look at the returned status. An empty status with an
// error means the job could not be read.
CancelOutcome ReceiptSpooler::CancelUnsubmitted(const Context& ctx, std::string_view id, std::string_view reason) {
  if (Activity* activity = Ledger()) return activity->CancelUnsubmitted(ctx, id, reason);
  auto job = jobRepo_.Get(ctx, id);
  if (!job) return {"", Fail(job.error())};
  if (job->Status != kReceiptQueued && job->Status != kReceiptRetrying) return {job->Status, Ok()};
  // The reason is stored as the job's last error.
  if (auto set = jobRepo_.UpdateStatus(ctx, id, kReceiptCancelled, reason); !set) return {job->Status, set};
  return {std::string(kReceiptCancelled), Ok()};
}

// An empty ID is answered without a lookup, and a lookup that fails counts as not local.
bool ReceiptSpooler::IsLocalPrinter(const Context& ctx, std::string_view printer_id) {
  return !printer_id.empty() && printerRepo_.GetByAnyID(ctx, printer_id).has_value();
}

// Without a ledger the attribution comes back unchanged.
Attribution ReceiptSpooler::CaptureAttribution(std::string_view source, std::string_view reprint_of,
                                               const Attribution& attribution) const {
  const Activity* activity = Ledger();
  return activity ? activity->Capture(source, reprint_of, attribution) : attribution;
}

// Success does not mean a copy was stored: a reprint, a cancelled receipt or a second copy for the
// same sale also returns Ok.
Status ReceiptSpooler::SaveReceiptOriginal(const Context& ctx, const ReceiptPayload& document) {
  return jobRepo_.SaveReceiptOriginal(ctx, document);
}

Result<std::optional<ReceiptPayload>> ReceiptSpooler::ReceiptOriginal(const Context& ctx, std::string_view store_id,
                                                                      std::string_view sale_id) {
  return jobRepo_.ReceiptOriginal(ctx, store_id, sale_id);
}

Status ReceiptSpooler::ExpectStation(const Context& ctx, std::string_view order_id, std::string_view station_id,
                                     std::string_view sale_key) {
  Activity* activity = Ledger();
  // With no ledger there is nowhere to note the expected station, and that is not an error.
  if (!activity) return Ok();
  return activity->ExpectStation(ctx, order_id, station_id, sale_key);
}

}  // namespace qb::print
