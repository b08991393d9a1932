/*
 * Takes in label jobs and has them printed by a generic spool engine, to which Kind supplies what
 * is particular to labels: statuses, log texts, the target printer, rendering and events. A
 * submission has its attribution captured, its key checked, and is then built into a job and given
 * to the engine. Voids bypass the engine: they go to the repository, and an event follows. Kind
 * and engine refer to each other, so the constructor has to link them before either is put to
 * work.
 */
#include "internal/modules/print/jobs/label_spooler.h"

#include <algorithm>
#include <utility>

#include "internal/modules/print/labels/label_render.h"
#include "internal/modules/print/ledger/ledger_status.h"
#include "internal/modules/print/render/image_decode.h"
#include "internal/modules/print/jobs/spool_engine.h"

namespace qb::print {
namespace {

// Finds the topic by comparing the status with each entry in turn. A status without an entry goes
// to the unknown topic, so its event is still published; a new status needs a line here to get a
// topic of its own.
const events::Topic<PrintJobEvent>& LabelTopicOf(std::string_view status) {
  static constexpr std::pair<std::string_view, const events::Topic<PrintJobEvent>*> kTopics[] = {
      {kJobPending, &kPrintJobSubmitted}, {kJobRendering, &kPrintJobRendering}, {kJobPrinting, &kPrintJobPrinting},
      {kJobRetrying, &kPrintJobRetrying}, {kJobPrinted, &kPrintJobPrinted},     {kJobSkipped, &kPrintJobSkipped},
      {kJobFailed, &kPrintJobFailed},     {kJobVoided, &kPrintJobVoided},
  };
  for (const auto& [known, topic] : kTopics) {
    if (known == status) return *topic;
  }
  return kPrintJobUnknown;
}

// Turns the empty strings of a request into absent values, so a job without a batch, say, holds no
// BatchID instead of an empty one.
std::optional<std::string> Present(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

// Labels: all copies in one job, printed on the printer the job names with
// the media that printer has loaded, rendered once and kept with the job;
// the ledger's decisions are not announced.
struct Spooler::Kind {
  using Job = PrintJob;
  using Repo = JobRepo;

  static constexpr std::string_view kQueue = ledger::kQueueLabel;
  // Submit sets the waiting status through its own use of kJobPending, so a change of Waiting has
  // to be made there as well.
  static constexpr detail::SpoolStatuses kStatuses{.Waiting = kJobPending,
                                                   .Rendering = kJobRendering,
                                                   .Printing = kJobPrinting,
                                                   .Retrying = kJobRetrying,
                                                   .Printed = kJobPrinted,
                                                   .Failed = kJobFailed,
                                                   .Skipped = kJobSkipped};
  static constexpr detail::SpoolTexts kTexts{
      .Started = "print spooler started",
      .Stopped = "print spooler stopped",
      .QueueFull = "job channel full, job will be picked up by retry loop",
      .KeyPrinted = "idempotency key already printed, skipping",
      .Duplicate = "duplicate idempotency key, skipping",
      .KeyCheckFailed = "failed to check printed key",
      .KeyRecordFailed = "failed to record printed key",
      .StatusWriteFailed = "failed to update job status",
      .AttemptWriteFailed = "failed to count job attempt",
      .CacheFailed = "failed to cache rendered image",
      .Deferred = "print submission deferred",
      .Retrying = "print job retrying",
      .FailedPermanently = "print job failed permanently",
      .RetryListFailed = "failed to list retry-ready jobs",
      .PrinterListFailed = "failed to list retrying jobs for printer",
      .PrinterBack = "re-queuing retrying job, printer back online",
      .ResumeFailed = "failed to resume jobs from database",
      .Resuming = "resuming jobs from database",
  };

  // Where one job goes and how it is printed, worked out from the job and its printer record by
  // TargetOf.
  struct Target {
    std::string PrinterID;
    std::string Address;
    PrintOpts Opts;
  };

  Spooler& spooler;
  // May be null: Render then fails, while a job that already carries its image has no need of it.
  std::shared_ptr<const Renderer> renderer;
  events::Bus& bus;
  // Null until the constructor of Spooler sets it. Publish logs through it, so nothing may be
  // published earlier.
  detail::SpoolEngine<Kind>* engine = nullptr;

  bool StationTicket(const Job&) const { return false; }
  // A job read back with its cached image skips rendering, so a retry prints the same picture.
  bool NeedsRender(const Job& job) const { return job.RenderedImage.empty(); }

  [[nodiscard]] Result<Target> TargetOf(const Context& ctx, const Job& job) const {
    auto printer = spooler.printers_.Get(ctx, job.PrinterID);
    if (!printer) return FailWrap(printer.error(), "printer lookup");
    // The printer record, not the job, knows the loaded media.
    Target target{.PrinterID = job.PrinterID,
                  .Address = printer->Address,
                  .Opts = {.DocumentName = "",
                           .Copies = std::max(job.Copies, 1),
                           .LabelWidth = printer->LabelWidthMM,
                           .LabelHeight = printer->LabelHeightMM,
                           .DPI = printer->DPI}};
    // An image an earlier run rendered is printed as it is; only its file
    // still tells its size.
    if (!job.RenderedImage.empty()) {
      // An image whose header can't be read doesn't fail the job; ImageHeight just keeps its
      // default. A job not yet rendered has no height to give here either.
      if (auto size = decodeImageHeader(job.RenderedImage)) target.Opts.ImageHeight = size->height;
    }
    return target;
  }

  // Lays the label out by the job's own LabelSpec. The target, with the media size from the
  // printer record, isn't used.
  [[nodiscard]] Result<PNGPage> Render(const Job& job, const Target&) const {
    if (!renderer) return Fail("renderer unavailable");
    auto png = RenderLabel(*renderer, job.Payload, job.LabelSpec);
    if (!png) return FailWrap(png.error(), "render");
    return png;
  }

  // The status is a parameter of its own because it can differ from the one in the job: a partly
  // voided job is still printed but is announced as voided.
  void Publish(const Context& ctx, const Job& job, std::string_view status, std::string_view error) const {
    PrintJobEvent event{.JobID = job.ID,
                        .IdempotencyKey = job.IdempotencyKey,
                        .PrinterID = job.PrinterID,
                        .Status = std::string(status),
                        .Attempts = job.Attempts,
                        .Error = std::string(error)};
    // The job's state is in the database whatever the bus does.
    if (auto published = events::Publish(bus, ctx, LabelTopicOf(status), std::move(event)); !published) {
      // The event has been moved into the call by now, so the ID is taken from the job.
      engine->Log().Warn("failed to publish print job event", {{"job_id", job.ID}, {"error", published.error()}});
    }
  }

  // The ledger has written whatever status the job has now.
  void Refused(const Job&) const {}
  void Deferred(const Job&, const Error&) const {}
};

// The engine is built from *kind_, so kind_ must be declared before engine_ in the class: members
// are initialised in the order of declaration, not of this list.
Spooler::Spooler(JobRepo& jobs, PrinterRepo& printers, std::shared_ptr<PrinterDriver> driver,
                 std::shared_ptr<const Renderer> renderer, events::Bus& bus, logging::Logger logger,
                 SpoolerConfig cfg, clock::Clock& clock)
    : jobs_(jobs),
      printers_(printers),
      kind_(std::make_unique<Kind>(Kind{.spooler = *this, .renderer = std::move(renderer), .bus = bus})),
      engine_(std::make_unique<detail::SpoolEngine<Kind>>(*kind_, jobs, std::move(driver), bus, std::move(logger),
                                                          cfg, clock)) {
  kind_->engine = engine_.get();
}

// Stops the engine while kind_ and the repositories it uses still exist. After an explicit Stop
// this is a second call, which the engine has to tolerate.
Spooler::~Spooler() { Stop(); }

void Spooler::SetActivity(Activity* activity) { engine_->SetActivity(activity); }

Status Spooler::Start(const Context& ctx) {
  engine_->Start(ctx);
  return Ok();
}

void Spooler::Stop() { engine_->Stop(); }

// Gives the ID of the new job, or an empty list when the key is already known. The empty list is a
// success, so callers must tell it apart from an error.
Result<std::vector<std::string>> Spooler::Submit(const Context& ctx, const SubmitRequest& req) {
  LabelPayload payload = req.Payload;
  // Without an activity the payload keeps the attribution the request brought.
  if (Activity* activity = engine_->Ledger()) {
    payload.Attribution = activity->Capture(ledger::kSourceLocal, req.ReprintOf, payload.Attribution);
  }
  // Catches keys that have already been dealt with before a job is built. Two submissions with the
  // same key can both get past this point; the insert behind Add, which stores a key once, then
  // decides.
  auto fresh = engine_->KeyIsNew(ctx, req.IdempotencyKey);
  if (!fresh) return FailWrap(fresh.error(), "check printed key");
  if (!*fresh) return std::vector<std::string>{};

  PrintJob job;
  job.IdempotencyKey = req.IdempotencyKey;
  job.PrinterID = req.PrinterID;
  job.Payload = std::move(payload);
  job.LabelSpec = req.LabelSpec;
  job.Status = std::string(kJobPending);
  // A request for 0 or fewer copies prints one. Save applies the same floor to the row, so the job
  // in memory and the stored one agree.
  job.Copies = std::max(req.Copies, 1);
  // The limit is written on the job, taken from the configuration at the time of submission.
  job.MaxRetries = engine_->Config().MaxRetries;
  job.BatchID = Present(req.BatchID);
  job.ItemType = Present(req.ItemType);
  job.ItemPublicID = Present(req.ItemPublicID);
  job.PrintDate = Present(req.PrintDate);
  // The job is passed by reference so that the ID filled in on saving is there to be returned
  // below.
  auto added = engine_->Add(ctx, job);
  if (!added) return FailWrap(added.error(), "save job");
  if (!*added) return std::vector<std::string>{};
  return std::vector<std::string>{job.ID};
}

Result<PrintJob> Spooler::GetJob(const Context& ctx, std::string_view id) { return jobs_.Get(ctx, id); }

Status Spooler::VoidJob(const Context& ctx, std::string_view id, std::string_view reason) {
  // A refused void, such as one for a job that isn't printed, returns here, so no event goes out
  // for it.
  if (auto voided = jobs_.VoidJob(ctx, id, reason); !voided) return voided;
  publishVoided(ctx, id);
  return Ok();
}

// Announced with the same status as a full void, though the job stays printed. The event carries
// no count of voided copies; a subscriber that needs it has to read the job.
Status Spooler::PartialVoidJob(const Context& ctx, std::string_view id, int voided_copies, std::string_view reason) {
  if (auto voided = jobs_.PartialVoidJob(ctx, id, voided_copies, reason); !voided) return voided;
  publishVoided(ctx, id);
  return Ok();
}

// Reads the job again for the event's fields, after the void is stored. If that read fails there
// is no event, but the void stands and the caller still gets Ok.
void Spooler::publishVoided(const Context& ctx, std::string_view id) {
  auto job = jobs_.Get(ctx, id);
  if (job) kind_->Publish(ctx, *job, kJobVoided, "");
}

}  // namespace qb::print
