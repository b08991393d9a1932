/*
 * Converts queue statuses to column texts and back by searching one table in both directions, so
 * the four listed statuses survive a round trip.
 */
#include "internal/modules/offline_orders/offline_order.h"

#include <array>
#include <utility>

namespace qb::offline_orders {

namespace {

// The texts the column holds; kUnknown has none of its own.
constexpr std::array<std::pair<Status, std::string_view>, 4> kTexts{{
    {Status::kQueued, "queued"},
    {Status::kSyncing, "syncing"},
    {Status::kSynced, "synced"},
    {Status::kFailed, "failed"},
}};

}  // namespace

std::string_view StatusText(Status status) {
  for (const auto& [value, text] : kTexts) {
    if (value == status) return text;
  }
  return "unknown";
}

// The match is exact: "Queued", an empty text and even "unknown", which StatusText can return,
// give the error.
Result<Status> ParseStatus(std::string_view text) {
  for (const auto& [value, name] : kTexts) {
    if (name == text) return value;
  }
  return Fail("unknown offline order status \"" + std::string(text) + "\"");
}

}  // namespace qb::offline_orders
