#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/logging/logger.h"
#include "internal/modules/print/drivers/printer_driver.h"
#include "internal/modules/print/cloud_ports.h"
#include "internal/modules/print/ledger/print_activity.h"
#include "internal/modules/print/printer.h"
#include "internal/modules/print/receipt/receipt_payload.h"
#include "internal/modules/print/ledger/spooler_rows.h"
#include "internal/store/store.h"

namespace qb::print {

// The till's attribution at this moment: store, device and signed-in staff.
// Called from any task.
using CaptureFunc = std::function<Attribution()>;

// The driver call of a one-shot output: prints and returns the operating
// system's job reference, or "" when the job cannot be followed.
using OutputFunc = std::function<Result<std::string>(const Context& ctx, const PrintOpts& opts)>;

// The result of CancelUnsubmitted: the job's state, and a failure that may
// come after the state was reached (its audit row).
struct CancelOutcome {
  std::string State;
  Status Err;
};

// The result of CancelWaiting: how many jobs were cancelled, and a failure
// that may come after they were (the audit row).
struct CancelWaitingOutcome {
  std::int64_t Count = 0;
  Status Err;
};

// The spooler tables whose rows the ledger's controls change, by queue.
struct SpoolerQueues {
  SpoolerRows& Receipts;
  SpoolerRows& Labels;
};

// What a spooler does at start-up with a job it left rendering or printing.
enum class Resume {
  kRequeue,  // never handed over: it may be queued again
  kPrinted,  // the operating system took it: it is recorded as printed
  kSettled,  // the ledger settled it, and its spooler row took the same status
  kLeave,    // no ledger row, or it cannot be read: left for the next start
};

// The print activity ledger: one row per piece of print work this till has
// taken on, from waiting in a spooler to confirmed by the operating system's
// queue, and whether the backend has heard of its latest state. Every print
// reaches the operating system through it: the spoolers ask its gate
// (CanProcess) and hand it their images (Submit), one-shot output goes
// through PrintExternal, and a monitor task follows accepted jobs.
//
// One mutex serialises the gate, the submissions, the staff controls and the
// monitor's hold step, so jobs are handed to the operating system one at a
// time. Readers, Paused, Recover and the monitor's queries take no lock;
// the monitor guards its writes by the row's revision instead.
class Activity : public ActivityReports {
 public:
  // The store, the one printer driver (not null), the till's attribution
  // capture (which may be empty: attributions then carry no store, device or
  // staff) and the repositories of both spoolers' jobs, which must outlive it.
  Activity(store::Store& db, std::shared_ptr<PrinterDriver> driver, CaptureFunc capture, clock::Clock& clock,
           SpoolerQueues spoolers, logging::Logger logger);
  // Waits for the monitor task (Stop): end the context given to Start first.
  ~Activity() override;
  Activity(const Activity&) = delete;
  Activity& operator=(const Activity&) = delete;

  // ---- rows ----

  // The attribution to store with a new print: this till's store and device
  // always; the staff of this till, or for source "cloud" the backend's word
  // on who asked (staff, cloud job, reprint); kind and station snapshot as
  // requested.
  Attribution Capture(std::string_view source, std::string_view reprint_of, const Attribution& requested) const;

  // Up to 200 rows: with `unsynced_only` the rows still to upload (expectations
  // included), else every row but expectations. Open rows first, then the
  // newest change.
  Result<std::vector<PrintActivity>> List(const Context& ctx, bool unsynced_only);
  // One page of 200 rows for the activity screen, expectations excluded, open
  // rows first, then the newest. A printer's local ID also finds the rows
  // stored under its backend ID.
  Result<std::vector<PrintActivity>> Page(const Context& ctx, std::string_view printer_id, int offset);
  Result<std::vector<Printer>> Printers(const Context& ctx);
  // Up to 200 rows to upload for this paired store and device, oldest change first.
  Result<std::vector<PrintActivity>> Pending(const Context& ctx, std::string_view store_id,
                                             std::string_view device_id) override;
  // The backend holds the row at `revision`; an older acknowledgement never
  // lowers what was acknowledged, and a later change stays pending.
  Status Acknowledge(const Context& ctx, std::string_view job_id, std::int64_t revision) override;
  // Records once per store, sale and station that this till is expected to
  // print that station's ticket of the order numbered `order_id`. A
  // `sale_key` tells apart sales whose numbers repeat (a capture's shown
  // reference, a tab's label); without one the number names the sale.
  Status ExpectStation(const Context& ctx, std::string_view order_id, std::string_view station_id,
                       std::string_view sale_key = {});

  // ---- queue controls and submission ----

  // Starts the job monitor: a pass every 15 s until `ctx` ends. Once.
  void Start(const Context& ctx);
  // Waits for the monitor task to end (the context given to Start ends it).
  void Stop();

  // The spooler's gate before it renders a job: false when the job is not in
  // a printable state, its printer is paused, or it is a station ticket older
  // than 30 minutes outside a review window (those two are held). Any doubt
  // means false.
  bool CanProcess(const Context& ctx, std::string_view job_id, std::string_view queue, std::string_view printer_id,
                  std::chrono::system_clock::time_point created_at, bool station_ticket);
  // Prints a spooler job's rendered PNG. Ok when the operating system accepted
  // it; on failure the job has been given its next state (held, retrying,
  // failed or unconfirmed), unless it was not printable or the store failed.
  Status Submit(const Context& ctx, std::string_view job_id, std::string_view printer_id, std::string_view address,
                std::span<const std::uint8_t> image, PrintOpts opts);
  // Records and prints one-shot output (kinds "test", "shipping_label").
  Status PrintExternal(const Context& ctx, std::string_view kind, std::string_view order_id,
                       std::string_view printer_id, std::string_view address, PrintOpts opts,
                       const OutputFunc& output);
  // At start-up, for a spooler job left rendering or printing: whether it may
  // be queued again. One that had not been handed over yet may. One caught
  // during the hand-over counts as printed when the scheduler shows a job
  // under its name, and otherwise becomes "unconfirmed", in the ledger and in
  // its spooler's table alike.
  Resume Recover(const Context& ctx, std::string_view job_id);
  // The ledger's status of a job; none when it has no row (or it cannot be read).
  std::optional<std::string> StatusOf(const Context& ctx, std::string_view job_id);
  // Cancels a job only while it still waits on this till.
  CancelOutcome CancelUnsubmitted(const Context& ctx, std::string_view job_id, std::string_view reason);

  // Pauses or resumes a printer (a backend ID is taken as its printer's local
  // ID). Resuming does not release the jobs held meanwhile.
  Status Pause(const Context& ctx, std::string_view printer_id, bool paused);
  bool Paused(const Context& ctx, std::string_view printer_id);
  // Lets a held job go, with a 30-minute review window.
  Status Release(const Context& ctx, std::string_view job_id);
  // Cancels a job here, or in the operating system's queue.
  Status Cancel(const Context& ctx, std::string_view job_id);
  // Makes a waiting retry of a spooler job due now.
  Status RetryWaiting(const Context& ctx, std::string_view job_id);
  // Cancels all work waiting on this till, of one printer (or every printer
  // when empty); queue "label" limits it to label jobs.
  CancelWaitingOutcome CancelWaiting(const Context& ctx, std::string_view printer_id, std::string_view queue);

  // One pass of the job monitor, within 10 s.
  Status Monitor(const Context& ctx);

 private:
  struct Job;

  Result<std::vector<PrintActivity>> readRows(const Context& ctx, std::string_view where,
                                              std::span<const store::Value> args, std::string_view order,
                                              int offset);
  Result<Job> readJob(const Context& ctx, std::string_view job_id);
  std::string canonicalPrinterID(const Context& ctx, std::string_view printer_id);
  Result<bool> pausedLocal(const Context& ctx, std::string_view local_id);
  bool oldStationTicket(std::chrono::system_clock::time_point created_at,
                        const std::optional<std::chrono::system_clock::time_point>& reviewed_until) const;

  // The job the scheduler shows under the job's name in its printer's queue;
  // an empty reference when it shows none or cannot be asked.
  FoundJob handedOverAs(const Context& ctx, std::string_view job_id, const Job& job);
  // Cancels the scheduler's job `ref`, whose document never came whole, and
  // puts the ledger's row back in the queue; false when either fails.
  bool withdrawIncoming(const Context& ctx, std::string_view job_id, const Job& job, const std::string& ref);
  Status submit(const Context& ctx, std::string_view job_id, std::string_view printer_id, std::string_view address,
                PrintOpts opts, const OutputFunc& output);
  // The jobs of a spooler queue still waiting on this till (no job reference),
  // of one printer (by its local or backend ID) or of all when empty.
  Result<std::vector<std::string>> waitingHere(store::Querier& db, const Context& ctx, std::string_view queue,
                                               std::string_view printer_id);
  // The spooler table of a queue's jobs; null for other queues.
  SpoolerRows* spoolerOf(std::string_view queue) const;
  // A spooler job back to retrying, due once a printer not ready may be again.
  Status retain(const Context& ctx, SpoolerRows& spooler, std::string_view job_id);
  Status changeLocal(const Context& ctx, std::string_view job_id, std::string_view queue, std::string_view status,
                     std::string_view reason);
  Status audit(const Context& ctx, std::string_view job_id, std::string_view printer_id, std::string_view action);
  Status monitorRow(const Context& ctx, const PrintActivity& row);
  // For a status change whose failure leaves the job to a later pass or gate.
  void warnUnchanged(std::string_view job_id, std::string_view status, const Error& error) const;

  std::string now() const;

  store::Store& db_;
  std::shared_ptr<PrinterDriver> driver_;
  TrackedPrinterDriver* tracked_;    // driver_'s tracking face, or null
  HoldablePrinterDriver* holdable_;  // driver_'s holding face, or null
  CaptureFunc capture_;
  clock::Clock& clock_;
  SpoolerQueues spoolers_;
  logging::Logger logger_;
  std::mutex mu_;  // the queue controls

  std::mutex monitor_mu_;  // guards monitor_
  std::jthread monitor_;
};

}  // namespace qb::print
