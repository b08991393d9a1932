#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "internal/clock/task_runner.h"
#include "internal/events/bus.h"
#include "internal/logging/logger.h"
#include "internal/modules/print/drivers/printer_driver.h"
#include "internal/modules/print/printer.h"
#include "internal/ui/components/inputs/dropdown.h"
#include "internal/ui/components/row_index.h"
#include "internal/ui/panels/print/printers/hosted_stations.h"
#include "internal/ui/panels/print/printers/printer_forms.h"
#include "internal/ui/shell/window/panel.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/layout/list.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::print {
class PrinterRepo;
}
namespace qb::print::service {
class PrintService;
}

namespace qb::print_panels {

class PrintersWork;
struct Staged;

// What the Printers screen is built from; all of it outlives the screen.
struct PrintersParts {
  print::service::PrintService* printService = nullptr;  // test prints, profiles, discovery
  std::shared_ptr<print::PrinterRepo> printerRepo;
  std::shared_ptr<events::Bus> bus;  // may be absent
  toolkit::WindowHost* window = nullptr;
  clock::TaskRunner* tasks = nullptr;  // the window's blocking work
  logging::Logger logger = logging::Discard();
};

// Where staff manage the printers of this till: the list with live status,
// test prints, the add and edit forms, deletion, and whether this till
// hosts station tickets for the store.
class PrintersPanel final : public shell::Panel, public shell::Refreshable {
 public:
  explicit PrintersPanel(PrintersParts parts);
  ~PrintersPanel() override;
  PrintersPanel(const PrintersPanel&) = delete;
  PrintersPanel& operator=(const PrintersPanel&) = delete;

  std::string ID() const override { return "printers"; }
  std::string Title() const override { return "Printers"; }
  std::string Icon() const override { return "print"; }
  // Reloads the list and empties the status line.
  void Refresh() override;
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;
  // Ends the "printer.status.changed" subscription.
  void Cleanup();

  // Frame thread: the banner of hosted stations shows while `hosted` is
  // set; an absent `distributed` counts as not distributed.
  void SetHostedStations(HostedStationsFunc hosted, DistributedFunc distributed);

  // List reads made so far, for tests and benchmarks of the coalescing.
  std::uint64_t ListReads() const;

 private:
  enum class Section : std::uint8_t { kHeader, kStatus, kAddForm, kEditForm, kDeleteConfirm, kHosted, kEmpty, kCard };

  void apply(Staged staged);
  void handleClicks(const toolkit::Context& ctx);
  void startEdit(int index);
  void saveNewPrinter();
  void saveEditPrinter();
  void confirmDelete();
  void report(std::string text, bool failure);
  std::vector<Section> sections() const;
  toolkit::Dimensions layoutSection(toolkit::Context& ctx, const toolkit::Theme& theme, Section section, int card);
  toolkit::Dimensions layoutHeader(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutAddForm(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutPrinterCard(toolkit::Context& ctx, const toolkit::Theme& theme, int index);
  toolkit::Dimensions layoutDeleteConfirm(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutHostedStations(toolkit::Context& ctx, const toolkit::Theme& theme);

  std::shared_ptr<PrintersWork> work_;
  events::UnsubscribeFunc unsubscribe_;

  std::vector<print::Printer> printers_;
  components::RowIndex<print::Printer> shown_;  // the cards of the last frame
  bool loaded_ = false;
  toolkit::List pageList_;
  std::deque<toolkit::Clickable> testBtns_, editBtns_, deleteBtns_;
  toolkit::Clickable refreshBtn_, addBtn_;

  bool showAdd_ = false;
  std::vector<print::PrinterInfo> discovered_;
  std::string discoverErr_;
  components::Dropdown addPrinterDD_;
  PrinterForm add_{FormKind::kAdd};

  bool showEdit_ = false;
  std::string editID_;
  PrinterForm edit_{FormKind::kEdit};

  bool showDelete_ = false;
  std::string deleteID_;
  toolkit::Clickable confirmDeleteBtn_, cancelDeleteBtn_;

  std::string statusMsg_;
  bool statusErr_ = false;

  HostedStationsFunc hostedStations_;
  DistributedFunc distributed_;
};

// The screen, subscribed to "printer.status.changed"; its add form holds
// the default receipt profile. The list loads on the first frame.
std::shared_ptr<PrintersPanel> NewPrintersPanel(PrintersParts parts);

}  // namespace qb::print_panels
