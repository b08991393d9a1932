// The Connectivity section of the settings screen: the pairing with the
// back office, its unpairing, and the device's name. The section belongs to
// the cloud link module and writes no configuration key.
#include <algorithm>
#include <chrono>

#include "internal/base/context.h"
#include "internal/base/text.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/connect/ws/device_name.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/settings/settings_panel.h"
#include "internal/ui/panels/settings/settings_rows.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::settings {
namespace {

using namespace std::chrono_literals;

constexpr auto kUnpairLimit = 10s;
constexpr auto kRenameLimit = 15s;
constexpr float kNameFieldMaxDp = 360;

}  // namespace

toolkit::Dimensions SettingsPanel::layoutConnectivity(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Without a cloud link module the section takes no space, not even its header. The row helpers
  // below use connectModule_ without a null check and rely on this return.
  if (connectModule_ == nullptr) return {};
  const bool paired = connectModule_->IsPaired();
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) { return layoutSectionHeader(c, theme, "CONNECTIVITY"); }),
            toolkit::Rigid([&](toolkit::Context& c) {
              return layoutSettingRow(c, theme, "Cloud Pairing",
                                      [&](toolkit::Context& r) { return layoutUnpairRow(r, theme); });
            }),
            toolkit::Rigid([&](toolkit::Context& c) {
              return layoutShown(c, paired, [&](toolkit::Context& s) {
                // The name is synced just before its field is drawn, and only inside the shown
                // part, so an unpaired till leaves the field alone.
                syncDeviceNameField();
                return layoutSettingRow(s, theme, "Device Name",
                                        [&](toolkit::Context& r) { return layoutDeviceNameRow(r, theme); });
              });
            })});
}

// Draws one of three states: the unpaired text, the paired text with its button, or the
// confirmation. confirmUnpair_ separates the last two, so unpairing takes two presses. Clicks are
// not handled here.
toolkit::Dimensions SettingsPanel::layoutUnpairRow(toolkit::Context& ctx, const toolkit::Theme& theme) {
  if (!connectModule_->IsPaired()) return layoutRowText(ctx, theme, "Not paired", components::TextSec(theme));
  if (!confirmUnpair_) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        ctx, {toolkit::Rigid([&](toolkit::Context& c) {
                return layoutRowText(c, theme, "Connected to Quarn Ostrel", components::TextSec(theme));
              }),
              toolkit::Rigid([&](toolkit::Context& c) {
                return toolkit::Inset{.top = 4}.Layout(c, [&](toolkit::Context& b) {
                  return components::SmallDangerButton(b, theme, unpairBtn_, "Unpair Device");
                });
              })});
  }
  auto buttons = [&](toolkit::Context& c) {
    return toolkit::Flex{}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) {
              return components::DangerButton(b, theme, unpairConfirmBtn_, "Unpair");
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.left = 8}.Layout(b, [&](toolkit::Context& i) {
                return components::SecondaryButton(i, theme, unpairCancelBtn_, "Cancel");
              });
            })});
  };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) {
              return layoutRowText(c, theme, "Are you sure? You will need to re-pair this device.",
                                   components::AccentAmber);
            }),
            toolkit::Rigid([&](toolkit::Context& c) { return toolkit::Inset{.top = 8}.Layout(c, buttons); })});
}

toolkit::Dimensions SettingsPanel::layoutDeviceNameRow(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Read once, so that the button's disabled state and its "Saving..." text agree even when the
  // rename task clears the flag during this frame.
  const bool saving = savingDeviceName_->load();
  auto entry = [&](toolkit::Context& c) {
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Flexed(1,
                            [&](toolkit::Context& f) {
                              // The maximum is capped first and the minimum then lowered to it,
                              // because a flexed child may be given a minimum equal to its share.
                              // At one pixel per dp, a share of 800 gives a maximum and minimum of
                              // 360; without the second line the minimum would stay at 800, above
                              // the maximum.
                              f.constraints.max.x = std::min(f.constraints.max.x, f.Dp(kNameFieldMaxDp));
                              f.constraints.min.x = std::min(f.constraints.min.x, f.constraints.max.x);
                              return deviceNameField_.Layout(f, theme);
                            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.left = 8}.Layout(b, [&](toolkit::Context& i) {
                toolkit::Context button = saving ? i.Disabled() : i;
                return components::SmallButton(button, theme, saveDeviceNameBtn_, saving ? "Saving..." : "Save");
              });
            })});
  };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid(entry), toolkit::Rigid([&](toolkit::Context& c) {
              return toolkit::Inset{.top = 4}.Layout(c, [&](toolkit::Context& t) {
                return toolkit::LayoutLabel(
                    t, theme, {.sizeSp = theme.textSize * 12 / 16, .color = components::TextSec(theme)},
                    "How this till appears in Quarn Ostrel and on other tills.");
              });
            })});
}

// An edit in progress is never overwritten: the field takes the module's
// name only while it still shows the name last copied in, or the new one.
void SettingsPanel::syncDeviceNameField() {
  // deviceNameSynced_ is the name last copied in. With "Till 1" synced and in the field, a module
  // name of "Bar" replaces the text. With "Kitchen" typed instead, the method returns and leaves
  // deviceNameSynced_ at "Till 1", so the question is asked again on the next frame.
  const std::string current = connectModule_->DeviceName();
  if (current == deviceNameSynced_) return;
  // Trimmed, so a stray space at either end does not count as an edit.
  const std::string_view typed = TrimSpace(deviceNameField_.Text());
  if (typed != deviceNameSynced_ && typed != current) return;
  // When the field already holds the new name, as after a successful rename, the text is left
  // untouched and only the synced name moves on.
  if (typed != current) deviceNameField_.Editor.SetText(current);
  deviceNameSynced_ = current;
}

void SettingsPanel::saveDeviceName() {
  // One rename at a time: while the flag is set, a further save is dropped without a message.
  if (connectModule_ == nullptr || savingDeviceName_->load()) return;
  auto name = connect::ValidateDeviceName(deviceNameField_.Text());
  if (!name) {
    setStatus(connect::FriendlyRenameError(name.error()), true);
    return;
  }
  if (*name == connectModule_->DeviceName()) {
    setStatus("Device name unchanged", false);
    return;
  }
  // Set before the task starts. Set afterwards, a quick task could clear it first and leave the
  // button at "Saving..." for good.
  savingDeviceName_->store(true);
  // The task captures what it needs instead of the panel. The window is held by reference, so it
  // has to outlive the rename.
  auto rename = [module = connectModule_, staging = staging_, saving = savingDeviceName_, logger = logger_,
                 name = *name, &window = window_] {
    auto [ctx, cancel] = WithTimeout(Context::Background(), kRenameLimit);
    if (auto renamed = module->Rename(ctx, name); !renamed) {
      logger.Warn("rename device", {{"error", renamed.error()}});
      staging->Status(connect::FriendlyRenameError(renamed.error()), true);
    } else {
      staging->Status("Device renamed to " + module->DeviceName(), false);
    }
    cancel();
    // The status is staged and the flag cleared before the redraw is asked for, so the frame it
    // causes can show both.
    saving->store(false);
    window.RequestRedraw();
  };
  // A refused task never runs its own clearing of the flag, so it is cleared here and the button
  // works again.
  if (auto started = telemetry::SafeGo(tasks_, logger_, "settings.renameDevice", std::move(rename)); !started) {
    savingDeviceName_->store(false);
    logger_.Warn("background task not started", {{"task", "settings.renameDevice"}, {"error", started.error()}});
  }
}

void SettingsPanel::doUnpair() {
  start("settings.doUnpair", [module = connectModule_, staging = staging_, logger = logger_] {
    auto [ctx, cancel] = WithTimeout(Context::Background(), kUnpairLimit);
    // Both outcomes only stage a status line; the row changes by itself, since layoutUnpairRow
    // asks IsPaired() on each layout.
    if (auto unpaired = module->Unpair(ctx); !unpaired) {
      logger.Error("unpair device", {{"error", unpaired.error()}});
      staging->Status("Unpair failed: " + unpaired.error().Message(), true);
    } else {
      staging->Status("Device unpaired successfully", false);
    }
    cancel();
  });
}

}  // namespace qb::settings
