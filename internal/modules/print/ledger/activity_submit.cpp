#include <fmt/format.h>
#include <openssl/rand.h>

#include <array>

#include "internal/modules/print/ledger/activity.h"
#include "internal/modules/print/ledger/activity_job.h"
#include "internal/modules/print/ledger/ledger_status.h"
#include "internal/modules/print/receipt/receipt_json.h"
#include "internal/store/errors.h"
#include "internal/timetext/timetext.h"

namespace qb::print {
namespace {

using namespace std::chrono_literals;
using detail::kDriverCallLimit;
using detail::WithLimit;

// The longest a hand-over to the operating system may take.
constexpr auto kHandOverLimit = 30s;
// When a spooler job whose printer was not ready is tried again.
constexpr auto kNotReadyRetryDelay = 30s;
constexpr std::size_t kExternalIDChars = 26;

// "external-" and 26 characters of the base-32 alphabet from a secure source.
[[nodiscard]] Result<std::string> NewExternalJobID() {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::array<unsigned char, kExternalIDChars> random{};
  if (RAND_bytes(random.data(), random.size()) != 1) return Fail("random source failed");
  std::string id = "external-";
  // 256 is a multiple of 32, so every letter is equally likely.
  for (const unsigned char byte : random) id += kAlphabet[byte % kAlphabet.size()];
  return id;
}

// The operating system's name of a job's print; the driver's job references
// depend on it, and a job whose hand-over was cut short is found under it.
std::string DocumentName(std::string_view job_id) { return fmt::format("Quarn-{}", job_id); }

bool DeclinedKind(const Error& error) { return Is(error, ErrPDFUnsupported) || Is(error, ErrRawUnsupported); }

// The hand-over reached the operating system's queue.
bool HandedOver(std::string_view status) {
  return status == ledger::kSubmitted || status == ledger::kProcessing || status == ledger::kCompleted;
}

}  // namespace

bool Activity::oldStationTicket(std::chrono::system_clock::time_point created_at,
                                const std::optional<std::chrono::system_clock::time_point>& reviewed_until) const {
  const auto current = clock_.Now();
  if (current - created_at <= detail::kOldTicketAge) return false;
  return !reviewed_until || current > *reviewed_until;
}

bool Activity::CanProcess(const Context& ctx, std::string_view job_id, std::string_view queue,
                          std::string_view printer_id, std::chrono::system_clock::time_point created_at,
                          bool station_ticket) {
  std::lock_guard lock(mu_);
  const std::string local = canonicalPrinterID(ctx, printer_id);
  auto job = readJob(ctx, job_id);
  if (!job || !ledger::IsPrintable(job->status)) return false;
  auto paused = pausedLocal(ctx, local);
  if (!paused) return false;
  const bool old = station_ticket && oldStationTicket(created_at, job->reviewed_until);
  if (!*paused && !old) return true;
  // Not printing is what matters; a failed change leaves it for the next try.
  if (Status held = changeLocal(ctx, job_id, queue, ledger::kHeld,
                                *paused ? ledger::kReasonPaused : ledger::kReasonGateOldTicket);
      !held) {
    warnUnchanged(job_id, ledger::kHeld, held.error());
  }
  return false;
}

Status Activity::Submit(const Context& ctx, std::string_view job_id, std::string_view printer_id,
                        std::string_view address, std::span<const std::uint8_t> image, PrintOpts opts) {
  const OutputFunc print_image = [&](const Context& c, const PrintOpts& o) -> Result<std::string> {
    if (tracked_) return tracked_->PrintTracked(c, address, image, o);
    if (auto printed = driver_->Print(c, address, image, o); !printed) return Fail(printed.error());
    return std::string();
  };
  std::lock_guard lock(mu_);
  return submit(ctx, job_id, printer_id, address, std::move(opts), print_image);
}

Status Activity::PrintExternal(const Context& ctx, std::string_view kind, std::string_view order_id,
                               std::string_view printer_id, std::string_view address, PrintOpts opts,
                               const OutputFunc& output) {
  std::lock_guard lock(mu_);
  Attribution requested;
  requested.Kind = std::string(kind);
  Attribution attribution = Capture(ledger::kSourceLocal, "", requested);
  if (!order_id.empty()) {
    // A repeat of output the operating system accepted before (the same
    // shipment's label) points at that first print.
    std::string previous;
    auto found = db_.QueryRow(ctx,
                              "SELECT job_id FROM print_activity WHERE kind = ? AND order_id = ? "
                              "AND json_extract(attribution, '$.store_id') = ? AND submission_confirmed = 1 "
                              "ORDER BY created_at DESC, rowid DESC LIMIT 1",
                              kind, order_id, attribution.StoreID)
                     .Scan(previous);
    if (found) {
      attribution.ReprintOf = previous;
    } else if (!Is(found.error(), store::ErrNoRows)) {
      return Fail(found.error());
    }
  }
  auto job_id = NewExternalJobID();
  if (!job_id) return Fail(job_id.error());
  const std::string stamp = now();
  auto inserted = db_.Exec(ctx,
                           "INSERT INTO print_activity (job_id, queue, attribution, kind, order_id, printer_id, "
                           "status, copies, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           *job_id, ledger::kQueueExternal, ToJSON(attribution), kind, order_id, printer_id,
                           ledger::kQueued, std::max(opts.Copies, 1), stamp, stamp);
  if (!inserted) return Fail(inserted.error());
  return submit(ctx, *job_id, printer_id, address, std::move(opts), output);
}

Status Activity::submit(const Context& ctx, std::string_view job_id, std::string_view printer_id,
                        std::string_view address, PrintOpts opts, const OutputFunc& output) {
  auto job = readJob(ctx, job_id);
  if (!job) return Fail(job.error());
  if (!ledger::IsPrintable(job->status)) return Fail(fmt::format("job is {}", job->status));
  // The gate may have let the ticket through just before it became old.
  if (job->kind == ledger::kKindStationTicket && oldStationTicket(job->created_at, job->reviewed_until)) {
    // Not printing is what matters; a failed change leaves it for the gate.
    if (Status held = changeLocal(ctx, job_id, job->queue, ledger::kHeld, ledger::kReasonSubmitOldTicket); !held) {
      warnUnchanged(job_id, ledger::kHeld, held.error());
    }
    return Fail("old station ticket held for review");
  }
  auto recorded = db_.Exec(ctx,
                           "UPDATE print_activity SET printer_id = ?, printer_address = ?, revision = revision + 1 "
                           "WHERE job_id = ?",
                           printer_id, address, job_id);
  if (!recorded) return Fail(recorded.error());

  // Read under the printer's local ID, where Pause writes it: a job that
  // names its printer by the backend ID must not slip past a pause.
  auto paused = pausedLocal(ctx, canonicalPrinterID(ctx, printer_id));
  if (!paused) return Fail(paused.error());
  if (*paused) {
    // Not printing is what matters; a failed change leaves it for the gate.
    if (Status held = changeLocal(ctx, job_id, job->queue, ledger::kHeld, ledger::kReasonPaused); !held) {
      warnUnchanged(job_id, ledger::kHeld, held.error());
    }
    return Fail("printer queue is paused");
  }

  auto state = WithLimit(ctx, kDriverCallLimit, [&](const Context& c) { return driver_->Status(c, address); });
  if (!state || !state->Online || state->PaperOut) {
    SpoolerRows* spooler = spoolerOf(job->queue);
    if (!spooler) {
      auto failed = db_.Exec(ctx,
                             "UPDATE print_activity SET status = 'failed', reason = ?, completion_source = '', "
                             "updated_at = ?, revision = revision + 1 WHERE job_id = ?",
                             ledger::kReasonNoOutput, now(), job_id);
      if (!failed) return Fail(failed.error());
      return Fail("printer unavailable; no output submitted");
    }
    if (auto retained = retain(ctx, *spooler, job_id); !retained) return retained;
    return Fail("printer unavailable; job retained in Brenk");
  }

  auto submitting = db_.Exec(ctx,
                             "UPDATE print_activity SET status = 'submitting', printer_id = ?, printer_address = ?, "
                             "updated_at = ?, revision = revision + 1 WHERE job_id = ?",
                             printer_id, address, now(), job_id);
  if (!submitting) return Fail(submitting.error());

  // The driver's job references depend on this name, whatever the caller gave.
  opts.DocumentName = DocumentName(job_id);
  auto ref = WithLimit(ctx, kHandOverLimit, [&](const Context& c) { return output(c, opts); });

  if (!ref && Is(ref.error(), ErrNotAccepting)) {
    // The queue refused it, so no job exists: it waits here like a job of a
    // printer that is not ready, instead of being left for staff.
    if (SpoolerRows* spooler = spoolerOf(job->queue)) {
      if (auto retained = retain(ctx, *spooler, job_id); !retained) return retained;
      return Fail(Wrap(ref.error(), ledger::kReasonRetained));
    }
  }
  std::string_view status = ledger::kSubmitted;
  std::string_view reason;
  if (!ref) {
    // Unless the driver declined the document outright, it may have reached the printer.
    status = DeclinedKind(ref.error()) ? ledger::kFailed : ledger::kUnconfirmed;
    reason = DeclinedKind(ref.error()) ? ledger::kReasonUnsupported : ledger::kReasonUncertain;
  }
  auto outcome = db_.Exec(ctx,
                          "UPDATE print_activity SET status = ?, reason = ?, os_ref = ?, submission_confirmed = ?, "
                          "updated_at = ?, revision = revision + 1 WHERE job_id = ?",
                          status, reason, ref ? *ref : std::string(), ref.has_value(), now(), job_id);
  if (!outcome) return Fail(outcome.error());
  if (ref) return Ok();
  // The spooler's own row ends in the same state; one that fails to follow
  // takes the ledger's at the next start (Recover).
  if (Status followed = changeLocal(ctx, job_id, job->queue, status, reason); !followed) {
    warnUnchanged(job_id, status, followed.error());
  }
  return Fail(Wrap(ref.error(), reason));
}

Status Activity::retain(const Context& ctx, SpoolerRows& spooler, std::string_view job_id) {
  const auto current = clock_.Now();
  return spooler.MarkRetained(db_, ctx, job_id, ledger::kReasonRetained, current + kNotReadyRetryDelay, current);
}

FoundJob Activity::handedOverAs(const Context& ctx, std::string_view job_id, const Job& job) {
  if (!tracked_ || job.printer_address.empty()) return FoundJob{};
  auto found = WithLimit(ctx, kDriverCallLimit, [&](const Context& c) {
    return tracked_->FindJob(c, job.printer_address, DocumentName(job_id));
  });
  // A search without an answer finds nothing: staff review the job.
  return found.value_or(FoundJob{});
}

bool Activity::withdrawIncoming(const Context& ctx, std::string_view job_id, const Job& job, const std::string& ref) {
  // The scheduler keeps a job whose document never came until its own time
  // limit; cancelled, it can no longer print, and the job may go again.
  const Status cancelled = WithLimit(ctx, kDriverCallLimit, [&](const Context& c) {
    return tracked_->CancelJob(c, job.printer_address, ref);
  });
  if (!cancelled) return false;
  auto queued = db_.Exec(ctx,
                         "UPDATE print_activity SET status = ?, reason = '', updated_at = ?, revision = revision + 1 "
                         "WHERE job_id = ? AND revision = ?",
                         ledger::kQueued, now(), job_id, job.revision);
  return queued && queued->rows_affected == 1;
}

Resume Activity::Recover(const Context& ctx, std::string_view job_id) {
  auto job = readJob(ctx, job_id);
  if (!job) return Resume::kLeave;
  // The row is marked "submitting" before the hand-over, so a job still
  // waiting here has never reached the operating system.
  if (ledger::IsPrintable(job->status)) return Resume::kRequeue;
  if (HandedOver(job->status)) return Resume::kPrinted;
  if (!spoolerOf(job->queue)) return Resume::kLeave;
  if (job->status == ledger::kSubmitting) {
    // Caught during the hand-over. When the scheduler shows the job whole,
    // it took it, and the monitor follows it from here; one still waiting
    // for its document was cut short and has printed nothing.
    const FoundJob found = handedOverAs(ctx, job_id, *job);
    if (found.incoming && withdrawIncoming(ctx, job_id, *job, found.ref)) return Resume::kRequeue;
    if (const std::string& ref = found.ref; !ref.empty() && !found.incoming) {
      auto accepted = db_.Exec(ctx,
                               "UPDATE print_activity SET status = ?, reason = '', os_ref = ?, "
                               "submission_confirmed = 1, updated_at = ?, revision = revision + 1 "
                               "WHERE job_id = ? AND revision = ?",
                               ledger::kSubmitted, ref, now(), job_id, job->revision);
      if (!accepted || accepted->rows_affected == 0) return Resume::kLeave;
      return Resume::kPrinted;
    }
    // Otherwise the paper may be out all the same: staff decide.
    if (!changeLocal(ctx, job_id, job->queue, ledger::kUnconfirmed, ledger::kReasonInterrupted)) return Resume::kLeave;
    return Resume::kSettled;
  }
  // Held, or an outcome the spooler's row has not caught up with.
  if (!changeLocal(ctx, job_id, job->queue, job->status, job->reason)) return Resume::kLeave;
  return Resume::kSettled;
}

}  // namespace qb::print
