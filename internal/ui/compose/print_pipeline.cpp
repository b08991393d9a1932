/*
 * Builds the window's printing objects in the order they need each other and describes to the
 * window how to start and stop them. Both spoolers share one driver, one renderer, the printer
 * repository and the spooler configuration, and report to the same activity ledger. With a cloud
 * link, its module is also handed the printers, the label spooler and the ledger, and a handler
 * for receipts sent by the backend is added. Nothing starts until the window calls the functions
 * that Services returns.
 */
#include "internal/ui/compose/print_pipeline.h"

#include "internal/ui/compose/print_attribution.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/connect/store_config/station_sync.h"
#include "internal/modules/connect/ws/ws_client.h"

namespace qb::compose {

// Members initialise in the order the header declares them, not the order written here, so deps_
// and clock_ must stay ahead of the members built from them. Store, EventBus and Config are
// dereferenced without a check and must be set; ConnectModule and Staff may be null.
PrintPipeline::PrintPipeline(PrintPipelineDeps deps)
    : deps_(std::move(deps)),
      printers_(std::make_shared<print::PrinterRepo>(*deps_.Store, clock_)),
      label_jobs_(std::make_shared<print::JobRepo>(*deps_.Store, clock_)),
      driver_(print::NewCUPSDriver(deps_.Logger, clock_)),
      service_(driver_, *printers_, *deps_.EventBus, deps_.Logger, std::chrono::milliseconds(0), clock_),
      receipt_jobs_(*deps_.Store, clock_) {
  std::shared_ptr<const print::Renderer> renderer = service_.Renderer();
  const auto spooler_cfg = print::SpoolerConfig::FromConfig(*deps_.Config, deps_.Logger);
  label_spooler_ = std::make_unique<print::Spooler>(*label_jobs_, *printers_, driver_, renderer, *deps_.EventBus,
                                                    deps_.Logger, spooler_cfg, clock_);
  receipt_spooler_ = std::make_shared<print::ReceiptSpooler>(receipt_jobs_, *printers_, driver_, renderer,
                                                             *deps_.EventBus, deps_.Logger, spooler_cfg,
                                                             print::ReceiptDefaultsFromConfig(*deps_.Config), clock_);
  // The ledger is built after the driver and both job queues, which it takes. Without a cloud link
  // the capture gets a null credential source, and store and device then come from the staff
  // session or stay empty.
  activity_ = std::make_unique<print::Activity>(*deps_.Store, driver_,
                                                AttributionCapture(deps_.ConnectModule ? deps_.ConnectModule->AuthStore()
                                                                                       : nullptr,
                                                                   deps_.Staff),
                                                clock_,
                                                print::SpoolerQueues{.Receipts = receipt_jobs_, .Labels = *label_jobs_},
                                                deps_.Logger);
  // The ledger is linked afterwards through a setter and as a raw pointer; it stays owned by
  // activity_.
  label_spooler_->SetActivity(activity_.get());
  receipt_spooler_->SetActivity(activity_.get());
  service_.SetReceiptSpooler(receipt_spooler_.get());
  if (deps_.ConnectModule) {
    deps_.ConnectModule->SetPrintDeps(printers_, label_spooler_.get());
    deps_.ConnectModule->SetPrintActivity(activity_.get());
    // The handler gets raw pointers into the cloud link's module. deps_ holds that module and is
    // declared first, so it is released only after the handler is destroyed.
    cloud_receipts_ = std::make_unique<print::CloudReceiptHandler>(
        *receipt_spooler_, *printers_, deps_.ConnectModule->StationSync().get(), deps_.ConnectModule->WSClient().get(),
        deps_.ConnectModule->WSClient().get(), *deps_.EventBus, deps_.Logger, clock_, &service_);
    if (auto staff = deps_.Staff) {
      // The name is looked up on each call rather than fixed here, because nobody needs to be
      // signed in yet when the pipeline is built. With no store selected it is empty.
      cloud_receipts_->SetStoreNameFunc([staff] {
        auto store = staff->Store();
        return store ? store->Name : std::string();
      });
    }
  }
}

// The functions capture this pipeline by pointer. A spooler that fails to start is only logged, as
// the start functions return nothing to the window.
shell::WindowServices PrintPipeline::Services() {
  shell::WindowServices services{
      .printerPolling = {[this](const Context& ctx) { service_.StartPolling(ctx); }, [this] { service_.StopPolling(); }},
      .printActivity = {[this](const Context& ctx) { activity_->Start(ctx); }, [this] { activity_->Stop(); }},
      .labelSpooler = {[this](const Context& ctx) {
                         if (auto started = label_spooler_->Start(ctx); !started) {
                           deps_.Logger.Error("label spooler start failed", {{"error", started.error()}});
                         }
                       },
                       [this] { label_spooler_->Stop(); }},
      .receiptSpooler = {[this](const Context& ctx) {
                           if (auto started = receipt_spooler_->Start(ctx); !started) {
                             deps_.Logger.Error("receipt spooler start failed", {{"error", started.error()}});
                           }
                         },
                         [this] { receipt_spooler_->Stop(); }},
  };
  // Without the cloud link this entry keeps its default value.
  if (cloud_receipts_) {
    services.cloudReceiptHandler = {[this](const Context&) { cloud_receipts_->Start(); },
                                    [this] { cloud_receipts_->Stop(); }};
  }
  return services;
}

}  // namespace qb::compose
