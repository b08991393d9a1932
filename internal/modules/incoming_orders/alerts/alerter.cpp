/*
 * Decides when waiting orders make a sound and when a rise in level is reported. Run sleeps until
 * a deadline or a wake-up and hands evaluate a tick; evaluate reads the settings and the entries,
 * lets alertStateFor and intervalFor turn the waits into a level and a repeat interval, and
 * returns the next deadline. OnNewOrder sounds by itself and shares the last alert's time, level
 * and alerting flag with evaluate under the mutex, so the two can run on different threads.
 */
#include "internal/modules/incoming_orders/alerts/alerter.h"

#include <algorithm>


namespace qb::incoming_orders {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr auto kWaitingAfter = 120s;
constexpr auto kUrgentAfter = 300s;
constexpr auto kAcknowledgeFor = 300s;
constexpr auto kLongWait = 900s;
constexpr auto kDefaultRepeat = 20s;
// How often waiting orders are looked at between repeats, for rises in level.
constexpr auto kEvaluateEvery = 1s;

// Only the product is floored: 20 s × 0.75 gives 15 s, while 1 s × 0.5 comes out as 1 s.
nanoseconds scaled(nanoseconds base, double factor) {
  const auto product = nanoseconds(static_cast<nanoseconds::rep>(static_cast<double>(base.count()) * factor));
  return std::max<nanoseconds>(product, 1s);
}

}  // namespace

alertSettings alertSettings::FromConfig(const config::Provider* cfg) {
  alertSettings s;
  if (cfg == nullptr) return s;
  const std::int64_t repeat = cfg->GetInt("repeat_alert_seconds");
  s.repeatInterval = repeat == 0 ? nanoseconds(kDefaultRepeat) : repeat < 0 ? 0ns : nanoseconds(seconds(repeat));
  // The key's presence is tested first, so a missing key leaves the sound on.
  if (cfg->Get("sound_enabled")) s.soundEnabled = cfg->GetBool("sound_enabled");
  return s;
}

std::tuple<AlertLevel, nanoseconds, bool> alertStateFor(const std::vector<IncomingOrderEntry>& entries, Time now) {
  bool unresolved = false;
  bool acknowledging = false;
  // Both maxima start at zero, so an order dated in the future counts as waiting 0 s.
  nanoseconds a{0};
  nanoseconds b{0};
  for (const IncomingOrderEntry& e : entries) {
    const nanoseconds wait = e.WaitedForAt(now).first;
    if (e.IsUnresolved()) {
      unresolved = true;
      a = std::max(a, wait);
    } else if (e.NeedsAcknowledgementAt(now)) {
      acknowledging = true;
      b = std::max(b, wait);
    }
  }
  if (unresolved) {
    const AlertLevel level = a < kWaitingAfter ? AlertNew : a < kUrgentAfter ? AlertWaiting : AlertUrgent;
    return {level, a, true};
  }
  if (acknowledging && b < kAcknowledgeFor) return {AlertNew, b, true};
  return {AlertNew, 0ns, false};
}

nanoseconds intervalFor(AlertLevel level, nanoseconds waited, nanoseconds base) {
  // Tested before the level: with a base of 20 s an urgent order repeats every 10 s until 900 s of
  // waiting, then every 60 s.
  if (waited >= kLongWait) return scaled(base, 3);
  if (level == AlertWaiting) return scaled(base, 0.75);
  if (level == AlertUrgent) return scaled(base, 0.5);
  return base;
}

alerter::alerter(const actionableOrders* tracker, alertSink* sound, std::shared_ptr<const config::Provider> cfg,
                 logging::Logger logger, clock::Clock& clock, std::function<bool()> muted)
    : tracker_(tracker),
      sound_(sound),
      cfg_(std::move(cfg)),
      logger_(std::move(logger)),
      clock_(clock),
      muted_(std::move(muted)) {}

nanoseconds alerter::repeatInterval() const { return alertSettings::FromConfig(cfg_.get()).repeatInterval; }

void alerter::Run(const Context& ctx) {
  std::optional<clock::SteadyTime> next = clock_.SteadyNow() + kEvaluateEvery;
  for (;;) {
    clock::SteadyTime tick;
    if (next) {
      auto woke = wake_.WaitUntil(ctx, clock_, *next);
      if (!woke) return;
      // A deadline that has passed counts as met on time even when the thread woke late, so delays
      // don't add up from repeat to repeat. A wake-up by Wake has no schedule and takes the real
      // time.
      tick = *woke == clock::Wakeup::Woke::kDeadline ? *next : clock_.SteadyNow();
    } else {
      if (!wake_.Wait(ctx)) return;
      tick = clock_.SteadyNow();
    }
    next = evaluate(clock_.Now(), tick);
  }
}

void alerter::OnNewOrder(std::string_view channel) {
  {
    // Recorded before the wake-up, so the evaluation it causes finds an alert under way and
    // doesn't sound AlertNew a second time.
    std::lock_guard lock(mu_);
    lastAlert_ = clock_.SteadyNow();
    lastLevel_ = AlertNew;
    alerting_ = true;
  }
  Wake();
  if (sound_ == nullptr || !alertSettings::FromConfig(cfg_.get()).soundEnabled || muted()) return;
  if (!loudAllowed()) {
    sound_->playQuietAlert(channel);
  } else {
    sound_->playAlert(channel, AlertNew);
  }
}

// lastAlert_ can stay: with alerting_ false the next active evaluation alerts however little time
// has passed.
void alerter::reset() {
  std::lock_guard lock(mu_);
  alerting_ = false;
  lastLevel_ = AlertNew;
}

std::optional<clock::SteadyTime> alerter::evaluate(Time now, clock::SteadyTime tick) {
  if (tracker_ == nullptr || sound_ == nullptr) return std::nullopt;
  const alertSettings settings = alertSettings::FromConfig(cfg_.get());
  if (settings.repeatInterval == 0ns) return std::nullopt;
  const std::vector<IncomingOrderEntry> entries = tracker_->Entries();
  if (entries.empty()) {
    reset();
    return std::nullopt;
  }
  // Orders wait: looked at every second, out of hours too, until they are gone.
  const clock::SteadyTime nextLook = tick + kEvaluateEvery;
  if (!loudAllowed()) {
    reset();
    return nextLook;
  }
  const auto [level, waited, active] = alertStateFor(entries, now);
  if (!active) {
    reset();
    return nextLook;
  }
  const nanoseconds interval = intervalFor(level, waited, settings.repeatInterval);
  bool escalated = false;
  {
    std::lock_guard lock(mu_);
    escalated = !alerting_ || lastLevel_ < level;
    // Not due yet, so lastLevel_ keeps the level last alerted. A tick scheduled before a new
    // order's alert gives a negative difference, which also counts as not due.
    if (tick - lastAlert_ < interval && !escalated) return std::min(nextLook, lastAlert_ + interval);
    lastAlert_ = tick;
    lastLevel_ = level;
    alerting_ = true;
  }
  // Muting skips just the sound; the time and level are recorded above and the hook below still
  // runs.
  if (settings.soundEnabled && !muted()) {
    const auto oldestUnresolved =
        std::find_if(entries.begin(), entries.end(), [](const IncomingOrderEntry& e) { return e.IsUnresolved(); });
    // Without an unresolved order the front entry names the channel; it exists because an empty
    // list has returned earlier.
    const std::string& channel =
        oldestUnresolved != entries.end() ? oldestUnresolved->Channel : entries.front().Channel;
    sound_->playAlert(channel, level);
  }
  if (escalated && onEscalate_) onEscalate_(level, entries);
  return std::min(nextLook, tick + interval);
}

}  // namespace qb::incoming_orders
