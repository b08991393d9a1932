#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/clock/task_group.h"
#include "internal/events/bus.h"
#include "internal/logging/logger.h"
#include "internal/modules/print/drivers/printer_driver.h"
#include "internal/modules/print/printer.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/receipt/receipt_payload.h"
#include "internal/modules/print/jobs/receipt_spooler.h"
#include "internal/modules/print/render/png.h"
#include "internal/modules/print/render/renderer.h"
#include "internal/modules/print/test_printer.h"

namespace qb::print::service {

// The front object of the print pipeline that the window builds once: it
// polls every configured printer's state on a background task, stores it
// and announces it on the bus; it prints test pages (a sample receipt on
// receipt printers, a drawn page on label printers) and lists the printers
// the operating system offers; and it hands out the objects it holds to the
// screens and spoolers.
//
// Test prints and discovery run on the caller's task and may overlap the
// poll. The repository, bus and clock must outlive the service.
class PrintService final : public TestPrinter {
 public:
  // A poll interval of 0 or less means 10 s. Builds the one renderer of the
  // print pipeline; when that fails "label renderer unavailable" is logged
  // at warn and the service has none (receipt test prints then print the
  // label page).
  PrintService(std::shared_ptr<PrinterDriver> driver, print::PrinterRepo& repo, events::Bus& bus,
               logging::Logger logger, std::chrono::milliseconds poll_interval, clock::Clock& clock);
  // Stops polling.
  ~PrintService() override;
  PrintService(const PrintService&) = delete;
  PrintService& operator=(const PrintService&) = delete;

  // The renderer shared with both spoolers; null when it could not be built.
  std::shared_ptr<const print::Renderer> Renderer() const { return renderer_; }
  // Null until SetReceiptSpooler.
  print::ReceiptSpooler* ReceiptSpooler() const { return receipt_spooler_.load(); }
  print::PrinterRepo& PrinterRepo() const { return repo_; }
  std::shared_ptr<PrinterDriver> Driver() const { return driver_; }
  events::Bus& Bus() const { return bus_; }
  // The spooler must outlive the service (or be unset first).
  void SetReceiptSpooler(print::ReceiptSpooler* spooler) { receipt_spooler_.store(spooler); }

  // The printer's receipt profile, with the receipt spooler's defaults (or
  // the standard profile while no spooler is set) when none is stored or
  // the stored one cannot be used; Err tells why in the latter case.
  ReceiptConfigRead ReceiptConfig(const Context& ctx, std::string_view printer_id);

  // Starts the status poll on a background task: one poll at once, then one
  // per interval until `ctx` ends or StopPolling. Once; a second call while
  // polling does nothing.
  void StartPolling(const Context& ctx);
  // Ends the poll and waits for its task; does nothing when not polling.
  void StopPolling();

  // Prints the test page that suits the printer: the sample receipt on a
  // printer of type "receipt" (when there is a renderer), else the label test
  // page at the printer's label size. Through the print activity ledger as a
  // "test" print when the receipt spooler has one, else straight to the
  // driver. Errors are returned unchanged but for "render test receipt: ...".
  [[nodiscard]] Status TestPrint(const Context& ctx, std::string_view printer_id) override;

  // The print queues the operating system offers, as the driver lists them.
  [[nodiscard]] Result<std::vector<PrinterInfo>> DiscoverPrinters(const Context& ctx);

  // The label test page at the current store time (testprint::RenderTestPage).
  [[nodiscard]] Result<PNGPage> RenderTestPage(int dpi, double width_mm, double height_mm) const;
  // The sample receipt, dated now.
  ReceiptPayload TestReceiptPayload() const;

 private:
  void pollLoop(const Context& ctx);
  void pollOnce(const Context& ctx);
  [[nodiscard]] Status printTestImage(const Context& ctx, const Printer& printer, std::span<const std::uint8_t> image,
                        const PrintOpts& opts);

  std::shared_ptr<PrinterDriver> driver_;
  print::PrinterRepo& repo_;
  events::Bus& bus_;
  logging::Logger logger_;
  std::chrono::milliseconds poll_interval_;
  clock::Clock& clock_;
  std::shared_ptr<const print::Renderer> renderer_;
  std::atomic<print::ReceiptSpooler*> receipt_spooler_{nullptr};

  std::mutex poll_mu_;      // guards cancel_poll_ and the opening and closing of poll_task_
  CancelFunc cancel_poll_;  // set while polling
  clock::TaskGroup poll_task_;  // runs the poll loop; closed while not polling
};

}  // namespace qb::print::service
