// The inventory screen's page: search field, stock filter pills, banner,
// and the product rows or their empty states.
#include "internal/modules/checkout/module.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/components/layout/page.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/lookups/inventory_panel.h"
#include "internal/ui/panels/screen_kit/lookup_request.h"
#include "internal/ui/panels/screen_kit/lookup_widgets.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::lookups_panel {

// The search field, filter pills and error banner are rigid and take their own height. The results
// are the one flexed child and get the height that is left.
toolkit::Dimensions InventoryPanel::layoutPage(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return components::PageScaffold(
      ctx, theme,
      {.Kicker = "OPERATE",
       .Title = "Inventory",
       .Subtitle = "Customer-safe stock lookup for the active store.",
       .Action = [&](toolkit::Context& c) { return components::SecondaryButton(c, theme, refreshBtn_, "Refresh"); }},
      [&](toolkit::Context& c) {
        return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
            c,
            {toolkit::Rigid([&](toolkit::Context& f) { return screen_kit::LookupSearchField(f, theme, searchField_); }),
             toolkit::Rigid([&](toolkit::Context& p) { return layoutFilters(p, theme); }),
             toolkit::Rigid([&](toolkit::Context& b) {
               return screen_kit::LookupErrorBanner(b, theme, "Inventory unavailable", errorMsg_);
             }),
             toolkit::Flexed(1, [&](toolkit::Context& r) { return layoutResults(r, theme); })});
      });
}

// Which pill is drawn solid is worked out on each frame by comparing stockFilter_ with the pill's
// value, so no pill keeps a selected flag that could disagree with the filter in force.
toolkit::Dimensions InventoryPanel::layoutFilters(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // One index reads filterValues_, filterBtns_ and filterLabels_, so the three must keep the same
  // order; a label moved without its value would name one filter and stand for another.
  auto pill = [&](toolkit::Context& c, std::size_t i) {
    return toolkit::Inset{.right = 6}.Layout(c, [&](toolkit::Context& p) {
      return stockFilter_ == filterValues_[i] ? components::PillButton(p, theme, filterBtns_[i], filterLabels_[i])
                                              : components::PillButtonGhost(p, theme, filterBtns_[i], filterLabels_[i]);
    });
  };
  return toolkit::Inset{.bottom = 12}.Layout(ctx, [&](toolkit::Context& c) {
    return toolkit::Flex{}.Layout(c, {toolkit::Rigid([&](toolkit::Context& p) { return pill(p, 0); }),
                                      toolkit::Rigid([&](toolkit::Context& p) { return pill(p, 1); }),
                                      toolkit::Rigid([&](toolkit::Context& p) { return pill(p, 2); }),
                                      toolkit::Rigid([&](toolkit::Context& p) { return pill(p, 3); })});
  });
}

// Loading is tested first, so a search under way shows "Searching..." in place of earlier rows or
// an empty state.
toolkit::Dimensions InventoryPanel::layoutResults(toolkit::Context& ctx, const toolkit::Theme& theme) {
  if (loading_) {
    return screen_kit::CentredInArea(ctx, [&](toolkit::Context& c) {
      return screen_kit::LookupText(c, theme, 16, toolkit::Weight::kNormal, theme.palette.fg, "Searching...");
    });
  }
  if (products_.empty()) {
    // An empty list has two meanings. With neither a query nor a filter the user is invited to
    // search; with either one set, say the query "tea" and no filter, the same empty list means
    // that nothing matched.
    if (lastQuery_.empty() && stockFilter_.empty()) {
      return components::EmptyState(ctx, theme, "Find a product",
                                    "Search by name, SKU, or barcode, or choose a stock filter.", std::nullopt);
    }
    return components::EmptyState(ctx, theme, "No matching products",
                                  "Try a broader search or a different stock filter.", std::nullopt);
  }
  // Looked up once per frame for all rows. The row callback holds the string by reference, so it
  // must stay alive until LookupRows returns.
  const std::string currency = screen_kit::StoreCurrency(module_ ? module_->Auth() : nullptr);
  return screen_kit::LookupRows(ctx, theme, scrollList_, static_cast<int>(products_.size()),
                                [&](toolkit::Context& c, int i) { return layoutProductRow(c, theme, currency, i); });
}

toolkit::Dimensions InventoryPanel::layoutProductRow(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                     std::string_view currency, int index) {
  // An index outside the list gives a zero-sized row instead of a read past the end: with 3
  // products, both 3 and -1 stop here.
  if (index < 0 || static_cast<std::size_t>(index) >= products_.size()) return {};
  const invProduct& product = products_[static_cast<std::size_t>(index)];
  const std::string price = ProductPrice(product, currency);
  const StockLabel stock = StockLabelFor(product);
  // Both columns are lambdas over this call's locals, so they must be laid out before it returns.
  auto names = [&](toolkit::Context& n) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        n, {toolkit::Rigid([&](toolkit::Context& t) {
              return screen_kit::LookupText(t, theme, 16, toolkit::Weight::kSemiBold, theme.palette.fg, product.Name);
            }),
            toolkit::Rigid([&](toolkit::Context& t) {
              // Returning before the Inset drops the gap above the barcode too, so a product
              // without one takes just the height of its name.
              if (product.Barcode.empty()) return toolkit::Dimensions{};
              return toolkit::Inset{.top = 3}.Layout(t, [&](toolkit::Context& l) {
                return screen_kit::LookupText(l, theme, 14, toolkit::Weight::kNormal, components::TextSec(theme),
                                              product.Barcode);
              });
            })});
  };
  // The end alignment lines up the right edges of the price and the stock label, whose widths
  // differ.
  auto figures = [&](toolkit::Context& f) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical, .alignment = toolkit::Alignment::kEnd}.Layout(
        f, {toolkit::Rigid([&](toolkit::Context& t) {
              return screen_kit::LookupText(t, theme, 16, toolkit::Weight::kSemiBold, theme.palette.fg, price);
            }),
            toolkit::Rigid([&](toolkit::Context& t) {
              return toolkit::Inset{.top = 2}.Layout(t, [&](toolkit::Context& l) {
                return screen_kit::LookupText(l, theme, 12, toolkit::Weight::kNormal, stock.color, stock.text);
              });
            })});
  };
  return screen_kit::LookupRow(ctx, theme, false, [&](toolkit::Context& r) {
    // The names are flexed and get the width that the rigid figures leave, so a long name does not
    // squeeze the price.
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        r, {toolkit::Flexed(1, names), toolkit::Rigid(figures)});
  });
}

}  // namespace qb::lookups_panel
