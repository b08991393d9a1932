/*
 * Does the slow work of the shipping labels screen away from drawing: it loads printers and
 * labels, and fetches a label to print it or open it in a viewer. Public calls queue tasks that
 * hold a shared pointer to this object, so it must be owned by one. Tasks leave results in state_
 * and loadedPrinters_ under mu_ and then ask for a redraw; the screen collects them with State and
 * TakePrinters. Only one print runs at a time, guarded by printingIdx, and each passes through the
 * activity ledger, which must be set beforehand.
 */
#include "internal/ui/panels/print/shipping/shipping_work.h"

#include <span>

#include "internal/base/context.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/print/ledger/activity.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/platform/desktop.h"
#include "internal/ui/panels/print/shipping/label_pdf_file.h"

namespace qb::print_panels {

namespace {

// Gives a view of the same memory without copying, so the text must outlive the span.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// The desktop, window and task runner are kept as references and must outlive this object,
// including tasks still queued. The connect module may be null, which counts as not paired.
ShippingWork::ShippingWork(std::shared_ptr<connect::Module> connect, std::shared_ptr<print::PrinterRepo> printers,
                           std::shared_ptr<print::PrinterDriver> driver, platform::Desktop& desktop,
                           toolkit::WindowHost& window, clock::TaskRunner& tasks, logging::Logger logger,
                           std::chrono::milliseconds backendTimeout)
    : connect_(std::move(connect)),
      printers_(std::move(printers)),
      driver_(std::move(driver)),
      desktop_(desktop),
      window_(window),
      tasks_(tasks),
      logger_(std::move(logger)),
      backendTimeout_(backendTimeout) {}

// The captured self keeps the object alive until fn has run, even if the screen is closed
// meanwhile. A task that cannot start is only logged, and the status line stays as it was.
void ShippingWork::run(const char* name, std::function<void(ShippingWork&)> fn) {
  auto started = telemetry::SafeGo(tasks_, logger_, name, [self = shared_from_this(), fn = std::move(fn)] { fn(*self); });
  if (!started) logger_.Warn("background task not started", {{"task", name}, {"error", started.error()}});
}

void ShippingWork::report(std::string text, bool failure) {
  {
    std::lock_guard lock(mu_);
    state_.statusMsg = std::move(text);
    state_.statusErr = failure;
  }
  // Asked for after mu_ is released, so that drawing can take the lock through State.
  window_.RequestRedraw();
}

// No link, no credential store and credentials that fail to load all count as unpaired.
bool ShippingWork::Paired() const {
  if (!connect_) return false;
  std::shared_ptr<connect::AuthStore> credentials = connect_->AuthStore();
  return credentials && credentials->Load(Context::Background()).has_value();
}

// Returns a copy, so the caller can draw from it without holding the lock while tasks go on
// writing.
ShippingState ShippingWork::State() const {
  std::lock_guard lock(mu_);
  return state_;
}

// Hands over each loaded list once. An empty optional means nothing new since the last call, while
// an empty vector means the load found no printers.
std::optional<std::vector<print::Printer>> ShippingWork::TakePrinters() {
  std::lock_guard lock(mu_);
  return std::exchange(loadedPrinters_, std::nullopt);
}

void ShippingWork::ClearStatus() {
  std::lock_guard lock(mu_);
  state_.statusMsg.clear();
  state_.statusErr = false;
}

void ShippingWork::RemoveOldPDFs(std::chrono::hours age) {
  run("shipping.removeOldPDFs", [age](ShippingWork&) {
    // The cutoff is worked out when the task runs. With an age of 24 hours at noon, it is noon of
    // the day before.
    RemoveLabelPDFs(TempFolder(), std::filesystem::file_time_type::clock::now() - age);
  });
}

void ShippingWork::LoadPrinters() {
  run("shipping.loadPrinters", [](ShippingWork& w) {
    auto listed = w.printers_->ListByType(Context::Background(), print::kPrinterTypeLabel);
    if (!listed) {
      // A failed load goes to the log only, and the screen keeps the printers it already has.
      w.logger_.Error("failed to load printers for shipping panel", {{"error", listed.error()}});
      return;
    }
    {
      std::lock_guard lock(w.mu_);
      w.loadedPrinters_ = std::move(*listed);
    }
    w.window_.RequestRedraw();
  });
}

void ShippingWork::LoadLabels() {
  run("shipping.loadLabels", [](ShippingWork& w) { w.readLabels(); });
}

// Runs on the calling task, both for a plain load and after a successful print. When unpaired it
// returns before touching the state, so the loading flag is never raised. Passing that check also
// means connect_ is not null below.
void ShippingWork::readLabels() {
  if (!Paired()) return;
  {
    std::lock_guard lock(mu_);
    state_.loading = true;
  }
  window_.RequestRedraw();
  auto [ctx, cancel] = WithTimeout(Context::Background(), backendTimeout_);
  auto listed = connect_->APIClient()->GetShippingLabels(ctx, "");
  // The call has returned, so the timer behind the deadline is released right away.
  cancel();
  {
    std::lock_guard lock(mu_);
    state_.loading = false;
    // Success leaves the status line alone, so "Label sent to ..." survives the reload after a
    // print. Failure sets the message but keeps the labels loaded before.
    if (listed) {
      state_.labels = std::move(*listed);
    } else {
      state_.statusMsg = "Failed to load shipping labels: " + listed.error().Message();
      state_.statusErr = true;
    }
  }
  // Still correct after the move above: moving the list out leaves the result in its success
  // state.
  if (!listed) logger_.Error("failed to load shipping labels", {{"error", listed.error()}});
  window_.RequestRedraw();
}

bool ShippingWork::PrintZPL(int index, connect::ShippingLabelListItem label, std::optional<print::Printer> printer) {
  return startPrint("shipping.printZPL", index, std::move(label), std::move(printer), &ShippingWork::printZPL);
}

bool ShippingWork::PrintPDF(int index, connect::ShippingLabelListItem label, std::optional<print::Printer> printer) {
  return startPrint("shipping.printPDF", index, std::move(label), std::move(printer), &ShippingWork::printPDF);
}

bool ShippingWork::startPrint(const char* name, int index, connect::ShippingLabelListItem label,
                              std::optional<print::Printer> printer, Flow flow) {
  {
    std::lock_guard lock(mu_);
    // The test and the claim happen under one lock, so two quick clicks cannot both start a print.
    // -1 means no row is printing.
    if (state_.printingIdx != -1) return false;
    state_.printingIdx = index;
  }
  window_.RequestRedraw();
  // The task owns its label and printer, so a reload that replaces the lists does not affect a
  // print under way. The row is released only after the whole flow, including its reload of the
  // labels.
  auto task = [self = shared_from_this(), label = std::move(label), printer = std::move(printer), flow] {
    ((*self).*flow)(label, printer);
    {
      std::lock_guard lock(self->mu_);
      self->state_.printingIdx = -1;
    }
    self->window_.RequestRedraw();
  };
  if (auto started = telemetry::SafeGo(tasks_, logger_, name, std::move(task)); !started) {
    std::lock_guard lock(mu_);
    // The task that would have released the row never runs, so it is done here; otherwise every
    // later print would be refused.
    state_.printingIdx = -1;
    logger_.Warn("background task not started", {{"task", name}, {"error", started.error()}});
  }
  return true;
}

// Wraps one output call in a ledger entry under the shipment's id, such as "shipment:sh-1". The
// ledger decides whether output runs: for a paused printer it fails without calling it.
Status ShippingWork::printTrackedCarrier(const connect::ShippingLabelListItem& label, const print::Printer& printer,
                                         const std::function<Status(const Context&, const print::PrintOpts&)>& output) {
  if (activity_ == nullptr) return Fail("no print activity ledger");
  return activity_->PrintExternal(Context::Background(), "shipping_label", "shipment:" + label.ShipmentPublicID,
                                  printer.ID, printer.Address, print::PrintOpts{.Copies = 1},
                                  [&output](const Context& ctx, const print::PrintOpts& opts) -> Result<std::string> {
                                    // No operating-system job to follow.
                                    if (Status sent = output(ctx, opts); !sent) return Fail(sent.error());
                                    return std::string();
                                  });
}

void ShippingWork::printZPL(const connect::ShippingLabelListItem& label, const std::optional<print::Printer>& printer) {
  // Checked before any request, since raw ZPL has nowhere else to go. A PDF without a printer can
  // still be viewed.
  if (!printer) return report("Select a label printer first", true);
  if (!connect_) return report("Device not paired", true);
  report("Fetching label...", false);
  // The limit covers the fetch only; the print that follows runs under its own context.
  auto [ctx, cancel] = WithTimeout(Context::Background(), backendTimeout_);
  auto fetched = connect_->APIClient()->GetShippingLabel(ctx, label.ShipmentPublicID);
  cancel();
  if (!fetched) return report("Fetch failed: " + fetched.error().Message(), true);
  if (!fetched->IsZPL()) return report("No ZPL available for this label \u2014 use Print PDF instead", true);
  // The driver gets only a view of this text, so it has to stay alive until the print call
  // returns.
  const std::string zpl = fetched->LabelZPL;
  Status printed = printTrackedCarrier(label, *printer, [&](const Context& c, const print::PrintOpts& opts) {
    return driver_->PrintRaw(c, printer->Address, bytesOf(zpl), opts);
  });
  // Tested before the general failure, so the user is pointed to the other button instead of
  // seeing a driver error.
  if (!printed && printed.error().Is(print::ErrRawUnsupported)) {
    return report("Raw ZPL printing isn't supported on this platform \u2014 use Print PDF instead", true);
  }
  if (!printed) return report("Print failed: " + printed.error().Message(), true);
  report("Label sent to " + printer->Address, false);
  // The backend's word on the printed flag.
  readLabels();
}

void ShippingWork::printPDF(const connect::ShippingLabelListItem& label, const std::optional<print::Printer>& printer) {
  if (!connect_) return report("Device not paired", true);
  report("Fetching label...", false);
  auto [ctx, cancel] = WithTimeout(Context::Background(), backendTimeout_);
  auto fetched = connect_->APIClient()->GetShippingLabel(ctx, label.ShipmentPublicID);
  cancel();
  if (!fetched) return report("Fetch failed: " + fetched.error().Message(), true);
  // Goes by the address and not by the label's format, so a label without a stated format can
  // still be printed as a PDF.
  if (fetched->LabelURL.empty()) return report("No PDF available for this label", true);
  auto downloaded = connect_->APIClient()->FetchLabelFile(Context::Background(), fetched->LabelURL);
  if (!downloaded) return report("Download failed: " + downloaded.error().Message(), true);
  // An error page or another kind of file goes neither to a printer nor to a viewer.
  if (!IsPDF(*downloaded)) return report("Download failed: label file is not a PDF", true);
  if (printer) {
    Status printed = printTrackedCarrier(label, *printer, [&](const Context& c, const print::PrintOpts& opts) {
      return driver_->PrintPDF(c, printer->Address, bytesOf(*downloaded), opts);
    });
    if (printed) {
      report("Label sent to " + printer->Address, false);
      readLabels();
      return;
    }
    // Only a driver that cannot print PDFs falls through to the viewer. Other failures, such as a
    // paused queue, end here with no file saved.
    if (!printed.error().Is(print::ErrPDFUnsupported)) return report("Print failed: " + printed.error().Message(), true);
  }
  openPDF(*downloaded);
}

// The file is left in place after opening, because the viewer reads it on its own time;
// RemoveOldPDFs clears it away later. It also stays when the viewer cannot be started.
void ShippingWork::openPDF(std::string_view bytes) {
  auto saved = SaveLabelPDF(TempFolder(), bytes);
  if (!saved) return report("Could not save label PDF: " + saved.error().Message(), true);
  if (Status opened = desktop_.OpenPath(*saved); !opened) {
    return report("Could not open label PDF: " + opened.error().Message(), true);
  }
  report("Opened label PDF for manual printing", false);
}

}  // namespace qb::print_panels
