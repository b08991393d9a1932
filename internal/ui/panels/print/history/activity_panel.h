#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/clock/task_runner.h"
#include "internal/logging/logger.h"
#include "internal/modules/print/ledger/print_activity.h"
#include "internal/modules/print/printer.h"
#include "internal/ui/components/inputs/dropdown.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/layout/list.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::print {
class Activity;
}

namespace qb::print_panels {

// A row's buttons, kept under its job ID so that a row keeps its press
// state across reloads.
struct ActivityButtons {
  toolkit::Clickable cancel, release, pause;
};

// What a load (after its action, when one was given) hands the frame.
struct ActivityResult {
  std::vector<print::Printer> printers;
  std::map<std::string, bool, std::less<>> paused;  // printer ID to whether its queue is paused
  std::vector<print::PrintActivity> jobs;
  std::string message;
  std::optional<Error> err;
};

// An operation on the ledger run before a load.
using ActivityAction = std::function<Status(const Context& ctx)>;

// What the activity view is built from; all of it outlives the view and its tasks.
struct ActivityParts {
  print::Activity* activity = nullptr;
  toolkit::WindowHost* window = nullptr;
  clock::TaskRunner* tasks = nullptr;
  logging::Logger logger = logging::Discard();
};

// The print activity ledger page by page and per printer, with its queue
// controls: cancel, release, pause or resume a printer, cancel all waiting
// work. One load or action runs at a time on a background task; it reloads
// itself every 15 s while it is drawn.
class ActivityPanel {
 public:
  // Rows per page of the ledger.
  static constexpr int kPageSize = 200;
  // A load or action ends with the context's error after this.
  static constexpr auto kTaskTimeout = std::chrono::seconds(40);
  // How often the view reloads itself while drawn.
  static constexpr auto kRefreshEvery = std::chrono::seconds(15);

  explicit ActivityPanel(ActivityParts parts);
  ActivityPanel(const ActivityPanel&) = delete;
  ActivityPanel& operator=(const ActivityPanel&) = delete;

  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme);

  // What the view holds, for its tests.
  bool busy() const { return busy_; }
  int offset() const { return offset_; }
  const std::string& message() const { return message_; }
  const std::vector<print::PrintActivity>& jobs() const { return jobs_; }
  const components::Dropdown& printerDropdown() const { return printerDD_; }
  bool confirmWaiting() const { return confirmWaiting_; }

 private:
  class ResultSlot;

  // Starts a load, after the action when one is given; dropped while busy.
  void run(const toolkit::Context& ctx, ActivityAction action = {});
  void apply(ActivityResult result);
  // The printer ID selected in the dropdown; "" for all printers or when
  // the selection lies outside the list.
  std::string selectedID() const;
  void handleClicks(const toolkit::Context& ctx);
  ActivityButtons& buttonsOf(const std::string& jobID);

  toolkit::Dimensions layoutHeaderActions(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutBody(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutConfirmation(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutPager(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutRow(toolkit::Context& ctx, const toolkit::Theme& theme, const print::PrintActivity& row);

  print::Activity& activity_;
  toolkit::WindowHost& window_;
  clock::TaskRunner& tasks_;
  logging::Logger logger_;

  toolkit::List list_;
  toolkit::Clickable refresh_, cancelWaiting_, confirmCancel_, keepWaiting_, previous_, next_;
  bool confirmWaiting_ = false;
  int offset_ = 0;
  std::string selectedPrinter_;  // the printer the shown page was loaded for
  components::Dropdown printerDD_;
  std::vector<std::string> printerIDs_;  // parallel to the dropdown's items
  std::map<std::string, bool, std::less<>> paused_;
  std::map<std::string, std::unique_ptr<ActivityButtons>, std::less<>> buttons_;
  std::vector<print::PrintActivity> jobs_;
  // The rows drawn in the last frame: clicks act on these, whatever was loaded since.
  std::vector<print::PrintActivity> shown_;
  std::shared_ptr<ResultSlot> results_;
  bool busy_ = false;
  // How the last frame drew the controls: a click counts only on a control
  // that took input when it was drawn.
  bool drawnBusy_ = false;
  bool previousOff_ = true, nextOff_ = true;
  bool loaded_ = false;
  std::string message_;
  clock::SteadyTime lastRefresh_{};
};

// The view over the ledger, "All printers" selected, nothing loaded.
std::unique_ptr<ActivityPanel> NewActivityPanel(ActivityParts parts);

}  // namespace qb::print_panels
