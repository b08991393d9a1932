// The home view: the shift status card, the error banner and the history.
#include <algorithm>

#include "internal/modules/checkout/cart/money_format.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/clickables.h"
#include "internal/ui/components/feedback/loading.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/components/layout/page.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/till/till_panel.h"
#include "internal/ui/panels/till/till_texts.h"
#include "internal/ui/panels/till/till_view_parts.h"

namespace qb::till_panel {
namespace {

// layoutHome passes this to AtMostWide and then raises the minimum width to the maximum that comes
// back, so the page fills the width it is allowed instead of shrinking to its content.
constexpr float kPageMaxWidthDp = 960;
// From this inner width of the card on, "Open Shift" stands beside its copy.
constexpr float kCardRowWidthDp = 520;
// The tallest the loading and empty boxes get. layoutHistoryState takes the smaller of this and
// the height left, so at one pixel per dp 400 left gives a box of 184 and 100 left gives 100.
constexpr float kHistoryBoxHeightDp = 184;

using toolkit::Rigid;

}  // namespace

// Builds the sections as closures and hands them to the page scaffold. They capture the locals
// here by reference, so they must run before this call returns and must not be stored. Nothing
// here changes the view or the loaded data: clicks on the buttons drawn are read by handleEvents
// in Layout, which is why LayoutHomeForPreview can call this alone.
toolkit::Dimensions TillPanel::layoutHome(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Read once a frame and kept as a string of its own, because the card and the rows below take it
  // as a string_view that must stay valid while they draw. It is empty when no store is selected.
  const std::string money = currency();
  toolkit::Context page = AtMostWide(ctx, kPageMaxWidthDp);
  page.constraints.min.x = page.constraints.max.x;
  auto status = [&](toolkit::Context& c) {
    return SpaceBelow(c, 24, [&](toolkit::Context& sc) { return layoutShiftStatus(sc, theme, money); });
  };
  // With no message the closure returns zero size before it reaches SpaceBelow, so the gap of 8
  // goes away together with the banner.
  auto banner = [&](toolkit::Context& c) {
    if (errorMsg_.empty()) return toolkit::Dimensions{};
    return SpaceBelow(c, 8, [&](toolkit::Context& bc) {
      return components::StatusBanner(bc, theme, components::ToneDanger,
                                      {.Title = "Till action failed", .Message = errorMsg_, .Trailing = std::nullopt});
    });
  };
  auto heading = [&](toolkit::Context& c) {
    return SpaceBelow(c, 12, [&](toolkit::Context& hc) {
      return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
          hc, {Rigid([&](toolkit::Context& tc) {
                 return TillText(tc, theme,
                                 {.sp = 20,
                                  .weight = toolkit::Weight::kBold,
                                  .color = components::P(theme).TextPrimary,
                                  .display = true},
                                 "Recent shifts");
               }),
               Rigid([&](toolkit::Context& tc) {
                 return toolkit::Inset{.top = 3}.Layout(tc, [&](toolkit::Context& lc) {
                   return TillText(lc, theme, {.color = components::TextSec(theme)},
                                   "Review cash shifts completed on this terminal.");
                 });
               })});
    });
  };
  return components::PageScaffold(
      page, theme,
      {.Kicker = "CASH CONTROL",
       .Title = "Till",
       .Subtitle = "Open, monitor, and close the active cash shift.",
       .Action = [&](toolkit::Context& c) { return components::SecondaryButton(c, theme, refreshBtn_, "Refresh"); }},
      [&](toolkit::Context& c) {
        // The history is the one flexed child, so it gets the height that the card, the banner and
        // the heading leave; a banner that appears takes its room from the history.
        return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
            c, {Rigid(status), Rigid(banner), Rigid(heading),
                toolkit::Flexed(1, [&](toolkit::Context& hc) { return layoutHistory(hc, theme, money); })});
      });
}

// Chooses by currentShift_ alone and not by loading_. Until the first load is applied, and after a
// load whose lookup failed, the card therefore says that no shift is active.
toolkit::Dimensions TillPanel::layoutShiftStatus(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                 std::string_view money) {
  toolkit::Context card = ctx;
  card.constraints.min.x = card.constraints.max.x;
  return TillBox(card, {.fill = components::P(theme).SurfaceSubtle, .radiusDp = 14, .inset = {20, 24, 20, 24}},
                 [&](toolkit::Context& inner) {
                   return currentShift_ ? layoutActiveShift(inner, theme, *currentShift_, money)
                                        : layoutNoShift(inner, theme);
                 });
}

// Draws the same copy and button in one of two arrangements. The width compared is what the card's
// insets leave: at one pixel per dp, 520 gives the row and 519 the column.
toolkit::Dimensions TillPanel::layoutNoShift(toolkit::Context& ctx, const toolkit::Theme& theme) {
  auto button = [&](toolkit::Context& c) { return components::PrimaryButton(c, theme, openShiftBtn_, "Open Shift"); };
  auto copy = [&](toolkit::Context& c) { return layoutNoShiftCopy(c, theme); };
  if (ctx.constraints.max.x >= ctx.Dp(kCardRowWidthDp)) {
    return toolkit::Flex{.spacing = toolkit::Spacing::kBetween, .alignment = toolkit::Alignment::kMiddle}.Layout(
        ctx, {toolkit::Flexed(1, copy), Rigid(button)});
  }
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {Rigid(copy), Rigid([&](toolkit::Context& c) {
              c.constraints.min.x = 0;  // the button keeps its own width
              return toolkit::Inset{.top = 16}.Layout(c, button);
            })});
}

// The amounts are formatted before the closures that draw them, which hold the strings by
// reference. In a store with currency NGN an ExpectedCash of 1250.50 reads "Expected: ₦1,250.50".
// The shift passed in is the panel's own currentShift_, so nothing called from here may replace
// it.
toolkit::Dimensions TillPanel::layoutActiveShift(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                 const till::CashShift& shift, std::string_view money) {
  const components::Palette& p = components::P(theme);
  const std::string expected = "Expected: " + checkout::FormatMoney(shift.ExpectedCash, money);
  const std::string opening = "Float: " + checkout::FormatMoney(shift.OpeningFloat, money);
  auto left = [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {Rigid([&](toolkit::Context& tc) {
              return TillText(tc, theme,
                              {.sp = 16, .weight = toolkit::Weight::kSemiBold, .color = components::StatusSuccess},
                              "Shift Active");
            }),
            Rigid([&](toolkit::Context& tc) {
              // A shift may come without a register. The check guards the dereference below and
              // also drops the line's top inset, so "Shift Active" stands alone.
              if (!shift.Register) return toolkit::Dimensions{};
              return toolkit::Inset{.top = 2}.Layout(tc, [&](toolkit::Context& lc) {
                return TillText(lc, theme, {.sp = 12, .color = components::TextTer(theme)},
                                "Register: " + shift.Register->RegisterNumber);
              });
            })});
  };
  auto right = [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical, .alignment = toolkit::Alignment::kEnd}.Layout(
        c, {Rigid([&](toolkit::Context& tc) {
              return TillText(tc, theme, {.color = p.TextPrimary, .align = toolkit::TextAlign::kEnd}, expected);
            }),
            Rigid([&](toolkit::Context& tc) {
              return toolkit::Inset{.top = 2}.Layout(tc, [&](toolkit::Context& lc) {
                return TillText(lc, theme,
                                {.sp = 12, .color = components::TextTer(theme), .align = toolkit::TextAlign::kEnd},
                                opening);
              });
            })});
  };
  auto actions = [&](toolkit::Context& c) {
    return toolkit::Inset{.top = 16}.Layout(c, [&](toolkit::Context& rc) {
      return toolkit::Flex{}.Layout(
          rc, {Rigid([&](toolkit::Context& bc) {
                 return toolkit::Inset{.right = 8}.Layout(bc, [&](toolkit::Context& b) {
                   return components::SecondaryButton(b, theme, safeDropBtn_, "Safe Drop");
                 });
               }),
               Rigid([&](toolkit::Context& b) {
                 return components::DangerButton(b, theme, closeShiftBtn_, "Close Shift");
               })});
    });
  };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {Rigid([&](toolkit::Context& c) {
              // The row must be as wide as the card, since kBetween can push the two columns apart
              // only when there is width to spare.
              c.constraints.min.x = c.constraints.max.x;
              return toolkit::Flex{.spacing = toolkit::Spacing::kBetween, .alignment = toolkit::Alignment::kMiddle}
                  .Layout(c, {Rigid(left), Rigid(right)});
            }),
            Rigid(actions)});
}

// Kept apart from the button because layoutNoShift places it both beside and above it. A test
// reads the lines between this heading and the button: they must contain "count the cash drawer"
// and must not contain "accepting cash".
toolkit::Dimensions TillPanel::layoutNoShiftCopy(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx,
      {Rigid([&](toolkit::Context& c) {
         return TillText(
             c, theme,
             {.sp = 16, .weight = toolkit::Weight::kBold, .color = components::P(theme).TextPrimary, .display = true},
             "No active shift");
       }),
       Rigid([&](toolkit::Context& c) {
         return toolkit::Inset{.top = 4}.Layout(c, [&](toolkit::Context& lc) {
           return TillText(lc, theme, {.color = components::TextSec(theme)},
                           "Sales need no shift. Open one to count the cash drawer, from its float to its close.");
         });
       })});
}

// The order of the checks is the rule here. Rows come first, so a reload under way or a failed
// listing leaves the former rows in view; the loading box shows when there are no rows, and the
// empty box when nothing is loading either.
toolkit::Dimensions TillPanel::layoutHistory(toolkit::Context& ctx, const toolkit::Theme& theme,
                                             std::string_view money) {
  if (!myShifts_.empty()) {
    return scrollList_.Layout(ctx, theme, static_cast<int>(myShifts_.size()), [&](toolkit::Context& c, int i) {
      return SpaceBelow(c, 6, [&](toolkit::Context& rc) { return layoutShiftRow(rc, theme, i, money); });
    });
  }
  if (loading_) {
    return layoutHistoryState(ctx, theme, [&](toolkit::Context& c) {
      return toolkit::Center(
          c, [&](toolkit::Context& lc) { return components::LoadingRow(lc, theme, "Loading recent shifts…"); });
    });
  }
  return layoutHistoryState(ctx, theme, [&](toolkit::Context& c) {
    return components::EmptyState(c, theme, "No recent shifts",
                                  "Completed shifts will appear here after you close a register.", std::nullopt);
  });
}

toolkit::Dimensions TillPanel::layoutHistoryState(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                  toolkit::Widget content) {
  toolkit::Context box = ctx;
  const toolkit::Point size{box.constraints.max.x, std::min(box.constraints.max.y, box.Dp(kHistoryBoxHeightDp))};
  box.constraints = toolkit::Constraints::Exact(size);
  const components::Palette& p = components::P(theme);
  return TillBox(box,
                 {.fill = p.SurfaceSubtle, .outline = p.Border, .radiusDp = 14, .inset = toolkit::Inset::Uniform(24)},
                 [&](toolkit::Context& c) {
                   // Raising the minimum to the maximum gives the content the whole inside of the
                   // box, which Center needs to place the loading row in the middle.
                   c.constraints.min = c.constraints.max;
                   return content(c);
                 });
}

// The index must lie in 0 to size - 1 of myShifts_, as both lookups are unchecked. The same index
// serves shiftBtns_ because applyStaged makes one clickable per row whenever it takes a new list.
// A click on the row is read by handleEvents, which opens the details of the shift at that index.
toolkit::Dimensions TillPanel::layoutShiftRow(toolkit::Context& ctx, const toolkit::Theme& theme, int index,
                                              std::string_view money) {
  const till::CashShift& shift = myShifts_[static_cast<std::size_t>(index)];
  toolkit::Clickable& click = shiftBtns_[static_cast<std::size_t>(index)];
  // A shift on register 2 with a variance of 12.50 marked OVER gives "Register 2 · CLOSED",
  // "2026-11-17 08:00" and "Over ₦12.50". Without a register the title is the status alone.
  const std::string title = ShiftRowTitle(shift);
  const std::string opened = ShiftTimeText(shift.OpenedAt);
  const std::optional<ShiftResult> result = ShiftRowResult(shift, money);
  toolkit::Context row = ctx;
  row.constraints.min.x = row.constraints.max.x;
  const components::Palette& p = components::P(theme);
  return components::PointerClickable(row, click, [&](toolkit::Context& rc) {
    const toolkit::Color fill = click.Hovered() ? components::RowHoverBg(theme) : p.SurfaceSubtle;
    return TillBox(rc, {.fill = fill, .radiusDp = 8, .inset = {12, 16, 12, 16}}, [&](toolkit::Context& inner) {
      inner.constraints.min.x = inner.constraints.max.x;
      auto left = [&](toolkit::Context& c) {
        return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
            c, {Rigid([&](toolkit::Context& tc) {
                  return TillText(tc, theme, {.weight = toolkit::Weight::kMedium, .color = p.TextPrimary}, title);
                }),
                Rigid([&](toolkit::Context& tc) {
                  return toolkit::Inset{.top = 2}.Layout(tc, [&](toolkit::Context& lc) {
                    return TillText(lc, theme, {.sp = 12, .color = components::TextTer(theme)}, opened);
                  });
                })});
      };
      auto right = [&](toolkit::Context& c) {
        // With no result both the text and its left gap of 12 are gone, and the title column gets
        // the full width.
        if (!result) return toolkit::Dimensions{};
        return toolkit::Inset{.left = 12}.Layout(c, [&](toolkit::Context& lc) {
          return TillText(lc, theme, {.sp = 12, .weight = toolkit::Weight::kMedium, .color = result->color},
                          result->text);
        });
      };
      return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(inner,
                                                                            {toolkit::Flexed(1, left), Rigid(right)});
    });
  });
}

}  // namespace qb::till_panel
