#pragma once

#include <memory>
#include <optional>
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
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/receipt_config.h"
#include "internal/modules/print/jobs/receipt_job.h"
#include "internal/modules/print/jobs/receipt_job_repo.h"
#include "internal/modules/print/render/renderer.h"
#include "internal/modules/print/jobs/spooler_config.h"
#include "internal/modules/print/jobs/topics.h"

namespace qb::print {
namespace detail {
template <typename Kind>
class SpoolEngine;
}  // namespace detail

// No printer of this till prints receipts.
extern const Error ErrNoReceiptPrinter;  // "no receipt printer is set up on this till"

// The receipt profile every printer starts from: 80 mm paper, 72 mm
// printable, 300 dpi, 3 mm margins, logos at most 15 mm high.
ReceiptConfig DefaultReceiptConfig();
// That profile with the configured printable width ("print.printable_width_mm"
// when above 0).
ReceiptConfig ReceiptDefaultsFromConfig(const config::Provider& cfg);

// One request to print a receipt-printer document.
struct ReceiptSubmitRequest {
  bool Unattributed = false;  // print without naming the staff member
  std::string ReprintOf;      // what a reprint reprints; empty for a first print
  std::string IdempotencyKey;
  std::string PrinterID;  // local or backend ID; empty lets the spooler choose
  std::string StationID;  // the station of a station ticket
  ReceiptPayload Payload;
  int Copies = 1;      // below 1 means 1
  std::string Source;  // empty means "cloud"
};

// The one queue of every receipt-printer document of the till. Each copy of a
// request is one durable job; worker tasks take jobs from a bounded queue in
// memory, pass the ledger's gate, render the document and hand the image to
// the ledger (or, without one, to the driver). The database row is the
// durable queue: a retry tick, a printer coming back online and the start of
// the spooler put waiting jobs back on the queue in memory, which never
// blocks a submitter.
class ReceiptSpooler {
 public:
  // The renderer may be null (jobs then fail); the others must outlive the
  // spooler. Configuration values of 0 or less take their defaults.
  ReceiptSpooler(ReceiptJobRepo& jobs, PrinterRepo& printers, std::shared_ptr<PrinterDriver> driver,
                 std::shared_ptr<const Renderer> renderer, events::Bus& bus, logging::Logger logger,
                 SpoolerConfig cfg, ReceiptConfig receipt_cfg, clock::Clock& clock);
  // Stops the spooler if it runs.
  ~ReceiptSpooler();
  ReceiptSpooler(const ReceiptSpooler&) = delete;
  ReceiptSpooler& operator=(const ReceiptSpooler&) = delete;

  // Attaches the print activity ledger (before Start); null works without one.
  void SetActivity(Activity* activity);
  // The attached ledger, or null; other one-shot prints of the till go
  // through it too.
  Activity* Ledger() const;
  // The profile a printer without a stored one prints receipts with.
  const ReceiptConfig& ReceiptDefaults() const { return receiptCfg_; }

  // Starts the workers, the printer-status subscription and the retry tick,
  // and queues the jobs the database still holds. Never fails.
  Status Start(const Context& ctx);
  // Ends the tasks and waits for them; a worker finishes its job first.
  void Stop();

  // One job per copy; the IDs of the jobs made, in copy order. Copies already
  // printed or already submitted are skipped.
  Result<std::vector<std::string>> Submit(const Context& ctx, const ReceiptSubmitRequest& request);

  Result<ReceiptJob> GetJob(const Context& ctx, std::string_view id);
  Result<std::optional<ReceiptJob>> LastPrintedJob(const Context& ctx);
  Result<ReceiptJob> JobByKey(const Context& ctx, std::string_view key);
  Result<ReceiptJob> JobByCloudID(const Context& ctx, std::string_view cloud_job_id);
  // The ledger's status of the job, else the job's own; empty when neither exists.
  std::string JobState(const Context& ctx, std::string_view id);
  // Cancels a job that has not gone to the printer; the resulting status.
  CancelOutcome CancelUnsubmitted(const Context& ctx, std::string_view id, std::string_view reason);
  // The ID names a printer of this till (local or backend ID).
  bool IsLocalPrinter(const Context& ctx, std::string_view printer_id);
  Attribution CaptureAttribution(std::string_view source, std::string_view reprint_of,
                                 const Attribution& attribution) const;

  Status SaveReceiptOriginal(const Context& ctx, const ReceiptPayload& document);
  Result<std::optional<ReceiptPayload>> ReceiptOriginal(const Context& ctx, std::string_view store_id,
                                                        std::string_view sale_id);
  // Records that this till is expected to print that station's ticket of the
  // order (told apart by `sale_key` as the ledger's ExpectStation says);
  // does nothing without a ledger.
  Status ExpectStation(const Context& ctx, std::string_view order_id, std::string_view station_id,
                       std::string_view sale_key = {});

 private:
  struct Kind;  // what receipts add to the spooling engine

  ReceiptJobRepo& jobRepo_;
  PrinterRepo& printerRepo_;
  ReceiptConfig receiptCfg_;
  std::unique_ptr<Kind> kind_;
  std::unique_ptr<detail::SpoolEngine<Kind>> engine_;
};

}  // namespace qb::print
