#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clock/clock.h"
#include "internal/decimal/decimal.h"
#include "internal/modules/offline_orders/offline_order.h"
#include "internal/ui/toolkit/theme.h"

// What the offline orders screen says of one captured sale, worked out from
// its queue row and its stored place-order body. Any thread.
namespace qb::offline_orders_panel {

struct OfflineStatus {
  std::string text;
  toolkit::Color colour;
};

// The status text and its colour; the first rule that applies wins.
OfflineStatus offlineStatusDisplay(const toolkit::Theme& theme, const offline_orders::OfflineOrder& sale);

// The tendered sum of the body's payment methods, the ones that read as
// decimals; none when the body does not parse or lists no payment method.
std::optional<decimal::Decimal> offlineAmount(const offline_orders::OfflineOrder& sale);
// The same sum over the payment methods' amounts as written; none for none.
std::optional<decimal::Decimal> tenderedSum(std::span<const std::string> tenders);
// That sum fixed to two decimals in the currency; "" when there is none.
std::string offlineOrderAmount(std::string_view currency, const offline_orders::OfflineOrder& sale);
std::string formatOfflineAmount(std::string_view currency, const std::optional<decimal::Decimal>& amount);

// What the detail lists of the body: cart lines, tender amounts as written,
// the discount text.
struct OfflineBreakdown {
  std::int64_t items = 0;
  std::vector<std::string> tenders;
  std::string discount;
  bool operator==(const OfflineBreakdown&) const = default;
};
OfflineBreakdown offlineBreakdown(const offline_orders::OfflineOrder& sale);

// "just now", "5m ago", "3h ago", "2d ago".
std::string ageDisplay(clock::SystemTime createdAt, clock::SystemTime now);

// Sales waiting (queued or syncing) and failed, each with its money.
struct OfflineTotals {
  std::int64_t waiting = 0;
  decimal::Decimal waitingSum;
  std::int64_t failed = 0;
  decimal::Decimal failedSum;
  bool operator==(const OfflineTotals&) const = default;
};
// The counts given, and the sums of the tenders of each status that read as
// decimals: what offlineAmount gives summed over the sales of that status.
OfflineTotals offlineTotals(std::int64_t waiting, std::int64_t failed,
                            std::span<const offline_orders::OutstandingTender> tenders);

}  // namespace qb::offline_orders_panel
