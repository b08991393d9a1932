#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clock/task_runner.h"
#include "internal/logging/logger.h"
#include "internal/modules/till/shift_records.h"
#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/panels/till/till_handover.h"
#include "internal/ui/shell/navigation/screens.h"
#include "internal/ui/shell/window/panel.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/layout/list.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::checkout {
class Module;
}
namespace qb::till {
class Service;
}

namespace qb::till_panel {

struct DetailLine;

// What the till screen is built from; all of it outlives the screen.
struct TillParts {
  std::shared_ptr<checkout::Module> module;  // its sign-in gives the store's currency
  std::shared_ptr<till::Service> service;    // the cash-shift client
  toolkit::WindowHost* window = nullptr;     // redraw requests
  clock::TaskRunner* tasks = nullptr;        // the client's calls
  logging::Logger logger = logging::Discard();
};

// The till screen: the staff member's open cash shift on this till, its
// safe drops and its close with the counted cash, and their recent shifts.
// All of it lives on the backend; every call of the client runs on the
// tasks, and the frame takes the results up at its start. UI thread only.
class TillPanel final : public shell::Panel, public shell::Refreshable {
 public:
  explicit TillPanel(TillParts parts);
  ~TillPanel() override;
  TillPanel(const TillPanel&) = delete;
  TillPanel& operator=(const TillPanel&) = delete;

  std::string ID() const override { return std::string(shell::kTillScreen.ID); }
  std::string Title() const override { return std::string(shell::kTillScreen.Title); }
  std::string Icon() const override { return std::string(shell::kTillScreen.Icon); }
  // Back to the home view; the next frame loads.
  void Refresh() override;
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;
  // The home view from the state as it is: no load, no staged results, no
  // input.
  toolkit::Dimensions LayoutHomeForPreview(toolkit::Context& ctx, const toolkit::Theme& theme);

 private:
  void applyStaged();
  void applyOutcome(SubmissionOutcome outcome);
  void handleEvents(const toolkit::Context& ctx);
  void showView(std::string_view view);

  void loadData();
  void fetchRegisters();
  void submitOpenShift();
  void submitCloseShift();
  void submitSafeDrop();
  // Runs `call` on the tasks as a submission; it returns the outcome.
  void submit(std::string name, std::function<SubmissionOutcome()> call);

  std::string currency() const;

  toolkit::Dimensions layoutHome(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutShiftStatus(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view currency);
  // The card's content: the open shift with its actions, or the copy and
  // "Open Shift".
  toolkit::Dimensions layoutActiveShift(toolkit::Context& ctx, const toolkit::Theme& theme,
                                        const till::CashShift& shift, std::string_view currency);
  toolkit::Dimensions layoutNoShift(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutNoShiftCopy(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutHistory(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view currency);
  toolkit::Dimensions layoutHistoryState(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::Widget content);
  toolkit::Dimensions layoutShiftRow(toolkit::Context& ctx, const toolkit::Theme& theme, int index,
                                     std::string_view currency);
  toolkit::Dimensions layoutOpenShift(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutCloseShift(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutSafeDrop(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutRegisterChoice(toolkit::Context& ctx, const toolkit::Theme& theme);
  // The error line and the submit and Cancel row every form ends with.
  toolkit::Dimensions layoutFormEnd(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::Widget submit);
  toolkit::Dimensions layoutDetail(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions sectionHeader(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view title);
  toolkit::Dimensions detailRow(toolkit::Context& ctx, const toolkit::Theme& theme, const DetailLine& line);

  std::shared_ptr<checkout::Module> module_;
  std::shared_ptr<till::Service> tillService_;
  toolkit::WindowHost& window_;
  clock::TaskRunner& tasks_;
  logging::Logger logger_;
  // Shared with the tasks under way, which may outlive a frame.
  std::shared_ptr<TillHandover> handover_;

  std::optional<till::CashShift> currentShift_;
  std::vector<till::CashRegister> registers_;
  std::vector<till::CashShift> myShifts_;
  std::vector<toolkit::Clickable> shiftBtns_;  // one per entry of myShifts_
  std::string view_;
  bool loading_ = false;            // the newest load is under way
  bool submitting_ = false;         // an open, close or safe drop is under way
  bool loaded_ = false;             // a load was started since construction or the last Refresh
  std::uint64_t loadsStarted_ = 0;  // the generation of the newest load
  std::string errorMsg_;
  int selectedRegister_ = 0;
  std::vector<toolkit::Clickable> registerBtns_;  // one per entry of registers_
  components::TextField floatField_;
  toolkit::Clickable openBtn_;
  components::TextField countField_;
  components::TextField notesField_;
  toolkit::Clickable closeBtn_;
  components::TextField dropAmountField_;
  components::TextField dropNotesField_;
  toolkit::Clickable dropBtn_;
  toolkit::Clickable backBtn_;  // every way back to the home view
  toolkit::Clickable openShiftBtn_;
  toolkit::Clickable safeDropBtn_;
  toolkit::Clickable closeShiftBtn_;
  toolkit::Clickable refreshBtn_;
  std::optional<till::CashShift> detailShift_;  // a copy: later loads leave it
  toolkit::List scrollList_;
};

// The screen in its home view, not loaded yet.
std::shared_ptr<TillPanel> NewTillPanel(TillParts parts);

}  // namespace qb::till_panel
