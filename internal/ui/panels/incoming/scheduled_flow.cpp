/*
 * Gathers what staff scanned, typed or ticked into a check payload and runs one store request at a
 * time in the background. Public entry points test busy and the sign-in, show a warning when
 * something is lacking, and otherwise reach scheduledStart through scheduledCheck or the
 * subscriber search. The task works on copies and leaves its outcome in the shared slot, then asks
 * for a redraw. A task that can't start puts a refusal in the same slot, so both ends are handled
 * alike. openScheduled must have created that slot before a request starts.
 */
#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "internal/jsonx/document.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/analytics/facade.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/incoming_orders/model/detail.h"
#include "internal/modules/incoming_orders/plans/plan_pass.h"
#include "internal/modules/incoming_orders/service/service.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/ui/panels/incoming/scheduled_panel.h"
#include "internal/utf8/white_space.h"

// Opening and starting over, the pass and manager checks, the customer
// lookup and the one background request.
namespace qb::incoming {

namespace {

using components::ToneInfo;
using components::ToneWarning;

// Returns its own string, so the value no longer depends on the editor's text.
std::string trimmed(const toolkit::Editor& editor) { return std::string(utf8::TrimWhiteSpace(editor.Text())); }

// On the request's task: through the order's occurrence when one is given,
// then the check itself; a check from a scan that resolves is counted.
scheduledResult checkWork(const Context& ctx, incoming_orders::Service* service, const std::string& store,
                          checkPayload payload, bool assisted, const std::string& occurrenceID, bool scan,
                          const analytics::Facade& analytics) {
  scheduledResult result;
  // The result carries the error rather than the function returning it, as the slot takes one type
  // for success and failure.
  if (service == nullptr) {
    result.err = ErrNotConnected;
    return result;
  }
  // An order opened from the list has just an occurrence id, so the reference is fetched first and
  // its id added to the payload. The kitchen order's id is preferred, then the subscription's;
  // with neither there is nothing to check against, and staff get a message of their own.
  if (!occurrenceID.empty()) {
    auto reference = service->OccurrenceReference(ctx, store, occurrenceID);
    if (!reference) {
      result.err = reference.error();
      return result;
    }
    if (reference->ExecutionOrderID && !reference->ExecutionOrderID->empty()) {
      payload.push_back({"execution_order_id", *reference->ExecutionOrderID});
    } else if (reference->SubscriptionID && !reference->SubscriptionID->empty()) {
      payload.push_back({"subscription_id", *reference->SubscriptionID});
    } else {
      result.err = cashierError("This order hasn't reached the kitchen yet, so it can't be verified without a pass.");
      return result;
    }
  }
  auto resolved = service->ResolvePlanPass(ctx, store, checkBody(payload), assisted);
  if (!resolved) {
    result.err = resolved.error();
    return result;
  }
  // Counted after the pass resolves, so a refused or failed scan adds no event.
  if (scan) analytics.Track("qr_scanned", {{"store_id", store}});
  result.resolution = std::move(*resolved);
  return result;
}

}  // namespace

const Error ErrCashier = Error::Sentinel("cashier error");
const Error ErrNotConnected = Error::Sentinel("store server not connected");

Error cashierError(std::string text) { return ErrCashier.Retexted(std::move(text)); }

// Shows "#A12" for both "#A12" and "A12", and a plain phrase when the order has no reference.
std::string collectionContext::orderLabel() const {
  if (reference.empty()) return "from Incoming Orders";
  if (reference.starts_with('#')) return reference;
  return "#" + reference;
}

// Gives an empty pair unless there is a session, it is authenticated and its store has an id.
// Callers take an empty actor or store as not signed in, so a half-filled pair must not come out
// of here.
staffIdentity scheduledIdentity(const auth::Module* authModule) {
  if (authModule == nullptr || !authModule->State()) return {};
  const auth::AuthState& state = *authModule->State();
  const std::optional<auth::StoreInfo> store = state.Store();
  if (!state.IsAuthenticated() || !store || store->ID.empty()) return {};
  return {state.FirebaseUID(), store->ID};
}

// Only text members are kept, in their order; numbers, flags and nested values are passed over. A
// payload that doesn't parse gives an empty list rather than an error.
checkPayload scanCheck(std::string_view code) {
  checkPayload payload;
  auto doc = jsonx::Parse(incoming_orders::ScanPayload(code));
  if (!doc) return payload;
  for (const jsonx::Member& member : doc->Root().Members()) {
    if (auto text = member.value.AsText()) payload.push_back({member.key, std::string(*text)});
  }
  return payload;
}

std::string checkBody(const checkPayload& payload) {
  jsonx::Writer w;
  w.BeginObject();
  for (const checkMember& member : payload) {
    w.Key(member.key);
    // Flags must go out as JSON booleans, not as text:
    // {"recipient_identity_checked":true,"reason":"passport"}. Whatever isn't a bool is read as a
    // string, and std::get throws on any other type, so a new kind of value needs its own branch.
    if (const bool* flag = std::get_if<bool>(&member.value)) {
      w.Bool(*flag);
    } else {
      w.String(std::get<std::string>(member.value));
    }
  }
  w.EndObject();
  return w.Take();
}

bool holds(const checkPayload& payload, std::string_view key) {
  return std::ranges::any_of(payload, [&](const checkMember& m) { return m.key == key; });
}

scheduledPanel::scheduledPanel(scheduledParts parts) : parts_(std::move(parts)) {}

void scheduledPanel::showBanner(components::StatusTone newTone, std::string title, std::string secondLine) {
  tone = newTone;
  message = std::move(title);
  detail = std::move(secondLine);
}

void scheduledPanel::emptyFields() {
  for (toolkit::Editor* editor : {&code, &lookup, &reference, &reason, &recipient}) editor->SetText("");
}

// May be called again while open: the widget set-up runs once, when there is no slot yet, and
// later calls just look at who is signed in.
void scheduledPanel::openScheduled() {
  open = true;
  if (!results) {
    results = std::make_shared<resultSlot<scheduledResult>>();
    for (toolkit::Editor* editor : {&code, &lookup}) {
      editor->SetSingleLine(true);
      editor->SetSubmitOnEnter(true);
    }
    reference.SetSingleLine(true);
    recipient.SetSingleLine(true);
    reason.SetSingleLine(false);
    lookupKind.Options = {{"order", "Kitchen order ID"}, {"subscription", "Meal plan ID"}};
    lookupKind.Value = "order";
    scroll.SetAxis(toolkit::Axis::kVertical);
    channel = -1;
  }
  const staffIdentity now = scheduledIdentity(parts_.authModule.get());
  // Another person or store must not see or retry what the last one left, so the pending actions
  // and the customer go together. The journal is then read for the new pair.
  if (now != staffIdentity{actor, store}) {
    actor = now.actor;
    store = now.store;
    pending.clear();
    dropCustomer();
  }
  if (!busy && !actor.empty() && parts_.cache) loadJournal(actor, store);
  if (!resolution) focusCode = true;
}

void scheduledPanel::openScheduledFor(const incoming_orders::IncomingOrderDetail& order) {
  openScheduled();
  // Comes before the context is set because the reset clears the context too; the other way round
  // the link to the order would be lost.
  resetScheduledPreview();
  if (const auto& link = order.Entry.ScheduledCommerce) {
    context = collectionContext{
        .occurrenceID = link->OccurrenceID, .customer = order.Entry.CustomerName, .reference = order.Entry.Reference};
  }
}

// Does nothing during a request, as its answer belongs to the customer still on screen.
void scheduledPanel::resetScheduledPreview() {
  if (busy) return;
  dropCustomer();
  channel = -1;
  focusCode = true;
}

// Leaves the pending list alone, so an unconfirmed action outlives its customer. The subscriber
// list does go, so the next search asks the store afresh. The channel is not reset here; callers
// that need it set it to -1 themselves.
void scheduledPanel::dropCustomer() {
  resolution.reset();
  occurrence.reset();
  context.reset();
  lastCheck.clear();
  subscribers.reset();
  matches.clear();
  chosen.reset();
  selected.clear();
  emptyFields();
  for (components::CheckBox* box : {&identity, &received, &waitAccepted, &manualID}) box->Value = false;
  clearBanner();
}

// One method for both ways in: a scanned or typed code, or a manager's word in place of the pass.
// Each lacking input ends in a banner and no request.
void scheduledPanel::resolveScheduled(bool assistedCheck) {
  if (busy) return;
  if (actor.empty() || store.empty()) {
    showBanner(ToneWarning, "Sign in to this store to check a pass.");
    return;
  }
  if (!assistedCheck) {
    const std::string typed = trimmed(code);
    if (typed.empty()) {
      showBanner(ToneWarning, "Scan the customer's pass or type their 6-digit code.");
      return;
    }
    scheduledCheck(scanCheck(typed), false, {}, true);
    return;
  }
  const std::string why = trimmed(reason);
  // Both the tick and the written reason are needed. The flag put in the payload below can
  // therefore be a plain true.
  if (!identity.Value || why.empty()) {
    showBanner(ToneWarning, "A manager must check the customer's ID and say how.",
               "Tick the ID box and fill in how you checked.");
    return;
  }
  checkPayload payload{{"recipient_identity_checked", true}, {"reason", why}};
  std::string throughOrder;
  const std::string typedID = trimmed(reference);
  // The most deliberate choice goes first: a subscriber picked from the search, then an id typed
  // by hand, then the order the panel was opened from. That last one has no id to send yet, so
  // checkWork looks it up.
  if (chosen) {
    payload.push_back({"subscription_id", chosen->ID});
  } else if (manualID.Value && !typedID.empty()) {
    payload.push_back({lookupKind.Value == "subscription" ? "subscription_id" : "execution_order_id", typedID});
  } else if (context && !context->occurrenceID.empty()) {
    throughOrder = context->occurrenceID;
  } else {
    showBanner(ToneWarning, "Find the customer first.", "Search by name or phone, then pick their meal plan.");
    return;
  }
  scheduledCheck(std::move(payload), true, std::move(throughOrder), false);
}

void scheduledPanel::scheduledCheck(checkPayload payload, bool assistedCheck, std::string occurrenceID, bool scan) {
  // Kept for a repeat of the same check, and copied before the payload is moved into the task.
  lastCheck = payload;
  lastCheckAssisted = assistedCheck;
  lastCheckOrder = occurrenceID;
  // The old customer's pass, picks and ticks go before the request starts, so none of them can be
  // used while the new answer is awaited or after it fails.
  resolution.reset();
  occurrence.reset();
  selected.clear();
  channel = -1;
  received.Value = false;
  waitAccepted.Value = false;
  analytics::Facade analytics;
  if (parts_.authModule && parts_.authModule->State()) analytics = parts_.authModule->State()->Analytics();
  // Worked out before the payload is moved away. A code whose payload has no token member is
  // checked in the same way but not counted as a scan.
  const bool fromScan = scan && holds(payload, "token");
  scheduledStart(
      [service = parts_.service, store = store, payload = std::move(payload), assistedCheck,
       occurrenceID = std::move(occurrenceID), fromScan, analytics](const Context& ctx) {
        return checkWork(ctx, service.get(), store, payload, assistedCheck, occurrenceID, fromScan, analytics);
      },
      [](const Error& why) {
        scheduledResult refused;
        refused.err = why;
        return refused;
      });
}

// Passes false for the scan, so checking the same pass again isn't counted twice. After
// dropCustomer there is no last check and the call does nothing.
void scheduledPanel::refreshScheduled() {
  if (busy || lastCheck.empty()) return;
  scheduledCheck(lastCheck, lastCheckAssisted, lastCheckOrder, false);
}

void scheduledPanel::searchSubscribers() {
  if (busy) return;
  const std::string query = trimmed(lookup);
  if (query.empty()) {
    showBanner(ToneWarning, "Type the customer's name or phone number.");
    return;
  }
  // A new search drops the earlier pick, so a check can't go to someone no longer in the list.
  chosen.reset();
  // The whole list is fetched once per customer and then filtered here, so later searches need no
  // request.
  if (subscribers) {
    matches = incoming_orders::MatchSubscribers(*subscribers, query, kMaxMatches);
    sayMatches(query);
    return;
  }
  if (actor.empty() || store.empty()) {
    showBanner(ToneWarning, "Sign in to this store to look up a customer.");
    return;
  }
  scheduledStart(
      [service = parts_.service, store = store](const Context& ctx) {
    scheduledResult result;
    // Marks the result as a lookup, to tell it from a check. The refusal below has to set it too,
    // as both kinds share the slot.
    result.lookup = true;
    if (!service) {
      result.err = ErrNotConnected;
      return result;
    }
    auto listed = service->ListActiveSubscribers(ctx, store);
    if (listed) {
      result.subscribers = std::move(*listed);
    } else {
      result.err = listed.error();
    }
    return result;
      },
      [](const Error& why) {
        scheduledResult refused;
        refused.lookup = true;
        refused.err = why;
        return refused;
      });
}

// Having matches clears the banner, because the list itself is the answer.
void scheduledPanel::sayMatches(std::string_view query) {
  if (!matches.empty()) {
    clearBanner();
    return;
  }
  showBanner(ToneWarning, fmt::format("No active meal plan matches “{}”.", query),
             "Try part of the name, or the last digits of their phone number.");
}

void scheduledPanel::choose(std::size_t index) {
  if (busy || index >= matches.size()) return;
  // Compared by id before chosen is overwritten. Picking the same person again keeps the tick and
  // the reason; going from one to another clears both, since they vouch for one person.
  const bool another = !chosen || chosen->ID != matches[index].ID;
  chosen = matches[index];
  manualID.Value = false;
  if (!another) return;
  // A new person: the ID check is made again.
  identity.Value = false;
  reason.SetText("");
}

// With no pick and no typed id, the next manager check falls through to the order the panel was
// opened from.
void scheduledPanel::useOrder() {
  if (busy) return;
  chosen.reset();
  manualID.Value = false;
}

void scheduledPanel::scheduledStart(work run, unstarted notStarted) {
  // Set before the task exists, so a second press is turned away at once. It isn't cleared here,
  // even when the start fails, because a result goes through the slot in that case as well.
  busy = true;
  showBanner(ToneInfo, "Contacting the store server…");
  // Everything is copied or moved in, so the task never reads the panel's fields from its own
  // thread. Actor and store are those at the start, which lets a late result be matched with
  // whoever asked.
  auto task = [slot = results, run = std::move(run), actor = actor, store = store, limit = parts_.callLimit,
               window = parts_.window] {
    auto [ctx, cancel] = WithTimeout(Context::Background(), limit);
    scheduledResult result = run(ctx);
    cancel();
    result.actor = actor;
    result.store = store;
    // Only one request runs at a time, so the slot is free.
    slot->put(std::move(result));
    // Asked for after the result is in the slot, so the frame it causes can find it.
    window->RequestRedraw();
  };
  Status started = telemetry::SafeGo(*parts_.tasks, parts_.logger, "incoming.scheduled", std::move(task));
  if (started) return;
  parts_.logger.Warn("background task not started", {{"task", "incoming.scheduled"}, {"error", started.error()}});
  // Built by the caller, because a lookup and a check mark their results differently. It gets the
  // same actor and store as a real answer would.
  scheduledResult refused = notStarted(started.error());
  refused.actor = actor;
  refused.store = store;
  results->put(std::move(refused));
}

}  // namespace qb::incoming
