/*
 * Runs a loop that fetches the store's order count, publishes it and reports a change from the
 * last successful count. The loop sleeps until a deadline or a wake-up, and only the deadline
 * leads to a poll. A WebSocket change arrives through an atomic flag followed by a wake-up, after
 * which the loop works out its deadline afresh.
 */
#include "internal/modules/incoming_orders/polling/count_poller.h"

#include <algorithm>

#include "internal/events/topic.h"
#include "internal/modules/incoming_orders/model/topics.h"
#include "internal/modules/incoming_orders/service/bounded_pass.h"

namespace qb::incoming_orders {
namespace {

using std::chrono::seconds;

constexpr seconds kDefaultInterval{10};
constexpr seconds kMinInterval{5};
constexpr seconds kMaxInterval{60};
constexpr seconds kHeartbeatInterval{60};

// The duration as the log records write it.
std::string intervalText(seconds interval) { return std::to_string(interval.count()) + "s"; }

}  // namespace

poller::poller(countFunc count, storeIDFunc storeID, std::shared_ptr<events::Bus> bus,
               std::shared_ptr<const config::Provider> cfg, logging::Logger logger, clock::Clock& clock,
               std::function<void()> onChange)
    : count_(std::move(count)),
      storeID_(std::move(storeID)),
      bus_(std::move(bus)),
      cfg_(std::move(cfg)),
      logger_(std::move(logger)),
      clock_(clock),
      onChange_(std::move(onChange)) {}

seconds poller::configuredInterval() const {
  const std::int64_t configured = cfg_ ? cfg_->GetInt("poll_interval_seconds") : 0;
  // Tested before the clamp, which would turn 0 into 5 s instead of the default 10 s. Above zero,
  // 3 becomes 5 and 61 becomes 60.
  if (configured <= 0) return kDefaultInterval;
  return std::clamp(seconds(configured), kMinInterval, kMaxInterval);
}

seconds poller::pollInterval() const { return wsConnected_.load() ? kHeartbeatInterval : configuredInterval(); }

void poller::run(const Context& ctx) {
  poll(ctx);
  clock::SteadyTime next = clock_.SteadyNow() + pollInterval();
  while (true) {
    Result<clock::Wakeup::Woke> woke = wake_.WaitUntil(ctx, clock_, next);
    if (!woke) return;
    // A wake-up from SetWSConnected skips the poll and only moves the deadline: connecting 5 s
    // after a poll puts the next one 65 s after that poll.
    if (*woke == clock::Wakeup::Woke::kDeadline) poll(ctx);
    next = clock_.SteadyNow() + pollInterval();
  }
}

void poller::poll(const Context& ctx) {
  if (!count_ || !storeID_) return;
  const boundedPass pass(ctx);
  Result<std::string> storeID = storeID_(pass.ctx());
  // Without a store ID the pass ends quietly, with no request and no log record.
  if (!storeID) return;
  Result<std::int64_t> count = count_(pass.ctx(), *storeID);
  if (!count) {
    logger_.Debug("incoming orders poll failed", {{"error", count.error().Message()}});
    return;
  }
  if (bus_) (void)events::Publish(*bus_, ctx, kCountChanged, CountChangedPayload{.Count = *count});
  // The initial -1 marks that no count is known yet, so the first successful poll publishes but is
  // no change.
  if (lastKnownCount_ >= 0 && lastKnownCount_ != *count && onChange_) {
    logger_.Info("incoming order count changed", {{"from", lastKnownCount_}, {"to", *count}});
    onChange_();
  }
  // A failed poll never gets here, so the counts 2, failure, 5 are reported as one change from 2
  // to 5.
  lastKnownCount_ = *count;
}

void poller::SetWSConnected(bool connected) {
  // The exchange returns the earlier state, so a repeated event neither logs nor restarts the
  // running interval.
  if (wsConnected_.exchange(connected) == connected) return;
  if (connected) {
    logger_.Info("incoming orders polling slowed to heartbeat (WebSocket connected)",
                 {{"interval", intervalText(kHeartbeatInterval)}});
  } else {
    logger_.Info("incoming orders polling resumed at full rate (WebSocket disconnected)",
                 {{"interval", intervalText(pollInterval())}});
  }
  // Offered after the flag is set, so that the woken loop computes its deadline from the new
  // state.
  wake_.Offer();
}

}  // namespace qb::incoming_orders
