/*
 * Turns the panel's state into rows for the customer whose pass was checked, appending them from
 * top to bottom. The main method calls the meal's detail and action first, then the other meals,
 * then the walk-in, and passes along whether the meal took the primary button. That answer decides
 * how strong the walk-in button is and whether a closing Next customer is needed. Choices are read
 * from the panel state behind s, so a changed pick or tick shows when the rows are built again.
 */
#include <charconv>
#include <string>
#include <utility>

#include "internal/jsonx/document.h"
#include "internal/modules/checkout/cart/money_format.h"
#include "internal/ui/panels/incoming/plan_texts.h"
#include "internal/ui/panels/incoming/scheduled_panel.h"
#include "internal/ui/panels/incoming/scheduled_view.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/utf8/white_space.h"

// The customer view of a checked pass: who they are, the meal shown with
// the one action it offers, their other meals and the walk-in.
namespace qb::incoming {

namespace {

using incoming_orders::PlanOccurrence;

// Decimal text read as a number only to tell whether it is above zero.
bool aboveZero(const std::string& amount) {
  // Empty or non-numeric text fails to parse and counts as not above zero, and so does "0.00". The
  // rounding of a double does no harm, because the value is compared with zero and then dropped;
  // money is shown from the text itself.
  double value = 0;
  const auto [end, failed] = std::from_chars(amount.data(), amount.data() + amount.size(), value);
  return failed == std::errc() && value > 0;
}

// The blocker is the bare code already told as the exception.
bool sameAsException(const std::string& blockerJSON, const std::string& exceptionCode) {
  // A blocker is JSON, so the code payment_pending arrives as a quoted string. One that doesn't
  // parse or isn't plain text is never a repeat and stays visible.
  if (exceptionCode.empty()) return false;
  auto doc = jsonx::Parse(blockerJSON);
  if (!doc) return false;
  const auto text = doc->Root().AsText();
  return text && *text == exceptionCode;
}

// An empty location leaves no dangling separator: the label is then the name alone.
std::string channelLabel(const incoming_orders::PlanChannel& channel) {
  return joinNonEmpty(" · ", {channel.Name, channel.Location});
}

}  // namespace

// The first match wins: handover, then release, then check-in, so a meal that allows all three
// offers the handover. The pass spells check_in but the result is "check-in", the form the callers
// compare with. Empty means no action, which is also the answer for no meal and for a meal already
// checked in.
std::string_view nextOccurrenceAction(const PlanOccurrence* occurrence) {
  if (occurrence == nullptr) return {};
  if (occurrence->Allows("handover")) return "handover";
  if (occurrence->Allows("release")) return "release";
  if (occurrence->Allows("check_in") && !occurrence->CheckedInAt) return "check-in";
  return {};
}

// Needs a resolution, which it dereferences without a test. The name falls back from the pass to
// the meal to a plain word, so later labels never have a gap where a name belongs.
void scheduledView::customerView() {
  const incoming_orders::PlanResolution& resolution = *s.resolution;
  std::string name = resolution.Customer.Name;
  if (name.empty() && s.occurrence) name = s.occurrence->Customer.Name;
  if (name.empty()) name = "Customer";
  // The name is captured by value because the row is laid out after this method has returned.
  rows.push_back({[this, name](toolkit::Context& c) {
    return toolkit::Inset{.top = 4, .bottom = 4}.Layout(
        c, [&](toolkit::Context& ic) { return displayText(ic, th, 34, toolkit::Weight::kBold, name); });
  }});
  body(summaryLine(resolution, s.occurrence ? &*s.occurrence : nullptr));
  if (const auto& subscription = resolution.Subscription) {
    if (subscription->InGrace) muted("Extra days: book now or walk in.");
    if (subscription->Paused) muted("This meal plan is paused.");
  }
  for (const std::string& blocker : resolution.Blockers) notice(planBlocker(blocker));
  // The call both draws the meal and tells whether it has an action. With no meal the && skips it,
  // and the walk-in may take the primary button.
  const bool acted = s.occurrence && occurrenceActions(name);
  otherMeals();
  if (resolution.Allows("walk_in") && resolution.Subscription) {
    walkInSection(!acted);
  } else if (!acted) {
    primary(s.next, "Next customer");
  }
}

// The detail is drawn even when no action is left, such as for a meal already checked in; the
// result then is false.
bool scheduledView::occurrenceActions(const std::string& customer) {
  occurrenceDetail(*s.occurrence);
  const std::string_view action = nextOccurrenceAction(&*s.occurrence);
  if (action == "release") {
    primary(s.release, "Send to kitchen");
  } else if (action == "check-in") {
    primary(s.checkin, "Check in");
  } else if (action == "handover") {
    handoverControls(customer);
  }
  return !action.empty();
}

void scheduledView::occurrenceDetail(const PlanOccurrence& shown) {
  std::string when = planWindow(shown.FulfillmentStartAt, shown.FulfillmentEndAt, shown.Timezone, s.zones);
  // Place and instructions join the time with the same separator, and nothing is added when both
  // are empty.
  if (const std::string where = joinNonEmpty(" · ", {shown.Location, shown.Instructions}); !where.empty()) {
    when += " · " + where;
  }
  muted(std::move(when));
  for (const incoming_orders::PlanItem& item : shown.Items) body(planItemLabel(item));
  for (const incoming_orders::PlanExtra& extra : shown.Extras) body("Extra: " + extraLabel(extra));
  // Money due hides money paid. With 1500.00 outstanding and 3000.00 paid just the notice about
  // the 1500.00 appears, as that is what holds up the handover.
  if (aboveZero(shown.OutstandingAmount.Amount.String())) {
    notice(checkout::FormatMoney(shown.OutstandingAmount.Amount.String(), shown.OutstandingAmount.Currency) +
           " still to pay before handover.");
  } else if (aboveZero(shown.PaidAmount.Amount.String())) {
    muted("Paid " + checkout::FormatMoney(shown.PaidAmount.Amount.String(), shown.PaidAmount.Currency));
  }
  const std::string exception = shown.ExceptionCode.value_or("");
  if (!exception.empty()) notice(exceptionText(exception));
  // The exception has been told in words just above, so a blocker with the same code is skipped
  // rather than said twice.
  for (const std::string& blocker : shown.Blockers) {
    if (!sameAsException(blocker, exception)) notice(planBlocker(blocker));
  }
  if (shown.CheckedInAt) muted("Checked in " + planTime(*shown.CheckedInAt, shown.Timezone, s.zones));
  if (shown.ReceivedAt) {
    muted("Handed over " + planTime(*shown.ReceivedAt, shown.Timezone, s.zones) + " to " +
          shown.RecipientName.value_or(""));
  }
}

void scheduledView::otherMeals() {
  const auto& eligible = s.resolution->EligibleOccurrences;
  // One eligible meal that is already on screen is no choice, so the section is left out. One that
  // isn't on screen is still listed.
  const bool onlyTheShown = eligible.size() == 1 && s.occurrence && eligible.front().ID == s.occurrence->ID;
  if (eligible.empty() || onlyTheShown) return;
  heading("Meals on this pass");
  // Buttons are matched to meals by index, so there must be as many before the loop uses them.
  s.occurrenceBtns.resize(eligible.size());
  for (std::size_t i = 0; i < eligible.size(); ++i) {
    const bool showing = s.occurrence && s.occurrence->ID == eligible[i].ID;
    secondary(s.occurrenceBtns[i], (showing ? "Showing · " : "") + occurrenceChoice(eligible[i], s.zones));
  }
}

void scheduledView::handoverControls(const std::string& customer) {
  muted("Who is collecting?");
  editor(s.recipient, "Name of the person collecting");
  const std::string collector(utf8::TrimWhiteSpace(s.recipient.Text()));
  // The customer collecting in person needs no tick. Any other name does, and so does an empty
  // one, which reads "This person" until something is typed.
  if (!sameName(collector, customer)) {
    check(s.received, (collector.empty() ? std::string("This person") : collector) + " is collecting for " + customer +
                          " and has received the meal");
  }
  primary(s.handover, collector.empty() ? "Hand over" : "Hand over to " + collector);
}

// The flag is false when the meal above already holds the primary button; the walk-in then gets
// the large secondary one.
void scheduledView::walkInSection(bool primaryButton) {
  const incoming_orders::PlanResolution& resolution = *s.resolution;
  heading("Walk-in: send a meal to the kitchen now");
  const auto& selections = resolution.EligibleSelections;
  s.selectionBtns.resize(selections.size());
  const bool fixed = fixedBasket(resolution);
  for (std::size_t i = 0; i < selections.size(); ++i) {
    const incoming_orders::PlanItem& selection = selections[i];
    // A fixed basket is listed as text, unavailable items included, since they can't be picked
    // around. In a chosen one the unavailable items are left out, but i still counts them, so the
    // indexes in s.selected match the pass.
    if (fixed) {
      body((selection.Available ? "Included · " : "Not available today · ") + planItemLabel(selection));
    } else if (selection.Available) {
      const bool added = s.selected.contains(static_cast<int>(i));
      secondary(s.selectionBtns[i], (added ? "Added · " : "Add · ") + planItemLabel(selection));
    }
  }
  const auto& channels = resolution.FulfillmentChannels;
  s.channelBtns.resize(channels.size());
  if (channels.size() > 1) {
    for (std::size_t i = 0; i < channels.size(); ++i) {
      const bool picked = s.channel == static_cast<int>(i);
      secondary(s.channelBtns[i], (picked ? "Selected · " : "") + channelLabel(channels[i]));
    }
  } else if (channels.size() == 1) {
    // A lone channel is named but not picked here: s.channel stays as it was, and a pass without a
    // default channel is refused on sending.
    muted("Collect at " + channelLabel(channels.front()));
  }
  // The channel is an index, with -1 for none picked, so both ends are tested before it is used.
  const bool channelPicked = s.channel >= 0 && s.channel < static_cast<int>(channels.size());
  std::string readyAt = channelPicked ? channels[static_cast<std::size_t>(s.channel)].EstimatedReadyAt : "";
  // The channel's own time wins and the pass's fills in. The zone below falls back in the same
  // way, from pass to meal to subscription.
  if (readyAt.empty()) readyAt = resolution.EstimatedReadyAt;
  std::string zone = resolution.Timezone;
  if (zone.empty() && resolution.Occurrence) zone = resolution.Occurrence->Timezone;
  if (zone.empty()) zone = resolution.Subscription ? resolution.Subscription->Timezone : "UTC";
  check(s.waitAccepted, "Customer is happy to wait until about " + planClock(readyAt, zone, s.zones));
  if (primaryButton) {
    primary(s.walkin, "Send to kitchen");
  } else {
    secondaryLarge(s.walkin, "Send to kitchen");
  }
}

}  // namespace qb::incoming
