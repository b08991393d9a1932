// Test pages the backend asks for: printed once per job on a task of their
// own, their outcome kept for 30 minutes so that a repeated delivery is
// answered without printing again.
#include <chrono>
#include <utility>

#include "internal/modules/print/cloud/cloud_receipt_handler.h"
#include "internal/modules/print/cloud/cloud_status.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/telemetry/safe_go.h"

namespace qb::print {
namespace {

// Upper limit for one test page; when it passes, the context handed to the test printer ends.
constexpr std::chrono::seconds kTestPrintLimit{60};

}  // namespace

void CloudReceiptHandler::handleTestPrint(const Context& ctx, const CloudJob& job) {
  // A test page is answered from memory, never from a stored job.
  acknowledge(job.ID);
  {
    std::unique_lock lock(mu_);
    // Runs before the lookups, so that an expired tombstone no longer stops the page.
    pruneTombstonesLocked();
    if (cancelled_.contains(job.ID)) {
      lock.unlock();
      logger_.Info("test print already cancelled, not printing", {{"job_id", job.ID}});
      return;
    }
    if (auto found = testPrints_.find(job.ID); found != testPrints_.end()) {
      // Copied while the lock is held, since the entry may change once it is released; the report
      // itself is sent without the lock.
      const TestPrintRecord record = found->second;
      lock.unlock();
      // An empty status means the first delivery is still printing, and its own report will
      // follow.
      if (!record.status.empty()) reportAttempts(job.ID, record.status, record.errMsg);
      return;
    }
    // Claims the job under the same lock as the lookup, so of two deliveries at once only one goes
    // on to print.
    testPrints_[job.ID].at = clock_.Now();
  }

  if (!testPrinter_) return finishTestPrint(job.ID, kCloudFailed, "test print is not available on this device");
  if (job.PrinterID.empty()) return finishTestPrint(job.ID, kCloudFailed, "test print job names no printer");
  Result<Printer> printer = printerRepo_.GetByAnyID(ctx, job.PrinterID);
  if (!printer) {
    logger_.Warn("test print names a printer not attached to this device",
                 {{"job_id", job.ID}, {"printer_id", job.PrinterID}});
    return finishTestPrint(job.ID, kCloudFailed, "printer is not attached to this device");
  }
  logger_.Info("printing remote test page",
               {{"job_id", job.ID}, {"printer_id", printer->ID}, {"printer", printer->Name}});
  const auto failed = [this](const std::string& job_id, const std::string& printer_id, const Error& error) {
    logger_.Warn("remote test print failed", {{"job_id", job_id}, {"printer_id", printer_id}, {"error", error}});
    finishTestPrint(job_id, kCloudFailed, error.Message());
  };
  // The task may run after this call has returned, so it owns copies of both IDs and of `failed`.
  Status started = telemetry::SafeGo(tasks_, logger_, "cloudTestPrint", [this, failed, job_id = job.ID,
                                                                          printer_id = printer->ID] {
    // Derived from the handler's lifetime and not from the delivery's context, so the page can
    // outlast the delivery but not the handler.
    auto [print_ctx, cancel] = WithTimeout(lifetime_, kTestPrintLimit);
    Status printed = testPrinter_->TestPrint(print_ctx, printer_id);
    cancel();
    if (!printed) return failed(job_id, printer_id, printed.error());
    finishTestPrint(job_id, kCloudPrinted, "");
  });
  // Reported rather than left printing for ever.
  if (!started) failed(job.ID, printer->ID, started.error());
}

void CloudReceiptHandler::finishTestPrint(const std::string& job_id, std::string_view status,
                                          std::string_view error_text) {
  {
    std::lock_guard lock(mu_);
    // Stored before it is reported, so a repeat arriving after the report finds the outcome. The
    // new time stamp makes its age count from the end of printing.
    testPrints_[job_id] = TestPrintRecord{std::string(status), std::string(error_text), clock_.Now()};
  }
  reportAttempts(job_id, status, error_text);
}

}  // namespace qb::print
