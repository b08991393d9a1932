/*
 * Builds the payment step's wording from the values handed in and keeps no state, so a result
 * depends on its arguments alone. Money goes through FormatMoney, rounded to two decimals by
 * Money2 or left exact for a coupon's discount. Field text travels the other way: TenderedAmount
 * turns it into a positive amount or none, and FilledRemaining builds on that to give the field's
 * next text.
 */
#include "internal/ui/panels/payment/payment_step_texts.h"

#include <fmt/format.h>

#include "internal/base/text.h"
#include "internal/modules/checkout/cart/money_format.h"

namespace qb::payment_panel {

std::string Money2(const decimal::Decimal& amount, std::string_view currency) {
  return checkout::FormatMoney(amount.StringFixed(2), currency);
}

std::string QuantityLine(std::string_view quantityDisplay) {
  if (quantityDisplay == "1") return "1 item";
  return std::string(quantityDisplay) + " items";
}

std::string CouponDetail(const checkout::AppliedCoupon& coupon, std::string_view currency) {
  const std::string deal = coupon.DealName.empty() ? "Applied" : coupon.DealName;
  return deal + " • −" + checkout::FormatMoney(coupon.DiscountAmount.String(), currency);
}

std::string OfflineMessage(std::int64_t queued, const std::vector<checkout::PaymentMethod>& offered) {
  std::string methods;
  for (std::size_t i = 0; i < offered.size(); ++i) {
    // The last name is joined by " & " and those before it by ", ", so three names give "Cash,
    // Card & Bank Transfer".
    if (i > 0) methods += i + 1 == offered.size() ? " & " : ", ";
    methods += offered[i].Name;
  }
  const std::string offline = methods.empty() ? "Offline." : "Offline — " + methods + " only.";
  if (queued > 0) {
    return fmt::format("{} {} sale(s) waiting to sync. This one saves on-device too.", offline, queued);
  }
  return offline + " This sale saves on-device and syncs automatically when you're back online.";
}

std::string ChannelLine(const std::vector<checkout::FulfillmentChannel>& channels, std::int64_t selected) {
  // The sign is tested before the cast to unsigned, so -1 falls back just as an index equal to the
  // size does.
  const bool inList = selected >= 0 && static_cast<std::uint64_t>(selected) < channels.size();
  return "Fulfillment: " + (inList ? channels[static_cast<std::size_t>(selected)].Name : std::string("In Store"));
}

std::string StoreCreditLabel(const decimal::Decimal& credit, const decimal::Decimal& applied, bool on,
                             std::string_view currency) {
  std::string label = "Apply store credit (" + Money2(credit, currency) + ")";
  if (on && applied.Sign() > 0) label += " — applied " + Money2(applied, currency);
  return label;
}

std::optional<decimal::Decimal> TenderedAmount(std::string_view fieldText) {
  const std::string_view text = TrimSpace(fieldText);
  if (text.empty() || text == "0") return std::nullopt;
  Result<decimal::Decimal> amount = checkout::ParseAmount(text);
  // "0.00" and "-5" do parse; their sign is what rules them out.
  if (!amount || amount->Sign() <= 0) return std::nullopt;
  return *amount;
}

std::optional<std::string> FilledRemaining(std::string_view fieldText, const decimal::Decimal& remaining) {
  if (remaining.Sign() <= 0) return std::nullopt;
  // Text that pays nothing counts as zero: "abc" with 40 left gives "40.00", while "60" with 40
  // left gives "100.00".
  const decimal::Decimal own = TenderedAmount(fieldText).value_or(decimal::Decimal());
  return (own + remaining).StringFixed(2);
}

}  // namespace qb::payment_panel
