/*
 * Draws one page of print activity per frame and leaves every ledger call to a background task.
 * run() copies the page and printer wanted into the task, and the task answers through the shared
 * result slot and asks for a redraw. Layout takes that answer first, then starts any load that is
 * due, handles clicks against what the last frame drew, and draws last. busy_ goes up in run() and
 * comes down in apply(), or at once when the task can't start, which keeps two loads from
 * overlapping.
 */
#include "internal/ui/panels/print/history/activity_panel.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "internal/base/text.h"
#include "internal/modules/print/ledger/activity.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/page.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/print/common/panel_text.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::print_panels {

namespace {

// Item 0 of the dropdown; it pairs with the empty ID at index 0 of printerIDs_.
constexpr std::string_view kAllPrinters = "All printers";

// Statuses whose rows have nothing left to cancel.
bool finished(std::string_view status) {
  // A status outside this list counts as unfinished, so "held", "queued" and "submitted" rows all
  // get a Cancel button.
  static constexpr std::string_view kFinished[] = {"failed", "voided", "skipped", "cancelled", "completed"};
  return std::ranges::find(kFinished, status) != std::end(kFinished);
}

// "label | A1 | queued"; a completed row names who confirmed it.
std::string headline(const print::PrintActivity& row) {
  // Works on a copy, as the row is const: "shipping_label" becomes "shipping label".
  std::string kind = row.Kind;
  std::ranges::replace(kind, '_', ' ');
  std::string status = row.Status;
  // The source takes the place of the status, in capitals: "os" gives "OS completed".
  if (status == "completed") {
    status = row.CompletionSource;
    for (char& c : status) c = AsciiUpper(c);
    status += " completed";
  }
  return fmt::format("{} | {} | {}", kind, row.OrderID.empty() ? row.JobID : row.OrderID, status);
}

// "07 Mar 09:05 | Ada Obi | Shelf | 2 copies | reason" ("1 copy"), in this
// computer's zone.
std::string detail(const print::PrintActivity& row) {
  const std::time_t created = std::chrono::system_clock::to_time_t(row.CreatedAt);
  const std::string& staff = row.Attribution.StaffName;
  // The reason is formatted even when empty, so a row without one ends in " | ".
  return fmt::format("{:%d %b %H:%M} | {} | {} | {} | {}", fmt::localtime(created),
                     staff.empty() ? "Unattributed / automatic" : staff, row.PrinterName, CopiesText(row.Copies),
                     row.Reason);
}

// The context itself, or its disabled form while `busy`.
toolkit::Context inputWhile(const toolkit::Context& ctx, bool busy) { return busy ? ctx.Disabled() : ctx; }

}  // namespace

// The one slot between the task and the frame; the task fills it, the frame
// empties it. Only one task runs at a time, so the slot is always free when
// a task finishes.
class ActivityPanel::ResultSlot {
 public:
  // Called on the task's thread while the frame may be in Take(), hence the lock.
  void Put(ActivityResult result) {
    std::lock_guard lock(mu_);
    result_ = std::move(result);
  }
  // The exchange leaves the slot empty, so a result is applied once. Moving out of the optional
  // alone would leave it engaged, and the next frame would apply a hollow result.
  std::optional<ActivityResult> Take() {
    std::lock_guard lock(mu_);
    return std::exchange(result_, std::nullopt);
  }

 private:
  std::mutex mu_;
  std::optional<ActivityResult> result_;
};

// Dereferences activity, window and tasks, so none of the three may be null. No load starts here:
// the first Layout does that, as run() needs the frame's time.
ActivityPanel::ActivityPanel(ActivityParts parts)
    : activity_(*parts.activity),
      window_(*parts.window),
      tasks_(*parts.tasks),
      logger_(std::move(parts.logger)),
      printerIDs_{""},
      results_(std::make_shared<ResultSlot>()) {
  list_.SetAxis(toolkit::Axis::kVertical);
  printerDD_.Label = "Printer";
  printerDD_.Items = {std::string(kAllPrinters)};
  printerDD_.Selected = 0;
}

std::string ActivityPanel::selectedID() const {
  const int at = printerDD_.Selected;
  // The sign is tested before the cast, since -1 would turn into a huge index.
  if (at < 0 || static_cast<std::size_t>(at) >= printerIDs_.size()) return "";
  return printerIDs_[static_cast<std::size_t>(at)];
}

// Reads selectedPrinter_ and offset_ as they stand, so callers change them before the call.
void ActivityPanel::run(const toolkit::Context& ctx, ActivityAction action) {
  if (busy_) return;
  busy_ = true;
  // Counted from the start of the load and set even if the task then fails to start, so a failed
  // start is tried again after 15 s and not on each frame.
  lastRefresh_ = ctx.now;
  // The task captures no `this`. It has its own copies of the printer and offset, so the frame may
  // change the fields meanwhile, and its share of the slot keeps Put() valid even if the panel is
  // gone by then.
  auto task = [&activity = activity_, &window = window_, slot = results_, printer = selectedPrinter_,
               offset = offset_, action = std::move(action)] {
    // One limit of 40 s covers the action and all the reads after it together.
    auto [taskCtx, cancel] = WithTimeout(Context::Background(), kTaskTimeout);
    ActivityResult result;
    std::optional<Error> actionErr;
    if (action) {
      if (Status done = action(taskCtx); done) {
        result.message = "Queue updated";
      } else {
        // Kept aside and not returned early, so that the page is still loaded and shown after a
        // failed action.
        actionErr = done.error();
      }
    }
    // Read after the action, so the page already shows what the action changed.
    auto page = activity.Page(taskCtx, printer, offset);
    auto printers = activity.Printers(taskCtx);
    if (page) {
      result.jobs = std::move(*page);
      for (const print::PrintActivity& row : result.jobs) {
        // Asks once per distinct printer: 200 rows on two printers make two calls. Rows without a
        // printer ID have no queue to ask about.
        if (!row.PrinterID.empty() && !result.paused.contains(row.PrinterID)) {
          result.paused[row.PrinterID] = activity.Paused(taskCtx, row.PrinterID);
        }
      }
    }
    if (printers) result.printers = std::move(*printers);
    // One error is reported, the action's before the page's before the printers'. If only the
    // printers failed, the rows are still shown, and the dropdown is filled from them.
    if (actionErr) {
      result.err = std::move(actionErr);
    } else if (!page) {
      result.err = page.error();
    } else if (!printers) {
      result.err = printers.error();
    }
    cancel();
    // The result goes in before the redraw is asked for; the other way round, the frame could find
    // the slot empty and the result would wait for a later one.
    slot->Put(std::move(result));
    window.RequestRedraw();
  };
  if (auto started = telemetry::SafeGo(tasks_, logger_, "printActivity.run", std::move(task)); !started) {
    // No result will come to clear the flag, and with it left up every later run() would be
    // dropped.
    busy_ = false;
    logger_.Warn("background task not started", {{"task", "printActivity.run"}, {"error", started.error()}});
  }
}

// Replaces the whole loaded state, also after an error: a failed page read leaves the list empty
// with the error above it. If the remembered printer is gone the selection stays at 0, which
// Layout notices in the same frame and answers with a new load.
void ActivityPanel::apply(ActivityResult result) {
  busy_ = false;
  paused_ = std::move(result.paused);
  // The dropdown is rebuilt around the printer chosen before; no printer
  // has the empty ID of "All printers".
  const std::string remembered = selectedID();
  printerIDs_ = {""};
  printerDD_.Items = {std::string(kAllPrinters)};
  printerDD_.Selected = 0;
  // Holds the empty ID from the start, so rows without a printer add no item to the dropdown.
  std::set<std::string, std::less<>> seen{""};
  // Pushes the ID and the name together to keep both lists parallel. With P2 and then P1 added,
  // the IDs are {"", "P2", "P1"}, and a remembered P1 selects index 2.
  auto add = [&](const std::string& id, const std::string& name) {
    seen.insert(id);
    printerIDs_.push_back(id);
    printerDD_.Items.push_back(name);
    if (id == remembered) printerDD_.Selected = static_cast<int>(printerIDs_.size() - 1);
  };
  for (const print::Printer& printer : result.printers) add(printer.ID, printer.Name);
  // A printer missing from the printers' list can still be chosen while it has rows on the page;
  // its ID stands in for an empty name.
  for (const print::PrintActivity& row : result.jobs) {
    if (!seen.contains(row.PrinterID)) add(row.PrinterID, row.PrinterName.empty() ? row.PrinterID : row.PrinterName);
  }
  jobs_.clear();
  // Moves the rows out of the result, so the dropdown loop above has to come first.
  for (print::PrintActivity& row : result.jobs) {
    if (row.Queue != "expectation") jobs_.push_back(std::move(row));
  }
  // An error wins over the message: an action that worked followed by a read that failed shows the
  // read's error. A plain load has an empty message and so clears the line.
  message_ = result.err ? result.err->Message() : std::move(result.message);
}

// Made on first ask and never erased, so the reference stays valid while buttons for other jobs
// are added.
ActivityButtons& ActivityPanel::buttonsOf(const std::string& jobID) {
  auto& slot = buttons_[jobID];
  if (!slot) slot = std::make_unique<ActivityButtons>();
  return *slot;
}

// Tests each control under the input state it was last drawn with, not the current one. The while
// loops use up all pending clicks, so none is left to fire in a later frame.
void ActivityPanel::handleClicks(const toolkit::Context& ctx) {
  const toolkit::Context controls = inputWhile(ctx, drawnBusy_);
  const toolkit::Context previous = inputWhile(ctx, previousOff_);
  const toolkit::Context next = inputWhile(ctx, nextOff_);
  while (previous_.Clicked(previous)) {
    // Drops the click but keeps draining. Of two clicks on Next in one frame, the first moves the
    // offset from 0 to 200 and starts the load; the second must not move it to 400 with no load to
    // match.
    if (busy_) continue;
    offset_ = std::max(0, offset_ - kPageSize);
    run(ctx);
  }
  while (next_.Clicked(next)) {
    if (busy_) continue;
    offset_ += kPageSize;
    run(ctx);
  }
  // Comes after the pager, so a page change in this frame takes the place of the automatic
  // refresh.
  if (!busy_ && ctx.now - lastRefresh_ >= kRefreshEvery) run(ctx);
  ctx.InvalidateAt(ctx.now + kRefreshEvery);
  while (refresh_.Clicked(controls)) run(ctx);
  while (cancelWaiting_.Clicked(controls)) confirmWaiting_ = true;
  while (keepWaiting_.Clicked(controls)) confirmWaiting_ = false;
  while (confirmCancel_.Clicked(controls)) {
    confirmWaiting_ = false;
    // The selection is copied at the click, so choosing another printer while the task runs
    // doesn't change whose jobs are cancelled. The empty ID stands for every printer.
    run(ctx, [&activity = activity_, printer = selectedID()](const Context& c) {
      return activity.CancelWaiting(c, printer, "").Err;
    });
  }
  // The rows drawn in the last frame, whatever was loaded since.
  for (const print::PrintActivity& row : shown_) {
    ActivityButtons& buttons = buttonsOf(row.JobID);
    while (buttons.cancel.Clicked(controls)) {
      // The ID is copied into the action, as layoutBody clears shown_ later in this frame while
      // the task may still be waiting to run.
      run(ctx, [&activity = activity_, id = row.JobID](const Context& c) { return activity.Cancel(c, id); });
    }
    while (buttons.release.Clicked(controls)) {
      run(ctx, [&activity = activity_, id = row.JobID](const Context& c) { return activity.Release(c, id); });
    }
    while (buttons.pause.Clicked(controls)) {
      run(ctx, [&activity = activity_, printer = row.PrinterID](const Context& c) {
        // Both calls run on the task: the ledger is asked for the queue's state and given the
        // opposite, so a paused queue gets false and a running one true.
        return activity.Pause(c, printer, !activity.Paused(c, printer));
      });
    }
  }
}

// The order of steps matters: the result is applied first so that busy_ is down before a load or
// click is considered, and clicks are handled before the flags and rows they are judged by are
// replaced.
toolkit::Dimensions ActivityPanel::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  if (std::optional<ActivityResult> result = results_->Take()) apply(std::move(*result));
  if (!loaded_) {
    loaded_ = true;
    run(ctx);
  }
  // Catches both a new choice in the dropdown and the fall-back made by apply(). A choice made
  // during a load waits here until busy_ is down. The offset returns to 0, since the old one
  // counted rows of another selection.
  if (!busy_ && selectedID() != selectedPrinter_) {
    selectedPrinter_ = selectedID();
    offset_ = 0;
    run(ctx);
  }
  handleClicks(ctx);

  // These three are set after the clicks and before the drawing, so the next frame's handleClicks
  // sees how the controls really looked.
  drawnBusy_ = busy_;
  previousOff_ = busy_ || offset_ == 0;
  nextOff_ = busy_ || jobs_.size() < static_cast<std::size_t>(kPageSize);
  return components::PageScaffold(
      ctx, theme,
      {.Kicker = "PRINT",
       .Title = "Print activity",
       .Subtitle = "",
       .Action = [&](toolkit::Context& c) { return layoutHeaderActions(c, theme); }},
      [&](toolkit::Context& c) { return layoutBody(c, theme); });
}

toolkit::Dimensions ActivityPanel::layoutHeaderActions(toolkit::Context& ctx, const toolkit::Theme& theme) {
  toolkit::Context c = inputWhile(ctx, drawnBusy_);
  auto dropdown = [&](toolkit::Context& d) {
    return FixedWidth(d, 180, [&](toolkit::Context& w) { return printerDD_.Layout(w, theme); });
  };
  auto refresh = [&](toolkit::Context& b) { return components::GhostButton(b, theme, refresh_, "Refresh"); };
  auto cancel = [&](toolkit::Context& b) {
    return components::SmallDangerButton(b, theme, cancelWaiting_, "Cancel waiting");
  };
  return kMiddleRow.Layout(c, {toolkit::Rigid(SpacedRight(8, dropdown)), toolkit::Rigid(SpacedRight(8, refresh)), toolkit::Rigid(cancel)});
}

toolkit::Dimensions ActivityPanel::layoutBody(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // The rows of the selected printer, as this frame draws them.
  const std::string printer = selectedID();
  shown_.clear();
  // Filters again although the load was per printer: right after a new choice jobs_ still holds
  // the old selection's page. The rows are copied, so replacing jobs_ doesn't change what the next
  // clicks refer to.
  for (const print::PrintActivity& row : jobs_) {
    if (printer.empty() || row.PrinterID == printer) shown_.push_back(row);
  }
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) {
              // Without a confirmation to show, the child takes no space and the pager moves up.
              if (!confirmWaiting_) return toolkit::Dimensions{};
              return layoutConfirmation(c, theme);
            }),
            toolkit::Rigid([&](toolkit::Context& c) { return layoutPager(c, theme); }),
            toolkit::Rigid([&](toolkit::Context& c) {
              if (message_.empty()) return toolkit::Dimensions{};
              return BodyText(c, theme, message_, 14, theme.palette.fg);
            }),
            toolkit::Flexed(1, [&](toolkit::Context& c) {
              return list_.Layout(c, theme, static_cast<int>(shown_.size()), [&](toolkit::Context& in, int i) {
                return toolkit::Inset{.top = 8, .bottom = 12}.Layout(in, [&](toolkit::Context& r) {
                  return layoutRow(r, theme, shown_[static_cast<std::size_t>(i)]);
                });
              });
            })});
}

// Only draws the question; the answer is read by handleClicks in a later frame.
toolkit::Dimensions ActivityPanel::layoutConfirmation(toolkit::Context& ctx, const toolkit::Theme& theme) {
  toolkit::Context c = inputWhile(ctx, drawnBusy_);
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      c, {toolkit::Rigid([&](toolkit::Context& t) {
            return BodyText(t, theme,
                            "Cancel all waiting Brenk jobs for the selected printer? Already-submitted OS jobs are "
                            "unchanged.",
                            14, theme.palette.fg);
          }),
          toolkit::Rigid([&](toolkit::Context& r) {
            auto confirm = [&](toolkit::Context& b) {
              return components::SmallDangerButton(b, theme, confirmCancel_, "Confirm cancellation");
            };
            auto keep = [&](toolkit::Context& b) { return components::GhostButton(b, theme, keepWaiting_, "Keep waiting"); };
            return kMiddleRow.Layout(r, {toolkit::Rigid(SpacedRight(8, confirm)), toolkit::Rigid(keep)});
          })});
}

toolkit::Dimensions ActivityPanel::layoutPager(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Offsets are multiples of 200, so 400 gives page 3. The count is that of jobs_, not of the rows
  // filtered for the selected printer.
  const std::string page =
      fmt::format("{} jobs | page {}", jobs_.size(), offset_ / kPageSize + 1);
  auto previous = [&](toolkit::Context& b) {
    // Each button has its own flag, which already includes busy_, so that Previous can be off on
    // page 1 while Next is on.
    toolkit::Context in = inputWhile(b, previousOff_);
    return components::GhostButton(in, theme, previous_, "Previous");
  };
  auto count = [&](toolkit::Context& t) { return BodyText(t, theme, page, 12, components::TextSec(theme)); };
  auto next = [&](toolkit::Context& b) {
    toolkit::Context in = inputWhile(b, nextOff_);
    return components::GhostButton(in, theme, next_, "Next");
  };
  return kMiddleRow.Layout(ctx, {toolkit::Rigid(SpacedRight(8, previous)), toolkit::Rigid(SpacedRight(8, count)), toolkit::Rigid(next)});
}

// Decides the row's buttons from its status and its printer's pause state. The buttons themselves
// come from buttonsOf(), the same objects handleClicks asks for by job ID.
toolkit::Dimensions ActivityPanel::layoutRow(toolkit::Context& ctx, const toolkit::Theme& theme,
                                             const print::PrintActivity& row) {
  ActivityButtons& buttons = buttonsOf(row.JobID);
  const bool held = row.Status == "held";
  // A held row counts as waiting too, so it shows both Release and Cancel.
  const bool waiting = !finished(row.Status);
  // A printer the load didn't report counts as not paused; find() also avoids adding it to the
  // map.
  auto found = paused_.find(row.PrinterID);
  const bool paused = found != paused_.end() && found->second;
  // A queue is paused from a row still waiting on it; a paused one can be
  // resumed from any of its rows, as none may be waiting.
  const bool queueAction = !row.PrinterID.empty() && (waiting || paused);
  auto controls = [&](toolkit::Context& c) {
    toolkit::Context in = inputWhile(c, drawnBusy_);
    // Each control, when the row has it, with 8 dp to its right.
    auto release = [&](toolkit::Context& b) {
      if (!held) return toolkit::Dimensions{};
      return SpacedRight(8, [&](toolkit::Context& s) { return components::SmallButton(s, theme, buttons.release, "Release"); })(b);
    };
    auto cancel = [&](toolkit::Context& b) {
      if (!waiting) return toolkit::Dimensions{};
      return SpacedRight(8, [&](toolkit::Context& s) {
        return components::SmallDangerButton(s, theme, buttons.cancel, "Cancel");
      })(b);
    };
    auto pause = [&](toolkit::Context& b) {
      if (!queueAction) return toolkit::Dimensions{};
      return components::SmallGhostButton(b, theme, buttons.pause,
                                          paused ? "Resume Brenk queue" : "Pause Brenk queue");
    };
    return kMiddleRow.Layout(in, {toolkit::Rigid(release), toolkit::Rigid(cancel), toolkit::Rigid(pause)});
  };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) { return BodyText(c, theme, headline(row), 16, theme.palette.fg); }),
            toolkit::Rigid([&](toolkit::Context& c) {
              return BodyText(c, theme, detail(row), 12, components::TextSec(theme));
            }),
            toolkit::Rigid(controls)});
}

std::unique_ptr<ActivityPanel> NewActivityPanel(ActivityParts parts) {
  return std::make_unique<ActivityPanel>(std::move(parts));
}

}  // namespace qb::print_panels
