/*
 * Drives the till screen frame by frame: a frame applies what background tasks left in the
 * handover, starts a load if one is due, acts on clicks and draws one view. Calls to the till
 * service run as tasks that hold shared pointers to the service and the handover and do not touch
 * the panel's members, so the screen's state stays on the UI thread. Loads are numbered and only
 * the newest is applied. One submission runs at a time; success returns to the home view and
 * reloads, failure keeps the view and the typed text.
 */
#include "internal/ui/panels/till/till_panel.h"

#include <utility>

#include "internal/modules/auth/module.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/modules/till/service.h"
#include "internal/ui/panels/till/till_amount.h"
#include "internal/utf8/white_space.h"

namespace qb::till_panel {
namespace {

constexpr std::string_view kHomeView = "home";
constexpr std::string_view kOpenView = "open";
constexpr std::string_view kCloseView = "close";
constexpr std::string_view kSafeDropView = "safedrop";
constexpr std::string_view kDetailView = "detail";

void SetUpField(components::TextField& field, std::string label, std::string hint) {
  field.Label = std::move(label);
  field.Hint = std::move(hint);
  field.Editor.SetSingleLine(true);
}

std::string Trimmed(const components::TextField& field) { return std::string(utf8::TrimWhiteSpace(field.Text())); }

// The client's calls run under no deadline and are never cancelled: the
// REST client's own time-out ends them.
Context TaskContext() { return Context::Background(); }

}  // namespace

// parts.window and parts.tasks must be set: they default to null and are dereferenced here.
// Nothing is loaded yet; the first Layout does that.
TillPanel::TillPanel(TillParts parts)
    : module_(std::move(parts.module)),
      tillService_(std::move(parts.service)),
      window_(*parts.window),
      tasks_(*parts.tasks),
      logger_(std::move(parts.logger)),
      handover_(std::make_shared<TillHandover>()),
      view_(kHomeView) {
  SetUpField(floatField_, "Opening Float", "0.00");
  SetUpField(countField_, "Physical Cash Count", "0.00");
  SetUpField(notesField_, "Notes (optional)", "Shift notes...");
  SetUpField(dropAmountField_, "Drop Amount", "0.00");
  SetUpField(dropNotesField_, "Notes (optional)", "");
  scrollList_.SetAxis(toolkit::Axis::kVertical);
}

TillPanel::~TillPanel() = default;

// Clears the flag and leaves loading_ alone, so during a load the next one waits until that load
// has been applied, and several refreshes in that time bring one load.
void TillPanel::Refresh() {
  loaded_ = false;
  view_ = kHomeView;
}

// Gives an empty string when the module, its sign-in part or the store is absent.
std::string TillPanel::currency() const {
  const std::shared_ptr<auth::Module> auth = module_ ? module_->Auth() : nullptr;
  if (!auth) return {};
  const auto store = auth->State()->Store();
  return store ? store->Currency : std::string();
}

toolkit::Dimensions TillPanel::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  applyStaged();
  if (!loaded_ && !loading_) {
    // Set before the load and not undone when the task cannot start, so a failed start is not
    // tried again on each frame; Refresh or the Refresh button tries again.
    loaded_ = true;
    loadData();
  }
  // Clicks are read before drawing, so a changed view is drawn in this same frame.
  handleEvents(ctx);
  if (view_ == kOpenView) return layoutOpenShift(ctx, theme);
  if (view_ == kCloseView) return layoutCloseShift(ctx, theme);
  if (view_ == kSafeDropView) return layoutSafeDrop(ctx, theme);
  if (view_ == kDetailView) return layoutDetail(ctx, theme);
  return layoutHome(ctx, theme);
}

toolkit::Dimensions TillPanel::LayoutHomeForPreview(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return layoutHome(ctx, theme);
}

void TillPanel::applyStaged() {
  TillHandover::Staged staged = handover_->Take();
  // A submission first: a load it outdates then arrives as an older one.
  if (staged.outcome) applyOutcome(std::move(*staged.outcome));
  // Applying an outcome may have just started load 5; a load 4 taken in the same batch then fails
  // this test, and loading_ stays set until 5 arrives.
  if (staged.load && staged.load->generation == loadsStarted_) {
    // Assigned even when the lookup failed, which empties the card; a failed listing keeps the
    // former rows.
    currentShift_ = std::move(staged.load->open);
    if (staged.load->shifts) {
      myShifts_ = std::move(*staged.load->shifts);
      // The history lists completed shifts; the open one has the status card.
      std::erase_if(myShifts_, [](const till::CashShift& shift) { return shift.Status == till::kShiftOpen; });
      // Made after the open shift is removed, so that index i names the same shift in both
      // vectors.
      shiftBtns_ = std::vector<toolkit::Clickable>(myShifts_.size());
    }
    loading_ = false;
  }
  if (staged.registers) {
    if (auto* failure = std::get_if<std::string>(&*staged.registers)) {
      errorMsg_ = std::move(*failure);
    } else {
      registers_ = std::get<std::vector<till::CashRegister>>(std::move(*staged.registers));
      registerBtns_ = std::vector<toolkit::Clickable>(registers_.size());
      selectedRegister_ = 0;
      if (!registers_.empty() && !registers_.front().DefaultOpeningFloat.empty()) {
        floatField_.Editor.SetText(registers_.front().DefaultOpeningFloat);
      }
    }
  }
}

// submitting_ is cleared on both paths, or no later submission could be made. On an error the view
// and the fields stay for another try, and no load is started.
void TillPanel::applyOutcome(SubmissionOutcome outcome) {
  submitting_ = false;
  if (outcome.error) {
    errorMsg_ = std::move(*outcome.error);
    return;
  }
  switch (outcome.action) {
    case Submission::kOpen:
      currentShift_ = std::move(outcome.opened);
      break;
    case Submission::kClose:
      currentShift_.reset();
      countField_.Editor.SetText("");
      notesField_.Editor.SetText("");
      break;
    case Submission::kSafeDrop:
      dropAmountField_.Editor.SetText("");
      dropNotesField_.Editor.SetText("");
      break;
  }
  view_ = kHomeView;
  // Raises the generation, so a load asked for before this point can no longer overwrite the
  // submission's result.
  loadData();
}

void TillPanel::showView(std::string_view view) {
  view_ = view;
  errorMsg_.clear();
}

void TillPanel::handleEvents(const toolkit::Context& ctx) {
  if (backBtn_.Clicked(ctx)) {
    showView(kHomeView);
    window_.RequestRedraw();
  }
  while (refreshBtn_.Clicked(ctx)) loadData();
  if (openShiftBtn_.Clicked(ctx)) {
    showView(kOpenView);
    fetchRegisters();
  }
  if (safeDropBtn_.Clicked(ctx)) showView(kSafeDropView);
  if (closeShiftBtn_.Clicked(ctx)) showView(kCloseView);
  for (std::size_t i = 0; i < registerBtns_.size(); ++i) {
    if (registerBtns_[i].Clicked(ctx)) selectedRegister_ = static_cast<int>(i);
  }
  // A click while a submission is on its way is taken and dropped: the
  // cash-shift requests carry no idempotency key.
  if (openBtn_.Clicked(ctx) && !submitting_) submitOpenShift();
  if (closeBtn_.Clicked(ctx) && !submitting_) submitCloseShift();
  if (dropBtn_.Clicked(ctx) && !submitting_) submitSafeDrop();
  for (std::size_t i = 0; i < shiftBtns_.size(); ++i) {
    if (shiftBtns_[i].Clicked(ctx)) {
      detailShift_ = myShifts_[i];
      view_ = kDetailView;
    }
  }
}

// Loads may overlap; the number taken here tells them apart. The window captured by the task is
// the host that window_ refers to, not a member, so the task does not need the panel to be alive.
void TillPanel::loadData() {
  loading_ = true;
  errorMsg_.clear();
  window_.RequestRedraw();
  const std::uint64_t generation = ++loadsStarted_;
  auto started = telemetry::SafeGo(
      tasks_, logger_, "till.loadData",
      [service = tillService_, handover = handover_, &window = window_, logger = logger_, generation] {
        const Context ctx = TaskContext();
        LoadResult load{.generation = generation};
        if (auto open = service->CurrentOpenShift(ctx)) {
          load.open = std::move(*open);
        } else {
          logger.Warn("failed to get current shift", {{"error", open.error()}});
        }
        if (auto shifts = service->MyShifts(ctx)) {
          load.shifts = std::move(*shifts);
        } else {
          logger.Warn("failed to list my shifts", {{"error", shifts.error()}});
        }
        // Staged even when both calls failed, because applying a load is what ends loading_.
        handover->StageLoad(std::move(load));
        window.RequestRedraw();
      });
  // With no task nothing will be staged, so the flag is cleared here.
  if (!started) {
    logger_.Warn("background task not started", {{"task", "till.loadData"}, {"error", started.error()}});
    loading_ = false;
  }
}

void TillPanel::fetchRegisters() {
  auto started = telemetry::SafeGo(
      tasks_, logger_, "till.fetchRegisters", [service = tillService_, handover = handover_, &window = window_] {
        auto registers = service->ListRegisters(TaskContext());
        if (registers) {
          handover->StageRegisters(std::move(*registers));
        } else {
          handover->StageRegisters("Failed to load registers: " + registers.error().Message());
        }
        window.RequestRedraw();
      });
  if (!started) {
    logger_.Warn("background task not started", {{"task", "till.fetchRegisters"}, {"error", started.error()}});
  }
}

// handleEvents checks submitting_ before it gets here; this does not check again. The name is
// still needed for the log after SafeGo, so it is not moved.
void TillPanel::submit(std::string name, std::function<SubmissionOutcome()> call) {
  submitting_ = true;
  errorMsg_.clear();
  window_.RequestRedraw();
  auto started =
      telemetry::SafeGo(tasks_, logger_, name, [call = std::move(call), handover = handover_, &window = window_] {
        handover->StageOutcome(call());
        window.RequestRedraw();
      });
  if (!started) {
    logger_.Warn("background task not started", {{"task", name}, {"error", started.error()}});
    submitting_ = false;
    errorMsg_ = started.error().Message();
  }
}

// The register and the amount are checked before a task starts, and the values are copied into it,
// since the fields and the list may change before it runs. An amount typed as 12.345 goes out as
// 12.35.
void TillPanel::submitOpenShift() {
  if (selectedRegister_ < 0 || static_cast<std::size_t>(selectedRegister_) >= registers_.size()) {
    errorMsg_ = "Please select a register";
    return;
  }
  const auto amount = ReadShiftAmount(floatField_.Text(), kOpeningFloatField);
  if (!amount) {
    errorMsg_ = amount.error();
    return;
  }
  submit("till.submitOpenShift",
         [service = tillService_, registerID = registers_[static_cast<std::size_t>(selectedRegister_)].ID,
          amount = *amount] {
           auto shift = service->OpenShift(TaskContext(), registerID, amount);
           if (!shift) return SubmissionOutcome{.action = Submission::kOpen, .error = shift.error().Message()};
           return SubmissionOutcome{.action = Submission::kOpen, .opened = std::move(*shift)};
         });
}

// The shift is checked again because a load may have emptied currentShift_ while the form was
// open.
void TillPanel::submitCloseShift() {
  if (!currentShift_) {
    errorMsg_ = "No active shift to close";
    return;
  }
  const auto counted = ReadShiftAmount(countField_.Text(), kCashCountField);
  if (!counted) {
    errorMsg_ = counted.error();
    return;
  }
  submit("till.submitCloseShift",
         [service = tillService_, shiftID = currentShift_->ID, counted = *counted, notes = Trimmed(notesField_)] {
           auto closed = service->CloseShift(TaskContext(), shiftID, counted, notes);
           SubmissionOutcome outcome{.action = Submission::kClose};
           if (!closed) outcome.error = closed.error().Message();
           return outcome;
         });
}

// The amount is judged as it will be sent: 0.005 goes out as 0.01, while 0.004 would be 0.00 and
// is refused.
void TillPanel::submitSafeDrop() {
  if (!currentShift_) {
    errorMsg_ = "No active shift for safe drop";
    return;
  }
  const auto amount = ReadShiftAmount(dropAmountField_.Text(), kDropAmountField);
  if (!amount) {
    errorMsg_ = amount.error();
    return;
  }
  submit("till.submitSafeDrop",
         [service = tillService_, shiftID = currentShift_->ID, amount = *amount, notes = Trimmed(dropNotesField_)] {
           auto drop = service->CreateSafeDrop(TaskContext(), shiftID, amount, notes);
           SubmissionOutcome outcome{.action = Submission::kSafeDrop};
           if (!drop) outcome.error = drop.error().Message();
           return outcome;
         });
}

std::shared_ptr<TillPanel> NewTillPanel(TillParts parts) { return std::make_shared<TillPanel>(std::move(parts)); }

}  // namespace qb::till_panel
