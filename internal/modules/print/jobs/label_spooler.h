#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/events/bus.h"
#include "internal/logging/logger.h"
#include "internal/modules/print/ledger/activity.h"
#include "internal/modules/print/drivers/printer_driver.h"
#include "internal/modules/print/jobs/label_job.h"
#include "internal/modules/print/jobs/label_job_repo.h"
#include "internal/modules/print/labels/label_payload.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/render/renderer.h"
#include "internal/modules/print/jobs/spooler_config.h"
#include "internal/modules/print/jobs/topics.h"

namespace qb::print {
namespace detail {
template <typename Kind>
class SpoolEngine;
}  // namespace detail

// A request to print one label, all its copies in one job.
struct SubmitRequest {
  std::string ReprintOf{};  // the job this one reprints; empty for a new print
  std::string IdempotencyKey{};
  std::string PrinterID{};  // local printer ID
  LabelPayload Payload{};
  qb::print::LabelSpec LabelSpec{};
  int Copies = 1;
  // Empty means absent.
  std::string BatchID{};
  std::string ItemType{};
  std::string ItemPublicID{};
  std::string PrintDate{};
};

// The queue that turns label requests into printed labels. Each request is
// one persisted job; workers render it once, hand it to the print activity
// ledger (or, without one, to the driver), record its key once printed, and
// retry jobs when they are due or when their printer reports online. Every
// status change it makes is published under "print.job.<what>". Unfinished
// jobs are resumed at start.
//
// Tasks: `Workers` workers, one retry loop on the clock, and the bus
// handler of "printer.status.changed" (the spooling engine's).
class Spooler {
 public:
  // The renderer may be null: jobs without an image then fail. The
  // repositories, bus and clock must outlive the spooler.
  Spooler(JobRepo& jobs, PrinterRepo& printers, std::shared_ptr<PrinterDriver> driver,
          std::shared_ptr<const Renderer> renderer, events::Bus& bus, logging::Logger logger, SpoolerConfig cfg,
          clock::Clock& clock);
  // Stops, when still running.
  ~Spooler();
  Spooler(const Spooler&) = delete;
  Spooler& operator=(const Spooler&) = delete;

  // Attaches the ledger, before Start; it must outlive the spooler.
  void SetActivity(Activity* activity);

  // Starts the workers, the status subscription and the retry loop, then
  // resumes unfinished jobs. Never fails. Once.
  Status Start(const Context& ctx);
  // Unsubscribes, cancels and waits for every task. Jobs still queued stay
  // in the database for the next start.
  void Stop();

  // The new job's ID; none (and no failure) when the key has printed or a
  // job with it exists already.
  Result<std::vector<std::string>> Submit(const Context& ctx, const SubmitRequest& req);
  Result<PrintJob> GetJob(const Context& ctx, std::string_view id);
  // Voids a printed job and publishes "print.job.voided".
  Status VoidJob(const Context& ctx, std::string_view id, std::string_view reason);
  // Records voided copies of a printed job (which stays printed) and
  // publishes "print.job.voided".
  Status PartialVoidJob(const Context& ctx, std::string_view id, int voided_copies, std::string_view reason);

 private:
  struct Kind;  // what labels add to the spooling engine

  void publishVoided(const Context& ctx, std::string_view id);

  JobRepo& jobs_;
  PrinterRepo& printers_;
  std::unique_ptr<Kind> kind_;
  std::unique_ptr<detail::SpoolEngine<Kind>> engine_;
};

}  // namespace qb::print
