/*
 * Draws the scale form and runs its buttons' actions off the frame. A frame applies an outcome
 * that has come in, then handles the clicks, and only then draws. A click copies the editors'
 * texts into a task that returns a ScaleOutcome; work_ hands it to a later frame, which puts it in
 * lastError_ or lastStatus_ for the banner. Saving goes to writes_ and the other actions to
 * tasks_, but all of them share work_, so an action on one runner also holds back those on the
 * other.
 */
#include "internal/ui/panels/hardware/scale_panel.h"

#include <utility>

#include "internal/scale/module.h"
#include "internal/timetext/timetext.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/components/layout/page.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/layout/rows.h"
#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/panels/hardware/hardware_layout.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::hardware {
namespace {

using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Rigid;

constexpr float kLabelShare = 0.3f;

// Adds space above the content only. Sections that may be empty call it after their check, so
// their gap goes away with them.
Dimensions Below(Context& ctx, float dp, toolkit::Widget content) {
  return toolkit::Inset{.top = dp}.Layout(ctx, content);
}

}  // namespace

// The module may be null, and Layout then shows a notice instead of the form. The window and both
// runners are dereferenced here and must not be null. work_ is built from the members window_ and
// logger_, since parts.logger has been moved from by then; this relies on work_ being declared
// after them.
ScalePanel::ScalePanel(ScaleParts parts)
    : module_(std::move(parts.module)),
      window_(*parts.window),
      tasks_(*parts.tasks),
      writes_(*parts.writes),
      logger_(std::move(parts.logger)),
      work_(window_, logger_) {
  enabled_.Description = "scale enabled";
  for (toolkit::Editor* editor : {&protocol_, &port_, &tare_, &weight_, &unit_}) editor->SetSingleLine(true);
}

Dimensions ScalePanel::Layout(Context& ctx, const toolkit::Theme& theme) {
  // Everything below uses module_ without a check, so this return has to stay first.
  if (!module_) return layoutMissingService(ctx, theme, "Scale module not initialised.");
  if (!loaded_) loadDefaults();
  // Comes before the clicks: taking the outcome ends the busy state, so a click seen in this same
  // frame can already start the next action.
  applyOutcome();
  handleClicks(ctx);
  return components::PageScaffold(ctx, theme,
                                  {.Kicker = "HARDWARE",
                                   .Title = "Scale",
                                   .Subtitle = "Configure the counter scale and verify readings without leaving Brenk.",
                                   .Action = std::nullopt},
                                  [&](Context& c) { return layoutForm(c, theme); });
}

void ScalePanel::loadDefaults() {
  // Never reset, so a setting changed elsewhere afterwards does not reach the editors.
  loaded_ = true;
  const scale::Config saved = module_->Config();
  enabled_.Value = saved.Enabled;
  protocol_.SetText(saved.Protocol);
  port_.SetText(saved.Port);
  tare_.SetText(TareText(saved.TareOffsetG));
  // The unit is not a saved setting; it starts at the one SetManualWeight falls back to. The
  // weight editor stays empty and shows only its hint, so setting the weight before typing one
  // ends in "Weight must be a number".
  unit_.SetText("kg");
}

void ScalePanel::applyOutcome() {
  std::optional<ScaleOutcome> outcome = work_.Take();
  if (!outcome) return;
  // An error leaves lastStatus_ as it was. After "tare ok" and then a failed save, the next click
  // clears the error, and "tare ok" shows again until the new outcome is in.
  if (!outcome->Error.empty()) {
    lastError_ = outcome->Error;
  } else {
    lastStatus_ = outcome->Status;
  }
  window_.RequestRedraw();
}

void ScalePanel::handleClicks(const Context& ctx) {
  // In the screen's order; a click while an action runs is dropped.
  while (saveBtn_.Clicked(ctx)) {
    // `continue` and not `break`: the loop goes on taking the button's clicks, so those made while
    // busy are used up here and not left to run later. This also drops the second of two clicks in
    // one frame, as the first has made work_ busy.
    if (work_.Busy()) continue;
    ScaleSettingsFields fields{
        .Enabled = enabled_.Value, .Protocol = protocol_.Text(), .Port = port_.Text(), .Tare = tare_.Text()};
    // Captures copies and a share of the module, never `this`, so the task sees the texts of the
    // click and does not need the panel to be alive.
    start(writes_, "scale.save", [module = module_, fields = std::move(fields), logger = logger_] {
      return SaveScaleSettings(*module, fields, logger);
    });
  }
  while (manualBtn_.Clicked(ctx)) {
    if (work_.Busy()) continue;
    start(tasks_, "scale.setManual", [module = module_, weight = weight_.Text(), unit = unit_.Text()] {
      return SetManualWeight(*module, weight, unit);
    });
  }
  while (readBtn_.Clicked(ctx)) {
    if (work_.Busy()) continue;
    // The background context sets no deadline of its own; TestRead adds the limit of 1.5 seconds.
    start(tasks_, "scale.testRead", [module = module_] { return TestRead(qb::Context::Background(), *module); });
  }
  while (tareBtn_.Clicked(ctx)) {
    if (work_.Busy()) continue;
    start(tasks_, "scale.tare", [module = module_] { return RunDriverAction(*module, "tare", &scale::Driver::Tare); });
  }
  while (zeroBtn_.Clicked(ctx)) {
    if (work_.Busy()) continue;
    start(tasks_, "scale.zero", [module = module_] { return RunDriverAction(*module, "zero", &scale::Driver::Zero); });
  }
}

// Callers check work_.Busy() first. The error is cleared here and not with the outcome, so an old
// failure leaves the banner as soon as the new action starts.
void ScalePanel::start(clock::TaskRunner& runner, const std::string& name, std::function<ScaleOutcome()> action) {
  lastError_.clear();
  work_.Start(runner, name, std::move(action));
}

Dimensions ScalePanel::layoutRow(Context& ctx, const toolkit::Theme& theme, std::string_view label,
                                 toolkit::Widget control) {
  return layoutSplitRow(
      ctx, kLabelShare,
      [&](Context& c) {
        return toolkit::LayoutLabel(
            c, theme, {.weight = toolkit::Weight::kMedium, .sizeSp = 14, .color = components::TextSec(theme)}, label);
      },
      control);
}

Dimensions ScalePanel::layoutEditorRow(Context& ctx, const toolkit::Theme& theme, std::string_view label,
                                       toolkit::Editor& editor, std::string_view hint) {
  return layoutRow(ctx, theme, label, [&](Context& c) {
    return components::BorderedEditor(c, theme, false, toolkit::DefaultEditorStyle(theme, &editor, hint));
  });
}

Dimensions ScalePanel::layoutActions(Context& ctx, const toolkit::Theme& theme) {
  return components::LayoutRow(ctx, 4, [&](Context& c, std::size_t i) {
    // Only the first button goes without the 8 on its left, so the space lies between buttons and
    // not before the row. The count of 4 and the switch belong together: `default` stands for
    // index 3.
    return toolkit::Inset{.left = i == 0 ? 0.0f : 8.0f}.Layout(c, [&](Context& b) {
      switch (i) {
        case 0:
          return components::SecondaryButton(b, theme, manualBtn_, "Set manual weight");
        case 1:
          return components::SecondaryButton(b, theme, readBtn_, "Test read");
        case 2:
          return components::GhostButton(b, theme, tareBtn_, "Tare");
        default:
          return components::GhostButton(b, theme, zeroBtn_, "Zero");
      }
    });
  });
}

Dimensions ScalePanel::layoutBanner(Context& ctx, const toolkit::Theme& theme) {
  // The error wins over the status it may follow.
  const bool failed = !lastError_.empty();
  const std::string& text = failed ? lastError_ : lastStatus_;
  // Before the first outcome both texts are empty, and the banner takes no room.
  if (text.empty()) return {};
  return Below(ctx, 12, [&](Context& c) {
    return components::StatusBanner(c, theme, failed ? components::ToneDanger : components::ToneSuccess,
                                    {.Title = text, .Message = {}, .Trailing = std::nullopt});
  });
}

Dimensions ScalePanel::layoutHealth(Context& ctx, const toolkit::Theme& theme) {
  // Only a real scale can be unplugged or fall silent.
  if (module_->Mode() != scale::kModeReal) return {};
  // Asked again on every frame, so reads made outside this screen show up here too.
  const scale::DriverHealth health = module_->Health();
  const std::string reading = health.LastReading ? timetext::FormatRFC3339(*health.LastReading) : "none yet";
  const std::string error = health.LastError ? health.LastError->Message() : "none";
  const toolkit::Color errorColor =
      health.LastError ? components::ToneForeground(theme, components::ToneDanger) : theme.palette.fg;
  // The widget returned is used after this lambda has ended, so it copies the view and the colour.
  // The view points into `reading` or `error` above, which live until the layout returns.
  auto text = [&theme](std::string_view shown, toolkit::Color color) {
    return [&theme, shown, color](Context& c) {
      return toolkit::LayoutLabel(c, theme, {.sizeSp = 14, .color = color}, shown);
    };
  };
  return Below(ctx, 12, [&](Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {Rigid([&](Context& r) { return layoutRow(r, theme, "Last reading", text(reading, theme.palette.fg)); }),
            Rigid([&](Context& r) { return layoutRow(r, theme, "Last error", text(error, errorColor)); })});
  });
}

Dimensions ScalePanel::layoutForm(Context& ctx, const toolkit::Theme& theme) {
  // The health rows and the banner are always in the list and return empty dimensions when they
  // have nothing to tell, so the items below or above them need no special case.
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx,
      {Rigid([&](Context& c) {
         return layoutRow(c, theme, "Enabled", [&](Context& t) { return enabled_.Layout(t, theme); });
       }),
       Rigid([&](Context& c) { return layoutEditorRow(c, theme, "Protocol", protocol_, "nci_7800 or mock"); }),
       Rigid([&](Context& c) {
         return layoutEditorRow(c, theme, "Serial port", port_, "/dev/tty.usbserial-... or COM3");
       }),
       Rigid([&](Context& c) { return layoutEditorRow(c, theme, "Tare (grams)", tare_, "0"); }), Rigid([&](Context& c) {
         return Below(c, 12,
                      [&](Context& b) { return components::PrimaryButton(b, theme, saveBtn_, "Save scale settings"); });
       }),
       Rigid([&](Context& c) { return layoutHealth(c, theme); }),
       Rigid([&](Context& c) {
         return Below(c, 16, [&](Context& h) {
           return toolkit::LayoutLabel(h, theme,
                                       {.weight = toolkit::Weight::kSemiBold, .sizeSp = 16, .color = theme.palette.fg},
                                       "Mock driver");
         });
       }),
       Rigid([&](Context& c) { return layoutEditorRow(c, theme, "Manual weight", weight_, "0.512"); }),
       Rigid([&](Context& c) { return layoutEditorRow(c, theme, "Unit", unit_, "kg / g / lb / oz"); }),
       Rigid([&](Context& c) { return Below(c, 8, [&](Context& r) { return layoutActions(r, theme); }); }),
       Rigid([&](Context& c) { return layoutBanner(c, theme); })});
}

}  // namespace qb::hardware
