#pragma once

#include <string>

#include "internal/clock/clock.h"
#include "internal/decimal/decimal.h"
#include "internal/modules/checkout/cart/search_result.h"
#include "internal/ui/toolkit/geometry.h"

namespace qb::register_panel {

// How long ago the catalogue was last synced: "just now" under a minute,
// then whole minutes ("5m ago") under an hour, then whole hours ("72h ago").
std::string LastSyncText(clock::Duration elapsed);

// A product card's price line: "Enter price" for a variable price, else the
// price as money; then " · 2 in cart" while the cart holds some of it.
std::string ProductPriceLine(const checkout::SearchResult& product, const decimal::Decimal& inCart);

// The colour of a product card's stock line: by its on-demand flag and
// stock class alone.
toolkit::Color StockLineColor(const checkout::SearchResult& product);

}  // namespace qb::register_panel
