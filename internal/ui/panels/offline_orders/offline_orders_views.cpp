// The offline orders list: the title, the money still waiting or failed,
// the actions, the status line, and one row per listed sale.
#include <string>

#include <fmt/format.h>

#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/clickables.h"
#include "internal/ui/components/color.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/modules/checkout/cart/money_format.h"
#include "internal/ui/panels/offline_orders/offline_orders_panel.h"
#include "internal/ui/panels/sale_texts/cart_label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::offline_orders_panel {
namespace {

using toolkit::FontStack;
using toolkit::Weight;

// An empty box of the given width and no height, used as a horizontal gap between two children of
// a row.
toolkit::Dimensions across(toolkit::Context& ctx, float dp) { return {.size = {ctx.Dp(dp), 0}}; }

// One figure of the queue: its money over its count.
toolkit::Dimensions tile(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view currency,
                         const decimal::Decimal& sum, std::int64_t count, std::string_view what,
                         toolkit::Color colour) {
  // The colour marks the money alone; the count below it keeps the secondary text colour. The sum
  // is fixed to two decimals before it is formatted, so 12.5 goes in as "12.50".
  return components::Card(ctx, theme, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& t) {
              return sale_texts::CartLabel(t, theme, FontStack::kHeading, 20, Weight::kBold, colour,
                                           checkout::FormatMoney(sum.StringFixed(2), currency));
            }),
            toolkit::Rigid([&](toolkit::Context& t) {
              return sale_texts::CartLabel(t, theme, FontStack::kDefault, 14, Weight::kNormal,
                                           components::TextSec(theme), fmt::format("{} {}", count, what));
            })});
  });
}

}  // namespace

// Lays a header of natural height over a body that takes the height left. The parts of the header
// decide for themselves whether they show: a hidden one returns empty dimensions before its inset
// is applied, so it leaves no gap behind.
toolkit::Dimensions OfflineOrdersPanel::layoutListView(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                       std::string_view currency) {
  // Sales and given-up receipts are independent: the list can be empty while receipts still wait
  // to be sent, so the parts below test the two flags separately.
  const bool loaded = !offline_.rows.empty();
  const bool receipts = offline_.receipts.Count > 0;
  auto title = [&](toolkit::Context& t) {
    return sale_texts::CartLabel(t, theme, FontStack::kHeading, 24, Weight::kSemiBold, theme.palette.fg,
                                 "Offline Orders");
  };
  // The totals go with the rows: with no row listed the tiles are left out, and no zero amounts
  // stand above the empty state.
  auto stats = [&](toolkit::Context& s) {
    if (!loaded) return toolkit::Dimensions{};
    return toolkit::Inset{.top = 12}.Layout(s, [&](toolkit::Context& i) { return layoutStats(i, theme, currency); });
  };
  auto givenUp = [&](toolkit::Context& g) {
    if (!receipts) return toolkit::Dimensions{};
    return toolkit::Inset{.top = 10}.Layout(g, [&](toolkit::Context& i) { return layoutGivenUpReceipts(i, theme); });
  };
  // Either flag is enough for the action row. With no sales but two given-up receipts it still
  // appears, so that the receipts can be sent again.
  auto actions = [&](toolkit::Context& a) {
    if (!loaded && !receipts) return toolkit::Dimensions{};
    return toolkit::Inset{.top = 10}.Layout(a, [&](toolkit::Context& i) { return layoutActions(i, theme); });
  };
  // One line serves good and bad news alike; statusError_ picks the colour, so it has to be set
  // together with the message.
  auto statusLine = [&](toolkit::Context& l) {
    if (statusMsg_.empty()) return toolkit::Dimensions{};
    return toolkit::Inset{.top = 8}.Layout(l, [&](toolkit::Context& i) {
      return sale_texts::CartLabel(i, theme, FontStack::kDefault, 14, Weight::kNormal,
                                   statusError_ ? components::StatusDanger : components::TextSec(theme), statusMsg_);
    });
  };
  auto header = [&](toolkit::Context& c) {
    return toolkit::Inset{.bottom = 12}.Layout(c, [&](toolkit::Context& i) {
      return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
          i, {toolkit::Rigid(title), toolkit::Rigid(stats), toolkit::Rigid(givenUp), toolkit::Rigid(actions),
              toolkit::Rigid(statusLine)});
    });
  };
  // The empty state replaces the list whenever there are no rows, even if the header above it
  // still reports receipts.
  auto body = [&](toolkit::Context& c) {
    if (!loaded) return layoutEmptyState(c, theme);
    return scrollList_.Layout(c, theme, static_cast<int>(offline_.rows.size()), [&](toolkit::Context& r, int i) {
      // Rows and their clickables are matched by index without a bounds check, so rowBtns_ must
      // hold at least as many entries as offline_.rows before this runs. Whoever changes the rows
      // has to keep the two in step.
      const auto at = static_cast<std::size_t>(i);
      return layoutRow(r, theme, offline_.rows[at], rowBtns_[at], currency);
    });
  };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(ctx,
                                                                {toolkit::Rigid(header), toolkit::Flexed(1, body)});
}

// The waiting tile is shown even at zero, the failed tile only from one failed sale on. Alone, the
// waiting tile takes the whole width; together the two have equal weight and share what the 12 dp
// gap leaves.
toolkit::Dimensions OfflineOrdersPanel::layoutStats(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                    std::string_view currency) {
  const OfflineTotals& totals = offline_.totals;
  auto waiting = [&](toolkit::Context& t) {
    return tile(t, theme, currency, totals.waitingSum, totals.waiting, "waiting to sync", components::BrandPrimary);
  };
  auto failed = [&](toolkit::Context& t) {
    return tile(t, theme, currency, totals.failedSum, totals.failed, "failed", components::StatusDanger);
  };
  // The minimum width is raised to the maximum so that the row of tiles spans the view and does
  // not shrink to its content.
  ctx.constraints.min.x = ctx.constraints.max.x;
  if (totals.failed <= 0) return toolkit::Flex{}.Layout(ctx, {toolkit::Flexed(1, waiting)});
  return toolkit::Flex{}.Layout(ctx, {toolkit::Flexed(1, waiting),
                                      toolkit::Rigid([](toolkit::Context& g) { return across(g, 12); }),
                                      toolkit::Flexed(1, failed)});
}

// The receipts the upload gave up on, with the reason of the newest; Sync
// now sends them again.
toolkit::Dimensions OfflineOrdersPanel::layoutGivenUpReceipts(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // The caller lays this out only when the count is above zero, so the text needs no wording for
  // none; one receipt gets the singular.
  const std::int64_t count = offline_.receipts.Count;
  const std::string& reason = offline_.receipts.LastError;
  auto line = [&](toolkit::Context& t) {
    return sale_texts::CartLabel(
        t, theme, FontStack::kDefault, 14, Weight::kMedium, components::StatusDanger,
        fmt::format("{} printed {} not sent to Quarn", count, count == 1 ? "receipt" : "receipts"));
  };
  // The reason is optional: without one the line above stands alone, with no 2 dp gap under it.
  auto why = [&](toolkit::Context& t) {
    if (reason.empty()) return toolkit::Dimensions{};
    return toolkit::Inset{.top = 2}.Layout(t, [&](toolkit::Context& i) {
      return sale_texts::CartLabel(i, theme, FontStack::kDefault, 12, Weight::kNormal, components::TextSec(theme),
                                   reason);
    });
  };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(ctx, {toolkit::Rigid(line), toolkit::Rigid(why)});
}

// Up to three buttons in a row, each with its own condition. The gaps belong to the outer buttons,
// right of "Sync now" and left of "Open folder", so a missing button takes its gap with it and
// "Download" needs none.
toolkit::Dimensions OfflineOrdersPanel::layoutActions(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const bool loaded = !offline_.rows.empty();
  // Syncing needs both a handler in OnSyncNow and something to send: a waiting sale, a failed one
  // or a given-up receipt. If the listed sales are all synced and no receipt is left, the button
  // goes away while "Download" stays.
  const bool sync = OnSyncNow && (offline_.totals.waiting != 0 || offline_.totals.failed != 0 ||
                                  offline_.receipts.Count > 0);
  // The folder can be opened once an export has left its directory here; this does not depend on
  // the rows still being listed.
  const bool openDir = !lastExportDir_.empty();
  auto syncNow = [&](toolkit::Context& b) {
    if (!sync) return toolkit::Dimensions{};
    return toolkit::Inset{.right = 8}.Layout(
        b, [&](toolkit::Context& i) { return components::SmallButton(i, theme, syncBtn_, "Sync now"); });
  };
  // The download needs listed sales. With receipts alone it is left out, although the action row
  // is shown.
  auto download = [&](toolkit::Context& b) {
    if (!loaded) return toolkit::Dimensions{};
    return components::SmallSecondaryButton(b, theme, exportBtn_, "Download");
  };
  auto openFolder = [&](toolkit::Context& b) {
    if (!openDir) return toolkit::Dimensions{};
    return toolkit::Inset{.left = 8}.Layout(
        b, [&](toolkit::Context& i) { return components::SmallSecondaryButton(i, theme, openDirBtn_, "Open folder"); });
  };
  return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
      ctx, {toolkit::Rigid(syncNow), toolkit::Rigid(download), toolkit::Rigid(openFolder)});
}

toolkit::Dimensions OfflineOrdersPanel::layoutEmptyState(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const toolkit::Color tertiary = components::TextTer(theme);
  // With the minimum equal to the maximum the content is centred in the whole area left under the
  // header, not in a box of its own size.
  ctx.constraints.min = ctx.constraints.max;
  return toolkit::Center(ctx, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical, .alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& t) {
              return sale_texts::CartLabel(t, theme, FontStack::kHeading, 16, Weight::kNormal, tertiary,
                                           "No offline sales", toolkit::TextAlign::kMiddle);
            }),
            toolkit::Rigid([](toolkit::Context& g) { return sale_texts::CartGap(g, 4); }),
            toolkit::Rigid([&](toolkit::Context& t) {
              return sale_texts::CartLabel(t, theme, FontStack::kDefault, 14, Weight::kNormal, tertiary,
                                           "Sales rung up while offline appear here until they sync",
                                           toolkit::TextAlign::kMiddle);
            })});
  });
}

// One sale on two lines: reference and amount, then status and age. The background is drawn by a
// separate step that is given the size to cover, so tint, hover and divider follow the height of
// the text.
toolkit::Dimensions OfflineOrdersPanel::layoutRow(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                  const OfflineRow& row, toolkit::Clickable& click,
                                                  std::string_view currency) {
  const offline_orders::OfflineOrder& sale = row.sale;
  const OfflineStatus status = offlineStatusDisplay(theme, sale);
  // The amount was worked out when the row was made, so the stored body is not parsed again here.
  // It is empty for a sale without a readable amount.
  const std::string total = formatOfflineAmount(currency, row.amount);
  // The order of the fills matters: the faint failure tint lies lowest, the hover colour goes over
  // it, and the divider comes last so that neither covers it.
  auto under = [&](toolkit::Context& u, toolkit::Point size) {
    const toolkit::Rect box = toolkit::Rect::FromSize({}, size);
    if (sale.Status == offline_orders::Status::kFailed) {
      toolkit::Fill(u, box, components::MulAlpha(components::StatusDanger, 8));
    }
    if (click.Hovered()) toolkit::Fill(u, box, components::RowHoverBg(theme));
    // The rectangle runs from one dp above the bottom edge to the edge itself: at a height of 60
    // pixels and one pixel per dp it covers 59 to 60.
    toolkit::Fill(u, {0, size.y - u.Dp(1), size.x, size.y}, components::P(theme).Divider);
  };
  // The reference is flexed and the amount rigid, so a long reference gives way and the money
  // keeps its natural width. Baseline alignment keeps the two texts on one line.
  auto firstLine = [&](toolkit::Context& c) {
    return toolkit::Flex{.spacing = toolkit::Spacing::kBetween, .alignment = toolkit::Alignment::kBaseline}.Layout(
        c, {toolkit::Flexed(1,
                            [&](toolkit::Context& t) {
                              return sale_texts::CartLabel(t, theme, FontStack::kHeading, 16, Weight::kSemiBold,
                                                           theme.palette.fg, sale.LocalRef);
                            }),
            toolkit::Rigid([&](toolkit::Context& t) {
              // A sale without an amount shows its reference alone, not a zero that could be taken
              // for its price.
              if (total.empty()) return toolkit::Dimensions{};
              return sale_texts::CartLabel(t, theme, FontStack::kHeading, 16, Weight::kBold, theme.palette.fg, total);
            })});
  };
  auto secondLine = [&](toolkit::Context& c) {
    return toolkit::Inset{.top = 3}.Layout(c, [&](toolkit::Context& l) {
      return toolkit::Flex{.spacing = toolkit::Spacing::kBetween, .alignment = toolkit::Alignment::kBaseline}.Layout(
          l, {toolkit::Flexed(1,
                              [&](toolkit::Context& t) {
                                return sale_texts::CartLabel(t, theme, FontStack::kDefault, 14, Weight::kMedium,
                                                             status.colour, status.text);
                              }),
              toolkit::Rigid([&](toolkit::Context& t) {
                // The age is worked out from the clock at each layout, so it moves on when the
                // screen is drawn again, without a change to the row.
                return sale_texts::CartLabel(t, theme, FontStack::kDefault, 14, Weight::kNormal,
                                             components::TextTer(theme), ageDisplay(sale.CreatedAt, clock_.Now()));
              })});
    });
  };
  auto content = [&](toolkit::Context& c) {
    return toolkit::Inset{.top = 14, .right = 4, .bottom = 14, .left = 4}.Layout(c, [&](toolkit::Context& r) {
      // The two lines fill the width inside the inset; without this the amount and the age would
      // not reach the right edge.
      r.constraints.min.x = r.constraints.max.x;
      return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
          r, {toolkit::Rigid(firstLine), toolkit::Rigid(secondLine)});
    });
  };
  // The whole row is one click target, background included. The clickable must be the one that
  // belongs to this row, as its hover state colours the background above.
  return components::PointerClickable(
      ctx, click, [&](toolkit::Context& c) { return components::LayoutOver(c, under, content); }, sale.LocalRef);
}

}  // namespace qb::offline_orders_panel
