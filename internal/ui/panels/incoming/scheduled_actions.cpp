/*
 * Carries a press of an action button through to the backend. runScheduled has the request built,
 * and the builders return either a finished request or a refusal whose words become a warning
 * banner. An accepted request joins `pending` on the panel before sendScheduled hands the work to
 * scheduledStart. That work writes the journal first and calls the service second, so a request
 * that could not be saved is not sent. The outcome travels back in one scheduledResult, with
 * `unsaved` and `err` telling the two kinds of failure apart.
 */
#include <algorithm>
#include <optional>
#include <utility>

#include "internal/modules/incoming_orders/plans/pass_actions.h"
#include "internal/modules/incoming_orders/polling/cache.h"
#include "internal/modules/incoming_orders/service/service.h"
#include "internal/ui/panels/incoming/plan_texts.h"
#include "internal/ui/panels/incoming/scheduled_panel.h"
#include "internal/utf8/white_space.h"

// Starting an action on a checked pass: built from what staff picked, then
// saved to the journal, sent and settled in the screen's one request.
namespace qb::incoming {

namespace {

using components::ToneDanger;
using components::ToneWarning;
using incoming_orders::OccurrenceAction;
using incoming_orders::ScheduledRequest;

Result<ScheduledRequest> refused(std::string_view why) { return Fail(Error(std::string(why))); }

// Matches against PathName, so an action is known by the very word its path uses; any other word
// gives none, which the caller turns into a refusal.
std::optional<OccurrenceAction> occurrenceAction(std::string_view action) {
  for (OccurrenceAction known : {OccurrenceAction::kCheckIn, OccurrenceAction::kRelease, OccurrenceAction::kHandover}) {
    if (incoming_orders::PathName(known) == action) return known;
  }
  return std::nullopt;
}

scheduledResult actionResult(const ScheduledRequest& request, bool ownsScreen) {
  scheduledResult result;
  result.req = request;
  result.ownsScreen = ownsScreen;
  return result;
}

}  // namespace

// Actions without a title here are worded from their name: "mark-late" becomes "mark late", then
// "Mark late." by sentenceCase, then loses the full stop.
std::string actionTitle(std::string_view action) {
  if (action == "release" || action == "walk-in") return "Send to kitchen";
  if (action == "check-in") return "Check in";
  if (action == "handover") return "Hand over";
  std::string words(action);
  std::ranges::replace(words, '-', ' ');
  std::string title = sentenceCase(words);
  // A title, not a sentence.
  if (title.ends_with('.')) title.pop_back();
  return title;
}

void scheduledPanel::runScheduled(std::string_view action) {
  if (busy || !resolution) return;
  Result<ScheduledRequest> built = buildScheduledRequest(action);
  if (!built) {
    showBanner(ToneWarning, sentenceCase(built.error().Message()));
    return;
  }
  // One unconfirmed action per resource: a second is refused until the first is settled. This must
  // run before the push below, or the request would find itself in `pending`.
  const std::string resource = built->Resource();
  if (std::ranges::any_of(pending, [&](const ScheduledRequest& r) { return r.Resource() == resource; })) {
    showBanner(ToneWarning, "The last action for this customer hasn't been confirmed yet.",
               "Tap Retry on the yellow banner first. Retrying is safe: it never repeats the action.");
    return;
  }
  // The background task uses the cache without a check when it saves first, so a missing one has
  // to stop the action here.
  if (!parts_.cache) {
    showBanner(ToneDanger, "This till can't save a safe retry right now.");
    return;
  }
  // The label is completed before the copy into `pending`, so that copy and the sent request carry
  // the same one.
  built->Label = actionTitle(action);
  if (!resolution->Customer.Name.empty()) built->Label += " · " + resolution->Customer.Name;
  pending.push_back(*built);
  sendScheduled(*built, true, true);
}

// Checks what both builders rely on: they dereference `resolution` without testing it again. While
// the unfinished actions are still being read, `pending` may lack some, so nothing new is built.
Result<ScheduledRequest> scheduledPanel::buildScheduledRequest(std::string_view action) {
  if (recoveryBlocked) return refused("recovery storage must be readable before a new action");
  if (loading) return refused("still reading this till's unfinished actions. Try again in a moment");
  if (!resolution || resolution->ResolutionToken.empty()) return refused("check the pass before acting");
  const staffIdentity now = scheduledIdentity(parts_.authModule.get());
  // An empty identity is refused by itself, since it would otherwise equal an empty `actor` and
  // `store`.
  if (now.empty() || now != staffIdentity{actor, store}) return refused("staff changed. Check the pass again");
  if (action == "walk-in") return buildWalkIn(resolution->ResolutionToken);
  return buildOccurrenceAction(action, resolution->ResolutionToken);
}

Result<ScheduledRequest> scheduledPanel::buildWalkIn(std::string_view token) {
  const auto& channels = resolution->FulfillmentChannels;
  // `channel` indexes the channels and may be negative; both bounds are tested before the cast
  // below, which would turn -1 into a huge index.
  if (!resolution->Allows("walk_in") || !resolution->Subscription || !waitAccepted.Value || channel < 0 ||
      channel >= static_cast<int>(channels.size())) {
    return refused("pick where they'll collect and confirm they're happy to wait");
  }
  const incoming_orders::PlanChannel& picked = channels[static_cast<std::size_t>(channel)];
  // The channel's own estimate wins over the pass's general one, and the time chosen here is the
  // one sent as accepted.
  const std::string& readyAt = picked.EstimatedReadyAt.empty() ? resolution->EstimatedReadyAt : picked.EstimatedReadyAt;
  if (readyAt.empty()) return refused("no ready time came back. Tap Check again");
  const bool fixed = fixedBasket(*resolution);
  incoming_orders::WalkInChoice choice;
  choice.FulfillmentChannelID = picked.ID;
  choice.AcceptEstimatedReadyAt = readyAt;
  std::optional<std::string> menuVersion;
  const auto& selections = resolution->EligibleSelections;
  for (std::size_t i = 0; i < selections.size(); ++i) {
    if (!selected.contains(static_cast<int>(i))) continue;
    const incoming_orders::PlanItem& selection = selections[i];
    if (!selection.Available || selection.SelectionID.empty() || (!fixed && selection.MenuVersionID.empty())) {
      return refused("this item is unavailable. Tap Check again");
    }
    // The first picked item sets the menu version and later ones must match it, so picks from
    // versions A, A, B are refused at the third.
    if (!choice.SelectionIDs.empty() && menuVersion != selection.MenuVersionID) {
      return refused("choose items from one menu");
    }
    menuVersion = selection.MenuVersionID;
    choice.SelectionIDs.push_back(selection.SelectionID);
    choice.Items.push_back(selection);
  }
  if (choice.SelectionIDs.empty()) return refused("add at least one eligible item");
  // Unfit picks have already been refused, so a shorter list means something was left unpicked:
  // two of three items in a fixed basket stop here.
  if (fixed && choice.SelectionIDs.size() < selections.size()) return refused("the complete purchased basket is required");
  if (!fixed) choice.MenuVersionID = menuVersion;
  return incoming_orders::NewWalkIn(actor, store, *resolution->Subscription, token, choice);
}

Result<ScheduledRequest> scheduledPanel::buildOccurrenceAction(std::string_view action, std::string_view token) {
  const std::optional<OccurrenceAction> kind = occurrenceAction(action);
  if (!kind || !occurrence || !occurrence->Allows(incoming_orders::AllowedName(*kind))) {
    return refused("this action is no longer available. Tap Check again");
  }
  std::string collector;
  if (*kind == OccurrenceAction::kHandover) {
    collector = std::string(utf8::TrimWhiteSpace(recipient.Text()));
    const std::string& customer =
        occurrence->Customer.Name.empty() ? resolution->Customer.Name : occurrence->Customer.Name;
    // Staff need not tick `received` when the typed name is the customer's own: " ada  obi "
    // matches "Ada Obi", while another name needs the tick. The meal's customer is preferred to
    // the pass's. An unnamed customer matches nobody, because sameName calls two empty names
    // equal.
    const bool themselves = !customer.empty() && sameName(customer, collector);
    if (collector.empty() || !(received.Value || themselves)) {
      return refused("enter who is collecting and confirm they received the meal");
    }
  }
  return incoming_orders::NewOccurrenceAction(actor, store, *occurrence, *kind, token, collector);
}

void scheduledPanel::sendScheduled(const ScheduledRequest& request, bool ownsScreen, bool journalFirst) {
  // Both callbacks capture copies and not the panel, so the work touches none of the panel's
  // fields while it runs.
  scheduledStart(
      [cache = parts_.cache, service = parts_.service, request, ownsScreen, journalFirst](const Context& ctx) {
        scheduledResult result = actionResult(request, ownsScreen);
        if (journalFirst) {
          // Nothing has been sent at this point, so the early return reports `unsaved` and skips
          // the settling.
          if (Status saved = cache->SaveScheduledRequest(ctx, request); !saved) {
            result.unsaved = saved.error();
            return result;
          }
        }
        if (!service) {
          result.err = ErrNotConnected;
        } else if (auto done = service->ExecuteScheduled(ctx, request)) {
          result.occurrence = std::move(*done);
        } else {
          result.err = done.error();
        }
        // Runs after success and failure alike, including when there is no service, so the journal
        // is settled from the filled-in result.
        settleJournal(cache.get(), result);
        return result;
      },
      [request, ownsScreen, journalFirst](const Error& why) {
        scheduledResult result = actionResult(request, ownsScreen);
        // Not started: a new action was neither saved nor sent; a retry stays to be retried.
        (journalFirst ? result.unsaved : result.err) = why;
        return result;
      });
}

}  // namespace qb::incoming
