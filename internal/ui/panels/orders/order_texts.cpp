/*
 * Turns the fields of an order into the texts, colours and yes/no answers that the orders screen
 * draws. The functions keep no state between calls, so they can be called in any order. Status
 * checks go through the same lower-casing first, while amounts and times are handled as plain text
 * and are not parsed.
 */
#include "internal/ui/panels/orders/order_texts.h"

#include <array>
#include <cstdint>
#include <utility>

#include "internal/base/text.h"
#include "internal/utf8/letter_case.h"

namespace qb::orders_panel {
namespace {

// The badge fill: the base colour at about a tenth.
constexpr std::uint8_t kBadgeFillAlpha = 26;
constexpr std::uint32_t kOtherStatus = 0x3B82F6;

// The names must stay in lower case: statusColors lowers the status before comparing, so a name
// with a capital would not match.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 6> kStatusBases{{
    {"draft", 0x94A3B8},
    {"pending", 0xF59E0B},
    {"awaiting_payment", 0xF59E0B},
    {"completed", 0x10B981},
    {"cancelled", 0xEF4444},
    {"refunded", 0xEF4444},
}};

// Where a longer time is cut: its date, then the hour and minute after the "T".
constexpr std::size_t kUncutLength = 15;
constexpr std::size_t kDateLength = 10;
constexpr std::size_t kTimeAt = 11;
constexpr std::size_t kTimeLength = 5;

}  // namespace

StatusColors statusColors(std::string_view status) {
  const std::string key = utf8::LowerEachRune(status);
  // Starts at the fallback, so a status that matches no name, the empty one included, keeps it.
  std::uint32_t base = kOtherStatus;
  for (const auto& [name, rgb] : kStatusBases) {
    if (name == key) base = rgb;
  }
  return {.fill = toolkit::Rgba(base, kBadgeFillAlpha), .text = toolkit::Rgb(base)};
}

std::string statusLabel(std::string_view status) { return utf8::ToTitle(status); }

std::string rowCreatedAt(std::string_view createdAt) {
  if (createdAt.size() <= kUncutLength) return std::string(createdAt);
  // Past the length check there are at least 16 characters, so indexes 0 to 9 and 11 to 15 exist
  // and substr cannot throw. Index 10, the "T", is dropped and a space put in its place.
  return std::string(createdAt.substr(0, kDateLength)) + " " + std::string(createdAt.substr(kTimeAt, kTimeLength));
}

std::string rowPeople(const checkout::OrderSummary& order) {
  std::string people = order.CustomerName();
  if (const std::string cashier = order.CashierName(); !cashier.empty()) people += " · " + cashier;
  return people;
}

bool hasDiscount(std::string_view amount) {
  amount = TrimSpace(amount);
  // Text is compared, so other spellings of zero such as "0.000" count as a discount, and so does
  // "-1".
  return amount != "" && amount != "0" && amount != "0.0" && amount != "0.00";
}

bool subtotalShown(std::string_view subtotal, std::string_view total) {
  return !subtotal.empty() && subtotal != total;
}

std::string customerCardName(const checkout::OrderDetail& order) {
  std::string name = order.CustomerDisplayName();
  return name.empty() ? std::string("Walk-in customer") : name;
}

std::string paymentLabel(const checkout::OrderPayment& payment) {
  std::string label = payment.MethodName();
  if (!payment.Status.empty()) label += "  ·  " + statusLabel(payment.Status);
  return label;
}

bool unvoidableStatus(std::string_view status) {
  const std::string key = utf8::LowerEachRune(status);
  return key == "draft" || key == "cancelled" || key == "refunded";
}

bool showsMarketplaceHint(const checkout::OrderDetail& order) {
  // Other orders get no hint whatever their status, so the status is lowered only for marketplace
  // ones.
  if (!order.IsMarketplace()) return false;
  const std::string key = utf8::LowerEachRune(order.Status);
  return key != "cancelled" && key != "refunded";
}

}  // namespace qb::orders_panel
