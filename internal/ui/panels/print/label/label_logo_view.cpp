// The Print Label screen's logo: the "Logo (optional)" row of the "LABEL"
// section, uploads, and the configured default logo.
#include <algorithm>

#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/print/common/panel_text.h"
#include "internal/ui/panels/print/label/label_logo.h"
#include "internal/ui/panels/print/label/label_panel.h"
#include "internal/ui/panels/print/label/label_work.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::print_panels {

void LabelPanel::handleLogoClicks(const toolkit::Context& ctx) {
  while (chooseLogoBtn_.Clicked(ctx)) {
    if (desktop_) work_->ChooseLogo(*desktop_);
  }
  while (useDefaultLogoBtn_.Clicked(ctx)) {
    // The next frame loads the default logo again.
    usingCustomLogo_ = false;
    lastDefaultPath_.clear();
    schedulePreview();
  }
  while (clearLogoBtn_.Clicked(ctx)) {
    dropLogo();
    schedulePreview();
  }
}

void LabelPanel::dropLogo() {
  logoData_.clear();
  logoFilename_.clear();
  usingCustomLogo_ = false;
  lastDefaultPath_.clear();
}

void LabelPanel::refreshDefaultLogo() {
  std::string path = cfg_->GetString(kDefaultLogoKey);
  // A path is read once, also one that failed, until the setting changes.
  if (path == lastDefaultPath_) return;
  lastDefaultPath_ = path;
  if (path.empty()) {
    logoData_.clear();
    logoFilename_.clear();
    schedulePreview();
    return;
  }
  work_->LoadDefaultLogo(std::move(path));
}

void LabelPanel::applyLogo(LabelStaged& staged) {
  if (staged.chosenLogo) {
    logoData_ = std::move(staged.chosenLogo->bytes);
    logoFilename_ = std::move(staged.chosenLogo->filename);
    usingCustomLogo_ = true;
    schedulePreview();
  }
  // A default logo read for a path no longer in use, or while an upload
  // is, is left alone.
  if (staged.defaultLogo && !usingCustomLogo_ && staged.defaultLogo->path == lastDefaultPath_) {
    logoData_ = std::move(staged.defaultLogo->bytes);
    logoFilename_ = logoData_.empty() ? "" : std::string(kDefaultLogoName);
    schedulePreview();
  }
}

toolkit::Dimensions LabelPanel::layoutLogoField(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const bool offerDefault = usingCustomLogo_ && !cfg_->GetString(kDefaultLogoKey).empty();
  auto upload = [&](toolkit::Context& c) {
    return components::SecondaryButton(c, theme, chooseLogoBtn_, "Upload Logo");
  };
  auto useDefault = [&](toolkit::Context& c) -> toolkit::Dimensions {
    if (!offerDefault) return {};
    return toolkit::Inset{.left = 8}.Layout(c, [&](toolkit::Context& b) {
      return components::SecondaryButton(b, theme, useDefaultLogoBtn_, "Use Default Logo");
    });
  };
  // The file name and its button: the button keeps its width, and a long
  // name wraps in the room left before it.
  auto nameAndRemove = [&](toolkit::Context& c) -> toolkit::Dimensions {
    if (logoFilename_.empty()) return {};
    toolkit::Measured remove =
        toolkit::Measure(c, toolkit::Constraints::Loose(c.constraints.max), [&](toolkit::Context& b) {
          return components::GhostButton(b, theme, clearLogoBtn_, "Remove logo");
        });
    const int gap = c.Dp(4);
    const toolkit::Point room{std::max(0, c.constraints.max.x - remove.dims.size.x - gap), c.constraints.max.y};
    toolkit::Measured name = toolkit::Measure(c, toolkit::Constraints::Loose(room), [&](toolkit::Context& n) {
      return BodyText(n, theme, logoFilename_, 14, theme.palette.fg);
    });
    const int height = std::max(name.dims.size.y, remove.dims.size.y);
    c.ops->SetOffset(name.slot, {0, (height - name.dims.size.y) / 2});
    c.ops->Call(name.recording);
    c.ops->SetOffset(remove.slot, {name.dims.size.x + gap, (height - remove.dims.size.y) / 2});
    c.ops->Call(remove.recording);
    return {{name.dims.size.x + gap + remove.dims.size.x, height}};
  };
  // The name and its button beside the buttons where they fit there on one
  // line, else on a line of their own below them.
  auto row = [&](toolkit::Context& c) {
    auto buttons = [&](toolkit::Context& b) {
      return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(b, {toolkit::Rigid(upload),
                                                                                toolkit::Rigid(useDefault)});
    };
    auto named = [&](toolkit::Context& t) { return toolkit::Inset{.left = 8}.Layout(t, nameAndRemove); };
    const toolkit::Constraints unbounded = toolkit::Constraints::Loose({c.constraints.max.x * 4, c.constraints.max.y});
    const int beside = toolkit::Measure(c, unbounded, buttons).dims.size.x + toolkit::Measure(c, unbounded, named).dims.size.x;
    if (logoFilename_.empty() || beside <= c.constraints.max.x) {
      return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(c, {toolkit::Rigid(buttons), toolkit::Rigid(named)});
    }
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid(buttons), toolkit::Rigid([&](toolkit::Context& t) {
              return toolkit::Inset{.top = 8}.Layout(t, nameAndRemove);
            })});
  };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) {
              return BodyText(c, theme, "Logo (optional)", 14, theme.palette.fg);
            }),
            toolkit::Rigid([&](toolkit::Context& c) { return toolkit::Inset{.top = 4}.Layout(c, row); })});
}

}  // namespace qb::print_panels
