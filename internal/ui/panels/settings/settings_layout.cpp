// The page of the settings screen: its frame, the banner and status line
// above the form, the shared row helpers and the General and Printing rows.
#include <algorithm>

#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/layout/page.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/layout/rows.h"
#include "internal/ui/panels/settings/settings_choices.h"
#include "internal/ui/panels/settings/settings_panel.h"
#include "internal/ui/panels/settings/settings_rows.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::settings {

// When a setting row precedes, its 4 below and the 20 here leave 24 above the title; the 8 below
// and the next row's 12 leave 20 under it.
toolkit::Dimensions layoutSectionHeader(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view title) {
  return toolkit::Inset{.top = 20, .bottom = 8}.Layout(
      ctx, [&](toolkit::Context& c) { return components::SectionHeader(c, theme, title); });
}

// The label is measured first and the control gets the width that remains, both centred on one
// line. Rows need no spacer between them: the 4 below one and the 12 above the next make 16.
toolkit::Dimensions layoutSettingRow(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view label,
                                     toolkit::Widget control) {
  return toolkit::Inset{.top = 12, .bottom = 4}.Layout(ctx, [&](toolkit::Context& c) {
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& l) {
              // Raising the minimum makes short labels fill one shared column, so the controls
              // line up from row to row. The std::min keeps the minimum from passing the maximum:
              // a column of 160 in a row offering 120 becomes 120. A longer label may still grow
              // past the column and push its control to the right.
              l.constraints.min.x = std::min(l.Dp(kRowLabelDp), l.constraints.max.x);
              return toolkit::LayoutLabel(l, theme, {.sizeSp = theme.textSize, .color = theme.palette.fg}, label);
            }),
            toolkit::Flexed(1, [&](toolkit::Context& r) {
              // The rest of the width at most: buttons keep their own size.
              r.constraints.min.x = 0;
              return control(r);
            })});
  });
}

// Scales the theme's size by 14/16, so 16 gives 14. The multiplication has to come first, since 14
// / 16 on its own is an integer division that yields 0.
toolkit::Dimensions layoutRowText(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text,
                                  toolkit::Color color) {
  return toolkit::LayoutLabel(ctx, theme, {.sizeSp = theme.textSize * 14 / 16, .color = color}, text);
}

// A hidden widget is not called at all and takes no room. Callers put their Inset inside the
// widget for that reason: around this call, the margin would stay on the page when the content is
// gone.
toolkit::Dimensions layoutShown(toolkit::Context& ctx, bool shown, toolkit::Widget widget) {
  return shown ? widget(ctx) : toolkit::Dimensions{};
}

// Suits columns whose row count is known at run time; the brace lists of Flex children used
// elsewhere here fix it in the code.
toolkit::Dimensions layoutColumn(toolkit::Context& ctx, std::size_t count,
                                 toolkit::FunctionRef<toolkit::Dimensions(toolkit::Context&, std::size_t)> row) {
  return components::LayoutColumn(ctx, count, row);
}

// Stacks the caption 4 under the control, at 12/16 of the theme's size (16 gives 12) and in the
// secondary colour.
toolkit::Dimensions layoutCaptioned(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::Widget control,
                                    std::string_view caption) {
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid(control), toolkit::Rigid([&](toolkit::Context& c) {
              return toolkit::Inset{.top = 4}.Layout(c, [&](toolkit::Context& t) {
                return toolkit::LayoutLabel(
                    t, theme, {.sizeSp = theme.textSize * 12 / 16, .color = components::TextSec(theme)}, caption);
              });
            })});
}

// The banner and the status line are rigid and sit outside the form's list, so they stay in view
// while the form scrolls. The form is flexed and takes the height they leave: it shrinks when
// either appears and grows back when it goes.
toolkit::Dimensions SettingsPanel::layoutPage(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return components::PageScaffold(
      ctx, theme,
      {.Kicker = "SYSTEM", .Title = "Settings", .Subtitle = "Device behaviour, appearance, updates, and diagnostics.", .Action = std::nullopt},
      [&](toolkit::Context& c) {
        return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
            c, {toolkit::Rigid([&](toolkit::Context& b) { return layoutRestartBanner(b, theme); }),
                toolkit::Rigid([&](toolkit::Context& b) { return layoutStatusMsg(b, theme); }),
                toolkit::Flexed(1, [&](toolkit::Context& b) { return layoutBody(b, theme); })});
      });
}

// Follows needsRestart_, which a changed worker count or a staged restart raises. As it is a
// single flag, several such changes still draw one card.
toolkit::Dimensions SettingsPanel::layoutRestartBanner(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return layoutShown(ctx, needsRestart_, [&](toolkit::Context& c) {
    return toolkit::Inset{.bottom = 12}.Layout(c, [&](toolkit::Context& i) {
      return components::Card(i, theme, [&](toolkit::Context& t) {
        return layoutRowText(t, theme, "Some changes require a restart to take effect.", components::AccentAmber);
      });
    });
  });
}

// An empty text means there is nothing to report. The colour comes from statusErr_, which
// setStatus stores together with the text, so the two belong to the same outcome.
toolkit::Dimensions SettingsPanel::layoutStatusMsg(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return layoutShown(ctx, !statusMsg_.empty(), [&](toolkit::Context& c) {
    return toolkit::Inset{.bottom = 8}.Layout(c, [&](toolkit::Context& t) {
      return layoutRowText(t, theme, statusMsg_, statusErr_ ? components::AccentRed : components::AccentEmerald);
    });
  });
}

// One element: the sections in order, each hiding the rows its conditions
// leave out.
toolkit::Dimensions SettingsPanel::layoutBody(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // The index is ignored because the list holds a single element. A section may therefore add or
  // drop rows without shifting list indexes.
  return formList_.Layout(ctx, theme, 1, [&](toolkit::Context& c, int) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& s) { return layoutGeneral(s, theme); }),
            toolkit::Rigid([&](toolkit::Context& s) { return layoutPrinting(s, theme); }),
            toolkit::Rigid([&](toolkit::Context& s) { return layoutConnectivity(s, theme); }),
            toolkit::Rigid([&](toolkit::Context& s) { return layoutCheckout(s, theme); }),
            toolkit::Rigid([&](toolkit::Context& s) { return layoutIncomingOrders(s, theme); }),
            toolkit::Rigid([&](toolkit::Context& s) { return layoutSystem(s, theme); })});
  });
}

toolkit::Dimensions SettingsPanel::layoutGeneral(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // The parameter has to stay a reference: the returned lambda captures d by reference and runs
  // after this one has returned, so a by-value dropdown would already be gone. As it is, d names
  // the panel's own member.
  auto dropdown = [&](components::Dropdown& d) {
    return [&](toolkit::Context& c) { return d.Layout(c, theme); };
  };
  // Named locals, because the row lambdas below capture them by reference and run before this
  // function returns.
  auto mode = dropdown(themeDropdown_);
  auto level = dropdown(logLevelDropdown_);
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) { return layoutSectionHeader(c, theme, "GENERAL"); }),
            toolkit::Rigid([&](toolkit::Context& c) { return layoutSettingRow(c, theme, "Theme", mode); }),
            toolkit::Rigid([&](toolkit::Context& c) { return layoutSettingRow(c, theme, "Log Level", level); }),
            toolkit::Rigid([&](toolkit::Context& c) {
              return layoutSettingRow(c, theme, "Data Directory",
                                      [&](toolkit::Context& r) { return layoutDataDirControl(r, theme); });
            })});
}

// The order of the two stepper rows matters beyond looks: the tests find them by position, Spooler
// Workers as the first "+" and Max Retries as the second.
toolkit::Dimensions SettingsPanel::layoutPrinting(toolkit::Context& ctx, const toolkit::Theme& theme) {
  auto currency = [&](toolkit::Context& c) { return currencyDropdown_.Layout(c, theme); };
  auto layout = [&](toolkit::Context& c) { return layoutDropdown_.Layout(c, theme); };
  auto workers = [&](toolkit::Context& c) { return workersStepper_.Layout(c, theme); };
  auto retries = [&](toolkit::Context& c) { return maxRetryStepper_.Layout(c, theme); };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) { return layoutSectionHeader(c, theme, "PRINTING"); }),
            toolkit::Rigid([&](toolkit::Context& c) { return layoutSettingRow(c, theme, "Default Currency", currency); }),
            toolkit::Rigid([&](toolkit::Context& c) {
              return layoutSettingRow(c, theme, "Default Logo",
                                      [&](toolkit::Context& r) { return layoutLogoControl(r, theme); });
            }),
            toolkit::Rigid([&](toolkit::Context& c) { return layoutSettingRow(c, theme, "Default Layout", layout); }),
            toolkit::Rigid([&](toolkit::Context& c) { return layoutSettingRow(c, theme, "Spooler Workers", workers); }),
            toolkit::Rigid([&](toolkit::Context& c) { return layoutSettingRow(c, theme, "Max Retries", retries); })});
}

// Draws the label and button only; handleEvents reads the press and starts the folder chooser as a
// task. The new path comes back through applyStaged.
toolkit::Dimensions SettingsPanel::layoutDataDirControl(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) {
              return layoutRowText(c, theme, dataDirLabel_, components::TextSec(theme));
            }),
            toolkit::Rigid([&](toolkit::Context& c) {
              return toolkit::Inset{.top = 4}.Layout(c, [&](toolkit::Context& b) {
                return components::SmallSecondaryButton(b, theme, changeDirBtn_, "Change...");
              });
            })});
}

toolkit::Dimensions SettingsPanel::layoutLogoControl(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // The view borrows the characters of logoField_, so the field must not change while this
  // function draws. Layout handles the events that clear it before it lays out the page.
  const std::string_view name = logoField_.empty() ? kNoLogo : std::string_view(logoField_);
  auto buttons = [&](toolkit::Context& c) {
    return toolkit::Flex{}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) {
              return components::SmallSecondaryButton(b, theme, chooseLogoBtn_, "Change...");
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              // Without a logo there is nothing to clear, so the button goes, and its left margin
              // of 8 with it.
              return layoutShown(b, !logoField_.empty(), [&](toolkit::Context& s) {
                return toolkit::Inset{.left = 8}.Layout(s, [&](toolkit::Context& i) {
                  return components::SmallSecondaryButton(i, theme, clearLogoBtn_, "Clear");
                });
              });
            })});
  };
  // Stacked, so the length of the file name does not move the buttons sideways.
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) { return layoutRowText(c, theme, name, components::TextSec(theme)); }),
            toolkit::Rigid([&](toolkit::Context& c) { return toolkit::Inset{.top = 4}.Layout(c, buttons); })});
}

}  // namespace qb::settings
