#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/task_runner.h"
#include "internal/logging/logger.h"
#include "internal/modules/incoming_orders/plans/plan_records.h"
#include "internal/modules/incoming_orders/plans/scheduled_request.h"
#include "internal/ui/components/inputs/check_box.h"
#include "internal/ui/components/inputs/radio_group.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/panels/incoming/journal_slot.h"
#include "internal/ui/panels/incoming/plan_texts.h"
#include "internal/ui/panels/incoming/result_slot.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/text/editor.h"
#include "internal/ui/toolkit/layout/list.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::auth {
class Module;
}
namespace qb::incoming_orders {
class Cache;
class Service;
struct IncomingOrderDetail;
}  // namespace qb::incoming_orders

// The meal-plan pass screen ("Collect a meal") inside the Incoming Orders
// screen: a customer's pass checked by scan, code or a manager's check of
// their ID, one backend request at a time, bound to the staff member and
// store that made it. Checking never charges or hands anything over.
namespace qb::incoming {

// How long one request of the pass screen may take.
inline constexpr std::chrono::seconds kScheduledCallLimit{25};
// How long reading or clearing the action journal may take.
inline constexpr std::chrono::seconds kJournalCallLimit{10};
// The most subscribers a search shows.
inline constexpr int kMaxMatches = 8;

// The online order the screen was opened to verify.
struct collectionContext {
  std::string occurrenceID;
  std::string customer;
  std::string reference;

  // "#<reference>" ("#" not doubled), or "from Incoming Orders" without one.
  std::string orderLabel() const;
};

// A failure worded for the cashier, shown as it stands in the warning tone.
extern const Error ErrCashier;
Error cashierError(std::string text);
// "store server not connected": the screen has no online-order client.
extern const Error ErrNotConnected;

// The staff member's identity-provider uid and the selected store's ID while
// someone is signed in at a store; two empty texts otherwise or without a
// sign-in module.
struct staffIdentity {
  std::string actor;
  std::string store;
  bool empty() const { return actor.empty() || store.empty(); }
  friend bool operator==(const staffIdentity&, const staffIdentity&) = default;
};
staffIdentity scheduledIdentity(const auth::Module* authModule);

// Every eligible selection is a fixed one, and there is at least one: the
// whole purchased basket goes together.
bool fixedBasket(const incoming_orders::PlanResolution& resolution);

// The body of a pass check, member by member in the order sent.
struct checkMember {
  std::string key;
  std::variant<std::string, bool> value;
};
using checkPayload = std::vector<checkMember>;
// The members of ScanPayload's body for the typed or scanned text.
checkPayload scanCheck(std::string_view code);
// The payload as compact JSON.
std::string checkBody(const checkPayload& payload);
// Whether the payload holds that key.
bool holds(const checkPayload& payload, std::string_view key);

// What a background request hands back to the frame, stamped with the
// identity the screen had when the request started.
struct scheduledResult {
  std::string actor;
  std::string store;
  std::optional<incoming_orders::PlanResolution> resolution;
  std::optional<incoming_orders::PlanOccurrence> occurrence;  // what an action answered
  std::vector<incoming_orders::PlanSubscriber> subscribers;
  bool lookup = false;  // a subscriber search
  std::optional<incoming_orders::ScheduledRequest> req;  // the action sent; none for a check or search
  bool ownsScreen = false;  // the action's meal is the one on screen
  std::optional<Error> err;
  std::optional<Error> unsaved;   // the journal could not be written, so nothing was sent
  std::optional<Error> clearErr;  // the action settled but its journal row stayed
};

// Whether the action's outcome is final: done, or refused for good. Only
// then does its journal row go.
bool journalSettled(const scheduledResult& result);
// Clears the journal row of a settled action, noting a failure in clearErr.
void settleJournal(incoming_orders::Cache* cache, scheduledResult& result);
// "Send to kitchen", "Check in", "Hand over", or the word as a sentence.
std::string actionTitle(std::string_view action);

// What the screen works with, from the Incoming Orders screen.
struct scheduledParts {
  std::shared_ptr<incoming_orders::Service> service;  // none without a cloud link
  std::shared_ptr<auth::Module> authModule;           // may be absent
  std::shared_ptr<incoming_orders::Cache> cache;      // the action journal; none without the monitor module
  toolkit::WindowHost* window = nullptr;              // redraw requests, from any thread
  clock::TaskRunner* tasks = nullptr;                 // the one request
  logging::Logger logger = logging::Discard();
  Context::Clock::duration callLimit = kScheduledCallLimit;
};

// The whole state of the pass screen and its flow. Frame thread only, but
// for the request's work, which gets copies and the result slot.
class scheduledPanel {
 public:
  explicit scheduledPanel(scheduledParts parts);
  scheduledPanel(const scheduledPanel&) = delete;
  scheduledPanel& operator=(const scheduledPanel&) = delete;

  // "Scan meal pass": shown, and started afresh for a new identity.
  void openScheduled();
  // "Verify collection" on an order: opened over a fresh form, bound to the
  // order's meal when it has one.
  void openScheduledFor(const incoming_orders::IncomingOrderDetail& order);
  // "Next customer": back to the empty forms; unconfirmed actions stay.
  void resetScheduledPreview();
  // "Check pass" (or Enter in the code field) and "Verify without pass".
  void resolveScheduled(bool assisted);
  // "Check again": the last check once more, never counted as a scan.
  void refreshScheduled();
  // "Find customer" (or Enter in the lookup field).
  void searchSubscribers();
  // A match's button: that subscriber for the manager check.
  void choose(std::size_t index);
  // "Use order … instead": the check goes through the context's order.
  void useOrder();
  // An action ("check-in", "release", "handover", "walk-in") on the pass,
  // journaled before it is sent.
  void runScheduled(std::string_view action);
  // "Retry": the unconfirmed request of that resource, sent unchanged.
  void retryScheduled(const std::string& resource);
  // The action as it would be sent; a refusal's text is for the cashier.
  [[nodiscard]] Result<incoming_orders::ScheduledRequest> buildScheduledRequest(std::string_view action);
  // Reads the staff member's unconfirmed actions on a task of its own.
  void loadJournal(const std::string& forActor, const std::string& forStore);
  // Takes a finished journal read of the current generation and identity.
  void applyJournal();
  // Before drawing: an identity change, then the finished request's result.
  void updateScheduledState();
  // Input, then the drawing of the screen; nothing once it has closed.
  toolkit::Dimensions layoutScheduled(toolkit::Context& ctx, const toolkit::Theme& theme);

  bool open = false;
  bool busy = false;
  bool recoveryBlocked = false;  // the last journal read failed: no new action
  bool loading = false;          // the journal is being read
  int loadGen = 0;
  std::shared_ptr<journalSlot> journal = std::make_shared<journalSlot>();
  std::string actor;
  std::string store;
  std::string message;  // the status banner's title; empty: no banner
  std::string detail;
  components::StatusTone tone = components::ToneInfo;
  std::shared_ptr<resultSlot<scheduledResult>> results;  // made at the first opening
  std::optional<incoming_orders::PlanResolution> resolution;
  std::optional<incoming_orders::PlanOccurrence> occurrence;
  std::vector<incoming_orders::ScheduledRequest> pending;  // actions sent but not confirmed
  std::optional<collectionContext> context;
  checkPayload lastCheck;
  bool lastCheckAssisted = false;
  std::string lastCheckOrder;
  // Fetched once per customer; none until then.
  std::optional<std::vector<incoming_orders::PlanSubscriber>> subscribers;
  std::vector<incoming_orders::PlanSubscriber> matches;  // at most kMaxMatches
  std::optional<incoming_orders::PlanSubscriber> chosen;
  bool focusCode = false;
  toolkit::Editor code;
  toolkit::Editor reference;
  toolkit::Editor reason;
  toolkit::Editor recipient;
  toolkit::Editor lookup;
  components::CheckBox identity;
  components::CheckBox received;
  components::CheckBox waitAccepted;
  components::CheckBox manualID;
  components::RadioGroup lookupKind;
  toolkit::Clickable back, resolve, assisted, reset, next, refresh, search, checkin, release, walkin, handover,
      useOrderBtn;
  // One per listed match, selection, channel and eligible meal, resized to the list drawn.
  std::deque<toolkit::Clickable> subscriberBtns, selectionBtns, channelBtns, occurrenceBtns;
  std::map<std::string, toolkit::Clickable> retryBtns;  // by resource, one per unconfirmed action
  std::set<int> selected;                         // eligible selections picked for a walk-in
  int channel = -1;                               // fulfilment channel picked; -1: none
  toolkit::List scroll;
  PlanZones zones;

 private:
  using work = std::function<scheduledResult(const Context& ctx)>;
  // What the frame gets when the request's task cannot start.
  using unstarted = std::function<scheduledResult(const Error& why)>;

  void showBanner(components::StatusTone newTone, std::string title, std::string secondLine = {});
  void clearBanner() { showBanner(components::ToneInfo, {}); }
  void emptyFields();
  // Forgets the customer being served: pass, meal, order, search, picks,
  // fields, boxes and banner; unconfirmed actions stay.
  void dropCustomer();
  void scheduledCheck(checkPayload payload, bool assisted, std::string occurrenceID, bool scan);
  void sayMatches(std::string_view query);
  // Runs the work as the one request.
  void scheduledStart(work run, unstarted notStarted);
  void applyLookup(const scheduledResult& result);
  void applyCheck(scheduledResult result);
  void takeInput(const toolkit::Context& ctx);
  void takeCustomerInput(const toolkit::Context& ctx);

  // Saving (for a new action), sending and settling in one request.
  void sendScheduled(const incoming_orders::ScheduledRequest& request, bool ownsScreen, bool journalFirst);
  // A resolution is shown and the request acts on its meal or subscription.
  bool screenOwns(const incoming_orders::ScheduledRequest& request) const;
  void forgetPending(const incoming_orders::ScheduledRequest& request);
  void applyAction(scheduledResult result);
  void applyDone(const incoming_orders::ScheduledRequest& request, bool ownsScreen,
                 incoming_orders::PlanOccurrence done);
  Result<incoming_orders::ScheduledRequest> buildWalkIn(std::string_view token);
  Result<incoming_orders::ScheduledRequest> buildOccurrenceAction(std::string_view action, std::string_view token);

  scheduledParts parts_;
};

}  // namespace qb::incoming
