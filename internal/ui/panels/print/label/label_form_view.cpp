// The Print Label screen's form: the manual fields and the "LABEL",
// "BARCODE" and "LABEL OPTIONS" sections.
#include <algorithm>
#include <array>

#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/print/common/panel_text.h"
#include "internal/ui/panels/print/label/label_panel.h"
#include "internal/ui/panels/print/label/label_widgets.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::print_panels {

namespace {

constexpr float kRowGapDp = 10;
constexpr float kCurrencyMaxDp = 120;

// Fills the place of a row that isn't shown: it draws nothing and takes no size.
toolkit::Dimensions nothing(toolkit::Context&) { return {}; }

}  // namespace

toolkit::Dimensions LabelPanel::layoutManualFields(toolkit::Context& ctx, const toolkit::Theme& theme) {
  auto currencyAndPrice = [&](toolkit::Context& c) {
    return toolkit::Flex{}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& d) {
              toolkit::Context narrow = d;
              // The cap is set on a copy of the context, so it doesn't reach the price field
              // beside it; min keeps it from widening a space already under 120 dp.
              narrow.constraints.max.x = std::min(narrow.constraints.max.x, narrow.Dp(kCurrencyMaxDp));
              return toolkit::Inset{.right = 8}.Layout(
                  narrow, [&](toolkit::Context& in) { return currencyDropdown_.Layout(in, theme); });
            }),
            toolkit::Flexed(1, [&](toolkit::Context& p) { return price_.Layout(p, theme); })});
  };
  return SpacedRows(ctx, kRowGapDp,
                    {[&](toolkit::Context& c) { return productName_.Layout(c, theme); }, currencyAndPrice});
}

toolkit::Dimensions LabelPanel::layoutLabelSection(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return SpacedRows(ctx, kRowGapDp,
                    {[&](toolkit::Context& c) { return components::SectionHeader(c, theme, "LABEL"); },
                     [&](toolkit::Context& c) { return labelTitle_.Layout(c, theme); },
                     [&](toolkit::Context& c) { return description_.Layout(c, theme); },
                     [&](toolkit::Context& c) { return layoutLogoField(c, theme); }});
}

toolkit::Dimensions LabelPanel::layoutBarcodeSection(toolkit::Context& ctx, const toolkit::Theme& theme) {
  auto value = [&](toolkit::Context& c) {
    // Index 0 is "None", so the value field appears only once a barcode type is chosen.
    return barcodeDropdown_.Selected > 0 ? barcodeValue_.Layout(c, theme) : nothing(c);
  };
  return SpacedRows(ctx, kRowGapDp,
                    {[&](toolkit::Context& c) { return components::SectionHeader(c, theme, "BARCODE"); },
                     [&](toolkit::Context& c) { return barcodeDropdown_.Layout(c, theme); }, value});
}

toolkit::Dimensions LabelPanel::layoutOptionsSection(toolkit::Context& ctx, const toolkit::Theme& theme) {
  auto datePills = [&](toolkit::Context& c) {
    if (!includePrintDate_.Value) return nothing(c);
    return PillRow(c, theme,
                   {{&dateTodayBtn_, "Today", dateMode_ == DateMode::kToday},
                    {&dateCustomBtn_, "Custom", dateMode_ == DateMode::kCustom}});
  };
  auto customDate = [&](toolkit::Context& c) {
    // The steppers need both the date option and the custom mode; switching the option off hides
    // them without changing dateMode_.
    return includePrintDate_.Value && dateMode_ == DateMode::kCustom ? layoutCustomDate(c, theme) : nothing(c);
  };
  return SpacedRows(ctx, kRowGapDp,
                    {[&](toolkit::Context& c) { return components::SectionHeader(c, theme, "LABEL OPTIONS"); },
                     [&](toolkit::Context& c) { return showPrice_.Layout(c, theme); },
                     [&](toolkit::Context& c) { return includePrintDate_.Layout(c, theme); }, datePills, customDate});
}

toolkit::Dimensions LabelPanel::layoutCustomDate(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // A caption 8 dp before its stepper, 12 dp after the stepper when another follows.
  auto part = [&](std::string_view caption, components::Stepper& stepper, float after) {
    // The caption and gap are captured by value because they're parameters of `part` and gone when
    // the widget runs. The theme and stepper are references to objects that live beyond `part`.
    return [&theme, &stepper, caption, after](toolkit::Context& c) {
      return toolkit::Inset{.right = after}.Layout(c, [&](toolkit::Context& in) {
        return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
            in, {toolkit::Rigid([&](toolkit::Context& l) {
                   return toolkit::Inset{.right = 8}.Layout(l, [&](toolkit::Context& t) {
                     return BodyText(t, theme, caption, 12, components::TextSec(theme));
                   });
                 }),
                 toolkit::Rigid([&](toolkit::Context& s) { return stepper.Layout(s, theme); })});
      });
    };
  };
  auto day = part("Day", dateDayStepper_, 12);
  auto month = part("Month", dateMonthStepper_, 12);
  auto year = part("Year", dateYearStepper_, 0);
  // A part that does not fit beside those before it starts the next line.
  const std::array<toolkit::Widget, 3> parts{day, month, year};
  // `at` is the next part's corner and `used` the extent so far. With 300 px of width, parts of
  // 110, 110 and 100 px, each 30 px high, and a 10 px gap, the first two end at 220; the third
  // would reach 320, so it moves to x 0, y 40, and `used` ends as 220 by 70.
  toolkit::Point at{}, used{};
  int lineHeight = 0;
  for (toolkit::Widget part : parts) {
    // Loose constraints drop any minimum size, so a part isn't stretched to the caller's minimum.
    // Measuring records the drawing, which is placed once its position is known.
    const toolkit::Measured m = toolkit::Measure(ctx, toolkit::Constraints::Loose(ctx.constraints.max), part);
    // The test on at.x keeps a part wider than the whole line where it is, instead of leaving an
    // empty line above it.
    if (at.x > 0 && at.x + m.dims.size.x > ctx.constraints.max.x) at = {0, at.y + lineHeight + ctx.Dp(kRowGapDp)};
    // This reset must follow the wrap, which still needs the finished line's height.
    if (at.x == 0) lineHeight = 0;
    ctx.ops->SetOffset(m.slot, at);
    ctx.ops->Call(m.recording);
    at.x += m.dims.size.x;
    lineHeight = std::max(lineHeight, m.dims.size.y);
    used = {std::max(used.x, at.x), at.y + lineHeight};
  }
  // The wrapped size is fitted to the caller's limits, since the parts may need more than the
  // space given.
  return {ctx.constraints.Constrain(used)};
}

}  // namespace qb::print_panels
