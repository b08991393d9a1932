/*
 * Builds the strings a cart and its parked tabs show, from cart data and the outcome of a kitchen
 * send. The functions keep no state, and the longer texts are built from the shorter ones, so a
 * change to the money or label format reaches each text made from it.
 */
#include "internal/ui/panels/sale_texts/cart_texts.h"

#include <fmt/format.h>

#include "internal/modules/checkout/cart/cart_tax.h"
#include "internal/modules/checkout/cart/money_format.h"
#include "internal/modules/checkout/receipts/receipt_service.h"
#include "internal/utf8/utf8.h"

namespace qb::sale_texts {

std::string_view CartLineKey(const checkout::CartItem& line) {
  return line.LineID.empty() ? line.ProductID : line.LineID;
}

std::string CartMoney(const decimal::Decimal& amount, std::string_view currency) {
  return checkout::FormatMoney(amount.String(), currency);
}

// Compares text, not value: "1.0" would read "1.0 items".
std::string ItemCountText(std::string_view totalQuantity) {
  if (totalQuantity == "1") return "1 item";
  return fmt::format("{} items", totalQuantity);
}

std::string OptionNames(const checkout::CartItem& line) {
  std::string joined;
  for (const checkout::SelectedOption& option : line.Options) {
    if (!joined.empty()) joined += " · ";
    joined += option.Name;
  }
  return joined;
}

std::string UnitTimesQuantity(const checkout::CartItem& line) {
  return fmt::format("{} × {}", CartMoney(line.UnitPrice, line.Currency), checkout::FormatQuantity(line.Quantity));
}

// The unit price is shown before any discount while the line total has it taken off, so the two
// sides need not multiply out.
std::string CompactPriceLine(const checkout::CartItem& line) {
  return fmt::format("{}  ·  {}", UnitTimesQuantity(line), CartMoney(line.LineTotal(), line.Currency));
}

std::optional<decimal::Decimal> StockLimit(bool onDemand, std::string_view availableStock) {
  if (onDemand) return std::nullopt;
  auto limit = decimal::Decimal::Parse(availableStock);
  if (!limit) return std::nullopt;
  return *limit;
}

std::string ShortTabLabel(std::string_view label) {
  constexpr std::size_t kMaxBytes = 10;
  if (label.size() <= kMaxBytes) return std::string(label);
  // The dots come on top of the 10 bytes, so a cut label can take 12. The cut never splits a
  // character and may keep fewer bytes.
  return std::string(utf8::CutToBytes(label, kMaxBytes)) + "..";
}

std::string TabChipName(std::string_view label, std::size_t lineCount, bool pending) {
  if (pending) return ShortTabLabel(label) + " · Cancel pending approval";
  return fmt::format("{} ({})", ShortTabLabel(label), lineCount);
}

std::string TabTotalText(const checkout::CartPayable& payable, std::string_view currency) {
  // Fixed to two places, unlike CartMoney, which drops trailing zeros.
  return checkout::FormatMoney(payable.Amount.StringFixed(2), currency);
}

std::string DiscountLabel(const std::optional<checkout::AppliedCoupon>& coupon) {
  return coupon ? "Coupon (" + coupon->Code + ")" : "Discount";
}

std::string KitchenSendUnderWayText(std::string_view tabLabel) {
  return fmt::format("{} is still being sent to the kitchen", tabLabel);
}

std::string KitchenSendMessage(const Result<checkout::StationFanOutResult>& fired) {
  // The error is ruled out first because the later lines read the result. A submitted ticket then
  // outranks a reason, which is not shown beside it.
  if (!fired) return "Kitchen send failed: " + fired.error().Message();
  if (fired->Submitted > 0) return fmt::format("Sent {} station ticket(s) to kitchen — tab parked", fired->Submitted);
  if (!fired->Reason.empty()) return "Tab parked — " + fired->Reason;
  return "Tab parked";
}

}  // namespace qb::sale_texts
