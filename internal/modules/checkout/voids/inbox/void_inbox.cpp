/*
 * Keeps the list of cancels that wait for a decision, for one store and user at a time, and sends
 * decisions on them. A background loop reloads it on a kick or every 45 seconds. Approve, reject
 * and withdraw all go through act, which patches the list from the answer and asks for a reload.
 * The mutex guards the list, its owner key, the last error and the counters; requests, deps
 * callbacks and change events run outside it.
 */
#include "internal/modules/checkout/voids/inbox/void_inbox.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "internal/base/text.h"
#include "internal/events/topic.h"
#include "internal/jsonx/value.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/modules/checkout/voids/requests/void_topics.h"
#include "internal/modules/checkout/voids/texts/void_decision_error.h"
#include "internal/modules/connect/ws/topics.h"
#include "internal/urlx/escape.h"

namespace qb::checkout {
namespace {

using namespace std::chrono_literals;

constexpr clock::Duration kRefreshEvery = 45s;
constexpr std::string_view kLoadFailed = "Could not load the cancellations. Check the connection.";

// An unset callback gives the type's empty value: no store, not offline, a null client.
template <typename T>
T call(const std::function<T()>& fn) {
  return fn ? fn() : T{};
}

std::string noteBody(std::string_view note) { return jsonx::TextObject({{"note", TrimSpace(note)}}); }

}  // namespace

VoidInbox::VoidInbox(VoidInboxDeps deps, std::shared_ptr<events::Bus> bus, logging::Logger logger,
                     std::shared_ptr<clock::Clock> clock)
    : deps_(std::move(deps)), bus_(std::move(bus)), logger_(std::move(logger)), clock_(std::move(clock)) {}

VoidInbox::~VoidInbox() { Stop(); }

void VoidInbox::Start(const Context& ctx) {
  // The thread stays joinable even after its loop has ended, so a restart needs Stop first.
  if (task_.joinable()) return;
  auto [loopCtx, cancel] = WithCancel(ctx);
  cancel_ = std::move(cancel);
  if (bus_) {
    gate_.Open();
    const events::Handler kick = gate_.Guard([this](const Context&, const events::Event&) {
      Kick();
      return Ok();
    });
    for (std::string topic : {connect::kVoidsChanged.Key(), connect::kConnectionChanged.Key(),
                              connect::kVoidUpdated.Key()}) {
      unsubs_.push_back(bus_->Subscribe(std::move(topic), kick));
    }
  }
  task_ = std::jthread([this, loopCtx] { loop(loopCtx); });
  // Without this the first load would wait for the 45-second tick.
  Kick();
}

// The order matters: subscriptions go first, then the loop is cancelled, and only then joined,
// since joining first would wait on a loop that nobody has told to end. The destructor's call
// after an explicit Stop finds no thread left to join.
void VoidInbox::Stop() {
  for (auto& unsubscribe : unsubs_) unsubscribe();
  unsubs_.clear();
  gate_.Close();
  if (cancel_) cancel_();
  if (task_.joinable()) task_.join();
  cancel_ = nullptr;
}

void VoidInbox::Kick() { kick_.Offer(); }

void VoidInbox::loop(const Context& ctx) {
  clock::SteadyTime next = clock_->SteadyNow() + kRefreshEvery;
  while (kick_.WaitTick(ctx, *clock_, next, kRefreshEvery)) {
    // With no watcher and no approver nothing is requested, but a list left by an earlier user is
    // still dropped.
    if (!watched()) {
      clearIfStale(ctx);
      continue;
    }
    if (auto refreshed = Refresh(ctx); !refreshed) {
      logger_.Debug("refresh cancellations", {{"error", refreshed.error().Message()}});
    }
  }
}

std::string VoidInbox::ownerKey() const { return ownerKey(call(deps_.StoreID)); }

std::string VoidInbox::ownerKey(const std::string& store) const {
  const std::string user = call(deps_.UserKey);
  if (store.empty() || user.empty()) return "";
  return store + "|" + user;
}

std::shared_ptr<VoidAPI> VoidInbox::client() const { return call(deps_.API); }
bool VoidInbox::offline() const { return call(deps_.Offline); }

bool VoidInbox::watched() const {
  {
    std::lock_guard lock(mu_);
    if (watchers_ > 0) return true;
  }
  return call(deps_.Approver);
}

void VoidInbox::Watch(bool on) {
  {
    std::lock_guard lock(mu_);
    // Held at zero, so an unmatched Watch(false) cannot cancel out a later Watch(true).
    watchers_ = on ? watchers_ + 1 : std::max(0, watchers_ - 1);
  }
  if (on) Kick();
}

int VoidInbox::Watchers() const {
  std::lock_guard lock(mu_);
  return watchers_;
}

std::vector<StoreVoid> VoidInbox::Waiting() const {
  const std::string key = ownerKey();
  std::lock_guard lock(mu_);
  // After a change of user or store this hides the old list at once, before the loop has cleared
  // it.
  if (key.empty() || key != owner_) return {};
  return waiting_;
}

int VoidInbox::ForYou() const {
  const auto waiting = Waiting();
  return static_cast<int>(std::ranges::count(waiting, true, &StoreVoid::CanApprove));
}

std::string VoidInbox::LastError() const {
  std::lock_guard lock(mu_);
  return lastErr_;
}

bool VoidInbox::Loaded() const {
  const std::string key = ownerKey();
  std::lock_guard lock(mu_);
  // Stays true through a failed refresh, which keeps the earlier list and owner.
  return !key.empty() && key == owner_ && loadedAt_ != clock::SystemTime{};
}

void VoidInbox::clearIfStale(const Context& ctx) {
  const std::string key = ownerKey();
  {
    std::lock_guard lock(mu_);
    // Nothing to do when the list is the current owner's or none is held. Returning here also
    // keeps an idle loop from publishing a change on each tick.
    if (key == owner_ || (waiting_.empty() && owner_.empty())) return;
    waiting_.clear();
    owner_.clear();
    lastErr_.clear();
  }
  publishChanged(ctx);
}

Status VoidInbox::Refresh(const Context& ctx) {
  // Read once for both the key and the path, so the list is requested for the same store it is
  // filed under.
  const std::string store = call(deps_.StoreID);
  const std::string key = ownerKey(store);
  auto api = client();
  if (key.empty() || !api) {
    clearIfStale(ctx);
    return Ok();
  }
  if (offline()) return Ok();
  // Taken before the request. If it is 3 here and a decision makes it 4 while the reply is on its
  // way, the reply is dropped below.
  const std::uint64_t decisionsBefore = [&] {
    std::lock_guard lock(mu_);
    return decisions_;
  }();

  std::string reply;
  const std::string path =
      fmt::format("/v1/api/orders/{}/voids/?status=waiting", urlx::PathSegmentEscape(store));
  auto loaded = api->Get(ctx, path, [&reply](const jsonx::Value& body) {
    // Copied, because the text is parsed only after Get has returned.
    reply = std::string(body.Raw());
    return Ok();
  });
  if (!loaded) {
    {
      std::lock_guard lock(mu_);
      lastErr_ = kLoadFailed;
    }
    publishChanged(ctx);
    return loaded;
  }
  auto listed = parseStoreVoidList(reply, {logger_, "cancellations"});
  if (!listed) return Fail(listed.error());
  std::vector<StoreVoid> waiting;
  // Walks backwards, so the last cancel the backend lists comes first, and keeps just those
  // pending approval.
  for (auto it = listed->rbegin(); it != listed->rend(); ++it) {
    if (it->Status == kVoidPendingApproval) waiting.push_back(std::move(*it));
  }

  // The user or store may have changed during the request; the reply then belongs to the earlier
  // owner.
  if (ownerKey() != key) return Ok();
  {
    std::lock_guard lock(mu_);
    // Stale: it would bring a decided cancel back; the decision asked for
    // a load of its own.
    if (decisions_ != decisionsBefore) return Ok();
    waiting_ = std::move(waiting);
    owner_ = key;
    loadedAt_ = clock_->Now();
    lastErr_.clear();
  }
  publishChanged(ctx);
  return Ok();
}

Result<StoreVoid> VoidInbox::Approve(const Context& ctx, std::string_view voidID, std::string_view note) {
  return act(ctx, voidID, "approve", noteBody(note));
}

Result<StoreVoid> VoidInbox::Reject(const Context& ctx, std::string_view voidID, std::string_view note) {
  return act(ctx, voidID, "reject", noteBody(note));
}

Result<StoreVoid> VoidInbox::Withdraw(const Context& ctx, std::string_view voidID) {
  return act(ctx, voidID, "withdraw", "{}");
}

// Refuses only on the strength of a list loaded for the current owner. A cancel that is not in it
// gives false and is left for the backend to judge.
bool VoidInbox::refusedHere(std::string_view voidID, std::string_view action) const {
  const std::string key = ownerKey();
  std::lock_guard lock(mu_);
  if (key.empty() || key != owner_) return false;
  auto listed = std::ranges::find(waiting_, voidID, &StoreVoid::ID);
  if (listed == waiting_.end()) return false;
  return action == "withdraw" ? !listed->CanWithdraw : !listed->CanApprove;
}

Result<StoreVoid> VoidInbox::act(const Context& ctx, std::string_view voidID, std::string_view action,
                                 std::string body) {
  auto api = client();
  const std::string store = call(deps_.StoreID);
  if (!api || store.empty() || voidID.empty()) return Fail("sign in to decide a cancel");
  if (offline()) return Fail("the till is offline. Try again when it is back online");
  // The backend would refuse it: nothing is sent.
  if (refusedHere(voidID, action)) return Fail("you can't decide this cancel");

  std::string reply;
  const std::string path = fmt::format("/v1/api/orders/{}/voids/{}/{}/", urlx::PathSegmentEscape(store),
                                       urlx::PathSegmentEscape(voidID), action);
  auto sent = api->Post(ctx, path, std::move(body), [&reply](const jsonx::Value& answer) {
    reply = std::string(answer.Raw());
    return Ok();
  });
  if (!sent) {
    Kick();
    return Fail(decisionError(sent.error()));
  }
  auto answer = parseStoreVoidEnvelope(reply);
  if (!answer) {
    // The post went through but its answer can't be read, so the list is left alone and a reload
    // has to show the outcome.
    Kick();
    return Fail(answer.error());
  }
  {
    std::lock_guard lock(mu_);
    std::vector<StoreVoid> waiting;
    for (StoreVoid& cancel : waiting_) {
      if (cancel.ID != voidID) {
        waiting.push_back(std::move(cancel));
      } else if (answer->Status == kVoidPendingApproval) {
        // Still pending after the action: the answer replaces the listed copy in place. With any
        // other status the cancel drops out, so approving b in [a, b] leaves [a].
        waiting.push_back(*answer);
      }
    }
    waiting_ = std::move(waiting);
    // Raised under the same lock that changes the list, so a Refresh that began before this point
    // cannot put its older reply over it.
    ++decisions_;
  }
  if (auto voids = call(deps_.Voids)) voids->ApplyWire(*answer, false);
  publishChanged(ctx);
  Kick();
  return answer;
}

void VoidInbox::publishChanged(const Context& ctx) {
  // The list has already changed by now, so a failed publish is ignored and does not fail the
  // caller.
  if (bus_) (void)events::Publish(*bus_, ctx, kVoidsChanged);
}

}  // namespace qb::checkout
