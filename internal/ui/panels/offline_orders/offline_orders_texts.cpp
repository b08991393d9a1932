/*
 * Turns a captured offline sale into the texts, colours and sums that the panel shows. Amounts
 * come either from parsing a sale's whole body or, for the tiles, from tenders already picked out
 * by the store. Both ways skip a tender that is not a number, so a row and its tile agree. A
 * missing amount is kept apart from zero until it is formatted, where it becomes blank.
 */
#include "internal/ui/panels/offline_orders/offline_orders_texts.h"

#include <chrono>

#include <fmt/format.h>

#include "internal/jsonx/document.h"
#include "internal/jsonx/value.h"
#include "internal/modules/checkout/cart/money_format.h"
#include "internal/ui/components/palette.h"

namespace qb::offline_orders_panel {
namespace {

using offline_orders::OfflineOrder;
using offline_orders::Status;

// A text member as written: a string's text, a number's literal, else "".
std::string writtenText(const jsonx::Value* value) {
  if (value == nullptr) return "";
  if (auto text = value->AsText()) return std::string(*text);
  if (auto number = value->AsLiteralNumber()) return std::string(*number);
  return "";
}

const jsonx::Value* paymentMember(const jsonx::Document& body, std::string_view key) {
  // Either level may be missing, so both lookups end in null rather than an error.
  const jsonx::Value* payment = body.Root().Find("payment");
  return payment == nullptr ? nullptr : payment->Find(key);
}

std::vector<std::string> tenderTexts(const jsonx::Document& body) {
  std::vector<std::string> tenders;
  if (const jsonx::Value* methods = paymentMember(body, "payment_methods")) {
    // An unreadable amount still gets an entry, an empty text, so the third tender stays the third
    // when they are listed by number.
    for (const jsonx::Value& method : methods->Items()) tenders.push_back(writtenText(method.Find("amount")));
  }
  return tenders;
}

}  // namespace

OfflineStatus offlineStatusDisplay(const toolkit::Theme& theme, const OfflineOrder& sale) {
  switch (sale.Status) {
    case Status::kFailed:
      return {"Failed — needs attention", components::StatusDanger};
    case Status::kSynced:
      // Checked before the order number, so a flagged sale shows the warning even when it has a
      // number.
      if (sale.StockFlagged) return {"Synced · stock flagged for review", components::StatusWarning};
      if (sale.SyncedOrderNumber && !sale.SyncedOrderNumber->empty()) {
        return {"Synced · " + *sale.SyncedOrderNumber, components::StatusSuccess};
      }
      return {"Synced", components::StatusSuccess};
    case Status::kSyncing:
      return {"Syncing…", components::BrandPrimary};
    case Status::kQueued:
    // A status this code does not know reads as waiting, though offlineTotals counts its amount
    // nowhere.
    case Status::kUnknown:
      break;
  }
  return {"Waiting to sync", components::P(theme).TextSecondary};
}

std::optional<decimal::Decimal> offlineAmount(const OfflineOrder& sale) {
  Result<jsonx::Document> body = jsonx::Parse(sale.Payload);
  if (!body) return std::nullopt;
  return tenderedSum(tenderTexts(*body));
}

std::optional<decimal::Decimal> tenderedSum(std::span<const std::string> tenders) {
  // No tenders means no amount, but tenders that are all unreadable give zero: {"1000", "500",
  // "abc"} sums to 1500 and {"abc"} to 0.
  if (tenders.empty()) return std::nullopt;
  decimal::Decimal sum;
  for (const std::string& tender : tenders) {
    if (Result<decimal::Decimal> amount = decimal::Decimal::Parse(tender)) sum += *amount;
  }
  return sum;
}

std::string formatOfflineAmount(std::string_view currency, const std::optional<decimal::Decimal>& amount) {
  return amount ? checkout::FormatMoney(amount->StringFixed(2), currency) : "";
}

std::string offlineOrderAmount(std::string_view currency, const OfflineOrder& sale) {
  return formatOfflineAmount(currency, offlineAmount(sale));
}

OfflineBreakdown offlineBreakdown(const OfflineOrder& sale) {
  Result<jsonx::Document> body = jsonx::Parse(sale.Payload);
  // A body that does not parse gives an empty breakdown, the same as a sale with nothing in it.
  if (!body) return {};
  const jsonx::Value* items = body->Root().Find("cart_items");
  return {.items = items == nullptr ? 0 : static_cast<std::int64_t>(items->Items().size()),
          .tenders = tenderTexts(*body),
          .discount = writtenText(paymentMember(*body, "discount_amount"))};
}

std::string ageDisplay(clock::SystemTime createdAt, clock::SystemTime now) {
  using namespace std::chrono;
  // Each unit is cut, not rounded: 7,199 s is "1h ago" and 7,200 s is "2h ago". A capture time
  // ahead of `now` gives a negative span and reads "just now".
  const auto elapsed = duration_cast<seconds>(now - createdAt);
  if (elapsed < minutes(1)) return "just now";
  if (elapsed < hours(1)) return fmt::format("{}m ago", duration_cast<minutes>(elapsed).count());
  if (elapsed < days(1)) return fmt::format("{}h ago", duration_cast<hours>(elapsed).count());
  return fmt::format("{}d ago", duration_cast<days>(elapsed).count());
}

OfflineTotals offlineTotals(std::int64_t waiting, std::int64_t failed,
                            std::span<const offline_orders::OutstandingTender> tenders) {
  // The counts are taken as given, not derived from the tenders, because one sale may have several
  // tenders or none.
  OfflineTotals totals{.waiting = waiting, .failed = failed};
  for (const offline_orders::OutstandingTender& tender : tenders) {
    Result<decimal::Decimal> amount = decimal::Decimal::Parse(tender.amount);
    if (!amount) continue;
    if (tender.status == Status::kQueued || tender.status == Status::kSyncing) {
      totals.waitingSum += *amount;
    } else if (tender.status == Status::kFailed) {
      totals.failedSum += *amount;
    }
  }
  return totals;
}

}  // namespace qb::offline_orders_panel
