/*
 * Draws the checkout settings page and saves its one switch. The first Layout loads the stored
 * value into the toggle; each Layout then picks up a pending change before drawing and hands the
 * write to a task runner, so the frame doesn't wait for the config. The outcome of a write goes to
 * the log and not back to the toggle.
 */
#include "internal/ui/panels/settings/checkout_settings_panel.h"

#include <utility>

#include "internal/modules/telemetry/safe_go.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::settings {
namespace {

constexpr std::string_view kServiceTypeKey = "checkout.service_type_enabled";

}  // namespace

// The runner is dereferenced here and kept as a reference, so parts.writes must be set although it
// defaults to null; only cfg may be absent.
CheckoutSettingsPanel::CheckoutSettingsPanel(CheckoutSettingsParts parts)
    : cfg_(std::move(parts.cfg)), logger_(std::move(parts.logger)), writes_(*parts.writes) {
  formList_.SetAxis(toolkit::Axis::kVertical);
}

toolkit::Dimensions CheckoutSettingsPanel::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  if (!initialized_) {
    // Loaded once because a later read could bring back the old value while a write is still
    // waiting its turn.
    if (cfg_) serviceTypeToggle_.Value = cfg_->GetBool(kServiceTypeKey);
    initialized_ = true;
  }
  handleEvents();
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) {
              return toolkit::Inset{.bottom = 12}.Layout(c, [&](toolkit::Context& h) {
                return toolkit::LayoutLabel(h, theme,
                                            {.stack = toolkit::FontStack::kHeading,
                                             .weight = toolkit::Weight::kSemiBold,
                                             .sizeSp = theme.textSize * 24 / 16,
                                             .color = theme.palette.fg},
                                            "Checkout Settings");
              });
            }),
            toolkit::Flexed(1, [&](toolkit::Context& c) {
              // A list with a single element, used for its scrolling when the window is too low
              // for the form.
              return formList_.Layout(c, theme, 1, [&](toolkit::Context& r, int) {
                return toolkit::Inset{.top = 8, .bottom = 16}.Layout(
                    r, [&](toolkit::Context& i) { return layoutServiceTypeRow(i, theme); });
              });
            })});
}

// The toggle changed during the previous frame's drawing.
void CheckoutSettingsPanel::handleEvents() {
  if (cfg_ == nullptr || !serviceTypeToggle_.Changed()) return;
  // The task captures its own copies and not the panel, since it may run after the toggle has
  // moved again. Switching on and then off queues two writes, each with its own value, and the
  // runner's order leaves off as the stored one.
  auto write = [cfg = cfg_, logger = logger_, on = serviceTypeToggle_.Value] {
    if (auto written = cfg->Set(kServiceTypeKey, on); !written) {
      logger.Warn("persist service_type_enabled failed", {{"error", written.error()}});
    }
  };
  // A failure here means that the task never started; a failed Set is logged inside the task
  // instead.
  if (auto started = telemetry::SafeGo(writes_, logger_, "checkoutSettings.write", std::move(write)); !started) {
    logger_.Warn("persist service_type_enabled failed", {{"error", started.error()}});
  }
}

toolkit::Dimensions CheckoutSettingsPanel::layoutServiceTypeRow(toolkit::Context& ctx, const toolkit::Theme& theme) {
  auto texts = [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& t) {
              return toolkit::LayoutLabel(
                  t, theme, {.weight = toolkit::Weight::kSemiBold, .sizeSp = theme.textSize, .color = theme.palette.fg},
                  "Service type picker");
            }),
            toolkit::Rigid([&](toolkit::Context& t) {
              return toolkit::Inset{.top = 4}.Layout(t, [&](toolkit::Context& d) {
                return toolkit::LayoutLabel(
                    d, theme, {.sizeSp = theme.textSize * 14 / 16, .color = components::TextSec(theme)},
                    "Show a Dine-in / Takeaway picker on the cart. The selected value prints on the customer receipt "
                    "and station prep tickets.");
              });
            })});
  };
  // The texts get the width that the switch leaves over, so the long description can't push it out
  // of the row.
  return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
      ctx, {toolkit::Flexed(1, texts), toolkit::Rigid([&](toolkit::Context& c) {
              return toolkit::Inset{.left = 16}.Layout(
                  c, [&](toolkit::Context& t) { return serviceTypeToggle_.Layout(t, theme); });
            })});
}

}  // namespace qb::settings
