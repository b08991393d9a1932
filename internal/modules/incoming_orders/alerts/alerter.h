#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/base/context.h"
#include "internal/clock/clock.h"
#include "internal/clock/wakeup.h"
#include "internal/config/provider.h"
#include "internal/logging/logger.h"
#include "internal/modules/incoming_orders/alerts/alert_level.h"
#include "internal/modules/incoming_orders/model/entry.h"

namespace qb::incoming_orders {

// The orders that need action, unresolved first, then oldest first (the
// tracker of actionable orders offers them).
class actionableOrders {
 public:
  virtual ~actionableOrders() = default;
  virtual std::vector<IncomingOrderEntry> Entries() const = 0;
};

// The alert keys of the "incoming_orders" section, read afresh at every use.
struct alertSettings {
  // repeat_alert_seconds: 0 or missing gives 20 s; a negative value gives 0,
  // which turns repeats and escalation off.
  std::chrono::nanoseconds repeatInterval{std::chrono::seconds(20)};
  bool soundEnabled = true;

  static alertSettings FromConfig(const config::Provider* cfg);
};

using escalationHook = std::function<void(AlertLevel, const std::vector<IncomingOrderEntry>&)>;

// Keeps the alert going while orders wait: sounds when an order is announced,
// repeats while orders still need action, and raises the level the longer the
// oldest unresolved order waits, reporting each rise. Outside business hours
// nothing is repeated or escalated. Sounds, tests and the hook are called
// outside its lock.
class alerter {
 public:
  // `tracker` and `sound` may be absent (nothing is evaluated then); they and
  // the clock must outlive the alerter.
  alerter(const actionableOrders* tracker, alertSink* sound, std::shared_ptr<const config::Provider> cfg,
          logging::Logger logger, clock::Clock& clock, std::function<bool()> muted = nullptr);

  // Set before Run starts.
  void setLoudAllowed(std::function<bool()> loudAllowed) { loudAllowed_ = std::move(loudAllowed); }
  void setOnEscalate(escalationHook onEscalate) { onEscalate_ = std::move(onEscalate); }

  // Evaluates a second after the start, then every second and at each
  // repeat while orders wait, until the context ends. With nothing waiting
  // it sleeps until woken.
  void Run(const Context& ctx);
  // The orders that need action may have changed: evaluate at once.
  void Wake() { wake_.Offer(); }
  // A newly announced order: plays at once (quietly out of hours) and starts
  // the repeat interval afresh, also while muted.
  void OnNewOrder(std::string_view channel);
  // Evaluates the orders at wall time `now` for the tick scheduled at `tick`;
  // repeats are timed by ticks, so a late wake-up does not delay the next
  // one. Returns when to evaluate next, or nothing while no order waits.
  std::optional<clock::SteadyTime> evaluate(Time now, clock::SteadyTime tick);
  std::chrono::nanoseconds repeatInterval() const;

 private:
  void reset();
  bool loudAllowed() const { return !loudAllowed_ || loudAllowed_(); }
  bool muted() const { return muted_ && muted_(); }

  const actionableOrders* tracker_;
  alertSink* sound_;
  std::shared_ptr<const config::Provider> cfg_;
  logging::Logger logger_;
  clock::Clock& clock_;
  std::function<bool()> muted_;
  std::function<bool()> loudAllowed_;
  escalationHook onEscalate_;

  clock::Wakeup wake_;

  std::mutex mu_;  // guards the three fields below
  clock::SteadyTime lastAlert_{};
  AlertLevel lastLevel_ = AlertNew;
  bool alerting_ = false;
};

// The level of the orders at `now`, the longest wait that decided it, and
// whether anything calls for an alert at all: unresolved orders by their
// longest wait (2 and 5 minutes), else orders awaiting acknowledgement for
// their first 5 minutes.
std::tuple<AlertLevel, std::chrono::nanoseconds, bool> alertStateFor(const std::vector<IncomingOrderEntry>& entries,
                                                                     Time now);

// The repeat interval: 3 × base from 15 minutes of waiting, 0.75 × base while
// waiting, 0.5 × base when urgent; a product is never below 1 s.
std::chrono::nanoseconds intervalFor(AlertLevel level, std::chrono::nanoseconds waited, std::chrono::nanoseconds base);

}  // namespace qb::incoming_orders
