// What staff can do to the open order: the action bar and the line that
// reports the last action, the reject dialog, and the background calls
// behind their buttons.
#include <fmt/format.h>

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/modules/incoming_orders/model/labels.h"
#include "internal/modules/incoming_orders/module.h"
#include "internal/modules/incoming_orders/service/service.h"
#include "internal/modules/incoming_orders/polling/tracker.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/panels/incoming/panel.h"
#include "internal/ui/panels/incoming/view_parts.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::incoming {

namespace {

// Index-aligned with the rejectReasons_ buttons: the dialog loops over this array and
// handleRejectEvents over the buttons, each indexing the other, so both must have the same length.
// The text is also what the backend receives as the reason, so rewording a button changes the
// request.
constexpr std::array<std::string_view, 4> kRejectReasons{"Item out of stock", "Kitchen closed",
                                                        "Too busy right now", "Order unclear"};

// What the bar says when the backend offers nothing to do.
std::string_view noActionNote(std::string_view status) {
  // Asked only when the bar has no action to show, so a status such as "accepted" gets here once
  // its steps are used up and takes the last line.
  if (status == "expired") return "This order expired before it was accepted.";
  if (status == "rejected") return "This order was rejected.";
  if (status == "pending_modification") return "Waiting for the customer to approve your changes.";
  return "No actions available for this order.";
}

// A button of the bar, 8 dp after the one before it.
toolkit::Dimensions barButton(toolkit::Context& ctx, toolkit::Widget button) {
  // The gap is on the left, so the first button of a group is set in by 8 as well.
  return toolkit::Inset{.left = 8}.Layout(ctx, button);
}

}  // namespace

// Takes no space without a message. actionErr alone picks the colour; the text itself is not
// looked at.
toolkit::Dimensions Panel::layoutActionFeedback(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                const detailState& snapshot) {
  if (snapshot.actionMsg.empty()) return {};
  return toolkit::Inset{.bottom = 10}.Layout(ctx, [&](toolkit::Context& c) {
    return toolkit::LayoutLabel(
        c, theme,
        {.sizeSp = theme.textSize * 14 / 16,
         .color = snapshot.actionErr ? components::StatusDanger : components::StatusSuccess},
        snapshot.actionMsg);
  });
}

// Builds two groups: on the left what staff can do with the order at hand (print, kitchen or
// collection, reply), on the right what the backend currently allows, or a note if that is
// nothing. Then it chooses between one line and two by measuring both groups. Clicks on these
// buttons are read by handleActionEvents.
toolkit::Dimensions Panel::layoutActionBar(toolkit::Context& ctx, const toolkit::Theme& theme,
                                           const incoming_orders::IncomingOrderDetail& detail) {
  const incoming_orders::IncomingOrderEntry& entry = detail.Entry;
  // This one list is recorded, sized for and drawn, so index i means the same step in all three.
  // The buttons only grow in number: after an order with three steps, an order with one leaves two
  // buttons undrawn, and handleActionEvents skips an index that has no recorded step.
  const std::vector<incoming_orders::FulfillmentActionOption> steps = detail.SafeFulfillmentActions();
  // A click in the next frame resolves to the step drawn now.
  fulfillmentRows_.Record(steps);
  while (fulfillmentBtns_.size() < steps.size()) fulfillmentBtns_.emplace_back();

  // A stock conflict hides the plain Accept and brings Reject along. With
  // can_resolve_stock_conflict and can_accept both set and can_reject unset, restock and reject
  // are true and accept is false.
  const bool restock = entry.CanResolveStockConflictNow();
  const bool accept = !restock && entry.CanAcceptNow();
  const bool reject = entry.CanRejectNow() || restock;
  const bool acknowledge = entry.CanAcknowledgeNow();
  // The left group does not count here: it is drawn in either case, and the note stands in for the
  // right group only.
  const bool anyAction = restock || accept || reject || acknowledge || !steps.empty();

  auto left = [&](toolkit::Context& c) {
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) {
              return barButton(b, [&](toolkit::Context& ic) {
                return components::SmallSecondaryButton(ic, theme, printBtn_, "Print Receipt");
              });
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return barButton(b, [&](toolkit::Context& ic) {
                // One place for two buttons: a meal plan's order offers collection where other
                // orders offer the kitchen.
                if (entry.ScheduledCommerce) {
                  return components::SmallSecondaryButton(ic, theme, verifyCollectionBtn_, "Verify collection");
                }
                return components::SmallSecondaryButton(ic, theme, kitchenBtn_, "Send to Kitchen");
              });
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              if (!entry.HasThread()) return toolkit::Dimensions{};
              return barButton(b, [&](toolkit::Context& ic) {
                return components::SmallSecondaryButton(ic, theme, detailReplyBtn_, "Reply on Phone");
              });
            })});
  };
  auto right = [&](toolkit::Context& c) {
    if (!anyAction) {
      return toolkit::LayoutLabel(c, theme, {.sizeSp = theme.textSize * 14 / 16, .color = components::TextSec(theme)},
                                  noActionNote(entry.Status));
    }
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) {
              // At most one of the two is set, so both share this place.
              if (!restock && !accept) return toolkit::Dimensions{};
              return barButton(b, [&](toolkit::Context& ic) {
                return restock ? components::PrimaryButton(ic, theme, restockBtn_, "Restocked — Accept")
                               : components::PrimaryButton(ic, theme, acceptBtn_, "Accept");
              });
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              if (!reject) return toolkit::Dimensions{};
              return barButton(b, [&](toolkit::Context& ic) {
                return components::DangerButton(ic, theme, rejectBtn_, "Reject");
              });
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              if (!acknowledge) return toolkit::Dimensions{};
              return barButton(b, [&](toolkit::Context& ic) {
                return components::PrimaryButton(ic, theme, acknowledgeBtn_, "Acknowledge");
              });
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return inRow(b, steps.size(), [&](toolkit::Context& rc, std::size_t i) {
                return barButton(rc, [&](toolkit::Context& ic) {
                  // The label is derived from the step's value, not from a label the backend sends
                  // along: a step "mark_weird" labelled "Weird" is drawn as "mark_weird".
                  return components::SmallOutlineButton(ic, theme, fulfillmentBtns_[i],
                                                        incoming_orders::FulfillmentActionLabel(steps[i].Value),
                                                        components::BrandPrimary);
                });
              });
            })});
  };
  return toolkit::Inset{.top = 12}.Layout(ctx, [&](toolkit::Context& c) {
    // Full width, so that kBetween can push the two groups to opposite edges.
    c.constraints.min.x = c.constraints.max.x;
    // One line where both groups fit on it; else the order's actions on a
    // line of their own below the others, never squeezed past the window.
    const toolkit::Constraints unbounded = toolkit::Constraints::Loose({c.constraints.max.x * 4, c.constraints.max.y});
    // Measured at four times the real width, so each group reports the width it wants rather than
    // one squeezed to fit. Both are laid out here and again when drawn, so left and right must not
    // change any state.
    const int oneLine =
        toolkit::Measure(c, unbounded, left).dims.size.x + toolkit::Measure(c, unbounded, right).dims.size.x;
    // With 600 available, groups of 280 and 290 make 570 and share a line; 280 and 340 make 620
    // and are stacked. An exact fit still counts as one line.
    if (oneLine <= c.constraints.max.x) {
      return toolkit::Flex{.spacing = toolkit::Spacing::kBetween, .alignment = toolkit::Alignment::kMiddle}.Layout(
          c, {toolkit::Rigid(left), toolkit::Rigid(right)});
    }
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid(left),
            toolkit::Rigid([&](toolkit::Context& b) { return toolkit::Inset{.top = 8}.Layout(b, right); })});
  });
}

// Stacks the cancel row, the preset reasons and the field for a reason of one's own. A preset is
// sent by its single click; a typed reason needs the Reject button or Enter. handleRejectEvents
// reads all of these.
toolkit::Dimensions Panel::layoutRejectDialog(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const components::Palette& palette = components::PaletteFor(theme);
  auto title = [&](toolkit::Context& c) {
    return toolkit::Inset{.bottom = 16}.Layout(c, [&](toolkit::Context& ic) {
      return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
          ic, {toolkit::Rigid([&](toolkit::Context& b) {
                 return components::SmallGhostButton(b, theme, rejectCancelBtn_, "← Cancel");
               }),
               toolkit::Rigid([&](toolkit::Context& b) {
                 return toolkit::Inset{.left = 16}.Layout(b, [&](toolkit::Context& l) {
                   return toolkit::LayoutLabel(l, theme,
                                               {.weight = toolkit::Weight::kSemiBold,
                                                .sizeSp = theme.textSize * 20 / 16,
                                                .color = palette.TextPrimary},
                                               "Reject Order");
                 });
               })});
    });
  };
  auto prompt = [&](toolkit::Context& c) {
    return toolkit::Inset{.bottom = 12}.Layout(c, [&](toolkit::Context& ic) {
      return toolkit::LayoutLabel(ic, theme, {.sizeSp = theme.textSize * 14 / 16, .color = palette.TextSecondary},
                                  "Select a reason:");
    });
  };
  auto presets = [&](toolkit::Context& c) {
    return column(c, kRejectReasons.size(), [&](toolkit::Context& rc, std::size_t i) {
      return toolkit::Inset{.bottom = 8}.Layout(rc, [&](toolkit::Context& ic) {
        return leftAligned(ic, [&](toolkit::Context& b) {
          return components::SmallSecondaryButton(b, theme, rejectReasons_[i], kRejectReasons[i]);
        });
      });
    });
  };
  auto custom = [&](toolkit::Context& c) {
    return toolkit::Inset{.top = 12}.Layout(c, [&](toolkit::Context& ic) {
      return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
          ic, {toolkit::Flexed(1,
                               [&](toolkit::Context& b) {
                                 // The style points at the panel's editor, so the typed text lives
                                 // on between frames; it is emptied when the dialog is opened, not
                                 // here.
                                 return components::BorderedEditor(
                                     b, theme, false,
                                     toolkit::DefaultEditorStyle(theme, &rejectCustom_, "Custom reason..."));
                               }),
               toolkit::Rigid([&](toolkit::Context& b) {
                 return toolkit::Inset{.left = 8}.Layout(b, [&](toolkit::Context& l) {
                   return components::SmallSecondaryButton(l, theme, rejectSubmitBtn_, "Reject");
                 });
               })});
    });
  };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid(title), toolkit::Rigid(prompt), toolkit::Rigid(presets), toolkit::Rigid(custom)});
}

// Turns the clicks on the open order's buttons into background tasks, so no request holds up the
// frame. Each task takes its own copy of the ID, because the snapshot may be gone by the time it
// runs. Buttons are not disabled while a task runs: two clicks on Accept send two requests.
void Panel::handleActionEvents(const toolkit::Context& ctx, const detailState& snapshot) {
  if (!snapshot.detail) return;
  const incoming_orders::IncomingOrderDetail& detail = *snapshot.detail;
  const std::string& id = detail.Entry.ID;
  if (acceptBtn_.Clicked(ctx)) startAction("incoming.doAccept", [id](Panel& p) { p.doAccept(id); });
  if (restockBtn_.Clicked(ctx)) startAction("incoming.doRestockAndAccept", [id](Panel& p) { p.doRestockAndAccept(id); });
  if (acknowledgeBtn_.Clicked(ctx)) startAction("incoming.doAcknowledge", [id](Panel& p) { p.doAcknowledge(id); });
  if (rejectBtn_.Clicked(ctx)) {
    {
      // The flag needs the lock because doReject clears it from a background task.
      std::lock_guard lock(mu_);
      showRejectDialog_ = true;
    }
    // Fixes which order the dialog is about, so a reason picked later goes to this order whatever
    // detail the panel holds by then.
    rejectingID_ = id;
    // Drops what was typed the last time the dialog was open.
    rejectCustom_.SetText("");
    window_.RequestRedraw();
  }
  // Goes over all buttons ever made, not only those of the current steps.
  for (std::size_t j = 0; j < fulfillmentBtns_.size(); ++j) {
    if (!fulfillmentBtns_[j].Clicked(ctx)) continue;
    // Looks in the steps recorded when the bar was drawn, not in the new snapshot. If the bar
    // showed mark_packed and mark_fulfilled and a reload left only mark_fulfilled, a click on the
    // first button still means mark_packed.
    const std::optional<incoming_orders::FulfillmentActionOption> step = fulfillmentRows_.At(static_cast<int>(j));
    // A meal plan's order is handed over through its pass, never marked here.
    if (!step || (detail.Entry.ScheduledCommerce && step->Value == "mark_fulfilled")) continue;
    // Takes the step's value by copy, since step ends with this pass of the loop.
    startAction("incoming.doFulfillmentTransition",
                [id, value = step->Value](Panel& p) { p.doFulfillmentTransition(id, value); });
  }
  // The thread is checked again because the snapshot may be newer than the bar that was clicked.
  // Clicked comes first, so the click is used up either way.
  if (detailReplyBtn_.Clicked(ctx) && detail.Entry.HasThread()) {
    openThreadHandoff(detail.Entry.Reference, detail.Entry.Thread);
    window_.RequestRedraw();
  }
  if (printBtn_.Clicked(ctx)) {
    // Takes the detail along rather than an ID, so the receipt is of the order that was open at
    // the click.
    startAction("incoming.printReceipt", [detail = snapshot.detail](Panel& p) { p.printReceipt(*detail); });
  }
  if (kitchenBtn_.Clicked(ctx)) {
    startAction("incoming.sendToKitchen", [detail = snapshot.detail](Panel& p) { p.sendToKitchen(*detail); });
  }
  // "Verify collection" opens the meal-plan pass screen once it exists.
}

// Gathers the reasons picked since the last frame, then starts one reject for each. The dialog
// stays up meanwhile; doReject closes it when its call has ended.
void Panel::handleRejectEvents(const toolkit::Context& ctx) {
  std::vector<std::string> reasons;
  for (std::size_t i = 0; i < rejectReasons_.size(); ++i) {
    if (rejectReasons_[i].Clicked(ctx)) reasons.emplace_back(kRejectReasons[i]);
  }
  // The button and Enter both feed this one flag, so using both in the same frame sends the typed
  // reason once. The loop below still reads every editor event when the button was clicked.
  bool submitted = rejectSubmitBtn_.Clicked(ctx);
  for (const toolkit::EditorEvent& event : rejectCustom_.Events(ctx)) {
    submitted |= event.kind == toolkit::EditorEvent::Kind::kSubmit;
  }
  // Sent as typed: a reason of spaces is the staff member's own.
  if (submitted && !rejectCustom_.Text().empty()) reasons.push_back(rejectCustom_.Text());
  for (std::string& reason : reasons) {
    // The ID is copied and the reason moved into the task, as the reasons vector ends with this
    // call.
    startAction("incoming.doReject",
                [id = rejectingID_, reason = std::move(reason)](Panel& p) { p.doReject(id, reason); });
  }
  // Only hides the dialog: a reject already started is not called back.
  if (rejectCancelBtn_.Clicked(ctx)) {
    {
      std::lock_guard lock(mu_);
      showRejectDialog_ = false;
    }
    window_.RequestRedraw();
  }
}

// Runs an action off the frame's thread. The task holds a shared pointer to the panel, which keeps
// it alive until the action ends even if the screen closes first. The panel must therefore be
// owned by a shared_ptr; otherwise shared_from_this throws.
void Panel::startAction(std::string name, std::function<void(Panel&)> action) {
  auto started = telemetry::SafeGo(tasks_, logger_, name,
                                   [self = shared_from_this(), action = std::move(action)] { action(*self); });
  if (!started) logger_.Warn("background task not started", {{"task", name}, {"error", started.error()}});
}

// The common path of the order actions, run inside a background task: find the store, make the
// call and wait for it, run whenSent, then report. Only a success goes on to untrack the order and
// reload it. call and whenSent are used before this returns, so callers may capture their
// arguments by reference.
void Panel::runAction(const std::string& entryID, const actionTexts& texts, bool untrack,
                      const std::function<Status(const Context&, const std::string&)>& call,
                      const std::function<void()>& whenSent) {
  Result<std::string> store = storeID();
  // Without a store there is no request, no message and no whenSent.
  if (!store) return;
  auto [ctx, cancel] = callContext();
  const Status done = call(ctx, *store);
  // The call has returned, so its context can be released; nothing below uses it.
  cancel();
  // Runs before the outcome is looked at, so it happens after a failure too. The reject dialog
  // relies on this: it closes and uncovers the failure text.
  if (whenSent) whenSent();
  if (!done) {
    // The prefix names the action and the error follows, as in "Accept failed: " and then "accept
    // order: …". Returning here leaves the order tracked and not reloaded.
    ds_.setActionResult(texts.failurePrefix + done.error().Message(), true);
    window_.RequestRedraw();
    return;
  }
  ds_.setActionResult(texts.success, false);
  // The module may have no tracker, hence the second test.
  if (untrack && module_->Tracker()) module_->Tracker()->Remove(entryID);
  // Fetches the order again, since its status and the actions it allows have changed with the
  // call.
  fetchDetail(entryID);
  window_.RequestRedraw();
}

void Panel::doAccept(const std::string& entryID) {
  runAction(entryID, {"Order accepted", "Accept failed: "}, true, [&](const Context& ctx, const std::string& store) {
    return service_->AcceptOrder(ctx, store, entryID, std::nullopt);
  });
}

// Restocking and accepting are one service call, so there is a single outcome to report; a success
// reads the same as a plain accept.
void Panel::doRestockAndAccept(const std::string& entryID) {
  runAction(entryID, {"Order accepted", "Couldn't accept: "}, true,
            [&](const Context& ctx, const std::string& store) { return service_->RestockAndAccept(ctx, store, entryID); });
}

void Panel::doAcknowledge(const std::string& entryID) {
  runAction(entryID, {"Order acknowledged", "Acknowledge failed: "}, true,
            [&](const Context& ctx, const std::string& store) { return service_->AcknowledgeOrder(ctx, store, entryID); });
}

// The one action with a whenSent step: the dialog closes once the call has ended, whether the
// backend took the reject or not.
void Panel::doReject(const std::string& entryID, const std::string& reason) {
  runAction(
      entryID, {"Order rejected", "Reject failed: "}, true,
      [&](const Context& ctx, const std::string& store) { return service_->RejectOrder(ctx, store, entryID, reason); },
      [this] {
        // This runs on the task's thread while a frame may be reading the flag.
        std::lock_guard lock(mu_);
        showRejectDialog_ = false;
      });
}

// Passes false for untrack, unlike the other actions, so a step done leaves the order in the
// tracker. The label serves both outcomes: "mark_packed" gives "Mark Packed — done" or "Mark
// Packed failed: " with the error.
void Panel::doFulfillmentTransition(const std::string& entryID, const std::string& step) {
  const std::string label = incoming_orders::FulfillmentActionLabel(step);
  runAction(entryID, {label + " — done", label + " failed: "}, false,
            [&](const Context& ctx, const std::string& store) {
              return service_->TransitionFulfillment(ctx, store, entryID, step);
            });
}

}  // namespace qb::incoming
