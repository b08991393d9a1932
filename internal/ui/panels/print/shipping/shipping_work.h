#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/clock/task_runner.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/endpoints/shipping_labels.h"
#include "internal/modules/print/drivers/printer_driver.h"
#include "internal/modules/print/printer.h"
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

// What the Shipping Labels screen's tasks share with its frame.
struct ShippingState {
  std::vector<connect::ShippingLabelListItem> labels;
  bool loading = false;
  int printingIdx = -1;  // the row being printed; -1 for none
  std::string statusMsg;
  bool statusErr = false;
};

// The Shipping Labels screen's blocking work: the printer and label loads
// and the two print flows, each on the window's task runner with copies of
// what the frame showed. Tasks hold this object, so it lives until the last
// of them ends.
class ShippingWork final : public std::enable_shared_from_this<ShippingWork> {
 public:
  // The limit of a backend call for the list or one label, unless told
  // otherwise: a hung call would keep its row printing for good.
  static constexpr std::chrono::milliseconds kBackendTimeout = std::chrono::seconds(30);

  ShippingWork(std::shared_ptr<connect::Module> connect, std::shared_ptr<print::PrinterRepo> printers,
               std::shared_ptr<print::PrinterDriver> driver, platform::Desktop& desktop, toolkit::WindowHost& window,
               clock::TaskRunner& tasks, logging::Logger logger,
               std::chrono::milliseconds backendTimeout = kBackendTimeout);

  // The ledger every print goes through; before the first print.
  void SetActivity(print::Activity* activity) { activity_ = activity; }
  // Whether the device is paired; the credential store answers from memory.
  bool Paired() const;

  void LoadPrinters();
  void LoadLabels();
  // Marks row `index` as printing and prints the label shown there, to the
  // printer selected (none: the PDF goes to the system viewer); false, and
  // nothing starts, while another row prints.
  bool PrintZPL(int index, connect::ShippingLabelListItem label, std::optional<print::Printer> printer);
  bool PrintPDF(int index, connect::ShippingLabelListItem label, std::optional<print::Printer> printer);
  void ClearStatus();
  // Removes this program's label PDFs older than `age` from the temporary folder.
  void RemoveOldPDFs(std::chrono::hours age);

  // Frame thread: a copy of the shared state, and the printers loaded since
  // the last call.
  ShippingState State() const;
  std::optional<std::vector<print::Printer>> TakePrinters();

 private:
  using Flow = void (ShippingWork::*)(const connect::ShippingLabelListItem&, const std::optional<print::Printer>&);

  bool startPrint(const char* name, int index, connect::ShippingLabelListItem label,
                  std::optional<print::Printer> printer, Flow flow);
  void printZPL(const connect::ShippingLabelListItem& label, const std::optional<print::Printer>& printer);
  void printPDF(const connect::ShippingLabelListItem& label, const std::optional<print::Printer>& printer);
  // Records the print in the ledger and runs `output` through it.
  Status printTrackedCarrier(const connect::ShippingLabelListItem& label, const print::Printer& printer,
                             const std::function<Status(const Context&, const print::PrintOpts&)>& output);
  // Hands the PDF to the system viewer.
  void openPDF(std::string_view bytes);
  void readLabels();
  void report(std::string text, bool failure);
  void run(const char* name, std::function<void(ShippingWork&)> fn);

  std::shared_ptr<connect::Module> connect_;
  std::shared_ptr<print::PrinterRepo> printers_;
  std::shared_ptr<print::PrinterDriver> driver_;
  platform::Desktop& desktop_;
  toolkit::WindowHost& window_;
  clock::TaskRunner& tasks_;
  logging::Logger logger_;
  std::chrono::milliseconds backendTimeout_;
  print::Activity* activity_ = nullptr;

  mutable std::mutex mu_;
  ShippingState state_;                                     // guarded by mu_
  std::optional<std::vector<print::Printer>> loadedPrinters_;  // guarded by mu_
};

}  // namespace qb::print_panels
