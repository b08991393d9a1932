// One captured sale in full: its status, its voids, the facts of its body,
// the tenders and, for a failed one, the backend's error.
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/modules/checkout/cart/money_format.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/time_format.h"
#include "internal/ui/panels/offline_orders/offline_orders_panel.h"
#include "internal/ui/panels/sale_texts/cart_label.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::offline_orders_panel {
namespace {

using toolkit::FontStack;
using toolkit::Weight;

toolkit::Dimensions above(toolkit::Context& ctx, float dp, toolkit::Widget content) {
  return toolkit::Inset{.top = dp}.Layout(ctx, content);
}

// Compares text, not a number: an empty string, "0" and "0.00" drop the discount row, while "5.00"
// keeps it.
bool shownDiscount(std::string_view text) { return !text.empty() && text != "0" && text != "0.00"; }

}  // namespace

// Puts the label at the left edge and the value at the right, on a shared baseline, with 6 dp
// above and below. Two rows in a row therefore have 12 dp between their contents.
toolkit::Dimensions OfflineOrdersPanel::kvRow(toolkit::Context& ctx, const toolkit::Theme& theme,
                                              std::string_view label, std::string_view value) {
  return toolkit::Inset{.top = 6, .bottom = 6}.Layout(ctx, [&](toolkit::Context& c) {
    // Raising the minimum width to the maximum makes the row span the panel. kBetween can only
    // push the two texts apart when there is width left over.
    c.constraints.min.x = c.constraints.max.x;
    return toolkit::Flex{.spacing = toolkit::Spacing::kBetween, .alignment = toolkit::Alignment::kBaseline}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& t) {
              return sale_texts::CartLabel(t, theme, FontStack::kDefault, 14, Weight::kNormal,
                                           components::TextSec(theme), label);
            }),
            toolkit::Rigid([&](toolkit::Context& t) {
              return sale_texts::CartLabel(t, theme, FontStack::kDefault, 16, Weight::kMedium, theme.palette.fg, value);
            })});
  });
}

toolkit::Dimensions OfflineOrdersPanel::sectionLabel(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                     std::string_view text) {
  return sale_texts::CartLabel(ctx, theme, FontStack::kHeading, 14, Weight::kSemiBold, components::TextSec(theme),
                               text);
}

// Collects the detail as a list of closures, one per scroll item, and lets detailScroll_ call them
// by index. The order of the emplace_back calls is the order on screen. The closures capture
// locals by reference, so parts must not be kept beyond this call.
toolkit::Dimensions OfflineOrdersPanel::drawDetail(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                   const OfflineRow& row, std::string_view currency) {
  const offline_orders::OfflineOrder& sale = row.sale;
  // Must be set before voidCards_ is used below, since the filter given to it in the constructor
  // compares each record with this key.
  voidKey_ = sale.IdempotencyKey;
  const OfflineStatus status = offlineStatusDisplay(theme, sale);
  const std::string total = formatOfflineAmount(currency, row.amount);
  // Refers into opened_, so nothing may reset or refill that field while the parts are drawn.
  const OfflineBreakdown& breakdown = openedBreakdown(row);
  const bool synced = sale.Status == offline_orders::Status::kSynced;

  // The scroll's items, in order; each is drawn while this frame runs.
  std::vector<std::function<toolkit::Dimensions(toolkit::Context&)>> parts;
  parts.emplace_back([&](toolkit::Context& t) {
    return sale_texts::CartLabel(t, theme, FontStack::kHeading, 24, Weight::kSemiBold, theme.palette.fg, sale.LocalRef);
  });
  parts.emplace_back([&](toolkit::Context& c) {
    return above(c, 4, [&](toolkit::Context& t) {
      return sale_texts::CartLabel(t, theme, FontStack::kDefault, 16, Weight::kMedium, status.colour, status.text);
    });
  });
  // The emptiness test runs when the item is drawn. Without cards the item has no size, so the 12
  // dp gap disappears with them.
  parts.emplace_back([&](toolkit::Context& c) {
    if (voidCards_->list().empty()) return toolkit::Dimensions{};
    return above(c, 12, [&](toolkit::Context& v) { return voidCards_->Layout(v, theme); });
  });
  // Decides only whether the button is drawn; layoutDetail asks canVoidOffline again when it is
  // clicked.
  if (canVoidOffline(sale)) {
    parts.emplace_back([&](toolkit::Context& c) {
      return above(c, 4, [&](toolkit::Context& b) { return components::SmallDangerButton(b, theme, voidBtn_, "Void sale"); });
    });
  }
  // The button needs a synced sale, an order ID to open and a handler to open it with. The
  // optional is tested before it is dereferenced.
  if (synced && sale.SyncedOrderID && !sale.SyncedOrderID->empty() && OnOpenOrder) {
    parts.emplace_back([&](toolkit::Context& c) {
      return above(c, 12, [&](toolkit::Context& b) {
        return components::SmallSecondaryButton(b, theme, openOrderBtn_, "Open order →");
      });
    });
  }

  // The facts, each one a label and its value.
  std::vector<std::pair<std::string, std::string>> facts{{"Captured", components::FormatUTCShort(sale.CreatedAt)},
                                                         {"Status", status.text}};
  // A sale whose amount formats to no text gets no total row, rather than a blank one.
  if (!total.empty()) facts.emplace_back("Total", total);
  if (shownDiscount(breakdown.discount)) facts.emplace_back("Discount", checkout::FormatMoney(breakdown.discount, currency));
  facts.emplace_back("Items", fmt::format("{}", breakdown.items));
  if (sale.Attempts > 0) facts.emplace_back("Sync attempts", fmt::format("{}", sale.Attempts));
  if (sale.SyncedOrderNumber && !sale.SyncedOrderNumber->empty()) facts.emplace_back("Order", *sale.SyncedOrderNumber);
  // The closures run after this loop has ended, so i and gap are captured by value. facts is
  // captured by reference and must not change from here on.
  for (std::size_t i = 0; i < facts.size(); ++i) {
    // Only the first fact is set off from what stands above it: 16 dp here plus the row's own 6 dp
    // give 22.
    const float gap = i == 0 ? 16 : 0;
    parts.emplace_back([&, i, gap](toolkit::Context& c) {
      return above(c, gap, [&](toolkit::Context& r) { return kvRow(r, theme, facts[i].first, facts[i].second); });
    });
  }

  if (!breakdown.tenders.empty()) {
    parts.emplace_back([&](toolkit::Context& c) {
      return toolkit::Inset{.top = 16, .bottom = 4}.Layout(c, [&](toolkit::Context& l) {
        return sectionLabel(l, theme, "Tendered");
      });
    });
    // One tender reads "Payment"; two read "Tender 1" and "Tender 2", counted from i + 1.
    const bool single = breakdown.tenders.size() == 1;
    for (std::size_t i = 0; i < breakdown.tenders.size(); ++i) {
      parts.emplace_back([&, i, single](toolkit::Context& r) {
        // The label and the formatted money are temporaries that last until kvRow returns, which
        // is long enough because the row is drawn within the call.
        return kvRow(r, theme, single ? std::string("Payment") : fmt::format("Tender {}", i + 1),
                     checkout::FormatMoney(breakdown.tenders[i], currency));
      });
    }
  }

  // An error text is shown only while the status is kFailed, so one still stored on a sale in
  // another state stays hidden.
  if (sale.Status == offline_orders::Status::kFailed && sale.LastError && !sale.LastError->empty()) {
    parts.emplace_back([&](toolkit::Context& c) {
      return toolkit::Inset{.top = 16, .bottom = 4}.Layout(c, [&](toolkit::Context& l) {
        return sectionLabel(l, theme, "Error");
      });
    });
    parts.emplace_back([&](toolkit::Context& t) {
      return sale_texts::CartLabel(t, theme, FontStack::kDefault, 14, Weight::kNormal, components::StatusDanger,
                                   *sale.LastError);
    });
  }

  // Laid out beside the scroll, not as one of its items, so the way back stays in view however far
  // the detail is scrolled.
  auto back = [&](toolkit::Context& c) {
    return toolkit::Inset{.bottom = 12}.Layout(
        c, [&](toolkit::Context& b) { return components::GhostButton(b, theme, backBtn_, "← Offline Orders"); });
  };
  auto scroll = [&](toolkit::Context& c) {
    return detailScroll_.Layout(c, theme, static_cast<int>(parts.size()),
                                [&](toolkit::Context& p, int i) { return parts[static_cast<std::size_t>(i)](p); });
  };
  // The back button takes the height it needs and the scroll gets the rest.
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(ctx, {toolkit::Rigid(back), toolkit::Flexed(1, scroll)});
}

}  // namespace qb::offline_orders_panel
