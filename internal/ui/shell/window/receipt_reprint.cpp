/*
 * Looks up the last printed job, builds a new request from it and submits that to the spooler,
 * stopping with a log line at the first step that fails.
 */
#include "internal/ui/shell/window/receipt_reprint.h"

#include "internal/modules/print/jobs/receipt_spooler.h"

namespace qb::shell {

void ReprintLastReceipt(print::ReceiptSpooler& spooler, const logging::Logger& logger) {
  const Context ctx = Context::Background();
  auto last = spooler.LastPrintedJob(ctx);
  // The outer test catches a failed lookup, the inner one a lookup that found no job; both log the
  // same message.
  if (!last || !*last) {
    logger.Info("no recent receipt to reprint");
    return;
  }
  const print::ReceiptJob& job = **last;
  // Printer, station and payload come from the original, but the copy count is 1 whatever the
  // original's was. The key "sale-1" becomes "sale-1:reprint".
  print::ReceiptSubmitRequest request{
      .Unattributed = false,
      .ReprintOf = job.ID,
      .IdempotencyKey = job.IdempotencyKey + ":reprint",
      .PrinterID = job.PrinterID,
      .StationID = job.StationID,
      .Payload = job.Payload,
      .Copies = 1,
      .Source = "local",
  };
  if (auto submitted = spooler.Submit(ctx, request); !submitted) {
    logger.Warn("reprint failed", {{"error", submitted.error()}});
    return;
  }
  logger.Info("reprinting last receipt", {{"original_job", job.ID}});
}

}  // namespace qb::shell
