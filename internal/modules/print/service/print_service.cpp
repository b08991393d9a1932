/*
 * Polls the printers on a background task and sends test prints on the caller's. Each poll round
 * lists the printers, asks the driver about each, stores the answer and then publishes it, so a
 * listener finds the row already updated when storing succeeded. A test print picks its picture by
 * printer type and goes through the spooler's ledger when there is one. Starting and stopping are
 * serialised by poll_mu_, while the spooler pointer is atomic because it may be set while other
 * tasks read it.
 */
#include "internal/modules/print/service/print_service.h"

#include <fmt/format.h>

#include <utility>

#include "internal/clock/ticker.h"
#include "internal/modules/print/drivers/topics.h"
#include "internal/modules/print/layouts/receipt_renderer.h"
#include "internal/modules/print/testprint/test_page.h"
#include "internal/modules/print/testprint/test_receipt.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/storetime/storetime.h"

namespace qb::print::service {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kDefaultPollInterval = 10s;
constexpr std::string_view kTestPrintKind = "test";

// "10s", or "1500ms" for an interval of no whole seconds.
std::string IntervalText(std::chrono::milliseconds interval) {
  if (interval % 1s == 0ms) return fmt::format("{}s", interval / 1s);
  return fmt::format("{}ms", interval.count());
}

}  // namespace

PrintService::PrintService(std::shared_ptr<PrinterDriver> driver, print::PrinterRepo& repo, events::Bus& bus,
                           logging::Logger logger, std::chrono::milliseconds poll_interval, clock::Clock& clock)
    : driver_(std::move(driver)),
      repo_(repo),
      bus_(bus),
      logger_(std::move(logger)),
      poll_interval_(poll_interval > 0ms ? poll_interval : kDefaultPollInterval),
      clock_(clock) {
  if (auto renderer = NewRenderer()) {
    renderer_ = std::move(*renderer);
  } else {
    logger_.Warn("label renderer unavailable", {{"error", renderer.error()}});
  }
}

// The poll task uses this object, so it has to be gone before the members are destroyed.
PrintService::~PrintService() { StopPolling(); }

ReceiptConfigRead PrintService::ReceiptConfig(const Context& ctx, std::string_view printer_id) {
  // Loaded once into a local, so that the null check and the call see the same spooler even if
  // another one is set in between.
  const print::ReceiptSpooler* spooler = receipt_spooler_.load();
  return repo_.ReceiptConfig(ctx, printer_id, spooler ? spooler->ReceiptDefaults() : DefaultReceiptConfig());
}

// ---- status poll ----

void PrintService::StartPolling(const Context& ctx) {
  {
    std::lock_guard lock(poll_mu_);
    // A second loop would outlive StopPolling.
    if (cancel_poll_) return;
    auto [poll_ctx, cancel] = WithCancel(ctx);
    // StopPolling leaves the group closed, so it is opened again before a new task is started in
    // it.
    poll_task_.Open();
    auto started = telemetry::SafeGo(poll_task_, logger_, "printer.pollLoop",
                                     [this, poll_ctx] { pollLoop(poll_ctx); });
    // With cancel_poll_ left empty after a failed start, the service counts as not polling and a
    // later call can try again.
    if (!started) {
      cancel();
      logger_.Error("background task not started", {{"task", "printer.pollLoop"}, {"error", started.error()}});
      return;
    }
    // Stays set when ctx ends by itself, so polling can start again only after a call of
    // StopPolling.
    cancel_poll_ = std::move(cancel);
  }
  logger_.Info("printer status polling started", {{"interval", IntervalText(poll_interval_)}});
}

void PrintService::StopPolling() {
  {
    std::lock_guard lock(poll_mu_);
    if (!cancel_poll_) return;
    // Cancelling has to come before the wait in Close, since the loop runs until its context ends.
    // The loop never takes poll_mu_, so waiting under the lock can't block it; a call from the
    // poll task itself would wait for itself.
    std::exchange(cancel_poll_, nullptr)();
    // Under the lock, so that a new poll cannot start before this one is gone.
    poll_task_.Close();
  }
  logger_.Info("printer status polling stopped");
}

// The ticker is made after the first poll, so that the printers' state is known at once and not an
// interval later.
void PrintService::pollLoop(const Context& ctx) {
  pollOnce(ctx);
  clock::Ticker ticker(clock_, poll_interval_);
  while (ticker.Wait(ctx)) pollOnce(ctx);
}

void PrintService::pollOnce(const Context& ctx) {
  auto printers = repo_.List(ctx);
  if (!printers) {
    // Stopping is no failure of the poll.
    if (!ctx.Done()) logger_.Error("failed to list printers for status poll", {{"error", printers.error()}});
    // Ends this round only; the loop tries again at the next tick.
    return;
  }
  // Printers are asked one after another, so a slow answer delays those behind it, but a failed
  // one doesn't stop the round.
  for (const Printer& printer : *printers) {
    PrinterStatus status;
    if (auto polled = driver_->Status(ctx, printer.Address)) {
      status = std::move(*polled);
    } else {
      // The other fields keep their defaults, so a failed query is stored as offline together with
      // the reason.
      status.Error = polled.error().Message();
    }
    // A query cut short by the poll's own end says nothing about the printer.
    if (ctx.Done()) return;
    // The time this till saw the printer, not the driver's own.
    status.LastSeen = clock_.Now();
    // A failure to store is only logged, and the status is still announced below.
    if (auto stored = repo_.UpdateStatus(ctx, printer.ID, status); !stored) {
      logger_.Error("failed to update printer status", {{"id", printer.ID}, {"error", stored.error()}});
    }
    // Announced changed or not: the spoolers resume a printer's jobs on any
    // online report. A full bus drops it; the next poll announces again.
    (void)events::Publish(bus_, ctx, kPrinterStatusChanged, PrinterStatusEvent{.PrinterID = printer.ID, .Status = status});
  }
}

// ---- test prints ----

Status PrintService::TestPrint(const Context& ctx, std::string_view printer_id) {
  auto printer = repo_.Get(ctx, printer_id);
  if (!printer) return Fail(printer.error());

  // The comparison is exact, so types such as "both" or "Receipt" get the label page, as does a
  // receipt printer when there is no renderer.
  if (printer->Type == kPrinterTypeReceipt && renderer_) {
    auto profile = ReceiptConfig(ctx, printer->ID);
    // ReceiptConfig supplies a fallback profile along with Err, but a test print made with it
    // would hide that the stored profile can't be used.
    if (!profile.Err) return Fail(profile.Err.error());
    // A receipt has no fixed length: the label height is passed as 0 and the picture's own height
    // goes along in ImageHeight.
    auto image = RenderReceipt(*renderer_, TestReceiptPayload(), profile.Config);
    if (!image) return FailWrap(image.error(), "render test receipt");
    return printTestImage(ctx, *printer, image->Data,
                          PrintOpts{.Copies = 1,
                                    .LabelWidth = profile.Config.EffectiveWidthMM(),
                                    .LabelHeight = 0,
                                    .DPI = profile.Config.DPI,
                                    .ImageHeight = image->Height});
  }

  auto image = RenderTestPage(printer->DPI, printer->LabelWidthMM, printer->LabelHeightMM);
  if (!image) return Fail(image.error());
  // The stored resolution, even 0: the page itself falls back to 203 dpi.
  return printTestImage(ctx, *printer, image->Data,
                        PrintOpts{.Copies = 1,
                                  .LabelWidth = printer->LabelWidthMM,
                                  .LabelHeight = printer->LabelHeightMM,
                                  .DPI = printer->DPI,
                                  .ImageHeight = image->Height});
}

Status PrintService::printTestImage(const Context& ctx, const Printer& printer, std::span<const std::uint8_t> image,
                                    const PrintOpts& opts) {
  // One load again, so that the ledger comes from the spooler that was checked.
  const print::ReceiptSpooler* spooler = receipt_spooler_.load();
  Activity* ledger = spooler ? spooler->Ledger() : nullptr;
  if (!ledger) return driver_->Print(ctx, printer.Address, image, opts);

  // Null when the driver can't track jobs; the callback then uses the plain Print.
  TrackedPrinterDriver* tracked = AsTracked(driver_.get());
  const std::string address = printer.Address;
  // The callback captures locals and parameters by reference, so it may run only before this call
  // returns. The empty argument after the kind is the order id: a test print belongs to no order.
  return ledger->PrintExternal(ctx, kTestPrintKind, "", printer.ID, address, opts,
                               [&](const Context& c, const PrintOpts& o) -> Result<std::string> {
                                 // Prints with the options the ledger hands in, not the ones
                                 // passed to it, because the ledger adds a document name built
                                 // from the job id.
                                 if (tracked) return tracked->PrintTracked(c, address, image, o);
                                 if (auto printed = driver_->Print(c, address, image, o); !printed) {
                                   return Fail(printed.error());
                                 }
                                 // An untracked print has no job reference, and the empty string
                                 // records that.
                                 return std::string();
                               });
}

Result<std::vector<PrinterInfo>> PrintService::DiscoverPrinters(const Context& ctx) {
  return driver_->Discover(ctx);
}

Result<PNGPage> PrintService::RenderTestPage(int dpi, double width_mm, double height_mm) const {
  return testprint::RenderTestPage(dpi, width_mm, height_mm, storetime::In(clock_.Now()));
}

ReceiptPayload PrintService::TestReceiptPayload() const { return testprint::TestReceiptPayload(clock_.Now()); }

}  // namespace qb::print::service
