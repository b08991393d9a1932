/*
 * Turns sync age, price and stock state into the words and colours shown in the catalogue, working
 * from the arguments alone.
 */
#include "internal/ui/panels/register/catalogue/catalogue_texts.h"

#include <fmt/format.h>

#include "internal/modules/checkout/cart/money_format.h"
#include "internal/ui/components/palette.h"

namespace qb::register_panel {

std::string LastSyncText(clock::Duration elapsed) {
  using namespace std::chrono;
  if (elapsed < minutes(1)) return "just now";
  // The cast drops the part minute, so 119 seconds reads "1m ago".
  if (elapsed < hours(1)) return fmt::format("{}m ago", duration_cast<minutes>(elapsed).count());
  return fmt::format("{}h ago", duration_cast<hours>(elapsed).count());
}

std::string ProductPriceLine(const checkout::SearchResult& product, const decimal::Decimal& inCart) {
  std::string line;
  if (product.VariablePrice) {
    line = "Enter price";
  } else {
    // Money shows at its shortest: 12.50 as 12.5.
    auto price = decimal::Decimal::Parse(product.Price);
    // A price that does not parse is formatted from its raw text, so the card still shows it.
    line = checkout::FormatMoney(price ? price->String() : product.Price, product.Currency);
  }
  if (inCart.Sign() > 0) line += fmt::format(" · {} in cart", inCart.String());
  return line;
}

toolkit::Color StockLineColor(const checkout::SearchResult& product) {
  // The on-demand flag is tested first, so such a product stays in the success colour even when
  // its status is out of stock.
  if (product.OnDemand) return components::StatusSuccess;
  switch (product.StockStatus) {
    case checkout::StockStatus::kLowStock: return components::StatusWarning;
    case checkout::StockStatus::kOutOfStock: return components::StatusDanger;
    default: return components::StatusSuccess;
  }
}

}  // namespace qb::register_panel
