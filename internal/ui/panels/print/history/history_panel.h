#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/clock/clock.h"
#include "internal/clock/task_runner.h"
#include "internal/events/bus.h"
#include "internal/logging/logger.h"
#include "internal/modules/print/jobs/label_job.h"
#include "internal/ui/components/inputs/dropdown.h"
#include "internal/ui/components/inputs/radio_group.h"
#include "internal/ui/components/row_index.h"
#include "internal/ui/panels/print/history/activity_panel.h"
#include "internal/ui/shell/window/panel.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/layout/list.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::print {
class Activity;
class JobRepo;
class Spooler;
}  // namespace qb::print

namespace qb::print_panels {

class HistoryWork;
struct HistoryStaged;

// What the Job History screen is built from; all of it outlives the screen
// and the tasks it starts.
struct HistoryParts {
  std::shared_ptr<print::JobRepo> jobRepo;
  print::Spooler* spooler = nullptr;  // the label print queue
  std::shared_ptr<events::Bus> bus;   // may be absent: nothing reloads on its own
  toolkit::WindowHost* window = nullptr;
  clock::TaskRunner* tasks = nullptr;  // reloads and actions
  clock::Clock* clock = nullptr;       // wall time: the rows' ages and reprint keys
  logging::Logger logger = logging::Discard();
};

// Where staff see the till's local print work: every print of the ledger
// with its queue controls, or the recent label jobs with retry, cancel,
// reprint and void.
class HistoryPanel final : public shell::Panel, public shell::Refreshable {
 public:
  // The two views of the radio switch.
  static constexpr std::string_view kActivityView = "activity";
  static constexpr std::string_view kLabelsView = "labels";

  explicit HistoryPanel(HistoryParts parts);
  ~HistoryPanel() override;
  HistoryPanel(const HistoryPanel&) = delete;
  HistoryPanel& operator=(const HistoryPanel&) = delete;

  // Builds the activity view over the ledger, which outlives the screen,
  // and selects it.
  void SetActivity(print::Activity* activity);

  std::string ID() const override { return "job_history"; }
  std::string Title() const override { return "Job History"; }
  std::string Icon() const override { return "history"; }
  // Reloads the label jobs and empties the status line.
  void Refresh() override;
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;
  // Ends the five bus subscriptions.
  void Cleanup();

  // What the screen holds, for its tests.
  const std::string& view() const { return view_.Value; }
  const std::string& statusMsg() const { return statusMsg_; }
  bool statusErr() const { return statusErr_; }
  int expandedIdx() const { return expandedIdx_; }
  const std::vector<print::PrintJob>& jobs() const { return jobs_; }
  ActivityPanel* activityPanel() const { return activityPanel_.get(); }
  // List reads made so far.
  std::uint64_t ListReads() const;

 private:
  // What a row draws that only its job decides, made once per list.
  struct RowText;

  void apply(HistoryStaged staged);
  // The rows' age texts at `now`, remade when the second has changed.
  void updateAges(std::chrono::system_clock::time_point now);
  void handleClicks(const toolkit::Context& ctx);
  toolkit::Dimensions layoutLabels(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutHeaderActions(toolkit::Context& ctx, const toolkit::Theme& theme, bool activeJobs);
  toolkit::Dimensions layoutBody(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutJobRow(toolkit::Context& ctx, const toolkit::Theme& theme, int index);
  toolkit::Dimensions layoutJobActions(toolkit::Context& ctx, const toolkit::Theme& theme, int index);

  std::unique_ptr<ActivityPanel> activityPanel_;
  print::Activity* activity_ = nullptr;
  components::RadioGroup view_;
  std::shared_ptr<HistoryWork> work_;
  toolkit::WindowHost& window_;
  clock::TaskRunner& tasks_;
  clock::Clock& clock_;
  logging::Logger logger_;

  std::vector<print::PrintJob> jobs_;
  std::vector<RowText> rowTexts_;   // one per job
  std::vector<std::string> ages_;   // one per job, at agesAt_
  std::optional<std::chrono::seconds> agesAt_;
  bool rowsStale_ = true;           // jobs_ replaced since rows_ was recorded
  bool loaded_ = false;
  toolkit::List list_;
  components::Dropdown filterDD_;
  components::RowIndex<print::PrintJob> rows_;  // the rows drawn in the last frame
  std::deque<toolkit::Clickable> retryBtns_, cancelBtns_, reprintBtns_, expandBtns_, voidBtns_;
  int expandedIdx_ = -1;
  toolkit::Clickable refreshBtn_, cancelAllBtn_;
  std::string statusMsg_;
  bool statusErr_ = false;
  std::vector<events::UnsubscribeFunc> unsubscribers_;
};

// The screen, subscribed to the five label-job topics, filter "All", no row
// expanded. SetActivity gives it its activity view.
std::shared_ptr<HistoryPanel> NewHistoryPanel(HistoryParts parts);

}  // namespace qb::print_panels
