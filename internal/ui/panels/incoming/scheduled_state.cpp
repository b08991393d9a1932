/*
 * Runs the pass screen's frame around a single background request. layoutScheduled applies
 * identity changes and finished results before it looks at clicks, so input acts on up-to-date
 * state, and draws last. A result carries the identity it was started under; if that still
 * matches, its fields pick the handler: an action, a subscriber search or a pass check. busy stays
 * set until the result is taken from the slot, and until then most input is held back.
 */
#include <algorithm>
#include <utility>

#include "internal/modules/incoming_orders/plans/plan_pass.h"
#include "internal/ui/panels/incoming/plan_texts.h"
#include "internal/ui/panels/incoming/scheduled_panel.h"
#include "internal/ui/panels/incoming/scheduled_view.h"
#include "internal/utf8/white_space.h"

// What each frame does before drawing the pass screen: follow the signed-in
// identity, take the finished request's result, and handle the controls
// drawn last frame.
namespace qb::incoming {

namespace {

using components::ToneDanger;
using components::ToneInfo;
using components::ToneWarning;

}  // namespace

bool fixedBasket(const incoming_orders::PlanResolution& resolution) {
  const auto& selections = resolution.EligibleSelections;
  // The emptiness test is needed because all_of is true for an empty list. A single item with a
  // menu version, or with an ID not starting with "fixed:", makes the whole basket a free choice.
  return !selections.empty() && std::ranges::all_of(selections, [](const incoming_orders::PlanItem& item) {
    return item.MenuVersionID.empty() && item.SelectionID.starts_with("fixed:");
  });
}

void scheduledPanel::updateScheduledState() {
  if (parts_.authModule) {
    if (const staffIdentity now = scheduledIdentity(parts_.authModule.get()); now != staffIdentity{actor, store}) {
      // The customer's data is cleared at once so that the next person does not see it. Since
      // actor and store stay unchanged, this branch runs again on each frame until the result
      // arrives or the first person signs back in.
      if (busy) {
        // The stored identity stays until the request returns.
        resolution.reset();
        occurrence.reset();
        context.reset();
        matches.clear();
        chosen.reset();
        subscribers.reset();
        emptyFields();
        for (components::CheckBox* box : {&identity, &received, &waitAccepted}) box->Value = false;
        showBanner(ToneInfo, "Staff changed");
      } else {
        openScheduled();
      }
    }
  }
  // Follows the identity step because it compares the load with actor and store.
  applyJournal();
  if (!results) return;
  std::optional<scheduledResult> result = results->take();
  if (!result) return;
  busy = false;
  // Compared with the result's own stamp, not the panel's fields. The result is dropped whatever
  // its kind, even a finished action.
  if (scheduledIdentity(parts_.authModule.get()) != staffIdentity{result->actor, result->store}) {
    resolution.reset();
    occurrence.reset();
    // Afresh for whoever is signed in now, the message kept over the fresh state.
    openScheduled();
    showBanner(ToneInfo, "Staff changed. Sign in and check the pass again.");
    return;
  }
  // A check or a search carries no req, which is what tells an action apart.
  if (result->unsaved || result->req) {
    applyAction(std::move(*result));
    return;
  }
  if (result->lookup) {
    applyLookup(*result);
    return;
  }
  applyCheck(std::move(*result));
}

void scheduledPanel::applyLookup(const scheduledResult& result) {
  if (result.err) {
    const auto failure = incoming_orders::ClassifyScheduledError(*result.err);
    showBanner(ToneDanger, "Couldn't search meal plans.",
               failureDetail(failure, "Only a manager can look customers up. Check the connection and try again."));
    return;
  }
  // The full list is kept and only the matches are cut to kMaxMatches. A failed search returns
  // earlier and leaves the previous list as it was.
  subscribers = result.subscribers;
  const std::string query(utf8::TrimWhiteSpace(lookup.Text()));
  matches = incoming_orders::MatchSubscribers(*subscribers, query, kMaxMatches);
  sayMatches(query);
}

void scheduledPanel::applyCheck(scheduledResult result) {
  if (result.err) {
    // A cashier-worded refusal leaves the typed code in place. Other failures empty the field and
    // ask for focus, ready for a new scan.
    if (result.err->Is(ErrCashier)) {
      showBanner(ToneWarning, result.err->Message());
      return;
    }
    code.SetText("");
    focusCode = true;
    const auto failure = incoming_orders::ClassifyScheduledError(*result.err);
    showBanner(ToneDanger, failureTitle(failure, "Couldn't check this pass."),
               failureDetail(failure, "Check the connection and scan again."));
    return;
  }
  if (!result.resolution) return;
  resolution = std::move(result.resolution);
  // The picks are positions in the previous pass's list and mean nothing in the new one.
  selected.clear();
  // Everything is picked in advance: three fixed items give the picks 0, 1 and 2.
  if (fixedBasket(*resolution)) {
    for (int i = 0; i < static_cast<int>(resolution->EligibleSelections.size()); ++i) selected.insert(i);
  }
  occurrence = resolution->Occurrence;
  showBanner(ToneInfo, "Pass checked. Nothing has been charged or handed over yet.");
  // The order's meal may be the pass's own or one of the eligible ones; an eligible one replaces
  // the meal on screen. Without a match the pass stays usable with its own meal, and only the
  // warning replaces the banner shown above.
  if (context && !context->occurrenceID.empty()) {
    bool matched = occurrence && occurrence->ID == context->occurrenceID;
    for (const incoming_orders::PlanOccurrence& eligible : resolution->EligibleOccurrences) {
      if (eligible.ID != context->occurrenceID) continue;
      occurrence = eligible;
      matched = true;
    }
    if (!matched) {
      showBanner(ToneWarning, "This pass doesn't match order " + context->orderLabel() + ".",
                 "Check you're serving the right customer before handing anything over.");
    }
  }
  recipient.SetText(resolution->Customer.Name);
  channel = -1;
  if (const auto& wanted = resolution->DefaultFulfillmentChannelID) {
    const auto& channels = resolution->FulfillmentChannels;
    const auto found = std::ranges::find_if(channels, [&](const auto& c) { return c.ID == *wanted; });
    // Holds the position in the list, so a default that is third gives 2. A default that is not
    // listed leaves -1, and the cashier has to pick.
    if (found != channels.end()) channel = static_cast<int>(found - channels.begin());
  }
}

void scheduledPanel::takeInput(const toolkit::Context& ctx) {
  // Button and Enter feed one flag, so using both in the same frame starts one check. The search
  // below works the same way.
  bool check = resolve.Clicked(ctx);
  for (const toolkit::EditorEvent& event : code.Events(ctx)) check |= event.kind == toolkit::EditorEvent::Kind::kSubmit;
  bool find = search.Clicked(ctx);
  for (const toolkit::EditorEvent& event : lookup.Events(ctx)) find |= event.kind == toolkit::EditorEvent::Kind::kSubmit;
  if (check) resolveScheduled(false);
  if (find) searchSubscribers();
  if (assisted.Clicked(ctx)) resolveScheduled(true);
  if (useOrderBtn.Clicked(ctx)) useOrder();
  for (auto& [resource, retry] : retryBtns) {
    if (retry.Clicked(ctx)) {
      // Retrying changes the pending list, which the loop walks.
      const std::string chosenResource = resource;
      retryScheduled(chosenResource);
      break;
    }
  }
  // Read on its own first; inside the condition, a click on next would short-circuit and leave
  // this one unread.
  const bool headerReset = reset.Clicked(ctx);
  if (next.Clicked(ctx) || headerReset) resetScheduledPreview();
  if (refresh.Clicked(ctx)) refreshScheduled();
  // A call above may have just started a request, so picks made in the same frame are ignored.
  if (busy) return;
  for (std::size_t i = 0; i < subscriberBtns.size(); ++i) {
    if (subscriberBtns[i].Clicked(ctx)) choose(i);
  }
  if (resolution) takeCustomerInput(ctx);
}

void scheduledPanel::takeCustomerInput(const toolkit::Context& ctx) {
  const bool fixed = fixedBasket(*resolution);
  for (std::size_t i = 0; i < selectionBtns.size(); ++i) {
    if (!selectionBtns[i].Clicked(ctx)) continue;
    // Any change of picks withdraws the tick, and a click on a fixed basket does so too although
    // its picks cannot change.
    waitAccepted.Value = false;
    if (fixed) continue;
    const int index = static_cast<int>(i);
    // erase returns how many it removed, which makes this a toggle: with 0 and 2 picked, a click
    // on 2 leaves 0, and another brings 2 back.
    if (!selected.erase(index)) selected.insert(index);
  }
  for (std::size_t i = 0; i < channelBtns.size(); ++i) {
    if (!channelBtns[i].Clicked(ctx)) continue;
    channel = static_cast<int>(i);
    waitAccepted.Value = false;
  }
  for (std::size_t i = 0; i < occurrenceBtns.size(); ++i) {
    // The buttons were sized for the list drawn last, which may have been longer than the current
    // one.
    if (!occurrenceBtns[i].Clicked(ctx) || i >= resolution->EligibleOccurrences.size()) continue;
    occurrence = resolution->EligibleOccurrences[i];
    // The tick and the recipient belong to one meal, so choosing another starts them afresh.
    received.Value = false;
    recipient.SetText(occurrence->Customer.Name);
  }
  const struct {
    toolkit::Clickable& button;
    std::string_view action;
  } actions[] = {{checkin, "check-in"}, {release, "release"}, {walkin, "walk-in"}, {handover, "handover"}};
  for (const auto& [button, action] : actions) {
    if (button.Clicked(ctx)) runScheduled(action);
  }
}

toolkit::Dimensions scheduledPanel::layoutScheduled(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Comes before the input context is built, because taking a result clears busy and enables the
  // controls in this same frame.
  updateScheduledState();
  // While a request runs the controls were drawn disabled, and nothing typed reaches the fields.
  const toolkit::Context input = busy ? ctx.Disabled() : ctx;
  // The screen cannot be left while a request is running.
  if (back.Clicked(input) && !busy) {
    open = false;
    // The Incoming Orders screen shows again from the next frame.
    parts_.window->RequestRedraw();
    return {};
  }
  takeInput(input);
  // The wish for focus is kept while a pass is shown and fulfilled once the screen has none.
  if (focusCode && !resolution) {
    code.Focus(ctx);
    focusCode = false;
  }
  const toolkit::Dimensions drawn = scheduledView{*this, theme}.Layout(ctx);
  // Ticking or unticking the typed ID changes the rows, which show from the next frame.
  if (manualID.Changed()) parts_.window->RequestRedraw();
  return drawn;
}

}  // namespace qb::incoming
