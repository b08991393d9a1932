/*
 * Words and draws the sidebar's update card from the Sidebar's Update fields. updateBannerCopy
 * turns the state into a title, a body and an accent; layoutUpdateBanner stacks those in a card,
 * with a progress bar while downloading and a button where updateBannerHasButton says so. The one
 * accent goes to card, title, bar and button, so they change colour together. The fields are read
 * afresh on each call and not changed here. The card's background does not depend on the state, so
 * a caller leaves the card out while the state is kHidden.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/color.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/shell/sidebar/sidebar.h"
#include "internal/ui/shell/sidebar/sidebar_parts.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::shell {
namespace {

using sidebar_parts::TextSp;
using toolkit::Dimensions;
using toolkit::Inset;
using toolkit::Rigid;

// Two spaces on each side, against one around the bullet in VersionPart, so the size reads as part
// of the version: "v2.1.0 • 48 MB  •  Preparing download…".
constexpr std::string_view kSeparator = "  \u2022  ";
// Both alphas are multiplied into the accent, so one state colour gives the faint card and the
// stronger track drawn on top of it.
constexpr std::uint8_t kCardAlpha = 34;
constexpr std::uint8_t kTrackAlpha = 51;
constexpr std::string_view kInstallingText = "Installing\u2026";

// The whole percent of a download, truncated; never above 100, and 0 for
// what is not a number.
int DownloadPercent(double progress) {
  const double percent = progress * 100;
  // Negated because NaN > 0 is false: NaN leaves here with zero and the negatives, before a cast
  // to int that is undefined for it.
  if (!(percent > 0)) return 0;
  // Capped before the cast, so that infinity and huge values fit an int. 0.999 gives 99.9 and
  // shows as 99; 1.7 gives 170 and shows as 100.
  return static_cast<int>(std::min(percent, 100.0));
}

// The version with its size after a bullet; empty without a version.
std::string VersionPart(const Sidebar& s) {
  // A size without a version is dropped too, so the body cannot open with a bullet.
  if (s.UpdateVersion.empty()) return "";
  std::string part = "v" + s.UpdateVersion;
  if (!s.UpdateFileSizeHuman.empty()) part += " \u2022 " + s.UpdateFileSizeHuman;
  return part;
}

// The version part and the status after the separator, or the status alone.
std::string WithVersion(const std::string& version, std::string_view status) {
  if (version.empty()) return std::string(status);
  return fmt::format("{}{}{}", version, kSeparator, status);
}

}  // namespace

// Ready and installing have the version part alone as body, which is empty when no version is
// known; a failure shows its error instead of the version.
UpdateBannerCopy Sidebar::updateBannerCopy() const {
  const std::string version = VersionPart(*this);
  switch (UpdateState) {
    case UpdateBannerState::kAvailable:
      return {"Update available", WithVersion(version, "Preparing download\u2026"), components::BrandPrimary};
    case UpdateBannerState::kDownloading:
      return {"Update available",
              WithVersion(version, fmt::format("Downloading\u2026 {}%", DownloadPercent(UpdateProgress))),
              components::BrandPrimary};
    case UpdateBannerState::kReady:
      return {"Update ready", version, components::BrandPrimary};
    case UpdateBannerState::kInstalling:
      return {"Installing update", version, components::BrandPrimary};
    case UpdateBannerState::kFailed:
      return {"Update failed", UpdateError.empty() ? "Update download failed" : UpdateError, components::AccentRed};
    case UpdateBannerState::kHidden:
      break;
  }
  // Reached by kHidden and by a value outside the enumeration. Without a default label the
  // compiler can warn about a new state that has no copy.
  return {"", "", components::BrandPrimary};
}

// These must be the states layoutUpdateActionButton has a case for: one added here alone gives a
// gap with no button under it, one added there alone is not drawn on the card.
bool Sidebar::updateBannerHasButton() const {
  return UpdateState == UpdateBannerState::kReady || UpdateState == UpdateBannerState::kInstalling ||
         UpdateState == UpdateBannerState::kFailed;
}

// The lambdas hold references to copy, p and each other, which are locals of this call, so none of
// them may be kept beyond it.
Dimensions Sidebar::layoutUpdateBanner(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const UpdateBannerCopy copy = updateBannerCopy();
  const components::Palette& p = components::PaletteFor(theme);
  auto card = [&](toolkit::Context& c, toolkit::Point size) {
    toolkit::FillRounded(c, toolkit::Rect::FromSize({}, size), static_cast<float>(c.Dp(sidebar_parts::kCornerDp)),
                         components::MulAlpha(copy.accent, kCardAlpha));
  };
  // Puts a gap above a part. A part not shown takes no space, gap included, so the column closes
  // up. The widget is held by reference and must outlive the returned lambda.
  auto below = [](float gap, bool show, auto&& widget) {
    return
        [gap, show, &widget](toolkit::Context& c) { return show ? Inset{.top = gap}.Layout(c, widget) : Dimensions{}; };
  };
  auto title = [&](toolkit::Context& c) {
    return toolkit::LayoutLabel(
        c, theme, {.weight = toolkit::Weight::kSemiBold, .sizeSp = TextSp(theme, 14), .color = copy.accent},
        copy.title);
  };
  auto body = [&](toolkit::Context& c) {
    return toolkit::LayoutLabel(c, theme, {.sizeSp = TextSp(theme, 12), .color = p.TextSecondary}, copy.body);
  };
  auto bar = [&](toolkit::Context& c) { return layoutUpdateProgressBar(c, copy.accent); };
  auto button = [&](toolkit::Context& c) { return layoutUpdateActionButton(c, theme, copy.accent); };
  return Inset{.top = 4, .right = 12, .bottom = 8, .left = 12}.Layout(ctx, [&](toolkit::Context& c) {
    return components::LayoutOver(c, card, [&](toolkit::Context& cc) {
      return Inset::Uniform(12).Layout(cc, [&](toolkit::Context& ic) {
        return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
            ic, {Rigid(title), Rigid(below(2, !copy.body.empty(), body)),
                 Rigid(below(8, UpdateState == UpdateBannerState::kDownloading, bar)),
                 Rigid(below(8, updateBannerHasButton(), button))});
      });
    });
  });
}

Dimensions Sidebar::layoutUpdateProgressBar(toolkit::Context& ctx, toolkit::Color accent) const {
  // A minimum width is taken as the width to fill, otherwise the bar spreads to the maximum: 120
  // to 200 gives 120, 0 to 200 gives 200.
  const int width = ctx.constraints.min.x > 0 ? ctx.constraints.min.x : ctx.constraints.max.x;
  const int height = ctx.Dp(4);
  const float radius = static_cast<float>(height / 2);
  toolkit::FillRounded(ctx, {0, 0, width, height}, radius, components::MulAlpha(accent, kTrackAlpha));
  // NaN fails the comparison and counts as no progress, like a negative value.
  const double part = UpdateProgress > 0 ? std::min(UpdateProgress, 1.0) : 0.0;
  // Truncated to whole pixels: 0.333 of 200 is 66.6, so 66 are filled. Below one pixel the track
  // stands alone.
  const int fill = static_cast<int>(part * width);
  if (fill > 0) toolkit::FillRounded(ctx, {0, 0, fill, height}, radius, accent);
  return {{width, height}};
}

Dimensions Sidebar::layoutUpdateActionButton(toolkit::Context& ctx, const toolkit::Theme& theme,
                                             toolkit::Color accent) {
  toolkit::Clickable* click = nullptr;
  std::string_view text;
  switch (UpdateState) {
    case UpdateBannerState::kReady:
      click = &UpdateInstallBtn;
      // The flag can be set while the state is still kReady; the button then already says so under
      // the title "Update ready".
      text = UpdateInstalling ? kInstallingText : "Install & Restart";
      break;
    case UpdateBannerState::kInstalling:
      // The same clickable as when ready. Nothing here refuses a click, so whoever handles it has
      // to check for a running install.
      click = &UpdateInstallBtn;
      text = kInstallingText;
      break;
    case UpdateBannerState::kFailed:
      click = &UpdateRetryBtn;
      text = "Retry";
      break;
    // Returns before ButtonWithCursor, so a null clickable is not passed on.
    default:
      return {};
  }
  return components::ButtonWithCursor(ctx, theme,
                                      {.clickable = click,
                                       .text = text,
                                       .background = accent,
                                       .color = components::OnAccent,
                                       .textSizeSp = 13,
                                       .weight = toolkit::Weight::kSemiBold,
                                       .cornerRadiusDp = 8,
                                       .inset = {.top = 8, .right = 12, .bottom = 8, .left = 12}});
}

}  // namespace qb::shell
