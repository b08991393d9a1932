#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/clock/task_runner.h"
#include "internal/events/bus.h"
#include "internal/logging/logger.h"
#include "internal/modules/print/drivers/printer_driver.h"
#include "internal/modules/print/printer.h"
#include "internal/modules/print/receipt_config.h"
#include "internal/ui/panels/print/common/panel_text.h"
#include "internal/ui/panels/print/printers/printer_forms.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::print {
class PrinterRepo;
}
namespace qb::print::service {
class PrintService;
}

namespace qb::print_panels {

// A printer read for its edit form, with its receipt profile.
struct EditOpening {
  print::Printer printer;
  print::ReceiptConfig profile;
};

// What the background work left for the next frame; each part replaces an
// earlier one not yet taken.
struct Staged {
  std::optional<std::vector<print::Printer>> printers;
  std::optional<StatusReport> status;
  std::optional<std::vector<print::PrinterInfo>> discovered;
  std::optional<std::string> discoverErr;
  bool closeDelete = false;
  std::optional<SaveOutcome> addSaved;
  std::optional<SaveOutcome> editSaved;
  std::optional<EditOpening> editOpening;
};

// The Printers screen's blocking work: every task runs on the window's task
// runner with the values taken on the frame that started it, stages its
// outcome under the lock and asks for a frame. Tasks hold this object, so it
// lives until the last of them ends.
class PrintersWork final : public std::enable_shared_from_this<PrintersWork> {
 public:
  PrintersWork(print::service::PrintService& service, std::shared_ptr<print::PrinterRepo> repo,
               std::shared_ptr<events::Bus> bus, toolkit::WindowHost& window, clock::TaskRunner& tasks,
               logging::Logger logger);

  // Reads the list again. Coalesced: while one read runs, any number of
  // calls make one more read after it, none else.
  void Reload();
  void TestPrint(std::string printerID);
  void Discover();
  // Deletes the printer shown under `name`.
  void Delete(std::string printerID, std::string name);
  // Reads the printer's receipt profile for its edit form.
  void OpenEdit(print::Printer printer);
  void Save(FormKind kind, print::Printer record, PrinterFormValues values);

  // Frame thread: what was staged since the last call.
  Staged Take();
  // List reads made so far.
  std::uint64_t ListReads() const;

 private:
  // Starts `fn` through SafeGo; a refusal is logged.
  void run(const char* name, std::function<void(PrintersWork&)> fn);
  void readList();
  // Stages under the lock and asks for a frame.
  void stage(const std::function<void(Staged&)>& write);

  print::service::PrintService& service_;
  std::shared_ptr<print::PrinterRepo> repo_;
  std::shared_ptr<events::Bus> bus_;
  toolkit::WindowHost& window_;
  clock::TaskRunner& tasks_;
  logging::Logger logger_;

  mutable std::mutex mu_;
  Staged staged_;              // guarded by mu_
  bool reading_ = false;       // guarded by mu_: a list read runs
  bool readWaiting_ = false;   // guarded by mu_: and another one follows it
  std::uint64_t listReads_ = 0;  // guarded by mu_
};

}  // namespace qb::print_panels
