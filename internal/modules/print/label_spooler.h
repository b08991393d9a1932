#pragma once

#include <chrono>
#include <condition_variable>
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
#include "internal/clock/clock.h"
#include "internal/events/bus.h"
#include "internal/events/handler_gate.h"
#include "internal/logging/logger.h"
#include "internal/modules/print/activity.h"
#include "internal/modules/print/drivers/printer_driver.h"
#include "internal/modules/print/label_job.h"
#include "internal/modules/print/label_job_repo.h"
#include "internal/modules/print/labels/label_payload.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/render/renderer.h"
#include "internal/modules/print/spooler_config.h"

namespace qb::print {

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

// The payload of every "print.job." topic.
struct PrintJobEvent {
  std::string JobID{};
  std::string IdempotencyKey{};
  std::string PrinterID{};
  JobStatus Status{};  // the status announced
  int Attempts = 0;
  std::string Error{};  // empty when there is none
};

// The queue that turns label requests into printed labels. Each request is
// one persisted job; workers render it once, hand it to the print activity
// ledger (or, without one, to the driver), record its key once printed, and
// retry jobs when they are due or when their printer reports online. Every
// status change it makes is published under "print.job.<what>". Unfinished
// jobs are resumed at start.
//
// Tasks: `Workers` workers, one retry loop on the clock, and the bus
// handler of "printer.status.changed". The mutex guards only the set of
// queued job IDs, which keeps two workers off the same job.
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
  void SetActivity(Activity* activity) { activity_ = activity; }

  // Starts the workers, the status subscription and the retry loop, then
  // resumes unfinished jobs. Never fails. Once.
  [[nodiscard]] Status Start(const Context& ctx);
  // Unsubscribes, cancels and waits for every task. Jobs still queued stay
  // in the database for the next start.
  void Stop();

  // The new job's ID; none (and no failure) when the key has printed or a
  // job with it exists already.
  [[nodiscard]] Result<std::vector<std::string>> Submit(const Context& ctx, const SubmitRequest& req);
  [[nodiscard]] Result<PrintJob> GetJob(const Context& ctx, std::string_view id);
  // Voids a printed job and publishes "print.job.voided".
  [[nodiscard]] Status VoidJob(const Context& ctx, std::string_view id, std::string_view reason);
  // Records voided copies of a printed job (which stays printed) and
  // publishes "print.job.voided".
  [[nodiscard]] Status PartialVoidJob(const Context& ctx, std::string_view id, int voided_copies, std::string_view reason);

 private:
  void worker();
  void retryLoop();
  void processJob(const PrintJob& queued);
  void handlePrintError(PrintJob& job, const Error& error, bool permanent);
  void updateStatus(PrintJob& job, std::string_view status);
  void publishEvent(const PrintJob& job, std::string_view status, std::string_view error = {});
  void publishVoided(const Context& ctx, std::string_view id);
  void enqueue(const PrintJob& job);
  void resumeJobs();
  [[nodiscard]] Status onPrinterStatusChanged(const events::Event& event);
  std::chrono::steady_clock::duration calculateBackoff(int attempts) const;

  Activity* activity_ = nullptr;
  JobRepo& jobs_;
  PrinterRepo& printers_;
  std::shared_ptr<PrinterDriver> driver_;
  std::shared_ptr<const Renderer> renderer_;
  events::Bus& bus_;
  logging::Logger logger_;
  SpoolerConfig cfg_;
  clock::Clock& clock_;

  // The job queue, bounded at 4 × Workers; offering never waits.
  std::mutex queue_mu_;
  std::condition_variable queue_cv_;
  std::deque<PrintJob> queue_;

  std::mutex mu_;
  std::set<std::string> queued_;  // queued or being processed

  Context ctx_ = Context::Background();
  CancelFunc cancel_;
  Context::Registration wake_on_done_;
  std::vector<std::jthread> tasks_;
  events::UnsubscribeFunc unsubscribe_;
  events::HandlerGate gate_;  // no status handler runs on after Stop
};

}  // namespace qb::print
