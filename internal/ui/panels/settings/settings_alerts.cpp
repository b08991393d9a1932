// The Checkout and Incoming orders sections of the settings screen: the
// register's service-type picker, and how the order monitor alerts staff
// (switches, volume, repeats, polling, a test alert and the sound files).
#include <utility>

#include "internal/modules/telemetry/safe_go.h"
#include "internal/platform/desktop.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/settings/setting_writes.h"
#include "internal/ui/panels/settings/settings_choices.h"
#include "internal/ui/panels/settings/settings_panel.h"
#include "internal/ui/panels/settings/settings_rows.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::settings {
namespace {

// The flag each switch writes, with its row's label.
struct SwitchKey {
  // A pointer to the panel's member, so one table can drive the loop in handleAlerts for whichever
  // panel it runs on.
  components::Toggle SettingsPanel::*toggle;
  std::string_view key;
  std::string_view label;
};

}  // namespace

// Fills the controls from the configuration. The steppers go through the Shown functions, which
// convert or replace stored values: a volume of 0.05 shows as 5, a repeat of -1 as 0, a poll of 3
// as 10. Nothing is written back, so loading leaves the stored values as they are.
void SettingsPanel::loadAlerts() {
  serviceTypeToggle_.Value = cfg_->GetBool("checkout.service_type_enabled");
  incomingEnabled_.Value = cfg_->GetBool("incoming_orders.enabled");
  incomingNotify_.Value = cfg_->GetBool("incoming_orders.notification_enabled");
  incomingSound_.Value = cfg_->GetBool("incoming_orders.sound_enabled");
  incomingRaise_.Value = cfg_->GetBool("incoming_orders.raise_window_on_alert");
  volumeStepper_.SetValue(VolumeShown(cfg_->GetFloat("incoming_orders.sound_volume")));
  repeatStepper_.SetValue(RepeatShown(cfg_->GetInt("incoming_orders.repeat_alert_seconds")));
  pollStepper_.SetValue(PollShown(cfg_->GetInt("incoming_orders.poll_interval_seconds")));
  // Rows show only the base name; the key holds the full path. An empty name is what
  // layoutSoundFileRow shows as the built-in chime.
  for (SoundRow& row : soundRows_) row.name = BaseName(cfg_->GetString(row.key));
}

// Turns this frame's changes and clicks into writes and tasks. Controls that did not change write
// nothing, so a change costs one key's write.
void SettingsPanel::handleAlerts(const toolkit::Context& ctx) {
  // A switch added here also needs its line in loadAlerts and its row in the layout. The labels
  // match the rows' labels, since a failed write is reported under them.
  static constexpr SwitchKey kSwitches[] = {
      {&SettingsPanel::serviceTypeToggle_, "checkout.service_type_enabled", "Service type picker"},
      {&SettingsPanel::incomingEnabled_, "incoming_orders.enabled", "Enable"},
      {&SettingsPanel::incomingNotify_, "incoming_orders.notification_enabled", "Notifications"},
      {&SettingsPanel::incomingSound_, "incoming_orders.sound_enabled", "Sound"},
      {&SettingsPanel::incomingRaise_, "incoming_orders.raise_window_on_alert", "Bring Window to Front"},
  };
  for (const SwitchKey& flag : kSwitches) {
    const components::Toggle& toggle = this->*flag.toggle;
    // Changed() is asked again for incomingEnabled_ after the loop, so it has to give the same
    // answer twice in one frame.
    if (!toggle.Changed()) continue;
    writes_->Set(std::string(flag.key), toggle.Value, std::string(flag.label), "set " + std::string(flag.key));
  }
  // The monitor reads its switch only when it starts.
  if (incomingEnabled_.Changed()) needsRestart_ = true;
  if (volumeStepper_.Changed()) {
    // The stepper counts in percent and the key holds a fraction: 6 is written as 0.06.
    writes_->Set("incoming_orders.sound_volume", VolumeWritten(volumeStepper_.Value), "Alert Volume (%)",
                 "set incoming_orders.sound_volume");
  }
  if (repeatStepper_.Changed()) {
    // 0 is written as -1, because the monitor reads a stored 0 as its 20-second repeat, not as
    // once.
    writes_->Set("incoming_orders.repeat_alert_seconds", RepeatWritten(repeatStepper_.Value),
                 "Repeat Alert (s, 0 = once)", "set incoming_orders.repeat_alert_seconds");
  }
  if (pollStepper_.Changed()) {
    // Written as shown, with no conversion function; the braces widen the stepper's value to a
    // 64-bit integer.
    writes_->Set("incoming_orders.poll_interval_seconds", std::int64_t{pollStepper_.Value}, "Poll Interval (s)",
                 "set incoming_orders.poll_interval_seconds");
  }
  while (testAlertBtn_.Clicked(ctx)) playTestAlert();
  for (std::size_t i = 0; i < soundRows_.size(); ++i) {
    while (soundRows_[i].browse.Clicked(ctx)) pickSoundFile(i);
    while (soundRows_[i].clear.Clicked(ctx)) clearSoundFile(i);
  }
}

// The file is not copied: the monitor plays it from where it lies.
void SettingsPanel::pickSoundFile(std::size_t row) {
  // at() throws on a row out of range before a task is started.
  const SoundRow& sound = soundRows_.at(row);
  // The key and label are copied out of the row, and the task holds its own pointers to the shared
  // objects, because the dialog can stay open for long while frames go on.
  start("settings.pickSoundFile", [desktop = desktop_, writes = writes_, staging = staging_, logger = logger_,
                                   key = sound.key, label = sound.label] {
    auto chosen = desktop->OpenFileDialog("Select Sound File", {"wav", "mp3"});
    if (!chosen) {
      logger.Warn("sound file picker error", {{"error", chosen.error()}});
      return;
    }
    if (chosen->empty()) return;
    writes->Set(key, *chosen, label, "set " + key);
    // The task does not touch the row itself: the new name goes through the staging, tagged with
    // the key that tells which row it is for.
    staging->Post({.soundNames = {{key, BaseName(*chosen)}}});
  });
}

// Called from handleAlerts on the frame, so the name can change at once without the staging. The
// empty text written to the key stands for the built-in chime, and the emptied name hides the
// Clear button.
void SettingsPanel::clearSoundFile(std::size_t row) {
  SoundRow& sound = soundRows_.at(row);
  sound.name.clear();
  writes_->Set(sound.key, std::string(), sound.label, "set " + sound.key);
}

// Off the frame: the alert posts a desktop notification and plays a sound.
void SettingsPanel::playTestAlert() {
  // The callback is called without an empty check: layoutIncomingOrders shows its button only
  // while onTestAlert_ is set.
  start("settings.testAlert", [alert = onTestAlert_, staging = staging_] {
    if (auto sent = alert(); !sent) {
      staging->Status("Test alert not sent: " + sent.error().Message(), true);
    } else {
      staging->Status("Test alert sent — you should hear a sound and see a notification.", false);
    }
  });
}

toolkit::Dimensions SettingsPanel::layoutCheckout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  auto picker = [&](toolkit::Context& c) {
    return layoutCaptioned(
        c, theme, [&](toolkit::Context& t) { return serviceTypeToggle_.Layout(t, theme); },
        "Show a Dine-in / Takeaway picker on the cart (only visible when a station is configured).");
  };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx,
      {toolkit::Rigid([&](toolkit::Context& c) { return layoutSectionHeader(c, theme, "CHECKOUT"); }),
       toolkit::Rigid([&](toolkit::Context& c) { return layoutSettingRow(c, theme, "Service type picker", picker); })});
}

toolkit::Dimensions SettingsPanel::layoutIncomingOrders(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // These wrap a control as a row's content. The closures refer to the control and the theme by
  // reference and are used only within this call.
  auto toggle = [&](components::Toggle& t) { return [&](toolkit::Context& c) { return t.Layout(c, theme); }; };
  auto stepper = [&](components::Stepper& s) { return [&](toolkit::Context& c) { return s.Layout(c, theme); }; };
  auto enabled = toggle(incomingEnabled_);
  auto notify = toggle(incomingNotify_);
  auto sound = toggle(incomingSound_);
  auto raise = toggle(incomingRaise_);
  auto volume = stepper(volumeStepper_);
  auto repeat = stepper(repeatStepper_);
  auto poll = stepper(pollStepper_);
  auto test = [&](toolkit::Context& c) {
    return layoutCaptioned(
        c, theme,
        [&](toolkit::Context& b) {
          return components::SmallSecondaryButton(b, theme, testAlertBtn_, "Play test alert");
        },
        "Fires the same notification and sound a real order would.");
  };
  // One row per entry of soundRows_, in order; the index handed on is the one pickSoundFile and
  // clearSoundFile take.
  auto sounds = [&](toolkit::Context& c) {
    return layoutColumn(c, soundRows_.size(), [&](toolkit::Context& r, std::size_t i) {
      return layoutSettingRow(r, theme, soundRows_[i].label,
                              [&](toolkit::Context& f) { return layoutSoundFileRow(f, theme, i); });
    });
  };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx,
      {toolkit::Rigid([&](toolkit::Context& c) { return layoutSectionHeader(c, theme, "INCOMING ORDERS"); }),
       toolkit::Rigid([&](toolkit::Context& c) { return layoutSettingRow(c, theme, "Enable", enabled); }),
       toolkit::Rigid([&](toolkit::Context& c) { return layoutSettingRow(c, theme, "Notifications", notify); }),
       toolkit::Rigid([&](toolkit::Context& c) { return layoutSettingRow(c, theme, "Sound", sound); }),
       toolkit::Rigid([&](toolkit::Context& c) { return layoutSettingRow(c, theme, "Alert Volume (%)", volume); }),
       toolkit::Rigid(
           [&](toolkit::Context& c) { return layoutSettingRow(c, theme, "Repeat Alert (s, 0 = once)", repeat); }),
       toolkit::Rigid([&](toolkit::Context& c) { return layoutSettingRow(c, theme, "Bring Window to Front", raise); }),
       toolkit::Rigid([&](toolkit::Context& c) { return layoutSettingRow(c, theme, "Poll Interval (s)", poll); }),
       toolkit::Rigid([&](toolkit::Context& c) {
         return layoutShown(c, static_cast<bool>(onTestAlert_),
                            [&](toolkit::Context& s) { return layoutSettingRow(s, theme, "Test alert", test); });
       }),
       toolkit::Rigid(sounds)});
}

toolkit::Dimensions SettingsPanel::layoutSoundFileRow(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                      std::size_t row) {
  SoundRow& sound = soundRows_[row];
  // Both branches are views, so the name is not copied; the view is good only while sound.name is
  // unchanged, which holds for this layout.
  const std::string_view name = sound.name.empty() ? kBuiltInChime : std::string_view(sound.name);
  return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
      ctx,
      {toolkit::Rigid([&](toolkit::Context& c) { return layoutRowText(c, theme, name, components::TextSec(theme)); }),
       toolkit::Rigid([&](toolkit::Context& c) {
         return toolkit::Inset{.left = 8}.Layout(c, [&](toolkit::Context& b) {
           return components::SmallSecondaryButton(b, theme, sound.browse, "Browse");
         });
       }),
       toolkit::Rigid([&](toolkit::Context& c) {
         // Clear is offered only for a row with a file; on the chime there is nothing to clear.
         return layoutShown(c, !sound.name.empty(), [&](toolkit::Context& s) {
           return toolkit::Inset{.left = 4}.Layout(
               s, [&](toolkit::Context& b) { return components::SmallGhostButton(b, theme, sound.clear, "Clear"); });
         });
       })});
}

}  // namespace qb::settings
