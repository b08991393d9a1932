// The open tabs screen's header, its empty state and one row per parked tab:
// name and total, line count or pending cancel, age, and the delete button;
// red from an hour on.
#include <chrono>
#include <string>

#include <fmt/format.h>

#include "internal/modules/checkout/cart/cart_tax.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/tabs/draft_tab.h"
#include "internal/ui/components/feedback/badges.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/clickables.h"
#include "internal/ui/components/color.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/panels/sale_texts/cart_label.h"
#include "internal/ui/panels/sale_texts/cart_texts.h"
#include "internal/ui/panels/tabs/saved_tabs_panel.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::tabs_panel {
namespace {

using namespace std::chrono_literals;
using toolkit::FontStack;
using toolkit::Weight;

// From this age on a tab is drawn in red.
constexpr auto kOldTab = 1h;

// Across, the spacer has width but no height, so it can't make its row taller; at 2 pixels per dp,
// a gap of 8 is 16 pixels wide. Otherwise the dp go to CartGap unconverted.
toolkit::Dimensions gap(toolkit::Context& ctx, float dp, bool across) {
  return across ? toolkit::Dimensions{.size = {ctx.Dp(dp), 0}} : sale_texts::CartGap(ctx, dp);
}

// The word "now" is matched exactly and passed through, since "now ago" would not read; any other
// text gets the suffix. If AgeDisplay changes that word, this test has to change with it.
std::string ageText(const checkout::DraftTab& tab, clock::SystemTime now) {
  std::string age = tab.AgeDisplay(now);
  return age == "now" ? age : age + " ago";
}

}  // namespace

toolkit::Dimensions SavedTabsPanel::layoutHeader(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                 std::size_t tabCount) {
  auto title = [&](toolkit::Context& c) {
    return sale_texts::CartLabel(c, theme, FontStack::kHeading, 24, Weight::kSemiBold, theme.palette.fg, "Open Tabs");
  };
  // With no tabs the pill takes no room, yet it stays a child of the header row, so the title
  // keeps its place on the left.
  auto pill = [&](toolkit::Context& c) {
    if (tabCount == 0) return toolkit::Dimensions{};
    // The background takes the size of the padded label, so the pill grows with the number in it.
    auto under = [](toolkit::Context& u, toolkit::Point size) {
      toolkit::FillRounded(u, toolkit::Rect::FromSize({}, size), static_cast<float>(u.Dp(10)),
                           components::MulAlpha(components::BrandPrimary, 26));
    };
    return components::LayoutOver(c, under, [&](toolkit::Context& p) {
      return toolkit::Inset{.top = 4, .right = 10, .bottom = 4, .left = 10}.Layout(p, [&](toolkit::Context& t) {
        return sale_texts::CartLabel(t, theme, FontStack::kDefault, 12, Weight::kSemiBold, components::BrandPrimary,
                                     fmt::format("{} tabs", tabCount));
      });
    });
  };
  return toolkit::Inset{.bottom = 16}.Layout(ctx, [&](toolkit::Context& c) {
    // The row must fill the width: kBetween shares out spare room, and a row shrunk to its
    // children would leave the pill right beside the title.
    c.constraints.min.x = c.constraints.max.x;
    return toolkit::Flex{.spacing = toolkit::Spacing::kBetween, .alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid(title), toolkit::Rigid(pill)});
  });
}

toolkit::Dimensions SavedTabsPanel::layoutEmpty(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const toolkit::Color tertiary = components::P(theme).TextTertiary;
  // Raising the minimum to the maximum gives Center the whole area to centre in; otherwise the
  // texts could end up in a box no bigger than themselves.
  ctx.constraints.min = ctx.constraints.max;
  return toolkit::Center(ctx, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical, .alignment = toolkit::Alignment::kMiddle}.Layout(
        c,
        {toolkit::Rigid([&](toolkit::Context& t) {
           return sale_texts::CartLabel(t, theme, FontStack::kHeading, 16, Weight::kNormal, tertiary, "No open tabs",
                                        toolkit::TextAlign::kMiddle);
         }),
         toolkit::Rigid([](toolkit::Context& g) { return gap(g, 4, false); }), toolkit::Rigid([&](toolkit::Context& t) {
           return sale_texts::CartLabel(t, theme, FontStack::kDefault, 14, Weight::kNormal, tertiary,
                                        "Parked carts will appear here", toolkit::TextAlign::kMiddle);
         })});
  });
}

// The values at the top are worked out once per call, and the lambdas below capture them by
// reference; they run inside the final SurfaceClickable call, while those locals still live. Both
// pointers in `buttons` are dereferenced unchecked, so the caller must supply a restore and a
// remove clickable for each row.
toolkit::Dimensions SavedTabsPanel::layoutTabRow(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                 const checkout::DraftTab& tab, const RowButtons& buttons,
                                                 std::string_view currency) {
  const components::Palette& palette = components::P(theme);
  // One clock reading serves both the red threshold and the age text, so the two can't disagree
  // when a tab passes the hour while its row is being drawn.
  const clock::SystemTime now = clock_.Now();
  // The limit itself counts as old: at 59 min 59 s the row is still plain, at exactly 60 min it is
  // red.
  const bool old = tab.Age(now) >= kOldTab;
  const bool pending = tabPending(tab.ID);
  toolkit::Clickable& row = *buttons.restore;
  toolkit::Clickable& remove = *buttons.remove;
  // Shared by the name and the total, so both turn red together.
  const toolkit::Color strong = old ? components::StatusDanger : theme.palette.fg;
  const std::string total = sale_texts::TabTotalText(module_->Payable(tab.Snapshot), currency);

  // Age wins over hover: an old row keeps its red tint under the pointer and shows no hover
  // colour. The divider is filled last, over either tint, in the bottom 1 dp: in a row 60 pixels
  // high at 1 pixel per dp it covers y 59 to 60.
  auto under = [&](toolkit::Context& u, toolkit::Point size) {
    const toolkit::Rect box = toolkit::Rect::FromSize({}, size);
    if (old) {
      toolkit::Fill(u, box, components::MulAlpha(components::StatusDanger, 8));
    } else if (row.Hovered()) {
      toolkit::Fill(u, box, components::RowHoverBg(theme));
    }
    toolkit::Fill(u, {0, size.y - u.Dp(1), size.x, size.y}, palette.Divider);
  };
  // The 8 dp gap belongs to the dot, so rows without a dot start their text at the row's own
  // padding instead of leaving a hole.
  auto dot = [&](toolkit::Context& c) {
    if (!old) return toolkit::Dimensions{};
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid([](toolkit::Context& d) { return components::StatusDot(d, 8, components::StatusDanger); }),
            toolkit::Rigid([](toolkit::Context& g) { return gap(g, 8, true); })});
  };
  auto firstLine = [&](toolkit::Context& c) {
    // The name is the flexible child and the total the rigid one, so a long name gives up width
    // before the total does. Both sit on one baseline.
    return toolkit::Flex{.spacing = toolkit::Spacing::kBetween, .alignment = toolkit::Alignment::kBaseline}.Layout(
        c, {toolkit::Flexed(1,
                            [&](toolkit::Context& t) {
                              return sale_texts::CartLabel(t, theme, FontStack::kHeading, 16, Weight::kSemiBold, strong,
                                                           tab.Label);
                            }),
            toolkit::Rigid([&](toolkit::Context& t) {
              return sale_texts::CartLabel(t, theme, FontStack::kHeading, 16, Weight::kBold, strong, total);
            })});
  };
  auto status = [&](toolkit::Context& t) {
    // A pending cancel replaces the whole status: neither the item count nor the kitchen note is
    // shown while approval is awaited.
    if (pending) {
      return sale_texts::CartLabel(t, theme, FontStack::kDefault, 14, Weight::kSemiBold,
                                   components::WarningColors(theme).Foreground, "Cancel pending approval");
    }
    // Counts the entries in the snapshot; quantities inside an entry are not looked at.
    std::string items = fmt::format("{} items", tab.Snapshot.Items.size());
    if (tab.Snapshot.StationFired) items += " · Sent to kitchen";
    return sale_texts::CartLabel(t, theme, FontStack::kDefault, 14, Weight::kNormal, palette.TextSecondary, items);
  };
  auto age = [&](toolkit::Context& t) {
    return sale_texts::CartLabel(t, theme, FontStack::kDefault, 14, Weight::kNormal,
                                 old ? components::MulAlpha(components::StatusDanger, 170) : palette.TextTertiary,
                                 ageText(tab, now));
  };
  auto secondLine = [&](toolkit::Context& c) {
    return toolkit::Inset{.top = 3}.Layout(c, [&](toolkit::Context& l) {
      // The status takes the width that the age leaves over, which keeps the age at the right edge
      // under the total.
      return toolkit::Flex{.spacing = toolkit::Spacing::kBetween, .alignment = toolkit::Alignment::kMiddle}.Layout(
          l, {toolkit::Flexed(1, status), toolkit::Rigid(age)});
    });
  };
  auto texts = [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid(firstLine), toolkit::Rigid(secondLine)});
  };
  // This button lies inside the row's own clickable but has its own state, `remove`, so deleting
  // and restoring are told apart by which of the two gets the click.
  auto deleteButton = [&](toolkit::Context& c) {
    return toolkit::Inset{.left = 12}.Layout(
        c, [&](toolkit::Context& b) { return components::DismissButton(b, theme, remove, "Delete saved tab", true); });
  };
  auto content = [&](toolkit::Context& c) {
    return toolkit::Inset{.top = 14, .right = 4, .bottom = 14, .left = 4}.Layout(c, [&](toolkit::Context& r) {
      // Full width is forced so that the flexible texts push the delete button to the right edge,
      // in line from row to row.
      r.constraints.min.x = r.constraints.max.x;
      return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
          r, {toolkit::Rigid(dot), toolkit::Flexed(1, texts), toolkit::Rigid(deleteButton)});
    });
  };
  // The row's own background stands for the hover: no veil over it.
  return components::SurfaceClickable(
      ctx, row, [&](toolkit::Context& c) { return components::LayoutOver(c, under, content); });
}

}  // namespace qb::tabs_panel
