// The System section of the settings screen: launch at login, the device's
// ID and the version, and the form-wide actions: the support archive and
// the reset to the defaults.
#include <utility>

#include "internal/base/context.h"
#include "internal/diagnostics/export.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/platform/autostart.h"
#include "internal/store/store.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/settings/device_id.h"
#include "internal/ui/panels/settings/setting_writes.h"
#include "internal/ui/panels/settings/settings_panel.h"
#include "internal/ui/panels/settings/settings_rows.h"
#include "internal/ui/toolkit/text/clipboard.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::settings {

// On a failure the toggle keeps what it showed (off on the first load).
void SettingsPanel::loadSystem() {
  if (autostart_) {
    if (auto enabled = autostart_->IsEnabled(); enabled) autoStartToggle_.Value = *enabled;
  }
  deviceIDLabel_ = cfg_->GetString("app.device_id");
}

void SettingsPanel::handleSystem(const toolkit::Context& ctx) {
  if (autoStartToggle_.Changed()) changeAutoStart(autoStartToggle_.Value);
  while (copyDeviceIDBtn_.Clicked(ctx)) {
    toolkit::WriteClipboard(deviceIDLabel_);
    setStatus("Device ID copied: " + deviceIDLabel_, false);
  }
  while (exportDiagBtn_.Clicked(ctx)) exportDiag();
  while (resetDefaultsBtn_.Clicked(ctx)) resetToDefaults();
}

// On the serial runner, so that quick changes reach the system in the order
// staff made them. A failure keeps the toggle where staff put it.
void SettingsPanel::changeAutoStart(bool on) {
  if (autostart_ == nullptr) return;
  auto change = [autostart = autostart_, staging = staging_, logger = logger_, on] {
    const Status changed = on ? autostart->Enable() : autostart->Disable();
    if (!changed) {
      logger.Error("auto-start", {{"error", changed.error()}});
      staging->Status("Auto-start error: " + changed.error().Message(), true);
      return;
    }
    staging->Status(std::string("Auto-start ") + (on ? "enabled" : "disabled"), false);
  };
  if (auto started = telemetry::SafeGo(serial_, logger_, "settings.autoStart", std::move(change)); !started) {
    logger_.Warn("background task not started", {{"task", "settings.autoStart"}, {"error", started.error()}});
  }
}

// One at a time: two exports in the same second would share a name.
void SettingsPanel::exportDiag() {
  if (exporting_->exchange(true)) return;
  auto work = [cfg = cfg_, store = store_, staging = staging_, exporting = exporting_, version = version_,
               startTime = startTime_] {
    auto exported = diagnostics::ExportDiagnostics(Context::Background(), cfg->ConfigFilePath(),
                                                   store ? &store->DB() : nullptr, version, startTime);
    exporting->store(false);
    if (!exported) {
      staging->Status("Export failed: " + exported.error().Message(), true);
    } else {
      staging->Status("Diagnostics exported: " + *exported, false);
    }
  };
  if (auto started = telemetry::SafeGo(tasks_, logger_, "settings.exportDiag", std::move(work)); !started) {
    exporting_->store(false);
    logger_.Warn("background task not started", {{"task", "settings.exportDiag"}, {"error", started.error()}});
  }
}

// The rewrite is a write like any other: it takes its turn after the changes
// made before it. Success reloads every control on the next frame; the theme,
// the log level, the logo file and launch at login stay as they are.
void SettingsPanel::resetToDefaults() {
  writes_->Run(
      [](config::WritableProvider& cfg) { return cfg.ResetToDefaults(); },
      [staging = staging_, logger = logger_](const Status& reset) {
        if (!reset) {
          logger.Error("reset defaults", {{"error", reset.error()}});
          staging->Status("Reset failed: " + reset.error().Message(), true);
          return;
        }
        staging->Post({.status = StatusLine{"Settings reset to defaults", false}, .restart = true, .reload = true});
      });
}

toolkit::Dimensions SettingsPanel::layoutSystem(toolkit::Context& ctx, const toolkit::Theme& theme) {
  auto boot = [&](toolkit::Context& c) {
    return layoutCaptioned(
        c, theme, [&](toolkit::Context& t) { return autoStartToggle_.Layout(t, theme); },
        "Quarn Brenk will start automatically when you log in");
  };
  auto deviceID = [&](toolkit::Context& c) { return layoutDeviceIDRow(c, theme); };
  auto version = [&](toolkit::Context& c) { return layoutRowText(c, theme, version_, components::TextSec(theme)); };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) { return layoutSectionHeader(c, theme, "SYSTEM"); }),
            toolkit::Rigid([&](toolkit::Context& c) { return layoutSettingRow(c, theme, "Start on boot", boot); }),
            toolkit::Rigid([&](toolkit::Context& c) { return layoutSettingRow(c, theme, "Device ID", deviceID); }),
            toolkit::Rigid([&](toolkit::Context& c) { return layoutSettingRow(c, theme, "Version", version); }),
            toolkit::Rigid([&](toolkit::Context& c) {
              return toolkit::Inset{.top = 24}.Layout(
                  c, [&](toolkit::Context& d) { return components::Divider(d, theme); });
            }),
            toolkit::Rigid([&](toolkit::Context& c) { return layoutFormActions(c, theme); })});
}

toolkit::Dimensions SettingsPanel::layoutDeviceIDRow(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) {
              return layoutRowText(c, theme, ShortDeviceID(deviceIDLabel_), components::TextSec(theme));
            }),
            toolkit::Rigid([&](toolkit::Context& c) {
              return toolkit::Inset{.left = 8}.Layout(c, [&](toolkit::Context& b) {
                return components::SmallSecondaryButton(b, theme, copyDeviceIDBtn_, "Copy");
              });
            })});
}

toolkit::Dimensions SettingsPanel::layoutFormActions(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return toolkit::Inset{.top = 16, .bottom = 24}.Layout(ctx, [&](toolkit::Context& c) {
    c.constraints.min.x = c.constraints.max.x;
    return toolkit::Flex{.spacing = toolkit::Spacing::kBetween, .alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) {
              return components::SmallSecondaryButton(b, theme, exportDiagBtn_, "Export Diagnostics");
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return components::SmallDangerButton(b, theme, resetDefaultsBtn_, "Reset to Defaults");
            })});
  });
}

}  // namespace qb::settings
