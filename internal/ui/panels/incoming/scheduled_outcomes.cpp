/*
 * Turns what a finished request reports into changes to the journal, the pending list and the
 * banner. settleJournal works on the result first and notes a failed clear in clearErr;
 * applyAction then reads unsaved, err, clearErr and occurrence, in that order, and decides whether
 * the request stays pending. A request whose row could not be cleared stays listed, so the screen
 * keeps offering what a later journal read would bring back.
 */
#include <algorithm>
#include <utility>

#include "internal/modules/incoming_orders/plans/plan_errors.h"
#include "internal/modules/incoming_orders/polling/cache.h"
#include "internal/ui/panels/incoming/plan_texts.h"
#include "internal/ui/panels/incoming/scheduled_panel.h"
#include "internal/urlx/escape.h"

// What becomes of a sent action: its journal row settled or kept, the
// banner that tells the cashier, and Retry of one left unconfirmed.
namespace qb::incoming {

namespace {

using components::ToneDanger;
using components::ToneSuccess;
using components::ToneWarning;
using incoming_orders::ScheduledRequest;

}  // namespace

// An action that was never saved has no row to clear. An error settles the row only when it is
// classified Permanent and is not ErrCashier. A result with neither error nor occurrence keeps its
// row, because nothing shows that the action was done.
bool journalSettled(const scheduledResult& result) {
  if (!result.req || result.unsaved) return false;
  if (result.err) return !result.err->Is(ErrCashier) && incoming_orders::ClassifyScheduledError(*result.err).Permanent;
  return result.occurrence.has_value();
}

void settleJournal(incoming_orders::Cache* cache, scheduledResult& result) {
  if (!journalSettled(result)) return;
  // Missing storage is reported like a failed clear, so applyAction keeps the request pending
  // instead of announcing a clean finish.
  if (cache == nullptr) {
    result.clearErr = incoming_orders::ErrRecoveryStorageUnavailable;
    return;
  }
  // Its own limit: a reply that came late still gets its row cleared.
  auto [ctx, cancel] = WithTimeout(Context::Background(), kJournalCallLimit);
  // err and occurrence are left as they are, so applyAction can still tell a finished action from
  // a refused one.
  if (Status cleared = cache->ClearScheduledRequest(ctx, *result.req); !cleared) result.clearErr = cleared.error();
  cancel();
}

// Compares the end of the resource, with the ID escaped as it would be in a path. The slash before
// the ID is part of the comparison: ID 12 does not match a resource ending in /occurrences/312.
bool scheduledPanel::screenOwns(const ScheduledRequest& request) const {
  if (!resolution) return false;
  const std::string resource = request.Resource();
  if (occurrence && resource.ends_with("/occurrences/" + urlx::PathSegmentEscape(occurrence->ID))) return true;
  return resolution->Subscription &&
         resource.ends_with("/subscriptions/" + urlx::PathSegmentEscape(resolution->Subscription->ID));
}

// Does nothing when the resource is not listed. The argument must not refer to an element of
// pending if the caller still needs it afterwards, because erase shifts or destroys elements.
void scheduledPanel::forgetPending(const ScheduledRequest& request) {
  const std::string resource = request.Resource();
  const auto found = std::ranges::find_if(pending, [&](const ScheduledRequest& r) { return r.Resource() == resource; });
  if (found != pending.end()) pending.erase(found);
}

void scheduledPanel::retryScheduled(const std::string& resource) {
  const auto found = std::ranges::find_if(pending, [&](const ScheduledRequest& r) { return r.Resource() == resource; });
  // A journal read still under way would replace the whole pending list when applied, so Retry
  // waits for it as well as for a running request.
  if (found == pending.end() || busy || loading) return;
  const staffIdentity now = scheduledIdentity(parts_.authModule.get());
  // Actor and store must both match: the same person signed in at another store is turned away
  // too.
  if (now.empty() || now != staffIdentity{found->ActorID, found->StoreID}) {
    showBanner(ToneWarning, "Sign in as the staff member who started this action to finish it.");
    return;
  }
  // A copy, so the request no longer depends on its place in pending. The last argument is false
  // because the row was saved before the first send.
  const ScheduledRequest stored = *found;
  sendScheduled(stored, screenOwns(stored), false);
}

void scheduledPanel::applyAction(scheduledResult result) {
  const ScheduledRequest& request = *result.req;
  if (result.unsaved) {
    forgetPending(request);
    showBanner(ToneDanger, "Couldn't save a safe retry, so nothing was sent.", result.unsaved->Message());
    return;
  }
  if (result.err) {
    const auto failure = incoming_orders::ClassifyScheduledError(*result.err);
    // The outcome is unknown, so the request stays in pending and its journal row stays with it.
    if (!failure.Permanent) {
      showBanner(ToneWarning, "No answer from the server yet.",
                 "Tap Retry on the yellow banner. It's safe: the server never repeats an action. You can serve "
                 "other customers meanwhile.");
      return;
    }
    if (result.clearErr) {
      showBanner(ToneDanger, "The server refused this action, but this till couldn't clear it.",
                 result.clearErr->Message());
      return;
    }
    forgetPending(request);
    showBanner(ToneDanger, failureTitle(failure, "The server refused this action. Nothing changed."),
               failureDetail(failure, "Check the details and try again."));
    return;
  }
  if (!result.occurrence) return;
  // The action is done, but applyDone is skipped, so the meal on screen keeps its earlier state
  // until the row can be cleared.
  if (result.clearErr) {
    showBanner(ToneWarning, "Done, but this till couldn't clear its retry record.", "Tap Retry once more; it is safe.");
    return;
  }
  // request refers to the result and not to pending, so it is still valid after the erase.
  forgetPending(request);
  applyDone(request, result.ownsScreen, std::move(*result.occurrence));
}

void scheduledPanel::applyDone(const ScheduledRequest& request, bool ownsScreen, incoming_orders::PlanOccurrence done) {
  if (!ownsScreen) {
    showBanner(ToneSuccess, "Confirmed: " + (request.Label.empty() ? std::string("Earlier action") : request.Label),
               executionText(done.ExecutionStatus));
    return;
  }
  // The tick belonged to the state before this action and must not carry over to a later handover.
  received.Value = false;
  showBanner(ToneSuccess, executionText(done.ExecutionStatus));
  if (resolution) {
    // Nothing more is offered on this pass until it is checked again.
    resolution->AllowedActions.clear();
    resolution->Subscription.reset();
    resolution->EligibleOccurrences.clear();
  } else {
    // A retry after reopening: just enough to show the meal.
    resolution.emplace();
    resolution->Customer = done.Customer;
    resolution->Occurrence = done;
  }
  // Moved last, since the banner and the new resolution above still read from it.
  occurrence = std::move(done);
  if (occurrence->ReceivedAt && !occurrence->ReceivedAt->empty()) {
    showBanner(ToneSuccess, "Handed over to " + occurrence->RecipientName.value_or("") + ".",
               "Tap Next customer when you're ready.");
  } else if (occurrence->IncomingEntryID && !occurrence->IncomingEntryID->empty()) {
    // Only the second line is set, which keeps the title shown above.
    detail = "Follow the kitchen's progress in Incoming Orders.";
  }
}

}  // namespace qb::incoming
