// The module's alerts: the reaction to announced orders, the mute, the test
// alert and the window's attention.
#include <fmt/format.h>

#include "internal/config/provider.h"
#include "internal/modules/incoming_orders/alerts/alerter.h"
#include "internal/modules/incoming_orders/polling/hours_gate.h"
#include "internal/modules/incoming_orders/module.h"
#include "internal/modules/incoming_orders/alerts/notifier.h"
#include "internal/modules/incoming_orders/alerts/sound_player.h"
#include "internal/modules/incoming_orders/polling/tracker.h"
#include "internal/storetime/storetime.h"

namespace qb::incoming_orders {
namespace {

// The mute's end is kept as a plain integer so that it fits an atomic and can be read from any
// thread without a lock.
std::int64_t unixNanos(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// The inverse of unixNanos. The cast is needed because the system clock's own tick may be coarser
// than a nanosecond; the remainder is then cut off.
std::chrono::system_clock::time_point fromUnixNanos(std::int64_t nanos) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(nanos)));
}

}  // namespace

// Notification, sound and attention are decided separately, so one that is switched off or fails
// does not hold up the others. Each collects its reason on the way, and the single record at the
// end tells what happened even when nothing did.
void Module::raiseAlert(std::int64_t delta, std::int64_t total, std::string_view channel,
                        const IncomingOrderEntry* entry) {
  bool notified = false;
  std::string notifySkipped = "disabled in settings";
  if (cfg_ && notifier_ && cfg_->GetBool("notification_enabled")) {
    const Status posted = notifier_->notify(delta, total, channel, entry);
    notified = posted.has_value();
    // A refusal by the desktop's service is reported in its own words, to tell it from the setting
    // being off.
    notifySkipped = posted ? "" : posted.error().Message();
  }

  bool soundPlayed = false;
  std::string soundSkipped;
  // Read once, so that the decision and the time in the message agree even when SetMuted runs
  // meanwhile.
  const std::int64_t mutedUntil = mutedUntil_.load();
  // Has to stay the first test: the alerter exists only after an enabled Start, which needs a
  // configuration, so the next branch may use cfg_ unchecked.
  if (!alerter_) {
    soundSkipped = "module not started";
  } else if (!cfg_->GetBool("sound_enabled")) {
    soundSkipped = "disabled in settings";
  } else if (mutedUntil > 0 && unixNanos(options_.Clock->Now()) < mutedUntil) {
    // Still told, so that the order escalates once the mute is over.
    alerter_->OnNewOrder(channel);
    soundSkipped = "muted until " + storetime::In(fromUnixNanos(mutedUntil)).Format("%H:%M");
  } else {
    alerter_->OnNewOrder(channel);
    // Reports that an output device is available at this moment; the playing itself is left to the
    // alerter.
    soundPlayed = sound_->Available();
    if (!soundPlayed) soundSkipped = "audio device unavailable";
  }

  // An order that can only be acknowledged does not call for the window. A missing entry is
  // treated like an unresolved one, as nothing is known about it. Before Start there is no hours
  // gate, and attention is then allowed.
  if ((entry == nullptr || entry->IsUnresolved()) && (!hours_ || hours_->AllowsLoudAlert())) {
    requestAttention(AlertNew, {});
  }

  logger_.Info("incoming order alert raised", {{"delta", delta},
                                               {"total", total},
                                               {"channel", channel},
                                               {"entry_id", entry ? entry->ID : ""},
                                               {"reference", entry ? entry->Reference : ""},
                                               {"notified", notified},
                                               {"notify_skipped", notifySkipped},
                                               {"sound_played", soundPlayed},
                                               {"sound_skipped", soundSkipped}});
}

// The end is counted from now and not added to a running mute: muted at 00:00 and again at 00:10,
// the sounds return at 00:40. The log gives the end in the machine's zone, while raiseAlert writes
// it in store time.
void Module::SetMuted(bool muted) {
  if (!muted) {
    mutedUntil_.store(0);
    logger_.Info("incoming order sounds unmuted");
    return;
  }
  const auto until = options_.Clock->Now() + kMuteDuration;
  mutedUntil_.store(unixNanos(until));
  logger_.Info("incoming order sounds muted", {{"until", storetime::Time(until, storetime::Zone::Local()).RFC3339()}});
}

bool Module::IsMuted() const {
  const std::int64_t until = mutedUntil_.load();
  // The end itself is no longer muted. Nothing has to reset the value when the time is up, as the
  // comparison simply turns false.
  return until > 0 && options_.Clock && unixNanos(options_.Clock->Now()) < until;
}

storetime::Time Module::MutedUntil() const {
  const std::int64_t until = mutedUntil_.load();
  return storetime::In(until == 0 ? std::chrono::system_clock::time_point{} : fromUnixNanos(until));
}

// Sends a made-up order through raiseAlert, so the same settings, mute and device checks apply as
// for a real one. It works without Start, in which case the total is 0 and the record says that
// the module is not started.
Status Module::TestAlert() {
  if (!notifier_ || !sound_) return Fail("incoming orders module is not initialised");
  if (!enabled()) {
    return Fail(fmt::format("incoming orders are switched off ({} = false in {}) — no real order would alert either",
                            QualifiedKey("enabled"), configPath()));
  }
  const std::int64_t total = tracker_ ? tracker_->Count() : 0;
  logger_.Info("incoming order test alert requested");
  IncomingOrderEntry sample;
  sample.Reference = "TEST";
  sample.CustomerName = "Test alert";
  raiseAlert(1, total, "", &sample);
  return Ok();
}

void Module::SetAttentionHook(attentionHook hook) {
  std::lock_guard lock(attentionMu_);
  attention_ = std::move(hook);
}

// Copies the hook under the lock and calls it after release. A hook that itself calls
// SetAttentionHook would otherwise deadlock, and a slow one would block the setter. A hook just
// replaced may therefore still be called once.
void Module::requestAttention(AlertLevel level, const std::vector<IncomingOrderEntry>& entries) {
  attentionHook hook;
  {
    std::lock_guard lock(attentionMu_);
    hook = attention_;
  }
  if (hook) hook(level, entries);
}

// New orders are left out of the notification because raiseAlert has already posted theirs.
// Attention comes first, so an exception from the hook also prevents the notification.
void Module::onAlertEscalated(AlertLevel level, const std::vector<IncomingOrderEntry>& entries) {
  requestAttention(level, entries);
  if (level != AlertNew && cfg_ && notifier_ && cfg_->GetBool("notification_enabled")) {
    notifier_->notifyWaiting(level, entries);
  }
}

}  // namespace qb::incoming_orders
