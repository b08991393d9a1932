#pragma once

#include <memory>

#include "internal/base/context.h"
#include "internal/clock/real_clock.h"
#include "internal/config/provider.h"
#include "internal/events/bus.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/print/cloud/cloud_receipt_handler.h"
#include "internal/modules/print/ledger/activity.h"
#include "internal/modules/print/drivers/cups_driver.h"
#include "internal/modules/print/jobs/label_job_repo.h"
#include "internal/modules/print/jobs/label_spooler.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/jobs/receipt_job_repo.h"
#include "internal/modules/print/jobs/receipt_spooler.h"
#include "internal/modules/print/service/print_service.h"
#include "internal/store/store.h"
#include "internal/ui/shell/window/lifecycle.h"

namespace qb::auth {
class AuthState;
}

namespace qb::compose {

// What the window's print objects are built from.
struct PrintPipelineDeps {
  std::shared_ptr<store::Store> Store;
  std::shared_ptr<events::Bus> EventBus;
  std::shared_ptr<config::Provider> Config;  // the root configuration
  logging::Logger Logger;
  std::shared_ptr<connect::Module> ConnectModule;  // initialised; may be absent
  std::shared_ptr<auth::AuthState> Staff;          // may be absent
};

// The print objects of the window: they exist only while the window runs
// (a headless run prints nothing). Construction builds them without starting
// anything and hands the cloud link what it uploads and registers; the
// window starts and stops their tasks.
class PrintPipeline {
 public:
  explicit PrintPipeline(PrintPipelineDeps deps);
  PrintPipeline(const PrintPipeline&) = delete;
  PrintPipeline& operator=(const PrintPipeline&) = delete;

  // The printer status polling, the ledger's job monitor (its stop waits for
  // it; the window ends its context first), the two spoolers and, with the
  // cloud link, the backend's job handler. They must not outlive this.
  shell::WindowServices Services();

  const std::shared_ptr<print::ReceiptSpooler>& ReceiptSpooler() const { return receipt_spooler_; }
  // The offline receipt sync uploads the receipts the local API printed.
  print::ReceiptJobRepo& ReceiptJobs() { return receipt_jobs_; }
  // The dashboard reads its figures from these.
  const std::shared_ptr<print::PrinterRepo>& Printers() const { return printers_; }
  const std::shared_ptr<print::JobRepo>& LabelJobs() const { return label_jobs_; }
  // The label queue the Print Label screen submits to, and the renderer of
  // its preview.
  print::Spooler& LabelSpooler() { return *label_spooler_; }
  std::shared_ptr<const print::Renderer> Renderer() const { return service_.Renderer(); }
  // The operating system's print driver, for the Shipping Labels screen's raw and PDF output.
  std::shared_ptr<print::PrinterDriver> Driver() const { return driver_; }
  // The print activity ledger the Job History and Shipping Labels screens act through.
  print::Activity& Activity() { return *activity_; }
  // Test prints, receipt profiles and queue discovery of the Printers screen.
  print::service::PrintService& Service() { return service_; }

 private:
  PrintPipelineDeps deps_;
  clock::RealClock clock_;
  std::shared_ptr<print::PrinterRepo> printers_;  // shared with the cloud link and the dashboard
  std::shared_ptr<print::JobRepo> label_jobs_;     // shared with the dashboard
  std::shared_ptr<print::CUPSDriver> driver_;
  print::service::PrintService service_;
  print::ReceiptJobRepo receipt_jobs_;
  // The ledger outlives the spoolers that hold it.
  std::unique_ptr<print::Activity> activity_;
  std::unique_ptr<print::Spooler> label_spooler_;
  std::shared_ptr<print::ReceiptSpooler> receipt_spooler_;
  std::unique_ptr<print::CloudReceiptHandler> cloud_receipts_;  // only with the cloud link
};

}  // namespace qb::compose
