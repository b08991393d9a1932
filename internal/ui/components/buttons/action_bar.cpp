/*
 * Lays out an amount and up to three buttons in one of two arrangements, chosen by the width
 * offered. ActionBar claims the full width, then either builds the row itself or hands over to
 * compactActionBar. Both draw the amount through actionTotal and treat a null clickable as an
 * absent button.
 */
#include "internal/ui/components/buttons/action_bar.h"

#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::components {
namespace {

using toolkit::Rigid;

using ButtonFn = Dimensions (*)(Context&, const Theme&, Clickable&, std::string_view);

// The slot's button behind an 8 dp gap on `side`; nothing without a clickable.
Dimensions Slot(Context& ctx, const Theme& theme, ButtonFn button, Clickable* click, std::string_view label,
                toolkit::Inset gap) {
  // Tested before the inset is laid out, so the gap disappears together with the button.
  if (click == nullptr) return {};
  return gap.Layout(ctx, [&](Context& c) { return button(c, theme, *click, label); });
}

constexpr toolkit::Inset kGapLeft{.left = 8};
constexpr toolkit::Inset kGapAbove{.top = 8};

}  // namespace

Dimensions actionTotal(Context& ctx, const Theme& theme, const ActionBarSpec& bar) {
  // The returned closure runs after this lambda has ended, so its parameters are captured by
  // value. Sizes follow the theme: with textSize 16 the caption is 12 sp, with 20 it is 15.
  auto line = [&](float sp, toolkit::Weight weight, Color color, std::string_view text) {
    return [&theme, sp, weight, color, text](Context& c) {
      return toolkit::LayoutLabel(
          c, theme, {.stack = toolkit::FontStack::kMono, .weight = weight, .sizeSp = theme.textSize * sp / 16, .color = color},
          text);
    };
  };
  auto caption = line(12, toolkit::Weight::kNormal, P(theme).TextTertiary, bar.Label);
  auto total = line(20, toolkit::Weight::kBold, P(theme).TextPrimary, bar.Total);
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(ctx, {Rigid(caption), Rigid(total)});
}

Dimensions compactActionBar(Context& ctx, const Theme& theme, const ActionBarSpec& bar) {
  auto total = [&](Context& c) { return actionTotal(c, theme, bar); };
  auto row = [&](Context& c) {
    // Without this the gap above the row would remain under the amount when both buttons are
    // absent.
    if (bar.TertiaryBtn == nullptr && bar.SecondaryBtn == nullptr) return Dimensions{};
    return kGapAbove.Layout(c, [&](Context& rc) {
      return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
          rc, {Rigid([&](Context& b) { return Slot(b, theme, GhostButton, bar.TertiaryBtn, bar.TertiaryLabel, {}); }),
               Rigid([&](Context& b) {
                 // The left gap does not depend on the ghost button, so a lone secondary button
                 // starts 8 dp in.
                 return Slot(b, theme, SecondaryButton, bar.SecondaryBtn, bar.SecondaryLabel, kGapLeft);
               })});
    });
  };
  auto primary = [&](Context& c) {
    if (bar.PrimaryBtn == nullptr) return Dimensions{};
    return kGapAbove.Layout(c, [&](Context& pc) {
      // A minimum equal to the maximum makes the button fill the width.
      pc.constraints.min.x = pc.constraints.max.x;
      return PrimaryButton(pc, theme, *bar.PrimaryBtn, bar.PrimaryLabel);
    });
  };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(ctx, {Rigid(total), Rigid(row), Rigid(primary)});
}

Dimensions ActionBar(Context& ctx, const Theme& theme, const ActionBarSpec& bar) {
  // Changed on a copy, so the caller's constraints stay as they were.
  Context c = ctx;
  c.constraints.min.x = c.constraints.max.x;
  // Compared in pixels: at density 1.5 the row starts at 780 px.
  if (c.constraints.max.x < c.Dp(520)) return compactActionBar(c, theme, bar);
  // The amount is the one flexible child and takes the width the buttons leave, which pushes them
  // to the right edge.
  return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
      c, {toolkit::Flexed(1, [&](Context& t) { return actionTotal(t, theme, bar); }),
          Rigid([&](Context& b) { return Slot(b, theme, GhostButton, bar.TertiaryBtn, bar.TertiaryLabel, kGapLeft); }),
          Rigid([&](Context& b) {
            return Slot(b, theme, SecondaryButton, bar.SecondaryBtn, bar.SecondaryLabel, kGapLeft);
          }),
          Rigid([&](Context& b) { return Slot(b, theme, PrimaryButton, bar.PrimaryBtn, bar.PrimaryLabel, kGapLeft); })});
}

}  // namespace qb::components
