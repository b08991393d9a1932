#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/decimal/decimal.h"
#include "internal/modules/checkout/cart/cart_item.h"
#include "internal/modules/checkout/reference/fulfillment_service.h"
#include "internal/modules/checkout/reference/payment_method.h"

// The payment step's texts, from the figures it shows.
namespace qb::payment_panel {

// The amount with two decimals in the currency.
std::string Money2(const decimal::Decimal& amount, std::string_view currency);

// "1 item" for a quantity display of exactly "1", else the display and " items".
std::string QuantityLine(std::string_view quantityDisplay);

// The coupon's second line: its deal (or "Applied"), then its exact discount.
std::string CouponDetail(const checkout::AppliedCoupon& coupon, std::string_view currency);

// The offline banner's message: the methods the step offers, by name, and the
// sales waiting to sync when there are any.
std::string OfflineMessage(std::int64_t queued, const std::vector<checkout::PaymentMethod>& offered);

// "Fulfillment: " and the chosen channel's name; "In Store" past the list.
std::string ChannelLine(const std::vector<checkout::FulfillmentChannel>& channels, std::int64_t selected);

// The toggle's caption: the credit, and what of it is applied while it is on.
std::string StoreCreditLabel(const decimal::Decimal& credit, const decimal::Decimal& applied, bool on,
                             std::string_view currency);

// What "Use remaining" puts in a field holding `fieldText` when `remaining`
// is left with every field counted: the field's own amount (zero unless it
// makes a split) plus the remainder, so that the method pays the rest of the
// total. None when nothing remains.
std::optional<std::string> FilledRemaining(std::string_view fieldText, const decimal::Decimal& remaining);

// The amount a field's text pays: none for an empty or "0" text, one that
// does not parse, and an amount of zero or less.
std::optional<decimal::Decimal> TenderedAmount(std::string_view fieldText);

}  // namespace qb::payment_panel
