#pragma once

#include <array>
#include <string>
#include <string_view>

#include "internal/modules/checkout/orders/order_records.h"
#include "internal/ui/toolkit/geometry.h"

// What the orders screen and its detail view say of an order, apart from
// drawing it.
namespace qb::orders_panel {

// A status filter of the list: its pill's label and the status it sends
// ("" for every status).
struct OrderFilter {
  std::string_view label;
  std::string_view status;
};
inline constexpr std::array<OrderFilter, 4> kOrderFilters{{
    {"All", ""},
    {"Completed", "completed"},
    {"Pending", "pending"},
    {"Draft", "draft"},
}};

// A status badge's fill (its base colour, faint) and label colour.
struct StatusColors {
  toolkit::Color fill;
  toolkit::Color text;
};

// By the status in any letter case; blue for one not listed, empty included.
StatusColors statusColors(std::string_view status);
// The status as its badge and a payment's label show it: title-cased.
std::string statusLabel(std::string_view status);

// A row's creation time as the backend sent it, cut to date and minute when
// longer than 15 characters ("2026-03-04T09:15:00Z" shows "2026-03-04 09:15").
std::string rowCreatedAt(std::string_view createdAt);
// The customer and, when there is one, the cashier under a row's number.
std::string rowPeople(const checkout::OrderSummary& order);

// Whether a discount amount, trimmed, is a discount: not "", "0", "0.0" or
// "0.00".
bool hasDiscount(std::string_view amount);
// Whether the items' sum is shown: when it is known and not the total's own
// text (texts compared, not values).
bool subtotalShown(std::string_view subtotal, std::string_view total);
// The customer card's name: the display name, else the name, else
// "Walk-in customer".
std::string customerCardName(const checkout::OrderDetail& order);
// A payment's label: its method, and "  ·  " and its status when it has one.
std::string paymentLabel(const checkout::OrderPayment& payment);

// A status no void applies to: draft, cancelled or refunded.
bool unvoidableStatus(std::string_view status);
// A marketplace order is rejected where it came in, unless it is over.
bool showsMarketplaceHint(const checkout::OrderDetail& order);

}  // namespace qb::orders_panel
