#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clock/clock.h"
#include "internal/clock/task_runner.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/endpoints/shipping_labels.h"
#include "internal/modules/print/drivers/printer_driver.h"
#include "internal/modules/print/printer.h"
#include "internal/ui/components/inputs/dropdown.h"
#include "internal/ui/components/row_index.h"
#include "internal/ui/panels/print/shipping/shipping_work.h"
#include "internal/ui/shell/window/panel.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/layout/list.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::connect {
class Module;
}
namespace qb::platform {
class Desktop;
}
namespace qb::print {
class Activity;
class PrinterRepo;
}  // namespace qb::print

namespace qb::print_panels {

// What the Shipping Labels screen is built from; all of it outlives the
// screen and the tasks it starts.
struct ShippingParts {
  std::shared_ptr<connect::Module> connectModule;  // may be absent: the device is not paired
  std::shared_ptr<print::PrinterRepo> printerRepo;
  std::shared_ptr<print::PrinterDriver> driver;
  platform::Desktop* desktop = nullptr;  // opens a PDF with the system viewer
  toolkit::WindowHost* window = nullptr;
  clock::TaskRunner* tasks = nullptr;  // loads, prints and files
  clock::Clock* clock = nullptr;       // wall time: the rows' ages
  logging::Logger logger = logging::Discard();
  std::chrono::milliseconds backendTimeout = ShippingWork::kBackendTimeout;  // the list or one label
};

// A label's creation time from its RFC 3339 text (fractional seconds, "Z"
// or a numeric offset); the zero time when it is empty or unreadable.
std::chrono::system_clock::time_point ParseShippingTime(std::string_view text);

// Where staff print the carriers' shipping labels the backend holds for the
// store, as raw ZPL or as a PDF, on a label printer or through the system
// viewer. Every print goes through the print activity ledger.
class ShippingPanel final : public shell::Panel, public shell::Refreshable {
 public:
  // This program's temporary label PDFs older than this are removed when
  // the screen is built.
  static constexpr std::chrono::hours kPDFsKept{24};

  explicit ShippingPanel(ShippingParts parts);

  void SetActivity(print::Activity* activity);

  std::string ID() const override { return "print_shipping"; }
  std::string Title() const override { return "Shipping Labels"; }
  std::string Icon() const override { return "shipping"; }
  // Reloads the label printers and the labels, and empties the status line.
  void Refresh() override;
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;

  // What the screen holds, for its tests.
  const ShippingState& state() const { return state_; }
  const components::Dropdown& printerDropdown() const { return printerDropdown_; }

 private:
  void applyPrinters(std::vector<print::Printer> printers);
  std::optional<print::Printer> selectedPrinter() const;
  void handleClicks(const toolkit::Context& ctx);
  toolkit::Dimensions layoutBody(toolkit::Context& ctx, const toolkit::Theme& theme, bool paired);
  toolkit::Dimensions layoutLabelRow(toolkit::Context& ctx, const toolkit::Theme& theme, int index);

  std::shared_ptr<ShippingWork> work_;
  clock::Clock& clock_;

  ShippingState state_;  // as taken at this frame's start
  bool loaded_ = false;
  std::vector<print::Printer> printers_;
  bool printersReady_ = false;
  components::Dropdown printerDropdown_;
  toolkit::Clickable refreshBtn_;
  std::deque<toolkit::Clickable> printZPLBtns_, printPDFBtns_;
  components::RowIndex<connect::ShippingLabelListItem> rows_;  // the rows drawn in the last frame
  toolkit::List list_;
};

// The screen, nothing loaded; its old temporary PDFs are being removed.
std::shared_ptr<ShippingPanel> NewShippingPanel(ShippingParts parts);

}  // namespace qb::print_panels
