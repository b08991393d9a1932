// The cancellations centre's state: its opening, the two-tap arm, the
// decisions in flight and the sheet that lists the cancels.
#include "internal/ui/panels/register/voids/void_center.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

#include "internal/base/context.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/voids/inbox/void_inbox.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/layout/dialog.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::register_panel {
namespace {

constexpr float kSheetWidthDp = 640;

// The action is part of the key, so a tap on Approve cannot be confirmed by a tap on Reject in the
// same row.
std::string armKey(std::string_view action, std::string_view voidID) {
  return std::string(action) + "|" + std::string(voidID);
}

// One line of the sheet's list.
struct SheetRow {
  // The kind decides which fields hold: heading for kHeading, entry for kStore, record for kOwn.
  // The row drawing dereferences entry and record without a check, so a row of those kinds must
  // set its pointer.
  enum class Kind : std::uint8_t { kHeading, kStore, kOwn, kInboxError, kEmpty };
  Kind kind;
  std::string_view heading;
  const checkout::StoreVoid* entry = nullptr;
  bool forYou = false;
  const checkout::VoidRecord* record = nullptr;
};

// The sections in order, each under its heading when it has rows: the
// cancels the user may decide, this till's records, and the other waiting
// cancels that are not this till's own.
std::vector<SheetRow> sheetRows(const std::vector<checkout::VoidRecord>& own,
                                const std::vector<checkout::StoreVoid>& waiting, bool inboxFailed) {
  std::set<std::string, std::less<>> ownIDs;
  for (const checkout::VoidRecord& record : own) {
    // A record without a VoidID is still listed under this till, but has no id to match against
    // the waiting list.
    if (!record.VoidID.empty()) ownIDs.insert(record.VoidID);
  }
  std::vector<SheetRow> rows;
  // The heading goes first and is taken back when the section stays empty.
  auto section = [&](std::string_view heading, auto&& fill) {
    rows.push_back({.kind = SheetRow::Kind::kHeading, .heading = heading});
    const std::size_t before = rows.size();
    fill();
    if (rows.size() == before) rows.pop_back();
  };
  section("WAITING FOR YOUR APPROVAL", [&] {
    for (const checkout::StoreVoid& entry : waiting) {
      // This section does not look at ownIDs, so a cancel of this till that the user may approve
      // appears here and under THIS TILL.
      if (entry.CanApprove) {
        rows.push_back({.kind = SheetRow::Kind::kStore, .heading = {}, .entry = &entry, .forYou = true});
      }
    }
  });
  section("THIS TILL", [&] {
    for (const checkout::VoidRecord& record : own) {
      rows.push_back({.kind = SheetRow::Kind::kOwn, .heading = {}, .entry = nullptr, .forYou = false, .record = &record});
    }
  });
  section("OTHER TILLS, WAITING", [&] {
    for (const checkout::StoreVoid& entry : waiting) {
      // With a approvable, b this till's own and c neither, a is listed in the first section, b
      // only under THIS TILL and c here.
      if (!entry.CanApprove && !ownIDs.contains(entry.ID)) {
        rows.push_back({.kind = SheetRow::Kind::kStore, .heading = {}, .entry = &entry});
      }
    }
  });
  // A failed inbox does not hide this till's records: its error follows them as the last row. The
  // error stands alone only when there is nothing else, and then takes the place of the empty
  // text.
  if (rows.empty()) {
    rows.push_back({.kind = inboxFailed ? SheetRow::Kind::kInboxError : SheetRow::Kind::kEmpty, .heading = {}});
  } else if (inboxFailed) {
    rows.push_back({.kind = SheetRow::Kind::kInboxError, .heading = {}});
  }
  return rows;
}

}  // namespace

voidCenter::voidCenter(VoidHost host, std::shared_ptr<checkout::Module> module, std::unique_ptr<voidAttention> cards,
                       voidCenterSources sources)
    : host_(std::move(host)), module_(std::move(module)), cards_(std::move(cards)), sources_(std::move(sources)) {
  list_.SetAxis(toolkit::Axis::kVertical);
}

// The window may be gone already: no redraw.
voidCenter::~voidCenter() {
  if (open_) watch(false);
}

// The guard makes repeated calls harmless and keeps each Watch(true) paired with one Watch(false),
// from Close or the destructor. Clearing the arm makes a reopened sheet start with first taps.
void voidCenter::Open() {
  if (open_) return;
  open_ = true;
  armed_.clear();
  watch(true);
  redraw();
}

void voidCenter::Close() {
  if (!open_) return;
  open_ = false;
  armed_.clear();
  watch(false);
  redraw();
}

void voidCenter::watch(bool on) const {
  if (std::shared_ptr<checkout::VoidInbox> inbox = module_ ? module_->VoidInbox() : nullptr) inbox->Watch(on);
}

// A source given in sources_ wins over the module, as in waiting, inboxError and now. Without a
// source, module or manager the list is empty.
std::vector<checkout::VoidRecord> voidCenter::ownRecords() const {
  if (sources_.records) return sources_.records();
  std::shared_ptr<checkout::VoidManager> voids = module_ ? module_->Voids() : nullptr;
  return voids ? voids->Records() : std::vector<checkout::VoidRecord>{};
}

std::vector<checkout::StoreVoid> voidCenter::waiting() const {
  if (sources_.inbox.Waiting) return sources_.inbox.Waiting();
  std::shared_ptr<checkout::VoidInbox> inbox = module_ ? module_->VoidInbox() : nullptr;
  return inbox ? inbox->Waiting() : std::vector<checkout::StoreVoid>{};
}

// An empty string means that the inbox has no error; layoutSheet derives its failed state from
// that.
std::string voidCenter::inboxError() const {
  if (sources_.inbox.LastError) return sources_.inbox.LastError();
  std::shared_ptr<checkout::VoidInbox> inbox = module_ ? module_->VoidInbox() : nullptr;
  return inbox ? inbox->LastError() : "";
}

clock::SystemTime voidCenter::now() const { return sources_.now ? sources_.now() : host_.clock->Now(); }

void voidCenter::redraw() const {
  if (host_.window != nullptr) host_.window->RequestRedraw();
}

// Returns true on the tap that confirms. There is one arm for the whole sheet, so a tap on another
// row or action moves it: Approve on a, then Approve on b, then Approve on a confirms nothing.
bool voidCenter::twoTap(toolkit::Context& ctx, std::string_view action, std::string_view voidID) {
  if (isArmed(action, voidID)) {
    // The arm is used up, so one confirmation cannot let a further tap through.
    armed_.clear();
    return true;
  }
  armed_ = armKey(action, voidID);
  armedUntil_ = host_.clock->SteadyNow() + kVoidArmWindow;
  // Asks for a frame later on, as the arm runs out with time and not through an input that would
  // redraw the sheet.
  ctx.InvalidateAt(ctx.now + kVoidArmRedraw);
  return false;
}

// An expired arm may remain in armed_, since nothing clears it on time. The deadline check is what
// makes it invalid, and it uses the steady clock, so a change of the wall clock cannot stretch it.
bool voidCenter::isArmed(std::string_view action, std::string_view voidID) const {
  return !armed_.empty() && armed_ == armKey(action, voidID) && host_.clock->SteadyNow() < armedUntil_;
}

// Takes the lock itself, so it must not be called with decisions_->mu held; the same goes for
// isBusy, setErr and errFor. The redraw follows after the lock is released.
void voidCenter::setBusy(const std::string& voidID, bool busy) {
  {
    std::lock_guard lock(decisions_->mu);
    if (busy) {
      decisions_->busy.insert_or_assign(voidID, true);
    } else {
      decisions_->busy.erase(voidID);
    }
  }
  redraw();
}

bool voidCenter::isBusy(std::string_view voidID) const {
  std::lock_guard lock(decisions_->mu);
  return decisions_->busy.contains(voidID);
}

void voidCenter::setErr(const std::string& voidID, std::string text) {
  {
    std::lock_guard lock(decisions_->mu);
    // Empty text removes the entry, so the map holds only voids with a message to show.
    if (text.empty()) {
      decisions_->errs.erase(voidID);
    } else {
      decisions_->errs.insert_or_assign(voidID, std::move(text));
    }
  }
  redraw();
}

std::string voidCenter::errFor(std::string_view voidID) const {
  std::lock_guard lock(decisions_->mu);
  auto found = decisions_->errs.find(voidID);
  return found == decisions_->errs.end() ? "" : found->second;
}

// Sends one decision to the inbox in the background. The void is busy from here until the task
// ends or fails to start, and the row then shows either the inbox's new state or the stored error.
void voidCenter::decide(const std::string& action, const std::string& voidID) {
  std::shared_ptr<checkout::VoidInbox> inbox = module_ ? module_->VoidInbox() : nullptr;
  // The busy check allows one decision at a time for a void, whatever the action, so an approve
  // and a withdraw cannot run against each other.
  if (!inbox || voidID.empty() || isBusy(voidID)) return;
  // Set before the task is started: a task that finished first would clear the mark too early, and
  // the row would then stay busy.
  setBusy(voidID, true);
  setErr(voidID, "");
  // The task holds what it touches, so that it may outlive the screen. A
  // hung backend gives up at the limit rather than keep the row working.
  auto work = [decisions = decisions_, inbox, action, voidID, limit = host_.limits.decision, logger = host_.logger,
               window = host_.window] {
    auto [ctx, cancel] = WithTimeout(Context::Background(), limit);
    Result<checkout::StoreVoid> decided = action == kApprove  ? inbox->Approve(ctx, voidID, "")
                                          : action == kReject ? inbox->Reject(ctx, voidID, "")
                                                              : inbox->Withdraw(ctx, voidID);
    cancel();
    {
      // The error and the end of busy are written under one lock, so no frame shows the row ready
      // again without its error.
      std::lock_guard lock(decisions->mu);
      if (!decided) decisions->errs.insert_or_assign(voidID, plainVoidError(decided.error()));
      decisions->busy.erase(voidID);
    }
    if (!decided) logger.Warn("decide cancel", {{"verb", action}, {"void_id", voidID}, {"error", decided.error()}});
    if (window != nullptr) window->RequestRedraw();
  };
  Status started = telemetry::SafeGo(*host_.tasks, host_.logger, "checkout.decideCancel", std::move(work));
  // The task will not run, so its cleanup happens here; otherwise the row would stay busy and take
  // no more taps.
  if (!started) {
    host_.logger.Warn("decide cancel", {{"verb", action}, {"void_id", voidID}, {"error", started.error()}});
    setErr(voidID, plainVoidError(started));
    setBusy(voidID, false);
  }
}

// Turns the clicks since the last frame into decisions. Approve and reject need a second tap
// through twoTap, while withdraw goes out on the first.
void voidCenter::handleInput(toolkit::Context& ctx) {
  // Close is handled first and ends the input, so a row button tapped in the same frame decides
  // nothing in it.
  if (closeBtn_.Clicks(ctx) > 0) {
    Close();
    return;
  }
  // Every click is read, so that none is left for a later frame.
  auto tapped = [&](auto& buttons) {
    std::vector<std::string> ids;
    for (auto& [id, button] : buttons) {
      // Clicks comes first in the condition because reading takes the click. With isBusy first, a
      // tap on a busy row would wait and act once the row is free. Several clicks within one frame
      // count as a single tap, so they arm but do not confirm.
      if (button.Clicks(ctx) > 0 && !isBusy(id)) ids.push_back(id);
    }
    return ids;
  };
  for (const std::string& id : tapped(approveBtns_)) {
    if (twoTap(ctx, kApprove, id)) decide(std::string(kApprove), id);
  }
  for (const std::string& id : tapped(rejectBtns_)) {
    if (twoTap(ctx, kReject, id)) decide(std::string(kReject), id);
  }
  for (const std::string& id : tapped(withdrawBtns_)) decide(std::string(kWithdraw), id);
  // The refund and clear buttons of this till's records belong to cards_, whose own Layout is not
  // used here, so their clicks are read and their buttons pruned from this class.
  cards_->handleClicks(ctx);
}

// Keeps the buttons of any void found in either list. An id that is in own but no longer waiting
// keeps its buttons, and one that has left both loses them with their click state.
void voidCenter::pruneButtons(const std::vector<checkout::VoidRecord>& own,
                              const std::vector<checkout::StoreVoid>& waiting) {
  cards_->pruneButtons(own);
  std::set<std::string, std::less<>> keep;
  for (const checkout::StoreVoid& entry : waiting) keep.insert(entry.ID);
  for (const checkout::VoidRecord& record : own) {
    if (!record.VoidID.empty()) keep.insert(record.VoidID);
  }
  auto gone = [&](const auto& entry) { return !keep.contains(entry.first); };
  std::erase_if(approveBtns_, gone);
  std::erase_if(rejectBtns_, gone);
  std::erase_if(withdrawBtns_, gone);
}

toolkit::Dimensions voidCenter::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  if (!open_) return {};
  handleInput(ctx);
  // handleInput may just have closed the sheet, so the state is checked again before anything is
  // drawn.
  if (!open_) return {};
  // Both lists are read once, after the input, and the same copies serve pruning and drawing, so
  // the buttons kept match the rows shown.
  const std::vector<checkout::VoidRecord> own = ownRecords();
  const std::vector<checkout::StoreVoid> store = waiting();
  pruneButtons(own, store);
  return components::DialogTransition(ctx, theme, kSheetWidthDp, 1,
                                      [&](toolkit::Context& c) { return layoutSheet(c, theme, own, store); });
}

toolkit::Dimensions voidCenter::layoutSheet(toolkit::Context& ctx, const toolkit::Theme& theme,
                                            const std::vector<checkout::VoidRecord>& own,
                                            const std::vector<checkout::StoreVoid>& store) {
  // Read once for the frame, so that the choice of an error row and the text in it agree even if
  // the inbox changes meanwhile.
  const std::string inboxErr = inboxError();
  const std::vector<SheetRow> rows = sheetRows(own, store, !inboxErr.empty());
  const clock::SystemTime at = now();
  const components::Palette& palette = components::P(theme);
  // Leaves 220 dp for what surrounds the list, but gives it at least 160 dp. At density 1, a
  // height of 800 allows 580, and a height of 300 allows 160 rather than 80.
  const int listMax = std::max(ctx.Dp(160), ctx.constraints.max.y - ctx.Dp(220));

  auto title = [&](toolkit::Context& c) {
    return toolkit::Inset{.bottom = 4}.Layout(c, [&](toolkit::Context& t) {
      return toolkit::LayoutLabel(t, theme,
                                  {.stack = toolkit::FontStack::kHeading, .weight = toolkit::Weight::kSemiBold,
                                   .sizeSp = voidSp(theme, 20), .color = theme.palette.fg},
                                  "Cancellations");
    });
  };
  auto intro = [&](toolkit::Context& c) {
    return toolkit::Inset{.bottom = 10}.Layout(c, [&](toolkit::Context& t) {
      return toolkit::LayoutLabel(
          t, theme, {.sizeSp = voidSp(theme, 14), .color = palette.TextSecondary},
          "A supervisor, manager, admin or owner approves a cancel — here, in Ostrel or in the Quarn Ostrel app.");
    });
  };
  // The inbox's error under the rows, or in place of them.
  auto dangerLine = [&](toolkit::Context& c) {
    return toolkit::Inset{.top = 4}.Layout(c, [&](toolkit::Context& e) {
      return toolkit::LayoutLabel(e, theme, {.sizeSp = voidSp(theme, 14), .color = components::StatusDanger}, inboxErr);
    });
  };
  auto quietLine = [&](toolkit::Context& c, std::string_view text) {
    return toolkit::Inset{.top = 12, .bottom = 12}.Layout(c, [&](toolkit::Context& e) {
      return toolkit::LayoutLabel(e, theme, {.sizeSp = voidSp(theme, 16), .color = palette.TextSecondary}, text);
    });
  };
  auto row = [&](toolkit::Context& c, int index) {
    const SheetRow& r = rows[static_cast<std::size_t>(index)];
    switch (r.kind) {
      case SheetRow::Kind::kHeading:
        return toolkit::Inset{.top = 6, .bottom = 8}.Layout(
            c, [&](toolkit::Context& h) { return components::SectionHeader(h, theme, r.heading); });
      case SheetRow::Kind::kStore:
        return layoutStoreRow(c, theme, *r.entry, r.forYou, at);
      case SheetRow::Kind::kOwn:
        return layoutOwnRow(c, theme, *r.record);
      case SheetRow::Kind::kInboxError:
        // An error that is the only row is drawn in the quiet style of the empty text; below other
        // rows it is drawn in the danger colour.
        return rows.size() > 1 ? dangerLine(c) : quietLine(c, inboxErr);
      case SheetRow::Kind::kEmpty:
        return quietLine(c, "No cancels are waiting.");
    }
    return toolkit::Dimensions{};
  };
  auto list = [&](toolkit::Context& c) {
    // The minimum keeps the list within the space it is offered, even where the 160 dp floor is
    // larger. Longer content scrolls inside list_, so the Close button stays in view.
    c.constraints.max.y = std::min(c.constraints.max.y, listMax);
    return list_.Layout(c, theme, static_cast<int>(rows.size()), row);
  };
  auto close = [&](toolkit::Context& c) {
    return toolkit::Inset{.top = 16}.Layout(c, [&](toolkit::Context& b) {
      // Takes the full width, so that the alignment has room to place the button at the right
      // edge.
      b.constraints.min.x = b.constraints.max.x;
      return toolkit::Align(b, toolkit::Direction::kE, [&](toolkit::Context& x) {
        return components::SecondaryButton(x, theme, closeBtn_, "Close");
      });
    });
  };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid(title), toolkit::Rigid(intro), toolkit::Rigid(list), toolkit::Rigid(close)});
}

}  // namespace qb::register_panel
