#include "internal/modules/incoming_orders/alerts/alerter.h"

#include <algorithm>

#include "internal/clock/ticker.h"

namespace qb::incoming_orders {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr auto kWaitingAfter = 120s;
constexpr auto kUrgentAfter = 300s;
constexpr auto kAcknowledgeFor = 300s;
constexpr auto kLongWait = 900s;
constexpr auto kDefaultRepeat = 20s;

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
  if (cfg->Get("sound_enabled")) s.soundEnabled = cfg->GetBool("sound_enabled");
  return s;
}

std::tuple<AlertLevel, nanoseconds, bool> alertStateFor(const std::vector<IncomingOrderEntry>& entries, Time now) {
  bool unresolved = false;
  bool acknowledging = false;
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
  clock::Ticker ticker(clock_, 1s);
  while (ticker.Wait(ctx)) evaluate(clock_.Now());
}

void alerter::OnNewOrder(std::string_view channel) {
  {
    std::lock_guard lock(mu_);
    lastAlert_ = clock_.Now();
    lastLevel_ = AlertNew;
    alerting_ = true;
  }
  if (sound_ == nullptr || !alertSettings::FromConfig(cfg_.get()).soundEnabled || muted()) return;
  if (!loudAllowed()) {
    sound_->playQuietAlert(channel);
  } else {
    sound_->playAlert(channel, AlertNew);
  }
}

void alerter::reset() {
  std::lock_guard lock(mu_);
  alerting_ = false;
  lastLevel_ = AlertNew;
}

void alerter::evaluate(Time now) {
  if (tracker_ == nullptr || sound_ == nullptr) return;
  const alertSettings settings = alertSettings::FromConfig(cfg_.get());
  if (settings.repeatInterval == 0ns) return;
  if (!loudAllowed()) {
    reset();
    return;
  }
  const std::vector<IncomingOrderEntry> entries = tracker_->Entries();
  const auto [level, waited, active] = alertStateFor(entries, now);
  if (!active) {
    reset();
    return;
  }
  const nanoseconds interval = intervalFor(level, waited, settings.repeatInterval);
  bool escalated = false;
  {
    std::lock_guard lock(mu_);
    escalated = !alerting_ || lastLevel_ < level;
    if (now - lastAlert_ < interval && !escalated) return;
    lastAlert_ = now;
    lastLevel_ = level;
    alerting_ = true;
  }
  if (settings.soundEnabled && !muted()) {
    const auto oldestUnresolved =
        std::find_if(entries.begin(), entries.end(), [](const IncomingOrderEntry& e) { return e.IsUnresolved(); });
    const std::string channel = oldestUnresolved != entries.end() ? oldestUnresolved->Channel
                                : entries.empty()                 ? std::string()
                                                                  : entries.front().Channel;
    sound_->playAlert(channel, level);
  }
  if (escalated && onEscalate_) onEscalate_(level, entries);
}

}  // namespace qb::incoming_orders
