#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/decimal/decimal.h"
#include "internal/modules/checkout/cart/cart_item.h"

namespace qb::checkout {
struct CartPayable;
struct StationFanOutResult;
}

namespace qb::sale_texts {

// The key every cart operation addresses a line by: its LineID, else its
// product's.
std::string_view CartLineKey(const checkout::CartItem& line);

// An amount as the cart shows it: the decimal's shortest text as money
// ("12.50" in NGN reads "₦12.5", "1200.00" reads "₦1,200").
std::string CartMoney(const decimal::Decimal& amount, std::string_view currency);

// The header pill: "1 item" for a total of exactly "1", else the total
// followed by " items".
std::string ItemCountText(std::string_view totalQuantity);

// A line's chosen options by name, joined with " · "; empty without options.
std::string OptionNames(const checkout::CartItem& line);

// The full line's "₦12.5 × 2".
std::string UnitTimesQuantity(const checkout::CartItem& line);
// The compact line's "₦12.5 × 2  ·  ₦25".
std::string CompactPriceLine(const checkout::CartItem& line);

// The most of a product or line that may be in the cart; none for an
// on-demand one or a stock text that is not a number.
std::optional<decimal::Decimal> StockLimit(bool onDemand, std::string_view availableStock);

// A parked tab's label as its chip shows it: the whole characters that fit
// in 10 bytes followed by "..", when the label is longer than that.
std::string ShortTabLabel(std::string_view label);
// The name on a tab chip: "Tab 3 (2)" with the tab's line count, or
// "Tab 3 · Cancel pending approval" while a cancellation waits.
std::string TabChipName(std::string_view label, std::size_t lineCount, bool pending);
// A parked tab's total wherever it is shown: what the customer owes for its
// sale (Module::Payable), to two places ("₦1,075.00").
std::string TabTotalText(const checkout::CartPayable& payable, std::string_view currency);

// The totals' discount row: "Coupon (SAVE10)" with a coupon, else "Discount".
std::string DiscountLabel(const std::optional<checkout::AppliedCoupon>& coupon);

// Why a parked tab whose kitchen send has not ended stays as it is.
std::string KitchenSendUnderWayText(std::string_view tabLabel);
// What the kitchen send tells the cashier about its outcome.
std::string KitchenSendMessage(const Result<checkout::StationFanOutResult>& fired);

}  // namespace qb::sale_texts
