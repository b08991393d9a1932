// The two action forms on an own duty: mark it unavailable, or hand its
// work over with the tasks in progress; the checks before anything is sent.
#include <algorithm>
#include <set>

#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/feedback/loading.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/panels/duties/panel.h"
#include "internal/ui/panels/duties/texts.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/utf8/white_space.h"

namespace qb::duties {
namespace {

using toolkit::Rigid;

// An upcoming duty can only be marked unavailable, and an ended or replaced one can only be handed
// over; a duty scheduled now allows both.
bool unavailableAllowed(std::string_view status) { return status == kScheduledNow || status == kUpcoming; }
bool handoverAllowed(std::string_view status) {
  return status == kScheduledNow || status == kEnded || status == kReplaced;
}

// Every page of the duty's tasks in progress, each task once. Stops at the
// context's end and at a page that announces a next one but adds nothing.
void walkTaskPages(const Context& ctx, dutyAPI& client, const std::string& store, const std::string& duty,
                   result& r) {
  // Task IDs kept so far, across all pages, so a task that shifts onto a later page between two
  // requests is not listed twice.
  std::set<std::string, std::less<>> seen;
  std::vector<connect::DutyTask> kept;
  r.err.reset();
  for (std::int64_t page = 1;; ++page) {
    // Checked before each request, so a cancelled scope ends the walk between pages.
    if (std::optional<Error> ended = ctx.Err()) {
      r.err = *ended;
      break;
    }
    auto got = client.GetDutyTasksPage(ctx, store, duty, page);
    if (!got) {
      r.err = got.error();
      break;
    }
    std::size_t added = 0;
    for (connect::DutyTask& task : got->Results) {
      if (task.ID.empty() || task.Status != "in_progress" || task.DutyAssignmentID != duty) continue;
      // The ID is recorded before the task is moved into the kept list, because the move may empty
      // it.
      if (!seen.insert(task.ID).second) continue;
      kept.push_back(std::move(task));
      ++added;
    }
    // The last page has an absent or empty Next. This test comes before the one on added, so a
    // last page without new tasks is a normal end.
    if (!got->Next || got->Next->empty()) break;
    // Without this stop, a server that keeps repeating a page and announcing another would hold
    // the loop forever. If page 2 only repeats page 1 and still names a next page, the walk ends
    // with an error.
    if (added == 0) {
      r.err = Error("handover pagination did not advance");
      break;
    }
  }
  // Tasks gathered before an error are handed over too, but applyTasks looks at the error first
  // and leaves its list alone.
  r.tasks.Results = std::move(kept);
}

}  // namespace

// Opens a form only if the duty is still in the panel's own rows and its current state allows the
// mode; otherwise it returns and changes nothing. The row's copy of the duty is used from here on,
// not the caller's, which may be older.
void Panel::openForm(std::string_view mode, clock::SystemTime now, const connect::DutyAssignment& assignment) {
  const std::vector<dutyRow>& roster = rows();
  const auto row =
      std::find_if(roster.begin(), roster.end(), [&](const dutyRow& r) { return r.duty->ID == assignment.ID; });
  if (row == roster.end()) return;
  const connect::DutyAssignment& duty = *row->duty;
  if (mode == kModeUnavailable && row->recent) return;
  if (!scopeComplete() || stale(now) || !own(duty) || pending_) return;
  // The false stands for "not stale", which the check above has just established.
  const std::string status = duty.DisplayStatus(now, false);
  if (mode == kModeUnavailable ? !unavailableAllowed(status) : !handoverAllowed(status)) return;
  // The new serial makes apply drop the answer to a load still under way. That answer would have
  // cleared loading_, so it is cleared here; left set, it would keep Tick from loading again.
  ++serial_;
  loading_ = false;
  form_ = std::make_unique<actionForm>();
  form_->duty = duty;
  form_->mode = std::string(mode);
  list_.ScrollTo(0);
  components::TextField& notes = form_->notes;
  notes.Required = true;
  notes.Editor.SetSingleLine(false);
  const bool unavailable = mode == kModeUnavailable;
  notes.Label = unavailable ? "Reason" : "Handover notes";
  notes.Hint = unavailable ? "Tell the team why you’re unavailable." : "What should the next holder know?";
  actionError_.clear();
  actionMessage_.clear();
  // This has to come last: loadTasks needs form_ in place and stamps its request with the serial
  // raised above.
  if (!unavailable) loadTasks();
}

// Besides dropping the form, this resets refreshed_, which Tick reads as never loaded, so the
// duties are fetched again at the next chance. The raised serial discards a task list still on its
// way.
void Panel::closeForm() {
  form_.reset();
  list_.ScrollTo(0);
  ++serial_;
  loading_ = false;
  refreshed_ = {};
}

void Panel::loadTasks() {
  // One task request runs at a time, and none while a save is pending. A caller that wants a fresh
  // list has to clear taskLoading first, as apply does.
  if (!form_ || form_->taskLoading || pending_) return;
  std::shared_ptr<dutyAPI> client = client_();
  if (!client) return;
  form_->taskLoading = true;
  form_->taskError.clear();
  // The request works on copies of the store and duty IDs, because the form may be closed or
  // replaced before it ends. The duty ID in the stamp lets applyTasks match the answer to the open
  // form.
  start("duties.tasks", false,
        stamped(resultKind::kTasks, form_->duty.ID),
        [client, store = scope_.StoreID, duty = form_->duty.ID](const Context& ctx, result& r) {
          walkTaskPages(ctx, *client, store, duty, r);
        });
}

// Checks everything again at the moment of the press, since the session, the duty and the clock
// may all have moved on since the form opened. Once the checks pass, it raises the serial, marks
// the save as pending and sends the notes with the chosen tasks.
void Panel::submit(clock::SystemTime now) {
  // The session changed after the last Tick: the press is dropped and the panel moves to the new
  // scope, so notes are not sent under another identity.
  if (side_->identity() != scope_) {
    syncIdentity();
    return;
  }
  if (!form_ || pending_ || stale(now) || !own(form_->duty) || !scopeComplete()) return;
  actionForm& form = *form_;
  // The duty is looked up again in the current data; the form's copy dates from its opening or the
  // last submit.
  auto [duty, found] = find(form.duty.ID);
  if (!found || !own(duty)) {
    actionError_ = std::string(kDutyChanged);
    return;
  }
  const std::string status = duty.DisplayStatus(now, false);
  const bool handover = form.mode == kModeHandover;
  if (handover && !handoverAllowed(status)) {
    actionError_ = std::string(kDutyChanged);
    return;
  }
  form.duty = std::move(duty);
  // Notes of nothing but white space count as missing, and the error is shown on the field itself.
  std::string notes(utf8::TrimWhiteSpace(form.notes.Text()));
  if (notes.empty()) {
    form.notes.Error = std::string(kNotesMissing);
    return;
  }
  form.notes.Error.clear();
  // A handover waits for a complete task list; with a partial or failed one, tasks the user meant
  // to transfer could be left out unnoticed.
  if (handover && (form.taskLoading || !form.taskError.empty())) return;
  if (!handover && !unavailableAllowed(status)) {
    actionError_ = std::string(kDutyEnded);
    return;
  }
  std::shared_ptr<dutyAPI> client = client_();
  if (!client) return;
  std::vector<std::string> taskIDs;
  if (handover) {
    // Walking the listed tasks rather than the check boxes means only tasks in the current list
    // are sent, and only ticked ones.
    for (const connect::DutyTask& task : form.tasks) {
      if (auto box = form.selected.find(task.ID); box != form.selected.end() && box->second.Value) {
        taskIDs.push_back(task.ID);
      }
    }
    // Sorting makes the request independent of the order in which the pages listed the tasks.
    std::sort(taskIDs.begin(), taskIDs.end());
  }
  // The raised serial comes before stamped(), so the action's own answer is accepted while answers
  // to earlier loads are dropped.
  ++serial_;
  loading_ = false;
  pending_ = true;
  actionError_.clear();
  // Unlike the loads, the action asks requestContext for a guard that also demands a connection.
  start("duties.action", true, stamped(resultKind::kAction),
        [client, store = scope_.StoreID, dutyID = form.duty.ID, notes = std::move(notes), taskIDs = std::move(taskIDs),
         handover](const Context& ctx, result& r) {
          auto sent = handover ? client->HandoverDuty(ctx, store, dutyID, notes, taskIDs)
                               : client->DutyUnavailable(ctx, store, dutyID, notes);
          if (!sent) {
            r.err = sent.error();
            return;
          }
          r.snapshot = std::move(*sent);
          r.err.reset();
        });
}

toolkit::Dimensions Panel::layoutForm(toolkit::Context& ctx, const toolkit::Theme& theme) {
  actionForm& form = *form_;
  const bool handover = form.mode == kModeHandover;
  const std::string heading =
      handover ? "Hand over duty work · " + connect::DutyKindLabel(form.duty.Kind) +
                     ". Unstarted duty work follows the holder automatically. Select only the in-progress tasks to "
                     "transfer to the current eligible successor. Completed work stays attributed."
               : "Mark duty unavailable · " + connect::DutyKindLabel(form.duty.Kind) +
                     ". This ends your remaining duty interval. Quarn finds eligible scheduled cover or shows a gap "
                     "and notifies the team.";
  // With 2 tasks there are 7 rows: heading 0, notes 1, tasks 2 and 3, then task state 4, save
  // state 5 and buttons 6.
  const int tasks = static_cast<int>(form.tasks.size());
  // The heading, the notes, one check box per task, the task state, the
  // save state and the buttons.
  const int count = 2 + tasks + 3;
  return list_.Layout(ctx, theme, count, [&](toolkit::Context& c, int index) -> toolkit::Dimensions {
    // While a save is pending the notes and check boxes take no input, so what is shown stays what
    // was sent.
    toolkit::Context input = pending_ ? c.Disabled() : c;
    if (index == 0) return paragraph(c, theme, true, heading);
    if (index == 1) {
      return toolkit::Inset{.bottom = 12}.Layout(input, [&](toolkit::Context& f) { return form.notes.Layout(f, theme); });
    }
    if (index < 2 + tasks) {
      const connect::DutyTask& task = form.tasks[static_cast<std::size_t>(index - 2)];
      auto box = form.selected.find(task.ID);
      // A task without a check box takes up no space; applyTasks creates one for each task it
      // lists.
      if (box == form.selected.end()) return {};
      return box->second.Layout(input, theme);
    }
    switch (index - 2 - tasks) {
      case 0:
        return handover ? layoutTaskState(c, theme) : toolkit::Dimensions{};
      case 1:
        return layoutSaveState(c, theme);
      default:
        return layoutFormButtons(c, theme);
    }
  });
}

toolkit::Dimensions Panel::layoutTaskState(toolkit::Context& ctx, const toolkit::Theme& theme) {
  actionForm& form = *form_;
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx,
      {Rigid([&](toolkit::Context& c) {
         if (form.taskLoading) {
           return toolkit::Inset{.bottom = 8}.Layout(c, [&](toolkit::Context& r) {
             return components::LoadingRow(r, theme, "Loading in-progress duty tasks…");
           });
         }
         // The "no tasks" text needs a finished request, an empty list and no error; after a
         // failure the banner below speaks instead.
         if (!form.tasks.empty() || !form.taskError.empty()) return toolkit::Dimensions{};
         return paragraph(c, theme, false,
                          "No in-progress tasks are linked to this duty. You can save handover notes without "
                          "transferring tasks.");
       }),
       Rigid([&](toolkit::Context& c) {
         if (form.taskError.empty()) return toolkit::Dimensions{};
         return toolkit::Inset{.bottom = 8}.Layout(c, [&](toolkit::Context& b) {
           return components::StatusBanner(b, theme, components::ToneWarning,
                                           {.Title = "Handover tasks unavailable",
                                            .Message = form.taskError,
                                            .Trailing = [&](toolkit::Context& t) {
                                              return components::SecondaryButton(t, theme, retryTasksBtn_, "Try again");
                                            }});
         });
       }),
       Rigid([&](toolkit::Context& c) {
         if (form.taskMessage.empty()) return toolkit::Dimensions{};
         return toolkit::Inset{.bottom = 8}.Layout(c, [&](toolkit::Context& b) {
           return components::StatusBanner(b, theme, components::ToneWarning,
                                           {.Title = "Handover selection changed",
                                            .Message = form.taskMessage,
                                            .Trailing = std::nullopt});
         });
       })});
}

// A failed or refused save takes precedence over the stale-data hint, so at most one banner is
// shown.
toolkit::Dimensions Panel::layoutSaveState(toolkit::Context& ctx, const toolkit::Theme& theme) {
  components::StatusBannerSpec banner{.Title = "", .Message = "", .Trailing = std::nullopt};
  if (!actionError_.empty()) {
    banner = {.Title = "Duty update not saved", .Message = actionError_, .Trailing = std::nullopt};
  } else if (stale(now_)) {
    banner = {.Title = "Refresh duty coverage",
              .Message = "Your notes stay here. Connect and refresh before saving.",
              .Trailing = std::nullopt};
  }
  if (banner.Title.empty()) return {};
  return toolkit::Inset{.bottom = 8}.Layout(ctx, [&](toolkit::Context& b) {
    return components::StatusBanner(b, theme, components::ToneWarning, banner);
  });
}

// The save button is disabled under conditions that submit checks again itself, because the state
// can change between this layout and the click. Cancel is held back only while a save is pending,
// so a slow or failed task list does not trap the user in the form.
toolkit::Dimensions Panel::layoutFormButtons(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const actionForm& form = *form_;
  const bool blocked = pending_ || stale(now_) || form.taskLoading || !form.taskError.empty();
  const std::string_view label =
      pending_ ? "Saving…" : (form.mode == kModeHandover ? "Save handover" : "Mark unavailable");
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {Rigid([&](toolkit::Context& c) {
              toolkit::Context button = blocked ? c.Disabled() : c;
              return toolkit::Inset{.bottom = 8}.Layout(
                  button, [&](toolkit::Context& b) { return components::PrimaryButton(b, theme, submitBtn_, label); });
            }),
            Rigid([&](toolkit::Context& c) {
              toolkit::Context button = pending_ ? c.Disabled() : c;
              return components::SecondaryButton(button, theme, cancelBtn_, "Cancel");
            })});
}

}  // namespace qb::duties
