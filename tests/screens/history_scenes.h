#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "tests/screens/stage_look.h"
#include "internal/base/error.h"
#include "tests/screens/printers_scenes.h"

namespace qb::screens {

// The Job History or the Shipping Labels screen in one state, as the window
// shows it in tools mode. The scenes run in order over one database: the
// empty label history comes before any job is stored.
struct HistoryScene {
  std::string_view name;
  std::string_view screen = "job_history";  // or "print_shipping"
  // Job History: "labels" or "activity".
  std::string_view view = "labels";
  bool jobs = true;              // label jobs and ledger rows of every status stored
  bool expanded = false;         // labels: the failed row expanded, its error shown
  std::string_view filter;       // labels: the filter item chosen
  bool confirm = false;          // activity: the cancel confirmation
  std::string_view printer;      // activity: the printer chosen in the dropdown
  // Shipping Labels:
  bool labelPrinter = true;  // a label printer stored
  bool paired = true;
  bool printing = false;  // a print of the first label under way
};

std::span<const HistoryScene> HistoryScenes();

class HistoryParts;

// Both screens in the main layout of one window, made again for each scene.
class HistoryStage {
 public:
  [[nodiscard]] static Result<std::unique_ptr<HistoryStage>> New(const StageLook& look);
  ~HistoryStage();

  [[nodiscard]] Result<PrintersShots> Shoot(const HistoryScene& scene);

 private:
  HistoryStage() = default;
  [[nodiscard]] Result<PrintersShots> shootHistory(const HistoryScene& scene);
  [[nodiscard]] Result<PrintersShots> shootShipping(const HistoryScene& scene);

  std::unique_ptr<HistoryParts> parts_;
};

}  // namespace qb::screens
