// The bar of parked tabs over the cart lines: one chip per tab in parking
// order, with its name and line count, total, age, cashier and close button,
// red from an hour on and in the warning tone while a cancellation waits.
#include <algorithm>
#include <chrono>

#include "internal/modules/checkout/cart/cart_tax.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/tabs/draft_tab_manager.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/color.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/panels/register/checkout_panel.h"
#include "internal/ui/panels/sale_texts/cart_label.h"
#include "internal/ui/panels/sale_texts/cart_texts.h"
#include "internal/ui/panels/sale_texts/cashier_names.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::register_panel {
namespace {

using namespace std::chrono_literals;

// From this age on a tab is drawn in red.
constexpr auto kOldTab = 1h;
constexpr float kChipRadiusDp = 8;

// A chip text at a size that ignores the theme's text size.
toolkit::Dimensions fixedLabel(toolkit::Context& ctx, const toolkit::Theme& theme, float sizeSp,
                               toolkit::Weight weight, toolkit::Color color, std::string_view text) {
  return toolkit::LayoutLabel(ctx, theme, {.weight = weight, .sizeSp = sizeSp, .color = color}, text);
}

// Holds what chipColors picks by state; the total, age and cashier texts choose their own colours
// in layoutTabChip.
struct ChipColors {
  toolkit::Color outline;
  toolkit::Color fill;
  toolkit::Color name;
};

// Later steps override earlier ones, so their order is the precedence. Age replaces the three
// colours, a pending cancellation the name's alone, and hovering the three again. An old tab with
// a pending cancellation thus has a red outline and fill with a warning name; under the pointer
// its name turns red and the warning tone is gone.
ChipColors chipColors(const toolkit::Theme& theme, bool old, bool pending, bool hovered) {
  const components::Palette& palette = components::P(theme);
  ChipColors colors{.outline = palette.Border, .fill = palette.SurfaceSubtle, .name = palette.TextSecondary};
  if (old) colors = {components::MulAlpha(components::StatusDanger, 102),
                     components::MulAlpha(components::StatusDanger, 8), components::StatusDanger};
  if (pending) colors.name = components::WarningColors(theme).Foreground;
  if (hovered) {
    colors.outline = old ? components::StatusDanger : components::BrandPrimary;
    colors.fill = components::RowHoverBg(theme);
    colors.name = old ? components::StatusDanger : components::BrandPrimary;
  }
  return colors;
}

}  // namespace

// Works on one copy of the tab list, which the row callback refers into. With no tabs it returns
// before the pruning, so the last tab's clickables stay in the maps until a frame that has tabs
// again.
toolkit::Dimensions CheckoutPanel::layoutDraftTabBar(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const std::vector<checkout::DraftTab> tabs = module_->DraftTabs()->Tabs();
  if (tabs.empty()) return {};
  auto gone = [&](const auto& entry) {
    return std::none_of(tabs.begin(), tabs.end(), [&](const checkout::DraftTab& tab) { return tab.ID == entry.first; });
  };
  // Erasing an entry destroys its Clickable, so a pointer to one must not be kept across frames.
  std::erase_if(tabBtns_, gone);
  std::erase_if(tabCloseBtns_, gone);
  tabBarList_.SetAxis(toolkit::Axis::kHorizontal);
  return toolkit::Inset{.bottom = 10}.Layout(ctx, [&](toolkit::Context& c) {
    return tabBarList_.Layout(c, theme, static_cast<int>(tabs.size()), [&](toolkit::Context& e, int i) {
      const checkout::DraftTab& tab = tabs[static_cast<std::size_t>(i)];
      // try_emplace makes a clickable the first time a tab is laid out and later returns the one
      // already there, which keeps its state between frames. The key is the tab's ID and not its
      // index, so a removed tab does not hand its state to its neighbour.
      toolkit::Clickable& chip = tabBtns_.try_emplace(tab.ID).first->second;
      toolkit::Clickable& close = tabCloseBtns_.try_emplace(tab.ID).first->second;
      return toolkit::Inset{.right = 6}.Layout(
          e, [&](toolkit::Context& x) { return layoutTabChip(x, theme, chip, close, tab); });
    });
  });
}

toolkit::Dimensions CheckoutPanel::layoutTabChip(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                 toolkit::Clickable& chip, toolkit::Clickable& close,
                                                 const checkout::DraftTab& tab) {
  const components::Palette& palette = components::P(theme);
  // Read once, so that the red of an old tab and its age text are judged at the same instant.
  const clock::SystemTime now = clock_.Now();
  const bool old = tab.Age(now) >= kOldTab;
  const bool pending = tabCancelPending(tab.ID);
  const ChipColors colors = chipColors(theme, old, pending, chip.Hovered());
  // The texts are made here because the lambdas below capture them by reference and run while the
  // chip is laid out at the end.
  const std::string age = tab.AgeDisplay(now);
  const std::string cashier = sale_texts::FirstName(tab.Snapshot.Cashier);
  const std::string totalText = sale_texts::TabTotalText(module_->Payable(tab.Snapshot), storeCurrency());
  // An outline of 1 px around the fill, so that a faint fill stays faint.
  auto under = [&](toolkit::Context& u, toolkit::Point size) {
    const toolkit::Rect box = toolkit::Rect::FromSize({}, size);
    const float radius = static_cast<float>(u.Dp(kChipRadiusDp));
    // The fill is inset by the outline's 1 px and its radius shrinks by as much, so that the
    // curves run parallel. A chip of 100 by 30 px is filled from (1, 1) to (99, 29).
    toolkit::FillRounded(u, {1, 1, size.x - 1, size.y - 1}, radius - 1, colors.fill);
    toolkit::Ring(u, box, radius, 1, colors.outline);
  };
  // Every part after the name keeps 4 dp from the one before it.
  auto after = [](toolkit::Context& c, toolkit::Widget w) { return toolkit::Inset{.left = 4}.Layout(c, w); };
  auto name = [&](toolkit::Context& c) {
    return sale_texts::CartLabel(c, theme, toolkit::FontStack::kDefault, 12, toolkit::Weight::kSemiBold, colors.name,
                                 sale_texts::TabChipName(tab.Label, tab.Snapshot.Items.size(), pending));
  };
  auto total = [&](toolkit::Context& c) {
    return after(c, [&](toolkit::Context& t) {
      // Turns red by age alone; neither hovering nor a pending cancellation changes it.
      return sale_texts::CartLabel(t, theme, toolkit::FontStack::kHeading, 12, toolkit::Weight::kBold,
                                   old ? components::StatusDanger : theme.palette.fg, totalText);
    });
  };
  auto ageText = [&](toolkit::Context& c) {
    // Returning before `after` leaves out the 4 dp gap too, so a fresh tab has no hole between its
    // total and its cashier.
    if (age == "now") return toolkit::Dimensions{};
    return after(c, [&](toolkit::Context& t) {
      return fixedLabel(t, theme, 10, toolkit::Weight::kMedium,
                        old ? components::MulAlpha(components::StatusDanger, 170) : palette.TextTertiary, age);
    });
  };
  auto cashierText = [&](toolkit::Context& c) {
    if (cashier.empty()) return toolkit::Dimensions{};
    return after(c, [&](toolkit::Context& t) {
      return fixedLabel(t, theme, 10, toolkit::Weight::kNormal, palette.TextTertiary, "· " + cashier);
    });
  };
  auto closeButton = [&](toolkit::Context& c) {
    return after(c, [&](toolkit::Context& b) { return components::DismissButton(b, theme, close, "Close tab", true); });
  };
  auto content = [&](toolkit::Context& c) {
    return toolkit::Inset{.top = 6, .right = 6, .bottom = 6, .left = 10}.Layout(c, [&](toolkit::Context& row) {
      return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
          row, {toolkit::Rigid(name), toolkit::Rigid(total), toolkit::Rigid(ageText), toolkit::Rigid(cashierText),
                toolkit::Rigid(closeButton)});
    });
  };
  // LayoutOver hands `under` the size it paints, so the background fits whichever parts are
  // present. The close button lies inside the chip's own click area.
  return components::PointerClickable(
      ctx, chip, [&](toolkit::Context& c) { return components::LayoutOver(c, under, content); });
}

}  // namespace qb::register_panel
