// The orders screen's list view: the filter pills, the rows of one page, the
// pager, and the status badge the detail view shares.
#include <fmt/format.h>

#include "internal/modules/checkout/cart/money_format.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/clickables.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/feedback/loading.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/components/layout/page.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/layout/rows.h"
#include "internal/ui/panels/orders/order_texts.h"
#include "internal/ui/panels/orders/orders_panel.h"
#include "internal/ui/panels/screen_kit/lookup_widgets.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::orders_panel {

// Works the colours and label out on each call. List rows use the badges that installPage prepared
// and call badge directly.
toolkit::Dimensions OrdersPanel::statusBadge(toolkit::Context& ctx, const toolkit::Theme& theme,
                                             std::string_view status) {
  const StatusColors colors = statusColors(status);
  return badge(ctx, theme, {.label = statusLabel(status), .fill = colors.fill, .text = colors.text});
}

// The parameter hides the method of the same name, so inside this body "badge" is the data to
// draw.
toolkit::Dimensions OrdersPanel::badge(toolkit::Context& ctx, const toolkit::Theme& theme, const RowBadge& badge) {
  // Fills a rounded rectangle from the origin to the size it is given, so the fill follows the
  // padded label and needs no width of its own.
  auto under = [&](toolkit::Context& c, toolkit::Point size) {
    toolkit::FillRounded(c, toolkit::Rect::FromSize({}, size), static_cast<float>(c.Dp(6)), badge.fill);
  };
  return components::LayoutOver(ctx, under, [&](toolkit::Context& c) {
    return toolkit::Inset{.top = 4, .right = 10, .bottom = 4, .left = 10}.Layout(c, [&](toolkit::Context& l) {
      return screen_kit::LookupText(l, theme, 12, toolkit::Weight::kMedium, badge.text, badge.label);
    });
  });
}

toolkit::Dimensions OrdersPanel::layoutList(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // While a list fetch runs, the loading row takes the button's place, so there is no Refresh
  // button to press until it ends.
  auto action = [&](toolkit::Context& c) {
    if (loading_) return components::LoadingRow(c, theme, "Refreshing orders…");
    return components::SecondaryButton(c, theme, refreshBtn_, "Refresh");
  };
  // Read once per layout and shared by the rows, which hold it only as a view while they are
  // drawn.
  const std::string currency = storeCurrency();
  auto rows = [&](toolkit::Context& c) {
    // The empty message waits for the fetch to end; otherwise the first load would claim there are
    // no orders before the answer is in.
    if (orders_.empty() && !loading_) {
      return components::EmptyState(c, theme, "No orders in this view", "Change the filter or start a new checkout.",
                                    std::nullopt);
    }
    return listScroll_.Layout(c, theme, static_cast<int>(orders_.size()), [&](toolkit::Context& r, int i) {
      toolkit::Clickable* button = orderBtns_.At(i);
      const auto at = static_cast<std::size_t>(i);
      // Rows, buttons and badges are matched by index. If a button or badge is missing for a row,
      // the row takes no space and nothing is read past the end.
      if (button == nullptr || at >= rowBadges_.size()) return toolkit::Dimensions{};
      return toolkit::Inset{.bottom = 6}.Layout(r, [&](toolkit::Context& row) {
        return layoutOrderRow(row, theme, orders_[at], rowBadges_[at], *button, currency);
      });
    });
  };
  return components::PageScaffold(
      ctx, theme,
      {.Kicker = "SALES",
       .Title = "Orders",
       .Subtitle = "Review, reprint, and continue store transactions.",
       .Action = action},
      [&](toolkit::Context& c) {
        // The filters, error banner and pager take the height they need, and the rows share out
        // what is left, so the pager stays below the list however many rows there are.
        return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
            c, {toolkit::Rigid([&](toolkit::Context& f) { return layoutFilters(f, theme); }),
                toolkit::Rigid([&](toolkit::Context& b) {
                  return screen_kit::LookupErrorBanner(b, theme, "Orders unavailable", listErr_);
                }),
                toolkit::Flexed(1, rows), toolkit::Rigid([&](toolkit::Context& p) { return layoutPager(p, theme); })});
      });
}

toolkit::Dimensions OrdersPanel::layoutFilters(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return toolkit::Inset{.bottom = 16}.Layout(ctx, [&](toolkit::Context& c) {
    // The index ties a pill to its button: handleEvents reads filterBtns_[i] and sends
    // kOrderFilters[i].status, so both must keep the same order and length.
    return components::LayoutRow(c, kOrderFilters.size(), [&](toolkit::Context& p, std::size_t i) {
      // The 8 unit gap goes before each pill but the first, which leaves the row flush with the
      // left edge.
      return toolkit::Inset{.left = i == 0 ? 0.0F : 8.0F}.Layout(p, [&](toolkit::Context& b) {
        const OrderFilter& filter = kOrderFilters[i];
        // activeFilter_ holds a status and not a label. The statuses in the table differ, so at
        // most one pill is drawn as active; the empty status selects "All".
        if (filter.status == activeFilter_) return components::PillButton(b, theme, filterBtns_[i], filter.label);
        return components::PillButtonGhost(b, theme, filterBtns_[i], filter.label);
      });
    });
  });
}

// Only draws the pager. The clicks on its buttons are read in handleEvents, which checks the page
// bounds again before it moves.
toolkit::Dimensions OrdersPanel::layoutPager(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return screen_kit::LookupPager(ctx, theme, fmt::format("Page {}", page_), page_, kPageSize, totalCount_, prevBtn_,
                                 nextBtn_);
}

toolkit::Dimensions OrdersPanel::layoutOrderRow(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                const checkout::OrderSummary& order, const RowBadge& rowBadge,
                                                toolkit::Clickable& button, std::string_view currency) {
  // Stacks a bold heading line over a smaller, fainter one. It takes views, so the strings passed
  // in must live until the layout call returns.
  auto column = [&](toolkit::Context& c, std::string_view top, std::string_view below) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& t) {
              return screen_kit::LookupText(t, theme, 16, toolkit::Weight::kBold, theme.palette.fg, top,
                                            toolkit::FontStack::kHeading);
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.top = 3}.Layout(b, [&](toolkit::Context& l) {
                return screen_kit::LookupText(l, theme, 14, toolkit::Weight::kNormal, components::TextSec(theme),
                                              below);
              });
            })});
  };
  // The texts are built here as locals because the nested callbacks below refer to them while the
  // row is laid out. The "#" is only for show and is not part of the order number.
  const std::string number = "#" + order.OrderNumber;
  const std::string people = rowPeople(order);
  const std::string total = checkout::FormatMoney(order.Payable(), currency);
  const std::string created = rowCreatedAt(order.CreatedAt);
  // The whole row is one click target. handleEvents finds the order by the position of this
  // button, so it has to be the one for the same index as the order.
  return components::PointerClickable(ctx, button, [&](toolkit::Context& c) {
    return screen_kit::LookupRow(c, theme, button.Hovered(), [&](toolkit::Context& r) {
      // The first column takes the spare width, which pushes the badge and the amounts to the
      // right end. The middle alignment centres the badge against the two-line columns.
      return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
          r, {toolkit::Flexed(1, [&](toolkit::Context& n) { return column(n, number, people); }),
              toolkit::Rigid([&](toolkit::Context& b) {
                return toolkit::Inset{.right = 20, .left = 12}.Layout(
                    b, [&](toolkit::Context& s) { return badge(s, theme, rowBadge); });
              }),
              toolkit::Rigid([&](toolkit::Context& a) {
                // End alignment lines up the total and the time on their right edges although
                // their widths differ.
                return toolkit::Flex{.axis = toolkit::Axis::kVertical, .alignment = toolkit::Alignment::kEnd}.Layout(
                    a, {toolkit::Rigid([&](toolkit::Context& t) {
                          return screen_kit::LookupText(t, theme, 16, toolkit::Weight::kBold, theme.palette.fg, total,
                                                        toolkit::FontStack::kHeading);
                        }),
                        toolkit::Rigid([&](toolkit::Context& b) {
                          return toolkit::Inset{.top = 3}.Layout(b, [&](toolkit::Context& l) {
                            return screen_kit::LookupText(l, theme, 14, toolkit::Weight::kNormal,
                                                          components::TextSec(theme), created);
                          });
                        })});
              })});
    });
  });
}

}  // namespace qb::orders_panel
